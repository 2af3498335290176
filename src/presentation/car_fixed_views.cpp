// The garage's two fixed drawings of its car: orthographic views from the
// front and from the side, drawn through the plain objects without culling
// (the view points lie beside the car, not in front of it).
#include "presentation/car_fixed_views.h"

#include "core/base/config.h"
#include "core/base/fixed_math.h"
#include "core/base/start_mode.h"
#include "presentation/car_draw.h"
#include "render/frame.h"
#include "render/view.h"
#include "vehicle/car.h"
#include "vehicle/car_view.h"
#include "vehicle/physics_object.h"
#include "world/world.h"

#include <algorithm>
#include <iterator>

namespace {

// A view point in the car's frame (x right, y forward, z up): the camera's
// up and looking axes and its place, metres.
struct FixedViewPoint {
    Vec3 up, look, at;
};
constexpr FixedViewPoint ViewPoints[2] = {
    {{0, 0, 1}, {0, -1, 0}, {-3.5f, 0, -2}},
    {{0, 0, 1}, {-1, 0, 0}, {0, 3.5f, 0}},
};
constexpr int32_t OrthographicSize = 0x60000; ///< 6 m, 16.16
constexpr float ViewWidth = 2.0f;

} // namespace

void DrawCarFixedViews(Car& car) {
    if (!StartMode.graphics || StartMode.dedicated != kDedicatedNo || !DeviceExists()) return;
    ViewCamera* const saved = CurrentCamera;
    TrackWorld* const world = CurrentWorld;
    const int32_t savedScale = MapViewScale;
    const float savedLod = Config.lodFactor;
    CurrentWorld = nullptr;
    MapViewScale = OrthographicSize;
    const CarCullingOff noCulling;
    Config.lodFactor = 0.1f;

    CarViewState view;
    CarFillViewState(car, view);
    for (const FixedViewPoint& p : ViewPoints) {
        const Vec3 at = MulMat(view.orientation, p.at);
        const Vec3 back = MulMat(view.orientation, {-p.look.x, -p.look.y, -p.look.z});
        const Vec3 up = MulMat(view.orientation, p.up);
        const FixedVector eye{view.position.x + ToFixed(at.x), view.position.y + ToFixed(at.y),
                              view.position.z + ToFixed(at.z)};
        // Lit from above and behind the view point.
        const Vec3 sun{back.x + up.x, back.y + up.y, back.z + up.z};
        ViewCamera camera;
        BeginPreviewCamera(camera, saved, eye, RoundVector(back), ViewWidth, RoundVector(sun),
                           ViewWidth);
        DrawCar(car, view, CarDrawExternal, 1.0f);
    }

    Config.lodFactor = savedLod;
    MapViewScale = savedScale;
    CurrentWorld = world;
    EndPreviewCamera(saved);
}
