// Leaving a running race for the garage and coming back into it.
#include "race/race_join.h"
#include "race/outside_reports.h"

#include "core/base/car_table.h"
#include "core/base/config.h"
#include "core/base/game_state.h"
#include "core/base/log.h"
#include "core/base/message_colours.h"
#include "core/base/packet.h"
#include "core/base/packet_types.h"
#include "core/base/start_mode.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "race/car_choice.h"
#include "race/game_session.h"
#include "race/master_reports.h"
#include "race/race_net.h"
#include "race/race_record.h"
#include "race/race_start.h"
#include "race/spr_replay.h"
#include "vehicle/car.h"
#include "world/layout_objects.h"
#include "world/world.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// True means the caller must give up, and the player has already been told why. The action is a
// verb put into the text: "join" gives "Can't join - a guest is connecting".
bool GuestConnectingRefusal(const char* action) {
    if (!RaceGuestConnecting()) return false;
    char text[64];
    std::snprintf(text, sizeof text, "Can't %s - a guest is connecting", action);
    UiMessage(text, ColourWarning);
    return true;
}

// Host, session lifetime (ClearRecentPlayerIds): the last 64 ids handed out
// or given back by a leaving connection.
struct RecentIds {
    // A ring in which 0 marks an empty place. RememberPlayerId never stores id 0, so an empty
    // place cannot match an id that NewPlayerId tries.
    uint8_t ids[64] = {};
    int next = 0;
};
RecentIds recentIds;

bool RecentId(int id) {
    for (uint8_t r : recentIds.ids)
        if (r == id) return true;
    return false;
}

} // namespace

void RememberPlayerId(uint8_t id) {
    if (id == 0) return;
    recentIds.ids[recentIds.next] = id;
    // After place 63 the index returns to 0 and the oldest id is overwritten. Repeats are not
    // filtered out, so an id stored twice takes two of the 64 places.
    recentIds.next = (recentIds.next + 1) % int(sizeof recentIds.ids);
}

void ClearRecentPlayerIds() {
    recentIds = RecentIds{};
}

// Takes the lowest id from 1 to 255 that no player in the race, no connection and no recent entry
// holds. With 1 in the race and 2 in the ring, the result is 3. When none is free the result is 0,
// which OnNewPlayerPacket turns away.
uint8_t NewPlayerId(const RaceRecord& race) {
    for (int id = 1; id < 256; ++id) {
        bool used = PlayerIndexById(race, id) >= 0 || RecentId(id);
        for (int c = 0; c < RaceConnectionCount() && !used; ++c) used = RaceConnectionId(c) == id;
        if (used) continue;
        // Remembered at once, because the player enters the race only when the packet comes back.
        // A second request before then would otherwise get the same id.
        RememberPlayerId(uint8_t(id));
        return uint8_t(id);
    }
    return 0;
}

namespace {

// The PlayerInfo of a join request or new player packet, after its 4-byte
// head; false for a player type that does not exist.
bool ReadPlayerInfo(const uint8_t* packet, PlayerInfo& info) {
    // The reader covers the bytes after the head, and the fields must be read in the order
    // WritePlayerInfo writes them. The caller has already checked the packet's length.
    PacketReader in(packet + 4, sizeof info);
    info = PlayerInfo{};
    in.Bytes(info.name, sizeof info.name);
    in.Bytes(info.plate, sizeof info.plate);
    info.connection = uint8_t(in.U8());
    info.type = uint8_t(in.U8());
    info.controlFlags = uint16_t(in.U16());
    info.figure = uint8_t(in.U8());
    info.id = uint8_t(in.U8());
    info.startPosition = uint8_t(in.U8());
    info.joinedLate = uint8_t(in.U8());
    in.Bytes(info.strategy, sizeof info.strategy);
    info.helmetExists = in.U32();
    in.Bytes(info.helmetSkin, sizeof info.helmetSkin);
    // The sender may have filled these arrays to the last byte, so the final byte is forced to
    // zero before the texts are used as strings.
    info.name[sizeof info.name - 1] = 0;
    info.plate[sizeof info.plate - 1] = 0;
    info.helmetSkin[sizeof info.helmetSkin - 1] = 0;
    return !in.Overflowed() && info.type <= PlayerRemoteAi;
}

// A player the host added while no game runs takes a place on the grid.
void AddLobbyPlayer(RaceRecord& race, const PlayerInfo& info) {
    const int slot = AddPlayer(race, info);
    if (slot < 0) {
        // Every peer handles this packet, but only the one whose player found no place shows the
        // message.
        if (info.connection == RaceOwnConnection())
            UiMessage(UiTexts[TX_3a_racefull], ColourWarning);
        return;
    }
    LogPrintf("Race : %s on the grid in slot %d", race.slots[slot].info.name, slot);
    ReportOutside(OutsideEvent::NewPlayer, slot);
    SendOwnCarChoice(race, slot);
}

} // namespace

