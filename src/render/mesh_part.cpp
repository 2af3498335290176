// Mesh parts of the track's objects and the fixed-point vertex lighting that
// colours their vertices when they are built. Products are 64-bit.

#include "render/mesh_part.h"

#include "render/batch.h"
#include "render/colour.h"
#include "render/view.h"

#include <algorithm>
#include <cmath>

namespace {

// The batch index of each vertex of the group being drawn; valid during one
// draw.
uint32_t BatchIndex[kMeshPartMaxVertices];

// Clamps at both ends, so a negative channel becomes 0 as well as a large one 255.
int Min255(int64_t x) {
    return int(std::clamp<int64_t>(x, 0, 255));
}

// The base of 7 pairs with the halved light LightVertex passes in: a light of 200 arrives as 100,
// and 100 x 255 >> 7 gives 199. The remainder keeps a large shift below 32.
int LightShift(int shift) {
    return (7 + (Light.blend2x ? 1 : 0) + shift) % 32;
}

// Light is limited to 255 before the multiplication and the product again after it, so excess
// light can't brighten a dark surface: light 300 on base 100 with a total shift of 7 gives 255 x
// 100 >> 7 = 199, not 234.
uint32_t Shade(const int light[3], const SurfaceColour& surface, int shift) {
    int s = LightShift(shift);
    const int base[3] = {surface.red, surface.green, surface.blue};
    int c[3];
    for (int i = 0; i < 3; ++i) c[i] = Min255((int64_t(Min255(light[i])) * base[i]) >> s);
    return PackColour(c[0], c[1], c[2]);
}

// Texture coordinates of a reflection-mapped vertex: the view ray reflected
// about the normal, turned by the light scheme's reflection angle.
void ReflectionUv(const MeshPartVertex& vertex, float& u, float& v) {
    const ViewCamera& c = *CurrentCamera;
    // The difference is taken in fixed point before the conversion, which keeps low bits that
    // large world coordinates would lose as floats.
    float d[3] = {FixedToFloat(vertex.position.x - c.position.x),
                  FixedToFloat(vertex.position.y - c.position.y),
                  FixedToFloat(vertex.position.z - c.position.z) * c.reflectionScale};
    float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // A vertex exactly at the camera keeps a zero ray, which ends as u = v = 0.5 instead of
    // dividing by zero.
    if (length > 0)
        for (float& x : d) x /= length;
    const float* n = vertex.normal;
    float k = d[0] * n[0] + d[1] * n[1] + d[2] * n[2];
    float rx = d[0] - 2 * k * n[0], ry = d[1] - 2 * k * n[1];
    // Rotates the reflected x and y, then maps -1..1 to 0..1. With sine 0 and cosine 1, rx = 0.5
    // and ry = -0.5 give u = 0.75 and v = 0.25.
    u = (ry * c.reflectionSine + rx * c.reflectionCosine + 1) * 0.5f;
    v = (ry * c.reflectionCosine - rx * c.reflectionSine + 1) * 0.5f;
}

// Guards the indexing in DrawMeshPart: group ranges must stay inside the arrays and BatchIndex.
// The sums are 64-bit so that large counts can't wrap. Triangle corners are not tested here but
// while drawing.
bool GroupsFit(const MeshPart& part) {
    if (part.vertices.size() > size_t(kMeshPartMaxVertices)) return false;
    int64_t vertices = 0, triangles = 0;
    for (const MeshPartGroup& g : part.groups) {
        if (g.vertexCount < 0 || g.triangleCount < 0) return false;
        vertices += g.vertexCount;
        triangles += g.triangleCount;
    }
    return vertices <= int64_t(part.vertices.size()) && triangles <= int64_t(part.triangles.size());
}

} // namespace

void InitMeshPart(MeshPart& part) {
    part.nearDistance = 0;
    part.farDistance = -1;
    part.vertices.clear();
    part.triangles.clear();
    part.groups.clear();
    part.firstAlphaGroup = 255;
    part.hasAlphaTested = 0;
}

// Swapping with empty vectors gives the storage back, which the clear calls of InitMeshPart need
// not do. The alpha fields keep their values.
void ReleaseMeshPart(MeshPart& part) {
    part.nearDistance = 0;
    part.farDistance = -1;
    std::vector<MeshPartVertex>().swap(part.vertices);
    std::vector<MeshPartTriangle>().swap(part.triangles);
    std::vector<MeshPartGroup>().swap(part.groups);
}

void MeshPart::Release() {
    ReleaseMeshPart(*this);
}

