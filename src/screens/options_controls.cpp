// The Controls page of the options menu: the control type, steering and pedal
// handling, and the keys, controller buttons and axes of the car's control
// functions, edited in the controller configuration in place. A key
// assignment waits for the next key that goes down (a reserved key shows what
// it is for and ends it), a button assignment for the next controller button
// that changes; an axis is assigned by choosing the function and then
// clicking the axis in the list of available axes.
#include "screens/options_local.h"
#include "screens/screens.h"

#include "core/base/config.h"
#include "core/base/controls.h"
#include "core/base/frame_timing.h"
#include "core/base/input.h"
#include "core/base/player_profile.h"
#include "core/base/small_files.h"
#include "core/base/ui_text.h"
#include "platform/keys.h"
#include "race/game_session.h"
#include "render/colour.h"
#include "render/frame.h"
#include "screens/dash_draw.h"
#include "sound/sound.h"
#include "ui/primitives_2d.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Rebuilds the page each frame from Config, Controls and the driver's profile, while one static
// record keeps what must last between frames: the waiting assignment, the tab and the text
// buffers. A click on a key, button or axis cell sets a pending field; later frames poll for the
// key or button, or a second click names the axis, and the field is cleared once the result is
// stored. The key and mouse handlers consult the same pending fields to decide whether input
// belongs to an assignment or to the page. Choices that affect the devices request a controller
// reset through Timing, and the first frame after closing writes the files.
struct ControlsPageRecord {
    Screen screen;
    /// The steering dial: the steering value and a second needle (radians)
    /// against the full lock.
    float dial[3] = {0, 0, 0.7853982f};
    int pendingButton = -1; ///< control function waiting for a button, -1 none
    int pendingKey = -1;    ///< control function waiting for a key, -1 none
    int pendingAxis = -1;   ///< axis function waiting for an axis, -1 none
    int mode = 0;           ///< 0 from the options menu, 1 in the first-start walk
    // Index into kTabs, not the position in the tab bar, which changes with the tabs on offer.
    int tab = 0;
    // The buttons as they were when the assignment began; DetectButton looks for a difference from
    // this.
    uint8_t buttonSnapshot[AssignableButtonCount] = {};
    char prompt[160] = {};
    char controllerText[48] = {};
    // One buffer per function, here and in the arrays below, so that the text of one row is not
    // overwritten while the next is formatted.
    char keyNames[ControlFunctionCount][32] = {};
    char functionNames[ControlFunctionCount][32] = {};
    char buttonNames[ControlFunctionCount][32] = {};
    // The 8 is also the limit of the loop in AddPressedButtons; change both together.
    char pressedNames[8][32] = {};
    char axisTexts[AxisFunctionCount][24] = {};
    char axisNumbers[AxisRecordCount][8] = {};
    char factorTexts[2][16] = {};
    // Seven entries, matching the cap on the device count in AddForceDeviceRows.
    char deviceNumbers[7][12] = {};
};
ControlsPageRecord controls; // alive from ControlsOptionsCreate until its frame frees it

// Indexed directly by control function, so the order must follow the function numbers. The
// functions from FnCtrlF1 on get their names from a format in FunctionName instead.
constexpr UiTextId kFunctionNames[FnCtrlF1] = {
    TX_3a_kasteerl, TX_3a_kasteerr, TX_3e_kasteerl, TX_3e_kasteerr, TX_3a_kaaccelk, TX_3a_kabrakek,
    TX_3a_kashiftu, TX_3a_kashiftd, TX_3a_kaclutch, TX_3a_kahandbr, TX_3a_kaleftvw, TX_3a_karghtvw,
    TX_3a_karearvw, TX_3a_kahornkk, TX_3a_kaflashk, TX_3a_karesetk, TX_3g_kapitspd, TX_3h_katcdisa,
    TX_3h_kaigniti, TX_3a_kazoom_i, TX_3a_kazoom_o, TX_3a_karevers, TX_3a_kafirstk, TX_3a_kasecond,
    TX_3a_kathirdk, TX_3a_kafourth, TX_3a_kafifthk, TX_3a_kasixthk, TX_3a_kasevent,
};
// Indexed by axis function, in the same way.
constexpr UiTextId kAxisNames[AxisFunctionCount] = {
    TX_3a_aasteera, TX_3a_aacombin, TX_3a_aathrott, TX_3a_aabrakea, TX_3a_aalookhe, TX_3a_aalookpi,
    TX_3a_aalookro, TX_3a_aaclutch, TX_3a_aahandbr, TX_3g_aashiftx, TX_3g_aashifty,
};

struct ReservedKey {
    int key;
    UiTextId text;
};
// DetectKey searches this table before it asks IsAssignableKey, so an entry here keeps a digit or
// letter from being assigned. AddReservedList shows the entries in this order.
constexpr ReservedKey kReserved[] = {
    {'1', TX_3a_rswtch_r},
    {'2', TX_3a_rssave_r},
    {'4', TX_3h_showline},
    {platform::VkComma, TX_3a_rsless_f},
    {platform::VkPeriod, TX_3a_rsmore_f},
    {platform::VkTab, TX_3a_rstab_ne},
    {platform::VkHome, TX_3a_rshome_o},
    {'T', TX_3a_rstalk_t},
    {'P', TX_3a_rspausep},
    {'H', TX_3a_rshistor},
    {'V', TX_3a_rsview_v},
    {'F', TX_3a_rsforces},
    {'N', TX_3a_rsnamesn},
};
// Display only: FindReserved does not look at these.
constexpr UiTextId kShiftTexts[] = {
    TX_3a_shchhorn, TX_3g_shshiftt, TX_3a_shrescon, TX_3a_shressnd, TX_3a_shsoundo,
    TX_3a_shmirmod, TX_3g_shhidetx, TX_3a_shuservw, TX_3a_shskiptn, TX_3h_shshowmo,
    TX_3b_shdriver, TX_3b_shslowrp, TX_3b_shfastrp, TX_3a_shwindow,
};

// Returns null for a key that is not reserved.
const ReservedKey* FindReserved(int key) {
    for (const ReservedKey& r : kReserved)
        if (r.key == key) return &r;
    return nullptr;
}

