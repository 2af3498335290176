// The light scheme of the loaded world: the view camera's light values, the
// sky materials, the light map colour and the bump texture of the curved
// surfaces.

#include "core/base/config.h"
#include "core/base/start_mode.h"
#include "core/base/ui_hooks.h"
#include "platform/files.h"
#include "render/colour.h"
#include "render/frame.h"
#include "render/game_textures.h"
#include "render/lightmap.h"
#include "render/material.h"
#include "render/texture.h"
#include "render/view.h"
#include "world/draw/world_draw.h"
#include "world/track_object.h"
#include "world/track_path.h"
#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

SceneShadingValues SceneShading;
uint32_t LightMapColour = 0xFF808080;

namespace {

// colour byte x round(level x 65536) / 65536, the 16.16 product.
int32_t LevelLight(uint8_t colour, float level) {
    return int32_t((int64_t(colour) * ToFixed(level)) >> 16);
}

uint32_t Word(const uint8_t bytes[4]) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

// Sky textures are loaded uncompressed, with mipmaps only at a texture detail
// above 1 (the detail class of the world's textures).
Material* LoadSkyMaterial(const char* name, uint8_t mode) {
    bool compression = TexLoad.compression;
    TexLoad.compression = false;
    Material* m = MaterialGet(name, 0, 0, mode, 0, 1, nullptr);
    TexLoad.compression = compression;
    ReportTextureError(m, name);
    return m;
}

// The camera's light from the scheme (steps 2 to 5 of ApplyLightScheme).
void SetCameraLights(ViewCamera& c, const LightScheme& s, const uint8_t* groundBase) {
    c.sunColourWord = Word(s.sunColour);
    c.skyColourWord = Word(s.skyLight);
    for (int k = 0; k < 3; ++k) {
        c.sunLight[k] = LevelLight(s.sunColour[k], s.sunLevel);
        c.skyLight[k] = LevelLight(s.skyLight[k], s.skyLightLevel);
    }
    SceneShading.sunSine = std::sin(s.sunHeading);
    SceneShading.sunCosine = std::cos(s.sunHeading);
    SceneShading.fogFactor = s.fogRatio != 0 ? 1.0f / s.fogRatio : 1.0f;
    double ce = std::cos(s.sunElevation);
    c.sunDirection = {ToFixed(-ce * std::sin(s.sunHeading)), ToFixed(ce * std::cos(s.sunHeading)),
                      ToFixed(std::sin(s.sunElevation))};
    c.objectSunDirection = c.sunDirection;
    for (int k = 0; k < 3; ++k) {
        int64_t C = groundBase ? groundBase[k] : 255;
        int64_t v = (int64_t(c.sunDirection.z) * (C * c.sunLight[k]) / 65536 +
                     C * (int64_t(c.skyLight[k]) * 255 / 200)) /
                    256;
        c.groundColour[k] = uint8_t(std::clamp<int64_t>(v, 0, 255));
    }
    c.fogColour = 0xFF000000u | uint32_t(s.fogColour[0]) << 16 | uint32_t(s.fogColour[1]) << 8 |
                  s.fogColour[2];
}

// The vertex lighting of the mesh parts from the camera's scheme values:
// sun light from the sun direction, the sky light as ambient.
void SetVertexLight(const ViewCamera& c) {
    for (int k = 0; k < 3; ++k) {
        Light.sunColour[k] = std::min<int32_t>(c.sunLight[k], 255);
        Light.secondColour[k] = std::min<int32_t>(c.skyLight[k], 255);
        Light.ambientLow[k] = uint8_t(std::min<int32_t>(c.skyLight[k] * 255 / 200, 255));
        Light.ambientDifference[k] = 0;
    }
    Light.objectSunDirection = c.sunDirection;
    Light.sunDirection = c.sunDirection;
}

} // namespace

void ApplyLightScheme(TrackWorld* w, int rebuildLightMap) {
    LoadSkyTextures(w);
    const LightScheme* s = CurrentLightScheme(w);
    if (!s || !CurrentCamera) return;
    const uint8_t* ground = w->materials.list.empty() ? nullptr : w->materials.list[0].colour;
    SetCameraLights(*CurrentCamera, *s, ground);
    SetVertexLight(*CurrentCamera);
    if (rebuildLightMap && StartMode.graphics) MakeLightMap(w);
}

