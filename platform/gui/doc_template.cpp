/*
 * Opens a document, its child frame and its view from three factories and owns the document until
 * it closes. OpenDocumentFile builds them in that order and undoes the finished steps when one
 * fails. Closing runs through the document: OnCloseDocument destroys the frames, then calls
 * RemoveDocument here, which deletes it. That path needs the document's template_ link, set before
 * anything else is made.
 */
#include "platform/gui/doc_template.h"

#include <algorithm>

#include "platform/gui/document.h"
#include "platform/gui/frame_wnd.h"
#include "platform/gui/resources.h"
#include "platform/gui/view.h"
#include "platform/gui/win_app.h"

CDocTemplate::CDocTemplate(UINT resourceId, DocumentFactory document, FrameFactory frame, ViewFactory view)
    : resourceId_(resourceId),
      makeDocument_(std::move(document)),
      makeFrame_(std::move(frame)),
      makeView_(std::move(view)) {}

CDocTemplate::~CDocTemplate() {
    // Documents still open when the application ends go without their windows.
    for (auto& document : documents_) document->template_ = nullptr;
}

// Cuts one leading field per index step: for "A\nB\nC\nD" and index 2, "A\n" and "B\n" go and "C"
// is returned. Too few fields give an empty string.
std::string CDocTemplate::GetDocString(DocStringIndex index) const {
    std::string s = LoadStringResource(resourceId_);
    for (int i = 0; i < int(index); ++i) {
        const size_t nl = s.find('\n');
        if (nl == std::string::npos) return {};
        s.erase(0, nl + 1);
    }
    return s.substr(0, s.find('\n'));
}

std::vector<CDocument*> CDocTemplate::Documents() const {
    std::vector<CDocument*> out;
    for (const auto& d : documents_) out.push_back(d.get());
    return out;
}

CDocument* CDocTemplate::OpenDocumentFile(const char* path, bool makeVisible) {
    (void)path;
    CWinApp* app = AfxGetApp();
    auto* main = app ? dynamic_cast<CMDIFrameWnd*>(app->m_pMainWnd) : nullptr;
    if (!main || !makeDocument_ || !makeFrame_ || !makeView_) return nullptr;

    std::unique_ptr<CDocument> owned = makeDocument_();
    if (!owned) return nullptr;
    CDocument* document = owned.get();
    document->template_ = this;
    documents_.push_back(std::move(owned));

    std::unique_ptr<CMDIChildWnd> ownedFrame = makeFrame_();
    if (!ownedFrame) {
        RemoveDocument(document);
        return nullptr;
    }
    CMDIChildWnd* frame = ownedFrame.release();  // a child frame deletes itself when destroyed
    if (!frame->LoadFrame(resourceId_, main, this)) {
        // Without a window there is no destruction that would delete the frame, so it is deleted
        // by hand.
        if (!frame->IsWindow()) delete frame;
        RemoveDocument(document);
        return nullptr;
    }
    CView* view = makeView_().release();  // deleted with its window
    if (!view || !view->Create(frame)) {
        delete view;
        frame->DestroyWindow();
        RemoveDocument(document);
        return nullptr;
    }
    frame->SetView(view);
    document->AddView(view);
    if (!document->OnNewDocument()) {
        // The view is attached by now, so closing the document takes the frame down too; document
        // must not be used afterwards.
        document->OnCloseDocument();
        return nullptr;
    }
    frame->SetWindowText(document->GetTitle());
    view->OnInitialUpdate();
    if (makeVisible) {
        if (!frame->IsWindowVisible()) frame->ShowWindow(SW_SHOW);
        frame->MDIActivate();
    }
    main->UpdateToolBar();
    return document;
}

void CDocTemplate::CloseAllDocuments(bool endSession) {
    (void)endSession;
    while (!documents_.empty()) {
        // After OnCloseDocument this pointer may dangle, so it is compared but not followed.
        CDocument* document = documents_.back().get();
        document->OnCloseDocument();
        // A document that did not go (no template link) is dropped here.
        if (!documents_.empty() && documents_.back().get() == document) documents_.pop_back();
    }
}

void CDocTemplate::RemoveDocument(CDocument* document) {
    auto it = std::find_if(documents_.begin(), documents_.end(), [&](const auto& d) { return d.get() == document; });
    if (it == documents_.end()) return;
    // Held here until the function returns, so the document's destructor runs when the list no
    // longer has it and its link is cleared.
    std::unique_ptr<CDocument> gone = std::move(*it);
    documents_.erase(it);
    gone->template_ = nullptr;
}
