#pragma once
// The "cfg.txt" key table, shared by the reader and the writer.

#include <vector>

enum class KeyKind : unsigned char {
    Int,      ///< decimal integer clamped to low..high
    Byte,     ///< as Int, stored in a byte
    Mask,     ///< decimal integer ANDed with mask
    Real,     ///< decimal real clamped to low..high, written with format
    Colour,   ///< three integers stored as bytes without clamping
    FourInts, ///< four integers (int[4])
    Mode,     ///< a ModeSetting: 16-bit flag, refresh rate, width, height
    Text,     ///< the rest of the line, at most size - 1 characters
    Name,     ///< as Text, file-name characters only
};

// Keys whose reading or writing differs from their kind's.
enum class KeySpecial : unsigned char {
    None,
    Version,     ///< written as the current version text
    WelcomeOnly, ///< dropped while "Welcome Z" is 1; an empty value is always dropped
    Language,    ///< written as "English" when empty
    OutputMode,  ///< 3 (an output Telvex started) is written as 0
    Presence,    ///< the reader notes that the key was in the file ("MP Filter")
};

struct ConfigKey {
    const char* key; ///< with its trailing blank
    KeyKind kind;
    void* value;
    int low = 0, high = 0; ///< Int and Byte limits; Mask: low is the mask
    float realLow = 0, realHigh = 0;
    const char* format = nullptr; ///< Real
    int size = 0;                 ///< Text and Name: buffer size
    KeySpecial special = KeySpecial::None;
};

// The keys in file order, bound to Config, Player and SelectedTrack.
const std::vector<ConfigKey>& ConfigKeys();
// The "Version" value read from the file.
char* StoredVersionText();
