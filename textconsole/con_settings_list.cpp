/*
 * Joins a menu of fixed items and a scrolling list of line groups inside one outer window and
 * moves a single selection bar between them. Combined indices run through both: the fixed items
 * come first, then the lines. The constructor works out place and height and fills the texts from
 * the template, SetLineV formats them, Open gives them to the two parts, and Run reads the keys
 * and passes each to the part that holds the bar, as inLines_ tells.
 */
#include "textconsole/con_settings_list.h"

#include <algorithm>

#include "textconsole/console_globals.h"
#include "textconsole/message_box.h"
#include "textconsole/message_table.h"

namespace textconsole {
namespace {

constexpr size_t kLineTextLimit = 255;
// Holds plain pointers, not ownership; the constructor adds a list and the destructor takes it
// out.
std::vector<CConSettingsList*> g_settingsStack;

// A fixed item's text padded to the line width, so the menu is exactly as wide as the list.
std::string PadItem(const std::string& text, int width) {
    std::string padded = text;
    const int shown = twin::CItemList::DisplayLength(text);
    // A text already wider than the line is left as it is.
    if (shown < width) padded.append(static_cast<size_t>(width - shown), ' ');
    return padded;
}

}  // namespace

int SettingsListCount() { return static_cast<int>(g_settingsStack.size()); }

int CConSettingsList::LineTemplateIndex(const SettingsListTemplate& tmpl, int line) {
    const int fixed = std::clamp(tmpl.fixedCount, 0, static_cast<int>(tmpl.items.size()));
    const int count = static_cast<int>(tmpl.items.size()) - fixed;  // line templates
    if (count <= 0 || line < 0) return -1;
    if (line < count) return fixed + line;
    // At least 1, so the remainder below never divides by zero.
    const int group = std::clamp(tmpl.groupSize, 1, count);
    return fixed + ((line - count) % group) + count - group;
}

CConSettingsList::CConSettingsList(const SettingsListTemplate& tmpl, int lineCount, bool fixedPlacement) : tmpl_(tmpl) {
    fixedCount_ = std::clamp(tmpl.fixedCount, 0, static_cast<int>(tmpl.items.size()));
    const int groupLines = std::max(lineCount - fixedCount_, 0);
    // Tested before a dialog level is taken, so this return leaves nothing for the destructor to
    // undo.
    if (static_cast<int>(g_settingsStack.size()) >= kMaxSettingsLists) {
        ShowMessage(GetMessageText("M4005"), true, true);
        return;
    }
    depth_ = EnterDialog();
    if (depth_ == 0) return;
    g_settingsStack.push_back(this);
    stacked_ = true;

    const int d = depth_;
    int visible = tmpl.visibleLines;
    // A negative value asks for all the lines, and there are never more visible rows than lines at
    // this point.
    if (visible < 0 || visible > groupLines) visible = groupLines;
    // A new screen size places the list as a start at that size would: by its full height.
    const int requested = visible;
    twin::CTextPoint wanted;
    if (fixedPlacement) {
        DialogX[d] = tmpl.x;
        DialogY[d] = tmpl.y;
    } else {
        DialogX[d] = DialogX[d - 1] + 3;
        DialogY[d] = DialogY[d - 1] + DialogSel[d - 1] + 1;
        // Kept before the corrections below, because the placement for another screen size starts
        // from the wanted place.
        wanted = twin::CTextPoint(DialogX[d], DialogY[d]);
        if (DialogX[d] + tmpl.lineWidth + 2 >= ScreenWidth) DialogX[d] = 1;
        if (DialogY[d] + fixedCount_ + visible + 3 >= ScreenHeight) {
            DialogY[d] = 4;
            if (ScreenHeight - (DialogY[d] + fixedCount_ + visible + 3) <= 4) {
                const int group = std::max(tmpl.groupSize, 1);
                // Rounds down to whole groups so that none is cut at the bottom. With 25 rows, 4
                // fixed items and groups of 3, 13 / 3 * 3 gives 12 visible lines.
                visible = std::max((ScreenHeight - fixedCount_ - 8) / group * group, 0);
            }
        }
    }
    // The list part keeps one row even when there are no lines.
    visibleLines_ = std::max(visible, 1);
    position_ = twin::CTextPoint(DialogX[d], DialogY[d]);

    for (int i = 0; i < fixedCount_; ++i) {
        const DialogItem& item = tmpl.items[static_cast<size_t>(i)];
        fixedTexts_.emplace_back(item.text ? item.text : "");
        ids_.push_back(item.id);
    }
    for (int i = 0; i < groupLines; ++i) {
        const int t = LineTemplateIndex(tmpl, i);
        const char* text = t >= 0 ? tmpl.items[static_cast<size_t>(t)].text : nullptr;
        lines_.emplace_back(text ? text : "");
    }

    const twin::ColourSet& c = DialogColours(tmpl.scheme);
    const twin::WindowStyle outerStyle{0, c.activeFrame, c.fill, c.text, ' '};
    // The three extra rows are the top frame, the row shared by both parts and the bottom frame.
    // With 4 fixed items and 12 visible lines the menu takes rows 0 to 5 and the list rows 5 to
    // 18, 19 in all.
    outer_ = std::make_unique<twin::CShadowWindow>(
        twin::CTextRect(position_, tmpl.lineWidth + 2, fixedCount_ + visibleLines_ + 3), outerStyle, DialogParent());
    if (!fixedPlacement)
        outer_->SetPlacement(CascadedPlacement(wanted, tmpl.lineWidth + 2, fixedCount_ + requested + 3, d));

    twin::ItemListStyle menuStyle;
    menuStyle.frameStyle = 4;
    menuStyle.frameAttr = c.activeFrame;
    menuStyle.fillAttr = c.fill;
    menuStyle.textAttr = c.text;
    menuStyle.selectedAttr = c.selected;
    menuStyle.hotKeyAttr = c.hotKey;
    menu_ = std::make_unique<twin::CTextMenu>(twin::CTextPoint(0, 0), menuStyle, c.disabled, outer_.get());

    twin::ScrollListStyle listStyle;
    listStyle.frameStyle = 4;
    listStyle.frameAttr = c.activeFrame;
    listStyle.fillAttr = c.fill;
    listStyle.textAttr = c.text;
    listStyle.selectedAttr = c.selected;
    listStyle.lineWidth = tmpl.lineWidth;
    listStyle.visibleRows = visibleLines_;
    // Starts on the menu's bottom frame row, which makes the two frames one.
    list_ = std::make_unique<twin::CScrollList>(twin::CTextPoint(0, fixedCount_ + 1), listStyle, outer_.get());
}

CConSettingsList::~CConSettingsList() {
    // Both parts have the outer window as their parent, so they go before it.
    list_.reset();
    menu_.reset();
    outer_.reset();
    if (stacked_) {
        // Searches for itself instead of taking the last entry, so lists may be destroyed in any
        // order.
        const auto it = std::find(g_settingsStack.begin(), g_settingsStack.end(), this);
        if (it != g_settingsStack.end()) g_settingsStack.erase(it);
    }
    LeaveDialog(depth_);
}

const std::string& CConSettingsList::Text(int index) const {
    // The index is not checked: it must lie between 0 and the fixed count plus the line count,
    // less one.
    if (index < fixedCount_) return fixedTexts_[static_cast<size_t>(index)];
    return lines_[static_cast<size_t>(index - fixedCount_)];
}

bool CConSettingsList::SetLineV(int index, std::span<const twin::FormatArg> args) {
    if (!outer_ || index < 0 || index >= fixedCount_ + GroupLineCount()) return false;
    if (index < fixedCount_) {
        const char* text = tmpl_.items[static_cast<size_t>(index)].text;
        fixedTexts_[static_cast<size_t>(index)] = twin::FormatStringV(text ? text : "", args, kLineTextLimit);
        return true;
    }
    const int t = LineTemplateIndex(tmpl_, index - fixedCount_);
    if (t < 0) return false;
    const char* text = tmpl_.items[static_cast<size_t>(t)].text;
    lines_[static_cast<size_t>(index - fixedCount_)] = twin::FormatStringV(text ? text : "", args, kLineTextLimit);
    return true;
}

bool CConSettingsList::Open(const char* title, const char* hint) {
    if (!outer_) return false;
    std::vector<std::string> items;
    for (const auto& t : fixedTexts_) items.push_back(PadItem(t, tmpl_.lineWidth));
    const char* top = title ? title : tmpl_.title;
    const char* bottom = hint ? hint : tmpl_.hint;
    // The title goes on the menu's top frame and the hint on the list's bottom frame. The menu
    // receives padded copies, so a later SetLine on a fixed item needs another Open, while the
    // list fetches its lines from lines_ through the callback.
    opened_ =
        menu_->SetItems(items, ids_, top ? top : "", "") &&
        list_->Create(
            GroupLineCount(),
            [this](int i) { return i >= 0 && i < GroupLineCount() ? lines_[static_cast<size_t>(i)] : std::string(); },
            "", bottom ? bottom : "");
    return opened_;
}

bool CConSettingsList::IsLastFixed(int index) const {
    // Disabled or hidden items after this one do not count, so the bar can leave the menu from the
    // last item that can be chosen.
    for (int i = index + 1; i < fixedCount_; ++i)
        if (menu_->IsSelectable(i) && menu_->IsValidIndex(i)) return false;
    return true;
}

bool CConSettingsList::IsFirstFixed(int index) const {
    for (int i = 0; i < index; ++i)
        if (menu_->IsSelectable(i) && menu_->IsValidIndex(i)) return false;
    return true;
}

void CConSettingsList::PlaceBar(bool inLines) {
    // Sets the flag and both highlights together, so that one part shows the bar and GetSelection
    // asks the same part.
    inLines_ = inLines;
    menu_->SetHighlight(!inLines);
    list_->SetHighlight(inLines);
}

int CConSettingsList::GetSelection() const {
    if (!outer_) return -1;
    return inLines_ ? fixedCount_ + list_->GetSelection() : menu_->GetSelection();
}

void CConSettingsList::DisableItem(int id) {
    if (menu_) menu_->DisableItem(id);
}

DialogResult CConSettingsList::Run(int preselectedIndex, std::span<const int> extraKeys, int initialResult) {
    DialogResult result;
    if (!outer_ || !opened_ || !outer_->Show()) return result;
    bool anyFixed = false;
    for (int i = 0; i < fixedCount_; ++i) anyFixed = anyFixed || menu_->IsSelectable(i);
    const bool hasLines = GroupLineCount() > 0;
    // With no selectable fixed item the bar starts in the lines whatever the preselection; without
    // lines it stays in the menu.
    const bool startInLines = hasLines && (!anyFixed || preselectedIndex >= fixedCount_);
    if (!menu_->Show(startInLines ? 0 : std::max(preselectedIndex, 0))) return result;
    list_->Show(startInLines ? preselectedIndex - fixedCount_ : 0);
    PlaceBar(startInLines);

    const twin::ColourSet& c = DialogColours(tmpl_.scheme);
    outer_->SetFrameAttr(c.activeFrame);
    SetBackgroundFlush(true);
    for (;;) {
        menu_->Redraw();
        list_->Redraw();
        // Tested after both parts are drawn, so the caller gets a visible list without a key being
        // read.
        if (initialResult != DIALOG_GO_ON) {
            result.value = initialResult;
            break;
        }
        const int key = twin::ReadKey();
        if (IsExtraKey(extraKeys, key)) {
            result.value = GetSelection();
            result.key = key;
            break;
        }
        if (!inLines_) {
            const int sel = menu_->GetSelection();
            // Caught before the menu sees the key, as this is the one way down into the lines; the
            // bar enters at the first line.
            if (key == twin::KEY_DOWN && hasLines && IsLastFixed(sel)) {
                list_->SetSelection(0);
                PlaceBar(true);
                continue;
            }
            // Up on the first selectable item does nothing.
            if (key == twin::KEY_UP && IsFirstFixed(sel)) continue;
            const int r = menu_->HandleKey(key);
            if (r != DIALOG_GO_ON) {
                result.value = r;
                break;
            }
        } else {
            if (key == twin::KEY_UP && list_->GetSelection() == 0 && anyFixed) {
                menu_->MoveSelection(fixedCount_ - 1, false);
                PlaceBar(false);
                continue;
            }
            const int r = list_->HandleKey(key);
            if (r == DIALOG_ESC) {
                result.value = DIALOG_ESC;
                break;
            }
            if (r >= 0) {
                result.value = fixedCount_ + r;
                break;
            }
        }
    }
    if (result.value >= 0) {
        DialogSel[depth_] =
            inLines_ ? fixedCount_ + list_->GetSelection() - list_->GetTopLine() + 2 : menu_->GetSelection() + 1;
    }
    // Each way out of the loop comes through here, so the flush switched on before it is switched
    // off again.
    SetBackgroundFlush(false);
    outer_->SetFrameAttr(c.inactiveFrame);
    return result;
}

}  // namespace textconsole
