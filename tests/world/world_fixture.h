#pragma once
// Small worlds for the track world tests, and the message lines they cause.

#include "core/base/tagged_stream.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "platform/files.h"
#include "world/track_object.h"
#include "world/track_world.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Message lines added while it lives (plain and error lines alike).
class MessageCapture {
public:
    MessageCapture() {
        lines().clear();
        saved_ = Ui;
        Ui.message = [](const char* text, int) { lines().push_back(text); };
        Ui.messageError = [](const char* text) { lines().push_back(text); };
    }
    ~MessageCapture() { Ui = saved_; }
    static std::vector<std::string>& lines() {
        static std::vector<std::string> l;
        return l;
    }

private:
    UiHooks saved_;
};

// The data folders a world load reads and writes ("data\wld" and
// "data\knw"), made in the current folder (a test's temporary one).
inline bool MakeWorldDataFolders() {
    return platform::MakeDirectory("data") && platform::MakeDirectory("data/wld") &&
           platform::MakeDirectory("data/knw");
}

inline PathNode TestNode(double x, double y) {
    PathNode n;
    n.position = {int32_t(x * 65536), int32_t(y * 65536), 0};
    n.direction[1] = 1;
    n.drivableLeft = -8;
    n.drivableRight = 8;
    n.roadLeft = -5;
    n.roadRight = 5;
    return n;
}

// One object of every type code with values that differ from the defaults;
// the strips and the surface join strip 0 to strip 1.
inline std::vector<TrackObject*> OneOfEachType() {
    std::vector<TrackObject*> objects;
    for (int s = 0; s < 2; ++s) {
        auto* strip = new PointStripObject(0, s * 20 * 65536);
        strip->flags = 2 | 8;
        strip->extraFloat = 0.25f;
        strip->heading = 0.5f;
        strip->material = 1;
        for (int i = 0; i < 3; ++i) {
            StripPoint p;
            p.offset = (i - 1) * 5 * 65536;
            p.height = i * 1000;
            p.tag = uint8_t(i);
            strip->points.push_back(p);
        }
        strip->triangles = {0, 1, 2, 64};
        objects.push_back(strip);
    }
    auto* surface = new CurvedSurfaceObject();
    surface->stripA = 0;
    surface->stripB = 1;
    surface->checkpoint = 2;
    surface->checkpointMask = 0x20002;
    surface->configMask = 0x00030003;
    for (int i = 0; i < 3; ++i) {
        SurfaceCurve c;
        c.pointA = c.pointB = uint8_t(i);
        c.slopeA = 0.1f * i;
        surface->curves.push_back(c);
    }
    surface->edges = {{1, 1, 0, 7, 0, 1}, {0, 0, 1, 0, 1, 1}};
    surface->edges[1].first = 1;
    surface->edges[1].second = 2;
    surface->edges.push_back({2, 1, 0, 0, 2, 2}); // equal curve bytes: two ints follow
    objects.push_back(surface);
    auto* placed = new PlacedObject(65536, 2 * 65536);
    placed->heading = 1.5f;
    placed->flagWord = 8 | PlacedMarker;
    placed->markerNumber = 1;
    placed->obstacleRadius = 40;
    objects.push_back(placed);
    auto* rotor = new WindRotorObject(3 * 65536, 0);
    rotor->height = 12;
    rotor->rotorValue = 3;
    objects.push_back(rotor);
    auto* person = new PersonObject(4 * 65536, 0);
    person->personFlags = 5;
    person->heading = 2;
    objects.push_back(person);
    auto* area = new AreaObject(5 * 65536, 0);
    area->areaFlags = 1;
    area->speedLimit = 60;
    area->cameraPoint = {1, 2, 3};
    area->cameraValue = 0.5f;
    objects.push_back(area);
    auto* camera = new CameraObject(6 * 65536, 0);
    camera->cameraFlags = 4;
    camera->zoom = 2;
    camera->farDistance = 150;
    objects.push_back(camera);
    auto* tree = new TreeObject(7 * 65536, 0);
    tree->seed = 99;
    tree->leafColour[1] = 200;
    objects.push_back(tree);
    auto* crowd = new CrowdObject(8 * 65536, 0);
    crowd->poseBit = 3;
    crowd->length = 12;
    objects.push_back(crowd);
    auto* flag = new FlagObject(9 * 65536, 0);
    flag->width = 3;
    flag->material = 2;
    objects.push_back(flag);
    auto* grid = new StartGridObject(10 * 65536, 0);
    grid->gridFlags = 2;
    grid->columns = 3;
    grid->rows = 4;
    grid->bendX = 65536;
    grid->bendHeading = 0.3f;
    objects.push_back(grid);
    return objects;
}

// A small world of one closed configuration, three materials, two light
// schemes and one object of each type.
inline void BuildSmallWorld(TrackWorld* w) {
    BoundedCopy(w->longName, "Dunmere", sizeof w->longName);
    BoundedCopy(w->siteCode, "UO", sizeof w->siteCode);
    w->colourFlags = 8;
    w->materials.list.resize(3);
    for (size_t i = 0; i < 3; ++i) {
        TrackMaterial& m = w->materials.list[i];
        snprintf(m.name, sizeof m.name, "m%zu", i);
        m.rowCount = 1;
        m.entries = {0x00FF0000u};
        m.columnEnds = {65536};
        m.cells = {0};
    }
    w->schemes.resize(2);
    w->schemes[1].timeOfDay = 5;
    w->schemes[1].sky = 1;
    w->configs.resize(1);
    TrackPath& p = w->configs[0].path;
    p.flags = PathClosed | PathRouteInfo | PathReversible;
    for (int i = 0; i < 4; ++i) p.nodes.push_back(TestNode(0, i * 10));
    p.lists[0].entries = {{3, 0x0F, 0}};
    for (TrackObject* o : OneOfEachType()) w->objects[w->objectCount++] = o;
    for (int i = 0; i < w->objectCount; ++i)
        if (w->objects[i]->HasModel())
            static_cast<ModelTrackObject*>(w->objects[i])->lightData.assign(2, {});
}

// Steps a started load to its end; the labels seen before each step.
inline std::vector<std::string> RunLoad(TrackWorld* w, int maxSteps = 100000) {
    std::vector<std::string> labels;
    for (int i = 0; i < maxSteps; ++i) {
        labels.push_back(w->label);
        if (LoadTrackWorldStep(w)) break;
    }
    labels.push_back(w->label);
    return labels;
}

// The bytes a writer puts into a stream (no header).
template <class F> std::vector<uint8_t> WriteToMemory(F write) {
    char* buffer = nullptr;
    size_t size = 0;
    TaggedStream s;
    s.file = open_memstream(&buffer, &size);
    write(s);
    CloseTagged(s);
    std::vector<uint8_t> out(buffer, buffer + size);
    free(buffer);
    return out;
}
