/*
 * Ties Qt's main window and MDI area to a command system in which menus, tool bar buttons and
 * shortcuts send a numeric id. SendCommand and QueryCommandState pass the id through OnCmdMsg to
 * the active child, then the frame, then the application, until one takes it. Activating or
 * removing a child leads to OnChildActivated, which swaps the menu bar and renews the title and
 * tool bar. children_ holds the child windows in creation order, and the window menu numbers them
 * by it. LoadFrame has to run before the tool bar and status bar can be made, as both need main_.
 */
#include "platform/gui/frame_wnd.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

#include <map>

#include "platform/gui/child_placement.h"
#include "platform/gui/dc.h"
#include "platform/gui/doc_template.h"
#include "platform/gui/document.h"
#include "platform/gui/key_state.h"
#include "platform/gui/message_box.h"
#include "platform/gui/qt_convert.h"
#include "platform/gui/resources.h"
#include "platform/gui/view.h"
#include "platform/gui/win_app.h"

namespace {

const char* const kCommandProperty = "raidsuite.command";

// An action without the property gives 0, which the callers treat as no command. Submenus and the
// separators from the resources are such actions.
UINT CommandOf(const QAction* action) {
    const QVariant v = action->property(kCommandProperty);
    return v.isValid() ? v.toUInt() : 0;
}

QString StripMnemonic(QString text) { return text.remove('&'); }

// Function keys are mapped by offset: VK_F1 + 4 becomes Qt::Key_F1 + 4, which is F5. Letters and
// digits pass unchanged because both key sets use their ASCII codes. An unknown key gives an empty
// sequence, which LoadFrame skips.
QKeySequence KeyOf(const AccelResource& a) {
    int key = 0;
    if (a.key >= VK_F1 && a.key < VK_F1 + 24) key = Qt::Key_F1 + int(a.key - VK_F1);
    else if ((a.key >= 'A' && a.key <= 'Z') || (a.key >= '0' && a.key <= '9')) key = int(a.key);
    else if (a.key == VK_DELETE) key = Qt::Key_Delete;
    else if (a.key == VK_RETURN) key = Qt::Key_Return;
    if (key == 0) return {};
    QKeyCombination combo(static_cast<Qt::Key>(key));
    Qt::KeyboardModifiers mods;
    if (a.shift) mods |= Qt::ShiftModifier;
    if (a.control) mods |= Qt::ControlModifier;
    return QKeySequence(QKeyCombination(mods, static_cast<Qt::Key>(key)));
}

}  // namespace

CDocument* CFrameWnd::GetActiveDocument() const {
    CView* view = GetActiveView();
    return view ? view->GetDocument() : nullptr;
}

// ---- main frame ----

struct MenuCache {
    // Menus by resource id, in menu bar order. The main window is their Qt parent; these are plain
    // pointers.
    std::map<UINT, std::vector<QMenu*>> menus;
};

namespace {
// The key is the frame's address, so the destructor has to erase the entry: a later frame at the
// same address would otherwise find the old frame's menus.
std::map<const CMDIFrameWnd*, MenuCache>& Caches() {
    static std::map<const CMDIFrameWnd*, MenuCache> caches;
    return caches;
}
}  // namespace

