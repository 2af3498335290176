/*
 * Keeps the link to the master server: sends requests, registers a host and serves the registered
 * host's traffic. A detached thread connects and waits for the registration reply; while
 * threadRunning is set it owns Master.link, and a close asked for elsewhere just sets
 * Master.abandon. Once it has ended, ServiceMasterLink takes the registration over, passes
 * incoming packets to HandleMasterPacket, reports changes of the host's settings, watches for
 * silence and plans reconnects. Messages in both directions are a length byte followed by that
 * many bytes.
 */
#include "net/master_link.h"

#include "core/base/config.h"
#include "core/base/crc_tea.h"
#include "core/base/host_rules.h"
#include "core/base/log.h"
#include "core/base/message_colours.h"
#include "core/base/packet.h"
#include "core/base/packet_types.h"
#include "core/base/start_mode.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "net/bans.h"
#include "net/downloads.h"
#include "net/handicap_table.h"
#include "net/handshake.h"
#include "net/net.h"
#include "net/net_local.h"
#include "net/session.h"
#include "platform/process.h"
#include "platform/time.h"
#include "world/world.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <strings.h>

MasterLinkState Master;

namespace {

// The online password for the requests' hash; never shown or logged.
char AccountPassword[32] = {};

uint16_t SystemRandom() {
    // Static, so the random device is opened once and then reused.
    static std::random_device random;
    return uint16_t(random() & 0xFFFFu);
}

// Silence is counted in Master.idleMs. At 80 s a keep-alive goes out, which leaves the master 40 s
// to send something before the link counts as lost.
constexpr uint32_t kKeepAliveMs = 80000;
constexpr uint32_t kDropMs = 120000;
// Time between two messages that renew a guest's user id with the master.
constexpr uint32_t kRefreshMs = 240000;
constexpr uint32_t kRegistrationWaitMs = 12000;

bool IsDedicated() {
    return StartMode.dedicated != kDedicatedNo;
}

} // namespace

// Gives 0 to 65535; the divisions by 65536 below count on that to stay under 1.
uint16_t (*MasterRandom)() = SystemRandom;

void SetMasterAccountPassword(const char* password) {
    // A null password empties the buffer, and RequestFields then leaves salt and hash at their
    // defaults.
    BoundedCopy(AccountPassword, password ? password : "", sizeof AccountPassword);
}

// The password is appended to the name without a separator, and the checksum covers both. The name
// is not converted here, so the caller must pass it in upper case.
uint32_t MasterCredentialsHash(const char* upperUserName) {
    std::string text = upperUserName ? upperUserName : "";
    text += AccountPassword;
    const uint32_t hash = Crc32String(text.c_str());
    std::fill(text.begin(), text.end(), '\0');
    return hash;
}

int BuildMasterRequest(uint8_t* out, const MasterRequestData& d) {
    PacketWriter w(out, kMasterRequestSize);
    w.Bytes("TVN", 3);
    w.U8(0);
    w.U8(4);
    w.U8(kProductCode);
    // The kind sits in the low four bits with bit 7 set: kind 3 goes out as 0x83.
    w.U8(uint32_t((d.kind & 0x0F) | 0x80));
    w.U8(d.flags);
    // Its meaning depends on the kind: version and car filters, a text, or zeros. It goes out
    // whole in each case, so what follows keeps its offset.
    uint8_t field[32] = {};
    PacketWriter f(field);
    if (d.kind == MasterListHosts || d.kind == MasterRoomList) {
        f.U8(kBuildNumber);
        f.U8(5);
        f.U8(kVersionLetter);
        f.U8(kPatchNumber);
        if (d.kind == MasterListHosts) {
            f.U32(d.filter[0]);
            f.U32(d.filter[1]);
        }
    } else if (d.kind == MasterJoinByName || d.kind == MasterRegister || d.kind == MasterFindUser) {
        f.Text(d.text, sizeof field);
        // A text that fills the field loses its last character to the closing zero, leaving 31 at
        // most.
        field[31] = 0;
    }
    w.Bytes(field, sizeof field);
    w.Text(d.userName, 24);
    w.U8(d.dedicated ? 27 : 25);
    w.U8(d.value);
    w.U16(d.salt);
    w.U32(d.hash);
    w.U16(d.kind == MasterRegister ? d.gamePort : 0);
    w.U16(kGameCode);
    return int(w.Length());
}

