#pragma once
// Operations of the program core that start-up and the main loop call and
// whose own code is still to come; each keeps its least behaviour here until
// then.

// Ctrl, Shift or an arrow key held, or Page Up / Page Down pressed: the frame
// is not idle.
bool NavigationKeysHeld();
// Clears the mouse-wheel key states of the last frame.
void ClearWheelKeys();
// Removes every queued window event and dispatches it; each one sets the
// redraw flag. A close request calls RequestQuit.
void PumpWindowMessages();
// The input language changed since the last pump.
bool TakeInputLanguageChange();
void InitIme();

void PollControllerInputs();

// How the program was started (0 command-line error, 1 normal, 2 host, 3 join,
// 4 replay check), the dedicated host mode (0 no, 1 yes, 2 without graphics,
// 3 invisible) and whether anything is drawn.
extern int StartMode;
extern int DedicatedMode;
extern bool GraphicsOn;

// The main window: created once at start-up; its client size in pixels.
bool CreateMainWindow(bool noGraphics);
bool MainWindowExists();
void MainWindowSize(int& width, int& height);
void ClipCursorToWindow();
void ReleaseCursorClip();

// Command line and hand-over.
bool FindOtherInstance();
// 0 when a file named on the command line was handed to the other instance
// or refused: the program then ends.
int OpenFileFromCommandLine(bool otherInstance, const char* commandLine);
bool HandOverPending();
void ParseCommandLine(const char* commandLine);
const char* CommandLineErrorText();
// Creates data\<name> when missing.
bool EnsureDataFolder(const char* name);

// Configuration files.
void LoadConfig();
void SaveConfig();
void CardConfigRead();
void CardConfigWrite();
void ReadInterfaceConfig();
void WriteInterfaceConfig();
void ReadUpdateConfig();
void ProbeGraphicsCaps();

// Player profile, texts and small data files.
void DefaultPlayerProfile();
void DetectLanguageFlag();
const char* PlayerName();
void LoadPlayerProfile(int flag);
void SavePlayerProfile();
void ResetUiTexts();
void WriteEnglishLanguageFile();
const char* LanguageSetting();
void LoadLanguage(const char* name, int flag);
void FreeLanguages();
void SetTranslationCodePage();
void DescribeKeyboardLayout(int flag);
void LoadAINames();
void LoadFKeyMessages();
// UI text by its English text, for messages that start-up shows.
const char* UiText(const char* english);

// Maths tables (built in core/crc_tea.cpp, core/grip_curves.cpp, core/fixed_math.cpp).
void InitCrcTable();
void InitTyreCurves();
void InitTrigTables();

// Car table: the 20 car codes by row, the 13 model codes in load order.
const char* CarCode(int row);
const char* CarModelCode(int index);

// Controllers and head tracking.
bool InitControllers();
bool InitForceFeedback();
void ReleaseControllers();
void LoadControllerConfig();
void SaveControllerConfig();
void DefaultControlAssignments();
void ClearAxisCalibration(int flag);
void SaveCalibration();
// 0 loaded, 2 not initialised.
int HeadTrackerLoad();
void HeadTrackerUnload();
void StartTrackIR();

// Render engine, text and views.
// 0 success, -1 no device, -2 no suitable screen modes.
int DevInit(int flag, int depthSelect, int adapterSelect);
bool CheckWindowedMode();
bool InitGraphics();
void KillGraphics();
bool CreateBuiltinTextures();
void InitMessagePalette();
bool LoadCharacterSet(const char* path);
void FreeCharacterSet();
void ResetScriptFontWeights();
void LoadViews();
void SaveViews();
void SaveCustomView();
void EmptyScreenModeStack();
void InitViewCamera();

struct DisplayModeEntry {
    int width, height, refresh;
    bool bits16;   ///< a 16-bit format
    bool excluded; ///< left out of the choice
};
// The display modes of the adapter the render device uses, and its desktop mode.
int AdapterModeCount();
DisplayModeEntry AdapterMode(int index);
bool AdapterDesktopMode(DisplayModeEntry& mode);
