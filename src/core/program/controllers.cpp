/*
 * Opens the attached game controllers, copies their readings into flat tables once a frame, and
 * turns axis readings into -1..1 or 0..1 values. InitControllers gives each opened controller a
 * run of axis records from firstAxis and a run of button bytes from buttonOffset, in opening
 * order, so both offsets hold only until the next opening or release. PollControllers fills these
 * runs and moves ControllerState from waiting to reporting. The GetAxis functions then scale a
 * record's last value by its learned minimum and maximum, or scale the mouse position for the two
 * mouse indices.
 */
#include "core/program/controllers.h"

#include "core/base/controls.h"
#include "core/program/command_line.h"
#include "core/program/window.h"
#include "platform/joystick.h"
#include "ui/ui.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

ControllerAxis ControllerAxes[MaxAxisRecords];
int ControllerAxisCount = 0;
ControllerRecord Controllers[MaxControllers];
int ControllerCount = 0;
uint8_t ControllerButtons[ButtonTableSize];
int ControllerState = ControllersReleased;
int CalibrationLock = 0;

namespace {

// First free byte of ControllerButtons while controllers are being opened; it becomes the next
// controller's buttonOffset.
int nextButtonByte = 0;

void ClearTables() {
    for (ControllerRecord& c : Controllers) c = ControllerRecord{};
    ControllerCount = 0;
    ControllerAxisCount = 0;
    nextButtonByte = 0;
    std::memset(ControllerButtons, 0, sizeof ControllerButtons);
    // Minimum and maximum are left alone here, which is how the calibration survives a controller
    // reset.
    for (ControllerAxis& a : ControllerAxes) a.kind = a.value = 0;
}

// Appends an axis record of the kind; a full table takes no more.
void AppendAxis(ControllerRecord& c, int kind) {
    if (ControllerAxisCount >= MaxAxisRecords) return;
    ControllerAxis& a = ControllerAxes[ControllerAxisCount++];
    a.kind = int16_t(kind);
    a.value = 0;
    c.kindsPresent[kind] = 1;
}

void AddObjects(ControllerRecord& c, const platform::JoystickInfo& info) {
    for (int i = 0; i < info.axisObjectCount; ++i) {
        platform::AxisObject o = info.axisObjects[i];
        // One slider object takes two records, one for each slider kind.
        if (o == platform::AxisObject::Slider) {
            AppendAxis(c, platform::AxisSlider0);
            AppendAxis(c, platform::AxisSlider1);
        } else {
            AppendAxis(c, int(o));
        }
    }
    // The limit of four hats keeps a controller within 32 + 4 * 4 = 48 bytes, so eight controllers
    // fit the 384 bytes of the table.
    for (int h = 0; h < info.hatCount && c.hatCount < 4; ++h) {
        ++c.hatCount;
        nextButtonByte += 4;
    }
}

void OnControllerFound(int index) {
    platform::JoystickInfo info;
    platform::Joystick* device = platform::OpenJoystick(index, info);
    if (!device) return;
    // The slot comes from ControllerCount and not from index, so a device that does not open
    // leaves no gap in the table.
    ControllerRecord& c = Controllers[ControllerCount++];
    c.device = device;
    std::memcpy(c.name, info.name, sizeof c.name);
    c.name[63] = 0;
    c.type = uint8_t(info.type);
    c.pedals = uint8_t(info.pedals);
    c.firstAxis = ControllerAxisCount;
    // The offset must be taken before AddObjects, which already moves nextButtonByte on for the
    // hats; the 32 button bytes are added afterwards.
    c.buttonOffset = nextButtonByte;
    AddObjects(c, info);
    nextButtonByte += 32;
    c.ready = 1;
}

// While learning, a reading outside the known range widens it; while locked, the reading is cut to
// the range instead. With a locked range of -600..800, a reading of 950 is stored as 800.
void UpdateAxis(ControllerAxis& a, int reading) {
    int16_t r = int16_t(std::clamp(reading, -1000, 1000));
    if (CalibrationLock) {
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // requires.
        a.value = std::clamp(r, a.minimum, std::max(a.minimum, a.maximum));
        return;
    }
    a.value = r;
    a.minimum = std::min(a.minimum, r);
    a.maximum = std::max(a.maximum, r);
}

// A byte is set only for an exact direction: 9000 sets the second byte, while 4500 sets none.
void SetHatBytes(uint8_t* bytes, int32_t angle) {
    static const int32_t directions[4] = {0, 9000, 18000, 27000}; // up, right, down, left
    for (int d = 0; d < 4; ++d) bytes[d] = angle == directions[d] ? 0xFF : 0;
}

void PollController(ControllerRecord& c) {
    platform::JoystickReport report;
    if (!platform::ReadJoystick(c.device, report)) return;
    // Until some axis reads other than 0 the report is dropped whole, buttons included, so that
    // zeros from a device not yet delivering are not taken as positions. The state is shared: the
    // first controller to report ends the wait for all of them.
    if (ControllerState < ControllersReporting) {
        bool allZero = std::all_of(std::begin(report.axes), std::end(report.axes),
                                   [](int v) { return v == 0; });
        if (allZero) return;
        ControllerState = ControllersReporting;
    }
    int record = c.firstAxis;
    for (int kind = 0; kind < platform::AxisKindCount; ++kind) {
        if (!c.kindsPresent[kind] || record >= MaxAxisRecords) continue;
        UpdateAxis(ControllerAxes[record++], report.axes[kind]);
    }
    // The hat bytes follow directly after the 32 button bytes, in the layout that buttonOffset was
    // counted with.
    uint8_t* bytes = ControllerButtons + c.buttonOffset;
    std::memcpy(bytes, report.buttons, 32);
    for (int h = 0; h < c.hatCount; ++h) SetHatBytes(bytes + 32 + 4 * h, report.hats[h]);
}

// With a range of -1000..1000, a value of 250 gives 1250 / 2000 = 0.625 unsigned and 0.25 signed.
// An axis that has no range yet, or an index outside the table, gives 0 in both forms.
float Normalised(int index, bool isSigned) {
    if (index < 0 || index >= MaxAxisRecords) return 0.0f;
    const ControllerAxis& a = ControllerAxes[index];
    int span = a.maximum - a.minimum;
    if (span == 0) return 0.0f;
    float u = float(a.value - a.minimum) / float(span);
    return isSigned ? (u - 0.5f) * 2.0f : u;
}

} // namespace