CMDIFrameWnd::CMDIFrameWnd() {
    MapCommand(ID_WINDOW_CASCADE, [this] { MDICascade(); });
    MapCommand(ID_WINDOW_TILE_HORZ, [this] { MDITile(); });
    MapCommand(ID_VIEW_TOOLBAR, [this] { ShowControlBar(ID_VIEW_TOOLBAR, !IsControlBarVisible(ID_VIEW_TOOLBAR)); });
    MapCommand(ID_VIEW_STATUS_BAR,
               [this] { ShowControlBar(ID_VIEW_STATUS_BAR, !IsControlBarVisible(ID_VIEW_STATUS_BAR)); });
    // The check mark is read from the bar itself and not from a stored flag, so it also follows a
    // bar hidden in some other way.
    MapUpdate(ID_VIEW_TOOLBAR, [this](CCmdUI* ui) { ui->SetCheck(IsControlBarVisible(ID_VIEW_TOOLBAR)); });
    MapUpdate(ID_VIEW_STATUS_BAR, [this](CCmdUI* ui) { ui->SetCheck(IsControlBarVisible(ID_VIEW_STATUS_BAR)); });
    MapCommand(ID_HELP, [this] { ShowMessageBox(HelpText(), {}, MB_OK | MB_ICONINFORMATION, this); });
    MapCommand(ID_HELP_FINDER, [this] { ShowMessageBox(HelpText(), {}, MB_OK | MB_ICONINFORMATION, this); });
    MapCommand(ID_DEFAULT_HELP, [this] { ShowMessageBox(HelpText(), {}, MB_OK | MB_ICONINFORMATION, this); });
    MapCommand(ID_CONTEXT_HELP, [this] {
        // Override cursors stack in Qt. A second one would need a second restore, and SendCommand
        // does just one when the mode ends.
        if (contextHelp_) return;
        contextHelp_ = true;
        QApplication::setOverrideCursor(Qt::WhatsThisCursor);
    });
    // The offset of the id is the index in children_: the first id plus 2 activates the third
    // window. An index past the end is ignored.
    MapCommandRange(AFX_IDM_FIRST_MDICHILD, AFX_IDM_FIRST_MDICHILD + 255, [this](UINT id) {
        const size_t index = id - AFX_IDM_FIRST_MDICHILD;
        if (index < children_.size()) children_[index]->MDIActivate();
    });
}

CMDIFrameWnd::~CMDIFrameWnd() {
    // The override cursor belongs to the whole application and would outlast the frame.
    if (contextHelp_) QApplication::restoreOverrideCursor();
    Caches().erase(this);
}

std::string CMDIFrameWnd::HelpText() const { return "No help is available."; }

bool CMDIFrameWnd::LoadFrame(UINT resourceId) {
    frameResource_ = resourceId;
    main_ = new QMainWindow();
    // Closing the Qt window must not delete it, since the frame still holds the pointer.
    main_->setAttribute(Qt::WA_DeleteOnClose, false);
    area_ = new QMdiArea(main_);
    area_->setActivationOrder(QMdiArea::CreationOrder);
    // A frame takes the size it is given, down to its menu and status bar: the MDI area's
    // scroll bars would otherwise hold it at about 200 pixels wide.
    area_->setMinimumSize(1, 1);
    main_->setCentralWidget(area_);
    main_->resize(800, 600);
    Attach(main_);
    QObject::connect(area_, &QMdiArea::subWindowActivated, main_, [this](QMdiSubWindow*) { OnChildActivated(); });

    if (const AcceleratorTable* table = resources::Accelerators(resourceId)) {
        for (const AccelResource& a : table->keys) {
            const QKeySequence sequence = KeyOf(a);
            if (sequence.isEmpty()) continue;
            auto* action = new QAction(main_);
            action->setShortcut(sequence);
            // The shortcut works from whichever window of the program has the focus, not just from
            // the main one.
            action->setShortcutContext(Qt::ApplicationShortcut);
            const UINT command = a.command;
            QObject::connect(action, &QAction::triggered, main_, [this, command] { SendCommand(command); });
            main_->addAction(action);
            shortcuts_.push_back(action);
        }
    }
    main_->setMenuBar(new QMenuBar(main_));
    ShowMenuOf(resourceId);
    UpdateTitle();
    // OnCreate runs last, so an override finds the widget, menu bar and shortcuts in place and can
    // add the tool bar and status bar. A result of -1 takes the window down again.
    if (OnCreate() == -1) {
        DestroyWindow();
        return false;
    }
    return true;
}

