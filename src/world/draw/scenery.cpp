// Flags and wind rotors: the cloth as a textured sheet seen from both sides,
// and the rotor's library object turned to the wind with its first sub-part
// spinning. Both move only while drawn: the drawing catches them up on the
// race steps since they were last seen.

#include "core/base/config.h"
#include "core/base/fixed_math.h"
#include "render/batch.h"
#include "render/colour.h"
#include "render/material.h"
#include "render/mesh_object.h"
#include "render/mesh_part.h"
#include "render/model/object3d.h"
#include "render/object_mesh.h"
#include "render/state_cache.h"
#include "render/view.h"
#include "world/draw/world_draw.h"
#include "world/track_materials.h"
#include "world/track_object.h"
#include "world/track_world.h"
#include "world/world.h"

#include <cmath>
#include <memory>

namespace {

FixedVector UnitNormal(const float n[3], float sign) {
    const float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(l > 1e-6f)) return {0, int32_t(-65536 * sign), 0};
    const float k = sign / l;
    return {ToFixed(n[0] * k), ToFixed(n[1] * k), ToFixed(n[2] * k)};
}

// The rotor's built mesh, owned by the object through the world's drawable
// seam.
class RotorMesh final : public TrackDrawable {
public:
    int Type() const override { return 1; }
    void Release() override {
        if (mesh) DestroyMeshTree(*mesh);
        mesh.reset();
    }
    void Draw(int) override {}
    std::unique_ptr<MeshObject> mesh;
};

} // namespace

void WalkFlag(const FlagObject& flag, const TrackMaterial* material, FlagSink& sink) {
    // Texture placement in 64ths: u and v scale, u and v offset.
    const float su = material ? material->placement[0] / 64.0f : 1;
    const float sv = material ? material->placement[1] / 64.0f : 1;
    const float ou = material ? material->placement[2] / 64.0f : 0;
    const float ov = material ? material->placement[3] / 64.0f : 0;
    const uint32_t base = material ? uint32_t(material->final[0]) << 16 |
                                         uint32_t(material->final[1]) << 8 | material->final[2]
                                   : 0xFFFFFFu;
    const uint8_t orientation = material ? material->orientation : 0;
    uint32_t front[ClothGridPoints], back[ClothGridPoints];
    for (int r = 0; r < ClothRows; ++r)
        for (int c = 0; c < ClothColumns; ++c) {
            const ClothPoint& p = flag.cloth[r * ClothColumns + c];
            const float x = FixedToFloat(p.position.x), y = FixedToFloat(p.position.y),
                        z = FixedToFloat(p.position.z);
            const float across = float(c) / (ClothColumns - 1);
            const double va = ov + float(r) / (ClothRows - 1) * sv;
            // The back shows the texture mirrored across the sheet unless
            // the flag asks for it the same way round.
            const double frontU = ou + across * su;
            const double backU = (flag.flagFlags & 1) ? frontU : ou + (1 - across) * su;
            double u, v;
            OrientTexture(orientation, frontU, va, u, v);
            front[r * ClothColumns + c] = sink.Vertex(
                x, y, z, float(u), float(v), ShadeObjectVertex(UnitNormal(p.normal, 1), base));
            OrientTexture(orientation, backU, va, u, v);
            back[r * ClothColumns + c] = sink.Vertex(
                x, y, z, float(u), float(v), ShadeObjectVertex(UnitNormal(p.normal, -1), base));
        }
    for (int r = 0; r + 1 < ClothRows; ++r)
        for (int c = 0; c + 1 < ClothColumns; ++c) {
            const int a = r * ClothColumns + c, b = a + 1, d = a + ClothColumns, e = d + 1;
            sink.Quad(front[a], front[b], front[e], front[d]);
            sink.Quad(back[d], back[e], back[b], back[a]);
        }
}

namespace {

struct BatchFlagSink final : FlagSink {
    uint32_t Vertex(float x, float y, float z, float u, float v, uint32_t colour) override {
        return Batch3DVertex(x, y, z, u, v, colour | 0xFF000000u);
    }
    void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) override { Batch3DQuad(a, b, c, d); }
};

} // namespace

void DrawFlag(FlagObject& flag) {
    TrackWorld* w = CurrentWorld;
    if (!CurrentCamera || !w) return;
    // Left out, and not simulated either, when the display options say so
    // (the mirror doubles the setting) or the race has no wind.
    if (Config.noFlags >= 2 || w->windBaseStrength == 0) return;
    if (SphereInView(WorldPointInView(flag.boundsCentre), flag.boundsRadius) == kOutsideView)
        return;
    CatchUpCloth(flag, *w);
    const TrackMaterial* m =
        flag.material < w->materials.list.size() ? &w->materials.list[flag.material] : nullptr;
    ResetWorldTransform();
    Batch3DBegin(m && m->material ? m->material : DefaultMaterial(), 2 * ClothGridPoints,
                 4 * (ClothRows - 1) * (ClothColumns - 1));
    BatchFlagSink sink;
    WalkFlag(flag, m, sink);
    Batch3DFlush();
}

namespace {

// The mesh a rotor draws, built on first use: its library entry's mesh,
// shared with every other rotor of the entry, when the entry is at its own
// size; else one of the rotor's own at that size (rotors are never scaled).
// None when the entry holds no 3D object.
MeshObject* RotorMeshOf(WindRotorObject& rotor, Duplicator& d) {
    if (d.kind != 0 || !d.object) return nullptr;
    if (d.scale == 1) {
        if (!d.mesh) BuildInstanceMesh(d);
        return d.mesh;
    }
    if (!rotor.mesh) {
        auto built = std::make_unique<RotorMesh>();
        built->mesh = std::make_unique<MeshObject>();
        built->mesh->Reset();
        LoadObjectTextures(d.object, false, false, 0, AllLayers);
        ObjectMeshOptions options;
        options.childMode = 1;
        BuildObjectMeshes(d.object, built->mesh.get(), options);
        rotor.mesh.reset(built.release());
    }
    return static_cast<RotorMesh*>(rotor.mesh.get())->mesh.get();
}

} // namespace

void DrawWindRotor(WindRotorObject& rotor) {
    TrackWorld* w = CurrentWorld;
    if (!CurrentCamera || !w || rotor.duplicator < 0 ||
        size_t(rotor.duplicator) >= w->duplicators.size())
        return;
    if (SphereInView(WorldPointInView(rotor.boundsCentre), rotor.boundsRadius) == kOutsideView)
        return;
    MeshObject* mesh = RotorMeshOf(rotor, w->duplicators[size_t(rotor.duplicator)]);
    if (!mesh) return;
    SpinWindRotor(rotor, *w);
    // A shared mesh takes each rotor's own spin just before it is drawn.
    if (!mesh->children.empty()) FixedRotY(mesh->children[0]->local.m, rotor.spinAngle);
    FixedTransform inView;
    ComposeTransform(ViewTransform, rotor.transform, inView);
    mesh->Draw(true, inView);
}
