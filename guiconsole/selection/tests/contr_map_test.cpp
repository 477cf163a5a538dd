/*
 * Checks the map's layout without a window, by building sessions in memory and comparing icon
 * rows, connector ends and total size with worked-out numbers. Fill makes the lists, and each test
 * then selects objects by pointers into them.
 */
#include <gtest/gtest.h>

#include "guiconsole/selection/contr_map.h"

namespace guiconsole {
namespace {

// A session of made-up objects: BuildContrMap only reads the lists and the selection.
void Fill(model::CSession& s, size_t transports, size_t hosts, size_t controllersOfEach) {
    // Lists must be complete before a test takes pointers into them, because growing a vector can
    // move its elements. The third host of each transport is made one that did not answer.
    for (size_t i = 0; i < transports; ++i) {
        model::CTransport& t = s.transports.emplace_back("T" + std::to_string(i), int32_t(i));
        for (size_t j = 0; j < hosts; ++j) {
            model::CHost& h = t.hosts.emplace_back("H" + std::to_string(j), int32_t(i), 1, 1, j != 2 ? 1 : 0);
            for (size_t k = 0; k < controllersOfEach; ++k) h.controllers.emplace_back(int32_t(k), 1, h.info);
        }
    }
}

// Tops of the icons of one kind, in map order, so a comparison checks their order as well as their
// places.
std::vector<int> Rows(const ContrMap& map, ContrItemKind kind) {
    std::vector<int> ys;
    for (const ContrItem& i : map.items)
        if (i.kind == kind) ys.push_back(i.icon.top);
    return ys;
}

TEST(ContrMap, NoTransportGivesTheEmptyWindow) {
    const model::CSession s;
    const ContrMap map = BuildContrMap(s, {});
    EXPECT_TRUE(map.items.empty());
    EXPECT_EQ(map.width, 376);
    EXPECT_EQ(map.height, 84);
}

// The first controller shares its host's row at 107 and the other two take 184 and 261, which
// pushes the third host to 338. The height is then 338 + 54 = 392.
TEST(ContrMap, TheSecondOfThreeHostsWithThreeControllers) {
    model::CSession s;
    Fill(s, 1, 3, 3);
    model::CTransport& t = s.transports[0];
    const ContrMap map = BuildContrMap(s, {&t, &t.hosts[1], &t.hosts[1].controllers[2]});
    EXPECT_EQ(Rows(map, CONTR_TRANSPORT), (std::vector<int>{30}));
    EXPECT_EQ(Rows(map, CONTR_HOST), (std::vector<int>{30, 107, 338}));
    EXPECT_EQ(Rows(map, CONTR_CONTROLLER), (std::vector<int>{107, 184, 261}));
    EXPECT_EQ(map.height, 392);
    EXPECT_EQ(map.width, 376);
    ASSERT_EQ(map.items.size(), 7u);
    const ContrItem& transport = map.items[0];
    // The line ends at the middle of the third host's icon, 338 + 16 = 354.
    EXPECT_EQ(transport.segments[0], (ContrSegment{112, 46, 112, 354}));
    EXPECT_EQ(transport.segments[1], (ContrSegment{62, 46, 112, 46}));
    EXPECT_TRUE(transport.segments[2].IsEmpty());
    EXPECT_EQ(transport.current, 1);
    const ContrItem& host = map.items[2];
    EXPECT_EQ(host.kind, CONTR_HOST);
    EXPECT_EQ(host.index, 1);
    EXPECT_EQ(host.current, 1);
    EXPECT_EQ(host.icon, (CRect{162, 107, 194, 139}));
    EXPECT_EQ(host.segments[0], (ContrSegment{244, 123, 244, 277}));
    EXPECT_EQ(host.segments[1], (ContrSegment{194, 123, 244, 123}));
    EXPECT_EQ(host.segments[2], (ContrSegment{112, 123, 162, 123}));
    // Controllers hang from the host's line; the third is the selected one.
    for (int k = 0; k < 3; ++k) {
        // Controllers directly follow their host in the list: the transport is item 0, the first
        // two hosts are 1 and 2, the controllers 3 to 5 and the last host 6.
        const ContrItem& c = map.items[size_t(3 + k)];
        EXPECT_EQ(c.kind, CONTR_CONTROLLER);
        EXPECT_EQ(c.bitmap, int(IDB_CONTROLLER));
        EXPECT_EQ(c.current, k == 2 ? 1 : 0);
        EXPECT_EQ(c.segments[0], (ContrSegment{244, c.icon.top + 16, 294, c.icon.top + 16}));
    }
    // The third host did not answer: drawn silent and not reachable.
    EXPECT_EQ(map.items[6].bitmap, int(IDB_HOST_SILENT));
    EXPECT_EQ(map.items[6].unreachable, 1);
    EXPECT_EQ(map.items[1].bitmap, int(IDB_HOST));
    EXPECT_EQ(map.items[1].unreachable, 0);
}

struct MapCase {
    const char* name;
    size_t transports, hosts, controllers;
    int selectTransport, selectHost;  // -1: none
    int height;
    int transportLineEnd;  // 0: no connector
};

TEST(ContrMap, Layouts) {
    // Expected values are written as sums that show the rows. With the last of three hosts
    // selected, its controllers reach 30 + 4 * 77 = 338, yet the transport's line stops at 30 + 3
    // * 77 - 61 = 200, the middle of that host's icon at 184.
    const MapCase cases[] = {
        {"two transports, none selected", 2, 3, 3, -1, -1, 107 + 54, 0},
        {"second transport, no host selected", 2, 3, 3, 1, -1, 107 + 2 * 77 + 54, 107 + 3 * 77 - 61},
        {"transport without hosts", 2, 0, 0, 0, -1, 107 + 54, 0},
        {"last host selected: no extra rows", 1, 3, 3, 0, 2, 30 + 4 * 77 + 54, 30 + 3 * 77 - 61},
        {"host of one controller", 1, 3, 1, 0, 1, 30 + 2 * 77 + 54, 30 + 3 * 77 - 61},
        {"host without controllers", 1, 2, 0, 0, 0, 30 + 77 + 54, 30 + 2 * 77 - 61},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.name);
        model::CSession s;
        Fill(s, c.transports, c.hosts, c.controllers);
        ContrSelection sel;
        if (c.selectTransport >= 0) sel.transport = &s.transports[size_t(c.selectTransport)];
        // Goes through the selected transport, so a case that names a host must name a transport
        // too.
        if (c.selectHost >= 0) sel.host = &sel.transport->hosts[size_t(c.selectHost)];
        const ContrMap map = BuildContrMap(s, sel);
        EXPECT_EQ(map.height, c.height);
        const ContrItem* selected = nullptr;
        for (const ContrItem& i : map.items)
            if (i.kind == CONTR_TRANSPORT && i.current) selected = &i;
        // Zero covers two situations: no transport is selected, or the selected one has no hosts
        // and so draws no line.
        if (c.transportLineEnd == 0) {
            if (selected) {
                EXPECT_TRUE(selected->segments[0].IsEmpty());
            }
        } else {
            // Stops the case here if no transport is marked current, as the next check reads
            // through the pointer.
            ASSERT_NE(selected, nullptr);
            EXPECT_EQ(selected->segments[0].y2, c.transportLineEnd);
        }
    }
}

}  // namespace
}  // namespace guiconsole
