#pragma once
// A bar of full and half blocks between a minimum and a maximum, with optional titles in
// the frame.

#include <memory>
#include <string>
#include <string_view>

#include "textconsole/twin/text_window.h"

namespace twin {

struct ProgressBarStyle {
    int32_t frameStyle = 0;
    uint8_t frameAttr = 0x07;
    uint8_t fillAttr = 0x07;
    uint8_t textAttr = 0x07;
    uint8_t fillChar = ' ';
    bool shadow = false;
    int32_t barWidth = 20;
};

class CProgressBar {
public:
    static constexpr uint8_t kFullBlock = 219;
    static constexpr uint8_t kHalfBlock = 221;

    CProgressBar(const CTextPoint& position, const ProgressBarStyle& style, CTextWindow* parent);
    ~CProgressBar();
    CProgressBar(const CProgressBar&) = delete;
    CProgressBar& operator=(const CProgressBar&) = delete;

    bool Create(int minimum, int maximum, std::string_view topTitle = {}, std::string_view bottomTitle = {});
    void SetValue(int value);
    int GetValue() const { return value_; }
    bool Show();
    void Redraw();
    // The bar's characters for the current value (full blocks, maybe a half block).
    std::string BarText() const;

    CTextWindow* Window() const { return window_.get(); }

private:
    CTextPoint position_;
    ProgressBarStyle style_;
    std::unique_ptr<CTextWindow> window_;
    CTextWindow* parent_;
    int minimum_ = 0, maximum_ = 100, value_ = 0;
    std::string topTitle_, bottomTitle_;
};

}  // namespace twin
