#pragma once
// How the program was started and what it was handed: the start mode and its
// options, the kind and name of a handed-over file, and the path templates of
// multiplayer replays and layouts. The command line in the program layer fills
// them; every layer may read them.
//
// Program lifetime: set once while the command line is parsed, before the
// subsystems start.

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
    // The command line named a track (/track=): a normal start shows it from
    // its start grid until the race screens take the track over.
    bool viewTrack = false;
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

// The replay last selected in the replay list or opened for playback; the
// list selects it again when it opens. Program lifetime: kept until
// ResetCurrentReplay.
struct CurrentReplayChoice {
    int kind = 0;       ///< 0 single-player, 1 multiplayer
    char name[64] = {}; ///< without folder and extension
};
extern CurrentReplayChoice CurrentReplay;
void SetCurrentReplay(int kind, const char* name);
void ResetCurrentReplay();
