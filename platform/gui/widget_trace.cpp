/*
 * Appends the visible texts of a window's child widgets to a trace file named by the environment,
 * and does nothing when no file is named. Tabs separate the fields and a line break ends a record,
 * so both are replaced inside the texts.
 */
#include "platform/gui/widget_trace.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/gui/qt_convert.h"

namespace {

std::string OneLine(const QString& text) {
    std::string out;
    for (char c : FromQString(text)) {
        if (c == '\n') out += "\\n";
        else if (c == '\t' || c == '\r') out += ' ';
        else out += c;
    }
    return out;
}

}  // namespace

void TraceWidgetTexts(QWidget* window) {
    const char* path = std::getenv("RAIDSUITE_GUI_TRACE");
    if (!path || !*path || !window) return;
    std::ofstream out(path, std::ios::app);
    const std::string title = OneLine(window->windowTitle());
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // Labels and buttons without text are skipped, while group boxes and edit fields are
        // written even when empty.
        if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty())
            out << title << "\tlabel\t" << OneLine(label->text()) << "\n";
        else if (auto* button = qobject_cast<QAbstractButton*>(w); button && !button->text().isEmpty())
            out << title << "\tbutton\t" << OneLine(button->text()) << "\n";
        else if (auto* group = qobject_cast<QGroupBox*>(w))
            out << title << "\tgroup\t" << OneLine(group->title()) << "\n";
        else if (auto* edit = qobject_cast<QLineEdit*>(w)) out << title << "\tedit\t" << OneLine(edit->text()) << "\n";
    }
    // The closing record tells a reader that the window's list is complete.
    out << title << "\tend\t\n";
}
