/*
 * Builds the console's background, title and status windows, fits them to a resized terminal and
 * keeps the status text with its predecessor. CreateScreen makes the background first, puts the
 * other two on it and registers the resize handler last; DestroyScreen takes all this down again.
 * The unique pointers here own the windows, while BackgroundWindow, TitleWindow and
 * StatusLineWindow only point at them and are null without a screen. InitMakerNames has to run
 * before CreateScreen, because the title shows MakerFullName.
 */
#include "textconsole/screen_setup.h"

#include <memory>
#include <string_view>
#include <vector>

#include "textconsole/command_line.h"
#include "textconsole/console_globals.h"
#include "textconsole/message_table.h"
#include "textconsole/twin/colour_styles.h"
#include "textconsole/twin/format_output.h"
#include "textconsole/twin/screen.h"

namespace textconsole {
namespace {

constexpr const char* kBuiltInShortName = "Varno";
constexpr const char* kBuiltInFullName = "Varno Corporation";
constexpr uint8_t kLightShade = 176;

std::unique_ptr<twin::CTextWindow> g_background;
std::unique_ptr<twin::CTextWindow> g_title;
std::unique_ptr<twin::CTextWindow> g_statusLine;
std::string g_previousStatus;
std::string g_currentStatus;

constexpr int kMinimumWidth = 80;
constexpr int kMinimumHeight = 25;
// Short enough to be read whole on a terminal of 40 columns.
constexpr const char* kTooSmallNotice = "Make the terminal at least 80 x 25.";

}  // namespace

std::string MakerShortName;
std::string MakerFullName;

void InitMakerNames() {
    MakerShortName = kBuiltInShortName;
    MakerFullName = kBuiltInFullName;
}

namespace {

// The screen the console's size gives: false when it has none.
bool TakeScreenSize(int& width, int& height) {
    twin::GetScreenSize(width, height);
    // A height outside 1 to 100 is taken as 25, for example a reported 300. Only the width can
    // make the call fail, and then ScreenWidth and ScreenHeight keep their old values.
    if (height <= 0 || height > 100) height = 25;
    if (width <= 0) return false;
    ScreenWidth = width;
    ScreenHeight = height;
    return true;
}

void DrawTitle() {
    g_title->PutCentred(1, FormatVersionBanner());
    g_title->PutCentred(2, twin::FormatString(GetMessageText("M1001"), MakerFullName));
}

// The one line a terminal too small for the screen shows, over everything else.
void ShowTooSmallNotice(int width, int height) {
    std::vector<twin::Cell> cells(static_cast<size_t>(width) * static_cast<size_t>(height), twin::Cell{' ', 0x07});
    const std::string_view notice = kTooSmallNotice;
    // The notice fills the first row only and is cut there: 20 columns show the first 20 of its 35
    // characters.
    for (size_t i = 0; i < notice.size() && i < static_cast<size_t>(width); ++i)
        cells[i] = twin::Cell{static_cast<uint8_t>(notice[i]), 0x07};
    // Writes are let through for the notice alone and held again afterwards, so windows that go on
    // drawing do not cover it. FitScreenToSize or DestroyScreen ends the hold.
    twin::HoldScreenWrites(false);
    twin::WriteScreenRect(twin::Rect{0, 0, width, height}, cells);
    twin::HoldScreenWrites(true);
}

// A resized terminal: below the size the screen needs, the notice until it is large enough
// again; then the whole screen at once, rebuilt for the new size with every window shown
// on it drawn again in its place.
void FitScreenToSize(int width, int height) {
    if (!g_background) return;
    if (width < kMinimumWidth || height < kMinimumHeight) return ShowTooSmallNotice(width, height);
    twin::HoldScreenWrites(false);
    // The size is read anew into both parameters, so the globals and the windows below work with
    // the same numbers.
    if (!TakeScreenSize(width, height)) return;
    g_background->SetAutoFlush(false);
    g_background->Reshape(twin::CTextRect(0, 0, width, height));
    g_title->Reshape(twin::CTextRect(0, 0, width, 4));
    DrawTitle();
    g_statusLine->Reshape(twin::CTextRect(0, height - 1, width, 1));
    twin::CTextWindow& status = *g_statusLine;
    // Only the shown copy is cut; the stored text stays as it is and reappears when the terminal
    // widens again.
    status.PutTextAttr(0, 0, g_currentStatus.substr(0, static_cast<size_t>(width)), status.style.textAttr);
    twin::CTextWindow::RepaintShown();
    g_background->SetAutoFlush(true);
}

}  // namespace

bool CreateScreen() {
    // Background, title, status line and the first windows on them: one frame.
    twin::ComposeScreen();
    // A screen that already exists is removed first. This shows the cursor again, so hiding it has
    // to come afterwards.
    DestroyScreen();
    twin::HideConsoleCursor();
    int width = 0, height = 0;
    if (!TakeScreenSize(width, height)) return false;

    g_background = std::make_unique<twin::CTextWindow>(twin::CTextRect(0, 0, width, height),
                                                       twin::WindowStyle{0, 0x00, 0x78, 0x78, kLightShade});
    BackgroundWindow = g_background.get();
    bool ok = g_background->Show();

    g_title = std::make_unique<twin::CTextWindow>(twin::CTextRect(0, 0, width, 4), twin::TitleStyle.Current(),
                                                  g_background.get());
    TitleWindow = g_title.get();
    // Show stands before `&& ok` so that it runs even when an earlier window failed. A false
    // result from here on leaves the windows in place until DestroyScreen.
    ok = g_title->Show() && ok;
    DrawTitle();

    g_statusLine = std::make_unique<twin::CTextWindow>(twin::CTextRect(0, height - 1, width, 1),
                                                       twin::StatusLineStyle.Current(), g_background.get());
    StatusLineWindow = g_statusLine.get();
    g_previousStatus.clear();
    g_currentStatus.clear();
    ok = g_statusLine->Show() && ok;
    // Registered last, because the handler tests only the background and then uses the title and
    // status line as well.
    twin::SetScreenResizeHandler(FitScreenToSize);
    return ok;
}

void DestroyScreen() {
    const bool had = g_background != nullptr;
    // The handler goes first, so that no resize reaches windows that are being deleted.
    twin::SetScreenResizeHandler(nullptr);
    twin::HoldScreenWrites(false);
    g_statusLine.reset();
    g_title.reset();
    g_background.reset();
    StatusLineWindow = TitleWindow = BackgroundWindow = nullptr;
    g_previousStatus.clear();
    g_currentStatus.clear();
    if (had) twin::ShowConsoleCursor();
}

void SetStatusLine(bool restore, std::string_view text) {
    if (!StatusLineWindow) return;
    twin::CTextWindow& w = *StatusLineWindow;
    w.FillRow(0, 0, w.width, w.style.fillChar, w.style.fillAttr);
    // Copied before the stored strings change, since `text` may be a view of one of them.
    std::string shown = restore ? g_previousStatus : std::string(text);
    // A restore leaves the previous text alone. After "A" and then "B", restoring shows "A", and
    // restoring again shows "A" once more.
    if (!restore) g_previousStatus = g_currentStatus;
    // The line holds the screen width and no more.
    if (static_cast<int>(shown.size()) > w.width) shown.resize(static_cast<size_t>(w.width));
    g_currentStatus = shown;
    w.PutTextAttr(0, 0, g_currentStatus, w.style.textAttr);
}

const std::string& CurrentStatusText() { return g_currentStatus; }
const std::string& PreviousStatusText() { return g_previousStatus; }

void SetScreenLines(int lines) { ScreenLines = lines; }

int NextScreenLines(int lines) {
    switch (lines) {
        case 25: return 28;
        case 28: return 43;
        case 43: return 50;
        // 50 and any count outside the cycle lead back to 25.
        default: return 25;
    }
}

}  // namespace textconsole
