// The local driver's inputs as control words: frame-to-step interpolation,
// keyboard steering that ramps (optionally against the car's slip), speed
// steering reduction, wheel-turn compensation, pedal dead zones, button pedals
// with ramp rates, shift debouncing, the shifter, the look direction, and the
// horn and flash sent to the other players.
#include "core/program/player_controls.h"

#include "core/base/config.h"
#include "core/base/controls.h"
#include "core/base/frame_timing.h"
#include "core/base/game_state.h"
#include "core/base/input.h"
#include "core/base/packet.h"
#include "core/base/packet_types.h"
#include "core/base/player_input.h"
#include "core/base/player_profile.h"
#include "core/program/control_inputs.h"
#include "core/program/head_tracker.h"
#include "net/net.h"
#include "net/session.h"
#include "presentation/race_camera.h"
#include "race/race_rules.h"
#include "vehicle/car_physics_view.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float Pi = 3.14159265f;
constexpr int StepMs = 10;

// Blends a cubic with a straight line by k. 0, 1 and -1 stay in place, so full travel is kept.
// With k 0.5, u 0.5 becomes 0.0625 + 0.25 = 0.3125.
float NonLinear(float u, float k) {
    return k * u * u * u + (1 - k) * u;
}

// The clamp comes first because a level outside 0 to 1 would wrap in the 16-bit word.
uint16_t LevelWord(float level) {
    return uint16_t(std::lround(std::clamp(level, 0.0f, 1.0f) * 65535));
}

int KeysAllowed(const PlayerInputState& in) {
    return in.childScreenOpen ? 0 : 1;
}

float SteerLockOf(const Car& car) {
    return float(car.setup.steerLock) * Pi / 180;
}

// Only the share r fades with speed. When speed equals half, r 0.6 gives 0.3 + 0.4 = 0.7. A half
// of 0 or less means no reduction and avoids the division.
float Reduction(float r, float speed, float half) {
    return half > 0 ? r / (1 + speed / half) + (1 - r) : 1;
}

// The target and the stored keyboard angle are both measured from offset, so the angle asked for
// is their sum. With move false the stored angle stays put.
struct KeyboardAim {
    float target = 0, rate = 0, offset = 0;
    bool move = true;
};

// The limits of the stabilised keyboard steering, from the slip angle of the
// front axle and the tyres' peak slip.
void StabilisedLimits(const Car& car, float c, float& hi, float& lo, float& d) {
    hi = c, lo = -c, d = 0;
    Vec3 vel = CarVelocity(car), right = CarAxis(car, 0), forward = CarAxis(car, 1);
    // Corrects the velocity along the car's right axis in proportion to axle 1's distance from the
    // mass centre, so the slip is that of the axle.
    float g = CarVerticalSpeed(car) * (car.axles[1].lengthwise - car.massModel.centre.y);
    float vx = vel.x - g * right.x, vy = vel.y - g * right.y;
    float f = vel.x * forward.x + vel.y * forward.y + vel.z * forward.z;
    float v2 = vx * vx + vy * vy;
    if (v2 < 1 || f < 1) return;
    float fl = std::sqrt(forward.x * forward.x + forward.y * forward.y), vl = std::sqrt(v2);
    // Cross product over both lengths: the sine of the angle from heading to travel. Rounding can
    // push it to 1 or beyond, where the next line takes 0 and skips asin.
    float s = fl > 0 ? (forward.x * vy - forward.y * vx) / (fl * vl) : 0;
    float slip = s > -1 && s < 1 ? std::asin(s) : 0;
    float peak = 0;
    for (int i = 0; i < CarWheelCount(car); ++i) {
        const CarWheel& w = SimWheel(car, i);
        if (WheelInContact(w)) peak = std::max(peak, WheelPeakSlipAngle(w));
    }
    float lim = std::atan(peak) * Config.kbLimitMul;
    // Slip widens only the limit on its own side, leaving room to steer into a slide. With lim 0.1
    // and slip 0.2, hi is 0.3 and lo is -0.1.
    hi = lim + std::max(0.0f, slip);
    lo = -lim + std::min(0.0f, slip);
    d = slip / 2;
    // Fades from the plain lock at forward speed 1 to the slip limits at 9, so nothing jumps where
    // the early return ends. At 5, t is 0.5.
    if (f < 9) {
        float t = (f - 1) * 0.125f;
        d *= t;
        hi = c + t * (hi - c);
        lo = t * (lo + c) - c;
    }
}

