// Car data recordings.
//
// File "data\raf\<name>.raf": tagged stream "TVNRAF", version 246; a
// 1024-byte header (offsets from the start of the file), then 192-byte
// frames. Header: 8 u8 2, 9 u8 sample interval ms (10, 100 in the replay
// check mode), 10 2 x u8 0, 12 u16 1024, 14 u16 192, 16 u16 32, 18 u16 64,
// 20 i32 frame count, 24 char[4] track code, 28 f32 lap length, 32 char[32]
// player, 64 char[32] car, 96 char[32] track, 128 char[16] configuration
// ("_REV" when reversed), 144 char[16] light scheme, 160 8 x 0, 168 u8 low
// byte of the control flags, 169 u8 wheels, 170 u8 lap validity, 171 u8
// split lines, 172 4 x i32 split and lap times in ms, 188 f32 mass, 192 f32
// sprung mass, 196 f32 rear and 200 f32 front anti-roll, 204 f32 final
// drive, 208 u8 forward gears, 209 3 x 0, 212 7 x f32 gear ratios, 240 zeros,
// 512 4 x 128-byte wheel descriptions: f32 x, y, height; i32 tyre type, i32
// tyre radius in mm; f32 travel limit; i32 0; u8 0, u8 tyre type, 2 x u8 0;
// f32 spring, bump and rebound rates, unsprung mass; 80 x 0.
// Frame: 0 f32 throttle, 4 brake, 8 steering angle, 12 clutch, 16 handbrake,
// 20 u8 gear, 21 3 x i8 acceleration g x 20, 24 f32 speed, 28 f32 lap
// distance, 32 3 x i32 reference point (16.16), 44 f32 engine speed, 48 f32
// path distance, 52 6 x i16 x and y axes x 32767, 64 4 x 32-byte wheel
// samples: i32 surface type, i32 compression in micrometres, 3 x f32 wheel
// force in car axes, i32 0, f32 angular speed, u8 gas temperature °C, u8
// load ratio (load x 255 / 10000 N), 2 x u8 0.
#include "race/raf_recording.h"

#include "core/base/log.h"
#include "core/base/start_mode.h"
#include "core/base/tagged_stream.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "platform/files.h"
#include "race/car_timing.h"
#include "race/race_record.h"
#include "vehicle/car.h"
#include "world/track_path.h"
#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct Recording {
    const Car* car = nullptr;
    int state = RafOff;
    char name[49] = {};
    std::vector<uint8_t> data; ///< the file: header, then the frames
    int32_t frames = 0;
    uint32_t calls = 0; ///< route steps since the lap line
};
Recording rec; // session lifetime

bool CheckMode() {
    return StartMode.mode == kStartReplayCheck;
}

void Put(std::vector<uint8_t>& d, size_t at, const void* v, size_t n) {
    std::memcpy(d.data() + at, v, n);
}
void PutF(std::vector<uint8_t>& d, size_t at, float v) {
    Put(d, at, &v, 4);
}
void PutI(std::vector<uint8_t>& d, size_t at, int32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    Put(d, at, b, 4);
}
void PutS(std::vector<uint8_t>& d, size_t at, int v) {
    uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    Put(d, at, b, 2);
}
void PutText(std::vector<uint8_t>& d, size_t at, const char* text, size_t n) {
    size_t len = strnlen(text, n - 1);
    Put(d, at, text, len);
}

// Car axis and world vectors: row-major orientation, body to world.
Vec3 ToCar(const Matrix3& m, const Vec3& v) {
    return {m.m[0][0] * v.x + m.m[1][0] * v.y + m.m[2][0] * v.z,
            m.m[0][1] * v.x + m.m[1][1] * v.y + m.m[2][1] * v.z,
            m.m[0][2] * v.x + m.m[1][2] * v.y + m.m[2][2] * v.z};
}

int8_t AccelerationByte(float g) {
    return int8_t(std::clamp(std::lround(g * 20.0f), -120l, 120l));
}

int16_t AxisWord(float v) {
    return int16_t(std::clamp(std::lround(v * 32767.0f), -32767l, 32767l));
}

