// libFuzzer target for the head tracker's values as the driver's view reads
// them: each 28 bytes of the input are one tracker reading (status, frame,
// yaw, pitch, roll, x, y, z as little-endian 16-bit and float words), fed
// frame after frame to the in-car view. The view's angles must stay within
// their limits and the camera's place a valid 16.16 position.
#include "core/base/fixed_math.h"
#include "core/base/game_state.h"
#include "presentation/race_camera.h"
#include "render/view.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

const uint8_t* input;
size_t remaining;

void Check(bool ok) {
    if (!ok) abort();
}

int Read(HeadTrackerReading& out) {
    constexpr size_t kSize = 28;
    if (remaining < kSize) return -1;
    uint16_t words[2];
    float values[6];
    std::memcpy(words, input, sizeof words);
    std::memcpy(values, input + 4, sizeof values);
    input += kSize;
    remaining -= kSize;
    out.status = words[0] & 1 ? 1 : 0;
    out.frameSignature = words[1];
    out.yaw = values[0];
    out.pitch = values[1];
    out.roll = values[2];
    out.x = values[3];
    out.y = values[4];
    out.z = values[5];
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (InitTrigTables(), true);
    (void)ready;
    input = data;
    remaining = size;
    static CarViewState car;
    car.position = {1000 << 16, -2000 << 16, 10 << 16};
    ResetRaceCamera();
    RaceCamera.viewedCar = &car;
    RaceView.viewMode = ViewInCar;
    HeadTrackerHooks.running = [] { return true; };
    HeadTrackerHooks.read = Read;
    HeadTrackerHooks.unload = [] {};
    constexpr float kPi = 3.1415927f;
    while (remaining > 0) {
        const size_t before = remaining;
        DriverViewOrientation(false, 0.01f);
        const RaceCameraState& g = RaceCamera;
        Check(g.heading >= -kPi * 1.0001f && g.heading <= kPi * 1.0001f);
        Check(g.pitch >= -0.1331f * kPi && g.pitch <= 0.5001f * kPi);
        Check(g.roll >= -0.5001f * kPi && g.roll <= 0.5001f * kPi);
        for (const float offset : g.eyeOffset) Check(std::isfinite(offset));
        for (const auto& row : ViewTransform.m.m)
            for (const int32_t v : row) Check(v >= -65537 && v <= 65537);
        if (remaining == before) break; // the reading failed: the tracker is off
    }
    HeadTrackerHooks = {};
    return 0;
}
