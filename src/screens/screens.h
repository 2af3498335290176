#pragma once
// The front-end screens as start-up and the toolkit see them.

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct Screen;

// Creates the intro screen, the first screen after start-up.
Screen* IntroScreen();
struct GameSession;

// The race view: a single-player race on the site the command line named,
// as a child of parent; null when the site cannot be opened or a view is
// open.
Screen* OpenRaceView(Screen* parent);
// The same view on a site's configuration (not reversed, light scheme 0)
// with the race that setUp builds once the world is loaded (false: the view
// closes).
struct TrackWorld;
Screen* OpenRaceViewFor(Screen* parent, const char* longName, int config,
                        bool (*setUp)(TrackWorld* w));
// The same view over the single-player replay data\spr\<name>.spr; null when
// it cannot be played (the reason shown; the replay check mode ends). As the
// intro's demonstration (demo) the replay runs as a game of the intro kind:
// letterboxed, Esc or Space end it, the pointer left alone.
Screen* OpenReplayView(Screen* parent, const char* name, bool demo = false);
// The same view over the multiplayer replay data\mpr\<name>.mpr: the
// recorded race plays as this peer saw it, watched from outside; null when
// it cannot be played (the reason shown).
Screen* OpenMprReplayView(Screen* parent, const char* name);
// The race view's part of the game session (core/program fills the game
// session's services with them): the cameras let go of the cars when a game
// starts and when its cars go, the screen modes over the game, and the race
// drawn each frame.
void RaceViewRelease();
// A game starts: the cameras let go, the keys' and the frame's state are
// cleared; the HUD shows, except in the intro demonstration, which runs
// without it.
void RaceViewStart(const GameSession& game);
bool MenuModeOnTop();
bool RaceViewDialogOpen();
void DrawRaceView(GameSession& game, float seconds);
// The entry screen: the root screen once the intro has closed; null before.
Screen* EntryScreen();
// The join screen ("multi"): its form names the host; startNow joins the
// host the settings name at once (a start to join, the mp command).
Screen* CreateJoinScreen(Screen* parent, bool startNow);
// The join screen for a host chosen in the list of hosts: its address, name
// and port fill the form, and the join finds it by its name.
Screen* CreateJoinScreenForHost(Screen* parent, const char* address, const char* name,
                                const char* port);
// The join screen finding a user through the master server, offering to join
// the host where the user is.
Screen* CreateJoinScreenForUser(Screen* parent, const char* user);
// The List of Hosts screen: the master server's hosts, probed and listed;
// a click on a name joins that host.
Screen* CreateHostListScreen(Screen* parent);
// The update screen the List of Hosts opens when the master announces an
// update (net/auto_update.h holds what it shows).
Screen* CreateUpdateScreen(Screen* parent);
// Over a screen a join screen closed on: the reason a cancelled join gives.
void ShowJoinFailure(Screen* screen);
// The multiplayer menu ("multi"): the road to the join screen; the race
// setup of an online session opens under it. A start to join goes straight
// on to the join screen.
Screen* CreateMultiplayerScreen(Screen* parent);
// The network opened as a host and the session online as its host; false
// (the reason shown) when the sockets could not be opened.
bool StartHosting();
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
// The help text screen on a topic; the caller attaches it as its child. mode
// 0 information (an "OK" button), 1 a step of the first-start walk (no
// buttons, keys ignored), 2 a question ("cancel" and "OK").
Screen* OpenHelpScreen(Screen* screen, const char* title, const char* topic, int mode);
// The skins a replay names that are missing here: those found on disk by now
// are loaded and leave the list; returns how many are still missing.
int LoadMissingSkins();
// Asks whether to fetch the missing skins of the list from the skin server,
// then fetches them one by one; closes when done.
Screen* CreateReplaySkinScreen(Screen* parent);
// 0 when a help screen opens, 1 once its "OK" (or Enter) was used; the opener
// reads it after the help screen has closed. Program lifetime.
extern int HelpAnswer;
// Reads up to a backslash followed by the topic and leaves the file after the
// topic's name: 1 found, 0 the file ended. An empty topic matches the first
// backslash.
int FindHelpTopic(std::FILE* file, const char* topic);
// Fills the page with the topic from the current language's help file, else
// its partner language's, else help.txt: 1, 2 or 0 by where it was found, -1
// nowhere (the page stays empty).
struct TextPage;
int LoadHelpTopic(TextPage& page, const char* topic);

// Puts the mouse cursor at the middle of the window (the program fills it at
// start-up; null: the cursor stays).
extern void (*CentreMouseCursor)();

// Saves the settings files when the first-start walk or the controls page is
// done: "cfg.txt", the controllers, their calibration and the function-key
// texts (the program fills it at start-up; null: nothing saved).
extern void (*SaveSettingsFiles)();

