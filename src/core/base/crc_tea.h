#pragma once
// CRC-32 in two forms and the TEA block cipher.
//
// The running CRC is the most-significant-bit-first form with polynomial
// 0x04C11DB7: each byte steps the register r := table[r >> 24] ^ ((r << 8) | byte).
// The running functions neither complement nor finish the register; callers
// start from a value of their choice and compare registers directly.
// Crc32String is the other, reflected form (the checksum of zlib and PNG).

#include <array>
#include <cstddef>
#include <cstdint>

// The most-significant-bit-first table; filled by InitCrcTable at start-up.
extern uint32_t CrcTable[256];
// The reflected (least-significant-bit-first, 0xEDB88320) table.
extern const std::array<uint32_t, 256> ReflectedCrcTable;

void InitCrcTable();

// Checksum of a whole block: the register starts as the first four bytes taken
// high byte first and complemented, every further byte is fed and the result
// is the complemented register. A block shorter than four bytes starts from its
// bytes with the missing low bytes zero (0 for an empty block).
uint32_t CrcOfBlock(const void* data, size_t length);

uint32_t CrcAddByte(uint32_t r, uint32_t value);
// Bits 0..7, then 8..15.
uint32_t CrcAddShort(uint32_t r, uint32_t value);
// Bits 0..7, 8..15, 16..23, 24..31.
uint32_t CrcAddInt(uint32_t r, uint32_t value);
// Each character up to the terminating zero as a signed byte: a character of
// 128 or more is widened with its sign, so its upper 24 bits are ones when it
// is ORed into the shifted register. Stored checksums depend on this.
uint32_t CrcAddString(uint32_t r, const char* text);
uint32_t CrcAddBytes(uint32_t r, const void* data, size_t length);

// Standard CRC-32 (reflected, start 0xFFFFFFFF, final complement) of a text.
uint32_t Crc32String(const char* text);

// TEA of Wheeler and Needham: 64-bit block as two little-endian words (the
// first four bytes are the half updated first when enciphering), key as four
// little-endian words. Source and target may be the same block.
void TeaEncrypt(const void* source, void* target, const void* key);
void TeaDecrypt(const void* source, void* target, const void* key);