void CMDIFrameWnd::FillMenu(QMenu* menu, const std::vector<MenuItemResource>& items) {
    for (const MenuItemResource& item : items) {
        if (item.isPopup) {
            QMenu* sub = menu->addMenu(ToQString(item.text ? item.text : ""));
            FillMenu(sub, item.popup);
            // A submenu updates itself when it opens; UpdateMenu on its parent passes over it.
            QObject::connect(sub, &QMenu::aboutToShow, sub, [this, sub] { UpdateMenu(sub); });
            continue;
        }
        if (item.id == ID_SEPARATOR || !item.text) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(ToQString(item.text));
        action->setProperty(kCommandProperty, item.id);
        action->setStatusTip(ToQString(resources::CommandPrompt(item.id)));
        const UINT id = item.id;
        // False skips the state check in SendCommand: UpdateMenu has set the state when the menu
        // opened, and Qt does not trigger a disabled action.
        QObject::connect(action, &QAction::triggered, main_, [this, id] { SendCommand(id, false); });
    }
}

void CMDIFrameWnd::BuildMenuBar(UINT resourceId) {
    // An empty list means not built yet. Later calls for the same resource return here, so its
    // menus and their connections are made once.
    auto& cached = Caches()[this].menus[resourceId];
    if (!cached.empty()) return;
    const MenuResource* resource = resources::Menu(resourceId);
    if (!resource) return;
    for (const MenuItemResource& item : resource->items) {
        if (!item.isPopup) continue;
        auto* menu = new QMenu(ToQString(item.text ? item.text : ""), main_);
        FillMenu(menu, item.popup);
        QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu] { UpdateMenu(menu); });
        cached.push_back(menu);
    }
}

void CMDIFrameWnd::ShowMenuOf(UINT resourceId) {
    if (!main_ || !main_->menuBar()) return;
    // A child whose template has no menu gets the frame's own. The fallback comes before the
    // comparison, so moving between the frame and such a child does not refill the bar.
    if (!resources::Menu(resourceId)) resourceId = frameResource_;
    if (resourceId == shownMenu_) return;
    BuildMenuBar(resourceId);
    QMenuBar* bar = main_->menuBar();
    bar->clear();  // removes the actions only: the cached menus stay alive
    for (QMenu* menu : Caches()[this].menus[resourceId]) bar->addMenu(menu);
    shownMenu_ = resourceId;
}

QMenu* CMDIFrameWnd::FindMenu(std::string_view text) const {
    if (!main_ || !main_->menuBar()) return nullptr;
    for (QAction* action : main_->menuBar()->actions())
        if (action->menu() && StripMnemonic(action->text()) == ToQString(text)) return action->menu();
    return nullptr;
}

// An action becomes checkable the first time it is checked and stays so, which lets a later update
// clear the mark. One that has not been checked gets no check box. The text changes just when the
// handler supplied one.
void CMDIFrameWnd::ApplyState(QAction* action, const CCmdUI& ui) {
    action->setEnabled(ui.enabled);
    if (ui.checked) action->setCheckable(true);
    if (action->isCheckable()) action->setChecked(ui.checked != 0);
    if (ui.text) action->setText(ToQString(*ui.text));
}

