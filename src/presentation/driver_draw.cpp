#include "presentation/driver_draw.h"

#include "core/base/car_table.h"
#include "presentation/driver_pose.h"
#include "presentation/humans.h"
#include "render/game_textures.h"
#include "render/material.h"
#include "render/mesh_object.h"
#include "render/model/object3d.h"
#include "render/object_mesh.h"
#include "render/texture.h"
#include "render/view.h"
#include "vehicle/car.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace {

Object3D* Helmet = nullptr;
MeshObject* HelmetMesh = nullptr;

// Materials with flag bit 0 are painted with the helmet skin.
void BuildHelmetMesh() {
    delete HelmetMesh;
    HelmetMesh = nullptr;
    if (!Helmet) return;
    for (Object3DMaterial& m : Helmet->materials) {
        if (!(m.flags & 1) || m.texture >= Helmet->textures.size()) continue;
        Object3DTexture& t = Helmet->textures[m.texture];
        t.flags[0] &= uint8_t(~TextureIsCarTexture);
        std::snprintf(t.name, sizeof t.name, "%s_DEFAULT", HelmetCode);
    }
    const int savedKind = std::exchange(TexLoad.kind, 1);
    LoadObjectTextures(Helmet, false, false, 0, AllLayers);
    TexLoad.kind = savedKind;
    HelmetMesh = new MeshObject();
    ObjectMeshOptions options;
    BuildObjectMeshes(Helmet, HelmetMesh, options);
}

// The figure entry a car's driver shows: none for a car without a driver,
// its own when valid, else the first selectable one.
const char* DefaultHelmetName() {
    static char name[16];
    if (!name[0]) std::snprintf(name, sizeof name, "%s_DEFAULT", HelmetCode);
    return name;
}

const HumanPartEntry* DriverEntry(const Car& car) {
    if (!Humans.loaded || Humans.entries.empty()) return nullptr;
    if (car.driverModel < 0) return nullptr;
    const int n = int(Humans.entries.size());
    if (car.driverModel < n) return &Humans.entries[size_t(car.driverModel)];
    for (const HumanPartEntry& e : Humans.entries)
        if (e.flags & 1) return &e;
    return &Humans.entries[0];
}

} // namespace

void LoadHelmet() {
    FreeHelmet();
    auto* object = new Object3D();
    InitObject3D(object);
    if (!LoadObjectFile(object, nullptr, "data\\hmn\\helmet.kqe", 1, nullptr)) {
        FreeObject3D(object);
        delete object;
        return;
    }
    Helmet = object;
    BuildHelmetMesh();
}

void FreeHelmet() {
    delete HelmetMesh;
    HelmetMesh = nullptr;
    if (Helmet) {
        FreeObject3D(Helmet);
        delete Helmet;
        Helmet = nullptr;
    }
}

void ReapplyHelmetTextures() {
    if (!Helmet) return;
    // The helmet's reflective materials took the reflection map of the
    // track loaded when the mesh was built.
    Texture* reflection = CurrentReflectionTexture();
    if (!reflection) return;
    for (Object3DMaterial& m : Helmet->materials)
        if (m.material && m.material->texture2 && m.material->texture2 != reflection)
            MaterialSetSecondTexture(m.material, reflection);
}

void ForgetDriverMeshes() {
    ForgetHumanMeshes(Humans);
    if (HelmetMesh) HelmetMesh->DropEngineMesh();
}

void RebuildDriverMeshes() {
    ReloadHumans(&Humans);
    BuildHelmetMesh();
}

