// Race grid files and the player record.
//
// Grid file "data\grids\<name>.rac": tagged stream "TVNGSC", version 251;
//   u8 qualifying minutes, u8 start countdown seconds, 2 x u8 reserved (0),
//   u8 race length code, u8 AI skill, u8 wind, u8 flying start,
//   char[32] track name, u8 configuration, u8 configuration variant,
//   u8 light scheme, u8 player count (0..32), 3 x u8 reserved (0),
//   u8 player record format (14), then the player records in grid order.
//
// Player record (260 bytes, also in single-player replays):
//   0 char[32] name and number plate, 32 u8 connection, 33 u8 player type,
//   34 u16 control flags, 36 u8 driver figure, 37 u8 player id, 38 u8 start
//   position, 39 u8 joined late, 40 char[16] helmet skin, 56 4 x u8 strategy,
//   60 char[32] car name, 92 120-byte setup (plain in grids, enciphered with
//   TEA in replays), 212 48-byte colour record.
#include "race/race_grid.h"

#include "core/base/car_table.h"
#include "core/base/config.h"
#include "core/base/crc_tea.h"
#include "core/base/tagged_stream.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "platform/files.h"
#include "race/race_record.h"
#include "world/track_world.h"
#include "world/world.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

constexpr const char* GridMagic = "TVNGSC";
constexpr size_t GridFileLimit = 64 * 1024;

void CipherSetup(uint8_t* setup, const uint8_t* key, bool encipher) {
    for (int b = 0; b + 8 <= int(sizeof(CarSetup)); b += 8) {
        if (encipher)
            TeaEncrypt(setup + b, setup + b, key);
        else
            TeaDecrypt(setup + b, setup + b, key);
    }
}

void GridPath(char* out, size_t size, const char* name) {
    std::snprintf(out, size, "data\\grids\\%s.rac", name);
}

void ShowGridError(const char* reason) {
    char text[160];
    std::snprintf(text, sizeof text, "Race load : %s", reason);
    UiMessageError(text);
}

// The slot is kept: a known car and not a computer driver who took the local
// player's name.
bool KeepGridPlayer(const RaceEntry& e) {
    if (CarIndex(e.carInfo.carName) < 0) return false;
    bool ai = e.info.type == 2 || e.info.type == 3;
    return !(ai && strncasecmp(e.info.name, Player.name, sizeof e.info.name) == 0);
}

} // namespace

bool SafeAssetName(const char* text, size_t size) {
    for (size_t i = 0; i < size && text[i]; ++i) {
        char c = text[i];
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == ' ' || c == '_' || c == '-' || c == '.';
        if (!ok || (c == '.' && i + 1 < size && text[i + 1] == '.')) return false;
    }
    return true;
}

// The key of a replay's setup block: the first check word, the player's name
// and car name (up to their first zero) and its id and type.
static void SetupKey(uint8_t key[16], const uint32_t* checks, const RaceEntry& entry) {
    uint32_t words[4];
    uint32_t r = CrcAddInt(0x5A17C0DEu, checks[0]);
    const char* name = entry.info.name;
    words[0] = r = CrcAddBytes(r, name, strnlen(name, sizeof entry.info.name));
    const char* car = entry.carInfo.carName;
    words[1] = r = CrcAddBytes(r, car, strnlen(car, sizeof entry.carInfo.carName));
    words[2] = r = CrcAddInt(r, uint32_t(entry.info.id) << 8 | entry.info.type);
    words[3] = CrcAddInt(r, checks[0]);
    std::memcpy(key, words, 16);
}

void WritePlayerRecord(const RaceEntry& e, TaggedStream& s, const uint32_t* checks) {
    const PlayerInfo& p = e.info;
    WriteBytes(s, p.name, sizeof p.name);
    WriteBytes(s, p.plate, sizeof p.plate);
    WriteByte(s, p.connection);
    WriteByte(s, p.type);
    WriteShort(s, p.controlFlags);
    WriteByte(s, p.figure);
    WriteByte(s, p.id);
    WriteByte(s, p.startPosition);
    WriteByte(s, p.joinedLate);
    WriteBytes(s, p.helmetSkin, sizeof p.helmetSkin);
    WriteBytes(s, p.strategy, sizeof p.strategy);
    WriteBytes(s, e.carInfo.carName, sizeof e.carInfo.carName);
    uint8_t setup[sizeof(CarSetup)];
    std::memcpy(setup, &e.carInfo.setup, sizeof setup);
    if (checks) {
        uint8_t key[16];
        SetupKey(key, checks, e);
        CipherSetup(setup, key, true);
    }
    WriteBytes(s, setup, sizeof setup);
    WriteBytes(s, e.carInfo.colour, sizeof e.carInfo.colour);
}

