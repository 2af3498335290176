// The race view: the site the command line named (/track=), loaded with its
// world meshes, and a single-player race on it with the race settings of the
// command line (/laps=, /qual=, /wind=); it stands in for the race setup
// screen until that exists. The player's car (the "Car" setting, else the
// first car of the table, with the driver's chosen setup and colours)
// starts on the grid, or in the pit lane for
// practice and qualifying; the game session runs the race and this screen
// draws it with the race camera, every car of the race in it. Escape opens
// the Escape Menu over the race, whose "end race" ends it; once the game has
// closed, the results are logged and the view closes.
//
// The same view plays a single-player replay (handed over, "/spr NAME", or
// the replay check mode "/hlvc=NAME", which runs it without graphics and
// ends the program with the check's exit code). A replay loops until Escape.

#include "screens/screens.h"

#include "screens/race_display.h"

#include "core/base/car_table.h"
#include "core/base/config.h"
#include "core/base/frame_timing.h"
#include "core/base/input.h"
#include "core/base/log.h"
#include "core/base/start_mode.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "external/telvex_buttons.h"
#include "net/mpr_replay.h"
#include "net/mpr_session.h"
#include "net/net.h"
#include "presentation/car_draw.h"
#include "presentation/chosen_setup.h"
#include "presentation/gauges.h"
#include "presentation/race_camera.h"
#include "race/game_session.h"
#include "race/pit_panels.h"
#include "race/race.h"
#include "race/race_record.h"
#include "race/session_logic.h"
#include "race/spr_replay.h"
#include "render/frame.h"
#include "render/view.h"
#include "screens/car_overlays.h"
#include "screens/game_keys.h"
#include "screens/garage.h"
#include "screens/race_frame.h"
#include "screens/race_front.h"
#include "screens/race_view_local.h"
#include "sound/car/car_sound.h"
#include "sound/car_mixer.h"
#include "ui/ui.h"
#include "vehicle/car.h"
#include "world/draw/world_draw.h"
#include "world/track_world.h"

#include <cstring>
#include <strings.h>

