/*
 * Carries a driver's changes from the options pages to the peers and applies them there.
 * SendPlayerChanges compares the local profile with the session and race records and queues a
 * frame packet for each difference, without altering those records itself. The handlers make the
 * change when the packet comes round in lock step, on the sending peer too, so connection, player
 * and car data change in the same net frame everywhere. InstallPlayerChangeHandlers has to run
 * before such packets arrive.
 */
#include "net/player_changes.h"

#include "core/base/config.h"
#include "core/base/game_state.h"
#include "core/base/message_colours.h"
#include "core/base/packet.h"
#include "core/base/packet_types.h"
#include "core/base/player_profile.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "net/packets.h"
#include "net/session.h"
#include "race/outside_reports.h"
#include "race/race_grid.h"
#include "race/race_record.h"
#include "vehicle/car.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

constexpr const char* SameName = "Can't have the same name as another driver";
constexpr uint16_t LeftHandFlag = 1;

// The name is another connection's or one of its players'.
bool NameTaken(const char* name, int connection) {
    // Case is ignored and 24 characters count, so "Racer" clashes with "RACER" on another
    // connection. The connection itself is left out, which lets drivers change just the case of
    // their own name.
    for (int c = 0; c < Session.connectionCount; ++c)
        if (c != connection && strncasecmp(Session.conns[c].name, name, 24) == 0) return true;
    if (const RaceRecord* race = CurrentRace)
        for (int i = 0; i < race->playerCount; ++i) {
            const PlayerInfo& p = race->slots[i].info;
            if (p.connection != connection && strncasecmp(p.name, name, 24) == 0) return true;
        }
    return false;
}

// The connection's human driver, or null.
RaceEntry* DriverOf(int connection) {
    RaceRecord* race = CurrentRace;
    if (!race) return nullptr;
    for (int i = 0; i < race->playerCount; ++i) {
        RaceEntry& e = race->slots[i];
        // A connection can own several players; the type test passes over those that are not
        // drivers, and the first match wins.
        if (e.info.connection == connection &&
            (e.info.type == PlayerLocalDriver || e.info.type == PlayerRemoteDriver))
            return &e;
    }
    return nullptr;
}

// The player of the packet's id when it is the sender's own.
RaceEntry* OwnPlayer(uint8_t id, int connection) {
    RaceRecord* race = CurrentRace;
    RaceEntry* e = race ? FindPlayerById(*race, id) : nullptr;
    // The id comes out of the packet, so the owner is compared before a handler changes anything.
    // Another connection's player gives null, just as an unknown id or a missing race does.
    return e && e->info.connection == connection ? e : nullptr;
}

void OnRename(const uint8_t* packet, int length, int connection) {
    PacketReader in(packet, size_t(std::max(length, 0)));
    in.Skip(1);
    const bool takeOver = in.U8() != 0;
    in.Skip(2);
    char identity[32];
    in.Bytes(identity, sizeof identity);
    // All 36 bytes must be present: 4 of head, then 32 of name and plate. One overflow test after
    // the last read covers every read before it, and nothing has been changed yet.
    if (in.Overflowed() || connection < 0 || connection >= Session.connectionCount) return;
    // The name takes the first 24 bytes and the plate the last 8. Ending the name at byte 23
    // leaves at most 23 characters and makes it a proper string for the calls below.
    identity[23] = 0;
    RestartSyncTimer(Session);
    GameConnection& conn = Session.conns[connection];
    const bool local = connection == Session.ownIndex;
    // Every peer refuses a taken name alike; the sender takes its own back.
    if (NameTaken(identity, connection)) {
        if (local) {
            UiMessage(SameName, ColourError);
            // The profile still holds the refused name; without this the next SendPlayerChanges
            // would find the same name difference again.
            std::memcpy(Player.name, conn.name, sizeof Player.name);
        }
        return;
    }
    char old[25];
    BoundedCopy(old, conn.name, sizeof old);
    // Only the name part is compared, so a new plate alone is applied without a message.
    if (std::strncmp(old, identity, 24) != 0) {
        if (takeOver)
            UiMessageF(ColourInfo, UiTexts[TX_3g_xtakovrx], NameForMessage(identity), old);
        else
            UiMessageF(ColourInfo, UiTexts[TX_3a_xrenamex], NameForMessage(old), identity);
    }
    // Compares all 32 bytes: with name and plate both unchanged there is nothing to report, copy
    // or sort.
    if (std::memcmp(conn.name, identity, sizeof identity) == 0) return;
    ReportOutside(OutsideEvent::Rename, -1, conn.id, 0, 0, identity);
    std::memcpy(conn.name, identity, sizeof identity);
    if (RaceEntry* e = DriverOf(connection)) {
        // The race entry keeps its own copy of name and plate, and a car a further copy of the
        // plate, so all of them are changed together with the connection's.
        std::memcpy(e->info.name, identity, sizeof e->info.name);
        std::memcpy(e->info.plate, identity + 24, sizeof e->info.plate);
        if (e->car) std::memcpy(e->car->numberPlate, identity + 24, sizeof e->car->numberPlate);
    }
    // The connection order is sorted by name, so it is rebuilt only after the new name is in
    // place.
    SortConnectionsByName(Session);
}

