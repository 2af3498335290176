// Drawing one car: its graphics record is built from the car's body object on
// the first drawing (a copy painted with the car's skin, the one its colour
// scheme names when that is on disk, else its default, coloured by its
// colour configuration, one mesh tree per level of detail, the wheel meshes
// of each axle), then every frame the level is chosen, the lamps follow the
// car's lights, the body's parts go through the part queue and the wheels
// through the overlay queue.

#include "presentation/car_draw.h"

#include "core/base/config.h"
#include "core/base/text.h"
#include "platform/files.h"
#include "platform/render_states.h"
#include "presentation/car_forces.h"
#include "presentation/car_rods.h"
#include "presentation/car_shadows.h"
#include "presentation/car_wheels.h"
#include "presentation/dashboard.h"
#include "presentation/driver_draw.h"
#include "presentation/helmet_skin.h"
#include "render/batch.h"
#include "render/colour.h"
#include "render/custom_view.h"
#include "render/game_textures.h"
#include "render/mesh_object.h"
#include "render/model/object3d.h"
#include "render/number_plates.h"
#include "render/object_mesh.h"
#include "render/skin_files.h"
#include "render/state_cache.h"
#include "render/texture.h"
#include "render/view.h"
#include "vehicle/car.h"
#include "vehicle/car_view.h"
#include "world/track_path.h"
#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <strings.h>
#include <utility>
#include <vector>

namespace {

constexpr int32_t OneMetre = 65536;
constexpr uint8_t LampDim = 96; ///< lamp surfaces while their lights are off
constexpr uint16_t SteeringWheelKind = 2;
// A car whose definition has this flag may leave its interior out at a distance.
constexpr uint32_t CarFlagInteriorAtDistance = 1u << 0;

struct LampPart {
    Object3DPart* part;
    uint8_t groups; ///< light group bits
};

struct AxleMeshes {
    ProfilePoint profile[TyreProfilePoints];
    std::vector<std::pair<int, MeshObject*>> bySegments; ///< built on demand
};

// A wheel's own copy of its axle's mesh, squashed by its load every frame.
struct DeformedWheel {
    MeshObject mesh;
    int segments = 0; ///< of the round mesh copied; 0 before the first copy
};

// Tyres are squashed only when drawn with more segments than this.
constexpr int DeformedTyreSegments = 11;

} // namespace

// Car lifetime (made by the first DrawCar, freed with the car).
struct CarGraphics {
    Object3D body; ///< the car's body: skin names, colours and lamp colours
    int levelCount = 0;
    int32_t farDistance[Object3DMaxLevels] = {};
    MeshObject* levels[Object3DMaxLevels] = {};
    std::vector<LampPart> lamps;
    SurfaceColour tyre{32, 32, 32, 0};
    SurfaceColour rim;
    AxleMeshes axles[2];
    DeformedWheel deformed[CarMaxWheels];
    uint8_t visibility = 0;
    int drawnLevel = -1; ///< of the last drawing; -1 when it drew no body
    // The patches under the first four tyres, placed by the last drawing and
    // taken by DrawCarTyreShadows.
    TyreShadowPatch tyreShadow[CarTyreShadows];
    bool tyreShadowOn[CarTyreShadows] = {};
    char skin[32] = {};   ///< full name of the skin painted on
    char helmet[24] = {}; ///< the driver's helmet texture, loaded with the graphics
    // Per light group, its lamps alone at the first level, in the light's
    // colour (their own copy of the body holds the colours the vertices use).
    Object3D* lightBody[CarLightGroups] = {};
    MeshObject* lightMesh[CarLightGroups] = {};
};

