// What the simulator does with each request a client sends, after the
// server's dispatch has checked its size, state and request id. Replies go
// to the asking client alone; most requests have none and show their effect
// through the reports. Layouts: telvex_packets.h.

#include "external/telvex_local.h"

#include "core/base/config.h"
#include "core/base/file_helpers.h"
#include "core/base/frame_timing.h"
#include "core/base/game_state.h"
#include "core/base/message_colours.h"
#include "core/base/packet.h"
#include "core/base/packet_types.h"
#include "core/base/start_mode.h"
#include "core/base/text.h"
#include "net/net.h"
#include "net/session.h"
#include "presentation/race_camera.h"
#include "race/game_session.h"
#include "race/race_net.h"
#include "race/race_record.h"
#include "race/spr_replay.h"
#include "render/device.h"
#include "render/screenshot.h"
#include "sound/sound.h"
#include "ui/messages.h"
#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

// The replay request waiting for its load or seek. Program lifetime with
// the server's pending replay slot (Telvex.replaySlot).
struct PendingReplay {
    bool loading = false; ///< queued for loading: the game start seeks
    uint32_t position = 0;
    bool paused = false;
};
// With replaySlot taken, loading true means the queued replay has not started yet, and loading
// false means a seek is under way. TelvexReplayGameEnded relies on that difference to tell an
// expected game end from a failed request.
PendingReplay pendingReplay;

// The most race steps one time-step request adds (ten seconds).
constexpr uint32_t kMaxTimeSteps = 1000;

bool Dedicated() {
    return StartMode.dedicated != kDedicatedNo;
}

// A multiplayer replay counts as offline here even if the session says online, so time stop stays
// available while one plays.
bool Online() {
    return SessionIsOnline() && !MultiplayerReplayPlaying();
}

// A reply to the slot's request: the requester is set around the build.
struct AsRequester {
    explicit AsRequester(int slot) { Telvex.requester = slot; }
    // The requester goes back to -1 rather than to its earlier value, so a nested AsRequester
    // would end the outer one's effect early. Copies are deleted for the same reason: a copy's
    // destructor would clear it too.
    ~AsRequester() { Telvex.requester = -1; }
    AsRequester(const AsRequester&) = delete;
    AsRequester& operator=(const AsRequester&) = delete;
};

// The text of a request's field: refused when it is empty or runs to the end
// of its width.
bool CheckText(const uint8_t* text, int width, const char* name) {
    if (text[0] == 0) {
        TelvexMessage(name, "- first byte must not be zero");
        return false;
    }
    // A zero in the last byte guarantees a terminator inside the field, so callers may treat it as
    // a C string. A 64 byte field thus carries at most 63 characters.
    if (text[width - 1] != 0) {
        TelvexMessage(name, "- last byte must be zero");
        return false;
    }
    return true;
}

// The flood guard of a typed line: a command of the limited words waits
// 500 ms after the last one; plain chat is limited only on a guest.
bool FloodChecked(const char* text) {
    // One time stamp serves all clients, so a limited line from one of them also delays the next
    // limited line from another.
    static uint32_t lastLimited = 0;
    // Offline play counts as hosting, so plain chat is unlimited there.
    const bool host = !SessionIsOnline() || SessionIsHosting();
    bool limited = !host;
    if (text[0] == '/') {
        char word[17] = {};
        int n = 0;
        // The word ends at a space, an '=' or 16 characters, and the zeroed 17th byte keeps it
        // terminated. "/w=abc" gives "w".
        for (const char* p = text + 1; *p && *p != ' ' && *p != '=' && n < 16; ++p) word[n++] = *p;
        static const char* const kLimited[] = {"m", "find", "w", "ws", "i"};
        // A slash command drops the guest rule for plain chat: listed words are limited even on a
        // host, other commands not even on a guest. "/me" goes back to the chat rule, limited on a
        // guest and free on a host.
        limited = false;
        for (const char* w : kLimited) limited = limited || strcasecmp(word, w) == 0;
        if (strcasecmp(word, "me") == 0) limited = !host;
    }
    if (!limited) return true;
    // A refused line does not move lastLimited, so the wait counts from the last accepted one. A
    // gap of exactly 500 ms is still refused.
    if (Telvex.pollTime - lastLimited > 500) {
        lastLimited = Telvex.pollTime;
        return true;
    }
    PlayBeep(3);
    return false;
}

