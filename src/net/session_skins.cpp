/*
 * Tells the driver of a skin missing from the skin server that others cannot fetch it.
 * ServiceSessionSkins, on the peer whose download failed, sends a request to the host. There
 * OnSkinRequest relays the packet unchanged to the connections whose drivers wear the skin, and on
 * the owning peer the same handler queues a lookup of its own skin. Session, CurrentRace and the
 * per-connection forward times are the shared state. InstallSessionSkinHandlers must run before
 * packets are dispatched, since it enters both handlers in the tables.
 */
#include "net/session_skins.h"

#include "core/base/car_table.h"
#include "core/base/config.h"
#include "core/base/file_helpers.h"
#include "core/base/packet.h"
#include "core/base/packet_types.h"
#include "core/base/text.h"
#include "net/downloads.h"
#include "net/packets.h"
#include "race/race_record.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

bool IsHelmetCode(const char* code) {
    return strcasecmp(code, "HEL") == 0;
}

// Whether entry e's driver wears the skin: its helmet for "HEL", else its
// car of that code in that skin.
bool EntryUses(const RaceEntry& e, const char* code, const char* skin) {
    // The limit of 16 characters keeps the comparison inside the helmet field even when the name
    // fills it.
    if (IsHelmetCode(code)) return strncasecmp(e.info.helmetSkin, skin, 16) == 0;
    const char* own = CarShortName(e.carInfo.carName);
    if (!own || strcasecmp(own, code) != 0) return false;
    char carSkin[16];
    BoundedCopy(carSkin, reinterpret_cast<const char*>(e.carInfo.colour), sizeof carSkin);
    return strcasecmp(carSkin, skin) == 0;
}

// The names of a request, each ended within its field and able to name a
// file; false for anything else and for the built-in paint.
bool ReadRequest(const uint8_t* packet, int length, char (&code)[4], char (&skin)[16]) {
    // A negative length counts as zero, so the reads below overflow and the request is refused
    // instead of the length wrapping to a huge size.
    PacketReader in(packet, size_t(std::max(length, 0)));
    in.Skip(4);
    in.Bytes(code, sizeof code);
    in.Bytes(skin, sizeof skin);
    if (in.Overflowed()) return false;
    code[3] = 0;
    skin[15] = 0;
    return SkinNameValid(code) && SkinNameValid(skin) && strcasecmp(skin, "DEFAULT") != 0;
}

int HighRes(const char* code) {
    return (IsHelmetCode(code) ? Config.helmetSkins : Config.autoGetSkins) == 2;
}

void OnSkinRequest(const uint8_t* packet, int length, int connection) {
    char code[4], skin[16];
    if (!ReadRequest(packet, length, code, skin)) return;
    NetSession& s = Session;
    const RaceRecord* race = CurrentRace;
    if (!s.isHost) {
        // Only the host passes requests on.
        if (connection != 0) return;
        // A skin of this peer's own drivers: is it on the skin server?
        bool own = false;
        for (int i = 0; race && i < race->playerCount; ++i)
            own |= race->slots[i].info.connection == s.ownIndex &&
                   EntryUses(race->slots[i], code, skin);
        QueueSkinDownload(code, skin, !own, HighRes(code), own);
        return;
    }
    if (!race) return;
    // A connection can own several entries in the same skin; told keeps it to one packet per
    // request.
    bool told[kGameConnections] = {};
    for (int i = 0; i < race->playerCount; ++i) {
        const RaceEntry& e = race->slots[i];
        const int c = e.info.connection;
        if (c >= s.connectionCount || told[c] || s.conns[c].leaving || !EntryUses(e, code, skin))
            continue;
        GameConnection& g = s.conns[c];
        // The gap belongs to the connection, not to the skin: a request for a second skin within
        // 6000 ms of the last forward is dropped as well. lastSkinForwarded tells a real forward
        // time from a field not yet set.
        if (g.lastSkinForwarded && s.clock - g.lastSkinForward <= kSkinForwardGapMs) continue;
        told[c] = true;
        if (c == s.ownIndex)
            QueueSkinDownload(code, skin, false, HighRes(code), true);
        else
            HostSendToConnection(s, c, packet, length);
        g.lastSkinForward = s.clock;
        g.lastSkinForwarded = 1;
    }
}

void OnDownloadFlags(const uint8_t* packet, int length, int) {
    PacketReader in(packet, size_t(std::max(length, 0)));
    in.Skip(2);
    const uint16_t flags = in.U16();
    if (!in.Overflowed()) DownloadFlags = flags;
}

} // namespace

void InstallSessionSkinHandlers() {
    ImmediatePacketHandlers[ImmediateSkinRequest] = OnSkinRequest;
    FramePacketHandlers[FrameDownloadFlags] = OnDownloadFlags;
}

void ServiceSessionSkins(NetSession& s) {
    StartNextSkinDownload();
    ReportOwnSkinMissing();
    ReportDownloadError();
    char code[4], skin[16];
    if (!TakeSkinNotFound(code, skin)) return;
    // The 4 header bytes, 4 for the code and 16 for the skin fill the 24 bytes exactly.
    uint8_t packet[24] = {};
    PacketWriter out(packet);
    out.U8(ImmediateSkinRequest);
    out.U8(0);
    out.U8(0);
    out.U8(0);
    out.Text(code, sizeof code);
    out.Text(skin, sizeof skin);
    SendToHost(s, packet, sizeof packet);
}
