#pragma once
// The front end's way into a race: the chosen track and its one loaded
// world, the race setup screen that puts a race together on it, the track
// selection screen, the race started from the setup and the menu over it.

struct Screen;
struct TrackWorld;

// Sites of the site table with rules of their own: no hot laps on Pellard;
// Kelby's track selection starts on its third configuration.
constexpr int PellardSite = 3;
constexpr int KelbySite = 6;

// An inert label of the front-end screens in the big-text colour.
void FrontLabel(float left, float top, float right, float bottom, const char* text, int type);

// The chosen track ("Map Name", "Config", "Flip", "Lighting") is opened as
// the one world; the frames load it in time slices (StepTrackLoad). Nothing
// while a game runs; 1 when the world opened.
int LoadCurrentTrack();
// Frees the loaded world, if any.
void UnloadTrack();
// One slice of loading while the world loads; a world that failed is freed.
void StepTrackLoad();
// A world is loaded and no longer loading.
bool TrackReady();
// The chosen values applied to the loaded world: another site loads, the
// same site is reconfigured (configuration, direction, light scheme clamped
// to the world's and read back).
void ApplyTrackChoice();

// Program lifetime: 1 while a hot-lapping session is being set up or
// driven; the race setup screen clears it when it closes.
extern int HotLapping;

// The race setup screen ("setup") as a child of parent: single player, or
// hot lapping while HotLapping is set.
Screen* CreateRaceSetupScreen(Screen* parent);
// Opens the race setup over the entry screen when it can be entered
// (CanEnterRaceSetup); the typed command "sp" calls it.
void OpenRaceSetup();
// The race setup screen while it exists, else null.
Screen* RaceSetupScreen();
// The setup screen exists and no game runs (the chat line a command was
// typed in may be open over it): the typed commands below act only then, as
// its buttons would.
bool SetupScreenIdle();
void SetupReadyCommand();  ///< "GO": ready to start
void SetupCancelCommand(); ///< takes back a ready not yet answered by every peer
void SetupJoinCommand();   ///< the player's own place on the grid
void SetupClearCommand();  ///< every grid entry goes

// The track selection screen ("track"); mode 0 applies the choice locally.
Screen* NewTrackScreen(Screen* parent, int mode);

// The race view over the loaded world and the race setup's race record (both
// stay when it closes): the game starts at once; restore: the race is one
// under way that this guest joined. Null when it cannot start.
Screen* OpenSetupRaceView(Screen* parent, bool restore = false);

// The in-race menu ("Escape Menu") over the screen that owns the running
// game; mode 0 a live race.
Screen* CreateRaceMenu(Screen* owner, int mode);
// Esc in a live race (not a replay, an intro demonstration or a lesson)
// opens the menu over the game's screen: true when it did.
bool OpenRaceMenuFromKey();

// Program lifetime: the setup, track selection and race menu records, the
// hot-lapping flag and the next computer-driver name back to their start
// (shut-down and test fixtures; the records' screens are gone by then).
void ResetRaceFront();
void ResetTrackScreen(); ///< the track selection's record alone
// The device freed its textures: the track selection drops its pictures'
// pointers, and loads them again once the device is back.
void ForgetTrackScreenPictures();
void TrackScreenResetImages();
void ResetRaceMenu(); ///< the race menu's record alone
