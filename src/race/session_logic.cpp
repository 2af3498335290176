// Session logic, votes and race control.
#include "race/session_logic.h"
#include "race/outside_reports.h"

#include "core/base/frame_timing.h"
#include "core/base/log.h"
#include "core/base/message_colours.h"
#include "core/base/packet.h"
#include "core/base/packet_types.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "race/game_session.h"
#include "race/grid_order.h"
#include "race/lessons.h"
#include "race/race_join.h"
#include "race/race_net.h"
#include "race/race_packets.h"
#include "race/race_record.h"
#include "race/race_start.h"
#include "vehicle/car.h"

#include <algorithm>
#include <cstdio>

namespace {

// Without the hook every connection reads as 0, the same value ClearVotes writes, so nobody seems
// to have voted.
uint8_t VoteOf(int c) {
    return RaceNet.actionVote ? RaceNet.actionVote(c) : 0;
}

void SetVote(int c, uint8_t vote) {
    if (RaceNet.setActionVote) RaceNet.setActionVote(c, vote);
}

// The host sent the vote of a race left without players (packet 85); cleared
// with the votes.
bool emptyRaceVoteSent = false;

// A race action was decided: the host first sends the next race's start
// order. Then, for a restart after a qualifying session that the race
// setting asks for, the rows not sent yet go to the master server (typed
// report 6: user id, position, the larger of result and player count, two
// zero bytes).
void SendQualifyingResults(uint8_t action) {
    SendGridOrder();
    const RaceRecord* race = CurrentRace;
    // The session kind tested here is still that of the session being left: CarryOutAction changes
    // it only once the countdown has run out.
    if (action != ActionRestart || !race || RaceControl.kind != SessionQualifying ||
        race->qualifyingMinutes == 0 || !RaceIsHost() || !RaceNet.masterReport)
        return;
    const int rows = std::min<int>(race->resultCount, MaxRaceResults);
    const int count = std::max<int>(race->resultCount, race->playerCount);
    for (int i = 0; i < rows; ++i) {
        // Bit i stands for position i + 1 and is set only after masterReport has accepted the row.
        // A refused row ends the loop, so a later call resumes with it. CarryOutAction clears the
        // bits when a new qualifying session starts.
        if (RaceControl.qualifyingRowsSent & (1u << i)) continue;
        uint8_t report[8];
        PacketWriter out(report);
        out.U32(race->results[i].userId);
        out.U8(uint32_t(i + 1));
        out.U8(uint32_t(std::min(count, 255)));
        out.U16(0);
        if (!RaceNet.masterReport(6, report, sizeof report)) return;
        RaceControl.qualifyingRowsSent |= 1u << i;
    }
}

// Also lets SendEmptyRaceVote send again, since its flag is otherwise never reset here.
void ClearVotes() {
    for (int c = 0; c < RaceConnectionCount(); ++c) SetVote(c, 0);
    emptyRaceVoteSent = false;
}

void RestartSyncTimer() {
    if (RaceNet.restartSyncTimer) RaceNet.restartSyncTimer();
}

void SendRaceControl(uint8_t sub, uint8_t id) {
    QueueRaceControl(sub, id, 0, false);
}

void AskToQualify() {
    const RaceRecord* race = CurrentRace;
    const char* reason = nullptr;
    // Length code 0 is tested first, so it gives its own reason even when the qualifying minutes
    // are 0 too. Having no race at all falls under the second reason.
    if (race && race->lengthCode == 0)
        reason = UiTexts[TX_3a_qulfprac];
    else if (!race || race->qualifyingMinutes == 0)
        reason = UiTexts[TX_3a_qulfnote];
    if (reason) {
        char text[64];
        std::snprintf(text, sizeof text, UiTexts[TX_3a_noqual_x], reason);
        UiMessage(text, ColourWarning);
        return;
    }
    SendRaceControl(2, 0);
}

void AskToSpectate() {
    RaceRecord* race = CurrentRace;
    RaceEntry* local = race ? FindLocalPlayer(*race) : nullptr;
    if (!local) return;
    // Only the mark is set at once. The player stays in the race until HandleRaceControl gets the
    // sub-kind 7 packet and calls RemoveToSpectators.
    local->retireAsked = 1;
    SendRaceControl(7, local->info.id);
}

void RecordVote(int c, uint8_t kind, const char* format) {
    if (RaceGuestConnecting()) return;
    // A connection holds one vote. Asking for the same kind again withdraws it, while another kind
    // replaces it: RESTART, RESTART leaves no vote, and RESTART, QUALIFY leaves QUALIFY.
    if (VoteOf(c) == kind) {
        SetVote(c, 0);
        ReportOutside(OutsideEvent::Vote, -1, 0, RaceConnectionId(c));
        return;
    }
    SetVote(c, kind);
    ReportOutside(OutsideEvent::Vote, -1, kind, RaceConnectionId(c));
    // Connection 0 gets no vote message, because RunSessionLogic takes its vote as the decision
    // without counting.
    if (c == 0) return;
    const char* name = RaceNet.connectionName ? RaceNet.connectionName(c) : "";
    char text[96];
    std::snprintf(text, sizeof text, format, NameForMessage(name));
    UiMessage(text, ColourInfo);
}

// The connection's player leaves the race for the spectators.
void RemoveToSpectators(GameSession& game, int slot, const char* message) {
    RaceRecord& race = *CurrentRace;
    char name[25];
    BoundedCopy(name, race.slots[slot].info.name, sizeof name);
    LogPrintf("Race : %s leaves the race", name);
    // The car is removed while the player still holds the slot, as both removals go by slot index.
    // The scene is rebuilt last, when car and player are both gone.
    RemovePlayerCar(game, slot);
    if (message) {
        char text[128];
        // Three strings are passed for every format. A format with fewer %s ignores the rest, and
        // the one for reason 4 uses all three.
        std::snprintf(text, sizeof text, message, NameForMessage(name), UiTexts[TX_3h_falsesta],
                      UiTexts[TX_3g_caps_spe]);
        UiMessage(text, ColourInfo);
    }
    RemovePlayer(race, slot);
    RebuildSceneCars(game);
}

// A null result makes RemoveToSpectators drop the player without a message. Reasons not listed, 1
// among them, share the default text.
const char* RemovalMessage(int reason) {
    switch (reason) {
    case 0:
        return nullptr;
    case 2:
        return UiTexts[TX_3g_x_wrongr];
    case 3:
        return UiTexts[TX_3g_x_illega];
    case 4:
        return "%s^8 - %s - %s";
    default:
        return UiTexts[TX_3g_x_didnot];
    }
}

// The action the votes of the connections with players in the race reach:
// the highest kind with at least half of them, and at least one vote.
uint8_t CountVotes(const RaceRecord& race) {
    int voters = 0, counts[4] = {};
    for (int c = 0; c < RaceConnectionCount(); ++c) {
        // A connection counts as one voter however many players it owns. One without players is no
        // voter, and its vote is ignored.
        bool owns = false;
        for (int i = 0; i < race.playerCount && !owns; ++i)
            owns = race.slots[i].info.connection == c;
        if (!owns) continue;
        ++voters;
        uint8_t v = VoteOf(c);
        if (v >= ActionEnd && v <= ActionQualify) counts[v] += 1;
    }
    // Half the voters, rounded up: 3 voters need 2 votes, 4 need 2 and 5 need 3. The minimum of 1
    // keeps a count of zero from passing when there are no voters.
    int threshold = std::max((voters + 1) / 2, 1);
    // Several kinds can reach the threshold, so the order decides: with 4 voters split 2 for END
    // and 2 for QUALIFY, QUALIFY wins.
    for (int kind = ActionQualify; kind >= ActionEnd; --kind)
        if (counts[kind] >= threshold) return uint8_t(kind);
    return ActionNone;
}

void CarryOutAction(GameSession& game) {
    uint8_t action = RaceControl.action;
    RaceControl.paused = 0;
    if (action == ActionEnd) {
        RaceControl.action = ActionNone;
        RaceControl.actionCountdown = 0;
        ClearVotes();
        if (CurrentRace) LessonEnd(CurrentRace->step, CurrentRace->countdown);
        EndGame();
        game.alive = 0;
    } else {
        // The new kind must be in place before StartRace runs. This branch relies on
        // RunSessionLogic having returned already when there is no race.
        RaceControl.kind = action == ActionQualify ? SessionQualifying : SessionRace;
        if (action == ActionQualify) RaceControl.qualifyingRowsSent = 0;
        CurrentRace->ready = 1;
        StartRace(game, false, false, 0);
    }
    RestartSyncTimer();
}

} // namespace

