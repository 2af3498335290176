/*
 * Fills an Object3D in place from points given in metres, storing them as 16.16 fixed point.
 * Textures, surfaces and points are appended first, and the index each call returns is what later
 * calls take. Every face method ends in Add, which reads the current part, level and centre, so
 * Use and Centre must be called before the faces they apply to. Add also numbers the smoothing
 * groups, and Finish copies their count into the object.
 */
#include "model_builder.h"

#include "core/base/text.h"

#include <cmath>

int32_t Fixed(double metres) {
    return ToFixed(metres);
}

// The builder keeps only a reference, so the object must outlive it. InitObject3D runs first, and
// the fields set here go on top of its result.
ModelBuilder::ModelBuilder(Object3D& object, const char* name, int levelCount) : o_(object) {
    InitObject3D(&o_);
    BoundedCopy(o_.name, name, sizeof o_.name);
    o_.flags |= ObjectRenamesDone;
    o_.levelCount = uint16_t(levelCount);
    o_.partTable.setCount = 1;
    BoundedCopy(o_.layerNames[0], "main", sizeof o_.layerNames[0]);
}

int ModelBuilder::AddTexture(const char* name, bool carTexture) {
    Object3DTexture t;
    t.flags[0] = carTexture ? TextureIsCarTexture : 0;
    BoundedCopy(t.name, name, sizeof t.name);
    o_.textures.push_back(t);
    return int(o_.textures.size()) - 1;
}

// Pushes one material, one mapping and one part, chained by index: part to mapping, mapping to
// material, material to texture. The texture index is stored in 8 bits, so it must stay below 256.
int ModelBuilder::AddSurface(const char* name, int texture, float halfLength, float height,
                             int uniformU, int uniformV) {
    Object3DMaterial m;
    BoundedCopy(m.name, name, sizeof m.name);
    m.flags = 1;
    m.texture = uint8_t(texture);
    // A negative uniformU selects stretching, with repeat 64 and offset 0. Otherwise repeat 0
    // stops the coordinates from varying and the offsets pick the spot: uniformU 32 and uniformV
    // 16 sample the middle across and a quarter of the way along v.
    bool uniform = uniformU >= 0;
    m.uRepeat = m.vRepeat = uniform ? 0 : 64;
    m.uOffset = uint8_t(uniform ? uniformU : 0);
    m.vOffset = uint8_t(uniform ? uniformV : 0);
    o_.materials.push_back(m);

    Object3DMapping map;
    BoundedCopy(map.name, name, sizeof map.name);
    map.projection = 3; // u from y, v from z: the side view
    map.uStart = Fixed(-halfLength);
    map.uEnd = Fixed(halfLength);
    map.vStart = 0;
    map.vEnd = Fixed(height);
    // Refers to the material pushed just above, so that push has to come first.
    map.frontMaterial = map.mirroredMaterial = int32_t(o_.materials.size()) - 1;
    o_.mappings.push_back(map);

    Object3DPart part;
    BoundedCopy(part.name, name, sizeof part.name);
    part.red = part.green = part.blue = 255;
    part.mapping = uint16_t(o_.mappings.size() - 1);
    o_.partTable.parts.push_back(part);
    o_.partTable.partsPerSet = uint16_t(o_.partTable.parts.size());
    return int(o_.partTable.parts.size()) - 1;
}

int ModelBuilder::AddFrontSurface(const char* name, int texture, float left, float right,
                                  float bottom, float top) {
    // The 0.5 and 1.0 extents are placeholders; all four limits and the projection are overwritten
    // below, in the mapping AddSurface has just pushed.
    int part = AddSurface(name, texture, 0.5f, 1.0f);
    Object3DMapping& map = o_.mappings.back();
    map.projection = 2; // u from x, v from z: the front view
    map.uStart = Fixed(left);
    map.uEnd = Fixed(right);
    map.vStart = Fixed(bottom);
    map.vEnd = Fixed(top);
    return part;
}

int ModelBuilder::Point(Point3 p) {
    Object3DPoint point;
    // A point at x = 0 is its own mirror image, so it is marked as lying on the plane instead of
    // having a copy.
    point.flags = p.x > 0 ? PointHasMirror : PointOnMirrorPlane;
    point.x = Fixed(p.x);
    point.y = Fixed(p.y);
    point.z = Fixed(p.z);
    o_.points.push_back(point);
    return int(o_.points.size()) - 1;
}

