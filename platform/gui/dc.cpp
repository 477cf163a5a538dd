#include "platform/gui/dc.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPolygon>

#include "platform/gui/qt_convert.h"
#include "platform/gui/resources.h"

bool CPen::CreatePen(int s, int w, COLORREF c) {
    style = s;
    width = w < 1 ? 1 : w;
    color = c;
    created = true;
    return true;
}

bool CBrush::CreateSolidBrush(COLORREF c) {
    color = c;
    hollow = false;
    created = true;
    return true;
}

bool CFont::CreateFont(int height, int w, bool it, std::string_view f) {
    pixelHeight = height < 0 ? -height : (height == 0 ? 13 : height);
    pointSize10 = 0;
    weight = w;
    italic = it;
    face = std::string(f);
    created = true;
    return true;
}

bool CFont::CreatePointFont(int size10, std::string_view f) {
    pointSize10 = size10;
    face = std::string(f);
    created = true;
    return true;
}

CBitmap::CBitmap() = default;
CBitmap::~CBitmap() = default;

bool CBitmap::LoadBitmap(UINT id) {
    auto png = resources::Bitmap(id);
    if (!png) return false;
    auto image = std::make_unique<QImage>();
    if (!image->loadFromData(png->data(), int(png->size()), "PNG")) return false;
    image_ = std::make_unique<QImage>(image->convertToFormat(QImage::Format_RGB32));
    return true;
}

bool CBitmap::CreateBitmap(int width, int height, COLORREF fill) {
    if (width <= 0 || height <= 0) return false;
    image_ = std::make_unique<QImage>(width, height, QImage::Format_RGB32);
    image_->fill(ToQColor(fill));
    return true;
}

bool CBitmap::IsLoaded() const { return image_ != nullptr; }

CSize CBitmap::GetSize() const { return image_ ? CSize{image_->width(), image_->height()} : CSize{}; }

COLORREF CBitmap::GetPixel(int x, int y) const {
    if (!image_ || !image_->valid(x, y)) return 0xFFFFFFFFu;
    return FromQRgb(image_->pixel(x, y));
}

CDC::CDC(QPainter* painter) : painter_(painter) {
    hollowBrush_.hollow = true;
    if (painter_) painter_->setRenderHint(QPainter::Antialiasing, false);
    if (painter_) painter_->setRenderHint(QPainter::TextAntialiasing, false);
}

CDC::CDC() : CDC(nullptr) {}

CDC::~CDC() {
    if (ownPainter_ && ownPainter_->isActive()) ownPainter_->end();
}

bool CDC::CreateCompatibleDC(CDC*) {
    memory_ = true;
    return true;
}

void CDC::BeginOn(QImage* image) {
    if (ownPainter_ && ownPainter_->isActive()) ownPainter_->end();
    ownPainter_.reset();
    painter_ = nullptr;
    if (!image) return;
    ownPainter_ = std::make_unique<QPainter>(image);
    painter_ = ownPainter_.get();
    painter_->setRenderHint(QPainter::Antialiasing, false);
    painter_->setRenderHint(QPainter::TextAntialiasing, false);
}

CPen* CDC::SelectObject(CPen* pen) {
    CPen* old = pen_;
    pen_ = pen ? pen : &defaultPen_;
    return old;
}

CBrush* CDC::SelectObject(CBrush* brush) {
    CBrush* old = brush_;
    brush_ = brush ? brush : &defaultBrush_;
    return old;
}

CFont* CDC::SelectObject(CFont* font) {
    CFont* old = font_;
    font_ = font ? font : &defaultFont_;
    return old;
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
    CBitmap* old = bitmap_;
    bitmap_ = bitmap;
    if (memory_) BeginOn(bitmap ? bitmap->Image() : nullptr);
    return old;
}

void CDC::SelectHollowBrush() { brush_ = &hollowBrush_; }

COLORREF CDC::SetTextColor(COLORREF color) { return std::exchange(textColor_, color); }
COLORREF CDC::SetBkColor(COLORREF color) { return std::exchange(bkColor_, color); }
int CDC::SetBkMode(int mode) { return std::exchange(bkMode_, mode); }
UINT CDC::SetTextAlign(UINT align) { return std::exchange(textAlign_, align); }

CPoint CDC::SetViewportOrg(int x, int y) {
    CPoint old = viewportOrg_;
    viewportOrg_ = {x, y};
    if (painter_) {
        painter_->resetTransform();
        painter_->translate(x, y);
    }
    return old;
}