// The length tells the replies apart: 4 or 8 bytes carry a code, 32 bytes a refusal text.
// Acceptance gives -1 and everything else a MasterResult value. The user id is written just for an
// accepted 8 byte reply, so the caller's value survives the short form.
int ReadRegistrationReply(const uint8_t* data, int length, bool dedicated, uint32_t* userId,
                          char text[32]) {
    PacketReader in(data, size_t(std::max(length, 0)));
    if (length == 4 || length == 8) {
        uint32_t code = in.U32();
        // A dedicated host accepts the short form alone; the long one is refused whatever its
        // code.
        if (length == 8 && dedicated) return MasterResultUnexpected;
        if (code == 0) {
            if (length == 8 && userId) *userId = in.U32();
            return -1;
        }
        return code == 1 ? MasterResultNameInUse : MasterResultUnexpected;
    }
    if (length == 32) {
        in.Text(text, 32, 32);
        return MasterResultText;
    }
    return MasterResultSize;
}

const char* MasterResultMessage(int result) {
    switch (result) {
    case MasterResultReadError:
        return "Error while waiting for reply";
    case MasterResultNameInUse:
        return "Host name is already in use";
    case MasterResultUnexpected:
        return "Unexpected reply";
    case MasterResultText:
        // The master may send the key of an interface text; a text that is no known key is shown
        // as it came.
        if (const char* t = UiTextByKey(Master.resultText)) return t;
        return Master.resultText;
    case MasterResultSize:
        return "Unexpected size packet";
    case MasterResultNoReply:
        return "No reply from master server";
    default:
        return "";
    }
}

// An error of 0 gives an empty text, which ReportMasterError takes as nothing to show.
// MasterResultMessage does the same for a pending result.
const char* MasterErrorText(int error) {
    switch (error) {
    case 1:
        return "Could not resolve address of master server";
    case 2:
        return "ConnectToMaster : Error opening socket";
    case 3:
        return "Could not connect to master server";
    case 4:
        return "ConnectToMaster : WSAEventSelect failed";
    case 5:
        return "ConnectToMaster : failed to send data";
    case 6:
        return "ConnectToMaster : bind failed";
    default:
        return "";
    }
}

void ShowMasterConnectResult(Screen* dialog) {
    const char* text = MasterResultMessage(Master.result);
    if (!text[0]) return;
    // Without a dialog, or before the interface has set its hook, the text goes to the message
    // line.
    if (dialog && Ui.showMessage)
        Ui.showMessage(dialog, text);
    else
        UiMessage(text, ColourError);
}

void ReportMasterError(Screen* dialog) {
    const char* text = MasterErrorText(Master.error);
    if (!text[0]) return;
    if (dialog && Ui.showMessage)
        Ui.showMessage(dialog, text);
    else
        UiMessage(text, ColourError);
}

