// The List of Hosts screen: asks the master server for its list of internet
// hosts (pages of 16), probes every listed host directly (four at a time:
// connect, name request, ping request), and shows the hosts that answered in
// a table that sorts by its column buttons and hides hosts by the filter
// toggles. Hosts that refused the probe with a text are grouped by that text
// at the top. A click on a host's name opens the join screen for it.
//
// Probes use sockets of their own, connected without waiting and polled each
// frame; the master's list comes over the master link. The screen keeps its
// frames coming while it works, so its steps run on every frame.

#include "screens/screens.h"

#include "core/base/car_table.h"
#include "core/base/command_origin.h"
#include "core/base/config.h"
#include "core/base/frame_timing.h"
#include "core/base/log.h"
#include "core/base/message_colours.h"
#include "core/base/packet.h"
#include "core/base/small_files.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "net/auto_update.h"
#include "net/guest_join.h"
#include "net/handshake.h"
#include "net/host_list.h"
#include "net/master_link.h"
#include "net/meeting_room.h"
#include "net/net.h"
#include "net/transport.h"
#include "sound/sound.h"
#include "ui/colours.h"
#include "ui/dialogs.h"
#include "ui/rows.h"
#include "ui/toolkit_services.h"
#include "ui/ui.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Number of hosts probed at the same time. A probe's index in this range is also the source number
// handed to ReadConnection, and ProbeReply drops replies whose source lies outside it.
constexpr int kProbes = 4;
// Milliseconds a probe may spend in one step. The clock restarts whenever the host's state
// changes, so a slow host that keeps answering can take longer than this in total.
constexpr uint32_t kProbeLimit = 4000;
// Milliseconds to wait for the next page of the list. ListHandler restarts the wait with each page
// it accepts, so this does not limit the whole download.
constexpr uint32_t kMasterReplyLimit = 20000;
// The largest row count TableRows returns. The cells buffer is sized by it, so a layout with more
// rows needs this raised too.
constexpr int kRowsShown = 28;
constexpr int kColumns = 9;
constexpr int kRoomSoundOff = 0x100; ///< "Editor Options" bit: the room makes no sounds

// One probing slot, reused for host after host until the listing is used up. It refers to its host
// by index into the listing, so the listing must not be cleared while a probe is busy.
struct Probe {
    int state = 0; ///< 0 free, 1 connecting, 2 connected
    int host = -1;
    NetConnection link{}; ///< its own record: closed (socket -1) while free
};

struct HostListRecord {
    Screen screen;
    // Asks the frame function to stop the network and close the screen. The screen is not closed
    // on the spot, because the request can come from inside a packet handler.
    bool stopRequest = false;
    // Set along with a message box: once the box is gone, the frame function turns this into a
    // stop request, so the user can read the text before the screen closes.
    bool stopAfterBox = false;
    // 0 start the master request, 1 link being made, 2 waiting for the first page, 3 waiting for
    // further pages, 4 list complete, 5 probing, 6 empty list, 7 finished. A refresh goes back to
    // 0.
    int state = 0;
    uint32_t waitStart = 0;
    std::vector<HostRecord> listing; ///< the master's hosts being probed
    int filled = 0;                  ///< listing entries the pages filled
    int probed = 0;                  ///< hosts started
    int roomUsers = 0;
    Probe probes[kProbes];
    bool stopProbing = false;
    char masterText[64] = {};
    char status[128] = {};
    int firstRow = 0;
    char cells[kRowsShown][kColumns][64] = {};
    char roomLabel[48] = {};
    bool updateOpen = false;     ///< the child is the update screen
    uint32_t lastChat = 0;       ///< last line sent to the room (keep-alive, rate)
    char roomText[16][160] = {}; ///< the room's chat lines as drawn
    // The host whose users the room shows (its "?" button), asked for at
    // most once a second; waiting: asked once the room's own request ended.
    uint32_t usersIp = 0;
    uint16_t usersPort = 0;
    char usersName[32] = {};
    bool usersWaiting = false;
    uint32_t lastUsersAsk = 0;
    char usersText[7][160] = {}; ///< the host users' header lines as drawn
    char soundNotice[48] = {};
};
// The callbacks reach the screen's data through this pointer, not through their screen argument.
// Except in CloseAllProbes and CreateHostListScreen it is used without a null check.
HostListRecord* list; // alive from CreateHostListScreen until its frame sees it closed

const UiColour kStatusColour{255, 255, 255, 0};
const UiColour kRefusedColour{255, 160, 96, 0};
const UiColour kHeaderColour{255, 255, 160, 0};
const UiColour kOffColour{140, 140, 140, 0};
const UiColour kRequiredColour{120, 255, 120, 0};
const UiColour kExcludedColour{255, 90, 90, 0};

void AddLabel(float left, float top, float right, float bottom, const char* text,
              const UiColour* colour) {
    ButtonAddText(nullptr, left, top, right, bottom, 0, text, 0, 0, PanelLabelLeft, colour,
                  nullptr);
}

// Clock in milliseconds. Times are compared as unsigned differences, Now() - start, which stay
// right when the 32-bit clock wraps to zero.
uint32_t Now() {
    return Timing.clock;
}

// The record is reset first, since the reset would wipe a socket stored before it. The probe then
// owns the socket until CloseProbe.
void OpenProbeLink(Probe& p, platform::SocketHandle s, const HostRecord& h) {
    InitNetConnection(p.link);
    p.link.socket = s;
    p.link.tcpAddress = {h.ip, h.port};
    platform::FormatIPv4(h.ip, p.link.addressText);
}

// Frees the slot for the next host. The socket has to be closed before the record is reset,
// because the reset drops the handle. The host's result is not recorded here, so callers do that
// first.
void CloseProbe(Probe& p) {
    if (p.link.socket != platform::kNoSocket) platform::CloseSocket(p.link.socket);
    InitNetConnection(p.link);
    p.state = 0;
    p.host = -1;
}

void CloseAllProbes() {
    if (!list) return;
    for (Probe& p : list->probes) CloseProbe(p);
}

