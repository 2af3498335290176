// The controller configuration at work: choosing its file by the attached
// controller, and turning each frame's controller readings into the analogue
// control values and pressed functions.
#include "core/program/control_inputs.h"

#include "core/base/config.h"
#include "core/base/controls.h"
#include "core/base/file_helpers.h"
#include "core/program/controllers.h"
#include "core/program/window.h"
#include "platform/files.h"

#include <cstdio>
#include <cstring>

// The button, key and axis numbers of the configuration are used directly as indexes into the
// controller and window tables, so a difference between the two sets of constants has to stop the
// build.
static_assert(AssignableButtonCount == ButtonTableSize);
static_assert(AssignableKeyCount == KeyStateCount);
static_assert(AxisRecordCount == MaxAxisRecords && AxisMouseX == MouseAxisX &&
              AxisMouseY == MouseAxisY);

namespace {

constexpr size_t MaxFileSize = 64 * 1024;
constexpr int FunctionKeyCount = 12;
constexpr int VkF1 = 0x70;

// The last button byte seen for each Ctrl and Alt function-key function
// (program: kept across frames so that a held button presses once).
uint8_t comboBytes[2 * FunctionKeyCount];

// Presses Ctrl or Alt with a function key once when its button goes down.
void PollFunctionKeyButtons() {
    // The functions from FnCtrlF1 on must be twelve for Ctrl followed by twelve for Alt. Index 14
    // is therefore Alt with F3: 14 % 12 is 2, and the key codes of F1 to F12 are consecutive.
    for (int i = 0; i < 2 * FunctionKeyCount; ++i) {
        int button = Controls.functions[FnCtrlF1 + i].button;
        if (button < 0) continue;
        uint8_t byte = ControllerButtons[button];
        if (byte == comboBytes[i]) continue;
        bool alt = i >= FunctionKeyCount;
        if (byte) SimulateKeyPress(!alt, false, alt, VkF1 + i % FunctionKeyCount);
        // Stored on release as well, or the next press would look like no change and be missed.
        comboBytes[i] = byte;
    }
}

float ReadAxis(int function, bool isSigned) {
    const AxisAssignment& a = Controls.axes[function];
    if (a.axis == AxisNone) return 0.0f;
    float v = isSigned ? GetAxisSigned(a.axis) : GetAxisUnsigned(a.axis);
    if (!a.invert) return v;
    return isSigned ? -v : 1.0f - v;
}

// The shifter's inverted reading is 1 - v although the axis is signed.
float ReadShifterAxis(int function) {
    const AxisAssignment& a = Controls.axes[function];
    if (a.axis == AxisNone) return 0.0f;
    float v = GetAxisSigned(a.axis);
    return a.invert ? 1.0f - v : v;
}

float NonLinear(float v, float k) {
    return k * v * v * v + (1.0f - k) * v;
}

void ReadPedals(AnalogueControlValues& out) {
    // Throttle and brake in out are left as they were, so the caller's values stand.
    if (Controls.pedalMode == PedalsButtons) return;
    if (Controls.pedalMode == PedalsCombined) {
        // Zeroed first so that a missing combined axis releases both pedals. The negative half is
        // the throttle: -0.6 gives throttle 0.6 and brake 0.
        out.throttle = out.brake = 0;
        if (Controls.axes[AxCombined].axis == AxisNone) return;
        float v = ReadAxis(AxCombined, true);
        out.throttle = v < 0 ? -v : 0.0f;
        out.brake = v < 0 ? 0.0f : v;
    } else {
        out.throttle = ReadAxis(AxThrottle, false);
        out.brake = ReadAxis(AxBrake, false);
    }
    float k = Config.combinedNonLinear;
    if (k != 0) {
        out.throttle = NonLinear(out.throttle, k);
        out.brake = NonLinear(out.brake, k);
    }
}

} // namespace

void LoadControllerConfig() {
    // A model name that cannot be a file name has been reported; its
    // assignments go to the shared file.
    bool named = false;
    if (ControllerCount == 1) {
        char model[64];
        ControllerFileName(Controllers[0].name, model, sizeof model);
        named = DataFilePath(Controls.path, sizeof Controls.path, "data\\misc", model, "con");
    }
    // The shared file is tried only when no model path was made, which includes having no
    // controller or several.
    if (!named &&
        !DataFilePath(Controls.path, sizeof Controls.path, "data\\misc", "DEFAULT", "con"))
        return;
    std::vector<uint8_t> data;
    bool read = ReadSmallFile(Controls.path, data, MaxFileSize) &&
                ReadControllerConfig(data.data(), data.size(), Controls);
    // With several controllers a failed read applies no type defaults, as there is no single type
    // to choose them by.
    if (!read && ControllerCount == 1) ApplyFirstControllerDefaults(Controllers[0].type);
    FitKeysToSteering(Config.controlType == 0 && Config.steerKb != 0);
}

void SaveControllerConfig() {
    // The path is set by LoadControllerConfig; while it is empty there is no file to write to.
    if (!Controls.path[0]) return;
    std::vector<uint8_t> data;
    WriteControllerConfig(Controls, data);
    platform::WriteWholeFile(Controls.path, data.data(), data.size());
}

void ReadAnalogueControls(AnalogueControlValues& out) {
    out.steer = ReadAxis(AxSteer, true);
    out.lookHeading = ReadAxis(AxLookHeading, true);
    out.lookPitch = ReadAxis(AxLookPitch, true);
    out.lookRoll = ReadAxis(AxLookRoll, true);
    out.clutch = ReadAxis(AxClutch, false);
    out.handbrake = ReadAxis(AxHandbrake, false);
    out.shifterX = ReadShifterAxis(AxShifterX);
    out.shifterY = ReadShifterAxis(AxShifterY);
    ReadPedals(out);
}

void HoldFunctionKeyButtons() {
    // A button that reads 0x80 at the next poll then counts as already down and sends nothing
    // until it is released and pressed again. One that reads 0 only resets its byte.
    std::memset(comboBytes, 0x80, sizeof comboBytes);
}

void PollControllerInputs() {
    // On either exit the analogue values of the last successful poll remain.
    if (!PollControllers() || ControllerState == ControllersReleased) return;
    PollFunctionKeyButtons();
    ReadAnalogueControls(AnalogueControls);
}

// allowKeys shuts out the keyboard only; an assigned button counts either way. Negative numbers
// mean unassigned and must be tested before they are used as indexes.
int ControlPressed(int function, int allowKeys) {
    if (function < 0 || function >= ControlFunctionCount) return 0;
    const ControlAssignment& f = Controls.functions[function];
    if (f.button >= 0 && ControllerButtons[f.button]) return 1;
    return allowKeys && f.key >= 0 && Input.keys[f.key] ? 1 : 0;
}

// Adds to ControlPressed a key that has a recorded hit but is no longer down. A held control gives
// 1 on every call, so this alone does not limit an action to once per press.
int ControlHit(int function, int allowKeys) {
    if (ControlPressed(function, allowKeys)) return 1;
    if (function < 0 || function >= ControlFunctionCount || !allowKeys) return 0;
    const int key = Controls.functions[function].key;
    return key >= 0 && key < KeyStateCount && Input.keyHits[key] ? 1 : 0;
}

bool KeyDrivesCar(int key) {
    // Relies on the order of the functions: those from 0 up to and including FnSeventh count as
    // driving. The key must be a real code, since unassigned functions hold a negative one.
    for (int function = 0; function <= FnSeventh; ++function)
        if (Controls.functions[function].key == key) return true;
    return false;
}
