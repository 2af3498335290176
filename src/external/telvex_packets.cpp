/*
 * Looks packet types up in one constant table, which gives the size a client's packet must have
 * and the name used for it in messages. A separate helper starts an outgoing packet: it zeroes the
 * buffer, then writes size, type and request id, so it has to run before other fields are filled.
 */
#include "external/telvex_packets.h"

#include <cstring>

namespace {

struct PacketKind {
    uint8_t type;
    int16_t inboundSize; ///< -1: not sent by a client
    const char* name;
};

constexpr PacketKind kKinds[] = {
    {VXI, kVxInitSize, "VXI"}, {VX_VER, -1, "VX_VER"},       {VX_TINY, 4, "VX_TINY"},
    {VX_SMALL, 8, "VX_SMALL"}, {VX_STATE, -1, "VX_STATE"},   {VX_SCH, 8, "VX_SCH"},
    {VX_SFP, 8, "VX_SFP"},     {VX_SCC, 8, "VX_SCC"},        {VX_CPP, 32, "VX_CPP"},
    {VX_ISM, -1, "VX_ISM"},    {VX_MSGOUT, -1, "VX_MSGOUT"}, {VX_HIDDENMSG, -1, "VX_HIDDENMSG"},
    {VX_MST, 68, "VX_MST"},    {VX_MTC, 72, "VX_MTC"},       {VX_MOD, 20, "VX_MOD"},
    {VX_REO, 36, "VX_REO"},    {VX_MSX, 100, "VX_MSX"},      {VX_MSL, 132, "VX_MSL"},
    {VXP_BFN, 8, "VXP_BFN"},   {VX_BTN, 12, "VX_BTN"},       {VX_RIP, 80, "VX_RIP"},
    {VX_SSH, 40, "VX_SSH"},
};

const PacketKind* Find(int type) {
    for (const PacketKind& k : kKinds)
        if (k.type == type) return &k;
    return nullptr;
}

} // namespace

int TelvexInboundSize(int type) {
    // A type absent from the table and one listed with -1 give the same answer, so the size alone
    // does not tell an unknown type from an outbound one.
    const PacketKind* k = Find(type);
    return k ? k->inboundSize : -1;
}

const char* TelvexPacketName(int type) {
    const PacketKind* k = Find(type);
    return k ? k->name : "";
}

void TelvexFillHeader(uint8_t* packet, int size, int type, uint8_t reqI) {
    std::memset(packet, 0, size_t(size));
    packet[0] = uint8_t(size);
    packet[1] = uint8_t(type);
    packet[2] = reqI;
}
