/*
 * Marks, on the receiving peer, which connections have handed it their car's setup. The sender
 * queues a race packet that names the receiver; the installed handler runs on each peer that gets
 * it and sets setupReceived on the sender's connection only where the packet names this peer, and
 * the query reads that mark.
 */
#include "net/setup_exchange.h"

#include "core/base/message_colours.h"
#include "core/base/packet_types.h"
#include "core/base/ui_hooks.h"
#include "net/net_local.h"
#include "net/packets.h"
#include "net/session.h"
#include "race/race_net.h"
#include "race/race_record.h"

namespace {

// Every peer applies it; only the connection it names takes it, from a
// sender whose driver has a car.
void OnSetupSentPacket(const uint8_t* packet, int length, int connection) {
    if (length < 4 || connection < 0 || connection >= Session.connectionCount) return;
    if (packet[1] != Session.ownIndex || connection == Session.ownIndex) return;
    if (Session.replayPlayback) return;
    const RaceRecord* race = CurrentRace;
    for (int i = 0; race && i < race->playerCount; ++i) {
        const RaceEntry& e = race->slots[i];
        // A slot that fails does not end the search, as a later slot of the same connection may
        // still qualify.
        if (e.info.connection != connection || !e.car || e.info.type > PlayerRemoteDriver) continue;
        UiMessageF(ColourInfo, "%.24s^8 sent setup", Session.conns[connection].name);
        Session.conns[connection].setupReceived = 1;
        return;
    }
}

} // namespace

void SendSetupTo(int connection) {
    if (connection < 0 || connection >= Session.connectionCount) return;
    const uint8_t packet[4] = {FrameSetupSent, uint8_t(connection), 0, 0};
    QueueRacePacket(packet, sizeof packet, true);
    UiNotice("Sent setup");
}

bool SetupReceivedFrom(int connection) {
    return connection >= 0 && connection < Session.connectionCount &&
           Session.conns[connection].setupReceived;
}

void InstallSetupExchangeHandlers() {
    FramePacketHandlers[FrameSetupSent] = OnSetupSentPacket;
}
