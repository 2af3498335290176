// Single-player replays: recording, reading and playback.
//
// File "data\spr\<name>.spr": tagged stream "TVNSPR", version 251; values
// little-endian. Offsets from the start of the file:
//     0  8   magic and version
//     8  u8  format (14; 12 and 13 are read, others refused)
//     9  u8  maximum number of cars setting
//    10  u8  start countdown seconds
//    11  u8  qualifying minutes when the session is qualifying, else 0
//    12  u8  race length code
//    13  u8  wind (0 none, 1 low, 2 high)
//    14  u8  flying start
//    15  u8  hot-lap flag
//    16  8   the program's version text
//    24  4   track code: site letters, configuration digit, "R" when reversed
//    28  4   hot laps: the first car's added mass and intake restriction, 0, 0
//    32  32  track name
//    64  128 summary: 64 driver name, 96 car name, 128 configuration,
//            129 reversed, 130 light scheme, 131 player count, 132 u16 the
//            recording player's control flags, 134 18 lap bytes (hot laps:
//            best lap number, time count, four times as minutes, seconds,
//            hundredths, 0), 152 u32 host flags, 156 u32 length in steps,
//            160 32 user name
//   192  8   two u32 check words
//   200  960 missing-skin list: its first 48 entries of 20 bytes, the rest zeros
//  1160  8 + 12 n start table: u32 0, u32 the race's seed, n x 16.16 x y z
//   ...  260 n player records (race_grid.cpp), setups enciphered
//   ...  layout (layout_file.h): u16 record count, u8 length code, u8 flags,
//        count x 8-byte records: the race's layout objects, then its circles
//   ...  packets {u16 step, u8 type, u8 argument, data}, the last of type 255
//
// Packets: 250 typed command (argument = length; a computer driver's join
// is "/ai NAME", stamped with the step it comes before, and followed at the
// same step by a 251 with the driver's car info, game packet 5), 251 game
// packet (argument = length; car reset requests, queued again in playback,
// and a joining driver's car info), 252 i32 position checksum (at steps
// whose low byte is 0), 254
// changed control words of the slot in the argument (n entries {n or 0,
// word index, u16 value}), 255 end. Step stamps are the race step modulo
// 65536.
#include "race/spr_replay.h"

#include "core/base/car_table.h"
#include "core/base/config.h"
#include "core/base/crc_tea.h"
#include "core/base/frame_timing.h"
#include "core/base/host_rules.h"
#include "core/base/log.h"
#include "core/base/message_colours.h"
#include "core/base/packet.h"
#include "core/base/packet_types.h"
#include "core/base/player_profile.h"
#include "core/base/start_mode.h"
#include "core/base/tagged_stream.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "platform/files.h"
#include "race/car_choice.h"
#include "race/game_session.h"
#include "race/missing_skins.h"
#include "race/race_grid.h"
#include "race/race_net.h"
#include "race/race_record.h"
#include "race/race_start.h"
#include "vehicle/car.h"
#include "vehicle/car_state_packet.h"
#include "world/layout_circles.h"
#include "world/layout_file.h"
#include "world/layout_objects.h"
#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* SprMagic = "TVNSPR";
constexpr size_t MissingSkinsAt = 200;
constexpr int SprMissingSkinEntries = 48;
constexpr size_t MissingSkinsSize = SprMissingSkinEntries * MissingSkinEntrySize;
constexpr size_t StartTableAt = 1160;
static_assert(MissingSkinsAt + MissingSkinsSize == StartTableAt);
constexpr size_t SprFileLimit = 256u << 20;
constexpr int MaxSprLayoutRecords = 4096;
constexpr int MaxSprNameLength = 63;

struct Recorder {
    bool on = false;
    std::vector<uint8_t> data;
    uint32_t startStep = 0;
    size_t headSize = 0;
    int players = 0; ///< the players of the head: those in the race when recording began
};
Recorder recorder; // session lifetime

struct Playback {
    bool open = false;
    std::vector<uint8_t> data;
    SprHead head;
    size_t pos = 0;
    int fault = 0;
    char name[64] = {};
};
Playback player; // session lifetime

