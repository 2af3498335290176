// The host's handling of joiners: the checks of their handshake packets, the
// game password challenge, the track information, the queue and the OK, the
// UDP probe, the scrutineering packet and the data checksums, until a joiner
// is moved into the connection table; and the name and ping replies that
// host lists probe with.
//
// A local host takes joiners without master tickets, and a login only from a
// private address. A host registered with the master server (an internet
// host) takes a joiner only with a ticket the master announced for it, or
// with the master's verdict on its login.

#include "core/base/car_table.h"
#include "core/base/config.h"
#include "core/base/file_helpers.h"
#include "core/base/frame_timing.h"
#include "core/base/host_rules.h"
#include "core/base/message_colours.h"
#include "core/base/packet.h"
#include "core/base/start_mode.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "net/bans.h"
#include "net/downloads.h"
#include "net/handshake.h"
#include "net/master_link.h"
#include "net/net.h"
#include "net/net_local.h"
#include "net/packets.h"
#include "net/session.h"
#include "net/transport.h"
#include "race/race_record.h"

#include <cstdio>
#include <cstring>
#include <random>
#include <strings.h>

// SendJoinOk measures from this time: until more than 2000 clock units have passed, a further
// joiner gets a queue position instead of the go-ahead.
uint32_t LastJoinDoneTime = 0;
// While this is false, LastJoinDoneTime is ignored and SendJoinOk has no recent join to wait for.
bool JoinDoneNoted = false;