void MeshPart::Draw(int) {
    DrawMeshPart(*this);
}

void DrawMeshPart(MeshPart& part) {
    if (!GroupsFit(part)) return;
    int firstVertex = 0, firstTriangle = 0;
    for (const MeshPartGroup& g : part.groups) {
        if (uint32_t(g.triangleCount) * 3 <= kBatchCapacity) {
            Batch3DBegin(g.material, 0, 0);
            for (int i = firstVertex; i < firstVertex + g.vertexCount; ++i) {
                const MeshPartVertex& vertex = part.vertices[size_t(i)];
                float u = vertex.u, v = vertex.v;
                if (g.flags & PartGroupReflection) ReflectionUv(vertex, u, v);
                // Indexed by the part-wide vertex number, so the corners can look up their batch
                // vertex without subtracting firstVertex.
                BatchIndex[i] =
                    Batch3DVertex(FixedToFloat(vertex.position.x), FixedToFloat(vertex.position.y),
                                  FixedToFloat(vertex.position.z), u, v, vertex.litColour);
            }
            for (int t = firstTriangle; t < firstTriangle + g.triangleCount; ++t) {
                const int32_t* c = part.triangles[size_t(t)].corner;
                bool inGroup = true;
                for (int k = 0; k < 3; ++k)
                    inGroup = inGroup && c[k] >= firstVertex && c[k] < firstVertex + g.vertexCount;
                // The second and third corners are swapped, which reverses the stored winding.
                if (inGroup) Batch3DTriangle(BatchIndex[c[0]], BatchIndex[c[2]], BatchIndex[c[1]]);
            }
            Batch3DFlush();
        }
        // Advances past a skipped group too; otherwise the later groups would read the wrong
        // ranges.
        firstVertex += g.vertexCount;
        firstTriangle += g.triangleCount;
    }
}

void SetTriangleCorners(MeshPartTriangle& triangle, int32_t a, int32_t b, int32_t c) {
    triangle.corner[0] = a;
    triangle.corner[1] = b;
    triangle.corner[2] = c;
}

void LightVertexFlat(MeshPartVertex& vertex, const SurfaceColour& surface) {
    vertex.litColour = vertex.ambientColour = PackColour(surface.red, surface.green, surface.blue);
}

void LightVertexAmbient(MeshPartVertex& vertex, const SurfaceColour& surface, int red, int green,
                        int blue, int shift) {
    const int light[3] = {red, green, blue};
    vertex.litColour = vertex.ambientColour = Shade(light, surface, shift);
}

void LightVertexColours(MeshPartVertex& vertex, const SurfaceColour& surface, int red, int green,
                        int blue, int sunRed, int sunGreen, int sunBlue, int shift) {
    const int ambient[3] = {red, green, blue};
    // The sums may exceed 255 here, since Shade limits them.
    const int lit[3] = {red + sunRed, green + sunGreen, blue + sunBlue};
    vertex.litColour = Shade(lit, surface, shift);
    vertex.ambientColour = Shade(ambient, surface, shift);
}

void LightVertex(MeshPartVertex& vertex, const SurfaceColour& surface, const FixedVector& n,
                 int shift) {
    if (surface.flags & SurfaceUnlit) return LightVertexFlat(vertex, surface);
    // Maps the normal's z from -1..1 to a weight of 0..1 in 16.16: straight down gives 0, level
    // 32768, straight up 65536, which selects ambientLow plus the whole difference.
    int64_t w = (int64_t(n.z) + 65536) >> 1;
    int light[3];
    for (int c = 0; c < 3; ++c)
        light[c] =
            int((Light.ambientLow[c] + ((int64_t(Light.ambientDifference[c]) * w) >> 16)) >> 1);
    const FixedVector& sun = CurrentCamera->objectSunDirection;
    int64_t d = (int64_t(n.x) * sun.x + int64_t(n.y) * sun.y + int64_t(n.z) * sun.z) >> 16;
    // Facing away from the sun or edge-on, the vertex gets ambient light only, so both its colours
    // are equal.
    if (d <= 0) return LightVertexAmbient(vertex, surface, light[0], light[1], light[2], shift);
    int sunLight[3];
    // Halved like the ambient light so that the two can be added: d = 32768 (0.5) with a sun
    // channel of 200 gives 100, then 50.
    for (int c = 0; c < 3; ++c) sunLight[c] = int(((d * Light.sunColour[c]) >> 16) >> 1);
    LightVertexColours(vertex, surface, light[0], light[1], light[2], sunLight[0], sunLight[1],
                       sunLight[2], shift);
}
