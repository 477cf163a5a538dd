/*
 * Shows a framed list of text rows as a dialog and returns the user's choice. The constructor
 * takes a dialog level, places the list and makes empty rows; SetRowV and SetLine fill them, Open
 * creates the window, and Run shows it and hands it to the key loop. When the constructor gives
 * up, list_ stays empty and the later calls do nothing or report failure. Position and selection
 * of each level live in the shared DialogX, DialogY and DialogSel, from which the next list is
 * placed.
 */
#include "textconsole/con_list.h"

#include <algorithm>

#include "textconsole/console_globals.h"
#include "textconsole/dialog_key_loop.h"
#include "textconsole/message_box.h"
#include "textconsole/message_table.h"

namespace textconsole {
namespace {

constexpr size_t kRowTextLimit = 255;
std::vector<CConList*> g_listStack;

}  // namespace

int ColumnListCount() { return static_cast<int>(g_listStack.size()); }

CConList::CConList(const ListTemplate& tmpl, int rowCount, bool fixedPlacement) : tmpl_(tmpl) {
    rowCount = std::max(rowCount, 0);
    if (static_cast<int>(g_listStack.size()) >= kMaxColumnLists) {
        ShowMessage(GetMessageText("M4005"), true, true);
        return;
    }
    depth_ = EnterDialog();
    if (depth_ == 0) return;
    g_listStack.push_back(this);
    stacked_ = true;

    const int d = depth_;
    int visible = tmpl.visibleRows;
    if (visible < 0 || visible > rowCount) visible = rowCount;
    // A new screen size places the list as a start at that size would: by its full height.
    const int requested = visible;
    twin::CTextPoint wanted;
    if (fixedPlacement) {
        DialogX[d] = tmpl.x;
        DialogY[d] = tmpl.y;
        // The list needs visible + 3 lines from its top. With y 5, 20 rows and a screen of 25, the
        // sum 28 is too much; 16 rows stay and the sum is 24.
        if (DialogY[d] + visible + 3 >= ScreenHeight) visible = ScreenHeight - DialogY[d] - 4;
    } else {
        DialogX[d] = DialogX[d - 1] + 3;
        DialogY[d] = DialogY[d - 1] + DialogSel[d - 1] + 1;
        // Kept before the corrections below, so CascadedPlacement gets the wished place and not
        // what this screen size made of it.
        wanted = twin::CTextPoint(DialogX[d], DialogY[d]);
        if (DialogX[d] + tmpl.lineWidth + 2 >= ScreenWidth) DialogX[d] = 1;
        if (DialogY[d] + visible + 3 >= ScreenHeight) {
            DialogY[d] = 4;
            if (ScreenHeight - visible - 3 <= 4) visible = ScreenHeight - 8;
        }
    }
    visibleRows_ = std::max(visible, 1);
    position_ = twin::CTextPoint(DialogX[d], DialogY[d]);
    rows_.assign(static_cast<size_t>(rowCount), std::string());

    const twin::ColourSet& c = DialogColours(tmpl.scheme);
    twin::ScrollListStyle style;
    style.frameStyle = 4;
    style.frameAttr = c.activeFrame;
    style.fillAttr = c.fill;
    style.textAttr = c.text;
    style.fillChar = ' ';
    style.selectedAttr = c.selected;
    style.shadow = true;
    style.lineWidth = tmpl.lineWidth;
    style.visibleRows = visibleRows_;
    list_ = std::make_unique<twin::CLineList>(position_, style, tmpl.headerCount, c.header, false, DialogParent());
    if (!fixedPlacement) list_->SetPlacement(CascadedPlacement(wanted, tmpl.lineWidth + 2, requested + 3, d));
}

CConList::~CConList() {
    // The window goes before LeaveDialog gives its level back, as it was created on that level.
    list_.reset();
    if (stacked_) {
        const auto it = std::find(g_listStack.begin(), g_listStack.end(), this);
        if (it != g_listStack.end()) g_listStack.erase(it);
    }
    LeaveDialog(depth_);
}

bool CConList::SetRowV(int row, std::span<const twin::FormatArg> args) {
    if (!list_ || row < 0 || row >= RowCount() || tmpl_.rowFormats.empty()) return false;
    // Rows past the last format reuse it: with three formats, row 7 takes index 2.
    const size_t format = std::min(static_cast<size_t>(row), tmpl_.rowFormats.size() - 1);
    const char* text = tmpl_.rowFormats[format];
    rows_[static_cast<size_t>(row)] = twin::FormatStringV(text ? text : "", args, kRowTextLimit);
    return true;
}

bool CConList::SetLine(int row, std::string_view text) {
    if (!list_ || row < 0 || row >= RowCount()) return false;
    rows_[static_cast<size_t>(row)] = std::string(text.substr(0, kRowTextLimit));
    return true;
}

bool CConList::Open(const char* title, const char* hint, const char* header, int lineCount) {
    if (!list_) return false;
    const char* top = title ? title : tmpl_.title;
    const char* bottom = hint ? hint : tmpl_.hint;
    const char* caption = header ? header : tmpl_.header;
    // A negative count means all rows; one larger than the number of rows is cut to it.
    const int lines = std::clamp(lineCount < 0 ? RowCount() : lineCount, 0, RowCount());
    // Each list draws its own rows, so a list beneath another one redraws correctly.
    opened_ = list_->Create(
        lines, [this](int i) { return i >= 0 && i < RowCount() ? rows_[static_cast<size_t>(i)] : std::string(); },
        {caption ? caption : ""}, top ? top : "", bottom ? bottom : "");
    return opened_;
}

DialogResult CConList::Run(int preselectedRow, std::span<const int> extraKeys, int initialResult, bool showCursor) {
    if (!list_ || !opened_) return DialogResult();
    list_->Show(preselectedRow);
    if (!list_->Window() || !list_->Window()->IsShown()) return DialogResult();
    const twin::CTextPoint oldCursor(twin::GetCursorPosition().x, twin::GetCursorPosition().y);
    KeyLoopControl control;
    control.setFrameAttr = [this](uint8_t attr) { list_->SetFrameAttr(attr); };
    control.redraw = [this] { list_->Redraw(); };
    control.readKey = [this, showCursor, oldCursor] {
        if (!showCursor) return twin::ReadKey();
        const twin::CTextPoint o = list_->GetScreenOrigin();
        const int line = 1 + tmpl_.headerCount + list_->GetSelection() - list_->GetTopLine();
        twin::SetCursorPosition({o.x + 1, o.y + line});
        twin::ShowConsoleCursor();
        const int key = twin::ReadKey();
        twin::HideConsoleCursor();
        twin::SetCursorPosition({oldCursor.x, oldCursor.y});
        return key;
    };
    control.selection = [this] { return list_->GetSelection(); };
    control.handleKey = [this](int key) { return list_->HandleKey(key); };
    control.keepSelection = [this] { DialogSel[depth_] = list_->GetSelection() - list_->GetTopLine() + 2; };
    return RunKeyLoop(control, tmpl_.scheme, extraKeys, initialResult);
}

void CConList::SetHighlight(bool on) {
    if (list_) list_->SetHighlight(on);
}
void CConList::SetFrameAttr(uint8_t attr) {
    if (list_) list_->SetFrameAttr(attr);
}
void CConList::Hide() {
    if (list_) list_->Hide();
}
void CConList::Show() {
    if (list_ && opened_) list_->Show(list_->GetSelection());
}

}  // namespace textconsole