namespace {

struct RaceViewScreen {
    Screen screen;
    TrackWorld* world = nullptr;
    bool loaded = false;
    bool replay = false;      ///< plays the open single-player replay
    bool demo = false;        ///< the replay is the intro's demonstration
    bool multiplayer = false; ///< the replay is the open multiplayer one
    bool borrowed = false;    ///< the world and the race are the race setup's: they stay
    bool keptWorld = false;   ///< the world is the front end's loaded one: it stays
    int drawnMode = -1;       ///< the view mode the camera was last set up for
    bool (*setUp)(TrackWorld* w) = nullptr; ///< the race of its opener (a lesson), else null
    bool skinsAsked = false;                ///< the replay waits for the replay skin screen
};
RaceViewScreen view; // lives while the screen is open

// The driver's chosen setup and colour files, when named and readable, in
// place of the car's first built-in ones.
void ApplyChosenFiles(CarInfo& info, const char* code) {
    CarSetup setup;
    if (LoadCarSetupFile(setup, code) == 0 && Config.setupIndex == -1) info.setup = setup;
    ColourConfig colours;
    if (LoadCarColoursFile(colours, code) == 0 && Config.coloursIndex == -1)
        std::memcpy(info.colour, &colours, sizeof info.colour);
}

// The single-player race of the command line's settings, with the player's
// car; false when the car cannot be chosen.
bool SetUpRace(TrackWorld* w) {
    RaceRecord& race = *InitRace();
    BoundedCopy(race.trackName, w->longName, sizeof race.trackName);
    race.qualifyingMinutes = uint8_t(QualifyingMinutes());
    race.wind = uint8_t(RaceWind());
    SetRaceLength(race, RaceLengthCode());
    PlayerInfo info;
    FillLocalPlayerInfo(info, nullptr);
    info.id = 1;
    int slot = NewPlayerSlot(race, info);
    const char* name =
        CarIndex(Config.selectedCar) >= 0 ? Config.selectedCar : CarNameTable[0].fullName;
    if (slot < 0 || !ApplyCarChoice(race.slots[slot].carInfo, name)) {
        LogPrintf("race view: car %s not loaded", name);
        return false;
    }
    ApplyChosenFiles(race.slots[slot].carInfo, CarShortName(name));
    bool qualifying = race.qualifyingMinutes > 0 && race.lengthCode > 0 && w->routeInfo;
    RaceControl.kind = qualifying ? SessionQualifying : SessionRace;
    LogPrintf("race view: %s, length code %d, qualifying %d min, wind %d, car %s", w->longName,
              race.lengthCode, race.qualifyingMinutes, race.wind, name);
    return true;
}

// The replay's race from the open file; a check code, 0 when it plays.
int SetUpReplay(TrackWorld* w) {
    if (view.multiplayer) {
        InitRace();
        int code = ReadSessionMprState();
        if (!code)
            LogPrintf("replay view: multiplayer, %s, %d players, %u frames",
                      SessionMprHead().trackName, CurrentRace->playerCount,
                      SessionMprHead().length);
        return code ? CheckNoFile : 0;
    }
    RaceRecord& race = *InitRace();
    int code = LoadSprPlayers(race, StartPositionCount(w));
    if (code) return code;
    GameMode = GameReplay;
    LogPrintf("replay view: %s, %d players, %u steps", race.trackName, race.playerCount,
              SprLength());
    return 0;
}

// A replay that names skins missing here asks whether to fetch them first
// (not the intro's demonstration, nor without graphics): true while that
// screen is open over the view.
bool AskForReplaySkins(Screen* screen) {
    if (view.demo || !StartMode.graphics || StartMode.mode == kStartReplayCheck) return false;
    if (LoadMissingSkins() == 0 || Config.replaySkins == 0) return false;
    Screen* child = CreateReplaySkinScreen(screen);
    if (!child) return false;
    SetScreenChild(screen, child);
    // No game runs until the replay starts: fetched skins are installed at once.
    GameMode = GameNone;
    view.skinsAsked = true;
    return true;
}

// In the replay check mode a replay that cannot play ends the program.
void ReplayFailed(int code) {
    if (StartMode.mode == kStartReplayCheck && GameServices.exitWithCode)
        GameServices.exitWithCode(code);
}

void LogResults() {
    const RaceRecord* race = CurrentRace;
    if (!race) return;
    for (int r = 0; r < race->resultCount; ++r) {
        const RaceResult& row = race->results[r];
        char name[25];
        BoundedCopy(name, row.name, sizeof name);
        LogPrintf("race view: result %d: %s, %.4s, %d laps, %u.%02u s, best %u.%02u s", r + 1, name,
                  row.car, row.laps, row.totalTime / 100, row.totalTime % 100, row.bestLap / 100,
                  row.bestLap % 100);
    }
}

void Close() {
    ResetSoundListener();
    if (CurrentGame) {
        EndGame();
        GameFrame(*CurrentGame); // closes and frees the game
    }
    LogResults();
    if (!view.borrowed) FreeRace(CurrentRace);
    if (view.replay && !view.multiplayer) CloseSprFile();
    if (view.multiplayer) CloseSessionMpr();
    view.replay = view.demo = view.multiplayer = view.skinsAsked = false;
    view.setUp = nullptr;
    if (view.world && !view.borrowed && !view.keptWorld) DeleteWorld(view.world);
    view.world = nullptr;
    view.borrowed = view.keptWorld = false;
    view.loaded = false;
    ScreenModePop();
}

Screen* RaceViewFrame(Screen* screen) {
    // Once the game has gone the menus are idle and would draw only every
    // few seconds: the view's close and the screen beneath, whose frame is no
    // longer begun by the scene, come at once.
    if (!screen->alive) {
        Close();
        ScreenAnimating = true;
        return nullptr;
    }
    RunScreenChild(screen);
    // The race goes on behind a dialog (the chat line, a message box) and
    // without drawing (no graphics, as in the replay check, or a window of
    // no size); only the view's own label waits for them.
    const bool childOpen = screen->child != nullptr;
    ScreenPoll(screen);
    TrackWorld* w = view.world;
    if (!w || w->failed) {
        if (view.replay) ReplayFailed(CheckNoTrack);
        CloseScreen(screen);
        return screen;
    }
    if (!view.loaded) {
        if (LoadTrackWorldStep(w)) {
            view.loaded = !w->failed && w->stage == 0;
            if (view.loaded) {
                LogLine("race view: loaded");
                bool started;
                if (view.replay) {
                    int code = SetUpReplay(w);
                    // The replay starts once its missing skins were asked for.
                    if (!code && AskForReplaySkins(screen)) return screen;
                    started = !code && StartGame(screen, view.demo ? 1 : 2, 0);
                    if (!started) ReplayFailed(code ? code : CheckNoFile);
                } else {
                    started =
                        (view.setUp ? view.setUp(w) : SetUpRace(w)) && StartGame(screen, 0, 0);
                }
                if (!started) {
                    CloseScreen(screen);
                } else {
                    ResetRaceDisplay();
                    ResetCarSoundStates();
                    InitSoundDelayLines();
                }
            }
        }
        if (!view.loaded) {
            if (childOpen || Frame.skip) return screen;
            ButtonAdd(nullptr, -0.5f, -0.05f, 0.5f, 0.05f, 0, w->label, 0, 2, PanelLabelCentre,
                      &InterfaceColours.bigText, nullptr);
            return screen;
        }
    }
    if (view.skinsAsked) {
        if (childOpen) return screen;
        view.skinsAsked = false;
        GameMode = GameReplay;
        if (!StartGame(screen, 2, 0)) {
            CloseScreen(screen);
            return screen;
        }
        ResetRaceDisplay();
        ResetCarSoundStates();
        InitSoundDelayLines();
    }
    // After a device reset the loader's mesh stage builds the meshes again;
    // meanwhile the objects draw by themselves.
    if (w->stage == 16) LoadTrackWorldStep(w);
    if (CurrentGame)
        GameFrame(*CurrentGame);
    else
        CloseScreen(screen); // the race has ended
    if (!CurrentGame) ScreenAnimating = true;
    // The player's own pits packet came back: his garage opens over the race,
    // which goes on behind it.
    if (CurrentGame && !view.replay && !screen->child && TakeOwnPitsRequest())
        if (Screen* garage = CreateGarageScreen(screen, 0)) SetScreenChild(screen, garage);
    // The outside programs' buttons over the race.
    if (!screen->child && !Frame.skip && (TelvexButtonSummary() & 1))
        DrawTelvexButtons(screen, true);
    return screen;
}

// Every key goes to the running game's key table; Escape there opens the
// Escape Menu (a replay ends at once, a lesson asks for its end). While the track loads, Escape
// closes the view; Enter, Q and X, driving keys later, do nothing.
void RaceViewKey(Screen* screen, int key) {
    if (CurrentGame) {
        GameKey(*CurrentGame, key);
        return;
    }
    if (key == 13 || key == 'Q' || key == 'X') return;
    ScreenDefaultKey(screen, key);
}

// A drag of the replay bar takes every mouse event until it ends; the
// buttons come next; a left press elsewhere may grab the bar.
int RaceViewMouse(Screen* screen, MouseEvent* event) {
    if (RaceDisplay.dragging) {
        ReplayBarRelease(Input.mouseScreenX, event->press == 2 || event->rightHeld,
                         event->leftHeld != 0);
        return 1;
    }
    if (ScreenDefaultMouse(screen, event)) return 1;
    if ((event->press & 3) == 1) RaceDisplay.mapClick = true;
    if (view.replay && event->press == 1)
        return ReplayBarGrab(Input.mouseScreenX, Input.mouseScreenY) ? 1 : 0;
    return 0;
}

} // namespace