void RunLine(const char* text) {
    if (FloodChecked(text) && TelvexHooks.runCommand) TelvexHooks.runCommand(text);
}

void ViewPlayer(int playerId) {
    RaceRecord* race = CurrentRace;
    int slot = race ? PlayerIndexById(*race, playerId) : -1;
    if (slot >= 0 && race->slots[slot].car && CurrentGame)
        CurrentGame->viewedCar = race->slots[slot].car;
}

// 255 in either field leaves that part of the view as it is. Other modes above 4 are ignored, and
// an id with no car in the race leaves the viewed car unchanged.
void SelectView(int playerId, int mode) {
    if (!CurrentRace) return;
    if (playerId != 255) ViewPlayer(playerId);
    if (mode != 255 && mode >= 0 && mode <= 4) SelectViewMode(mode);
}

void SendConnections(uint8_t reqI) {
    const int count = RaceConnectionCount();
    for (int c = 0; c < count; ++c) TelvexSendNewConnection(c, count, reqI);
}

void SendPlayers(uint8_t reqI) {
    const RaceRecord* race = CurrentRace;
    if (!race) return;
    // A player whose connection index is not below the current connection count is left out of the
    // reply.
    for (int i = 0; i < race->playerCount; ++i)
        if (race->slots[i].info.connection < RaceConnectionCount()) TelvexSendNewPlayer(i, reqI);
}

void SendResults(uint8_t reqI) {
    const RaceRecord* race = CurrentRace;
    if (!race) return;
    for (int i = 0; i < race->resultCount; ++i) TelvexSendResult(i, i, reqI);
}

// The replay being played, as a VX_RIP describes it.
void SendReplayDescription(uint8_t reqI) {
    uint8_t p[80];
    TelvexFillHeader(p, sizeof p, VX_RIP, reqI);
    if (GameMode != GameReplay || !CurrentRace) {
        // The same code 4 answers a VX_RIP request that names no replay while none is playing.
        p[3] = 4;
        return TelvexSend(p);
    }
    p[5] = RaceControl.paused ? 1 : 0;
    PacketWriter out(p + 8, sizeof p - 8);
    // The position counts from the replay's first step, the same origin TelvexHandleReplay uses,
    // so a client can send this value back to return to the same place. Two numbers and 64 bytes
    // of name fill the 72 bytes after the header.
    out.U32(CurrentRace->step - SprFirstStep());
    out.U32(SprLength());
    out.Text(SprFileName(), 64);
    TelvexSend(p);
}

void ScreenMode(const uint8_t* p) {
    PacketReader in(p + 4, 16);
    // The reads must keep this order, since each S32 takes the next four bytes of the packet.
    const int bits = in.S32(), refresh = in.S32(), width = in.S32(), height = in.S32();
    // Zero width and height ask for a window. The change is left as a request flag, and nothing is
    // asked when already windowed.
    if (width == 0 && height == 0) {
        if (!RenderDev.windowed) Timing.toWindowRequest = true;
        return;
    }
    if (RenderDev.adapterCount == 0) return TelvexMessage("Telvex :", "unavailable screen mode");
    const AdapterInfo& adapter = AdapterInUse();
    int found = -1;
    for (size_t i = 0; i < adapter.modes.size(); ++i) {
        // Size and depth must match exactly, while the refresh rate may be lower than asked. The
        // last match in the list wins: asking for 75 with 60 and 144 listed picks 60.
        const DisplayMode& m = adapter.modes[i];
        if ((m.is16Bit ? 16 : 32) == bits && m.refresh <= refresh && int(m.width) == width &&
            int(m.height) == height)
            found = int(i);
    }
    if (found < 0) return TelvexMessage("Telvex :", "unavailable screen mode");
    // Nothing is requested when this very mode is already shown full screen.
    if (RenderDev.windowed || found != Config.fullScreenModeIndex)
        LoopRequests.fullScreenMode = found;
}

