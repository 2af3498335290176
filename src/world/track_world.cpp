// The track world record: creation, release and the small queries on it.
#include "world/track_world.h"

#include "world/track_object.h"
#include "world/wind_lights.h"
#include "world/world_drawing.h"

#include "render/model/object3d.h"

#include "core/base/text.h"
#include "core/base/ui_text.h"
#include "core/base/ui_text_ids.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

// Creates, empties and releases the track world record, and answers small queries about its
// configuration, light schemes and objects. NewWorld sets the defaults; ClearWorldData drops
// loaded data, ClearWorld first closes the streams, and DeleteWorld also frees the record itself.
// The queries depend on the path views and lists being reset together with the data they describe.
int WorldLoadBudgetMs = 50;

TrackWorld* NewWorld() {
    // The parentheses matter: they zero the plain counts and pointers, which would otherwise be
    // indeterminate when ClearWorldData loops over objectCount.
    TrackWorld* w = new TrackWorld();
    w->startLightState = 4;
    w->gravity = -9.81f;
    w->config = 1;
    w->crowdFill = 0.5f;
    for (int i = 0; i < 4; ++i) {
        uint8_t* on = w->startLights[i].onColour;
        // Sets 0 to 2 get 255, 30, 30 (red) and set 3 gets 30, 255, 30 (green).
        on[0] = i < 3 ? 255 : 30;
        on[1] = i < 3 ? 30 : 255;
        on[2] = 30;
        on[3] = 1;
    }
    for (int i = 0; i < 3; ++i) w->startOrientation[i][i] = 1.0f;
    w->startLightDuplicator = -1;
    w->bumpSeed = 30168;
    w->bumpCount = 32;
    w->bumpRadius = 48;
    return w;
}

void ClearWorldData(TrackWorld* w) {
    if (WorldDrawing.freeMeshes) WorldDrawing.freeMeshes(w);
    w->stage = 0;
    w->configs.clear();
    // The entries hold raw owning pointers, so clearing the vector alone would leak their objects
    // and meshes.
    for (Duplicator& d : w->duplicators) FreeDuplicator(d);
    w->duplicators.clear();
    for (int i = 0; i < w->objectCount; ++i) {
        DestroyTrackObject(w->objects[i]);
        w->objects[i] = nullptr;
    }
    w->objectCount = 0;
    w->layoutObjectCount = 0;
    w->schemes.clear();
    w->scheme = 0;
    FreeTrackMaterials(w->materials);
    w->groundPointCount = w->cameraTriangleCount = 0;
    // These views point at paths, and the configurations holding paths are gone, so they must not
    // outlive this call; IsRallycrossConfig relies on the null.
    w->currentPath = w->pathWithNodes = w->statePath = w->routeInfo = nullptr;
    w->startLightObjectCount = 0;
    w->startGrid = nullptr;
    w->markerCount = w->pitBoxCount = w->speedAreaCount = 0;
    std::fill(std::begin(w->markers), std::end(w->markers), nullptr);
    std::fill(std::begin(w->pitBoxes), std::end(w->pitBoxes), nullptr);
    w->startLightDuplicator = -1;
    // The lamp colour words live in the library entries freed above.
    for (StartLightSet& set : w->startLights)
        std::fill(std::begin(set.materials), std::end(set.materials), nullptr);
    w->cameraAreaCount = w->pitGarageCount = 0;
    w->checkpointCount = 0;
    w->centreX = w->centreY = w->extent = 0;
    ClearObjectGrid(w);
    w->grid.entries.clear();
    for (MapSquare& s : w->grid.squares) s = MapSquare{};
}

void ClearWorld(TrackWorld* w) {
    CloseTagged(w->worldStream);
    CloseTagged(w->sideStream);
    ClearWorldData(w);
}

void FreeWorld(TrackWorld* world) {
    if (!world) return;
    ClearWorld(world);
    // CurrentWorld is reset only if it is this record, so freeing another world leaves it in
    // place.
    if (CurrentWorld == world) CurrentWorld = nullptr;
}

void DeleteWorld(TrackWorld* world) {
    FreeWorld(world);
    delete world;
}

int TrackSiteIndex(const char* name) {
    return FindTrackSite(name);
}

int RouteCheckpointCount(const TrackWorld* world) {
    // A layout's own route replaces the world's once layouts define one.
    return world->checkpointCount;
}

int IsRallycrossConfig(const TrackWorld* world) {
    return world->routeInfo && world->routeInfo->roadFraction < 0.7f;
}

// The built-in table wins over the names in the world file. For a known site an out-of-range
// configuration therefore gives an empty string, not the unknown-type text.
const char* TrackConfigName(const TrackWorld* world) {
    int site = TrackSiteIndex(world->longName);
    if (site >= 0) return SiteConfigName(site, world->config);
    if (world->config >= 1 && world->config <= int(world->configs.size()))
        return world->configs[size_t(world->config - 1)].name;
    return UiTexts[TX_3a_unkntype];
}

void LightSchemeName(const TrackWorld* world, char* buffer, int n) {
    memset(buffer, 0, 32);
    if (n < 0 || n >= int(world->schemes.size())) return;
    const LightScheme& l = world->schemes[size_t(n)];
    const char* sky = SkyWord(l.sky);
    const char* time = TimeOfDayWord(l.timeOfDay);
    // The translation itself chooses the word order: "na" puts the time of day before the sky.
    bool nounFirst = strcmp(UiTexts[TX_tx_noun_adj], "na") == 0;
    snprintf(buffer, 32, "%s %s", nounFirst ? time : sky, nounFirst ? sky : time);
}

const LightScheme* CurrentLightScheme(const TrackWorld* world) {
    if (world->schemes.empty()) return nullptr;
    // A scheme number of 5 with three schemes gives index 2. The empty check above is needed
    // because the upper bound would be -1, below the lower.
    return &world->schemes[size_t(std::clamp(world->scheme, 0, int(world->schemes.size()) - 1))];
}
LightScheme* CurrentLightScheme(TrackWorld* world) {
    // The const pointer selects the other overload; passing world directly would call this
    // function again without end.
    const TrackWorld* w = world;
    return const_cast<LightScheme*>(CurrentLightScheme(w));
}

bool ObjectActive(const TrackWorld* world, const TrackObject* object) {
    int c = world->config;
    if (c == 0) return true;
    // Forward configurations use bit c and reversed ones bit c + 16: configuration 3 tests bit 3
    // or bit 19. Configuration 16 reversed would need bit 32, which the range test turns into
    // inactive instead of an undefined shift.
    int bit = c + 16 * (world->reversed ? 1 : 0);
    return bit < 32 && (object->configMask >> bit) & 1;
}
