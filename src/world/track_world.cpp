// The track world record: creation, release and the small queries on it.
#include "world/track_world.h"

#include "world/track_object.h"
#include "world/wind_lights.h"

#include "render/object3d.h"

#include "core/base/text.h"
#include "core/base/ui_text.h"
#include "core/base/ui_text_ids.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

int WorldLoadBudgetMs = 50;

TrackWorld* NewWorld() {
    TrackWorld* w = new TrackWorld();
    w->startLightState = 4;
    w->gravity = -9.81f;
    w->config = 1;
    w->crowdFill = 0.5f;
    for (int i = 0; i < 4; ++i) {
        uint8_t* on = w->startLights[i].onColour;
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
    w->stage = 0;
    w->configs.clear();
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
    w->currentPath = w->pathWithNodes = w->statePath = w->routeInfo = nullptr;
    w->startLightObjectCount = 0;
    w->startGrid = nullptr;
    w->markerCount = w->pitBoxCount = w->speedAreaCount = 0;
    std::fill(std::begin(w->markers), std::end(w->markers), nullptr);
    std::fill(std::begin(w->pitBoxes), std::end(w->pitBoxes), nullptr);
    w->startLightDuplicator = -1;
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
    bool nounFirst = strcmp(UiTexts[TX_tx_noun_adj], "na") == 0;
    snprintf(buffer, 32, "%s %s", nounFirst ? time : sky, nounFirst ? sky : time);
}

bool ObjectActive(const TrackWorld* world, const TrackObject* object) {
    int c = world->config;
    if (c == 0) return true;
    int bit = c + 16 * (world->reversed ? 1 : 0);
    return bit < 32 && (object->configMask >> bit) & 1;
}

namespace {

void SetPathViews(TrackWorld* w) {
    w->currentPath = w->pathWithNodes = w->statePath = w->routeInfo = nullptr;
    if (w->config < 1 || w->config > int(w->configs.size())) return;
    TrackPath& path = w->configs[size_t(w->config - 1)].path;
    w->currentPath = &path;
    if (path.nodes.empty()) return;
    w->pathWithNodes = &path;
    if (path.flags & PathRouteInfo) {
        w->routeInfo = &path;
        if (path.flags & PathClosed) w->statePath = &path;
    }
}

// The first start-light object's duplicator gives the colour words of the
// four sets: the parts named "l_red1", "l_red2", "l_red3" and "l_green".
void TakeStartLightDuplicator(TrackWorld* w, int index) {
    w->startLightDuplicator = index;
    Duplicator& d = w->duplicators[size_t(index)];
    if (d.kind != 0 || !d.object) return;
    static const char* const names[4] = {"l_red1", "l_red2", "l_red3", "l_green"};
    for (Object3DPart& part : d.object->partTable.parts) {
        for (int set = 0; set < 4; ++set) {
            if (strcasecmp(part.name, names[set]) != 0) continue;
            StartLightSet& s = w->startLights[set];
            int n = 0;
            while (n < 4 && s.materials[n]) ++n;
            if (n == 4) break; // a set drives at most four parts
            if (n == 0) {
                // A bright lamp colour is dimmed for its off state.
                if (set == 3 && part.green > 96) part.red = 20, part.green = 50, part.blue = 20;
                if (set == 0 && part.red > 96) part.red = 50, part.green = 20, part.blue = 20;
                memcpy(s.offColour, &part.red, 4);
            }
            s.materials[n] = &part.red;
        }
    }
}

void AddStartLight(TrackWorld* w, PlacedObject* p) {
    if (p->duplicator < 0 || p->duplicator >= int(w->duplicators.size())) return;
    if (w->startLightDuplicator == -2) return;
    if ((w->startLightDuplicator >= 0 && w->startLightDuplicator != p->duplicator) ||
        w->startLightObjectCount >= 16) {
        w->startLightDuplicator = -2;
        return;
    }
    if (w->startLightDuplicator == -1) TakeStartLightDuplicator(w, p->duplicator);
    w->startLightObjects[w->startLightObjectCount++] = p;
}

void AddStartMarker(TrackWorld* w, PlacedObject* p) {
    if (p->flagWord & PlacedStartLight) {
        AddStartLight(w, p);
        return;
    }
    if (!(p->flagWord & PlacedMarker) || p->markerNumber < 1 || p->markerNumber > 32) return;
    int slot = p->markerNumber - 1;
    if (p->flagWord & PlacedPitBox) {
        if (w->pitBoxes[slot]) return;
        w->pitBoxes[slot] = p;
        ++w->pitBoxCount;
        if (strcmp(w->siteCode, "IJ") == 0) p->flagWord |= PlacedOwnHeading;
    } else if (!w->markers[slot]) {
        w->markers[slot] = p;
        ++w->markerCount;
    }
}

void AddSpeedArea(TrackWorld* w, AreaObject* a) {
    if (a->speedLimit == 0 || w->speedAreaCount >= 8) return;
    int at = 0;
    while (at<w->speedAreaCount&& static_cast<AreaObject*>(w->speedAreas[at])->halfLength> a
               ->halfLength)
        ++at;
    std::copy_backward(w->speedAreas + at, w->speedAreas + w->speedAreaCount,
                       w->speedAreas + w->speedAreaCount + 1);
    w->speedAreas[at] = a;
    ++w->speedAreaCount;
}

} // namespace

void PrepareStartObjects(TrackWorld* w) {
    SetPathViews(w);
    w->startLightDuplicator = -1;
    w->startLightObjectCount = 0;
    w->speedAreaCount = 0;
    w->startGrid = nullptr;
    w->markerCount = w->pitBoxCount = 0;
    std::fill(std::begin(w->markers), std::end(w->markers), nullptr);
    std::fill(std::begin(w->pitBoxes), std::end(w->pitBoxes), nullptr);
    int64_t box[4] = {0, 0, 0, 0};
    for (int i = 0; i < w->objectCount; ++i) {
        TrackObject* o = w->objects[i];
        if (o->ExtendsExtent()) {
            box[0] = std::min<int64_t>(box[0], o->rect[0]);
            box[1] = std::max<int64_t>(box[1], o->rect[1]);
            box[2] = std::min<int64_t>(box[2], o->rect[2]);
            box[3] = std::max<int64_t>(box[3], o->rect[3]);
        }
        if (w->config == 0 || !ObjectActive(w, o)) continue;
        switch (o->TypeCode()) {
        case ObjectPlaced:
            AddStartMarker(w, static_cast<PlacedObject*>(o));
            break;
        case ObjectArea:
            if (w->currentPath && !w->currentPath->nodes.empty())
                AddSpeedArea(w, static_cast<AreaObject*>(o));
            break;
        case ObjectStartGrid:
            if (!w->startGrid) w->startGrid = o;
            break;
        default:
            break;
        }
    }
    float h = 0;
    if (w->startGrid) {
        h = static_cast<StartGridObject*>(w->startGrid)->heading;
    } else if (w->markers[0]) {
        h = static_cast<PlacedObject*>(w->markers[0])->heading;
    }
    float c = std::cos(h), s = std::sin(h);
    float m[3][3] = {{c, -s, 0}, {s, c, 0}, {0, 0, 1}};
    memcpy(w->startOrientation, m, sizeof m);
    w->centreX = int32_t((box[0] + box[1]) / 2);
    w->centreY = int32_t((box[2] + box[3]) / 2);
    int64_t extent = 0;
    for (int64_t b : box) extent = std::max(extent, b < 0 ? -b : b);
    w->extent = int32_t(std::min<int64_t>(extent, INT32_MAX));
    ComputeGridGeometry(w, box);
    for (int i = 1; i <= 2; ++i) {
        memcpy(w->startLights[i].offColour, w->startLights[0].offColour, 4);
        memcpy(w->startLights[i].onColour, w->startLights[0].onColour, 4);
    }
    ApplyStartLights(w);
}

int StartPositionCount(const TrackWorld* world) {
    if (world->startGrid) {
        auto* g = static_cast<const StartGridObject*>(world->startGrid);
        return std::min(g->columns * g->rows, 32);
    }
    return std::clamp(world->markerCount, 1, 32);
}
