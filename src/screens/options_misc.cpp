// The Misc page of the options menu: vertical sync and the frame-rate
// limiter, sound lag, the computer drivers' use of the player's setup,
// gearshift debounce, steering smoothing, skin downloads (high-resolution
// ones asked first), multiplayer drawing and a few display flags; its right
// column lists the skins held in memory.
#include "screens/options_local.h"
#include "screens/screens.h"
#include "screens/skin_choices.h"

#include "core/base/car_table.h"
#include "core/base/config.h"
#include "core/base/frame_timing.h"
#include "core/base/text.h"
#include "core/base/ui_text.h"
#include "net/downloads.h"
#include "presentation/presentation.h"
#include "race/race_record.h"
#include "render/device.h"
#include "render/render_services.h"
#include "render/screenshot.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <strings.h>

namespace {

struct MiscPageRecord {
    Screen screen;
    SkinInUse skins[kMaxSkinsInUse] = {};
    int skinCount = -1;         ///< -1 until first listed
    uint32_t skinsListedAt = 0; ///< game clock of the last listing
    char fpsText[16] = {};
};
MiscPageRecord misc; // alive from MiscOptionsScreen until its frame frees it

// The skin download choices of the screen that offers them (this page or
// the multiplayer menu; one at a time): set by BeginSkinDownloadChoices.
struct SkinChoiceRecord {
    int confirmPending = 0; ///< 0 none, 1 car skins, 2 helmet skins
    int acceptedCarSkins = 0;
    int acceptedHelmetSkins = 0;
};
SkinChoiceRecord skinChoice;

constexpr UiTextId kNoYes[] = {TX_3a_smlnobrk, TX_3a_smlysbrk};
constexpr UiTextId kYesNo[] = {TX_3a_smlysbrk, TX_3a_smlnobrk};
constexpr UiTextId kUpdatePath[] = {TX_3a_smalloff, TX_3a_puusrcar, TX_3a_puallcar};
constexpr UiTextId kReplaySkins[] = {TX_3h_smallnev, TX_3h_smallask, TX_3h_smallalw};
constexpr UiTextId kShadowGen[] = {TX_3h_opt_defa, TX_3h_opt_alte};

void VerticalSyncChanged(Screen*, intptr_t, intptr_t) {
    DevReset();
}

void FrameRateStep(Screen*, intptr_t, intptr_t id) {
    Config.minFrameTime = StepFrameTime(Config.minFrameTime, id == 1);
}

void MiscStep(Screen*, intptr_t, intptr_t id) {
    switch (id) {
    case 0:
        if (Config.minSleep > 1) --Config.minSleep;
        break;
    case 1:
        if (Config.minSleep < 20) ++Config.minSleep;
        break;
    case 2:
        if (Config.debounce > 20) Config.debounce -= 10;
        break;
    default:
        if (Config.debounce < 250) Config.debounce += 10;
        break;
    }
}

// The race's car skins (or helmet skins) that are not here in the size now
// chosen are asked for again; the downloader takes them only from an
// internet host that offers them.
void QueueRaceSkins(bool helmets, bool highRes) {
    const RaceRecord* race = CurrentRace;
    for (int i = 0; race && i < race->playerCount; ++i) {
        const RaceEntry& e = race->slots[i];
        if (!e.car) continue;
        char skin[16];
        BoundedCopy(skin,
                    helmets ? e.info.helmetSkin : reinterpret_cast<const char*>(e.carInfo.colour),
                    sizeof skin);
        const char* code = helmets ? HelmetCode : CarShortName(e.carInfo.carName);
        if (!code || !skin[0] || strcasecmp(skin, "DEFAULT") == 0 || SkinOnDisk(code, skin))
            continue;
        QueueSkinDownload(code, skin, true, highRes, false);
    }
}

// Car skins (kind 1) or helmet skins (2): a change to the high resolution
// asks first, through a help page that the frame watches.
void SkinsDownloadChanged(Screen* screen, int kind) {
    int value = kind == 1 ? Config.autoGetSkins : Config.helmetSkins;
    if (value == 2 && skinChoice.confirmPending == 0) {
        skinChoice.confirmPending = kind;
        SetScreenChild(screen, OpenHelpScreen(screen, UiTexts[TX_3g_highresd], "skin_info", 2));
        return;
    }
    if (kind == 1)
        skinChoice.acceptedCarSkins = value;
    else
        skinChoice.acceptedHelmetSkins = value;
    // Requests of the old size wait no longer; the one in transfer ends.
    RemoveWaitingSkinRequests(kind == 2);
    if (value != 0) QueueRaceSkins(kind == 2, value == 2);
}

void CarSkinsChosen(Screen* screen, intptr_t value, intptr_t) {
    Config.autoGetSkins = int(value);
    SkinsDownloadChanged(screen, 1);
}

void HelmetSkinsChosen(Screen* screen, intptr_t value, intptr_t) {
    Config.helmetSkins = int(value);
    SkinsDownloadChanged(screen, 2);
}

// The question on high-resolution downloads has closed.
void SkinQuestionAnswered(Screen* screen) {
    if (HelpAnswer) {
        SkinsDownloadChanged(screen, skinChoice.confirmPending);
    } else {
        Config.autoGetSkins = skinChoice.acceptedCarSkins;
        Config.helmetSkins = skinChoice.acceptedHelmetSkins;
    }
    skinChoice.confirmPending = 0;
}

// A choice of off and two sizes; a click on another one calls chosen with
// its number.
void AddSizeChoice(Screen* screen, const char* label, float y, const int* value, const char* small,
                   const char* large, ButtonCallback chosen) {
    AddRowLabel(label, y);
    const RowLayout& l = CurrentRowLayout();
    const char* texts[3] = {UiTexts[TX_3a_smalloff], small, large};
    float width = (l.valueRight - l.valueLeft) / 3;
    for (int i = 0; i < 3; ++i) {
        bool selected = *value == i;
        float left = l.valueLeft + width * float(i);
        ButtonAdd(selected ? nullptr : screen, left, y, left + width, y + l.rowHeight, 0, texts[i],
                  i, 0, ButtonText,
                  selected ? &InterfaceColours.textSelected : &InterfaceColours.textUnselected,
                  chosen);
    }
}

// The skin download queue, while it holds entries, in place of the skins in
// memory.
bool AddDownloadQueue() {
    const int count = std::min(SkinQueueCount(), int(kSkinQueueLimit));
    if (count == 0) return false;
    const float c = ListScaleFactor(count);
    const float left = 0.95f - 0.3f * c;
    ButtonAdd(nullptr, left - 0.3f, -0.95f, 0.94f - 0.3f * c, -0.9f, 0, UiTexts[TX_3g_skin_d_q], 0,
              0, LabelRight, &InterfaceColours.titleGrey, nullptr);
    static char names[kSkinQueueLimit][24];
    for (int i = 0; i < count; ++i) {
        SkinDownloadRequest r;
        if (!SkinQueueEntry(i, &r)) break;
        std::snprintf(names[i], sizeof names[i], "%s_%s", r.carCode, r.skin);
        const float top = -0.95f + 0.05f * c * float(i);
        ButtonAdd(nullptr, left, top, 0.95f, top + 0.05f * c, 0, names[i], 0, 0, LabelLeft,
                  &InterfaceColours.textSelected, nullptr);
    }
    return true;
}

void AddSkinList(Screen*) {
    if (AddDownloadQueue()) return;
    // Listing walks every texture and every car: once a second is enough.
    if (misc.skinCount < 0 || Timing.clock - misc.skinsListedAt >= 1000) {
        misc.skinCount = ListSkinsInUse(misc.skins, kMaxSkinsInUse);
        misc.skinsListedAt = Timing.clock;
    }
    const int count = misc.skinCount;
    float c = ListScaleFactor(count);
    float left = 0.95f - 0.3f * c;
    ButtonAdd(nullptr, left - 0.3f, -0.95f, 0.94f - 0.3f * c, -0.9f, 0, UiTexts[TX_3h_skin_use], 0,
              0, LabelRight, &InterfaceColours.titleGrey, nullptr);
    for (int i = 0; i < count; ++i) {
        float top = -0.95f + 0.05f * c * float(i);
        bool needed = misc.skins[i].priority == 0xFFFF;
        ButtonAdd(
            nullptr, left, top, 0.95f, top + 0.05f * c, 0, misc.skins[i].name, 0, 0, LabelLeft,
            needed ? &InterfaceColours.textSelected : &InterfaceColours.textUnselected, nullptr);
    }
}

void AddMiscRows(Screen* screen) {
    AddOptionRow(screen, UiTexts[TX_3a_flsvsync], -0.75f, &Config.verticalSync, 2, kNoYes,
                 VerticalSyncChanged, nullptr);
    AddOptionRow(screen, UiTexts[TX_3a_limitfps], -0.7f, &Config.gameLimitFps, 2, kNoYes, nullptr,
                 nullptr);
    AddStepperRow(screen, UiTexts[TX_3a_maxfrmrt], UiTexts[TX_3g_tx_x_fps], -0.65f, 0,
                  1000 / Config.minFrameTime, Config.gameLimitFps ? FrameRateStep : nullptr,
                  nullptr);
    AddStepperRow(screen, UiTexts[TX_3a_minsleep], UiTexts[TX_3g_txt_x_ms], -0.6f, 0,
                  Config.minSleep, MiscStep, nullptr);
    AddSliderRow(screen, UiTexts[TX_3a_sndlgval], -0.55f, &Config.soundDelay, 0.05f, 0.2f, nullptr);
    AddOptionRow(screen, UiTexts[TX_3a_useplset], -0.475f, &Config.aiUsePlySetup, 2, kNoYes,
                 nullptr, nullptr);
    AddOptionRow(screen, UiTexts[TX_3a_useplcol], -0.425f, &Config.aiUsePlyColours, 2, kNoYes,
                 nullptr, nullptr);
    AddChoiceRow(screen, UiTexts[TX_3a_updtpath], -0.375f, &Config.updatePath, 3, kUpdatePath,
                 nullptr, nullptr, 0);
    AddStepperRow(screen, UiTexts[TX_3g_debounce], UiTexts[TX_3g_txt_x_ms], -0.3f, 2,
                  Config.debounce, MiscStep, nullptr);
    AddSliderRow(screen, UiTexts[TX_3a_anlgsval], -0.25f, &Config.steerSmooth, 0, 0.95f, nullptr);
    AddSkinDownloadRows(screen, -0.175f, 0.05f);
    AddChoiceRow(screen, UiTexts[TX_3h_replaysk], -0.075f, &Config.replaySkins, 3, kReplaySkins,
                 nullptr, nullptr, 0);
    AddOptionRow(screen, UiTexts[TX_3a_multispd], 0, &Config.mpSpeedupOpt, 2, kNoYes, nullptr,
                 nullptr);
    float y = 0.05f;
    if (Config.mpSpeedupOpt) {
        AddSliderRow(screen, UiTexts[TX_3g_multidst], y, &Config.mpDrawDist, 80, 240, nullptr);
        y += 0.05f;
    }
    AddSliderRow(screen, UiTexts[TX_3g_dynamlod], y, &Config.dynamicLod, 0, 1, nullptr);
    y += 0.075f + 0.05f;
    AddXorRow(screen, UiTexts[TX_3g_introopt], y, &Config.editorOptions, 4, kYesNo, nullptr);
    AddXorRow(screen, UiTexts[TX_3g_local_12], y + 0.05f, &Config.editorOptions, 0x80, kNoYes,
              nullptr);
    AddXorRow(screen, UiTexts[TX_3g_time_fps], y + 0.1f, &Config.editorOptions, 0x100, kNoYes,
              nullptr);
    AddXorRow(screen, UiTexts[TX_3g_shfflags], y + 0.15f, &Config.editorOptions, 0x8000, kNoYes,
              nullptr);
    AddChoiceRow(screen, UiTexts[TX_3h_shadogen], y + 0.275f, &Config.testShadows, 2, kShadowGen,
                 nullptr, "shadow_gen", 0);
    AddSkinList(screen);
}

Screen* MiscOptionsFrame(Screen* screen) {
    if (!screen->alive) {
        SaveOptionsConfiguration();
        misc = MiscPageRecord{};
        return nullptr;
    }
    RunScreenChild(screen);
    SkinDownloadChoicesFrame(screen);
    if (ScreenPoll(screen)) return screen;
    DrawScreenTitle(UiTexts[TX_3a_tit_misc], 6, false);
    AddMiscRows(screen);
    return screen;
}

} // namespace

