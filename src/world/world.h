#pragma once
// Track world services used by the program core.

// One row of the track site table.
struct TrackSite {
    const char* longName; ///< compared without case
    const char* code;     ///< two letters, compared without case
    int configCount;      ///< configurations 1..configCount
    int lightSchemeCount;
    bool reversible[12]; ///< per configuration (index config - 1)
};

extern const TrackSite TrackSiteTable[];
extern const int TrackSiteCount;
