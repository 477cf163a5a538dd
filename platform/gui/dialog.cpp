#include "platform/gui/dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

#include "platform/gui/dc.h"
#include "platform/gui/ddx.h"
#include "platform/gui/owner_activation.h"
#include "platform/gui/qt_convert.h"
#include "platform/gui/resources.h"
#include "platform/gui/widget_trace.h"

// The Qt side of one dialog.
class DialogWidget : public QDialog {
public:
    DialogWidget(CDialog* owner, QWidget* parent) : QDialog(parent), owner_(owner) {}
    void Detach() { owner_ = nullptr; }
    void done(int r) override { QDialog::done(r); }
    void accept() override {
        if (owner_) owner_->OnCmdMsg(IDOK, CmdCode::Command, nullptr);
    }
    void reject() override {
        if (owner_) owner_->OnCmdMsg(IDCANCEL, CmdCode::Command, nullptr);
    }

private:
    CDialog* owner_;
};

class DialogParts {
public:
    DialogWidget* dialog = nullptr;
    std::map<UINT, QWidget*> controls;
    std::map<UINT, std::vector<QRadioButton*>> radioGroups;  // by the first id of the group
};

namespace {

// List boxes and list controls: report view as columns, icon view as pictures.
QWidget* MakeList(const ControlResource& c, QWidget* parent) {
    QAbstractItemView* view = nullptr;
    if (c.kind == ControlKind::ListReport) {
        auto* report = new QTreeWidget(parent);
        report->setRootIsDecorated(false);
        report->setColumnCount(1);
        report->setHeaderLabels({QString()});
        view = report;
    } else {
        auto* list = new QListWidget(parent);
        if (c.kind == ControlKind::ListIcon) {
            list->setViewMode(QListView::IconMode);
            list->setResizeMode(QListView::Adjust);  // auto-arrange
        }
        view = list;
    }
    view->setSelectionMode(c.multiple ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    const QFontMetrics metrics(view->font());
    const int frame = 2 * view->frameWidth() + metrics.averageCharWidth() * 2;
    if (c.columns > 0) view->setMinimumWidth(metrics.averageCharWidth() * c.columns + frame);
    if (c.lines > 0) view->setMinimumHeight(metrics.lineSpacing() * c.lines + frame);
    return view;
}

// A list box at least as wide as the line at `row`, with room beside it for the vertical scroll
// bar (more lines may come): a line cut at the edge, or behind a horizontal scroll bar, hides
// what stands at its end (a status, the characters of a dump).
void WidenForLine(QListWidget& list, int row) {
    if (list.viewMode() != QListView::ListMode) return;
    const int line = list.sizeHintForIndex(list.model()->index(row, 0)).width();
    int bar = 0;
    if (list.verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        bar = list.verticalScrollBar()->sizeHint().width() +
              std::max(list.style()->pixelMetric(QStyle::PM_ScrollView_ScrollBarSpacing, nullptr, &list), 0);
    const int needed = line + 2 * list.frameWidth() + bar;
    if (needed > list.minimumWidth()) list.setMinimumWidth(needed);
}

QComboBox* MakeEditCombo(QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);  // the program decides what joins the list
    return combo;
}

// A one-line edit, at least `columns` average characters wide when given.
QLineEdit* MakeEdit(const ControlResource& c, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setReadOnly(c.kind == ControlKind::ReadOnlyEdit);
    if (c.columns > 0) {
        const QFontMetrics metrics(edit->font());
        edit->setMinimumWidth(metrics.averageCharWidth() * c.columns + 2 * metrics.averageCharWidth());
    }
    return edit;
}

bool IsField(ControlKind kind) {
    switch (kind) {
        case ControlKind::EditCombo:
        case ControlKind::Edit:
        case ControlKind::ReadOnlyEdit:
        case ControlKind::Combo:
        case ControlKind::ListBox:
        case ControlKind::ListReport:
        case ControlKind::ListIcon:
        case ControlKind::Progress: return true;
        default: return false;
    }
}

// Whether controls[at] is a label that ends a "label field label" row: one that begins no
// row of its own (no field or radio follows it).
bool IsTrailingLabel(const std::vector<ControlResource>& controls, size_t at) {
    if (at >= controls.size() || controls[at].kind != ControlKind::Label) return false;
    if (at + 1 >= controls.size()) return true;
    const ControlKind next = controls[at + 1].kind;
    return !IsField(next) && next != ControlKind::Radio;
}

// The first control of the tab order takes the focus; in a radio group its checked button,
// so that the arrow keys move the choice from there.
void FocusFirstControl(DialogParts& parts) {
    QWidget* top = parts.dialog;
    for (QWidget* w = top->nextInFocusChain(); w && w != top; w = w->nextInFocusChain()) {
        if (!(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() || !w->isVisibleTo(top)) continue;
        if (auto* radio = qobject_cast<QRadioButton*>(w)) {
            for (const auto& [first, group] : parts.radioGroups) {
                if (std::find(group.begin(), group.end(), radio) == group.end()) continue;
                for (QRadioButton* b : group)
                    if (b->isChecked() && b->isEnabled()) w = b;
            }
        }
        w->setFocus(Qt::TabFocusReason);
        return;
    }
}

}  // namespace

CDialog::CDialog(UINT templateId, CWnd* parent) : templateId_(templateId), parent_(parent) {
    MapCommand(IDOK, [this] { OnOK(); });
    MapCommand(IDCANCEL, [this] { OnCancel(); });
}

CDialog::~CDialog() {
    if (parts_ && parts_->dialog) parts_->dialog->Detach();
}

namespace {

// A dialog's controls laid out in template order: the form the next control goes into, the
// row of group boxes, the row of radios a label began, and the bottom row of buttons.
class DialogLayout {
public:
    DialogLayout(CDialog& owner, DialogParts& parts) : owner_(owner), parts_(parts), dialog_(parts.dialog) {
        outer_ = new QVBoxLayout(dialog_);
        form_ = new QFormLayout();
        outer_->addLayout(form_);
        buttons_ = new QHBoxLayout();
        buttons_->addStretch(1);
    }

    // Lays out controls[i] and any it takes with it (a label its field), moving `i` to the
    // last one taken. The widget to be known by the control's id, or null.
    QWidget* Add(const std::vector<ControlResource>& controls, size_t& i) {
        const ControlResource& c = controls[i];
        const QString text = ToQString(c.text ? c.text : "");
        if (c.kind != ControlKind::Radio) radioRow_ = nullptr;
        switch (c.kind) {
            case ControlKind::Group: return AddGroup(c, text);
            case ControlKind::Label: return AddLabel(controls, i, text);
            case ControlKind::Edit:
            case ControlKind::ReadOnlyEdit: return AddRow(MakeEdit(c, dialog_));
            case ControlKind::Combo: return AddRow(new QComboBox(dialog_));
            case ControlKind::EditCombo: return AddRow(MakeEditCombo(dialog_));
            case ControlKind::ListBox:
            case ControlKind::ListReport:
            case ControlKind::ListIcon: return AddRow(MakeList(c, dialog_));
            case ControlKind::Progress: return AddRow(new QProgressBar(dialog_));
            case ControlKind::Check: {
                auto* box = new QCheckBox(text, dialog_);
                Connect(box, &QCheckBox::clicked, c.id);
                return AddRow(box);
            }
            case ControlKind::Radio: return AddRadio(c, text);
            case ControlKind::Button: return AddButton(c, text);
            case ControlKind::Picture: {
                auto* picture = new QLabel(dialog_);
                CBitmap bitmap;
                if (bitmap.LoadBitmap(c.bitmap)) picture->setPixmap(QPixmap::fromImage(*bitmap.Image()));
                return AddRow(picture);
            }
        }
        return nullptr;
    }

    // The bottom row of buttons under everything else.
    void Finish() {
        outer_->addStretch(1);
        outer_->addLayout(buttons_);
    }

private:
    template <class Button, class Signal>
    void Connect(Button* button, Signal signal, UINT id) {
        CDialog* owner = &owner_;
        QObject::connect(button, signal, dialog_, [owner, id] { owner->OnCmdMsg(id, CmdCode::Command, nullptr); });
    }

    QWidget* AddRow(QWidget* widget) {
        form_->addRow(widget);
        return widget;
    }

    QWidget* AddGroup(const ControlResource& c, const QString& text) {
        auto* group = new QGroupBox(text, dialog_);
        form_ = new QFormLayout(group);
        // A group box marked groupStart stands beside the one before it.
        if (!c.groupStart || !groupRow_) {
            groupRow_ = new QHBoxLayout();
            outer_->addLayout(groupRow_);
        }
        groupRow_->addWidget(group, 0, Qt::AlignTop);
        return group;
    }

    static QWidget* MakeField(const ControlResource& f, QWidget* parent) {
        switch (f.kind) {
            case ControlKind::Edit:
            case ControlKind::ReadOnlyEdit: return MakeEdit(f, parent);
            case ControlKind::Combo: return new QComboBox(parent);
            case ControlKind::EditCombo: return MakeEditCombo(parent);
            case ControlKind::Progress: return new QProgressBar(parent);
            default: return MakeList(f, parent);
        }
    }

    QWidget* AddLabel(const std::vector<ControlResource>& controls, size_t& i, const QString& text) {
        auto* label = new QLabel(text, dialog_);
        if (i + 1 < controls.size() && IsField(controls[i + 1].kind)) {
            // The label stands left of the field that follows it.
            const ControlResource& f = controls[++i];
            QWidget* field = MakeField(f, dialog_);
            label->setBuddy(field);
            parts_.controls[f.id] = field;
            if (IsTrailingLabel(controls, i + 1)) {
                // "every [field] seconds.": the label after the field stands on its line.
                const ControlResource& t = controls[++i];
                auto* trailing = new QLabel(ToQString(t.text ? t.text : ""), dialog_);
                auto* row = new QHBoxLayout();
                row->addWidget(field);
                row->addWidget(trailing);
                row->addStretch(1);
                form_->addRow(label, row);
                if (t.id) parts_.controls[t.id] = trailing;
                return label;
            }
            form_->addRow(label, field);
            return label;
        }
        if (i + 1 < controls.size() && controls[i + 1].kind == ControlKind::Radio) {
            // The label stands left of the radio group that follows it, laid out in a row.
            radioRow_ = new QHBoxLayout();
            radioRow_->addStretch(1);
            radioRowFilled_ = false;
            form_->addRow(label, radioRow_);
            return label;
        }
        form_->addRow(label);
        return label;
    }

    QWidget* AddRadio(const ControlResource& c, const QString& text) {
        auto* radio = new QRadioButton(text, dialog_);
        if (c.groupStart || !exclusive_) {
            // A new group also ends the row of the group a label began.
            if (radioRowFilled_) radioRow_ = nullptr;
            radioGroup_ = c.id;
            exclusive_ = new QButtonGroup(dialog_);
        }
        exclusive_->addButton(radio);
        parts_.radioGroups[radioGroup_].push_back(radio);
        Connect(radio, &QRadioButton::clicked, c.id);
        if (radioRow_) {
            radioRow_->insertWidget(radioRow_->count() - 1, radio);  // before the stretch
            radioRowFilled_ = true;
        } else {
            form_->addRow(radio);
        }
        return radio;
    }

    QWidget* AddButton(const ControlResource& c, const QString& text) {
        auto* button = new QPushButton(text, dialog_);
        button->setAutoDefault(false);
        if (c.id == IDOK) button->setDefault(true);
        Connect(button, &QPushButton::clicked, c.id);
        if (c.id == IDOK || c.id == IDCANCEL) buttons_->addWidget(button);
        else if (c.groupStart) buttons_->insertWidget(leftButtons_++, button);
        else form_->addRow(button);
        return button;
    }

    CDialog& owner_;
    DialogParts& parts_;
    DialogWidget* dialog_;
    QVBoxLayout* outer_ = nullptr;
    QFormLayout* form_ = nullptr;
    QHBoxLayout* buttons_ = nullptr;
    QHBoxLayout* groupRow_ = nullptr;
    QHBoxLayout* radioRow_ = nullptr;  // the row of radios a label began, null when none
    bool radioRowFilled_ = false;
    UINT radioGroup_ = 0;
    QButtonGroup* exclusive_ = nullptr;
    int leftButtons_ = 0;  // buttons of the bottom row left of its stretch
};

}  // namespace

void CDialog::Build() {
    const DialogResource* resource = resources::Dialog(templateId_);
    parts_ = std::make_unique<DialogParts>();
    QWidget* parent = parent_ && parent_->Widget() ? parent_->Widget() : QApplication::activeWindow();
    auto* dialog = new DialogWidget(this, parent);
    parts_->dialog = dialog;
    dialog->setWindowTitle(ToQString(resource->caption ? resource->caption : ""));
    DialogLayout layout(*this, *parts_);
    const auto& controls = resource->controls;
    for (size_t i = 0; i < controls.size(); ++i) {
        const UINT id = controls[i].id;
        QWidget* widget = layout.Add(controls, i);
        if (widget && id) parts_->controls[id] = widget;
    }
    for (const auto& [id, control] : parts_->controls) ConnectNotifications(id, control);
    layout.Finish();
    Attach(dialog);
}

void CDialog::ConnectNotifications(UINT id, QWidget* widget) {
    auto notify = [this, id](ControlNotify code) { OnControlNotify(id, code); };
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        QObject::connect(edit, &QLineEdit::textChanged, edit, [notify] { notify(ControlNotify::Change); });
        QObject::connect(edit, &QLineEdit::editingFinished, edit, [notify] { notify(ControlNotify::KillFocus); });
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        // activated, not currentIndexChanged: only the user's choice notifies.
        QObject::connect(combo, &QComboBox::activated, combo, [notify] { notify(ControlNotify::SelChange); });
    } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
        // The program's own changes block the list's signals (SetCurSel, AddItemString, ...).
        QObject::connect(list, &QListWidget::currentRowChanged, list, [notify] { notify(ControlNotify::SelChange); });
        QObject::connect(list, &QListWidget::itemDoubleClicked, list, [notify] { notify(ControlNotify::DblClk); });
        QObject::connect(list, &QListWidget::itemSelectionChanged, list,
                         [notify] { notify(ControlNotify::ItemChanged); });
    }
}