void TrackCode(const TrackWorld* w, char out[5]) {
    std::memset(out, 0, 5);
    if (!w) return;
    std::snprintf(out, 5, "%.2s%d%s", w->siteCode, std::clamp(w->config, 0, 9),
                  w->reversed ? "R" : "");
}

// The recording player: the last local driver.
int RecordingSlot(const RaceRecord& race) {
    int slot = -1;
    for (int i = 0; i < race.playerCount; ++i)
        if (race.slots[i].info.type == PlayerLocalDriver) slot = i;
    return slot;
}

void PutLapTime(uint8_t* at, int32_t t) {
    at[0] = uint8_t(std::clamp(t / 6000, 0, 255));
    at[1] = uint8_t(t % 6000 / 100);
    at[2] = uint8_t(t % 100);
    at[3] = 0;
}

int32_t GetLapTime(const uint8_t* at) {
    return at[0] * 6000 + at[1] * 100 + at[2];
}

// The head's values that belong to the race as recorded so far.
// Players who join later are not in it: their joins are packets.
SprHead HeadOfRace(const RaceRecord& race, uint32_t length, int players) {
    SprHead h;
    h.format = SprFormat;
    const TrackWorld* w = CurrentWorld;
    h.settings[0] = uint8_t(MaxRacePlayers);
    h.settings[1] = race.countdown;
    h.settings[2] = RaceControl.kind == SessionQualifying ? race.qualifyingMinutes : 0;
    h.settings[3] = race.lengthCode;
    h.settings[4] = race.wind;
    h.settings[5] = race.flyingStart;
    h.settings[6] = race.hotLapMode ? 1 : 0;
    BoundedCopy(h.versionText, VersionText, sizeof h.versionText);
    TrackCode(w, h.trackCode);
    if (race.hotLapMode && race.playerCount > 0) {
        h.handicap[0] = race.slots[0].carInfo.setup.addedMass;
        h.handicap[1] = race.slots[0].carInfo.setup.intakeRestriction;
    }
    BoundedCopy(h.trackName, race.trackName, sizeof h.trackName);
    h.configuration = race.configuration;
    h.reversed = race.variant;
    h.lightScheme = race.lightScheme;
    h.playerCount = std::clamp(players, 0, race.playerCount);
    int slot = RecordingSlot(race);
    if (slot >= 0) {
        const RaceEntry& e = race.slots[slot];
        CopyWithoutColours(h.driverName, e.info.name, sizeof h.driverName - 1, 0);
        BoundedCopy(h.carName, e.carInfo.carName, sizeof h.carName);
        h.playerFlags = e.info.controlFlags;
        h.hostFlags = HostRules.flags;
        if (race.hotLapMode) {
            const HotLapRecord& hot = race.hotLap;
            h.lapData[0] = uint8_t(std::clamp(hot.bestLapNumber, 0, 255));
            h.lapData[1] = uint8_t(std::clamp(hot.bestSlot, 0, 4));
            for (int i = 0; i < h.lapData[1]; ++i)
                PutLapTime(h.lapData + 2 + 4 * i, hot.bestSplits[i]);
        } else if (e.car && e.car->progress.bestLap > 0) {
            h.lapData[1] = 1;
            PutLapTime(h.lapData + 2, e.car->progress.bestLap);
        }
    }
    h.length = length;
    CopyWithoutColours(h.userName, Player.name, sizeof h.userName - 1, 0);
    h.seed = race.seed;
    std::copy(std::begin(race.startPositions), std::end(race.startPositions), h.startPositions);
    return h;
}

