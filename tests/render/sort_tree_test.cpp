/*
 * Checks the draw-order tree: nodes are taken from one fixed pool, either with a depth key or
 * unsorted, and a visit then yields them in drawing order. The tree is global, so each test that
 * fills it calls InitRenderSortTree first to drop the nodes of the test before. The last test
 * covers the matrix product instead.
 */
#include "render/sort_tree.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int32_t> VisitedKeys() {
    std::vector<int32_t> keys;
    // The callback captures nothing; the vector reaches it through the void pointer.
    VisitSortTree(
        [](SortNode& n, void* out) { static_cast<std::vector<int32_t>*>(out)->push_back(n.key); },
        &keys);
    return keys;
}

std::vector<intptr_t> VisitedObjects() {
    std::vector<intptr_t> objects;
    VisitSortTree(
        [](SortNode& n, void* out) {
            static_cast<std::vector<intptr_t>*>(out)->push_back(
                reinterpret_cast<intptr_t>(n.object));
        },
        &objects);
    return objects;
}

// The bucket is the key's top byte held to 0..15: 0x7FFFFFFF would give 127 and becomes 15, and
// negative keys go to 0.
TEST(SortTree, KeysFallIntoSixteenBuckets) {
    struct Case {
        int32_t key;
        int bucket;
    } cases[] = {{0x00FFFFFF, 0},  {0x01000000, 1},  {-5, 0},       {0x0F000000, 15},
                 {0x0EFFFFFF, 14}, {0x7FFFFFFF, 15}, {INT32_MIN, 0}};
    for (const Case& c : cases) EXPECT_EQ(SortBucket(c.key), c.bucket) << c.key;
}

TEST(SortTree, VisitsUnsortedFirstThenFarthestFirst) {
    InitRenderSortTree();
    EXPECT_TRUE(VisitedKeys().empty());
    for (int32_t key : {5, 9, 7, 0x03000000, -2, 0x7FFFFFFF}) DepthSortInsert(key);
    // Taken last but visited first, and it shows up with key 0.
    TakeUnsortedNode();
    EXPECT_EQ(VisitedKeys(), (std::vector<int32_t>{0, 0x7FFFFFFF, 0x03000000, 9, 7, 5, -2}));
}

TEST(SortTree, EqualKeysKeepTheirInsertionOrder) {
    InitRenderSortTree();
    for (intptr_t i = 1; i <= 4; ++i) {
        SortNode* node = DepthSortInsert(i == 3 ? 8 : 7);
        ASSERT_NE(node, nullptr);
        // The pointers are only labels for the order of insertion and are not followed.
        node->object = reinterpret_cast<const void*>(i);
    }
    for (intptr_t i = 5; i <= 6; ++i) TakeUnsortedNode()->object = reinterpret_cast<const void*>(i);
    EXPECT_EQ(VisitedObjects(), (std::vector<intptr_t>{5, 6, 3, 1, 2, 4}));
}

TEST(SortTree, The641stRequestIsRefusedUntilTheNextReset) {
    InitRenderSortTree();
    // Both kinds of request draw on the same pool, so 320 of each use it up and then both get
    // null.
    for (int i = 0; i < kSortPoolSize; ++i) {
        SortNode* node = i % 2 ? DepthSortInsert(7) : TakeUnsortedNode();
        ASSERT_NE(node, nullptr) << i;
    }
    EXPECT_EQ(SortNodesUsed(), kSortPoolSize);
    EXPECT_EQ(DepthSortInsert(1), nullptr);
    EXPECT_EQ(TakeUnsortedNode(), nullptr);
    EXPECT_EQ(VisitedKeys().size(), size_t(kSortPoolSize)); // a chain 320 deep visits fine

    // Reused nodes start without the children of the last draw.
    InitRenderSortTree();
    SortNode* node = DepthSortInsert(3);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->left, nullptr);
    EXPECT_EQ(node->right, nullptr);
    EXPECT_EQ(VisitedKeys(), (std::vector<int32_t>{3}));
}

TEST(SortTree, MatrixTimesVectorTakesRows) {
    Matrix3 m = {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}};
    // By rows the first result is 1 - 3 = -2; by columns it would be 1 - 7 = -6.
    Vec3 v = Mat3MulVec(m, {1, 0, -1});
    EXPECT_FLOAT_EQ(v.x, -2);
    EXPECT_FLOAT_EQ(v.y, -2);
    EXPECT_FLOAT_EQ(v.z, -2);
}

} // namespace
