/*
 * Builds a view's widget from a dialog template, then reads and drives its controls by id. Create
 * makes one Qt widget for each control kind it knows and records those with a non-zero id in
 * controls_. The accessors by id look there through ControlWidget, so an unknown id gives an empty
 * text, false or no effect.
 */
#include "platform/gui/form_view.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/gui/qt_convert.h"
#include "platform/gui/resources.h"

namespace {

QWidget* MakeFormList(const ControlResource& c, QWidget* parent) {
    if (c.kind == ControlKind::ListReport) {
        auto* report = new QTreeWidget(parent);
        report->setRootIsDecorated(false);
        report->setColumnCount(1);
        report->setHeaderLabels({QString()});
        report->setSelectionMode(c.multiple ? QAbstractItemView::ExtendedSelection
                                            : QAbstractItemView::SingleSelection);
        return report;
    }
    auto* list = new QListWidget(parent);
    if (c.kind == ControlKind::ListIcon) list->setViewMode(QListView::IconMode);
    return list;
}

QWidget* MakeFormField(const ControlResource& c, QWidget* parent) {
    const QString text = ToQString(c.text ? c.text : "");
    switch (c.kind) {
        case ControlKind::Label: return new QLabel(text, parent);
        case ControlKind::Check: return new QCheckBox(text, parent);
        case ControlKind::Edit: return new QLineEdit(parent);
        case ControlKind::ReadOnlyEdit: {
            auto* edit = new QLineEdit(parent);
            edit->setReadOnly(true);
            return edit;
        }
        // Create adds nothing to the layout for a kind that ends here.
        default: return nullptr;
    }
}

bool IsList(ControlKind kind) {
    return kind == ControlKind::ListReport || kind == ControlKind::ListIcon || kind == ControlKind::ListBox;
}

}  // namespace

bool CFormView::Create(CFrameWnd* frame) {
    const DialogResource* resource = resources::Dialog(templateId_);
    // A missing template fails before a widget is made or frame_ is set.
    if (!resource) return false;
    frame_ = frame;
    auto* widget = new QWidget();
    widget->setFocusPolicy(Qt::StrongFocus);
    auto* outer = new QVBoxLayout(widget);
    auto* buttons = new QHBoxLayout();
    for (const ControlResource& c : resource->controls) {
        QWidget* control = nullptr;
        if (c.kind == ControlKind::Button) {
            auto* button = new QPushButton(ToQString(c.text ? c.text : ""), widget);
            const UINT id = c.id;
            // The widget is the connection's context, so the captured view is not called through
            // it once the widget is gone.
            QObject::connect(button, &QPushButton::clicked, widget,
                             [this, id] { OnCmdMsg(id, CmdCode::Command, nullptr); });
            buttons->addWidget(button);
            control = button;
        } else if (IsList(c.kind)) {
            control = MakeFormList(c, widget);
            // Stretch 1 gives the lists the spare height; the fields below are added with stretch
            // 0.
            outer->addWidget(control, 1);
        } else if ((control = MakeFormField(c, widget)) != nullptr) {
            outer->addWidget(control);
        }
        // Id 0 cannot be looked up later, and of two controls with the same id the later one is
        // kept.
        if (control && c.id != 0) controls_[c.id] = control;
    }
    buttons->addStretch(1);
    outer->addLayout(buttons);
    Attach(widget);
    return true;
}

QWidget* CFormView::ControlWidget(UINT id) const {
    const auto it = controls_.find(id);
    // The map holds plain pointers to children of the view's widget, so without that widget none
    // is handed out.
    return it == controls_.end() || !widget_ ? nullptr : it->second;
}

std::string CFormView::GetDlgItemText(UINT id) const {
    QWidget* w = ControlWidget(id);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return FromQString(edit->text());
    // Covers push buttons and check boxes; the text still has its "&".
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return FromQString(button->text());
    if (auto* label = qobject_cast<QLabel*>(w)) return FromQString(label->text());
    return {};
}

void CFormView::EnableDlgItem(UINT id, bool enable) {
    if (QWidget* w = ControlWidget(id)) w->setEnabled(enable);
}

bool CFormView::IsDlgItemEnabled(UINT id) const {
    QWidget* w = ControlWidget(id);
    return w && w->isEnabled();
}

bool CFormView::ClickButton(UINT id) {
    auto* button = qobject_cast<QPushButton*>(ControlWidget(id));
    if (!button || !button->isEnabled()) return false;
    // Emits clicked at once, so the command has been routed by the time this returns true.
    button->click();
    return true;
}

UINT CFormView::ButtonWithText(std::string_view text) const {
    // The map runs by rising id, so of two buttons with equal text the lower id is found. "&Start"
    // matches "Start"; 0 means no match.
    for (const auto& [id, w] : controls_)
        if (auto* button = qobject_cast<QPushButton*>(w);
            button && QString(button->text()).remove('&') == ToQString(text))
            return id;
    return 0;
}