void CDialog::MapNotify(UINT id, ControlNotify code, std::function<void()> handler) {
    notifyMap_.push_back({id, code, std::move(handler)});
}

void CDialog::OnControlNotify(UINT id, ControlNotify code) {
    for (const auto& entry : notifyMap_)
        if (entry.id == id && entry.code == code) {
            auto handler = entry.handler;  // the handler may end the dialog
            handler();
            return;
        }
}

int CDialog::DoModal() {
    if (!resources::Dialog(templateId_)) return -1;
    Build();
    ended_ = false;
    result_ = IDCANCEL;
    // FALSE keeps the focus where OnInitDialog put it.
    if (OnInitDialog()) FocusFirstControl(*parts_);
    int result = IDCANCEL;
    if (DialogDriver* driver = DialogDriver::Active()) {
        if (driver->Run(*this) && IsOpen()) driver->NoteLeftOpen(templateId_);
        if (IsOpen()) EndDialog(IDCANCEL);
        result = result_;
    } else if (!ended_) {
        TraceWidgetTexts(parts_->dialog);
        OwnerActivation activation(parts_->dialog->parentWidget());
        parts_->dialog->exec();
        result = result_;
    } else {
        result = result_;
    }
    // The dialog goes with DoModal; the object (and its members) stays.
    DialogWidget* dialog = parts_->dialog;
    parts_->dialog = nullptr;
    parts_->controls.clear();
    parts_->radioGroups.clear();
    DestroyWindow();
    (void)dialog;
    return result;
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::EndDialog(int result) {
    result_ = result;
    ended_ = true;
    if (parts_ && parts_->dialog) parts_->dialog->done(result);
}

bool CDialog::IsOpen() const { return parts_ && parts_->dialog && !ended_; }

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    CDataExchange dx(this, saveAndValidate != 0);
    DoDataExchange(&dx);
    return dx.Failed() ? FALSE : TRUE;
}

