/*
 * Moves the car info of player slots over the wire, passes control flags between machines, checks
 * a grid against the track, and works out which car data a computer driver gets. Packing and
 * unpacking derive the same key from the slot's id and name and the checksum carried in the
 * packet, so the receiver's slot must hold that id and name before the packet is taken. AI car
 * info comes in two steps: a plan picks the sources without loading the car, then a second call
 * loads the car and carries the plan out, with fallbacks where a source is missing.
 */
#include "race/car_choice.h"
#include "race/outside_reports.h"

#include "core/base/car_table.h"
#include "core/base/config.h"
#include "core/base/crc_tea.h"
#include "core/base/file_helpers.h"
#include "core/base/message_colours.h"
#include "core/base/packet.h"
#include "core/base/packet_types.h"
#include "core/base/player_profile.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "race/race_net.h"
#include "race/race_record.h"
#include "render/model/colour_config.h"
#include "vehicle/car.h"
#include "vehicle/car_controls.h"
#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

constexpr size_t SetupAt = 92; // the setup record's offset in the packet

// Works in place, each 8-byte block on its own. The size of CarSetup must be a multiple of 8, or
// the last round would run past the record; 120 bytes give 15 rounds. The key words go through
// PacketWriter so that both ends feed the cipher the same byte order.
void CipherSetup(uint8_t* block, const uint32_t key[4], bool encipher) {
    uint8_t keyBytes[16];
    PacketWriter out(keyBytes);
    for (int i = 0; i < 4; ++i) out.U32(key[i]);
    for (size_t at = 0; at < sizeof(CarSetup); at += 8) {
        if (encipher)
            TeaEncrypt(block + at, block + at, keyBytes);
        else
            TeaDecrypt(block + at, block + at, keyBytes);
    }
}

bool IsLocal(const RaceEntry& e) {
    return e.info.type == PlayerLocalDriver || e.info.type == PlayerLocalAi;
}

// "data\colours\<code>_<name>.col" into path; false when it does not fit.
bool ColourFilePath(char* path, size_t size, const char* code, const char* name) {
    const int n = std::snprintf(path, size, "data\\colours\\%s_%s.col", code, name);
    return n > 0 && size_t(n) < size;
}

bool ColourFileOnDisk(const char* code, const char* name) {
    char path[96];
    return ColourFilePath(path, sizeof path, code, name) && FileExists(path);
}

} // namespace

// Ties the struct to the wire layout: 92 + 120 = 212. A field added to CarSetup stops the build
// here instead of silently changing the packet.
static_assert(SetupAt + sizeof(CarSetup) == CarInfoPacketSize);

// The id fills the low byte of the second word, so player 5 gives 0x54564E05. The CRC runs over
// the whole name field, including what follows the terminator, so both ends must hold identical
// bytes there too.
void CarInfoKey(const RaceEntry& slot, uint32_t checksum, uint32_t key[4]) {
    key[0] = checksum;
    key[1] = 0x54564E00u | slot.info.id;
    key[2] = CrcOfBlock(slot.info.name, sizeof slot.info.name);
    key[3] = 0x9E3779B9u;
}

void PackPlayerCarInfo(const RaceEntry& slot, uint32_t checksum,
                       uint8_t (&packet)[CarInfoPacketSize]) {
    const CarInfo& info = slot.carInfo;
    PacketWriter out(packet);
    out.U8(FrameCarInfo);
    out.U8(slot.info.id);
    out.Zeros(2);
    out.U32(checksum);
    out.S32(info.skinStamp);
    out.Text(info.carName, sizeof info.carName);
    out.Bytes(info.colour, sizeof info.colour);
    out.Bytes(&info.setup, sizeof info.setup);
    uint32_t key[4];
    CarInfoKey(slot, checksum, key);
    // Enciphered in the packet after writing, so the slot's own setup stays readable.
    CipherSetup(packet + SetupAt, key, true);
}

bool ColourNameSafe(const char* name, size_t size) {
    const size_t length = strnlen(name, size);
    // A length equal to size means that no terminator was found. An empty name passes.
    if (length >= 16 || length == size) return false;
    for (size_t i = 0; i < length; ++i) {
        // The cast matters: isalnum is undefined for negative char values other than EOF.
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (!std::isalnum(c) && c != ' ' && c != '_' && c != '-' && c != '.') return false;
        if (c == '.' && i + 1 < length && name[i + 1] == '.') return false;
    }
    return true;
}