// The head up to the layout; setups enciphered with the check words' key,
// or zeros while recording.
void WriteHead(TaggedStream& s, const RaceRecord& race, const SprHead& h, bool final) {
    WriteByte(s, h.format);
    WriteBytes(s, h.settings, sizeof h.settings);
    WriteBytes(s, h.versionText, 8);
    WriteBytes(s, h.trackCode, 4);
    WriteBytes(s, h.handicap, 4);
    WriteBytes(s, h.trackName, 32);
    if (final) {
        WriteBytes(s, h.driverName, 32);
        WriteBytes(s, h.carName, 32);
        WriteByte(s, h.configuration);
        WriteByte(s, h.reversed);
        WriteByte(s, h.lightScheme);
        WriteByte(s, h.playerCount);
        WriteShort(s, h.playerFlags);
        WriteBytes(s, h.lapData, sizeof h.lapData);
        WriteInt(s, int32_t(h.hostFlags));
        WriteInt(s, int32_t(h.length));
        WriteBytes(s, h.userName, 32);
        WriteInt(s, int32_t(h.checks[0]));
        WriteInt(s, int32_t(h.checks[1]));
    } else {
        WriteZeros(s, 136);
    }
    if (final) {
        uint8_t skins[MissingSkinsSize];
        WriteMissingSkins(skins, SprMissingSkinEntries);
        WriteBytes(s, skins, sizeof skins);
    } else {
        WriteZeros(s, MissingSkinsSize);
    }
    WriteInt(s, 0);
    WriteInt(s, int32_t(h.seed));
    for (int i = 0; i < h.playerCount; ++i) {
        const FixedVector& p = race.startPositions[i];
        WriteInt(s, p.x);
        WriteInt(s, p.y);
        WriteInt(s, p.z);
    }
    for (int i = 0; i < h.playerCount; ++i) {
        RaceEntry e;
        e.info = race.slots[i].info;
        e.carInfo = race.slots[i].carInfo;
        if (!final) e.carInfo.setup = CarSetup{};
        WritePlayerRecord(e, s, final ? h.checks : nullptr);
    }
}

void ShowFileError(const char* text, const char* detail) {
    char line[128];
    std::snprintf(line, sizeof line, "%s %s", text, detail);
    UiMessageError(line);
}

bool SprPath(char* out, size_t size, const char* name) {
    return std::snprintf(out, size, "data\\spr\\%s.spr", name) < int(size);
}

void EndPlayback(const char* why) {
    if (why) UiMessageError(why);
}

// A recorded command line. Only a computer driver's join changes the race;
// a replay runs nothing else it carries. carInfo: the driver's recorded car
// info packet (replays made before it was recorded have none).
void PlayCommandLine(const uint8_t* text, size_t length, const uint8_t* carInfo) {
    static constexpr char Join[] = "/ai ";
    constexpr size_t JoinLength = sizeof Join - 1;
    if (length <= JoinLength || std::memcmp(text, Join, JoinLength) != 0) return;
    char name[32] = {};
    std::memcpy(name, text + JoinLength, std::min(length - JoinLength, sizeof name - 1));
    int slot = -1;
    if (const char* problem = AddComputerDriver(name, &slot, carInfo)) UiMessageError(problem);
}

bool ObsoleteHotLapCar(const char* carName) {
    static const char* const cars[] = {"KPN", "KDW", "DH4", "KPD", "JPD", "PKD", "KDD", "PQD"};
    const char* code = CarShortName(carName);
    if (!code) return false;
    for (const char* c : cars)
        if (std::strncmp(code, c, 3) == 0) return true;
    return false;
}

} // namespace

const char* ReplayCheckVerdict(int code) {
    switch (code) {
    case CheckGenuine:
        return "genuine hot lap";
    case CheckNoFile:
        return "cannot open the replay";
    case CheckLaterVersion:
        return "made with a later version";
    case CheckObsolete:
        return "obsolete replay";
    case CheckNotHotLap:
        return "not a hot-lap replay";
    case CheckNoTrack:
        return "track not found";
    case CheckNoBestLap:
        return "no valid best lap";
    case CheckStartPositions:
        return "not enough start positions";
    case CheckSyncFailed:
        return "check failed: the replay was changed";
    case CheckLapDiffers:
        return "the lap time differs";
    case CheckLapInvalid:
        return "the lap is not valid";
    case CheckEndedEarly:
        return "the replay ended before its lap";
    default:
        return "unknown";
    }
}

int32_t SprBestLapTime(const SprHead& head) {
    int count = head.lapData[1];
    if (count < 1 || count > 4) return 0;
    return GetLapTime(head.lapData + 2 + 4 * (count - 1));
}