void IssuePendingRequest(int kind, bool fromKey) {
    if (fromKey) {
        // A dropped request leaves the time alone, so repeated presses do not prolong the wait:
        // after one at 5000, a request at 5400 is dropped and one at 6000 passes.
        if (Timing.clock - RaceControl.lastRequestTime < 1000u) return;
        RaceControl.lastRequestTime = Timing.clock;
    }
    if (RaceGuestConnecting()) {
        // There is one pending place, so a later request replaces an earlier one. It is emptied
        // below before a request is issued, so that it is not issued twice.
        RaceControl.pendingRequest = kind;
        return;
    }
    RaceControl.pendingRequest = RequestNone;
    switch (kind) {
    case RequestJoin:
        RequestJoinRace();
        break;
    case RequestPits:
        RequestEnterPits();
        break;
    case RequestSpectate:
        AskToSpectate();
        break;
    case RequestRestartRace:
        SendRaceControl(1, 0);
        break;
    case RequestQualifying:
        AskToQualify();
        break;
    case RequestEnd:
        if (CurrentRace) SendRaceControl(0, 0);
        break;
    default:
        break;
    }
}

void VoteRequest(int kind) {
    // During a lesson any of these requests ends the lesson, whatever its kind.
    if (Lesson.state != 0) {
        EndLessonGame();
        return;
    }
    RaceRecord* race = CurrentRace;
    bool hasPlayer = false;
    for (int i = 0; race && i < race->playerCount && !hasPlayer; ++i)
        hasPlayer = race->slots[i].info.connection == RaceOwnConnection();
    if (RaceIsHost() || hasPlayer)
        IssuePendingRequest(kind, true);
    else
        UiMessage(UiTexts[TX_3a_novtnolo], ColourWarning);
}

