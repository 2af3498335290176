// The pictures of the car list and the track selection, rendered from the
// models: each car's body and wheels seen from ahead and to its left, and
// each site's roads seen from above, over the run-off and the grass.
#include "pictures.h"

#include "jpeg_writer.h"
#include "picture_renderer.h"
#include "tracks.h"

#include "core/base/fixed_math.h"
#include "render/model/object3d.h"
#include "world/track_path.h"
#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <strings.h>

namespace {

using TriangleFn = std::function<void(const float*, const float*, const float*, PictureColour)>;

bool NameStarts(const char* name, const char* prefix) {
    return strncasecmp(name, prefix, std::strlen(prefix)) == 0;
}

// The colour of a car model's part by its name: the paint for the body's
// colour slots, dark glass and trim, light rims, lamps in their colours.
PictureColour PartColour(const Object3DPart& part, PictureColour paint) {
    const char* n = part.name;
    if (NameStarts(n, "M1") || NameStarts(n, "M3") || NameStarts(n, "M4")) return paint;
    if (NameStarts(n, "M2rim")) return {150, 150, 156};
    if (NameStarts(n, "M2")) return {55, 55, 60};
    if (NameStarts(n, "glass")) return {45, 58, 72};
    if (NameStarts(n, "mirror")) return {150, 170, 190};
    if (NameStarts(n, "plate")) return {235, 232, 215};
    if (NameStarts(n, "l_head") || NameStarts(n, "l_rev")) return {240, 240, 225};
    if (NameStarts(n, "l_find") || NameStarts(n, "l_rind")) return {245, 150, 20};
    if (NameStarts(n, "l_")) return {200, 25, 25};
    return {32, 32, 35};
}

// The triangles of level 0 of an object and its sub-objects at its place
// (metres), each mirror copy too; a sub-object drawn on both sides also at
// its mirrored place. Sub-objects keep their own turn out of it: the models'
// drawn parts stand square.
void Visit(const Object3D& o, const float place[3], bool mirrored, PictureColour paint,
           const TriangleFn& draw) {
    const float offset[3] = {place[0] + (mirrored ? -1.0f : 1.0f) * FixedToFloat(o.offset.x),
                             place[1] + FixedToFloat(o.offset.y),
                             place[2] + FixedToFloat(o.offset.z)};
    const auto corner = [&](uint16_t c, bool flip, float out[3]) {
        const Object3DPoint& p = o.points[c & CornerIndexMask];
        // The point's mirror copy for a mirrored corner or copy, and the
        // whole object mirrored once more on its other side.
        const bool negate = (((c & CornerMirrored) != 0) != flip) != mirrored;
        out[0] = offset[0] + (negate ? -1.0f : 1.0f) * FixedToFloat(p.x);
        out[1] = offset[1] + FixedToFloat(p.y);
        out[2] = offset[2] + FixedToFloat(p.z);
    };
    for (const Object3DTriangle& t : o.triangles) {
        if (t.level != 0) continue;
        bool ok = true;
        for (uint16_t c : t.corner) ok = ok && (c & CornerIndexMask) < o.points.size();
        if (!ok) continue;
        const size_t partIndex = t.part;
        const PictureColour colour = partIndex < o.partTable.parts.size()
                                         ? PartColour(o.partTable.parts[partIndex], paint)
                                         : PictureColour{32, 32, 35};
        for (int copy = 0; copy < ((t.flags & TriangleMirrored) ? 2 : 1); ++copy) {
            float a[3], b[3], c[3];
            corner(t.corner[0], copy == 1, a);
            corner(t.corner[1], copy == 1, b);
            corner(t.corner[2], copy == 1, c);
            draw(a, b, c, colour);
        }
    }
    for (const Object3D& sub : o.subObjects) {
        Visit(sub, offset, mirrored, paint, draw);
        if (sub.flags & ObjectAlsoMirrored) Visit(sub, offset, !mirrored, paint, draw);
    }
}

// The body (sub-object 0) and the wheels (sub-object 3) of a car model.
void VisitCar(const Object3D& model, PictureColour paint, const TriangleFn& draw) {
    const float origin[3] = {0, 0, 0};
    for (size_t i : {size_t(0), size_t(3)})
        if (i < model.subObjects.size()) Visit(model.subObjects[i], origin, false, paint, draw);
}

} // namespace

