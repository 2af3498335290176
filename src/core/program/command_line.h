#pragma once
// The command line: start modes and their options, parameter files, the file
// hand-over between two running copies of the program, the host status files
// and the exit code.
//
// Options are words of the form "/name=value" ("/host=My race/pass=x"); a
// parameter file (option cfg) holds the same text, one option per line, with
// "//" comment lines. Any other command line names a replay, setup or layout
// file to hand over (OpenFileFromCommandLine).

#include <string>
#include <vector>

enum StartModeValue {
    kStartError = 0,
    kStartNormal = 1,
    kStartHost = 2,
    kStartJoin = 3,
    kStartReplayCheck = 4,
};

enum DedicatedModeValue {
    kDedicatedNo = 0,
    kDedicatedYes = 1,
    kDedicatedNoGraphics = 2,
    kDedicatedInvisible = 3,
};

// How the program was started.
struct StartModeState {
    int mode = kStartNormal;
    int dedicated = kDedicatedNo;
    bool graphics = true;
    char errorText[64] = {}; ///< shown by start-up when mode is kStartError
    int telvexPort = 0;      ///< 0 when none was given
    // Cut names and similar notices, to be shown as error-coloured message lines.
    std::vector<std::string> notices;
};
extern StartModeState StartMode;

enum HandOverKindValue {
    kHandOverNone = 0,
    kHandOverSpr = 1, ///< single-player replay
    kHandOverMpr = 2, ///< multiplayer replay
    kHandOverSetup = 3,
    kHandOverLayout = 4,
};
// The kind of a handed-over file, read by the entry screen.
extern int HandOverKind;
// The handed-over replay's name without extension; also the replay of the
// replay check mode.
extern char HandOverName[64];

// Path templates of multiplayer replays and layouts: "data\mpr\%s.mpr",
// "data\mpr\*.mpr", "data\layout\%s.lyt", "data\layout\%s_*.lyt" until the
// options mprdir and lytdir change them.
struct ReplayPathTemplates {
    char mprFile[64];
    char mprPattern[64];
    char layoutFile[64];
    char layoutPattern[64];
};
extern ReplayPathTemplates PathTemplates;
void SetDefaultPathTemplates();

// Joins the program's arguments with blanks into one command line.
std::string JoinCommandLine(int argc, char** argv);

// Parses the options of a command line that begins with "/" into the settings;
// on an error StartMode.mode is kStartError with the text in errorText.
void ParseCommandLine(const char* text);

// Parses a cars expression ("ALL-RACE+PEK"); false when it is not valid.
bool ParseCarsOption(const char* expression, int& mask);

// Index of text in list, compared without case; -1 when absent.
int FindStringIndex(const char* text, const char* const* list, int count);

// Makes sure "data\<name>" exists and is writable; 0 on success.
int EnsureDataFolder(const char* name);

// Records the process exit code (once; a recorded 0 counts as none) and asks
// the program to end.
void ExitWithCode(int code);
int RecordedExitCode();
