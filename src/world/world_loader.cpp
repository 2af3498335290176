// Opening a site's world file and loading it in time slices.
//
// World file "data\wld\<long name>.wld": magic "KQWORL", versions 250..251,
// then in loader stage order (little-endian):
//   1 Paths:         12 x i32 ignored, u8 configuration count (below 16),
//                    u8 flags (bit 0: 32-byte names, else 16; other bits
//                    refuse the file), u8 side file (0 none, 1 paths and
//                    object lighting are in "data\wld\<code>.lgh", magic
//                    "KQLGHT"), u8 reserved (0); per configuration: name,
//                    path record (track_path.h; from the side file when it is
//                    open), 2 x u16
//   2 Colours:       i32 colour flags, materials (track_materials.h)
//   3 Duplicators:   2 x f32 fog values, i32 count, duplicator records
//   4 Light schemes: i32 reserved, i32 count, light scheme records, i32
//                    object count
//   5 Objects:       object records (track_object.h), i32 ground point count,
//                    count x (i32 x, i32 y), i32 camera triangle count, count x
//                    (3 x i32 point index, i32 camera object, f32 height
//                    limit), 4 x 4 bytes start-light colours, 2 x i32
//                    reserved, f32 crowd fill
//   6 Lighting info: per light scheme, per object with a model (object order),
//                    its light data (track_object.h; from the side file when
//                    it is open)
// Every count is checked against the data and the world's limits; a file
// that breaks one ends the load with ClearWorld at the next step.
#include "world/track_world.h"

#include "world/track_object.h"
#include "world/wind_lights.h"
#include "world/world_drawing.h"

#include "core/base/frame_timing.h"
#include "core/base/message_colours.h"
#include "core/base/start_mode.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "core/base/ui_text_ids.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Lower bounds on the bytes a record takes in the file. A stage refuses a count larger than the
// bytes left divided by its bound, before it resizes a list or accepts the number: 2800 bytes left
// admit at most 100 duplicators. A damaged count therefore cannot ask for a huge allocation.
constexpr size_t MinObjectBytes = 4;
constexpr size_t MinDuplicatorBytes = 28;
constexpr size_t MinSchemeBytes = 68;

// Ends the load: the next step clears the world. The file is named so that
// people making tracks see which one is damaged.
void Fail(TrackWorld* w) {
    // Only the first failure of a load shows the message; later calls just keep the flag set.
    if (!w->failed) {
        char text[128];
        snprintf(text, sizeof text, "%s : %s", UiTexts[TX_3a_corruptf], w->longName);
        UiMessageError(text);
    }
    w->failed = 1;
}

// Only records where to go on: the new stage runs at the next LoadTrackWorldStep call, so a stage
// function calls this last, once its data is complete.
void Next(TrackWorld* w, UiTextId label, int stage) {
    SetLoaderLabel(w, UiTexts[label]);
    w->stage = stage;
}

// With a side file open, path records come from it while names and the two shorts still come from
// the world file. The two streams advance independently, so each field must be read from its own
// one.
TaggedStream& PathStream(TrackWorld* w) {
    return w->sideStream.HasFile() ? w->sideStream : w->worldStream;
}

// The caller has already limited count. False means a damaged path record or a world file that
// ended early; the list may then be partly filled, and the caller must fail the load.
bool ReadConfigs(TrackWorld* w, int count, bool longNames) {
    TaggedStream& s = w->worldStream;
    w->configs.resize(size_t(count));
    for (int c = 0; c < count; ++c) {
        TrackConfig& config = w->configs[size_t(c)];
        ReadBytes(s, config.name, longNames ? 32 : 16);
        // A 32-byte name may fill its whole field without a terminator, so the byte behind it is
        // always set.
        config.name[32] = 0;
        if (!PathRead(config.path, PathStream(w), w->version)) return false;
        config.values[0] = ReadShort(s) & 0xFFFF;
        config.values[1] = ReadShort(s) & 0xFFFF;
        if (s.overrun) return false;
        // Version 250 can keep the path in a file of its own, numbered from 1: configuration index
        // 0 of site code "ABC" reads "data\pth\ABC1.pth". No result is looked at, so this call
        // does not by itself end the load.
        if (w->version == 250 && config.path.secondNodes.empty()) {
            char name[64];
            snprintf(name, sizeof name, "data\\pth\\%s%d.pth", w->siteCode, c + 1);
            ReadOldPathFile(config.path, name, w->version);
        }
    }
    return true;
}