namespace {

// Counts the closes of the link, so that a parse learns that a handler
// closed the link it reads.
std::atomic<uint32_t> LinkCloses{0};

// Closes the link record; the thread's own form, without message lines.
void CloseLinkQuietly() {
    // The record is set up anew below, so a parse loop still walking its buffer would go on with
    // stale offsets; the changed count makes ParseMasterFrames stop.
    LinkCloses += 1;
    NetConnection& c = Master.link;
    if (c.socket != platform::kNoSocket) platform::CloseSocket(c.socket);
    InitNetConnection(c);
    Master.connected = false;
}

bool SendFramed(const uint8_t* data, int length) {
    NetConnection& c = Master.link;
    // The length has to fit the one byte in front, and 255 bytes with that byte fill the frame
    // exactly.
    if (c.socket == platform::kNoSocket || length < 0 || length > 255) return false;
    uint8_t frame[256];
    frame[0] = uint8_t(length);
    std::memcpy(frame + 1, data, size_t(length));
    // Master messages are short: a send that takes less than all of it is a
    // link that cannot keep up, and it closes.
    int sent = platform::Send(c.socket, frame, size_t(length) + 1);
    return sent == length + 1;
}

MasterRequestData RequestFields(int kind) {
    MasterRequestData d;
    d.kind = kind;
    BoundedCopy(d.userName, Player.name, sizeof d.userName);
    d.dedicated = IsDedicated();
    if (AccountPassword[0]) {
        // Setting bit 0 keeps the salt from being 0: a random 0 becomes 1, and 0x1234 becomes
        // 0x1235.
        d.salt = uint16_t(MasterRandom() | 1u);
        d.hash = PasswordAnswer(d.salt, AccountPassword);
    }
    switch (kind) {
    case MasterListHosts:
        // The two lowest filter bits stay here: a filter of 0x1F is sent as 0x1C.
        d.flags = uint8_t(Config.mpFilter & 0xFC);
        d.filter[0] = uint32_t(Config.carsY);
        d.filter[1] = uint32_t(Config.carsN);
        d.value = uint8_t(Config.updateSetting);
        break;
    case MasterRoomList:
        d.value = uint8_t(Config.updateSetting);
        break;
    case MasterJoinByName:
        // A name asked for explicitly goes before the configured one.
        BoundedCopy(d.text, Master.requestText[0] ? Master.requestText : Config.serverName,
                    sizeof d.text);
        break;
    case MasterRegister:
        BoundedCopy(d.text, Config.gameName, sizeof d.text);
        // Bit 0 tells of a game password and bit 7 of a connToMaster of 2; both together give
        // 0x81.
        d.flags = uint8_t((Config.gamePass[0] ? 1 : 0) | (Config.connToMaster == 2 ? 0x80 : 0));
        d.gamePort = Master.gamePort;
        break;
    case MasterFindUser:
        BoundedCopy(d.text, Config.findUser, sizeof d.text);
        break;
    case MasterRoomRequest:
        d.value = Master.roomState;
        break;
    default:
        break;
    }
    return d;
}

uint32_t Clock() {
    return platform::TimeMs();
}

void RegistrationReply(int, int length, const uint8_t* data) {
    // The first deciding reply counts; another one in the same read is ignored.
    if (Master.result != MasterResultPending || Master.registered) return;
    // Starts from the present id, so that a reply without one leaves it unchanged.
    uint32_t id = Master.ownUserId;
    int r = ReadRegistrationReply(data, length, IsDedicated(), &id, Master.resultText);
    if (r < 0) {
        Master.ownUserId = id;
        // Success leaves Master.result pending, which is why the waiting loop tests both fields.
        Master.registered = true;
    } else {
        Master.result = r;
    }
}

struct ThreadArgument {
    int kind;
    bool registration;
};

void MasterThread(void* p) {
    // The argument was allocated by StartThread and belongs to this thread from here on, so it is
    // copied and freed at once.
    ThreadArgument a = *static_cast<ThreadArgument*>(p);
    delete static_cast<ThreadArgument*>(p);
    // A plain request ends after it is sent and leaves the link open for whoever reads the answer;
    // a registration stays and waits for its reply.
    if (ConnectToMaster(a.kind) && a.registration) {
        uint32_t start = Clock();
        while (!Master.registered && Master.result == MasterResultPending && !Master.abandon) {
            if (!MasterReceive(RegistrationReply)) {
                // The read may fail just after its reply was handled; a result already set then
                // stands and is not overwritten by the read error.
                if (!Master.registered && Master.result == MasterResultPending)
                    Master.result = MasterResultReadError;
                break;
            }
            if (Master.registered || Master.result != MasterResultPending) break;
            if (Clock() - start > kRegistrationWaitMs) {
                Master.result = MasterResultNoReply;
                break;
            }
            platform::SleepMs(10);
        }
        // A refused, failed or timed out registration leaves no open link behind.
        if (!Master.registered) CloseLinkQuietly();
    }
    // Carries out a close that was asked for while this thread owned the link, even if the
    // registration went through.
    if (Master.abandon) {
        CloseLinkQuietly();
        Master.abandon = false;
    }
    // Must stay last: once this is false the main thread may use the link and start another
    // thread, so nothing of Master may be touched after it.
    Master.threadRunning = false;
}

bool StartThread(int kind, bool registration) {
    if (Master.threadRunning) return false;
    // Set before the thread exists. Set afterwards, it could overwrite the false of a thread that
    // had already finished, and no further request would start.
    Master.threadRunning = true;
    Master.abandon = false;
    Master.requestKind = kind;
    auto* a = new ThreadArgument{kind, registration};
    if (!platform::StartDetachedThread(MasterThread, a, 1u << 20)) {
        // The thread did not take over the argument, so it is freed here.
        delete a;
        Master.threadRunning = false;
        return false;
    }
    return true;
}

} // namespace

