// The intro: the program's first screen. It converts the skins that need a
// compressed copy, shows the logo (fading in over 9 s, 14 s in all, then
// fading out over 3 s) and plays a replay of the chosen site from data\spr as
// a demonstration for up to 37 s, its car sound fading out over the last
// second; then the first-start walk (on a first start with graphics) or the
// entry screen follows. Esc or Space hurries every wait and skips the
// demonstration. Without a replay of Harnwick there, the built-in one is
// written as data\spr\temp.spr and plays. The pointer stays hidden while the
// intro lasts.
//
// While the logo shows, the chosen track (the demonstration's, when one is
// chosen) loads in slices of 100 ms a frame, so that the demonstration and
// the menus after it find it loaded.
//
// A returning user whose start names a file, a track or another start mode,
// or who chose not to load a track at start ("Editor Options" bit 4), gets
// the hurried intro with no demonstration.
#include "screens/front_end.h"
#include "screens/screens.h"

#include "core/base/config.h"
#include "core/base/file_list.h"
#include "core/base/frame_timing.h"
#include "core/base/input.h"
#include "core/base/log.h"
#include "core/base/message_colours.h"
#include "core/base/start_mode.h"
#include "core/base/text.h"
#include "net/net.h"
#include "platform/files.h"
#include "platform/native_window.h"
#include "platform/render_states.h"
#include "presentation/skins.h"
#include "race/game_session.h"
#include "race/spr_replay.h"
#include "render/batch.h"
#include "render/device.h"
#include "render/frame.h"
#include "render/game_textures.h"
#include "render/state_cache.h"
#include "screens/race_front.h"
#include "sound/radio.h"
#include "sound/sound.h"
#include "ui/colours.h"
#include "ui/text.h"
#include "ui/ui.h"
#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

constexpr int kLogoMs = 14000, kFadeInMs = 9000, kPauseMs = 3000, kDemoMs = 37000;
constexpr uint32_t kLoadSliceMs = 100; ///< the world loader's time a frame while the intro loads
constexpr int kLoadTrackAtStart = 4;   ///< "Editor Options" bit: clear loads a track at start
constexpr size_t kReplayHeadLimit = 16u << 20;
constexpr const char* kBuiltinSite = "Harnwick"; ///< the site of the built-in replay
constexpr const char* kBuiltinName = "temp";     ///< the name it is written under

enum IntroState : int {
    IntroList = 0,
    IntroExamine = 1,
    IntroReady = 2,
    IntroSkins = 3,
    IntroLogo = 4,
    IntroPause = 5,
    IntroDemo = 6,
    IntroClose = 7,
};

struct IntroRecord {
    Screen screen;
    int skinsToConvert = 0;
    int elapsed = 0; ///< ms in the current state
    int state = IntroList;
    int hurry = 0;
    int skipIntro = 0;
    FileList replayFiles;
    int fileIndex = 0;
    int bestScore = 0; ///< 0 none, 2 same site, 3 same site and light scheme
    char replayName[64] = {};
    RgbColour savedBackground{};
    bool failed = false; ///< the built-in replay could not be written: the program ends
};
IntroRecord intro; // alive from IntroScreen until its frame hands over

bool ReadReplayHead(const char* name, SprHead& head) {
    char path[96];
    std::snprintf(path, sizeof path, "data\\spr\\%s.spr", name);
    std::vector<uint8_t> image;
    if (!platform::ReadWholeFile(path, image, kReplayHeadLimit)) return false;
    const char* error = nullptr;
    return ParseSprHead(image.data(), image.size(), head, &error) == 0;
}

// 0 another site (or unreadable), 2 the chosen site, 3 also its light scheme.
int ReplayScore(const char* name) {
    SprHead head;
    if (!ReadReplayHead(name, head)) return -1;
    if (strcasecmp(head.trackName, SelectedTrack.mapName) != 0) return 0;
    return head.lightScheme == SelectedTrack.lighting ? 3 : 2;
}