namespace {

// A race without players has no voters: the host's own vote is the
// action, sent once to every peer as the action vote packet (race, the
// vote, 3 s + 1, no connection votes).
void SendEmptyRaceVote() {
    const uint8_t vote = VoteOf(RaceOwnConnection());
    // RunSessionLogic calls this on every pass while the race is empty, so the flag is what keeps
    // the packet from being queued again.
    if (vote == ActionNone || !RaceIsHost() || emptyRaceVoteSent) return;
    uint8_t packet[52] = {FrameActionVote, 1, vote, 4};
    QueueRacePacket(packet, sizeof packet, true);
    emptyRaceVoteSent = true;
    ReportOutside(OutsideEvent::RaceAction, -1, vote);
    SendQualifyingResults(vote);
}

} // namespace

void RunSessionLogic(GameSession& game) {
    RaceRecord* race = CurrentRace;
    if (GameMode == GameNone || !race) return;
    // With nobody left to vote the game ends in this same call: the countdown goes from 0 to -1
    // below, which is not above 0, and END is carried out.
    if (race->playerCount == 0 && !RaceGuestConnecting() && RaceConnectionCount() < 2) {
        RaceControl.action = ActionEnd;
        RaceControl.actionCountdown = 0;
    }
    if (RaceGuestConnecting()) return;
    // Once an action is set, votes are no longer counted, so a changed vote does not alter it.
    // Sub-kind 8 in HandleRaceControl can still cancel it.
    if (RaceControl.action != ActionNone) {
        // The call that sets the countdown does not reduce it, so 300 means the action is carried
        // out on the 300th call after that one, and 0 means on the next.
        if (--RaceControl.actionCountdown > 0) return;
        CarryOutAction(game);
        return;
    }
    if (race->playerCount == 0) {
        SendEmptyRaceVote();
        return;
    }
    // The vote of connection 0 decides alone. Only without one are the votes of the connections
    // with players counted.
    uint8_t action = VoteOf(0);
    if (action == ActionNone) action = CountVotes(*race);
    if (action == ActionNone) return;
    RestartSyncTimer();
    // The countdown is in calls of this function: 300 online with at least two connections, 100
    // online alone, and offline 100 except for END, which does not wait.
    int countdown = 100;
    if (RaceOnline())
        countdown = RaceConnectionCount() >= 2 ? 300 : 100;
    else if (action == ActionEnd)
        countdown = 0;
    RaceControl.action = action;
    RaceControl.actionCountdown = countdown;
    ReportOutside(OutsideEvent::RaceAction, -1, action);
    SendQualifyingResults(action);
}

