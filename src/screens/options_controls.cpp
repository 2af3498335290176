// The Controls page of the options menu: the control type, steering and pedal
// handling, and the keys and axes of the car's control functions, edited in
// the controller configuration in place. A key assignment waits for the next
// key that goes down; a reserved key shows what it is for and ends it.
#include "screens/options_local.h"
#include "screens/screens.h"

#include "core/base/config.h"
#include "core/base/controls.h"
#include "core/base/input.h"
#include "core/base/player_profile.h"
#include "core/base/small_files.h"
#include "core/base/ui_text.h"
#include "platform/keys.h"

#include <cstdio>
#include <cstring>

namespace {

struct ControlsPageRecord {
    Screen screen;
    int pendingKey = -1;  ///< control function waiting for a key, -1 none
    int pendingAxis = -1; ///< axis function waiting for an axis, -1 none
    int mode = 0;         ///< 0 from the options menu, 1 in the first-start walk
    int tab = 0;
    uint8_t keySnapshot[KeyStateCount] = {};
    char prompt[160] = {};
    char controllerText[48] = {};
    char keyNames[ControlFunctionCount][32] = {};
    char functionNames[ControlFunctionCount][32] = {};
};
ControlsPageRecord controls; // alive from ControlsOptionsCreate until its frame frees it

constexpr UiTextId kFunctionNames[FnCtrlF1] = {
    TX_3a_kasteerl, TX_3a_kasteerr, TX_3e_kasteerl, TX_3e_kasteerr, TX_3a_kaaccelk, TX_3a_kabrakek,
    TX_3a_kashiftu, TX_3a_kashiftd, TX_3a_kaclutch, TX_3a_kahandbr, TX_3a_kaleftvw, TX_3a_karghtvw,
    TX_3a_karearvw, TX_3a_kahornkk, TX_3a_kaflashk, TX_3a_karesetk, TX_3g_kapitspd, TX_3h_katcdisa,
    TX_3h_kaigniti, TX_3a_kazoom_i, TX_3a_kazoom_o, TX_3a_karevers, TX_3a_kafirstk, TX_3a_kasecond,
    TX_3a_kathirdk, TX_3a_kafourth, TX_3a_kafifthk, TX_3a_kasixthk, TX_3a_kasevent,
};
constexpr UiTextId kAxisNames[AxisFunctionCount] = {
    TX_3a_aasteera, TX_3a_aacombin, TX_3a_aathrott, TX_3a_aabrakea, TX_3a_aalookhe, TX_3a_aalookpi,
    TX_3a_aalookro, TX_3a_aaclutch, TX_3a_aahandbr, TX_3g_aashiftx, TX_3g_aashifty,
};

struct ReservedKey {
    int key;
    UiTextId text;
};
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
constexpr UiTextId kShiftTexts[] = {
    TX_3a_shchhorn, TX_3g_shshiftt, TX_3a_shrescon, TX_3a_shressnd, TX_3a_shsoundo,
    TX_3a_shmirmod, TX_3g_shhidetx, TX_3a_shuservw, TX_3a_shskiptn, TX_3h_shshowmo,
    TX_3b_shdriver, TX_3b_shslowrp, TX_3b_shfastrp, TX_3a_shwindow,
};

const ReservedKey* FindReserved(int key) {
    for (const ReservedKey& r : kReserved)
        if (r.key == key) return &r;
    return nullptr;
}

const char* FunctionName(int function) {
    char* out = controls.functionNames[function];
    if (function < FnCtrlF1) return UiTexts[kFunctionNames[function]];
    bool ctrl = function < FnAltF1;
    std::snprintf(out, sizeof controls.functionNames[0],
                  UiTexts[ctrl ? TX_3a_kactrlfx : TX_3a_kaaltefx], function - (ctrl ? 28 : 40));
    return out;
}

const char* KeyText(int function) {
    char* out = controls.keyNames[function];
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
int& PlayerShiftMode() {
    return PlayerProfile.gearShiftMode;
}
bool PlayerShifterMode() {
    return PlayerProfile.gearShiftMode == GearShiftShifter;
}

bool KeyboardSteering() {
    return Config.controlType == 0 && Config.steerKb != 0;
}

void ControlsSetControlType(Screen*, intptr_t, intptr_t type) {
    Config.controlType = int(type);
    controls.tab = 0;
}

void ControlsSelectTab(Screen*, intptr_t, intptr_t tab) {
    controls.tab = int(tab);
    controls.pendingAxis = -1;
}

void ControlsStartKeyAssign(Screen*, intptr_t, intptr_t function) {
    controls.pendingKey = int(function);
    std::memcpy(controls.keySnapshot, Input.keys, sizeof controls.keySnapshot);
}

void ControlsSelectAxisFunction(Screen*, intptr_t, intptr_t function) {
    controls.pendingAxis = int(function);
}

void ToggleAxisInvert(Screen*, intptr_t, intptr_t function) {
    Controls.axes[function].invert ^= 1;
}

void PedalModeChanged(Screen*, intptr_t, intptr_t) {
    if (Controls.pedalMode < PedalsButtons) {
        Controls.functions[FnAccelerate].button = -1;
        Controls.functions[FnBrake].button = -1;
    }
}

// Step 8 of the frame: the first key that changed since the assignment began
// and is reserved or assignable decides it.
void DetectKey(Screen* screen) {
    for (int code = 0; code < KeyStateCount; ++code) {
        if (Input.keys[code] == controls.keySnapshot[code]) continue;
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

struct TabSpec {
    UiTextId text;
    int first, last; ///< control functions; -1 for the axis list
};
constexpr TabSpec kTabs[] = {
    {TX_3a_msbutt_1, 0, 11},  {TX_3a_mdbutt_2, 12, 20}, {TX_3g_ogm_ctrl, 29, 40},
    {TX_3g_ogm_alte, 41, 52}, {TX_3a_mdaxesff, -1, -1}, {TX_3a_mdshiftr, 21, 28},
};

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

void AddFunctionList(Screen* screen, const TabSpec& tab) {
    const UiColour* grey = &InterfaceColours.titleGrey;
    ButtonAdd(nullptr, -0.65f, -0.05f, -0.4f, 0, 0, UiTexts[TX_3a_heyb_hdr], 0, 0, LabelLeft, grey,
              nullptr);
    float y = 0;
    for (int f = tab.first; f <= tab.last; ++f) {
        if (f <= FnSteerSlow && !KeyboardSteering() && Config.controlType == 0) continue;
        if (f >= FnCtrlF1) {
            ButtonAdd(nullptr, -0.65f, y, -0.4f, y + 0.05f, 0, FunctionName(f), 0, 0, LabelLeft,
                      &InterfaceColours.textUnselected, nullptr);
            char* text = FKeyMessages[f >= FnAltF1 ? 20 + f - FnAltF1 : 8 + f - FnCtrlF1];
            ButtonAddText(screen, -0.4f, y, 0.15f, y + 0.05f, text, text, 64, FunctionName(f),
                          TextField, &InterfaceColours.textString, nullptr);
        } else {
            bool pending = controls.pendingKey == f;
            ButtonAdd(screen, -0.65f, y, -0.4f, y + 0.05f, f, KeyText(f), 0, 0, ButtonText,
                      pending ? &InterfaceColours.textSelected : &InterfaceColours.textUnselected,
                      ControlsStartKeyAssign);
            ButtonAdd(nullptr, -0.4f, y, -0.1f, y + 0.05f, 0, FunctionName(f), 0, 0, LabelLeft,
                      &InterfaceColours.textUnselected, nullptr);
        }
        y += 0.05f;
    }
}

bool AxisListed(int axis) {
    int pedals = Controls.pedalMode;
    if ((axis == AxThrottle || axis == AxBrake) && pedals != PedalsSeparate) return false;
    if (axis == AxCombined && pedals != PedalsCombined) return false;
    if (axis >= AxShifterX) return false; // no mode of this page drives the shifter axes
    return true;
}

void AddAxisList(Screen* screen) {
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
        ButtonAdd(controls.pendingAxis < 0 ? screen : nullptr, -0.45f, y, -0.15f, y + 0.05f, a,
                  UiTexts[kAxisNames[a]], 0, 0, ButtonText,
                  controls.pendingAxis < 0 ? &InterfaceColours.textUnselected
                                           : &InterfaceColours.textUnavailable,
                  ControlsSelectAxisFunction);
        int axis = Controls.axes[a].axis;
        static char axisTexts[AxisFunctionCount][24];
        if (axis == AxisMouseX)
            std::snprintf(axisTexts[a], sizeof axisTexts[a], "%s", UiTexts[TX_3d_aamousex]);
        else if (axis == AxisMouseY)
            std::snprintf(axisTexts[a], sizeof axisTexts[a], "%s", UiTexts[TX_3d_aamousey]);
        else if (axis < 0)
            std::snprintf(axisTexts[a], sizeof axisTexts[a], "%s", UiTexts[TX_3a_smalnone]);
        else
            std::snprintf(axisTexts[a], sizeof axisTexts[a], UiTexts[TX_3a_axis_num], axis);
        ButtonAdd(nullptr, -0.15f, y, 0, y + 0.05f, 0, axisTexts[a], 0, 0, LabelLeft,
                  &InterfaceColours.textUnavailable, nullptr);
        ButtonAdd(screen, 0, y, 0.15f, y + 0.05f, a,
                  UiTexts[Controls.axes[a].invert ? TX_3a_invert_1 : TX_3a_invert_0], 0, 0,
                  ButtonText, &InterfaceColours.textUnselected, ToggleAxisInvert);
        y += 0.05f;
    }
    static constexpr UiTextId kNoYes[] = {TX_3a_small_no, TX_3a_smallyes};
    AddChoiceRow(screen, UiTexts[TX_3a_frcfdbak], y + 0.05f, &Controls.forceFeedback, 2, kNoYes,
                 nullptr, nullptr, 0);
    AddChoiceRow(screen, UiTexts[TX_3a_removedz], y + 0.1f, &Controls.removeDeadZones, 2, kNoYes,
                 nullptr, nullptr, 0);
}

void AddReservedList() {
    float y = -0.7f;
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

void AddMouseKeyboardRows(Screen* screen, float& y) {
    static constexpr UiTextId kSteer[] = {TX_3e_kbt_mous, TX_3e_kbt_nohe, TX_3e_kbt_stab};
    static constexpr UiTextId kNoYes[] = {TX_3a_smlnobrk, TX_3a_smlysbrk};
    AddOptionRow(screen, UiTexts[TX_3a_kbsteero], y, &Config.steerKb, 3, kSteer, nullptr, nullptr);
    AddOptionRow(screen, UiTexts[TX_3a_autogear], y += 0.05f, &PlayerAutoGears(), 2, kNoYes,
                 nullptr, nullptr);
    if (KeyboardSteering()) {
        AddSliderRow(screen, UiTexts[TX_3a_strratev], y += 0.05f, &Config.kbSteerRate, 0, 1,
                     nullptr);
        AddSliderRow(screen, UiTexts[TX_3e_retratev], y += 0.05f, &Config.kbReturnRate, 0, 1,
                     nullptr);
        AddSliderRow(screen, UiTexts[TX_3e_strfastv], y += 0.05f, &Config.kbFastMul, 1, 3, nullptr);
        AddSliderRow(screen, UiTexts[TX_3e_strslowv], y += 0.05f, &Config.kbSlowMul, 0, 1, nullptr);
        if (Config.steerKb == 2)
            AddSliderRow(screen, UiTexts[TX_3a_lmtmultv], y += 0.05f, &Config.kbLimitMul, 0.4f,
                         1.2f, nullptr);
    } else {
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
    AddChoiceRow(screen, UiTexts[TX_3a_shifttyp], y += 0.05f, &PlayerShiftMode(), 3, kShift,
                 nullptr, nullptr, 0);
    AddChoiceRow(screen, UiTexts[TX_3a_clutchop], y += 0.05f, &Controls.clutchMode, 2, kAxisButton,
                 PedalModeChanged, nullptr, 0);
    AddChoiceRow(screen, UiTexts[TX_3a_handbrko], y += 0.05f, &Controls.handbrakeMode, 2,
                 kAxisButton, PedalModeChanged, nullptr, 0);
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
    if (count == 1) {
        static constexpr UiTextId kKinds[] = {TX_3g_ct_unkno, TX_3g_ct_first, TX_3g_ct_steer,
                                              TX_3g_ct_fligh, TX_3g_ct_joyst};
        ButtonAddText(nullptr, 0.2f, -0.9f, 0.95f, -0.85f, 0, name, 0, 0, LabelLeft, grey, nullptr);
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
    for (int i = 0; i < n; ++i) offered |= tabs[i] == controls.tab;
    if (!offered) controls.tab = 0;
    float w = 0.82f / float(n);
    for (int i = 0; i < n; ++i)
        ButtonAdd(screen, -0.65f + float(i) * w, -0.15f, -0.67f + float(i + 1) * w, -0.1f, tabs[i],
                  UiTexts[kTabs[tabs[i]].text], 0, 0, ButtonText,
                  controls.tab == tabs[i] ? &on : &off, ControlsSelectTab);
    if (controls.tab == 4) {
        AddAxisList(screen);
        return;
    }
    AddFunctionList(screen, kTabs[controls.tab]);
    AddReservedList();
}

void DrawPrompt() {
    if (controls.pendingKey < 0) return;
    std::snprintf(controls.prompt, sizeof controls.prompt, UiTexts[TX_3a_prsxforx],
                  UiTexts[TX_3a_smallkey], FunctionName(controls.pendingKey));
    ButtonAdd(nullptr, -0.65f, 0.85f, 0.65f, 0.95f, 0, controls.prompt, 0, 0, LabelPlain,
              &InterfaceColours.bigText, nullptr);
}

Screen* ControlsOptionsFrame(Screen* screen) {
    if (!screen->alive) {
        // The settings, controller and calibration files with the function-key
        // texts; from the first-start walk (mode 1) only the texts.
        if (controls.mode == 0 && SaveSettingsFiles)
            SaveSettingsFiles();
        else
            SaveFKeyMessages();
        controls = ControlsPageRecord{};
        return nullptr;
    }
    if (controls.pendingKey >= 0) DetectKey(screen);
    if (!OptionsPageBegin(screen, UiTexts[TX_3a_tit_cont], 6)) return screen;
    DrawPrompt();
    AddControlsRows(screen);
    return screen;
}

void ControlsOptionsKey(Screen* screen, int key) {
    int* pending = controls.pendingKey >= 0    ? &controls.pendingKey
                   : controls.pendingAxis >= 0 ? &controls.pendingAxis
                                               : nullptr;
    if (pending) {
        if (key == KeyCodeDelete) {
            if (pending == &controls.pendingKey)
                Controls.functions[*pending].key = -1;
            else
                Controls.axes[*pending].axis = AxisNone;
            *pending = -1;
        } else if (key == 13 || key == 27) {
            *pending = -1;
        }
        return;
    }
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

int ControlsOptionsMouse(Screen* screen, MouseEvent* event) {
    if (controls.pendingKey >= 0) return 0;
    return ButtonsHandleMouse(screen, event);
}

} // namespace

int IsAssignableKey(int code) {
    if (code >= 0 && code <= 5) return 1;
    if (code == ' ') return 1;
    if (code >= '0' && code <= '9') return 1;
    if (code >= 'A' && code <= 'Z') return 1;
    return code >= KeyCodeUp && code <= KeyCodePageDown ? 1 : 0;
}

Screen* ControlsOptionsCreate(Screen* parent, int mode) {
    controls = ControlsPageRecord{};
    InitScreen(&controls.screen, parent, ControlsOptionsFrame, ControlsOptionsKey,
               ControlsOptionsMouse, nullptr, 1);
    controls.mode = mode;
    ShowScreen(&controls.screen);
    return &controls.screen;
}