namespace {

uint32_t Now() {
    return Timing.clock;
}

// Challenges and scrutineering ids: their high 16 bits from the system's
// random source, so that a joiner cannot predict them.
uint32_t FreshId() {
    static std::random_device random;
    // Bit 0 is left clear, because SendChallengeOrTrack uses it to tell the joiner whether a game
    // password is set. A random 0x1234 with the clock at 0x00056789 gives 0x12346788.
    return (random() & 0xFFFFu) << 16 | (Now() & 0xFFFEu);
}

void InfoWithAddress(const char* prefix, const NetConnection& c) {
    UiMessageF(ColourInfo, "%s %s", prefix, c.addressText);
}

// Closes the joiner's socket; the service removes its record.
void Drop(int joiner) {
    CloseConnection(Joiner(joiner), false);
}

// One framed message to a joiner, its record let through for the send. A
// failed send closes it (SendDirect) and gives false.
bool SendToJoiner(int joiner, const uint8_t* data, int length) {
    NetConnection& c = Joiner(joiner);
    c.sendEnabled = 1;
    bool ok = SendDirect(c, data, length) > 0;
    c.sendEnabled = 0;
    return ok;
}

// A false result means that the joiner is already dropped, so callers must return at once and
// change its stage or state only after a true one.
bool SendOrDrop(int joiner, const uint8_t* data, int length, const char* failure) {
    if (SendToJoiner(joiner, data, length)) return true;
    UiMessage(failure, ColourError);
    Drop(joiner);
    return false;
}

void VersionText(char* out, size_t size) {
    std::snprintf(out, size, "TVN %c%u", kVersionLetter, kPatchNumber);
}

int MaxConnections() {
    return Config.maxConns < 1 ? 1 : Config.maxConns;
}

// Connections, joiners past the challenge, and the host itself.
int OccupiedSlots() {
    // The 1 is the host itself. With three connections and joiners at stages 1, 2 and 3 the result
    // is 3 + 1 + 2 = 6, as stage 1 has merely been sent a challenge.
    int n = Transport.connectionCount + 1;
    for (int j = 0; j < Transport.joinerCount; ++j) n += Joiner(j).handshakeStage > 1;
    return n;
}

// SendJoinOk and ChecksumAnswer hold a joiner back while this is true. The session loop starts at
// 1, so entry 0 is not looked at, while the transport loop covers its whole table.
bool AnyConnectionClosing() {
    for (int c = 1; c < Session.connectionCount; ++c)
        if (Session.conns[c].leaving) return true;
    for (int t = 0; t < Transport.connectionCount; ++t)
        if (NetConnections[t].error) return true;
    return false;
}

// The reason travels as one 32-byte text, the size that TakeProbeReply in the host list reads as a
// refusal. After a successful send the socket is not closed here; the joiner just passes to state
// 2.
void SendRejection(int joiner, const char* text) {
    uint8_t packet[32];
    PacketWriter out(packet);
    out.Text(text, sizeof packet);
    NetConnection& c = Joiner(joiner);
    if (!SendToJoiner(joiner, packet, int(out.Length()))) {
        UiMessage("Send rejection packet failed", ColourError);
        Drop(joiner);
        return;
    }
    c.joinerState = 2;
    c.lastActivity = Now();
}

void RejectWithVersion(int joiner) {
    char text[32];
    VersionText(text, sizeof text);
    UiMessageF(ColourError, "Can't add guest - %s", text);
    SendRejection(joiner, text);
}

bool InternetHost();

void SendTrackInfo(int joiner) {
    // HandshakeRequest raises welcomeState from 0 to 1 when there is a welcome text, and a
    // successful send below raises it to 2, so a repeated request gets the short form.
    NetConnection& c = Joiner(joiner);
    // The welcome text goes with the first track information only.
    const bool welcome = c.welcomeState == 1;
    uint8_t packet[kTrackInfoLong];
    PacketWriter out(packet);
    // Bit 0: a skin list can be asked for; bit 1: an internet host lets its
    // guests fetch the skins they lack, unless the master stopped downloads.
    const bool fetch = InternetHost() && !(HostSkinFlags & 1);
    out.U8(CurrentRace ? (fetch ? 3u : 1u) : 0u);
    out.U8(uint32_t(SelectedTrack.config));
    out.U8(uint32_t(SelectedTrack.flip));
    out.U8(uint32_t(SelectedTrack.lighting));
    out.U32(HostSkinFlags);
    out.U32(HostRules.flags);
    out.Text(SelectedTrack.mapName, 32);
    if (welcome) out.Text(HostWelcomeText, 200);
    if (!SendOrDrop(joiner, packet, int(out.Length()), "Send track failed")) return;
    if (welcome) c.welcomeState = 2;
    c.joinerState = 3;
    // Stage 2 makes the joiner count as an occupied slot and lets it pass the first test of
    // SendJoinOk. A joiner at stage 3 that asks for the track again falls back to 2 and no longer
    // counts as waiting ahead of others.
    c.handshakeStage = 2;
}

// Runs up to twice for one joiner when a password is set: first with answer 0, which sends the
// challenge and sets stage 1, then with the answer computed from that challenge. At stage 2 or
// above the slot and password checks are passed over and the track information is simply sent
// again.
void SendChallengeOrTrack(int joiner, uint32_t answer) {
    NetConnection& c = Joiner(joiner);
    c.lastActivity = Now();
    if (c.handshakeStage < 2) {
        // The host is in the count, so a limit of 12 leaves room for 11 guests. Reason 0 is the
        // refusal for a full host.
        if (OccupiedSlots() >= MaxConnections()) return RejectJoiner(joiner, 0);
        bool gamePassword = Config.gamePass[0] != 0;
        bool adminPassword = Config.gameAdmin[0] != 0;
        if (gamePassword || adminPassword) {
            if (answer == 0) {
                // A challenge is sent once. A joiner that already has one and still gives no
                // answer is dropped.
                if (c.handshakeStage != 0) return Drop(joiner);
                c.challenge = FreshId() | (gamePassword ? 1u : 0u);
                uint8_t packet[4];
                PacketWriter out(packet);
                out.U32(c.challenge);
                if (SendOrDrop(joiner, packet, 4, "Send request failed")) c.handshakeStage = 1;
                return;
            }
            // An answer came before a challenge was sent, so there is nothing to check it against.
            if (c.challenge == 0) {
                InfoWithAddress("Unknown protocol :", c);
                return Drop(joiner);
            }
            if (adminPassword && answer == PasswordAnswer(c.challenge, Config.gameAdmin))
                c.adminJoin = 1;
            // Keeps the admin slots free of ordinary guests. With a limit of 12 and 2 admin slots,
            // 12 - 2 - 1 = 9 ordinary guests fit, the 1 being the host, and a tenth is refused
            // even though the test for a full host let it through.
            if (!c.adminJoin && Config.adminSlots > 0) {
                int others = 0;
                for (int t = 0; t < Transport.connectionCount; ++t)
                    others += !NetConnections[t].adminJoin;
                for (int j = 0; j < Transport.joinerCount; ++j)
                    others += Joiner(j).handshakeStage >= 2 && !Joiner(j).adminJoin;
                if (others >= MaxConnections() - Config.adminSlots - 1)
                    return RejectJoiner(joiner, 0);
            }
            if (gamePassword && answer != PasswordAnswer(c.challenge, Config.gamePass)) {
                UiMessageF(ColourError, "Can't add guest - %s", ReasonText(17));
                return SendRejection(joiner, ReasonText(17));
            }
        }
    }
    SendTrackInfo(joiner);
}

bool InternetHost() {
    return Master.internetHost;
}

// The master is told of a joiner that lacks its master identity (kind 1 at
// the OK, 2 after the checksum): the host's name, the joiner's address, its
// user id and user name, the kind.
void ReportIncompleteJoiner(const NetConnection& c, uint32_t kind) {
    // The fields fill the record exactly: 32 + 4 + 4 + 24 + 4 = 68 bytes.
    uint8_t record[68];
    PacketWriter out(record);
    out.Text(Config.gameName, 32);
    out.U32(c.tcpAddress.ip);
    out.U32(c.masterUserId);
    out.Text(c.userName, 24);
    out.U32(kind);
    MasterSendTyped(record, 39, int(out.Length()), -1);
}

// On a local host this is false whatever the record holds, since joiners there need no master
// identity.
bool IncompleteJoiner(const NetConnection& c) {
    return InternetHost() && (c.masterUserId == 0 || c.userName[0] == 0);
}

// Answers a join request with the host kind and a queue position, where 0 means go ahead. The
// position is worked out afresh at each request, so a queued joiner moves up by asking again.
void SendJoinOk(int joiner) {
    NetConnection& c = Joiner(joiner);
    // Stage 2 is reached through SendTrackInfo alone, so this stops a joiner that skipped the
    // password challenge.
    if (c.handshakeStage <= 1) {
        UiMessage("Rejected unverified guest", ColourError);
        return Drop(joiner);
    }
    if (IncompleteJoiner(c)) {
        ReportIncompleteJoiner(c, 1);
        InfoWithAddress("Rejected incomplete guest :", c);
        return Drop(joiner);
    }
    if (TrackChangeBusy()) {
        UiMessageF(ColourError, "Can't add guest - %s", ReasonText(1));
        return SendRejection(joiner, ReasonText(1));
    }
    // Stage 3 marks a joiner that has asked for its OK. Joiners behind it in the table are kept
    // waiting while it stands there.
    c.handshakeStage = 3;
    c.lastActivity = Now();
    // Counts from 1, adding the earlier joiners past stage 1. With joiner 0 at stage 3 and joiner
    // 1 at stage 2, joiner 2 gets position 3. The first in line still gets 1 when something other
    // than the queue holds it back.
    int position = 1;
    bool aheadWaiting = false;
    for (int k = 0; k < joiner; ++k) {
        position += Joiner(k).handshakeStage > 1;
        aheadWaiting |= Joiner(k).handshakeStage == 3;
    }
    // The unsigned subtraction stays right when the clock wraps: from 0xFFFFFF00 to 0x00000100 it
    // gives 512.
    bool settled = !JoinDoneNoted || Now() - LastJoinDoneTime > 2000;
    if (!aheadWaiting && Transport.guestConnecting == 0 && !Session.guestConnecting && settled &&
        !AnyConnectionClosing() && !TrackChangeBusy())
        position = 0;
    // The host kind (0 local, 1 internet, 2 hidden): whether skins may be
    // fetched depends on it.
    const int kind = InternetHost() ? (Config.connToMaster == 2 ? 2 : 1) : 0;
    uint8_t packet[2] = {uint8_t(kind), uint8_t(position)};
    if (!SendOrDrop(joiner, packet, 2, "Send OK failed")) return;
    if (position) {
        UiMessageF(ColourInfo, "Queue position %d", position);
        return;
    }
    UiMessage("Sent OK to new guest", ColourInfo);
    c.joinerState = 1;
    // From here one guest at a time is brought in. The value 1 keeps SendJoinOk from giving
    // another go-ahead and makes HostReceiveJoinerUDP accept a probe; AcceptGuest raises it to 2.
    Transport.guestConnecting = 1;
    // Runs 1 while the UDP probe is awaited, 2 while the checksums are awaited, and 0 once they
    // have matched.
    c.waitingForUdp = 1;
}

void SendNameReply(int joiner) {
    uint8_t packet[36];
    PacketWriter out(packet);
    // A dedicated host takes no place in the game, so it is taken off both numbers: 3 connections
    // under a limit of 20 are shown as 3 of 19 instead of 4 of 20.
    int dedicated = StartMode.dedicated != kDedicatedNo ? 1 : 0;
    out.U8(uint32_t(OccupiedSlots() - dedicated));
    out.U8(uint32_t(MaxConnections() - dedicated));
    out.U16(Config.gamePass[0] ? 8u : 0u);
    out.Text(Config.gameName, 32);
    if (!SendOrDrop(joiner, packet, int(out.Length()), "Send name failed")) return;
    Joiner(joiner).joinerState = 1;
    Joiner(joiner).lastActivity = Now();
}

// The 12 bytes must keep the order in which TakeProbeReply reads them: track code, version letter
// and patch, free admin slots, a filler byte, allowed cars.
void SendPingReply(int joiner) {
    int adminJoins = 0;
    for (int t = 0; t < Transport.connectionCount; ++t) adminJoins += NetConnections[t].adminJoin;
    int freeAdmin = Config.adminSlots - adminJoins;
    char code[kTrackCodeSize] = {};
    CurrentTrackCode(code);
    uint8_t packet[12];
    PacketWriter out(packet);
    out.Bytes(code, 4);
    out.U8(kVersionLetter);
    out.U8(kPatchNumber);
    out.U8(uint32_t(freeAdmin > 0 ? freeAdmin : 0));
    out.U8(0);
    out.U32(HostRules.allowedCars);
    if (!SendOrDrop(joiner, packet, int(out.Length()), "Send ping failed")) return;
    Joiner(joiner).joinerState = 1;
    Joiner(joiner).lastActivity = Now();
}

// The skins the race's drivers use ("car_skin" names, each once), 8 in a
// chunk of 24-byte entries (the skin's date in minutes as its driver gave it,
// 0 when unknown; the name); at least one chunk, the last one marked.
void SendSkinInfo(int joiner) {
    char names[64][20] = {};
    uint32_t stamps[64] = {};
    int count = 0;
    // Names are compared without regard to case, and the first driver to bring a skin decides its
    // date. Invalid names are passed over, and so is whatever comes after the 64th entry.
    auto add = [&](const char* code, const char* skin, uint32_t stamp) {
        if (!code || !SkinNameValid(code) || !SkinNameValid(skin) || count >= 64) return;
        char name[20];
        std::snprintf(name, sizeof name, "%s_%s", code, skin);
        for (int i = 0; i < count; ++i)
            if (strcasecmp(names[i], name) == 0) return;
        stamps[count] = stamp;
        std::memcpy(names[count++], name, sizeof name);
    };
    // Without a race the list stays empty, and the loop below still sends one blank chunk marked
    // as the last.
    if (const RaceRecord* race = CurrentRace)
        for (int i = 0; i < race->playerCount; ++i) {
            const RaceEntry& e = race->slots[i];
            char skin[16];
            BoundedCopy(skin, reinterpret_cast<const char*>(e.carInfo.colour), sizeof skin);
            if (e.carInfo.carName[0])
                add(CarShortName(e.carInfo.carName), skin, uint32_t(e.carInfo.skinStamp));
            BoundedCopy(skin, e.info.helmetSkin, sizeof skin);
            // The helmet's choice judges its own copy's age: no date here.
            if (skin[0]) add(HelmetCode, skin, 0);
        }
    int sent = 0;
    do {
        uint8_t packet[196] = {};
        PacketWriter out(packet);
        out.U8(0);
        // Set when this chunk reaches the end of the list. With 10 skins the first chunk carries 8
        // and a 0 here, the second carries 2 skins, 6 blank entries and a 1.
        out.U8(sent + 8 >= count ? 1 : 0);
        out.U16(0);
        for (int i = sent; i < sent + 8; ++i) {
            out.U32(i < count ? stamps[i] : 0);
            out.Text(i < count ? names[i] : "", 20);
        }
        sent += 8;
        if (!SendToJoiner(joiner, packet, sizeof packet)) {
            UiMessage("Send skin info failed", ColourError);
            Drop(joiner);
            return;
        }
    } while (sent < count);
}

// The smallest connection id that neither a session connection nor a
// transport record holds.
int FreeConnectionId() {
    // An id has to fit the one byte it is stored in, so 1 to 255 are tried. The result 0 stands
    // for none free.
    for (int id = 1; id < 256; ++id) {
        bool used = false;
        for (int c = 0; c < Session.connectionCount && !used; ++c) used = Session.conns[c].id == id;
        for (int t = 0; t < Transport.connectionCount && !used; ++t)
            used = NetConnections[t].id == id;
        if (!used) return id;
    }
    return 0;
}

// Moves the joiner's record into the connection table and announces the guest to the session. The
// id and the other fields are set before the copy so that they travel with it; afterwards the
// joiner's slot is blank and must not be read as the guest.
void AcceptGuest(int joiner) {
    NetConnection& c = Joiner(joiner);
    c.joinerState = 1;
    c.lastActivity = Now();
    c.id = uint8_t(FreeConnectionId());
    c.receiveCount = 0;
    // At 2 further UDP probes are no longer taken, and SendJoinOk goes on queueing the other
    // joiners.
    Transport.guestConnecting = 2;
    {
        // The copy and the blanking happen under one lock, so no other holder of NetLock sees the
        // record in both tables or in neither.
        std::lock_guard<std::mutex> lock(NetLock);
        NetConnections[Transport.connectionCount++] = c;
        c = NetConnection{};
        // The socket now belongs to the copy. The blanked record must not hold it, or the close
        // below would act on the new guest's link.
        c.socket = platform::kNoSocket;
    }
    CloseConnection(c, false); // ends the parse of the moved buffer
    uint8_t packet[4] = {FrameGuestConnecting, 0, 0, 0};
    QueueGamePacket(Session, packet, 4);
    UiMessage("Told guests about new guest", ColourInfo);
}

// Last step of the handshake. The joiner must return three 32-bit checksums equal to the host's
// own, computed with the challenge that HostReceiveJoinerUDP sent it; a single difference refuses
// it with reason 14.
void ChecksumAnswer(int joiner, const uint8_t* data, int length) {
    NetConnection& c = Joiner(joiner);
    if (c.waitingForUdp != 2) {
        InfoWithAddress("Unexpected reply", c);
        return Drop(joiner);
    }
    uint32_t own[3];
    ComputeDataChecksums(c.challenge, own);
    PacketReader in(data, size_t(length));
    for (uint32_t value : own)
        if (in.U32() != value) return RejectJoiner(joiner, 14);
    c.lastActivity = Now();
    c.waitingForUdp = 0;
    // Things may have changed since the OK was sent, so the two conditions are tested again just
    // before the joiner is let in.
    if (AnyConnectionClosing() || TrackChangeBusy()) {
        c.joinerState = 3;
        // HostReceiveJoinerUDP takes a probe only while this address is empty, so it is cleared
        // for the joiner's next attempt. The stage stays at 3, which lets the joiner ask for its
        // OK again.
        c.udpAddress = {};
        Transport.guestConnecting = 0;
        UiMessage("Last second delay", ColourInfo);
        // The second byte is a queue position as in SendJoinOk: 1, so the joiner has to wait.
        uint8_t delay[2] = {0, 1};
        SendOrDrop(joiner, delay, 2, "Send delay failed");
        return;
    }
    if (IncompleteJoiner(c)) {
        ReportIncompleteJoiner(c, 2);
        InfoWithAddress("Could not accept incomplete guest :", c);
        return Drop(joiner);
    }
    platform::SendTo(Transport.udpSocket, kUdpProbe, sizeof kUdpProbe, c.udpAddress);
    AcceptGuest(joiner);
}

// An internet host's login: the master judges the user name and password;
// its verdict comes back through the link (OnMasterVerdict).
void AskMasterVerdict(int joiner, const uint8_t* data, int length) {
    NetConnection& c = Joiner(joiner);
    // A user name already present in the session, in whatever case, is refused before the master
    // is asked.
    for (int k = 0; k < Session.connectionCount; ++k)
        if (strncasecmp(Session.conns[k].name, c.userName, sizeof c.userName) == 0)
            return RejectJoiner(joiner, 15);
    if (!Master.connected) return RejectJoiner(joiner, 16);
    Transport.verdictCounter += 1;
    // A counter that wraps moves on to 1. Its low byte becomes the tag by which OnMasterVerdict
    // finds the joiner again.
    if (Transport.verdictCounter == 0) Transport.verdictCounter = 1;
    c.verdictTag = uint8_t(Transport.verdictCounter);
    PacketReader in(data, size_t(length));
    // The name was already stored by HandshakeRequest, so reading starts at byte 48 with the salt,
    // followed by the hash at byte 50. Both are passed on as they came.
    in.Skip(48);
    uint16_t salt = in.U16();
    uint32_t hash = in.U32();
    uint8_t request[32];
    PacketWriter out(request);
    out.Text(c.userName, 24);
    out.U8(c.verdictTag);
    out.U8(0);
    out.U16(salt);
    out.U32(hash);
    c.lastActivity = Now();
    MasterSendTagged("JRA", request, int(out.Length()));
}

const char* KindWord(int kind) {
    switch (kind) {
    case KindJoin:
        return "Connect :";
    case KindJoinStep:
        return "Send Track :";
    case KindStillAlive:
        return "Alive :";
    case KindLogin:
        return "Host Auth :";
    default:
        // Name and ping requests have no word, so HandshakeRequest logs nothing for them.
        return nullptr;
    }
}

// Runs the checks in a fixed order: kind, user name and bans, build, game code, product, and then
// what the kind itself asks for. Name, ping and alive requests are finished in the switch, so they
// need neither ticket nor password; a join or track request goes on to the tests below it.
void HandshakeRequest(int joiner, int length, const uint8_t* data) {
    NetConnection& c = Joiner(joiner);
    HandshakeHead head;
    ReadHandshakeHead(data, length, &head);
    if (head.kind > KindLogin) {
        InfoWithAddress("Unknown protocol :", c);
        return Drop(joiner);
    }
    if (const char* word = KindWord(head.kind)) InfoWithAddress(word, c);
    PacketReader in(data, size_t(length));
    in.Skip(8);
    uint32_t answer = in.U32();
    if (length == kLoginHandshake) {
        char name[24];
        in.Bytes(name, sizeof name);
        // The name must end within its 24 bytes, since the ban check and later comparisons read it
        // as a terminated string.
        if (!std::memchr(name, 0, sizeof name)) {
            InfoWithAddress("Unknown protocol :", c);
            return Drop(joiner);
        }
        if (IsBanned(name)) return RejectJoiner(joiner, 25);
        std::memcpy(c.userName, name, sizeof c.userName);
    }
    if (head.build != kBuildNumber || head.five != 5) return RejectJoiner(joiner, 26);
    // The letter is the low byte and the patch number the high one: 'B' (0x42) with patch 3 gives
    // 0x0342.
    c.versionCode = uint16_t(head.letter | head.patch << 8);
    if (head.gameCode != kGameCode) {
        InfoWithAddress("Wrong game code :", c);
        return Drop(joiner);
    }
    if (head.product != kProductCode) return RejectWithVersion(joiner);
    if (c.welcomeState == 0 && HostWelcomeText[0]) c.welcomeState = 1;
    switch (head.kind) {
    case KindNameRequest:
        return SendNameReply(joiner);
    case KindPingRequest:
        return SendPingReply(joiner);
    case KindStillAlive:
        UiInfoLine("Connecting guest still alive", ColourInfo);
        c.lastActivity = Now();
        return;
    case KindLogin:
        // This holds for an internet host too, before the master is asked.
        if (!IsPrivateAddress(c.addressText)) return Drop(joiner);
        if (InternetHost()) return AskMasterVerdict(joiner, data, length);
        break;
    default:
        break;
    }
    if (length == kShortHandshake) return RejectWithVersion(joiner);
    // A ticket is needed just once: it sets masterUserId, so this joiner's later packets pass by.
    // A join request cannot be the first, as the ticket comes with the track request.
    if (InternetHost() && c.masterUserId == 0) {
        if (head.kind == KindJoin) {
            InfoWithAddress("Unknown protocol :", c);
            return Drop(joiner);
        }
        uint32_t ticket = in.U32();
        uint16_t wordB = in.U16(), wordA = in.U16();
        int p = FindPendingJoiner(ticket, wordB, wordA);
        if (p < 0) return RejectJoiner(joiner, 5);
        c.masterUserId = ticket;
        std::memcpy(c.userName, Master.pending[p].userName, sizeof c.userName);
        c.userName[sizeof c.userName - 1] = 0;
        // Clearing the entry uses up the ticket, so it admits one joiner. The user name must be
        // copied out before this.
        Master.pending[p] = {};
    }
    if (head.kind == KindJoin) return SendJoinOk(joiner);
    SendChallengeOrTrack(joiner, head.kind == KindLogin ? 0 : answer);
}

} // namespace