uint32_t SprCheckWord(const SprHead& h) {
    uint32_t r = CrcAddInt(0x7A5B1C3Du, h.checks[0]);
    r = CrcAddShort(r, h.playerFlags);
    r = CrcAddBytes(r, h.lapData, sizeof h.lapData);
    r = CrcAddBytes(r, h.driverName, sizeof h.driverName);
    r = CrcAddBytes(r, h.carName, sizeof h.carName);
    r = CrcAddBytes(r, h.trackName, sizeof h.trackName);
    r = CrcAddBytes(r, h.settings, sizeof h.settings);
    return CrcAddInt(r, h.length);
}

// ---------------------------------------------------------------- recording

void StartSprRecording(RaceRecord& race) {
    recorder.on = false;
    recorder.data.clear();
    // One allocation for the usual race: 1 MB holds about an hour of a
    // steadily driven car; longer races grow the buffer now and then.
    recorder.data.reserve(1u << 20);
    TaggedStream s;
    CreateTaggedMemory(s, recorder.data, SprMagic, SprVersion);
    recorder.players = race.playerCount;
    SprHead h = HeadOfRace(race, 0, recorder.players);
    WriteHead(s, race, h, false);
    recorder.headSize = recorder.data.size();
    // The layout the race runs with, objects and circles, so that playback
    // needs no layout file of its own.
    LayoutWrite(s, CurrentWorld, race.lengthCode, false);
    CloseTagged(s);
    recorder.startStep = race.step;
    recorder.on = true;
}

bool SprRecording() {
    return recorder.on;
}

void RecordSprStep(RaceRecord& race) {
    if (!recorder.on) return;
    std::vector<uint8_t>& d = recorder.data;
    const uint16_t stamp = uint16_t(race.step);
    for (int i = 0; i < race.playerCount; ++i) {
        const RaceEntry& e = race.slots[i];
        if (!e.car) continue;
        int changed = 0;
        for (int w = 0; w < CarControlWordCount; ++w)
            changed += e.car->controls[w] != e.lastControls[w];
        if (!changed) continue;
        AppendU16(d, stamp);
        d.push_back(SprControlsPacket);
        d.push_back(uint8_t(i));
        bool first = true;
        for (int w = 0; w < CarControlWordCount; ++w) {
            if (e.car->controls[w] == e.lastControls[w]) continue;
            d.push_back(first ? uint8_t(changed) : 0);
            d.push_back(uint8_t(w));
            AppendU16(d, e.car->controls[w]);
            first = false;
        }
    }
    if ((race.step & 255) == 0) {
        AppendU16(d, stamp);
        d.push_back(SprCheckPacket);
        d.push_back(0);
        AppendU32(d, ComputeRaceChecksum(race));
    }
}

void WriteSprTextPacket(const RaceRecord& race, const char* text) {
    if (!recorder.on) return;
    size_t length = std::min<size_t>(std::strlen(text), 255);
    std::vector<uint8_t>& d = recorder.data;
    AppendU16(d, uint16_t(race.step));
    d.push_back(SprCommandLine);
    d.push_back(uint8_t(length));
    d.insert(d.end(), text, text + length);
}

void WriteSprGamePacket(const RaceRecord& race, const uint8_t* data, int length, int delay) {
    if (!recorder.on || length < 1 || length > 255) return;
    std::vector<uint8_t>& d = recorder.data;
    uint32_t step = race.step - uint32_t(std::clamp(delay, 0, 1));
    AppendU16(d, uint16_t(std::max(step, recorder.startStep)));
    d.push_back(SprGamePacket);
    d.push_back(uint8_t(length));
    d.insert(d.end(), data, data + length);
}

void RecordSprStepDone(RaceRecord& race) {
    if (!recorder.on) return;
    for (int i = 0; i < race.playerCount; ++i) {
        RaceEntry& e = race.slots[i];
        if (e.car)
            std::copy(std::begin(e.car->controls), std::end(e.car->controls), e.lastControls);
    }
}

void CancelSprRecording() {
    recorder.on = false;
    recorder.data.clear();
    recorder.data.shrink_to_fit();
}