bool CDialog::HasControl(UINT id) const { return parts_ && parts_->controls.count(id) != 0; }

template <typename T>
static T* ControlAs(const std::unique_ptr<DialogParts>& parts, UINT id) {
    if (!parts) return nullptr;
    auto it = parts->controls.find(id);
    return it == parts->controls.end() ? nullptr : qobject_cast<T*>(it->second);
}

void CDialog::SetDlgItemText(UINT id, std::string_view text) {
    const QString s = ToQString(text);
    if (auto* edit = ControlAs<QLineEdit>(parts_, id)) edit->setText(s);
    else if (auto* label = ControlAs<QLabel>(parts_, id)) label->setText(s);
    else if (auto* button = ControlAs<QAbstractButton>(parts_, id)) button->setText(s);
    else if (auto* group = ControlAs<QGroupBox>(parts_, id)) group->setTitle(s);
    else if (auto* combo = ControlAs<QComboBox>(parts_, id); combo && combo->isEditable()) combo->setEditText(s);
}

std::string CDialog::GetDlgItemText(UINT id) const {
    if (auto* edit = ControlAs<QLineEdit>(parts_, id)) return FromQString(edit->text());
    if (auto* label = ControlAs<QLabel>(parts_, id)) return FromQString(label->text());
    if (auto* button = ControlAs<QAbstractButton>(parts_, id)) return FromQString(button->text());
    if (auto* combo = ControlAs<QComboBox>(parts_, id)) return FromQString(combo->currentText());
    if (auto* group = ControlAs<QGroupBox>(parts_, id)) return FromQString(group->title());
    return {};
}