// The built-in replay as data\spr\temp.spr, chosen when its head reads; a
// write failure ends the program after its error box.
void UseBuiltinReplay() {
    platform::MakeDirectory("data\\spr");
    char path[32];
    std::snprintf(path, sizeof path, "data\\spr\\%s.spr", kBuiltinName);
    if (!platform::WriteWholeFile(path, BuiltinReplay, BuiltinReplaySize)) {
        ShowErrorBox("File creation problem");
        intro.failed = true;
        return;
    }
    if (ReplayScore(kBuiltinName) >= 0)
        BoundedCopy(intro.replayName, kBuiltinName, sizeof intro.replayName);
}

bool WorldLoading() {
    const TrackWorld* w = CurrentWorld;
    return w && !w->failed && w->stage != 0;
}

// The chosen track starts loading, the chosen replay's when there is one
// (its track becomes the chosen one); with skipIntro nothing loads.
void IntroLoadTrack() {
    intro.state = IntroReady;
    if (intro.skipIntro) return;
    SprHead head;
    if (intro.replayName[0] && ReadReplayHead(intro.replayName, head)) {
        BoundedCopy(SelectedTrack.mapName, head.trackName, sizeof SelectedTrack.mapName);
        SelectedTrack.lighting = head.lightScheme;
        SelectedTrack.config = head.configuration;
        SelectedTrack.flip = head.reversed;
    }
    LogPrintf("intro: loading %.31s", SelectedTrack.mapName);
    if (LoadCurrentTrack()) SlicedWorkMs = kLoadSliceMs;
}

// The loaded world's configuration, direction and light scheme become the
// chosen ones.
void TakeLoadedTrack() {
    SlicedWorkMs = kSlicedWorkMs;
    if (!TrackReady()) return;
    const TrackWorld* w = CurrentWorld;
    SelectedTrack.config = w->config;
    SelectedTrack.flip = w->reversed;
    SelectedTrack.lighting = w->scheme;
}

// One listed replay a frame; the best one of the chosen site becomes the
// demonstration.
void ExamineNextReplay() {
    bool done = intro.fileIndex >= intro.replayFiles.count;
    if (!done) {
        const char* name = intro.replayFiles.entries[size_t(intro.fileIndex)].name;
        int score = ReplayScore(name);
        if (score > intro.bestScore) {
            intro.bestScore = score;
            BoundedCopy(intro.replayName, name, sizeof intro.replayName);
        }
        done = score < 0 || score == 3;
    }
    ++intro.fileIndex;
    if (!done) return;
    if (intro.bestScore < 2 && strcasecmp(SelectedTrack.mapName, kBuiltinSite) == 0)
        UseBuiltinReplay();
    if (!intro.failed) IntroLoadTrack();
}

void StartLogo() {
    intro.state = IntroLogo;
    intro.elapsed = 0;
}

// The pause after the logo is over: the demonstration, when there is one.
void StartDemo(Screen* screen) {
    intro.state = IntroClose;
    if (intro.hurry || !intro.replayName[0] || !StartMode.graphics) return;
    intro.elapsed = 0;
    LogPrintf("intro: demonstration %s", intro.replayName);
    if (Screen* view = OpenReplayView(screen, intro.replayName, true)) {
        SetScreenChild(screen, view);
        intro.state = IntroDemo;
    } else {
        ActivateScreen(screen);
    }
}

void StepState(Screen* screen) {
    switch (intro.state) {
    case IntroList:
        if (intro.hurry || intro.skipIntro) {
            IntroLoadTrack();
            break;
        }
        FileListScan(intro.replayFiles, "data\\spr\\*.spr", FileListByName, 64, nullptr, true,
                     nullptr, false);
        intro.state = IntroExamine;
        break;
    case IntroExamine:
        ExamineNextReplay();
        break;
    case IntroReady:
        if (WorldLoading()) break;
        TakeLoadedTrack();
        intro.elapsed = 0;
        if (intro.skinsToConvert > 0)
            intro.state = IntroSkins;
        else
            StartLogo();
        break;
    case IntroSkins:
        if (!ConvertNextSkin(false) || Input.exitState != ExitRunning) StartLogo();
        break;
    case IntroLogo:
        if (intro.elapsed >= kLogoMs || intro.hurry) {
            intro.elapsed = 0;
            intro.state = IntroPause;
        }
        break;
    case IntroPause:
        if (StartMode.dedicated != kDedicatedNo)
            intro.state = IntroClose;
        else if (intro.elapsed >= kPauseMs || intro.hurry)
            StartDemo(screen);
        break;
    case IntroDemo:
        if (!screen->child) {
            intro.state = IntroClose;
        } else if (intro.elapsed >= kDemoMs || intro.hurry) {
            CloseScreen(screen->child);
            RunScreenChild(screen); // the view ends its game and goes
            ActivateScreen(screen);
            intro.state = IntroClose;
        }
        break;
    default:
        if (CurrentWorld) RemoveLayoutObjects(CurrentWorld);
        CloseScreen(screen);
        break;
    }
}

