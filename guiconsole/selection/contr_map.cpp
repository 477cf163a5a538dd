/*
 * Turns a session and a selection into a flat list of placed icons with their connector lines.
 * Transports go down the first column; the selected one's hosts and the selected host's
 * controllers fill two further columns, all sharing one running y. A first child stands on its
 * parent's row, and each further item moves one row down. The selection is matched by address, so
 * its pointers must point into the session's own lists.
 */
#include "guiconsole/selection/contr_map.h"

namespace guiconsole {
namespace {

constexpr int kTop = 30;
constexpr int kTransportX = 30;
constexpr int kHostX = 162;
constexpr int kControllerX = 294;
constexpr int kTransportLine = 112;
constexpr int kHostLine = 244;
constexpr int kHalf = kMapIcon / 2;

ContrItem MakeItem(ContrItemKind kind, size_t index, int x, int y, UINT bitmap, bool current) {
    ContrItem item;
    item.kind = kind;
    item.index = static_cast<int32_t>(index);
    item.bitmap = static_cast<int32_t>(bitmap);
    item.current = current ? 1 : 0;
    item.icon = CRect{x, y, x + kMapIcon, y + kMapIcon};
    return item;
}

// Rows the selected transport's vertical connector spans below its own.
int TransportRows(const model::CTransport& t, const model::CHost* selectedHost) {
    // The line has to reach the last host, so controllers lengthen it only when another host
    // follows them. Three hosts with three controllers on the second give 3 + 2 = 5 rows; with the
    // third host selected it stays at 3.
    const size_t n = t.hosts.size();
    int extra = 0;
    for (size_t j = 0; j < n; ++j)
        if (&t.hosts[j] == selectedHost && t.hosts[j].controllers.size() >= 2 && j + 1 < n)
            extra = static_cast<int>(t.hosts[j].controllers.size()) - 1;
    return static_cast<int>(n) + extra;
}

// The hosts of the selected transport and the controllers of the selected host; y is the
// row of the last item appended.
void AppendHosts(ContrMap& map, const model::CTransport& t, const ContrSelection& s, int& y) {
    for (size_t j = 0; j < t.hosts.size(); ++j) {
        if (j > 0) y += kMapRow;
        const model::CHost& h = t.hosts[j];
        const bool answered = h.info.answered != 0;
        const bool selected = &h == s.host;
        ContrItem item = MakeItem(CONTR_HOST, j, kHostX, y, answered ? IDB_HOST : IDB_HOST_SILENT, selected);
        item.unreachable = answered ? 0 : 1;
        item.segments[2] = {kTransportLine, y + kHalf, kHostX, y + kHalf};
        const int m = static_cast<int>(h.controllers.size());
        if (selected && m > 0) {
            // Taking 61 off whole rows ends the line at the middle of the last one, as 16 - 77 =
            // -61. Three controllers from y 107 give 107 + 231 - 61 = 277, the middle of the icon
            // at 261.
            item.segments[0] = {kHostLine, y + kHalf, kHostLine, y + kMapRow * m - 61};
            item.segments[1] = {kHostX + kMapIcon, y + kHalf, kHostLine, y + kHalf};
        }
        map.items.push_back(item);
        if (!selected) continue;
        for (size_t k = 0; k < h.controllers.size(); ++k) {
            if (k > 0) y += kMapRow;
            ContrItem c =
                MakeItem(CONTR_CONTROLLER, k, kControllerX, y, IDB_CONTROLLER, &h.controllers[k] == s.controller);
            c.segments[0] = {kHostLine, y + kHalf, kControllerX, y + kHalf};
            map.items.push_back(c);
        }
    }
}

}  // namespace

ContrMap BuildContrMap(const model::CSession& session, const ContrSelection& s) {
    ContrMap map;
    // Keeps the default size, whose height of 84 equals that of a single row, 30 + 54.
    if (session.transports.empty()) return map;
    int y = kTop;
    for (size_t i = 0; i < session.transports.size(); ++i) {
        if (i > 0) y += kMapRow;
        const model::CTransport& t = session.transports[i];
        const bool selected = &t == s.transport;
        ContrItem item = MakeItem(CONTR_TRANSPORT, i, kTransportX, y, IDB_TRANSPORT, selected);
        if (selected && !t.hosts.empty()) {
            item.segments[0] = {kTransportLine, y + kHalf, kTransportLine, y + kMapRow * TransportRows(t, s.host) - 61};
            item.segments[1] = {kTransportX + kMapIcon, y + kHalf, kTransportLine, y + kHalf};
        }
        map.items.push_back(item);
        // Leaves y on the last row used, so the next transport lands below the subtree.
        if (selected) AppendHosts(map, t, s, y);
    }
    map.height = y + 54;
    return map;
}

}  // namespace guiconsole