void StagePaths(TrackWorld* w) {
    TaggedStream& s = w->worldStream;
    // Read only to move the stream past them.
    for (int i = 0; i < 12; ++i) ReadInt(s);
    int count = ReadByte(s), flags = ReadByte(s), side = ReadByte(s), reserved = ReadByte(s);
    if (s.overrun || count >= MaxTrackConfigs || (flags & ~1) || side > 1 || reserved != 0) {
        Fail(w);
        return;
    }
    if (side == 1) {
        char name[64];
        snprintf(name, sizeof name, "data\\wld\\%s.lgh", w->siteCode);
        int version = 0;
        OpenTaggedFile(w->sideStream, nullptr, name, "KQLGHT", version, WorldFileVersion, false);
        if (!w->sideStream.HasFile()) {
            // The flag is set directly instead of through Fail, so that the user sees the missing
            // file message and not the one for a damaged file. The next step still clears the
            // world.
            w->failed = 1;
            CloseTagged(w->worldStream);
            UiMessageError("WLD : MISSING FILE");
            return;
        }
    }
    if (!ReadConfigs(w, count, flags & 1)) {
        Fail(w);
        return;
    }
    // Configurations are numbered from 1, and 0 means there are none. With 3 in the file, a
    // request for 5 gives 3 and a request for 0 gives 1. The inner max keeps the upper bound from
    // dropping below the lower one, which std::clamp does not allow.
    int wanted = w->config;
    w->config = std::clamp(wanted, 1, std::max(count, 1));
    if (count == 0) w->config = 0;
    // The wish is set aside and the flag cleared because the path has just been read and is not
    // reversed yet. A path without PathReversible is loaded forward even when reverse was asked
    // for.
    int wantReversed = w->reversed;
    w->reversed = 0;
    if (w->config > 0) {
        TrackPath& path = w->configs[size_t(w->config - 1)].path;
        if (wantReversed && (path.flags & PathReversible)) ReverseTrackConfig(w);
        // Both bit 0 and bit 2 are needed: flags 5 or 7 pass, 1 or 4 alone do not. This comes
        // after the reversal, so the state is read for the direction in use. statePath points into
        // the configs vector and would dangle if that were resized.
        if (!path.nodes.empty() && (path.flags & 5) == 5) {
            w->statePath = &path;
            ReadTrackState(w);
        }
    }
    Next(w, TX_3a_prgcolrs, 2);
}

void StageColours(TrackWorld* w) {
    TaggedStream& s = w->worldStream;
    w->colourFlags = ReadInt(s);
    // A file without bit 3 gets it set here, and coloursForced remembers that it was missing.
    // InitWorldColours hands that on to InitMaterialColours, both in stage 8 and at each change of
    // configuration.
    if (!(w->colourFlags & 8)) {
        w->coloursForced = 1;
        w->colourFlags |= 8;
    }
    if (s.overrun || !ReadTrackMaterials(w->materials, s, w->version)) {
        Fail(w);
        return;
    }
    Next(w, TX_3a_prgdupli, 3);
}

void StageDuplicators(TrackWorld* w) {
    TaggedStream& s = w->worldStream;
    float a = ReadFloat(s), b = ReadFloat(s);
    // The ratio b / a is rounded to whole percent and limited: a = 200, b = 150 gives 0.75, a =
    // 400, b = 100 gives 25 percent and is raised to 0.5, and 99 percent becomes 1. When b is 0,
    // fogRatio keeps the 0 from BeginWorldLoad, which leaves the light schemes their own ratios.
    if (b != 0) {
        double p = std::round(double(b) * 100 / a);
        if (!(p > 50))
            p = 50; // not a number counts as the least fog
        else if (p > 98)
            p = 100;
        w->fogRatio = float(p * 0.01);
    }
    int32_t count = ReadInt(s);
    if (s.overrun || count < 0 || size_t(count) > TaggedRemaining(s) / MinDuplicatorBytes) {
        Fail(w);
        return;
    }
    w->duplicators.resize(size_t(count));
    for (Duplicator& d : w->duplicators) {
        if (!ReadDuplicator(d, s, w->version)) {
            Fail(w);
            return;
        }
    }
    Next(w, TX_3a_prglgtsc, 4);
}