// The slot's driver sits at this peer: the peer sends the car he starts in,
// the player's choice for a driver, the computer driver's own for one.
// The entry itself changes only when the packet comes back, on every peer in
// the same net frame: a sync check between the two finds every grid alike.
void SendOwnCarChoice(RaceRecord& race, int slot) {
    // A slot that already has its car needs no choice, so nothing is sent for it.
    const RaceEntry& e = race.slots[slot];
    if (e.car) return;
    // The choice is made on a copy, so the grid entry stays unchanged until OnCarInfoPacket
    // handles the packet.
    RaceEntry sent;
    sent.info = e.info;
    sent.carInfo = e.carInfo;
    // Stays false for the remote driver types, so a peer sends nothing for a player who sits
    // elsewhere.
    bool chosen = false;
    if (e.info.type == PlayerLocalDriver)
        chosen = GameServices.chosenCarInfo && GameServices.chosenCarInfo(sent.carInfo);
    else if (e.info.type == PlayerLocalAi)
        chosen = ChooseComputerCarInfo(race, sent);
    if (chosen) SendCarInfoPacket(sent);
}

// Shared by the join request and the new player packet, which differ in the type byte and
// otherwise have one layout: four bytes of head, then the fields that ReadPlayerInfo takes back in
// this order. The buffer must hold 4 + sizeof info bytes.
void WritePlayerInfo(uint8_t* packet, uint8_t type, const PlayerInfo& info) {
    PacketWriter out(packet, 4 + sizeof info);
    out.U8(type);
    out.Zeros(3);
    out.Bytes(info.name, sizeof info.name);
    out.Bytes(info.plate, sizeof info.plate);
    out.U8(info.connection);
    out.U8(info.type);
    out.U16(info.controlFlags);
    out.U8(info.figure);
    out.U8(info.id);
    out.U8(info.startPosition);
    out.U8(info.joinedLate);
    out.Bytes(info.strategy, sizeof info.strategy);
    out.U32(info.helmetExists);
    out.Bytes(info.helmetSkin, sizeof info.helmetSkin);
}

// Null in the lobby, without a race and while a replay is viewed, so a non-null result means that
// cars may join or leave a game under way.
GameSession* LiveGame() {
    GameSession* game = CurrentGame;
    return game && GameMode == GameLive && CurrentRace && !game->replayView ? game : nullptr;
}

// Seconds until a place may be asked for in an online race, or -1 when there is no wait: offline,
// in practice, outside a race session or once 12 seconds have passed since the start countdown
// ended.
int JoinCountdownSeconds() {
    const RaceRecord* race = CurrentRace;
    if (!LiveGame() || !RaceOnline() || RaceControl.kind != SessionRace || race->lengthCode == 0)
        return -1;
    // Steps since the countdown ended, at 100 a second, negative while it still runs. With a
    // countdown of 10 and the race at step 1450, gone is 450 and the result 12 - 4 = 8. At step 0
    // gone is -1000 and the result 22.
    const int64_t gone = int64_t(race->step) - int64_t(race->countdown) * 100;
    if (gone >= 1200) return -1;
    return int(12 - gone / 100);
}

bool AppendJoinCountdown(char* out, int size, const char* text) {
    const int seconds = JoinCountdownSeconds();
    // The buffer is left untouched when there is no wait, so a caller must check the result before
    // using it.
    if (seconds < 0) return false;
    std::snprintf(out, size_t(size), "%s (%d)", text, seconds);
    return true;
}

