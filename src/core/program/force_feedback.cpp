// Force feedback: a steer device with one constant-force effect and an
// optional shift device (a force-feedback stick used as a gear lever).
#include "core/program/controllers.h"

#include "core/base/config.h"
#include "core/base/controls.h"
#include "core/base/frame_timing.h"
#include "core/base/game_state.h"
#include "core/base/player_profile.h"
#include "core/program/main_loop.h"
#include "platform/joystick.h"
#include "race/game_session.h"
#include "race/race_record.h"
#include "ui/ui.h"
#include "vehicle/car.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// An open force device and its axis count, which decides how a force is passed on. A null device
// marks an empty slot, for which the Set functions do nothing and return 0.
struct ForceSlot {
    platform::ForceDevice* device = nullptr;
    int axes = 0;
};

ForceSlot steer, shift;
int forceDeviceCount = 0;
// Milliseconds towards the next zero force from UpdateForceFeedback, which sends one at 1000.
int refreshMs = 0;

void ReportStep(const char* step) {
    char line[128];
    std::snprintf(line, sizeof line, "DI : %s - %s", step, platform::JoystickError());
    MessageAdd(line, ColourError);
}

enum class ForceSetUp { Ready, NoDevice, Failed };

// A device that cannot be opened is passed over; one that opens but cannot
// take the effect is a failed set-up.
ForceSetUp CreateForceDevice(int index, ForceSlot& slot) {
    // The name of the step that failed, set by OpenForceDevice, selects the message and the
    // result. Without a name the set-up counts as failed and no step is reported.
    const char* failedStep = nullptr;
    int axes = 0;
    slot.device = platform::OpenForceDevice(index, axes, failedStep);
    if (slot.device) {
        slot.axes = axes;
        return ForceSetUp::Ready;
    }
    if (!failedStep) return ForceSetUp::Failed;
    if (std::strcmp(failedStep, "CreateEffect") == 0) {
        char step[48];
        std::snprintf(step, sizeof step, "CreateEffect failed (%d axes)", axes);
        ReportStep(step);
        return ForceSetUp::Failed;
    }
    ReportStep(failedStep);
    return std::strcmp(failedStep, "CreateDevice") == 0 ? ForceSetUp::NoDevice : ForceSetUp::Failed;
}

// Opens the device if it is the one chosen for steering or shifting. The steer test comes first,
// so a device that passes it is not opened again for shifting. The count rises even for devices
// that are not opened, because InitForceFeedback checks the chosen indices against it.
void OnForceDeviceFound(int number) {
    if (number == Controls.ffDeviceIndex && Controls.forceFeedback == 1) {
        if (CreateForceDevice(number, steer) == ForceSetUp::Failed)
            MessageAdd("Could not set up FF steer device", ColourInfo);
    } else if (number == Controls.ffShiftDeviceIndex && PlayerProfile.gearShiftMode == 3) {
        if (CreateForceDevice(number, shift) == ForceSetUp::Failed)
            MessageAdd("Could not set up FF shift device", ColourInfo);
    }
    ++forceDeviceCount;
}

// Scales to whole units of 1/10000 and cuts at full scale: 0.25 gives 2500, and 1.5 gives 10000.
int Magnitude(float v) {
    return std::clamp(int(std::lround(double(v) * 10000.0)), -10000, 10000);
}

int Apply(ForceSlot& slot, int x, int y, int magnitude) {
    return platform::SetConstantForce(slot.device, x, y, magnitude) ? 0 : -1;
}

bool Start(ForceSlot& slot, const char* effectStep) {
    // An empty slot counts as started, so a missing steer device does not keep the shift device
    // from starting.
    if (!slot.device) return true;
    if (platform::StartForce(slot.device)) return true;
    ReportStep(effectStep);
    return false;
}

} // namespace

int InitForceFeedback() {
    if (ControllerCount == 0) return 0;
    // Runs at most twice: once both indices are 0, either there is no device or index 0 is below
    // the count, and both end the loop. The second pass opens the devices anew for the changed
    // indices.
    for (;;) {
        if (Controls.forceFeedback || PlayerProfile.gearShiftMode == 3) {
            ReleaseForceDevices();
            forceDeviceCount = 0;
            int found = platform::ForceDeviceCount();
            for (int i = 0; i < found; ++i) OnForceDeviceFound(i);
            StartForceEffects();
        }
        // An index that no longer exists falls back to the first device.
        if (forceDeviceCount == 0 || (Controls.ffDeviceIndex < forceDeviceCount &&
                                      Controls.ffShiftDeviceIndex < forceDeviceCount))
            return 0;
        Controls.ffDeviceIndex = 0;
        Controls.ffShiftDeviceIndex = 0;
    }
}

int ForceDevicesFound() {
    return forceDeviceCount;
}