KeyboardAim AimKeyboard(const PlayerInputState& in, const Car& car, float c) {
    KeyboardAim aim;
    int keys = KeysAllowed(in);
    // A tap between two steps still counts for one step.
    bool left = ControlHit(FnSteerLeft, keys), right = ControlHit(FnSteerRight, keys);
    float hi = c, lo = -c;
    if (Config.steerKb == 2)
        StabilisedLimits(car, c, hi, lo, aim.offset);
    else if (Config.steerKb != 1)
        aim.move = false;
    // Both keys together hold the present angle. With neither, target stays 0 and the angle
    // returns to the offset.
    if (left && right) aim.move = false;
    if (left) aim.target = hi - aim.offset;
    if (right) aim.target = lo - aim.offset;
    aim.rate = left || right ? Config.kbSteerRate : Config.kbReturnRate;
    if (ControlPressed(FnSteerFast, 1)) aim.rate *= Config.kbFastMul;
    if (ControlPressed(FnSteerSlow, 1)) aim.rate *= Config.kbSlowMul;
    float r = Config.speedSteerReductionKb;
    if (r != 0) aim.rate *= Reduction(r, CarSpeed(car), Config.halfReduceSpeedKb);
    return aim;
}

uint16_t KeyboardSteer(PlayerInputState& in, const Car& car) {
    float c = SteerLockOf(car);
    if (!(c > 0)) return CarWordSteerCentre;
    KeyboardAim aim = AimKeyboard(in, car, c);
    float& angle = in.keyboardSteerAngle;
    if (aim.move) {
        // A rate per second over a 10 ms step: rate 2 moves 0.02, and min or max prevents
        // overshoot.
        float step = aim.rate * 0.01f;
        angle = aim.target > angle ? std::min(aim.target, angle + step)
                                   : std::max(aim.target, angle - step);
    }
    // The word may differ from the driver's present steering angle by at most 0.016, while the
    // stored angle ramps on regardless.
    float now = car.driver.steerAngle;
    float e = std::clamp(aim.offset + angle, now - 0.016f, now + 0.016f);
    // Positive angles are left and left words lie below the centre, hence the minus. Half lock to
    // the left gives 32768 - 16384 = 16384.
    long word = std::lround(-std::clamp(e / c, -1.0f, 1.0f) * 32767) + CarWordSteerCentre;
    return uint16_t(std::clamp(word, 1L, 65535L));
}

// Speed reduction, mouse curve and wheel-turn compensation.
float ShapeAnalogue(float u, const Car& car, bool mouse) {
    float r = Config.speedSteerReductionWm;
    if (r != 0) u *= Reduction(r, CarSpeed(car), Config.halfReduceSpeedWm);
    if (mouse) return Config.mouseNonLinear != 0 ? NonLinear(u, Config.mouseNonLinear) : u;
    float c = Config.turnCompensation;
    float w = Controls.wheelTurn, k = car.steerValues[0] * 360 / Pi;
    if (c == 0 || !(w > 0) || !(k > 0)) return u;
    // A wheel that turns less than the car's gets a softer centre: w 540, k 720 and c 1 turn 0.5
    // into 0.406.
    if (w < k) return NonLinear(u, (1 - w / k) * c);
    // A wheel that turns further reaches full lock early: w 900 and k 720 give q 0.8, so 0.4
    // becomes 0.5. Here c only switches the compensation on.
    float q = k / w;
    return std::clamp(u, -q, q) / q;
}

