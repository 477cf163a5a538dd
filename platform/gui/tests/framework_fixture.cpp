/*
 * Builds the small program that the framework tests run against and takes it down again. SetUp
 * clears the shared log and registers the resources first, because the frame and its document
 * windows look them up by id while loading. It then creates the application, its document template
 * and the shown main frame.
 */
#include "platform/gui/tests/framework_fixture.h"

#include "platform/gui/tests/png_writer.h"

namespace guitest::fixture {

std::vector<uint8_t> MakeStripPng() {
    std::vector<COLORREF> pixels(32 * 15);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 32; ++x) pixels[size_t(y * 32 + x)] = x < 16 ? RGB(255, 0, 0) : RGB(0, 0, 255);
    return EncodePng(32, 15, pixels);
}

void FrameworkTest::SetUp() {
    EnsureApplication();
    TheLog() = Log{};
    // The bitmap resource below holds only a span over these bytes, so they must stay alive as
    // long as it is registered.
    static const std::vector<uint8_t> strip = MakeStripPng();
    static const StringResource strings[] = {
        {AFX_IDS_APP_TITLE, "probe"},
        {kDocResource, "Probe Window"},
        {kFrameCommand, "Frame prompt\nFrame tip"},
        {kOpenCommand, "Open a window\nOpen"},
    };
    static const MenuResource menus[] = {
        {kFrameResource,
         {MenuPopup("&File", {MenuCommand(kFrameCommand, "&Frame"), MenuCommand(kAppCommand, "&App"), MenuSeparator(),
                              MenuCommand(kUnhandled, "&Nothing")}),
          MenuPopup("&Window",
                    {MenuCommand(ID_WINDOW_CASCADE, "&Cascade"), MenuCommand(ID_WINDOW_TILE_HORZ, "&Tile")})}},
        {kDocResource,
         {MenuPopup("&File", {MenuCommand(kFrameCommand, "&Frame"), MenuCommand(kAppCommand, "&App"),
                              MenuCommand(kProbeCommand, "&Probe")}),
          MenuPopup("&Window",
                    {MenuCommand(ID_WINDOW_CASCADE, "&Cascade"), MenuCommand(ID_WINDOW_TILE_HORZ, "&Tile")})}},
    };
    static const ToolBarResource toolbars[] = {{kFrameResource, 16, 15, {kOpenCommand, ID_SEPARATOR, kFrameCommand}}};
    static const BitmapResource bitmaps[] = {{kFrameResource, std::span<const uint8_t>(strip)}};
    resources::RegisterStrings(strings);
    resources::RegisterMenus(menus);
    resources::RegisterToolBars(toolbars);
    resources::RegisterBitmaps(bitmaps);

    app_ = std::make_unique<ProbeApp>();
    // Copied here, so a derived fixture must set the flag before it calls this SetUp.
    const bool takes = viewTakesCommand_;
    template_ = new CDocTemplate(
        kDocResource, [] { return std::make_unique<ProbeDoc>(); }, [] { return std::make_unique<CMDIChildWnd>(); },
        [takes] { return std::make_unique<ProbeView>(takes); });
    app_->AddDocTemplate(template_);
    frame_ = new ProbeFrame();
    app_->m_pMainWnd = frame_;
    ASSERT_TRUE(frame_->LoadFrame(kFrameResource));
    frame_->ShowWindow(SW_SHOWNORMAL);
    ProcessEvents();
}

void FrameworkTest::TearDown() {
    // Documents close while their frame still exists, and the application goes last. The null
    // checks matter because TearDown also runs after a fatal failure in SetUp.
    if (app_) app_->CloseAllDocuments(true);
    if (frame_) {
        if (frame_->IsWindow()) frame_->DestroyWindow();
        delete frame_;
    }
    ProcessEvents();
    app_.reset();
}

}  // namespace guitest::fixture