bool StopSprRecording(RaceRecord& race) {
    if (!recorder.on) return false;
    recorder.on = false;
    std::vector<uint8_t>& d = recorder.data;
    AppendU16(d, uint16_t(race.step));
    d.push_back(SprEndPacket);
    d.push_back(0);
    SprHead h = HeadOfRace(race, race.step - recorder.startStep, recorder.players);
    Timing.seed = NextSeed(Timing.seed);
    h.checks[0] = uint16_t(Timing.seed);
    h.checks[1] = SprCheckWord(h);
    std::vector<uint8_t> head;
    TaggedStream s;
    CreateTaggedMemory(s, head, SprMagic, SprVersion);
    WriteHead(s, race, h, true);
    CloseTagged(s);
    if (head.size() == recorder.headSize) std::copy(head.begin(), head.end(), d.begin());
    platform::MakeDirectory("data\\spr");
    char path[96];
    SprPath(path, sizeof path, SprTempName);
    bool ok =
        head.size() == recorder.headSize && platform::WriteWholeFile(path, d.data(), d.size());
    if (!ok) UiMessageError(UiTexts[TX_3a_nocrtspr]);
    LogPrintf("Replay : recorded %u steps, %zu bytes", h.length, d.size());
    CancelSprRecording();
    return ok;
}

bool StoreSprFile(const char* requested, bool overwrite, bool quiet) {
    char base[128] = {};
    int n = 0;
    for (const char* p = requested; *p && n < int(sizeof base) - 1; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c < 32 || std::strchr("\\/:*?\"<>|", c)) continue;
        base[n++] = char(c);
    }
    while (n > 0 && (base[n - 1] == '.' || base[n - 1] == ' ')) base[--n] = 0;
    char from[96], to[96], candidate[128];
    SprPath(from, sizeof from, SprTempName);
    const char* reason = nullptr;
    if (!platform::FileExists(from)) reason = UiTexts[TX_3a_notfound];
    if (!n) reason = UiTexts[TX_3a_invalchr];
    for (int k = 1; !reason; ++k) {
        if (k == 1)
            std::snprintf(candidate, sizeof candidate, "%s", base);
        else
            std::snprintf(candidate, sizeof candidate, "%s_%d", base, k);
        if (std::strlen(candidate) > size_t(MaxSprNameLength)) {
            reason = UiTexts[TX_3a_namelong];
            break;
        }
        SprPath(to, sizeof to, candidate);
        if (platform::FileExists(to)) {
            if (!(overwrite && k == 1)) continue;
            platform::RemoveFile(to);
        }
        if (!platform::RenameFile(from, to)) reason = UiTexts[TX_3a_accesden];
        break;
    }
    if (reason) {
        ShowFileError(UiTexts[TX_3a_nornmspr], reason);
        return false;
    }
    if (!quiet) ShowFileError(UiTexts[TX_3a_savedspr], candidate);
    SetCurrentReplay(0, candidate);
    return true;
}

void SprSaveName(const RaceRecord& race, char* out, size_t size) {
    int slot = RecordingSlot(race);
    char driver[25] = {};
    if (slot >= 0) CopyWithoutColours(driver, race.slots[slot].info.name, 24, 0);
    char code[5];
    TrackCode(CurrentWorld, code);
    std::snprintf(out, size, "%s_%s", driver, code);
    const char* car = slot >= 0 ? CarShortName(race.slots[slot].carInfo.carName) : nullptr;
    if (car) std::snprintf(out + std::strlen(out), size - std::strlen(out), "_%.3s", car);
    const HotLapRecord& hot = race.hotLap;
    int32_t best = hot.bestSlot > 0 ? hot.bestSplits[std::clamp(hot.bestSlot, 1, 4) - 1] : 0;
    if (race.hotLapMode && best > 0) {
        std::snprintf(out + std::strlen(out), size - std::strlen(out), "_%d%02d%02d", best / 6000,
                      best % 6000 / 100, best % 100);
    } else if (slot >= 0 && race.slots[slot].car && race.slots[slot].car->statusText[0][0]) {
        char status[32];
        CopyWithoutColours(status, race.slots[slot].car->statusText[0], sizeof status - 1, 0);
        std::snprintf(out + std::strlen(out), size - std::strlen(out), "_%s", status);
    }
}

// ---------------------------------------------------------------- reading