// The length alone tells the packets apart. The index is checked here, and the functions called
// from here rely on that.
void HandleHandshakePacket(int joiner, int length, const uint8_t* data) {
    if (joiner < 0 || joiner >= Transport.joinerCount) return;
    switch (length) {
    case 4:
        if (data[0] == 1) SendSkinInfo(joiner);
        return;
    case kChecksumAnswer:
        return ChecksumAnswer(joiner, data, length);
    case kShortHandshake:
    case kJoinHandshake:
    case kLoginHandshake:
        return HandshakeRequest(joiner, length, data);
    default:
        InfoWithAddress("Unknown protocol :", Joiner(joiner));
        return Drop(joiner);
    }
}

void RejectJoiner(int joiner, int reason) {
    UiMessageF(ColourError, "Can't add guest - %s", ReasonText(reason));
    SendRejection(joiner, ReasonText(reason));
}

void OnMasterVerdict(uint8_t tag, uint8_t verdict, uint32_t userId) {
    int found = -1;
    // The tag must belong to a joiner that still has a socket, as it may have gone while the
    // master was deciding.
    for (int j = 0; j < Transport.joinerCount; ++j)
        if (Joiner(j).verdictTag == tag && Joiner(j).socket != platform::kNoSocket) found = j;
    if (found < 0) {
        UiMessage("Master authorisation : joiner not found", ColourError);
        return;
    }
    switch (verdict) {
    case 0:
        // With the identity stored, the joiner's following packets no longer need a ticket. The 0
        // passed on means no answer yet, so a host with a password now sends its challenge.
        Joiner(found).masterUserId = userId;
        return SendChallengeOrTrack(found, 0);
    case 1:
        return RejectJoiner(found, 6);
    case 2:
        return RejectJoiner(found, 9);
    case 3:
        return RejectJoiner(found, 8);
    default:
        // Verdicts 4 to 6 change nothing and leave the joiner waiting as it was.
        if (verdict >= 7) return RejectJoiner(found, 13);
        return;
    }
}