// Applies only where the layout has its own start. A car closer than 6 * 65536 position units
// blocks it; one at exactly that distance does not.
bool IsStartBlocked() {
    const RaceRecord* race = CurrentRace;
    if (!race || !LayoutRoute.startPresent) return false;
    constexpr int64_t Reach = 6 * 65536;
    const FixedVector& start = LayoutRoute.start;
    for (int i = 0; i < race->playerCount; ++i) {
        const Car* car = race->slots[i].car;
        if (!car) continue;
        // Height is left out, so the distance is measured on the ground plane. The sums are 64
        // bits wide because the square of the reach alone, 393216 * 393216, is far beyond 32 bits.
        const int64_t dx = int64_t(car->position.x) - start.x;
        const int64_t dy = int64_t(car->position.y) - start.y;
        if (dx * dx + dy * dy < Reach * Reach) return true;
    }
    return false;
}

// Queues the wish and removes nothing here; the cars go in ApplyPitsPacket. True means the packet
// was queued, not that the car has left.
bool RequestEnterPits() {
    if (GuestConnectingRefusal("enter pits")) return false;
    const uint8_t packet[PitsPacketSize] = {FramePits, 0, 0, 0};
    QueueRacePacket(packet, sizeof packet, true);
    return true;
}

bool IsCarAllowed() {
    if (StartMode.dedicated) return false;
    const int car = CarIndex(Config.selectedCar);
    if (HostAllowsCar(car)) return true;
    if (car >= 0) LogPrintf("Race : the host does not allow the %s", Config.selectedCar);
    // A refused car is also cleared from the configuration. RequestJoinRace relies on this side
    // effect: the empty choice sends the player to the pits. A dedicated start returns earlier and
    // leaves the choice alone.
    Config.selectedCar[0] = 0;
    return false;
}

bool RequestJoinRace() {
    RaceRecord* race = CurrentRace;
    if (!race || !CurrentGame) return false;
    if (FindLocalPlayer(*race)) {
        UiMessage(UiTexts[TX_3g_drv_alrd], ColourWarning);
        return false;
    }
    // Called for its effect on the selected car; the lookup on the next line then tells whether a
    // car is still chosen.
    IsCarAllowed();
    if (CarIndex(Config.selectedCar) < 0) return RequestEnterPits();
    if (IsStartBlocked()) {
        UiMessage(StartBlockedText, ColourWarning);
        return false;
    }
    if (GuestConnectingRefusal("join")) return false;
    if (RaceControl.falseStart) {
        UiMessage(UiTexts[TX_3h_falsesta], ColourWarning);
        return false;
    }
    if (RaceFull(*race)) {
        UiMessage(UiTexts[TX_3a_racefull], ColourWarning);
        return false;
    }
    // Refused without a message while the wait runs; AppendJoinCountdown can show the seconds
    // left.
    if (JoinCountdownSeconds() >= 0) return false;
    return RequestAddPlayer();
}

// A race to ask a place in, with room on its grid and in the send ring;
// says why not.
static bool JoinRequestFits() {
    const RaceRecord* race = CurrentRace;
    if (!race) return false;
    if (RaceFull(*race)) {
        UiMessage(UiTexts[TX_3a_racefull], ColourWarning);
        return false;
    }
    // The ring check is an optional hook; where it is not installed, the request goes ahead.
    if (RaceNet.sendRingNearlyFull && RaceNet.sendRingNearlyFull(JoinRequestPacketSize)) {
        UiMessage("Avoiding buffer overflow", ColourError);
        return false;
    }
    return true;
}

// Sends a request and changes no grid. The host checks it in OnJoinRequestPacket, gives the id and
// queues the new player packet, and OnNewPlayerPacket then fills the slot on each peer.
bool RequestAddPlayer() {
    if (!JoinRequestFits()) return false;
    PlayerInfo info;
    FillLocalPlayerInfo(info, nullptr);
    info.connection = uint8_t(RaceOwnConnection());
    uint8_t packet[JoinRequestPacketSize];
    WritePlayerInfo(packet, ImmediateJoinRequest, info);
    SendRacePacketToHost(packet, sizeof packet);
    LogPrintf("Race : %s asks for a place", info.name);
    return true;
}