void CMDIFrameWnd::UpdateMenu(QMenu* menu) {
    OnMenuOpening();
    // The window list follows the Cascade and Tile commands.
    bool windowMenu = false;
    for (QAction* action : menu->actions()) {
        // Ids from here up belong to the window list of the previous opening, which is rebuilt
        // below. A resource item with such an id would be removed as well, so menu resources have
        // to stay below the range. actions() returns a copy, so deleting inside the loop does not
        // disturb it.
        if (CommandOf(action) >= AFX_IDM_FIRST_MDICHILD) {
            menu->removeAction(action);
            delete action;
            continue;
        }
        if (CommandOf(action) == ID_WINDOW_CASCADE) windowMenu = true;
    }
    if (windowMenu && !children_.empty()) {
        QAction* separator = menu->addSeparator();
        // The separator gets an id of the range too, so that the next opening removes it with the
        // entries. Offset 255 lies clear of the nine window ids.
        separator->setProperty(kCommandProperty, AFX_IDM_FIRST_MDICHILD + 255);
        CMDIChildWnd* active = MDIGetActive();
        // Nine entries at most keep the mnemonic to one digit: i = 0 gives "&1" with the first id,
        // i = 8 gives "&9". A tenth window is left out of the menu.
        for (size_t i = 0; i < children_.size() && i < 9; ++i) {
            const UINT id = AFX_IDM_FIRST_MDICHILD + UINT(i);
            QAction* action =
                menu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(ToQString(children_[i]->GetWindowText())));
            action->setProperty(kCommandProperty, id);
            action->setCheckable(true);
            action->setChecked(children_[i] == active);
            QObject::connect(action, &QAction::triggered, main_, [this, id] { SendCommand(id, false); });
        }
    }
    for (QAction* action : menu->actions()) {
        const UINT id = CommandOf(action);
        if (id == 0 || action->menu() || action->isSeparator()) continue;
        ApplyState(action, QueryCommandState(id));
    }
}

CCmdUI CMDIFrameWnd::QueryCommandState(UINT id) {
    CCmdUI ui(id);
    // A handler for Update decides the state. If none takes it, the answer to Probe does:
    // ID_WINDOW_CASCADE, for example, has a command here but no update handler.
    if (!OnCmdMsg(id, CmdCode::Update, &ui)) ui.enabled = OnCmdMsg(id, CmdCode::Probe, nullptr);
    return ui;
}

bool CMDIFrameWnd::SendCommand(UINT id, bool checkState) {
    // In context help mode the command is explained and not run. The mode ends with this one
    // command, which counts as handled. ID_CONTEXT_HELP itself goes on to its handler, which
    // leaves a running mode as it is.
    if (contextHelp_ && id != ID_CONTEXT_HELP) {
        contextHelp_ = false;
        QApplication::restoreOverrideCursor();
        ShowPrompt(id);
        return true;
    }
    if (checkState && !QueryCommandState(id).enabled) return false;
    const bool handled = OnCmdMsg(id, CmdCode::Command, nullptr);
    // A command can change the state of others. Menus are refreshed when they open, but the tool
    // bar stays in view and has to be refreshed here.
    if (main_) UpdateToolBar();
    return handled;
}

void CMDIFrameWnd::ShowPrompt(UINT id) {
    std::string prompt = resources::CommandPrompt(id);
    if (prompt.empty()) prompt = HelpText();
    ShowMessageBox(prompt, {}, MB_OK | MB_ICONINFORMATION, this);
}

bool CMDIFrameWnd::OnCmdMsg(UINT id, CmdCode code, CCmdUI* ui) {
    // The child asks its view first, so a view's handler for an id wins over the frame's or the
    // application's. The same order holds for Update and Probe, which keeps state and action with
    // one owner.
    if (CMDIChildWnd* child = MDIGetActive(); child && child->OnCmdMsg(id, code, ui)) return true;
    if (OwnCmdMsg(id, code, ui)) return true;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(id, code, ui);
}

