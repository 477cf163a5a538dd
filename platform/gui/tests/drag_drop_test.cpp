/*
 * Tests drag and drop from both ends: a COleDataSource that offers an 8-byte record, and a view
 * that accepts or refuses it. In the first drag test a DragHook stands in for the user's mouse and
 * passes the source's data to the view; in the second, DeliverDrop sends the drop through Qt's
 * events without a source. In both, the view has to be created and registered with a
 * COleDropTarget before a drop can reach it. The format name "DropData" ties source and view
 * together.
 */
#include "platform/gui/drag_drop.h"

#include <gtest/gtest.h>

#include "platform/gui/tests/framework_fixture.h"

namespace guitest::fixture {
namespace {

constexpr uint32_t kLogicalDrive = 5;
constexpr uint32_t kDevice = 4;

// Builds two 32-bit numbers, kind then index, lowest byte first. Record(5, 3) gives 5 0 0 0 3 0 0
// 0. The shifts make the order the same on any host.
std::vector<uint8_t> Record(uint32_t kind, uint32_t index) {
    std::vector<uint8_t> r(8);
    for (int i = 0; i < 4; ++i) {
        r[size_t(i)] = uint8_t(kind >> (8 * i));
        r[size_t(4 + i)] = uint8_t(index >> (8 * i));
    }
    return r;
}

// A view that takes logical drives as a link and refuses everything else.
class TargetView : public CView {
public:
    unsigned OnDragOver(COleDataObject* data, unsigned, CPoint) override {
        const auto r = data->GetData(RegisterClipboardFormat("DropData"));
        // The size is tested before the first byte is read. Only the lowest byte of the kind is
        // compared, which is enough for the small kinds used here.
        return r && r->size() == 8 && (*r)[0] == kLogicalDrive ? DROPEFFECT_LINK : DROPEFFECT_NONE;
    }
    void OnDragLeave() override { ++leaves; }
    BOOL OnDrop(COleDataObject* data, unsigned effect, CPoint point) override {
        // Keeps a copy of the bytes, because the test looks at them after the drag is over.
        dropped = data->GetData(RegisterClipboardFormat("DropData")).value_or(std::vector<uint8_t>{});
        dropEffect = effect;
        dropPoint = point;
        return TRUE;
    }
    std::vector<uint8_t> dropped;
    unsigned dropEffect = 0;
    CPoint dropPoint;
    int leaves = 0;
};

TEST(ClipboardFormatTest, NamesGiveStableNumbersAndPrivateMimeTypes) {
    const UINT a = RegisterClipboardFormat("DropData");
    // Registered formats start at 0xC000, as on Windows, clear of the predefined ones. The same
    // name gives the same number again, so source and target can register it separately.
    EXPECT_GE(a, 0xC000u);
    EXPECT_EQ(RegisterClipboardFormat("DropData"), a);
    EXPECT_NE(RegisterClipboardFormat("Other"), a);
    EXPECT_EQ(MimeTypeOfFormat(a), "application/x-raidsuite-DropData");
    EXPECT_EQ(MimeTypeOfFormat(5), "");
    // An empty name gets 0, which is no valid format.
    EXPECT_EQ(RegisterClipboardFormat(""), 0u);
}

TEST_F(FrameworkTest, ADragOffersItsRecordAndTheHookDropsItOnAView) {
    ASSERT_TRUE(Frame().SendCommand(kOpenCommand));
    CMDIChildWnd* frame = Frame().Children().front();
    auto* target = new TargetView();  // deleted with its window
    ASSERT_TRUE(target->Create(frame));
    COleDropTarget dropTarget;
    ASSERT_TRUE(dropTarget.Register(target));

    const UINT format = RegisterClipboardFormat("DropData");
    // The hook is called from within DoDragDrop, and the effect it returns becomes the result of
    // that call. It goes on answering the later drags in this test.
    DragHook hook([&](const DragHook::Drag& drag) {
        return DragHook::DropOn(*target, drag.data, drag.allowed, {7, 9});
    });
    COleDataSource source;
    source.CacheData(format, Record(kLogicalDrive, 3));
    const CRect start{100, 100, 132, 132};
    EXPECT_EQ(source.DoDragDrop(DROPEFFECT_LINK, &start), DROPEFFECT_LINK);
    ASSERT_EQ(hook.Drags().size(), 1u);
    EXPECT_EQ(hook.Drags()[0].startRect, start);
    EXPECT_EQ(hook.Drags()[0].allowed, DROPEFFECT_LINK);
    EXPECT_EQ(target->dropped, Record(kLogicalDrive, 3));
    EXPECT_EQ(target->dropEffect, DROPEFFECT_LINK);
    EXPECT_EQ(target->dropPoint, (CPoint{7, 9}));

    // Refused kinds and effects: no drop, the target sees the drag leave.
    target->dropped.clear();
    // The two refusals differ: here the view rejects the kind, while the second drag offers a
    // drive but allows only a copy, which the view's link does not match. Each ends with one
    // OnDragLeave, hence the count of 2.
    COleDataSource device;
    device.CacheData(format, Record(kDevice, 0));
    EXPECT_EQ(device.DoDragDrop(DROPEFFECT_LINK, &start), DROPEFFECT_NONE);
    EXPECT_EQ(source.DoDragDrop(DROPEFFECT_COPY, &start), DROPEFFECT_NONE);
    EXPECT_TRUE(target->dropped.empty());
    EXPECT_EQ(target->leaves, 2);
    target->DestroyWindow();
}

TEST_F(FrameworkTest, DropsArriveThroughQtsDragEvents) {
    ASSERT_TRUE(Frame().SendCommand(kOpenCommand));
    CMDIChildWnd* frame = Frame().Children().front();
    auto* target = new TargetView();
    ASSERT_TRUE(target->Create(frame));
    // Gives the view an area that holds the drop point 20, 30.
    target->MoveWindow({0, 0, 200, 200});
    COleDropTarget dropTarget;
    ASSERT_TRUE(dropTarget.Register(target));
    const UINT format = RegisterClipboardFormat("DropData");

    EXPECT_EQ(DeliverDrop(*target, {{format, Record(kLogicalDrive, 2)}}, DROPEFFECT_LINK, {20, 30}), DROPEFFECT_LINK);
    EXPECT_EQ(target->dropped, Record(kLogicalDrive, 2));
    EXPECT_EQ(target->dropPoint, (CPoint{20, 30}));
    target->dropped.clear();
    EXPECT_EQ(DeliverDrop(*target, {{format, Record(kDevice, 2)}}, DROPEFFECT_LINK, {20, 30}), DROPEFFECT_NONE);
    // The bytes are those of a drive, but under another format name, so the view's GetData finds
    // nothing and it refuses.
    EXPECT_EQ(
        DeliverDrop(*target, {{RegisterClipboardFormat("Other"), Record(kLogicalDrive, 2)}}, DROPEFFECT_LINK, {20, 30}),
        DROPEFFECT_NONE);
    EXPECT_TRUE(target->dropped.empty());
    target->DestroyWindow();
}

}  // namespace
}  // namespace guitest::fixture