// Sends one handshake packet of the given kind over the probe's link. Sending is enabled just
// around the SendDirect call and switched off again, whatever the result. False means nothing went
// out, and the callers then count the host as not answering.
bool SendProbe(Probe& p, int kind) {
    uint8_t packet[kLoginHandshake];
    int n = BuildHandshakePacket(packet, kind, 0, Player.name, "", 0);
    p.link.sendEnabled = 1;
    bool ok = SendDirect(p.link, packet, n) > 0;
    p.link.sendEnabled = 0;
    return ok;
}

// Ends a probe without a result. The listing entry is marked before CloseProbe, which resets the
// host index to -1. Each call adds one to the count, so code that merely detects a failure sets
// ProbeNoReply and leaves this call to ProbeStep.
void NoReply(Probe& p) {
    if (p.host >= 0) list->listing[size_t(p.host)].state = ProbeNoReply;
    HostList.noReply += 1;
    CloseProbe(p);
}

void StopHostList() {
    list->stopRequest = true;
    CloseAllProbes();
}

// Ends the screen, with or without a message. With a text the box becomes the screen's child and
// the frame function finishes the stop after it closes; an empty or null text stops at once.
void Stop(const char* text) {
    if (text && text[0]) {
        ShowMessage(&list->screen, text);
        list->stopAfterBox = true;
    } else {
        StopHostList();
    }
}

// The name of a listed host by its address, for the room's notices.
const char* ListedHostName(uint32_t ip, uint16_t port) {
    // Refused hosts are stored with state ProbeNone and are skipped here, since they have no name
    // to show. The result is the list's own text, not a copy, so it must not be kept after
    // FreeHostList.
    for (const HostRecord& h : HostList.raw)
        if (h.ip == ip && h.port == port && h.state != ProbeNone) return h.name;
    return nullptr;
}

// Asks the server for one name the room lacks. RoomNameRequest decides whether there is anything
// to ask; without a request nothing is sent.
void AskUnknownName() {
    uint8_t request[8];
    if (RoomNameRequest(request)) MasterSend(request, sizeof request);
}

// Leaving closes the master link itself, because the room and the list share it. A question still
// waiting to be sent is dropped with it.
void LeaveRoom() {
    RoomMode = 0;
    list->usersWaiting = false;
    CloseMasterLink();
}

// Sends the question for the host remembered in usersIp, usersPort and usersName. The caller makes
// sure the room's link is up; the waiting mark is cleared so that the question is not sent a
// second time.
void AskHostUsers() {
    HostListRecord& l = *list;
    uint8_t request[8];
    RoomAskHostUsers(l.usersIp, l.usersPort, l.usersName, request);
    l.usersWaiting = false;
    LogPrintf("hosts: asking who is on %.31s", l.usersName);
    MasterSend(request, sizeof request);
}

// Address 0 stands for no host chosen, which is what UsersRefreshClicked tests. The room's own
// copy of the answer is dropped as well, so the header lines go away.
void ForgetHostUsers() {
    HostListRecord& l = *list;
    l.usersIp = 0;
    l.usersPort = 0;
    l.usersName[0] = 0;
    l.usersWaiting = false;
    RoomForgetHostUsers();
}

// The sound a room message asked for, unless the user turned them off.
void RoomBeep() {
    if (Room.beep >= 0 && !(Config.editorOptions & kRoomSoundOff)) PlayBeep(Room.beep);
    // Cleared even when the sounds are off; otherwise a muted beep would be played later, as soon
    // as the user turned them on again.
    Room.beep = -1;
}

// A meeting room message; false when the screen stops.
void RoomPacket(int length, const uint8_t* data) {
    HostListRecord& l = *list;
    char text[96];
    switch (RoomHandlePacket(data, length, RoomMode != 0, Player.name, text, ListedHostName)) {
    case RoomCloseLink:
        LeaveRoom();
        return;
    // The room's own request is complete, so a question put off by HostUsersClicked can go out
    // now.
    case RoomRequestEnded:
        if (l.usersWaiting) AskHostUsers();
        AskUnknownName();
        return;
    case RoomStatusText:
        BoundedCopy(l.masterText, text, sizeof l.masterText);
        return;
    case RoomError:
        // The link is closed first, then the text is shown; the whole screen closes after the box,
        // not just the room.
        LeaveRoom();
        Stop(text);
        return;
    default:
        RoomBeep();
        AskUnknownName();
        return;
    }
}

// The master's pages of the list, the update check's records and the
// meeting room's messages.
void ListHandler(int, int length, const uint8_t* data) {
    HostListRecord& l = *list;
    // The order of these tests matters, as one link carries three kinds of traffic. The update
    // check sees each message first; what it takes goes no further, and its result 2 opens the
    // update screen unless another child is already open.
    if (const int update = UpdateMasterMessage(data, length, Now())) {
        if (update == 2 && !l.screen.child) {
            l.updateOpen = true;
            SetScreenChild(&l.screen, CreateUpdateScreen(&l.screen));
        }
        return;
    }
    if (Update.receiving && length == 4) return; // the master's own tags of the check
    // In the room, the length tells the traffic apart: a message of exactly the page size is a
    // list page, all others belong to the room. The 32-byte text below is therefore handled just
    // when the user is not in the room.
    if (length != kListPageSize && RoomMode != 0) return RoomPacket(length, data);
    // A page that comes when no list is awaited is ignored, so it cannot change a listing that is
    // being probed.
    if (l.state != 2 && l.state != 3) return;
    if (length != kListPageSize) {
        if (length == 32) { // a text from the master
            // One byte more than the message, so the text stays terminated even when all 32 bytes
            // are used. If it is the key of an interface text that text is shown, else the message
            // itself.
            char text[33] = {};
            std::memcpy(text, data, 32);
            const char* shown = UiTextByKey(text);
            Stop(shown ? shown : text);
            CloseMasterLink();
            return;
        }
        Stop("Unexpected size packet");
        CloseMasterLink();
        return;
    }
    ListPage page{};
    // The page is written into the listing from the given offset: 0 for the first page, after the
    // earlier entries for later ones. A negative result means the page could not be read.
    int got = ReadListPage(data, length, l.listing, l.state == 2 ? 0 : l.filled, &page);
    if (got < 0) {
        Stop("Unexpected server packet");
        CloseMasterLink();
        return;
    }
    if (l.state == 2) l.filled = 0;
    // With 40 hosts in pages of 16, filled goes 16, 32, 40. The first two are below the total, so
    // another page is requested and the state is 3; at 40 the list is complete and the state
    // becomes 4.
    l.filled += got;
    l.roomUsers = page.roomUsers;
    // The reply limit starts anew for the next page.
    l.waitStart = Now();
    if (page.total == 0) {
        l.state = 6;
    } else if (l.filled >= page.total) {
        l.state = 4;
    } else if (!SendMasterRequest(MasterListHosts)) {
        ReportMasterError(&l.screen);
        l.stopAfterBox = true;
    } else {
        l.state = 3;
    }
}

