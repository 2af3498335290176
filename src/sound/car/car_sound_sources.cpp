// One car's sound sources for one block: where the car is from the listener
// (distance, pan, front or back, Doppler), then its engine, wind, horns,
// skids and road noise per side, scrapes, and the mechanical sounds its
// engine file holds as waves. The car is only read.
//
// Sources, by index: 0..15 skid kinds 0..7 on side 0 and 1 (2k + side),
// 16/17 soft scrapes, 18/19 hard scrapes, 20 wind, 21..25 horns 1..5,
// 26 turbo, 27 gear whine, 28 air intake, 29 dump valve, 30 gear shift,
// 31 starter.
#include "sound/car/car_sound.h"

#include "core/base/config.h"
#include "sound/car_mixer.h"
#include "sound/sound.h"
#include "vehicle/car.h"
#include "vehicle/car_class.h"
#include "vehicle/car_physics_view.h"
#include "vehicle/drivetrain.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns the physics state of one car into gains and playback rates for its sound sources and mixes
// them into the shared SoundBlocks. InitCarSound must have set up a state before UpdateCarSound
// steps it, once per block. Each step notes new events, works out the placement, then adds engine,
// wind, horns, skids and mechanical sounds, which scale their gains by that placement. Playback
// positions, pending one-shots and the last horn live in CarSoundState between blocks. SourceMask
// is shared by all cars, so they have to be updated one after another.
constexpr float Pi = 3.14159265f;
constexpr float TurboTopSpeed = 15707.96f; ///< rad/s, 150000 rpm
constexpr int SkidKinds = 8;
constexpr int SoftScrape = 16, HardScrape = 18, WindSource = 20, FirstHorn = 21;
constexpr int Turbo = 26, GearWhine = 27, AirIntake = 28, DumpValve = 29, GearShift = 30,
              Starter = 31;

// The sample of each skid kind: heavy major, minor, pre, light, grass, dirt,
// sand, road.
constexpr int SkidSample[SkidKinds] = {
    SampleSkidRoadHeavyMajor, SampleSkidRoadHeavyMinor, SampleSkidRoadHeavyPre, SampleSkidRoadLight,
    SampleSkidGrass,          SampleSkidDirt,           SampleSkidSand,         SampleRoad};
// Skid kind of each tyre surface: 3 tarmac, 4 grass, 5 dirt, 6 sand.
constexpr int SurfaceKind[17] = {3, 3, 5, 4, 6, 5, 3, 3, 5, 3, 3, 5, 3, 5, 3, 3, 3};
// Kind 3 has two roles: SurfaceKind gives it for tarmac, and TarmacShares then spreads such a
// wheel over kinds 0 to 3 and Road. Other surfaces feed their own kind directly.
constexpr int Tarmac = 3, Road = 7;

// The source mask of the car being updated (UpdateCarSound).
uint32_t SourceMask = 0xFFFFFFFFu;
bool Enabled(int bit) {
    return (SourceMask >> bit) & 1u;
}

} // namespace

