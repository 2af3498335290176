// Point strips: points in one vertical plane through the strip's position,
// turned by its heading, with triangles between them. A composite strip takes
// its points from the tagged points of two source strips. Curved surfaces are
// lofted between strips (curved_surface.cpp).
#include "world/track_object.h"
#include "world/track_world.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

namespace {

int32_t Round32(double v) {
    if (std::isnan(v)) return 0;
    return int32_t(std::clamp(std::round(v), -2147483648.0, 2147483647.0));
}

// A strip can't be its own source, and another composite is refused, so the result never depends
// on whether a different composite was composed first.
const PointStripObject* SourceStrip(const TrackWorld* w, const PointStripObject* self, int index) {
    if (!w || index >= w->objectCount) return nullptr;
    const TrackObject* o = w->objects[index];
    if (o == self || o->TypeCode() != ObjectPointStrip) return nullptr;
    const auto* s = static_cast<const PointStripObject*>(o);
    return (s->flags & 1) ? nullptr : s; // one level of composition
}

// Points, position and heading from the tagged points of the two sources.
void ComposeStrip(PointStripObject& s, const TrackWorld* w) {
    const PointStripObject* sources[2] = {SourceStrip(w, &s, s.sourceA),
                                          SourceStrip(w, &s, s.sourceB)};
    // With either source missing, the strip keeps the points, position and heading it had.
    if (!sources[0] || !sources[1]) return;
    const uint8_t tags[2] = {s.tagA, s.tagB};
    // A source without a matching tagged point contributes its own position as the end.
    double ends[2][2] = {{double(sources[0]->x), double(sources[0]->y)},
                         {double(sources[1]->x), double(sources[1]->y)}};
    // One running index fills the points from source A and then source B; fromA marks the boundary
    // between them. Matching points beyond the strip's size are dropped, though they still move
    // the end.
    size_t next = 0, fromA = 0;
    for (int k = 0; k < 2; ++k) {
        const PointStripObject& src = *sources[k];
        for (const StripPoint& p : src.points) {
            if (p.tag != tags[k]) continue;
            // Each match overwrites the end, so the last tagged point of a source decides it.
            ends[k][0] = FixedRound(src.x + std::cos(src.heading) * p.offset);
            ends[k][1] = FixedRound(src.y + std::sin(src.heading) * p.offset);
            if (next < s.points.size()) s.points[next++].height = p.height;
        }
        if (k == 0) fromA = next;
    }
    double dx = ends[1][0] - ends[0][0], dy = ends[1][1] - ends[0][1];
    s.x = FixedRound((ends[0][0] + ends[1][0]) / 2);
    s.y = FixedRound((ends[0][1] + ends[1][1]) / 2);
    // The position is the midpoint and the heading runs from A to B. Ends 10 m apart along x give
    // heading 0, with A's points at offset -5 m and B's at +5 m.
    int32_t half = FixedRound(std::hypot(dx, dy)) >> 1;
    for (size_t i = 0; i < next; ++i) s.points[i].offset = i < fromA ? -half : half;
    s.heading = float(std::atan2(dy, dx));
}

} // namespace

// Returns 1 for the three alpha endings, 2 for the alpha-test ending and 0 otherwise, ignoring
// case. A name that is nothing but the suffix has 5 characters and gives 0.
int TextureAlphaSuffix(const char* name) {
    size_t n = strnlen(name, 64);
    if (n <= 5) return 0;
    const char* end = name + n - 5;
    if (!strcasecmp(end, "ALPHA") || !strcasecmp(end, "ALP15") || !strcasecmp(end, "ALP24"))
        return 1;
    return strcasecmp(end, "ATEST") == 0 ? 2 : 0;
}