void CDialog::CheckDlgButton(UINT id, int state) {
    if (auto* button = ControlAs<QAbstractButton>(parts_, id)) button->setChecked(state != 0);
}

UINT CDialog::IsDlgButtonChecked(UINT id) const {
    auto* button = ControlAs<QAbstractButton>(parts_, id);
    return button && button->isChecked() ? 1u : 0u;
}

void CDialog::EnableDlgItem(UINT id, bool enable) {
    if (auto* w = ControlAs<QWidget>(parts_, id)) w->setEnabled(enable);
}

bool CDialog::IsDlgItemEnabled(UINT id) const {
    auto* w = ControlAs<QWidget>(parts_, id);
    return w && w->isEnabled();
}

void CDialog::ShowDlgItem(UINT id, bool show) {
    if (auto* w = ControlAs<QWidget>(parts_, id)) w->setVisible(show);
}

void CDialog::GotoDlgCtrl(UINT id) {
    if (auto* w = ControlAs<QWidget>(parts_, id)) {
        w->setFocus(Qt::OtherFocusReason);
        if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->selectAll();
        focused_ = id;
    }
}

UINT CDialog::FocusedControl() const {
    if (!parts_ || !parts_->dialog) return 0;
    QWidget* focus = parts_->dialog->focusWidget();
    for (const auto& [id, w] : parts_->controls)
        if (w == focus) return id;
    return focused_;
}