// The fade curve: a smooth step from 0 to 1 with zero slope at both ends.
float FadeCurve(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

uint32_t Grey(float level) {
    uint32_t v = uint32_t(std::min(255.0f, level * 255.0f));
    return 0xFF000000u | v << 16 | v << 8 | v;
}

void IntroDraw() {
    bool shown = !intro.skipIntro && StartMode.mode == kStartNormal;
    if (intro.state == IntroReady && intro.hurry && !intro.skipIntro) {
        DrawLogo(0xFFFFFFFFu, 0, 3);
    } else if (intro.state == IntroSkins) {
        DrawLogo(0xFFFFFFFFu, 0, 3);
        const char* name = nullptr;
        if (int number = NextSkinToConvert(&name)) {
            char text[160];
            std::snprintf(text, sizeof text, "Converting skin %d of %d : %s", number,
                          intro.skinsToConvert, name);
            const UiColour* info = PaletteColour(ColourInfo);
            DrawTextPlain(text, -0.98f, -0.98f, 0.02f, 0.04f,
                          PackColour(info->red, info->green, info->blue), kCursorNone, 0);
        }
    } else if (intro.state == IntroLogo && shown) {
        bool fading = intro.elapsed < kFadeInMs && !intro.hurry;
        DrawLogo(fading ? Grey(FadeCurve(float(intro.elapsed) / kFadeInMs)) : 0xFFFFFFFFu, 0, 3);
    } else if (intro.state == IntroPause && shown && intro.elapsed < kPauseMs) {
        DrawLogo(Grey(FadeCurve(float(kPauseMs - intro.elapsed) / kPauseMs)), 0, 3);
    }
    if (intro.state != IntroSkins && WorldLoading()) {
        const UiColour* info = PaletteColour(ColourInfo);
        DrawTextPlain(CurrentWorld->label, -0.98f, -0.98f, 0.02f, 0.04f,
                      PackColour(info->red, info->green, info->blue), kCursorNone, 0);
    }
}

void SetPointerShown(bool shown) {
    if (StartMode.graphics && MainWindow) platform::ShowPointer(shown);
}

// Hands over: the walk on a first start with graphics, else the entry screen;
// none when the intro failed.
Screen* CloseIntro() {
    SlicedWorkMs = kSlicedWorkMs;
    Config.background = intro.savedBackground;
    SetPointerShown(true);
    bool firstStart = Config.welcomeZ == 1 && StartMode.graphics;
    bool failed = intro.failed;
    intro = IntroRecord{};
    if (failed) {
        LogLine("intro: failed");
        return nullptr;
    }
    LogLine(firstStart ? "intro: first start" : "intro: done");
    return firstStart ? NewFirstStartScreen(nullptr) : CreateEntryScreen(nullptr);
}

// The demonstration's child frame; in the last second the car sound fades.
void RunDemoFrame(Screen* screen) {
    const float gain = CarMasterGain;
    if (intro.state == IntroDemo) CarMasterGain *= IntroCarSoundFactor(intro.elapsed);
    RunScreenChild(screen);
    CarMasterGain = gain;
}

Screen* IntroScreenFrame(Screen* screen) {
    if (!screen->alive) return CloseIntro();
    if (WorldLoading() && !screen->child) StepTrackLoad();
    if (Input.exitState != ExitRunning) intro.hurry = 1;
    intro.elapsed += Timing.gameMs;
    ScreenAnimating = true;
    UpdateRadio(true);
    RunDemoFrame(screen);
    StepState(screen);
    if (intro.failed) {
        CloseScreen(screen);
        return CloseIntro();
    }
    if (!screen->child && !Frame.skip && screen->alive) {
        // The whole screen, after a letterboxed demonstration.
        if (DeviceExists()) DevSetViewportRect(0, 0, 0, 0);
        IntroDraw();
    }
    return screen;
}

void IntroScreenKey(Screen*, int key) {
    if (key == 27 || key == ' ') intro.hurry = 1;
    if (key == 'H') MessageHistoryShown ^= 1;
}

int IntroScreenMouse(Screen*, MouseEvent*) {
    return 0;
}

} // namespace