// Runs inside ReadConnection for the probe that is being read, so it changes just the host's state
// and does not close the link under the reader. ProbeStep looks at the new state right after the
// read.
void ProbeReply(int source, int length, const uint8_t* data) {
    HostListRecord& l = *list;
    if (source < 0 || source >= kProbes) return;
    Probe& p = l.probes[source];
    if (p.host < 0) return;
    HostRecord& h = l.listing[size_t(p.host)];
    const char* error = nullptr;
    char line[48];
    const char* shown = TakeProbeReply(h, data, length, Now(), &error, line, sizeof line);
    if (error) UiNetworkDebugF(ColourInfo, "%s", error);
    if (shown) UiNetworkDebugF(ColourInfo, "%s", shown);
    // Once the host is named, the ping request follows on the same connection. If it cannot be
    // sent, the state alone is set, and ProbeStep counts the host and closes the probe.
    if (h.state == ProbeNamed && !SendProbe(p, KindPingRequest)) h.state = ProbeNoReply;
}

// Prepares the result list for the complete listing and frees all slots before the state changes
// to 5. The first connections are started by the next ProbeStep.
void StartProbing() {
    HostListRecord& l = *list;
    AllocHostList(int(l.listing.size()));
    l.probed = 0;
    l.stopProbing = false;
    CloseAllProbes();
    l.state = 5;
}

// One probe step: the probes' connects and replies, then new probes.
void ProbeStep() {
    HostListRecord& l = *list;
    const uint32_t now = Now();
    for (int i = 0; i < kProbes; ++i) {
        Probe& p = l.probes[i];
        if (p.state == 0) continue;
        HostRecord& h = l.listing[size_t(p.host)];
        if (p.state == 1) {
            h.previousState = h.state;
            // Positive means connected, negative means failed, and zero means still under way, in
            // which case just the time limit is checked.
            int r = platform::TcpConnectPoll(p.link.socket);
            if (r > 0) {
                platform::SetNoDelay(p.link.socket);
                p.state = 2;
                if (!SendProbe(p, KindNameRequest)) {
                    NoReply(p);
                    continue;
                }
                // This differs from previousState, which was taken while connecting, so the next
                // step that finds the host still unanswered sees a change and restarts the time
                // limit.
                h.state = ProbeNameAsked;
                h.time = now;
            } else if (r < 0) {
                NoReply(p);
            } else if (uint16_t(now - h.time) > kProbeLimit) {
                UiNetworkDebugF(ColourInfo, "Connect timed out");
                NoReply(p);
            }
            continue;
        }
        // A closed link is a failure unless the answer is already in. A host may answer and hang
        // up at once, so joinable and refused hosts still go on to the switch below.
        if (!ReadConnection(p.link, ProbeReply, i)) {
            if (h.state != ProbeJoinable && h.state != ProbeRefused) {
                NoReply(p);
                continue;
            }
        }
        switch (h.state) {
        case ProbeJoinable: {
            // Each joinable host goes into the raw list, even one the filters hide, so that a
            // later filter change can rebuild the table without probing again.
            AppendRawHost(h);
            // A host inserted above the first visible row would push the view down by one. With
            // firstRow 10 and an insertion at 4, firstRow becomes 11 and the same hosts stay in
            // view.
            if (HostPassesFilters(h) && InsertShownHost(h) < l.firstRow) l.firstRow += 1;
            CloseProbe(p);
            break;
        }
        case ProbeRefused:
            // ProbeNone marks the entry as a refusal, which the table and ListedHostName test for,
            // so it has to be set before the record is stored.
            h.state = ProbeNone;
            AppendRawHost(h);
            AddHostCounted(h);
            CloseProbe(p);
            break;
        case ProbeNoReply:
            NoReply(p);
            break;
        default:
            // A changed state restarts the limit. If the name arrives 3000 ms into the wait, the
            // ping reply gets its own 4000 ms from there, not just the 1000 ms left.
            if (h.state != h.previousState) {
                h.previousState = h.state;
                h.time = now;
            } else if (now - h.time > kProbeLimit) {
                NoReply(p);
            }
            break;
        }
    }
    bool busy = false;
    for (const Probe& p : l.probes) busy |= p.state != 0;
    const int total = int(l.listing.size());
    // Finished when no probe is busy and there is nothing more to start. After the user stops the
    // probing, open probes still run to their end, so their hosts are not lost from the result.
    if (!busy && (l.probed >= total || l.stopProbing)) {
        LogPrintf("hosts: %d listed, %d can join, %d no reply, %d refused", total,
                  HostList.joinable, HostList.noReply, HostList.refused);
        l.state = 7;
        return;
    }
    for (Probe& p : l.probes) {
        if (p.state != 0 || l.probed >= total || l.stopProbing) continue;
        HostRecord& h = l.listing[size_t(l.probed)];
        // The host is used up before the connection is tried, so one whose socket cannot be opened
        // is counted once and not tried again. The slot then stays free until the next step.
        int index = l.probed++;
        platform::SocketHandle s = platform::TcpConnectStart({h.ip, h.port});
        if (s == platform::kNoSocket) {
            h.state = ProbeNoReply;
            HostList.noReply += 1;
            continue;
        }
        OpenProbeLink(p, s, h);
        p.state = 1;
        p.host = index;
        h.state = ProbeConnecting;
        h.time = now;
    }
}

