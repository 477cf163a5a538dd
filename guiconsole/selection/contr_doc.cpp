/*
 * Fills the document with the icon map, once when the document is created and again when the view
 * calls BuildMap after an action, so that Items follows the global session and selection.
 */
#include "guiconsole/selection/contr_doc.h"

#include "guiconsole/selection/contr_map.h"
#include "guiconsole/shared/app_globals.h"
#include "platform/gui/doc_template.h"

namespace guiconsole {

BOOL CContrDoc::OnNewDocument() {
    if (!CDocument::OnNewDocument()) return FALSE;
    if (CDocTemplate* t = GetDocTemplate()) SetTitle(t->GetDocString(CDocTemplate::windowTitle));
    BuildMap();
    return TRUE;
}

void CContrDoc::BuildMap() {
    ContrMap map = BuildContrMap(AppSession, {SelectedTransport, SelectedHost, SelectedController});
    Items = std::move(map.items);
    Width = map.width;
    Height = map.height;
    // The old position may name another item, or none, in the new list.
    FocusItem = -1;
}

}  // namespace guiconsole
