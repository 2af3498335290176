// The host's administration: kicks and bans by user name (typed, from the
// race setup's connection rows, or an admin guest's packet), the race
// control packets of the player actions, the rule and car packets to the
// guests, and the replies to whoever asked.

#include "net/bans.h"
#include "net/host_commands.h"
#include "net/net.h"
#include "net/net_local.h"
#include "net/packets.h"
#include "net/session.h"
#include "net/transport.h"

#include "core/base/config.h"
#include "core/base/game_state.h"
#include "core/base/message_colours.h"
#include "core/base/packet.h"
#include "core/base/packet_types.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "platform/time.h"
#include "race/race.h"
#include "race/race_net.h"
#include "race/race_record.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <strings.h>

// Kicks and bans, race control packets, the outgoing rule and car settings, and the replies to a
// requester meet here. A typed command and an admin guest's packet both end in BanUser, which
// stores a ban and marks the target connection through its state, so the removal itself happens
// elsewhere. Player actions become four-byte packets that are queued without a flush, and the
// caller flushes them; the car and rule packets flush themselves. Two kinds of number are in use:
// connection indexes, with 0 for the host, and connection ids, which SessionConnectionIndex turns
// into indexes.
HostSettingsState HostSettings;
HostCommandServices HostCommandHooks;
int HostExitState = 0;

namespace {

// The false leaves the packet waiting in the queue, so a caller that wants it sent now must flush
// afterwards, as PlayerAction does.
void QueueFour(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    const uint8_t packet[4] = {a, b, c, d};
    QueueRacePacket(packet, 4, false);
}

// Immediate 83 on the host from an admin: byte 1 the target's connection
// id, byte 2 the days, byte 3 the kind (0 kick, 1 ban).
void OnAdminBanPacket(const uint8_t* packet, int length, int) {
    if (length < 4 || !Session.isHost) return;
    const int c = SessionConnectionIndex(packet[1]);
    // Index 0 is the host's own connection and an unknown id gives no positive index, so neither
    // can be a target.
    if (c <= 0) return;
    const char* user = ConnectionUserName(c);
    if (!user[0]) return;
    // The search in BanUser starts at the target's own index, so an earlier connection with the
    // same user name is not dropped in its place.
    BanUser(user, packet[3] != 0, packet[2], c);
}

} // namespace

void HostReport(const char* text, int connectionId) {
    if (connectionId == 0) {
        UiMessage(text, ColourInfo);
        return;
    }
    uint8_t packet[68] = {ImmediateTextMessage};
    // At most 63 characters go into the 64 bytes after the header. The packet starts zeroed, so
    // its last byte stays 0 and ends a text that was cut.
    std::strncpy(reinterpret_cast<char*>(packet + 4), text, 63);
    const int c = SessionConnectionIndex(connectionId);
    if (c > 0) HostSendToConnection(Session, c, packet, sizeof packet);
}

int CheckUserName(const char* name) {
    const size_t n = std::strlen(name);
    return n < 3 || n > 23 ? 46 : 0;
}

int ParseNameAndNumber(const char* text, char* name, size_t nameSize, int& number) {
    size_t end = std::strlen(text);
    while (end > 0 && text[end - 1] == ' ') --end;
    size_t start = end;
    // Walks back over at most 6 characters. "bob 12" stops at the 1 and gives 12 with the name
    // "bob"; "bob 1234567" stops inside the digits, finds no space before them and is refused with
    // 41.
    while (start > 0 && end - start < 6 &&
           (std::isdigit(static_cast<unsigned char>(text[start - 1])) || text[start - 1] == '^' ||
            text[start - 1] == '-'))
        --start;
    if (start == end || start == 0 || text[start - 1] != ' ') return 41;
    const char* digits = text + start;
    // "bob ^312" skips "^3" and reads 12.
    if (digits[0] == '^' && end - start >= 2) digits += 2; // a colour code
    number = std::atoi(digits);
    size_t nameEnd = start;
    while (nameEnd > 0 && text[nameEnd - 1] == ' ') --nameEnd;
    if (nameEnd < 3 || nameEnd > 23) return 46;
    // The name is cut to the caller's buffer, leaving room for the final zero.
    const size_t n = std::min(nameEnd, nameSize - 1);
    std::memcpy(name, text, n);
    name[n] = 0;
    return 0;
}

// The first reason that holds is returned, so a running game hides a connecting guest, and that
// hides a track change.
int CommandBusyReason(bool allowedInGame) {
    if (CurrentGame && !allowedInGame) return 50;
    if (Session.guestConnecting) return 2;
    if (TrackChangeBusy()) return 1;
    return 0;
}

const char* ConnectionUserName(int connection) {
    if (!Session.online || connection < 0 || connection >= Session.connectionCount) return "";
    if (connection == Session.ownIndex) return Player.name;
    const int t = FindConnectionById(Session.conns[connection].id);
    if (t < 0) return "";
    // The last byte is forced to 0 before the pointer leaves, so callers can compare it as a
    // string. The pointer leads into the connection table itself, not to a copy.
    NetConnections[t].userName[23] = 0;
    return NetConnections[t].userName;
}

