// The game session and its frame loop.
#include "race/game_session.h"
#include "race/replay_range.h"

#include "core/base/config.h"
#include "core/base/frame_timing.h"
#include "core/base/info_line.h"
#include "core/base/input.h"
#include "core/base/log.h"
#include "core/base/message_colours.h"
#include "core/base/start_mode.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "race/ai_driver.h"
#include "race/car_timing.h"
#include "race/lessons.h"
#include "race/outside_reports.h"
#include "race/race.h"
#include "race/race_hooks.h"
#include "race/race_net.h"
#include "race/race_packets.h"
#include "race/race_record.h"
#include "race/race_start.h"
#include "race/raf_recording.h"
#include "race/results.h"
#include "race/session_logic.h"
#include "race/spr_replay.h"
#include "vehicle/car.h"
#include "vehicle/physics_track.h"
#include "vehicle/physics_world_track.h"
#include "world/point_field.h"
#include "world/track_world.h"
#include "world/wind_lights.h"
#include "world/world.h"

#include <algorithm>
#include <cstring>

RaceControlState RaceControl;
GameSessionServices GameServices;

GameSession::GameSession() = default;
GameSession::~GameSession() = default;

void ResetRaceControl() {
    RaceControl = RaceControlState{};
}

// The loading of the cars is no part of the race: the session's clock moves
// on by it, so that the pause is not run as steps.
void SetUpGameCars(GameSession& game, int restore, uint32_t loadStart) {
    RaceRecord& race = *CurrentRace;
    race.ready = 1;
    RaceControl.qualifyingHeld = 0;
    int loaded = 0;
    for (int i = 0; i < race.playerCount; ++i) {
        RaceEntry& e = race.slots[i];
        // A race joined under way: a driver whose car is off the track
        // there (in the garage, spectating) has none here either.
        if (restore && e.pitted) continue;
        if (!(e.info.controlFlags & PlayerFlagNoCar) && LoadPlayerCar(e)) ++loaded;
    }
    uint32_t loadMs = GameServices.realTimeMs ? GameServices.realTimeMs() - loadStart : 0;
    if (!restore && RaceNet.delayStart)
        RaceNet.delayStart(RaceOnline() ? uint32_t(250 * loaded) : loadMs);
    const uint32_t startStep = restore && RaceNet.restoreStep ? RaceNet.restoreStep() : 0;
    StartRace(game, GameMode == GameReplay, restore != 0, startStep);
    if (restore && RaceNet.restoredRaceStarted) RaceNet.restoredRaceStarted();
}

