// Whole-object edits: mirroring, clock faces and radial replication.
#include "render/model/object3d.h"
#include "render/model/object3d_local.h"

#include <cstring>
#include <numbers>
#include <strings.h>
#include <utility>

namespace {

// Negates through unsigned arithmetic, so that the lowest int32_t value wraps to itself instead of
// overflowing.
int32_t Negate(int32_t v) {
    return int32_t(0u - uint32_t(v));
}

// Projection types 1, 2, 5 and 6 project x onto u.
bool ProjectsX(const Object3DMapping& m) {
    return m.projection == 1 || m.projection == 2 || m.projection == 5 || m.projection == 6;
}

// An index outside the materials or textures counts as not readable, so callers may pass stored
// indices unchecked.
bool MaterialReadsMirrored(const Object3D* o, int32_t materialIndex) {
    if (materialIndex < 0 || size_t(materialIndex) >= o->materials.size()) return false;
    size_t texture = o->materials[materialIndex].texture;
    if (texture >= o->textures.size()) return false;
    const Object3DTexture& t = o->textures[texture];
    return (t.flags[0] & TextureIsCarTexture) || SpecialTextureOf(t.name) != SpecialTexture::None;
}

// A mapping whose texture reads the same mirrored (car textures, special
// textures, mappings named "U_...") keeps its image the right way round. For
// the exchanging projections either material counts, so that mirroring twice
// exchanges twice.
bool MappingReadable(const Object3D* o, const Object3DMapping& m) {
    if (strncasecmp(m.name, "U_", 2) == 0) return true;
    if (MaterialReadsMirrored(o, m.frontMaterial)) return true;
    return !ProjectsX(m) && MaterialReadsMirrored(o, m.mirroredMaterial);
}

// Adjusts one mapping to geometry mirrored in x. With u range 100..300, a readable x projection
// becomes -300..-100, which still rises and keeps the image the right way round; an ordinary one
// becomes -100..-300, so the image is mirrored with the shape, and its rotation is negated modulo
// 256. Readable mappings that do not project x exchange their two materials, and the remaining
// ones need no change.
void Reproject(const Object3D* o, Object3DMapping& m) {
    bool readable = MappingReadable(o, m);
    if (readable && ProjectsX(m)) {
        int32_t start = m.uStart;
        m.uStart = Negate(m.uEnd);
        m.uEnd = Negate(start);
    } else if (readable) {
        std::swap(m.frontMaterial, m.mirroredMaterial);
    } else if (ProjectsX(m)) {
        m.rotation = uint8_t(-m.rotation);
        m.uStart = Negate(m.uStart);
        m.uEnd = Negate(m.uEnd);
    }
}

// Looks the part up in set 0 only; null when there are no sets or when the part or its mapping
// index is out of range.
const Object3DMapping* MappingOfPart(const Object3D* o, uint8_t part) {
    const Object3DPartTable& table = o->partTable;
    if (table.setCount == 0 || part >= table.partsPerSet) return nullptr;
    uint16_t mapping = table.parts[part].mapping;
    return mapping < o->mappings.size() ? &o->mappings[mapping] : nullptr;
}

} // namespace

void MirrorObject(Object3D* object) {
    // Mirroring in x reverses turns about the other two axes, while pitch, which is about x
    // itself, stays.
    object->roll = int16_t(-object->roll);
    object->heading = int16_t(-object->heading);
    // A sub-object with its own mirrored offset trades places with it.
    if (object->ownMirrorOffset)
        std::swap(object->offset, object->mirrorOffset);
    else
        object->offset.x = Negate(object->offset.x);
    // Points with a separate mirror position trade places with it.
    for (size_t i = 0; i < object->points.size(); ++i) {
        Object3DPoint& p = object->points[i];
        if (i < object->mirrorPoints.size()) {
            FixedVector& m = object->mirrorPoints[i];
            std::swap(p.x, m.x), std::swap(p.y, m.y), std::swap(p.z, m.z);
        } else {
            p.x = Negate(p.x);
        }
    }
    // Mirroring reverses the winding, so two corners change places to keep the triangle facing
    // outwards.
    for (Object3DTriangle& t : object->triangles) std::swap(t.corner[1], t.corner[2]);
    for (Object3DMapping& m : object->mappings) Reproject(object, m);
    for (Object3D& sub : object->subObjects) MirrorObject(&sub);
}

void MirrorObjectParts(Object3D* object) {
    // Triangles and parts can share a mapping, so the mappings are collected first and each is
    // reprojected once; a second pass would undo the first.
    std::vector<bool> marked(object->mappings.size());
    for (Object3DTriangle& t : object->triangles) {
        // A triangle that also has a mirror copy is already present on both sides and has nothing
        // to swap.
        if (!(t.flags & TriangleSwapsSide) || (t.flags & TriangleMirrored)) continue;
        // Toggling the mark picks the other side's copy of the same point, so a second call brings
        // the triangle back.
        for (uint16_t& c : t.corner) c ^= CornerMirrored;
        std::swap(t.corner[1], t.corner[2]);
        if (const Object3DMapping* m = MappingOfPart(object, t.part))
            marked[m - object->mappings.data()] = true;
    }
    for (size_t i = 0; i < marked.size(); ++i)
        if (marked[i]) Reproject(object, object->mappings[i]);
    // ClassMirrored sub-objects are mirrored whole, offset included; ClassOtherSide ones keep
    // their shape and only move across; those of other classes stay where they are.
    for (Object3D& sub : object->subObjects) {
        if (sub.objectClass == ClassMirrored)
            MirrorObject(&sub);
        else if (sub.objectClass == ClassOtherSide)
            sub.offset.x = Negate(sub.offset.x);
    }
}

