// The controller configuration file "data\misc\<model>.con":
//
//   offset  size  field
//   0       6     magic "TVNCON"
//   6       2     version, high byte first (2; later versions are refused)
//   8       4     f32 wheel turn, degrees (versions 1 and 2 only)
//   +0      4     s32 pedal mode: 0 combined axis, 1 separate axes, 2 buttons
//   +4      4     s32 clutch mode: 0 axis, 1 button
//   +8      4     s32 handbrake mode: 0 axis, 1 button
//   +12     1     u8 mouse X step: scale = 1 + 0.1 x step
//   +13     1     u8 mouse Y step
//   +14     2     0
//   +16     4     s32 remove dead zones
//   +20     4     s32 force-feedback device index
//   +24     4     s32 force-feedback shift device index
//   +28     4     s32 force feedback on
//   +32     4     s32 function count n (53 when written)
//   +36     4n    n x (s16 button, s16 key)
//   ...     4     s32 axis count m (11 when written)
//   ...     4m    m x (s16 axis, s16 invert)
//
// Numbers after the version are little-endian. Files before version 2 have no
// ignition entry (function 18): their entries from 18 on belong to functions
// 19 onwards. Entries beyond the 53 functions and 11 axes are dropped; missing
// ones are unassigned.
#include "core/base/controls.h"

#include "core/base/input.h"
#include "core/base/tagged_stream.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

ControllerConfig Controls;
AnalogueControlValues AnalogueControls;

namespace {

constexpr const char* Magic = "TVNCON";
constexpr int Version = 2;

// Virtual-key codes of the default keys, and the mouse buttons' key states.
constexpr int KeyLeftMouse = 1;
constexpr int KeyRightMouse = 2;
constexpr int KeySpace = 0x20;

bool ValidFunction(int function) {
    return function >= 0 && function < ControlFunctionCount;
}

int16_t CheckedButton(int v) {
    return int16_t(v >= 0 && v < AssignableButtonCount ? v : -1);
}

int16_t CheckedKey(int v) {
    return int16_t(v >= 0 && v < AssignableKeyCount ? v : -1);
}

int16_t CheckedAxis(int v) {
    return int16_t(v >= AxisMouseX && v < AxisRecordCount ? v : AxisNone);
}

float MouseScale(int step) {
    return 1.0f + 0.1f * float(step);
}

int MouseStep(float scale) {
    float step = std::round((scale - 1.0f) * 10.0f);
    return step >= 0 ? int(std::min(step, 255.0f)) : 0;
}

// The function a stored entry belongs to, -1 when none.
int FunctionOfEntry(int entry, int version) {
    int function = version < 2 && entry >= FnIgnition ? entry + 1 : entry;
    return function < ControlFunctionCount ? function : -1;
}

} // namespace

void DefaultControlAssignments() {
    static const struct {
        int function, key;
    } keys[] = {
        {FnSteerLeft, 'J'},       {FnSteerRight, 'K'},    {FnAccelerate, KeyLeftMouse},
        {FnBrake, KeyRightMouse}, {FnShiftUp, 'S'},       {FnShiftDown, 'X'},
        {FnClutch, 'C'},          {FnHandbrake, 'Q'},     {FnLeftView, 'W'},
        {FnRightView, 'E'},       {FnRearView, 'R'},      {FnHorn, 'B'},
        {FnFlash, 'G'},           {FnResetCar, KeySpace}, {FnSpeedLimiter, 'L'},
        {FnTractionControl, 'O'}, {FnIgnition, 'I'},      {FnZoomIn, '5'},
        {FnZoomOut, '6'},
    };
    for (ControlAssignment& f : Controls.functions) f = ControlAssignment{};
    for (const auto& k : keys) Controls.functions[k.function].key = int16_t(k.key);
    for (AxisAssignment& a : Controls.axes) a.axis = AxisNone;
    Controls.axes[AxSteer].axis = 0;
    Controls.axes[AxCombined].axis = 1;
    Controls.axes[AxThrottle] = {1, 1};
    Controls.axes[AxBrake] = {2, 1};
    Controls.axes[AxClutch] = {4, 1};
    Controls.axes[AxHandbrake].invert = 1;
}

namespace {
// The keys of steering and pedals for mouse steering (the built-in ones: the
// mouse buttons work the pedals) and for keyboard steering (the arrows).
constexpr int MouseSteeringKeys[4] = {'J', 'K', KeyLeftMouse, KeyRightMouse};
constexpr int KeyboardSteeringKeys[4] = {PressedLeft, PressedRight, PressedUp, PressedDown};
constexpr int SteeringFunctions[4] = {FnSteerLeft, FnSteerRight, FnAccelerate, FnBrake};
} // namespace

bool FitKeysToSteering(bool keyboardSteering) {
    const int* from = keyboardSteering ? MouseSteeringKeys : KeyboardSteeringKeys;
    const int* to = keyboardSteering ? KeyboardSteeringKeys : MouseSteeringKeys;
    for (int i = 0; i < 4; ++i)
        if (Controls.functions[SteeringFunctions[i]].key != from[i]) return false;
    for (int i = 0; i < 4; ++i) AssignKeyFunction(SteeringFunctions[i], to[i]);
    return true;
}

void AssignButtonFunction(int function, int button) {
    if (!ValidFunction(function) || CheckedButton(button) != button) return;
    for (ControlAssignment& f : Controls.functions)
        if (f.button == button) f.button = -1;
    Controls.functions[function].button = int16_t(button);
}