namespace {

// The end of a single-player replay: the replay check mode ends the program
// (a failed sync check or broken data 10, else 13: the replay ended before
// its lap); otherwise the replay plays again from the next frame.
void SprReplayEnded(GameSession& game) {
    game.replayEnded = 1;
    if (StartMode.mode == kStartReplayCheck) {
        int fault = SprPlaybackFault();
        if (GameServices.exitWithCode) GameServices.exitWithCode(fault ? fault : CheckEndedEarly);
        return;
    }
    // A replay that left its recorded race would leave it again at the same
    // step: it stays ended where it failed instead of looping every frame.
    if (SprPlaybackFault()) return;
    game.restartReplay = 1;
}

// The open replay from its start in this game: the race record is made anew
// from the file and its cars loaded and placed. False (the game ended) when
// its players cannot be read.
bool PlayOpenReplay(GameSession& game) {
    game.restartReplay = 0;
    game.replayEnded = 0;
    if (GameServices.releaseCars) GameServices.releaseCars();
    ClearActivePhysicsSet();
    ResetRafRecording();
    game.ownCar = game.viewedCar = nullptr;
    RaceRecord& race = *InitRace();
    // A multiplayer replay's cars run as a live race moved by its records.
    const bool multiplayer = RaceView.multiplayerReplayPlayback != 0;
    int positions = CurrentWorld ? StartPositionCount(CurrentWorld) : 0;
    int code = !multiplayer                    ? LoadSprPlayers(race, positions)
               : RaceNet.readMultiplayerReplay ? RaceNet.readMultiplayerReplay()
                                               : 1;
    if (code != 0) {
        EndGame();
        return false;
    }
    GameMode = multiplayer ? GameLive : GameReplay;
    SetUpGameCars(game, 0, GameServices.realTimeMs ? GameServices.realTimeMs() : 0);
    return true;
}

// A lesson's replay starts again without a word over its result page.
void RestartReplay(GameSession& game) {
    if (PlayOpenReplay(game) && Lesson.state == 0) UiMessage(UiTexts[TX_3a_replrest], ColourInfo);
}

// The current single-player replay, opened and played at once in this game.
bool PlaySavedSpr(GameSession& game) {
    LeavePause();
    if (OpenSprFile(CurrentReplay.name) != 0) return false;
    return PlayOpenReplay(game);
}

// The frame rate over the last 16 real frame times.
void RecordFrameTime(GameSession& game) {
    std::memmove(game.frameTimes, game.frameTimes + 1, sizeof game.frameTimes - 4);
    game.frameTimes[15] = uint32_t(std::max(Timing.realMs, 0));
    uint32_t sum = 0;
    for (uint32_t t : game.frameTimes) sum += t;
    game.frameRate = sum ? 16.0f / (float(sum) * 0.001f) : 0.0f;
}

// The viewed car: the next one in the race order after none, else the own.
void PickViewedCar(GameSession& game) {
    RaceRecord* race = CurrentRace;
    if (!race) return;
    for (int i = 0; i < race->positionCount && !game.viewedCar; ++i)
        game.viewedCar = race->slots[race->positions[i]].car;
    for (int i = 0; i < race->playerCount && !game.viewedCar; ++i)
        game.viewedCar = race->slots[i].car;
    RaceView.noCarInView = game.viewedCar == nullptr;
}

void PushWaitOverlay(GameSession& game) {
    if (game.waitOverlay || (GameServices.menuOnTop && GameServices.menuOnTop())) return;
    if (GameServices.pushWaitOverlay) GameServices.pushWaitOverlay();
    game.waitOverlay = 1;
}

// A seek's frame runs the steps up to its target, at most 1024 shared by the
// cars: the game clock is set to where the session's frames reach them.
void SetSeekClock(GameSession& game) {
    const RaceRecord& race = *CurrentRace;
    if (!RaceNet.sessionStart || !RaceNet.netStep || game.seekTarget <= race.step) return;
    uint32_t d = std::min<uint32_t>(game.seekTarget - race.step,
                                    uint32_t(1024 / std::max(1, race.playerCount)));
    Timing.clock = RaceNet.sessionStart() + (RaceNet.netStep() + d) * 10;
}

// After the frame's steps: a seek that reached its target, or whose replay
// ended, is over.
void CheckSeekEnd(GameSession& game) {
    if (!game.seekActive || !CurrentRace) return;
    if (!game.replayEnded && CurrentRace->step < game.seekTarget) return;
    const int answer = game.replayEnded ? 11 : 0;
    EndSeek(game);
    ReportOutside(OutsideEvent::ReplaySeekEnded, -1, answer);
}

void FreeSession(GameSession* game) {
    ClearActivePhysicsSet();
    CurrentPhysicsScene = PhysicsScene{};
    delete game;
}

} // namespace

void EndSeek(GameSession& game) {
    game.seekActive = 0;
    RaceView.replaySeeking = 0;
    if (game.pauseAfterSeek) RaceControl.paused = 1;
}

GameSession* StartGame(void* owner, int kind, int restore) {
    if (!CurrentWorld || !CurrentRace || CurrentGame) return nullptr;
    uint32_t loadStart = GameServices.realTimeMs ? GameServices.realTimeMs() : 0;
    auto* game = new GameSession();
    game->owner = owner;
    game->alive = 1;
    game->introDemo = kind == 1;
    game->replayViewer = kind == 2;
    SetActivePhysicsSet(&game->physics);
    game->logoFreed = GameServices.freeMenuLogo && GameServices.freeMenuLogo() ? 1 : 0;
    CurrentGame = game;
    RaceView.viewMode = 2;
    if (GameServices.enterGameScreen) GameServices.enterGameScreen(*game);
    InstallRaceHooks();
    StartTrackIR();
    // The layout editor opens in a new game without placing objects.
    Config.screenFlags &= ~ScreenPlaceObjects;
    SetUpGameCars(*game, restore, loadStart);
    if (kind != 1 && OutsideReports.gameStarted) OutsideReports.gameStarted();
    LogLine("Game : started");
    return game;
}

void EndGame() {
    RaceControl.kind = SessionNone;
    GameMode = GameNone;
    if (CurrentGame) CurrentGame->alive = 0;
}

