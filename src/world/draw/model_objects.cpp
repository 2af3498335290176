// Drawing the objects that carry a model (placed objects and curved
// surfaces) and the point strips: level choice by distance, the merged
// world-mesh path, the levels' mesh parts, and the strips' flat sheets.

#include "core/base/start_mode.h"
#include "render/batch.h"
#include "render/colour.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/mesh_part.h"
#include "render/model/object3d.h"
#include "render/object_mesh.h"
#include "render/revolved_mesh.h"
#include "render/state_cache.h"
#include "render/strip_mesh.h"
#include "render/texture.h"
#include "render/view.h"
#include "world/draw/world_draw.h"
#include "world/track_object.h"
#include "world/track_world.h"

#include <algorithm>
#include <cmath>

// Culls each model object by its bounding sphere, then either queues it as an alpha node or draws
// it at once, depending on its draw pass. Drawing goes through a merged world mesh when the first
// slot names one, and otherwise through a single mesh part cached on the object. That part carries
// a distance band; when the scaled distance leaves the band, the part is dropped and another level
// is built. Building also sets the draw pass that the next cull reads. Point strips keep no mesh
// and are batched afresh on each draw.
float ViewLodScale = 1;

namespace {

FixedVector Minus(const FixedVector& a, const FixedVector& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// The colours a level was given for the current light scheme, or none.
const ModelLightLevel* ModelLightData(const ModelTrackObject& o, int level) {
    const TrackWorld* w = CurrentWorld;
    if (!w || level < 0 || level > 3) return nullptr;
    // A negative scheme counts as scheme 0, while one past the object's light data yields no
    // colours.
    size_t scheme = size_t(std::max(w->scheme, 0));
    if (scheme >= o.lightData.size()) return nullptr;
    const ModelLightEntry& e = o.lightData[scheme];
    // Both low flag bits must be set before the entry's levels are used; one alone is not enough.
    if ((e.flags & 3) != 3 || size_t(level) >= e.levels.size()) return nullptr;
    return &e.levels[size_t(level)];
}

// Draw pass of a built part: 0 without a transparent material, else 2 when
// asked for the second pass, 1 otherwise.
uint8_t PassOfPart(const MeshPart& part, bool secondPass) {
    for (const MeshPartGroup& g : part.groups) {
        const Texture* t = g.material ? g.material->texture : nullptr;
        if (!t) continue;
        // The first material whose texture name gives the bit decides the pass for the whole part.
        if (TextureAlphaSuffix(t->name) & 1) return secondPass ? 2 : 1;
    }
    return 0;
}

const TrackMaterial* WorldMaterial(int index) {
    const TrackWorld* w = CurrentWorld;
    if (!w || index < 0 || size_t(index) >= w->materials.list.size()) return nullptr;
    return &w->materials.list[size_t(index)];
}

// Builds from the library entry the object refers to. On an early return no part is stored, so the
// caller finds none to draw and tries again at the next draw.
void BuildPlacedLevel(PlacedObject& o, int level, int mode) {
    const TrackWorld* w = CurrentWorld;
    if (mode != 0 || !w || o.duplicator < 0 || o.duplicator >= int(w->duplicators.size())) return;
    if (level < 0 || level > 3) return;
    const Duplicator& d = w->duplicators[size_t(o.duplicator)];
    const ModelLightLevel* colours = ModelLightData(o, level);
    FixedTransform t;
    PlacedTransform(o, d.scale, t);
    if (d.kind == 1 && d.revolved) {
        ModelLodSlot slot;
        slot.level = level;
        slot.farDistance = o.slots[level].switchDistance;
        slot.divisionCount = uint16_t(std::clamp<int>(o.slots[level].segments, 0, 65535));
        slot.useTrackMaterials = 1;
        BakedLighting baked;
        if (colours && !colours->a.empty()) {
            baked.colours = reinterpret_cast<const uint8_t*>(colours->a.data());
            baked.colourCount = int(colours->a.size());
        }
        std::unique_ptr<MeshPart> part;
        RevolvedObjectBuildMesh(d.revolved, t, 0, slot, colours ? &baked : nullptr, &part);
        o.drawPass = 0;
        if (part) {
            for (const MeshPartGroup& g : part->groups) {
                // Revolved objects find transparency by matching material pointers against the
                // world's list, and one flagged match is enough. Their pass is 0 or 1, never 2.
                for (const TrackMaterial& m : w->materials.list)
                    if (m.material && m.material == g.material && (m.flags & 1)) o.drawPass = 1;
            }
        }
        o.meshPart.reset(part.release());
    } else if (d.kind == 0 && d.object) {
        auto part = std::make_unique<MeshPart>();
        LoadObjectTextures(d.object, true, false, 0, 1);
        FixedTransform unscaled;
        PlacedTransform(o, 1.0f, unscaled);
        BuildObjectMeshPart(d.object, part.get(), t, unscaled.m, level, 0);
        o.drawPass = PassOfPart(*part, d.flags & 1);
        o.meshPart.reset(part.release());
    } else {
        return;
    }
    // The band has to be set after the new part is in place, because it is written into the part
    // itself.
    SetLevelBand(o, level);
}

// The surface points of one tessellation row at span parameter t, one per
// curve (degenerate curves at the strip's own point), and their normals
// from the row's neighbours.
void SurfaceRow(const CurvedSurfaceObject& s, double t, std::vector<FixedVector>& row) {
    row.resize(s.curves.size());
    // Base point and across direction are blended linearly between the two ends, so t = 0.5 gives
    // their midpoint; the bends come from the curves' cubics.
    double bx = s.baseA[0] + (s.baseB[0] - s.baseA[0]) * t;
    double by = s.baseA[1] + (s.baseB[1] - s.baseA[1]) * t;
    double ax = s.acrossA[0] + (s.acrossB[0] - s.acrossA[0]) * t;
    double ay = s.acrossA[1] + (s.acrossB[1] - s.acrossA[1]) * t;
    for (size_t k = 0; k < s.curves.size(); ++k) {
        const SurfaceCurve& c = s.curves[k];
        const CubicSegment& u = c.across;
        const CubicSegment& z = c.height;
        int32_t tf = ToFixed(t);
        // The cubic gives a multiple of the across vector. With base x 1000, across x 200 and a
        // value of 1.5, x becomes 1000 + 300 = 1300 in fixed units. Height is taken straight from
        // its own cubic.
        double uu = FixedToDouble(CubicValue(u, tf));
        row[k] = {FixedRound(bx + ax * uu), FixedRound(by + ay * uu), CubicValue(z, tf)};
    }
}

void BuildSurfaceLevel(CurvedSurfaceObject& o, int level, int mode) {
    if (mode != 0 || level != 0 || o.curves.empty() || o.edges.empty()) return;
    // At least one step, which also keeps the division by n below valid.
    int n = std::max<int>(o.slots[0].segments, 1);
    std::vector<ProfileSegment> segments;
    for (const SurfaceEdge& e : o.edges) {
        // An edge naming a curve that does not exist is dropped, since its ends index the points
        // of a row.
        if (e.first >= o.curves.size() || e.second >= o.curves.size()) continue;
        ProfileSegment g;
        g.material = e.surface;
        g.start = e.first;
        g.end = e.second;
        segments.push_back(g);
        if (segments.size() == size_t(kStripMaxSegments)) break;
    }
    if (segments.empty()) return;
    std::vector<FixedVector> row;
    SurfaceRow(o, 0, row);
    StripMeshSetup setup;
    setup.mode = 0;
    const ModelLightLevel* colours = ModelLightData(o, 0);
    if (colours && !colours->a.empty()) {
        setup.colours = reinterpret_cast<const uint8_t*>(colours->a.data());
        setup.colourCount = int(colours->a.size());
    }
    setup.segmentCount = int(segments.size());
    setup.segments = segments.data();
    setup.pointCount = int(o.curves.size());
    setup.firstRing = row.data();
    // The first ring is passed separately and not counted here. With n = 4 the setup takes t = 0
    // and the loop adds 0.25, 0.5, 0.75 and 1.
    setup.ringCount = n;
    setup.useTrackMaterials = true;
    if (!TheStripBuilder.BeginStripMesh(setup)) return;
    for (int i = 1; i <= n; ++i) {
        SurfaceRow(o, double(i) / n, row);
        TheStripBuilder.AddRing(row.data(), nullptr);
    }
    std::unique_ptr<MeshPart> part;
    TheStripBuilder.FinishMeshPart(part, nullptr, 0, 0);
    o.drawPass = 0;
    for (const SurfaceEdge& e : o.edges) {
        const TrackMaterial* m = WorldMaterial(e.surface);
        // One flagged material among the edges moves the whole surface out of pass 0; the surface
        // flag then picks pass 2 over 1.
        if (m && (m->flags & 1)) o.drawPass = (o.surfaceFlags & 0x20) ? 2 : 1;
    }
    o.meshPart.reset(part.release());
    SetLevelBand(o, 0);
}

} // namespace

void DrawModelObject(ModelTrackObject& o) {
    if (o.displaced || !CurrentCamera) return;
    FixedVector relative = Minus(o.boundsCentre, CurrentCamera->position), view;
    FixedMatVec(ViewTransform.m, relative, view);
    int clip = SphereInView(view, o.boundsRadius);
    if (clip != kOutsideView) {
        int32_t distance = 0;
        // Distance is skipped where nothing uses it: an opaque object with a merged mesh and no
        // distance levels.
        if (o.drawPass || o.distanceLevels || o.slots[0].mergedMesh < 0) {
            // Measured to the sphere's surface, not its centre: a centre 500 away with radius 120
            // gives 380, and a camera inside the sphere gives 0.
            int64_t d = IntHypot3(relative.x, relative.y, relative.z) - o.boundsRadius;
            distance = int32_t(std::clamp<int64_t>(d, 0, INT32_MAX));
        }
        if (o.drawPass)
            AlphaNodeFromObject(&o, distance);
        else
            DrawModelTrackObject(o, distance, 0, 0, clip);
    }
    // Cleared for culled objects too, so a light mask does not carry over to the next draw.
    o.lightMask = 0;
}

void DrawPointStrip(PointStripObject& strip) {
    const std::vector<StripPoint>& stripPoints = strip.points;
    const std::vector<uint8_t>& triangles = strip.triangles;
    if (triangles.empty() || !CurrentCamera) return;
    FixedVector relative = Minus(strip.boundsCentre, CurrentCamera->position), view;
    FixedMatVec(ViewTransform.m, relative, view);
    if (SphereInView(view, strip.boundsRadius) == kOutsideView) return;
    double c = std::cos(strip.heading), s = std::sin(strip.heading);
    // The sign tells which side of the strip's line the camera is on. With heading 0 and the
    // camera at y = -10 from the strip, relative.y is 10, so the side is 128 and the normal flips
    // to (0, -1), towards the camera.
    int side = relative.y * c - relative.x * s >= 0 ? 128 : 64;
    if (!(strip.flags & side)) return;
    const TrackMaterial* m = WorldMaterial(strip.material);
    if (!m) return;
    bool textured = strip.flags & 8;
    FixedVector normal{ToFixed(-s), ToFixed(c), 0};
    if (side == 128) normal = {-normal.x, -normal.y, 0};
    const uint8_t* base = textured ? m->final : m->average;
    // The strip is flat, so one normal and one shaded colour serve all its vertices.
    uint32_t colour = ShadeObjectVertex(normal, uint32_t(base[0]) << 16 | uint32_t(base[1]) << 8 |
                                                    uint32_t(base[2]));
    std::vector<FixedVector> points(stripPoints.size());
    for (size_t i = 0; i < points.size(); ++i) {
        const StripPoint& p = stripPoints[i];
        // Offsets run along the heading, which puts all points in one upright plane.
        points[i] = {strip.x + FixedRound(c * p.offset), strip.y + FixedRound(s * p.offset),
                     p.height};
    }
    ResetWorldTransform();
    // Four bytes make a triangle: three point indices and a side mask. 40 bytes reserve 10
    // triangles and 30 vertices, as corners are not shared.
    Batch3DBegin(textured ? m->material : DefaultMaterial(), uint32_t(triangles.size() / 4 * 3),
                 uint32_t(triangles.size() / 4));
    for (size_t t = 0; t + 3 < triangles.size(); t += 4) {
        // The mask uses the same side bits as the strip's flags, so a triangle can show from one
        // side or both.
        if (!(triangles[t + 3] & side)) continue;
        uint32_t corner[3];
        for (int k = 0; k < 3; ++k) {
            size_t i = triangles[t + size_t(k)];
            if (i >= points.size()) i = 0;
            const FixedVector& p = points[i];
            float u = textured ? stripPoints[i].u / 65535.0f : 0;
            float v = textured ? stripPoints[i].v / 65535.0f : 0;
            corner[k] = Batch3DVertex(FixedToFloat(p.x), FixedToFloat(p.y), FixedToFloat(p.z), u, v,
                                      colour);
        }
        Batch3DTriangle(corner[0], corner[1], corner[2]);
    }
    Batch3DFlush();
}

void SetLevelBand(ModelTrackObject& o, int level) {
    if (!o.meshPart || level < 0 || level > 3) return;
    ModelLevelBand(o, level, o.meshPart->nearDistance, o.meshPart->farDistance);
}

// Other object types build nothing, so callers must cope with a part that is still null.
void BuildModelLevel(ModelTrackObject& o, int level, int mode) {
    if (o.TypeCode() == ObjectPlaced)
        BuildPlacedLevel(static_cast<PlacedObject&>(o), level, mode);
    else if (o.TypeCode() == ObjectCurvedSurface)
        BuildSurfaceLevel(static_cast<CurvedSurfaceObject&>(o), level, mode);
}

void DrawModelTrackObject(ModelTrackObject& o, int32_t distance, int immediate, int passArgument,
                          int clip) {
    // A smaller scale makes objects count as nearer: distance 1000 at scale 0.5 is treated as 500.
    // Without distance levels the value stays 0.
    int32_t d = o.distanceLevels ? FixedRound(double(distance) * ViewLodScale) : 0;
    const TrackWorld* w = CurrentWorld;
    if (o.slots[0].mergedMesh >= 0 && w && w->meshes.count > 0) {
        int i = ModelLevelForDistance(o, d);
        if (i < 0 || o.slots[i].mergedMesh < 0 || o.slots[i].mergedMesh >= w->meshes.count) return;
        Mesh* mesh = w->meshes.list[o.slots[i].mergedMesh];
        // The lights are handed over even when nothing is drawn here. DrawModelObject passes
        // immediate as 0, so for merged meshes its direct call does just this.
        MeshSetObjectLights(mesh, o.slots[i].meshObject, o.lightMask);
        if (!immediate) return;
        if (o.lightMask)
            MeshDrawLightPasses(mesh, passArgument);
        else
            MeshDrawVisible(mesh);
        return;
    }
    TrackDrawable* part = o.meshPart.get();
    // Both ends of the band are inclusive and a far distance of -1 means no limit. A band of 0 to
    // 500 keeps its part at 500 and drops it at 501. After the reset the local pointer is stale,
    // so the code below reads o.meshPart.
    if (part && (d < part->nearDistance || (part->farDistance != -1 && d > part->farDistance)))
        o.meshPart.reset();
    if (!o.meshPart) {
        int i = ModelLevelForDistance(o, d);
        if (i >= 0) {
            BuildModelLevel(o, i, 0);
        } else {
            auto empty = std::make_unique<EmptyMeshPart>();
            // With no level for this distance, an empty part stands in, so the level search need
            // not run on each draw. It starts at the last level's switch distance (slot 2 for
            // three levels), and coming nearer than that discards it.
            empty->nearDistance = o.slots[std::clamp(o.levelCount - 1, 0, 3)].switchDistance;
            o.meshPart.reset(empty.release());
        }
    }
    // Still null when the build gave no part.
    if (o.meshPart) o.meshPart->Draw(clip);
}
