#pragma once
// Multiplayer replays (the folder of PathTemplates.mprFile, "data\mpr\<name>.mpr"
// unless /mprdir moved it): an online race as this peer saw it, kept as the
// traffic itself. The head and the state a joining guest would receive,
// then per net frame the game packets taken from the connections' frames,
// the immediate packets and the position packets of every car. The file
// layout is at the top of mpr_replay.cpp.
//
// Records reach the recorder before their frame is complete: they wait in two
// stashes until the frame is written.

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int MprVersion = 5;
constexpr int MprFormat = 14;
constexpr const char* MprTempName = "temp_mpr";
constexpr int MprResultRows = 32;
constexpr int MprPacketStashSize = 96;
constexpr int MprPositionStashSize = 1024;
constexpr int MprPositionSize = 68;
constexpr size_t MprMissingSkinsAt = 2640; ///< the head's missing-skin list

enum MprRecordKind : uint8_t {
    MprGamePacket = 252,      ///< argument: connection; u16 length (1..256), the packet
    MprImmediatePacket = 253, ///< argument: connection; u16 length (4..256), the packet
    MprPositionPacket = 254,  ///< argument: player; the 68-byte position packet
    MprEndRecord = 255,
};

// One row of the results area (80 bytes in the file).
struct MprResultRow {
    char name[25] = {}; ///< player name without colour codes
    char plate[9] = {}; ///< number plate without colour codes
    char car[5] = {};   ///< car code
    char user[25] = {}; ///< user name
    uint16_t laps = 0;
    uint16_t controlFlags = 0;
    uint8_t flags = 0, pitStops = 0;
    uint16_t penaltySeconds = 0;
    int32_t totalMs = 0, bestLapMs = 0;
    uint8_t position = 0, addedMass = 0, intakeRestriction = 0;
};

// The head: what recording starts with and what its close writes again.
struct MprHead {
    int format = 0;
    uint8_t startKind = 0; ///< 0 when recording began with a race start
    uint8_t maxGuests = 0; ///< the host's maximum number of guests
    uint8_t maxCars = 0;   ///< the host's maximum number of cars
    uint32_t allowedCars = 0;
    uint32_t hostFlags = 0;
    uint8_t lengthCode = 0, setting2 = 0, setting3 = 0;
    uint8_t playerCount = 0; ///< at the start
    char versionText[9] = {};
    char trackCode[5] = {};
    uint32_t recordedAt = 0; ///< seconds since 1970-01-01 UTC
    char trackName[32] = {};
    uint8_t configuration = 0, reversed = 0, lightScheme = 0;
    int resultCount = 0;
    uint32_t length = 0; ///< net frames
    MprResultRow results[MprResultRows];
    size_t stateAt = 0; ///< offset of the first state-transfer record
};

// Reads a whole file image's head. 0 when it can be listed, 6 when it is not
// a multiplayer replay at all, 7 for a later or obsolete one; *error is the
// text ("Replay was made with a later version", "Obsolete replay").
int ParseMprHead(const uint8_t* data, size_t size, MprHead& head, const char** error);
// The head of a replay in the folder by name, for the replay list; 6 when
// the file cannot be opened (the error text then ends with ':').
int ReadMprInfo(const char* name, MprHead& head, const char** error);
// The skins the recording peer lacked, as the replay's head keeps them
// ("car_skin" names, at most 64): up to max names into names, in file
// order. The count, or -1 when the file is not a readable multiplayer
// replay. The replay list's skin download reads it.
constexpr int MprSkinNameSize = 20;
int ReadMprSkinNames(const char* name, char (*names)[MprSkinNameSize], int max);
// The same from a file image (at least the head).
int MprSkinNamesOf(const uint8_t* image, size_t size, char (*names)[MprSkinNameSize], int max);
// "data\mpr\<name>.mpr" through the folder template; false when too long.
bool MprPath(char* out, size_t size, const char* name);

// Recording. Session lifetime: StartMprRecording begins it, the session's
// frames feed the stashes, StopMprRecording writes the temporary file whole.
// stateRecords: the game packets a joining guest would receive, each a
// length byte and the packet, the last one the game state (type 19); the
// race step at which recording starts closes them.
void StartMprRecording(const MprHead& head, const std::vector<uint8_t>& stateRecords,
                       uint32_t startStep);
bool MprRecording();
// A game packet of connection c's frame, stamped with the race step it
// arrived at (kind 252). Marks the stash active.
void StashGuestPacket(uint32_t frame, int connection, const uint8_t* data, int length);
// An immediate packet or typed command (kind 253); kept only once the stash
// is active.
void StashHostPacket(uint32_t frame, int argument, const uint8_t* data, int length);
// A position packet sent or received for frame `frame`; kept for the frame
// `frame + delay`. Dropped when that frame is already written.
void StashPositionPacket(uint32_t frame, uint32_t delay, int player, const uint8_t* packet);
// Writes every stashed record of the next frame.
void MprFlushFrame();
uint32_t MprLastWrittenFrame();
// Writes every stashed frame, the end record and the results and the
// configuration again, then the file "temp_mpr". False when nothing was
// recorded or the file could not be written.
bool StopMprRecording(const MprHead& closing);
void CancelMprRecording();

// The automatic name: "%s_qual_%dM_%dR_%dQ", "%s_race_%dH_%dR_%dF",
// "%s_race_%dL_%dR_%dF" or "%s_%dR" after the track code.
void MprSaveName(char* out, size_t size, const char* trackCode, int qualifyingMinutes,
                 int lengthCode, int players, int resultRows);
// Renames the temporary replay to name (or name_2, _3 ...; with overwrite the
// first candidate is replaced). False with the reason shown.
bool SaveMprAs(const char* name, bool overwrite);

// Playback's walk over the records of an image. The sink gets each record
// of a frame with apply; a damaged record ends the walk ("Corrupted file").
struct MprRecordSink {
    virtual ~MprRecordSink() = default;
    virtual void GamePacket(int connection, const uint8_t* data, int length) = 0;
    virtual void ImmediatePacket(int connection, const uint8_t* data, int length) = 0;
    virtual void Position(uint32_t frame, int player, const uint8_t* packet) = 0;
};
struct MprReader {
    std::vector<uint8_t> data;
    MprHead head;
    size_t pos = 0;         ///< the next record
    uint32_t startStep = 0; ///< the race step of the first frame
    bool corrupted = false;
};
// Opens an image: the head, then the state records are walked (each handed
// to state(), the last of type 19) up to the start step. 0, or 6 / 7 as the
// head parser, or 8 for damaged state records ("Corrupted file").
int OpenMprImage(MprReader& r, std::vector<uint8_t> image,
                 void (*state)(const uint8_t* packet, int length, void* context) = nullptr,
                 void* context = nullptr);
// The records of frame `frame`: 1 when the replay has ended (the end record,
// reading past the end, a damaged record), else 0.
int PlayMprFrame(MprReader& r, uint32_t frame, MprRecordSink* apply);
// Frames from the start to the end, counted without applying; the reader
// is back at its first record afterwards.
uint32_t MprCountFrames(MprReader& r);