// The function must lie in 0 to ControlFunctionCount - 1, because it indexes the tables unchecked;
// a pending field of -1 has to be ruled out by the caller.
const char* FunctionName(int function) {
    char* out = controls.functionNames[function];
    if (function < FnCtrlF1) return UiTexts[kFunctionNames[function]];
    bool ctrl = function < FnAltF1;
    // The subtraction gives the F-key number: functions 29 to 40 become 1 to 12 with Ctrl, and 41
    // to 52 become 1 to 12 with Alt.
    std::snprintf(out, sizeof controls.functionNames[0],
                  UiTexts[ctrl ? TX_3a_kactrlfx : TX_3a_kaaltefx], function - (ctrl ? 28 : 40));
    return out;
}

const char* KeyText(int function) {
    char* out = controls.keyNames[function];
    // KeyName is an optional function pointer; without it the key code is shown as a number, 65
    // for 'A'.
    if (KeyName)
        KeyName(Controls.functions[function].key, out, sizeof controls.keyNames[0]);
    else
        std::snprintf(out, sizeof controls.keyNames[0], "%d", Controls.functions[function].key);
    return out;
}

// The gear shift settings live in the driver's profile.
int& PlayerAutoGears() {
    return PlayerProfile.autoGearsMouseKb;
}
// Returned by reference because the shift type row takes its address, so that a choice goes
// straight into the profile.
int& PlayerShiftMode() {
    return PlayerProfile.gearShiftMode;
}
bool PlayerShifterMode() {
    return PlayerProfile.gearShiftMode == GearShiftShifter;
}

// Values 1 and 2 of steerKb both steer by keyboard, 0 is the mouse. With a wheel or joystick
// selected the answer is false whatever steerKb holds.
bool KeyboardSteering() {
    return Config.controlType == 0 && Config.steerKb != 0;
}

// A replay recorded with other controls would not play back: the recording
// of this race stops.
void ControlsChanged(Screen*, intptr_t, intptr_t) {
    CancelReplayRecording();
}

// The controllers are opened again at the end of the frame.
void ControllerResetChoice(Screen*, intptr_t, intptr_t) {
    Timing.controllerReset = true;
}

// Steering by keyboard or mouse: the steering and pedal keys follow
// (FitKeysToSteering), so that a keyboard player drives with the arrows alone.
void SteeringChanged(Screen* screen, intptr_t, intptr_t) {
    // Reads the settings as they are now, so the new control type or steering choice must already
    // be stored when this runs.
    FitKeysToSteering(KeyboardSteering());
    ControlsChanged(screen, 0, 0);
}

void ControlsSetControlType(Screen* screen, intptr_t, intptr_t type) {
    // Stored first, since SteeringChanged below works out the keys from it.
    Config.controlType = int(type);
    ControllerResetChoice(screen, 0, 0);
    SteeringChanged(screen, 0, 0);
    // Tabs 2 to 5 are offered for a wheel or joystick only, so the page goes back to one that both
    // control types have.
    controls.tab = 0;
}

void ControlsSelectTab(Screen*, intptr_t, intptr_t tab) {
    controls.tab = int(tab);
    // The list that finishes an axis choice is drawn on the axes tab alone, so changing tabs gives
    // the choice up.
    controls.pendingAxis = -1;
}

// From the next frame on, DetectKey polls for the key. The mouse handler holds back clicks
// meanwhile, so no second assignment can be started by mouse on top of this one.
void ControlsStartKeyAssign(Screen*, intptr_t, intptr_t function) {
    controls.pendingKey = int(function);
    ClearKeyPresses(); // keys pressed before the assignment are not its own
    PlayBeep(2);
}

void ControlsStartButtonAssign(Screen*, intptr_t, intptr_t function) {
    controls.pendingButton = int(function);
    // Taking the state now means that a button already held down, or a switch left on, does not
    // count until it changes.
    if (ControllerPanel.buttons)
        std::memcpy(controls.buttonSnapshot, ControllerPanel.buttons,
                    sizeof controls.buttonSnapshot);
    PlayBeep(2);
}

void ControlsSelectAxisFunction(Screen*, intptr_t, intptr_t function) {
    controls.pendingAxis = int(function);
    PlayBeep(2);
}

void ControlsAssignAxis(Screen*, intptr_t, intptr_t axis) {
    // Without a chosen function there is nothing to assign to, and -1 must not reach
    // AssignAxisFunction.
    if (controls.pendingAxis < 0) return;
    AssignAxisFunction(controls.pendingAxis, int(axis));
    controls.pendingAxis = -1;
}

void CentreAxisCalibration(Screen*, intptr_t, intptr_t axis) {
    // The ControllerPanel entries are optional function pointers; where one is not set, the click
    // has no effect. The same holds for the two callbacks below.
    if (ControllerPanel.centreAxis) ControllerPanel.centreAxis(int(axis));
}

// The lock value is the button id: 1 from the lock button, 0 from the unlock button.
void SetCalibrationLock(Screen*, intptr_t, intptr_t lock) {
    if (ControllerPanel.lockCalibration) ControllerPanel.lockCalibration(int(lock));
}

void RecalibrateAxes(Screen*, intptr_t, intptr_t) {
    if (ControllerPanel.recalibrate) ControllerPanel.recalibrate();
}

void MouseAxisFactorStepButton(Screen*, intptr_t flags, intptr_t step) {
    MouseAxisFactorStep(int(flags), int(step));
}

void ToggleAxisInvert(Screen*, intptr_t, intptr_t function) {
    // Flips between 0 and 1 in place; the button text is chosen from the same value on the next
    // build of the page.
    Controls.axes[function].invert ^= 1;
}

// Once the pedals are on axes their buttons are dropped, so going back to button pedals means
// assigning them again. The test relies on PedalsButtons being the highest pedal mode. The clutch
// and handbrake rows share this callback, which then looks at the pedal mode alone.
void PedalModeChanged(Screen*, intptr_t, intptr_t) {
    if (Controls.pedalMode < PedalsButtons) {
        Controls.functions[FnAccelerate].button = -1;
        Controls.functions[FnBrake].button = -1;
    }
}

