#pragma once
// The front-end screens as start-up and the toolkit see them.

struct Screen;

// Creates the intro screen, the first screen after start-up.
Screen* IntroScreen();
struct GameSession;

// The race view: a single-player race on the site the command line named,
// as a child of parent; null when the site cannot be opened or a view is
// open.
Screen* OpenRaceView(Screen* parent);
// The same view over the single-player replay data\spr\<name>.spr; null when
// it cannot be played (the reason shown; the replay check mode ends).
Screen* OpenReplayView(Screen* parent, const char* name);
// The race view's part of the game session (core/program fills the game
// session's services with them): the cameras let go of the cars when a game
// starts and when its cars go, the screen modes over the game, and the race
// drawn each frame.
void RaceViewRelease();
// A game starts: the cameras let go, the keys' and the frame's state are cleared.
void RaceViewStart();
bool MenuModeOnTop();
bool RaceViewDialogOpen();
void DrawRaceView(GameSession& game, float seconds);
// The entry screen: the root screen once the intro has closed; null before.
Screen* EntryScreen();
// The intro and entry screens gone, as before start-up (program lifetime:
// shut-down ends them; test fixtures too).
void ResetScreens();

// Runs a local script by name (the program fills it at start-up; null: no
// scripts). The entry screen runs "autoexec" when it is created.
extern void (*RunLocalScript)(const char* name);

// Program lifetime: set by an exit request.
extern int EntryExitReason; ///< reason of an exit request, for the entry screen
extern int EntryExitStage;  ///< 1 when the guests of an online host were removed

// Switches the sound output off or on, with a message line.
void ToggleSound();
// The help text screen on a topic; the caller attaches it as its child.
Screen* OpenHelpScreen(Screen* screen, const char* title, const char* topic, int flag);

// 1 while the entry screen is up with nothing open over it.
int CanEnterRaceSetup();
int ReplayListIdle();
void ReloadSetupsList();
