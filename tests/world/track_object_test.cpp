/*
 * Checks how track objects and their light data are read from tagged streams and written back.
 * Hand-made records start with the filler header from Bytes, take their 32-bit fields from
 * Append32 and are parsed from memory, for objects through ReadFrom. The round trip test goes the
 * other way: it writes live objects, reads them back and compares a second writing with the first.
 * Objects the reader returns belong to the test, which destroys them.
 */
#include "world_fixture.h"

#include <cstring>

namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> out(8); // the stream header is not looked at
    for (int v : values) out.push_back(uint8_t(v));
    return out;
}

// The low byte goes first whatever the host's byte order: 65536 becomes 0, 0, 1, 0.
void Append32(std::vector<uint8_t>& out, int32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Gives null or an object the caller must destroy; `left` receives the number of bytes not
// consumed.
TrackObject* ReadFrom(const std::vector<uint8_t>& data, int version, size_t* left = nullptr) {
    TaggedStream s;
    int ignored;
    OpenTaggedMemory(s, data.data(), data.size(), ignored);
    TrackObject* o = ReadTrackObject(s, {version, 0, "UO"});
    if (left) *left = TaggedRemaining(s);
    return o;
}

TEST(TrackObjectTest, HeaderGivesTheConfigurationMaskAndObstacleRadius) {
    // In version 251 the second byte is the radius, and 0x80 in the first announces a four-byte
    // mask: 4 becomes 0x00010005, as bits 0 and 16 are added. In version 250 the second byte holds
    // configuration bits, which bits 0 and 1 of the first byte apply to the low and high half:
    // 0x03 with 0x06 gives 0x00070007. There 0x80 announces four bytes whose first is the radius,
    // 33.
    struct Case {
        int version;
        std::vector<int> header; ///< after the type code
        uint32_t mask;
        int obstacle;
    } cases[] = {
        {251, {0, 7, 0}, 0xFFFFFFFF, 7},       {251, {0x80, 0, 0, 4, 0, 0, 0}, 0x00010005, 0},
        {250, {0x03, 0x06, 0}, 0x00070007, 0}, {250, {0x01, 0x06, 0}, 0x00010007, 0},
        {250, {0x00, 0x06, 0}, 0x00010001, 0}, {250, {0x80, 0, 0, 33, 1, 2, 3}, 0x00010001, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        std::vector<uint8_t> data = Bytes({ObjectPerson});
        for (int b : c.header) data.push_back(uint8_t(b));
        Append32(data, 65536);  // x
        Append32(data, -65536); // y
        Append32(data, 9);      // person flags
        Append32(data, 0);      // heading
        Append32(data, 0);      // height
        // Starts nonzero so that the 0 expected below must come from the read.
        size_t left = 99;
        TrackObject* o = ReadFrom(data, c.version, &left);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->configMask, c.mask);
        EXPECT_EQ(o->obstacleRadius, c.obstacle);
        EXPECT_EQ(o->x, 65536);
        EXPECT_EQ(o->y, -65536);
        EXPECT_EQ(static_cast<PersonObject*>(o)->personFlags, 9);
        EXPECT_EQ(left, 0u);
        DestroyTrackObject(o);
    }
}

TEST(TrackObjectTest, UnknownTypeCodesAndShortRecordsGiveNoObject) {
    for (int type : {0, 3, 12, 16, 255}) {
        std::vector<uint8_t> data = Bytes({type, 0, 0, 0});
        for (int i = 0; i < 64; ++i) data.push_back(0);
        EXPECT_EQ(ReadFrom(data, 251), nullptr) << type;
    }
    // A placed object cut short, and one naming a duplicator the world lacks.
    std::vector<uint8_t> placed = Bytes({ObjectPlaced, 0, 0, 0});
    // Position and 20 more bytes leave the record four short; the four zeros pushed below complete
    // it.
    for (int i = 0; i < 8 + 20; ++i) placed.push_back(0);
    EXPECT_EQ(ReadFrom(placed, 251), nullptr);
    placed.push_back(0);
    placed.push_back(0);
    placed.push_back(0);
    placed.push_back(0);
    TrackObject* o = ReadFrom(placed, 251);
    EXPECT_EQ(o, nullptr); // duplicator 0 of a world without duplicators
}

// Every type written and read back writes the same bytes again; a surface has
// no position pair and an edge with equal curve bytes carries two ints more.
TEST(TrackObjectTest, EveryTypeReadsBackWhatWasWritten) {
    std::vector<TrackObject*> objects = OneOfEachType();
    std::vector<int> types;
    for (TrackObject* o : objects) {
        SCOPED_TRACE(o->TypeCode());
        types.push_back(o->TypeCode());
        TaggedStream out;
        std::vector<uint8_t> first =
            WriteToMemory([&](TaggedStream& s) { WriteTrackObject(o, s); });
        // WriteToMemory's bytes carry no stream header, so eight filler bytes go in front.
        std::vector<uint8_t> data(8);
        data.insert(data.end(), first.begin(), first.end());
        size_t left = 99;
        TaggedStream s;
        int ignored;
        OpenTaggedMemory(s, data.data(), data.size(), ignored);
        TrackObject* back = ReadTrackObject(s, {251, 1, "UO"});
        left = TaggedRemaining(s);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(left, 0u);
        EXPECT_EQ(back->TypeCode(), o->TypeCode());
        // A mask other than all ones comes back with bits 0 and 16 set, so 2 would return as
        // 0x00010003.
        EXPECT_EQ(back->configMask, o->configMask | (o->configMask != 0xFFFFFFFF ? 0x10001 : 0));
        EXPECT_EQ(back->obstacleRadius, o->obstacleRadius);
        std::vector<uint8_t> second =
            WriteToMemory([&](TaggedStream& t) { WriteTrackObject(back, t); });
        EXPECT_EQ(second, first);
        DestroyTrackObject(back);
        DestroyTrackObject(o);
    }
    // Fails if OneOfEachType leaves out a type code, which the loop above would not notice.
    std::sort(types.begin(), types.end());
    types.erase(std::unique(types.begin(), types.end()), types.end());
    EXPECT_EQ(types, (std::vector<int>{4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15}));
}

TEST(TrackObjectTest, LightDataKeepsOnlyWhatHoldsValues) {
    struct Case {
        // With bit 0 set in the first word, twelve lists follow, three for each of four levels,
        // each a count and then its values. The last word is a float; 0x3F800000 is 1.0.
        std::vector<int32_t> words;
        int32_t flags;
        size_t levels;
        size_t wordsLeft;
    } cases[] = {
        {{0, 0x3F800000}, 0, 0, 0},
        // bit 0 with every list empty: flags 0, no levels
        {{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x3F800000}, 0, 0, 0},
        // level 0 list A of one value, level 1 list B of one (read, not kept)
        {{1, 1, 7, 0, 0, 0, 1, 8, 0, 0, 0, 0, 0, 0, 0, 0x3F800000}, 3, 4, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> data(8);
        for (int32_t w : c.words) Append32(data, w);
        TaggedStream s;
        int ignored;
        OpenTaggedMemory(s, data.data(), data.size(), ignored);
        ModelLightEntry e;
        ASSERT_TRUE(ReadObjectLightData(e, s));
        // The flags are worked out from the lists, not copied: an input of 1 gives 0 when all are
        // empty and 3 in the last case.
        EXPECT_EQ(e.flags, c.flags);
        EXPECT_EQ(e.levels.size(), c.levels);
        EXPECT_FLOAT_EQ(e.value, 1.0f);
        EXPECT_EQ(TaggedRemaining(s), c.wordsLeft);
        if (c.levels) {
            EXPECT_EQ(e.levels[0].a, std::vector<uint32_t>{7});
            EXPECT_TRUE(e.levels[1].b.empty());
        }
    }
    // A list longer than the data is refused.
    std::vector<uint8_t> data(8);
    for (int32_t w : {1, 1000000}) Append32(data, w);
    TaggedStream s;
    int ignored;
    OpenTaggedMemory(s, data.data(), data.size(), ignored);
    ModelLightEntry e;
    EXPECT_FALSE(ReadObjectLightData(e, s));
}

} // namespace