// The first key pressed since the assignment began that
// is reserved or assignable decides it, however short the press was.
void DetectKey(Screen* screen) {
    // Takes presses until one decides or none is left, which a negative code signals. A key that
    // is neither reserved nor assignable is passed over and the assignment goes on waiting.
    for (int code = TakeKeyPress(); code >= 0; code = TakeKeyPress()) {
        if (code >= KeyStateCount) continue;
        // This test has to come first: 'T' is a letter and would pass IsAssignableKey, yet it is
        // reserved.
        if (const ReservedKey* r = FindReserved(code)) {
            OptionsMessage(screen, UiTexts[r->text]);
            controls.pendingKey = -1;
            return;
        }
        if (IsAssignableKey(code)) {
            AssignKeyFunction(controls.pendingKey, code);
            controls.pendingKey = -1;
            return;
        }
    }
}

// The first controller button whose state changed since
// the assignment began is assigned.
void DetectButton() {
    const uint8_t* now = ControllerPanel.buttons;
    if (!now) return;
    for (int b = 0; b < AssignableButtonCount; ++b) {
        // Any change counts, not just a press: if button 3 was held at the start and is let go,
        // button 3 is assigned. When several change in one frame, the lowest number wins.
        if (now[b] == controls.buttonSnapshot[b]) continue;
        // The pending field is read here, so it can be cleared only afterwards.
        AssignButtonFunction(controls.pendingButton, b);
        if (ControllerPanel.holdFunctionKeyButtons) ControllerPanel.holdFunctionKeyButtons();
        controls.pendingButton = -1;
        return;
    }
}

// False as well when the panel provides no such query, so callers need no check of their own.
bool ButtonPressed(int function) {
    return ControllerPanel.buttonPressed && ControllerPanel.buttonPressed(function);
}

// One tab with its range of functions, both ends included.
struct TabSpec {
    UiTextId text;
    int first, last; ///< control functions; -1 for the axis list
};
// The position in this table is the tab number that OfferedTabs lists and AddControlsRows compares
// with 4, so entries cannot be reordered alone. Together the ranges cover functions 0 to 52 once
// each.
constexpr TabSpec kTabs[] = {
    {TX_3a_msbutt_1, 0, 11},  {TX_3a_mdbutt_2, 12, 20}, {TX_3g_ogm_ctrl, 29, 40},
    {TX_3g_ogm_alte, 41, 52}, {TX_3a_mdaxesff, -1, -1}, {TX_3a_mdshiftr, 21, 28},
};

// Fills the caller's array, which needs room for six, and returns how many were written: 2 for
// mouse and keyboard, 5 for a wheel, 6 when the profile also selects the shifter.
int OfferedTabs(int* tabs) {
    int n = 0;
    tabs[n++] = 0;
    tabs[n++] = 1;
    if (Config.controlType != 1) return n;
    tabs[n++] = 2;
    tabs[n++] = 3;
    tabs[n++] = 4;
    if (PlayerShifterMode()) tabs[n++] = 5;
    return n;
}

const char* ButtonNameOf(int function) {
    char* out = controls.buttonNames[function];
    const int button = Controls.functions[function].button;
    // A negative number means that no button is assigned.
    if (button < 0)
        std::snprintf(out, sizeof controls.buttonNames[0], "%s", UiTexts[TX_3a_oht_none]);
    else
        std::snprintf(out, sizeof controls.buttonNames[0], UiTexts[TX_3a_butt_num], button);
    return out;
}

// The button column of a function row (wheel / joystick): its button, or "-"
// for the pedals while they are axes.
void AddButtonCell(Screen* screen, int f, float y) {
    constexpr float left = -0.1f, right = 0.15f;
    // The cell carries no callback in this case, so a button cannot be assigned to a pedal that is
    // read from an axis.
    if ((f == FnAccelerate || f == FnBrake) && Controls.pedalMode < PedalsButtons) {
        ButtonAdd(nullptr, left, y, right, y + 0.05f, 0, "-", 0, 0, LabelRight,
                  &InterfaceColours.textUnavailable, nullptr);
        return;
    }
    bool pending = controls.pendingButton == f;
    ButtonAdd(screen, left, y, right, y + 0.05f, f, ButtonNameOf(f), 0, 0, ButtonText,
              pending ? &InterfaceColours.textSelected : &InterfaceColours.textUnselected,
              ControlsStartButtonAssign);
}

// The controller buttons held down, at most 8, with the function each drives.
void AddPressedButtons() {
    const uint8_t* now = ControllerPanel.buttons;
    if (!now) return;
    float y = -0.05f;
    int listed = 0;
    for (int b = 0; b < AssignableButtonCount && listed < 8; ++b) {
        if (!now[b]) continue;
        std::snprintf(controls.pressedNames[listed], sizeof controls.pressedNames[0], "%d", b);
        ButtonAddText(nullptr, 0.2f, y, 0.3f, y + 0.05f, 0, controls.pressedNames[listed], 0, 0,
                      LabelLeft, &InterfaceColours.textSelected, nullptr);
        // The break stops at the first match, so a button that several functions share shows only
        // the lowest-numbered one. A button with no function shows its number alone.
        for (int f = 0; f < ControlFunctionCount; ++f) {
            if (Controls.functions[f].button != b) continue;
            ButtonAdd(nullptr, 0.3f, y, 0.55f, y + 0.05f, 0, FunctionName(f), 0, 0, LabelLeft,
                      &InterfaceColours.textSelected, nullptr);
            break;
        }
        y += 0.05f;
        ++listed;
    }
}

