#pragma once
// Game controllers and force feedback. A joystick is read by polling: eight
// axis values by kind, 32 button bytes and up to four hats per report.

#include <cstdint>

namespace platform {

struct Joystick;
struct ForceDevice;

// The eight axis kinds a report carries, in this order.
enum AxisKind : int {
    AxisX,
    AxisY,
    AxisZ,
    AxisRx,
    AxisRy,
    AxisRz,
    AxisSlider0,
    AxisSlider1,
    AxisKindCount
};

// Axis objects of a device, in the order the device lists them.
enum class AxisObject : uint8_t { X, Y, Z, Rx, Ry, Rz, Slider };

constexpr int JoystickMaxObjects = 16;

struct JoystickInfo {
    char name[64] = {}; ///< product name, zero-filled
    int type = 0;       ///< 0 unknown, 1 first-person, 2 wheel, 3 flight, 4 joystick or gamepad
    int pedals = 1;     ///< wheels: 2 dual pedals, 3 three pedals; 1 otherwise
    int axisObjectCount = 0;
    AxisObject axisObjects[JoystickMaxObjects] = {};
    int hatCount = 0;
};

struct JoystickReport {
    int axes[AxisKindCount] = {};       ///< -1000..1000; 0 for kinds the device lacks
    uint8_t buttons[32] = {};           ///< nonzero while down
    int32_t hats[4] = {-1, -1, -1, -1}; ///< hundredths of a degree clockwise from up; -1 centred
};

// Starts the controller system when needed. False on failure, with the reason
// in JoystickError().
bool InitJoysticks();
const char* JoystickError();
// Attached game controllers.
int JoystickCount();
// Null on failure (reason in JoystickError()).
Joystick* OpenJoystick(int index, JoystickInfo& info);
void CloseJoystick(Joystick* joystick);
// False when the device cannot be read (unplugged).
bool ReadJoystick(Joystick* joystick, JoystickReport& report);

// Attached controllers with a constant-force effect, in their own order.
int ForceDeviceCount();
// Opens one with auto-centre off and a constant-force effect of zero force on
// axisCount (1 or 2) axes. Null on failure; failedStep names the step.
ForceDevice* OpenForceDevice(int index, int& axisCount, const char*& failedStep);
void CloseForceDevice(ForceDevice* device);
bool StartForce(ForceDevice* device);
// Changes the running effect: direction (x, y) and magnitude, both in
// -10000..10000 full scale. A direction (0, 0) pushes along the first axis.
bool SetConstantForce(ForceDevice* device, int directionX, int directionY, int magnitude);

} // namespace platform
