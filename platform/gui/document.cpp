/*
 * Ties a document to the views that show it: title changes and updates go out to the views, and
 * the loss of the last view closes the document. Closing can start there or in OnCloseDocument,
 * and closing_ keeps one from starting the other again.
 */
#include "platform/gui/document.h"

#include <algorithm>

#include "platform/gui/doc_template.h"
#include "platform/gui/frame_wnd.h"
#include "platform/gui/view.h"

CDocument::~CDocument() = default;

void CDocument::SetTitle(std::string title) {
    title_ = std::move(title);
    for (CView* view : views_)
        if (CFrameWnd* frame = view->GetParentFrame()) frame->SetWindowText(title_);
}

BOOL CDocument::OnNewDocument() {
    DeleteContents();
    SetModifiedFlag(false);
    SetTitle("Untitled");
    return TRUE;
}

void CDocument::OnCloseDocument() {
    if (closing_) return;
    closing_ = true;
    // Collected before any is destroyed, since that can change views_; a frame holding two views
    // is listed once.
    std::vector<CFrameWnd*> frames;
    for (CView* view : views_)
        if (CFrameWnd* frame = view->GetParentFrame();
            frame && std::find(frames.begin(), frames.end(), frame) == frames.end())
            frames.push_back(frame);
    for (CFrameWnd* frame : frames) frame->DestroyWindow();
    DeleteContents();
    if (template_) template_->RemoveDocument(this);  // deletes this document
}

void CDocument::UpdateAllViews(CView* sender, intptr_t hint, void* hintObject) {
    // A copy, so that an OnUpdate which adds or removes views does not disturb the loop.
    const std::vector<CView*> views = views_;
    for (CView* view : views)
        if (view != sender) view->OnUpdate(sender, hint, hintObject);
}

void CDocument::AddView(CView* view) {
    if (std::find(views_.begin(), views_.end(), view) != views_.end()) return;
    views_.push_back(view);
    view->document_ = this;
}

void CDocument::RemoveView(CView* view) {
    auto it = std::find(views_.begin(), views_.end(), view);
    if (it == views_.end()) return;
    views_.erase(it);
    view->document_ = nullptr;
    // Must stay the last step: closing can delete this document.
    if (views_.empty() && !closing_) OnCloseDocument();
}

bool CDocument::OnCmdMsg(UINT id, CmdCode code, CCmdUI* ui) {
    if (OwnCmdMsg(id, code, ui)) return true;
    return template_ && template_->OnCmdMsg(id, code, ui);
}