void LoadSkyTextures(TrackWorld* w) {
    w->skyMaterial = w->skyReflectionMaterial = w->environmentMaterial = nullptr;
    // The dome was built on the sky taken before (another scheme's, another
    // site's): it goes, and the next frame builds it on the new one.
    FreeSkyMeshes();
    LightScheme* scheme = CurrentLightScheme(w);
    if (!scheme || !StartMode.graphics || !DeviceExists()) return;
    LightScheme& s = *scheme;
    if (s.skyTexture[0]) {
        w->skyMaterial = LoadSkyMaterial(s.skyTexture, 0);
        w->skyReflectionMaterial = MaterialGet(s.skyTexture, 0, 0, 4, 0, 1, nullptr);
        if (HasSkyTexture(w)) {
            const uint8_t* a = w->skyMaterial->texture->averageColour;
            uint8_t bytes[4] = {a[0], a[1], a[2], s.skyLight[3]};
            memcpy(s.skyLight, bytes, 4);
        }
    }
    char name[32];
    w->reflectionMaterial = nullptr;
    if (SkyTextureName(w, name, sizeof name)) {
        w->environmentMaterial = MaterialGet(name, 0, 0, 0, 0, 1, nullptr);
        w->reflectionMaterial = w->environmentMaterial;
    }
}

int SkyTextureName(const TrackWorld* w, char* name, size_t size) {
    if (size) name[0] = 0;
    const LightScheme* s = CurrentLightScheme(w);
    if (!s || !s->skyTexture[0]) return 0;
    snprintf(name, size, "%s_E", s->skyTexture);
    char path[64];
    snprintf(path, sizeof path, "data\\pic\\%s.raw", name);
    if (platform::FileExists(path)) return 1;
    snprintf(path, sizeof path, "data\\dds\\%s.dds", name);
    if (TexLoad.compression && platform::FileExists(path)) return 1;
    char text[64];
    snprintf(text, sizeof text, "Can't open : %s", name);
    UiMessageError(text);
    return 0;
}

bool HasSkyTexture(const TrackWorld* w) {
    const Material* m = w->skyMaterial;
    return m && m->texture && m->texture != FallbackTexture() && m != DefaultMaterial();
}

int DefaultLightMapChannel(int v) {
    return v < 510 ? v / 2 : 255;
}

uint32_t DefaultLightMapColour() {
    const ViewCamera* c = CurrentCamera;
    int ch[3] = {};
    for (int k = 0; k < 3; ++k) ch[k] = DefaultLightMapChannel(c ? c->sunLight[k] : 0);
    return 0xFF000000u | uint32_t(ch[0]) << 16 | uint32_t(ch[1]) << 8 | uint32_t(ch[2]);
}

const PathLightMap* SchemeLightMap(const TrackWorld* w) {
    const TrackPath* path = w ? w->pathWithNodes : nullptr;
    if (!path || w->scheme < 0 || size_t(w->scheme) >= path->lightMaps.size()) return nullptr;
    const PathLightMap& m = path->lightMaps[size_t(w->scheme)];
    return m.columns > 0 && m.rows > 0 ? &m : nullptr;
}

void MakeLightMap(TrackWorld* w) {
    if (!StartMode.graphics) return;
    FreeLightMap();
    // The path's ground lighting for the scheme, one row per step along the
    // path; a map the sets cannot lay out gives way to the default colour.
    const PathLightMap* m = SchemeLightMap(w);
    if (m && LightmapSetBuild(&WorldLightmap, Config.allow2xBlend == 0, m->columns, m->rows,
                              m->colours.data(), m->colours.size(), 512, 32))
        return;
    MakeDefaultLightMap();
}

void ChangeLightScheme(TrackWorld* w) {
    FreeLightMap();
    // The merged meshes hold the old scheme's light: they go, and the
    // loader's mesh stage frees the objects' lit parts, applies the scheme
    // with a new light map and builds the meshes again.
    if (w->buildMeshes && !IsWorldLoading(w)) {
        FreeWorldMeshes(w);
        RebuildWorldMeshes(w, 1);
        return;
    }
    ApplyLightScheme(w, 1);
    FreeObjectModels(w);
}

void FreeObjectModels(TrackWorld* w) {
    for (int i = 0; i < w->objectCount; ++i) {
        TrackObject* o = w->objects[i];
        if (o->HasModel()) static_cast<ModelTrackObject*>(o)->FreeModelMeshPart();
        if (o->TypeCode() != ObjectWindRotor) continue;
        auto* rotor = static_cast<WindRotorObject*>(o);
        rotor->FreeTrackObject5Data();
        // The library entry's mesh the rotor shares goes too, to be built
        // again with the scheme's textures.
        if (rotor->duplicator >= 0 && size_t(rotor->duplicator) < w->duplicators.size())
            FreeInstanceMesh(w->duplicators[size_t(rotor->duplicator)]);
    }
}