bool RequestAddAI(const char* name) {
    if (!JoinRequestFits()) return false;
    PlayerInfo info;
    // No connection is set here, because the host writes in the one the request arrived on.
    FillComputerPlayerInfo(info, name);
    uint8_t packet[JoinRequestPacketSize];
    WritePlayerInfo(packet, ImmediateJoinRequest, info);
    SendRacePacketToHost(packet, sizeof packet);
    return true;
}

bool SendCarInfoPacket(const RaceEntry& entry) {
    if (RaceNet.sendRingNearlyFull && RaceNet.sendRingNearlyFull(int(CarInfoPacketSize))) {
        UiMessage("Avoiding buffer overflow", ColourError);
        return false;
    }
    uint8_t packet[CarInfoPacketSize];
    PackPlayerCarInfo(entry, 0, packet);
    QueueRacePacket(packet, sizeof packet, true);
    return true;
}

// Takes the cars of one connection's human drivers off the track. The result tells whether the
// packet was this peer's own, even if no car was found to remove.
bool ApplyPitsPacket(GameSession& game, int connection) {
    RaceRecord* race = CurrentRace;
    if (!race) return false;
    if (RaceGuestConnecting()) {
        if (connection == RaceOwnConnection()) {
            char text[64];
            std::snprintf(text, sizeof text, "Can't %s - a guest is connecting", "pit");
            UiMessage(text, ColourWarning);
        }
        return false;
    }
    // A voted action about to happen takes the cars anyway.
    if (RaceControl.action != ActionNone && RaceControl.actionCountdown < 200) return false;
    bool removed = false;
    for (int i = 0; i < race->playerCount; ++i) {
        RaceEntry& e = race->slots[i];
        // Computer drivers on the same connection keep driving when their owner pits.
        const bool human = e.info.type == PlayerLocalDriver || e.info.type == PlayerRemoteDriver;
        if (e.info.connection != connection || !human || !e.car) continue;
        char text[96];
        std::snprintf(text, sizeof text, UiTexts[TX_3a_x_pitted], NameForMessage(e.info.name));
        UiMessage(text, ColourInfo);
        LogPrintf("Race : %s pitted", e.info.name);
        // The reports go out before the car is removed, while the entry still describes the driver
        // with his car.
        ReportOutside(OutsideEvent::Pitted, i);
        ReportPitsToMaster(e);
        RemovePlayerCar(game, i);
        e.pitted = 1;
        // Remembered so that the recording stops once, after the loop, when every car of this
        // connection has gone.
        removed = true;
    }
    // The replay of a single-player race ends where its cars left.
    if (removed && SprRecording()) StopSprRecording(*race);
    return connection == RaceOwnConnection();
}

namespace {

// A guest's request the host turns down: the text goes back to the guest.
void RefuseGuest(int connection, const char* text) {
    // Four bytes of head and up to 64 of text. The length sent is what the writer has filled, not
    // the size of the array.
    uint8_t packet[68];
    PacketWriter out(packet);
    out.U8(ImmediateTextMessage);
    out.Zeros(3);
    out.Text(text, 64);
    SendRacePacketToConnection(connection, packet, int(out.Length()));
}

// Why the host turns down a guest's request for a place, or null: a race
// under way that takes no late joiners, the guest's own limit of cars, a
// full grid, a name another connection's player has.
const char* GuestJoinRefusal(const RaceRecord& race, const PlayerInfo& info, int connection,
                             char* text, size_t size) {
    // Cars counts the slots with a car on the track, own the slots of the asking connection
    // whether or not they have one, computer drivers included.
    int cars = 0, own = 0;
    for (int i = 0; i < race.playerCount; ++i) {
        cars += race.slots[i].car ? 1 : 0;
        own += race.slots[i].info.connection == connection ? 1 : 0;
    }
    // Late joining is refused only when all of these hold: the host's flag is off, the session is
    // a race with a length, nobody has a result yet, the layout has no start of its own and at
    // least two cars are out. A lone car does not keep a guest out.
    if (!(HostRules.flags & HostFlagMidRaceJoin) && RaceControl.kind != SessionQualifying &&
        race.lengthCode != 0 && race.resultCount == 0 && !LayoutHasStart(CurrentWorld) &&
        GameMode == GameLive && cars > 1)
        return UiDefaultText(36);
    // With a limit of 2, the third request is refused. The text is built in the caller's buffer,
    // which must live as long as the returned pointer is used.
    if (own >= Config.carsPerGuest) {
        std::snprintf(text, size, "Max guest cars : %d", Config.carsPerGuest);
        return text;
    }
    if (RaceFull(race)) return UiDefaultText(35);
    for (int i = 0; i < race.playerCount; ++i) {
        // Names are compared without regard to case, and only with other connections' players. A
        // guest repeating his own name gets past here and is left to NameTaken.
        const PlayerInfo& p = race.slots[i].info;
        if (p.connection != connection && strncasecmp(p.name, info.name, sizeof p.name) == 0)
            return UiDefaultText(34);
    }
    return nullptr;
}

} // namespace