// Rewrites the line in states 5 and 7; in the earlier states it keeps what MasterStep put there.
void FormatStatus() {
    HostListRecord& l = *list;
    if (l.state == 5) {
        std::snprintf(l.status, sizeof l.status,
                      "%s host %d of %d - Can join %d - [No reply %d] - [Wrong version %d]",
                      "Checking", l.probed, int(l.listing.size()), HostList.joinable,
                      HostList.noReply, HostList.refused);
    } else if (l.state == 7) {
        // The language text is itself the format, so each translation must take three whole
        // numbers and then a string, in this order.
        std::snprintf(l.status, sizeof l.status, UiTexts[TX_3a_liststat], HostList.joinable,
                      HostList.noReply, HostList.refused,
                      HostList.joinable > 0 ? UiTexts[TX_3a_clikjoin] : "");
    }
}

// One frame of the states before the table.
void MasterStep() {
    HostListRecord& l = *list;
    switch (l.state) {
    case 0:
        BoundedCopy(l.status, UiTexts[TX_3a_connmast], sizeof l.status);
        // In the room the request asks for the room as well, so that the list and the chat come
        // over the same link.
        if (!StartMasterRequestThread(RoomMode ? MasterRoomRequest : MasterListHosts)) {
            Stop(UiTexts[TX_3a_errmthrd]);
            return;
        }
        l.state = 1;
        return;
    case 1:
        // The connection is made in a thread of its own. Its result is not looked at until the
        // thread has ended, and the screen keeps drawing meanwhile.
        if (Master.threadRunning) return;
        if (!Master.connected) {
            ReportMasterError(&l.screen);
            l.stopAfterBox = true;
            // State 7 ends the steps, so the failed request is not repeated while the message is
            // up.
            l.state = 7;
            return;
        }
        l.waitStart = Now();
        l.state = 2;
        return;
    case 2:
    case 3:
        if (l.state == 2)
            BoundedCopy(l.status, UiTexts[TX_3a_waitlist], sizeof l.status);
        else
            std::snprintf(l.status, sizeof l.status, "%s : %d", UiTexts[TX_3a_waitlist],
                          int(l.listing.size()));
        if (!MasterReceive(ListHandler)) {
            // ListHandler runs inside MasterReceive and may have completed the list by now. The
            // state is read again, so a link that ends after the last page is not reported as an
            // error.
            if (l.state == 2 || l.state == 3) Stop("Error while waiting for reply");
            return;
        }
        if ((l.state == 2 || l.state == 3) && Now() - l.waitStart > kMasterReplyLimit) {
            CloseMasterLink();
            Stop(UiTexts[TX_3a_mnoreply]);
        }
        return;
    case 4:
        // The list is complete, so the link is needed just for the room from here on.
        if (!RoomMode) CloseMasterLink();
        StartProbing();
        return;
    case 5:
        ProbeStep();
        return;
    case 6:
        // No hosts were listed, so probing is skipped and the finished state is entered directly.
        if (!RoomMode) CloseMasterLink();
        l.state = 7;
        return;
    default:
        return;
    }
}

// The room's link while the list is probed and shown: its messages, and a
// keep-alive after 60 s without a line.
void RoomStep() {
    HostListRecord& l = *list;
    // Up to state 3 MasterStep reads the link, with the same handler. Reading here starts at state
    // 4, so the two do not both read it while the list is coming.
    if (!RoomMode || l.state < 4 || Master.threadRunning) return;
    if (!Master.connected) {
        RoomMode = 0;
        return;
    }
    if (!MasterReceive(ListHandler)) {
        RoomMode = 0;
        // A packet handled in this very call may already have put up a message that ends the
        // screen; a second box is not shown over it.
        if (!l.stopAfterBox) Stop("Master server closed the connection");
        return;
    }
    if (Now() - l.lastChat >= 60000) {
        static const uint8_t keepAlive[4] = {11, 0, 0, 0};
        MasterSend(keepAlive, sizeof keepAlive);
        // Set one second back so that the keep-alive does not block a chat line. Sent at 100000,
        // it stores 99000; a line typed at once sees a difference of 1000 and passes
        // SendRoomChat's limit. The next keep-alive is then due at 159000.
        l.lastChat = Now() - 1000;
    }
}

void SendRoomChat(Screen*, const char* text, intptr_t) {
    HostListRecord& l = *list;
    // At most one line a second, counted from the last line sent or from entering the room. A line
    // that comes too early is dropped without a notice.
    if (Now() - l.lastChat < 1000) return;
    while (*text == ' ') ++text;
    // The user's own way out of the room: the program's exit and entry commands.
    if (strcasecmp(text, "/exit") == 0 || strcasecmp(text, "/entry") == 0) {
        if (Toolkit.runCommand) Toolkit.runCommand(text, 0, OriginLocal);
        return;
    }
    if (!text[0] || !RoomMode || !Master.connected || l.state <= 3) return;
    uint8_t message[100];
    int n = BuildRoomChat(text, message);
    MasterSend(message, n);
    l.lastChat = Now();
    // Scrolls to the end, so the user sees the newest lines again after writing.
    Room.firstLine = kRoomFirstLine;
}

// Enters the room in its full (1) or compact (3) layout.
void EnterRoom(int mode) {
    HostListRecord& l = *list;
    // The room needs a link made by its own request, so nothing happens while another link is open
    // or being made. Callers test RoomMode afterwards to see whether the room was entered.
    if (RoomMode || Master.connected || Master.threadRunning) return;
    RoomMode = mode;
    RoomInit();
    l.lastChat = Now();
    LogLine("hosts: entering the meeting room");
    if (l.state == 2 || l.state == 3) return;
    if (l.state == 7) { // the list is fetched again over the room's link
        // Probes and results go before the state returns to 0. The scroll position is left alone,
        // since DrawTable clamps it to the new list.
        CloseAllProbes();
        FreeHostList();
        l.listing.clear();
        l.filled = 0;
        l.state = 0;
    }
}