int CDialog::AddItemString(UINT id, std::string_view text) {
    if (auto* combo = ControlAs<QComboBox>(parts_, id)) {
        combo->addItem(ToQString(text));
        return combo->count() - 1;
    }
    if (auto* list = ControlAs<QListWidget>(parts_, id)) {
        const QSignalBlocker quiet(list);
        list->addItem(ToQString(text));
        WidenForLine(*list, list->count() - 1);
        return list->count() - 1;
    }
    return -1;
}

void CDialog::ResetItemContent(UINT id) {
    if (auto* combo = ControlAs<QComboBox>(parts_, id)) combo->clear();
    if (auto* list = ControlAs<QListWidget>(parts_, id)) {
        const QSignalBlocker quiet(list);
        list->clear();
    }
}

int CDialog::GetItemCount(UINT id) const {
    if (auto* combo = ControlAs<QComboBox>(parts_, id)) return combo->count();
    if (auto* list = ControlAs<QListWidget>(parts_, id)) return list->count();
    return 0;
}

int CDialog::GetCurSel(UINT id) const {
    if (auto* combo = ControlAs<QComboBox>(parts_, id)) return combo->currentIndex();
    if (auto* list = ControlAs<QListWidget>(parts_, id)) return list->currentRow();
    return -1;
}