int SetSteerForce(float force) {
    if (!steer.device) return 0;
    // Makes the next UpdateForceFeedback send zero at once, so a force does not linger when
    // steering forces stop being computed.
    refreshMs = 1000;
    int m = Magnitude(force);
    // With one axis the sign travels in the magnitude; otherwise it travels in the direction and
    // the magnitude is positive. A force of -0.5 is sent as (0, 0, -5000) or as (-5000, 0, 5000).
    if (steer.axes == 1) return Apply(steer, 0, 0, m);
    return Apply(steer, m, 0, std::abs(m));
}

int SetShiftForce(float x, float y) {
    if (!shift.device) return 0;
    int mx = Magnitude(x), my = Magnitude(y);
    // A single axis can only follow x. Otherwise the magnitude is the length of the vector: 0.6
    // and 0.8 give 6000, 8000 and a magnitude of 10000.
    if (shift.axes == 1) return Apply(shift, 0, 0, mx);
    int m = int(std::lround(std::sqrt(double(mx) * mx + double(my) * my)));
    return Apply(shift, mx, my, m);
}

bool SteerForceFrame(SteerForceState& s, float demand, float speed, int stepNum, int& step) {
    // The weight of the new demand is 0.2 up to 1 m/s, 0.5 at 2.5 m/s and 1 from 5 m/s, where no
    // smoothing is left.
    const float e = std::clamp(0.2f * speed, 0.2f, 1.0f);
    s.smoothed = (1 - e) * s.smoothed + e * std::clamp(demand, -1.0f, 1.0f);
    step = int(std::lround(double(stepNum) * s.smoothed));
    if (step == s.lastSent) {
        s.framesChanged = 0;
        return false;
    }
    const int difference = std::abs(step - s.lastSent);
    // With stepNum 100, lastSent 30 and a smoothed force of 0.34, the step is 34; the difference
    // of 4 must last until the eighth frame before it is sent. framesChanged carries on when the
    // difference grows, so a larger change can go out on the frames already waited.
    const int wait = difference < 3    ? 16
                     : difference < 6  ? 8
                     : difference < 12 ? 4
                     : difference < 24 ? 2
                                       : 1;
    if (++s.framesChanged < wait) return false;
    s.framesChanged = 0;
    s.lastSent = step;
    return true;
}

void UpdateForceFeedback() {
    refreshMs += Timing.realMs;
    if (refreshMs < 1000) return;
    SetSteerForce(0.0f);
    SetShiftForce(0.0f, 0.0f);
    // This has to follow SetSteerForce, which puts the counter at 1000; set earlier, zero would be
    // sent every frame instead of once a second.
    refreshMs = 0;
}

// The shift effect is started only when the steer effect started or there is no steer device.
void StartForceEffects() {
    if (!Start(steer, "Effect")) return;
    Start(shift, "ShiftEffect");
}

void ReleaseForceDevices() {
    platform::CloseForceDevice(steer.device);
    platform::CloseForceDevice(shift.device);
    // Emptied slots turn later Set calls into no-ops. forceDeviceCount is kept, so
    // ForceDevicesFound still gives the last count.
    steer = ForceSlot{};
    shift = ForceSlot{};
}

RaceForceState RaceForce;

bool RaceForceFeedback(GameSession& game, bool dialogOpen) {
    const RaceRecord* race = CurrentRace;
    const uint32_t step = race ? race->step : 0;
    // A step lower than the last one means the race began again. Having no race counts as step 0
    // and so also resets the state after a race that had advanced.
    if (RaceForce.game != &game || step < RaceForce.lastStep) {
        RaceForce = RaceForceState{};
        RaceForce.game = &game;
    }
    RaceForce.lastStep = step;
    const Car* car = game.ownCar;
    const bool wheel = Config.controlType == 1;
    const int slot = race && car ? FindSlotOfCar(*race, car) : -1;
    const bool retiring = slot >= 0 && race->slots[slot].retireAsked;
    if (!car || RaceControl.paused || game.replayView || GameMode == GameReplay || dialogOpen ||
        retiring) {
        // Dropping the ramp makes the force build up from nothing when driving resumes, instead of
        // returning with a jerk.
        RaceForce.rampMs = 0;
        if (wheel) UpdateForceFeedback();
        return false;
    }
    // Negative game time is taken as 0, so the ramp never runs backwards here. At 500 ms the
    // factor in the demand is 500 * 0.0005 = 0.25, and at the cap of 2000 it is 1.
    RaceForce.rampMs = std::min(2000.0f, RaceForce.rampMs + float(std::max(Timing.gameMs, 0)));
    if (!wheel || !Controls.forceFeedback) return false;
    // Aligning torque (N m, the step's mean) to a -1..1 demand.
    const float demand = Config.ffStrength * car->driver.steerTorqueTotal *
                         (RaceForce.rampMs * 0.0005f) * car->steerGain * 0.0002f;
    // At least one step, since the step value is divided by this number below.
    const int steps = std::max(Config.ffStepNum, 1);
    int value = 0;
    if (!SteerForceFrame(RaceForce.steer, std::clamp(demand, -1.0f, 1.0f), car->speed, steps,
                         value))
        return false;
    // Turns the step back into a fraction of full scale: step 37 of 100 is sent as 0.37.
    SetSteerForce(float(value) / float(steps));
    return true;
}