void PointStripObject::ComputeBounds(TrackWorld* world) {
    // Composition comes first because the bounds below use the position, heading and points it
    // sets.
    if (flags & 1) ComposeStrip(*this, world);
    rect[0] = rect[1] = x;
    rect[2] = rect[3] = y;
    boundsRadius = 0;
    boundsCentre = {x, y, 0};
    int32_t lo = 0, hi = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        // The first point seeds both limits; starting from 0 would be wrong when every offset has
        // the same sign.
        lo = i ? std::min(lo, points[i].offset) : points[i].offset;
        hi = i ? std::max(hi, points[i].offset) : points[i].offset;
    }
    for (StripPoint& p : points) {
        // Points tagged 1 are pushed out to the lowest offset and those tagged 2 to the highest,
        // which makes both edges of the strip vertical.
        if (p.tag == 1 && p.offset > lo) p.offset = lo;
        if (p.tag == 2 && p.offset < hi) p.offset = hi;
        p.u = p.v = 0;
    }
    // Keeps the five low bits and clears 0x20, 0x40 and 0x80, which are worked out again below.
    flags &= 0x1F;
    if (triangles.empty()) return;
    double box[4] = {INFINITY, -INFINITY, INFINITY, -INFINITY}; // offsets, heights
    double c = std::cos(heading), s = std::sin(heading);
    // Triangles are stored as four values: three point indices and a flag word that receives the
    // side bit. An incomplete group at the end is ignored.
    for (size_t t = 0; t + 3 < triangles.size(); t += 4) {
        const StripPoint* p[3];
        for (int k = 0; k < 3; ++k) {
            p[k] = &points[triangles[t + size_t(k)]];
            box[0] = std::min(box[0], double(p[k]->offset));
            box[1] = std::max(box[1], double(p[k]->offset));
            box[2] = std::min(box[2], double(p[k]->height));
            box[3] = std::max(box[3], double(p[k]->height));
        }
        // The sign tells the winding in the offset and height plane. Points (0, 0), (1, 0), (0, 1)
        // run counter-clockwise and give a positive value, so side 128; a zero area also gives
        // 128.
        int64_t cross =
            (int64_t(p[1]->offset - int64_t(p[0]->offset)) *
                 (int64_t(p[2]->height) - p[0]->height) -
             (int64_t(p[1]->height) - p[0]->height) * (int64_t(p[2]->offset) - p[0]->offset)) >>
            16;
        uint8_t side = int32_t(cross) < 0 ? 64 : 128;
        triangles[t + 3] |= side;
        flags |= side;
        // Recomputed as the box grows, so the values left by the last triangle cover them all. A
        // box 4 m wide and 2 m high gives hypot(2, 1), about 2.24 m.
        boundsRadius = FixedRound(std::hypot((box[1] - box[0]) / 2, (box[3] - box[2]) / 2));
        double mid = (box[0] + box[1]) / 2;
        boundsCentre = {FixedRound(x + mid * c), FixedRound(y + mid * s),
                        FixedRound((box[2] + box[3]) / 2)};
    }
    // Both ranges are divisors below, so a strip flat in either direction keeps its texture
    // coordinates at 0.
    double offsetRange = box[1] - box[0], heightRange = box[3] - box[2];
    if (!(flags & 8) || offsetRange == 0 || heightRange == 0 || !world ||
        material >= world->materials.list.size())
        return;
    const TrackMaterial& m = world->materials.list[material];
    if (TextureAlphaSuffix(m.texture)) flags |= 0x20;
    double su = m.placement[0] / 64.0, sv = m.placement[1] / 64.0;
    double ou = m.placement[2] / 64.0, ov = 1 - m.placement[3] / 64.0;
    // The texture is stretched over the box of the triangles. With placement 64, 64, 0, 0, the
    // coordinates before orientation run from 0 at the lowest offset to 1 at the highest, and from
    // 1 at the bottom to 0 at the top.
    for (StripPoint& p : points) {
        double ua = (p.offset - box[0]) * su / offsetRange + ou;
        double va = ov - (p.height - box[2]) * sv / heightRange, u, v;
        OrientTexture(m.orientation, ua, va, u, v);
        // The mask wraps coordinates beyond 1 instead of clamping them: 1.5 becomes 98303 and is
        // stored as 32767.
        p.u = uint16_t(Round32(u * 65535) & 0xFFFF);
        p.v = uint16_t(Round32(v * 65535) & 0xFFFF);
    }
}
