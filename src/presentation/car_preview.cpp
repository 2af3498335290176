// The garage's preview of one car: drawn on its own, without the track world,
// from a camera that circles it, in the preview rectangle of the screen.

#include "presentation/car_draw.h"

#include "core/base/config.h"
#include "core/base/start_mode.h"
#include "render/frame.h"
#include "render/view.h"
#include "vehicle/car.h"
#include "vehicle/car_view.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

constexpr int kViewTilt = 1092; ///< 6 degrees
constexpr int kSunTilt = 10922; ///< 60 degrees

} // namespace

void DrawCarPreview(Car& car, uint16_t heading, uint16_t turn, float x, float y, float z,
                    float distance, float fieldOfView) {
    if (!StartMode.graphics || StartMode.dedicated != kDedicatedNo || !DeviceExists()) return;
    ViewCamera* saved = CurrentCamera;
    ViewCamera camera;
    const FixedVector back = PreviewDirection(heading, kViewTilt);
    const FixedVector target{ToFixed(x), ToFixed(y), ToFixed(z)};
    const FixedVector eye{target.x + int32_t(float(back.x) * distance),
                          target.y + int32_t(float(back.y) * distance),
                          target.z + int32_t(float(back.z) * distance)};
    BeginPreviewCamera(camera, saved, eye, back, fieldOfView,
                       PreviewDirection(heading + turn, kSunTilt), fieldOfView);

    // The car stands at the origin facing along y; the first level of detail.
    CarViewState view;
    CarFillViewState(car, view);
    view.position = FixedVector{0, 0, 0};
    view.orientation = Matrix3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    const float savedLod = Config.lodFactor;
    Config.lodFactor = 0.1f;
    DrawCar(car, view, CarDrawExternal, 1.0f);
    Config.lodFactor = savedLod;
    EndPreviewCamera(saved);
}