// Adds one row per function of the tab. Ordinary functions get a key cell, which starts an
// assignment, and a name that lights up while their controller button is pressed; the Ctrl and Alt
// function keys get a name and an editable message.
void AddFunctionList(Screen* screen, const TabSpec& tab) {
    const UiColour* grey = &InterfaceColours.titleGrey;
    const bool wheel = Config.controlType == 1;
    ButtonAdd(nullptr, -0.65f, -0.05f, -0.4f, 0, 0, UiTexts[TX_3a_heyb_hdr], 0, 0, LabelLeft, grey,
              nullptr);
    if (wheel)
        ButtonAdd(nullptr, -0.1f, -0.05f, 0.15f, 0, 0, UiTexts[TX_3a_whbt_hdr], 0, 0, LabelRight,
                  grey, nullptr);
    float y = 0;
    for (int f = tab.first; f <= tab.last; ++f) {
        // With mouse steering the steering keys are left out. The continue also skips the step of
        // y, so the rows that follow close up without a gap.
        if (f <= FnSteerSlow && !KeyboardSteering() && Config.controlType == 0) continue;
        if (f >= FnCtrlF1) {
            ButtonAdd(nullptr, -0.65f, y, -0.4f, y + 0.05f, 0, FunctionName(f), 0, 0, LabelLeft,
                      &InterfaceColours.textUnselected, nullptr);
            // Messages 8 to 19 belong to Ctrl+F1 to F12 and 20 to 31 to Alt+F1 to F12: function 29
            // gives 8, function 41 gives 20 and function 52 gives 31.
            char* text = FKeyMessages[f >= FnAltF1 ? 20 + f - FnAltF1 : 8 + f - FnCtrlF1];
            // The field is handed the message buffer itself with a size of 64, so it works on the
            // array rather than on a copy owned by this page.
            ButtonAddText(screen, -0.4f, y, -0.1f, y + 0.05f, text, text, 64, FunctionName(f),
                          TextField, &InterfaceColours.textString, nullptr);
        } else {
            bool pending = controls.pendingKey == f;
            ButtonAdd(screen, -0.65f, y, -0.4f, y + 0.05f, f, KeyText(f), 0, 0, ButtonText,
                      pending ? &InterfaceColours.textSelected : &InterfaceColours.textUnselected,
                      ControlsStartKeyAssign);
            ButtonAdd(nullptr, -0.4f, y, -0.1f, y + 0.05f, 0, FunctionName(f), 0, 0, LabelLeft,
                      ButtonPressed(f) ? &InterfaceColours.textSelected
                                       : &InterfaceColours.textUnselected,
                      nullptr);
        }
        if (wheel) AddButtonCell(screen, f, y);
        y += 0.05f;
    }
    if (wheel && tab.first != FnReverse) AddPressedButtons(); // not on the shifter tab
}

// The pedal mode decides which pedal axes are listed: combined pedals show only the combined axis,
// separate pedals show throttle and brake, and button pedals show none of the three.
bool AxisListed(int axis) {
    int pedals = Controls.pedalMode;
    if ((axis == AxThrottle || axis == AxBrake) && pedals != PedalsSeparate) return false;
    if (axis == AxCombined && pedals != PedalsCombined) return false;
    if (axis >= AxShifterX) return false; // no mode of this page drives the shifter axes
    return true;
}

// The blinking colour of the headers that wait for a choice.
const UiColour* BlinkingColour() {
    // Static because the caller keeps a pointer to it after the return; each call overwrites the
    // same colour.
    static UiColour colour;
    const uint32_t argb = BlinkingColours[0];
    // Takes the colour apart byte by byte and drops the alpha: 0xFFB43C00 gives red 0xB4, green
    // 0x3C and blue 0.
    colour = UiColour{uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), 0};
    return &colour;
}

// A mouse axis row of the available axes: its button and its factor stepper
// (steps first and first + 1).
void AddMouseAxis(Screen* live, float y, int axis, UiTextId name, int first, float factor) {
    // A null screen means that no axis function is waiting: the axis button is grey and cannot be
    // clicked.
    const UiColour* colour =
        live ? &InterfaceColours.textUnselected : &InterfaceColours.textUnavailable;
    ButtonAdd(live, 0.5f, y, 0.8f, y + 0.05f, axis, UiTexts[name], 0, 0, ButtonText, colour,
              ControlsAssignAxis);
    // The first step is 0 for the X row and 2 for the Y row, which picks buffer 0 or 1.
    char* text = controls.factorTexts[first / 2];
    std::snprintf(text, sizeof controls.factorTexts[0], "\xD7%.1f", double(factor));
    const UiColour* arrows = &InterfaceColours.textUnselected;
    // Uses the page's own screen instead of live, so the factor can be changed while no axis
    // function is waiting.
    ButtonAddText(&controls.screen, 0.8f, y, 0.85f, y + 0.05f, first, "\x8B", 0, 0, ButtonPlain,
                  arrows, MouseAxisFactorStepButton);
    ButtonAddText(nullptr, 0.85f, y, 0.95f, y + 0.05f, 0, text, 0, 0, LabelPlain, arrows, nullptr);
    ButtonAddText(&controls.screen, 0.95f, y, 1.0f, y + 0.05f, first + 1, "\x9B", 0, 0, ButtonPlain,
                  arrows, MouseAxisFactorStepButton);
}

