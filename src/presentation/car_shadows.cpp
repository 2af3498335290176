#include "presentation/car_shadows.h"

#include "core/base/config.h"
#include "presentation/car_draw.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/mesh_object.h"
#include "render/render_services.h"
#include "render/shadow.h"
#include "render/view.h"
#include "vehicle/car.h"
#include "vehicle/car_view.h"
#include "world/track_object.h"
#include "world/track_world.h"
#include "world/world.h"
#include "world/world_queries.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <vector>

namespace {

constexpr float CarReach = 4;            ///< metres round a car whose objects receive its shadows
constexpr int MainShadowCars = 4;        ///< the nearest cars take the large cells
constexpr int MaxCasterVertices = 60000; ///< 16-bit indices
// Drawing flag of a car definition: its wheels are not drawn from inside.
constexpr uint32_t WheelsHiddenInside = 1u << 5;

// The wheels that cast with the body: the slots hold eight casters.
constexpr int CastingWheels = 4;

struct Caster {
    Mesh* mesh = nullptr;
    float bottom = 0, top = 0;        ///< the body's lowest and highest point, car axes, metres
    Mesh* wheels[CastingWheels] = {}; ///< each wheel's shadow cylinder
};

// Device lifetime: the casters made from the cars' graphics, keyed by the
// graphics; the engine destroys the meshes with its resources.
std::unordered_map<const CarGraphics*, Caster> Casters;
int casterNames = 0;
int wheelNames = 0;

struct Receiver {
    ModelTrackObject* object;
    uint32_t bits;
};
// Frame lifetime: made by PrepareCarShadows.
std::vector<Receiver> Receivers;

// A world object that can receive: active, with a model; its bounds in metres.
struct Candidate {
    ModelTrackObject* object;
    float x, y, reach; ///< the centre, and the radius plus CarReach
};
// Frame lifetime: made by PrepareCarShadows once for all its cars.
std::vector<Candidate> Candidates;

void ForgetCasters() {
    Casters.clear();
}

void AddNode(const MeshNode& node, const FixedTransform& parent, MeshGroup* group, Caster& c,
             bool& first) {
    FixedTransform t;
    ComposeTransform(parent, node.local, t);
    if (const auto* mesh = dynamic_cast<const MeshObject*>(&node)) {
        int count = 0, triangles = 0;
        GroupCounts(group, triangles, count);
        if (count + int(mesh->vertices.size()) <= MaxCasterVertices) {
            const int base = count;
            for (const MeshVertex& v : mesh->vertices) {
                FixedVector p;
                ApplyTransform(t, v.position, p);
                SceneVertex s;
                s.x = float(p.x) / 65536;
                s.y = float(p.y) / 65536;
                s.z = float(p.z) / 65536;
                s.nz = 1;
                s.diffuse = 0xFF000000u;
                GroupAddVertex(group, s);
                c.bottom = first ? s.z : std::min(c.bottom, s.z);
                c.top = first ? s.z : std::max(c.top, s.z);
                first = false;
            }
            for (const MeshTriangle& tri : mesh->triangles)
                GroupAddTriangle(group, base + tri.corner[0], base + tri.corner[1],
                                 base + tri.corner[2]);
        }
    }
    for (const auto& child : node.children) AddNode(*child, t, group, c, first);
}

// A wheel's shadow cylinder "WHL<n>" in the wheel mesh's frame (x along the
// axle): the centre and eight pairs of points on the tyre's outer radius at
// either side, every 45 degrees; two triangles for each side of the band and
// one for each side of the two ends, fanned to the centre; all black.
Mesh* WheelShadowMesh(const WheelGraphicsDef& def) {
    char name[16];
    snprintf(name, sizeof name, "WHL%d", wheelNames++);
    Mesh* mesh = MeshCreate(name);
    MeshInitGroups(mesh, 1, 1);
    MeshSetGroupMaterial(mesh, 0, MaterialCreate(nullptr, 0, 0, 0, 0, nullptr), 14);
    MeshBeginObject(mesh);
    MeshGroup* group = &mesh->groups[0];
    SceneVertex v;
    v.nz = 1;
    v.diffuse = 0xFF000000u;
    GroupAddVertex(group, v);
    const float w = def.tyreWidth / 2, r = TyreRadius(def);
    for (int k = 0; k < 8; ++k) {
        const float angle = float(k) * 3.14159265f / 4;
        for (float x : {-w, w}) {
            v.x = x;
            v.y = r * std::cos(angle);
            v.z = r * std::sin(angle);
            GroupAddVertex(group, v);
        }
    }
    for (int k = 0; k < 8; ++k) {
        const int a = 1 + 2 * k, b = a + 1, c = 1 + 2 * ((k + 1) % 8), d = c + 1;
        // Clockwise seen from outside, as the body.
        GroupAddTriangle(group, a, d, c);
        GroupAddTriangle(group, a, b, d);
        GroupAddTriangle(group, 0, a, c);
        GroupAddTriangle(group, 0, d, b);
    }
    MeshEndObject(mesh);
    MeshFinish(mesh, true);
    return mesh;
}

// The car's body at its coarsest level as one object of a mesh of its own.
const Caster* CasterOf(const Car& car) {
    if (!car.graphics) return nullptr;
    auto found = Casters.find(car.graphics);
    if (found != Casters.end()) return found->second.mesh ? &found->second : nullptr;
    Caster& c = Casters[car.graphics];
    const MeshObject* body = CarCoarsestBody(car);
    if (!body) return nullptr;
    DevAddResourceListener({ForgetCasters, nullptr});
    char name[16];
    snprintf(name, sizeof name, "CAR%d", casterNames++);
    Mesh* mesh = MeshCreate(name);
    MeshInitGroups(mesh, 1, 1);
    MeshSetGroupMaterial(mesh, 0, MaterialCreate(nullptr, 0, 0, 0, 0, nullptr), 14);
    MeshBeginObject(mesh);
    bool first = true;
    AddNode(*body, IdentityTransform, &mesh->groups[0], c, first);
    MeshEndObject(mesh);
    MeshFinish(mesh, true);
    if (first) {
        MeshDestroy(mesh);
        return nullptr;
    }
    c.mesh = mesh;
    for (size_t i = 0; i < car.wheels.size() && i < size_t(CastingWheels); ++i)
        c.wheels[i] = WheelShadowMesh(car.axles[car.wheels[i].axle == 1 ? 1 : 0].graphics);
    return &c;
}

// The car's world matrix in the scene meshes' convention: rows the car's
// axes, the fourth row its position in metres.
void CarWorldMatrix(const CarViewState& v, float m[16]) {
    for (int k = 0; k < 3; ++k) {
        for (int r = 0; r < 3; ++r) m[4 * k + r] = v.orientation.m[r][k];
        m[4 * k + 3] = 0;
    }
    m[12] = float(v.position.x) / 65536;
    m[13] = float(v.position.y) / 65536;
    m[14] = float(v.position.z) / 65536;
    m[15] = 1;
}

// A 16.16 transform as a float world matrix of the scene meshes: rows the
// frame's axes, the fourth row its origin in metres.
void FixedToFloatMatrix(const FixedTransform& t, float m[16]) {
    for (int k = 0; k < 3; ++k) {
        for (int r = 0; r < 3; ++r) m[4 * k + r] = float(t.m.m[r][k]) / 65536;
        m[4 * k + 3] = 0;
    }
    m[12] = float(t.t.x) / 65536;
    m[13] = float(t.t.y) / 65536;
    m[14] = float(t.t.z) / 65536;
    m[15] = 1;
}

struct Shadowed {
    const CarShadowEntry* entry;
    const Caster* caster;
    CarShadowDecision decision;
    float distance;
    float sunPoint[2]; ///< where the sun's shadow of the car falls
};

void Direction2(float x, float y, float out[2]) {
    const float length = std::hypot(x, y);
    out[0] = length > 0 ? x / length : 0;
    out[1] = length > 0 ? y / length : 1;
}

// The world's objects that can receive, in the world's order.
void FindCandidates(TrackWorld* w) {
    Candidates.clear();
    for (int i = 0; i < w->objectCount; ++i) {
        TrackObject* o = w->objects[i];
        if (!o->HasModel() || !ObjectActive(w, o)) continue;
        Candidates.push_back({static_cast<ModelTrackObject*>(o), float(o->boundsCentre.x) / 65536,
                              float(o->boundsCentre.y) / 65536,
                              float(o->boundsRadius) / 65536 + CarReach});
    }
}

// The candidates round a point (metres) receive bit.
void AddReceivers(float x, float y, uint32_t bit) {
    for (const Candidate& c : Candidates) {
        const float dx = c.x - x;
        const float dy = c.y - y;
        if (dx * dx + dy * dy > c.reach * c.reach) continue;
        auto r = std::find_if(Receivers.begin(), Receivers.end(),
                              [&](const Receiver& e) { return e.object == c.object; });
        if (r == Receivers.end())
            Receivers.push_back({c.object, bit});
        else
            r->bits |= bit;
    }
}

bool Decide(TrackWorld* w, const CarShadowEntry& e, Shadowed& out) {
    const Car& car = *e.car;
    const CarViewState& v = *e.view;
    const ViewCamera* camera = CurrentCamera;
    if (!camera) return false;
    const float dx = float(v.position.x - camera->position.x) / 65536;
    const float dy = float(v.position.y - camera->position.y) / 65536;
    const float dz = float(v.position.z - camera->position.z) / 65536;
    out.distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    CarShadowGate gate;
    gate.simpleTrack = Config.simpleTrack;
    gate.shadowMode = Config.shadowMode;
    gate.mode = e.mode;
    gate.worldShadows = ShadowFailureCode == 0;
    gate.hideWheelsInside = (uint32_t(car.flags) & WheelsHiddenInside) != 0;
    if (!CarDrawnLevel(car, gate.level, gate.lastLevel) || !CarShadowsConsidered(gate))
        return false;
    out.caster = CasterOf(car);
    if (!out.caster) return false;
    // The shadow centre: the bottom of the body under the car's middle.
    CarShadowInput in;
    for (int k = 0; k < 3; ++k)
        in.centre[k] =
            float((&v.position.x)[k]) / 65536 + v.orientation.m[k][2] * out.caster->bottom;
    in.span = out.caster->top - out.caster->bottom;
    const int32_t below = int32_t((in.span + 2) * 65536);
    const FixedVector end{ToFixed(in.centre[0]), ToFixed(in.centre[1]),
                          ToFixed(in.centre[2] + 1) - below};
    SurfaceHit hit;
    if (WorldRayTest(end, FixedVector{0, 0, -below}, hit) && hit.fraction != 0) {
        in.groundFound = true;
        in.groundHeight = float(hit.point.z) / 65536;
    }
    if (w->scheme >= 0 && size_t(w->scheme) < w->schemes.size())
        in.lightSchemeKind = w->schemes[size_t(w->scheme)].sky;
    const FixedVector& sun = camera->objectSunDirection;
    in.sun[0] = float(sun.x) / 65536;
    in.sun[1] = float(sun.y) / 65536;
    in.sun[2] = float(sun.z) / 65536;
    out.decision = DecideCarShadows(in);
    if (!out.decision.sunShadow && !out.decision.groundShadow) return false;
    // The sun's shadow falls away from the sun by the car's height over the
    // ground for each unit the sun stands high.
    out.sunPoint[0] = in.centre[0];
    out.sunPoint[1] = in.centre[1];
    if (in.sun[0] * in.sun[0] + in.sun[1] * in.sun[1] > 0.01f && in.sun[2] > 0) {
        const float t = (in.centre[2] - in.groundHeight + in.span) / in.sun[2];
        out.sunPoint[0] -= in.sun[0] * t;
        out.sunPoint[1] -= in.sun[1] * t;
    }
    out.entry = &e;
    return true;
}

ShadowSlot& NewSlot(int index, int rank, const Shadowed& s, const float light[3]) {
    ShadowSlot& slot = ShadowSlots[index];
    slot = ShadowSlot{};
    slot.sizeClass = rank < MainShadowCars ? 0 : 1;
    std::copy(light, light + 3, slot.light);
    slot.groundHeight = s.decision.groundHeight;
    CarWorldMatrix(*s.entry->view, s.caster->mesh->matrix);
    ShadowAddCaster(slot, s.caster->mesh, 0);
    for (int i = 0; i < CastingWheels; ++i) {
        FixedTransform wheel;
        if (!s.caster->wheels[i] || !CarWheelPlace(*s.entry->car, *s.entry->view, i, wheel))
            continue;
        FixedToFloatMatrix(wheel, s.caster->wheels[i]->matrix);
        ShadowAddCaster(slot, s.caster->wheels[i], 0);
    }
    return slot;
}

} // namespace