void WriteHeader(std::vector<uint8_t>& d, const Car& car, const RaceEntry& e) {
    d.assign(RafHeaderSize, 0);
    std::memcpy(d.data(), "TVNRAF", 6);
    d[6] = uint8_t(RafVersion >> 8);
    d[7] = uint8_t(RafVersion);
    d[8] = 2;
    d[9] = CheckMode() ? 100 : 10;
    PutS(d, 12, RafHeaderSize);
    PutS(d, 14, RafFrameSize);
    PutS(d, 16, 32);
    PutS(d, 18, 64);
    const TrackWorld* w = CurrentWorld;
    if (w) {
        char code[8];
        std::snprintf(code, sizeof code, "%.2s%d%s", w->siteCode, std::clamp(w->config, 0, 9),
                      w->reversed ? "R" : "");
        PutText(d, 24, code, 5);
        const TrackPath* path = w->routeInfo;
        if (path && path->finishNode >= 0 && size_t(path->finishNode) < path->nodes.size())
            PutF(d, 28, path->nodes[size_t(path->finishNode)].distance);
        PutText(d, 96, w->longName, 32);
        char config[24] = {};
        BoundedCopy(config, TrackConfigName(w), 12);
        if (w->reversed) std::strcat(config, "_REV");
        PutText(d, 128, config, 16);
        char scheme[32] = {};
        LightSchemeName(w, scheme, w->scheme);
        PutText(d, 144, scheme, 16);
        d[171] = uint8_t(std::max(0, RouteCheckpointCount(w)));
    }
    char name[33] = {};
    CopyWithoutColours(name, e.info.name, 32, 0);
    PutText(d, 32, name, 32);
    PutText(d, 64, e.carInfo.carName, 32);
    d[168] = uint8_t(e.info.controlFlags);
    const int wheels = std::min<int>(4, int(car.wheelStates.size()));
    d[169] = uint8_t(wheels);
    float unsprung = 0;
    for (int i = 0; i < wheels; ++i) unsprung += car.wheelStates[size_t(i)].unsprungMass;
    PutF(d, 188, car.effective.mass);
    PutF(d, 192, car.effective.mass - unsprung);
    PutF(d, 196, car.setup.axles[0].antiRoll);
    PutF(d, 200, car.setup.axles[1].antiRoll);
    PutF(d, 204, car.finalDrive);
    int gears = std::clamp(car.forwardGears, 0, 7);
    d[208] = uint8_t(gears);
    for (int g = 0; g < gears; ++g) PutF(d, 212 + 4 * size_t(g), car.gearRatio[g + 1]);
    for (int i = 0; i < wheels; ++i) {
        const CarWheel& wheel = car.wheelStates[size_t(i)];
        const WheelTyre& tyre = car.axles[wheel.axleIndex & 1].tyre;
        size_t at = 512 + 128 * size_t(i);
        PutF(d, at, wheel.position.x);
        PutF(d, at + 4, wheel.position.y);
        PutF(d, at + 8, wheel.position.z);
        PutI(d, at + 12, tyre.type);
        PutI(d, at + 16, int32_t(std::lround(tyre.radius * 1000.0f)));
        PutF(d, at + 20, wheel.travelLimit);
        d[at + 29] = uint8_t(tyre.type);
        PutF(d, at + 32, wheel.springRate);
        PutF(d, at + 36, wheel.bumpRate);
        PutF(d, at + 40, wheel.reboundRate);
        PutF(d, at + 44, wheel.unsprungMass);
    }
}

