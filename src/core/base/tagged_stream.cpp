// Reads and writes tagged stream files:
//   offset 0  6 bytes  magic
//   offset 6  2 bytes  version, high byte first
//   offset 8  ...      body, little-endian values
// and the same header at the start of a memory block; enciphered blocks have
// no header and are TEA blocks of eight bytes.

#include "core/base/tagged_stream.h"

#include "core/base/crc_tea.h"
#include "core/base/file_helpers.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "platform/files.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr size_t HeaderSize = 8;

// The next byte of an enciphered stream, deciphering a block when the one in
// use is spent; false when no whole block is left.
bool NextEncipheredByte(TaggedStream& s, uint8_t& out) {
    if (s.blockPos == 8) {
        // A tail shorter than eight bytes is never delivered: 20 enciphered bytes give 16 plain
        // ones.
        if (size_t(s.blocksEnd - s.nextBlock) < 8) return false;
        TeaDecrypt(s.nextBlock, s.block, s.key);
        s.nextBlock += 8;
        s.blockPos = 0;
    }
    out = s.block[s.blockPos++];
    return true;
}

// Delivers n bytes of the stream's data; bytes past the end read as 0xFF and
// set the overrun flag. False when the data ended first.
bool Take(TaggedStream& s, uint8_t* out, size_t n) {
    size_t got = 0;
    switch (s.mode) {
    case TaggedStream::File:
        got = s.file ? fread(out, 1, n, s.file) : 0;
        break;
    case TaggedStream::Memory:
    case TaggedStream::WholeFile:
        got = std::min(n, size_t(s.end - s.pos));
        if (got) memcpy(out, s.pos, got);
        s.pos += got;
        break;
    case TaggedStream::Enciphered:
        while (got < n && NextEncipheredByte(s, out[got])) ++got;
        break;
    }
    if (got < n) {
        memset(out + got, 0xFF, n - got);
        s.overrun = true;
        return false;
    }
    return true;
}

// n is at most 4, the size of b. The last byte read becomes the highest, so 34 12 gives 0x1234.
// Past the end the 0xFF fill yields all ones, which ReadInt and ReadShort return as -1.
uint32_t TakeLE(TaggedStream& s, size_t n) {
    uint8_t b[4];
    Take(s, b, n);
    uint32_t v = 0;
    for (size_t i = n; i-- > 0;) v = v << 8 | b[i];
    return v;
}

// A sink takes precedence over a file. With neither, as after a failed CreateTaggedFile, writes do
// nothing. File errors are only remembered in writeFailed, which CloseTagged reports.
void Put(TaggedStream& s, const void* data, size_t n) {
    if (s.sink && n) {
        size_t at = s.sink->size();
        s.sink->resize(at + n);
        memcpy(s.sink->data() + at, data, n);
        return;
    }
    if (!s.file || n == 0) return;
    if (fwrite(data, 1, n, s.file) != n) s.writeFailed = true;
}

void PutLE(TaggedStream& s, uint32_t v, size_t n) {
    uint8_t b[4];
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(v >> (8 * i));
    Put(s, b, n);
}

bool MagicMatches(const uint8_t* header, const char* magic) {
    for (int i = 0; i < 6; ++i)
        if (magic[i] == 0 || header[i] != uint8_t(magic[i])) return false;
    return true;
}

// Reads the rest of an open file after the header into the stream's own
// buffer and closes the file; false (the file left open) when the body is
// larger than maxBody.
bool ReadBodyAndClose(TaggedStream& s, size_t maxBody) {
    long length = -1;
    if (fseek(s.file, 0, SEEK_END) == 0) length = ftell(s.file);
    // A failed seek or ftell leaves length negative and counts as an empty body; a 108-byte file
    // gives 100.
    size_t bodySize = length > long(HeaderSize) ? size_t(length) - HeaderSize : 0;
    if (bodySize > maxBody) return false;
    s.body.resize(bodySize);
    size_t got = 0;
    if (bodySize && fseek(s.file, long(HeaderSize), SEEK_SET) == 0)
        got = fread(s.body.data(), 1, bodySize, s.file);
    // A short read shrinks the body, so missing bytes show up later as an overrun. pos and end are
    // set only after this, since resizing may move the buffer.
    s.body.resize(got);
    fclose(s.file);
    s.file = nullptr;
    s.mode = TaggedStream::WholeFile;
    s.pos = s.body.data();
    s.end = s.pos + s.body.size();
    return true;
}

} // namespace

TaggedStream::~TaggedStream() {
    CloseTagged(*this);
}