bool RenderCar(const char* modelCode, const uint8_t paint[3], int width, int height,
               const float fit[4], PictureColour top, PictureColour bottom,
               std::vector<uint8_t>& rgb) {
    Object3D model;
    InitObject3D(&model);
    const std::string modelPath = std::string("data\\veh\\") + modelCode + ".vob";
    if (LoadObjectFile(&model, nullptr, modelPath.c_str(), 1, modelCode) != 1) {
        FreeObject3D(&model);
        return false;
    }
    const PictureColour body{float(paint[0]), float(paint[1]), float(paint[2])};
    PictureRenderer r(width, height);
    const float eye[3] = {-4.6f, 6.4f, 2.3f}, target[3] = {0, 0, 0.55f};
    const float light[3] = {-0.6f, 0.7f, 1.0f};
    r.LookAt(eye, target);
    r.LightFrom(light);
    float half[2] = {0, 0};
    VisitCar(model, body, [&](const float* a, const float* b, const float* c, PictureColour) {
        r.Measure(a, b, c);
        for (const float* p : {a, b, c})
            half[0] = std::max(half[0], std::fabs(p[0])),
            half[1] = std::max(half[1], std::fabs(p[1]));
    });
    r.Fit(fit[0], fit[1], fit[2], fit[3]);
    r.Clear(top, bottom);
    // A shadow on the floor under the car.
    const float x = half[0] + 0.15f, y = half[1] + 0.15f;
    const float s0[3] = {-x, -y, 0.01f}, s1[3] = {x, -y, 0.01f}, s2[3] = {x, y, 0.01f},
                s3[3] = {-x, y, 0.01f};
    const PictureColour shadow{bottom.r * 0.55f, bottom.g * 0.55f, bottom.b * 0.55f};
    r.Triangle(s0, s1, s2, shadow, false);
    r.Triangle(s0, s2, s3, shadow, false);
    VisitCar(model, body, [&](const float* a, const float* b, const float* c, PictureColour k) {
        r.Triangle(a, b, c, k);
    });
    FreeObject3D(&model);
    rgb = r.Rgb();
    return true;
}

bool WriteCarPicture(const char* code, const char* modelCode, const uint8_t paint[3]) {
    // The car list shows the band from 0.3 to 0.7 of the picture's height.
    const float fit[4] = {0.04f, 0.32f, 0.96f, 0.68f};
    std::vector<uint8_t> rgb;
    return RenderCar(modelCode, paint, 256, 256, fit, {200, 208, 222}, {96, 100, 110}, rgb) &&
           WriteJpeg(std::string("data\\pic\\x_") + code + ".jpg", 256, 256, rgb);
}

namespace {

struct RoadEdge {
    float left[3], right[3];
};

// Widths drawn several times as wide as they are, so that the roads show
// at the size of a picture of the whole site.
constexpr float Wide = 3.0f;

// A node's cross-section at two side offsets (metres, left negative, drawn
// Wide times as far out), lifted.
RoadEdge Section(const PathNode& n, float left, float right, float lift) {
    left *= Wide;
    right *= Wide;
    const float p[3] = {FixedToFloat(n.position.x), FixedToFloat(n.position.y),
                        FixedToFloat(n.position.z) + lift};
    // The right-hand side of the direction of travel.
    const float side[2] = {n.direction[1], -n.direction[0]};
    RoadEdge e;
    for (int k = 0; k < 2; ++k) {
        e.left[k] = p[k] + side[k] * left;
        e.right[k] = p[k] + side[k] * right;
    }
    e.left[2] = e.right[2] = p[2];
    return e;
}

void EachBand(const TrackWorld* w,
              const std::function<void(const PathNode&, const PathNode&, int)>& band) {
    for (const TrackConfig& config : w->configs) {
        const std::vector<PathNode>& nodes = config.path.nodes;
        for (size_t i = 0; i < nodes.size(); ++i)
            band(nodes[i], nodes[(i + 1) % nodes.size()], int(i));
        const std::vector<PathNode>& pit = config.path.secondNodes;
        for (size_t i = 0; i + 1 < pit.size(); ++i) band(pit[i], pit[i + 1], -1);
    }
}

void Quad(PictureRenderer& r, const RoadEdge& a, const RoadEdge& b, PictureColour colour) {
    r.Triangle(a.left, a.right, b.right, colour, false);
    r.Triangle(a.left, b.right, b.left, colour, false);
}

} // namespace