// The right column of the axes tab: recalibration, the calibration lock and
// the axes an axis function can take, each controller axis with its reading.
void AddAvailableAxes(Screen* screen) {
    const int count = ControllerPanel.axisCount ? ControllerPanel.axisCount() : 0;
    const UiColour& on = InterfaceColours.textSelected;
    const UiColour& off = InterfaceColours.textUnselected;
    // Up to 15 axes the column starts at -0.175, which puts the first mouse row at 0, level with
    // the function list. Each further axis moves it up by one row, so 16 start at -0.225, until
    // from 27 axes on it is held at -0.75.
    float y = std::max(std::min(0.85f - float(count + 3) * 0.05f, -0.05f) - 2.5f * 0.05f, -0.75f);
    ButtonAdd(screen, 0.5f, y, 0.8f, y + 0.05f, 0, UiTexts[TX_3h_rec_axes], 0, 0, ButtonText, &off,
              RecalibrateAxes);
    y += 0.05f;
    const int locked = ControllerPanel.calibrationLocked && ControllerPanel.calibrationLocked();
    ButtonAdd(screen, 0.5f, y, 0.65f, y + 0.05f, 1, UiTexts[TX_3h_cal_lock], 0, 0, ButtonText,
              locked ? &on : &off, SetCalibrationLock);
    ButtonAdd(screen, 0.65f, y, 0.8f, y + 0.05f, 0, UiTexts[TX_3h_cal_unlk], 0, 0, ButtonText,
              locked ? &off : &on, SetCalibrationLock);
    y += 0.075f;
    const bool waiting = controls.pendingAxis >= 0;
    ButtonAdd(nullptr, 0.5f, y, 0.8f, y + 0.05f, 0, UiTexts[TX_3a_availaxs], 0, 0, LabelLeft,
              waiting ? BlinkingColour() : &InterfaceColours.titleGrey, nullptr);
    // Null until an axis function has been chosen; this is what makes the axis buttons below
    // inactive.
    Screen* live = waiting ? screen : nullptr;
    y += 0.05f;
    AddMouseAxis(live, y, AxisMouseX, TX_3d_aamousex, 0, Controls.mouseXScale);
    y += 0.05f;
    AddMouseAxis(live, y, AxisMouseY, TX_3d_aamousey, 2, Controls.mouseYScale);
    y += 0.05f;
    // Leaves the two mouse rows standing when there is no controller axis, and keeps the division
    // below from dividing by zero.
    if (count <= 0) return;
    // Normally 0.05. When the column can move up no further, the rows shrink to end at 0.85: 32
    // axes start at -0.475 and get about 0.041 each.
    const float row = std::min(0.05f, (0.85f - y) / float(count));
    static constexpr UiTextId kKinds[8] = {TX_3d_aa_xaxis, TX_3d_aa_yaxis, TX_3d_aa_zaxis,
                                           TX_3d_aarxaxis, TX_3d_aaryaxis, TX_3d_aarzaxis,
                                           TX_3d_aaslidr1, TX_3d_aaslidr2};
    // Also bounded by AxisRecordCount, the size of the number buffers.
    for (int i = 0; i < count && i < AxisRecordCount; ++i, y += row) {
        int kind = 0, value = 0;
        // Called without a null check, so a panel that provides axisCount has to provide this
        // function too.
        ControllerPanel.axis(i, &kind, &value);
        std::snprintf(controls.axisNumbers[i], sizeof controls.axisNumbers[0], "%d", i);
        ButtonAddText(nullptr, 0.5f, y, 0.6f, y + row, 0, controls.axisNumbers[i], 0, 0, LabelLeft,
                      &off, nullptr);
        // The kind is clamped so that an unexpected value still picks a name from the table.
        ButtonAdd(live, 0.6f, y, 0.75f, y + row, i, UiTexts[kKinds[std::clamp(kind, 0, 7)]], 0, 0,
                  ButtonText, live ? &off : &InterfaceColours.textUnavailable, ControlsAssignAxis);
        ButtonAddText(screen, 0.75f, y, 0.8f, y + row, i, "C", 0, 0, ButtonPlain, &off,
                      CentreAxisCalibration);
        // Maps a reading of -1000 to 1000 onto the width from 0.8 to 1.0: 0 puts the split at 0.9
        // and 500 at 0.95. The two rectangles meet there and always fill the whole bar.
        const float split = 0.8f + float(std::clamp(value, -1000, 1000) + 1000) * 0.0001f;
        const float mid = y + row / 2;
        QueueRect2D(0.8f, mid - 0.01f, split, mid + 0.01f, 0xFFB4B43C);
        QueueRect2D(split, mid - 0.01f, 1.0f, mid + 0.01f, 0xFF3C3CC8);
    }
}

void FfDeviceChosen(Screen* screen, intptr_t, intptr_t index) {
    // The stored index counts from 0 while the button shows index + 1, so button "1" stores 0.
    Controls.ffDeviceIndex = int(index);
    ControllerResetChoice(screen, 0, 0);
}

void FfShiftDeviceChosen(Screen* screen, intptr_t, intptr_t index) {
    Controls.ffShiftDeviceIndex = int(index);
    ControllerResetChoice(screen, 0, 0);
}

// A row choosing one of the force-feedback devices "1".."count".
void AddDeviceRow(Screen* screen, UiTextId label, float y, int chosen, int count,
                  ButtonCallback choose) {
    // The count must be above 0, as the width is divided by it, and at most 7, the number of text
    // buffers. AddForceDeviceRows passes 2 to 7.
    AddRowLabel(UiTexts[label], y);
    const RowLayout& l = CurrentRowLayout();
    const float w = (l.valueRight - l.valueLeft) / float(count);
    for (int i = 0; i < count; ++i) {
        std::snprintf(controls.deviceNumbers[i], sizeof controls.deviceNumbers[0], "%d", i + 1);
        const float left = l.valueLeft + w * float(i);
        ButtonAddText(screen, left, y, left + w, y + l.rowHeight, i, controls.deviceNumbers[i], 0,
                      0, ButtonText,
                      i == chosen ? &InterfaceColours.textSelected
                                  : &InterfaceColours.textUnselected,
                      choose);
    }
}

// The device rows when more than one force-feedback device exists: the steer
// device while force feedback is on, the shift device for a force-feedback
// shifter; returns the rows' end.
float AddForceDeviceRows(Screen* screen, float y) {
    const int count =
        std::min(ControllerPanel.forceDevices ? ControllerPanel.forceDevices() : 0, 7);
    // With a single device or none there is nothing to choose, and the unchanged y lets the next
    // row follow directly.
    if (count <= 1) return y;
    if (Controls.forceFeedback) {
        y += 0.05f;
        AddDeviceRow(screen, TX_3a_ffdevice, y, Controls.ffDeviceIndex, count, FfDeviceChosen);
    }
    // y is stepped before each row, so the value returned is that of the last row added: from 0.6,
    // both rows land at 0.65 and 0.70, and 0.70 is returned.
    if (PlayerShiftMode() == GearShiftFfStick) {
        y += 0.05f;
        AddDeviceRow(screen, TX_3g_ffshiftd, y, Controls.ffShiftDeviceIndex, count,
                     FfShiftDeviceChosen);
    }
    return y;
}

