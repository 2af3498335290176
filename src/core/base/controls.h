#pragma once
// Controller configuration: which controller button and which key drive each
// of the 53 control functions, which axis drives each of the 11 analogue
// functions, and the options of the controller model in use; and the analogue
// control values read from them every frame.
//
// The assignments are stored per controller model in "data\misc\<model>.con"
// (TVNCON, see control_config.cpp).

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int ControlFunctionCount = 53;
constexpr int AxisFunctionCount = 11;
// Bounds of the stored indices: the controllers' button table (8 controllers of
// 48 bytes) and the window's key-state table.
constexpr int AssignableButtonCount = 384;
constexpr int AssignableKeyCount = 262;
// Axis column values besides the axis records 0..63.
constexpr int AxisRecordCount = 64;
constexpr int AxisNone = -1;
constexpr int AxisMouseY = -2;
constexpr int AxisMouseX = -3;

// The control functions. 29..40 stand for Ctrl with function keys 1..12 and
// 41..52 for Alt with them; those use only their button column.
enum ControlFunction : int {
    FnSteerLeft = 0,
    FnSteerRight = 1,
    FnSteerFast = 2,
    FnSteerSlow = 3,
    FnAccelerate = 4,
    FnBrake = 5,
    FnShiftUp = 6,
    FnShiftDown = 7,
    FnClutch = 8,
    FnHandbrake = 9,
    FnLeftView = 10,
    FnRightView = 11,
    FnRearView = 12,
    FnHorn = 13,
    FnFlash = 14,
    FnResetCar = 15,
    FnSpeedLimiter = 16,
    FnTractionControl = 17,
    FnIgnition = 18,
    FnZoomIn = 19,
    FnZoomOut = 20,
    FnReverse = 21,
    FnFirst = 22, ///< then Second .. Seventh up to 28
    FnSeventh = 28,
    FnCtrlF1 = 29, ///< Ctrl + F1 .. Ctrl + F12 are 29..40
    FnAltF1 = 41,  ///< Alt + F1 .. Alt + F12 are 41..52
};

// The analogue functions.
enum AxisFunction : int {
    AxSteer = 0,
    AxCombined = 1, ///< throttle and brake on one axis
    AxThrottle = 2,
    AxBrake = 3,
    AxLookHeading = 4,
    AxLookPitch = 5,
    AxLookRoll = 6,
    AxClutch = 7,
    AxHandbrake = 8,
    AxShifterX = 9,
    AxShifterY = 10,
};

enum PedalMode : int { PedalsCombined = 0, PedalsSeparate = 1, PedalsButtons = 2 };

struct ControlAssignment {
    int16_t button = -1; ///< index into the controllers' button table, -1 none
    int16_t key = -1;    ///< key-state index, -1 none
};

struct AxisAssignment {
    int16_t axis = AxisNone; ///< 0..63 an axis record, AxisMouseX, AxisMouseY or AxisNone
    int16_t invert = 0;      ///< 0 or 1
};

// One instance, for the whole run (program): defaults at start-up, then the
// file of the attached controller model.
struct ControllerConfig {
    float wheelTurn = 90; ///< degrees from lock to lock
    int pedalMode = PedalsCombined;
    int clutchMode = 0;    ///< 0 axis, 1 button
    int handbrakeMode = 0; ///< 0 axis, 1 button
    float mouseXScale = 1.0f;
    float mouseYScale = 1.0f;
    int removeDeadZones = 0;
    int ffDeviceIndex = 0;
    int ffShiftDeviceIndex = 0;
    int forceFeedback = 1;
    ControlAssignment functions[ControlFunctionCount];
    AxisAssignment axes[AxisFunctionCount];
    char path[128] = {}; ///< the file of the last load, empty until then
};
// Program lifetime: the controller file is read at start-up and written at shut-down.
extern ControllerConfig Controls;

// The analogue control values, refreshed once a frame by PollControllerInputs
// (frame); an unassigned function gives 0.
struct AnalogueControlValues {
    float steer = 0;       ///< -1..1
    float throttle = 0;    ///< 0..1
    float brake = 0;       ///< 0..1
    float lookHeading = 0; ///< -1..1
    float lookPitch = 0;
    float lookRoll = 0;
    float clutch = 0; ///< 0..1
    float handbrake = 0;
    float shifterX = 0; ///< read for display only
    float shifterY = 0;
};
// Frame lifetime: written from the controllers every frame.
extern AnalogueControlValues AnalogueControls;

// Every function unassigned, then the built-in keys and axes. Invert flags are
// kept except the handbrake's, which is set.
void DefaultControlAssignments();
// Give the function the button, key or axis and take it from every other
// function. The axis form leaves the invert flags alone. A function or value
// out of range changes nothing.
void AssignButtonFunction(int function, int button);
void AssignKeyFunction(int function, int key);
void AssignAxisFunction(int function, int axis);
// Keyboard steering without the mouse: while "Steer Left", "Steer Right",
// "Accelerate" and "Brake" hold the built-in keys (J, K and the two mouse
// buttons) they move to the four arrow keys; back from keyboard steering,
// arrows still in those places return to the built-in keys. Keys a player
// chose are left alone. True when the keys moved.
bool FitKeysToSteering(bool keyboardSteering);
// The settings for a controller model without a file: a wheel (type 2) gets
// separate pedals, 270 degrees and its usual buttons; any other 90 degrees and
// combined pedals.
void ApplyFirstControllerDefaults(int controllerType);

// The file name (without folder and extension) for a controller's product name:
// blanks and characters a file name cannot hold become '_', brackets and
// parentheses are dropped.
void ControllerFileName(const char* productName, char* out, size_t outSize);

// Reads a controller configuration file held in memory into c. False, with c
// unchanged, for a wrong magic, a later version or a short or inconsistent
// body.
bool ReadControllerConfig(const uint8_t* data, size_t size, ControllerConfig& c);
void WriteControllerConfig(const ControllerConfig& c, std::vector<uint8_t>& out);