int PrepareCarShadows(const CarShadowEntry* cars, int count) {
    Receivers.clear();
    TrackWorld* w = CurrentWorld;
    std::vector<Shadowed> shadowed;
    if (w)
        for (int i = 0; i < count; ++i) {
            Shadowed s{};
            if (cars[i].car && cars[i].view && Decide(w, cars[i], s)) shadowed.push_back(s);
        }
    std::sort(shadowed.begin(), shadowed.end(),
              [](const Shadowed& a, const Shadowed& b) { return a.distance < b.distance; });
    if (shadowed.size() > size_t(MaxShadowedCars)) shadowed.resize(MaxShadowedCars);
    Candidates.clear();
    if (!shadowed.empty()) FindCandidates(w);
    int used = 0;
    // The sun's shadows first: the world's light passes take the sun's light
    // away under the slots below their main count.
    for (size_t i = 0; i < shadowed.size(); ++i) {
        const Shadowed& s = shadowed[i];
        if (!s.decision.sunShadow) continue;
        ShadowSlot& slot = NewSlot(used, int(i), s, s.decision.sunLight);
        // The shadow's frame on the ground points away from the sun.
        const float* sun = s.decision.sunLight;
        Direction2(-(sun[0] - float(s.entry->view->position.x) / 65536),
                   -(sun[1] - float(s.entry->view->position.y) / 65536), slot.direction);
        const uint32_t bit = 1u << used;
        AddReceivers(float(s.entry->view->position.x) / 65536,
                     float(s.entry->view->position.y) / 65536, bit);
        AddReceivers(s.sunPoint[0], s.sunPoint[1], bit);
        ++used;
    }
    const int sunSlots = used;
    for (size_t i = 0; i < shadowed.size(); ++i) {
        const Shadowed& s = shadowed[i];
        if (!s.decision.groundShadow) continue;
        ShadowSlot& slot = NewSlot(used, int(i), s, s.decision.groundLight);
        const uint8_t grey = uint8_t(std::lround(std::clamp(s.decision.level, 0.0f, 1.0f) * 255));
        slot.colour[0] = slot.colour[1] = slot.colour[2] = grey;
        const Matrix3& o = s.entry->view->orientation;
        Direction2(o.m[0][1], o.m[1][1], slot.direction);
        AddReceivers(s.decision.groundLight[0], s.decision.groundLight[1], 1u << used);
        ++used;
    }
    for (int i = used; i < kMaxShadowSlots; ++i) ShadowSlots[i] = ShadowSlot{};
    return sunSlots;
}

void MarkCarShadowReceivers() {
    for (const Receiver& r : Receivers) r.object->lightMask |= r.bits;
}

void FreeCarShadowCaster(const CarGraphics* graphics) {
    auto found = Casters.find(graphics);
    if (found == Casters.end()) return;
    if (found->second.mesh) MeshDestroy(found->second.mesh);
    for (Mesh* wheel : found->second.wheels)
        if (wheel) MeshDestroy(wheel);
    Casters.erase(found);
}
