// The replay skin download screen: a replay names skins this computer does
// not have; the screen asks whether to fetch them from the skin server,
// queues them all, shows the progress one skin at a time and closes when the
// queue is empty or the server cannot be reached.

#include "screens/screens.h"

#include "core/base/config.h"
#include "core/base/frame_timing.h"
#include "core/base/log.h"
#include "core/base/ui_text.h"
#include "net/downloads.h"
#include "net/transport.h"
#include "race/missing_skins.h"
#include "render/skin_files.h"
#include "ui/colours.h"
#include "ui/rows.h"
#include "ui/ui.h"

#include <cstdio>
#include <strings.h>

namespace {

struct ReplaySkinScreen {
    Screen screen;
    int stage = 0;        ///< 0 question, 1 queueing, 2 downloading
    int missingCount = 0; ///< skins missing when the screen opened
    bool winsock = false; ///< holds the replay skins' socket use
    char status[80] = {};
};
ReplaySkinScreen replaySkins; // alive while the screen is open

constexpr UiColour kStatusColour{255, 255, 255, 0};
constexpr UiTextId kNoYes[] = {TX_3a_smlnobrk, TX_3a_smlysbrk};

// Every missing skin goes into the queue, asked for even where automatic
// downloads are off; the settings come back afterwards.
void QueueMissingSkins() {
    const int carSetting = Config.autoGetSkins, helmetSetting = Config.helmetSkins;
    if (Config.autoGetSkins == 0) Config.autoGetSkins = 1;
    if (Config.helmetSkins == 0) Config.helmetSkins = 1;
    for (int i = 0; i < MissingSkins.count; ++i) {
        char code[4], skin[16];
        if (!MissingSkinParts(i, code, skin)) continue;
        const bool helmet = strcasecmp(code, "HEL") == 0;
        const bool highRes = (helmet ? Config.helmetSkins : Config.autoGetSkins) == 2;
        QueueSkinDownload(code, skin, false, highRes, false);
    }
    Config.autoGetSkins = carSetting;
    Config.helmetSkins = helmetSetting;
}

void StartQueueing(Screen* screen) {
    if (!WinsockAcquire(UserReplaySkins)) {
        CloseScreen(screen);
        return;
    }
    replaySkins.winsock = true;
    QueueMissingSkins();
    LogPrintf("replay skins: %d queued", SkinQueueCount());
    replaySkins.stage = 2;
}

void ReplaySkinButton(Screen* screen, intptr_t type, intptr_t) {
    switch (type) {
    case 0:
        CloseScreen(screen);
        return;
    case 2:
        Config.replaySkins = 0;
        CloseScreen(screen);
        return;
    case 3:
        Config.replaySkins = 2;
        break;
    default:
        break;
    }
    replaySkins.stage = 1;
}

void DrawQuestion(Screen* screen) {
    const bool one = replaySkins.missingCount == 1;
    ButtonAdd(nullptr, -0.8f, -0.4f, 0.8f, -0.34f, 0,
              UiTexts[one ? TX_3g_one_notf : TX_3g_sev_notf], 0, 0, PanelLabelCentre,
              &kStatusColour, nullptr);
    ButtonAdd(nullptr, -0.8f, -0.3f, 0.8f, -0.24f, 0,
              UiTexts[one ? TX_3g_one_down : TX_3g_sev_down], 0, 0, PanelLabelCentre,
              &kStatusColour, nullptr);
    AddOptionRow(screen, "Window while connecting :", -0.1f, &Config.windowedLink, 2, kNoYes,
                 nullptr, nullptr);
    ButtonAdd(nullptr, -0.8f, 0.0f, 0.8f, 0.05f, 0, UiTexts[TX_3a_shf4togg], 0, 0, PanelLabelCentre,
              &InterfaceColours.textUnavailable, nullptr);
    const UiTextId buttons[4] = {TX_3a_small_no, TX_3h_smallnev, TX_3a_smallyes, TX_3h_smallalw};
    const intptr_t types[4] = {0, 2, 1, 3};
    for (int i = 0; i < 4; ++i) {
        const float left = -0.6f + 0.3f * float(i);
        ButtonAdd(screen, left, 0.2f, left + 0.25f, 0.27f, 0, UiTexts[buttons[i]], types[i], 0,
                  ButtonText, &InterfaceColours.textSelected, ReplaySkinButton);
    }
}

// One step of the downloads: the next skin starts when the last has ended;
// the screen closes when none is left or the server cannot be reached.
void StepDownloads(Screen* screen) {
    ReportDownloadError();
    if (DownloadBusy()) {
        const int queued = SkinQueueCount();
        FormatDownloadStatus(replaySkins.status, sizeof replaySkins.status,
                             replaySkins.missingCount - queued + 1, replaySkins.missingCount);
        return;
    }
    if (SkinQueueCount() == 0 || DownloadConnectionFailed()) {
        LogPrintf("replay skins: done%s", DownloadConnectionFailed() ? ", no connection" : "");
        CloseScreen(screen);
        return;
    }
    StartNextSkinDownload();
}

Screen* ReplaySkinFrame(Screen* screen) {
    if (!screen->alive) {
        if (replaySkins.winsock) WinsockRelease(UserReplaySkins);
        replaySkins = ReplaySkinScreen{};
        return nullptr;
    }
    if (replaySkins.stage == 1) StartQueueing(screen);
    if (replaySkins.stage == 2) {
        ScreenAnimating = true; // the transfer moves without input
        StepDownloads(screen);
    }
    if (ScreenPoll(screen)) return screen;
    DrawScreenTitle(UiTexts[TX_3g_re_sk_dl], 5, false);
    if (replaySkins.stage == 0)
        DrawQuestion(screen);
    else
        ButtonAdd(nullptr, -0.6f, -0.3f, 0.6f, -0.24f, 0, replaySkins.status, 0, 0,
                  PanelLabelCentre, &kStatusColour, nullptr);
    return screen;
}

void ReplaySkinKey(Screen* screen, int key) {
    if (replaySkins.stage != 0) return;
    if (key == 27 || key == 'N' || key == 'Q' || key == 'X')
        ReplaySkinButton(screen, 0, 0);
    else if (key == 'Y')
        ReplaySkinButton(screen, 1, 0);
}

} // namespace

int LoadMissingSkins() {
    int i = 0;
    while (i < MissingSkins.count) {
        char code[4], skin[16];
        if (!MissingSkinParts(i, code, skin)) {
            ++i;
            continue;
        }
        const SkinSource source = ChooseSkinSource(code, skin);
        if (strcasecmp(source.skin, "DEFAULT") == 0) {
            ++i;
            continue;
        }
        LoadSkinTexture(code, skin); // a failure shows its own line
        RemoveMissingSkin(i);
    }
    return MissingSkins.count;
}

Screen* CreateReplaySkinScreen(Screen* parent) {
    if (replaySkins.screen.alive) return nullptr;
    replaySkins = ReplaySkinScreen{};
    replaySkins.missingCount = MissingSkins.count;
    InitScreen(&replaySkins.screen, parent, ReplaySkinFrame, ReplaySkinKey, ScreenDefaultMouse,
               "multi", 1);
    ShowScreen(&replaySkins.screen);
    ClearDownloadConnectionFailed();
    LogPrintf("replay skins: %d missing", replaySkins.missingCount);
    if (Config.replaySkins == 2) replaySkins.stage = 1;
    return &replaySkins.screen;
}
