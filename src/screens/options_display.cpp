// The Display page of the options menu (what the race display shows and its
// colours) and the interface editor it opens (the interface colours and the
// placement of the whole picture).
#include "screens/options_local.h"
#include "screens/race_small_map.h"
#include "screens/screens.h"

#include "core/base/config.h"
#include "core/base/log.h"
#include "core/base/text.h"
#include "core/base/ui_text.h"
#include "render/view.h"

#include <cmath>
#include <cstdio>

namespace {

// A colour of the settings edited through the toolkit's colour sliders, which
// work on the interface's four-byte colours: the page's copy is what the
// sliders change, and it goes back to the setting every frame and on closing.
struct EditedColour {
    // Points straight at a field of Config and is null in a freshly reset record, so it has to be
    // filled in before StoreColour runs.
    RgbColour* setting;
    UiColour copy;
};

// The setting has only three channels, so the fourth byte of the copy starts at 0 and StoreColour
// drops it again.
void TakeColour(EditedColour& c) {
    c.copy = UiColour{c.setting->r, c.setting->g, c.setting->b, 0};
}

void StoreColour(const EditedColour& c) {
    *c.setting = RgbColour{c.copy.red, c.copy.green, c.copy.blue};
}

constexpr int kDisplayColourCount = 7;

struct DisplayPageRecord {
    Screen screen;
    // Filled once when the page opens and read whenever the rows are built, so the texts live in
    // the record and not on the stack.
    char dashLabels[4][64] = {};
    EditedColour colours[kDisplayColourCount] = {};
};
DisplayPageRecord display; // alive from DisplayOptionsScreen until its frame frees it

// Must keep three entries, because AddDisplayRows passes the count 3 as a literal.
constexpr UiTextId kOffLeftRight[] = {TX_3a_smalloff, TX_3a_smalleft, TX_3a_smalrght};
constexpr UiTextId kNoYes[] = {TX_3a_smlnobrk, TX_3a_smlysbrk};
constexpr UiTextId kTimes[] = {TX_3a_relaybrk, TX_3a_absolbrk};
constexpr UiTextId kCheckpoint[] = {TX_3a_oht_none, TX_3a_oht_splt};

// The "Screen Flags" rows, top to bottom from y -0.6.
struct FlagRow {
    UiTextId label;
    // Bits within Config.screenFlags. All the flag rows share that one integer with the time and
    // checkpoint rows, which use 0x2000 and 0x8000, so a new row needs a bit of its own.
    int mask;
    const UiTextId* texts;
};
// Five rows at 0.05 apart fill -0.6 to -0.4. A sixth would land on -0.35, where AddDisplayRows
// puts the message size slider.
constexpr FlagRow kFlagRows[] = {
    {TX_3g_staticsm, ScreenRotateSmallMap, kNoYes},
    {TX_3a_showpeds, 0x80, kNoYes},
    {TX_3g_steerind, 0x20000, kNoYes},
    {TX_3a_pos_list, 0x1000, kNoYes},
    {TX_3a_dropshad, 0x4000, kNoYes},
};

void InterfaceButton(Screen* screen, intptr_t, intptr_t) {
    SetScreenChild(screen, InterfaceEditorScreen(screen));
}

// How far the visible picture's right (bottom) edge lies inside the screen's
// at the given placement, 0 when it does not.
float PlacementInset(float scale, float centre) {
    // Dividing by the scale turns a screen distance into picture units, so the scale must not be
    // 0; the editor accepts 0.5 to 1. With scale 1 and centre 0.1 the 0.95 edge falls at 1.05,
    // giving 0.05 + 0.05 = 0.1, and a button ending at 0.95 moves back to 0.85, which shows at
    // 0.95. With scale 0.8 and centre 0 the result is -0.25, so nothing moves.
    float inset = (scale * 0.95f + centre - 1) / scale + 0.05f;
    return inset > 0 ? inset : 0;
}

void AddDisplayRows(Screen* screen) {
    AddChoiceRow(screen, UiTexts[TX_3a_fps_disp], -0.75f, &Config.showFps, 3, kOffLeftRight,
                 nullptr, nullptr, 0);
    AddChoiceRow(screen, UiTexts[TX_3b_virtuals], -0.7f, &Config.startLights, 3, kOffLeftRight,
                 nullptr, nullptr, 0);
    AddChoiceRow(screen, UiTexts[TX_3a_smallmap], -0.65f, &Config.showMap, 3, kOffLeftRight,
                 nullptr, nullptr, 0);
    float y = -0.6f;
    for (const FlagRow& row : kFlagRows) {
        AddXorRow(screen, UiTexts[row.label], y, &Config.screenFlags, row.mask, row.texts, nullptr);
        y += 0.05f;
    }
    AddSliderRow(screen, UiTexts[TX_3a_msgtsize], -0.35f, &Config.messageSize, 0.03f, 0.05f,
                 nullptr);
    AddXorRow(screen, UiTexts[TX_3a_timedisp], -0.3f, &Config.screenFlags, 0x2000, kTimes, nullptr);
    AddXorRow(screen, UiTexts[TX_3a_chptexto], -0.25f, &Config.screenFlags, 0x8000, kCheckpoint,
              nullptr);
    // The order here must match kMaximum below and the settings array in DisplayOptionsScreen,
    // since one index picks the label, the limit and the colour.
    const char* labels[kDisplayColourCount] = {UiTexts[TX_3a_clndlcol], UiTexts[TX_3a_cltxtcol],
                                               UiTexts[TX_3a_cttxtcol], display.dashLabels[0],
                                               display.dashLabels[1],   display.dashLabels[2],
                                               display.dashLabels[3]};
    // The fourth and last entries, the PEK and PHS dashes, stop at 128 where the others go to 255.
    constexpr int kMaximum[kDisplayColourCount] = {255, 255, 255, 128, 255, 255, 128};
    y = -0.15f;
    // Colour rows take 0.1 each, twice the height step of the rows above, so the seven run from
    // -0.15 to 0.45.
    for (int i = 0; i < kDisplayColourCount; ++i, y += 0.1f)
        AddColourRow(screen, labels[i], y, &display.colours[i].copy, 0, kMaximum[i], nullptr);
    // The button leads to the editor where the placement is changed, so it is shifted left and up
    // to stay reachable when the current placement pushes the picture's edge off the screen.
    float a = PlacementInset(Config.screenXmul, Config.screenCx);
    float b = PlacementInset(Config.screenYmul, Config.screenCy);
    ButtonAdd(screen, 0.6f - a, 0.85f - b, 0.95f - a, 0.95f - b, 1, UiTexts[TX_3g_interfac], 0, 0,
              ButtonText, &InterfaceColours.bigText, InterfaceButton);
}

Screen* DisplayOptionsFrame(Screen* screen) {
    // Comes before the alive test so that the last slider change is in Config when the closing
    // branch saves it.
    for (const EditedColour& c : display.colours) StoreColour(c);
    if (!screen->alive) {
        SaveOptionsConfiguration();
        // The screen argument lies inside this record, so it must not be used after the reset. The
        // colour pointers are null again too, and the frame must not run until the page is
        // reopened.
        display = DisplayPageRecord{};
        return nullptr;
    }
    if (OptionsPageBegin(screen, UiTexts[TX_3a_tit_disp], 6)) AddDisplayRows(screen);
    return screen;
}

// The interface editor.

struct InterfaceEditorRecord {
    Screen screen;
    // Button texts indexed by placement id: 0 and 1 are the centre's x and y, 3 and 4 the scale's,
    // and 2 and 5 the two resets.
    char placement[6][16] = {};
};
InterfaceEditorRecord editor; // alive from InterfaceEditorScreen until its frame frees it

void ColoursChanged(Screen*, intptr_t, intptr_t) {
    ApplyInterfaceColours();
}

// Every id other than 0, 1 and 3 ends at the y scale, including the reset ids 2 and 5, so callers
// have to handle those before asking for a setting.
float* PlacementSetting(int id) {
    switch (id) {
    case 0:
        return &Config.screenCx;
    case 1:
        return &Config.screenCy;
    case 3:
        return &Config.screenXmul;
    default:
        return &Config.screenYmul;
    }
}

void InterfacePlacementEntered(Screen* screen, const char* text, intptr_t id) {
    // Ids 0 and 1 are centres, limited to -0.5 to 0.5; the scales may be 0.5 to 1.
    float low = id <= 1 ? -0.5f : 0.5f, high = id <= 1 ? 0.5f : 1.0f;
    float value = 0;
    // A refused entry leaves the setting as it was and only shows the permitted range. Entering
    // 0.3 as a scale, for example, changes nothing.
    if (!RoundPlacementValue(ParseFloat(text), low, high, &value)) {
        char text[64];
        std::snprintf(text, sizeof text, "Value must be between %.1f and %.1f", double(low),
                      double(high));
        OptionsMessage(screen, text);
        return;
    }
    *PlacementSetting(int(id)) = value;
    UpdateViewGeometry();
}

void InterfacePlacementButton(Screen* screen, intptr_t, intptr_t id) {
    // A reset covers both axes of its row, putting the centre at 0, 0 or the scale at 1, 1, and
    // needs no text entry.
    if (id == 2 || id == 5) {
        float reset = id == 2 ? 0.0f : 1.0f;
        *PlacementSetting(id == 2 ? 0 : 3) = reset;
        *PlacementSetting(id == 2 ? 1 : 4) = reset;
        UpdateViewGeometry();
        return;
    }
    // Indexed by id. The empty name only holds the place of id 2, which has already returned
    // above, as has id 5.
    static const char* const kNames[] = {"centre X", "centre Y", "", "X scale", "Y scale"};
    char prompt[64];
    std::snprintf(prompt, sizeof prompt, "Enter new value for %s", kNames[id]);
    // The id travels through the dialog to InterfacePlacementEntered, which uses it to choose the
    // range and the setting.
    OpenTextEntry(screen, InterfacePlacementEntered, prompt, 8, id, "", 0, DialogAnyText, nullptr);
}

struct ColourRowSpec {
    const char* label;
    // A pointer to member, so the tables stay constant and AddEditorRows applies them to the live
    // InterfaceColours.
    UiColour InterfaceColourSet::*colour;
};
constexpr ColourRowSpec kLeftColours[] = {
    {"Big colour", &InterfaceColourSet::bigCol},
    {"Big text", &InterfaceColourSet::bigText},
    {nullptr, nullptr}, // the button opacity row
    {"Button colour", &InterfaceColourSet::buttonCol},
    {"Text unselected", &InterfaceColourSet::textUnselected},
    {"Text selected", &InterfaceColourSet::textSelected},
    {"Text unavailable", &InterfaceColourSet::textUnavailable},
    {"Text string", &InterfaceColourSet::textString},
    {"Title colour", &InterfaceColourSet::titleGrey},
    {"Button green", &InterfaceColourSet::buttonGreen},
    {"Button red", &InterfaceColourSet::buttonRed},
    {"Button alternate", &InterfaceColourSet::buttonAlt},
};
// Nine rows of 0.1 from -0.75 end at 0.05, directly above the placement rows at 0.15; a tenth
// would overlap them.
constexpr ColourRowSpec kRightColours[] = {
    {"Small map light", &InterfaceColourSet::smallMapLight},
    {"Small map dark", &InterfaceColourSet::smallMapDark},
    {"Car 1 lap ahead", &InterfaceColourSet::carLapAhead},
    {"Car ahead", &InterfaceColourSet::carAhead},
    {"AI ahead", &InterfaceColourSet::aiAhead},
    {"Own car", &InterfaceColourSet::ownCar},
    {"AI behind", &InterfaceColourSet::aiBehind},
    {"Car behind", &InterfaceColourSet::carBehind},
    {"Car 1 lap behind", &InterfaceColourSet::carLapBehind},
};

// Splits the value column into three equal buttons: x, y and reset. firstId is 0 for the centre
// and 3 for the scale, which yields the ids that PlacementSetting and InterfacePlacementButton
// expect.
void AddPlacementRow(Screen* screen, const char* label, float y, int firstId) {
    AddRowLabel(label, y);
    // Taken from whichever layout is selected at the time, so the caller must select the column
    // first.
    const RowLayout& l = CurrentRowLayout();
    float third = (l.valueRight - l.valueLeft) / 3;
    for (int i = 0; i < 3; ++i) {
        int id = firstId + i;
        char* text = editor.placement[id];
        if (i < 2)
            std::snprintf(text, sizeof editor.placement[0], i == 0 ? "x %.2f" : "y %.2f",
                          double(*PlacementSetting(id)));
        else
            std::snprintf(text, sizeof editor.placement[0], "reset");
        float left = l.valueLeft + third * float(i);
        ButtonAddText(screen, left, y, left + third, y + l.rowHeight, id, text, 0, 0, ButtonText,
                      &InterfaceColours.bigText, InterfacePlacementButton);
    }
}

void AddEditorRows(Screen* screen) {
    InterfaceColourSet& c = InterfaceColours;
    AddSliderRow(screen, "Big opacity %.2f", -0.75f, &c.bigOpacity, 0, 1, ColoursChanged);
    float y = -0.7f;
    for (const ColourRowSpec& row : kLeftColours) {
        // The row without a label marks where the opacity slider goes. It advances y by 0.05 only,
        // so the colours after it start at -0.45.
        if (!row.label) {
            AddSliderRow(screen, "Button opacity %.2f", y, &c.buttonOpacity, 0, 1, ColoursChanged);
            y += 0.05f;
            continue;
        }
        // These colours already have the sliders' type and are edited in place, without the copy
        // that the Display page needs.
        AddColourRow(screen, row.label, y, &(c.*row.colour), 0, 255, nullptr);
        y += 0.1f;
    }
    // Has to come before the right-hand colours and the placement rows, which are laid out in the
    // layout selected here.
    SelectRowLayout(13);
    y = -0.75f;
    for (const ColourRowSpec& row : kRightColours) {
        AddColourRow(screen, row.label, y, &(c.*row.colour), 0, 255, ColoursChanged);
        y += 0.1f;
    }
    AddPlacementRow(screen, "Interface centre", 0.15f, 0);
    AddPlacementRow(screen, "Interface scale", 0.2f, 3);
    // This button and the next have no action; they are samples that show the unselected and big
    // text colours.
    ButtonAddText(screen, 0.6f, 0.75f, 0.95f, 0.8f, 0, "Test button", 0, 0, ButtonPlain,
                  &c.textUnselected, nullptr);
    ButtonAddText(screen, 0.6f, 0.85f, 0.95f, 0.95f, 0, "Big button", 0, 0, ButtonText, &c.bigText,
                  nullptr);
    AddStandardButton(
        screen, 0, [](Screen* s, intptr_t, intptr_t) { CloseScreen(s); }, nullptr);
}

Screen* InterfaceEditorFrame(Screen* screen) {
    // Nothing has to be copied back before saving, because the editor's rows and buttons write
    // directly to the live settings.
    if (!screen->alive) {
        SaveOptionsConfiguration();
        editor = InterfaceEditorRecord{};
        return nullptr;
    }
    if (OptionsPageBegin(screen, UiTexts[TX_3g_interfac], 12)) AddEditorRows(screen);
    return screen;
}

} // namespace