// Returns null on success, else the message text to show, with the stream closed. version also
// receives a version that is refused as too high.
const char* OpenTagged(TaggedStream& s, const char* path, const char* magic, int& version,
                       int highestVersion) {
    CloseTagged(s);
    if (platform::FileExists(path)) s.file = platform::OpenFile(path, "rb");
    if (!s.file) return UiTexts[TX_3a_cnocolon];
    uint8_t header[HeaderSize];
    if (fread(header, 1, HeaderSize, s.file) != HeaderSize || !MagicMatches(header, magic)) {
        CloseTagged(s);
        return UiTexts[TX_3a_filenohc];
    }
    version = header[6] << 8 | header[7];
    if (version > highestVersion) {
        CloseTagged(s);
        return UiTexts[TX_3a_latervfl];
    }
    s.mode = TaggedStream::File;
    s.opened = true;
    return nullptr;
}

const char* OpenTaggedWhole(TaggedStream& s, const char* path, const char* magic, int& version,
                            int highestVersion, size_t maxBody) {
    const char* error = OpenTagged(s, path, magic, version, highestVersion);
    if (!error && !ReadBodyAndClose(s, maxBody)) {
        CloseTagged(s);
        error = UiTexts[TX_3a_cnocolon];
    }
    return error;
}

// There is no result: the caller learns of a failure from s.opened, which is set only by a
// successful open or create of a file.
void OpenTaggedFile(TaggedStream& s, Screen* screen, const char* path, const char* magic,
                    int& version, int highestVersion, bool direct, size_t maxBody) {
    const char* error = direct ? OpenTagged(s, path, magic, version, highestVersion)
                               : OpenTaggedWhole(s, path, magic, version, highestVersion, maxBody);
    if (error && screen && Ui.showMessage2) Ui.showMessage2(screen, error, ShownPath(path).c_str());
}

// The memory is borrowed, so it must outlive the reads. It must not be s.body, which CloseTagged
// frees first.
void OpenBlockMemory(TaggedStream& s, const void* data, size_t size) {
    CloseTagged(s);
    s.mode = TaggedStream::Memory;
    s.pos = static_cast<const uint8_t*>(data);
    s.end = s.pos + size;
}

// Takes the version but does not compare the magic; OpenTaggedBlock adds that check. A block under
// eight bytes leaves pos and end null, so later reads only overrun.
bool OpenTaggedMemory(TaggedStream& s, const void* block, size_t size, int& version) {
    CloseTagged(s);
    s.mode = TaggedStream::Memory;
    if (size < HeaderSize) {
        version = 0;
        return false;
    }
    const uint8_t* p = static_cast<const uint8_t*>(block);
    version = p[6] << 8 | p[7];
    s.pos = p + HeaderSize;
    s.end = p + size;
    return true;
}

void OpenEncipheredMemory(TaggedStream& s, const void* data, size_t size, const void* key) {
    CloseTagged(s);
    s.mode = TaggedStream::Enciphered;
    memcpy(s.key, key, sizeof s.key);
    s.nextBlock = static_cast<const uint8_t*>(data);
    s.blocksEnd = s.nextBlock + size;
    // 8 marks the current block as spent, so the first read deciphers one. The key is copied after
    // CloseTagged because that call zeroes it.
    s.blockPos = 8;
}

bool OpenTaggedBlock(TaggedStream& s, const void* block, size_t size, const char* magic,
                     int& version, int highestVersion) {
    if (!OpenTaggedMemory(s, block, size, version)) return false;
    if (!MagicMatches(static_cast<const uint8_t*>(block), magic) || version > highestVersion) {
        CloseTagged(s);
        return false;
    }
    return true;
}

size_t TaggedRemaining(TaggedStream& s) {
    switch (s.mode) {
    case TaggedStream::File: {
        if (!s.file) return 0;
        // Measuring the length moves the file position, so it is saved here and restored before
        // returning.
        long here = ftell(s.file);
        if (here < 0 || fseek(s.file, 0, SEEK_END) != 0) return 0;
        long length = ftell(s.file);
        fseek(s.file, here, SEEK_SET);
        return length > here ? size_t(length - here) : 0;
    }
    case TaggedStream::Enciphered:
        // Bytes left in the deciphered block plus the whole blocks behind it. With 20 bytes this
        // is 0 + 16 at the start, then 5 + 8 = 13 after three single-byte reads.
        return size_t(8 - s.blockPos) + size_t(s.blocksEnd - s.nextBlock) / 8 * 8;
    default:
        return size_t(s.end - s.pos);
    }
}

int ReadByte(TaggedStream& s) {
    uint8_t b;
    return Take(s, &b, 1) ? b : -1;
}

int ReadShort(TaggedStream& s) {
    return int16_t(TakeLE(s, 2));
}

int32_t ReadInt(TaggedStream& s) {
    return int32_t(TakeLE(s, 4));
}

float ReadFloat(TaggedStream& s) {
    return std::bit_cast<float>(TakeLE(s, 4));
}