// The host takes join requests in the lobby and in a running game.
void OnJoinRequestPacket(const uint8_t* packet, int length, int connection) {
    RaceRecord* race = CurrentRace;
    if (length < JoinRequestPacketSize || !race || !RaceIsHost()) return;
    // Without a game the request is for the lobby grid; otherwise the game must be live, so a
    // replay view drops it.
    if (GameMode != GameNone && !LiveGame()) return;
    if (RaceGuestConnecting()) return;
    PlayerInfo info;
    if (!ReadPlayerInfo(packet, info)) return;
    LogPrintf("Race : connection %d asks a place for %s", connection, info.name);
    // The connection the packet came in on replaces the one written in it, so a guest cannot ask
    // in another connection's name and the limit of cars counts against the right one.
    info.connection = uint8_t(connection);
    char text[64];
    if (RaceOnline() && connection != RaceOwnConnection()) {
        if (const char* refusal = GuestJoinRefusal(*race, info, connection, text, sizeof text)) {
            LogPrintf("Race : refused - %s", refusal);
            RefuseGuest(connection, refusal);
            return;
        }
    }
    // Checked again because the host's own requests and offline ones skip GuestJoinRefusal.
    if (RaceFull(*race)) {
        if (connection == RaceOwnConnection()) UiMessage(UiTexts[TX_3a_racefull], ColourWarning);
        return;
    }
    if (NameTaken(*race, info)) {
        if (connection == RaceOwnConnection()) UiMessage(UiTexts[TX_3a_nameused], ColourWarning);
        return;
    }
    // The id is taken after the last refusal, so a request turned down does not use up a place
    // among the recent ids.
    info.id = NewPlayerId(*race);
    uint8_t out[NewPlayerPacketSize];
    WritePlayerInfo(out, FrameNewPlayer, info);
    QueueRacePacket(out, sizeof out, true);
}

void OnNewPlayerPacket(const uint8_t* packet, int length, int) {
    RaceRecord* race = CurrentRace;
    if (length < NewPlayerPacketSize || !race) return;
    PlayerInfo info;
    if (!ReadPlayerInfo(packet, info)) return;
    // The connection must be one this peer has room for, and 0 is no valid player id.
    if (info.connection >= RaceConnectionCount() || info.id == 0) return;
    if (RaceNet.restartSyncTimer) RaceNet.restartSyncTimer();
    if (GameMode == GameNone) return AddLobbyPlayer(*race, info);
    if (!LiveGame()) return;
    // The recording stops before the grid gains a player.
    if (SprRecording()) StopSprRecording(*race);
    const int slot = AddPlayer(*race, info);
    if (slot < 0) {
        if (info.connection == RaceOwnConnection())
            UiMessage(UiTexts[TX_3a_racefull], ColourWarning);
        return;
    }
    RaceEntry& e = race->slots[slot];
    // A player who joins a running game takes his slot number as start position, whatever the
    // packet said.
    e.info.startPosition = uint8_t(slot);
    LogPrintf("Race : %s joins in slot %d", e.info.name, slot);
    ReportOutside(OutsideEvent::NewPlayer, slot);
    // The new slot has no car yet. The peer where the driver sits answers with a car info packet,
    // and OnCarInfoPacket puts the car on the track.
    SendOwnCarChoice(*race, slot);
}

