// The Screen page of the options menu: the full-screen display modes of the
// render device, filtered by colour depth, the switch to one of them, the
// wide-screen effect, mouse clipping, and the modes kept for Shift + F9..F12.
#include "screens/options_local.h"
#include "screens/screens.h"

#include "core/base/config.h"
#include "core/base/frame_timing.h"
#include "core/base/input.h"
#include "core/base/ui_text.h"
#include "platform/render_device.h"
#include "render/device.h"

#include <cstdio>

namespace {

// Builds the display mode page as one static record that is filled when the page opens and drawn
// again by its frame function. The device's mode list is filtered by colour depth and grouped into
// rows; the buttons carry a mode's index + 1, so that 0 can stand for the window. Choosing a mode
// only leaves a request in shared state, while depth, flags and key presets go straight into
// Config, which is saved when the page closes. Row and rate texts are cached in the record and
// must be rebuilt after the rows or the Ctrl state change.
constexpr int kListRows = 25;
constexpr int kMaxRows = 256;

// A listed row gives its modes' refresh rates; more are not offered.
constexpr int kRowRates = 8;

struct ScreenPageRecord {
    Screen screen;
    // Top visible row, handed to the scroll bar by address. A new depth filter does not reset it;
    // AddModeList brings it back into range.
    int firstRow = 0;
    int rowCount = 0;
    bool refreshVariants = false; ///< some row holds several modes
    bool ctrlText = false;        ///< the row texts name the pixel formats
    int rowMode[kMaxRows] = {};   ///< the first mode of each listed row
    int rowRates[kMaxRows] = {};  ///< the modes of the row, at most kRowRates
    // Indices into the device's mode list, in list order; entry [row][0] equals rowMode[row].
    int rateMode[kMaxRows][kRowRates] = {};
    char rowText[kMaxRows][48] = {};
    char rateText[kMaxRows][kRowRates][8] = {};
    char depthText[2][16] = {};
    char keyText[4][48] = {};
};
ScreenPageRecord modesPage; // alive from ScreenOptionsScreen until its frame frees it

constexpr UiTextId kNoYes[] = {TX_3a_smlnobrk, TX_3a_smlysbrk};

// Null without an adapter, so callers test it before indexing. The pointer leads into RenderDev
// and is fetched anew by each user instead of being kept in the record.
const std::vector<DisplayMode>* DeviceModes() {
    if (RenderDev.adapterCount == 0) return nullptr;
    return &RenderDev.adapters[RenderDev.adapterInUse].modes;
}

// smowModes 1 keeps the 16-bit modes, 2 the 32-bit ones, and any other value both. Modes marked
// zero are left out under every filter.
bool ModeListed(const DisplayMode& m) {
    if (m.zero) return false;
    if (m.is16Bit && Config.smowModes == 2) return false;
    if (!m.is16Bit && Config.smowModes == 1) return false;
    return true;
}

// The mode number in use: its index + 1, 0 for the window.
int ModeInUse() {
    return RenderDev.windowed ? 0 : Config.fullScreenModeIndex + 1;
}

const char* FormatName(uint32_t format) {
    switch (format) {
    case platform::gpu_format::kA8R8G8B8:
        return "A888";
    case platform::gpu_format::kX8R8G8B8:
        return "X888";
    case platform::gpu_format::kR5G6B5:
        return "565";
    case platform::gpu_format::kX1R5G5B5:
        return "X555";
    default:
        return UiTexts[TX_3a_unkntype];
    }
}

// A mode's text: with Ctrl its pixel format, else its refresh rate when the
// device offers several for one size and depth.
void FormatMode(char* out, size_t size, const DisplayMode& m) {
    const int w = int(m.width), h = int(m.height), bits = m.is16Bit ? 16 : 32;
    const char* bit = UiTexts[TX_3h_mode_bit];
    // Ctrl takes precedence over the refresh rate. A rate of 0 is not printed even when other rows
    // have variants.
    if (modesPage.ctrlText)
        std::snprintf(out, size, "%d x %d (%d %s - %s)", w, h, bits, bit, FormatName(m.format));
    else if (modesPage.refreshVariants && m.refresh)
        std::snprintf(out, size, "%d x %d (%d %s %d %s)", w, h, bits, bit, int(m.refresh),
                      UiTexts[TX_3h_refre_hz]);
    else
        std::snprintf(out, size, "%d x %d (%d %s)", w, h, bits, bit);
}

// The row texts and the rate numbers, again whenever Ctrl changes.
void FormatModeRows() {
    const std::vector<DisplayMode>* modes = DeviceModes();
    if (!modes) return;
    for (int row = 0; row < modesPage.rowCount; ++row) {
        FormatMode(modesPage.rowText[row], sizeof modesPage.rowText[0],
                   (*modes)[modesPage.rowMode[row]]);
        // A row with a single mode gets its rate text too, since the rate column is drawn for each
        // row once any row has variants.
        for (int k = 0; k < modesPage.rowRates[row]; ++k)
            std::snprintf(modesPage.rateText[row][k], sizeof modesPage.rateText[0][0], "%d",
                          int((*modes)[modesPage.rateMode[row][k]].refresh));
    }
}

// Consecutive listed modes of one size and depth form a row.
void CountModeRows() {
    modesPage.rowCount = 0;
    modesPage.refreshVariants = false;
    const std::vector<DisplayMode>* modes = DeviceModes();
    if (!modes) return;
    // The last mode that passed the filter, not the last in the list. For 640x480 modes in the
    // order 16-bit 60 Hz, 32-bit 60 Hz, 16-bit 75 Hz, the 16-bit filter gives one row with two
    // rates, while showing both depths gives three rows.
    const DisplayMode* previous = nullptr;
    for (int i = 0; i < int(modes->size()); ++i) {
        const DisplayMode& m = (*modes)[i];
        if (!ModeListed(m)) continue;
        const bool sameRow = previous && previous->width == m.width &&
                             previous->height == m.height && previous->is16Bit == m.is16Bit;
        previous = &m;
        if (sameRow) {
            // Set for any second mode of the same size and depth, even one that differs only in
            // pixel format or finds the row's rates already full.
            modesPage.refreshVariants = true;
            int row = modesPage.rowCount - 1;
            if (row >= 0 && modesPage.rowRates[row] < kRowRates)
                modesPage.rateMode[row][modesPage.rowRates[row]++] = i;
            continue;
        }
        if (modesPage.rowCount == kMaxRows) {
            // Without this, the next mode of the same size would count as a variant of the last
            // stored row and be added to its rates.
            previous = nullptr; // rows beyond the table are not listed
            continue;
        }
        modesPage.rowMode[modesPage.rowCount] = i;
        modesPage.rateMode[modesPage.rowCount][0] = i;
        modesPage.rowRates[modesPage.rowCount] = 1;
        ++modesPage.rowCount;
    }
    // Comes after the loop because the texts depend on the final refreshVariants.
    FormatModeRows();
}

void ModeDepthChosen(Screen*, intptr_t, intptr_t value) {
    Config.smowModes = int(value);
    CountModeRows();
}

// Nothing switches here: the choice is left as a request, with the button's number turned back
// into a 0-based index. Picking the mode in use asks for nothing.
void ModeChosen(Screen*, intptr_t, intptr_t number) {
    if (number == ModeInUse()) return;
    if (number == 0)
        Timing.toWindowRequest = true;
    else
        LoopRequests.fullScreenMode = int(number) - 1;
}

void AddModeList(Screen* screen) {
    const UiColour& on = InterfaceColours.textSelected;
    const UiColour* style = CurrentPanelStyle();
    for (int i = 0; i < 3; ++i) {
        float left = -0.65f + 0.1f * float(i);
        const char* text = i < 2 ? modesPage.depthText[i] : UiTexts[TX_3a_smallall];
        ButtonAdd(screen, left, -0.575f, left + 0.1f, -0.525f, i + 1, text, 0, 0, ButtonText,
                  Config.smowModes == i + 1 ? &on : style, ModeDepthChosen);
    }
    const bool variants = modesPage.refreshVariants;
    if (variants)
        ButtonAdd(nullptr, -0.35f, -0.575f, -0.2f, -0.525f, 0, UiTexts[TX_3h_refre_hz], 0, 0,
                  LabelLeft, style, nullptr);
    if (Input.ctrlHeld != modesPage.ctrlText) {
        // Stored before the rebuild, because FormatMode reads it from the record.
        modesPage.ctrlText = Input.ctrlHeld;
        FormatModeRows();
    }
    bool scroll = modesPage.rowCount > kListRows;
    // Keeps the last page full: with 40 rows the top row is at most 15. With 25 or fewer the list
    // goes back to the top.
    if (modesPage.firstRow > modesPage.rowCount - kListRows)
        modesPage.firstRow = scroll ? modesPage.rowCount - kListRows : 0;
    // The list ends at listRight; a scroll bar takes its last 0.025.
    const float listRight = variants ? 0.15f : -0.35f;
    const float right = scroll ? listRight - 0.025f : listRight;
    for (int r = 0; r < kListRows && modesPage.firstRow + r < modesPage.rowCount; ++r) {
        int row = modesPage.firstRow + r;
        int number = modesPage.rowMode[row] + 1;
        float y = -0.5f + 0.05f * float(r);
        // Chooses the row's first mode, and is highlighted only for that one; another rate of the
        // row lights up its own rate button instead.
        ButtonAdd(screen, -0.65f, y, variants ? -0.35f : right, y + 0.05f, number,
                  modesPage.rowText[row], 0, 0, ButtonText, number == ModeInUse() ? &on : style,
                  ModeChosen);
        if (!variants) continue;
        const int rates = modesPage.rowRates[row];
        // The rates share the width from -0.35 to the list's right edge. Four rates are 0.125 wide
        // each, or 0.11875 when the scroll bar takes its part.
        const float w = (right + 0.35f) / float(rates);
        for (int k = 0; k < rates; ++k) {
            const int mode = modesPage.rateMode[row][k] + 1;
            ButtonAdd(screen, -0.35f + w * float(k), y, -0.35f + w * float(k + 1), y + 0.05f, mode,
                      modesPage.rateText[row][k], 0, 0, ButtonText,
                      mode == ModeInUse() ? &on : style, ModeChosen);
        }
    }
    if (scroll)
        AddScrollBar(screen, -0.65f, right, -0.5f, listRight, -0.5f + 0.05f * kListRows,
                     &modesPage.firstRow, kListRows, modesPage.rowCount);
}

// The mode in use as the keys store it; false in a window.
bool ModeInUseSetting(ModeSetting& out, int& index) {
    const std::vector<DisplayMode>* modes = DeviceModes();
    index = ModeInUse() - 1;
    if (!modes || index < 0 || index >= int(modes->size())) return false;
    const DisplayMode& m = (*modes)[index];
    out = {m.is16Bit, m.refresh, int(m.width), int(m.height)};
    return true;
}

// Compares size, depth and rate, not the stored index, so a preset is recognised even if the mode
// has another place in the list.
bool KeyHoldsModeInUse(int key) {
    ModeSetting m;
    int index = 0;
    if (!ModeInUseSetting(m, index)) return false;
    const ModeSetting& k = Config.presetModes[key];
    return k.width == m.width && k.height == m.height && k.is16Bit == m.is16Bit &&
           k.refreshRate == m.refreshRate;
}

// Runs on confirmation and reads the mode in use again, so it stores what is active at that
// moment, and nothing if that is a window.
void ScreenKeyAssign(Screen*, intptr_t key, intptr_t) {
    ModeSetting m;
    int index = 0;
    if (!ModeInUseSetting(m, index)) return;
    Config.presetModes[key] = m;
    Config.presetModeIndex[key] = index;
}

void ScreenKeyButton(Screen* screen, intptr_t, intptr_t key) {
    // The F4 button has the number -1 and only explains itself; 0 to 3 are the presets, shown as 9
    // + key, so key 2 is F11.
    if (key < 0) {
        ShowMessage(screen, UiTexts[TX_3a_shf4togg]);
        return;
    }
    if (KeyHoldsModeInUse(int(key))) {
        ShowMessageF(screen, UiTexts[TX_3a_shxalrdy], 9 + int(key));
        return;
    }
    ModeSetting m;
    int index = 0;
    if (!ModeInUseSetting(m, index)) return; // a window is no mode to keep
    char mode[48], question[128];
    // The list cannot be null here, since ModeInUseSetting has just succeeded.
    FormatMode(mode, sizeof mode, (*DeviceModes())[index]);
    std::snprintf(question, sizeof question, UiTexts[TX_3a_assxmodx], 9 + int(key), mode);
    OpenConfirm(screen, ScreenKeyAssign, question, "", key, 0, 0);
}

void AddKeyColumn(Screen* screen) {
    const UiColour* style = CurrentPanelStyle();
    ButtonAdd(nullptr, 0.2f, -0.575f, 0.7f, -0.525f, 0, UiTexts[TX_3a_keyshpls], 0, 0, LabelLeft,
              &InterfaceColours.titleGrey, nullptr);
    ButtonAdd(screen, 0.2f, -0.5f, 0.3f, -0.45f, -1, UiTexts[TX_3a_keytxtf4], 0, 0, ButtonText,
              style, ScreenKeyButton);
    ButtonAdd(nullptr, 0.32f, -0.5f, 0.8f, -0.45f, 0, UiTexts[TX_3a_windoful], 0, 0, LabelLeft,
              style, nullptr);
    static constexpr UiTextId kKeys[4] = {TX_3a_resky_f9, TX_3a_reskyf10, TX_3a_reskyf11,
                                          TX_3a_reskyf12};
    for (int k = 0; k < 4; ++k) {
        float y = -0.425f + 0.05f * float(k);
        const ModeSetting& m = Config.presetModes[k];
        // Width 0 marks a key without a preset, whose label stays empty. The rate is not shown, so
        // two keys can read alike while only one is highlighted.
        if (m.width)
            std::snprintf(modesPage.keyText[k], sizeof modesPage.keyText[k], "%d x %d (%d %s)",
                          m.width, m.height, m.is16Bit ? 16 : 32, UiTexts[TX_3h_mode_bit]);
        else
            modesPage.keyText[k][0] = 0;
        ButtonAdd(screen, 0.2f, y, 0.3f, y + 0.05f, k, UiTexts[kKeys[k]], 0, 0, ButtonText,
                  KeyHoldsModeInUse(k) ? &InterfaceColours.textSelected : style, ScreenKeyButton);
        ButtonAdd(nullptr, 0.32f, y, 0.9f, y + 0.05f, 0, modesPage.keyText[k], 0, 0, LabelLeft,
                  style, nullptr);
    }
}

void AddScreenRows(Screen* screen) {
    AddXorRow(screen, UiTexts[TX_3a_widescrn], -0.75f, &Config.screenFlags, 4, kNoYes, nullptr);
    // Clipping has separate bits for window and full screen, so each keeps its own setting; the
    // row shows the one that applies now.
    if (RenderDev.windowed)
        AddXorRow(screen, UiTexts[TX_3a_clipwndo], -0.7f, &Config.screenFlags, 256, kNoYes,
                  nullptr);
    else
        AddXorRow(screen, UiTexts[TX_3a_clipflsc], -0.7f, &Config.screenFlags, 512, kNoYes,
                  nullptr);
    AddModeList(screen);
    AddKeyColumn(screen);
}

Screen* ScreenOptionsFrame(Screen* screen) {
    if (!screen->alive) {
        SaveOptionsConfiguration();
        // The screen lies inside this record, so the reset wipes it as well: save first, and do
        // not touch screen afterwards.
        modesPage = ScreenPageRecord{};
        return nullptr;
    }
    if (OptionsPageBegin(screen, UiTexts[TX_3a_tit_scrn], 6)) AddScreenRows(screen);
    return screen;
}

} // namespace

Screen* ScreenOptionsScreen(Screen* parent, int) {
    // Must precede InitScreen, which fills the screen inside the record. As there is just one
    // record, opening the page again starts it afresh.
    modesPage = ScreenPageRecord{};
    InitScreen(&modesPage.screen, parent, ScreenOptionsFrame, ScreenDefaultKey, ScreenDefaultMouse,
               nullptr, 1);
    std::snprintf(modesPage.depthText[0], sizeof modesPage.depthText[0], "%d %s", 16,
                  UiTexts[TX_3h_mode_bit]);
    std::snprintf(modesPage.depthText[1], sizeof modesPage.depthText[1], "%d %s", 32,
                  UiTexts[TX_3h_mode_bit]);
    // The rows are ready before the screen is shown; later frames rebuild them only for a new
    // depth filter.
    CountModeRows();
    ShowScreen(&modesPage.screen);
    return &modesPage.screen;
}
