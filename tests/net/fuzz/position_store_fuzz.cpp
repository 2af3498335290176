// Feeds position records, as datagrams and as positions over TCP, through the
// guest's receive path and the host's store, and hands what was stored to the
// cars as the race steps on: every record handed over must be a whole stored
// one of a remote car, and its age must follow the replay and ghost rules.
//
// Input: byte 0 bit 0 host, bits 1..2 the own connection, byte 1 the send
// target's low byte; then messages, each a byte whose bits 0..1 say how it
// is taken (0 a guest's datagram, 1 positions over TCP, 2 the host's store
// from the connection of bits 2..3) and whose bits 4..7 count race steps to
// run after it, a length byte and that many bytes.

#include "core/base/game_state.h"
#include "net/packets.h"
#include "net/session.h"
#include "net/session_game.h"
#include "net/transport.h"

#include <cstdlib>
#include <cstring>

namespace {

uint32_t raceStep = 0;
volatile uint8_t sink;

bool FindEntry(int id, PositionEntry* out) {
    if (id == 0 || id > 24) return false;
    *out = {id % 3, id % 5 != 0, id % 7 == 0};
    return true;
}

void ApplyToCar(int id, const uint8_t* packet, const RemoteCarAge& age) {
    PositionEntry entry;
    if (!FindEntry(id, &entry) || !entry.hasCar || entry.drivenHere) std::abort();
    if (packet[2] != id) std::abort();
    if (age.ghost != (age.age > 100)) std::abort();
    if (age.replaySteps < 0 || age.replaySteps > 100 || (age.ghost && age.replaySteps))
        std::abort();
    for (int i = 0; i < kPositionPacketSize; ++i) sink = sink ^ packet[i];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    SessionGame = SessionGameHooks{};
    SessionGame.raceStep = [] { return raceStep; };
    SessionGame.findEntry = FindEntry;
    SessionGame.applyToCar = ApplyToCar;
    ClearStoredPositions();
    Session.link = nullptr;
    int own = (data[0] >> 1) & 3;
    NetSessionClear(Session, 3, own < 3 ? own : 2, 0);
    SetSessionOnline(Session, (data[0] & 1) != 0, 50);
    Transport.host = data[0] & 1;
    Session.sendTarget = 1000u + data[1];
    Session.timeBase = 800;
    GameMode = GameLive;
    raceStep = 150;
    size_t at = 2;
    while (at + 2 <= size) {
        int how = data[at] & 3;
        int from = (data[at] >> 2) & 3;
        int steps = data[at] >> 4;
        int length = data[at + 1];
        at += 2;
        if (at + size_t(length) > size) break;
        const uint8_t* message = data + at;
        if (how == 0) GuestReceivePositions(message, length, false);
        if (how == 1) GuestReceivePositions(message, length, true);
        if (how == 2 && length == kPositionPacketSize)
            StorePositionPacket(message, Session.sendTarget - Session.timeBase,
                                from < 3 ? from : -1, "UDP");
        at += size_t(length);
        for (int i = 0; i < steps; ++i) {
            DeliverDuePositions(raceStep);
            ++raceStep;
            ++Session.sendTarget;
        }
    }
    GameMode = GameNone;
    return 0;
}
