#pragma once
// For end-to-end tests of programs on the framework: when RAIDSUITE_GUI_TRACE names a file,
// each modal box and dialog appends the texts of its widget tree there as it opens, one line
// a widget: "window title<TAB>kind<TAB>text" (line breaks in a text written as "\n").

class QWidget;

void TraceWidgetTexts(QWidget* window);
