// Prints what a world file holds, for people making tracks:
//   tvn_worldprint <world file> [site code]
// The file is read by the program's own loader; the site code (default: that
// of the site named like the file, else "UO") names the lighting side file
// "data\wld\<code>.lgh" when the world keeps its paths there.
#include "core/base/fixed_math.h"
#include "core/base/tagged_stream.h"
#include "core/base/text.h"
#include "core/base/ui_text.h"
#include "world/track_object.h"
#include "world/track_world.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Maps an object's type code to the label shown in its listing row. A code without a case gives
// "?", so an unfamiliar object still gets a row. The longest label, "curved surface", is 14
// characters and exactly fills the %-14s column in PrintObject; a longer one would push the later
// columns out of line.
const char* TypeName(int type) {
    switch (type) {
    case ObjectPlaced:
        return "placed";
    case ObjectWindRotor:
        return "wind rotor";
    case ObjectPerson:
        return "person";
    case ObjectArea:
        return "area";
    case ObjectPointStrip:
        return "point strip";
    case ObjectCurvedSurface:
        return "curved surface";
    case ObjectCamera:
        return "camera";
    case ObjectTree:
        return "tree";
    case ObjectCrowd:
        return "crowd";
    case ObjectFlag:
        return "flag";
    case ObjectStartGrid:
        return "start grid";
    default:
        return "?";
    }
}

// Builds one output row in pieces: the shared columns, then a tail chosen by type, then the
// newline after the switch. A new case must therefore not print its own newline. Each static_cast
// relies on TypeCode() matching the object's real class, so a case must cast to the class that
// reports that code.
void PrintObject(int index, const TrackObject* o) {
    printf("  %5d %-14s at %9.2f %9.2f  mask %08x", index, TypeName(o->TypeCode()),
           FixedToDouble(o->x), FixedToDouble(o->y), o->configMask);
    switch (o->TypeCode()) {
    case ObjectPlaced: {
        auto* p = static_cast<const PlacedObject*>(o);
        printf("  duplicator %d flags %#x marker %d", p->duplicator, p->flagWord, p->markerNumber);
        break;
    }
    case ObjectArea: {
        auto* a = static_cast<const AreaObject*>(o);
        // The object stores half extents, so they are doubled for display: a halfWidth of 5 prints
        // as 10.0 m.
        printf("  speed limit %d km/h  %.1f x %.1f m", a->speedLimit, 2 * a->halfWidth,
               2 * a->halfLength);
        break;
    }
    case ObjectPointStrip: {
        auto* s = static_cast<const PointStripObject*>(o);
        // The triangle list holds four entries per triangle, so 12 entries print as 3 triangles.
        printf("  %zu points  %zu triangles", s->points.size(), s->triangles.size() / 4);
        break;
    }
    case ObjectCurvedSurface: {
        auto* c = static_cast<const CurvedSurfaceObject*>(o);
        printf("  strips %d-%d  %zu curves  %zu edges", c->stripA, c->stripB, c->curves.size(),
               c->edges.size());
        // Zero means the surface has no checkpoint, and nothing is added to the row.
        if (c->checkpoint) printf("  checkpoint %d", c->checkpoint);
        break;
    }
    case ObjectStartGrid: {
        auto* g = static_cast<const StartGridObject*>(o);
        printf("  %d x %d positions", g->columns, g->rows);
        break;
    }
    default:
        break;
    }
    printf("\n");
}