void RoomClicked(Screen*, intptr_t, intptr_t) {
    EnterRoom(1);
}

void LeaveClicked(Screen*, intptr_t, intptr_t) {
    LeaveRoom();
}

// True when a room request can be sent now: the link is up, its thread has ended, and the list
// pages are no longer coming over it.
bool RoomUsable() {
    return RoomMode && Master.connected && !Master.threadRunning && list->state > 3;
}

// A host's "?": the room shows who is on that host (the same host again
// hides them). Outside the room it is entered in its compact layout first.
void HostUsersClicked(Screen*, intptr_t, intptr_t row) {
    HostListRecord& l = *list;
    // The row is an index into the shown list as it was drawn. That list may have changed since,
    // so the index is checked again.
    if (row < 0 || size_t(row) >= HostList.shown.size()) return;
    if (Now() - l.lastUsersAsk < 1000) return;
    l.lastUsersAsk = Now();
    const HostRecord& h = HostList.shown[size_t(row)];
    if (RoomMode && h.ip == l.usersIp && h.port == l.usersPort) {
        ForgetHostUsers();
        return;
    }
    // The host is copied before EnterRoom below, which may free the shown list that h refers to.
    l.usersIp = h.ip;
    l.usersPort = h.port;
    BoundedCopy(l.usersName, h.name, sizeof l.usersName);
    if (RoomUsable()) {
        AskHostUsers();
        return;
    }
    if (RoomMode) return; // the room's link is still being made
    EnterRoom(3);
    // Set just when the room was really entered. The question then goes out when RoomPacket learns
    // that the room's own request has ended.
    l.usersWaiting = RoomMode != 0;
}

void UsersRefreshClicked(Screen*, intptr_t, intptr_t) {
    if (RoomUsable() && list->usersIp) AskHostUsers();
}

void UsersCloseClicked(Screen*, intptr_t, intptr_t) {
    ForgetHostUsers();
}

// Uses the same entry dialog and callback as a chat line, with "/find " handed to the dialog, so
// SendRoomChat's rate limit applies here too.
void FindClicked(Screen* screen, intptr_t, intptr_t) {
    if (screen->child) return;
    OpenTextEntry(screen, SendRoomChat, UiTexts[TX_3a_entermsg], 96, 0, "/find ", 0, DialogAnyText,
                  nullptr);
}

void SoundClicked(Screen*, intptr_t, intptr_t) {
    HostListRecord& l = *list;
    Config.editorOptions ^= kRoomSoundOff;
    std::snprintf(l.soundNotice, sizeof l.soundNotice, "%s : %s", UiTexts[TX_3b_mr_sound],
                  (Config.editorOptions & kRoomSoundOff) ? "[off]" : "[on]");
    RoomAddChatLine(0, RoomNotice, l.soundNotice);
}

// The chat's scroll buttons: the 60 lines, a page of 4 lines a click.
void ChatScrollClicked(Screen*, intptr_t, intptr_t step) {
    Room.firstLine = std::clamp(Room.firstLine + int(step), 0, kRoomFirstLine);
}

void DrawRoom(Screen* screen) {
    HostListRecord& l = *list;
    const bool compact = RoomMode == 3;
    // Both layouts end above the buttons at 0.44: 8 compact lines from 0.19 reach 0.406, and 16
    // full lines from 0 reach 0.432.
    const float top = compact ? 0.19f : 0.0f;
    constexpr float lineHeight = 0.027f;
    // The host users' header first, then the newest chat lines up to the
    // scroll position.
    const int header = FormatHostUsers(l.usersText);
    for (int i = 0; i < header; ++i) {
        float y = top + lineHeight * float(i);
        AddLabel(-0.95f, y, 0.6f, y + lineHeight, l.usersText[i], &kStatusColour);
    }
    if (header > 0) {
        ButtonAddText(screen, 0.45f, top, 0.55f, top + lineHeight, 0, UiTexts[TX_3b_mr_refre], 0, 1,
                      PanelLabelCentre, &kHeaderColour, UsersRefreshClicked);
        ButtonAddText(screen, 0.56f, top, 0.6f, top + lineHeight, 0, "x", 0, 1, PanelLabelCentre,
                      &kHeaderColour, UsersCloseClicked);
    }
    // The header takes its lines from the chat, so the total height stays the same: with 3 header
    // lines the compact layout shows 5 chat lines. At least one chat line is kept.
    const int shown = std::max((compact ? 8 : 16) - header, 1);
    const int last = std::min(Room.firstLine + 16, kRoomLines);
    for (int i = 0; i < shown; ++i) {
        const int index = last - shown + i;
        char* out = l.roomText[i];
        out[0] = 0;
        if (index < 0) continue;
        const RoomLine& line = Room.lines[index];
        if (!line.text[0]) continue;
        if (line.type == RoomNotice && line.id)
            std::snprintf(out, 160, "^3%s^7 %s", line.name[0] ? line.name : "?", line.text);
        else if (line.type == RoomNotice || line.type == RoomText)
            std::snprintf(out, 160, "^7%s", line.text);
        else if (line.type == RoomAction)
            std::snprintf(out, 160, "^6* %s %s", line.name, line.text);
        else
            std::snprintf(out, 160, "^3%s^7 : %s", line.name, line.text);
        float y = top + lineHeight * float(header + i);
        AddLabel(-0.95f, y, 0.6f, y + lineHeight, out, &kStatusColour);
    }
    const float bottom = top + lineHeight * float(header + shown);
    ButtonAddText(screen, 0.61f, top, 0.65f, top + 0.04f, -4, "^", 0, 1, PanelLabelCentre,
                  &kStatusColour, ChatScrollClicked);
    ButtonAddText(screen, 0.61f, bottom - 0.04f, 0.65f, bottom, 4, "v", 0, 1, PanelLabelCentre,
                  &kStatusColour, ChatScrollClicked);
    const int users = compact ? 8 : 16;
    // Users beyond the layout's 8 or 16 rows are not drawn. One whose name is not known yet
    // appears as "?".
    for (int i = 0; i < Room.userCount && i < users; ++i) {
        float y = top + lineHeight * float(i);
        AddLabel(0.67f, y, 0.97f, y + lineHeight, Room.users[i].name[0] ? Room.users[i].name : "?",
                 &kHeaderColour);
    }
    ButtonAdd(screen, -0.95f, 0.44f, -0.75f, 0.49f, 0, UiTexts[TX_3b_mr_leave], 0, 1,
              PanelLabelCentre, &kStatusColour, LeaveClicked);
    ButtonAdd(screen, -0.73f, 0.44f, -0.53f, 0.49f, 0, UiTexts[TX_3b_mr_findb], 0, 1,
              PanelLabelCentre, &kStatusColour, FindClicked);
    ButtonAdd(screen, -0.51f, 0.44f, -0.31f, 0.49f, 0, UiTexts[TX_3b_mr_sound], 0, 1,
              PanelLabelCentre,
              (Config.editorOptions & kRoomSoundOff) ? &kOffColour : &kStatusColour, SoundClicked);
}