bool RoundPlacementValue(float entered, float low, float high, float* stored) {
    // Written as a negated test so that NaN, which fails both comparisons, is refused as well. On
    // refusal *stored is left untouched. Accepted values are rounded to hundredths: -0.456 becomes
    // -46 and then -0.46. The limits in use are themselves whole hundredths, so rounding cannot
    // carry a value past them.
    if (!(entered >= low && entered <= high)) return false;
    *stored = float(std::lround(double(entered) * 100)) * 0.01f;
    return true;
}

Screen* DisplayOptionsScreen(Screen* parent) {
    display = DisplayPageRecord{};
    InitScreen(&display.screen, parent, DisplayOptionsFrame, ScreenDefaultKey, ScreenDefaultMouse,
               nullptr, 1);
    static const char* const kCars[] = {"PEK", "PE8", "HP1", "PHS"};
    // The interface text serves as the format string and receives one string argument, so each
    // translation must contain a single %s. Longer results are cut to 63 characters.
    for (int i = 0; i < 4; ++i)
        std::snprintf(display.dashLabels[i], sizeof display.dashLabels[i], UiTexts[TX_3h_x_dash_c],
                      kCars[i]);
    // The PE8 and HP1 rows keep the pairing of the stored keys as written so
    // far: the PE8 row edits "HP1 Dash", the HP1 row "PE8 Dash".
    RgbColour* settings[kDisplayColourCount] = {
        &Config.clockNeedle, &Config.clockText, &Config.splitText, &Config.pekDash,
        &Config.hp1Dash,     &Config.pe8Dash,   &Config.phsDash};
    // Must be finished before the first frame, which begins by storing every copy through its
    // pointer; the copies therefore have to hold the current settings by then.
    for (int i = 0; i < kDisplayColourCount; ++i) {
        display.colours[i].setting = settings[i];
        TakeColour(display.colours[i]);
    }
    ShowScreen(&display.screen);
    return &display.screen;
}

Screen* InterfaceEditorScreen(Screen* parent) {
    // There is a single record, so opening the editor clears whatever it held. The placement texts
    // stay empty until AddEditorRows formats them.
    editor = InterfaceEditorRecord{};
    LogLine("options: Interface");
    InitScreen(&editor.screen, parent, InterfaceEditorFrame, ScreenDefaultKey, ScreenDefaultMouse,
               nullptr, 1);
    ShowScreen(&editor.screen);
    return &editor.screen;
}