// Everything is decoded into a local CarInfo and checked there, which is what keeps the slot
// unchanged on refusal. Bytes beyond CarInfoPacketSize are ignored.
bool UnpackPlayerCarInfo(RaceEntry& slot, const uint8_t* packet, size_t size) {
    if (!packet || size < CarInfoPacketSize) return false;
    PacketReader in(packet, CarInfoPacketSize);
    in.U8(); // type
    in.U8(); // player id: the caller found the slot by it
    in.U16();
    const uint32_t checksum = in.U32();
    CarInfo info{};
    info.skinStamp = in.S32();
    in.Bytes(info.carName, sizeof info.carName);
    in.Bytes(info.colour, sizeof info.colour);
    uint8_t setup[sizeof(CarSetup)];
    in.Bytes(setup, sizeof setup);
    uint32_t key[4];
    CarInfoKey(slot, checksum, key);
    CipherSetup(setup, key, false);
    std::memcpy(&info.setup, setup, sizeof setup);
    // The name comes off the wire and may lack a terminator; it must have one before CarIndex
    // reads it as a string.
    info.carName[sizeof info.carName - 1] = 0;
    char colourName[16];
    std::memcpy(colourName, info.colour, sizeof colourName);
    const bool noColourName = colourName[0] == 0;
    if (CarIndex(info.carName) < 0 ||
        (!noColourName && !ColourNameSafe(colourName, sizeof colourName)))
        return false;
    slot.carInfo = info;
    slot.carInfoState &= uint8_t(~1u);
    return true;
}

// The assignment wipes the whole struct, so the name field is set aside first and put back byte
// for byte.
void ClearCarInfo(RaceEntry& slot) {
    char name[sizeof slot.carInfo.carName];
    std::memcpy(name, slot.carInfo.carName, sizeof name);
    slot.carInfo = CarInfo{};
    std::memcpy(slot.carInfo.carName, name, sizeof name);
}

int CheckGridCarsOn(RaceRecord& race, int startPlaces, bool rallycross) {
    // The loop relies on RemovePlayer lowering playerCount. Taking the last entry each time leaves
    // the earlier indices as they were.
    if (race.playerCount > startPlaces) {
        while (race.playerCount > 0) RemovePlayer(race, race.playerCount - 1);
        return GridTooLarge;
    }
    int warning = GridOk;
    bool queued = false;
    for (int i = 0; i < race.playerCount; ++i) {
        RaceEntry& e = race.slots[i];
        // A computer driver's own peer asks for its changes: only that
        // peer's packets may name it.
        const bool ownAi = e.info.type == PlayerLocalAi;
        // A car that is asked to leave needs neither a setup reset nor a tyre check, hence the
        // continue.
        if (ownAi && rallycross && !CarAIRallycrossAllowed(e.carInfo.carName)) {
            const uint8_t packet[4] = {FrameGridChange, 0, e.info.id, 0};
            QueueRacePacket(packet, 4, false);
            queued = true;
            continue;
        }
        if (ownAi && !Config.aiUsePlySetup) {
            const uint8_t packet[4] = {FrameCarInfoReset, e.info.id, 0, 0};
            QueueRacePacket(packet, 4, false);
            queued = true;
        }
        if (!IsLocal(e)) continue;
        // One axle of rallycross tyres passes on both kinds of track: rallycross objects only to
        // 0, road only to 2. Each local entry overwrites the warning, so a mismatch in slot 0
        // followed by a matching local car in slot 3 ends as GridOk.
        const int axles = CountRallycrossTyreAxles(e.carInfo.setup);
        if (rallycross && axles == 0)
            warning = GridRoadTyres;
        else if (!rallycross && axles == 2)
            warning = GridRallycrossTyres;
        else
            warning = GridOk;
    }
    if (warning == GridRoadTyres)
        UiMessage("^6Warning : Road tyres on rallycross track", ColourInfo);
    if (warning == GridRallycrossTyres)
        UiMessage("^6Warning : Rallycross tyres on road track", ColourInfo);
    // One flush after the loop covers all the requests queued in it.
    if (queued && RaceNet.flush) RaceNet.flush();
    return warning;
}

int CheckGridCars(RaceRecord& race) {
    const TrackWorld* w = CurrentWorld;
    if (!w) return GridOk;
    SetRaceLength(race, race.lengthCode);
    return CheckGridCarsOn(race, StartPositionCount(w), IsRallycrossConfig(w) != 0);
}