void BeginSkinDownloadChoices() {
    skinChoice = SkinChoiceRecord{};
    skinChoice.acceptedCarSkins = Config.autoGetSkins;
    skinChoice.acceptedHelmetSkins = Config.helmetSkins;
}

void AddSkinDownloadRows(Screen* screen, float y, float step) {
    AddSizeChoice(screen, UiTexts[TX_3g_car_skin], y, &Config.autoGetSkins, "512", "1024",
                  CarSkinsChosen);
    AddSizeChoice(screen, UiTexts[TX_3g_hel_skin], y + step, &Config.helmetSkins, "256", "512",
                  HelmetSkinsChosen);
}

void SkinDownloadChoicesFrame(Screen* screen) {
    if (skinChoice.confirmPending && !screen->child) SkinQuestionAnswered(screen);
}

int StepFrameTime(int ms, bool more) {
    static constexpr int kSteps[] = {100, 83, 67, 55, 50, 40, 33, 30, 28, 25, 22, 20};
    if (more) {
        if (ms <= 21) return ms > 10 ? ms - 1 : 10;
        for (int step : kSteps)
            if (step < ms) return step;
        return kSteps[0];
    }
    if (ms <= 19) return ms < 100 ? ms + 1 : 100;
    for (int i = int(std::size(kSteps)) - 1; i >= 0; --i)
        if (kSteps[i] > ms) return kSteps[i];
    return kSteps[0];
}

Screen* MiscOptionsScreen(Screen* parent) {
    misc = MiscPageRecord{};
    InitScreen(&misc.screen, parent, MiscOptionsFrame, ScreenDefaultKey, ScreenDefaultMouse,
               nullptr, 1);
    BeginSkinDownloadChoices();
    ShowScreen(&misc.screen);
    return &misc.screen;
}
