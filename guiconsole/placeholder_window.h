#pragma once
// The document and view of a window kind whose own classes are not yet part of the program:
// the window opens, closes and keeps its place, and shows nothing.

#include "platform/gui/document.h"
#include "platform/gui/view.h"

namespace guiconsole {

class CPlaceholderDoc : public CDocument {
public:
    // The title becomes the template's window title.
    BOOL OnNewDocument() override;
};

class CPlaceholderView : public CView {
public:
    void OnDraw(CDC* dc) override;
};

}  // namespace guiconsole