// Returns true when the packet was a join probe and is used up, even if no joiner matched it, and
// false when the caller should treat it as something else.
bool HostReceiveJoinerUDP(const platform::NetAddress& from, const uint8_t* data, int length) {
    if (length != 4 || Transport.guestConnecting != 1) return false;
    if (std::memcmp(data, kUdpProbe, 4) != 0) return false;
    for (int j = 0; j < Transport.joinerCount; ++j) {
        NetConnection& c = Joiner(j);
        if (c.waitingForUdp != 1) continue;
        // The probe must come from the address of the joiner's TCP link.
        if (c.udpAddress.ip || c.udpAddress.port || from.ip != c.tcpAddress.ip) return true;
        c.udpAddress = from;
        // Replaces the password challenge, which is no longer needed. ChecksumAnswer computes the
        // expected checksums from this new value.
        c.challenge = FreshId();
        uint8_t packet[kScrutineeringPacket];
        PacketWriter out(packet);
        out.U32(HostRules.allowedCars);
        out.U32(HostRules.flags);
        out.U8(1); // reserved, never 0
        out.U8(0);
        out.U8(0); // the race rule a guest keeps
        out.U8(0);
        out.U32(c.challenge);
        if (!SendOrDrop(j, packet, int(out.Length()), "Send scrutineering packet failed"))
            return true;
        UiMessage("Sent scrutineering packet", ColourInfo);
        c.lastActivity = Now();
        // Set after the send succeeded, because ChecksumAnswer drops a joiner whose value is not
        // 2.
        c.waitingForUdp = 2;
        platform::SendTo(Transport.udpSocket, kUdpProbe, sizeof kUdpProbe, c.udpAddress);
        return true;
    }
    return true;
}
