#pragma once
// Inside the framework only: conversions between its plain types and Qt's.

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>

#include <string>
#include <string_view>

#include "platform/gui/gui_types.h"

// The one place where 0x00BBGGRR meets Qt's colours.
inline QColor ToQColor(COLORREF c) { return QColor(int(GetRValue(c)), int(GetGValue(c)), int(GetBValue(c))); }
inline COLORREF FromQColor(const QColor& c) { return RGB(unsigned(c.red()), unsigned(c.green()), unsigned(c.blue())); }
inline COLORREF FromQRgb(unsigned argb) { return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF); }

// CRect's right and bottom lie one past the last pixel; QRect's are the last pixel.
inline QRect ToQRect(const CRect& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); }
inline CRect FromQRect(const QRect& r) { return CRect{r.left(), r.top(), r.right() + 1, r.bottom() + 1}; }

inline QString ToQString(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
inline std::string FromQString(const QString& s) { return s.toStdString(); }