int ParseSprHead(const uint8_t* data, size_t size, SprHead& h, const char** error) {
    h = SprHead{};
    static char text[96];
    *error = text;
    TaggedStream s;
    int version = 0;
    if (!OpenTaggedMemory(s, data, size, version) || std::memcmp(data, SprMagic, 6) != 0) {
        std::snprintf(text, sizeof text, "%s", UiTexts[TX_3h_unexpend]);
        return CheckNoFile;
    }
    h.format = ReadByte(s);
    if (version > SprVersion || h.format > SprFormat) {
        std::snprintf(text, sizeof text, "%s", UiTexts[TX_3a_vidlater]);
        return CheckLaterVersion;
    }
    std::snprintf(text, sizeof text, "%s", UiTexts[TX_3a_obsolvid]);
    if (version < 250 || h.format < 12) return CheckObsolete;
    ReadBytes(s, h.settings, sizeof h.settings);
    ReadBytes(s, h.versionText, 8); // the arrays keep a zero after the text
    ReadBytes(s, h.trackCode, 4);
    ReadBytes(s, h.handicap, 4);
    ReadFixedString(s, h.trackName, sizeof h.trackName);
    ReadFixedString(s, h.driverName, sizeof h.driverName);
    ReadFixedString(s, h.carName, sizeof h.carName);
    if (h.format == 12 && (!h.hotLap() || ObsoleteHotLapCar(h.carName))) return CheckObsolete;
    h.configuration = ReadByte(s);
    h.reversed = ReadByte(s);
    h.lightScheme = ReadByte(s);
    h.playerCount = ReadByte(s);
    h.playerFlags = uint16_t(ReadShort(s));
    ReadBytes(s, h.lapData, sizeof h.lapData);
    h.hostFlags = uint32_t(ReadInt(s)) & HostFlagsMask;
    h.length = uint32_t(ReadInt(s));
    ReadFixedString(s, h.userName, sizeof h.userName);
    h.checks[0] = uint32_t(ReadInt(s));
    h.checks[1] = uint32_t(ReadInt(s));
    std::snprintf(text, sizeof text, "%s", UiTexts[TX_3h_unexpend]);
    if (s.overrun || h.playerCount < 1 || h.playerCount > MaxRacePlayers) return CheckNoFile;
    if (size < StartTableAt + 8) return CheckNoFile;
    PacketReader table(data + StartTableAt + 4, size - StartTableAt - 4);
    h.seed = table.U32();
    size_t at = StartTableAt + 8;
    if (size < at + size_t(h.playerCount) * (12 + PlayerRecordSize) + 4) return CheckNoFile;
    for (int i = 0; i < h.playerCount; ++i, at += 12) {
        h.startPositions[i].x = table.S32();
        h.startPositions[i].y = table.S32();
        h.startPositions[i].z = table.S32();
    }
    h.playersAt = at;
    at += size_t(h.playerCount) * PlayerRecordSize;
    table.Skip(size_t(h.playerCount) * PlayerRecordSize);
    int objects = table.U16();
    at += 4;
    if (objects > MaxSprLayoutRecords || size < at + size_t(objects) * 8) return CheckNoFile;
    h.firstPacketAt = at + size_t(objects) * 8;
    text[0] = 0;
    return 0;
}

int OpenSprImage(std::vector<uint8_t> image) {
    CloseSprFile();
    const char* error = nullptr;
    int code = ParseSprHead(image.data(), image.size(), player.head, &error);
    if (code) {
        UiMessageError(error);
        return code;
    }
    if (StartMode.mode == kStartReplayCheck && !player.head.hotLap()) {
        UiMessageError("Not a hotlap replay");
        return CheckNotHotLap;
    }
    // The race plays under the rules it was recorded under.
    SetAllowedCars(HostRules.allowedCars, player.head.hostFlags);
    player.data = std::move(image);
    player.pos = player.head.firstPacketAt;
    player.open = true;
    player.fault = 0;
    return 0;
}

int OpenSprFile(const char* name) {
    char path[96];
    std::vector<uint8_t> image;
    if (!SprPath(path, sizeof path, name) || !platform::ReadWholeFile(path, image, SprFileLimit)) {
        ShowFileError(UiTexts[TX_3a_cnocolon], path);
        return CheckNoFile;
    }
    int code = OpenSprImage(std::move(image));
    if (!code) BoundedCopy(player.name, name, sizeof player.name);
    SetCurrentReplay(0, name);
    return code;
}