bool ReadPlayerRecord(RaceEntry& e, TaggedStream& s, const uint32_t* checks) {
    PlayerInfo& p = e.info;
    p = PlayerInfo{};
    e.carInfo = CarInfo{};
    ReadFixedString(s, p.name, sizeof p.name);
    ReadFixedString(s, p.plate, sizeof p.plate);
    p.connection = uint8_t(ReadByte(s));
    p.type = uint8_t(ReadByte(s));
    p.controlFlags = uint16_t(ReadShort(s));
    p.figure = uint8_t(ReadByte(s));
    p.id = uint8_t(ReadByte(s));
    p.startPosition = uint8_t(ReadByte(s));
    p.joinedLate = uint8_t(ReadByte(s));
    ReadFixedString(s, p.helmetSkin, sizeof p.helmetSkin);
    ReadBytes(s, p.strategy, sizeof p.strategy);
    ReadFixedString(s, e.carInfo.carName, sizeof e.carInfo.carName);
    uint8_t setup[sizeof(CarSetup)];
    ReadBytes(s, setup, sizeof setup);
    if (checks) {
        uint8_t key[16];
        SetupKey(key, checks, e);
        CipherSetup(setup, key, false);
    }
    std::memcpy(&e.carInfo.setup, setup, sizeof setup);
    ReadBytes(s, e.carInfo.colour, sizeof e.carInfo.colour);
    // A colour record's name is a file name: an unsafe one is dropped.
    if (!SafeAssetName(reinterpret_cast<const char*>(e.carInfo.colour), 16))
        std::memset(e.carInfo.colour, 0, sizeof e.carInfo.colour);
    if (!SafeAssetName(p.helmetSkin, sizeof p.helmetSkin)) p.helmetSkin[0] = 0;
    if (p.type > 3) p.type = 1;
    return !s.overrun;
}

bool SaveRaceGrid(const RaceRecord& race, const char* name) {
    std::vector<uint8_t> image;
    TaggedStream s;
    CreateTaggedMemory(s, image, GridMagic, GridVersion);
    WriteByte(s, race.qualifyingMinutes);
    WriteByte(s, race.countdown);
    WriteByte(s, 0);
    WriteByte(s, 0);
    WriteByte(s, race.lengthCode);
    WriteByte(s, race.aiSkill);
    WriteByte(s, race.wind);
    WriteByte(s, race.flyingStart);
    WriteFixedString(s, race.trackName, sizeof race.trackName);
    WriteByte(s, race.configuration);
    WriteByte(s, race.variant);
    WriteByte(s, race.lightScheme);
    WriteByte(s, race.playerCount);
    WriteBytes(s, "\0\0", 3);
    WriteByte(s, PlayerRecordFormat);
    for (int i = 0; i < race.playerCount; ++i) WritePlayerRecord(race.slots[i], s, nullptr);
    char path[96];
    GridPath(path, sizeof path, name);
    platform::MakeDirectory("data\\grids");
    return SaveTaggedMemory(s, path);
}

int LoadRaceGridImage(RaceRecord& race, const uint8_t* data, size_t size, bool withSettings) {
    TaggedStream s;
    int version = 0;
    if (!OpenTaggedBlock(s, data, size, GridMagic, version, GridVersion) || version < 250) {
        ShowGridError(UiTexts[TX_3a_wrongver]);
        return 0;
    }
    const TrackWorld* w = CurrentWorld;
    if (!w) {
        ShowGridError("no track");
        return 0;
    }
    uint8_t settings[8];
    ReadBytes(s, settings, sizeof settings);
    if (withSettings) {
        race.qualifyingMinutes = settings[0];
        race.countdown = settings[1];
        SetRaceLength(race, settings[4]);
        race.aiSkill = settings[5];
        race.wind = uint8_t(settings[6] > 2 ? 2 : settings[6]);
        race.flyingStart = settings[7] ? 1 : 0;
    }
    char trackName[32];
    ReadFixedString(s, trackName, sizeof trackName);
    BoundedCopy(race.trackName, w->longName, sizeof race.trackName);
    ReadBytes(s, settings, 3);
    race.configuration = w->config;
    race.variant = w->reversed;
    race.lightScheme = w->scheme;
    int count = ReadByte(s);
    race.localSlot = -1;
    race.playerChangeTimer = 0;
    ReadBytes(s, settings, 3);
    int format = ReadByte(s);
    if (format < 12 || format > PlayerRecordFormat || count < 0 || count > MaxRacePlayers ||
        s.overrun) {
        ShowGridError(UiTexts[TX_3a_wrongver]);
        return 0;
    }
    while (race.playerCount > 0) RemovePlayer(race, race.playerCount - 1);
    for (int i = 0; i < count; ++i) {
        RaceEntry& e = race.slots[race.playerCount];
        if (!ReadPlayerRecord(e, s, nullptr)) break;
        if (!KeepGridPlayer(e)) continue;
        if (e.info.type == 0) {
            uint8_t id = e.info.id;
            FillLocalPlayerInfo(e.info, nullptr);
            e.info.id = id;
            race.localSlot = race.playerCount;
        }
        race.playerCount += 1;
    }
    race.ready = 1;
    return 1;
}

int LoadRaceGrid(RaceRecord& race, const char* name, bool withSettings) {
    char path[96];
    GridPath(path, sizeof path, name);
    std::vector<uint8_t> image;
    if (!platform::ReadWholeFile(path, image, GridFileLimit)) {
        char text[128];
        std::snprintf(text, sizeof text, "%s %s", UiTexts[TX_3a_cnocolon], path);
        ShowGridError(text);
        return 0;
    }
    return LoadRaceGridImage(race, image.data(), image.size(), withSettings);
}