void SetClockFace(Object3D* object, int clockType) {
    static const char* const faces[] = {"s_clock",    "s_clock_white", "s_clock_formula",
                                        "s_clock_p1", "s_clock_f3",    "s_clock_phs"};
    if (clockType < 1 || clockType > 6) return;
    const char* chosen = faces[clockType - 1];
    for (Object3DTexture& t : object->textures) {
        if (strncasecmp(t.name, "s_", 2) != 0) continue;
        for (const char* face : faces) {
            if (strcasecmp(t.name, face) != 0) continue;
            // Clearing the whole field leaves no tail of a longer old name, which the defaulted
            // comparison of textures would count as a difference. The longest face name has 15
            // characters and fits the 21 bytes.
            memset(t.name, 0, sizeof t.name);
            strcpy(t.name, chosen);
            break;
        }
    }
    for (Object3D& sub : object->subObjects) SetClockFace(&sub, clockType);
}

namespace {

// The arrays of the one object replicated at a time: set by ReplicateRadially,
// cleared when the replication is undone or the object freed.
struct SavedGeometry {
    Object3D* object = nullptr;
    std::vector<Object3DPoint> points;
    std::vector<Object3DTriangle> triangles;
};
SavedGeometry saved;

// Corners of the first copy: a point on the axis is shared by every copy; a
// mirrored corner stands for the same point of the next copy.
Object3DTriangle FirstCopyTriangle(const Object3D* o, Object3DTriangle t, size_t pointCount) {
    // With 10 points, mirrored corner 3 becomes 13, which is point 3 of the next copy, and loses
    // its mirrored mark. A corner on the x axis keeps its index and is marked, so that later
    // copies do not shift it.
    for (uint16_t& c : t.corner) {
        const Object3DPoint& p = o->points[c & CornerIndexMask];
        if (p.y == 0 && p.z == 0)
            c |= CornerOnAxis;
        else if (c & CornerMirrored)
            c = uint16_t((c & CornerIndexMask) + pointCount);
    }
    return t;
}

// Replication indexes the points by corner without further checks, so this must hold before it
// starts.
bool CornersInRange(const Object3D* o) {
    for (const Object3DTriangle& t : o->triangles)
        for (uint16_t c : t.corner)
            if ((c & CornerIndexMask) >= o->points.size()) return false;
    return true;
}

} // namespace

void ReplicateRadially(Object3D* object, int count) {
    size_t pointCount = object->points.size();
    size_t total = pointCount * size_t(count);
    // Corner words have 14 bits for the index, so at most 16384 points may result: 1000 points
    // allow 16 copies but not 17. An object already replicated, this one included, also blocks the
    // call.
    if (count < 2 || saved.object || total > size_t(CornerIndexMask) + 1 || !CornersInRange(object))
        return;
    saved.object = object;
    saved.points = object->points;
    saved.triangles = object->triangles;
    std::vector<Object3DTriangle> first;
    for (const Object3DTriangle& t : saved.triangles)
        first.push_back(FirstCopyTriangle(object, t, pointCount));
    object->points.reserve(total);
    object->triangles.assign(first.begin(), first.end());
    for (int k = 1; k < count; ++k) {
        FixedMatrix rotation;
        // The factor turns radians into units of 65536 per turn: for count 4, the first copy gets
        // 16383, about a quarter turn.
        FixedRotX(rotation, int32_t(k * (2 * std::numbers::pi / count) * 10430));
        for (size_t i = 0; i < pointCount; ++i) {
            // Each copy is turned from the saved points, not from the copy before it, so rounding
            // errors do not add up. Flags and bone are carried over.
            Object3DPoint p = saved.points[i];
            FixedVector turned;
            FixedMatVec(rotation, FixedVector{p.x, p.y, p.z}, turned);
            p.x = turned.x;
            p.y = turned.y;
            p.z = turned.z;
            object->points.push_back(p);
        }
        for (Object3DTriangle t : first) {
            // The modulo closes the ring: with 10 points and 4 copies, corner 13 in the last copy
            // gives (13 + 30) % 40 = 3, a point of the first copy.
            for (uint16_t& c : t.corner)
                if (!(c & CornerOnAxis)) c = uint16_t((c + k * pointCount) % total);
            object->triangles.push_back(t);
        }
    }
}

// FreeObject3D calls this for every object and sub-object; for any but the replicated one it does
// nothing.
void ForgetRadialReplication(const Object3D* object) {
    if (saved.object == object) saved = SavedGeometry();
}

// Puts the saved arrays back, so changes made to the points or triangles since the replication are
// lost. The count serves only as the same guard as in ReplicateRadially; nothing happens for an
// object that is not the replicated one.
void UndoRadialReplication(Object3D* object, int count) {
    if (count < 2 || saved.object != object) return;
    object->points = std::move(saved.points);
    object->triangles = std::move(saved.triangles);
    saved = SavedGeometry();
}
