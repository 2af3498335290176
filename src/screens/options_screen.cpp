// The options menu: one screen hosting nine option pages, one at a time, as
// its child. A column of page buttons switches pages, two arrows step through
// them and "OK" closes the menu. The last page opened is kept in "cfg.txt"
// ("Options"); the menu always opens on it.
#include "screens/options_local.h"
#include "screens/screens.h"

#include "core/base/config.h"
#include "core/base/game_state.h"
#include "core/base/log.h"
#include "core/base/ui_text.h"
#include "presentation/skins.h"
#include "race/car_choice.h"
#include "race/race_join.h"
#include "race/race_record.h"
#include "render/frame.h"

namespace {

// Runs the options menu as a parent screen whose child is the open page. A page button or arrow
// closes the child and leaves a page number in the record, and the frame function opens that page
// once the child is gone. A child that ends with no request waiting ends the whole menu. The open
// page's number is also kept in a global, set back to 0 on closing. The last functions are steps
// the pages share: starting a frame, showing a message and saving.
struct OptionsScreenRecord {
    Screen screen;
    int mode = 0;          ///< the opener's value, handed on to the Controls page
    int requestedPage = 0; ///< a page to open on the next frame, 0 none
};
OptionsScreenRecord options; // alive from CreateOptionsScreen until its frame frees it

struct PageButton {
    OptionsPage page;
    UiTextId button;
    UiTextId title;
};
// Must stay in page number order without gaps, because OptionsOpenPage looks up page n at index n
// - 1.
constexpr PageButton kPages[kOptionsPageCount] = {
    {PageAudio, TX_3a_sel_audi, TX_3a_tit_audi},    {PageScreen, TX_3a_sel_scrn, TX_3a_tit_scrn},
    {PageGraphics, TX_3a_sel_grfx, TX_3a_tit_grfx}, {PageView, TX_3a_sel_view, TX_3a_tit_view},
    {PageDisplay, TX_3a_sel_disp, TX_3a_tit_disp},  {PageDriver, TX_3a_sel_plyr, TX_3a_tit_plyr},
    {PageControls, TX_3a_sel_cont, TX_3a_tit_cont}, {PageGame, TX_3a_sel_game, TX_3a_tit_game},
    {PageMisc, TX_3a_sel_misc, TX_3a_tit_misc},
};

bool SkinConversionPending() {
    const char* name = nullptr;
    return NextSkinToConvert(&name) != 0;
}

bool OverReplay() {
    return GameMode == GameReplay;
}

const UiColour* OptionsPageStyle(int page) {
    return page == Config.options ? &InterfaceColours.textSelected : &InterfaceColours.bigText;
}

// The open page's own button does nothing. For another page the child is closed first and the
// number waits in requestedPage until OptionsFrame finds no child. Page 0 is no request, so the
// menu closes instead.
void OptionsSelectPage(Screen* screen, intptr_t, intptr_t page) {
    if (page == Config.options) return;
    if (OptionsOpenPageNumber != 0 && screen->child) CloseScreen(screen->child);
    options.requestedPage = int(page);
}

void OptionsStepPage(Screen* screen, intptr_t, intptr_t direction) {
    int next = OptionsStep(Config.options, direction == 1, OverReplay());
    // A stored page outside 1 to 9 gives 0, which must not go on, as OptionsSelectPage would take
    // it as closing the menu.
    if (next) OptionsSelectPage(screen, 0, next);
}

Screen* CreatePage(Screen* parent, int page) {
    switch (page) {
    case PageAudio:
        return AudioOptionsScreen(parent);
    case PageScreen:
        return ScreenOptionsScreen(parent, 0);
    case PageGraphics:
        return GraphicsOptionsScreen(parent, 0);
    case PageView:
        return ViewOptionsScreen(parent);
    case PageDisplay:
        return DisplayOptionsScreen(parent);
    case PageDriver:
        return DriverOptionsCreate(parent, 0);
    case PageControls:
        return ControlsOptionsCreate(parent, options.mode);
    case PageGame:
        return GameOptionsScreen(parent);
    default:
        return MiscOptionsScreen(parent);
    }
}

void OptionsOpenPage(Screen* screen) {
    int page = options.requestedPage;
    // Cleared before the page opens, so that when this page later closes by itself OptionsFrame
    // finds no request and closes the menu too.
    options.requestedPage = 0;
    if (page < 1 || page > kOptionsPageCount) return;
    Config.options = page;
    OptionsOpenPageNumber = page;
    LogPrintf("options: %s", UiTexts[kPages[page - 1].title]);
    SetScreenChild(screen, CreatePage(screen, page));
}

void AddMenuButtons(Screen* screen) {
    constexpr float kTops[kOptionsPageCount] = {-0.75f,  -0.625f, -0.5f,  -0.375f, -0.25f,
                                                -0.125f, 0,       0.125f, 0.25f};
    bool replay = OverReplay();
    for (const PageButton& p : kPages) {
        if (replay && (p.page == PageDriver || p.page == PageControls)) continue;
        // In a replay the Driver and Controls buttons are left out and the later ones move up to
        // fill the gap: Game, page 8, takes slot 5 at -0.125, and Misc, page 9, slot 6 at 0.
        int slot = replay && p.page > PageControls ? p.page - 3 : p.page - 1;
        float top = kTops[slot];
        ButtonAdd(screen, -0.95f, top, -0.7f, top + 0.1f, p.page, UiTexts[p.button], 0, 0,
                  ButtonPlain, OptionsPageStyle(p.page), OptionsSelectPage);
    }
    const UiColour* big = &InterfaceColours.bigText;
    // The id is the direction OptionsStepPage tests: 1 steps forward, 0 back.
    ButtonAddSymbol(screen, -0.95f, 0.65f, -0.85f, 0.75f, 1, "\xBA", 0, 0, ButtonLarge, big,
                    OptionsStepPage);
    ButtonAddSymbol(screen, -0.95f, 0.525f, -0.85f, 0.625f, 0, "\xB9", 0, 0, ButtonLarge, big,
                    OptionsStepPage);
    AddOkButton(screen, 0, OptionsSelectPage);
}

Screen* OptionsFrame(Screen* screen) {
    if (!screen->alive) {
        OptionsOpenPageNumber = 0;
        MessageLayerMode = 0;
        options = OptionsScreenRecord{};
        LogLine("options: closed");
        return nullptr;
    }
    RunScreenChild(screen);
    if (!screen->child) {
        // No child and no request means that OK was pressed or the page closed by itself.
        if (!options.requestedPage) {
            OptionsOpenPageNumber = 0;
            CloseScreen(screen);
            return screen;
        }
        OptionsOpenPage(screen);
        // The new page runs in the same frame, so a switch leaves no frame without a page.
        RunScreenChild(screen);
    }
    Screen* page = screen->child;
    // The menu's buttons are added only while the page has nothing open over it, the frame is
    // drawn and no skin waits for conversion. The child can still be null here if the requested
    // number was out of range.
    if (page && page->alive && !page->child && !Frame.skip && !SkinConversionPending())
        AddMenuButtons(screen);
    return screen;
}

} // namespace