void StageLightSchemes(TrackWorld* w) {
    TaggedStream& s = w->worldStream;
    ReadInt(s);
    int32_t count = ReadInt(s);
    if (s.overrun || count < 0 || size_t(count) > TaggedRemaining(s) / MinSchemeBytes) {
        Fail(w);
        return;
    }
    w->schemes.resize(size_t(count));
    // Stays -1 when the site code is not in the table; old schemes then keep the fixed defaults
    // below.
    int site = -1;
    for (int i = 0; i < TrackSiteCount; ++i)
        if (strcmp(TrackSites[i].code, w->siteCode) == 0) site = i;
    for (size_t i = 0; i < w->schemes.size(); ++i) {
        LightScheme& l = w->schemes[i];
        if (!ReadLightScheme(l, s)) {
            Fail(w);
            return;
        }
        // Old records of version 250 get time of day 3 and sky 0, and the first four schemes of a
        // known site then take both from the site table. Clearing oldLayout marks the record as
        // converted.
        if (w->version == 250 && l.oldLayout) {
            l.oldLayout = 0;
            l.timeOfDay = 3;
            l.sky = 0;
            l.spare = 0;
            if (site >= 0 && i < 4) {
                l.timeOfDay = TrackSites[site].timeOfDay[i];
                l.sky = TrackSites[site].sky[i];
            }
        }
        // Sky 2 fixes the sun at an elevation of a quarter turn (pi / 2 radians). This has to
        // follow the conversion above, since the site table may be what supplied the 2.
        if (l.sky == 2) {
            l.sunHeading = 0;
            l.sunElevation = 1.5707964f;
        }
        // A ratio given for the whole file replaces the one of each scheme.
        if (w->fogRatio != 0) l.fogRatio = w->fogRatio;
    }
    // The max is applied last, so a file without schemes gives 0 and not -1. With 3 schemes, a
    // request for 7 selects 2. Scheme 0 therefore does not prove that the list has an entry.
    w->scheme = std::max(0, std::min(w->requestedScheme, count - 1));
    int32_t objects = ReadInt(s);
    // StageObjects appends to the object array without a bounds check of its own and relies on the
    // limit tested here.
    if (s.overrun || objects < 0 || objects > MaxWorldObjects ||
        size_t(objects) > TaggedRemaining(s) / MinObjectBytes) {
        Fail(w);
        return;
    }
    w->position = objects; // objects still to read
    Next(w, TX_3a_prgrdobs, 5);
}

// Runs after the last object has been read, because camera triangles are checked against
// objectCount. The points come before the triangles for the same reason: each corner must be an
// index below the point count. On false, the world may be partly filled and the caller must fail
// the load.
bool ReadGroundData(TrackWorld* w) {
    TaggedStream& s = w->worldStream;
    int32_t points = ReadInt(s);
    if (s.overrun || points < 0 || points > MaxGroundPoints) return false;
    w->groundPointCount = points;
    for (int i = 0; i < points; ++i) {
        w->groundPoints[i][0] = ReadInt(s);
        w->groundPoints[i][1] = ReadInt(s);
    }
    int32_t triangles = ReadInt(s);
    if (s.overrun || triangles < 0 || triangles > MaxCameraTriangles) return false;
    w->cameraTriangleCount = triangles;
    for (int i = 0; i < triangles; ++i) {
        CameraTriangle& t = w->cameraTriangles[i];
        for (int32_t& p : t.points) {
            p = ReadInt(s);
            if (p < 0 || p >= points) return false;
        }
        t.cameraObject = ReadInt(s);
        t.heightLimit = ReadFloat(s);
        // -1 is the one value accepted outside the range of object indices.
        if (t.cameraObject < -1 || t.cameraObject >= w->objectCount) return false;
    }
    for (StartLightSet& set : w->startLights) {
        // Four bytes are stored in the file, but the last is not used: it is overwritten with 1,
        // whatever was read.
        ReadBytes(s, set.onColour, 4);
        set.onColour[3] = 1;
    }
    ReadInt(s);
    ReadInt(s);
    w->crowdFill = ReadFloat(s);
    return !s.overrun;
}

