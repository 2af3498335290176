/*
 * Builds tagged blocks in memory from a pair count and float values, then reads them through a
 * stream into a pair list, with counts the data can back and counts it cannot.
 */
#include "core/base/pair_list.h"
#include "core/base/tagged_stream.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The count is stored at byte 8 apart from the values, which start at byte 12, so a block can
// claim more pairs than it holds.
std::vector<uint8_t> Block(int32_t count, std::vector<float> values) {
    std::vector<uint8_t> block = {'T', 'V', 'N', 'P', 'R', 'S', 0, 1};
    block.resize(12 + values.size() * 4);
    memcpy(block.data() + 8, &count, 4);
    if (!values.empty()) memcpy(block.data() + 12, values.data(), values.size() * 4);
    return block;
}

} // namespace

TEST(PairList, ReadsThePairs) {
    std::vector<uint8_t> block = Block(2, {1.0f, 2.0f, -3.0f, 4.5f});
    TaggedStream s;
    int version;
    OpenTaggedMemory(s, block.data(), block.size(), version);
    PairList list;
    ASSERT_TRUE(list.ReadPairList(s, version));
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(list.pairs[1].first, -3.0f);
    EXPECT_EQ(list.pairs[1].second, 4.5f);
    EXPECT_FALSE(s.overrun);
}

TEST(PairList, EmptyAndBadCounts) {
    struct Case {
        int32_t count;
        size_t floats;
        bool ok;
    };
    // Count 3 needs 24 bytes, but four floats give 16. 0x20000000 pairs of 8 bytes make 2^32,
    // which wraps to 0 in 32 bits and would pass a size check done there.
    const Case cases[] = {
        {0, 0, true}, {-1, 0, false}, {3, 4, false}, {0x7FFFFFFF, 8, false}, {0x20000000, 0, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> block = Block(c.count, std::vector<float>(c.floats, 1.0f));
        TaggedStream s;
        int version;
        OpenTaggedMemory(s, block.data(), block.size(), version);
        PairList list;
        EXPECT_EQ(list.ReadPairList(s, version), c.ok) << c.count;
        EXPECT_EQ(list.count, 0);
        EXPECT_TRUE(list.pairs.empty());
        if (c.ok) {
            EXPECT_EQ(TaggedRemaining(s), 0u);
        }
    }
}