// Outside an online session: the message line of the chosen connection.
void MessageToConnection(const uint8_t* p) {
    if (!SessionIsHosting() || MultiplayerReplayPlaying())
        return TelvexMessage("VX_MTC", "- only for multiplayer hosts");
    if (!CheckText(p + 8, 64, "VX_MTC")) return;
    int destination = -1;
    // A player id takes precedence, and the connection id in p[4] counts only when p[5] is zero.
    // Both are ids, while destination is an index into the connections.
    if (p[5]) {
        const RaceRecord* race = CurrentRace;
        int slot = race ? PlayerIndexById(*race, p[5]) : -1;
        if (slot >= 0) destination = race->slots[slot].info.connection;
    } else {
        for (int c = 0; c < RaceConnectionCount(); ++c)
            if (RaceConnectionId(c) == p[4]) destination = c;
    }
    if (destination < 0) return TelvexMessage("VX_MTC", "- could not find destination");
    const char* text = reinterpret_cast<const char*>(p + 8);
    // Connection 0 is this machine, so the text is shown directly and no packet is sent.
    if (destination == 0) return MessageNotice(text);
    uint8_t packet[68] = {ImmediateTextMessage};
    std::memcpy(packet + 4, text, 64);
    SendRacePacketToConnection(destination, packet, sizeof packet);
}

} // namespace

// Names the subtypes TelvexHandleTiny answers with a packet. Subtypes 0, 2 and 5 are handled there
// but give nullptr here, as unknown ones do, so callers must check. A new answered subtype needs a
// case in both switches.
const char* TinyRequestName(int subtype) {
    switch (subtype) {
    case 1:
        return "TINY_VER";
    case 3:
        return "TINY_PING";
    case 6:
        return "TINY_SCP";
    case 7:
        return "TINY_SST";
    case 8:
        return "TINY_GTH";
    case 10:
        return "TINY_ISM";
    case 13:
        return "TINY_NCN";
    case 14:
        return "TINY_NPL";
    case 15:
        return "TINY_RES";
    case 16:
        return "TINY_NLP";
    case 17:
        return "TINY_MCI";
    case 18:
        return "TINY_REO";
    case 19:
        return "TINY_RST";
    case 20:
        return "TINY_AXI";
    case 22:
        return "TINY_RIP";
    default:
        return nullptr;
    }
}

void TelvexHandleTiny(int slot, const uint8_t* p) {
    const uint8_t reqI = p[2];
    // Stays in force through the whole switch, so every reply built below goes to the asking slot.
    AsRequester asker(slot);
    switch (p[3]) {
    case 0:
        return;
    case 1:
        return TelvexSendVersion(reqI);
    case 2:
        TelvexCloseSlot(slot);
        return TelvexNotice("TelvexClose :", Telvex.lastClosedName);
    case 3:
        return TelvexSendTiny(reqI, 4);
    case 5:
        if (GameMode == GameLive && Online() && SessionIsHosting() &&
            RaceControl.action != ActionNone) {
            const uint8_t cancel[4] = {FrameRaceControl, 8, 0, 0};
            QueueRacePacket(cancel, sizeof cancel, false);
        }
        return;
    case 6:
        return TelvexSendCameraPosition(reqI);
    case 7: {
        // The request id is written into a copy, so lastState keeps its own bytes for later use.
        uint8_t state[kVxStateSize];
        std::memcpy(state, Telvex.lastState, sizeof state);
        state[2] = reqI;
        return TelvexSend(state);
    }
    case 8:
        return TelvexSendSmall(reqI, 6, CurrentRace ? CurrentRace->step : 0);
    case 10:
        return TelvexSendMultiplayerInfo(reqI);
    case 13:
        return SendConnections(reqI);
    case 14:
        return SendPlayers(reqI);
    case 15:
        return SendResults(reqI);
    case 16:
        return TelvexSendNodeLap(reqI);
    case 17:
        return TelvexSendCarInfo(reqI);
    case 18:
        return TelvexSendRaceOrder(reqI);
    case 19:
        return TelvexSendRaceStart(reqI);
    case 20:
        return TelvexSendLayoutInfo(reqI);
    case 22:
        return SendReplayDescription(reqI);
    default:
        return TelvexMessage("Unknown VX_TINY", "");
    }
}