void AddAxisList(Screen* screen) {
    // While no function is chosen the heading asks for one; afterwards the prompt at the bottom
    // names the chosen function and asks for its axis.
    if (controls.pendingAxis < 0) {
        ButtonAdd(nullptr, -0.45f, -0.05f, 0.15f, 0, 0, UiTexts[TX_3a_selfunca], 0, 0, LabelLeft,
                  &InterfaceColours.titleGrey, nullptr);
    } else {
        std::snprintf(controls.prompt, sizeof controls.prompt, UiTexts[TX_3a_selaxfrx],
                      UiTexts[kAxisNames[controls.pendingAxis]]);
        ButtonAdd(nullptr, -0.65f, 0.85f, 0.65f, 0.95f, 0, controls.prompt, 0, 0, LabelPlain,
                  &InterfaceColours.bigText, nullptr);
    }
    float y = 0;
    for (int a = 0; a < AxisFunctionCount; ++a) {
        if (!AxisListed(a)) continue;
        // The function buttons go inactive while an axis is awaited, so the choice has to be
        // finished or cancelled before another one begins.
        ButtonAdd(controls.pendingAxis < 0 ? screen : nullptr, -0.45f, y, -0.15f, y + 0.05f, a,
                  UiTexts[kAxisNames[a]], 0, 0, ButtonText,
                  controls.pendingAxis < 0 ? &InterfaceColours.textUnselected
                                           : &InterfaceColours.textUnavailable,
                  ControlsSelectAxisFunction);
        int axis = Controls.axes[a].axis;
        char* text = controls.axisTexts[a];
        const size_t size = sizeof controls.axisTexts[a];
        // The two mouse axes have codes of their own and are tested before the number cases, so
        // that they show by name.
        if (axis == AxisMouseX)
            std::snprintf(text, size, "%s", UiTexts[TX_3d_aamousex]);
        else if (axis == AxisMouseY)
            std::snprintf(text, size, "%s", UiTexts[TX_3d_aamousey]);
        else if (axis < 0)
            std::snprintf(text, size, "%s", UiTexts[TX_3a_smalnone]);
        else
            std::snprintf(text, size, UiTexts[TX_3a_axis_num], axis);
        ButtonAdd(nullptr, -0.15f, y, 0, y + 0.05f, 0, text, 0, 0, LabelLeft,
                  &InterfaceColours.textUnavailable, nullptr);
        ButtonAdd(screen, 0, y, 0.15f, y + 0.05f, a,
                  UiTexts[Controls.axes[a].invert ? TX_3a_invert_1 : TX_3a_invert_0], 0, 0,
                  ButtonText, &InterfaceColours.textUnselected, ToggleAxisInvert);
        y += 0.05f;
    }
    static constexpr UiTextId kNoYes[] = {TX_3a_small_no, TX_3a_smallyes};
    // The loop has already moved y to the next free row, so this step leaves one row blank before
    // the settings.
    AddChoiceRow(screen, UiTexts[TX_3a_frcfdbak], y += 0.05f, &Controls.forceFeedback, 2, kNoYes,
                 ControllerResetChoice, nullptr, 0);
    y = AddForceDeviceRows(screen, y);
    // y is not stepped here because nothing follows in this column.
    AddChoiceRow(screen, UiTexts[TX_3a_removedz], y + 0.05f, &Controls.removeDeadZones, 2, kNoYes,
                 ControllerResetChoice, nullptr, 0);
    AddAvailableAxes(screen);
}

void AddReservedList() {
    float y = -0.7f;
    // Captures y by reference, so each call moves on to the next line. The 29 lines run from -0.7
    // to 0.75.
    auto line = [&y](const char* text, bool selected) {
        ButtonAdd(nullptr, 0.45f, y, 0.95f, y + 0.05f, 0, text, 0, 0, LabelRight,
                  selected ? &InterfaceColours.textSelected : &InterfaceColours.textUnselected,
                  nullptr);
        y += 0.05f;
    };
    line(UiTexts[TX_3a_reskeysh], true);
    for (const ReservedKey& r : kReserved) line(UiTexts[r.text], false);
    line(UiTexts[TX_3a_shftplus], true);
    for (UiTextId t : kShiftTexts) line(UiTexts[t], false);
}

// Places the first row at y and steps y before each later one, so on return y is the position of
// the last row. Which rows appear depends on the steering choice: four with the mouse, seven with
// the keyboard and eight when steerKb is 2.
void AddMouseKeyboardRows(Screen* screen, float& y) {
    static constexpr UiTextId kSteer[] = {TX_3e_kbt_mous, TX_3e_kbt_nohe, TX_3e_kbt_stab};
    static constexpr UiTextId kNoYes[] = {TX_3a_smlnobrk, TX_3a_smlysbrk};
    AddOptionRow(screen, UiTexts[TX_3a_kbsteero], y, &Config.steerKb, 3, kSteer, SteeringChanged,
                 nullptr);
    AddOptionRow(screen, UiTexts[TX_3a_autogear], y += 0.05f, &PlayerAutoGears(), 2, kNoYes,
                 ControlsChanged, nullptr);
    if (KeyboardSteering()) {
        AddSliderRow(screen, UiTexts[TX_3a_strratev], y += 0.05f, &Config.kbSteerRate, 0, 1,
                     nullptr);
        AddSliderRow(screen, UiTexts[TX_3e_retratev], y += 0.05f, &Config.kbReturnRate, 0, 1,
                     nullptr);
        AddSliderRow(screen, UiTexts[TX_3e_strfastv], y += 0.05f, &Config.kbFastMul, 1, 3, nullptr);
        AddSliderRow(screen, UiTexts[TX_3e_strslowv], y += 0.05f, &Config.kbSlowMul, 0, 1, nullptr);
        // Only the third steering choice has this multiplier.
        if (Config.steerKb == 2)
            AddSliderRow(screen, UiTexts[TX_3a_lmtmultv], y += 0.05f, &Config.kbLimitMul, 0.4f,
                         1.2f, nullptr);
    } else {
        // The same value bends the steering dial in DrawSteeringDial, so its effect can be seen
        // there.
        AddSliderRow(screen, UiTexts[TX_3a_crrdcval], y += 0.05f, &Config.mouseNonLinear, 0, 1,
                     nullptr);
    }
    AddSliderRow(screen, UiTexts[TX_3a_btnratev], y += 0.05f, &Config.thrBrkRate, 2, 10, nullptr);
}