void OnDriverModel(const uint8_t* packet, int length, int connection) {
    if (length < 4) return;
    RestartSyncTimer(Session);
    if (RaceEntry* e = OwnPlayer(packet[1], connection)) {
        e->info.figure = packet[2];
        if (e->car) e->car->driverModel = packet[2];
    }
}

void OnDriverSide(const uint8_t* packet, int length, int connection) {
    // The packet carries no player id: the driver is found from the sending connection. A short
    // packet or a connection without a driver changes nothing.
    RaceEntry* e = length >= 4 ? DriverOf(connection) : nullptr;
    if (!e) return;
    RestartSyncTimer(Session);
    // The side is fixed while the driver has a car. The packet is then dropped, and only the
    // sender's own peer shows why.
    if (e->car) {
        if (connection == Session.ownIndex)
            UiMessage("Can't swap side - car is on the track", ColourError);
        return;
    }
    if (packet[1])
        e->info.controlFlags |= LeftHandFlag;
    else
        e->info.controlFlags &= uint16_t(~LeftHandFlag);
}

void OnHelmetSkin(const uint8_t* packet, int length, int connection) {
    PacketReader in(packet, size_t(std::max(length, 0)));
    in.Skip(1);
    const uint8_t id = in.U8();
    in.Skip(2);
    const uint32_t exists = in.U32();
    char skin[16];
    in.Bytes(skin, sizeof skin);
    // A short packet and a foreign player id end the same way, with null, before any field is
    // written.
    RaceEntry* e = in.Overflowed() ? nullptr : OwnPlayer(id, connection);
    if (!e) return;
    skin[15] = 0;
    // The name becomes part of a file name: anything else is the plain paint.
    if (!SafeAssetName(skin, sizeof skin)) skin[0] = 0;
    RestartSyncTimer(Session);
    e->info.helmetExists = exists ? 1 : 0;
    std::memcpy(e->info.helmetSkin, skin, sizeof skin);
    if (e->car) BoundedCopy(e->car->helmetSkin, skin, sizeof e->car->helmetSkin);
}

void Queue(const uint8_t* packet, int size) {
    QueueGamePacket(Session, packet, size);
}

} // namespace

// The name is dealt with first: a refusal returns before any driver packet is queued, so a page
// that stays open has sent nothing.
bool SendPlayerChanges() {
    NetSession& s = Session;
    GameConnection& own = s.conns[s.ownIndex];
    // One comparison covers name and plate, which lie one after the other in both records.
    if (std::memcmp(&Player, own.name, sizeof Player) != 0) {
        if (s.guestConnecting) {
            UiMessage(UiTexts[TX_3g_waitplyc], ColourError);
            return false;
        }
        char name[25];
        BoundedCopy(name, Player.name, sizeof name);
        // OnRename repeats this test when the packet is applied, since another driver may have
        // taken the name in the meantime.
        if (NameTaken(name, s.ownIndex)) {
            UiMessage(SameName, ColourError);
            return false;
        }
        uint8_t packet[36];
        PacketWriter out(packet);
        out.U8(FrameRename);
        // Byte 1 stays 0, so OnRename announces a plain rename and not a take-over.
        out.Zeros(3);
        out.Bytes(&Player, sizeof Player);
        Queue(packet, int(out.Length()));
    }
    RaceRecord* race = CurrentRace;
    RaceEntry* driver = race ? FindLocalPlayer(*race) : nullptr;
    if (driver) {
        // A profile value outside a byte goes to the nearest end: 300 is sent as 255, where a bare
        // cast would give 44.
        const uint8_t figure = uint8_t(std::clamp(PlayerProfile.driverFigure, 0, 255));
        if (figure != driver->info.figure) {
            const uint8_t packet[4] = {FrameDriverModel, driver->info.id, figure, 0};
            Queue(packet, 4);
        }
        if (std::strncmp(PlayerProfile.helmetSkin, driver->info.helmetSkin,
                         sizeof driver->info.helmetSkin) != 0) {
            uint8_t packet[24];
            PacketWriter out(packet);
            out.U8(FrameHelmetSkin);
            out.U8(driver->info.id);
            out.Zeros(2);
            out.U32(PlayerProfile.helmetSkin[0] ? 1 : 0);
            // All 16 bytes are sent, so the array starts zeroed to give the bytes after a short
            // name a fixed value.
            char skin[16] = {};
            BoundedCopy(skin, PlayerProfile.helmetSkin, sizeof skin);
            out.Bytes(skin, sizeof skin);
            Queue(packet, int(out.Length()));
        }
        const bool left = PlayerProfile.driverPosition != 0;
        // Any nonzero profile position counts as left. A car on the track does not stop the packet
        // here; OnDriverSide refuses it when it is applied.
        if (left != ((driver->info.controlFlags & LeftHandFlag) != 0)) {
            const uint8_t packet[4] = {FrameDriverSide, uint8_t(left ? 1 : 0), 0, 0};
            Queue(packet, 4);
        }
    }
    FlushFramePacket(s);
    return true;
}

void InstallPlayerChangeHandlers() {
    FramePacketHandlers[FrameRename] = OnRename;
    FramePacketHandlers[FrameDriverModel] = OnDriverModel;
    FramePacketHandlers[FrameDriverSide] = OnDriverSide;
    FramePacketHandlers[FrameHelmetSkin] = OnHelmetSkin;
}