// A corner is a point index with CornerMirrored as a flag on top. The flag negates x, so faces on
// the left or across the plane are oriented from their real positions.
Point3 ModelBuilder::Position(uint16_t corner) const {
    const Object3DPoint& p = o_.points[corner & CornerIndexMask];
    float x = p.x / 65536.0f;
    return {corner & CornerMirrored ? -x : x, p.y / 65536.0f, p.z / 65536.0f};
}

// Turns the face away from the centre point.
void ModelBuilder::Add(uint16_t a, uint16_t b, uint16_t c, uint8_t flags, bool newGroup) {
    // The normal n follows from the corner order, and d runs from the centre to the triangle's
    // middle. With the centre at 0, corners (1,0,0), (1,0,1), (1,1,0) give n = (-1,0,0) and d =
    // (1,1/3,1/3); the product is -1, so b and c are swapped.
    Point3 p0 = Position(a), p1 = Position(b), p2 = Position(c);
    float e1[3] = {p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
    float e2[3] = {p2.x - p1.x, p2.y - p1.y, p2.z - p1.z};
    float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                  e1[0] * e2[1] - e1[1] * e2[0]};
    float d[3] = {(p0.x + p1.x + p2.x) / 3 - centre_.x, (p0.y + p1.y + p2.y) / 3 - centre_.y,
                  (p0.z + p1.z + p2.z) / 3 - centre_.z};
    if (n[0] * d[0] + n[1] * d[1] + n[2] * d[2] < 0) std::swap(b, c);
    // The counter is raised before use and stored less one, so groups count from 0. The first face
    // of an object must therefore open a new group.
    if (newGroup) ++smoothing_;
    Object3DTriangle t;
    t.flags = flags;
    t.part = uint8_t(part_);
    t.level = uint8_t(level_);
    t.smoothing = uint8_t(smoothing_ - 1);
    t.corner[0] = a;
    t.corner[1] = b;
    t.corner[2] = c;
    o_.triangles.push_back(t);
}

// The corners go round the outline in order, and the quad is split along a-c. The second triangle
// joins the first one's group, so both shade as one flat face.
void ModelBuilder::SideQuad(int a, int b, int c, int d) {
    Add(uint16_t(a), uint16_t(b), uint16_t(c), TriangleMirrored, true);
    Add(uint16_t(a), uint16_t(c), uint16_t(d), TriangleMirrored, false);
}

void ModelBuilder::SideTriangle(int a, int b, int c) {
    Add(uint16_t(a), uint16_t(b), uint16_t(c), TriangleMirrored, true);
}

void ModelBuilder::SpanQuad(int a, int b) {
    SpanFan({a, b});
}

// Setting the mirror bit on all four corners places the face at -x. Without TriangleMirrored it
// gets no copy on the other side.
void ModelBuilder::OneSideQuad(int a, int b, int c, int d) {
    uint16_t m[4] = {uint16_t(a | CornerMirrored), uint16_t(b | CornerMirrored),
                     uint16_t(c | CornerMirrored), uint16_t(d | CornerMirrored)};
    Add(m[0], m[1], m[2], TriangleSwapsSide, true);
    Add(m[0], m[2], m[3], TriangleSwapsSide, false);
}

void ModelBuilder::SpanFan(std::initializer_list<int> side) {
    const int* p = side.begin();
    bool first = true;
    // Each pair of neighbouring points gives one quad to its mirror edge, all in one group: three
    // points make two quads, or four triangles. Writing i + 1 < size keeps an empty list from
    // wrapping below zero.
    for (size_t i = 0; i + 1 < side.size(); ++i) {
        uint16_t a = uint16_t(p[i]), b = uint16_t(p[i + 1]);
        Add(a, b, uint16_t(b | CornerMirrored), 0, first);
        Add(a, uint16_t(b | CornerMirrored), uint16_t(a | CornerMirrored), 0, false);
        first = false;
    }
}

void ModelBuilder::Finish() {
    o_.smoothingGroupCount = uint16_t(smoothing_);
}