// Inside the car or with type 3 the pan stays 0 and the pitch ratio 1. A silent car still gets its
// pan and Doppler, but s and all gains made from it are 0.
CarPlacement PlaceCarSound(const Car& car, bool inside, int type, bool silent) {
    CarPlacement p;
    p.s = silent ? 0.0f : 1.0f;
    if (!inside && type != 3) {
        const SoundListener& l = Listener;
        Vec3 rel{float(WrapSub(car.position.x, l.position.x)) / 65536,
                 float(WrapSub(car.position.y, l.position.y)) / 65536,
                 float(WrapSub(car.position.z, l.position.z)) / 65536};
        float d = Length(rel);
        // Nearer than 0.1 m the direction means little and 1 / d would grow without bound, so the
        // neutral values stay.
        if (d >= 0.1f) {
            Vec3 n = rel * (1 / d);
            p.pan = Dot(Vec3{l.axes.m[0][0], l.axes.m[0][1], l.axes.m[0][2]}, n);
            // n points from the listener to the car. front and back always add up to 2 and each
            // stays within about 0.67 to 1.33; the exhaust uses front, the air intake back.
            float w = 0.333f * Dot(Column(car.orientation, 1), n);
            p.front = 1 + w;
            p.back = 1 - w;
            // Positive v means the distance grows, which lowers the pitch: 30 m/s gives 330 / 360
            // = 0.92. The limit of 200 keeps the divisor at 130 or more, and a NaN leaves the
            // ratio at 1.
            float v = std::clamp(Dot(n, car.velocity - l.velocity), -200.0f, 200.0f);
            if (std::isfinite(v)) p.doppler = 330 / (330 + v);
            float reach = type == 2 ? 12.0f : 2.2f;
            // Full level up to the reach, then falling with distance: type 1 at 11 m gives 2.2 /
            // 11 = 0.2.
            if (!silent && d > reach) p.s = reach / d;
        }
    }
    p.q = 0.25f * p.s;
    // Neither ear goes fully quiet: with s = 1, a centred car gives 0.175 on both sides, and one
    // fully to the right 0.1 left and 0.25 right.
    p.gl = p.q * (0.4f + 0.3f * (1 - p.pan));
    p.gr = p.q * (0.4f + 0.3f * (1 + p.pan));
    return p;
}

