// The sky: a textured dome round the camera and a thin coloured band along
// the horizon that hides the seam between the dome and the far ground. Both
// are static scene meshes, built once per device; every build gets new mesh
// names ("SKY%d", "HOR%d" with a build counter).
//
// The dome's texture is a disc seen from above: the apex at its centre, the
// horizon ring on its inscribed circle; it does not turn with the heading.

#include "core/base/config.h"
#include "platform/render_states.h"
#include "render/colour.h"
#include "render/device.h"
#include "render/frame.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/state_cache.h"
#include "render/view.h"
#include "world/draw/world_draw.h"
#include "world/world.h"

#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

constexpr int Rings = 16, RingVertices = 64;
constexpr uint32_t ClearBoth = platform::gpu_flag::kClearTarget | platform::gpu_flag::kClearDepth;

// Device lifetime: the built meshes (null when not built) and the number the
// next build names its meshes with (program lifetime).
Mesh* dome = nullptr;
Mesh* band = nullptr;
int buildCount = 0;
float skyMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

SceneVertex Vertex(int32_t x, int32_t y, int32_t z, float u, float v, uint32_t colour) {
    SceneVertex s;
    s.x = FixedToFloat(x);
    s.y = FixedToFloat(y);
    s.z = FixedToFloat(z);
    s.nz = 1;
    s.u = u;
    s.v = v;
    s.diffuse = colour;
    return s;
}

// Ring i's 64 vertices at the ring's radius and height (16.16).
void AddRing(MeshGroup* g, int* out, int32_t radius, int32_t height, int32_t firstAngle,
             double textureRadius, double textureTurn, uint32_t colour) {
    for (int k = 0; k < RingVertices; ++k) {
        int32_t angle = firstAngle + k * 1024;
        int32_t x = int32_t((int64_t(radius) * FixedCos(angle)) >> 16);
        int32_t y = int32_t((int64_t(radius) * FixedSin(angle)) >> 16);
        double t = -k * std::numbers::pi / 32 - textureTurn;
        float u = float(0.5 - textureRadius * std::cos(t));
        float v = float(0.5 - textureRadius * std::sin(t));
        out[k] = GroupAddVertex(g, Vertex(x, y, height, u, v, colour));
    }
}

Mesh* OneGroupMesh(const char* prefix, Material* material) {
    char name[16];
    snprintf(name, sizeof name, "%s%d", prefix, buildCount);
    Mesh* mesh = MeshCreate(name);
    MeshInitGroups(mesh, 1, 1);
    MeshSetGroupMaterial(mesh, 0, material, 14);
    MeshBeginObject(mesh);
    return mesh;
}

void BuildDome(Material* material, int32_t heading, int32_t R, int32_t H) {
    dome = OneGroupMesh("SKY", material);
    MeshGroup* g = &dome->groups[0];
    GroupReserve(g, RingVertices * (2 * Rings - 1), 1 + Rings * RingVertices);
    int apex = GroupAddVertex(g, Vertex(0, 0, H, 0.5f, 0.5f, 0xFFFFFFFF));
    int prev[RingVertices], cur[RingVertices];
    for (int i = 0; i < Rings; ++i) {
        double a = (i + 1) * std::numbers::pi / 32;
        int32_t radius = int32_t((int64_t(R) * ToFixed(std::sin(a))) >> 16);
        int32_t height = i == Rings - 1 ? 0 : int32_t((int64_t(H) * ToFixed(std::cos(a))) >> 16);
        bool even = i % 2 == 0;
        AddRing(g, cur, radius, height, heading + (even ? 512 : 0), (i + 1) / 32.0,
                even ? std::numbers::pi / 64 : 0, 0xFFFFFFFF);
        for (int k = 0; k < RingVertices; ++k) {
            int n = (k + 1) % RingVertices;
            if (i == 0) {
                GroupAddTriangle(g, cur[k], cur[n], apex);
            } else if (!even) {
                GroupAddTriangle(g, prev[k], cur[k], cur[n]);
                GroupAddTriangle(g, cur[n], prev[n], prev[k]);
            } else {
                GroupAddTriangle(g, cur[k], cur[n], prev[n]);
                GroupAddTriangle(g, prev[n], prev[k], cur[k]);
            }
        }
        std::copy(std::begin(cur), std::end(cur), std::begin(prev));
    }
    MeshEndObject(dome);
    MeshFinish(dome, false);
}

