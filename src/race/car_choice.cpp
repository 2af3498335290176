#include "race/car_choice.h"

#include "core/base/car_table.h"
#include "core/base/config.h"
#include "core/base/crc_tea.h"
#include "core/base/message_colours.h"
#include "core/base/packet.h"
#include "core/base/packet_types.h"
#include "core/base/player_profile.h"
#include "core/base/ui_hooks.h"
#include "race/race_net.h"
#include "race/race_record.h"
#include "vehicle/car.h"
#include "vehicle/car_controls.h"
#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

constexpr size_t SetupAt = 92; // the setup record's offset in the packet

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

bool IsAi(const RaceEntry& e) {
    return e.info.type == PlayerLocalAi || e.info.type == PlayerRemoteAi;
}

bool IsLocal(const RaceEntry& e) {
    return e.info.type == PlayerLocalDriver || e.info.type == PlayerLocalAi;
}

} // namespace

static_assert(SetupAt + sizeof(CarSetup) == CarInfoPacketSize);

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
    CipherSetup(packet + SetupAt, key, true);
}

bool ColourNameSafe(const char* name, size_t size) {
    const size_t length = strnlen(name, size);
    if (length >= 16 || length == size) return false;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (!std::isalnum(c) && c != ' ' && c != '_' && c != '-' && c != '.') return false;
        if (c == '.' && i + 1 < length && name[i + 1] == '.') return false;
    }
    return true;
}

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

void ClearCarInfo(RaceEntry& slot) {
    char name[sizeof slot.carInfo.carName];
    std::memcpy(name, slot.carInfo.carName, sizeof name);
    slot.carInfo = CarInfo{};
    std::memcpy(slot.carInfo.carName, name, sizeof name);
}

int CheckGridCarsOn(RaceRecord& race, int startPlaces, bool rallycross) {
    if (race.playerCount > startPlaces) {
        while (race.playerCount > 0) RemovePlayer(race, race.playerCount - 1);
        return GridTooLarge;
    }
    int warning = GridOk;
    bool queued = false;
    for (int i = 0; i < race.playerCount; ++i) {
        RaceEntry& e = race.slots[i];
        if (IsAi(e) && rallycross && !CarAIRallycrossAllowed(e.carInfo.carName)) {
            const uint8_t packet[4] = {FrameGridChange, 0, e.info.id, 0};
            QueueRacePacket(packet, 4, false);
            queued = true;
            continue;
        }
        if (IsAi(e) && !Config.aiUsePlySetup) {
            const uint8_t packet[4] = {FrameCarInfoReset, e.info.id, 0, 0};
            QueueRacePacket(packet, 4, false);
            queued = true;
        }
        if (!IsLocal(e)) continue;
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
    if (queued && RaceNet.flush) RaceNet.flush();
    return warning;
}

int CheckGridCars(RaceRecord& race) {
    const TrackWorld* w = CurrentWorld;
    if (!w) return GridOk;
    SetRaceLength(race, race.lengthCode);
    return CheckGridCarsOn(race, StartPositionCount(w), IsRallycrossConfig(w) != 0);
}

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
    e->info.controlFlags =
        uint16_t((e->info.controlFlags & ~PlayerFlagsMask) | (flags & PlayerFlagsMask));
    if (e->car) CarApplyPlayerControlFlags(*e->car, e->info.controlFlags);
}