namespace {

void ForEachObject(Object3D& object, void (*f)(Object3D&, void*), void* context) {
    f(object, context);
    for (Object3D& sub : object.subObjects) ForEachObject(sub, f, context);
}

struct PaintContext {
    const Car* car;
    const char* skin;
    uint8_t group[4][4];
    bool hasTail;
    CarGraphics* graphics;
};

void FindTail(Object3D& o, void* context) {
    for (const Object3DPart& p : o.partTable.parts)
        if (strcasecmp(p.name, "l_tail") == 0) static_cast<PaintContext*>(context)->hasTail = true;
}

// The car's number plate: its band of the plate texture (four plates of
// 64 x 16 share one texture).
void SetNumberPlate(Object3D& o, int slot) {
    for (Object3DMaterial& m : o.materials) {
        if (m.texture >= o.textures.size()) continue;
        const char* name = o.textures[m.texture].name;
        if (strcasecmp(name, "s_plate") != 0 && strcasecmp(name, "s_plate_atest") != 0) continue;
        m.uOffset = 0;
        m.uRepeat = 64;
        m.vOffset = uint8_t(48 - slot % 4 * 16);
        m.vRepeat = 16;
    }
}

// The skin, the colours and the lamps of one object.
void Paint(Object3D& o, void* context) {
    auto& c = *static_cast<PaintContext*>(context);
    if (c.car->plateSlot >= 0) SetNumberPlate(o, c.car->plateSlot);
    for (Object3DTexture& t : o.textures)
        if (t.flags[0] & TextureIsCarTexture)
            snprintf(t.name, sizeof t.name, "%.3s_%s", c.car->carCode, c.skin);
    for (Object3DPart& p : o.partTable.parts) {
        uint8_t rgb[4] = {p.red, p.green, p.blue, 0};
        if (MaterialColourFromGroup(p.name, c.group, rgb)) {
            p.red = rgb[0];
            p.green = rgb[1];
            p.blue = rgb[2];
        }
        if (uint8_t groups = LightGroupsOfMaterial(p.name, !c.hasTail))
            c.graphics->lamps.push_back({&p, groups});
    }
}

// The body's levels: those of the sub-object with the most (the drawn body),
// else the object's own.
void TakeLevels(CarGraphics& g) {
    const Object3D* source = &g.body;
    for (const Object3D& sub : g.body.subObjects)
        if (sub.levelCount > source->levelCount) source = &sub;
    g.levelCount = std::clamp<int>(source->levelCount, 1, Object3DMaxLevels);
    for (int i = 0; i < g.levelCount; ++i) g.farDistance[i] = source->farDistance[i];
}

// The sub-objects' meshes take the first plate group's materials; the car's
// plate is in the group of its slot.
void UsePlateGroup(MeshNode& node, int group) {
    if (auto* mesh = dynamic_cast<MeshObject*>(&node)) {
        for (MeshObjectGroup& g : mesh->groups) {
            for (bool alphaTest : {false, true}) {
                Material* first = PlateMaterial(0, alphaTest);
                if (first && g.material == first) g.material = PlateMaterial(group, alphaTest);
            }
        }
    }
    for (auto& child : node.children) UsePlateGroup(*child, group);
}

void BuildLightMeshes(const Car& car, CarGraphics& g, bool tailFromBrake) {
    if (g.levelCount < 2) return; // lamps glow only below the last level
    for (int group = 0; group < CarLightGroups; ++group) {
        auto* body = new Object3D(g.body);
        body->mesh = nullptr;
        // Tail lamps take the tail light's colour also where the brake lamps stand in.
        if (!KeepLightGroup(*body, group, tailFromBrake, car.lights[group].rgba)) {
            FreeObject3D(body);
            delete body;
            continue;
        }
        g.lightBody[group] = body;
        g.lightMesh[group] = new MeshObject();
        ObjectMeshOptions options;
        options.level = 0;
        options.childMode = 1;
        BuildObjectMeshes(body, g.lightMesh[group], options);
    }
}

CarGraphics* BuildCarGraphics(const Car& car) {
    auto* g = new CarGraphics;
    g->body = car.bodyObject;
    g->body.mesh = nullptr;
    // The car's own wheels are drawn from its definition, not the model's.
    auto& subs = g->body.subObjects;
    subs.erase(std::remove_if(subs.begin(), subs.end(),
                              [](const Object3D& o) { return strcasecmp(o.name, "wheels") == 0; }),
               subs.end());
    // The skin the colour scheme names when it is on disk or downloaded,
    // else the car's own.
    char name[16];
    snprintf(name, sizeof name, "%.15s", car.colour.name);
    const SkinSource chosen = ChooseSkinSource(car.carCode, name);
    const int source = chosen.kind;
    char skin[16];
    BoundedCopy(skin, chosen.skin, sizeof skin);
    snprintf(g->skin, sizeof g->skin, "%.3s_%s", car.carCode, skin);
    PaintContext paint{&car, skin, {}, false, g};
    for (int i = 0; i < 4; ++i) {
        const RgbColour4& c = car.colour.colours[i];
        paint.group[i][0] = c.red;
        paint.group[i][1] = c.green;
        paint.group[i][2] = c.blue;
        paint.group[i][3] = c.extra;
    }
    ForEachObject(g->body, FindTail, &paint);
    ForEachObject(g->body, Paint, &paint);
    const RgbColour4& wheel = car.colour.colours[4];
    g->rim = {wheel.red, wheel.green, wheel.blue, 0};
    if (!g->rim.red && !g->rim.green && !g->rim.blue) g->rim = {160, 160, 160, 0};

    // The car's textures are skins: looked for where the skin was found.
    int savedKind = std::exchange(TexLoad.kind, source);
    ForEachObject(
        g->body, [](Object3D& o, void*) { LoadObjectTextures(&o, false, false, 0, AllLayers); },
        nullptr);
    TexLoad.kind = savedKind;
    int helmetSource = 1;
    ChooseHelmetTexture(car.helmetSkin, car.helmetMinutes, g->helmet, sizeof g->helmet,
                        &helmetSource);
    TexLoad.kind = helmetSource;
    TexGet(g->helmet, 0);
    TexLoad.kind = savedKind;
    TakeLevels(*g);
    BuildLightMeshes(car, *g, !paint.hasTail);
    for (int level = 0; level < g->levelCount; ++level) {
        g->levels[level] = new MeshObject();
        ObjectMeshOptions options;
        options.level = level;
        options.childMode = 1;
        BuildObjectMeshes(&g->body, g->levels[level], options);
        if (car.plateSlot >= 4) UsePlateGroup(*g->levels[level], car.plateSlot / 4);
    }
    for (int a = 0; a < 2; ++a)
        BuildTyreProfile(car.axles[a].graphics, car.kart != 0, 0, g->axles[a].profile);
    return g;
}

MeshObject* WheelMesh(const Car& car, CarGraphics& g, int axle, int segments) {
    AxleMeshes& a = g.axles[axle];
    for (auto& [n, mesh] : a.bySegments)
        if (n == segments) return mesh;
    auto* mesh = new MeshObject();
    if (segments)
        BuildWheelMesh(*mesh, a.profile, segments, true, &g.tyre, &g.rim);
    else
        BuildLowDetailTyre(*mesh, car.axles[axle].graphics, 0, &g.tyre);
    a.bySegments.emplace_back(segments, mesh);
    return mesh;
}

// The wheel's mesh squashed onto its contact plane by its load; the round
// mesh while it carries none or is drawn with few segments.
MeshObject* LoadedWheelMesh(const Car& car, CarGraphics& g, size_t wheel, int axle, int segments,
                            const FixedTransform& inWorld, const Vec3& groundPoint) {
    MeshObject* round = WheelMesh(car, g, axle, segments);
    const CarWheel& w = car.wheelStates[wheel];
    const WheelGraphicsDef& def = car.axles[axle].graphics;
    const float deflection = TyreDeflection(w, car.axles[axle].tyre, def);
    if (segments <= DeformedTyreSegments || !(deflection > 0) || wheel >= size_t(CarMaxWheels))
        return round;
    DeformedWheel& d = g.deformed[wheel];
    if (d.segments != segments) {
        d.mesh.triangles = round->triangles;
        d.mesh.groups = round->groups;
        d.segments = segments;
    }
    const ContactPlane& plane = w.tyreContact.plane;
    DeformTyre(*round, g.axles[axle].profile, TyreRadius(def),
               TyreGroundOf(inWorld, groundPoint, plane.currentNormal), deflection, d.mesh);
    d.mesh.radius = round->radius + ToFixed(deflection);
    return &d.mesh;
}

void LightLamps(const Car& car, CarGraphics& g) {
    uint8_t lit[CarLightGroups];
    CarLightFlags(car, lit);
    uint8_t mask = 0;
    for (int i = 0; i < CarLightGroups; ++i) mask |= uint8_t(lit[i] ? 1 << i : 0);
    for (LampPart& l : g.lamps) {
        uint8_t v = (l.groups & mask) ? 255 : LampDim;
        l.part->red = l.part->green = l.part->blue = v;
    }
}

FixedTransform CarWorldTransform(const CarViewState& view) {
    FixedTransform t;
    MatrixToFixed(view.orientation, t.m);
    t.t = view.position;
    return t;
}

// |the car's axis k in view space . its view-space position| / d.
float AxisCosine(const FixedTransform& inView, int k, double d) {
    const FixedMatrix& m = inView.m;
    double dot = (double(m.m[0][k]) * inView.t.x + double(m.m[1][k]) * inView.t.y +
                  double(m.m[2][k]) * inView.t.z) /
                 65536.0;
    return float(std::fabs(dot) / d);
}

// The body's parts of the level into the queue; the steering wheel turned
// with the front wheels, or left out where it is not drawn.
void QueueBodyParts(Car& car, MeshObject& tree, int mode, bool interiorVisible,
                    const FixedTransform& inView, CarDrawQueue<CarPartQueueSize>& parts) {
    for (auto& child : tree.children) {
        // In mode 1 the body is not drawn; the steering wheel only in the
        // force view.
        if (mode == CarDrawForce && child->kind != SteeringWheelKind) continue;
        if (child->kind == SteeringWheelKind) {
            int show = mode == CarDrawCustom ? CarCustomView.drawDriverWheel : Config.internalShow;
            if (!SteeringWheelShown(mode, show, interiorVisible)) continue;
            // The car's own dashboard is in view: no inset.
            DropDashboardInset();
            SteeringWheelRotation(car.driver.steerAngle, float(car.setup.steerLock),
                                  car.steerValues[0], car.steerValues[1], car.steerValues[2],
                                  child->local.m);
        }
        parts.Add({child.get(), &inView});
    }
}

struct Placed {
    FixedTransform wheel[CarMaxWheels];
};

// Wheel `wheel`'s place in the car (its mesh frame: x along the axle); false
// for a wheel the car does not have or that broke off.
bool WheelInCar(const Car& car, size_t wheel, FixedTransform& out) {
    if (wheel >= car.wheels.size() || wheel >= car.wheelStates.size()) return false;
    const CarWheelSetup& setup = car.wheels[wheel];
    if (setup.state == 3) return false; // broken off
    const float radius = TyreRadius(car.axles[setup.axle == 1 ? 1 : 0].graphics);
    out = WheelTransform(car.wheelStates[wheel], setup.side, radius);
    return true;
}

void QueueWheels(Car& car, CarGraphics& g, const FixedTransform& world,
                 const FixedTransform& inView, int segments,
                 CarDrawQueue<CarOverlayQueueSize>& overlays, Placed& placed) {
    for (size_t i = 0; i < size_t(CarMaxWheels); ++i) {
        FixedTransform local;
        if (!WheelInCar(car, i, local)) continue;
        ComposeTransform(inView, local, placed.wheel[i]);
        FixedTransform inWorld;
        ComposeTransform(world, local, inWorld);
        const int axle = car.wheels[i].axle == 1 ? 1 : 0;
        // The contact plane's point is kept relative to the car: in the world
        // it lies by the car where it is drawn.
        const ContactPlane& plane = car.wheelStates[i].tyreContact.plane;
        const Vec3 groundPoint =
            plane.currentPoint +
            Vec3{FixedToFloat(world.t.x), FixedToFloat(world.t.y), FixedToFloat(world.t.z)};
        overlays.Add(
            {LoadedWheelMesh(car, g, i, axle, segments, inWorld, groundPoint), &placed.wheel[i]});
        // The low-detail tyre has no patch.
        if (i < size_t(CarTyreShadows) && segments > 0) {
            const WheelGraphicsDef& def = car.axles[axle].graphics;
            g.tyreShadowOn[i] =
                TyreShadowPatchOf(def.style2[2], int8_t(def.style2[3]), TyreRadius(def), inWorld,
                                  groundPoint, plane.currentNormal, g.tyreShadow[i]);
        }
    }
}

// The lit groups' lamps once more over the body, added to what is there.
void DrawLitLamps(const Car& car, CarGraphics& g, const FixedTransform& inView) {
    uint8_t lit[CarLightGroups];
    CarLightFlags(car, lit);
    bool blending = false;
    for (int group = 0; group < CarLightGroups; ++group) {
        if (!lit[group] || !g.lightMesh[group]) continue;
        if (!blending) {
            SetRenderStateCached(rs::kAlphaBlendEnable, 1);
            SetRenderStateCached(rs::kDestBlend, blend::kOne);
            blending = true;
        }
        for (auto& child : g.lightMesh[group]->children) child->Draw(true, inView);
    }
    if (!blending) return;
    SetRenderStateCached(rs::kAlphaBlendEnable, 0);
    SetRenderStateCached(rs::kDestBlend, blend::kInvSrcAlpha);
}

// The car lit by its path's light grid for the world's light scheme: the
// blended cell's sun direction and sun light, and twice its ambient light as
// the camera's ambient, while the car is drawn. False (the scene's light
// kept) off the path or without a grid.
bool LightFromGrid(const Car& car, const CarViewState& view) {
    const TrackWorld* w = CurrentWorld;
    const PathFollower& f = car.follower;
    if (!w || !f.path || f.lost || f.node < 0 || w->scheme < 0 ||
        size_t(w->scheme) >= f.path->lightMaps.size())
        return false;
    const PathLightMap& grid = f.path->lightMaps[size_t(w->scheme)];
    if (grid.columns <= 0 || grid.rows <= 0) return false;
    const float position[3] = {float(view.position.x) / OneMetre, float(view.position.y) / OneMetre,
                               float(view.position.z) / OneMetre};
    LightGridPlace place;
    LightGridSample sample;
    if (!CarLightGridPlace(*f.path, f.node, position, grid.columns, grid.rows, place) ||
        !BlendLightGrid(grid, place.u, place.v, sample))
        return false;
    const FixedVector sun{ToFixed(sample.direction[0]), ToFixed(sample.direction[1]),
                          ToFixed(sample.direction[2])};
    Light.objectSunDirection = sun;
    FixedMatVec(ViewTransform.m, sun, Light.sunDirection);
    for (int k = 0; k < 3; ++k) {
        Light.sunColour[k] = int32_t(std::lround(std::min(sample.colour[k], 255.0f)));
        const float ambient = 2 * sample.ambient[k] * 255 / 200;
        Light.ambientLow[k] = uint8_t(std::lround(std::min(ambient, 255.0f)));
        Light.ambientDifference[k] = 0;
    }
    return true;
}

} // namespace