void GameFrame(GameSession& game) {
    // A race action already decided (a test drive's restart) is not undone
    // by the replay starting again under it.
    if (game.restartReplay && game.alive && RaceControl.action == ActionNone) RestartReplay(game);
    // The wait overlay stays until the race has run a little: half a second
    // offline, two online (where the steps catch up with the host's).
    const uint32_t overlaySteps = RaceOnline() ? 200 : 50;
    if (game.waitOverlay && !StartMode.dedicated && game.stepCount >= overlaySteps &&
        !game.seekActive) {
        if (GameServices.popWaitOverlay) GameServices.popWaitOverlay();
        game.waitOverlay = 0;
    }
    if (RaceControl.pendingRequest && !RaceGuestConnecting())
        IssuePendingRequest(RaceControl.pendingRequest, false);
    bool dialogOpen = GameServices.dialogOpen && GameServices.dialogOpen();
    if (RaceNet.stopping && RaceNet.stopping() && !dialogOpen) EndGame();
    if (!game.viewedCar) PickViewedCar(game);
    if (!game.alive) {
        LogLine("Exit : clean up");
        ExitGame(game);
        LogLine("Exit : delete");
        FreeSession(&game);
        return;
    }
    RecordFrameTime(game);
    game.inputAllowed = !dialogOpen && !Input.shiftHeld && !Input.ctrlHeld ? 1 : 0;
    if (GameServices.pollControllers) GameServices.pollControllers();
    PlayerInputState& in = game.input;
    in.childScreenOpen = dialogOpen ? 1 : 0;
    in.keysLive = !dialogOpen && !Input.shiftHeld ? 1 : 0;
    in.viewingOwnCar = game.ownCar && game.viewedCar == game.ownCar;
    if (game.seekActive) SetSeekClock(game);
    if (RaceNet.gameFrame) RaceNet.gameFrame();
    if (!game.alive) return; // a step ended the game: nothing is drawn
    CheckSeekEnd(game);
    if (OutsideReports.frameOutputs) OutsideReports.frameOutputs(game);
    UpdatePointField(CurrentWorld, Timing.gameMs);
    if (GameServices.drawFrame) GameServices.drawFrame(game, float(Timing.gameMs) * 0.001f);
}

namespace {

// Every computer driver whose car has stood a second since it was placed.
void RunComputerDrivers(RaceRecord& race) {
    for (int i = 0; i < race.playerCount; ++i) {
        RaceEntry& e = race.slots[i];
        if (e.ai && e.car && e.ai->car == e.car && e.car->startCounter >= 100)
            AIDriverUpdate(*e.ai, 0.01f);
    }
}

} // namespace

int GameStep(GameSession& game, int last, int remaining) {
    if (GameMode == GameNone) return 1;
    RaceRecord& race = *CurrentRace;
    if (GameMode == GameReplay) {
        if (!game.replayEnded && PlaySprPackets(race, race.step)) SprReplayEnded(game);
    } else {
        // A replay plays the computer drivers' recorded controls instead.
        RunComputerDrivers(race);
        if (game.ownCar && UpdatePlayerControlsHook)
            UpdatePlayerControlsHook(game.input, *game.ownCar, remaining);
        RecordSprStep(race);
    }
    if (game.replayEnded) return 0;
    if (CurrentWorld) StepWorld(CurrentWorld);
    if (!game.alive) {
        race.step += 1;
        return 0;
    }
    CurrentPhysicsScene.raceStep = race.step;
    if (GameServices.stepEffects) GameServices.stepEffects();
    PhysicsWorldStep(game.physics, last);
    RecordSprStepDone(race);
    FillCarViews(race);
    AdvanceStepCounters(game);
    return 0;
}

void AdvanceStepCounters(GameSession& game) {
    RaceRecord& race = *CurrentRace;
    race.step += 1;
    game.stepCount += 1;
    for (int32_t& c : game.countdowns)
        if (c > 0) c -= 1;
    if ((race.step & 127) == 0) SortRacePositions(race);
}

uint32_t SessionRaceStep() {
    return CurrentRace ? CurrentRace->step : 0;
}

int SessionGameStep(int last, int remaining) {
    GameSession* game = CurrentGame;
    if (!game || !CurrentRace) return 0;
    if (RaceControl.paused) return 0;
    int stop = GameStep(*game, last, remaining);
    if (OutsideReports.afterStep) OutsideReports.afterStep();
    if (!CurrentRace) return stop;
    RaceRecord& race = *CurrentRace;
    if (race.resultCount && (race.step & 255) == 0 && RaceOnline() && RaceIsHost())
        CheckFinishTimeout(race);
    return stop;
}

