#pragma once
// Frames: the MDI main frame (menu bar, toolbar, status bar, accelerators, the client area of
// child windows) and the MDI child frame that holds one view.

#include <memory>
#include <string>
#include <vector>

#include "platform/gui/wnd.h"

class CDocTemplate;
class CDocument;
class CMDIChildWnd;
class CView;
class QMainWindow;
class QMdiArea;
class QMenu;
class QMenuBar;
class QToolBar;
class QAction;
class QLabel;
struct MenuItemResource;

inline constexpr UINT ID_INDICATOR_CAPS = 59137;
inline constexpr UINT ID_INDICATOR_NUM = 59138;
inline constexpr UINT ID_INDICATOR_SCRL = 59139;
inline constexpr UINT AFX_IDS_IDLEMESSAGE = 57345;

class CFrameWnd : public CWnd {
public:
    virtual CView* GetActiveView() const { return nullptr; }
    CDocument* GetActiveDocument() const;
    // Called by the framework when the frame's widget exists: -1 fails the creation.
    virtual int OnCreate() { return 0; }
};

class CMDIFrameWnd : public CFrameWnd {
public:
    CMDIFrameWnd();
    ~CMDIFrameWnd() override;

    // Creates the window with the menu, accelerators and title of the resource id.
    virtual bool LoadFrame(UINT resourceId);

    // Control bars, made from the resources of the same id.
    bool CreateToolBar(UINT resourceId);
    bool CreateStatusBar(const std::vector<UINT>& indicators);
    void ShowControlBar(UINT barId, bool show);  // ID_VIEW_TOOLBAR or ID_VIEW_STATUS_BAR
    bool IsControlBarVisible(UINT barId) const;
    // The text of the message pane ("Ready" while idle).
    std::string StatusText() const;
    void SetMessageText(std::string_view text);
    // The lock indicators of the status bar show their text ("CAP", ...) while the lock is on;
    // they follow every key event. The text of one now (empty while off or missing).
    void UpdateIndicators();
    std::string IndicatorText(UINT indicatorId) const;

    CMDIChildWnd* MDIGetActive() const;
    void MDIActivate(CMDIChildWnd* child);
    void MDICascade();
    void MDITile();
    const std::vector<CMDIChildWnd*>& Children() const { return children_; }
    CView* GetActiveView() const override;
    QMdiArea* MdiArea() const { return area_; }
    // From now on the client area (the space of the child windows) is painted by
    // OnPaintClient after its background, for frames that draw there themselves.
    void EnableClientPaint();
    virtual void OnPaintClient(CDC* dc, const CRect& client) {
        (void)dc;
        (void)client;
    }
    // The client area's size (origin 0,0); empty before the frame exists.
    CRect GetMDIClientRect() const;

    // Runs a command through the routing, as a menu item, button or key would; true when a
    // handler took it. In context-help mode it shows the command's prompt instead. A key or a
    // button asks the update rule first (a greyed command does nothing); a menu item was
    // updated when its menu opened and is not asked again.
    bool SendCommand(UINT id, bool checkState = true);
    // Runs the update rules of a command; null-free result: the state the rules gave.
    CCmdUI QueryCommandState(UINT id);
    // Updates the toolbar buttons' states (after commands, activation and selection changes).
    void UpdateToolBar();
    bool InContextHelpMode() const { return contextHelp_; }

    // Called as a pop-up of the menu bar opens, before its items' update rules are asked: a
    // frame brings the state they read up to date here.
    virtual void OnMenuOpening() {}

    // The menu bar's pop-up with this text (without "&"), for tests; null when none.
    QMenu* FindMenu(std::string_view text) const;
    QAction* FindToolBarButton(UINT id) const;
    QToolBar* ToolBarWidget() const { return toolBar_; }

    bool OnCmdMsg(UINT id, CmdCode code, CCmdUI* ui) override;
    void OnClose() override;
    void OnDestroy() override;

    // For child frames.
    void AddChild(CMDIChildWnd* child);
    void RemoveChild(CMDIChildWnd* child);
    void OnChildActivated();
    // The menu of the active child's template, or the frame's own.
    void ShowMenuOf(UINT resourceId);

protected:
    void BeforeRelease() override;
    virtual std::string HelpText() const;

private:
    void BuildMenuBar(UINT resourceId);
    void FillMenu(QMenu* menu, const std::vector<MenuItemResource>& items);
    void UpdateMenu(QMenu* menu);
    void ApplyState(QAction* action, const CCmdUI& ui);
    void ShowPrompt(UINT id);
    void UpdateTitle();

    QMainWindow* main_ = nullptr;
    QMdiArea* area_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QLabel* messagePane_ = nullptr;
    std::vector<std::pair<UINT, QLabel*>> indicators_;
    UINT frameResource_ = 0;
    UINT shownMenu_ = 0;
    bool contextHelp_ = false;
    std::vector<CMDIChildWnd*> children_;
    std::vector<QAction*> shortcuts_;
};

class CMDIChildWnd : public CFrameWnd {
public:
    CMDIChildWnd();
    ~CMDIChildWnd() override;

    // Creates the child window in the main frame's client area; calls OnCreate.
    virtual bool LoadFrame(UINT resourceId, CMDIFrameWnd* main, CDocTemplate* docTemplate);
    CMDIFrameWnd* GetMDIFrame() const { return main_; }
    CDocTemplate* GetTemplate() const { return template_; }
    CView* GetActiveView() const override { return view_; }
    void SetView(CView* view);
    void MDIActivate();
    void MDIMaximize();

    bool OnCmdMsg(UINT id, CmdCode code, CCmdUI* ui) override;
    void OnClose() override;

protected:
    void BeforeRelease() override;
    void PostNcDestroy() override;

private:
    CMDIFrameWnd* main_ = nullptr;
    CDocTemplate* template_ = nullptr;
    CView* view_ = nullptr;
};