bool CMDIFrameWnd::CreateToolBar(UINT resourceId) {
    const ToolBarResource* resource = resources::ToolBar(resourceId);
    if (!resource || !main_) return false;
    CBitmap strip;
    // The button pictures come from a bitmap with the tool bar's own id. Without it the call fails
    // before toolBar_ is set.
    if (!strip.LoadBitmap(resourceId)) return false;
    toolBar_ = new QToolBar(main_);
    toolBar_->setObjectName("toolbar");
    toolBar_->setIconSize(QSize(resource->buttonWidth, resource->buttonHeight));
    toolBar_->setMovable(true);
    toolBar_->setAllowedAreas(Qt::AllToolBarAreas);
    // Counts pictures, not entries: separators have no cell in the strip. With 16-pixel buttons,
    // the list button, separator, button takes its pictures from x = 0 and x = 16.
    int cell = 0;
    for (UINT id : resource->buttons) {
        if (id == ID_SEPARATOR) {
            toolBar_->addSeparator();
            continue;
        }
        const QImage picture =
            strip.Image()->copy(cell * resource->buttonWidth, 0, resource->buttonWidth, resource->buttonHeight);
        ++cell;
        QAction* action =
            toolBar_->addAction(QIcon(QPixmap::fromImage(picture)), ToQString(resources::CommandTooltip(id)));
        action->setProperty(kCommandProperty, id);
        action->setToolTip(ToQString(resources::CommandTooltip(id)));
        action->setStatusTip(ToQString(resources::CommandPrompt(id)));
        QObject::connect(action, &QAction::triggered, main_, [this, id] { SendCommand(id); });
    }
    main_->addToolBar(Qt::TopToolBarArea, toolBar_);
    // Sets the first enabled and checked states, which would otherwise wait for the next command
    // or activation.
    UpdateToolBar();
    return true;
}

QAction* CMDIFrameWnd::FindToolBarButton(UINT id) const {
    if (!toolBar_) return nullptr;
    for (QAction* action : toolBar_->actions())
        if (CommandOf(action) == id) return action;
    return nullptr;
}

void CMDIFrameWnd::UpdateToolBar() {
    if (!toolBar_) return;
    for (QAction* action : toolBar_->actions()) {
        const UINT id = CommandOf(action);
        // Separators have no id and are passed over.
        if (id != 0) ApplyState(action, QueryCommandState(id));
    }
}

// In the list, ID_SEPARATOR stands for the message pane, which takes the spare width; another id
// makes a sunken pane in the permanent part on the right. The panes start empty and are filled by
// UpdateIndicators.
bool CMDIFrameWnd::CreateStatusBar(const std::vector<UINT>& indicators) {
    if (!main_) return false;
    QStatusBar* bar = main_->statusBar();
    for (UINT id : indicators) {
        if (id == ID_SEPARATOR) {
            std::string idle = LoadStringResource(AFX_IDS_IDLEMESSAGE);
            messagePane_ = new QLabel(ToQString(idle.empty() ? "Ready" : idle), bar);
            bar->addWidget(messagePane_, 1);
            continue;
        }
        // The lock indicators keep their width while their text comes and goes.
        auto* pane = new QLabel(bar);
        const QString text = ToQString(LoadStringResource(id));
        // Sized for the full text plus 8 pixels: a text 30 pixels wide gives a pane of at least
        // 38.
        pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(text) + 8);
        pane->setFrameShape(QFrame::Panel);
        pane->setFrameShadow(QFrame::Sunken);
        bar->addPermanentWidget(pane);
        indicators_.emplace_back(id, pane);
    }
    if (!indicators_.empty()) OnKeyEventHandled(bar, [this] { UpdateIndicators(); });
    UpdateIndicators();
    return true;
}

void CMDIFrameWnd::UpdateIndicators() {
    for (const auto& [id, pane] : indicators_) {
        const int key = id == ID_INDICATOR_CAPS   ? int(VK_CAPITAL)
                        : id == ID_INDICATOR_NUM  ? int(VK_NUMLOCK)
                        : id == ID_INDICATOR_SCRL ? int(VK_SCROLL)
                                                  : 0;
        // Bit 0 is the toggle state of a lock key; being held down is reported in the high bit and
        // does not count. An id other than the three lock indicators has key 0, so its pane stays
        // blank.
        const bool on = key != 0 && (GetKeyState(key) & 1) != 0;
        pane->setText(on ? ToQString(LoadStringResource(id)) : QString());
    }
}

std::string CMDIFrameWnd::IndicatorText(UINT indicatorId) const {
    for (const auto& [id, pane] : indicators_)
        if (id == indicatorId) return FromQString(pane->text());
    return {};
}