void RefreshClicked(Screen*, intptr_t, intptr_t) {
    HostListRecord& l = *list;
    // The probes hold indices into the listing, so they are closed before it is cleared. RoomMode
    // is kept, and a refresh in the room therefore asks for the room again along with the list.
    CloseAllProbes();
    FreeHostList();
    l.listing.clear();
    l.filled = 0;
    l.firstRow = 0;
    CloseMasterLink();
    l.state = 0;
}

void BackClicked(Screen*, intptr_t, intptr_t) {
    StopHostList();
}

void SortClicked(Screen*, intptr_t, intptr_t column) {
    HostSortColumn = int(column);
    // In the other states there is no table to sort; the column is still remembered for the next
    // list.
    if (list->state == 7 || list->state == 5) RebuildShownHosts();
}

void FilterClicked(Screen*, intptr_t, intptr_t bit) {
    // The bits hide hosts, so a clear bit means that kind is shown. The car filters are brought
    // into their limits before the table is rebuilt from the raw list.
    Config.mpFilter ^= int(bit);
    LimitCarFilters();
    RebuildShownHosts();
}

// A car's filter: a left click steps neither, required, excluded; a right
// click the other way round.
void CarFilterClicked(Screen*, intptr_t press, intptr_t row) {
    if (list->state != 7) return;
    StepCarFilter(int(row), (press & 2) != 0);
    RebuildShownHosts();
}

void CarPresetClicked(Screen*, intptr_t, intptr_t group) {
    if (list->state != 7) return;
    ApplyCarPreset(int(group));
    RebuildShownHosts();
}

void NameClicked(Screen* screen, intptr_t, intptr_t row) {
    HostListRecord& l = *list;
    if (l.state != 7 || screen->child) return;
    if (row < 0 || size_t(row) >= HostList.shown.size()) return;
    const HostRecord& h = HostList.shown[size_t(row)];
    // A refusal row stands for a group of hosts and has no single address to join.
    if (h.state != ProbeJoinable) return;
    char address[16], port[8], name[32];
    platform::FormatIPv4(h.ip, address);
    std::snprintf(port, sizeof port, "%d", h.port);
    BoundedCopy(name, h.name, sizeof name);
    if (RoomMode) { // the room sees this user making its way to the host
        uint8_t going[8];
        PacketWriter out(going);
        out.U8(5);
        out.U8(0);
        out.U16(h.port);
        out.U32(h.ip);
        // Tells the server the chosen host's port and address. It must be sent before LeaveRoom,
        // which closes the link.
        MasterSend(going, sizeof going);
        LeaveRoom();
    }
    NetSessionReset();
    LogPrintf("hosts: joining %.31s", name);
    SetScreenChild(screen, CreateJoinScreenForHost(screen, address, name, port));
}

// Table rows: fewer in the room, fewest in its full layout.
int TableRows() {
    // Each count ends the table above what is drawn below it. Rows of 0.036 from -0.62 reach 0.388
    // with 28 (filters at 0.40), 0.172 with 22 (compact room at 0.19) and -0.116 with 14 (full
    // room at 0).
    return RoomMode == 3 ? 22 : RoomMode ? 14 : kRowsShown;
}

void ScrollClicked(Screen*, intptr_t, intptr_t step) {
    HostListRecord& l = *list;
    // The last first row that still fills the table: 30 hosts with 28 rows allow 0 to 2. With
    // fewer hosts than rows it is 0.
    int most = std::max(int(HostList.shown.size()) - TableRows(), 0);
    l.firstRow = std::clamp(l.firstRow + int(step), 0, most);
}

