#pragma once
// The game session: the one running game, from StartGame until the first
// game frame that finds it no longer alive. The screen that hosts it calls
// GameFrame once per main-loop frame; the frame runs the network session's
// part, which runs the 10 ms race steps (GameStep) up to the game clock and
// the session logic once per net frame, and then draws through the
// services of the layers above.
//
// The race data (players, cars, results, the step clock) live in the race
// record (race_record.h); the session holds the physics set and the
// physics' view of the track, the own and viewed cars and the player's
// inputs around them.

#include "core/base/game_state.h"
#include "core/base/host_rules.h"
#include "core/base/player_input.h"
#include "vehicle/physics_set.h"

#include <cstdint>
#include <memory>

struct Car;
struct CarInfo;
struct RaceRecord;
class WorldPhysicsTrack;

enum SessionKindValue : int { SessionNone = 0, SessionRace = 1, SessionQualifying = 2 };

// Requests a key or a menu leaves for the session (IssuePendingRequest).
enum GameRequest : int {
    RequestNone = 0,
    RequestJoin = 1,
    RequestPits = 2,
    RequestSpectate = 3,
    RequestRestartRace = 4,
    RequestQualifying = 5,
    RequestEnd = 6,
};

// Race actions a vote decides: END, RESTART, QUALIFY.
enum RaceActionValue : uint8_t {
    ActionNone = 0,
    ActionEnd = 1,
    ActionRestart = 2,
    ActionQualify = 3
};

// The race control around the race record: the session kind, the pause, the
// requests and the voted action. Session lifetime: ResetRaceControl clears it
// whole (at start-up and when a game ends); the kind is set by whoever starts
// a race and by the votes.
struct RaceControlState {
    int kind = SessionNone;       ///< SessionKindValue
    int paused = 0;               ///< no race steps while set
    int pendingRequest = 0;       ///< GameRequest kept while a guest connects
    uint32_t lastRequestTime = 0; ///< game clock of the last request from a key
    uint8_t action = ActionNone;  ///< the voted race action
    int32_t actionCountdown = 0;  ///< steps until it takes effect
    uint8_t qualifyingHeld = 0;   ///< the grid follows the qualifying results
    // A car moved off before the lights went green: no one joins or rejoins
    // the race ("FALSE START") until they do. Cleared by the green light and
    // at each race start.
    uint8_t falseStart = 0;
    // Result rows of the current qualifying sent to the master server (a bit
    // per row); cleared when a qualifying session starts.
    uint32_t qualifyingRowsSent = 0;
};

extern RaceControlState RaceControl;

void ResetRaceControl();

struct GameSession {
    void* owner = nullptr; ///< the hosting screen, opaque here
    int32_t alive = 1;     ///< 0 asks the next frame to close the game
    Car* ownCar = nullptr; ///< the car the local user drives, null when spectating
    Car* viewedCar = nullptr;
    uint8_t introDemo = 0, replayViewer = 0, replayView = 0;
    uint8_t inputAllowed = 0; ///< no dialog over the game and no modifier key held
    uint8_t replayEnded = 0;
    uint8_t restartReplay = 0; ///< the replay plays again from the next frame
    // The replay's race is driven from its grid: the replay menu's "Test
    // drive" asked for the restart that turns the replay into a live race.
    uint8_t testDrive = 0;
    // Seeking a replay step: the frames run the steps up to the target, a
    // seek backwards first restarts the replay.
    uint8_t seekActive = 0;
    uint8_t pauseAfterSeek = 0;
    uint8_t waitOverlay = 0; ///< the wait overlay is up over the game
    uint8_t logoFreed = 0;   ///< the menus' logo was let go at the start, loaded again at exit
    uint8_t seekViewedId = 0;
    uint32_t seekTarget = 0;
    // The replay a lesson's end saved and plays in this game; its file
    // "data\spr\<name>.spr" is deleted when the game ends. Empty: none.
    char lessonReplay[32] = {};
    PlayerInputState input;     ///< the local driver's inputs between steps
    uint32_t stepCount = 0;     ///< steps run since the race start
    int32_t countdowns[2] = {}; ///< step countdowns of the race display's timed notices
    uint8_t raceFlags[4] = {};  ///< set to 1 at every race start
    uint32_t frameTimes[16] = {};
    float frameRate = 0; ///< frames per second over the last 16 frames
    PhysicsSet physics;  ///< the active set while the game runs
    std::unique_ptr<WorldPhysicsTrack> track;
    PhysicsCar* sceneCars[32] = {}; ///< the slots' cars in slot order, for the world step

    GameSession();
    ~GameSession();
};

