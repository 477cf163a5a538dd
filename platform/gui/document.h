#pragma once
// CDocument: the data of a window kind; its views show it. Commands a view does not take
// go to its document, then to the document's template.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gui/cmd_target.h"

class CArchive;
class CDocTemplate;
class CView;

class CDocument : public CCmdTarget {
public:
    CDocument() = default;
    ~CDocument() override;

    const std::string& GetTitle() const { return title_; }
    virtual void SetTitle(std::string title);
    CDocTemplate* GetDocTemplate() const { return template_; }

    // A new document: the title becomes "Untitled"; false fails the opening.
    virtual BOOL OnNewDocument();
    // Destroys every frame showing the document, then the document itself (through its template).
    virtual void OnCloseDocument();
    virtual void Serialize(CArchive& archive) { (void)archive; }
    virtual void DeleteContents() {}

    // OnUpdate of every view but the sender.
    void UpdateAllViews(CView* sender, intptr_t hint = 0, void* hintObject = nullptr);
    void AddView(CView* view);
    void RemoveView(CView* view);
    const std::vector<CView*>& Views() const { return views_; }

    bool IsModified() const { return modified_; }
    void SetModifiedFlag(bool modified = true) { modified_ = modified; }

    bool OnCmdMsg(UINT id, CmdCode code, CCmdUI* ui) override;

private:
    friend class CDocTemplate;
    std::string title_;
    CDocTemplate* template_ = nullptr;
    std::vector<CView*> views_;
    bool modified_ = false;
    bool closing_ = false;
};
