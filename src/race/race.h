#pragma once
// The race session as the program core and the render engine see it.

// The global game state.
enum GameModeValue { GameNone = 1, GameLive = 2, GameReplay = 3 };
extern int GameMode;

struct GameSession;
// The running game; null while no game runs.
extern GameSession* CurrentGame;

// Multiplies real time in the main loop; 1.0 at start.
extern float TimeScale;
// Snaps a scale within 0.1 of 1 to 1 and shows it while a game runs.
void ShowTimeScale();

// Set by the game frame while a game runs but no car is viewed: the frame
// limiter then treats the frame as a menu frame.
extern bool NoCarInView;
// Set by the race display while it draws its information line.
extern bool InfoLineShown;
// Set by the game frame when the caption is drawn raised.
extern bool RaisedCaption;

// Race settings the command line fills and the host status file reads.
void SetQualifyingMinutes(int minutes); ///< 0..60
int QualifyingMinutes();
void SetRaceLengthCode(int code); ///< 0 practice, 1..190 laps, 191..238 hours
int RaceLengthCode();
void SetRaceWind(int wind); ///< 0..2
// The per-view level-of-detail multiplier that the race frame changes.
void SetViewLodMultiplier(float multiplier);

extern int MultiplayerReplayPlayback; ///< set while a multiplayer replay plays
extern int InfoView;                  ///< 0 off, 1..4
extern int InfoInterfaceShown;        ///< the race display's interface is shown
extern int InfoSubState;
extern int InCarSetupSelection; ///< selected item of the in-car setup panel, 0 none

int InLayoutEditor();
int SessionAcceptsFile();
// Shows the text on the race display's information line, else as a message line.
void InfoLineMessage(const char* text, int colour);
// Starts the head tracker's data when a game runs and tracking is not running.
void StartTrackIR();
// Players in the current race (0 without one).
int RacePlayerCount();

// A key the screens do not use themselves, for the running game.
void ForwardKeyToGame(int key);
// Ends a drag of the replay position bar.
void ReplayBarCancelDrag();
// Set while a replay is being wound to a new position; no message lines are
// added then.
extern int ReplaySeeking;
// The race display mode; no message lines are added in mode 2.
extern int RaceDisplayMode;
// The player id of the connection's race entry, 0 when it has none.
int ConnectionPlayerId(int connection);
