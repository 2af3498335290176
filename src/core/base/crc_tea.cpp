/*
 * Computes table-driven CRC-32 checksums in two bit orders and enciphers eight-byte blocks with
 * TEA. CrcOfBlock and the running functions all end in Step, which reads CrcTable; that table
 * holds zeros until InitCrcTable has run, so the call must come before any of them. Crc32String
 * reads the constant-initialised table instead and needs no set-up, nor do the TEA functions.
 */
#include "core/base/crc_tea.h"

#include "core/base/packet.h"

uint32_t CrcTable[256];

namespace {

constexpr std::array<uint32_t, 256> MakeReflectedTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        // An index of 128 is shifted seven times down to 1, and the eighth pass then gives
        // 0xEDB88320.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

uint32_t Step(uint32_t r, uint32_t orValue) {
    // orValue is ORed in unmasked: bits above the low eight also reach the register, which
    // CrcAddString relies on.
    return CrcTable[r >> 24] ^ ((r << 8) | orValue);
}

// A block's two words and the key's four, little-endian.
struct TeaWords {
    uint32_t v0, v1, k0, k1, k2, k3;
};

TeaWords LoadTea(const void* source, const void* key) {
    PacketReader block(static_cast<const uint8_t*>(source), 8);
    PacketReader k(static_cast<const uint8_t*>(key), 16);
    TeaWords w;
    w.v0 = block.U32(), w.v1 = block.U32();
    w.k0 = k.U32(), w.k1 = k.U32(), w.k2 = k.U32(), w.k3 = k.U32();
    return w;
}

void StoreTea(void* target, uint32_t v0, uint32_t v1) {
    PacketWriter out(static_cast<uint8_t*>(target), 8);
    out.U32(v0);
    out.U32(v1);
}

constexpr uint32_t TeaDelta = 0x9E3779B9u;

} // namespace

// Constant-initialised, so it is ready before any code runs.
constinit const std::array<uint32_t, 256> ReflectedCrcTable = MakeReflectedTable();

void InitCrcTable() {
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i << 24;
        for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
        CrcTable[i] = c;
    }
}

uint32_t CrcOfBlock(const void* data, size_t length) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t r = 0;
    // The length test keeps short blocks from being read past their end: bytes 12 34 (hex) alone
    // give 0x12340000.
    for (size_t i = 0; i < 4; ++i) r = r << 8 | (i < length ? p[i] : 0);
    r = ~r;
    for (size_t i = 4; i < length; ++i) r = Step(r, p[i]);
    return ~r;
}

uint32_t CrcAddByte(uint32_t r, uint32_t value) {
    // The mask lets CrcAddShort and CrcAddInt pass values whose higher bits are still set.
    return Step(r, value & 0xFF);
}

uint32_t CrcAddShort(uint32_t r, uint32_t value) {
    return CrcAddByte(CrcAddByte(r, value), value >> 8);
}

uint32_t CrcAddInt(uint32_t r, uint32_t value) {
    return CrcAddShort(CrcAddShort(r, value), value >> 16);
}

uint32_t CrcAddString(uint32_t r, const char* text) {
    for (; *text; ++text) r = Step(r, uint32_t(int32_t(static_cast<signed char>(*text))));
    return r;
}

uint32_t CrcAddBytes(uint32_t r, const void* data, size_t length) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < length; ++i) r = Step(r, p[i]);
    return r;
}

uint32_t Crc32String(const char* text) {
    uint32_t c = 0xFFFFFFFFu;
    for (; *text; ++text) c = ReflectedCrcTable[(c ^ uint8_t(*text)) & 0xFF] ^ (c >> 8);
    return ~c;
}

void TeaEncrypt(const void* source, void* target, const void* key) {
    const auto [v0in, v1in, k0, k1, k2, k3] = LoadTea(source, key);
    uint32_t v0 = v0in, v1 = v1in, sum = 0;
    for (int i = 0; i < 32; ++i) {
        sum += TeaDelta;
        v0 += ((v1 << 4) + k0) ^ (v1 + sum) ^ ((v1 >> 5) + k1);
        v1 += ((v0 << 4) + k2) ^ (v0 + sum) ^ ((v0 >> 5) + k3);
    }
    StoreTea(target, v0, v1);
}

void TeaDecrypt(const void* source, void* target, const void* key) {
    const auto [v0in, v1in, k0, k1, k2, k3] = LoadTea(source, key);
    // 32 * TeaDelta modulo 2^32, the sum TeaEncrypt ends with.
    uint32_t v0 = v0in, v1 = v1in, sum = 0xC6EF3720u;
    for (int i = 0; i < 32; ++i) {
        // Undoes a round backwards: v1 was changed last, from the new v0, so it is restored first,
        // and sum drops only after both uses.
        v1 -= ((v0 << 4) + k2) ^ (v0 + sum) ^ ((v0 >> 5) + k3);
        v0 -= ((v1 << 4) + k0) ^ (v1 + sum) ^ ((v1 >> 5) + k1);
        sum -= TeaDelta;
    }
    StoreTea(target, v0, v1);
}
