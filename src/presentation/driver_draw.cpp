#include "presentation/driver_draw.h"

#include "core/base/car_table.h"
#include "presentation/driver_pose.h"
#include "presentation/humans.h"
#include "render/mesh_object.h"
#include "render/model/object3d.h"
#include "render/object_mesh.h"
#include "render/texture.h"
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

// The figure entry a car's driver shows: its own when valid, else the first
// selectable one.
const HumanPartEntry* DriverEntry(const Car& car) {
    if (!Humans.loaded || Humans.entries.empty()) return nullptr;
    const int n = int(Humans.entries.size());
    if (car.driverModel >= 0 && car.driverModel < n)
        return &Humans.entries[size_t(car.driverModel)];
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

void ForgetDriverMeshes() {
    ForgetHumanMeshes(Humans);
    if (HelmetMesh) HelmetMesh->DropEngineMesh();
}

void RebuildDriverMeshes() {
    ReloadHumans(&Humans);
    BuildHelmetMesh();
}

void DrawCarDriver(const Car& car, const FixedTransform& carInView, bool ownView) {
    const HumanPartEntry* entry = DriverEntry(car);
    if (!entry || !entry->mesh) return;
    const size_t body = size_t(entry->bodyModel);
    if (body >= Humans.models.size() || body >= Humans.rigs.size()) return;
    const BodyModel& model = *Humans.models[body];
    const ObjectArray& rig = Humans.rigs[body];
    const int count = std::min(rig.blockCount, kMaxBones);
    if (count < 2) return;
    FixedTransform states[kMaxBones];
    for (int i = 0; i < count; ++i) {
        MatrixToFixed(rig.blocks[i].orientation, states[i].m);
        states[i].t = rig.blocks[i].position;
    }
    DriverPose(model.animations[0], car.driver.steerAngle, float(car.setup.steerLock), states,
               count);
    // From the driver's own eyes the head and helmet are not drawn.
    if (ownView) states[0].m = FixedMatrix{};
    FixedTransform seat = IdentityTransform, inCar;
    seat.t = RoundVector(car.driverSeat);
    ComposeTransform(carInView, seat, inCar);
    entry->mesh->DrawPosed(inCar, states, count);
    if (HelmetMesh && !ownView) {
        FixedTransform helmet = HelmetPlacement(states[0]), placed;
        ComposeTransform(inCar, helmet, placed);
        HelmetMesh->Draw(true, placed);
    }
}
