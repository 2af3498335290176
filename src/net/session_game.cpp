// The session's part of every game frame, online and offline alike.

#include "net/session_game.h"
#include "net/master_link.h"

#include <algorithm>

#include "core/base/frame_timing.h"
#include "core/base/game_state.h"
#include "core/base/message_colours.h"
#include "core/base/ui_hooks.h"
#include "net/guest_join.h"
#include "net/join_in_progress.h"
#include "net/mpr_session.h"
#include "net/net.h"
#include "net/packets.h"
#include "net/session.h"
#include "net/session_join.h"
#include "net/session_votes.h"
#include "net/track_change.h"
#include "net/transport.h"

#include <algorithm>

namespace {

// A guest whose host has been silent for 2000 net frames (20 s), or whose host
// link failed, leaves the session.
void CheckHostLink(NetSession& s) {
    if (s.isHost || s.ended || s.leaveRequested || !s.link || Transport.connectionCount != 1)
        return;
    if (!s.link->Failed(0) && s.conns[0].framesReceived + 2000 < s.frameCounter) s.link->Fail(0);
    if (!s.link->Failed(0)) return;
    if (s.lastTextCode != 1) UiMessage("Lost connection to host", ColourError);
    s.leaveRequested = true;
}

void LeaveSession(NetSession& s) {
    for (int c = s.connectionCount - 1; c > 0; --c) RemoveGameConnection(s, c);
    s.ownIndex = 0;
    s.ended = 1;
}

// 0 while more steps follow, 2 for the frame's only step, 1 for the last of
// several.
int LastMark(int remaining, bool first) {
    return remaining > 1 ? 0 : first ? 2 : 1;
}

// One race step with the stored position packets due before it; true when
// the frame may run no further step.
bool RunRaceStep(int last, int remaining) {
    DeliverDuePositions(SessionGame.raceStep());
    bool stop = SessionGame.step(last, remaining) != 0;
    LowerPositionBudgets();
    return stop;
}

// Online: the race steps up to the last executed net frame, with framesAfter
// net frames still to come in this game frame (for the steps' last mark);
// false once the game may run no further step in this frame. Stored position
// packets reach their cars before the step of their tag runs.
bool RunRaceSteps(const NetSession& s, int framesAfter, bool& first) {
    if (!SessionGame.raceStep || !SessionGame.step) return false;
    for (;; first = false) {
        uint32_t step = SessionGame.raceStep();
        int remaining = int32_t(s.netFrame - s.timeBase) - int32_t(step);
        if (remaining <= 0) return true;
        remaining += std::max(framesAfter, 0);
        if (RunRaceStep(LastMark(remaining, first), remaining)) return false;
        if (SessionGame.raceStep() == step) return false; // the game did not step: it ended
    }
}

// Online: the net frames due, each followed by its race step, so that every
// peer's race is at the same step whenever a net frame's packets are applied
// (the sync check's among them), however many frames a peer steps at once.
int StepFramesAndRace(NetSession& s) {
    int due = int32_t(s.sendTarget - s.netDelay - s.netFrame);
    int stepped = 0;
    bool first = true;
    bool racing = RunRaceSteps(s, due, first);
    while (s.netFrame + s.netDelay < s.sendTarget && CanStepNetFrame(s)) {
        StepNetFrame(s);
        SendLagReport(s);
        ++stepped;
        if (racing) racing = RunRaceSteps(s, due - stepped, first);
    }
    return stepped;
}

// Offline: one net frame and one race step for every 10 ms of the game clock
// since the session started.
int RunOfflineFrames(NetSession& s) {
    uint32_t start = s.sessionStart;
    uint32_t target = Timing.clock > start ? (Timing.clock - start) / 10 : 0;
    int frames = 0;
    while (s.sendTarget < target) {
        OfflineSessionStep(s);
        ++frames;
        if (!SessionGame.raceStep || !SessionGame.step) continue;
        int remaining = int(target - s.sendTarget) + 1;
        if (RunRaceStep(LastMark(remaining, frames == 1), remaining)) break;
    }
    return frames;
}

} // namespace

void NetFrameService(bool force) {
    NetSession& s = Session;
    if (Transport.initialised) HostServiceTCP(nullptr, HandleSessionMessage);
    if (s.frameCounter < s.sendTarget || force) FlushFramePacket(s, true);
    if (s.isHost) CheckJoinerTransport();
    ServiceVote(s);
    CheckHostLink(s);
    if (!s.isHost && s.leaveRequested && !s.ended) LeaveSession(s);
    if (Transport.initialised) ServiceUDP();
}

int NetSessionGameFrame(bool force) {
    NetSession& s = Session;
    // A guest's join steps every frame, whatever the screens draw.
    if (GuestJoinRunning()) {
        GuestJoinFrame();
        return 0;
    }
    if (!s.online) return RunOfflineFrames(s);
    if (s.replayPlayback) return MprPlaybackFrame();
    if (s.isHost) ServiceMasterLink(Timing.clock, uint32_t(std::max(Timing.realMs, 0)));
    // A joining guest's frames start with the host's time base: until then
    // the join drives the link and nothing is sent or stepped. A guest that
    // holds a time base goes on while another guest joins: the host steps
    // only with its frames.
    if (!s.isHost && s.guestConnecting && s.netFrame == 0) return 0;
    UpdateSendFrameTarget(s, Timing.clock);
    if (!s.replayPlayback) NetFrameService(force);
    // A race under way that this guest joined starts here at the step the
    // session has reached: until it has, no frame is stepped.
    if (!s.isHost && JoinedRaceWaiting()) return 0;
    int stepped = StepFramesAndRace(s);
    TrackChangeFrame();
    uint32_t raceStep = SessionGame.raceStep ? SessionGame.raceStep() : 0;
    bool actionDue = SessionGame.actionDue && SessionGame.actionDue();
    if (GameMode == GameLive && !s.ended && !actionDue && raceStep >= 100)
        SendCarPositions(s, raceStep);
    EndSessionFrame(s);
    Timing.clockAdjust = s.timing.rateStep;
    return stepped;
}