uint16_t PedalWord(PlayerInputState& in, int level, bool axis, float value, int function,
                   int stepsLeft, uint16_t previous) {
    if (in.controlsHeld) return 0;
    float& l = in.levels[level];
    if (axis) {
        // Cuts 5% at each end: 0.05 and below is 0, 0.95 and above is 1.
        l = std::clamp((value - 0.05f) * 1.1111112f, 0.0f, 1.0f);
        return InterpolateWord(LevelWord(l), previous, stepsLeft);
    }
    // Button levels ramp once per step, so they need no interpolation. A thrBrkRate of 5 takes 20
    // steps from 0 to full.
    float rate = 0.01f * Config.thrBrkRate;
    l = ControlHit(function, KeysAllowed(in)) ? std::min(1.0f, l + rate) : std::max(0.0f, l - rate);
    return LevelWord(l);
}

bool AxisPedals() {
    return Config.controlType == 1 && Controls.pedalMode != PedalsButtons;
}

// The pulse of a press is at least "Debounce" long in the frames' game time.
uint16_t ShiftPulse(int32_t& timer, bool pressed) {
    // A press starts a pulse only from 0. Holding keeps the timer at 1 or more, so one press
    // cannot start a second pulse.
    if (pressed && timer == 0)
        timer = Config.debounce;
    else
        timer = std::max<int32_t>(pressed ? 1 : 0, timer - Timing.gameMs);
    return timer > 0 ? 1 : 0;
}

// 1 on the step the function is pressed, with its latch.
uint16_t Edge(uint8_t& latch, bool pressed) {
    if (!pressed) {
        latch = 0;
        return 0;
    }
    if (latch) return 0;
    latch = 1;
    return 1;
}

void SendHornAndFlash(PlayerInputState& in, uint8_t horn, uint8_t flash) {
    // Sends only changes, a release to 0 included. When nothing may be sent, the last sent values
    // stay, so a difference still counts later.
    if (!SessionIsOnline() || MultiplayerReplayPlaying()) return;
    if (horn != in.lastHornSent) {
        uint8_t packet[4];
        PacketWriter out(packet);
        out.U8(FrameHorn);
        out.U8(horn);
        out.Zeros(2);
        QueueGamePacket(Session, packet, int(out.Length()));
        in.lastHornSent = horn;
        in.hornChanged = 1;
    }
    if (flash != in.lastFlashSent) {
        uint8_t packet[4];
        PacketWriter out(packet);
        out.U8(FrameFlash);
        out.U8(flash);
        out.Zeros(2);
        QueueGamePacket(Session, packet, int(out.Length()));
        in.lastFlashSent = flash;
        in.flashChanged = 1;
    }
}

float TrackerYaw() {
    HeadTrackerData data;
    return HeadTrackerGetData(&data) == 0 ? data.yaw : 0;
}

float LookAngle(const PlayerInputState& in) {
    int mode = RaceView.viewMode == 4 ? in.customLookMode : Config.steerLook;
    float smoothed = RaceCamera.smoothedLookAngle;
    switch (mode) {
    case 0:
        // A yaw of 16383 is half a turn. After 30 stale frames lookTargetAngle takes over.
        if (HeadTrackerState == HeadTrackerLoaded)
            return RaceCamera.trackerStaleFrames < 30 ? Pi * TrackerYaw() / 16383 + smoothed
                                                      : in.lookTargetAngle;
        if (Controls.axes[AxLookHeading].axis == AxisNone) {
            if (RaceView.viewMode == 4 && in.lookTargetAngle == -in.customHeadingOffset) return 0;
            return in.lookTargetAngle;
        }
        // The smoothed angle is added only when heading is the sole look axis; with pitch or roll
        // assigned, heading stands alone.
        if (Controls.axes[AxLookPitch].axis == AxisNone &&
            Controls.axes[AxLookRoll].axis == AxisNone)
            return smoothed - AnalogueControls.lookHeading * Pi;
        return -(AnalogueControls.lookHeading * Pi);
    case 1:
        return smoothed;
    case 2:
    case 3: {
        if (!RaceCamera.mouseLookActive) return 0;
        float m = std::clamp(-(Config.steerLookAmount * Input.mouseScreenX), -1.0f, 1.0f);
        return NonLinear(m, Config.steerLookReduce) * Pi + smoothed;
    }
    default:
        return 0;
    }
}

