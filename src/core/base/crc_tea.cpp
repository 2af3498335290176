#include "core/base/crc_tea.h"

uint32_t CrcTable[256];

namespace {

constexpr std::array<uint32_t, 256> MakeReflectedTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

uint32_t Step(uint32_t r, uint32_t orValue) {
    return CrcTable[r >> 24] ^ ((r << 8) | orValue);
}

uint32_t LoadLE(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void StoreLE(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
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
    for (size_t i = 0; i < 4; ++i) r = r << 8 | (i < length ? p[i] : 0);
    r = ~r;
    for (size_t i = 4; i < length; ++i) r = Step(r, p[i]);
    return ~r;
}

uint32_t CrcAddByte(uint32_t r, uint32_t value) {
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
    const uint8_t* s = static_cast<const uint8_t*>(source);
    const uint8_t* k = static_cast<const uint8_t*>(key);
    uint32_t v0 = LoadLE(s), v1 = LoadLE(s + 4), sum = 0;
    uint32_t k0 = LoadLE(k), k1 = LoadLE(k + 4), k2 = LoadLE(k + 8), k3 = LoadLE(k + 12);
    for (int i = 0; i < 32; ++i) {
        sum += TeaDelta;
        v0 += ((v1 << 4) + k0) ^ (v1 + sum) ^ ((v1 >> 5) + k1);
        v1 += ((v0 << 4) + k2) ^ (v0 + sum) ^ ((v0 >> 5) + k3);
    }
    uint8_t* t = static_cast<uint8_t*>(target);
    StoreLE(t, v0);
    StoreLE(t + 4, v1);
}

void TeaDecrypt(const void* source, void* target, const void* key) {
    const uint8_t* s = static_cast<const uint8_t*>(source);
    const uint8_t* k = static_cast<const uint8_t*>(key);
    uint32_t v0 = LoadLE(s), v1 = LoadLE(s + 4), sum = 0xC6EF3720u;
    uint32_t k0 = LoadLE(k), k1 = LoadLE(k + 4), k2 = LoadLE(k + 8), k3 = LoadLE(k + 12);
    for (int i = 0; i < 32; ++i) {
        v1 -= ((v0 << 4) + k2) ^ (v0 + sum) ^ ((v0 >> 5) + k3);
        v0 -= ((v1 << 4) + k0) ^ (v1 + sum) ^ ((v1 >> 5) + k1);
        sum -= TeaDelta;
    }
    uint8_t* t = static_cast<uint8_t*>(target);
    StoreLE(t, v0);
    StoreLE(t + 4, v1);
}
