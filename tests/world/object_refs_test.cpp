/*
 * Checks lists of object references as they are read from a stream, edited and reversed. Small
 * helpers build a list from bare indices and reduce it back to them, so the edit tests compare
 * order as well as content, while the bits are checked apart.
 */
#include "world_fixture.h"

namespace {

std::vector<int> Indices(const ObjectRefList& l) {
    std::vector<int> out;
    for (const ObjectRef& e : l.entries) out.push_back(e.index);
    return out;
}

ObjectRefList List(std::initializer_list<int> indices) {
    ObjectRefList l;
    for (int i : indices) l.entries.push_back({int16_t(i), 0x11, 0});
    return l;
}

TEST(ObjectRefsTest, ReadingTakesTheCountAndItsEntries) {
    // Eight zero bytes fill the header's place. Of the 17 that follow, the empty list takes 4 and
    // leaves 13; the final 9 belongs to no entry.
    std::vector<uint8_t> data(8);
    for (uint8_t b : {0, 0, 0, 0, 2, 0, 0, 0, 7, 0, 0x81, 0, 0xFF, 0x7F, 3, 0, 9})
        data.push_back(b);
    TaggedStream s;
    int ignored;
    OpenTaggedMemory(s, data.data(), data.size(), ignored);
    ObjectRefList empty, two;
    ASSERT_TRUE(ReadObjectRefs(empty, s));
    EXPECT_TRUE(empty.entries.empty());
    EXPECT_EQ(TaggedRemaining(s), 13u);
    ASSERT_TRUE(ReadObjectRefs(two, s));
    EXPECT_EQ(Indices(two), (std::vector<int>{7, 0x7FFF}));
    EXPECT_EQ(two.entries[0].bits, 0x81);
    // A count beyond the data, and a negative count, are refused.
    for (int32_t count : {2, -1}) {
        std::vector<uint8_t> bad(8);
        for (int i = 0; i < 4; ++i) bad.push_back(uint8_t(count >> (8 * i)));
        // A count of 2 needs 8 bytes of entries and only 4 follow.
        for (int i = 0; i < 4; ++i) bad.push_back(0);
        OpenTaggedMemory(s, bad.data(), bad.size(), ignored);
        ObjectRefList l;
        EXPECT_FALSE(ReadObjectRefs(l, s)) << count;
    }
}

TEST(ObjectRefsTest, EditsKeepTheListsRight) {
    ObjectRefList l;
    AddObjectRef(l, 4);
    EXPECT_TRUE(l.entries.empty()); // an empty list stays empty
    l = List({1});
    AddObjectRef(l, 4);
    ASSERT_EQ(Indices(l), (std::vector<int>{1, 4}));
    EXPECT_EQ(l.entries[1].bits, 0xFF);

    l = List({5});
    RemoveObjectRef(l, 5);
    EXPECT_TRUE(l.entries.empty());
    // Removing the last entry also gives back the storage.
    EXPECT_EQ(l.entries.capacity(), 0u);
    l = List({1, 2});
    RemoveObjectRef(l, 9);
    EXPECT_EQ(Indices(l), (std::vector<int>{1, 2}));
    // Both 3s go, and the rest comes back as 2, 1: removal does not keep the order.
    l = List({3, 1, 3, 2});
    RemoveObjectRef(l, 3);
    EXPECT_EQ(Indices(l), (std::vector<int>{2, 1}));

    l = List({3, 7, 9});
    SwapObjectRefs(l, 3, 7);
    EXPECT_EQ(Indices(l), (std::vector<int>{7, 3, 9}));
}

TEST(ObjectRefsTest, ReversingMirrorsTheBands) {
    // The eight bits are read backwards: 0x26 is 00100110 and becomes 01100100, which is 0x64.
    const std::pair<int, int> cases[] = {{0x01, 0x80}, {0xF0, 0x0F}, {0xFF, 0xFF}, {0x26, 0x64}};
    for (auto [in, out] : cases) {
        ObjectRefList l;
        l.entries = {{0, uint8_t(in), 0}};
        ReverseObjectRefFlags(l);
        EXPECT_EQ(l.entries[0].bits, out) << in;
        ReverseObjectRefFlags(l);
        EXPECT_EQ(l.entries[0].bits, in);
    }
}

} // namespace
