/*
 * Runs the whole console on a simulated machine and checks its statistics chart from the keys to
 * the painted pixels. The fixture starts the program, opens the chart window and keeps its view
 * and document. A test then fills the document's entries by hand, moves the machine's clock and
 * fires the sampling timer itself, so real time plays no part. A tick makes the view store new
 * rates in the entries, and painting turns entries and scale into lines and a legend. Expected
 * positions come from the chart's layout functions, applied to a client area of known size.
 */
#include <memory>
#include <string>
#include <vector>

#include "guiconsole/app/console_app.h"
#include "guiconsole/app/main_frame.h"
#include "guiconsole/shared/resource_ids.h"
#include "guiconsole/statistics/chart_sampling.h"
#include "guiconsole/statistics/stat_doc.h"
#include "guiconsole/statistics/stat_ids.h"
#include "guiconsole/statistics/stat_view.h"
#include "guiconsole/statistics/tests/stat_fixture.h"
#include "model/controller/controller.h"
#include "platform/gui/doc_template.h"
#include "platform/gui/drag_drop.h"
#include "platform/gui/frame_wnd.h"
#include "simulator/controller_ports.h"
#include "simulator/io_command.h"

namespace guiconsole {
namespace {

constexpr COLORREF kLightGrey = RGB(192, 192, 192);
constexpr COLORREF kGrey = RGB(128, 128, 128);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr int kHost = 2;  // host drive 2 of the sample: logical drive 7, one disk (channel 0, id 3)

// The statistics window of a running brimlet+ on the default sample.
class StatViewTest : public testing::StatFixture {
protected:
    void SetUp() override {
        StatFixture::SetUp();
        // The profile has to name the local controller 0 before InitInstance runs, since the
        // program is expected to come up with that controller selected. An ASSERT that fails in
        // here skips the test body but not TearDown, which must therefore cope with a start that
        // stopped halfway.
        ProfileFile p = Profile();
        ASSERT_TRUE(p.Write("Controller", "Protocol", testing::kLocalTransport));
        ASSERT_TRUE(p.Write("Controller", "Address", "Local_Sys"));
        ASSERT_TRUE(p.WriteInt("Controller", "CtrNo", 0));
        app_ = std::make_unique<CConsoleApp>();
        app_->SetArguments({"brimlet+"});
        ASSERT_TRUE(app_->InitInstance());
        guitest::ProcessEvents();
        ASSERT_NE(SelectedController, nullptr);
        OpenChart();
    }
    void TearDown() override {
        // app_ is still null when SetUp gave up early, and the main window may be gone already, so
        // both are checked before the menu is used.
        if (app_) {
            if (app_->m_pMainWnd && app_->m_pMainWnd->IsWindow()) guitest::ChooseMenuItem(Frame(), "File", "Exit");
            guitest::ProcessEvents();
            app_->ExitInstance();
            // The main window is deleted by hand and its pointer cleared while the application
            // object still exists; after the reset there would be no way left to reach it.
            delete app_->m_pMainWnd;
            app_->m_pMainWnd = nullptr;
            app_.reset();
            guitest::ProcessEvents();
        }
        // The session is global and outlives app_, so it is reset here to keep one test's
        // controller out of the next.
        ResetAppSession();
        StatFixture::TearDown();
    }
    // Needs a started program with its main window: the result of the cast is dereferenced without
    // a check.
    CMainFrame& Frame() { return *dynamic_cast<CMainFrame*>(app_->m_pMainWnd); }
    void OpenChart() {
        ASSERT_TRUE(Frame().SendCommand(ID_VIEW_STATISTICS));
        guitest::ProcessEvents();
        // The child is found by its title, and its active view must be a CStatView. If either does
        // not fit, view_ stays null and the ASSERT below reports it.
        for (CMDIChildWnd* child : Frame().Children())
            if (child->GetWindowText() == "Statistics") {
                frame_ = child;
                view_ = dynamic_cast<CStatView*>(child->GetActiveView());
            }
        ASSERT_NE(view_, nullptr);
        doc_ = view_->GetDocument();
        ASSERT_NE(doc_, nullptr);
    }
    // Sizes the child frame so that the view's client area is width x height.
    void SizeView(int width, int height) {
        frame_->MoveWindow({0, 0, width + 40, height + 40});
        guitest::ProcessEvents();
        // The first move only guesses 40 pixels for the borders. The client area it really gave is
        // measured and the error added to the second move: if 600 was wanted and 590 came out, the
        // frame grows from 640 to 650.
        const CRect now = view_->GetClientRect();
        frame_->MoveWindow({0, 0, width + 40 + (width - now.Width()), height + 40 + (height - now.Height())});
        guitest::ProcessEvents();
        ASSERT_EQ(view_->GetClientRect().Width(), width);
        ASSERT_EQ(view_->GetClientRect().Height(), height);
    }
    // Drives are identified by number, devices by channel and id, so a caller fills one or the
    // other and leaves the rest 0.
    ChartEntry Entry(int32_t kind, int32_t number, int32_t measure, COLORREF colour, int32_t channel = 0,
                     int32_t id = 0) {
        ChartEntry e;
        e.kind = kind;
        e.channel = channel;
        e.id = id;
        e.number = number;
        e.measure = measure;
        e.colour = colour;
        return e;
    }
    ChartEntry Disk(int32_t measure, COLORREF colour) { return Entry(CHART_KIND_DEVICE, 0, measure, colour, 0, 3); }
    // One sampling tick `seconds` of machine time after the last.
    void Tick(int64_t seconds = 1) {
        // With 0 seconds the timer fires while the machine's clock stands still, which is how a
        // test gets a tick without elapsed time. A failed ASSERT leaves this helper but not the
        // test that called it.
        if (seconds) {
            ASSERT_TRUE(sim::AdvanceClock(seconds));
        }
        ASSERT_TRUE(view_->FireTimer(STAT_TIMER_ID));
    }
    guitest::Picture Render() {
        // Tests change entries and scale directly, without telling the view. The repaint forced
        // here brings the picture up to date, and Layout() is read after it for the same reason.
        view_->Invalidate();
        guitest::ProcessEvents();
        return guitest::Render(*view_);
    }