void AppendFrame(std::vector<uint8_t>& d, const Car& car) {
    size_t at = d.size();
    d.resize(at + RafFrameSize, 0);
    PutF(d, at, car.engine.appliedThrottle);
    PutF(d, at + 4, car.driver.brake);
    PutF(d, at + 8, car.driver.steerAngle);
    PutF(d, at + 12, car.engine.appliedClutch);
    PutF(d, at + 16, car.driver.handbrake);
    d[at + 20] = car.driver.gear;
    d[at + 21] = uint8_t(AccelerationByte(car.accelerationG.x));
    d[at + 22] = uint8_t(AccelerationByte(car.accelerationG.y));
    d[at + 23] = uint8_t(AccelerationByte(car.accelerationG.z));
    const Vec3& v = car.velocity;
    PutF(d, at + 24, std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z));
    PutF(d, at + 28, car.progress.lapDistance);
    const Matrix3& m = car.orientation;
    const Vec3& c = car.massModel.centre;
    Vec3 offset{m.m[0][0] * c.x + m.m[0][1] * c.y + m.m[0][2] * c.z,
                m.m[1][0] * c.x + m.m[1][1] * c.y + m.m[1][2] * c.z,
                m.m[2][0] * c.x + m.m[2][1] * c.y + m.m[2][2] * c.z};
    PutI(d, at + 32, car.position.x + int32_t(std::lround(offset.x * 65536.0f)));
    PutI(d, at + 36, car.position.y + int32_t(std::lround(offset.y * 65536.0f)));
    PutI(d, at + 40, car.position.z + int32_t(std::lround(offset.z * 65536.0f)));
    PutF(d, at + 44, car.engine.speed);
    PutF(d, at + 48, car.progress.pathDistance);
    for (int axis = 0; axis < 2; ++axis)
        for (int k = 0; k < 3; ++k)
            PutS(d, at + 52 + 6 * size_t(axis) + 2 * size_t(k), AxisWord(m.m[k][axis]));
    const int wheels = std::min<int>(4, int(car.wheelStates.size()));
    for (int i = 0; i < wheels; ++i) {
        const CarWheel& w = car.wheelStates[size_t(i)];
        size_t s = at + 64 + 32 * size_t(i);
        PutI(d, s, w.surfaceType);
        PutI(d, s + 4, int32_t(std::lround(w.compression * 1e6f)));
        Vec3 f = ToCar(m, w.wheelForce);
        PutF(d, s + 8, f.x);
        PutF(d, s + 12, f.y);
        PutF(d, s + 16, f.z);
        PutF(d, s + 24, w.angularSpeed);
        float gas = w.gasMass > 0 ? w.gasHeat / (w.gasMass * 1005.0f) - 273.15f : 0.0f;
        d[s + 28] = uint8_t(std::clamp(std::lround(gas), 0l, 255l));
        d[s + 29] = uint8_t(std::clamp(std::lround(w.load * 255.0f / 10000.0f), 0l, 255l));
    }
}

} // namespace

int RafStateOf(const Car& car) {
    return rec.car == &car ? rec.state : RafOff;
}

void SetLapDataOutput(Car* car, const char* name) {
    if (!car) {
        UiMessageError("no cars in race");
        return;
    }
    if (RafStateOf(*car) == RafRecording) {
        UiMessageError("Already outputting lap data");
        return;
    }
    if (!name || !name[0]) {
        if (rec.car == car) ResetRafRecording();
        UiNotice(UiTexts[TX_3a_nodtaout]);
        return;
    }
    ResetRafRecording();
    rec.car = car;
    rec.state = RafArmed;
    BoundedCopy(rec.name, name, sizeof rec.name);
    char text[96];
    std::snprintf(text, sizeof text, "Next lap data output to file %s.raf", rec.name);
    UiNotice(text);
}

void ArmRafRecording(Car& car, const char* name) {
    if (RafStateOf(car) == RafRecording) return;
    ResetRafRecording();
    rec.car = &car;
    rec.state = RafArmed;
    BoundedCopy(rec.name, name, sizeof rec.name);
}

void OpenRafFile(Car& car) {
    if (RafStateOf(car) != RafArmed) return;
    RaceEntry* e = RaceFindEntry(car);
    if (!e) {
        UiMessageError(UiTexts[TX_3d_outnoply]);
        ResetRafRecording();
        return;
    }
    rec.data.reserve(RafHeaderSize + size_t(RafFrameSize) * 12000);
    WriteHeader(rec.data, car, *e);
    rec.frames = 0;
    rec.calls = 0;
    rec.state = RafRecording;
    UiNotice(UiTexts[TX_3d_outstart]);
}

void WriteRafFrame(Car& car) {
    if (RafStateOf(car) != RafRecording) return;
    bool write = !CheckMode() || rec.calls % 10 == 0;
    rec.calls += 1;
    if (!write) return;
    AppendFrame(rec.data, car);
    rec.frames += 1;
}

void CloseRafFile(Car& car) {
    if (rec.car != &car) return;
    if (rec.state == RafRecording) {
        std::vector<uint8_t>& d = rec.data;
        PutI(d, 20, rec.frames);
        d[170] = uint8_t(car.progress.lapValidity);
        for (int i = 0; i < 4; ++i) PutI(d, 172 + 4 * size_t(i), car.progress.splits[i] * 10);
        platform::MakeDirectory("data\\raf");
        char path[96];
        std::snprintf(path, sizeof path, "data\\raf\\%s.raf", rec.name);
        if (platform::WriteWholeFile(path, d.data(), d.size()))
            UiNotice(UiTexts[TX_3d_outfinis]);
        else
            UiMessageError(UiTexts[TX_3a_outcnopn]);
    }
    ResetRafRecording();
}

void ResetRafRecording() {
    rec.car = nullptr;
    rec.state = RafOff;
    rec.name[0] = 0;
    rec.data.clear();
    rec.frames = 0;
    rec.calls = 0;
}
