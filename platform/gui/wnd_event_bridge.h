#pragma once
// Inside the framework only: the event filter that hands a widget's events to its CWnd.

#include <QObject>

class CWnd;

class WndEventBridge : public QObject {
public:
    WndEventBridge(CWnd* owner, bool paints) : owner_(owner), paints_(paints) {}
    void Detach() { owner_ = nullptr; }
    CWnd* Owner() const { return owner_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CWnd* owner_;
    bool paints_;
};

// Virtual key of a Qt key, 0 when it has none.
unsigned VirtualKeyOf(int qtKey);
