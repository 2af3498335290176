#include "core/base/crc_tea.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {
class Crc : public testing::Test {
protected:
    void SetUp() override { InitCrcTable(); }
};
} // namespace

TEST_F(Crc, TablesAreTheStandardOnes) {
    EXPECT_EQ(CrcTable[0], 0u);
    EXPECT_EQ(CrcTable[1], 0x04C11DB7u);
    EXPECT_EQ(CrcTable[255], 0xB1F740B4u);
    EXPECT_EQ(ReflectedCrcTable[1], 0x77073096u);
    EXPECT_EQ(ReflectedCrcTable[255], 0x2D02EF8Du);
}

TEST_F(Crc, StandardChecksums) {
    EXPECT_EQ(Crc32String("123456789"), 0xCBF43926u);
    EXPECT_EQ(Crc32String(""), 0u);
    // With four zero bytes after it, the block checksum is the standard
    // most-significant-bit-first CRC-32 (start and end complemented) of the text.
    EXPECT_EQ(CrcOfBlock("123456789\0\0\0\0", 13), 0xFC891918u);
}

TEST_F(Crc, BlocksOfFourBytesOrFewer) {
    EXPECT_EQ(CrcOfBlock("\x12\x34\x56\x78", 4), 0x12345678u);
    EXPECT_EQ(CrcOfBlock("\x12\x34", 2), 0x12340000u);
    EXPECT_EQ(CrcOfBlock("", 0), 0u);
}

TEST_F(Crc, RunningFormsAgree) {
    const uint32_t r = 0x89ABCDEF;
    EXPECT_EQ(CrcAddShort(r, 0x1234), CrcAddByte(CrcAddByte(r, 0x34), 0x12));
    EXPECT_EQ(CrcAddInt(r, 0x12345678), CrcAddBytes(r, "\x78\x56\x34\x12", 4));
    EXPECT_EQ(CrcAddByte(r, 0x1FF), CrcAddByte(r, 0xFF));
    EXPECT_EQ(CrcAddString(r, "plain text"), CrcAddBytes(r, "plain text", 10));
    // A byte of 128 or more is widened with its sign in texts only.
    EXPECT_NE(CrcAddString(r, "caf\xE9"), CrcAddBytes(r, "caf\xE9", 4));
    uint32_t afterCaf = CrcAddBytes(r, "caf", 3);
    EXPECT_EQ(CrcAddString(r, "caf\xE9"), CrcTable[afterCaf >> 24] ^ 0xFFFFFFE9u);
}

TEST(Tea, MatchesTheReferenceAndRoundTrips) {
    // The published TEA vector: zero key, zero block.
    uint8_t key[16] = {};
    uint8_t block[8] = {};
    TeaEncrypt(block, block, key);
    const uint8_t expected[8] = {0x0A, 0x3A, 0xEA, 0x41, 0x40, 0xA9, 0xBA, 0x94};
    EXPECT_EQ(memcmp(block, expected, 8), 0);

    for (int i = 0; i < 16; ++i) key[i] = uint8_t(i * 17 + 3);
    const uint8_t plain[8] = {'T', 'V', 'N', 0, 0xFF, 0x80, 1, 2};
    uint8_t cipher[8], back[8];
    TeaEncrypt(plain, cipher, key);
    EXPECT_NE(memcmp(plain, cipher, 8), 0);
    TeaDecrypt(cipher, back, key);
    EXPECT_EQ(memcmp(plain, back, 8), 0);
    key[15] ^= 1;
    TeaDecrypt(cipher, back, key);
    EXPECT_NE(memcmp(plain, back, 8), 0);
}
