// The layout checks of the test support: a dialog that fits the screen and shows every
// control whole.
#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QStyle>
#include <QTextLayout>

#include "platform/gui/dialog.h"
#include "platform/gui/gui_test_support.h"
#include "platform/gui/qt_convert.h"

namespace guitest {
namespace {

// The width the widget's text needs, 0 for a widget whose text is not checked.
int NeededWidth(QWidget* w) {
    if (auto* label = qobject_cast<QLabel*>(w)) return label->wordWrap() ? 0 : label->sizeHint().width();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->sizeHint().width();
    if (auto* box = qobject_cast<QGroupBox*>(w)) return box->fontMetrics().horizontalAdvance(box->title()) + 16;
    if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->minimumSizeHint().width();
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        if (edit->text().isEmpty()) return 0;
        const int frame = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit);
        return edit->fontMetrics().horizontalAdvance(edit->text()) + 2 * frame + 4;
    }
    return 0;
}

// The width a list line takes as the list draws it (tabs to their stops).
double DrawnWidth(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e6);
    layout.endLayout();
    return line.naturalTextWidth();
}

// A list box that cuts a line at its edge or needs a horizontal scroll bar to show it.
void AddListFaults(QListWidget* list, const std::string& name, std::vector<std::string>& faults) {
    if (list->viewMode() != QListView::ListMode) return;
    if (list->horizontalScrollBar()->maximum() > 0) faults.push_back(name + " needs a horizontal scroll bar");
    const int room = list->viewport()->width();
    for (int i = 0; i < list->count(); ++i) {
        const QString text = list->item(i)->text();
        if (DrawnWidth(text, list->font()) > room) {
            faults.push_back(name + " cuts line " + std::to_string(i) + " \"" + FromQString(text) + "\" at " +
                             std::to_string(room));
            return;
        }
    }
}

std::string Describe(QWidget* w) {
    std::string text;
    if (auto* label = qobject_cast<QLabel*>(w)) text = FromQString(label->text());
    else if (auto* button = qobject_cast<QAbstractButton*>(w)) text = FromQString(button->text());
    else if (auto* box = qobject_cast<QGroupBox*>(w)) text = FromQString(box->title());
    else if (auto* edit = qobject_cast<QLineEdit*>(w)) text = FromQString(edit->text());
    return std::string(w->metaObject()->className()) + " \"" + text + "\"";
}

}  // namespace

std::vector<std::string> DialogLayoutFaults(CDialog& dialog, CSize screen) {
    QWidget* top = dialog.Widget();
    if (!top) return {"the dialog is not open"};
    // At the size its layout asks for (adjustSize would hold a window to part of the screen).
    top->resize(top->sizeHint().expandedTo(top->minimumSizeHint()));
    if (!top->isVisible()) top->show();
    ProcessEvents();
    std::vector<std::string> faults;
    if (top->width() > screen.cx || top->height() > screen.cy)
        faults.push_back("the dialog is " + std::to_string(top->width()) + " x " + std::to_string(top->height()));
    for (QWidget* w : top->findChildren<QWidget*>()) {
        // The controls stand on the dialog or in its group boxes; the rest are their parts.
        QWidget* parent = w->parentWidget();
        if (!w->isVisibleTo(top) || (parent != top && !qobject_cast<QGroupBox*>(parent))) continue;
        const QRect place(w->mapTo(top, QPoint(0, 0)), w->size());
        if (!top->rect().contains(place)) faults.push_back(Describe(w) + " reaches outside the dialog");
        if (auto* list = qobject_cast<QListWidget*>(w)) AddListFaults(list, Describe(w), faults);
        const int needed = NeededWidth(w);
        if (needed > w->width())
            faults.push_back(Describe(w) + " is " + std::to_string(w->width()) + " wide of " + std::to_string(needed));
    }
    return faults;
}

namespace {

CRect PlaceIn(QWidget* top, QWidget* w) {
    if (!top || !w) return {};
    top->resize(top->sizeHint().expandedTo(top->minimumSizeHint()));
    if (!top->isVisible()) top->show();
    ProcessEvents();
    const QPoint at = w->mapTo(top, QPoint(0, 0));
    return {at.x(), at.y(), at.x() + w->width(), at.y() + w->height()};
}

}  // namespace

CRect TextPlace(CDialog& dialog, const std::string& text) {
    QWidget* top = dialog.Widget();
    if (!top) return {};
    const QString wanted = ToQString(text);
    for (QWidget* w : top->findChildren<QWidget*>()) {
        auto* label = qobject_cast<QLabel*>(w);
        auto* button = qobject_cast<QAbstractButton*>(w);
        if ((label && label->text() == wanted) || (button && button->text() == wanted)) return PlaceIn(top, w);
    }
    return {};
}

CRect ControlPlace(CDialog& dialog, UINT id) { return PlaceIn(dialog.Widget(), dialog.ControlWidget(id)); }

std::string GroupBoxTitle(CDialog& dialog, UINT id) {
    QWidget* top = dialog.Widget();
    for (QWidget* w = dialog.ControlWidget(id); w && w != top; w = w->parentWidget())
        if (auto* box = qobject_cast<QGroupBox*>(w)) return FromQString(box->title());
    return {};
}

}  // namespace guitest
