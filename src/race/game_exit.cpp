// The clean-up of a game that is no longer alive. The order matters: the
// session pointer goes before the cars, the cameras let go of the cars before
// they are freed, the game's screen mode comes off before the closing line,
// and the world keeps nothing of the race afterwards.
#include "race/game_session.h"

#include "core/base/config.h"
#include "core/base/frame_timing.h"
#include "core/base/log.h"
#include "core/base/message_colours.h"
#include "core/base/start_mode.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "platform/files.h"
#include "race/outside_reports.h"
#include "race/race.h"
#include "race/race_hooks.h"
#include "race/race_net.h"
#include "race/race_record.h"
#include "race/race_rules.h"
#include "race/race_start.h"
#include "race/raf_recording.h"
#include "race/spr_replay.h"
#include "vehicle/car.h"
#include "vehicle/physics_track.h"
#include "vehicle/physics_world_track.h"
#include "world/map_squares.h"
#include "world/track_world.h"
#include "world/world.h"

#include <cstdio>
#include <string>

namespace {

void FreeRaceCars(RaceRecord& race) {
    if (GameServices.releaseCars) GameServices.releaseCars();
    for (int i = 0; i < race.playerCount; ++i) {
        RaceEntry& e = race.slots[i];
        e.info.controlFlags &= uint16_t(~PlayerFlagNoCar);
        if (e.car) CloseRafFile(*e.car);
        DestroyCar(e.car);
        e.car = nullptr;
    }
    if (RaceOnline() && RaceNet.clearReadyFlags) RaceNet.clearReadyFlags();
}

// The world as it was before the race: knockable objects back in place, the
// lights idle, no physics over it.
void ClearWorldRace(GameSession& game) {
    ClearActivePhysicsSet();
    CurrentPhysicsScene = PhysicsScene{};
    PhysicsSetInit(game.physics);
    game.track.reset();
    if (TrackWorld* w = CurrentWorld) {
        ClearObjectGrid(w);
        w->startLightState = 4;
        w->startLightElapsed = 0;
    }
}

// A recording ends with the game: written as the temporary replay, and kept
// under its automatic name when the session was not short, the setting asks
// for it and no replay was shown.
void StopReplayRecording(GameSession& game, RaceRecord& race) {
    bool shortSession = race.step < 3000 || game.stepCount < 3000;
    if (RaceNet.stopMultiplayerReplay) RaceNet.stopMultiplayerReplay(shortSession);
    if (!SprRecording()) return;
    bool autoSave = !shortSession && Config.sprAutoSave == 2 && !game.replayView &&
                    !(GameServices.dialogOpen && GameServices.dialogOpen());
    if (!StopSprRecording(race) || !autoSave) return;
    char name[96];
    SprSaveName(race, name, sizeof name);
    StoreSprFile(name, false);
}

} // namespace

void ExitGame(GameSession& game) {
    if (CurrentRace) StopReplayRecording(game, *CurrentRace);
    RaceView.noCarInView = false;
    TimeScale = 1.0f;
    RaceControl.paused = 0;
    bool viewer = game.introDemo || game.replayViewer;
    if (viewer) GameMode = GameNone;
    ResetCarFollowers();
    RaceRecord* race = CurrentRace;
    if (race)
        LogPrintf("Exit : race step %u, race check %08x", race->step, ComputeRaceChecksum(*race));
    if (const Car* own = game.ownCar)
        LogPrintf("Exit : own car %d laps, %.0f m along the path", own->progress.lapsDone,
                  own->progress.pathDistance);
    CurrentGame = nullptr;
    game.ownCar = game.viewedCar = nullptr;
    // The master server learns how far the drivers went (a live race only).
    if (race && !viewer && !game.replayView) ReportAllDistances(*race);
    if (race) FreeRaceCars(*race);
    ReportOutside(OutsideEvent::GameEnded);
    if (viewer) FreeRace(race), race = nullptr;
    if (game.replayView || game.testDrive) CloseSprFile();
    // The lesson's replay was for this game only.
    if (game.lessonReplay[0]) {
        platform::RemoveFile(std::string("data\\spr\\") + game.lessonReplay + ".spr");
        game.lessonReplay[0] = 0;
    }
    if (game.waitOverlay && GameServices.popWaitOverlay) GameServices.popWaitOverlay();
    game.waitOverlay = 0;
    game.seekActive = 0;
    RaceView.replaySeeking = 0;
    InitPointField();
    if (GameServices.leaveGameScreen) GameServices.leaveGameScreen(game);
    if (GameServices.releaseSceneryFigures) GameServices.releaseSceneryFigures();
    if (race && GameServices.menuOnTop && GameServices.menuOnTop()) {
        char text[64];
        std::snprintf(text, sizeof text, UiTexts[TX_3a_thexhase], SessionName());
        UiMessage(text, ColourInfo);
    }
    ClearWorldRace(game);
    if (GameServices.updateForceEffects) GameServices.updateForceEffects();
    // The frame the game ends in shows the menus behind it, not the last
    // race picture.
    if (StartMode.graphics && !Timing.resizeRequest && GameServices.beginMenuFrame) {
        LogLine("Exit : draw background");
        GameServices.beginMenuFrame();
    }
    StopTrackIR();
    if (game.logoFreed) {
        LogLine("Exit : set up logo");
        if (GameServices.loadMenuLogo) GameServices.loadMenuLogo();
        game.logoFreed = 0;
    }
    if (OutsideReports.gameEnded) OutsideReports.gameEnded();
    RemoveRaceHooks();
    ResetRaceControl();
}