namespace {

// The front end keeps at most one world loaded (the intro loads the chosen
// track behind its logo): the view takes it when it is the site asked for
// and loaded, set to the configuration asked for; any other goes first.
TrackWorld* TakeFrontWorld(const char* longName, int config, int reversed, int scheme) {
    TrackWorld* w = CurrentWorld;
    if (!w) return nullptr;
    if (w->failed || w->stage != 0 || strcasecmp(w->longName, longName) != 0) {
        UnloadTrack();
        return nullptr;
    }
    SelectTrackConfig(w, config, reversed);
    SelectLightScheme(w, scheme);
    LogPrintf("race view: %s is loaded", w->longName);
    return w;
}

Screen* OpenView(Screen* parent, const char* longName, int config, int reversed, int scheme) {
    TrackWorld* w = TakeFrontWorld(longName, config, reversed, scheme);
    view.keptWorld = w != nullptr;
    int site = FindTrackSite(longName);
    if (!w) {
        w = NewWorld();
        if (site < 0 ||
            !OpenTrackWorld(w, longName, TrackSites[site].code, 1, 1, config, reversed, scheme)) {
            DeleteWorld(w);
            return nullptr;
        }
    }
    view.world = w;
    view.loaded = false;
    // The frame is begun by the scene (it clears with the sky).
    ScreenModePush(2);
    InitScreen(&view.screen, parent, RaceViewFrame, RaceViewKey, RaceViewMouse, nullptr, 1);
    ShowScreen(&view.screen);
    return &view.screen;
}

} // namespace