void CDC::ApplyPen() {
    if (pen_->style == PS_NULL) {
        painter_->setPen(Qt::NoPen);
        return;
    }
    // Styled pens are one pixel wide; wider pens are solid.
    const int width = pen_->style == PS_SOLID ? pen_->width : 1;
    QPen pen(ToQColor(pen_->color));
    pen.setWidth(width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    switch (pen_->style) {
        case PS_DOT: pen.setDashPattern({1, 1}); break;
        case PS_DASH: pen.setDashPattern({18, 6}); break;
        case PS_DASHDOT: pen.setDashPattern({9, 6, 3, 6}); break;
        case PS_DASHDOTDOT: pen.setDashPattern({9, 3, 3, 3, 3, 3}); break;
        default: break;
    }
    painter_->setPen(pen);
}

void CDC::ApplyBrush() {
    if (brush_->hollow) painter_->setBrush(Qt::NoBrush);
    else painter_->setBrush(ToQColor(brush_->color));
}

void CDC::ApplyFont() {
    QFont font(ToQString(font_->face));
    if (font_->pointSize10 > 0) font.setPointSizeF(font_->pointSize10 / 10.0);
    else font.setPixelSize(font_->pixelHeight);
    font.setWeight(font_->weight >= FW_BOLD ? QFont::Bold : QFont::Normal);
    font.setItalic(font_->italic);
    font.setStyleStrategy(QFont::NoAntialias);
    painter_->setFont(font);
}

CPoint CDC::MoveTo(int x, int y) { return std::exchange(position_, CPoint{x, y}); }

bool CDC::LineTo(int x, int y) {
    if (!painter_) return false;
    const CPoint from = position_;
    position_ = {x, y};
    if (pen_->style == PS_NULL || (from.x == x && from.y == y)) return true;
    const int width = pen_->style == PS_SOLID ? pen_->width : 1;
    if (width > 1 && (from.x == x || from.y == y)) {
        // A wide straight line is a band centred on the path, without its end point.
        const int half = width / 2;
        const QRect band = from.y == y ? QRect(std::min(from.x, x + 1), y - half, std::abs(x - from.x), width)
                                       : QRect(x - half, std::min(from.y, y + 1), width, std::abs(y - from.y));
        painter_->fillRect(band, ToQColor(pen_->color));
        return true;
    }
    // Flat caps leave the end point out, as the platform does.
    ApplyPen();
    painter_->drawLine(from.x, from.y, x, y);
    return true;
}

bool CDC::Polyline(const CPoint* points, int count) {
    if (!painter_ || !points || count < 2) return false;
    const int width = pen_->style == PS_SOLID ? pen_->width : 1;
    if (pen_->style == PS_NULL || width > 1) {
        const CPoint saved = position_;
        MoveTo(points[0].x, points[0].y);
        for (int i = 1; i < count; ++i) LineTo(points[i].x, points[i].y);
        position_ = saved;
        return true;
    }
    QPolygon polygon;
    for (int i = 0; i < count; ++i) polygon << QPoint(points[i].x, points[i].y);
    ApplyPen();
    painter_->drawPolyline(polygon);
    return true;
}

bool CDC::Rectangle(int left, int top, int right, int bottom) {
    if (!painter_ || right <= left || bottom <= top) return false;
    // Interior with the brush, outline with the pen inside the rectangle.
    if (!brush_->hollow) painter_->fillRect(QRect(left, top, right - left, bottom - top), ToQColor(brush_->color));
    if (pen_->style != PS_NULL) {
        const int w =
            pen_->style == PS_SOLID ? std::min({pen_->width, (right - left + 1) / 2, (bottom - top + 1) / 2}) : 1;
        if (w > 1 || pen_->style == PS_SOLID) {
            const QColor c = ToQColor(pen_->color);
            painter_->fillRect(QRect(left, top, right - left, w), c);
            painter_->fillRect(QRect(left, bottom - w, right - left, w), c);
            painter_->fillRect(QRect(left, top, w, bottom - top), c);
            painter_->fillRect(QRect(right - w, top, w, bottom - top), c);
        } else {
            painter_->setBrush(Qt::NoBrush);
            ApplyPen();
            painter_->drawRect(left, top, right - left - 1, bottom - top - 1);
        }
    }
    return true;
}

bool CDC::Ellipse(const CRect& r) {
    if (!painter_ || r.IsRectEmpty()) return false;
    ApplyPen();
    ApplyBrush();
    painter_->drawEllipse(r.left, r.top, r.Width() - 1, r.Height() - 1);
    return true;
}

void CDC::FillSolidRect(const CRect& r, COLORREF color) {
    if (painter_ && !r.IsRectEmpty()) painter_->fillRect(QRect(r.left, r.top, r.Width(), r.Height()), ToQColor(color));
    bkColor_ = color;
}

void CDC::FillRect(const CRect& r, CBrush* brush) {
    if (painter_ && brush && !brush->hollow && !r.IsRectEmpty())
        painter_->fillRect(QRect(r.left, r.top, r.Width(), r.Height()), ToQColor(brush->color));
}

void CDC::FrameRect(const CRect& r, CBrush* brush) {
    if (!painter_ || !brush || r.IsRectEmpty()) return;
    const QColor c = ToQColor(brush->color);
    painter_->fillRect(QRect(r.left, r.top, r.Width(), 1), c);
    painter_->fillRect(QRect(r.left, r.bottom - 1, r.Width(), 1), c);
    painter_->fillRect(QRect(r.left, r.top, 1, r.Height()), c);
    painter_->fillRect(QRect(r.right - 1, r.top, 1, r.Height()), c);
}

void CDC::DrawFocusRect(const CRect& r) {
    if (!painter_ || r.IsRectEmpty()) return;
    painter_->save();
    painter_->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    QPen pen(Qt::white);
    pen.setWidth(1);
    pen.setDashPattern({1, 1});
    painter_->setPen(pen);
    painter_->setBrush(Qt::NoBrush);
    painter_->drawRect(r.left, r.top, r.Width() - 1, r.Height() - 1);
    painter_->restore();
}

COLORREF CDC::SetPixel(int x, int y, COLORREF color) {
    if (!painter_) return 0xFFFFFFFFu;
    painter_->fillRect(QRect(x, y, 1, 1), ToQColor(color));
    return color;
}

bool CDC::TextOut(int x, int y, std::string_view text) {
    if (!painter_) return false;
    ApplyFont();
    const QFontMetrics metrics(painter_->font());
    const QString s = ToQString(text);
    const int width = metrics.horizontalAdvance(s);
    int left = x;
    if ((textAlign_ & TA_CENTER) == TA_CENTER) left = x - width / 2;
    else if (textAlign_ & TA_RIGHT) left = x - width;
    int top = y;
    if ((textAlign_ & TA_BASELINE) == TA_BASELINE) top = y - metrics.ascent();
    else if (textAlign_ & TA_BOTTOM) top = y - metrics.height();
    if (bkMode_ == OPAQUE) painter_->fillRect(QRect(left, top, width, metrics.height()), ToQColor(bkColor_));
    painter_->setPen(ToQColor(textColor_));
    painter_->drawText(left, top + metrics.ascent(), s);
    return true;
}

int CDC::DrawText(std::string_view text, const CRect& r, UINT format) {
    if (!painter_) return 0;
    ApplyFont();
    int flags = 0;
    flags |= (format & DT_CENTER) ? Qt::AlignHCenter : (format & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    if (format & DT_SINGLELINE)
        flags |= (format & DT_VCENTER) ? Qt::AlignVCenter : (format & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
    else flags |= Qt::AlignTop | Qt::TextWordWrap;
    const QRect box(r.left, r.top, r.Width(), r.Height());
    const QString s = ToQString(text);
    QRect used = painter_->boundingRect(box, flags, s);
    if (bkMode_ == OPAQUE) painter_->fillRect(used, ToQColor(bkColor_));
    painter_->setPen(ToQColor(textColor_));
    if (!(format & DT_NOCLIP)) {
        painter_->save();
        painter_->setClipRect(box, Qt::IntersectClip);
        painter_->drawText(box, flags, s);
        painter_->restore();
    } else {
        painter_->drawText(box, flags, s);
    }
    return used.height();
}

CSize CDC::GetTextExtent(std::string_view text) const {
    if (!painter_) return {};
    const_cast<CDC*>(this)->ApplyFont();
    const QFontMetrics metrics(painter_->font());
    return {metrics.horizontalAdvance(ToQString(text)), metrics.height()};
}

bool CDC::BitBlt(int x, int y, int width, int height, CDC* source, int sx, int sy, unsigned rop) {
    if (!painter_ || !source || rop != SRCCOPY) return false;
    if (!source->bitmap_ || !source->bitmap_->Image()) return false;
    // The source's own painting must be complete before its pixels are read.
    if (source->ownPainter_ && source->ownPainter_->isActive()) source->ownPainter_->end();
    painter_->drawImage(QPoint(x, y), *source->bitmap_->Image(), QRect(sx, sy, width, height));
    if (source->memory_) source->BeginOn(source->bitmap_->Image());
    return true;
}

void CDC::BeginDeviceDrawing() {
    if (!painter_) return;
    painter_->save();
    painter_->resetTransform();
    painter_->translate(deviceOffset_.x, deviceOffset_.y);
}

void CDC::EndDeviceDrawing() {
    if (painter_) painter_->restore();
}
