#include "world/world.h"

// Stand-in rows until the track world brings its own table.
const TrackSite TrackSiteTable[] = {
    {"Harnwick", "HY", 3, 4, {false, true, true}},
};
const int TrackSiteCount = sizeof TrackSiteTable / sizeof TrackSiteTable[0];