float IntroCarSoundFactor(int elapsed) {
    const int remaining = kDemoMs - elapsed;
    if (remaining >= 1000) return 1;
    return remaining > 500 ? float(remaining - 500) * 0.002f : 0;
}

// The logo from the top 0.32 of its texture.
float DrawLogo(unsigned argb, int type, int kind) {
    if (!Builtins.logo) return 0;
    float halfWidth = type == 2 ? 0.44f : 0.88f;
    float halfHeight = UiGeometry.widthRatio * halfWidth * 0.32f;
    if (type != 0 && halfHeight > 0.32f) {
        halfWidth *= 0.32f / halfHeight;
        halfHeight = 0.32f;
    }
    float x = type == 2 ? 0.57f : 0, y = type == 1 ? -0.54f : type == 2 ? -1 + halfHeight : 0;
    if (type == 2) DrawRect(-1, -1, 1, y + 0.67f * halfHeight, 0xFF000000u);
    SetRenderStateCached(rs::kAlphaBlendEnable, 1);
    Batch2DBegin(Builtins.logo);
    uint32_t a = Batch2DVertex(x - halfWidth, y - halfHeight, 0, 0, argb);
    uint32_t b = Batch2DVertex(x + halfWidth, y - halfHeight, 1, 0, argb);
    uint32_t c = Batch2DVertex(x + halfWidth, y + halfHeight, 1, 0.32f, argb);
    uint32_t d = Batch2DVertex(x - halfWidth, y + halfHeight, 0, 0.32f, argb);
    Batch2DQuad(a, b, c, d);
    Batch2DFlush();
    SetRenderStateCached(rs::kAlphaBlendEnable, 0);
    if (kind == 3)
        DrawTextPlain("a racing simulator", -MeasureText("a racing simulator", 0.03f, 0) / 2, 0.76f,
                      0.03f, 0.05f, argb, kCursorNone, 0);
    if (kind == 1 || kind == 3) DrawLogoTitle(argb);
    return type == 2 ? 1.67f * halfHeight : 0;
}

void DrawLogoTitle(unsigned argb) {
    char title[48];
    std::snprintf(title, sizeof title, "TVN %s", VersionText);
    DrawTextPlain(title, -MeasureText(title, 0.05f, 0) / 2, 0.9f - 0.05f, 0.05f, 0.08f, argb,
                  kCursorNone, 0);
}

Screen* IntroScreen() {
    intro = IntroRecord{};
    InitScreen(&intro.screen, nullptr, IntroScreenFrame, IntroScreenKey, IntroScreenMouse, nullptr,
               1);
    ShowScreen(&intro.screen);
    intro.skinsToConvert = Config.localSkinsDds ? ScanSkinsToConvert(false) : 0;
    bool outsideFile = HandOverKind == kHandOverSpr || HandOverKind == kHandOverMpr;
    intro.skipIntro = Config.welcomeZ == 0 && StartMode.mode != kStartHost &&
                      (outsideFile || StartMode.mode != kStartNormal || StartMode.viewTrack ||
                       (Config.editorOptions & kLoadTrackAtStart));
    if (!intro.skipIntro) HandOverKind = kHandOverNone;
    intro.savedBackground = Config.background;
    Config.background = RgbColour{0, 0, 0};
    if (intro.skipIntro || StartMode.mode != kStartNormal || StartMode.telvexPort != 0) {
        intro.hurry = 1;
        IntroLoadTrack();
    }
    SetPointerShown(false);
    LoadRadioFile();
    PlayMusicFile("entry");
    ClearMusicFileFlag();
    if (!Config.startWindowed && CentreMouseCursor && StartMode.graphics && MainWindow)
        CentreMouseCursor();
    return &intro.screen;
}

void ResetIntro() {
    SlicedWorkMs = kSlicedWorkMs;
    intro = IntroRecord{};
}
