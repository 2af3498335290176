// Feeds what an outside program can send through the control server: a TCP
// stream cut into packets and dispatched to every request's handler, then
// the same bytes as one datagram of a UDP client, then as a button packet
// relayed from another connection. Nothing may read beyond a packet or act
// on one the checks refused.
//
// Input: byte 0 bit 0 the client asks for local buttons, bit 1 a password is
// set; the rest is the stream.

#include "core/base/config.h"
#include "core/base/frame_timing.h"
#include "core/base/packet_types.h"
#include "external/external.h"
#include "external/telvex_local.h"
#include "net/packets.h"
#include "race/outside_reports.h"

#include <algorithm>
#include <cstring>

namespace {

void Reset() {
    for (int i = 0; i < kTelvexSlots; ++i)
        if (Telvex.slots[i].state != SlotFree) TelvexCloseSlot(i);
    Telvex.open = true;     // no sockets: every send fails and is kept or dropped
    Timing = FrameTiming{}; // a frame of its own, as the main loop gives each
    Timing.frameTime = 1000;
    Telvex.pollTime = 1000;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool installed = false;
    if (!installed) {
        InstallExternal();
        installed = true;
    }
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    std::strcpy(Config.gameAdmin, (mode & 2) ? "pw" : "");
    Reset();
    Telvex.slots[0].state = SlotTcpWaiting;
    Telvex.slots[0].flags = (mode & 1) ? VxFlagLocalButtons : 0;
    TelvexTakeStream(0, data + 1, int(size - 1));

    Reset();
    const platform::NetAddress from{0x7F000001, 40000};
    const int datagram = int(std::min<size_t>(size - 1, kTelvexDatagramSize));
    if (datagram > 0) TelvexDispatch(1, datagram, data + 1, &from);

    // As a relayed button packet: the catalogue checks, the handler acts.
    uint8_t relayed[kVxMaxSize] = {};
    const int n = int(std::min<size_t>(size - 1, sizeof relayed));
    std::memcpy(relayed, data + 1, size_t(n));
    static const uint8_t kRelays[4] = {ImmediateRelayButtonFunction, ImmediateRelayButton,
                                       ImmediateRelayButtonClick, ImmediateRelayButtonText};
    if (n >= 2) relayed[0] = kRelays[(mode >> 2) & 3];
    HandleImmediatePacket(relayed, mode & 1, n);
    Reset();
    Telvex.open = false;
    return 0;
}