void AddWheelRows(Screen* screen, float& y) {
    static constexpr UiTextId kPedals[] = {TX_3a_dc_combi, TX_3a_dc_separ, TX_3a_dc_butts};
    static constexpr UiTextId kShift[] = {TX_3a_shftauto, TX_3a_shftsequ, TX_3a_shftshft};
    static constexpr UiTextId kAxisButton[] = {TX_3a_axb_axis, TX_3a_axb_butt};
    AddSliderRow(screen, UiTexts[TX_3g_whe_turn], y, &Controls.wheelTurn, 90, 900, nullptr);
    AddSliderRow(screen, UiTexts[TX_3g_whe_comp], y += 0.05f, &Config.turnCompensation, 0, 1,
                 nullptr);
    AddSliderRow(screen, UiTexts[TX_3a_force_st], y += 0.05f, &Config.ffStrength, 0, 200, nullptr);
    AddChoiceRow(screen, UiTexts[TX_3a_thrbrkax], y += 0.05f, &Controls.pedalMode, 3, kPedals,
                 PedalModeChanged, nullptr, 0);
    // Writes to the driver's profile. Choosing the shifter also makes the shifter tab appear in
    // OfferedTabs.
    AddChoiceRow(screen, UiTexts[TX_3a_shifttyp], y += 0.05f, &PlayerShiftMode(), 3, kShift,
                 ControlsChanged, nullptr, 0);
    AddChoiceRow(screen, UiTexts[TX_3a_clutchop], y += 0.05f, &Controls.clutchMode, 2, kAxisButton,
                 PedalModeChanged, nullptr, 0);
    AddChoiceRow(screen, UiTexts[TX_3a_handbrko], y += 0.05f, &Controls.handbrakeMode, 2,
                 kAxisButton, PedalModeChanged, nullptr, 0);
    // The rate applies to controls worked by buttons, so the row appears once the pedals, the
    // clutch or the handbrake use one. With it there are nine rows, the last from -0.35 to -0.30,
    // still above the tab bar at -0.15.
    if (Controls.pedalMode == PedalsButtons || Controls.clutchMode || Controls.handbrakeMode)
        AddSliderRow(screen, UiTexts[TX_3a_btnratev], y += 0.05f, &Config.thrBrkRate, 2, 10,
                     nullptr);
    AddSliderRow(screen, UiTexts[TX_3a_thrbrkrv], y += 0.05f, &Config.combinedNonLinear, 0, 1,
                 nullptr);
}

void AddControllerNames() {
    const char* name = "";
    int type = 0;
    int count = ControllerSummary ? ControllerSummary(&name, &type) : 0;
    const UiColour* grey = &InterfaceColours.titleGrey;
    // Just one controller is shown by name and kind; with several, only their number is given.
    if (count == 1) {
        static constexpr UiTextId kKinds[] = {TX_3g_ct_unkno, TX_3g_ct_first, TX_3g_ct_steer,
                                              TX_3g_ct_fligh, TX_3g_ct_joyst};
        ButtonAddText(nullptr, 0.2f, -0.9f, 0.95f, -0.85f, 0, name, 0, 0, LabelLeft, grey, nullptr);
        // A type outside 0 to 4 falls back to entry 0, which keeps the index inside the table.
        ButtonAdd(nullptr, 0.2f, -0.85f, 0.95f, -0.8f, 0,
                  UiTexts[kKinds[type >= 0 && type <= 4 ? type : 0]], 0, 0, LabelLeft, grey,
                  nullptr);
        return;
    }
    if (count == 0) {
        ButtonAdd(nullptr, 0.2f, -0.9f, 0.95f, -0.85f, 0, UiTexts[TX_3g_no_con_d], 0, 0, LabelLeft,
                  grey, nullptr);
        return;
    }
    // The count is passed as a double, so the text in every language needs a floating-point
    // conversion such as %.0f; %d would not match the argument.
    std::snprintf(controls.controllerText, sizeof controls.controllerText, UiTexts[TX_3g_xx_con_d],
                  double(count));
    ButtonAdd(nullptr, 0.2f, -0.9f, 0.95f, -0.85f, 0, controls.controllerText, 0, 0, LabelLeft,
              grey, nullptr);
}

void AddControlsRows(Screen* screen) {
    AddControllerNames();
    const RowLayout& l = CurrentRowLayout();
    const UiColour& on = InterfaceColours.textSelected;
    const UiColour& off = InterfaceColours.textUnselected;
    // The ids of these two buttons, 0 and 1, are the controlType values they set.
    ButtonAdd(screen, l.valueLeft, -0.9f, l.valueRight, -0.85f, 0, UiTexts[TX_3a_mouse_kb], 0, 0,
              ButtonText, Config.controlType == 0 ? &on : &off, ControlsSetControlType);
    ButtonAdd(screen, l.valueLeft, -0.85f, l.valueRight, -0.8f, 1, UiTexts[TX_3a_wheel_js], 0, 0,
              ButtonText, Config.controlType == 1 ? &on : &off, ControlsSetControlType);
    float y = -0.75f;
    if (Config.controlType == 1)
        AddWheelRows(screen, y);
    else
        AddMouseKeyboardRows(screen, y);
    int tabs[6];
    int n = OfferedTabs(tabs);
    bool offered = false;
    // The tab in use can vanish, for example the shifter tab 5 after another shift type is chosen.
    // The page then falls back to tab 0 before anything is drawn from it.
    for (int i = 0; i < n; ++i) offered |= tabs[i] == controls.tab;
    if (!offered) controls.tab = 0;
    // The tabs share a width of 0.82 with gaps of 0.02: two tabs run from -0.65 to -0.26 and from
    // -0.24 to 0.15.
    float w = 0.82f / float(n);
    for (int i = 0; i < n; ++i)
        ButtonAdd(screen, -0.65f + float(i) * w, -0.15f, -0.67f + float(i + 1) * w, -0.1f, tabs[i],
                  UiTexts[kTabs[tabs[i]].text], 0, 0, ButtonText,
                  controls.tab == tabs[i] ? &on : &off, ControlsSelectTab);
    // Has to return before AddFunctionList: this tab's range is -1 to -1, which would index the
    // function tables with -1. The reserved keys are left out too, since the available axes take
    // up the right side.
    if (controls.tab == 4) {
        AddAxisList(screen);
        return;
    }
    AddFunctionList(screen, kTabs[controls.tab]);
    AddReservedList();
}

void DrawPrompt() {
    // A waiting key takes precedence over a waiting button. The prompt for an axis comes from
    // AddAxisList.
    const bool key = controls.pendingKey >= 0;
    if (!key && controls.pendingButton < 0) return;
    std::snprintf(controls.prompt, sizeof controls.prompt, UiTexts[TX_3a_prsxforx],
                  UiTexts[key ? TX_3a_smallkey : TX_3a_smallbut],
                  FunctionName(key ? controls.pendingKey : controls.pendingButton));
    ButtonAdd(nullptr, -0.65f, 0.85f, 0.65f, 0.95f, 0, controls.prompt, 0, 0, LabelPlain,
              &InterfaceColours.bigText, nullptr);
}

