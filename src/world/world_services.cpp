#include "world/world.h"

#include <strings.h>

TrackWorld* CurrentWorld = nullptr;

const TrackSiteRow TrackSites[TrackSiteCount] = {
    {"Harnwick", "HY", 3, 3, 1, {1, 1, 0}},          {"Velmont", "ME", 6, 3, 1, {1, 1, 1, 1, 1, 1}},
    {"Corvane", "PO", 6, 3, 1, {1, 1, 1, 1, 1, 1}},  {"Pellard", "IJ", 4, 3, 0, {0, 0, 0, 0}},
    {"Tarrowmere", "FL", 3, 3, 1, {1, 1, 1}},        {"Dunmere", "UO", 1, 3, 1, {1}},
    {"Kelby", "IM", 7, 2, 1, {1, 1, 1, 1, 1, 1, 1}},
};

int FindTrackSite(const char* longName) {
    for (int i = 0; i < TrackSiteCount; ++i)
        if (strcasecmp(TrackSites[i].longName, longName) == 0) return i;
    return -1;
}

// No world loads yet: the loader is always idle and there is nothing to
// build, release or light.
int IsWorldLoading(const TrackWorld*) {
    return 0;
}
void StartWorldPreload() {}
void RebuildWorldMeshes(TrackWorld*, int) {}
void ReleaseWorldObjectMeshes(TrackWorld*) {}
void ReloadWorldTextures(TrackWorld*) {}
void FreeDuplicatorObjects(TrackWorld*) {}
void FixAdvertTexture(char*) {}
void FreeLightMap() {}
void ForgetLightMap() {}
void MakeDefaultLightMap() {}
void ForgetSkyMeshes() {}
void InitPointField() {}

Material* TrackSkyMaterial(const TrackWorld*) {
    return nullptr;
}
Material* TrackEnvironmentMaterial(const TrackWorld*) {
    return nullptr;
}
Material* TrackReflectionMaterial(const TrackWorld*) {
    return nullptr;
}