void DrawTable(Screen* screen) {
    HostListRecord& l = *list;
    constexpr float top = -0.62f, rowHeight = 0.036f;
    static const struct {
        const char* text;
        float left, right;
        int column; ///< sort column, -1 none
    } kHeads[kColumns] = {
        {"#", -0.97f, -0.9f, -1},   {"V", -0.9f, -0.82f, 0},    {"Name", -0.82f, -0.3f, 1},
        {"Ping", -0.3f, -0.17f, 2}, {"Track", -0.17f, 0.2f, 3}, {"Cars", 0.2f, 0.4f, -1},
        {"Info", 0.4f, 0.66f, 4},   {"?", 0.66f, 0.72f, -1},    {"Conns", 0.72f, 0.9f, 5}};
    for (const auto& h : kHeads) {
        const UiColour* colour = h.column == HostSortColumn ? &kHeaderColour : &kStatusColour;
        if (h.column < 0)
            AddLabel(h.left, top - rowHeight, h.right, top, h.text, colour);
        else
            ButtonAdd(screen, h.left, top - rowHeight, h.right - 0.005f, top, h.column, h.text, 0,
                      1, PanelLabelCentre, colour, SortClicked);
    }
    const auto& shown = HostList.shown;
    const int rows = TableRows();
    // The list can shrink through a filter, and the row count changes with the room, so the scroll
    // position is corrected before each drawing.
    l.firstRow = std::clamp(l.firstRow, 0, std::max(int(shown.size()) - rows, 0));
    for (int row = 0; row < rows; ++row) {
        size_t index = size_t(l.firstRow + row);
        if (index >= shown.size()) break;
        const HostRecord& h = shown[index];
        float y0 = top + 0.005f + rowHeight * float(row), y1 = y0 + rowHeight - 0.004f;
        char(*cell)[64] = l.cells[row];
        std::snprintf(cell[0], 64, "%d", int(index) + 1);
        AddLabel(kHeads[0].left, y0, kHeads[0].right, y1, cell[0], &kStatusColour);
        if (h.state == ProbeNone) { // a refusal text and how many hosts gave it
            BoundedCopy(cell[1], h.name, 64);
            std::snprintf(cell[2], 64, "%s [%d]", UiTexts[TX_3a_wrongver], h.port);
            AddLabel(kHeads[2].left, y0, kHeads[2].right, y1, cell[1], &kRefusedColour);
            AddLabel(kHeads[4].left, y0, kHeads[6].right, y1, cell[2], &kRefusedColour);
            continue;
        }
        BoundedCopy(cell[1], h.version, 64);
        BoundedCopy(cell[2], h.name, 64);
        std::snprintf(cell[3], 64, "%d ms", h.ping);
        BoundedCopy(cell[4], h.track, 64);
        char letters[12];
        HostFlagLetters(letters, h.flags);
        // One remark fits in the column, so the first that applies wins: a private host that is
        // also modified is shown as private.
        const char* info = (h.listFlags & 1)   ? UiTexts[TX_3a_privatew]
                           : (h.listFlags & 4) ? UiTexts[TX_3a_modified]
                           : (h.flags & 0x200) ? UiTexts[TX_3h_cruise_w]
                           : (h.flags & 0x80)  ? "can reset"
                                               : "";
        AllowedCarsText(h.cars, cell[5]);
        std::snprintf(cell[6], 64, "%s %s", info, letters);
        // Slots kept for admins are not offered to players: 32 connections with 2 such slots are
        // shown as 30. The lower bound avoids a negative number.
        int most = std::max(int(h.maxConnections) - int(h.freeAdminSlots), 0);
        std::snprintf(cell[8], 64, "%d/%d", h.connections, most);
        AddLabel(kHeads[1].left, y0, kHeads[1].right, y1, cell[1], &kStatusColour);
        ButtonAddText(screen, kHeads[2].left, y0, kHeads[2].right, y1, intptr_t(index), cell[2], 0,
                      1, PanelLabelLeft, &kStatusColour, NameClicked);
        for (int c = 3; c < 7; ++c)
            AddLabel(kHeads[c].left, y0, kHeads[c].right, y1, cell[c], &kStatusColour);
        // Who is on this host, shown in the room; highlighted while shown.
        const bool asked = RoomMode && h.ip == l.usersIp && h.port == l.usersPort;
        ButtonAddText(screen, kHeads[7].left, y0, kHeads[7].right - 0.005f, y1, intptr_t(index),
                      "?", 0, 1, PanelLabelCentre, asked ? &kHeaderColour : &kOffColour,
                      HostUsersClicked);
        AddLabel(kHeads[8].left, y0, kHeads[8].right, y1, cell[8], &kStatusColour);
    }
    if (int(shown.size()) > rows) {
        float bottom = top + rowHeight * float(rows);
        ButtonAddText(screen, 0.91f, top, 0.97f, top + 0.05f, -1, "^", 0, 1, PanelLabelCentre,
                      &kStatusColour, ScrollClicked);
        ButtonAddText(screen, 0.91f, bottom - 0.05f, 0.97f, bottom, 1, "v", 0, 1, PanelLabelCentre,
                      &kStatusColour, ScrollClicked);
    }
}

void DrawFilters(Screen* screen) {
    static const struct {
        const char* text;
        int bit;
    } kFilters[] = {{"Private", kFilterPrivate},
                    {"Public", kFilterPublic},
                    {"Empty", kFilterEmpty},
                    {"Can reset", kFilterCanReset},
                    {"Cruise", kFilterCruise}};
    float x = -0.97f;
    for (const auto& f : kFilters) {
        const bool on = !(Config.mpFilter & f.bit); // shown on while the bit is clear
        ButtonAdd(screen, x, 0.46f, x + 0.17f, 0.51f, f.bit, f.text, 0, 1, PanelLabelCentre,
                  on ? &kStatusColour : &kOffColour, FilterClicked);
        x += 0.18f;
    }
    // One button per car in the car lists' order, coloured by its filter.
    x = -0.97f;
    for (int i = 0; i < CarCount; ++i) {
        // The display order counts cars from 1, while the name table and the filter bits count
        // from 0. An entry of 3 gives row 2 and bit value 4.
        const int row = CarDisplayOrder[i] - 1;
        const uint32_t bit = 1u << row;
        const UiColour* colour = (uint32_t(Config.carsY) & bit)   ? &kRequiredColour
                                 : (uint32_t(Config.carsN) & bit) ? &kExcludedColour
                                                                  : &kOffColour;
        ButtonAddText(screen, x, 0.40f, x + 0.09f, 0.45f, row, CarNameTable[row].code, 0, 1,
                      PanelLabelCentre, colour, CarFilterClicked);
        x += 0.0965f;
    }
    // The car group presets; the one the filters equal is highlighted.
    const int preset = CurrentCarPreset();
    x = 0.0f;
    for (int g = 0; g < kCarPresets; ++g) {
        ButtonAddText(screen, x, 0.46f, x + 0.13f, 0.51f, g, CarPresetName(g), 0, 1,
                      PanelLabelCentre, g == preset ? &kHeaderColour : &kOffColour,
                      CarPresetClicked);
        x += 0.14f;
    }
}

