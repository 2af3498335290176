#pragma once
// The track world as the program core sees it. Its drawing is world/draw's
// (world/draw/world_draw.h).

#include <cstdint>

struct TrackWorld;

// The one loaded track world; null while none is loaded. Set when a site
// starts loading (OpenTrackWorld), cleared when its record is freed (FreeWorld).
// Track lifetime: set when a track opens, null after FreeWorld.
extern TrackWorld* CurrentWorld;

// 1 while the world's loader is in one of its stages 1 to 15 (mesh
// generation does not count); 0 for no world.
int IsWorldLoading(const TrackWorld* world);
// 1 while the loader has work in any stage, mesh generation included: the
// main loop never skips such a frame as idle.
int IsWorldLoaderWorking(const TrackWorld* world);
// A loaded, idle world enters its mesh preloading stage.
void StartWorldPreload();
void RebuildWorldMeshes(TrackWorld* world, int flag);

// Replaces an old advertising texture name of the loaded site by the name of
// its picture file; the buffer holds at least 21 bytes. Other names, sites and
// no loaded world leave it unchanged.
void FixAdvertTexture(char* name);

// The field of unit directions that tree objects use; once at start-up.
void InitPointField();

// One row of the built-in track site table.
struct TrackSiteRow {
    const char* longName; ///< compared without regard to case
    const char* code;     ///< two letters, used in file names
    uint8_t configCount;  ///< 1..12
    uint8_t schemeCount;  ///< light schemes, 1..4
    uint8_t report;       ///< results are reported to the master server
    uint8_t reversible[12];
    uint8_t reverseOffered[12]; ///< the track selection offers a reversed button
    int16_t configNames[12];    ///< UI text ids of the configuration names
    uint8_t timeOfDay[4];       ///< per light scheme, 0..7
    uint8_t sky[4];             ///< per light scheme, 0..2
};

constexpr int TrackSiteCount = 7;
extern const TrackSiteRow TrackSites[TrackSiteCount];

// Row of the site with that long name (without case), -1 when none; writes
// the row's report flag (0 when none) when report is given.
int FindTrackSite(const char* longName, uint8_t* report = nullptr);
// The display text of a site's configuration n (1-based).
const char* SiteConfigName(int site, int n);
// The time-of-day (0..7) and sky (0..2) words.
const char* TimeOfDayWord(int index);
const char* SkyWord(int index);