void OnCarInfoPacket(const uint8_t* packet, int length, int) {
    RaceRecord* race = CurrentRace;
    GameSession* game = LiveGame();
    if (length < int(CarInfoPacketSize) || !race) return;
    if (RaceNet.restartSyncTimer) RaceNet.restartSyncTimer();
    // Byte 1 of the packet is the player id. Slots can shift when players leave, so the entry is
    // looked up by id.
    const int slot = PlayerIndexById(*race, packet[1]);
    if (slot < 0) {
        UiMessage("Could not add car info - unknown id", ColourWarning);
        return;
    }
    RaceEntry& e = race->slots[slot];
    // In the lobby the grid entry takes the car it will start in.
    if (GameMode == GameNone) {
        // In the lobby the entry records the choice but no car is loaded.
        if (UnpackPlayerCarInfo(e, packet, size_t(length))) {
            LogPrintf("Race : %s chose %s", e.info.name, e.carInfo.carName);
            ReportSkinsToMaster(e);
            ReportCarChoiceToMaster(e);
        }
        return;
    }
    if (!game) return;
    char text[128];
    if (e.car) {
        // Tested before unpacking, so a late or repeated packet cannot change the entry of a car
        // that is being driven.
        std::snprintf(text, sizeof text, UiTexts[TX_3a_x_alredy], NameForMessage(e.info.name));
        UiMessage(text, ColourInfo);
        return;
    }
    // The order matters: loading uses what unpacking put into the entry. If either fails, the
    // player stays without a place on the track and the pitted mark is kept.
    if (!UnpackPlayerCarInfo(e, packet, size_t(length)) || !LoadPlayerCar(e)) return;
    ReportSkinsToMaster(e);
    CarOutOfPits(*game, slot);
    e.pitted = 0;
    // The return value is the length the whole text needs. The car name is added only if that
    // fitted: with n = 20, it gets the remaining 108 of 128 bytes.
    const int n =
        std::snprintf(text, sizeof text, UiTexts[TX_3a_x_lftpot], NameForMessage(e.info.name));
    if (n > 0 && n < int(sizeof text))
        std::snprintf(text + n, sizeof text - size_t(n), " (%s)", e.carInfo.carName);
    UiMessage(text, ColourInfo);
    LogPrintf("Race : %s left the pits, %s, brake balance %d%%", e.info.name, e.carInfo.carName,
              e.car->setup.brakeBalance);
}

// Fills a joiner's copy of the host's grid, one player a packet. False means the packet was
// refused and the grid gained nobody: a wrong length, an id of 0 or one already present, or a full
// grid.
bool OnJoinPlayerPacket(const uint8_t* packet, int length) {
    RaceRecord* race = CurrentRace;
    PlayerInfo info;
    if (length != NewPlayerPacketSize || !race || !ReadPlayerInfo(packet, info)) return false;
    if (info.id == 0 || PlayerIndexById(*race, info.id) >= 0) return false;
    if (race->playerCount >= MaxRacePlayers) return false;
    // Every player handed over drives at another peer.
    if (info.type == PlayerLocalDriver || info.type == PlayerLocalAi)
        info.type = uint8_t(info.type + 1);
    // The joiner has no connection index yet: the slot is no local one.
    const int32_t localSlot = race->localSlot;
    const int slot = NewPlayerSlot(*race, info);
    // Put back even when no slot was found, so adding a player of the host's cannot make his slot
    // count as the local one.
    race->localSlot = localSlot;
    if (slot < 0) return false;
    RaceEntry& e = race->slots[slot];
    // Written again after the slot is made, so that the remote type chosen above is the one that
    // stands.
    e.info.type = info.type;
    LogPrintf("Race : %s on the host's grid in slot %d", e.info.name, slot);
    return true;
}

// The player must have been added by OnJoinPlayerPacket first; car info for an id not on the grid
// is refused. The entry is filled, but no car is loaded here.
bool OnJoinCarInfoPacket(const uint8_t* packet, int length) {
    RaceRecord* race = CurrentRace;
    if (length != int(CarInfoPacketSize) || !race) return false;
    const int slot = PlayerIndexById(*race, packet[1]);
    return slot >= 0 && UnpackPlayerCarInfo(race->slots[slot], packet, size_t(length));
}