void SessionNetFrameDone() {
    if (!CurrentGame) return;
    RunSessionLogic(*CurrentGame);
    RaceRecord* race = CurrentRace;
    if (race) StepFastestLap(*race);
    if (race && race->resultsAnnounceStep && int32_t(RaceNetStep() - race->resultsAnnounceStep) > 0)
        AnnounceResults(*race);
}

void TogglePause() {
    RaceControl.paused ^= 1;
}

void LeavePause() {
    if (RaceControl.paused) TogglePause();
}

ReplayRange (*MultiplayerReplayRange)() = nullptr;

ReplayRange PlayingReplayRange() {
    if (GameMode == GameReplay) return {SprFirstStep(), SprLength()};
    if (RaceView.multiplayerReplayPlayback && MultiplayerReplayRange)
        return MultiplayerReplayRange();
    return {};
}

int SeekReplay(uint32_t target, bool pauseAfter) {
    GameSession* game = CurrentGame;
    if (!game || !CurrentRace || (GameMode != GameReplay && !RaceView.multiplayerReplayPlayback))
        return 9;
    const ReplayRange range = PlayingReplayRange();
    target = std::clamp(target, range.first, range.first + range.length);
    uint32_t step = CurrentRace->step;
    if (target == step) {
        if ((RaceControl.paused != 0) != pauseAfter) TogglePause();
        return 1;
    }
    if (game->replayEnded && target > step) return 11;
    game->seekActive = 1;
    game->pauseAfterSeek = pauseAfter ? 1 : 0;
    game->seekTarget = target;
    RaceView.replaySeeking = 1;
    if (target > step) {
        if (target - step > 100) PushWaitOverlay(*game);
        LeavePause();
    } else {
        LeavePause();
        RestartReplay(*game);
        if (game->seekTarget > 100) PushWaitOverlay(*game);
    }
    return 0;
}

int ReplayRaceSoFar(GameSession& game) {
    if (!game.alive || !CurrentRace) return 0;
    if (GameMode == GameReplay || RaceView.multiplayerReplayPlayback) {
        game.restartReplay = 1;
        return 1;
    }
    RaceRecord& race = *CurrentRace;
    if (RaceOnline() || !SprRecording() || game.stepCount <= 500) return 0;
    if (!StopSprRecording(race)) return 0;
    char name[96];
    SprSaveName(race, name, sizeof name);
    if (!StoreSprFile(name, false)) return 0;
    LogPrintf("Replay : the race so far as %s", CurrentReplay.name);
    if (!PlaySavedSpr(game)) EndGame();
    return 1;
}

bool PlayAfterLessonReplay(GameSession& game) {
    RaceRecord* race = CurrentRace;
    if (!game.alive || !race || !SprRecording() || !StopSprRecording(*race)) return false;
    BoundedCopy(game.lessonReplay, SprTempName, sizeof game.lessonReplay);
    LogLine("Replay : the lesson's replay");
    LeavePause();
    if (OpenSprFile(SprTempName) != 0 || !PlayOpenReplay(game)) {
        EndGame();
        return false;
    }
    return true;
}

void MultiplayerReplayEnded(GameSession& game) {
    game.replayEnded = 1;
    game.restartReplay = 1;
}

bool TestDriveReplay(GameSession& game) {
    RaceRecord* race = CurrentRace;
    if (!game.alive || !race || GameMode != GameReplay || !FindLocalPlayer(*race)) return false;
    game.testDrive = 1;
    LogLine("Replay : test drive");
    QueueRaceControl(1, 0, 0, false);
    return true;
}

void CancelReplayRecording() {
    CancelSprRecording();
    if (CurrentGame && !RaceOnline() && Config.sprAutoSave != 0)
        UiInfoLineFor("Not recording", ColourInfo, 8000);
}

Car* GameOwnCar() {
    return CurrentGame ? CurrentGame->ownCar : nullptr;
}

Car* GameViewedCar() {
    return CurrentGame ? CurrentGame->viewedCar : nullptr;
}

bool IsLocalDriverCar(const Car* car) {
    RaceRecord* race = CurrentRace;
    if (!race || !car) return false;
    int slot = FindSlotOfCar(*race, car);
    return slot >= 0 && race->slots[slot].info.type == PlayerLocalDriver;
}

const char* SessionName() {
    if (CurrentRace && CurrentRace->lengthCode == 0) return UiTexts[TX_3a_smlpract];
    if (RaceControl.kind == SessionQualifying) return UiTexts[TX_3a_smlqulng];
    return UiTexts[TX_3a_sml_race];
}
