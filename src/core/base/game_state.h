#pragma once
// The running game as the layers beneath the race session see it: what runs
// now, and the race display's flags that the toolkit and the program read. The
// race session writes them.

// The global game state.
enum GameModeValue : int { GameNone = 1, GameLive = 2, GameReplay = 3 };

struct GameSession;

// Session lifetime: set when a game or replay starts; ResetGameState clears
// them when it ends.
extern GameModeValue GameMode;
extern GameSession* CurrentGame; ///< the running game; null while no game runs

// Flags of the race display and the replay that the toolkit and the program
// read. Session lifetime: cleared whole by ResetGameState.
struct RaceViewFlags {
    bool noCarInView =
        false; ///< no car is viewed: the frame limiter treats the frame as a menu frame
    bool infoLineShown = false;        ///< the race display draws its information line
    bool raisedCaption = false;        ///< the caption is drawn raised
    int multiplayerReplayPlayback = 0; ///< a multiplayer replay plays
    int infoView = 0;                  ///< 0 off, 1..4
    int infoInterfaceShown = 0;        ///< the race display's interface is shown
    int infoSubState = 0;
    int inCarSetupSelection = 0; ///< selected item of the in-car setup panel, 0 none
    int replaySeeking = 0;       ///< a replay is being wound: no message lines are added
    int raceDisplayMode = 0;     ///< no message lines are added in mode 2
    int viewMode = 0;            ///< camera: 0 follow, 1 heli, 2 cam, 3 driver, 4 custom
};
extern RaceViewFlags RaceView;

// Clears the session records above: no game, no game object, all flags off.
void ResetGameState();

// Program lifetime: real time multiplies by it in the main loop; 1.0 at start.
extern float TimeScale;

// Program lifetime: network debug message lines are shown (the command line
// and a key set it).
extern int NetworkDebug;
