#pragma once
// A modal box or dialog gives the activation back to its owner window when it closes, as the
// system does. Without it (no window manager on the display) no window is active after the
// modal closes: the view whose focus drives its refresh timer never gets the focus back,
// while keys still reach it.

#include <QPointer>
#include <QWidget>

class OwnerActivation {
public:
    // `parent`: the modal's parent, or none; then the active window, else the main window.
    explicit OwnerActivation(QWidget* parent);
    ~OwnerActivation();
    OwnerActivation(const OwnerActivation&) = delete;
    OwnerActivation& operator=(const OwnerActivation&) = delete;

private:
    QPointer<QWidget> owner_;
};