bool ConnectToMaster(int kind) {
    NetConnection& c = Master.link;
    Master.error = 0;
    // There is one link record, so an open socket has to be closed before the record is set up
    // anew.
    if (c.socket != platform::kNoSocket) CloseLinkQuietly();
    InitNetConnection(c);
    platform::NetAddress address;
    if (!platform::ResolveIPv4(Config.masterServer, &address.ip)) {
        Master.error = 1;
        return false;
    }
    address.port = uint16_t(Config.masterPort);
    platform::SocketHandle s = platform::TcpConnect(address);
    if (s == platform::kNoSocket) {
        Master.error = 3;
        return false;
    }
    platform::SetNoDelay(s);
    // The socket must be in the record before the request goes out, because SendFramed takes it
    // from there.
    c.socket = s;
    c.tcpAddress = address;
    c.id = 0;
    platform::FormatIPv4(address.ip, c.addressText);
    // On failure SendMasterRequest has already set the error and closed the link. Master.connected
    // is set after this, so MasterSend refuses messages until the request has gone ahead of them.
    if (!SendMasterRequest(kind)) return false;
    c.sendEnabled = 1;
    Master.connected = true;
    return true;
}

bool SendMasterRequest(int kind) {
    uint8_t request[kMasterRequestSize];
    int n = BuildMasterRequest(request, RequestFields(kind));
    if (SendFramed(request, n)) return true;
    Master.error = 5;
    CloseLinkQuietly();
    return false;
}

bool StartMasterRequestThread(int kind) {
    Master.error = 0;
    return StartThread(kind, false);
}

bool StartMasterConnectThread() {
    // Leaves before touching any field, since the running thread may be using them.
    if (Master.threadRunning) return false;
    Master.registered = false;
    Master.registrationTaken = false;
    // Makes ServiceMasterLink report the outcome once, after the thread has ended.
    Master.awaitingRegistration = true;
    // The port the host listens on (the system's choice for port 0).
    platform::NetAddress bound;
    // The configured port is the fallback when there is no listening socket or its address cannot
    // be read.
    Master.gamePort = uint16_t(GamePortNumber());
    if (Transport.listenSocket != platform::kNoSocket &&
        platform::LocalAddress(Transport.listenSocket, &bound))
        Master.gamePort = bound.port;
    Master.result = MasterResultPending;
    Master.resultText[0] = 0;
    Master.error = 0;
    return StartThread(MasterRegister, true);
}

// The framing over the link's buffer, on whichever thread owns the link;
// false on a length byte of 0. A handler may close the link.
static bool ParseMasterFrames(FrameHandler handler) {
    // Handles the complete messages and keeps the rest. Ten bytes that hold a length of 3 with its
    // data and a length of 8 with five bytes give one call; the six bytes left move to the front
    // and wait for the next read.
    NetConnection& c = Master.link;
    const uint32_t closes = LinkCloses;
    int at = 0;
    while (at < c.receiveCount) {
        int n = c.receive[at];
        if (n == 0) return false;
        if (at + 1 + n > c.receiveCount) break;
        // A copy, because a handler that closes the link also resets the buffer the message lies
        // in.
        uint8_t message[256];
        std::memcpy(message, c.receive + at + 1, size_t(n));
        handler(0, n, message);
        if (LinkCloses != closes) return true; // closed inside the handler
        at += n + 1;
    }
    c.receiveCount -= at;
    std::memmove(c.receive, c.receive + at, size_t(c.receiveCount));
    return true;
}

bool MasterReceive(FrameHandler handler) {
    NetConnection& c = Master.link;
    if (c.socket == platform::kNoSocket) return false;
    unsigned events = 0;
    if (!platform::PollSocket(c.socket, &events)) {
        // While the connect thread runs this just sets the abandon flag, and MasterThread does the
        // closing after its loop.
        CloseMasterLink();
        return false;
    }
    if (events & platform::EventRead) {
        int room = kReceiveBufferSize - c.receiveCount;
        int got =
            room > 0 ? platform::Receive(c.socket, c.receive + c.receiveCount, size_t(room)) : 0;
        // A result of 0 is the peer's orderly end, or a buffer without room, and closes the link.
        // A negative one is forgiven when the socket merely had nothing to read.
        if (got <= 0) {
            if (!(got < 0 && platform::LastSocketError() == platform::SocketError::WouldBlock)) {
                CloseMasterLink();
                return false;
            }
        } else {
            c.receiveCount += got;
            if (!ParseMasterFrames(handler)) {
                CloseMasterLink();
                return false;
            }
        }
    } else if (events & platform::EventClose) {
        CloseMasterLink();
        return false;
    }
    // The handler may have closed the link during the parse, so success is judged by the socket as
    // it is now.
    return c.socket != platform::kNoSocket;
}

