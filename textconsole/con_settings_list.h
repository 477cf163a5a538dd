#pragma once
// A settings list: a menu of fixed items above a scrolling list of repeated line groups
// (for example one group of lines per channel), sharing one frame row. The selection bar
// moves from the last fixed item down into the lines and back up again.

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "textconsole/dialog_state.h"
#include "textconsole/dialog_templates.h"
#include "textconsole/twin/format_output.h"
#include "textconsole/twin/scroll_list.h"
#include "textconsole/twin/shadow_window.h"
#include "textconsole/twin/text_menu.h"

namespace textconsole {

class CConSettingsList {
public:
    // `lineCount` counts the fixed items and the group lines together.
    CConSettingsList(const SettingsListTemplate& tmpl, int lineCount, bool fixedPlacement);
    virtual ~CConSettingsList();
    CConSettingsList(const CConSettingsList&) = delete;
    CConSettingsList& operator=(const CConSettingsList&) = delete;

    bool IsUsable() const { return outer_ != nullptr; }
    bool Open(const char* title = nullptr, const char* hint = nullptr);

    // A fixed item gives its id, a group line the fixed count plus its line index; Esc and
    // extra keys as CConMenu::Run (the value of an extra key is the combined selection).
    DialogResult Run(int preselectedIndex, std::span<const int> extraKeys = {}, int initialResult = DIALOG_GO_ON);

    // Below the fixed count: a fixed item from its template text; else a group line from
    // its line template.
    template <typename... A>
    bool SetLine(int index, const A&... args) {
        const twin::FormatArg list[] = {twin::FormatArg(args)..., twin::FormatArg(0)};
        return SetLineV(index, std::span<const twin::FormatArg>(list, sizeof...(A)));
    }
    bool SetLineV(int index, std::span<const twin::FormatArg> args);

    int GetSelection() const;
    void DisableItem(int id);

    // The template line a group line is formatted from.
    static int LineTemplateIndex(const SettingsListTemplate& tmpl, int line);

    int FixedCount() const { return fixedCount_; }
    int GroupLineCount() const { return static_cast<int>(lines_.size()); }
    int VisibleLines() const { return visibleLines_; }
    const std::string& Text(int index) const;
    twin::CTextPoint Position() const { return position_; }
    twin::CTextMenu* Menu() const { return menu_.get(); }
    twin::CScrollList* Lines() const { return list_.get(); }
    bool BarInLines() const { return inLines_; }

private:
    bool IsLastFixed(int index) const;
    bool IsFirstFixed(int index) const;
    void PlaceBar(bool inLines);

    SettingsListTemplate tmpl_;
    int depth_ = 0;
    bool stacked_ = false;
    int fixedCount_ = 0;
    int visibleLines_ = 0;
    twin::CTextPoint position_;
    std::vector<std::string> fixedTexts_;
    std::vector<int> ids_;
    std::vector<std::string> lines_;
    std::unique_ptr<twin::CShadowWindow> outer_;
    std::unique_ptr<twin::CTextMenu> menu_;
    std::unique_ptr<twin::CScrollList> list_;
    bool opened_ = false;
    bool inLines_ = false;
};

int SettingsListCount();

}  // namespace textconsole