int ReadSprInfo(const char* name, SprHead& head, const char** error) {
    // The head ends at the latest after the start table of the most players
    // and the largest layout.
    constexpr size_t HeadLimit = StartTableAt + 8 +
                                 size_t(MaxRacePlayers) * (12 + PlayerRecordSize) + 4 +
                                 size_t(MaxSprLayoutRecords) * 8;
    head = SprHead{};
    char path[96];
    std::vector<uint8_t> image(HeadLimit);
    FILE* f = SprPath(path, sizeof path, name) ? platform::OpenFile(path, "rb") : nullptr;
    if (!f) {
        *error = UiTexts[TX_3a_cnocolon];
        return CheckNoFile;
    }
    image.resize(std::fread(image.data(), 1, image.size(), f));
    std::fclose(f);
    return ParseSprHead(image.data(), image.size(), head, error);
}

const SprHead& OpenSprHead() {
    return player.head;
}

const char* SprFileName() {
    return player.name;
}

int LoadSprPlayers(RaceRecord& race, int startPositions) {
    if (!player.open) return CheckNoFile;
    const SprHead& h = player.head;
    const bool checkMode = StartMode.mode == kStartReplayCheck;
    race.countdown = h.settings[1];
    race.qualifyingMinutes = h.settings[2];
    race.lengthCode = uint8_t(std::min<int>(h.settings[3], MaxLengthCode));
    race.wind = uint8_t(std::min<int>(h.settings[4], 2));
    race.flyingStart = h.settings[5] ? 1 : 0;
    RaceControl.kind = race.qualifyingMinutes ? SessionQualifying : SessionRace;
    BoundedCopy(race.trackName, h.trackName, sizeof race.trackName);
    race.configuration = h.configuration;
    race.variant = h.reversed;
    race.lightScheme = h.lightScheme;
    race.seed = uint16_t(h.seed);
    race.replayCheck = ReplayCheckData{};
    if (h.hotLap()) {
        race.replayCheck.lapNumber = h.lapData[0];
        race.replayCheck.lapTime = SprBestLapTime(h);
    }
    if (checkMode && (!h.hotLap() || h.lapData[0] == 0 || race.replayCheck.lapTime <= 0)) {
        UiMessageError("No HLVC best lap");
        return CheckNoBestLap;
    }
    if (checkMode && SprCheckWord(h) != h.checks[1]) {
        UiMessageError("Replay check words do not match");
        return CheckSyncFailed;
    }
    if (startPositions < h.playerCount) {
        UiMessageError("Not enough start positions");
        return CheckStartPositions;
    }
    TaggedStream s;
    OpenBlockMemory(s, player.data.data() + h.playersAt, size_t(h.playerCount) * PlayerRecordSize);
    race.playerCount = 0;
    for (int i = 0; i < h.playerCount; ++i) {
        RaceEntry& e = race.slots[i];
        ReadPlayerRecord(e, s, h.checks);
        e.info.connection = 0;
        if (e.info.type == PlayerRemoteDriver) e.info.type = PlayerLocalDriver;
        if (e.info.type == PlayerRemoteAi) e.info.type = PlayerLocalAi;
        if (CarIndex(e.carInfo.carName) < 0) {
            char text[96];
            std::snprintf(text, sizeof text, UiTexts[TX_3a_noldxcar], NameForMessage(e.info.name));
            UiMessageError(text);
            race.playerCount = 0;
            return CheckNoFile;
        }
        race.startPositions[i] = h.startPositions[i];
        race.playerCount = i + 1;
    }
    race.localSlot = RecordingSlot(race);
    ReadMissingSkins(player.data.data() + MissingSkinsAt, SprMissingSkinEntries);
    // The race's layout replaces the track's.
    if (TrackWorld* w = CurrentWorld) {
        LayoutClearAll(w);
        const size_t layoutAt = h.playersAt + size_t(h.playerCount) * PlayerRecordSize;
        TaggedStream layout;
        OpenBlockMemory(layout, player.data.data() + layoutAt, h.firstPacketAt - layoutAt);
        const bool empty = LayoutReadObjects(layout, w, true, nullptr) == 0;
        CloseTagged(layout);
        // Replays that kept no layout ran with the track's unnamed layout's
        // circles.
        if (empty && LayoutCircles.count == 0 && w->layoutObjectCount == 0) {
            char name[16];
            LayoutTrackName(name, sizeof name, w->siteCode, w->config, w->reversed);
            LayoutLoadTrackCircles(name);
        }
    }
    player.pos = h.firstPacketAt;
    player.fault = 0;
    return 0;
}

