#pragma once
// Car colour configurations: a name and eight colours, kept in car
// definitions, race records and colour files.

#include <cstdint>

struct TaggedStream;

struct RgbColour4 {
    uint8_t red, green, blue, extra;
};

// A car colour record: name and eight colours (48 bytes).
struct ColourConfig {
    char name[16] = {};
    RgbColour4 colours[8] = {};
};
constexpr int kColourConfigVersion = 251;
// "data\colours\<car>_<name>.col". Save/Load return false when the file cannot
// be created or opened (or is of a later version); a failed load leaves the
// record unchanged.
bool SaveColourConfig(const ColourConfig& record, const char* path);
bool LoadColourConfig(ColourConfig& record, const char* path);
void WriteColourConfig(const ColourConfig& record, TaggedStream& s);
// Red, green and blue are clamped to 10..160.
void ReadColourConfig(ColourConfig& record, TaggedStream& s);
bool ColourConfigsDiffer(const ColourConfig& a, const ColourConfig& b);
void ReadColour4(RgbColour4* out, TaggedStream& s);