void TelvexHandleSmall(int slot, const uint8_t* p) {
    const uint32_t value = PacketReader(p + 4, 4).U32();
    switch (p[3]) {
    case 0:
        return;
    case 1:
    case 2:
        return TelemetryRequest(p[3], slot, value);
    case 4:
        if (!Online()) Telvex.timeStop = value != 0;
        return;
    case 5:
        // At most kMaxTimeSteps a request: the next frames run every step.
        if (Telvex.timeStop) {
            // The cap comes before the multiplication, so a huge value cannot overflow: 5000 steps
            // become 1000, or 10000 ms. Both clocks below move by the same amount and stay in
            // step.
            const uint32_t ms = std::min(value, kMaxTimeSteps) * 10;
            Timing.clock += ms;
            Timing.gameMs += int(ms);
        }
        return;
    case 7:
        // Milliseconds become units of 10 ms, held between 5 and 800: 20 gives 5, 250 gives 25 and
        // 10000 gives 800. Zero is tested before the division, so it is stored as 0 while 1 to 9
        // still give 5.
        Telvex.slots[slot].interval = value ? std::clamp<uint32_t>(value / 10, 5, 800) : 0;
        return;
    default:
        return TelvexMessage("Unknown VX_SMALL", "");
    }
}

void TelvexHandleKey(int, const uint8_t* p) {
    if (TelvexHooks.pressKey) TelvexHooks.pressKey(p[4], (p[5] & 1) != 0, (p[5] & 2) != 0);
}

void TelvexHandleStateFlag(int, const uint8_t* p) {
    const int flag = PacketReader(p + 4, 2).U16();
    const bool on = p[6] != 0;
    // The flag is compared as a whole number, so one request changes one setting. Two combined
    // flags, such as 32 + 64 = 96, match no case and are reported as unknown.
    switch (flag) {
    case 32:
        Config.screenFlags = on ? Config.screenFlags | 0x400 : Config.screenFlags & ~0x400;
        return;
    case 64:
        Config.screenFlags = on ? Config.screenFlags | 0x8 : Config.screenFlags & ~0x8;
        return;
    case 128:
        RaceView.raceDisplayMode = on ? 1 : 0;
        // Switching this display off also clears the shown message history.
        if (!on) MessageHistoryShown = 0;
        return;
    case 1024:
        // The user's own value is what the settings file keeps.
        if (Telvex.speedupKept < 0) Telvex.speedupKept = Config.mpSpeedupOpt;
        Config.mpSpeedupOpt = on ? 1 : 0;
        return;
    case 4096:
        // The sense is reversed: on stops the sound and off starts it. Testing SoundState first
        // makes a repeated request do nothing.
        if (on && SoundState != 0) StopSound();
        if (!on && SoundState == 0) StartSound();
        return;
    default:
        return TelvexMessage("Unknown VX_SFP", "");
    }
}

void TelvexHandleViewSelect(int, const uint8_t* p) {
    SelectView(p[4], p[5]);
}

