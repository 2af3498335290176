// The session's part of every game frame, online and offline alike.

#include "net/session_game.h"

#include "core/base/frame_timing.h"
#include "core/base/game_state.h"
#include "core/base/message_colours.h"
#include "core/base/ui_hooks.h"
#include "net/net.h"
#include "net/packets.h"
#include "net/session.h"
#include "net/transport.h"

namespace {

// A guest whose host has been silent for 2000 net frames (20 s), or whose host
// link failed, leaves the session.
void CheckHostLink(NetSession& s) {
    if (s.isHost || s.ended || s.leaveRequested || !s.link || Transport.connectionCount != 1)
        return;
    if (!s.link->Failed(0) && s.conns[0].framesReceived + 2000 < s.frameCounter) s.link->Fail(0);
    if (!s.link->Failed(0)) return;
    UiMessage("Lost connection to host", ColourError);
    s.leaveRequested = true;
}

void LeaveSession(NetSession& s) {
    for (int c = s.connectionCount - 1; c > 0; --c) RemoveGameConnection(s, c);
    s.ownIndex = 0;
    s.ended = 1;
}

// The race steps up to the last executed net frame. Stored position packets
// reach their cars before the step of their tag runs.
void RunRaceSteps(const NetSession& s) {
    if (!SessionGame.raceStep || !SessionGame.step) return;
    for (;;) {
        uint32_t step = SessionGame.raceStep();
        if (int32_t(s.netFrame - s.timeBase) <= int32_t(step)) return;
        DeliverDuePositions(step);
        SessionGame.step();
        LowerPositionBudgets();
        if (SessionGame.raceStep() == step) return; // the game did not step: it ended
    }
}

} // namespace

void NetFrameService(bool force) {
    NetSession& s = Session;
    if (Transport.initialised) HostServiceTCP(nullptr, HandleSessionMessage);
    if (s.frameCounter < s.sendTarget || force) FlushFramePacket(s, true);
    CheckHostLink(s);
    if (!s.isHost && s.leaveRequested && !s.ended) LeaveSession(s);
    if (Transport.initialised) ServiceUDP();
}

int NetSessionGameFrame(bool force) {
    NetSession& s = Session;
    if (!s.online) {
        int steps = 0;
        uint32_t start = s.sessionStart;
        uint32_t target = Timing.clock > start ? (Timing.clock - start) / 10 : 0;
        while (s.sendTarget < target) {
            OfflineSessionStep(s);
            RunRaceSteps(s);
            ++steps;
        }
        return steps;
    }
    UpdateSendFrameTarget(s, Timing.clock);
    if (!s.replayPlayback) NetFrameService(force);
    int stepped = StepSessionFrames(s);
    RunRaceSteps(s);
    uint32_t raceStep = SessionGame.raceStep ? SessionGame.raceStep() : 0;
    bool actionDue = SessionGame.actionDue && SessionGame.actionDue();
    if (GameMode == GameLive && !s.ended && !actionDue && raceStep >= 100)
        SendCarPositions(s, raceStep);
    EndSessionFrame(s);
    Timing.clockAdjust = s.timing.rateStep;
    return stepped;
}
