#pragma once
// The skins still missing on this computer: "car_skin" names (the car code
// or "HEL", an underscore and the skin name), each in a 20-byte entry whose
// last byte is a flag. The replays keep the list in their heads byte for
// byte (single-player the first 48 entries, multiplayer all 64) and give it
// back when they are opened.

#include <cstddef>
#include <cstdint>

constexpr int MissingSkinEntries = 64;
constexpr size_t MissingSkinEntrySize = 20;

struct MissingSkinList {
    uint8_t entries[MissingSkinEntries][MissingSkinEntrySize] = {};
    int count = 0;
};
// Program lifetime: empty at start-up; AddMissingSkin and the replays'
// reads change it; ResetMissingSkins clears it whole.
extern MissingSkinList MissingSkins;
void ResetMissingSkins();

// Appends "code_skin" unless the list is full or holds it already (case
// ignored). False when not added.
bool AddMissingSkin(const char* code, const char* skin);
void ClearMissingSkinFlags();
// The first `entries` entries as stored in a replay's head: used entries as
// they are, the rest zeros (entries x 20 bytes).
void WriteMissingSkins(uint8_t* out, int entries);
// A replay's block of `entries` entries becomes the list's first entries,
// their flags cleared. An entry without its terminating zero ends the list
// there, as does the first empty one.
void ReadMissingSkins(const uint8_t* in, int entries);
// Entry `index` as its car code (or "HEL") and skin; false for an entry
// that is no "code_skin" name with a three-letter code and a skin of 1 to 15
// letters, digits, '_' and '-' (a replay's list comes from elsewhere).
bool MissingSkinParts(int index, char code[4], char skin[16]);
// Removes entry `index`; the later ones move up.
void RemoveMissingSkin(int index);
