#pragma once
// CChildFrame: the frame of every window kind. It takes its place from the main frame's
// current placement key when created and, while the program closes, saves it under that key.

#include "platform/gui/frame_wnd.h"

namespace guiconsole {

class CChildFrame : public CMDIChildWnd {
public:
    int OnCreate() override;
    void OnDestroy() override;

    // The key recorded at creation (null when the window kind has none).
    const char* Key() const { return key_; }

private:
    const char* key_ = nullptr;
};

}  // namespace guiconsole
