#pragma once
// A framed window showing a window-high slice of a longer list of lines, with a selection
// bar, page keys and arrow markers in the frame when more lines lie above or below. The
// lines come from a callback, so only the visible ones are ever asked for.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "textconsole/twin/text_window.h"

namespace twin {

struct ScrollListStyle {
    int32_t frameStyle = 0;
    uint8_t frameAttr = 0x07;
    uint8_t fillAttr = 0x07;
    uint8_t textAttr = 0x07;
    uint8_t fillChar = ' ';
    uint8_t selectedAttr = 0x70;
    bool shadow = false;
    int32_t lineWidth = 1;
    int32_t visibleRows = 1;
};

class CScrollList {
public:
    using LineTextFn = std::function<std::string(int index)>;
    static constexpr uint8_t kUpMarker = 0x18;
    static constexpr uint8_t kDownMarker = 0x19;
    static constexpr uint8_t kSquareMarker = 254;

    CScrollList(const CTextPoint& position, const ScrollListStyle& style, CTextWindow* parent);
    virtual ~CScrollList();
    CScrollList(const CScrollList&) = delete;
    CScrollList& operator=(const CScrollList&) = delete;

    virtual void Redraw();

    bool Create(int lineCount, LineTextFn lineText, std::string_view topTitle = {}, std::string_view bottomTitle = {});
    bool Show(int index);
    void Hide();
    int HandleKey(int key);  // the chosen line, -1 for Esc, -2 to go on
    void SetSelection(int index);
    int GetSelection() const { return selection_; }
    int GetTopLine() const { return topLine_; }
    void SetHighlight(bool on) {
        highlight_ = on;
        dirty_ = true;
    }
    void SetSquareMarkers(bool on) {
        squareMarkers_ = on;
        dirty_ = true;
    }
    void SetFrameAttr(uint8_t attr);
    CTextPoint GetScreenOrigin() const;
    std::string PadLine(std::string_view text) const;

    CTextWindow* Window() const { return window_.get(); }
    // The list's window keeps to `place` (see CTextWindow::SetPlacement); the place given
    // at construction is that of the room as it is now.
    void SetPlacement(CTextWindow::Placement place);
    int VisibleRows() const { return style_.visibleRows; }

protected:
    bool Framed() const { return style_.frameStyle != 0; }
    bool BuildWindow(int extraRows);

    CTextPoint position_;
    ScrollListStyle style_;
    std::unique_ptr<CTextWindow> window_;
    CTextWindow* parent_;
    CTextWindow::Placement placement_;
    CTextPoint placedRoom_;
    LineTextFn lineText_;
    int lineCount_ = 0;
    int topLine_ = 0;
    int selection_ = -1;
    bool dirty_ = true;
    std::string topTitle_, bottomTitle_;
    int headerRows_ = 0;
    bool highlight_ = true;
    bool squareMarkers_ = false;
};

// A scroll list with fixed header lines (column captions) above the scrolling area.
class CLineList : public CScrollList {
public:
    CLineList(const CTextPoint& position, const ScrollListStyle& style, int headerCount, uint8_t headerAttr,
              bool centredHeader, CTextWindow* parent);

    void Redraw() override;
    bool Create(int lineCount, LineTextFn lineText, std::vector<std::string> headerLines,
                std::string_view topTitle = {}, std::string_view bottomTitle = {});

private:
    int headerCount_;
    uint8_t headerAttr_;
    bool centredHeader_;
    std::vector<std::string> headerLines_;
};

}  // namespace twin
