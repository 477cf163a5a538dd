#pragma once
// Document templates: each window kind names its document, frame and view classes and a
// resource id (menu, icon and document string "window title\ndoc name\nnew name\nfilter\next").

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/cmd_target.h"

class CDocument;
class CMDIChildWnd;
class CView;

class CDocTemplate : public CCmdTarget {
public:
    enum DocStringIndex {
        windowTitle = 0,
        docName,
        fileNewName,
        filterName,
        filterExt,
        regFileTypeId,
        regFileTypeName
    };

    using DocumentFactory = std::function<std::unique_ptr<CDocument>()>;
    using FrameFactory = std::function<std::unique_ptr<CMDIChildWnd>()>;
    using ViewFactory = std::function<std::unique_ptr<CView>()>;

    CDocTemplate(UINT resourceId, DocumentFactory document, FrameFactory frame, ViewFactory view);
    ~CDocTemplate() override;

    UINT GetResourceId() const { return resourceId_; }
    std::string GetDocString(DocStringIndex index) const;

    // A new, untitled document in a new child frame (path is ignored: no document file is
    // opened by name here). Null when the document, frame or view cannot be made.
    virtual CDocument* OpenDocumentFile(const char* path, bool makeVisible = true);
    // Closes every document without asking to save.
    void CloseAllDocuments(bool endSession);
    bool HasOpenDocument() const { return !documents_.empty(); }
    std::vector<CDocument*> Documents() const;

    // Called by a closing document: the template lets go of it (and deletes it).
    void RemoveDocument(CDocument* document);

private:
    UINT resourceId_;
    DocumentFactory makeDocument_;
    FrameFactory makeFrame_;
    ViewFactory makeView_;
    std::vector<std::unique_ptr<CDocument>> documents_;
};

using CMultiDocTemplate = CDocTemplate;