// The entry is only compared, not updated. Its flags change when OnPlayerFlagsPacket handles a
// packet, so until then a further call queues the same change again. An entry without a car counts
// as gearbox 1.
void SendPlayerFlagsIfChanged(const RaceEntry& entry) {
    const int gearbox = entry.car ? entry.car->gearboxType : 1;
    const uint16_t flags = uint16_t(PlayerControlFlags(gearbox) & PlayerFlagsMask);
    if (flags == (entry.info.controlFlags & PlayerFlagsMask)) return;
    const uint8_t packet[4] = {FramePlayerFlags, entry.info.id, uint8_t(flags),
                               uint8_t(flags >> 8)};
    QueueRacePacket(packet, 4, true);
}

void OnPlayerFlagsPacket(const uint8_t* packet, int length, int) {
    PacketReader in(packet, size_t(std::max(length, 0)));
    in.Skip(1);
    const uint8_t id = in.U8();
    const uint16_t flags = in.U16();
    RaceRecord* race = CurrentRace;
    RaceEntry* e = race && !in.Overflowed() ? FindPlayerById(*race, id) : nullptr;
    if (!e) return;
    // Bits outside the mask keep their old value. With old flags 0x0109 and a packet value of
    // 0x0011, 0x0101 is kept and 0x0010 taken, giving 0x0111.
    e->info.controlFlags =
        uint16_t((e->info.controlFlags & ~PlayerFlagsMask) | (flags & PlayerFlagsMask));
    if (e->car) CarApplyPlayerControlFlags(*e->car, e->info.controlFlags);
    ReportOutside(OutsideEvent::PlayerFlags, int(e - race->slots));
}

AiCarPlan PlanAiCarInfo(int aiColourIndex, const char* driverName, const char* carName, bool ownCar,
                        bool rallycross,
                        bool (*colourFileExists)(const char* code, const char* name)) {
    AiCarPlan plan;
    plan.playerColours = ownCar && Config.aiUsePlyColours;
    plan.playerSetup = ownCar && Config.aiUsePlySetup;
    plan.setupIndex = rallycross ? 1 : 0;
    plan.colourIndex = std::max(aiColourIndex, 0);
    // From here on plan is a complete answer using the built-in colour set; each early return
    // below falls back to that.
    if (plan.playerColours || !driverName) return plan;
    const char* code = CarShortName(carName);
    const size_t length = std::strlen(driverName);
    if (!code || length == 0 || length >= sizeof plan.colourName || !NameFitsFileName(driverName))
        return plan;
    if (!(colourFileExists ? colourFileExists : ColourFileOnDisk)(code, driverName)) return plan;
    // The negative index tells ChooseAiCarInfo to load the file. The length was checked to be
    // under 16, so the copy includes the terminator.
    plan.colourIndex = -1;
    std::memcpy(plan.colourName, driverName, length + 1);
    return plan;
}

// The car is created only to read its built-in setups and colours and is destroyed before
// returning. When it cannot be created, info is left untouched. A plan that takes from the player
// falls through to the car's own data if playerCar is null.
bool ChooseAiCarInfo(CarInfo& info, const AiCarPlan& plan, const char* carName,
                     const CarInfo* playerCar) {
    const char* code = CarShortName(carName);
    Car* car = CreateCarFromFile(code ? code : carName);
    if (!car) return false;
    info = CarInfo{};
    BoundedCopy(info.carName, carName, sizeof info.carName);
    static_assert(sizeof(ColourConfig) == sizeof info.colour);
    if (plan.playerSetup && playerCar) {
        info.setup = playerCar->setup;
    } else if (!car->setups.empty()) {
        // A rallycross plan asks for setup 1; a car with a single setup gets 0 instead.
        const size_t i = size_t(plan.setupIndex) < car->setups.size() ? size_t(plan.setupIndex) : 0;
        info.setup = car->setups[i].setup;
    } else {
        info.setup = car->setup;
    }
    ColourConfig named;
    char path[96];
    if (plan.playerColours && playerCar) {
        std::memcpy(info.colour, playerCar->colour, sizeof info.colour);
    } else if (plan.colourIndex < 0 && code &&
               ColourFilePath(path, sizeof path, code, plan.colourName) &&
               LoadColourConfig(named, path)) {
        std::memcpy(info.colour, &named, sizeof info.colour);
    } else if (!car->colours.empty()) {
        // Index 7 with 3 sets gives set 1. A plan whose colour file failed to load arrives here
        // with -1 and gets set 0.
        const size_t i = size_t(std::max(plan.colourIndex, 0)) % car->colours.size();
        std::memcpy(info.colour, &car->colours[i], sizeof info.colour);
    } else {
        std::memcpy(info.colour, &car->colour, sizeof info.colour);
    }
    DestroyCar(car);
    return true;
}