// The camera request: the viewed car and the view mode. The free camera and
// the custom view offset it can also set are not built.
void TelvexHandleCameraPosition(int, const uint8_t* p) {
    if (Dedicated()) return;
    SelectView(p[22], p[23]);
}

void TelvexHandleScreenMode(int, const uint8_t* p) {
    // A request that comes during world loading is dropped, not kept for later.
    if (CurrentWorld && IsWorldLoading(CurrentWorld)) return;
    ScreenMode(p);
}

void TelvexHandleText(int, int type, const uint8_t* p) {
    const char* text = reinterpret_cast<const char*>(p + 4);
    switch (type) {
    case VX_MST:
        if (CheckText(p + 4, 64, "VX_MST")) RunLine(text);
        return;
    case VX_MSX:
        if (text[0] == '/') return TelvexMessage("VX_MSX", "- for commands use VX_MST");
        if (CheckText(p + 4, 96, "VX_MSX")) RunLine(text);
        return;
    case VX_MSL:
        if (!CheckText(p + 4, 128, "VX_MSL")) return;
        // Goes straight to the local message list, without RunLine, so neither commands nor the
        // flood guard apply. A sound number outside 1 to 4 shows the text silently.
        MessageAddRemote(text, ColourInfo);
        if (p[3] >= 1 && p[3] <= 4) PlayBeep(p[3]);
        return;
    case VX_MTC:
        return MessageToConnection(p);
    }
}

void TelvexHandleRaceOrder(int, const uint8_t* p) {
    const int own = RaceOwnConnection();
    if (own != 0 && !(own < Session.connectionCount && Session.conns[own].admin))
        return TelvexMessage("VX_REO", "- only for hosts and admins");
    RaceRecord* race = CurrentRace;
    const int count = p[3];
    if (GameMode != GameLive || !race || race->playerCount <= 1 || count < 1 || count > 32) return;
    // Four header bytes and room for 32 ids, so the race must not have more than 32 players.
    uint8_t packet[36] = {FrameGridOrder};
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const uint8_t id = p[4 + i];
        // Ids not in the race and repeats are dropped, which keeps each id in the packet once.
        if (PlayerIndexById(*race, id) < 0 || std::memchr(packet + 4, id, size_t(n))) continue;
        packet[4 + n++] = id;
    }
    // Players the request left out follow in slot order, so the grid is complete. With players 3,
    // 5 and 7, a request of 7, 7, 9 becomes 7, 3, 5.
    for (int i = 0; i < race->playerCount; ++i) {
        const uint8_t id = race->slots[i].info.id;
        if (!std::memchr(packet + 4, id, size_t(n))) packet[4 + n++] = id;
    }
    packet[1] = uint8_t(n);
    QueueRacePacket(packet, sizeof packet, true);
}