void CDialog::SetCurSel(UINT id, int index) {
    if (auto* combo = ControlAs<QComboBox>(parts_, id)) combo->setCurrentIndex(index < combo->count() ? index : -1);
    if (auto* list = ControlAs<QListWidget>(parts_, id)) {
        const QSignalBlocker quiet(list);
        list->setCurrentRow(index);
    }
}

std::string CDialog::GetItemString(UINT id, int index) const {
    if (auto* combo = ControlAs<QComboBox>(parts_, id)) return FromQString(combo->itemText(index));
    if (auto* list = ControlAs<QListWidget>(parts_, id); list && list->item(index))
        return FromQString(list->item(index)->text());
    return {};
}

int CDialog::GetCheckedRadio(UINT firstId) const {
    if (!parts_) return -1;
    auto it = parts_->radioGroups.find(firstId);
    if (it == parts_->radioGroups.end()) return -1;
    for (size_t i = 0; i < it->second.size(); ++i)
        if (it->second[i]->isChecked()) return int(i);
    return -1;
}

void CDialog::SetCheckedRadio(UINT firstId, int index) {
    if (!parts_) return;
    auto it = parts_->radioGroups.find(firstId);
    if (it == parts_->radioGroups.end()) return;
    if (index >= 0 && size_t(index) < it->second.size()) it->second[size_t(index)]->setChecked(true);
    if (index >= 0) return;
    // None checked: an exclusive group keeps its checked button unless it lets go for a moment.
    for (QRadioButton* radio : it->second) {
        QButtonGroup* group = radio->group();
        if (group) group->setExclusive(false);
        radio->setChecked(false);
        if (group) group->setExclusive(true);
    }
}

void CDialog::SetProgress(UINT id, int lower, int upper, int value) {
    if (auto* bar = ControlAs<QProgressBar>(parts_, id)) {
        bar->setRange(lower, upper);
        bar->setValue(value);
    }
}

QWidget* CDialog::ControlWidget(UINT id) const { return ControlAs<QWidget>(parts_, id); }

void CDialog::ClickButton(UINT id) {
    if (auto* button = ControlAs<QAbstractButton>(parts_, id)) button->click();
}

void CDialog::ChooseItem(UINT id, int index) {
    if (auto* combo = ControlAs<QComboBox>(parts_, id)) {
        if (index < 0 || index >= combo->count()) return;
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    } else if (auto* list = ControlAs<QListWidget>(parts_, id)) {
        if (index >= 0 && index < list->count()) list->setCurrentRow(index);
    }
}

void CDialog::DoubleClickItem(UINT id, int index) {
    auto* list = ControlAs<QListWidget>(parts_, id);
    if (!list || index < 0 || index >= list->count()) return;
    list->setCurrentRow(index);  // the first press selects, as a click does
    emit list->itemDoubleClicked(list->item(index));
}

// ---- test seam ----

namespace {
DialogDriver* g_driver = nullptr;
}

DialogDriver::DialogDriver() : previous_(g_driver) { g_driver = this; }
DialogDriver::~DialogDriver() { g_driver = previous_; }
DialogDriver* DialogDriver::Active() { return g_driver; }

bool DialogDriver::Run(CDialog& dialog) {
    seen_.push_back(dialog.TemplateId());
    if (scripts_.empty()) {
        unexpected_.push_back(dialog.TemplateId());
        return false;
    }
    Script script = std::move(scripts_.front());
    scripts_.erase(scripts_.begin());
    script(dialog);
    return true;
}

bool DialogDriver::PressOK(CDialog& dialog) {
    if (dialog.HasControl(IDOK)) dialog.ClickButton(IDOK);
    else dialog.OnCmdMsg(IDOK, CmdCode::Command, nullptr);
    return !dialog.IsOpen();
}

void DialogDriver::PressCancel(CDialog& dialog) { dialog.OnCmdMsg(IDCANCEL, CmdCode::Command, nullptr); }
