// The driver figure alone, as the driver options show it: its pose, its
// helmet paint and the small scene it stands in.

#include "presentation/driver_draw.h"

#include "core/base/car_table.h"
#include "core/base/start_mode.h"
#include "presentation/helmet_skin.h"
#include "presentation/humans.h"
#include "render/frame.h"
#include "render/mesh_object.h"
#include "render/texture.h"
#include "render/view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <utility>

namespace {

// Radians per angle unit, at 65536 units a turn: 57344 units come to about 5.498 radians, or 315
// degrees.
constexpr float kAngleUnit = 6.2831853f / 65536.0f;
constexpr int kViewTilt = 1456;       ///< 8 degrees: the camera looks down a little
constexpr int kSunHeading = 41870;    ///< 230 degrees
constexpr int kSunTilt = 10922;       ///< 60 degrees
constexpr int kFigureHeading = 57344; ///< 315 degrees
constexpr float kCameraDistance = 3;  ///< metres
constexpr float kCameraSide = 0.5f;   ///< metres along the first axis
constexpr float kSeatHeight = -0.45f; ///< metres: the seated figure's middle at the target

// The rig of the entry's body; null when the entry has no usable figure (to
// draw, also its mesh).
const ObjectArray* EntryRig(int entry, bool drawn) {
    if (!Humans.loaded || entry < 0 || size_t(entry) >= Humans.entries.size()) return nullptr;
    const HumanPartEntry& e = Humans.entries[size_t(entry)];
    // A negative model index becomes a huge size_t here and fails the range checks below.
    const size_t body = size_t(e.bodyModel);
    if ((drawn && !e.mesh) || body >= Humans.models.size() || body >= Humans.rigs.size())
        return nullptr;
    const ObjectArray& rig = Humans.rigs[body];
    return rig.blockCount >= 2 ? &rig : nullptr;
}

} // namespace

// Starts from the rig's own block transforms, then lays the first frame of one seated pose over
// them. An entry without a usable rig gives an empty vector, which DrawDriverPreview takes as
// nothing to draw.
std::vector<FixedTransform> DriverFigurePose(int entry, unsigned seed) {
    const ObjectArray* rig = EntryRig(entry, false);
    if (!rig) return {};
    const int count = std::min(rig->blockCount, kMaxBones);
    std::vector<FixedTransform> states(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        MatrixToFixed(rig->blocks[i].orientation, states[size_t(i)].m);
        states[size_t(i)].t = rig->blocks[i].position;
    }
    const BodyModel& body = *Humans.models[size_t(Humans.entries[size_t(entry)].bodyModel)];
    std::vector<const AnimationFrame*> usable;
    for (const AnimationPair& pose : body.poses)
        if ((pose.flags & PoseSeated) && !pose.first.frames.empty())
            usable.push_back(&pose.first.frames[0]);
    if (usable.empty()) return states;
    // The same seed picks the same pose as long as the list is unchanged: seed 7 with three usable
    // poses takes index 1. The empty case has returned already, so the modulo never divides by
    // zero.
    const AnimationFrame& frame = *usable[seed % usable.size()];
    // A frame may hold fewer or more transforms than the rig; blocks it doesn't cover keep the
    // rig's transform.
    const size_t n = std::min(states.size(), frame.transforms.size());
    std::copy(frame.transforms.begin(), frame.transforms.begin() + std::ptrdiff_t(n),
              states.begin());
    return states;
}

// Writes the chosen texture name to the caller's buffer and loads that texture. The stamp passed
// is 0, so a downloaded copy on disk is accepted whatever its age, and a download is requested
// only when a valid skin name has neither a painted nor a downloaded copy.
void LoadDriverHelmet(const char* skin, char* name, int size) {
    int source = 1;
    ChooseHelmetTexture(skin, 0, name, size, &source);
    // TexLoad.kind is global state that selects the texture set, so it is changed just for this
    // one load and put back for later ones.
    const int saved = std::exchange(TexLoad.kind, source);
    TexGet(name, 0);
    TexLoad.kind = saved;
}

void DrawDriverPreview(int entry, const std::vector<FixedTransform>& states,
                       const char* helmetTexture) {
    if (!StartMode.graphics || StartMode.dedicated != kDedicatedNo || !DeviceExists()) return;
    // Here the entry must also have a mesh, which posing alone does not need.
    if (!EntryRig(entry, true) || states.empty()) return;
    // The preview camera is a local object, so the preview has to be closed with this saved
    // pointer before the function returns.
    ViewCamera* saved = CurrentCamera;
    ViewCamera camera;
    const FixedVector back = PreviewDirection(0x4000, kViewTilt); // the forward axis, tilted
    // The direction is already 16.16, so multiplying it by metres gives a 16.16 offset. The
    // sideways shift is the same one the figure gets below, which keeps the two in line; change
    // both together.
    const FixedVector eye{ToFixed(kCameraSide) + int32_t(float(back.x) * kCameraDistance),
                          int32_t(float(back.y) * kCameraDistance),
                          int32_t(float(back.z) * kCameraDistance)};
    BeginPreviewCamera(camera, saved, eye, back, 1.0f, PreviewDirection(kSunHeading, kSunTilt),
                       1.1f);

    FixedTransform world;
    MatrixToFixed(RotationMatrixZ(float(kFigureHeading) * kAngleUnit), world.m);
    world.t = FixedVector{ToFixed(kCameraSide), 0, ToFixed(kSeatHeight)};
    // The drawing call takes a mutable pointer, so it works on a copy and the caller's pose can be
    // reused for the next draw.
    std::vector<FixedTransform> posed = states;
    DrawDriverFigure(Humans.entries[size_t(entry)], world, posed.data(), int(posed.size()),
                     helmetTexture);
    EndPreviewCamera(saved);
}