void StageObjects(TrackWorld* w) {
    TaggedStream& s = w->worldStream;
    ObjectReadContext context{w->version, int(w->duplicators.size()), w->siteCode};
    // Time-sliced: position counts down over several calls. The budget is tested after each
    // object, so each call reads at least one and the load moves on even when the budget is
    // already spent.
    while (w->position > 0) {
        TrackObject* o = ReadTrackObject(s, context);
        if (!o) {
            Fail(w);
            return;
        }
        w->objects[w->objectCount++] = o;
        --w->position;
        if (WorkBudget.Spent()) break;
    }
    // The stage number is unchanged, so the next call carries on with the next object. If the
    // budget ran out just on the last object, position is 0 and the ground data is still read in
    // this call.
    if (w->position > 0) return;
    if (!ReadGroundData(w)) {
        Fail(w);
        return;
    }
    Next(w, TX_3a_prglgtin, 6);
}

// The two strips of every curved surface become references; a surface that
// names something else, or points its strips do not have, damages the file.
bool ResolveSurfaces(TrackWorld* w) {
    for (int i = 0; i < w->objectCount; ++i) {
        if (w->objects[i]->TypeCode() != ObjectCurvedSurface) continue;
        auto* c = static_cast<CurvedSurfaceObject*>(w->objects[i]);
        // Needs the complete object array, since a surface may name a strip stored after it.
        if (c->stripA >= w->objectCount || c->stripB >= w->objectCount) return false;
        TrackObject* a = w->objects[c->stripA];
        TrackObject* b = w->objects[c->stripB];
        if (a->TypeCode() != ObjectPointStrip || b->TypeCode() != ObjectPointStrip) return false;
        c->stripObjectA = static_cast<PointStripObject*>(a);
        c->stripObjectB = static_cast<PointStripObject*>(b);
        // Checked once for every curve: a strip of 10 points allows indices 0 to 9.
        for (const SurfaceCurve& k : c->curves)
            if (k.pointA >= c->stripObjectA->points.size() ||
                k.pointB >= c->stripObjectB->points.size())
                return false;
    }
    return true;
}

void StageLighting(TrackWorld* w) {
    size_t schemes = w->schemes.size();
    // Each object with a model gets one entry per scheme first, so that indexing lightData by
    // scheme below stays in range.
    for (int i = 0; i < w->objectCount; ++i)
        if (w->objects[i]->HasModel())
            static_cast<ModelTrackObject*>(w->objects[i])->lightData.assign(schemes, {});
    TaggedStream& s = w->sideStream.HasFile() ? w->sideStream : w->worldStream;
    // Schemes outside, objects inside: the records carry no index here, so this order must match
    // the one in WriteWorldFile, or light data would land on the wrong objects.
    for (size_t scheme = 0; scheme < schemes; ++scheme) {
        for (int i = 0; i < w->objectCount; ++i) {
            if (!w->objects[i]->HasModel()) continue;
            auto* m = static_cast<ModelTrackObject*>(w->objects[i]);
            if (!ReadObjectLightData(m->lightData[scheme], s)) {
                Fail(w);
                return;
            }
        }
    }
    CloseTagged(w->worldStream);
    CloseTagged(w->sideStream);
    if (!ResolveSurfaces(w)) {
        Fail(w);
        return;
    }
    w->position = 0;
    Next(w, TX_3a_prgbmptx, 7);
}

// The start light sets drop their material pointers before the colours are set up. Both users,
// stage 8 and SelectTrackConfig, call PrepareStartObjects later.
void InitWorldColours(TrackWorld* w) {
    for (StartLightSet& set : w->startLights)
        std::fill(std::begin(set.materials), std::end(set.materials), nullptr);
    InitMaterialColours(w->materials, w->coloursForced);
}

// The result is the highest checkpoint number among the curved surfaces of the current
// configuration, not how many there are: surfaces numbered 1, 2 and 4 give 4.
void CountCheckpoints(TrackWorld* w) {
    w->checkpointCount = 0;
    for (int i = 0; i < w->objectCount; ++i) {
        TrackObject* o = w->objects[i];
        if (o->TypeCode() != ObjectCurvedSurface) continue;
        int c = w->config;
        // Configuration 2 needs bit 2 of the mask (value 4). The range is tested first because
        // shifting by a negative count is undefined.
        if (c < 0 || c > 15 || !((o->configMask >> c) & 1)) continue;
        w->checkpointCount =
            std::max(w->checkpointCount, int(static_cast<CurvedSurfaceObject*>(o)->checkpoint));
    }
}

