#pragma once
// A text window with a one-cell drop shadow below and to the right: the cells there keep
// their characters and turn dark grey on black. Hiding restores them with the window.

#include <vector>

#include "textconsole/twin/text_window.h"

namespace twin {

class CShadowWindow : public CTextWindow {
public:
    using CTextWindow::CTextWindow;
    ~CShadowWindow() override;

    // The outer size, shadow included.
    int32_t GetWidth() const override { return width + 1; }
    int32_t GetHeight() const override { return height + 1; }

    bool Show() override;
    void Hide() override;
    void Repaint() override;
    bool SetSaveBackground(bool save) override;
    bool Resize(int32_t width, int32_t height) override;
    bool SelectScheme(int index) override;
    virtual bool PrepareBuffers();

    void SetShadow(bool on) { hasShadow_ = on; }

    static constexpr uint8_t kShadowAttr = 0x08;

private:
    void DrawShadow();
    CTextRect OuterRect() const { return CTextRect(origin, width + 1, height + 1); }

    std::vector<Cell> shadowCells_;
    bool hasShadow_ = true;
};

}  // namespace twin