std::string CMDIFrameWnd::StatusText() const {
    if (!main_) return {};
    // A temporary message covers the message pane in Qt, so it is what the user sees and comes
    // first.
    const QString temporary = main_->statusBar()->currentMessage();
    if (!temporary.isEmpty()) return FromQString(temporary);
    return messagePane_ ? FromQString(messagePane_->text()) : std::string();
}

void CMDIFrameWnd::SetMessageText(std::string_view text) {
    // Without a timeout the message stays until another one replaces it or it is cleared.
    if (main_) main_->statusBar()->showMessage(ToQString(text));
}

void CMDIFrameWnd::ShowControlBar(UINT barId, bool show) {
    if (!main_) return;
    if (barId == ID_VIEW_TOOLBAR && toolBar_) toolBar_->setVisible(show);
    if (barId == ID_VIEW_STATUS_BAR) main_->statusBar()->setVisible(show);
}

bool CMDIFrameWnd::IsControlBarVisible(UINT barId) const {
    if (!main_) return false;
    // isHidden and not isVisible: before the main window is shown its bars are not visible, yet
    // they are not hidden either and count as shown.
    if (barId == ID_VIEW_TOOLBAR) return toolBar_ && !toolBar_->isHidden();
    if (barId == ID_VIEW_STATUS_BAR) return !main_->statusBar()->isHidden();
    return false;
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive() const {
    if (!area_) return nullptr;
    QMdiSubWindow* sub = area_->activeSubWindow();
    // Qt has no active subwindow while a window outside the area is active. The current one still
    // tells which child commands, title and menu belong to.
    if (!sub) sub = area_->currentSubWindow();
    if (!sub) return nullptr;
    for (CMDIChildWnd* child : children_)
        if (child->Widget() == sub) return child;
    // Reached for a subwindow that is not in children_, such as a new one between addSubWindow and
    // AddChild.
    return nullptr;
}

void CMDIFrameWnd::MDIActivate(CMDIChildWnd* child) {
    if (child) child->MDIActivate();
}

void CMDIFrameWnd::MDICascade() {
    if (area_) area_->cascadeSubWindows();
}

void CMDIFrameWnd::MDITile() {
    if (area_) area_->tileSubWindows();
}

CView* CMDIFrameWnd::GetActiveView() const {
    CMDIChildWnd* child = MDIGetActive();
    return child ? child->GetActiveView() : nullptr;
}

void CMDIFrameWnd::AddChild(CMDIChildWnd* child) { children_.push_back(child); }

void CMDIFrameWnd::RemoveChild(CMDIChildWnd* child) {
    // Erasing a child that is not in the list does nothing. The refresh comes after it, so a
    // removed child can no longer be taken as the active one.
    std::erase(children_, child);
    OnChildActivated();
}

void CMDIFrameWnd::OnChildActivated() {
    CMDIChildWnd* active = MDIGetActive();
    // With no child, or one without a template, the frame's own menu is shown.
    ShowMenuOf(active && active->GetTemplate() ? active->GetTemplate()->GetResourceId() : frameResource_);
    UpdateTitle();
    UpdateToolBar();
}

void CMDIFrameWnd::UpdateTitle() {
    if (!main_) return;
    std::string title = LoadStringResource(AFX_IDS_APP_TITLE);
    if (CMDIChildWnd* active = MDIGetActive()) {
        const std::string child = active->GetWindowText();
        // "Viewer" with a child "Log" gives "Viewer - Log"; a child without a title leaves
        // "Viewer".
        if (!child.empty()) title += " - " + child;
    }
    main_->setWindowTitle(ToQString(title));
}

void CMDIFrameWnd::OnClose() {
    if (CWinApp* app = AfxGetApp()) app->CloseAllDocuments(false);
    // Windows of no template go with the frame.
    const std::vector<CMDIChildWnd*> rest = children_;
    // Works on a copy, because destroying a child calls RemoveChild, which changes children_
    // during the loop.
    for (CMDIChildWnd* child : rest) child->DestroyWindow();
    DestroyWindow();
}

void CMDIFrameWnd::OnDestroy() {}

void CMDIFrameWnd::BeforeRelease() {
    CWinApp* app = AfxGetApp();
    // Ends the event loop with the application's exit code, but just for its main window; another
    // frame can go without ending the program.
    if (app && app->m_pMainWnd == this) QApplication::exit(app->exitCode_);
}

// ---- child frame ----

CMDIChildWnd::CMDIChildWnd() = default;

CMDIChildWnd::~CMDIChildWnd() {
    // BeforeRelease sets main_ to null, so this acts just for a child that did not go through it.
    if (main_) main_->RemoveChild(this);
}

bool CMDIChildWnd::LoadFrame(UINT resourceId, CMDIFrameWnd* main, CDocTemplate* docTemplate) {
    (void)resourceId;
    if (!main || !main->MdiArea()) return false;
    main_ = main;
    template_ = docTemplate;
    auto* sub = new QMdiSubWindow();
    sub->setAttribute(Qt::WA_DeleteOnClose, false);
    // Counted before the new window is added: the first child passes 0 to the placement, the third
    // passes 2.
    const size_t openBefore = size_t(main->MdiArea()->subWindowList().size());
    main->MdiArea()->addSubWindow(sub);
    // An explicit place: the area's own placement puts a window that finds no free room in a
    // far corner, almost wholly out of the area.
    const int step = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub) + 4;
    sub->setGeometry(ToQRect(DefaultChildRect(ChildArea(*main->MdiArea()), openBefore, step)));
    Attach(sub);
    // Registered before OnCreate, so an override already finds the child in the frame's list.
    main->AddChild(this);
    if (OnCreate() == -1) {
        DestroyWindow();
        return false;
    }
    return true;
}