bool KeepLightGroup(Object3D& o, int group, bool tailFromBrake, const uint8_t rgba[4]) {
    auto& parts = o.partTable.parts;
    std::vector<uint8_t> lamp(parts.size(), 0);
    for (size_t i = 0; i < parts.size(); ++i) {
        if (!(LightGroupsOfMaterial(parts[i].name, tailFromBrake) >> group & 1)) continue;
        lamp[i] = 1;
        parts[i].red = rgba[0];
        parts[i].green = rgba[1];
        parts[i].blue = rgba[2];
        parts[i].flags |= SurfaceUnlit;
    }
    auto& t = o.triangles;
    t.erase(std::remove_if(t.begin(), t.end(),
                           [&](const Object3DTriangle& tri) {
                               return tri.part >= lamp.size() || !lamp[tri.part];
                           }),
            t.end());
    bool any = !t.empty();
    for (Object3D& sub : o.subObjects) any = KeepLightGroup(sub, group, tailFromBrake, rgba) || any;
    return any;
}

void FreeCarGraphics(CarGraphics* g) {
    if (!g) return;
    FreeCarShadowCaster(g);
    for (MeshObject*& level : g->levels) {
        if (level) DestroyMeshTree(*level);
        delete level;
    }
    for (AxleMeshes& a : g->axles)
        for (auto& [n, mesh] : a.bySegments) {
            DestroyMeshTree(*mesh);
            delete mesh;
        }
    for (int i = 0; i < CarLightGroups; ++i) {
        if (g->lightMesh[i]) DestroyMeshTree(*g->lightMesh[i]);
        delete g->lightMesh[i];
        if (g->lightBody[i]) FreeObject3D(g->lightBody[i]);
        delete g->lightBody[i];
    }
    FreeObject3D(&g->body);
    delete g;
}