// The steering dial over a menu background while nothing
// is being assigned.
void DrawSteeringDial() {
    if (controls.pendingButton >= 0 || controls.pendingKey >= 0 || controls.pendingAxis >= 0)
        return;
    if (CurrentScreenMode() != 0) return;
    float u;
    if (Config.controlType == 1) {
        u = -AnalogueControls.steer;
    } else {
        u = -Input.mouseScreenX;
        const float c = Config.mouseNonLinear;
        // Blends a cubic curve with the straight line: with c = 0.5, an input of 0.5 becomes 0.5 *
        // 0.125 + 0.5 * 0.5 = 0.3125. The centre and both ends, -1, 0 and 1, stay where they are.
        if (c != 0) u = c * u * u * u + (1 - c) * u;
    }
    // The full lock is 0.785 radians, 45 degrees, so a value of 0.5 turns the needle by 22.5
    // degrees.
    controls.dial[0] = u * controls.dial[2];
    DrawDialGauge(controls.dial, 1.0f);
}

// The pedal bars of a wheel over a menu background; a pedal on a
// button shows 1 while it is down.
void DrawPedalBars() {
    if (Config.controlType != 1 || CurrentScreenMode() != 0) return;
    const AnalogueControlValues& a = AnalogueControls;
    const bool pedalButtons = Controls.pedalMode == PedalsButtons;
    // Each bar decides for itself between button and axis, because the clutch and the handbrake
    // have modes separate from the pedals.
    auto value = [](bool button, int function, float axis) {
        return button ? (ButtonPressed(function) ? 1.0f : 0.0f) : axis;
    };
    DrawInputBars(
        value(Controls.handbrakeMode != 0, FnHandbrake, a.handbrake),
        value(Controls.clutchMode != 0, FnClutch, a.clutch), value(pedalButtons, FnBrake, a.brake),
        value(pedalButtons, FnAccelerate, a.throttle), controls.mode == 1 ? 0.75f : 1.0f, 1.0f);
}

Screen* ControlsOptionsFrame(Screen* screen) {
    if (!screen->alive) {
        // The settings, controller and calibration files with the function-key
        // texts; from the first-start walk (mode 1) only the texts.
        if (controls.mode == 0 && SaveSettingsFiles)
            SaveSettingsFiles();
        else
            SaveFKeyMessages();
        // Comes after the save, which depends on controls.mode; the reset sets it back to 0.
        controls = ControlsPageRecord{};
        return nullptr;
    }
    // Runs before the page is begun, so a key is taken even in a frame where OptionsPageBegin
    // returns false and nothing is drawn.
    if (controls.pendingKey >= 0) DetectKey(screen);
    if (!OptionsPageBegin(screen, UiTexts[TX_3a_tit_cont], 6)) return screen;
    DrawSteeringDial();
    DrawPrompt();
    AddControlsRows(screen);
    // Polled after the rows are added, so a newly assigned button appears in its cell on the next
    // frame.
    if (controls.pendingButton >= 0 && Config.controlType == 1) DetectButton();
    DrawPedalBars();
    return screen;
}

// Unlike the other pages, keys here may be meant for an assignment: Q and X
// do not close the page and no key reaches the game behind it.
void ControlsOptionsKey(Screen* screen, int key) {
    // Points at the pending field itself, so the branches below can tell the three kinds apart and
    // clear the right one.
    int* pending = controls.pendingKey >= 0      ? &controls.pendingKey
                   : controls.pendingButton >= 0 ? &controls.pendingButton
                   : controls.pendingAxis >= 0   ? &controls.pendingAxis
                                                 : nullptr;
    if (pending) {
        // Delete removes the present assignment and ends the wait; Enter and Escape end it and
        // leave the assignment as it was.
        if (key == KeyCodeDelete) {
            if (pending == &controls.pendingKey)
                Controls.functions[*pending].key = -1;
            else if (pending == &controls.pendingButton)
                Controls.functions[*pending].button = -1;
            else
                Controls.axes[*pending].axis = AxisNone;
            *pending = -1;
        } else if (key == 13 || key == 27) {
            *pending = -1;
        }
        // Other keys are swallowed too while something is pending, so H or T does not open the
        // history or the chat.
        return;
    }
    // In the first-start walk Enter and Escape do not close the page from here.
    if (controls.mode != 0) return;
    switch (key) {
    case 13:
    case 27:
        CloseScreen(screen);
        return;
    case 'H':
        MessageHistoryShown ^= 1;
        return;
    case 'T':
        OpenChatEntry(screen, nullptr);
        return;
    case platform::VkDivide:
    case platform::VkSlash:
        OpenChatEntry(screen, "/");
        return;
    default:
        return;
    }
}

// Clicks are ignored while a key or a button is awaited. A waiting axis lets them through, since
// the axis is chosen by a click.
int ControlsOptionsMouse(Screen* screen, MouseEvent* event) {
    if (controls.pendingKey >= 0 || controls.pendingButton >= 0) return 0;
    return ButtonsHandleMouse(screen, event);
}

} // namespace

// Steps 0 and 1 lower and raise the X factor, 2 and 3 the Y factor. Bit 2 of the flags makes the
// step 1.0 instead of 0.1, and the result stays within 1 to 20: 1.5 lowered by 1.0 ends at 1.0.
void MouseAxisFactorStep(int flags, int step) {
    float& factor = step < 2 ? Controls.mouseXScale : Controls.mouseYScale;
    const float amount = (flags & 2) ? 1.0f : 0.1f;
    factor = std::clamp(factor + ((step & 1) ? amount : -amount), 1.0f, 20.0f);
}

// Accepts reserved digits and letters as well, so a caller has to rule those out first, as
// DetectKey does.
int IsAssignableKey(int code) {
    if (code >= 0 && code <= 5) return 1;
    if (code == ' ') return 1;
    if (code >= '0' && code <= '9') return 1;
    if (code >= 'A' && code <= 'Z') return 1;
    // Relies on the codes from KeyCodeUp to KeyCodePageDown forming one unbroken range.
    return code >= KeyCodeUp && code <= KeyCodePageDown ? 1 : 0;
}

Screen* ControlsOptionsCreate(Screen* parent, int mode) {
    // There is a single record, so only one such page can exist at a time. The reset comes first
    // because both InitScreen and the mode below write into the record.
    controls = ControlsPageRecord{};
    InitScreen(&controls.screen, parent, ControlsOptionsFrame, ControlsOptionsKey,
               ControlsOptionsMouse, nullptr, 1);
    controls.mode = mode;
    ShowScreen(&controls.screen);
    return &controls.screen;
}
