#pragma once
// The mouse cursor a window shows over its drawing area.

class CWnd;

enum class CursorShape { Arrow, Cross };

// Cross: the system crosshair; Arrow: back to the default cursor.
void SetWindowCursor(CWnd& window, CursorShape shape);
CursorShape WindowCursor(const CWnd& window);
