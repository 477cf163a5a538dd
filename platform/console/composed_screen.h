#pragma once
// The cells and cursor of a terminal screen and the bytes that show them: every change goes
// out at once, except while a redraw is composed (Compose), whose changes go out together as
// one frame when it is presented (Present). The terminal console sends the bytes to its
// terminal; the capturing console keeps count of them.

#include <functional>
#include <span>
#include <string_view>

#include "platform/console/ansi_renderer.h"
#include "platform/console/cell.h"

namespace platform::console {

class ComposedScreen {
public:
    explicit ComposedScreen(std::function<void(std::string_view)> output) : output_(std::move(output)) {}

    // A new size keeps the overlapping cells; the next frame draws every cell.
    void Resize(Size size) { renderer_.Resize(size); }
    Size GetSize() const { return renderer_.GetSize(); }
    // The terminal's contents are unknown (after a resume): the next frame draws every cell.
    void Invalidate() { renderer_.Invalidate(); }

    void Read(const Rect& rect, std::span<Cell> cells) const;
    void Write(const Rect& rect, std::span<const Cell> cells);
    // Teletype text at the cursor, shown at once (composing or not).
    void WriteText(std::string_view text);

    const CursorState& Cursor() const { return cursor_; }
    void SetCursor(Point p);
    void ShowCursor(bool shown);
    void SetCursorSize(int percent);

    void Compose() { composing_ = true; }
    bool Composing() const { return composing_; }
    // Ends a composed redraw and sends every change since the last frame.
    void Present();

    const AnsiRenderer& Renderer() const { return renderer_; }
    AnsiRenderer& Renderer() { return renderer_; }

private:
    void Update() {
        if (!composing_) Send();
    }
    void Send();

    std::function<void(std::string_view)> output_;
    AnsiRenderer renderer_;
    CursorState cursor_;
    bool composing_ = false;
};

}  // namespace platform::console