// setWidget makes the subwindow the Qt parent of the view's widget. A null view clears view_ and
// leaves the subwindow's content as it is.
void CMDIChildWnd::SetView(CView* view) {
    view_ = view;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(widget_); sub && view && view->Widget())
        sub->setWidget(view->Widget());
}

void CMDIChildWnd::MDIActivate() {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(widget_); sub && main_) {
        main_->MdiArea()->setActiveSubWindow(sub);
        // Qt signals a change of the active subwindow, not a repeated activation, so the refresh
        // is also called directly. A second run is cheap for the menu, as ShowMenuOf returns when
        // the resource is already shown.
        main_->OnChildActivated();
    }
}

void CMDIChildWnd::MDIMaximize() {
    if (widget_) widget_->showMaximized();
}

bool CMDIChildWnd::OnCmdMsg(UINT id, CmdCode code, CCmdUI* ui) {
    if (view_ && view_->OnCmdMsg(id, code, ui)) return true;
    return OwnCmdMsg(id, code, ui);
}

void CMDIChildWnd::OnClose() {
    CDocument* document = GetActiveDocument();
    // The last view takes its document with it. With two views open on one document, closing a
    // window destroys that window and the document stays.
    if (document && document->Views().size() == 1) document->OnCloseDocument();
    else DestroyWindow();
}

void CMDIChildWnd::BeforeRelease() {
    if (CView* view = view_) {
        // Cleared first, so that commands or queries arriving while the view is destroyed do not
        // reach it through this frame.
        view_ = nullptr;
        view->DestroyWindow();  // the view leaves its document (which may close) and deletes itself
    }
    if (main_) {
        // Taking the subwindow out of the area does not delete it. It leaves before RemoveChild,
        // whose refresh asks the area for the active window.
        if (auto* sub = qobject_cast<QMdiSubWindow*>(widget_)) main_->MdiArea()->removeSubWindow(sub);
        CMDIFrameWnd* main = main_;
        main_ = nullptr;
        main->RemoveChild(this);
    }
}

// The object deletes itself, so child frames have to be made with new, and no member may be used
// after this call.
void CMDIChildWnd::PostNcDestroy() { delete this; }