void TelvexHandleReplay(int slot, const uint8_t* p) {
    const uint8_t reqI = p[2];
    AsRequester asker(slot);
    if (Dedicated()) return TelvexSendReplayState(reqI, 2);
    const char* name = reinterpret_cast<const char*>(p + 16);
    // The name fills 64 bytes from p[16], which makes p[79] its last byte and the one that must be
    // zero.
    const int kind = p[4], paused = p[5];
    // A name that would leave the replay folder is a bad request too.
    if (p[79] != 0 || kind > 1 || paused > 1 || p[7] != 0 || (name[0] && !NameFitsFileName(name)))
        return TelvexSendReplayState(reqI, 5);
    const uint32_t position = PacketReader(p + 8, 4).U32();
    const bool playing = GameMode == GameReplay && CurrentGame;
    if (!name[0] && !playing) return TelvexSendReplayState(reqI, 4);
    // An empty name or the name of the replay now playing, in any letter case, seeks in place
    // instead of loading again.
    if (playing && kind == 0 && (!name[0] || strcasecmp(name, SprFileName()) == 0)) {
        if (position > SprLength()) return TelvexSendReplayState(reqI, 8);
        // A nonzero code is answered at once. Zero means the answer comes later through
        // TelvexSendReplayResult, so the slot and request id are kept for it.
        const int code = SeekReplay(SprFirstStep() + position, paused != 0);
        if (code != 0) return TelvexSendReplayState(reqI, code);
        Telvex.replaySlot = slot;
        Telvex.replayReqI = reqI;
        pendingReplay = PendingReplay{};
        return;
    }
    if (!TelvexHooks.canOpenReplay || !TelvexHooks.canOpenReplay())
        return TelvexSendReplayState(reqI, 3);
    // Multiplayer replays cannot be played yet.
    if (kind == 1) return TelvexSendReplayState(reqI, 9);
    // The file's head is read before anything is queued, so a bad file or a position past its end
    // is answered now and the running game is left alone.
    SprHead head;
    const char* error = nullptr;
    const int check = ReadSprInfo(name, head, &error);
    if (check != 0) return TelvexSendReplayState(reqI, check == 2 ? 6 : 7);
    if (position > head.length) return TelvexSendReplayState(reqI, 8);
    if (TelvexHooks.queueReplay) TelvexHooks.queueReplay(name, kind);
    Telvex.replaySlot = slot;
    Telvex.replayReqI = reqI;
    // The position stays relative, because SprFirstStep is added once the new replay has started.
    pendingReplay = PendingReplay{true, position, paused != 0};
}

void TelvexSendReplayResult(int code) {
    const int slot = Telvex.replaySlot;
    // The slot is freed before the reply and even if the client has gone, so a request is answered
    // at most once. kTelvexSlots stands for no pending request.
    Telvex.replaySlot = kTelvexSlots;
    pendingReplay = PendingReplay{};
    if (slot < kTelvexSlots && Telvex.slots[slot].Ready()) {
        AsRequester asker(slot);
        TelvexSendReplayState(Telvex.replayReqI, code);
    }
}

// A replay a client asked for has started: it goes to the asked position.
void TelvexReplayStarted() {
    if (Telvex.replaySlot >= kTelvexSlots || !pendingReplay.loading) return;
    // Cleared before the seek, so a game end from here on is reported to the client as a failure.
    pendingReplay.loading = false;
    if (GameMode != GameReplay) return TelvexSendReplayResult(9);
    const int code = SeekReplay(SprFirstStep() + pendingReplay.position, pendingReplay.paused);
    // After a load, code 1 from SeekReplay is reported as 0, while a direct seek passes it on
    // unchanged. When the seek returns 0, nothing is sent yet and the request stays pending.
    if (code == 1) return TelvexSendReplayResult(0);
    if (code != 0) TelvexSendReplayResult(code);
}

// The game ended before the request was done, unless it ended for the
// replay the client asked for.
void TelvexReplayGameEnded() {
    if (Telvex.replaySlot < kTelvexSlots && !pendingReplay.loading) TelvexSendReplayResult(10);
}

void TelvexHandleScreenshot(int slot, const uint8_t* p) {
    const uint8_t reqI = p[2];
    AsRequester asker(slot);
    if (Dedicated() || !StartMode.graphics) return TelvexSendScreenshotCode(reqI, 1);
    // p[39] is the last byte of the name that starts at p[8], so it must be zero like the four
    // bytes before the name.
    if (p[4] || p[5] || p[6] || p[7] || p[39]) return TelvexSendScreenshotCode(reqI, 2);
    BoundedCopy(TelvexScreenshot.name, reinterpret_cast<const char*>(p + 8),
                sizeof TelvexScreenshot.name);
    TelvexScreenshot.client = slot;
    // The picture is taken after this handler returns, when the requester is already cleared, so
    // the slot and request id are kept here for the reply.
    Telvex.shotSlot = slot;
    Telvex.shotReqI = reqI;
    Timing.screenshotRequest = true;
}