namespace {

// The helmet groups painted with the default skin show `to` instead (and
// back again with the arguments swapped).
void SwapHelmetPaint(MeshNode& node, const Texture* from, Texture* to) {
    if (auto* mesh = dynamic_cast<MeshObject*>(&node))
        for (MeshObjectGroup& g : mesh->groups)
            if (g.material && g.material->texture == from) g.material->texture = to;
    for (auto& child : node.children) SwapHelmetPaint(*child, from, to);
}

// One figure in the car: its blocks from states, at its seat point, with the
// helmet unless seen from its own eyes.
void DrawFigure(const HumanPartEntry& entry, const FixedTransform& carInView, const Vec3& seatPoint,
                FixedTransform* states, int count, bool ownView, Texture* helmetPaint) {
    // From the driver's own eyes the head and helmet are not drawn.
    if (ownView) states[0].m = FixedMatrix{};
    FixedTransform seat = IdentityTransform, inCar;
    seat.t = RoundVector(seatPoint);
    ComposeTransform(carInView, seat, inCar);
    entry.mesh->DrawPosed(inCar, states, count);
    if (!HelmetMesh || ownView) return;
    FixedTransform helmet = HelmetPlacement(states[0]), placed;
    ComposeTransform(inCar, helmet, placed);
    Texture* plain = helmetPaint ? TexFind(DefaultHelmetName()) : nullptr;
    if (plain && plain != helmetPaint) SwapHelmetPaint(*HelmetMesh, plain, helmetPaint);
    HelmetMesh->Draw(true, placed);
    if (plain && plain != helmetPaint) SwapHelmetPaint(*HelmetMesh, helmetPaint, plain);
}

} // namespace

namespace {

// The driver figure's rig at rest and in the car's steering pose; the rig's
// block count, 0 without a usable figure.
int PoseDriver(const Car& car, const HumanPartEntry*& entry, FixedTransform* rest,
               FixedTransform* states, Vec3& head) {
    entry = DriverEntry(car);
    if (!entry || !entry->mesh) return 0;
    const size_t body = size_t(entry->bodyModel);
    if (body >= Humans.models.size() || body >= Humans.rigs.size()) return 0;
    const ObjectArray& rig = Humans.rigs[body];
    const int count = std::min(rig.blockCount, kMaxBones);
    if (count < 2) return 0;
    for (int i = 0; i < count; ++i) {
        MatrixToFixed(rig.blocks[i].orientation, rest[i].m);
        rest[i].t = rig.blocks[i].position;
        states[i] = rest[i];
    }
    head = DriverPose(Humans.models[body]->animations[0], car.driver.steerAngle,
                      float(car.setup.steerLock), states, count);
    return count;
}

} // namespace

void DrawDriverFigure(const HumanPartEntry& entry, const FixedTransform& world,
                      FixedTransform* states, int count, const char* helmetTexture) {
    if (!entry.mesh || count < 2) return;
    FixedTransform inView;
    ComposeTransform(ViewTransform, world, inView);
    Texture* paint = helmetTexture ? TexFind(helmetTexture) : nullptr;
    DrawFigure(entry, inView, Vec3{0, 0, 0}, states, std::min(count, kMaxBones), false, paint);
}

bool DriverHeadPoint(const Car& car, Vec3& head) {
    const HumanPartEntry* entry = nullptr;
    FixedTransform rest[kMaxBones], states[kMaxBones];
    return PoseDriver(car, entry, rest, states, head) != 0;
}

void DrawCarDriver(const Car& car, const FixedTransform& carInView, bool ownView,
                   const DriverLook& look) {
    const HumanPartEntry* entry = nullptr;
    FixedTransform rest[kMaxBones], states[kMaxBones];
    Vec3 head;
    const int count = PoseDriver(car, entry, rest, states, head);
    if (!count) return;
    TurnDriverHead(states, count, look.yaw, look.pitch, car.classId);
    Texture* paint = look.helmetTexture ? TexFind(look.helmetTexture) : nullptr;
    DrawFigure(*entry, carInView, car.driverSeat, states, count, ownView, paint);
    // The passengers sit still, looking ahead, in the default paint.
    Vec3 at[4];
    const unsigned slots = CarPassengerSlots(car, at);
    for (int slot = 0; slot < 4; ++slot) {
        if (!(slots >> slot & 1)) continue;
        std::copy(rest, rest + count, states);
        // The seats are placed for the masses, mirrored with the driver's
        // side; the figures are drawn in the car's own axes.
        if (car.sideSwap) at[slot].x = -at[slot].x;
        DrawFigure(*entry, carInView, at[slot], states, count, false, nullptr);
    }
}