void BanUser(const char* userName, bool ban, int days, int first) {
    if (!userName[0]) return;
    if (ban) {
        LoadBans();
        // The ban is stored even when nobody of that name is connected or this machine is not
        // hosting; the connection search comes after it.
        AddBan(userName, days, platform::FileTimeNow());
        if (days == 0)
            UiMessageF(ColourInfo, "12 hour ban imposed on %s", userName);
        else if (days == 1)
            UiMessage("User is banned for 1 day", ColourInfo);
        else
            UiMessageF(ColourInfo, "User is banned for %d days", days);
    }
    if (first < 0 || !Session.isHost) return;
    // Starting at 1 at the lowest keeps the host's own connection out of the search.
    for (int c = std::max(first, 1); c < Session.connectionCount; ++c) {
        if (strcasecmp(ConnectionUserName(c), userName) != 0) continue;
        // State 4 marks a ban and 3 a kick. A connection that is already leaving keeps its state,
        // and the search still ends there.
        if (!Session.conns[c].leaving) Session.conns[c].state = ban ? 4 : 3;
        return;
    }
}

int FindPlayerByUserOrName(const char* name) {
    RaceRecord* race = CurrentRace;
    if (!race) return -1;
    // A connection's user name first, when exactly one driver's connection
    // has it.
    if (SessionIsHosting()) {
        int found = -1, matches = 0;
        for (int c = 0; c < Session.connectionCount; ++c) {
            if (strcasecmp(ConnectionUserName(c), name) != 0) continue;
            for (int i = 0; i < race->playerCount; ++i) {
                const PlayerInfo& p = race->slots[i].info;
                if (p.connection == Session.conns[c].id &&
                    (p.type == PlayerLocalDriver || p.type == PlayerRemoteDriver)) {
                    found = p.id;
                    ++matches;
                    // A connection counts once however many drivers it has, and its first driver
                    // in slot order is the result.
                    break;
                }
            }
        }
        // With no match, or with two connections sharing the user name, the search falls through
        // to the drivers' own names.
        if (matches == 1) return found;
    }
    int found = -1;
    for (int i = 0; i < race->playerCount; ++i) {
        const PlayerInfo& p = race->slots[i].info;
        if (strncasecmp(p.name, name, sizeof p.name) != 0) continue;
        // A second player of the same name makes the result ambiguous, so nobody is picked.
        if (found >= 0) return -1;
        found = p.id;
    }
    return found;
}

void SpectatePlayer(int playerId, bool byHost) {
    // Outside a game the change goes to the grid; during one it is a race control packet, with 9
    // for the host's order and 7 otherwise.
    if (!CurrentGame)
        QueueFour(FrameGridChange, 0, uint8_t(playerId), 0);
    else
        QueueFour(FrameRaceControl, byHost ? 9 : 7, uint8_t(playerId), 0);
}

void ClearRaceMessage(int playerId) {
    QueueFour(FrameRaceControl, 12, uint8_t(playerId), 0);
}

void ShowRaceMessage(int playerId) {
    // An empty message takes down the caption instead of showing a blank one.
    if (!HostSettings.raceMessage[0]) {
        ClearRaceMessage(playerId);
        return;
    }
    uint8_t packet[68] = {FrameCarCaption, uint8_t(playerId)};
    std::memcpy(packet + 4, HostSettings.raceMessage, 63);
    QueueRacePacket(packet, sizeof packet, false);
}

void GivePenalty(int playerId, int penalty) {
    QueueFour(FramePenalty, uint8_t(playerId), uint8_t(penalty), 1);
}

namespace {
void QueueEight(uint8_t type, uint32_t value) {
    uint8_t packet[8];
    PacketWriter out(packet);
    out.U8(type);
    out.Zeros(3);
    out.U32(value);
    QueueRacePacket(packet, 8, true);
    // The status file is rewritten as well, but only online and when a writer is installed.
    if (SessionIsOnline() && NetWriteStatusFile) NetWriteStatusFile();
}
} // namespace

void SetHostCars() {
    // At least one car must stay allowed. Only the low 20 bits count, so a value of 0x100000 has
    // none set and is replaced by 1.
    if ((Config.mpRules & 0xFFFFF) == 0) Config.mpRules = 1;
    QueueEight(FrameAllowedCars, uint32_t(Config.mpRules) & 0xFFFFF);
}

void SendHostSettings() {
    QueueEight(FrameHostFlags, uint32_t(Config.mpFlags));
}

int LimitPacketRate(int packetsPerSecond, int visibility) {
    // A request of 20 gives 12 with visibility 0 and 6 with any other; 2 or less gives 3.
    if (packetsPerSecond <= 2) return 3;
    return std::min(packetsPerSecond, visibility != 0 ? 6 : 12);
}

void InstallHostAdminHandlers() {
    ImmediatePacketHandlers[ImmediateAdminBan] = OnAdminBanPacket;
    NetLinks.connectionIsAdmin = [](int c) {
        // Index 0, the host, is an admin by definition; the range check keeps a stale or negative
        // index from reading outside the connections.
        return c == 0 || (c > 0 && c < Session.connectionCount && Session.conns[c].admin);
    };
}
