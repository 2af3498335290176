// Car colour configurations and their files.
//
// Car colour file (tagged stream, magic "TVNCFG", version 251):
//   name      16 bytes: the name, a zero, then any bytes; last byte zero
//   colours    8 x 4 bytes: red, green, blue, a fourth byte
// The same body is part of race records and car definitions.
#include "render/model/colour_config.h"

#include "core/base/tagged_stream.h"

#include <algorithm>
#include <cstring>
#include <vector>

void WriteColourConfig(const ColourConfig& record, TaggedStream& s) {
    // All 16 bytes as they are, bytes after the name's zero included, so that a
    // saved record loads equal to itself; only the last byte is always zero.
    WriteBytes(s, record.name, sizeof record.name - 1);
    WriteByte(s, 0);
    for (const RgbColour4& c : record.colours) WriteBytes(s, &c, 4);
}

void ReadColour4(RgbColour4* out, TaggedStream& s) {
    uint8_t bytes[4];
    ReadBytes(s, bytes, 4);
    *out = {bytes[0], bytes[1], bytes[2], bytes[3]};
}

void ReadColourConfig(ColourConfig& record, TaggedStream& s) {
    ReadBytes(s, record.name, sizeof record.name);
    record.name[sizeof record.name - 1] = 0;
    for (RgbColour4& c : record.colours) {
        ReadColour4(&c, s);
        for (uint8_t* channel : {&c.red, &c.green, &c.blue})
            *channel = std::clamp<uint8_t>(*channel, 10, 160);
    }
}

// Written whole: a failed save leaves the file as it was.
bool SaveColourConfig(const ColourConfig& record, const char* path) {
    std::vector<uint8_t> bytes;
    TaggedStream s;
    CreateTaggedMemory(s, bytes, "TVNCFG", kColourConfigVersion);
    WriteColourConfig(record, s);
    return SaveTaggedMemory(s, path);
}

bool LoadColourConfig(ColourConfig& record, const char* path) {
    TaggedStream s;
    int version = 0;
    OpenTaggedFile(s, nullptr, path, "TVNCFG", version, kColourConfigVersion, false);
    if (!s.HasFile()) return false;
    ColourConfig read;
    ReadColourConfig(read, s);
    bool ok = !s.overrun;
    CloseTagged(s);
    if (ok) record = read;
    return ok;
}

bool ColourConfigsDiffer(const ColourConfig& a, const ColourConfig& b) {
    static_assert(sizeof(ColourConfig) == 48);
    return std::memcmp(&a, &b, sizeof a) != 0;
}