// The credits' scroll position in rows after a frame of realMs real
// milliseconds: -20 on the first frame, then 0.0015 rows a millisecond (0.009
// with Shift, none with Ctrl), kept below the 55 rows of the table.
float AdvanceCreditsScroll(float position, bool firstFrame, int realMs, bool ctrl, bool shift);
// The table row on screen line 0..21 at a scroll position; -1 for an empty
// line while the list enters from the bottom.
int CreditsRowOnLine(float position, int line);
// The first-start walk's step (0..4) while it runs, else -2.
int FirstStartStep();

// 1 while the entry screen is up with nothing open over it.
int CanEnterRaceSetup();
int ReplayListIdle();
void ReloadSetupsList();

// The options menu over parent: it opens on the last page ("Options"); an
// opener that wants a page stores it there first. mode is handed on to the
// Controls page (0 from every opener). The caller makes it its child.
Screen* CreateOptionsScreen(Screen* parent, int mode);
// The page open in the options menu, 0 while none is. Program lifetime: the
// menu keeps it, ResetScreens clears it.
extern int OptionsOpenPageNumber;
// The page after (next) or before a page 1..9; over a replay the Driver and
// Controls pages are passed over. 0 for a page outside 1..9.
int OptionsStep(int page, bool next, bool overReplay);
// The colour of labels drawn straight on a screen's background: "Text
// Selected" over the running game, else "Text Unselected".
struct RgbColour4;
const RgbColour4* CurrentPanelStyle();
void ResetOptionsScreen();

// Saver of the option pages (the program fills it at start-up; null:
// nothing saved): "cfg.txt" with the card and interface settings and the
// driver's profile.
extern void (*SaveConfigurationFiles)();

// A placement value typed in the interface editor: false when entered lies
// outside low..high (a value that is no number among them); else the value
// rounded to hundredths into *stored.
bool RoundPlacementValue(float entered, float low, float high, float* stored);

// One step of the "Maximum frame rate" stepper on a minimum frame time in
// ms: more frames a second (more) or fewer. Above 21 ms (below 20 ms for
// fewer) it moves to the nearest entry of the step table in that direction;
// below, 1 ms at a time, kept within 10..100.
int StepFrameTime(int ms, bool more);

// A number plate typed for a computer driver: its first 8 bytes, the rest of
// the 8 cleared.
struct AINameEntry;
void StoreAIPlate(AINameEntry& row, const char* text);

// The name of a key-state code as the key assignments show it (the program
// fills it at start-up; null: the code as a number).
extern void (*KeyName)(int code, char* out, size_t size);
// 1 for the codes a control function may take: the mouse codes 0..5, space,
// the digits, the letters and the arrow and page keys (256..261).
int IsAssignableKey(int code);
// One step of a mouse axis factor on the Controls page: steps 0 and 1 lower
// and raise the X factor, 2 and 3 the Y factor, by 0.1, or by 1 with bit 1 of
// the click's flags; kept within 1..20.
void MouseAxisFactorStep(int flags, int step);

// The attached controllers as the Controls page names them: their count, and
// the first one's name and type (0 unknown, 1 first-person, 2 wheel, 3
// flight, 4 joystick) (the program fills it at start-up; null: none).
extern int (*ControllerSummary)(const char** name, int* type);

// The game controllers as the Controls page reads and calibrates them (the
// program fills it at start-up; a null member: no controllers, nothing done).
// Program lifetime.
struct ControllerPanelHooks {
    // The controllers' button table, AssignableButtonCount bytes, nonzero
    // while down; refreshed every frame.
    const uint8_t* buttons = nullptr;
    // The number of axis records, and one record's kind (0 X .. 5 Rz, 6 and 7
    // the sliders) and last reading (-1000..1000).
    int (*axisCount)() = nullptr;
    void (*axis)(int index, int* kind, int* value) = nullptr;
    // The axis's learned range made symmetric about its reading.
    void (*centreAxis)(int index) = nullptr;
    int (*calibrationLocked)() = nullptr;
    // Sets the lock and saves the calibration file.
    void (*lockCalibration)(int lock) = nullptr;
    // Lock off and every axis's learned range forgotten.
    void (*recalibrate)() = nullptr;
    // Counts the Ctrl and Alt function-key buttons as held, so that a button
    // just assigned sends nothing until it is pressed again.
    void (*holdFunctionKeyButtons)() = nullptr;
    // 1 while the control function's controller button is down.
    int (*buttonPressed)(int function) = nullptr;
    // The force-feedback devices found when the controllers were opened.
    int (*forceDevices)() = nullptr;
};
extern ControllerPanelHooks ControllerPanel;
