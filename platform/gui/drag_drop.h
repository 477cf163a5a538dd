#pragma once
// Drag and drop between the program's windows. A registered clipboard format travels as a
// private MIME type; a data source offers byte records under formats and runs the drag, which
// starts only when the mouse leaves the start rectangle with the button held. A view registered
// with a COleDropTarget gets OnDragEnter, OnDragOver, OnDragLeave and OnDrop.
// Test seam: while a DragHook exists, DoDragDrop starts no drag: the hook gets the offered data
// and may drop it on a view through the same handlers a real drop reaches.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/gui/gui_types.h"

class CView;
class CWnd;

using DROPEFFECT = unsigned;
inline constexpr DROPEFFECT DROPEFFECT_NONE = 0;
inline constexpr DROPEFFECT DROPEFFECT_COPY = 1;
inline constexpr DROPEFFECT DROPEFFECT_MOVE = 2;
inline constexpr DROPEFFECT DROPEFFECT_LINK = 4;

// The same name gives the same format number (from 0xC000 on) for the life of the process.
UINT RegisterClipboardFormat(const char* name);
// The MIME type a registered format travels as; empty for an unknown format.
std::string MimeTypeOfFormat(UINT format);

using DragData = std::map<UINT, std::vector<uint8_t>>;

class COleDataObject {
public:
    COleDataObject() = default;
    explicit COleDataObject(DragData data) : data_(std::move(data)) {}
    bool IsDataAvailable(UINT format) const { return data_.count(format) != 0; }
    std::optional<std::vector<uint8_t>> GetData(UINT format) const;

private:
    DragData data_;
};

class COleDataSource {
public:
    void CacheData(UINT format, std::vector<uint8_t> bytes) { data_[format] = std::move(bytes); }
    // startRect in screen coordinates; null: the drag starts at once. Returns the effect the
    // target chose, DROPEFFECT_NONE when the button went up first or nothing took it.
    DROPEFFECT DoDragDrop(DROPEFFECT allowed, const CRect* startRect = nullptr);
    const DragData& Data() const { return data_; }

private:
    DragData data_;
};

class COleDropTarget {
public:
    // Lets the view receive drops.
    bool Register(CView* view);
};

class DragHook {
public:
    struct Drag {
        DragData data;
        DROPEFFECT allowed = DROPEFFECT_NONE;
        std::optional<CRect> startRect;
    };
    // The answer decides DoDragDrop's result (DROPEFFECT_NONE when no handler is set).
    using Handler = std::function<DROPEFFECT(const Drag&)>;
    explicit DragHook(Handler handler = {});
    ~DragHook();
    DragHook(const DragHook&) = delete;
    DragHook& operator=(const DragHook&) = delete;

    const std::vector<Drag>& Drags() const { return drags_; }
    static DragHook* Active();
    DROPEFFECT Take(Drag drag);

    // Drags the data over a view and drops it at a client point: OnDragEnter, OnDragOver, then
    // OnDrop when the effect allows, else OnDragLeave. The effect the view answered, or NONE.
    static DROPEFFECT DropOn(CView& target, const DragData& data, DROPEFFECT allowed, CPoint point);

private:
    Handler handler_;
    std::vector<Drag> drags_;
    DragHook* previous_;
};