uint16_t BrakeWord(PlayerInputState& in, int stepsLeft, uint16_t previous) {
    return PedalWord(in, LevelBrake, AxisPedals(), AnalogueControls.brake, FnBrake, stepsLeft,
                     previous);
}

uint16_t HandbrakeWord(PlayerInputState& in, int stepsLeft, uint16_t previous) {
    bool axis = Config.controlType == 1 && Controls.handbrakeMode == 0;
    return PedalWord(in, LevelHandbrake, axis, AnalogueControls.handbrake, FnHandbrake, stepsLeft,
                     previous);
}

bool HornPressed(const PlayerInputState& in, const Car& car) {
    if (Config.controlType == 0 && in.childScreenOpen) return false;
    if (!CarHasAccessoryControls(car)) return false;
    return ControlPressed(FnHorn, !in.childScreenOpen && !Input.shiftHeld);
}

bool FlashPressed(const PlayerInputState& in) {
    if (Config.controlType == 0 && in.childScreenOpen) return false;
    return ControlPressed(FnFlash, !in.childScreenOpen && !Input.shiftHeld);
}

} // namespace

// Dividing the remaining way by the remaining steps lands exactly on the last one: from 0 to 300
// in 3 steps gives 100, 200, 300. A count below 1 is taken as 1.
uint16_t InterpolateWord(int w, int previous, int stepsLeft) {
    if (stepsLeft < 1) stepsLeft = 1;
    return uint16_t((w + previous * (stepsLeft - 1)) / stepsLeft);
}

uint16_t SteerWord(PlayerInputState& in, const Car& car, int stepsLeft, uint16_t previous) {
    if (in.controlsHeld) return CarWordSteerCentre;
    float x = 0;
    bool mouse = false;
    if (Config.controlType == 1) {
        x = AnalogueControls.steer;
    } else if (Config.steerKb == 0) {
        if (in.childScreenOpen || WindowWidth == 0) return CarWordSteerCentre;
        x = std::clamp(Input.mouseScreenX, -1.0f, 1.0f);
        mouse = true;
    } else {
        return KeyboardSteer(in, car);
    }
    float s = Config.steerSmooth;
    // Each step keeps the share s of the old value: with s 0.5 a jump from 0 to 1 gives 0.5, 0.75,
    // 0.875.
    in.smoothedSteer = x * (1 - s) + s * in.smoothedSteer;
    float u = ShapeAnalogue(in.smoothedSteer, car, mouse);
    long word = std::clamp(std::lround(u * 32767) + CarWordSteerCentre, 1L, 65535L);
    return InterpolateWord(int(word), previous, stepsLeft);
}

uint16_t ThrottleWord(PlayerInputState& in, int stepsLeft, uint16_t previous) {
    return PedalWord(in, LevelThrottle, AxisPedals(), AnalogueControls.throttle, FnAccelerate,
                     stepsLeft, previous);
}

// A button presses the clutch fully at once and releases it at the pedal rate; interpolation
// spreads the jump over the frame's remaining steps.
uint16_t ClutchWord(PlayerInputState& in, int stepsLeft, uint16_t previous) {
    if (in.controlsHeld) return 0;
    float& l = in.levels[LevelClutch];
    if (Config.controlType == 1 && Controls.clutchMode == 0)
        l = std::clamp((AnalogueControls.clutch - 0.05f) * 1.6666666f, 0.0f, 1.0f);
    else if (ControlHit(FnClutch, KeysAllowed(in)))
        l = 1;
    else
        l = std::max(0.0f, l - 0.01f * Config.thrBrkRate);
    return InterpolateWord(LevelWord(l), previous, stepsLeft);
}