void CarSkinFullName(const Car& car, char* out, int size) {
    if (car.graphics)
        snprintf(out, size_t(size), "%s", car.graphics->skin);
    else
        snprintf(out, size_t(size), "%.3s_%.15s", car.carCode, car.colour.name);
}

MeshObject* CarCoarsestBody(const Car& car) {
    const CarGraphics* g = car.graphics;
    return g && g->levelCount > 0 ? g->levels[g->levelCount - 1] : nullptr;
}

bool CarDrawnLevel(const Car& car, int& level, int& last) {
    const CarGraphics* g = car.graphics;
    if (!g || g->drawnLevel < 0) return false;
    level = g->drawnLevel;
    last = g->levelCount - 1;
    return true;
}

bool CarWheelPlace(const Car& car, const CarViewState& view, int wheel, FixedTransform& out) {
    FixedTransform local;
    if (wheel < 0 || !WheelInCar(car, size_t(wheel), local)) return false;
    ComposeTransform(CarWorldTransform(view), local, out);
    return true;
}

void DrawCarTyreShadows(std::span<const Car* const> cars) {
    Material* material = Builtins.tyreShadow;
    auto patched = [](const Car* car) {
        return car && car->graphics &&
               std::any_of(std::begin(car->graphics->tyreShadowOn),
                           std::end(car->graphics->tyreShadowOn), [](bool on) { return on; });
    };
    const auto count = std::count_if(cars.begin(), cars.end(), patched);
    if (!material || count == 0) return;
    ResetWorldTransform();
    const uint32_t blend = WantedRenderState(rs::kAlphaBlendEnable);
    const uint32_t zWrite = WantedRenderState(rs::kZWriteEnable);
    const uint32_t zFunc = WantedRenderState(rs::kZFunc);
    SetRenderStateCached(rs::kAlphaBlendEnable, 1);
    SetRenderStateCached(rs::kZWriteEnable, 0);
    SetRenderStateCached(rs::kZFunc, cmp::kLess);
    Batch3DBegin(material, uint32_t(4 * CarTyreShadows * count),
                 uint32_t(2 * CarTyreShadows * count));
    constexpr float u[4] = {1, 0, 0, 1}, v[4] = {0, 0, 1, 1};
    constexpr uint32_t Grey = 0x80808080u; ///< half the patch's darkness
    for (const Car* car : cars) {
        if (!patched(car)) continue;
        CarGraphics* g = car->graphics;
        for (int w = 0; w < CarTyreShadows; ++w) {
            if (!std::exchange(g->tyreShadowOn[w], false)) continue;
            uint32_t k[4];
            for (int i = 0; i < 4; ++i) {
                const float* p = g->tyreShadow[w].corner[i];
                k[i] = Batch3DVertex(p[0], p[1], p[2], u[i], v[i], Grey);
            }
            Batch3DQuad(k[0], k[1], k[2], k[3]);
        }
    }
    Batch3DFlush();
    SetRenderStateCached(rs::kZFunc, zFunc);
    SetRenderStateCached(rs::kZWriteEnable, zWrite);
    SetRenderStateCached(rs::kAlphaBlendEnable, blend);
}