int PlaySprPackets(RaceRecord& race, uint32_t step) {
    if (!player.open) return 1;
    const std::vector<uint8_t>& d = player.data;
    const uint16_t stamp = uint16_t(step);
    bool ended = false;
    // A replay never runs past its recorded length, whatever its packets say.
    if (step - SprFirstStep() > player.head.length) return 1;
    while (true) {
        if (player.pos + 4 > d.size()) {
            EndPlayback(UiTexts[TX_3h_unexpend]);
            return 1;
        }
        const uint8_t* p = d.data() + player.pos;
        PacketReader r(p, d.size() - player.pos);
        uint16_t at = r.U16();
        uint8_t type = r.U8(), arg = r.U8();
        if (type == SprEndPacket) return ended || at == 0 || at == stamp ? 1 : 0;
        if (at != stamp) return ended ? 1 : 0;
        size_t size = 4;
        switch (type) {
        case SprCheckPacket:
            size += 4;
            if (player.pos + size > d.size()) break;
            if (r.U32() != ComputeRaceChecksum(race)) {
                LogPrintf("Replay : sync check failed at step %u", step);
                EndPlayback(UiTexts[TX_3a_reploose]);
                player.fault = CheckSyncFailed;
                ended = true;
            }
            break;
        case SprControlsPacket: {
            int n = player.pos + 8 <= d.size() ? p[4] : 0;
            size += size_t(n) * 4;
            Car* car = arg < race.playerCount ? race.slots[arg].car : nullptr;
            if (n < 1 || n > CarControlWordCount || !car || player.pos + size > d.size()) {
                player.fault = CheckSyncFailed;
                EndPlayback("Replay : bad control words");
                return 1;
            }
            // Each entry: a byte (the count in the first, else 0), the
            // word's index and its new value.
            for (int k = 0; k < n; ++k) {
                uint8_t lead = r.U8(), word = r.U8();
                uint16_t value = r.U16();
                if (word >= CarControlWordCount || (k > 0 && lead != 0)) {
                    player.fault = CheckSyncFailed;
                    EndPlayback("Replay : bad control words");
                    return 1;
                }
                car->controls[word] = value;
            }
            break;
        }
        case SprCommandLine: {
            size += arg;
            if (player.pos + size > d.size()) break;
            // A join is followed, at the same step, by the car info it had.
            const uint8_t* next = p + size;
            const bool carInfo = player.pos + size + 4 + CarInfoPacketSize <= d.size() &&
                                 PacketReader(next, 2).U16() == stamp && next[2] == SprGamePacket &&
                                 next[3] == CarInfoPacketSize && next[4] == FrameCarInfo;
            PlayCommandLine(p + 4, arg, carInfo ? next + 4 : nullptr);
            if (carInfo) size += 4 + CarInfoPacketSize;
            break;
        }
        case SprGamePacket:
            // The packets that decisions outside the replayed simulation
            // queued: car reset requests. A replay queues them again at the
            // same step; it sends no other kind into the race.
            size += arg;
            if (player.pos + size <= d.size() && arg == CarResetRequestSize &&
                p[4] == FrameCarReset)
                QueueRacePacket(p + 4, arg, true);
            break;
        default:
            player.fault = CheckSyncFailed;
            EndPlayback("Unknown SPR packet type");
            return 1;
        }
        if (player.pos + size > d.size()) {
            EndPlayback(UiTexts[TX_3h_unexpend]);
            return 1;
        }
        player.pos += size;
    }
}

int SprPlaybackFault() {
    return player.fault;
}

uint32_t SprFirstStep() {
    return 0;
}

uint32_t SprLength() {
    return player.open ? player.head.length : 0;
}

void CloseSprFile() {
    player.open = false;
    player.data.clear();
    player.data.shrink_to_fit();
    player.head = SprHead{};
    player.pos = 0;
    player.fault = 0;
    player.name[0] = 0;
}
