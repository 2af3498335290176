#pragma once
// Bit tables of the scene meshes, shared by their building and drawing.

#include <cstdint>
#include <vector>

inline bool Bit(const std::vector<uint32_t>& bits, uint32_t i) {
    return (bits[i >> 5] >> (i & 31)) & 1;
}

inline void SetBit(std::vector<uint32_t>& bits, uint32_t i) {
    bits[i >> 5] |= 1u << (i & 31);
}
