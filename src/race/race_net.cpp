/*
 * Passes the race's network calls to the RaceNet function table and its event reports to the
 * OutsideReports hook. Each pointer is tested at every call, so a table may be filled in part.
 * Without an entry, queries give a fixed answer and sends do nothing.
 */
#include "race/race_net.h"
#include "race/outside_reports.h"

RaceNetServices RaceNet;

void QueueRacePacket(const uint8_t* packet, int size, bool flush) {
    // The flush below does not depend on this test: a size of 0 still sends what earlier calls
    // queued.
    if (packet && size > 0 && RaceNet.queuePacket) RaceNet.queuePacket(packet, size);
    if (flush && RaceNet.flush) RaceNet.flush();
}

uint32_t RaceNetStep() {
    return RaceNet.netStep ? RaceNet.netStep() : 0;
}

bool RaceOnline() {
    return RaceNet.online && RaceNet.online();
}

bool RaceIsHost() {
    return !RaceNet.isHost || RaceNet.isHost();
}

bool RaceGuestConnecting() {
    return RaceNet.guestConnecting && RaceNet.guestConnecting();
}

int RaceConnectionCount() {
    return RaceNet.connectionCount ? RaceNet.connectionCount() : 1;
}

int RaceOwnConnection() {
    return RaceNet.ownConnection ? RaceNet.ownConnection() : 0;
}

void SendRacePacketToHost(const uint8_t* packet, int size) {
    if (RaceNet.sendToHost) RaceNet.sendToHost(packet, size);
}

void SendRacePacketToConnection(int connection, const uint8_t* packet, int size) {
    if (RaceNet.sendToConnection) RaceNet.sendToConnection(connection, packet, size);
}

void BroadcastRacePacket(const uint8_t* packet, int size) {
    if (RaceNet.broadcast) RaceNet.broadcast(packet, size);
}

int RaceConnectionId(int connection) {
    return RaceNet.connectionId ? RaceNet.connectionId(connection) : connection;
}

int RaceConnectionIndex(int id) {
    if (RaceNet.connectionIndex) return RaceNet.connectionIndex(id);
    // Mirrors RaceConnectionId, which without a session returns the index itself: id 0 gives 0,
    // while id 3 gives -1.
    return id == 0 ? 0 : -1;
}

OutsideReportHooks OutsideReports;

void ReportOutside(OutsideEvent event, int entry, int32_t a, int32_t b, int32_t c,
                   const char* text) {
    if (!OutsideReports.report) return;
    OutsideReport r{event, entry, a, b, c, text};
    OutsideReports.report(r);
}
