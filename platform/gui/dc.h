#pragma once
// Drawing: a device context over a Qt painter with the platform's pens, brushes, fonts and
// bitmaps. Drawing is aliased (pixel exact) and follows the platform's rules: rectangles and
// lines leave out their right and bottom edge (the end point of a line), styled pens are one
// pixel wide, colours are COLORREF 0x00BBGGRR.

#include <memory>
#include <string>
#include <string_view>

#include "platform/gui/gui_types.h"

class QPainter;
class QImage;

inline constexpr int PS_SOLID = 0;
inline constexpr int PS_DASH = 1;
inline constexpr int PS_DOT = 2;
inline constexpr int PS_DASHDOT = 3;
inline constexpr int PS_DASHDOTDOT = 4;
inline constexpr int PS_NULL = 5;

inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

inline constexpr UINT DT_LEFT = 0x0000;
inline constexpr UINT DT_CENTER = 0x0001;
inline constexpr UINT DT_RIGHT = 0x0002;
inline constexpr UINT DT_VCENTER = 0x0004;
inline constexpr UINT DT_BOTTOM = 0x0008;
inline constexpr UINT DT_SINGLELINE = 0x0020;
inline constexpr UINT DT_NOCLIP = 0x0100;

inline constexpr UINT TA_LEFT = 0;
inline constexpr UINT TA_RIGHT = 2;
inline constexpr UINT TA_CENTER = 6;
inline constexpr UINT TA_TOP = 0;
inline constexpr UINT TA_BOTTOM = 8;
inline constexpr UINT TA_BASELINE = 24;

inline constexpr unsigned SRCCOPY = 0x00CC0020;

inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_BOLD = 700;

class CGdiObject {
public:
    virtual ~CGdiObject() = default;
};

class CPen : public CGdiObject {
public:
    CPen() = default;
    CPen(int penStyle, int penWidth, COLORREF penColor) { CreatePen(penStyle, penWidth, penColor); }
    bool CreatePen(int style, int width, COLORREF color);
    int style = PS_SOLID;
    int width = 1;
    COLORREF color = RGB(0, 0, 0);
    bool created = false;
};

class CBrush : public CGdiObject {
public:
    CBrush() = default;
    explicit CBrush(COLORREF brushColor) { CreateSolidBrush(brushColor); }
    bool CreateSolidBrush(COLORREF color);
    COLORREF color = RGB(255, 255, 255);
    bool hollow = false;
    bool created = false;
};

class CFont : public CGdiObject {
public:
    // Height in pixels (negative: character height, as the platform takes it).
    bool CreateFont(int height, int weight, bool italic, std::string_view face);
    // Size in tenths of a point.
    bool CreatePointFont(int pointSize10, std::string_view face);
    int pixelHeight = 13;
    int pointSize10 = 0;
    int weight = FW_NORMAL;
    bool italic = false;
    std::string face = "Arial";
    bool created = false;
};

class CBitmap : public CGdiObject {
public:
    CBitmap();
    ~CBitmap() override;
    // A bitmap resource; false when the program has no bitmap of that id (or it does not decode).
    bool LoadBitmap(UINT id);
    bool CreateBitmap(int width, int height, COLORREF fill = RGB(255, 255, 255));
    bool IsLoaded() const;
    CSize GetSize() const;
    // The pixel at x, y (for tests and hit tests).
    COLORREF GetPixel(int x, int y) const;
    QImage* Image() const { return image_.get(); }

private:
    std::unique_ptr<QImage> image_;
};

class CDC {
public:
    // A device context drawing with `painter` (not owned).
    explicit CDC(QPainter* painter);
    CDC();
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // A memory device context: draws into the bitmap selected into it.
    bool CreateCompatibleDC(CDC* reference);

    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    CFont* SelectObject(CFont* font);
    CBitmap* SelectObject(CBitmap* bitmap);
    // The stock hollow brush (no fill) or the null pen.
    void SelectHollowBrush();

    COLORREF SetTextColor(COLORREF color);
    COLORREF SetBkColor(COLORREF color);
    int SetBkMode(int mode);
    UINT SetTextAlign(UINT align);

    CPoint MoveTo(int x, int y);
    bool LineTo(int x, int y);
    // Connected lines through the points, without the last point; a styled pen's pattern runs
    // on across the corners.
    bool Polyline(const CPoint* points, int count);
    bool Rectangle(int left, int top, int right, int bottom);
    bool Rectangle(const CRect& r) { return Rectangle(r.left, r.top, r.right, r.bottom); }
    bool Ellipse(const CRect& r);
    void FillSolidRect(const CRect& r, COLORREF color);
    void FillRect(const CRect& r, CBrush* brush);
    void FrameRect(const CRect& r, CBrush* brush);
    // A dotted focus frame: every other pixel of the rectangle's edge, inverted.
    void DrawFocusRect(const CRect& r);
    COLORREF SetPixel(int x, int y, COLORREF color);
    bool TextOut(int x, int y, std::string_view text);
    int DrawText(std::string_view text, const CRect& r, UINT format);
    CSize GetTextExtent(std::string_view text) const;
    bool BitBlt(int x, int y, int width, int height, CDC* source, int sx, int sy, unsigned rop = SRCCOPY);
    // Moves the origin: logical point (0,0) appears at device point (x,y).
    CPoint SetViewportOrg(int x, int y);
    CPoint GetViewportOrg() const { return viewportOrg_; }

    QPainter* Painter() const { return painter_; }

    // Device coordinates: a scroll view's drawing surface starts at its scroll position.
    void SetDeviceOffset(CPoint offset) { deviceOffset_ = offset; }
    // Between these two, drawing is in device (client) coordinates, whatever the origin.
    void BeginDeviceDrawing();
    void EndDeviceDrawing();

private:
    void ApplyPen();
    void ApplyBrush();
    void ApplyFont();
    void BeginOn(QImage* image);

    QPainter* painter_ = nullptr;
    std::unique_ptr<QPainter> ownPainter_;
    bool memory_ = false;
    CBitmap* bitmap_ = nullptr;
    CPen defaultPen_{PS_SOLID, 1, RGB(0, 0, 0)};
    CBrush defaultBrush_{RGB(255, 255, 255)};
    CFont defaultFont_;
    CBrush hollowBrush_;
    CPen* pen_ = &defaultPen_;
    CBrush* brush_ = &defaultBrush_;
    CFont* font_ = &defaultFont_;
    COLORREF textColor_ = RGB(0, 0, 0);
    COLORREF bkColor_ = RGB(255, 255, 255);
    int bkMode_ = OPAQUE;
    UINT textAlign_ = TA_LEFT | TA_TOP;
    CPoint position_;
    CPoint viewportOrg_;
    CPoint deviceOffset_;
};