uint8_t TakeCarVisibility(const Car& car) {
    if (!car.graphics) return 0;
    return std::exchange(car.graphics->visibility, uint8_t(0));
}

int CarEngineMeshes = 1;

void DrawCar(Car& car, const CarViewState& view, int mode, float lodScale,
             const RemoteDrawRange* remote) {
    if (!car.graphics) car.graphics = BuildCarGraphics(car);
    CarGraphics& g = *car.graphics;
    g.drawnLevel = -1;
    std::fill(std::begin(g.tyreShadowOn), std::end(g.tyreShadowOn), false);
    MeshObject* first = g.levels[0];
    if (!first) return;
    if (CarForceView) mode = CarDrawForce;
    FixedTransform world = CarWorldTransform(view), inView;
    ComposeTransform(ViewTransform, world, inView);
    if (mode >= CarDrawCockpit && CarEngineMeshes &&
        SphereInView(inView.t, first->radius) == kOutsideView)
        return;

    int level = 0;
    int32_t lodDistance = OneMetre;
    float c1 = 0, c3 = 0;
    if (mode == CarDrawCockpit || mode == CarDrawCustom) {
        g.visibility = 4;
        if (remote) car.withinDrawDistance = 1;
    } else {
        const FixedVector& p = inView.t;
        double d = std::sqrt(double(p.x) * p.x + double(p.y) * p.y + double(p.z) * p.z);
        float factor = std::min(Config.lodFactor / std::max(lodScale, 0.1f), 10.0f);
        lodDistance = CarLodDistance(int32_t(std::min(d, 2e9)), factor);
        const int32_t detail = CarLodDistance(int32_t(std::min(d, 2e9)), 1);
        if (remote && !car.withinDrawDistance)
            car.withinDrawDistance =
                !Config.mpSpeedupOpt || remote->externalCamera ||
                FixedToFloat(detail) - std::fabs(remote->viewSpeed - car.speed) < Config.mpDrawDist;
        g.visibility = CarVisibilityAfter(g.visibility, g.farDistance, g.levelCount, detail);
        level = CarLevelForDistance(g.farDistance, g.levelCount, lodDistance);
        if (level >= g.levelCount) return;
        if (d > OneMetre) {
            c1 = AxisCosine(inView, 0, d);
            c3 = AxisCosine(inView, 2, d);
        }
    }
    if (remote && !car.solid) return;
    LightLamps(car, g);
    if (mode != CarDrawPlain) g.drawnLevel = level;
    const LightState sceneLight = Light;
    if (mode != CarDrawPlain) LightFromGrid(car, view);
    // An open car's suspension rods, near and at the first level.
    if (mode >= CarDrawCockpit && (car.flags & CarFlagRods) && level == 0 &&
        lodDistance < 28 * OneMetre)
        DrawSuspensionRods(car, view, float(lodDistance) / OneMetre, c3);

    // From outside, a car that allows it hides its interior at a distance
    // (not in the force view); beyond the first level no moving part is
    // drawn.
    const bool interiorVisible =
        level == 0 && (CarForceView || !((car.flags & CarFlagInteriorAtDistance) &&
                                         double(lodDistance) >= 12.0 * OneMetre * (1 + c3)));
    CarDrawQueue<CarPartQueueSize> parts;
    if (MeshObject* tree = g.levels[level])
        QueueBodyParts(car, *tree, mode, interiorVisible, inView, parts);

    CarDrawQueue<CarOverlayQueueSize> overlays;
    Placed placed;
    int last = g.levelCount - 1;
    bool wheels = mode != CarDrawPlain && !(mode == CarDrawExternal && level == last && last != 0);
    if (wheels)
        QueueWheels(car, g, world, inView, TyreSegments(lodDistance, c1, car.wheelModel[0]),
                    overlays, placed);

    // The parts, and below the wheels, draw one after another with nothing
    // between them: their groups of one material join into one draw. The
    // paint shines by the "Car Shine" setting.
    if (mode != CarDrawPlain) SetShine(Config.carShine);
    BeginJoinedDraws();
    for (int i = 0; i < parts.count; ++i) parts.items[i].node->Draw(true, *parts.items[i].parent);
    EndJoinedDraws();
    Light.shine = 0;
    // Mode 1 (the custom view's "wheels", the editor's view) shows the
    // driver only while the force view is on.
    if (interiorVisible && mode != CarDrawPlain && (mode != CarDrawForce || CarForceView)) {
        DriverLook look;
        look.yaw = view.lookYaw;
        look.pitch = view.lookPitch;
        look.helmetTexture = g.helmet;
        DrawCarDriver(car, inView, mode == CarDrawCockpit, look);
    }
    if (level < last && mode != CarDrawForce) DrawLitLamps(car, g, inView);
    BeginJoinedDraws();
    for (int i = 0; i < overlays.count; ++i)
        overlays.items[i].node->Draw(false, *overlays.items[i].parent);
    EndJoinedDraws();
    Light = sceneLight;
    if (CarForceView) DrawCarForces(car, view);
}