bool MasterSend(const uint8_t* data, int length) {
    if (!Master.connected || Master.link.socket == platform::kNoSocket) return false;
    if (SendFramed(data, length)) return true;
    CheckSocketError(-1, &Master.link.lastError, false, "NET ERROR :");
    CloseMasterLink();
    return false;
}

bool MasterSendTagged(const char tag[3], const uint8_t* data, int length) {
    // With the 4 byte head, 250 bytes of data make 254, which still fits the length byte.
    if (length < 0 || length > 250) return false;
    uint8_t message[256];
    std::memcpy(message, tag, 3);
    message[3] = 0;
    if (length) std::memcpy(message + 4, data, size_t(length));
    return MasterSend(message, length + 4);
}

bool MasterSendTyped(const uint8_t* payload, int type, int length, int connection) {
    if (length < 0 || length > kMasterTypedData) return false;
    uint8_t message[256];
    // The fourth byte copied is the string's closing zero; the type follows at byte 4 and the data
    // at byte 5.
    std::memcpy(message, "QMD", 4);
    message[4] = uint8_t(type);
    if (length) std::memcpy(message + 5, payload, size_t(length));
    // A message about a guest also counts as his refresh, so the next one is put off. An index
    // outside the session, such as -1, changes no timer.
    if (connection >= 0 && connection < Session.connectionCount)
        Session.conns[connection].masterRefresh = Session.clock + kRefreshMs;
    return MasterSend(message, length + 5);
}

bool MasterSendShort(int type) {
    uint8_t message[1] = {uint8_t(type)};
    return MasterSend(message, 1);
}

void CloseMasterLink() {
    if (Master.threadRunning) {
        // The thread may be reading the link at this moment, so it is told to close it and does so
        // when it is done.
        Master.abandon = true;
        return;
    }
    CloseLinkQuietly();
    Master.roomState = 0;
}

void MasterLinkReset() {
    // With a thread running nothing is cleared beyond asking it to stop; the fields keep their
    // values until a reset after it has ended.
    if (Master.threadRunning) {
        Master.abandon = true;
        return;
    }
    CloseLinkQuietly();
    Master.error = 0;
    Master.registered = false;
    Master.result = 0;
    Master.abandon = false;
    Master.resultText[0] = 0;
    Master.requestKind = 0;
    Master.requestText[0] = 0;
    Master.roomState = 0;
    Master.afterRegistration = false;
    Master.keepAliveSent = false;
    Master.idleMs = 0;
    Master.reconnectPending = false;
    Master.nextAttempt = 0;
    Master.attempts = 0;
    Master.hostInfoSent = false;
    std::memset(Master.lastHostInfo, 0, sizeof Master.lastHostInfo);
    Master.ownUserId = 0;
    Master.internetHost = false;
    Master.registrationTaken = false;
    Master.awaitingRegistration = false;
    Master.playerListOff = false;
    std::memset(Master.pending, 0, sizeof Master.pending);
}

// Gives 0 for a guest put on the list, 1 for a banned name and 2 for a full host. GuestAnnounced
// sends that number back to the master.
int QueueJoiner(const char userName[24], uint32_t ticket, uint16_t wordB, uint16_t wordA) {
    char name[24];
    BoundedCopy(name, userName, sizeof name);
    if (IsBanned(name)) return 1;
    // Joiners past the first handshake stage hold a place already. With a limit of 8, six
    // connections and one such joiner make 6 + 1 + 1 = 8 and the guest is refused; with five
    // connections he is taken.
    int occupied = Transport.connectionCount + 1;
    for (int j = 0; j < Transport.joinerCount; ++j) occupied += Joiner(j).handshakeStage > 1;
    if (occupied >= std::max(Config.maxConns, 1)) return 2;
    // The list is a queue of fixed length: the oldest entry at the front drops out and the new one
    // goes to the end.
    std::memmove(&Master.pending[0], &Master.pending[1],
                 sizeof Master.pending[0] * (kMasterPending - 1));
    MasterLinkState::Pending& p = Master.pending[kMasterPending - 1];
    std::memcpy(p.userName, name, sizeof p.userName);
    p.ticket = ticket;
    p.wordB = wordB;
    p.wordA = wordA;
    return 0;
}

