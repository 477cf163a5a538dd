#pragma once
// CContrDoc: the controller selection window's document, the map of icons built from the
// session and the current selection.

#include <vector>

#include "guiconsole/selection/contr_item.h"
#include "platform/gui/document.h"

namespace guiconsole {

class CContrDoc : public CDocument {
public:
    BOOL OnNewDocument() override;
    // Rebuilds the items from AppSession and the selection; the focus item is reset.
    void BuildMap();

    std::vector<ContrItem> Items;
    int Width = 0;
    int Height = 0;
    int FocusItem = -1;
};

}  // namespace guiconsole