void AssignKeyFunction(int function, int key) {
    if (!ValidFunction(function) || CheckedKey(key) != key) return;
    for (ControlAssignment& f : Controls.functions)
        if (f.key == key) f.key = -1;
    Controls.functions[function].key = int16_t(key);
}

void AssignAxisFunction(int function, int axis) {
    if (function < 0 || function >= AxisFunctionCount || CheckedAxis(axis) != axis) return;
    for (AxisAssignment& a : Controls.axes)
        if (a.axis == axis) a.axis = AxisNone;
    Controls.axes[function].axis = int16_t(axis);
}

void ApplyFirstControllerDefaults(int controllerType) {
    constexpr int WheelType = 2;
    if (controllerType != WheelType) {
        Controls.pedalMode = PedalsCombined;
        Controls.wheelTurn = 90;
        return;
    }
    static const int buttons[][2] = {
        {FnHandbrake, 0},  {FnHorn, 1},       {FnTractionControl, 2}, {FnSpeedLimiter, 3},
        {FnShiftUp, 4},    {FnShiftDown, 5},  {FnRightView, 6},       {FnLeftView, 7},
        {FnFirst, 8},      {FnFirst + 1, 9},  {FnFirst + 2, 10},      {FnFirst + 3, 11},
        {FnFirst + 4, 12}, {FnFirst + 5, 13}, {FnReverse, 14},
    };
    Controls.pedalMode = PedalsSeparate;
    Controls.wheelTurn = 270;
    for (const auto& b : buttons) Controls.functions[b[0]].button = int16_t(b[1]);
}

void ControllerFileName(const char* productName, char* out, size_t outSize) {
    if (outSize == 0) return;
    size_t n = 0;
    for (const char* p = productName; *p && n + 1 < outSize; ++p) {
        if (strchr("()[]", *p)) continue;
        out[n++] = strchr(" \\/:*?\"<>|", *p) ? '_' : *p;
    }
    out[n] = 0;
}

bool ReadControllerConfig(const uint8_t* data, size_t size, ControllerConfig& c) {
    TaggedStream s;
    int version = 0;
    if (!OpenTaggedBlock(s, data, size, Magic, version, Version)) return false;
    ControllerConfig r = c;
    if (version >= 1) {
        float turn = ReadFloat(s);
        if (std::isfinite(turn) && turn > 0) r.wheelTurn = turn;
    }
    r.pedalMode = std::clamp(ReadInt(s), 0, 2);
    r.clutchMode = ReadInt(s) ? 1 : 0;
    r.handbrakeMode = ReadInt(s) ? 1 : 0;
    r.mouseXScale = MouseScale(ReadByte(s));
    r.mouseYScale = MouseScale(ReadByte(s));
    ReadShort(s);
    r.removeDeadZones = ReadInt(s) ? 1 : 0;
    r.ffDeviceIndex = std::max(0, ReadInt(s));
    r.ffShiftDeviceIndex = std::max(0, ReadInt(s));
    r.forceFeedback = ReadInt(s) ? 1 : 0;

    int32_t count = ReadInt(s);
    if (s.overrun || count < 0 || size_t(count) > TaggedRemaining(s) / 4) return false;
    for (int f = 0; f < ControlFunctionCount; ++f)
        if (version >= 2 || f != FnIgnition) r.functions[f] = ControlAssignment{};
    for (int32_t entry = 0; entry < count; ++entry) {
        int16_t button = CheckedButton(ReadShort(s));
        int16_t key = CheckedKey(ReadShort(s));
        int f = FunctionOfEntry(entry, version);
        if (f >= 0) r.functions[f] = {button, key};
    }

    count = ReadInt(s);
    if (s.overrun || count < 0 || size_t(count) > TaggedRemaining(s) / 4) return false;
    for (AxisAssignment& a : r.axes) a = AxisAssignment{};
    for (int32_t entry = 0; entry < count; ++entry) {
        int16_t axis = CheckedAxis(ReadShort(s));
        int16_t invert = ReadShort(s) ? 1 : 0;
        if (entry < AxisFunctionCount) r.axes[entry] = {axis, invert};
    }
    std::memcpy(r.path, c.path, sizeof r.path);
    c = r;
    return true;
}

void WriteControllerConfig(const ControllerConfig& c, std::vector<uint8_t>& out) {
    TaggedStream s;
    CreateTaggedMemory(s, out, Magic, Version);
    WriteFloat(s, c.wheelTurn);
    WriteInt(s, c.pedalMode);
    WriteInt(s, c.clutchMode);
    WriteInt(s, c.handbrakeMode);
    WriteByte(s, MouseStep(c.mouseXScale));
    WriteByte(s, MouseStep(c.mouseYScale));
    WriteShort(s, 0);
    WriteInt(s, c.removeDeadZones);
    WriteInt(s, c.ffDeviceIndex);
    WriteInt(s, c.ffShiftDeviceIndex);
    WriteInt(s, c.forceFeedback);
    WriteInt(s, ControlFunctionCount);
    for (const ControlAssignment& f : c.functions) {
        WriteShort(s, f.button);
        WriteShort(s, f.key);
    }
    WriteInt(s, AxisFunctionCount);
    for (const AxisAssignment& a : c.axes) {
        WriteShort(s, a.axis);
        WriteShort(s, a.invert);
    }
    CloseTagged(s);
}