int FindPendingJoiner(uint32_t ticket, uint16_t wordB, uint16_t wordA) {
    // Cleared entries have ticket 0, so a search for 0 would find an empty place.
    if (ticket == 0) return -1;
    for (int i = 0; i < kMasterPending; ++i) {
        const MasterLinkState::Pending& p = Master.pending[i];
        if (p.ticket == ticket && p.wordB == wordB && p.wordA == wordA) return i;
    }
    return -1;
}

namespace {

void KickByUserId(uint32_t id) {
    NetSession& s = Session;
    // Starts at 1 to pass over the host's own connection. The guest is just marked here; this loop
    // does not close his connection.
    for (int c = 1; c < s.connectionCount; ++c)
        if (s.conns[c].masterUserId == id) s.conns[c].removeRequest = 1;
}

void GuestAnnounced(const uint8_t* data) {
    PacketReader in(data, 32);
    char name[24];
    in.Bytes(name, sizeof name);
    name[23] = 0;
    uint32_t ticket = in.U32();
    // wordB comes first on the wire; exchanging the two reads would make FindPendingJoiner miss
    // the guest.
    uint16_t wordB = in.U16(), wordA = in.U16();
    UiInfoLine("Guest wants to join", ColourInfo);
    int result = QueueJoiner(name, ticket, wordB, wordA);
    uint8_t reply[8];
    PacketWriter out(reply);
    // The ticket goes back with the result, so the answer can be matched to its guest.
    out.U32(ticket);
    out.U16(uint32_t(result));
    out.U16(0);
    MasterSendTagged("JOK", reply, int(out.Length()));
}

// A text from the master. A typed command runs through the host command
// processor alone (the race settings a remote admin may change), never as a
// line typed at this computer.
void MasterText(const uint8_t* data) {
    PacketReader in(data, 68);
    uint32_t target = in.U32();
    char text[64];
    in.Bytes(text, sizeof text);
    text[63] = 0;
    if (target == 0xFFFFFFFFu) {
        const char* command = text[0] == '/' ? text + 1 : text;
        char reply[64] = {};
        HostCommand(command, 0, reply, sizeof reply);
        if (reply[0]) UiMessage(reply, ColourInfo);
        return;
    }
    // The test for 0 is needed because ownUserId is 0 until the master has given one, and a target
    // of 0 means the guests.
    if (target != 0 && target == Master.ownUserId) {
        // A text that begins with a colon is shown as it is, without being looked up as a key.
        if (text[0] == ':') {
            UiMessage(text, ColourInfo);
            return;
        }
        if (const char* translated = UiTextByKey(text))
            UiMessage(translated, ColourInfo);
        else if (Ui.messageRemote)
            Ui.messageRemote(text, ColourInfo);
        return;
    }
    // Texts for the guests (all of them, or one by its user id) go out as
    // the session's text packets; a user id that is not connected is dropped.
    uint8_t packet[68] = {ImmediateTextMessage};
    std::memcpy(packet + 4, text, sizeof text);
    NetSession& s = Session;
    if (target == 0) {
        HostBroadcast(s, packet, sizeof packet);
        return;
    }
    for (int c = 1; c < s.connectionCount; ++c) {
        if (s.conns[c].masterUserId != target) continue;
        HostSendToConnection(s, c, packet, sizeof packet);
        return;
    }
}

} // namespace

void SetHostSkinFlags(uint32_t flags) {
    HostSkinFlags = flags;
    // The guests get the low 16 bits: flags of 0x12345 are passed on as 0x2345.
    DownloadFlags = uint16_t(flags & 0xFFFFu);
    if (Session.connectionCount < 2) return;
    uint8_t packet[4];
    PacketWriter out(packet);
    out.U8(FrameDownloadFlags);
    out.U8(0);
    out.U16(flags & 0xFFFFu);
    QueueGamePacket(Session, packet, sizeof packet);
}