void StageTextures(TrackWorld* w) {
    std::vector<TrackMaterial>& list = w->materials.list;
    // Here position counts up as an index into the material list. At least one texture is loaded
    // per call; with 12 of 40 done, the label shows 30%. An empty list passes straight to the next
    // stage.
    while (w->position < int(list.size())) {
        LoadMaterialTexture(list[size_t(w->position++)]);
        if (WorkBudget.Spent()) break;
    }
    if (w->position < int(list.size())) {
        int percent = int(std::lround(w->position * 100.0 / double(list.size())));
        SetLoaderPercent(w, UiTexts[TX_3a_prgldtex], percent);
        return;
    }
    w->position = 0;
    Next(w, TX_3a_prgpthad, 15);
}

// Returns 1 when the load is over.
int StagePathAdjustment(TrackWorld* w) {
    if (w->currentPath) PathFindCheckpoints(w, *w->currentPath);
    // RebuildWorldMeshes moves the loader to stage 16, so 0 tells the caller to keep stepping.
    // Without meshes, the load ends here.
    if (w->buildMeshes) {
        MarkObjectMaterials(w);
        RebuildWorldMeshes(w, w->rebuildLightMap);
        return 0;
    }
    Next(w, TX_3a_fnshload, 0);
    return 1;
}

} // namespace

void SetLoaderLabel(TrackWorld* world, const char* text) {
    BoundedCopy(world->label, text, sizeof world->label);
}

void SetLoaderPercent(TrackWorld* world, const char* text, int percent) {
    snprintf(world->label, sizeof world->label, "%s %d%%", text, percent);
}

// The caller must already have opened worldStream and set version, since stage 1 reads from them.
// Configuration and scheme are only stored as wishes; StagePaths and StageLightSchemes limit them
// once the counts are known. CurrentWorld is set before any stage has run, so its users can meet a
// world that is still loading.
void BeginWorldLoad(TrackWorld* w, int buildMeshes, int rebuildLightMap, int config, int reversed,
                    int scheme) {
    // Meshes are generated only where the world is drawn.
    w->buildMeshes = buildMeshes && StartMode.graphics && WorldDrawing.canBuildMeshes &&
                             WorldDrawing.canBuildMeshes()
                         ? 1
                         : 0;
    w->rebuildLightMap = rebuildLightMap;
    w->reversed = reversed;
    w->config = config;
    w->requestedScheme = scheme;
    w->failed = 0;
    w->coloursForced = 0;
    w->fogRatio = 0;
    w->position = 0;
    ClearWorldData(w);
    CurrentWorld = w;
    Next(w, TX_3a_prgpaths, 1);
}

// Returns 1 once the load has begun, not when it is complete; LoadTrackWorldStep does the rest.
// Each refusal shows its message and returns 0 before BeginWorldLoad, so it does not clear world
// data loaded earlier.
int OpenTrackWorld(TrackWorld* w, const char* longName, const char* siteCode, int buildMeshes,
                   int rebuildLightMap, int config, int reversed, int scheme) {
    BoundedCopy(w->siteCode, siteCode, sizeof w->siteCode);
    BoundedCopy(w->longName, longName, sizeof w->longName);
    if (FindTrackSite(w->longName) < 0) {
        UiMessage(UiTexts[TX_3a_trckunkn], ColourError);
        return 0;
    }
    char name[64];
    snprintf(name, sizeof name, "data\\wld\\%s.wld", w->longName);
    // Streams may still be open from a load that was broken off. A leftover side file would make
    // PathStream and StageLighting read from it although the new world has none.
    CloseTagged(w->worldStream);
    CloseTagged(w->sideStream);
    int version = 0;
    OpenTaggedFile(w->worldStream, nullptr, name, "KQWORL", version, WorldFileVersion, false);
    if (!w->worldStream.HasFile()) {
        UiMessage(UiTexts[TX_3a_trcknofn], ColourError);
        return 0;
    }
    if (version < OldestWorldFileVersion) {
        CloseTagged(w->worldStream);
        UiMessage(UiTexts[TX_3a_trckobso], ColourError);
        return 0;
    }
    w->version = version;
    BeginWorldLoad(w, buildMeshes, rebuildLightMap, config, reversed, scheme);
    return 1;
}