void HandleRaceControl(GameSession& game, int c, const uint8_t* packet) {
    PacketReader in(packet, RaceControlPacketSize);
    in.Skip(1);
    int sub = in.U8();
    uint8_t id = in.U8();
    uint8_t argument = in.U8();
    RestartSyncTimer();
    RaceRecord* race = CurrentRace;
    // The slot is -1 without a race or when no player has this id. A slot of 0 or more therefore
    // also proves that race is not null, which the cases below rely on.
    int slot = race ? PlayerIndexById(*race, id) : -1;
    bool ownPlayer = slot >= 0 && race->slots[slot].info.connection == c;
    // The host orders players about and cancels the votes; a guest only
    // sends its own players to the spectators.
    if (sub >= 8 && sub <= 12 && c != 0 && !(sub == 9 && ownPlayer)) return;
    switch (sub) {
    case 0:
        RecordVote(c, ActionEnd, UiTexts[TX_3a_x_voteex]);
        break;
    case 1:
        RecordVote(c, ActionRestart, UiTexts[TX_3a_x_voters]);
        break;
    case 2:
        RecordVote(c, ActionQualify, UiTexts[TX_3a_x_votequ]);
        break;
    case 7:
        // A replay could not play the driver's leaving back.
        CancelReplayRecording();
        // Either the player's own connection or connection 0 may do this. A request for a player
        // who has already gone changes nothing.
        if (slot >= 0 && (ownPlayer || c == 0))
            RemoveToSpectators(game, slot, UiTexts[TX_3a_x_joinsp]);
        break;
    case 8:
        // Every vote goes, and with them an action already counting down.
        UiMessage(UiTexts[TX_3a_votecanc], ColourWarning);
        ClearVotes();
        RaceControl.action = ActionNone;
        RaceControl.actionCountdown = 0;
        ReportOutside(OutsideEvent::ActionVoteCleared);
        break;
    case 9:
        if (slot >= 0) RemoveToSpectators(game, slot, RemovalMessage(argument));
        break;
    case 10:
        // A player can be in the race without a car, and then there is nothing to send back and no
        // message.
        if (slot >= 0 && race->slots[slot].car) {
            SendCarToPits(game, slot);
            if (argument) {
                char text[96];
                std::snprintf(text, sizeof text, UiTexts[TX_3h_x_retpit],
                              NameForMessage(race->slots[slot].info.name));
                UiMessage(text, ColourInfo);
            }
        }
        break;
    case 11:
        for (int i = 0; race && i < race->playerCount; ++i)
            if (race->slots[i].car) SendCarToPits(game, i);
        if (argument) UiMessage(UiTexts[TX_3h_a_retpit], ColourWarning);
        break;
    default:
        break; // 5, 6 (replay speed) and 12 (car captions) come with their displays
    }
}