void HandleMasterPacket(int, int length, const uint8_t* data) {
    // Whatever arrives proves that the link lives, even a packet refused below, so the silence
    // count and the keep-alive mark start anew.
    Master.keepAliveSent = false;
    Master.idleMs = 0;
    PacketReader in(data, size_t(std::max(length, 0)));
    switch (length) {
    case 1:
        UiInfoLine("Got master packet", ColourInfo);
        return;
    case 4:
        UiInfoLine("Guest must be kicked", ColourInfo);
        KickByUserId(in.U32());
        return;
    case 8:
        // Tested before the verdict form of the same length. The tag has a letter at byte 2, where
        // a verdict must have 0, so the two cannot be confused.
        if (std::memcmp(data, "MGS", 4) == 0) {
            in.Skip(4);
            SetHostSkinFlags(in.U32());
            return;
        }
        if (data[2] != 0) {
            UiMessage("Unexpected master packet", ColourError);
            return;
        }
        {
            uint8_t tag = data[0], verdict = data[1];
            in.Skip(4);
            OnMasterVerdict(tag, verdict, in.U32());
        }
        return;
    case 32:
        GuestAnnounced(data);
        return;
    case 60:
        // The master's handicaps for the cars, passed on to every peer.
        if (std::memcmp(data, "MHC", 4) == 0) {
            QueueHandicapTable(data + 4);
            return;
        }
        UiMessage("Unexpected master packet", ColourError);
        return;
    case 68:
        MasterText(data);
        return;
    default:
        UiMessage("Unexpected master packet", ColourError);
        return;
    }
}

void BuildHostInfo(uint8_t out[20]) {
    // The fields fill 18 of the 20 bytes; the last two stay zero, which matters because
    // SendHostInfoIfChanged compares the whole block.
    std::memset(out, 0, 20);
    PacketWriter w(out, 20);
    w.Bytes("HIP", 4);
    // The selected track's site row, configuration - 1 and reversal; zeros
    // for a track of no known site.
    const int site = FindTrackSite(SelectedTrack.mapName);
    if (site >= 0) {
        w.U8(uint32_t(site));
        w.U8(uint32_t(std::clamp(SelectedTrack.config - 1, 0, 255)));
        w.U8(SelectedTrack.flip ? 1 : 0);
    } else {
        w.Zeros(3);
    }
    const NetSession& s = Session;
    // A dedicated host's own connection is no player: five connections are reported as 4.
    int slots = s.connectionCount - (IsDedicated() ? 1 : 0);
    w.U8(uint32_t(std::clamp(slots, 0, 255)));
    w.U32(HostRules.allowedCars);
    w.U32(HostRules.flags);
    w.U8(0);
    w.U8(uint32_t(std::clamp(Config.maxConns, 0, 255)));
}

namespace {

void SendHostInfoIfChanged() {
    uint8_t info[20];
    BuildHostInfo(info);
    // Called on ordinary frames, so an unchanged block is not sent again. The copy is updated
    // after a successful send, which leaves a failed one to be repeated.
    if (Master.hostInfoSent && std::memcmp(info, Master.lastHostInfo, sizeof info) == 0) return;
    if (!MasterSend(info, sizeof info)) return;
    std::memcpy(Master.lastHostInfo, info, sizeof info);
    Master.hostInfoSent = true;
}

void SendPlayerList() {
    const NetSession& s = Session;
    uint32_t ids[48] = {};
    int n = 0;
    for (int c = IsDedicated() ? 1 : 0; c < s.connectionCount && n < 48; ++c)
        ids[n++] = s.conns[c].masterUserId;
    if (n == 0) return;
    uint8_t message[196];
    PacketWriter w(message);
    // The list has two fixed sizes, filled up with zero ids: 5 players go as HP2 with 24 ids in
    // 100 bytes, 30 players as HP3 with 48 ids in 196.
    int count = n <= 24 ? 24 : 48;
    w.Bytes(n <= 24 ? "HP2" : "HP3", 4);
    for (int i = 0; i < count; ++i) w.U32(ids[i]);
    MasterSend(message, int(w.Length()));
}

void AfterRegistration() {
    uint8_t version[8];
    PacketWriter w(version);
    w.Bytes("HVP", 4);
    w.U8(kBuildNumber);
    w.U8(5);
    w.U8(kVersionLetter);
    w.U8(kPatchNumber);
    MasterSend(version, sizeof version);
    Master.keepAliveSent = false;
    Master.idleMs = 0;
    // A new registration has to be given the host's data even if it equals what the last link was
    // sent.
    Master.hostInfoSent = false;
    SendHostInfoIfChanged();
    if (!Master.playerListOff) SendPlayerList();
}

void ScheduleReconnect(uint32_t now) {
    Master.reconnectPending = true;
    Master.attempts = 0;
    // Between 30 and just under 90 seconds from now: a random value of 32768 gives 60 s. The
    // spread keeps hosts that lost the master together from returning together.
    Master.nextAttempt = now + 30000 + uint32_t(60000.0 * MasterRandom() / 65536.0);
}

void LinkLost(const char* prefix, uint32_t now) {
    UiMessageF(ColourError, "%s %s", prefix, UiTexts[TX_3a_lostmast]);
    // Master.internetHost stays set, so ServiceMasterLink keeps running down to its reconnect
    // step.
    CloseMasterLink();
    ScheduleReconnect(now);
}

} // namespace

