// CLogDoc::BuildTree and its node builders: the layout of the logical configuration window.
#include <algorithm>
#include <utility>

#include "guiconsole/logical/log_doc.h"
#include "guiconsole/logical/log_nodes.h"
#include "guiconsole/shared/app_globals.h"
#include "guiconsole/shared/resource_ids.h"

namespace guiconsole {
namespace {

// Grid pitch in logical units. Nodes sit at x = 20, 137, 254, 371 and so on, and rows are 77
// apart, which leaves 45 units below a 32-unit icon for its text lines.
constexpr int32_t kColumn = 117;
constexpr int32_t kRow = 77;
constexpr int32_t kFirstX = 20;
constexpr int32_t kFirstY = 20;
// Second column: drives that have host drives, arrays and RAID-1 drives start here (20 + 117 =
// 137), leaving the first column to the host drives.
constexpr int32_t kDriveX = kFirstX + kColumn;

// Tests an index taken from the controller's records before it is used. Negative values such as -1
// for "none" fail the first test, which also keeps the cast to size_t from turning them into huge
// numbers.
template <class Array>
bool Holds(const Array& array, int32_t i) {
    return i >= 0 && size_t(i) < array.size();
}

// The stubs of neighbouring columns meet: a right stub ends at x + 74, and the next column's left
// stub begins at (x + 117) - 43 = x + 74. For columns 20 and 137 both are at 94. Changing kColumn
// requires changing these offsets as well. The 16 is half the icon's height.
LineSegment LeftStub(int32_t x, int32_t y) { return {{x - 43, y + 16}, {x, y + 16}}; }
LineSegment RightStub(int32_t x, int32_t y) { return {{x + 32, y + 16}, {x + 74, y + 16}}; }
// The line joining the children of a node, drawn where the stubs meet. lastRow is the top of the
// last child, not its middle; both ends get the same 16 added.
LineSegment Vertical(int32_t x, int32_t y, int32_t lastRow) { return {{x + 74, y + 16}, {x + 74, lastRow + 16}}; }

// Fills in the geometry and identity common to all node kinds. The cell reaches right to x + 74,
// the point where the connectors meet, and is one row high; cellLeft differs by kind, so the
// caller supplies it.
LogItem Node(uint32_t kind, int32_t index, UINT bitmap, int32_t x, int32_t y, int32_t cellLeft) {
    LogItem n;
    n.kind = kind;
    n.index = uint32_t(index);
    n.bitmapId = bitmap;
    n.iconRect = {x, y, x + 32, y + 32};
    n.cellRect = {cellLeft, y, x + 74, y + kRow};
    return n;
}

CString Numbered(const char* format, int number) {
    CString s;
    s.Format(format, number);
    return s;
}

}  // namespace

// Draws an array with its components stacked in the next column and returns the height they take,
// so that a caller can place whatever follows. Three components with one disk each at y = 20 land
// at 20, 97 and 174, and the result is 231.
int32_t CLogDoc::AddArrayNode(int32_t arrayIndex, ProcessedMarks& processed, int32_t x, int32_t y) {
    model::CController& c = *SelectedController;
    model::CArrayDrive& a = c.arrayDrives[size_t(arrayIndex)];
    LogItem node = Node(ITEM_ARRAY_DRIVE, arrayIndex, 0, x, y, x - 43);
    node.status = ArrayStatusText(a);  // the polls refresh the record the picture is read from
    node.bitmapId = ArrayDriveBitmap(a);
    node.connector[0] = LeftStub(x, y);
    node.connector[1] = RightStub(x, y);
    node.title = Numbered("Array Drive %d", a.number);
    node.name = std::string(a.record.name());
    node.number = a.number;
    // The position is remembered instead of a reference, because appending the children can move
    // the storage.
    const size_t at = m_buildItems.Count();
    Append(node);
    int32_t used = 0;
    int32_t lastRow = -1;
    // A copy, so the loop stays valid even if the array's own list changes while nodes are being
    // added.
    const std::vector<int32_t> components = a.logicalIndices;
    for (int32_t li : components) {
        // Slave components are left out of the subtree and stay unmarked in processed; BuildTree
        // marks them when it reaches them.
        if (!Holds(c.logicalDrives, li) || (c.logicalDrives[size_t(li)].number & model::LOGICAL_SLAVE_BIT) != 0)
            continue;
        lastRow = y + used;
        // A component that belongs to a RAID-1 drive is shown through that drive, which adds a
        // column between the array and its logical drives.
        const int32_t mirror = c.logicalDrives[size_t(li)].mirrorIndex;
        used += Holds(c.mirrorDrives, mirror) ? AddRaid1Node(mirror, processed, x + kColumn, y + used)
                                              : AddLogicalNode(li, processed, x + kColumn, y + used);
    }
    // Any component would do for the lookup, since AddHostDriveNodes goes from the logical drive
    // back to its array. The host drives start on the array's own row.
    if (!a.hostDrives.empty() && !components.empty() && Holds(c.logicalDrives, components.front()))
        AddHostDriveNodes(components.front(), kFirstX, y);
    // The line's end is known only after the last child has been placed. The count test skips this
    // step when the array node itself was not stored, as the index would then not exist.
    if (lastRow >= 0 && m_buildItems.Count() > at) m_buildItems[at].connector[2] = Vertical(x, y, lastRow);
    return used;
}

// Works as AddArrayNode does but has only logical drives below it. It is used at top level as well
// as for a component of an array, hence x is passed in.
int32_t CLogDoc::AddRaid1Node(int32_t mirrorIndex, ProcessedMarks& processed, int32_t x, int32_t y) {
    model::CController& c = *SelectedController;
    model::CMirrorDrive& m = c.mirrorDrives[size_t(mirrorIndex)];
    LogItem node = Node(ITEM_RAID1_DRIVE, mirrorIndex, Raid1DriveBitmap(m), x, y, x - 43);
    node.connector[0] = LeftStub(x, y);
    node.connector[1] = RightStub(x, y);
    node.title = Numbered("RAID1 Drive %d", m.number);
    node.name = std::string(m.GetName());
    node.status = Raid1StatusText(m);
    node.number = m.number;
    const size_t at = m_buildItems.Count();
    Append(node);
    int32_t used = 0;
    int32_t lastRow = -1;
    const std::vector<int32_t> components = m.logicalIndices;
    for (int32_t li : components) {
        if (!Holds(c.logicalDrives, li)) continue;
        lastRow = y + used;
        used += AddLogicalNode(li, processed, x + kColumn, y + used);
    }
    if (!m.hostDrives.empty() && !components.empty() && Holds(c.logicalDrives, components.front()))
        AddHostDriveNodes(components.front(), kFirstX, y);
    if (lastRow >= 0 && m_buildItems.Count() > at) m_buildItems[at].connector[2] = Vertical(x, y, lastRow);
    return used;
}

// Marks the drive as handled, so BuildTree does not draw it a second time when its loop gets
// there. The index must have been checked by the caller.
int32_t CLogDoc::AddLogicalNode(int32_t logicalIndex, ProcessedMarks& processed, int32_t x, int32_t y) {
    model::CController& c = *SelectedController;
    processed[size_t(logicalIndex)] = 1;
    const model::CLogicalDrive& l = c.logicalDrives[size_t(logicalIndex)];
    // A drive without host drives stands in the first column and has nothing to its left, so it
    // gets no left stub and its cell starts at the icon.
    const bool firstColumn = x == kFirstX;
    LogItem node =
        Node(ITEM_LOGICAL_DRIVE, logicalIndex, LogicalDriveBitmap(c, logicalIndex), x, y, firstColumn ? x : x - 43);
    if (!firstColumn) node.connector[0] = LeftStub(x, y);
    node.title = Numbered("Log. Drive %d", l.number);
    node.name = std::string(l.record.name());
    node.number = l.number;
    // Filtered first, because the length of the vertical line depends on how many disks are really
    // drawn. Two valid disks at y = 20 give a line down to the row at 97.
    std::vector<int32_t> devices;
    for (int32_t d : l.members)
        if (Holds(c.devices, d)) devices.push_back(d);
    if (!devices.empty()) {
        node.connector[1] = RightStub(x, y);
        node.connector[2] = Vertical(x, y, y + kRow * int32_t(devices.size() - 1));
    }
    Append(node);
    int32_t used = 0;
    for (size_t i = 0; i < devices.size(); ++i) used += AddDeviceNode(devices[i], x + kColumn, y + kRow * int32_t(i));
    // Without disks no device node raises the build height, so the drive reserves one row itself;
    // otherwise the next drive would be drawn over it.
    if (devices.empty()) {
        used = kRow;
        m_buildHeight = std::max(m_buildHeight, y + kRow);
    }
    // Host drives of an array or RAID-1 drive are drawn once, by that drive's node.
    if (l.arrayIndex < 0 && l.mirrorIndex < 0 && !l.hostDriveIndices.empty())
        AddHostDriveNodes(logicalIndex, kFirstX, y);
    return used;
}

// Places a disk, the rightmost node of a branch. It is what extends the tree's width, and being
// passive it is skipped by hit testing and keyboard selection.
int32_t CLogDoc::AddDeviceNode(int32_t deviceIndex, int32_t x, int32_t y) {
    const model::CController& c = *SelectedController;
    const model::CDevice& d = c.devices[size_t(deviceIndex)];
    LogItem node =
        Node(ITEM_DEVICE, deviceIndex, d.params.removable() != 0 ? IDB_REMOVABLE_DISK : IDB_DISK, x, y, x - 43);
    node.passive = 1;
    node.connector[0] = LeftStub(x, y);
    node.title = DeviceTitle(c, d);
    node.name = DeviceName(d);
    // Packs the address into one number with channel, target and LUN in descending bytes: channel
    // 1, target 3, LUN 0 gives 0x10300. The masks keep a larger target or LUN from spilling into
    // the field above.
    node.number = (d.channel << 16) | ((d.targetId & 0xFF) << 8) | (d.lun & 0xFF);
    Append(node);
    m_buildHeight = std::max(m_buildHeight, y + kRow);
    m_buildWidth = std::max(m_buildWidth, x + kColumn);
    return kRow;
}

// Chooses the host drive list of the array first, then that of the RAID-1 drive, then the logical
// drive's own. More host drives than disks make the build height grow, which pushes the next drive
// further down.
int32_t CLogDoc::AddHostDriveNodes(int32_t logicalIndex, int32_t x, int32_t y) {
    const model::CController& c = *SelectedController;
    const model::CLogicalDrive& l = c.logicalDrives[size_t(logicalIndex)];
    const std::vector<int32_t>* list = &l.hostDriveIndices;
    if (Holds(c.arrayDrives, l.arrayIndex)) list = &c.arrayDrives[size_t(l.arrayIndex)].hostDrives;
    else if (Holds(c.mirrorDrives, l.mirrorIndex)) list = &c.mirrorDrives[size_t(l.mirrorIndex)].hostDrives;
    std::vector<int32_t> hosts;
    for (int32_t h : *list)
        if (Holds(c.hostDrives, h)) hosts.push_back(h);
    for (size_t i = 0; i < hosts.size(); ++i) {
        const model::CHostDrive& h = c.hostDrives[size_t(hosts[i])];
        const int32_t row = y + kRow * int32_t(i);
        LogItem node = Node(ITEM_HOST_DRIVE, hosts[i], HostDriveBitmap(h), x, row, x - 42);
        node.connector[1] = RightStub(x, row);
        // One vertical line, held by the first host drive, spans them all; with a single host
        // drive it shrinks to a point.
        if (i == 0) node.connector[2] = Vertical(x, row, y + kRow * int32_t(hosts.size() - 1));
        node.title = Numbered("Host Drive %d", h.number);
        node.name = std::string(h.entry.name());
        node.number = h.number;
        Append(node);
    }
    const int32_t below = y + kRow * int32_t(hosts.size());
    m_buildHeight = std::max(m_buildHeight, below);
    return below;
}

// Must run last: it appends the host drives that have no logical drive (index -1) and the "New
// Host Drive" entry, then fixes the final size of the tree. The entry is added even when no
// controller is selected.
void CLogDoc::AddTailNodes(int32_t y) {
    if (const model::CController* c = SelectedController) {
        for (size_t i = 0; i < c->hostDrives.size(); ++i) {
            const model::CHostDrive& h = c->hostDrives[i];
            if (h.logicalIndex != -1) continue;
            LogItem node = Node(ITEM_HOST_DRIVE, int32_t(i), IDB_LOG_HOST_CLUSTER_REMOTE, kFirstX, y, kFirstX - 42);
            node.title = Numbered("Host Drive %d", h.number);
            node.name = std::string(h.entry.name());
            node.number = h.number;
            Append(node);
            m_buildWidth = std::max(m_buildWidth, kDriveX);
            y += kRow;
            m_buildHeight = y;
        }
    }
    LogItem node = Node(ITEM_NEW_HOST_DRIVE, 0, IDB_LOG_NEW_HOST_DRIVE, kFirstX, y, kFirstX - 42);
    node.title = "New Host Drive";
    Append(node);
    m_buildHeight = y + 55;
    // The width so far counts full columns; taking off 42 ends it just past the last cell. A disk
    // at x = 254 made it 371, which becomes 329, one more than the cell's edge at 328.
    m_buildWidth = std::max(m_buildWidth, kDriveX) - 42;
}

// Compares the sizes first, so a changed layout is often found without comparing the nodes.
bool CLogDoc::BuildMatchesShown() const {
    return m_buildWidth == m_treeWidth && m_buildHeight == m_treeHeight && m_buildItems == m_items;
}

// Lays the tree out in the build members and replaces the shown one only if something differs, so
// a periodic refresh without changes neither flickers nor loses the selection.
void CLogDoc::BuildTree() {
    m_buildItems.SetSize(0);
    m_buildWidth = kFirstY;
    m_buildHeight = kFirstY;
    int32_t y = kFirstY;
    if (model::CController* c = SelectedController) {
        // Sized from the controller: a table of fixed size would be overrun by more drives.
        ProcessedMarks processed(c->logicalDrives.size(), 0);
        std::vector<uint8_t> arrayDrawn(c->arrayDrives.size(), 0), mirrorDrawn(c->mirrorDrives.size(), 0);
        for (size_t l = 0; l < processed.size(); ++l) {
            if (processed[l]) continue;
            const model::CLogicalDrive& drive = c->logicalDrives[l];
            // A component left out of its array's subtree does not draw the array again.
            if (Holds(c->arrayDrives, drive.arrayIndex)) {
                // std::exchange tests and sets the mark in one step, so an array is drawn at its
                // first component and skipped at later ones.
                if (!std::exchange(arrayDrawn[size_t(drive.arrayIndex)], 1))
                    AddArrayNode(drive.arrayIndex, processed, kDriveX, y);
            } else if (Holds(c->mirrorDrives, drive.mirrorIndex)) {
                if (!std::exchange(mirrorDrawn[size_t(drive.mirrorIndex)], 1))
                    AddRaid1Node(drive.mirrorIndex, processed, kDriveX, y);
            } else {
                AddLogicalNode(int32_t(l), processed, drive.hostDriveIndices.empty() ? kFirstX : kDriveX, y);
            }
            processed[l] = 1;
            // The next drive starts below the deepest branch so far, be it disks or host drives.
            y = m_buildHeight;
        }
    }
    AddTailNodes(y);
    if (BuildMatchesShown()) return;                     // nothing redrawn, the selection stays
    if (!m_items.SetSize(m_buildItems.Count())) return;  // the shown tree stays
    // Selection is an index into m_items and would point at some other node after the exchange.
    m_selected = -1;
    m_treeWidth = m_buildWidth;
    m_treeHeight = m_buildHeight;
    for (size_t i = 0; i < m_buildItems.Count(); ++i) m_items[i] = m_buildItems[i];
    // Comes last, since the views read the new sizes and nodes when they are notified.
    UpdateAllViews(nullptr, 0, nullptr);
}

}  // namespace guiconsole
