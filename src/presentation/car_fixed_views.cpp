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
#include "world/world.h"

#include <algorithm>
#include <iterator>

namespace {

// A view point in the car's frame (x right, y forward, z up): the camera's
// right, up and looking axes and its place, metres.
struct FixedViewPoint {
    Vec3 right, up, look, at;
};
constexpr FixedViewPoint ViewPoints[2] = {
    {{-1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {-3.5f, 0, -2}},
    {{0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 3.5f, 0}},
};
constexpr int32_t OrthographicSize = 0x60000; ///< 6 m, 16.16
constexpr float ViewWidth = 2.0f;

// world = orientation x car-local vector.
Vec3 Turn(const Matrix3& m, const Vec3& v) {
    return {m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z,
            m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
            m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z};
}

FixedVector Fixed(const Vec3& v) {
    return {ToFixed(v.x), ToFixed(v.y), ToFixed(v.z)};
}

} // namespace

void DrawCarFixedViews(Car& car) {
    if (!StartMode.graphics || StartMode.dedicated != kDedicatedNo || !DeviceExists()) return;
    ViewCamera* const saved = CurrentCamera;
    TrackWorld* const world = CurrentWorld;
    const int32_t savedScale = MapViewScale;
    const int savedMeshes = CarEngineMeshes;
    const float savedLod = Config.lodFactor;
    CurrentWorld = nullptr;
    MapViewScale = OrthographicSize;
    CarEngineMeshes = 0;
    Config.lodFactor = 0.1f;

    CarViewState view;
    CarFillViewState(car, view);
    for (const FixedViewPoint& p : ViewPoints) {
        const Vec3 at = Turn(view.orientation, p.at);
        const Vec3 back = Turn(view.orientation, {-p.look.x, -p.look.y, -p.look.z});
        const Vec3 up = Turn(view.orientation, p.up);
        const FixedVector eye{view.position.x + ToFixed(at.x), view.position.y + ToFixed(at.y),
                              view.position.z + ToFixed(at.z)};
        // Lit from above and behind the view point.
        const Vec3 sun{back.x + up.x, back.y + up.y, back.z + up.z};
        ViewCamera camera;
        InitViewCamera(&camera, eye, Fixed(back), ToFixed(ViewWidth), Fixed(sun));
        if (saved) {
            std::copy(std::begin(saved->ambient), std::end(saved->ambient), camera.ambient);
            std::copy(std::begin(saved->sky), std::end(saved->sky), camera.sky);
        }
        UpdateCameraLighting();
        BuildViewMatrix();
        SetPreviewViewport(ViewWidth);
        DrawCar(car, view, CarDrawExternal, 1.0f);
    }

    Config.lodFactor = savedLod;
    CarEngineMeshes = savedMeshes;
    MapViewScale = savedScale;
    CurrentWorld = world;
    CurrentCamera = saved ? saved : &TheViewCamera;
    BuildViewMatrix();
    SetupCameraView(0, 0, int(ScreenArea.width), int(ScreenArea.height), 0, 0,
                    FixedToFloat(CurrentCamera->viewWidth), 1);
}