int InitControllers() {
    // Open devices are closed first, because ClearTables would wipe the only pointers to them.
    if (ControllerState != ControllersReleased) ReleaseControllers();
    ClearTables();
    ReleaseForceDevices();
    ControllerState = ControllersWaiting;
    if (!platform::InitJoysticks()) {
        char line[128];
        std::snprintf(line, sizeof line, "DI : %s - %s", "DirectInput8Create",
                      platform::JoystickError());
        MessageAdd(line, ColourError);
        return -1;
    }
    // Controllers beyond the table's eight are left unused.
    int attached = std::min(platform::JoystickCount(), MaxControllers);
    if (attached == 0) return 0;
    for (int i = 0; i < attached; ++i) OnControllerFound(i);
    if (ControllerCount == 0) return 1;
    LoadCalibration();
    return 0;
}

int PollControllers() {
    if (ControllerCount == 0) return 1;
    for (int i = 0; i < ControllerCount; ++i)
        if (Controllers[i].ready) PollController(Controllers[i]);
    return ControllerState == ControllersReporting ? 1 : 0;
}

float GetAxisSigned(int index) {
    if (index == MouseAxisX)
        return std::clamp(Input.mouseScreenX * Controls.mouseXScale, -1.0f, 1.0f);
    if (index == MouseAxisY)
        return std::clamp(Input.mouseScreenY * Controls.mouseYScale, -1.0f, 1.0f);
    return Normalised(index, true);
}

float GetAxisUnsigned(int index) {
    // Maps the signed range onto 0..1: a scaled position of -0.5 gives 0.25.
    if (index == MouseAxisX)
        return std::clamp((Input.mouseScreenX * Controls.mouseXScale + 1.0f) * 0.5f, 0.0f, 1.0f);
    if (index == MouseAxisY)
        return std::clamp((Input.mouseScreenY * Controls.mouseYScale + 1.0f) * 0.5f, 0.0f, 1.0f);
    return Normalised(index, false);
}

// Covers the whole table, not just the records in use. With minimum and maximum both at 0 an axis
// reads 0 until it moves and learning widens the range again.
void ClearAxisCalibration(int keepKinds) {
    for (ControllerAxis& a : ControllerAxes) {
        a.value = a.minimum = a.maximum = 0;
        if (!keepKinds) a.kind = 0;
    }
}

void CentreAxisRange(int index) {
    if (index < 0 || index >= MaxAxisRecords) return;
    ControllerAxis& a = ControllerAxes[index];
    // The distance to the nearer end is used on both sides. A range of -1000..800 with the axis at
    // 100 gives d = 700 and becomes -600..800; an axis standing at one end gives d = 0, an empty
    // range that reads as 0.
    const int d = std::min(a.maximum - a.value, a.value - a.minimum);
    a.minimum = int16_t(a.value - d);
    a.maximum = int16_t(a.value + d);
}

void ReleaseControllers() {
    ControllerState = ControllersReleased;
    // Closing has to come before ControllerCount is reset, since the count bounds this loop.
    for (int i = 0; i < ControllerCount; ++i) platform::CloseJoystick(Controllers[i].device);
    for (ControllerRecord& c : Controllers) c.device = nullptr;
    ControllerCount = 0;
    ReleaseForceDevices();
    ClearTables();
}

void FreeControllers() {
    if (StartMode.graphics) ReleaseControllers();
}