    std::unique_ptr<CConsoleApp> app_;
    // These three are borrowed from the open window. OpenChart sets them, and they must not be
    // used once File, Exit has closed the program.
    CMDIChildWnd* frame_ = nullptr;
    CStatView* view_ = nullptr;
    CStatDoc* doc_ = nullptr;
};

// ---- opening, keys ----

TEST_F(StatViewTest, TheWindowStartsSamplingAndTheArrowsChangeScaleAndInterval) {
    EXPECT_EQ(frame_->GetWindowText(), "Statistics");
    EXPECT_TRUE(view_->HasTimer(STAT_TIMER_ID));
    EXPECT_EQ(view_->Sweep().slot, 0);
    EXPECT_EQ(view_->Sweep().sweepX, 40);
    EXPECT_EQ(guitest::MenuItems(Frame(), "Chart"), (std::vector<std::string>{"Options", "Add", "Remove"}));
    struct Case {
        UINT key;
        int32_t scale, interval;
        int32_t wantScale, wantInterval;
    };
    // Up doubles the scale and down halves it, between 256 and 131072: 65536 becomes 131072 and
    // then stays. Left and right move the interval by 250 ms between 250 and 60000. An interval of
    // 0 means that sampling is off, and the arrows leave it at 0.
    const Case cases[] = {
        {VK_UP, 65536, 1000, 131072, 1000},   {VK_UP, 131072, 1000, 131072, 1000},  {VK_DOWN, 512, 1000, 256, 1000},
        {VK_DOWN, 256, 1000, 256, 1000},      {VK_LEFT, 4096, 250, 4096, 250},      {VK_LEFT, 4096, 500, 4096, 250},
        {VK_RIGHT, 4096, 59750, 4096, 60000}, {VK_RIGHT, 4096, 60000, 4096, 60000}, {VK_RIGHT, 4096, 0, 4096, 0},
        {VK_LEFT, 4096, 0, 4096, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.key) + " " + std::to_string(c.scale) + " " + std::to_string(c.interval));
        // Both values are set anew for each case, so no case depends on the result of the one
        // before.
        doc_->Scale = c.scale;
        doc_->PollInterval = c.interval;
        guitest::PressKey(*view_, c.key);
        EXPECT_EQ(doc_->Scale, c.wantScale);
        EXPECT_EQ(doc_->PollInterval, c.wantInterval);
    }
    // Hint 1 with interval 0 stops the sampling, with one it starts again.
    doc_->PollInterval = 0;
    doc_->UpdateAllViews(nullptr, STAT_HINT_SAMPLING);
    EXPECT_FALSE(view_->HasTimer(STAT_TIMER_ID));
    doc_->PollInterval = 500;
    // The key moves the interval on from 500, and the timer must run afterwards although the test
    // itself sends no hint this time.
    guitest::PressKey(*view_, VK_RIGHT);
    EXPECT_TRUE(view_->HasTimer(STAT_TIMER_ID));
}

// ---- sampling ----

TEST_F(StatViewTest, SamplesTheRatesOfHostAndLogicalDrivesAndDisks) {
    const COLORREF c = RGB(0, 0, 128);
    // All six entries look at the same traffic from different levels. Host drive 2 lies on logical
    // drive 7 with a single disk, so load on the host drive must appear with equal figures on all
    // three.
    doc_->Entries = {Entry(CHART_KIND_HOST, kHost, CHART_MEASURE_READ, c),
                     Entry(CHART_KIND_HOST, kHost, CHART_MEASURE_WRITE, c),
                     Entry(CHART_KIND_HOST, kHost, CHART_MEASURE_ALL, c),
                     Entry(CHART_KIND_LOGICAL, 7, CHART_MEASURE_ALL, c),
                     Disk(CHART_MEASURE_ALL, c),
                     Disk(CHART_MEASURE_READ, c)};
    // An entry that matches no object would never be sampled, so the sample machine is checked
    // before any figure is compared.
    for (const ChartEntry& e : doc_->Entries) ASSERT_GE(FindEntryObject(*SelectedController, e), 0);
    Tick();  // the machine's own load only
    ASSERT_EQ(view_->Sweep().slot, 1);
    std::vector<uint32_t> quiet;
    // The machine has some load of its own. It is kept per entry and added to the expected figures
    // below. The first tick stores into slot 1, not 0, because the slot moves on before the sample
    // is written.
    for (const ChartEntry& e : doc_->Entries) quiet.push_back(e.samples[1]);

    // 10,000,384 sectors read and 2,000 written in one second: past where 32-bit arithmetic wraps.
    std::string error;
    // 2048 sectors x 4883 requests are 10,000,384 sectors. Times 500 that is 5,000,192,000, more
    // than the 4,294,967,295 an unsigned 32-bit value can hold, so a product computed in 32 bits
    // would give a wrong rate.
    ASSERT_TRUE(sim::GenerateHostIo(0, kHost, false, 2048, 4883, &error)) << error;
    ASSERT_TRUE(sim::GenerateHostIo(0, kHost, true, 1000, 2, &error)) << error;
    Tick();
    ASSERT_EQ(view_->Sweep().slot, 2);
    const uint32_t read = 5'000'192, written = 1'000;  // sectors x 500 / 1000 ms
    const uint32_t expected[] = {read, written, read + written, read + written, read + written, read};
    for (size_t i = 0; i < doc_->Entries.size(); ++i) {
        SCOPED_TRACE(i);
        const ChartEntry& e = doc_->Entries[i];
        // One KB/s of tolerance allows for rounding in the integer divisions.
        EXPECT_NEAR(static_cast<double>(e.samples[2]), static_cast<double>(quiet[i] + expected[i]), 1.0);
        EXPECT_EQ(e.maximum, e.samples[2]);
    }
    // A second without generated load lets the rate fall again, which separates the maximum from
    // the latest sample.
    Tick();
    for (const ChartEntry& e : doc_->Entries) {
        EXPECT_LT(e.samples[3], e.samples[2]);
        EXPECT_EQ(e.maximum, e.samples[2]) << "the maximum stays";
    }
}

// The controller leaves its port while the chart samples: said once, in words, and no sample
// taken; back on its port, the next ticks open it anew and the chart goes on without F5.
TEST_F(StatViewTest, TheChartGoesOnAfterItsControllerCameBack) {
    doc_->Entries = {Entry(CHART_KIND_HOST, kHost, CHART_MEASURE_ALL, RGB(0, 0, 128))};
    Tick();
    ASSERT_EQ(view_->Sweep().slot, 1);
    ASSERT_EQ(sim::RemoveControllerFromPort(0), sim::PortChange::Done);
    // Three ticks in a row fail, yet the sweep must stand still and a single message box may
    // appear.
    for (int i = 0; i < 3; ++i) Tick();
    EXPECT_EQ(view_->Sweep().slot, 1) << "a sample of a controller that does not answer";
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_EQ(boxes_.Boxes()[0].text, "The controller does not answer.");

    ASSERT_EQ(sim::PutControllerOnPort(0, 0), sim::PortChange::Done);
    // This tick must not store a sample: the counters read through the new access have nothing to
    // be compared with yet. The slot therefore goes from 1 to 2 with the next tick and not with
    // this one.
    Tick();  // opened anew: the new baseline
    std::string error;
    ASSERT_TRUE(sim::GenerateHostIo(0, kHost, false, 2048, 10, &error)) << error;
    Tick();
    EXPECT_EQ(boxes_.Boxes().size(), 1u) << "the loss was said again";
    ASSERT_NE(SelectedController, nullptr);
    const int slot = view_->Sweep().slot;
    EXPECT_EQ(slot, 2);
    const uint32_t expected = 2048u * 10u * 500u / 1000u;
    // 2048 x 10 sectors in one second are 20480 x 500 / 1000 = 10240 KB/s. The tenth allowed as
    // tolerance, 1024, leaves room for the machine's own load.
    EXPECT_NEAR(double(doc_->Entries[0].samples[size_t(slot)]), double(expected), double(expected) / 10)
        << "the chart did not go on, or sampled across the old and the new access";
}

TEST_F(StatViewTest, DevicesBringTheirRetriesAndReassigns) {
    doc_->Entries = {Disk(CHART_MEASURE_ALL, RGB(0, 0, 128))};
    model::CDevice& d = SelectedController->devices[static_cast<size_t>(SelectedController->FindDevice(0, 3, 0))];
    // A reference into the document's list, good as long as no entry is added or removed while it
    // is in use.
    ChartEntry& e = doc_->Entries[0];
    // Two readings of the disk made by hand: 4000 sectors read, 1000 written in 2000 ms.
    d.prevStats = {0, 5000, 0, 0, 0, 0, 100, 200, 0, 0};
    // Element 1 is the time in ms, 6 and 7 are the sectors read and written, 8 and 9 the retries
    // and reassigns. The differences are 2000 ms and 4000 + 1000 sectors, which gives 5000 x 500 /
    // 2000 = 1250 KB/s.
    d.stats = {0, 7000, 0, 0, 0, 0, 4100, 1200, 3, 1};
    ASSERT_TRUE(SampleEntry(e, 5, *SelectedController));
    EXPECT_EQ(e.samples[5], 5000u * 500 / 2000);
    EXPECT_EQ(e.retries, 3u);
    EXPECT_EQ(e.reassigns, 1u);
    // Equal times make the elapsed time 0. The sample must become 0 without a division, and the
    // call still counts as a success.
    d.stats[1] = d.prevStats[1];
    ASSERT_TRUE(SampleEntry(e, 6, *SelectedController));
    EXPECT_EQ(e.samples[6], 0u) << "no time passed";
    // No logical drive has number 99. SampleEntry must return false and leave the slot alone,
    // which the 42 put there beforehand shows.
    ChartEntry gone = Entry(CHART_KIND_LOGICAL, 99, CHART_MEASURE_ALL, 0);
    gone.samples[7] = 42;
    EXPECT_FALSE(SampleEntry(gone, 7, *SelectedController));
    EXPECT_EQ(gone.samples[7], 42u) << "an entry whose object is gone keeps its values";
}

TEST_F(StatViewTest, ATickTooSoonAfterTheLastTakesNoSample) {
    doc_->Entries = {Entry(CHART_KIND_HOST, kHost, CHART_MEASURE_ALL, RGB(0, 0, 128))};
    Tick(0);
    EXPECT_EQ(view_->Sweep().slot, 0) << "no time passed";
    doc_->PollInterval = 20000;  // a tenth is 2 s
    // One second is less than the 2 s required, so the sweep stays. The next tick comes after two
    // more seconds, and then enough time has passed.
    Tick(1);
    EXPECT_EQ(view_->Sweep().slot, 0);
    Tick(2);
    EXPECT_EQ(view_->Sweep().slot, 1);
}

TEST_F(StatViewTest, SlotSixtyWrapsToZeroAndTheSweepToTheLeftEdge) {
    SizeView(600, 400);
    doc_->Entries = {Entry(CHART_KIND_HOST, kHost, CHART_MEASURE_ALL, RGB(0, 0, 128))};
    // The layout is computed here independently of the view, from the same client size, character
    // height and number of entries.
    const ChartLayout l = ComputeChartLayout({0, 0, 600, 400}, view_->CharHeight(), 1);
    Tick();
    EXPECT_EQ(view_->Sweep().sweepX, l.left + l.width / 60);
    // 40 is where the sweep stands before the first tick; the strips to repaint follow from the
    // old and the new position.
    EXPECT_EQ(view_->LastTickStrips(), TickStrips(l, 40, l.left + l.width / 60, false));
    // This loop makes 58 ticks, 59 with the one above, so the sweep stands on the last slot and
    // the 60th tick has to wrap.
    for (int i = 2; i < 60; ++i) Tick();
    EXPECT_EQ(view_->Sweep().slot, 59);
    const int before = view_->Sweep().sweepX;
    Tick();
    EXPECT_EQ(view_->Sweep().slot, 0);
    EXPECT_EQ(view_->Sweep().sweepX, l.left);
    EXPECT_EQ(view_->Sweep().previousSweepX, before);
    const auto strips = view_->LastTickStrips();
    ASSERT_EQ(strips.size(), 3u);
    // On a wrap the area to repaint is not one piece: the first strip runs from the old sweep to
    // the right edge, the second is the one-pixel column at the left edge where the sweep now
    // stands.
    EXPECT_EQ(strips[0], (CRect{before, l.top, l.Right() + 1, l.Bottom() + 1}));
    EXPECT_EQ(strips[1], (CRect{l.left, l.top, l.left + 1, l.Bottom() + 1}));
}

// ---- drawing ----

bool Has(const guitest::Picture& p, COLORREF colour, CRect box) { return p.Count(colour, box) > 0; }

TEST_F(StatViewTest, DrawsFrameAxisLinesSweepAndLegend) {
    SizeView(600, 400);
    const COLORREF navy = RGB(0, 0, 128), green = RGB(0, 128, 0);
    doc_->Scale = 4096;
    doc_->Entries = {Entry(CHART_KIND_HOST, kHost, CHART_MEASURE_ALL, navy), Disk(CHART_MEASURE_READ, green)};
    ChartEntry& flat = doc_->Entries[0];
    flat.samples.fill(2048);
    ChartEntry& spike = doc_->Entries[1];
    // Sixty-one points are drawn from sixty samples, so samples[0] serves both ends of the line. A
    // value beyond the scale has to be held at the top edge instead of leaving the chart.
    spike.samples[0] = 100000;  // above the scale
    spike.retries = 2;
    const guitest::Picture p = Render();
    const int h = view_->CharHeight();
    const ChartLayout l = ComputeChartLayout({0, 0, 600, 400}, h, 2);
    ASSERT_TRUE(l.HasLegend());
    EXPECT_EQ(view_->Layout().height, l.height);
    EXPECT_EQ(view_->Layout().legendTop, l.legendTop);

    // Light grey around, white legend, the sunken frame.
    EXPECT_EQ(p.At(3, 3), kLightGrey);
    EXPECT_EQ(p.At(l.left + l.width / 2, l.top + 3), kLightGrey);
    EXPECT_EQ(p.At(l.legendLeft + l.legendWidth - 2, l.legendTop + l.legendHeight - 1), kWhite);
    EXPECT_EQ(p.At(l.legendLeft + l.legendWidth, l.legendTop), kLightGrey);
    EXPECT_EQ(p.At(l.left - 1, l.top + 100), kGrey);
    EXPECT_EQ(p.At(l.left + 100, l.top - 1), kGrey);
    EXPECT_EQ(p.At(l.Right() + 1, l.top + 100), kWhite);
    EXPECT_EQ(p.At(l.left + 100, l.Bottom() + 1), kWhite);
    EXPECT_EQ(p.At(l.left - 1, l.Bottom() + 1), kWhite) << "the white line ends on the bottom left corner";

    // Axis labels right-aligned at left - 2 around each 2^k line, "KB/s" at the top.
    for (const AxisLabel& a : AxisLabels(l, h, 4096)) {
        SCOPED_TRACE(a.text);
        EXPECT_TRUE(Has(p, kBlack, CRect{l.left - 12, a.y - h / 2, l.left - 2, a.y + h / 2}));
        // No black may appear right of the axis, so a label that was not right-aligned and ran
        // into the chart would fail here.
        EXPECT_FALSE(Has(p, kBlack, CRect{l.left - 1, a.y - h / 2, l.left + 30, a.y + h / 2}));
    }

    // The flat line at half the scale, vertices at left + width x j / 60.
    const int half = PointY(l, 2048, 4096);
    for (int x : {PointX(l, 1), PointX(l, 30), PointX(l, 59), PointX(l, 60) - 1}) EXPECT_EQ(p.At(x, half), navy) << x;
    EXPECT_NE(p.At(PointX(l, 60), half), navy) << "the polyline leaves out its end point";
    // The spike: point 0 and point 60 (from samples[0]) on the top edge, the rest at the bottom.
    EXPECT_TRUE(Has(p, green, CRect{l.left + 1, l.top, l.left + 3, l.top + 80})) << "point 0 on the top edge";
    EXPECT_TRUE(Has(p, green, CRect{PointX(l, 59), l.top, PointX(l, 60) + 1, l.top + 3}));
    EXPECT_EQ(p.At(PointX(l, 30), l.Bottom()), green);
    EXPECT_FALSE(Has(p, green, CRect{l.left + 20, l.top, l.Right() - 20, l.Bottom() - 1}));

    // The red sweep at slot 0.
    EXPECT_EQ(p.At(l.left, l.top + 50), kRed);
    EXPECT_EQ(p.At(l.left, l.Bottom() - 1), kRed);

    // Legend: the pen's short line, headers at their columns, Retries/Reass. in red for the disk.
    const int rowMiddle0 = LegendRowTop(l, h, 0) + (h + 1) / 2;
    EXPECT_EQ(p.At(l.legendLeft + 1, rowMiddle0), navy);
    // The sample line of the pen is a twentieth of the legend's width; two pixels further the
    // pen's colour must have ended.
    EXPECT_EQ(p.At(l.legendLeft + l.legendWidth / 20, rowMiddle0), navy);
    EXPECT_NE(p.At(l.legendLeft + l.legendWidth / 20 + 2, rowMiddle0), navy);
    EXPECT_EQ(p.At(l.legendLeft + 1, LegendRowTop(l, h, 1) + (h + 1) / 2), green);
    const auto columns = LegendColumns(l);
    const int headerTop = l.legendTop - (h + 1);
    for (size_t k = 0; k < columns.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(Has(p, kBlack, CRect{columns[k], headerTop, columns[k] + 6, headerTop + h}));
        if (k > 0) {
            // The three pixels before a column must be free of text, so that one header does not
            // run into the next.
            EXPECT_FALSE(Has(p, kBlack, CRect{columns[k] - 3, headerTop, columns[k], headerTop + h}));
        }
    }
    const CRect retriesOfDisk{columns[5], LegendRowTop(l, h, 1), l.legendLeft + l.legendWidth, LegendRowTop(l, h, 2)};
    EXPECT_TRUE(Has(p, kRed, retriesOfDisk));
    // Black must be absent as well: the whole text turns red, not just the retries that are above
    // 0.
    EXPECT_FALSE(Has(p, kBlack, retriesOfDisk));
    const CRect retriesOfHost{columns[5], LegendRowTop(l, h, 0), l.legendLeft + l.legendWidth, LegendRowTop(l, h, 1)};
    EXPECT_FALSE(Has(p, kBlack, retriesOfHost)) << "drives have no retries";
    EXPECT_TRUE(Has(p, kBlack, CRect{columns[1], LegendRowTop(l, h, 0), columns[2], LegendRowTop(l, h, 1)}));

    spike.retries = 0;
    const guitest::Picture calm = Render();
    EXPECT_FALSE(Has(calm, kRed, retriesOfDisk));
    EXPECT_TRUE(Has(calm, kBlack, retriesOfDisk)) << "\"0 / 0\" in black";
}

TEST_F(StatViewTest, PenStylesAndWidths) {
    SizeView(600, 400);
    doc_->Scale = 800;
    const COLORREF colours[] = {RGB(0, 0, 128),   RGB(0, 128, 0),   RGB(128, 0, 128),
                                RGB(0, 128, 128), RGB(128, 128, 0), RGB(0, 0, 255)};
    doc_->Entries.clear();
    for (int i = 0; i < 6; ++i) {
        ChartEntry e = Entry(CHART_KIND_HOST, kHost, CHART_MEASURE_ALL, colours[i]);
        e.penStyle = i < 5 ? i : 0;
        e.penWidth = i < 5 ? 1 : 4;
        // Each entry gets its own level, 100 to 600 on a scale of 800, so the lines never cross
        // and each can be counted in its own row.
        e.samples.fill(static_cast<uint32_t>(100 * (i + 1)));
        doc_->Entries.push_back(e);
    }
    const guitest::Picture p = Render();
    const ChartLayout l = ComputeChartLayout({0, 0, 600, 400}, view_->CharHeight(), 6);
    // The 20 pixels left out at both ends keep the frame and the sweep out of the counts.
    const int from = l.left + 20, to = l.Right() - 20;
    std::vector<int> counts;
    for (int i = 0; i < 6; ++i) {
        const int y = PointY(l, static_cast<uint32_t>(100 * (i + 1)), 800);
        counts.push_back(p.Count(colours[i], CRect{from, y, to, y + 1}));
    }
    const int span = to - from;
    EXPECT_EQ(counts[0], span) << "solid";
    for (int i = 1; i < 5; ++i) {
        // A broken line must paint more than a quarter of the row but not all of it, whatever the
        // exact pattern.
        EXPECT_GT(counts[i], span / 4) << i;
        EXPECT_LT(counts[i], span) << i;
    }
    EXPECT_NEAR(counts[2], span / 2, 2) << "dots every other pixel";
    EXPECT_NE(counts[1], counts[3]);
    EXPECT_NE(counts[3], counts[4]) << "dash-dot and dash-dot-dot differ";
    const int wideY = PointY(l, 600, 800);
    // A single column cut through the level line, ten pixels high, counts the thickness of the
    // pen.
    EXPECT_EQ(p.Count(colours[5], CRect{l.left + 100, wideY - 5, l.left + 101, wideY + 5}), 4) << "4 pixels wide";
}

TEST_F(StatViewTest, AViewTooLowForTheLegendUsesTheFullHeight) {
    doc_->Entries = {Entry(CHART_KIND_HOST, kHost, CHART_MEASURE_ALL, RGB(0, 0, 128)),
                     Entry(CHART_KIND_HOST, kHost, CHART_MEASURE_READ, RGB(0, 128, 0))};
    const int h = view_->CharHeight();
    // With a character height of 16 this is 20 + 51 + 10 + 16 = 97: the chart keeps 16 pixels and
    // the legend just fits. At 96 the legend goes and the chart gets 96 - 20 = 76.
    const int justEnough = 20 + 3 * (h + 1) + 10 + h;  // H = h
    SizeView(600, justEnough);
    Render();
    EXPECT_TRUE(view_->Layout().HasLegend());
    EXPECT_EQ(view_->Layout().height, h);
    SizeView(600, justEnough - 1);
    const guitest::Picture p = Render();
    EXPECT_FALSE(view_->Layout().HasLegend());
    EXPECT_EQ(view_->Layout().height, justEnough - 1 - 20);
    // White only on the frame's two lines.
    EXPECT_EQ(p.Count(kWhite), view_->Layout().height + 2 + view_->Layout().width + 2);
}

// ---- drops ----

TEST_F(StatViewTest, DropsThroughTheDragHookAndQtsDragEvents) {
    const model::CController& c = *SelectedController;
    const UINT format = RegisterClipboardFormat(kDropDataFormat);
    const auto record = [format](uint32_t kind, uint32_t index) {
        return DragData{{format, EncodeDropData(DropData{kind, index})}};
    };
    const uint32_t disk = static_cast<uint32_t>(c.FindDevice(0, 3, 0));
    // Looks for the first device that is not a disk; it is needed below as a drag the chart must
    // refuse.
    uint32_t processor = 0;
    while (processor < c.devices.size() && c.devices[processor].IsDisk()) ++processor;
    ASSERT_LT(processor, c.devices.size());

    // A disk's drag as the physical view starts it, carried by the hook to the chart.
    DragHook hook([&](const DragHook::Drag& drag) {
        return DragHook::DropOn(*view_, drag.data, drag.allowed, {100, 100});
    });
    COleDataSource source;
    source.CacheData(format, EncodeDropData(DropData{ITEM_DEVICE, disk}));
    EXPECT_EQ(source.DoDragDrop(DROPEFFECT_LINK), DROPEFFECT_LINK);
    ASSERT_EQ(doc_->Entries.size(), 1u);
    // The entry keeps no index but identifies the disk itself, so looking it up must lead back to
    // the index that was dragged.
    EXPECT_EQ(FindEntryObject(c, doc_->Entries[0]), static_cast<int32_t>(disk));
    EXPECT_EQ(doc_->Entries[0].colour, ChartPalette[0]);
    EXPECT_EQ(doc_->Entries[0].measure, CHART_MEASURE_ALL);

    EXPECT_EQ(guitest::DeliverDrop(*view_, record(ITEM_LOGICAL_DRIVE, 0), DROPEFFECT_LINK, {50, 50}), DROPEFFECT_LINK);
    EXPECT_EQ(guitest::DeliverDrop(*view_, record(ITEM_HOST_DRIVE, 1), DROPEFFECT_LINK, {50, 50}), DROPEFFECT_LINK);
    ASSERT_EQ(doc_->Entries.size(), 3u);
    // New entries take the palette's colours in order of arrival.
    EXPECT_EQ(doc_->Entries[1].colour, ChartPalette[1]);
    EXPECT_EQ(doc_->Entries[2].colour, ChartPalette[2]);
    EXPECT_EQ(doc_->Entries[2].number, c.hostDrives[1].number);

    // In order: a device that is no disk, an unknown kind, an index one past the end for devices
    // and for logical drives, a huge index, no data, a record of four bytes, and a good record
    // under another format.
    const DragData refused[] = {
        record(ITEM_DEVICE, processor),
        record(7, 0),
        record(ITEM_DEVICE, static_cast<uint32_t>(c.devices.size())),
        record(ITEM_LOGICAL_DRIVE, static_cast<uint32_t>(c.logicalDrives.size())),
        record(ITEM_HOST_DRIVE, 0x7FFFFFFF),
        DragData{},
        DragData{{format, {8, 0, 0, 0}}},
        DragData{{RegisterClipboardFormat("OtherData"), EncodeDropData(DropData{ITEM_HOST_DRIVE, 0})}},
    };
    for (const DragData& data : refused) {
        EXPECT_EQ(DragHook::DropOn(*view_, data, DROPEFFECT_LINK, {50, 50}), DROPEFFECT_NONE);
        EXPECT_EQ(guitest::DeliverDrop(*view_, data, DROPEFFECT_LINK, {50, 50}), DROPEFFECT_NONE);
        // The drop itself checks as well, whatever drag over said.
        COleDataObject object(data);
        EXPECT_FALSE(view_->OnDrop(&object, DROPEFFECT_LINK, {50, 50}));
    }
    // Still the three accepted drops: none of the refused ones left an entry behind.
    EXPECT_EQ(doc_->Entries.size(), 3u);
}

}  // namespace
}  // namespace guiconsole
