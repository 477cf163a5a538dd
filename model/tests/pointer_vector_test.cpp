#include "model/pointer_vector.h"

#include <gtest/gtest.h>

#include <vector>

namespace model {
namespace {

TEST(PointerVectorTest, InsertsAnywhereFromTheStartToTheEndAndGrowsByItsStep) {
    int a = 1, b = 2, c = 3, d = 4;
    PointerVector<int> v;
    v.growthStep = 3;
    EXPECT_TRUE(InsertPointer(v, &a, 0));
    EXPECT_EQ(v.items.capacity(), 3u);
    EXPECT_TRUE(InsertPointer(v, &c, 1));  // at the end
    EXPECT_TRUE(InsertPointer(v, &b, 1));  // in the middle
    EXPECT_EQ(v.items.capacity(), 3u);
    EXPECT_TRUE(InsertPointer(v, &d, 0));  // at the start of a full vector
    EXPECT_EQ(v.items.capacity(), 6u);
    EXPECT_EQ(v.items, (std::vector<int*>{&d, &a, &b, &c}));
}

TEST(PointerVectorTest, PositionsOutsideTheVectorChangeNothing) {
    int a = 1;
    PointerVector<int> v;
    v.growthStep = 0;  // still grows by one
    for (int32_t position : {-1, 1, 100}) EXPECT_FALSE(InsertPointer(v, &a, position)) << position;
    EXPECT_TRUE(v.items.empty());
    EXPECT_TRUE(InsertPointer(v, &a, 0));
    EXPECT_FALSE(InsertPointer(v, &a, 2));
    EXPECT_EQ(v.items.size(), 1u);
}

}  // namespace
}  // namespace model
