#pragma once
// Packets of the game protocol are built and read through these two: a
// bounded little-endian writer and reader over one packet in a buffer the
// caller owns. A field that does not fit marks the packet overflowed and is
// not written (a read gives zero), so a builder or a handler goes through all
// its fields and asks Overflowed() once at the end. Floats travel as their
// IEEE-754 bits. Texts sit in fixed fields, zero-padded.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// Little-endian fields appended to a growing byte image (a file being built).
inline void AppendU16(std::vector<uint8_t>& d, uint32_t v) {
    d.push_back(uint8_t(v));
    d.push_back(uint8_t(v >> 8));
}
inline void AppendU32(std::vector<uint8_t>& d, uint32_t v) {
    AppendU16(d, v & 0xFFFF);
    AppendU16(d, v >> 16);
}

class PacketWriter {
public:
    PacketWriter(uint8_t* data, size_t size) : data_(data), size_(size) {}
    template <size_t N> explicit PacketWriter(uint8_t (&data)[N]) : PacketWriter(data, N) {}

    void U8(uint32_t v) { Put(v, 1); }
    void U16(uint32_t v) { Put(v, 2); }
    void U32(uint32_t v) { Put(v, 4); }
    void S8(int32_t v) { Put(uint32_t(v), 1); }
    void S16(int32_t v) { Put(uint32_t(v), 2); }
    void S32(int32_t v) { Put(uint32_t(v), 4); }
    void F32(float v) { Put(std::bit_cast<uint32_t>(v), 4); }
    void Bytes(const void* from, size_t n) {
        if (!Room(n)) return;
        std::memcpy(data_ + at_, from, n);
        at_ += n;
    }
    void Zeros(size_t n) {
        if (!Room(n)) return;
        std::memset(data_ + at_, 0, n);
        at_ += n;
    }
    // The text in a field of n bytes: at most n - 1 of its bytes, then zeros.
    void Text(const char* text, size_t n) {
        if (!Room(n) || n == 0) return;
        size_t length = text ? strnlen(text, n - 1) : 0;
        std::memcpy(data_ + at_, text, length);
        std::memset(data_ + at_ + length, 0, n - length);
        at_ += n;
    }

    size_t Length() const { return at_; }
    bool Overflowed() const { return overflowed_; }

private:
    bool Room(size_t n) {
        if (n > size_ - at_) overflowed_ = true;
        return !overflowed_;
    }
    void Put(uint32_t v, size_t n) {
        if (!Room(n)) return;
        for (size_t i = 0; i < n; ++i) data_[at_ + i] = uint8_t(v >> (8 * i));
        at_ += n;
    }

    uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    bool overflowed_ = false;
};

class PacketReader {
public:
    PacketReader(const uint8_t* data, size_t size) : data_(data), size_(data ? size : 0) {}

    uint8_t U8() { return uint8_t(Get(1)); }
    uint16_t U16() { return uint16_t(Get(2)); }
    uint32_t U32() { return Get(4); }
    int8_t S8() { return int8_t(Get(1)); }
    int16_t S16() { return int16_t(Get(2)); }
    int32_t S32() { return int32_t(Get(4)); }
    float F32() { return std::bit_cast<float>(Get(4)); }
    // n bytes into to; zeros when they are not there.
    void Bytes(void* to, size_t n) {
        if (!Room(n)) {
            std::memset(to, 0, n);
            return;
        }
        std::memcpy(to, data_ + at_, n);
        at_ += n;
    }
    void Skip(size_t n) {
        if (Room(n)) at_ += n;
    }
    // A text field of n bytes into out (outSize bytes, always terminated); the
    // field need not end in a zero.
    void Text(char* out, size_t outSize, size_t n) {
        if (outSize == 0) return;
        out[0] = 0;
        if (!Room(n)) return;
        const char* field = reinterpret_cast<const char*>(data_ + at_);
        size_t length = strnlen(field, n < outSize ? n : outSize - 1);
        std::memcpy(out, field, length);
        out[length] = 0;
        at_ += n;
    }

    size_t Remaining() const { return size_ - at_; }
    // Where the next field starts: for a packet inside the packet, read by a
    // reader of its own before it is skipped.
    const uint8_t* Here() const { return data_ + at_; }
    bool Overflowed() const { return overflowed_; }

private:
    bool Room(size_t n) {
        if (n > size_ - at_) overflowed_ = true;
        return !overflowed_;
    }
    uint32_t Get(size_t n) {
        if (!Room(n)) return 0;
        uint32_t v = 0;
        for (size_t i = 0; i < n; ++i) v |= uint32_t(data_[at_ + i]) << (8 * i);
        at_ += n;
        return v;
    }

    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    bool overflowed_ = false;
};