void BuildBand(int32_t R, int32_t H, uint32_t horizon) {
    band = OneGroupMesh("HOR", DefaultMaterial());
    MeshGroup* g = &band->groups[0];
    GroupReserve(g, 2 * 2 * RingVertices, 3 * RingVertices);
    int prev[RingVertices], cur[RingVertices];
    for (int j = 0; j < 3; ++j) {
        double b = std::numbers::pi / 2 + (j - 1) * 16 * 2 * std::numbers::pi / 65536;
        int32_t radius = int32_t((int64_t(R / 2) * ToFixed(std::sin(b))) >> 16);
        int32_t height = int32_t((int64_t(H) * ToFixed(std::cos(b))) >> 16);
        uint32_t colour = j == 1 ? horizon : horizon & 0x00FFFFFF;
        AddRing(g, cur, radius, height, 0, 0, 0, colour);
        for (int k = 0; j > 0 && k < RingVertices; ++k) {
            int n = (k + 1) % RingVertices;
            GroupAddTriangle(g, cur[k], cur[n], prev[n]);
            GroupAddTriangle(g, prev[n], prev[k], cur[k]);
        }
        std::copy(std::begin(cur), std::end(cur), std::begin(prev));
    }
    MeshEndObject(band);
    MeshFinish(band, false);
}

} // namespace

bool SkyDeviceLost = false;

Mesh* SkyDomeMesh() {
    return dome;
}
Mesh* HorizonBandMesh() {
    return band;
}

void ForgetSkyMeshes() {
    dome = band = nullptr;
}

void FreeSkyMeshes() {
    MeshDestroy(dome);
    MeshDestroy(band);
}

void RebuildSky(TrackWorld* world) {
    FreeSkyMeshes();
    if (world && !IsWorldLoading(world)) LoadSkyTextures(world);
}

int BuildSkyDome(Material* sky, float heading, float radius, float height, uint32_t clearColour,
                 uint32_t horizonColour, int main) {
    // The main scene clears its frame once. A frame another drawer has begun
    // (the world's last loading stage draws in the frame that shows the
    // race's first picture) is cleared with the sky all the same: left to
    // that drawer's black, the first race frame showed a black sky.
    if (main && Frame.begun && (Frame.skyCleared || Frame.skip)) return 0;
    int32_t tableHeading = int32_t(std::lround(double(heading) * 10430));
    if (!sky) sky = DefaultMaterial();
    if (main && !Frame.begun) {
        RenderAheadSync();
        SkyDeviceLost = !DeviceExists() || !DevCheckLost();
        if (!SkyDeviceLost) DevBeginScene();
    }
    if (SkyDeviceLost) return 0;
    if (main) Frame.skyCleared = true;
    if (Config.skyRes == 0) {
        DevClear(CurrentCamera ? CurrentCamera->fogColour : 0xFF000000u, ClearBoth);
        return 0;
    }
    DevClear(clearColour, main ? ClearBoth : platform::gpu_flag::kClearTarget);
    if (!dome) {
        if (Light.blend2x) horizonColour = (horizonColour >> 1) & 0xFF7F7F7F;
        int32_t R = ToFixed(radius), H = ToFixed(height);
        BuildDome(sky, tableHeading, R, H);
        BuildBand(R, H, horizonColour);
        ++buildCount;
    }
    return 1;
}

void DrawSky() {
    if (!dome || !band || !CurrentCamera) return;
    SetRenderStateCached(rs::kZWriteEnable, 0);
    SetRenderStateCached(rs::kZFunc, cmp::kAlways);
    skyMatrix[12] = FixedToFloat(CurrentCamera->position.x);
    skyMatrix[13] = FixedToFloat(CurrentCamera->position.y);
    skyMatrix[14] = FixedToFloat(CurrentCamera->position.z);
    SetWorldTransform(skyMatrix);
    MeshSetObjectLights(dome, 0, 0);
    MeshDrawVisible(dome);
    SetRenderStateCached(rs::kAlphaBlendEnable, 1);
    MeshSetObjectLights(band, 0, 0);
    MeshDrawVisible(band);
    SetRenderStateCached(rs::kAlphaBlendEnable, 0);
    ResetWorldTransform();
    SetRenderStateCached(rs::kZFunc, cmp::kLessEqual);
    SetRenderStateCached(rs::kZWriteEnable, 1);
}