namespace {

// The engine's output torque now (N·m, 0 and up): its curve at this speed
// and throttle, with the boost and its condition.
float OutputTorque(const EngineModel& e) {
    if (!e.running || e.speed <= 0) return 0;
    // Condition takes away at most half the torque: health 1 gives 1, health 0 gives 0.5.
    float k = (e.health + 1) * 0.5f;
    return std::max(0.0f, EngineTorqueAt(e, e.speed) * (e.boost + 1) * k);
}

// More cylinders than one bank holds always count as two banks, even for an inline layout.
bool HasTwoBanks(const EngineModel& e) {
    return e.cylinders > CylindersPerBank || (e.layout != LayoutInline && e.cylinders >= 2);
}

struct EngineFeed {
    float speedRatio = 0, load = 0;
};

// Feeds the synthesiser and returns the speed ratio and load, which MechanicalSounds needs for the
// air intake.
EngineFeed Engine(CarSoundState& st, const Car& car, const CarPlacement& p, bool inside) {
    const EngineModel& e = car.engine;
    const float* v = e.sound.value;
    EngineVoice voice;
    voice.params = &e.sound;
    voice.pulseWave = &e.waves[WaveExhaustPulse];
    voice.twoBanks = HasTwoBanks(e);
    // Has to come before the frequency below, which reads voice.cylinders and not e.cylinders.
    SetEngineFiringOrder(voice, e.cylinders, e.firingOrder);
    bool everyTurn = CarClassRecordOf(car.classId).soundKind != 0;
    // Firing pulses per second, halved unless the class has a non-zero soundKind: 4 cylinders at
    // 628.3 rad/s (100 turns a second) give 400, halved to 200.
    float frequency = float(voice.cylinders) * e.speed / (2 * Pi) * p.doppler;
    if (!everyTurn) frequency *= 0.5f;
    float activity = Enabled(0) ? p.s * p.front : 0;
    float exhaust = 0;
    EngineFeed feed;
    if (frequency >= 1) {
        feed.load = e.maxTorque > 0 ? std::max(0.0f, OutputTorque(car.engine) / e.maxTorque) : 0;
        feed.speedRatio = e.revLimit > 0 ? std::max(0.0f, e.speed / e.revLimit) : 0;
        exhaust = p.front * v[SoundExhaustVolume];
    } else {
        // Below one pulse per second the engine counts as still: the gains and the feed stay 0,
        // but the synthesiser is still called, with a frequency of 1.
        activity = 0;
        frequency = 1;
    }
    voice.speedRatio = feed.speedRatio;
    voice.load = feed.load;
    // The loss by condition, from 0 at health 1 to 0.5 at health 0.
    float weak = 1 - (std::clamp(e.health, 0.0f, 1.0f) + 1) / 2;
    SynthEngineSound(SoundBlocks.direct, st.engine, MixFrames, inside, car.enginePos.x < 0,
                     frequency, activity, exhaust * p.gl, exhaust * p.gr, voice, weak, p.doppler);
    return feed;
}

void Wind(CarSoundState& st, const Car& car, const CarPlacement& p, bool inside, int type,
          MixBlock& block) {
    float v = std::fabs(car.speed);
    // Grows faster than the speed: 20 m/s gives 0.16 + 0.16 = 0.32, and 50 m/s gives 1 + 0.4 =
    // 1.4, before the volume setting.
    float w = (v * v * 0.0004f + v * 0.008f) * car.engine.sound.value[SoundWindVolume];
    if (type != 2) w *= Config.windBalance + 1;
    float activity = Enabled(8) ? w * p.s * (inside ? 2 : 1) : 0;
    MixSampleSource(block, MixFrames, st.source[WindSource], true, activity, w * p.gl, w * p.gr);
}

void Horns(CarSoundState& st, const Car& car, const CarPlacement& p) {
    // The control word is 0 for no horn and 1 to 5 for a horn; larger values count as 5.
    int h = std::min<int>(car.controls[CarWordHorn], 5);
    float factor = 0;
    if (h) {
        // A different horn starts from its beginning, while the same one pressed again goes on
        // from where its position stands. hornSource is kept after release for this.
        if (st.hornSource != h - 1) {
            st.source[FirstHorn + h - 1].position = 0;
            st.source[FirstHorn + h - 1].reverse = 0;
        }
        st.hornSource = h - 1;
        factor = 2;
    }
    // All five sources go through the mixer in each block, the unused ones with zero gain.
    for (int i = 0; i < 5; ++i) {
        bool current = i == st.hornSource;
        float f = current ? factor : 0;
        MixSampleSource(SoundBlocks.direct, MixFrames, st.source[FirstHorn + i], false,
                        f * p.s * 0.5f, f * p.gl, f * p.gr);
    }
}

// Per side and skid kind: the level the wheels give, and each side's pan.
struct SideSums {
    // Skid and scrape sums are forces in newtons; Skids divides them by the car's weight to get
    // levels.
    float skid[2][SkidKinds] = {};
    float pan[2] = {};
    float hard[2] = {}, soft[2] = {};
    float scrapePan[2] = {};
};

// A tarmac wheel's share of each kind by its slip ratio i, rolling term a
// and whether it carries more than a quarter of the car's weight.
void TarmacShares(float i, float a, bool heavy, float share[SkidKinds]) {
    // Neighbouring kinds are cross-faded so that the sound does not jump as the slip grows. The
    // rolling term a scales the Road part alone.
    auto set = [&](int kind, float w) { share[kind] += w; };
    if (!heavy) {
        if (i < 0.8f) {
            set(Road, a);
        } else if (i < 1.2f) {
            // The band from 0.8 to 1.2 is 0.4 wide, hence the 2.5: a ratio of 1.0 gives half light
            // skid and half road noise.
            float t = (i - 0.8f) * 2.5f;
            set(3, t);
            set(Road, (1 - t) * a);
        } else {
            set(3, 1);
        }
        return;
    }
    // A loaded wheel passes through four stages: Road, then kind 2, kind 1 and kind 0. At 0.5 it
    // is half Road and half kind 2.
    if (i < 0.3f) {
        set(Road, a);
    } else if (i < 0.7f) {
        float t = (i - 0.3f) * 2.5f;
        set(2, t);
        set(Road, (1 - t) * a);
    } else if (i < 0.8f) {
        set(2, 1);
    } else if (i < 1.2f) {
        // Kind 2 gives way to kind 1: a ratio of 0.9 gives 0.75 and 0.25.
        float t = (i - 0.8f) * 2.5f;
        set(2, 1 - t);
        set(1, t);
    } else if (i < 1.4f) {
        set(1, 1);
    } else if (i < 1.6f) {
        // This band is only 0.2 wide, hence the 5: a ratio of 1.5 gives half of each.
        float t = (i - 1.4f) * 5;
        set(1, 1 - t);
        set(0, t);
    } else {
        set(0, 1);
    }
}

float WheelPan(const CarWheel& w) {
    return w.sideSign > 0 ? 0.5f : -0.5f;
}

// quarter is a quarter of the car's weight in newtons. It decides which wheels count as heavily
// loaded and caps what a wheel adds to the skid sums.
void SumWheels(const Car& car, float quarter, SideSums& sums) {
    for (int i = 0; i < CarWheelCount(car); ++i) {
        const CarWheel& w = SimWheel(car, i);
        int side = w.sideSign > 0 ? 1 : 0;
        // Added before the checks below, so a wheel without load still counts: two wheels on a
        // side give a pan of 1 or -1.
        sums.pan[side] += WheelPan(w);
        int kind = SurfaceKind[std::clamp(w.surfaceType, 0, 16)];
        float reference = WheelPeakSlip(w);
        float n = w.load;
        // Written as a negated test so that a NaN peak slip is skipped too. The wheel then adds no
        // rim scrape either.
        if (!std::isfinite(n) || !(reference > 0)) continue;
        if (kind == Tarmac) {
            if (!(n > 0.001f)) continue;
            // A quarter of the wheel's load, so the cap is reached when one wheel carries the
            // whole weight of the car.
            float level = std::min(quarter, n / 4);
            float radius = AxleTyre(car, std::clamp(w.axleIndex, 0, 1)).radius;
            // Road noise follows the speed of the tread, not of the car: 50 m/s gives 0.2, and a
            // locked wheel gives none.
            float a = std::fabs(w.angularSpeed * radius) * 0.004f;
            float share[SkidKinds] = {};
            TarmacShares(w.combinedSlip / reference, a, n >= quarter, share);
            for (int k = 0; k < SkidKinds; ++k) sums.skid[side][k] += share[k] * level;
        } else {
            // Loose ground is heard from half the peak slip on. With a peak of 0.1, a slip of 0.15
            // and a load of 3000 N it adds 0.1 * 3000 = 300, if the quarter weight allows it.
            sums.skid[side][kind] +=
                std::clamp((w.combinedSlip - 0.5f * reference) * n, 0.0f, quarter);
        }
        // A wheel on its rim (a tyre gone flat) scrapes.
        if (w.deflated && WheelInContact(w)) {
            // Capped at four quarters, the whole weight of the car.
            float force = std::clamp(Length(w.wheelForce), 0.0f, 4 * quarter);
            sums.hard[side] += force;
            sums.scrapePan[side] += WheelPan(w);
        }
    }
}

// The body's contact points that slide add their friction force, hard on a
// plain contact, soft on a surface that gives (contact kind 2).
void SumContacts(const Car& car, float weight, SideSums& sums) {
    const PhysicsObject& body = car;
    for (int i = 0; i < body.pointCount; ++i) {
        const ContactPoint& c = body.points[i];
        if (!c.contactKind || !c.sliding) continue;
        Vec3 n = c.hit.normal, f = c.force;
        // Taking out the part along the normal leaves the friction: a force of (300, 0, 400) on a
        // normal of (0, 0, 1) leaves 300 N.
        Vec3 along = f - n * Dot(f, n);
        float force = std::clamp(Length(along), 0.0f, weight);
        if (!std::isfinite(force)) continue;
        // The sideways position over half the body's width; the floor of 0.1 avoids dividing by
        // zero.
        float pan = std::clamp(c.bodyPosition.x / std::max(car.bodyHalfWidth, 0.1f), -1.0f, 1.0f);
        // Points near the centre line go to side 0, as side 1 begins beyond a pan of 0.1.
        int side = pan > 0.1f ? 1 : 0;
        (c.contactKind == 1 ? sums.hard : sums.soft)[side] += force;
        sums.scrapePan[side] += pan;
    }
}

// The pan law of PlaceCarSound, but with the side's own pan, so that a driver in the car hears
// left and right wheels apart.
void SideSource(SoundSource& source, MixBlock& block, float level, float gain, float q, float pan,
                float activity) {
    MixSampleSource(block, MixFrames, source, true, level * activity,
                    level * gain * q * (0.4f + 0.3f * (1 - pan)),
                    level * gain * q * (0.4f + 0.3f * (1 + pan)));
}

void Skids(CarSoundState& st, const Car& car, const CarPlacement& p, bool inside, int type,
           bool silent, MixBlock& block) {
    const float* v = car.engine.sound.value;
    // The player's skid balance is left out for type 2, as the wind balance is in Wind.
    float k = 2 * v[SoundSkidVolume] * (type != 2 ? Config.skidBalance + 1 : 1.0f);
    float a = Enabled(9) ? k * p.s * 0.5f : 0;
    // The mass has a floor of 1 because the levels below are divided by this weight.
    float weight = std::max(car.mass, 1.0f) * 9.81f;
    SideSums sums;
    // A silent car skips the sums, but its sources are still passed through the mixer at level 0.
    if (!silent) {
        SumWheels(car, weight / 4, sums);
        SumContacts(car, weight, sums);
    }
    for (int kind = 0; kind < SkidKinds; ++kind) {
        SoundSource* pair = &st.source[2 * kind];
        if (inside) {
            for (int side = 0; side < 2; ++side)
                SideSource(pair[side], block, 6 * sums.skid[side][kind] / weight, k, p.q,
                           sums.pan[side], a);
        } else {
            // Heard from outside, both sides share the first source, and the second is passed with
            // zeros. Four tarmac wheels with a quarter of the weight each, fully in one kind, sum
            // to a quarter of the weight: a level of 6 * 0.25 = 1.5.
            float level = 6 * (sums.skid[0][kind] + sums.skid[1][kind]) / weight;
            MixSampleSource(block, MixFrames, pair[0], true, level * a, level * k * p.gl,
                            level * k * p.gr);
            MixSampleSource(block, MixFrames, pair[1], true, 0, 0, 0);
        }
    }
    // Both arrays are indexed by hard, so soft has to come first in each.
    const float* totals[2] = {sums.soft, sums.hard};
    const int first[2] = {SoftScrape, HardScrape};
    for (int hard = 0; hard < 2; ++hard) {
        SoundSource* pair = &st.source[first[hard]];
        if (inside) {
            for (int side = 0; side < 2; ++side)
                SideSource(pair[side], block, 2 * totals[hard][side] / weight, k, p.q,
                           sums.scrapePan[side], a);
        } else {
            float level = 2 * (totals[hard][0] + totals[hard][1]) / weight;
            MixSampleSource(block, MixFrames, pair[0], true, level * a, level * k * p.gl,
                            level * k * p.gr);
            MixSampleSource(block, MixFrames, pair[1], true, 0, 0, 0);
        }
    }
}

// A mechanical wave source at level and rate; 1 when it ended or made
// nothing.
int Mechanical(CarSoundState& st, const Car& car, const CarPlacement& p, MixBlock& block, int index,
               int wave, int mutedBit, float level, float rate, float activity, float muffler,
               bool oneShot) {
    // A cleared mask bit takes away the activity alone; the gains are passed on unchanged.
    if (!Enabled(mutedBit)) activity = 0;
    return MixWaveSource(block, MixFrames, st.source[index], muffler, car.engine.waves[wave], rate,
                         activity, level * p.gl, level * p.gr, oneShot);
}

void MechanicalSounds(CarSoundState& st, const Car& car, const CarPlacement& p,
                      const EngineFeed& feed, bool inside, MixBlock& block) {
    const EngineModel& e = car.engine;
    const float* v = e.sound.value;
    const float d = p.doppler;
    // Gear whine, gear shift and starter play at half level when heard from outside the car.
    const float half = inside ? 1.0f : 0.5f;
    const float torque = e.maxTorque > 0 ? OutputTorque(car.engine) / e.maxTorque : 0;

    float whine = 0, whineRate = 0;
    int gear = car.driver.gear;
    // In neutral level and rate stay 0, but the source is still passed to the mixer below.
    if (gear != GearNeutral) {
        // hh flattens the range of ratios: a ratio of 1 gives 1, a ratio of 3 gives 1.5, and it
        // stays below 2.
        float h = std::fabs(CarGearRatio(car, gear)), hh = 2 * h / (h + 1);
        whine = std::sqrt(hh * torque) * v[SoundWhineVolume];
        // Reverse whines at 1 or more even without torque, before the halving for outside.
        if (gear == GearReverse) whine = std::max(whine, 1.0f);
        whine *= half;
        // The recorded rpm in rad/s, so the wave plays at its own pitch when hh times the shaft
        // speed matches it. A setting of 0 gives rate 0 instead of a division by zero.
        float recorded = v[SoundWhineRecordedRpm] * 2 * Pi / 60;
        whineRate = recorded > 0 ? hh * std::fabs(car.driver.driveSideSpeed) * d / recorded : 0;
    }
    Mechanical(st, car, p, block, GearWhine, WaveGearWhine, 3, whine, whineRate, whine * p.s,
               v[SoundWhineMuffler], false);

    float drive = feed.speedRatio * feed.load;
    // p.back is applied here and once more in the activity below, but just once in the gains.
    float intake = drive * v[SoundIntakeVolume] * p.back * 0.333f;
    Mechanical(st, car, p, block, AirIntake, WaveAirIntake, 4, intake, (drive + 0.5f) * d,
               intake * p.back * p.s, v[SoundIntakeMuffler], false);

    if (e.flags & EngineTurbo) {
        float dump = 0, dumpRate = 0.5f * d;
        float throttle = e.appliedThrottle;
        // The dump valve sounds when the throttle is under half while boost is left. Throttle 0.1
        // at full boost gives pressure 0.8, so a level of 0.6 times the volume and a rate of 1.1.
        // At pressure 0.5 the formulas give level 0 and rate 0.5, the resting values, so nothing
        // jumps.
        if (throttle < 0.5f && e.maxBoost > 0) {
            float pressure = (1 - 2 * throttle) * e.boostAvailable / e.maxBoost;
            if (pressure > 0.5f) {
                dump = (2 * pressure - 1) * v[SoundDumpValveVolume];
                dumpRate = (2 * pressure - 0.5f) * d;
            }
        }
        Mechanical(st, car, p, block, DumpValve, WaveDumpValve, 5, dump, dumpRate, dump * p.q,
                   v[SoundDumpValveMuffler], false);
        float turbo = v[SoundTurboVolume] * e.turboSpeed / TurboTopSpeed;
        float recorded = v[SoundTurboRecordedRpm] * 2 * Pi / 60;
        float turboRate = recorded > 0 ? d * e.turboSpeed / recorded : 0;
        Mechanical(st, car, p, block, Turbo, WaveTurbo, 1, turbo, turboRate, turbo * p.s,
                   v[SoundTurboMuffler], false);
    }

    // Pending shifts play one after another: the count falls when the wave has ended. Without a
    // wave they are all dropped, since none could ever end.
    if (st.shiftsPending) {
        float level = v[SoundShiftVolume] * half;
        if (e.waves[WaveGearShift].samples.empty())
            st.shiftsPending = 0;
        else if (Mechanical(st, car, p, block, GearShift, WaveGearShift, 6, level, d, level * p.s,
                            v[SoundShiftMuffler], true))
            --st.shiftsPending;
    }
    // The flag stays set over many blocks until the wave has ended; an empty wave clears it at
    // once.
    if (st.starterPending) {
        float level = v[SoundStarterVolume] * half;
        if (e.waves[WaveStarter].samples.empty() ||
            Mechanical(st, car, p, block, Starter, WaveStarter, 7, level, d, level * p.s,
                       v[SoundStarterMuffler], true))
            st.starterPending = false;
    }
}

// Gear changes and engine starts since the last block become the one-shot
// sounds (the car's counters are read, never reset).
void NoteEvents(CarSoundState& st, const Car& car) {
    // The 8-bit difference survives the counter's wrap: from 254 to 1 gives 3 changes.
    uint8_t changes = uint8_t(car.gearChanges - st.seenGearChanges);
    st.seenGearChanges = car.gearChanges;
    // At most two shifts wait, so a burst of changes does not go on sounding long after it.
    st.shiftsPending = uint8_t(std::min(st.shiftsPending + changes, 2));
    bool running = car.engine.running != 0;
    // Only the step from stopped to running asks for the starter, not each block with the engine
    // running.
    if (running && !st.wasRunning) st.starterPending = true;
    st.wasRunning = running;
}

} // namespace

