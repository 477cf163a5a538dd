/*
 * Picks the window to reactivate when the guard is created and, when the guard is destroyed,
 * activates it if it still exists, is visible and is not already active.
 */
#include "platform/gui/owner_activation.h"

#include <QApplication>

#include "platform/gui/win_app.h"
#include "platform/gui/wnd.h"

namespace {

QWidget* OwnerOf(QWidget* parent) {
    if (parent) return parent->window();
    if (QWidget* active = QApplication::activeWindow()) return active;
    CWinApp* app = AfxGetApp();
    return app && app->m_pMainWnd ? app->m_pMainWnd->Widget() : nullptr;
}

}  // namespace

OwnerActivation::OwnerActivation(QWidget* parent) : owner_(OwnerOf(parent)) {}

OwnerActivation::~OwnerActivation() {
    if (owner_ && owner_->isVisible() && QApplication::activeWindow() != owner_) owner_->activateWindow();
}
