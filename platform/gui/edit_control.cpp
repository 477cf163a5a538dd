/*
 * Finds a dialog's edit field by its id and sets or queries it, or feeds it key events.
 */
#include "platform/gui/edit_control.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include "platform/gui/dialog.h"
#include "platform/gui/qt_convert.h"

namespace {
// Null both for a missing control and for one that is not a QLineEdit, so callers need a single
// test.
QLineEdit* EditOf(const CDialog& dialog, UINT id) { return qobject_cast<QLineEdit*>(dialog.ControlWidget(id)); }
}  // namespace

bool LimitEditText(CDialog& dialog, UINT id, int characters) {
    QLineEdit* edit = EditOf(dialog, id);
    if (!edit) return false;
    edit->setMaxLength(characters);
    return true;
}

bool SetEditPassword(CDialog& dialog, UINT id) {
    QLineEdit* edit = EditOf(dialog, id);
    if (!edit) return false;
    edit->setEchoMode(QLineEdit::Password);
    return true;
}

bool IsEditPassword(const CDialog& dialog, UINT id) {
    const QLineEdit* edit = EditOf(dialog, id);
    return edit && edit->echoMode() == QLineEdit::Password;
}

void TypeIntoEdit(CDialog& dialog, UINT id, std::string_view text) {
    QLineEdit* edit = EditOf(dialog, id);
    if (!edit) return;
    // Moves the cursor without selecting, which also drops any selection the first key would
    // replace.
    edit->end(false);
    for (const QChar ch : ToQString(text)) {
        // The field inserts the event's text, so the key code can stay 0; the length limit applies
        // as for real typing.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(edit, &release);
    }
}
