// The packet writer and reader: every field little-endian and back, and a
// field that does not fit marks the packet overflowed instead of running past
// it.
#include "core/base/packet.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

namespace {

TEST(Packet, FieldsGoOutLittleEndianAndComeBackWhole) {
    uint8_t data[32];
    PacketWriter out(data);
    out.U8(0xAB);
    out.U16(0x1234);
    out.U32(0xDEADBEEF);
    out.S16(-2);
    out.S32(-65536);
    out.F32(-1.5f);
    out.Text("Harnwick", 6);
    out.Zeros(2);
    ASSERT_FALSE(out.Overflowed());
    ASSERT_EQ(out.Length(), 1u + 2 + 4 + 2 + 4 + 4 + 6 + 2);
    const uint8_t head[] = {0xAB, 0x34, 0x12, 0xEF, 0xBE, 0xAD, 0xDE, 0xFE, 0xFF};
    EXPECT_EQ(std::memcmp(data, head, sizeof head), 0);

    PacketReader in(data, out.Length());
    EXPECT_EQ(in.U8(), 0xAB);
    EXPECT_EQ(in.U16(), 0x1234);
    EXPECT_EQ(in.U32(), 0xDEADBEEFu);
    EXPECT_EQ(in.S16(), -2);
    EXPECT_EQ(in.S32(), -65536);
    EXPECT_EQ(in.F32(), -1.5f);
    char text[16];
    in.Text(text, sizeof text, 6);
    EXPECT_STREQ(text, "Harnw"); // cut to leave the field's zero
    in.Skip(2);
    EXPECT_EQ(in.Remaining(), 0u);
    EXPECT_FALSE(in.Overflowed());
}

TEST(Packet, AFieldThatDoesNotFitMarksTheOverflowAndTouchesNothing) {
    uint8_t data[6];
    std::memset(data, 0x55, sizeof data);
    PacketWriter out(data, 5);
    out.U32(0x01020304);
    out.U16(0xFFFF); // one byte left: not written
    EXPECT_TRUE(out.Overflowed());
    EXPECT_EQ(out.Length(), 4u);
    EXPECT_EQ(data[4], 0x55);
    out.U8(1); // nothing more after an overflow
    EXPECT_EQ(data[4], 0x55);

    PacketReader in(data, 5);
    EXPECT_EQ(in.U32(), 0x01020304u);
    EXPECT_EQ(in.U16(), 0u); // past the end: zero
    EXPECT_TRUE(in.Overflowed());
    EXPECT_EQ(in.U8(), 0u);
    char text[8] = "kept";
    in.Text(text, sizeof text, 4);
    EXPECT_STREQ(text, "");
    uint8_t bytes[3] = {9, 9, 9};
    in.Bytes(bytes, 3);
    EXPECT_EQ(bytes[0] | bytes[1] | bytes[2], 0);

    PacketReader none(nullptr, 10); // no data reads as an empty packet
    EXPECT_EQ(none.Remaining(), 0u);
    EXPECT_EQ(none.U8(), 0u);
    EXPECT_TRUE(none.Overflowed());
}

TEST(Packet, ATextFieldWithoutItsZeroIsCutToTheField) {
    const uint8_t field[4] = {'a', 'b', 'c', 'd'};
    PacketReader in(field, sizeof field);
    char text[16];
    in.Text(text, sizeof text, 4);
    EXPECT_STREQ(text, "abcd");
    PacketReader small(field, sizeof field);
    char two[3];
    small.Text(two, sizeof two, 4);
    EXPECT_STREQ(two, "ab");
    EXPECT_EQ(small.Remaining(), 0u);
}

} // namespace