// What the game session asks of the screens, the drawing and the devices
// above it. Program lifetime: filled at start-up (core/program/services.cpp);
// a null entry does nothing.
struct GameSessionServices {
    // The game's screen mode goes on top of the hosting screen, and comes off
    // again at the exit.
    void (*enterGameScreen)(GameSession& game) = nullptr;
    void (*leaveGameScreen)(GameSession& game) = nullptr;
    // A menu screen mode is on top of the game.
    bool (*menuOnTop)() = nullptr;
    // A dialog or a child screen is open over the game.
    bool (*dialogOpen)() = nullptr;
    // Reads the controllers once per frame.
    void (*pollControllers)() = nullptr;
    // The frame's race view (after the steps); seconds of game time.
    void (*drawFrame)(GameSession& game, float seconds) = nullptr;
    // The cars are about to go: the cameras let go of them.
    void (*releaseCars)() = nullptr;
    // The real clock in ms (the main loop's), to leave the time the cars took
    // to load out of the race.
    uint32_t (*realTimeMs)() = nullptr;
    // The wait overlay's screen mode over the game, and off again.
    void (*pushWaitOverlay)() = nullptr;
    void (*popWaitOverlay)() = nullptr;
    // Ends the program with the exit code (the replay check mode's result;
    // the first code given wins).
    void (*exitWithCode)(int code) = nullptr;
    // The cars' smoke moves one step (before the physics step); the smoke and
    // the tyre marks are cleared when a race starts.
    void (*stepEffects)() = nullptr;
    void (*clearEffects)() = nullptr;
    // The local driver's chosen car, setup and colours as a car info; false
    // when the car cannot be had.
    bool (*chosenCarInfo)(CarInfo& out) = nullptr;
    // The track's people and crowds take their figures when a race starts
    // and give them up when the game ends.
    void (*buildSceneryFigures)() = nullptr;
    void (*releaseSceneryFigures)() = nullptr;
    // Interface beeps (2 results final, 3 and 4 penalties) and the race
    // jingles (effect voices 5 and 6) of results and finishes.
    void (*beep)(int sound) = nullptr;
    void (*effectVoice)(int voice) = nullptr;
    // The menus' logo is not drawn during a game: let go at the start (true
    // when it was loaded) and loaded again at the exit.
    bool (*freeMenuLogo)() = nullptr;
    void (*loadMenuLogo)() = nullptr;
    // The game's last frame begins with the menus' background.
    void (*beginMenuFrame)() = nullptr;
    // The wheel's force effects are updated once as the game ends, so that
    // no force the race set stays on the wheel.
    void (*updateForceEffects)() = nullptr;
};
extern GameSessionServices GameServices;

// Starts the game over the loaded world with the current race record: kind 0
// a game, 1 the intro's demo, 2 the replay viewer; restore when a game in
// progress is joined. Null when there is no world or race record.
GameSession* StartGame(void* owner, int kind, int restore);
void GameFrame(GameSession& game);
// One 10 ms race step (see SessionGame in the network session). Returns 1
// when no further step may run this frame.
int GameStep(GameSession& game, int last, int remaining);
// The race step counter up by one, the session's with it; the race order is
// sorted every 128 steps.
void AdvanceStepCounters(GameSession& game);
// The cars of the race record loaded and the race (re)started.
void SetUpGameCars(GameSession& game, int restore, uint32_t loadStart);
// SessionKind 0, GameMode 1, alive 0: the next frame closes the game.
void EndGame();
// The clean-up of a game that is no longer alive, in its fixed order.
void ExitGame(GameSession& game);

// The network session's game hooks: the race step counter, one step (with
// the pause), the session logic after each net frame.
uint32_t SessionRaceStep();
int SessionGameStep(int last, int remaining);
void SessionNetFrameDone();

// Replay control. SeekReplay answers 9 without a game, 1 when the replay is
// at the target already (the pause set as asked), 11 for a target beyond the
// end of a replay that has ended, 0 when the seek started; a target more
// than 100 steps ahead puts the wait overlay up while the steps run.
int SeekReplay(uint32_t target, bool pauseAfter);
// Ends a running seek where the replay has come to (paused again when the
// seek asked for it).
void EndSeek(GameSession& game);
void TogglePause();
void LeavePause();

// Key 1 and the Escape Menu's "Replay": a replay starts again from its
// beginning; a live offline race that has run more than 500 steps while
// recording is stored under its automatic name (the current replay) and
// plays in this game at once, from its start. 0 when there is nothing to
// replay (the caller says "Not recording"), else 1.
int ReplayRaceSoFar(GameSession& game);
// A lesson that ended after its start: its recording is stopped and saved
// under the temporary replay name, kept as the game's lesson replay, and
// played in this game at once. False (the game ends) when nothing was
// recorded or the replay cannot be played.
bool PlayAfterLessonReplay(GameSession& game);
// The records of a multiplayer replay ran out: like a single-player replay's
// end, the steps stop and the replay plays again from the next frame.
void MultiplayerReplayEnded(GameSession& game);
// The replay menu's "Test drive": the replay's race restarts as a live race,
// the replay's driver at the local user's wheel and its computer drivers
// driving themselves. The restart goes through the race control packet as a
// restart vote does. False (nothing asked) when the replay has no real
// driver.
bool TestDriveReplay(GameSession& game);
// A change that a replay could not play back (the controls, the race
// length, the layout, a driver leaving for the spectators) ends the
// single-player recording: the race goes on unrecorded, and an offline game
// that records replays says "Not recording".
void CancelReplayRecording();
Car* GameOwnCar();
Car* GameViewedCar();
bool IsLocalDriverCar(const Car* car);
// "practice session", "qualifying" or "race".
const char* SessionName();