void InitCarSound(CarSoundState& state, const Car& car) {
    state = CarSoundState{};
    // Both sides of a kind share one sample, but each has its own source and so its own position.
    // The mechanical sources get no sample here, as Mechanical takes their waves from the engine.
    for (int kind = 0; kind < SkidKinds; ++kind)
        state.source[2 * kind].sample = state.source[2 * kind + 1].sample =
            &SoundSamples[SkidSample[kind]];
    state.source[SoftScrape].sample = state.source[SoftScrape + 1].sample =
        &SoundSamples[SampleScrapeSoft];
    state.source[HardScrape].sample = state.source[HardScrape + 1].sample =
        &SoundSamples[SampleScrapeHard];
    state.source[WindSource].sample = &SoundSamples[SampleWindExternal];
    // Relies on the five horn samples following each other from SampleHorn1.
    for (int i = 0; i < 5; ++i) state.source[FirstHorn + i].sample = &SoundSamples[SampleHorn1 + i];
    // Taking over the present count and engine state keeps a car that is first heard in mid-race
    // from playing old gear changes or a starter.
    state.seenGearChanges = car.gearChanges;
    state.wasRunning = car.engine.running != 0;
}

void UpdateCarSound(CarSoundState& st, const Car& car, bool inside, int type, bool silent) {
    // Set before any source is mixed, because Enabled reads this shared copy and not the car's
    // state.
    SourceMask = st.sourceMask;
    // Runs ahead of MechanicalSounds so that a shift or start is heard in the same block.
    NoteEvents(st, car);
    CarPlacement p = PlaceCarSound(car, inside, type, silent);
    MixBlock& outsideBlock = type == 0 ? SoundBlocks.direct : SoundBlocks.dry;
    EngineFeed feed = Engine(st, car, p, inside);
    Wind(st, car, p, inside, type, outsideBlock);
    Horns(st, car, p);
    // Comes after engine, wind and horns, which have already used the real gains; skids and
    // mechanical sounds get zeros.
    if (car.driverless) {
        // Another computer moves it: its wheels and contacts are not simulated here.
        p.gl = p.gr = p.q = 0;
        silent = true;
    }
    Skids(st, car, p, inside, type, silent, outsideBlock);
    MechanicalSounds(st, car, p, feed, inside, inside ? SoundBlocks.dry : SoundBlocks.direct);
}
