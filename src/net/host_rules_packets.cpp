/*
 * Takes the host's two rules packets, the allowed cars mask and the rules flags, into HostRules.
 * Both handlers read their value through ReadRulesValue, then hand SetAllowedCars the new value
 * beside the other one as it stands, so that changing one keeps the other.
 */
#include "net/host_rules_packets.h"

#include "core/base/host_rules.h"
#include "core/base/log.h"
#include "core/base/packet.h"
#include "core/base/packet_types.h"
#include "net/net.h"
#include "net/net_local.h"
#include "net/packets.h"
#include "net/session.h"

#include <algorithm>

namespace {

// The u32 at byte 4, or false for a short packet or one that may not change
// the rules now.
bool ReadRulesValue(const uint8_t* packet, int length, int connection, uint32_t& value) {
    // A negative length would become a huge size_t; taken as 0 it makes the read overflow and the
    // packet is dropped.
    PacketReader in(packet, size_t(std::max(length, 0)));
    in.Skip(4);
    value = in.U32();
    if (in.Overflowed()) return false;
    if (Session.guestConnecting) {
        if (connection == Session.ownIndex) ShowCantWhileConnecting("change info");
        return false;
    }
    return true;
}

void OnAllowedCars(const uint8_t* packet, int length, int connection) {
    uint32_t cars = 0;
    if (!ReadRulesValue(packet, length, connection, cars)) return;
    SetAllowedCars(cars, HostRules.flags);
    LogPrintf("Race : allowed cars %05X", HostRules.allowedCars);
}

void OnHostFlags(const uint8_t* packet, int length, int connection) {
    uint32_t flags = 0;
    if (!ReadRulesValue(packet, length, connection, flags)) return;
    SetAllowedCars(HostRules.allowedCars, flags);
    LogPrintf("Race : host rules %03X", HostRules.flags);
}

} // namespace

void InstallHostRulesHandlers() {
    FramePacketHandlers[FrameAllowedCars] = OnAllowedCars;
    FramePacketHandlers[FrameHostFlags] = OnHostFlags;
}