void PrintWorld(const TrackWorld* w) {
    printf("world file version %d, %zu configurations\n", w->version, w->configs.size());
    for (size_t c = 0; c < w->configs.size(); ++c) {
        const TrackPath& p = w->configs[c].path;
        // Configurations are numbered from 1 here, while light schemes and objects below are
        // numbered from 0.
        printf("  %zu \"%s\": path flags %#x, %zu nodes, %zu second nodes, %zu light maps", c + 1,
               w->configs[c].name, p.flags, p.nodes.size(), p.secondNodes.size(),
               p.lightMaps.size());
        // The match is by address, so p must stay a reference; a copy would never equal
        // currentPath and the lap length would vanish. The length is the distance stored at the
        // finish node, or at node 0 when finishNode is zero or negative. The empty test keeps that
        // fallback from indexing a path without nodes.
        if (&p == w->currentPath && !p.nodes.empty())
            printf(", lap %.1f m", p.nodes[p.finishNode > 0 ? size_t(p.finishNode) : 0].distance);
        printf("\n");
    }
    printf("colour flags %#x, %zu materials\n", w->colourFlags, w->materials.list.size());
    for (const TrackMaterial& m : w->materials.list)
        printf("  %-16s texture \"%s\" surface %d colour %d %d %d\n", m.name, m.texture,
               m.surfaceType, m.colour[0], m.colour[1], m.colour[2]);
    printf("%zu duplicators\n", w->duplicators.size());
    for (const Duplicator& d : w->duplicators)
        printf("  kind %d scale %.2f physics %d layout %d garage %d\n", d.kind, d.scale, d.physics,
               d.layoutUse, d.pitGarage);
    printf("%zu light schemes\n", w->schemes.size());
    for (size_t n = 0; n < w->schemes.size(); ++n) {
        char name[32];
        LightSchemeName(w, name, int(n));
        printf("  %zu %s, sky \"%s\", fog end %.0f m\n", n, name, w->schemes[n].skyTexture,
               w->schemes[n].fogEnd);
    }
    printf("%d objects\n", w->objectCount);
    for (int i = 0; i < w->objectCount; ++i) PrintObject(i, w->objects[i]);
    printf("%d ground points, %d camera triangles, crowd fill %.2f\n", w->groundPointCount,
           w->cameraTriangleCount, w->crowdFill);
    printf("checkpoints %d, start grid %s, %d start markers, %d pit boxes, %d speed-limit areas\n",
           w->checkpointCount, w->startGrid ? "yes" : "no", w->markerCount, w->pitBoxCount,
           w->speedAreaCount);
}

// Reduces a path to its bare file name and looks that up: "data\wld\Dunmere.wld" becomes
// "Dunmere.wld", then "Dunmere". The folder is cut first so that a dot in a folder name is not
// taken for the extension. A negative index means no such site and gives "UO".
std::string SiteCodeFor(const char* path) {
    std::string name = path;
    size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) name = name.substr(0, dot);
    int site = FindTrackSite(name.c_str());
    return site >= 0 ? TrackSites[site].code : "UO";
}

} // namespace

int main(int argc, char** argv) {
    // Exit codes: 2 for wrong usage, 1 for a file that cannot be read or is damaged, 0 after a
    // full listing.
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: tvn_worldprint <world file> [site code]\n");
        return 2;
    }
    ResetUiTexts();
    TrackWorld* w = NewWorld();
    int version = 0;
    OpenTaggedFile(w->worldStream, nullptr, argv[1], "KQWORL", version, WorldFileVersion, false);
    if (!w->worldStream.HasFile() || version < OldestWorldFileVersion) {
        fprintf(stderr, "tvn_worldprint: %s is not a world file this program reads\n", argv[1]);
        DeleteWorld(w);
        return 1;
    }
    std::string code = argc == 3 ? argv[2] : SiteCodeFor(argv[1]);
    // Command-line text can be any length, so both copies are bounded by the size of the
    // destination array. The site code has to be in place before loading, as it names the lighting
    // side file.
    BoundedCopy(w->siteCode, code.c_str(), sizeof w->siteCode);
    BoundedCopy(w->longName, argv[1], sizeof w->longName);
    w->version = version;
    BeginWorldLoad(w, 0, 0, 1, 0, 0);
    // The loader works in steps and the loop body is empty because each call does the work. A true
    // result means only that loading has ended, so w->failed must be tested before the world is
    // printed.
    while (!LoadTrackWorldStep(w)) {
    }
    int result = 0;
    if (w->failed) {
        fprintf(stderr, "tvn_worldprint: %s is damaged\n", argv[1]);
        result = 1;
    } else {
        PrintWorld(w);
    }
    DeleteWorld(w);
    return result;
}