void ServiceMasterLink(uint32_t now, uint32_t frameMs) {
    // The thread owns the link and the results until it ends, so nothing is read from them before
    // that.
    if (Master.threadRunning) return;
    if (Master.awaitingRegistration) {
        Master.awaitingRegistration = false;
        if (!Master.registered) {
            // A connection that failed has set an error; otherwise the registration result
            // explains what went wrong.
            if (Master.error)
                ReportMasterError(nullptr);
            else
                ShowMasterConnectResult(nullptr);
        } else {
            LogLine("host: registered with the master server");
        }
    }
    // Holds once per registration: registrationTaken stays set until the next connect attempt or
    // reset.
    if (Master.registered && Master.connected && !Master.registrationTaken) {
        Master.registrationTaken = true;
        Master.internetHost = true;
        MasterLink.open = [] { return Master.connected.load(); };
        MasterLink.send = [](const uint8_t* data, int size) { MasterSend(data, size); };
        Master.afterRegistration = true;
        Master.reconnectPending = false;
    }
    if (Master.afterRegistration && Master.connected) {
        Master.afterRegistration = false;
        AfterRegistration();
    }
    if (!Master.internetHost) return;
    if (Master.connected) {
        if (!MasterReceive(HandleMasterPacket)) {
            LinkLost("Listen :", now);
        } else {
            // A packet handled in the receive above has set the count to 0, so it holds the time
            // since the last one.
            Master.idleMs += frameMs;
            if (Master.idleMs >= kDropMs) {
                LinkLost("Time out :", now);
            } else if (Master.idleMs >= kKeepAliveMs && !Master.keepAliveSent) {
                // Marked before sending, so one keep-alive goes out per silence and not one per
                // frame.
                Master.keepAliveSent = true;
                if (!MasterSendShort(0)) LinkLost("Send :", now);
            } else {
                SendHostInfoIfChanged();
            }
        }
    }
    NetSession& s = Session;
    for (int c = 1; c < s.connectionCount; ++c) { // the guests' connections
        GameConnection& g = s.conns[c];
        // The signed difference holds across the clock's wrap: a refresh due at 0xFFFFFFF0 is 21
        // ms overdue when the clock shows 5.
        if (int32_t(now - g.masterRefresh) < 0) continue;
        if (g.masterUserId && Master.connected) {
            uint8_t id[4];
            PacketWriter(id).U32(g.masterUserId);
            MasterSendTyped(id, 8, 4, c);
        }
        // Moved on for guests without a user id and while the link is down as well, so they are
        // not looked at again every frame.
        g.masterRefresh = now + kRefreshMs;
    }
    if (Master.connected || !Master.reconnectPending) return;
    if (int32_t(now - Master.nextAttempt) < 0) return;
    // The waits grow with the attempts made: one minute for the first 10, five up to 20, twenty up
    // to 60 and an hour up to 400. After that the delay is 0, which stops the attempts and leaves
    // an hourly message.
    uint32_t delay = Master.attempts < 10    ? 60000
                     : Master.attempts < 20  ? 300000
                     : Master.attempts < 60  ? 1200000
                     : Master.attempts < 400 ? 3600000
                                             : 0;
    if (delay == 0) {
        Master.nextAttempt = now + 3600000;
        UiMessage(UiTexts[TX_3a_lostmast], ColourError);
        return;
    }
    UiInfoLine("Auto reconnection to master", ColourInfo);
    Master.attempts += 1;
    // The factor runs from 0.5 to just under 1.5, so a one minute delay becomes 30 to 90 seconds.
    // The time is set before the attempt, so a failure needs no planning of its own; success
    // clears reconnectPending.
    Master.nextAttempt = now + uint32_t(delay * (0.5 + MasterRandom() / 65536.0));
    StartMasterConnectThread();
}