float ReadFloatClamped(TaggedStream& s, float low, float high) {
    float v = ReadFloat(s);
    // Written as a negation so that NaN also becomes low, including the NaN that the 0xFF fill
    // makes at the end of the data.
    if (!(v >= low)) return low;
    return v > high ? high : v;
}

void ReadBytes(TaggedStream& s, void* buffer, size_t n) {
    Take(s, static_cast<uint8_t*>(buffer), n);
}

void ReadFixedString(TaggedStream& s, char* buffer, size_t n) {
    if (n == 0) return;
    Take(s, reinterpret_cast<uint8_t*>(buffer), n);
    // The last byte is always given up to the terminator, and everything after the first zero is
    // cleared: with n = 4, "abcd" becomes "abc".
    size_t length = strnlen(buffer, n - 1);
    memset(buffer + length, 0, n - length);
}

void ReadBlock(TaggedStream& s, void* buffer, size_t n) {
    // For enciphered data a request of 10 reads 8 bytes and leaves the last two of the buffer as
    // they were.
    if (s.mode == TaggedStream::Enciphered) n = n / 4 * 4;
    Take(s, static_cast<uint8_t*>(buffer), n);
}

bool CloseTagged(TaggedStream& s) {
    // fclose flushes buffered writes, so a full disk may show only here. The result is saved
    // before writeFailed is cleared for reuse.
    if (s.file && fclose(s.file) != 0) s.writeFailed = true;
    bool ok = !s.writeFailed;
    s.file = nullptr;
    s.sink = nullptr;
    s.opened = false;
    s.overrun = false;
    s.writeFailed = false;
    s.pos = s.end = nullptr;
    std::vector<uint8_t>().swap(s.body);
    s.nextBlock = s.blocksEnd = nullptr;
    s.blockPos = 8;
    memset(s.key, 0, sizeof s.key);
    return ok;
}

void CreateTaggedFile(TaggedStream& s, Screen* screen, const char* path, const char* magic,
                      int version) {
    CloseTagged(s);
    // Tested before the open, because mode "wb" empties an existing file.
    if (strlen(magic) != 6) {
        if (screen && Ui.showMessage) Ui.showMessage(screen, "Id length not 6");
        return;
    }
    s.file = platform::OpenFile(path, "wb");
    if (!s.file) {
        if (screen && Ui.showMessage2) Ui.showMessage2(screen, UiTexts[TX_3a_nocrtfil], path);
        return;
    }
    s.mode = TaggedStream::File;
    s.opened = true;
    Put(s, magic, 6);
    WriteByte(s, version >> 8);
    WriteByte(s, version);
}

// magic must have at least six characters, as exactly six are copied. The previous content of out
// is dropped, and out must outlive the writes, since sink only points to it.
void CreateTaggedMemory(TaggedStream& s, std::vector<uint8_t>& out, const char* magic,
                        int version) {
    CloseTagged(s);
    out.assign(magic, magic + 6);
    s.sink = &out;
    s.mode = TaggedStream::Memory;
    WriteByte(s, version >> 8);
    WriteByte(s, version);
}

bool SaveTaggedMemory(TaggedStream& s, const char* path) {
    // Evaluated before CloseTagged, which clears sink and writeFailed. Streams without a sink give
    // false.
    bool ok =
        s.sink && !s.writeFailed && platform::WriteWholeFile(path, s.sink->data(), s.sink->size());
    CloseTagged(s);
    return ok;
}

void WriteByte(TaggedStream& s, int value) {
    // Only the low byte is kept, so header writers pass the version unmasked: 0x0102 is written as
    // 01, then 02.
    PutLE(s, uint32_t(value), 1);
}

void WriteShort(TaggedStream& s, int value) {
    PutLE(s, uint32_t(value), 2);
}

void WriteInt(TaggedStream& s, int32_t value) {
    PutLE(s, uint32_t(value), 4);
}

void WriteFloat(TaggedStream& s, float value) {
    WriteInt(s, std::bit_cast<int32_t>(value));
}

void WriteBytes(TaggedStream& s, const void* data, size_t n) {
    Put(s, data, n);
}

void WriteFixedString(TaggedStream& s, const char* text, size_t n) {
    if (n == 0) return;
    // At most n - 1 characters are kept, so at least one zero follows the text.
    size_t len = strnlen(text, n - 1);
    Put(s, text, len);
    for (size_t i = len; i < n; ++i) WriteByte(s, 0);
}

void WritePaddedString(TaggedStream& s, const char* text, size_t n) {
    WriteFixedString(s, text, n);
}

void WriteZeros(TaggedStream& s, size_t n) {
    // Works in four-byte zeros, so n is rounded down to a multiple of four: 12 writes 12 bytes and
    // 10 writes 8.
    for (size_t i = 0; i < n / 4; ++i) WriteInt(s, 0);
}
