#pragma once
// The tagged binary stream every binary file of the program is made of.
//
// File layout:
//   offset 0  6 bytes  magic naming the format, compared byte for byte (case matters)
//   offset 6  1 byte   version, high byte
//   offset 7  1 byte   version, low byte
//   offset 8  ...      body: the format's values in order; 2- and 4-byte values
//                      little-endian (the version is the only big-endian value)
//
// A reader passes the highest version it knows; a later file is refused. Each
// format decides what it does with older versions.
//
// Reads go to one of four sources (TaggedStream::mode). Every read is bounded
// by the data that is really there: a byte read past the end reads as 0xFF
// (so ReadByte gives -1 and ReadShort/ReadInt give -1), the stream's overrun
// flag is set, and nothing beyond the data is touched. Format readers still
// guard their own counts; TaggedRemaining tells how much data is left.

#include "core/base/file_limits.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

struct Screen;

struct TaggedStream {
    enum Mode { File = 0, Memory = 1, Enciphered = 2, WholeFile = 3 };

    TaggedStream() = default;
    ~TaggedStream();
    TaggedStream(const TaggedStream&) = delete;
    TaggedStream& operator=(const TaggedStream&) = delete;

    // True after a successful open of a file, in every mode that came from a
    // file (also in WholeFile mode after the file itself was closed); false
    // after a failed open and after CloseTagged. Callers test it for success.
    bool HasFile() const { return opened; }

    int mode = File;
    FILE* file = nullptr;                 // File mode and file writers
    std::vector<uint8_t>* sink = nullptr; // memory writers: the caller's buffer
    bool opened = false;
    bool overrun = false;     // a read went past the end of the data
    bool writeFailed = false; // a write or the final flush failed

    // Memory and WholeFile modes: the next byte and the end of the data.
    const uint8_t* pos = nullptr;
    const uint8_t* end = nullptr;
    std::vector<uint8_t> body; // WholeFile mode: the body, owned

    // Enciphered mode: the caller's key, the next enciphered block and the end
    // of the enciphered data, and the deciphered block in use.
    uint8_t key[16] = {};
    const uint8_t* nextBlock = nullptr;
    const uint8_t* blocksEnd = nullptr;
    uint8_t block[8] = {};
    int blockPos = 8; // 8: the next read deciphers the next block
};

// Opens a file for reading in File mode. Returns null on success, else the
// error text ("Could not open file :", "File failed header check :" or "File
// was created by a later version :" in the current language). A file shorter
// than its header fails the header check.
const char* OpenTagged(TaggedStream& s, const char* path, const char* magic, int& version,
                       int highestVersion);

// OpenTagged, then the body read into memory and the file closed (WholeFile
// mode); returns OpenTagged's error text, or "Could not open file :" for a
// body larger than maxBody.
const char* OpenTaggedWhole(TaggedStream& s, const char* path, const char* magic, int& version,
                            int highestVersion, size_t maxBody = kTaggedBodyLimit);

// OpenTagged, then on failure shows the error text and the path on the screen
// (none when screen is null). On success without direct the body is read into
// memory and the file closed (WholeFile mode); a body larger than maxBody
// fails as a file that cannot be opened, unread. With direct the stream stays
// in File mode (long files read progressively). Test s.HasFile() for success.
void OpenTaggedFile(TaggedStream& s, Screen* screen, const char* path, const char* magic,
                    int& version, int highestVersion, bool direct,
                    size_t maxBody = kTaggedBodyLimit);

// Memory mode over a caller's block of size bytes that starts with the
// eight-byte header; neither magic nor version is checked. The block must
// outlive the reads. False (and version 0, nothing to read) when the block is
// shorter than the header.
bool OpenTaggedMemory(TaggedStream& s, const void* block, size_t size, int& version);

// Memory mode over a caller's block of size bytes without the tagged header
// (formats of their own, read with the same bounds and overrun flag). The
// block must outlive the reads.
void OpenBlockMemory(TaggedStream& s, const void* data, size_t size);

// Enciphered mode over size bytes of data with no header, deciphered eight
// bytes at a time with the 16-byte key. Only whole eight-byte blocks are data.
void OpenEncipheredMemory(TaggedStream& s, const void* data, size_t size, const void* key);

// OpenTaggedMemory over a block that must carry the magic and a version up to
// highestVersion; false (nothing to read) otherwise. Each format decides what
// it does with older versions.
bool OpenTaggedBlock(TaggedStream& s, const void* block, size_t size, const char* magic,
                     int& version, int highestVersion);

// Bytes left to read: for File mode the rest of the file.
size_t TaggedRemaining(TaggedStream& s);

int ReadByte(TaggedStream& s);  // 0..255, -1 past the end
int ReadShort(TaggedStream& s); // signed 16-bit; mask with 0xFFFF for 0..65535
int32_t ReadInt(TaggedStream& s);
float ReadFloat(TaggedStream& s); // the IEEE bits as ReadInt reads them
// Below low (or not a number) gives low, above high gives high.
float ReadFloatClamped(TaggedStream& s, float low, float high);
void ReadBytes(TaggedStream& s, void* buffer, size_t n);
// n bytes as WriteFixedString writes them: the text, then zeros; whatever
// follows the first zero is cleared and the last byte is always zero.
void ReadFixedString(TaggedStream& s, char* buffer, size_t n);
// Enciphered mode moves whole 32-bit words only: n rounded down to a multiple
// of four bytes are delivered and the rest of the buffer is left alone.
void ReadBlock(TaggedStream& s, void* buffer, size_t n);

// Closes the file, frees an owned body, leaves a caller's block alone, and
// clears the stream. Harmless on a stream that never opened. Returns false when
// a write to the stream failed.
bool CloseTagged(TaggedStream& s);

// Creates or truncates the file and writes the header. A magic of another
// length than six ("Id length not 6") or a file that cannot be created ("Could
// not create file :" and the path) is shown on the screen when one is given;
// either way the stream stays without a file and nothing is created.
void CreateTaggedFile(TaggedStream& s, Screen* screen, const char* path, const char* magic,
                      int version);
// Starts a memory writer: out is emptied and takes the header and every later
// write. Files written this way go to disk whole, e.g. through
// platform::WriteWholeFile, so an interrupted save never leaves half a file.
void CreateTaggedMemory(TaggedStream& s, std::vector<uint8_t>& out, const char* magic, int version);
// Writes what a memory writer collected through the atomic file writer and
// closes the stream; false (the old file untouched) when any of it could not
// be written.
bool SaveTaggedMemory(TaggedStream& s, const char* path);
void WriteByte(TaggedStream& s, int value); // the low eight bits
void WriteShort(TaggedStream& s, int value);
void WriteInt(TaggedStream& s, int32_t value);
void WriteFloat(TaggedStream& s, float value); // its IEEE bits through WriteInt
void WriteBytes(TaggedStream& s, const void* data, size_t n);
// n bytes: at most n - 1 characters of the text, then zeros; the last byte is
// always zero.
void WriteFixedString(TaggedStream& s, const char* text, size_t n);
void WritePaddedString(TaggedStream& s, const char* text, size_t n);
// n rounded down to a multiple of four zero bytes.
void WriteZeros(TaggedStream& s, size_t n);