bool WriteSitePicture(const TrackWorld* world, const char* code) {
    float low[2] = {1e9f, 1e9f}, high[2] = {-1e9f, -1e9f};
    EachBand(world, [&](const PathNode& a, const PathNode&, int) {
        const float p[2] = {FixedToFloat(a.position.x), FixedToFloat(a.position.y)};
        for (int k = 0; k < 2; ++k)
            low[k] = std::min(low[k], p[k]), high[k] = std::max(high[k], p[k]);
    });
    if (!(high[0] > low[0])) return false;
    const float size = std::max(high[0] - low[0], high[1] - low[1]);
    const float centre[3] = {(low[0] + high[0]) / 2, (low[1] + high[1]) / 2, 0};
    const float eye[3] = {centre[0] - 0.25f * size, centre[1] - 0.9f * size, 0.5f * size};
    // The track selection shows the picture's middle band across a wider
    // panel: drawn narrower by as much.
    PictureRenderer r(256, 256, 1.35f);
    r.LookAt(eye, centre);
    EachBand(world, [&](const PathNode& a, const PathNode& b, int) {
        const RoadEdge ea = Section(a, a.drivableLeft, a.drivableRight, 0);
        const RoadEdge eb = Section(b, b.drivableLeft, b.drivableRight, 0);
        r.Measure(ea.left, ea.right, eb.right);
        r.Measure(ea.left, eb.right, eb.left);
    });
    r.Fit(0.03f, 0.28f, 0.97f, 0.72f);
    r.Clear({118, 150, 98}, {72, 112, 56});
    EachBand(world, [&](const PathNode& a, const PathNode& b, int) {
        Quad(r, Section(a, a.drivableLeft, a.drivableRight, 0.02f),
             Section(b, b.drivableLeft, b.drivableRight, 0.02f), {168, 168, 132});
    });
    EachBand(world, [&](const PathNode& a, const PathNode& b, int i) {
        Quad(r, Section(a, a.roadLeft, a.roadRight, 0.05f),
             Section(b, b.roadLeft, b.roadRight, 0.05f), {88, 88, 94});
        if (i < 0) return;
        // Kerbs along both edges, red and white by turns.
        const PictureColour kerb =
            i % 2 ? PictureColour{235, 235, 235} : PictureColour{200, 30, 30};
        Quad(r, Section(a, a.roadLeft - 0.8f, a.roadLeft, 0.08f),
             Section(b, b.roadLeft - 0.8f, b.roadLeft, 0.08f), kerb);
        Quad(r, Section(a, a.roadRight, a.roadRight + 0.8f, 0.08f),
             Section(b, b.roadRight, b.roadRight + 0.8f, 0.08f), kerb);
    });
    const std::string path = std::string("data\\pic\\x_") + code + ".jpg";
    return WriteJpeg(path, 256, 256, r.Rgb());
}

bool WriteSitePictures() {
    for (const TrackSiteRow& row : TrackSites) {
        TrackWorld* world = NewWorld();
        std::string error;
        const bool ok = BuildSite(world, row.longName, error) && WriteSitePicture(world, row.code);
        DeleteWorld(world);
        if (!ok) {
            std::fprintf(stderr, "tvn_databuilder: no picture of %s %s\n", row.longName,
                         error.c_str());
            return false;
        }
    }
    return true;
}
