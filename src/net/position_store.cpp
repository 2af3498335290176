// Position packets of a running game: a received packet waits in its player's
// slot until the race step reaches it; the cars driven here send theirs at the
// rate their input changes ask for.

#include "net/session_game.h"

#include "core/base/game_state.h"
#include "core/base/message_colours.h"
#include "core/base/packet.h"
#include "core/base/ui_hooks.h"
#include "net/net.h"
#include "net/net_local.h"
#include "net/packets.h"
#include "net/session.h"
#include "net/transport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

SessionGameHooks SessionGame;

namespace {

// One player's newest received packet (race lifetime, by player id).
struct StoredPosition {
    // 0 stands for nothing stored yet, which lets the first packet in whatever its step.
    uint32_t step; ///< race step of the newest stored packet
    bool pending;  ///< not yet handed to the car
    uint8_t packet[kPositionPacketSize];
};
StoredPosition stored[256];
// The cars driven here (race lifetime, by player id).
PositionSender senders[256];

// Without the hook the step reads as 0, and StorePositionPacket then refuses every packet as too
// early.
uint32_t CurrentRaceStep() {
    return SessionGame.raceStep ? SessionGame.raceStep() : 0;
}

void ReportForeignPacket(const char* tag) {
    char text[96];
    std::snprintf(text, sizeof text, "%s : PosPacket for non-remote car", tag);
    UiMessage(text, ColourError);
    char command[112];
    // The prefix takes 7 characters and the text at most 95, so the command fits its 112 bytes
    // uncut.
    std::snprintf(command, sizeof command, "/m log %s", text);
    if (NetRunLocalCommand) NetRunLocalCommand(command);
}

} // namespace

// Has to run between races: a step left from the last race would make StorePositionPacket drop the
// new race's lower steps as old.
void ClearStoredPositions() {
    std::memset(stored, 0, sizeof stored);
    std::memset(senders, 0, sizeof senders);
}

// Returns 1 only when the packet was stored. The caller must supply all 68 bytes, as the head is
// read and the packet copied without a length.
int StorePositionPacket(const uint8_t* packet, uint32_t raceStep, int source, const char* tag) {
    if (GameMode != GameLive || CurrentRaceStep() < 100 || !SessionGame.findEntry) return 0;
    int id = ReadPositionHead(packet, kPositionPacketSize).playerId;
    PositionEntry entry;
    if (!SessionGame.findEntry(id, &entry)) return 0;
    // A negative source skips the owner test; otherwise the packet must come from the connection
    // that owns the player.
    if (source >= 0 && source != entry.connection) return 0;
    if (entry.connection == Session.ownIndex && Session.ownIndex != 0) return 0;
    StoredPosition& slot = stored[id];
    // The signed difference keeps the order right when the step counter wraps. With 500 stored,
    // another 500 or a late 498 is dropped and 503 is taken.
    if (slot.step != 0 && int32_t(raceStep - slot.step) <= 0) return 0;
    if (!entry.hasCar) return 0;
    if (entry.drivenHere) {
        ReportForeignPacket(tag);
        return 0;
    }
    slot.step = raceStep;
    // A newer packet overwrites one still waiting, so the car is given only the newest.
    slot.pending = true;
    std::memcpy(slot.packet, packet, kPositionPacketSize);
    if (SessionGame.stashPosition) SessionGame.stashPosition(raceStep, entry.connection, packet);
    return 1;
}

int RemotePositionAge(int playerId, uint32_t raceStep) {
    if (playerId <= 0 || playerId > 255) return 0;
    // A packet stored for step 480 is 20 steps old at step 500; one for step 503 counts as 0.
    return std::max(int32_t(raceStep - stored[playerId].step), 0);
}

void DeliverDuePositions(uint32_t raceStep) {
    if (!SessionGame.applyToCar) return;
    for (int id = 1; id < 256; ++id) {
        StoredPosition& slot = stored[id];
        // A packet from a peer that is ahead waits: one for step 503 is skipped at 500 and
        // delivered at 503.
        if (!slot.pending || int32_t(raceStep - slot.step) < 0) continue;
        // Only the flag is cleared. The step stays, since the duplicate test and RemotePositionAge
        // still need it.
        slot.pending = false;
        SessionGame.applyToCar(id, slot.packet, RemoteCarAgeRule(raceStep, slot.step));
    }
}

void SendCarPositions(NetSession& s, uint32_t raceStep) {
    if (!SessionGame.localCars) return;
    LocalCar cars[32];
    int count = SessionGame.localCars(cars, 32);
    // The count is held to the array's 32 entries even if the hook reports more cars.
    for (int i = 0; i < count && i < 32; ++i) {
        uint8_t packet[kPositionPacketSize];
        PositionSender& sender = senders[cars[i].playerId];
        if (!BuildPositionIfDue(sender, cars[i].car, raceStep, PacketsPerSecond,
                                uint16_t(s.sendTarget), cars[i].playerId, packet))
            continue;
        if (s.link) s.link->SendPosition(packet);
        // The packet is stashed under the own connection even when there is no link to send it on.
        if (SessionGame.stashPosition) SessionGame.stashPosition(raceStep, s.ownIndex, packet);
    }
}

// Works on the same sender records as SendCarPositions: what is taken off here shortens the wait
// until a car's next packet.
void LowerPositionBudgets() {
    if (!SessionGame.localCars) return;
    LocalCar cars[32];
    int count = SessionGame.localCars(cars, 32);
    for (int i = 0; i < count && i < 32; ++i)
        LowerPositionBudget(senders[cars[i].playerId], cars[i].car);
}

// Only an online guest asks; the request goes to connection 0, the host, where
// HostTcpPositionsRequest answers it.
void RequestTcpPositions() {
    if (Session.isHost || !Session.online) return;
    uint8_t packet[4];
    PacketWriter out(packet);
    out.U8(ImmediateTcpPositionsRequest);
    out.Zeros(3);
    SendGamePacket(0, packet, int(out.Length()));
    UiMessage("Requested TCP for position updates", ColourInfo);
    Transport.guestUdpConfirmed = false;
    Transport.guestUdpLastSend = 0;
}

void HostTcpPositionsRequest(const uint8_t*, int, int c) {
    if (!Session.isHost || c <= 0 || c >= Session.connectionCount) return;
    // Session and transport keep separate connection lists, so the transport's entry is looked up
    // by connection id.
    int t = FindConnectionById(Session.conns[c].id);
    // A repeated request finds the flag set and shows no second message.
    if (t < 0 || NetConnections[t].positionsOverTcp) return;
    NetConnections[t].positionsOverTcp = 1;
    UiMessageF(ColourInfo, "Using TCP to %.32s", Session.conns[c].name);
}