int OptionsOpenPageNumber = 0;

// Steps round the pages, from 9 to 1 and from 1 to 9, and gives 0 for a page out of range. In a
// replay the two hidden pages lie side by side, so one test in each direction skips both: forward
// from 5 goes to 8, and back from 8 to 5.
int OptionsStep(int page, bool next, bool overReplay) {
    if (page < 1 || page > kOptionsPageCount) return 0;
    if (next) {
        page = page == kOptionsPageCount ? 1 : page + 1;
        if (overReplay && page == PageDriver) page = PageGame;
    } else {
        page = page == 1 ? kOptionsPageCount : page - 1;
        if (overReplay && page == PageControls) page = PageDisplay;
    }
    return page;
}

Screen* CreateOptionsScreen(Screen* parent, int mode) {
    options = OptionsScreenRecord{};
    InitScreen(&options.screen, parent, OptionsFrame, ScreenDefaultKey, ScreenDefaultMouse,
               "options", 1);
    options.mode = mode;
    MessageLayerMode = 1;
    int page = Config.options;
    // A replay can't open on a page it hides, so Audio replaces it, in the stored setting as well.
    if (OverReplay() && (page == PageDriver || page == PageControls)) page = Config.options = 1;
    OptionsOpenPageNumber = page;
    // The page is only requested here, and the first OptionsFrame creates it.
    options.requestedPage = page;
    ShowScreen(&options.screen);
    return &options.screen;
}

const UiColour* CurrentPanelStyle() {
    return CurrentScreenMode() == 2 ? &InterfaceColours.textSelected
                                    : &InterfaceColours.textUnselected;
}

bool OptionsPageBegin(Screen* page, const char* title, int layout) {
    RunScreenChild(page);
    if (ScreenPoll(page)) return false;
    DrawScreenTitle(title, layout, false);
    return true;
}

void OptionsMessage(Screen* page, const char* text) {
    ShowMessage(page, text);
    LogPrintf("options: %s", text);
}

void SaveOptionsConfiguration() {
    // SaveConfigurationFiles may be unset, and then nothing is written.
    if (SaveConfigurationFiles) SaveConfigurationFiles();
}

void SendOwnPlayerFlags() {
    if (!LiveGame() || !CurrentRace) return;
    if (const RaceEntry* entry = FindLocalPlayer(*CurrentRace)) SendPlayerFlagsIfChanged(*entry);
}

void ResetOptionsScreen() {
    options = OptionsScreenRecord{};
    OptionsOpenPageNumber = 0;
}
