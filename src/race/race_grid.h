#pragma once
// Race grid files ("data\grids\<name>.rac") and the player record they share
// with single-player replays. Layouts are in race_grid.cpp.

#include <cstddef>
#include <cstdint>

struct RaceEntry;
struct RaceRecord;
struct TaggedStream;

constexpr int GridVersion = 251;
constexpr int PlayerRecordFormat = 14;
constexpr int PlayerRecordSize = 260;
constexpr int PlayerRecordSetupOffset = 92; ///< the setup block within the record

// Writes the slot's player record (260 bytes). With a replay's check words
// the setup block is enciphered with a key built from them and the player's
// names (obfuscation, not protection); without, it is written plain (grids).
void WritePlayerRecord(const RaceEntry& entry, TaggedStream& s, const uint32_t* checks);
// Reads a player record into the slot (player info and car info); with check
// words the setup block is deciphered. Unsafe skin and colour names are
// dropped. False when the stream ran out.
bool ReadPlayerRecord(RaceEntry& entry, TaggedStream& s, const uint32_t* checks);

// True when a name holds only characters allowed in skin and colour names
// (letters, digits, blank, '_', '-', '.'; empty allowed).
bool SafeAssetName(const char* text, size_t size);

// Writes the race's settings and players in grid order through the atomic
// file writer. False when the file could not be written.
bool SaveRaceGrid(const RaceRecord& race, const char* name);
// Reads a grid file into the race record: its players, and with settings
// its eight setting bytes; the track stays the loaded one. Returns 1 when
// loaded; 0 after an error shown as "Race load :" and the reason.
int LoadRaceGrid(RaceRecord& race, const char* name, bool withSettings);
// LoadRaceGrid over a file image in memory (the fuzz target's door).
int LoadRaceGridImage(RaceRecord& race, const uint8_t* data, size_t size, bool withSettings);
