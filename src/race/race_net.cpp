#include "race/race_net.h"

RaceNetServices RaceNet;

void QueueRacePacket(const uint8_t* packet, int size, bool flush) {
    if (RaceNet.queuePacket) RaceNet.queuePacket(packet, size);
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