Screen* OpenRaceView(Screen* parent) {
    if (view.world) return nullptr;
    view.replay = view.demo = false;
    view.setUp = nullptr;
    return OpenView(parent, SelectedTrack.mapName, SelectedTrack.config, SelectedTrack.flip,
                    SelectedTrack.lighting);
}

Screen* OpenRaceViewFor(Screen* parent, const char* longName, int config,
                        bool (*setUp)(TrackWorld* w)) {
    if (view.world) return nullptr;
    view.replay = view.demo = false;
    view.setUp = setUp;
    Screen* screen = OpenView(parent, longName, config, 0, 0);
    if (!screen) view.setUp = nullptr;
    return screen;
}

namespace {

// A replay whose track cannot be opened: "Could not open file : <track>".
void ReplayTrackMissing(const char* trackName) {
    char text[96];
    std::snprintf(text, sizeof text, "%s %s", UiTexts[TX_3a_cnocolon], trackName);
    UiMessageError(text);
}

} // namespace

Screen* OpenReplayView(Screen* parent, const char* name, bool demo) {
    if (view.world) return nullptr;
    int code = OpenSprFile(name);
    if (code) {
        ReplayFailed(code);
        return nullptr;
    }
    const SprHead& h = OpenSprHead();
    view.replay = true;
    view.demo = demo;
    Screen* screen = OpenView(parent, h.trackName, h.configuration, h.reversed, h.lightScheme);
    if (!screen) {
        ReplayTrackMissing(h.trackName);
        CloseSprFile();
        view.replay = view.demo = false;
        ReplayFailed(CheckNoTrack);
    }
    return screen;
}

Screen* OpenMprReplayView(Screen* parent, const char* name) {
    if (view.world) return nullptr;
    if (OpenSessionMpr(name) != 0) return nullptr;
    const MprHead& h = SessionMprHead();
    view.replay = view.multiplayer = true;
    view.demo = false;
    view.setUp = nullptr;
    Screen* screen = OpenView(parent, h.trackName, h.configuration, h.reversed, h.lightScheme);
    if (!screen) {
        ReplayTrackMissing(h.trackName);
        CloseSessionMpr();
        view.replay = view.multiplayer = false;
    }
    return screen;
}

Screen* OpenSetupRaceView(Screen* parent, bool restore) {
    if (view.world || !CurrentWorld || !CurrentRace) return nullptr;
    view.replay = view.demo = false;
    view.borrowed = true;
    view.world = CurrentWorld;
    view.loaded = true;
    ScreenModePush(2);
    InitScreen(&view.screen, parent, RaceViewFrame, RaceViewKey, RaceViewMouse, nullptr, 1);
    ShowScreen(&view.screen);
    if (!StartGame(&view.screen, 0, restore ? 1 : 0)) {
        Close();
        view.screen.alive = 0;
        ShowScreen(parent);
        return nullptr;
    }
    ResetRaceDisplay();
    ResetCarSoundStates();
    InitSoundDelayLines();
    return &view.screen;
}

void RaceViewRelease() {
    ShowRaceCursor();
    ResetRaceCamera();
    view.drawnMode = -1;
}

bool MenuModeOnTop() {
    return CurrentScreenMode() <= 1;
}

bool RaceViewDialogOpen() {
    return view.screen.child != nullptr;
}

TrackWorld* RaceViewWorld() {
    return view.world;
}

int& RaceViewDrawnMode() {
    return view.drawnMode;
}

void RaceViewStart(const GameSession& game) {
    RaceViewRelease();
    ResetGameKeys();
    if (game.introDemo) GameKeys.hudLevel = 0;
    // A race starts with the names over the cars, not the connection list;
    // a dedicated host, which draws no cars, keeps to the list.
    if (StartMode.dedicated)
        Config.showNames = 1;
    else if (Config.showNames == 1)
        Config.showNames = 2;
    ResetPanelSelection();
    ResetRaceFrame();
    InitDashGauges();
    ResetCarOverlays();
}

void DrawRaceView(GameSession& game, float seconds) {
    // The garage over the race covers it; the race goes on unseen.
    if (view.screen.child && view.screen.child == GarageScreen()) return;
    DrawRaceFrame(game, seconds);
}