void DrawHostList(Screen* screen) {
    HostListRecord& l = *list;
    DrawScreenTitle(UiTexts[TX_3a_tit_list], 5, false);
    FormatStatus();
    if (l.masterText[0]) AddLabel(-0.9f, -0.74f, 0.9f, -0.69f, l.masterText, &kStatusColour);
    ButtonAdd(nullptr, -0.9f, -0.69f, 0.9f, -0.64f, 0, l.status, 0, 0, PanelLabelCentre,
              &kStatusColour, nullptr);
    // Drawn from the probing on, so hosts appear in the table as they answer.
    if (l.state >= 5) DrawTable(screen);
    if (l.state == 5)
        ButtonAdd(nullptr, -0.6f, 0.53f, 0.6f, 0.58f, 0,
                  l.stopProbing ? UiTexts[TX_3a_stophost] : UiTexts[TX_3a_spctostp], 0, 0,
                  PanelLabelCentre, &kStatusColour, nullptr);
    // The filters share their place on the screen with the room's buttons, so they are left out
    // while the room is shown.
    if (l.state == 7 && !RoomMode) DrawFilters(screen);
    if (RoomMode) {
        DrawRoom(screen);
    } else if (l.state >= 4) {
        if (l.roomUsers > 0)
            std::snprintf(l.roomLabel, sizeof l.roomLabel, "%s (%d)", UiTexts[TX_3b_meetroom],
                          l.roomUsers);
        else
            BoundedCopy(l.roomLabel, UiTexts[TX_3b_meetroom], sizeof l.roomLabel);
        ButtonAdd(screen, 0.55f, 0.53f, 0.97f, 0.58f, 0, l.roomLabel, 0, 1, PanelLabelCentre,
                  &kHeaderColour, RoomClicked);
    }
    // Relaxing a filter needs a new list: the master filters what it sends.
    const bool relaxed = HostFiltersRelaxed();
    if (l.state == 7)
        AddRightButton(screen, 0, RefreshClicked, UiTexts[TX_3a_rfrshlst], relaxed ? 0.02f : 0);
    AddStandardButton(screen, 0, BackClicked, nullptr);
}

Screen* HostListFrame(Screen* screen) {
    HostListRecord& l = *list;
    if (!screen->alive) {
        // A child is closed and run once more so that it can clean up while its parent still
        // exists. The record holds the screen itself, so after the delete neither may be used.
        if (Screen* child = screen->child) {
            if (child->alive) CloseScreen(child);
            RunScreenChild(screen);
        }
        CloseAllProbes();
        RoomMode = 0;
        delete list;
        list = nullptr;
        return nullptr;
    }
    if (Update.receiving) { // the update's lists still come over the master link
        ScreenAnimating = true;
        const char* text = nullptr;
        if (Master.connected) MasterReceive(ListHandler);
        if (UpdateReceiveStep(Now(), &text)) UiMessage(text, ColourError);
    }
    // Noted before the child runs, because it may close in this very call. The block below then
    // runs once, on the frame in which the child went away.
    const bool childRan = screen->child != nullptr;
    RunScreenChild(screen);
    if (screen->child) {
        ScreenAnimating = true;
        return screen;
    }
    if (childRan) {
        ScreenAnimating = true;
        if (l.updateOpen) {
            // The list comes again, now without the update request when the
            // user cancelled it or has the files.
            l.updateOpen = false;
            RefreshClicked(screen, 0, 0);
        } else if (l.stopAfterBox) {
            l.stopAfterBox = false;
            StopHostList();
        } else {
            ShowJoinFailure(screen);
        }
    }
    // Tested before the stop request, which shuts the network down and would end the session just
    // joined. Freeing the list makes the next visit fetch a new one.
    if (SessionIsOnline()) { // the join succeeded: the race setup follows
        FreeHostList();
        SaveUserNames();
        CloseScreen(screen);
        return screen;
    }
    if (l.stopRequest) {
        // The host list is not freed on this way out, so the screen can show it again when it is
        // next opened.
        StopNetwork();
        CloseScreen(screen);
        return screen;
    }
    // The steps run before ScreenPoll, so they go on even in frames that draw nothing. From state
    // 7 on, frames are no longer forced unless the room is open.
    if (l.state < 7) {
        ScreenAnimating = true; // the list and the probes move without input
        MasterStep();
    }
    if (RoomMode) {
        ScreenAnimating = true; // the room's lines come without input
        RoomStep();
    }
    if (ScreenPoll(screen)) return screen;
    DrawHostList(screen);
    return screen;
}

void HostListKey(Screen* screen, int key) {
    if (screen->child) return;
    HostListRecord& l = *list;
    // From state 4 on, Enter and T belong to the chat while the room is open; outside it they go
    // to the default key handling.
    if (RoomMode && (key == 13 || key == 'T') && l.state > 3) {
        OpenTextEntry(screen, SendRoomChat, UiTexts[TX_3a_entermsg], 96, 0, nullptr, 0,
                      DialogAnyText, nullptr);
        return;
    }
    // Space ends the probing early. Esc does the same in state 5 and leaves the screen in any
    // other state, so leaving by key during the probing takes a second Esc once the open probes
    // are done.
    if (key == ' ' && l.state == 5) {
        l.stopProbing = true;
    } else if (key == 27) {
        if (l.state == 5)
            l.stopProbing = true;
        else
            StopHostList();
    } else {
        ScreenDefaultKey(screen, key);
    }
}

int HostListMouse(Screen* screen, MouseEvent* event) {
    return ButtonsHandleMouse(screen, event);
}

} // namespace

Screen* CreateHostListScreen(Screen* parent) {
    // One list of hosts at a time: a second call gets null and leaves the first untouched.
    if (list) return nullptr;
    RoomMode = 0;
    // Freed by HostListFrame on the first frame that finds the screen closed, so no other code may
    // delete it.
    list = new HostListRecord{};
    InitScreen(&list->screen, parent, HostListFrame, HostListKey, HostListMouse, "multi", 1);
    // Coming back to the screen shows the last list again.
    list->state = HostList.allocated ? 7 : 0;
    LoadUserNames();
    ShowScreen(&list->screen);
    LogLine("hosts: list of hosts opened");
    return &list->screen;
}