// Returns 0 for reverse and 1 when no gear button is pressed. The first pressed function wins, and
// places above the top gear give the top gear.
uint16_t ShifterGear(const Car& car) {
    if (Config.controlType != 1 || PlayerProfile.gearShiftMode != GearShiftShifter ||
        car.gearboxType != 1)
        return CarWordNoShifterGear;
    for (int f = FnReverse; f <= FnSeventh; ++f) {
        if (!ControlPressed(f, 1)) continue;
        if (f == FnReverse) return 0;
        return uint16_t(std::max(0, std::min(f - 20, car.gearCount - 1)));
    }
    return 1;
}

// Splits the angle at 22.5 and 67.5 degrees to either side: 0.5 rad (28.6 degrees) gives 4, and
// -0.5 gives 6.
uint16_t LookDirection(const PlayerInputState& in) {
    if (!in.viewingOwnCar) return 0;
    float a = LookAngle(in);
    if (a > 3 * Pi / 8) return 5;
    if (a > Pi / 8) return 4;
    if (a >= -Pi / 8) return 0;
    if (a >= -3 * Pi / 8) return 6;
    return 7;
}

void UpdatePlayerControls(PlayerInputState& in, Car& car, int stepsLeft) {
    // Keys that went down before the session's first step are not its own.
    if (!in.keyHitsTaken) ClearKeyHits();
    in.keyHitsTaken = 1;
    uint16_t* w = car.controls;
    // The words still hold the previous step's values, which interpolation starts from, so they
    // must not be cleared beforehand.
    w[CarWordSteer] = SteerWord(in, car, stepsLeft, w[CarWordSteer]);
    w[CarWordThrottle] = ThrottleWord(in, stepsLeft, w[CarWordThrottle]);
    w[CarWordBrake] = BrakeWord(in, stepsLeft, w[CarWordBrake]);
    w[CarWordClutch] = ClutchWord(in, stepsLeft, w[CarWordClutch]);
    w[CarWordHandbrake] = HandbrakeWord(in, stepsLeft, w[CarWordHandbrake]);
    int live = in.keysLive;
    if (in.controlsHeld) {
        w[CarWordShiftUp] = w[CarWordShiftDown] = 0;
    } else {
        w[CarWordShiftUp] = ShiftPulse(in.shiftUpTimer, ControlHit(FnShiftUp, live));
        w[CarWordShiftDown] = ShiftPulse(in.shiftDownTimer, ControlHit(FnShiftDown, live));
    }
    if (Edge(in.resetLatch, ControlHit(FnResetCar, live))) CarRequestReset(car, 1);
    w[CarWordLimiter] = Edge(in.limiterLatch, ControlHit(FnSpeedLimiter, live));
    w[CarWordTraction] = Edge(in.tractionLatch, ControlHit(FnTractionControl, live));
    w[CarWordIgnition] = Edge(in.ignitionLatch, ControlHit(FnIgnition, live));
    w[CarWordAccessoryToggle] = in.accessoryToggle;
    w[CarWordAccessorySelect] = in.accessorySelect;
    w[CarWordShifter] = ShifterGear(car);
    w[CarWordLook] = LookDirection(in);
    bool horn = HornPressed(in, car), flash = FlashPressed(in);
    // One is added so that 0 can mean silent: horn sound 0 goes out as 1.
    w[CarWordHorn] = horn ? uint16_t(PlayerProfile.hornSound + 1) : 0;
    w[CarWordFlash] = flash ? 1 : 0;
    SendHornAndFlash(in, uint8_t(w[CarWordHorn]), uint8_t(w[CarWordFlash]));
    // Accessory requests reach one step only. Key hits are cleared last; any earlier, and
    // functions read afterwards would miss a tap.
    in.accessoryToggle = in.accessorySelect = 0;
    ClearKeyHits();
}
