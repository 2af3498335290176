#pragma once
// Single-player replays ("data\spr\<name>.spr"): recording inside the race
// step, the file's reader, and playback step by step. A replay re-runs the
// simulation from the recorded control words, so playback gives the same
// car states bit for bit at any frame rate. The file layout is at the top of
// spr_replay.cpp and in docs/replay_formats.md.

#include "core/base/fixed_math.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct RaceRecord;

constexpr int SprVersion = 251;
constexpr int SprFormat = 14;
constexpr const char* SprTempName = "temp_spr";

enum SprPacketType : uint8_t {
    SprCommandLine = 250,
    SprGamePacket = 251,
    SprCheckPacket = 252,
    SprControlsPacket = 254,
    SprEndPacket = 255,
};

// Exit codes of the replay check mode (/hlvc=NAME).
enum ReplayCheckCode : int {
    CheckGenuine = 1,
    CheckNoFile = 2,
    CheckLaterVersion = 3,
    CheckObsolete = 4,
    CheckNotHotLap = 5,
    CheckNoTrack = 7,
    CheckNoBestLap = 8,
    CheckStartPositions = 9,
    CheckSyncFailed = 10,
    CheckLapDiffers = 11,
    CheckLapInvalid = 12,
    CheckEndedEarly = 13,
};

// The words of a check code ("genuine hot lap", ...); "unknown" for others.
const char* ReplayCheckVerdict(int code);

// What the head of a replay says (everything before the packets).
struct SprHead {
    int format = 0;
    uint8_t settings[7] = {}; ///< bytes 9..15: max cars, countdown, qualifying, length, wind,
                              ///< flying start, hot-lap flag
    char versionText[9] = {};
    char trackCode[5] = {};
    uint8_t handicap[4] = {};
    char trackName[32] = {};
    char driverName[32] = {};
    char carName[32] = {};
    int configuration = 0, reversed = 0, lightScheme = 0, playerCount = 0;
    uint16_t playerFlags = 0;
    uint8_t lapData[18] = {}; ///< hot laps: best lap number, time count, four times m/s/h/0
    uint32_t hostFlags = 0;   ///< the rules flags the race ran under; playback takes them
    uint32_t length = 0;      ///< 10 ms steps
    char userName[32] = {};
    uint32_t checks[2] = {};
    uint32_t seed = 0;
    FixedVector startPositions[32] = {};
    size_t playersAt = 0;     ///< offset of the first player record
    size_t firstPacketAt = 0; ///< offset of the first packet
    bool hotLap() const { return settings[6] != 0; }
};

// Parses a whole replay image's head. 0 when it can be played, else the
// check code (2 unreadable, 3 later, 4 obsolete) with *error set to the text.
int ParseSprHead(const uint8_t* data, size_t size, SprHead& head, const char** error);

// The best lap a hot-lap replay claims, in hundredths; 0 when none.
int32_t SprBestLapTime(const SprHead& head);
// The second check word of a head's recorded values.
uint32_t SprCheckWord(const SprHead& head);

// Recording. Session lifetime: StartSprRecording begins it at a live
// offline race start, the race step appends to it, StopSprRecording writes
// "data\spr\temp_spr.spr" whole; CancelSprRecording drops it.
void StartSprRecording(RaceRecord& race);
// Before the physics step: packets 254 for changed control words, 252 at
// every step whose low byte is 0.
void RecordSprStep(RaceRecord& race);
// A command line that changes the race, stamped with the next race step:
// packet 250. A computer driver's join is "/ai NAME"; playback joins the
// driver again before that step.
void WriteSprTextPacket(const RaceRecord& race, const char* text);
// A game packet that a decision outside the simulation queued (a car reset
// request): packet 251, stamped with the race step minus `delay` (1 for a
// packet queued between two steps, 0 inside one). Playback queues it again
// inside the stamped step, so that both are handled before the next.
void WriteSprGamePacket(const RaceRecord& race, const uint8_t* data, int length, int delay);
// After the physics step: the slots' copies of the control words.
void RecordSprStepDone(RaceRecord& race);
bool SprRecording();
// Writes the temporary replay whole; false when nothing was recorded or it
// could not be written.
bool StopSprRecording(RaceRecord& race);
void CancelSprRecording();
// Renames the temporary replay to "data\spr\<name>.spr" (or name_2, _3 ...;
// with overwrite the first candidate is replaced). False with the reason
// shown.
bool StoreSprFile(const char* name, bool overwrite, bool quiet = false);
// The automatic name: driver, track code, car code, best hot lap or finish.
void SprSaveName(const RaceRecord& race, char* out, size_t size);

// Playback. Session lifetime: OpenSprFile reads the file, LoadSprPlayers
// fills a new race record from it; PlaySprPackets runs in the race step.
// 0 when opened, else a check code (the error is shown).
int OpenSprFile(const char* name);
// OpenSprFile over an image in memory (tests and the fuzz target).
int OpenSprImage(std::vector<uint8_t> image);
const SprHead& OpenSprHead();
// The head of "data\spr\<name>.spr" without opening it for playback (the
// replay list's summary): 0, or a check code with *error set to the text
// (the text ends with ':' when the file could not be opened).
int ReadSprInfo(const char* name, SprHead& head, const char** error);
// Fills the race from the open replay: settings, players, start table, and in
// the check mode the lap to check. 0, or a check code (8, 9).
int LoadSprPlayers(RaceRecord& race, int startPositions);
// The packets of this step: 1 when the replay has ended (end packet,
// broken or tampered data, a failed sync check).
int PlaySprPackets(RaceRecord& race, uint32_t step);
// Why the last playback ended early: 0, or CheckSyncFailed for a failed
// sync check or packet data that cannot belong to the race.
int SprPlaybackFault();
// First step and length of the open replay (the range seeks may reach).
uint32_t SprFirstStep();
uint32_t SprLength();
void CloseSprFile();
// The open replay's name (for the check mode's car data file).
const char* SprFileName();
