/*
 * Titles a new document from its template and paints the view plain white, with no content of its
 * own.
 */
#include "guiconsole/placeholder_window.h"

#include "platform/gui/dc.h"
#include "platform/gui/doc_template.h"

namespace guiconsole {

BOOL CPlaceholderDoc::OnNewDocument() {
    if (!CDocument::OnNewDocument()) return FALSE;
    // Without a template the title is left untouched.
    if (CDocTemplate* t = GetDocTemplate()) SetTitle(t->GetDocString(CDocTemplate::windowTitle));
    return TRUE;
}

void CPlaceholderView::OnDraw(CDC* dc) { dc->FillSolidRect(GetClientRect(), RGB(255, 255, 255)); }

}  // namespace guiconsole