// To be called until it returns 1, which means the load is over, whether it succeeded or failed. A
// stage that fails still returns 0; the flag is seen at the start of the next call, and the world
// is cleared there.
int LoadTrackWorldStep(TrackWorld* w) {
    if (w->failed) {
        ClearWorld(w);
        return 1;
    }
    switch (w->stage) {
    case 1:
        StagePaths(w);
        return 0;
    case 2:
        StageColours(w);
        return 0;
    case 3:
        StageDuplicators(w);
        return 0;
    case 4:
        StageLightSchemes(w);
        return 0;
    case 5:
        StageObjects(w);
        return 0;
    case 6:
        StageLighting(w);
        return 0;
    case 7:
        BuildBumpTexture(w);
        Next(w, TX_3a_prginicl, 8);
        return 0;
    case 8:
        InitWorldColours(w);
        Next(w, TX_3a_prgchpts, 9);
        return 0;
    case 9:
        CountCheckpoints(w);
        Next(w, TX_3a_prgextra, 10);
        return 0;
    // Bounds come before the start objects and the map squares; SelectTrackConfig keeps the same
    // order.
    case 10:
        for (int i = 0; i < w->objectCount; ++i) w->objects[i]->ComputeBounds(w);
        Next(w, TX_3a_prgstobs, 11);
        return 0;
    case 11:
        PrepareStartObjects(w);
        Next(w, TX_3a_prgmapsq, 12);
        return 0;
    case 12:
        BuildStaticSquares(w);
        BuildObjectGrid(w);
        Next(w, TX_3a_prgpthin, 13);
        return 0;
    case 13:
        ResetWind(w, nullptr);
        SetLoaderPercent(w, UiTexts[TX_3a_prgldtex], 0);
        w->position = 0;
        // Set by hand because Next would replace the percentage label with a plain one.
        w->stage = 14;
        return 0;
    case 14:
        StageTextures(w);
        return 0;
    case 15:
        return StagePathAdjustment(w);
    case 16:
        // A false result means there is more to generate: the stage stays at 16 and the hook is
        // called again at the next step. Without a hook, the load ends at once.
        if (WorldDrawing.generateMeshes && !WorldDrawing.generateMeshes(w)) return 0;
        w->stage = 0;
        return 1;
    default: // 0 and anything else
        Next(w, TX_3a_fnshload, 0);
        return 1;
    }
}

void SelectTrackConfig(TrackWorld* w, int n, int reversed) {
    int count = int(w->configs.size());
    // The upper limit is applied last, so a world without configurations gives 0, the value
    // StagePaths uses for none.
    n = std::min(std::max(n, 1), count);
    reversed = reversed ? 1 : 0;
    if (n == w->config && reversed == w->reversed) return;
    // Turns the old configuration forward again. This must come before w->config changes, because
    // ReverseTrackConfig is given only the world and no configuration number.
    if (w->reversed) ReverseTrackConfig(w);
    // The lamps go dark before the sets let go of them: a lamp left lit would
    // be taken for its own off colour when the sets are found again.
    StartLightsOff(w);
    InitWorldColours(w);
    w->config = n;
    if (n > 0 && reversed && (w->configs[size_t(n - 1)].path.flags & PathReversible))
        ReverseTrackConfig(w);
    CountCheckpoints(w);
    for (int i = 0; i < w->objectCount; ++i)
        if (!w->objects[i]->HasModel()) w->objects[i]->ComputeBounds(w);
    PrepareStartObjects(w);
    BuildStaticSquares(w);
    BuildObjectGrid(w);
    if (w->currentPath) {
        ReadTrackState(w);
        PathFindCheckpoints(w, *w->currentPath);
    }
}

void SelectLightScheme(TrackWorld* w, int n) {
    int count = int(w->schemes.size());
    // Limited as in StageLightSchemes: 0 when there are no schemes. The drawing hook runs only on
    // a real change.
    n = std::max(0, std::min(n, count - 1));
    if (n == w->scheme) return;
    w->scheme = n;
    if (StartMode.graphics && WorldDrawing.lightSchemeChanged) WorldDrawing.lightSchemeChanged(w);
}
