#pragma once
// A column list of the text console built from a ListTemplate: a header line of captions
// and one formatted line per row, scrolling when there are more rows than fit.

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "textconsole/dialog_state.h"
#include "textconsole/dialog_templates.h"
#include "textconsole/twin/format_output.h"
#include "textconsole/twin/scroll_list.h"

namespace textconsole {

class CConList {
public:
    // A list beyond the nesting limits (dialogs, or column lists alive) is not usable.
    CConList(const ListTemplate& tmpl, int rowCount, bool fixedPlacement);
    virtual ~CConList();
    CConList(const CConList&) = delete;
    CConList& operator=(const CConList&) = delete;

    bool IsUsable() const { return list_ != nullptr; }

    // Null (or -1 for the line count) stands for the template's value (the row count).
    bool Open(const char* title = nullptr, const char* hint = nullptr, const char* header = nullptr,
              int lineCount = -1);

    // As CConMenu::Run with rows instead of ids. With `showCursor` the console cursor stands
    // at column 1 of the selected line while keys are read.
    DialogResult Run(int preselectedRow, std::span<const int> extraKeys = {}, int initialResult = DIALOG_GO_ON,
                     bool showCursor = false);

    template <typename... A>
    bool SetRow(int row, const A&... args) {
        const twin::FormatArg list[] = {twin::FormatArg(args)..., twin::FormatArg(0)};
        return SetRowV(row, std::span<const twin::FormatArg>(list, sizeof...(A)));
    }
    bool SetRowV(int row, std::span<const twin::FormatArg> args);
    bool SetLine(int row, std::string_view text);

    void SetHighlight(bool on);
    void SetFrameAttr(uint8_t attr);
    int GetSelection() const { return list_ ? list_->GetSelection() : -1; }
    uint8_t GetInactiveFrameAttr() const { return DialogColours(tmpl_.scheme).inactiveFrame; }
    void Hide();
    void Show();

    int RowCount() const { return static_cast<int>(rows_.size()); }
    const std::string& RowText(int row) const { return rows_[static_cast<size_t>(row)]; }
    int VisibleRows() const { return visibleRows_; }
    twin::CTextPoint Position() const { return position_; }
    twin::CLineList* List() const { return list_.get(); }

private:
    ListTemplate tmpl_;
    int depth_ = 0;
    bool stacked_ = false;
    twin::CTextPoint position_;
    int visibleRows_ = 0;
    std::vector<std::string> rows_;
    std::unique_ptr<twin::CLineList> list_;
    bool opened_ = false;
};

// Column lists alive, most recent last.
int ColumnListCount();

}  // namespace textconsole
