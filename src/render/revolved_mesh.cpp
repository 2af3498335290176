// Render meshes of revolved objects through the strip mesh builder: ring 0 is
// the profile in the plane x = 0 (radius along y, height along z); ring k is
// turned by k x 2 pi / divisions about the z axis, and the last ring closes
// onto ring 0.

#include "render/revolved_mesh.h"
#include "render/mesh_object.h"
#include "render/mesh_part.h"

#include <cmath>
#include <limits>

namespace {

// Rounds to the nearest 16.16 step, so 1.5 becomes 98304. Not-a-number gives 0 and values beyond
// the range stop at its ends (40000 gives 2147483647), because converting them to int32_t directly
// would be undefined.
int32_t ToFixed(double metres) {
    double v = std::rint(metres * 65536.0);
    if (!(v == v)) return 0;
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

// Takes the smaller of the stored count and the pairs really held, with a negative count as 0, so
// that RingPoints stays inside the list.
int PointCount(const RevolvedObject* object) {
    return int(std::min<size_t>(size_t(std::max(0, object->count)), object->pairs.size()));
}

void RingPoints(const RevolvedObject* object, const FixedTransform& transform, float sine,
                float cosine, std::vector<FixedVector>& out) {
    out.resize(size_t(PointCount(object)));
    for (size_t i = 0; i < out.size(); ++i) {
        float r = object->pairs[i].first, h = object->pairs[i].second;
        // At sine 0 and cosine 1 the pair (2, 3) lands on (0, 2, 3); a quarter turn (sine 1,
        // cosine 0) moves it to (-2, 0, 3). The transform is applied after the turn.
        FixedVector p{ToFixed(-double(sine) * r), ToFixed(double(cosine) * r), ToFixed(h)};
        ApplyTransform(transform, p, out[i]);
    }
}

// Sweeps the profile through the builder; false when the build did not start.
bool SweepProfile(const RevolvedObject* object, const FixedTransform& transform,
                  StripMeshSetup setup, int sides) {
    std::vector<FixedVector> points;
    std::vector<FixedVector> normals(2 * object->segments.size());
    // Sine 0 and cosine 1 describe ring 0, which goes in through the setup; the loop below adds
    // only the rings after it.
    RingPoints(object, transform, 0, 1, points);
    RevolvedSegmentNormals(object, normals.data(), transform.m, 0, 1);
    setup.segmentCount = int(object->segments.size());
    setup.segments = object->segments.data();
    setup.pointCount = int(points.size());
    setup.firstRing = points.data();
    setup.firstNormals = normals.data();
    setup.ringCount = sides;
    setup.repeatScale = 1;
    StripMeshBuilder& b = TheStripBuilder;
    if (!b.BeginStripMesh(setup)) return false;
    float step = 2 * float(M_PI) / float(sides), angle = 0;
    // Four sides give computed rings at 90, 180 and 270 degrees, then the closing call with null
    // pointers. The angle is a running float sum, so closing this way keeps its rounding error out
    // of the seam. Dropped rings end the loop early, yet the function still returns true and the
    // callers go on to finish the build.
    for (int i = 1; i <= sides && !b.RingsDropped(); ++i) {
        angle += step;
        if (i == sides) {
            b.AddRing(nullptr, nullptr);
            break;
        }
        float s = std::sin(angle), c = std::cos(angle);
        RingPoints(object, transform, s, c, points);
        RevolvedSegmentNormals(object, normals.data(), transform.m, s, c);
        b.AddRing(points.data(), normals.data());
    }
    return true;
}

} // namespace

void RevolvedSegmentNormals(const RevolvedObject* object, FixedVector* normals,
                            const FixedMatrix& rotation, float sine, float cosine) {
    for (size_t i = 0; i < object->segments.size(); ++i) {
        const ProfileSegment& g = object->segments[i];
        FixedVector n{0, 0, 0};
        // A segment with an index outside the pairs keeps a zero normal. Its two entries are still
        // written, so segment i stays at 2i and 2i + 1.
        if (g.start < object->pairs.size() && g.end < object->pairs.size()) {
            const PairValue &a = object->pairs[g.start], &b = object->pairs[g.end];
            // The normal is the profile edge turned by a right angle: the height drop from start
            // to end points along the radius, the radius gain along z. A wall from (1, 2) down to
            // (1, 0) gives 2 outward and 0 along z; swapping start and end flips it inward.
            double e = (double(a.second) - b.second) * 65536.0;
            FixedVector raw{ToFixed(-double(sine) * e / 65536.0),
                            ToFixed(double(cosine) * e / 65536.0),
                            ToFixed(double(b.first) - a.first)};
            FixedMatVec(rotation, raw, n);
            // The raw vector is as long as the segment, and SweepProfile passes a matrix that may
            // carry a scale, so the length is evened out after the rotation.
            FixedNormalise(n);
        }
        normals[2 * i] = normals[2 * i + 1] = n;
    }
}

void RevolvedObjectBuildMesh(const RevolvedObject* object, const FixedTransform& transform,
                             int mode, const ModelLodSlot& slot, const BakedLighting* lighting,
                             std::unique_ptr<MeshPart>* result) {
    int sides = slot.divisionCount;
    StripMeshSetup setup;
    setup.mode = mode;
    setup.colours = lighting ? lighting->colours : nullptr;
    setup.colourCount = lighting ? lighting->colourCount : 0;
    setup.useTrackMaterials = slot.useTrackMaterials != 0;
    // The side count is tested first because the sweep divides by it. When nothing is built, mode
    // 0 still hands back an empty part in place of the old one, while other modes leave the result
    // slot alone.
    if (sides < 1 || !SweepProfile(object, transform, setup, sides)) {
        if (mode == 0 && result) *result = std::make_unique<MeshPart>();
        return;
    }
    if (mode == 0 && result)
        TheStripBuilder.FinishMeshPart(*result, lighting ? lighting->splits : nullptr,
                                       lighting ? lighting->splitCount : 0,
                                       lighting ? lighting->extraVertices : 0);
}

int32_t RevolvedObjectBuildMeshObject(const RevolvedObject* object, MeshObject* node,
                                      const ModelLodSlot& slot, int32_t scale) {
    FixedTransform transform;
    // A scale of 65536 keeps the profile's size and 32768 halves it.
    FixedMatDiagonal(transform.m, scale);
    transform.t = {0, 0, 0};
    StripMeshSetup setup;
    setup.useTrackMaterials = slot.useTrackMaterials != 0;
    setup.materialByName = true;
    if (slot.divisionCount >= 1 && SweepProfile(object, transform, setup, slot.divisionCount))
        TheStripBuilder.FillMeshObject(*node);
    // Runs even when no mesh was filled in, so the returned radius comes from the node as it now
    // stands.
    node->UpdateRadius();
    return node->radius;
}
