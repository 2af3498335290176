// The built-in table of the seven track sites.
#include "world/world.h"

#include "core/base/ui_text.h"
#include "core/base/ui_text_ids.h"

#include <strings.h>

namespace {
// Finds built-in track sites by name and turns site, configuration, time-of-day and sky numbers
// into display text. FindTrackSite yields the table index that SiteConfigName takes together with
// a configuration number counted from 1. The tables hold text ids, looked up in UiTexts at each
// call, and a number outside its range gives an empty string.
constexpr int16_t SiteName = -1; ///< the configuration is named after the site
}

// A row's position is its site number, so reordering rows changes what FindTrackSite returns. Each
// row must list at least configCount names, because SiteConfigName checks n against that count
// alone.
const TrackSiteRow TrackSites[TrackSiteCount] = {
    {"Harnwick",
     "HY",
     3,
     3,
     1,
     {1, 1, 0},
     {1, 1, 0},
     {TX_3g_cfg_gptr, TX_3g_cfg_ralx, TX_3g_cfg_carp},
     {3, 4, 5},
     {0, 1, 1}},
    {"Velmont",
     "ME",
     6,
     3,
     1,
     {1, 1, 1, 1, 1, 1},
     {1, 1, 1, 1, 1, 1},
     {TX_3g_cfg_clas, TX_3g_cfg_spr1, TX_3g_cfg_spr2, TX_3g_cfg_cilo, TX_3g_cfg_toco,
      TX_3g_cfg_chro},
     {4, 3, 5},
     {0, 2, 1}},
    {"Corvane",
     "PO",
     6,
     3,
     1,
     {1, 1, 1, 1, 1, 1},
     {1, 1, 1, 1, 1, 1},
     {TX_3g_cfg_club, TX_3g_cfg_gree, TX_3g_cfg_gold, TX_3g_cfg_blac, TX_3g_cfg_ralx,
      TX_3g_cfg_rlxg},
     {3, 5, 6},
     {0, 1, 2}},
    {"Pellard",
     "IJ",
     4,
     3,
     0,
     {0, 0, 0, 0},
     {0, 0, 0, 0},
     {SiteName, TX_3g_cfg_skid, TX_3g_cfg_drgs, TX_3g_cfg_drg8},
     {4, 2, 5},
     {2, 0, 1}},
    {"Tarrowmere",
     "FL",
     3,
     3,
     1,
     {1, 1, 1},
     {1, 1, 1},
     {TX_3g_cfg_oval, TX_3g_cfg_nati, TX_3g_cfg_gplo},
     {3, 4, 2},
     {0, 1, 1}},
    {"Dunmere", "UO", 1, 3, 1, {1}, {1}, {TX_3g_cfg_inte}, {3, 4, 5}, {0, 1, 1}},
    {"Kelby",
     "IM",
     7,
     2,
     1,
     {1, 1, 1, 1, 1, 1, 1},
     {1, 1, 1, 1, 1, 1, 1},
     {TX_3g_cfg_cade, TX_3g_cfg_club, TX_3g_cfg_nati, TX_3g_cfg_hist, TX_3g_cfg_grpr,
      TX_3g_cfg_grto, TX_3g_cfg_nort},
     {3, 4},
     {0, 1}},
};

// The match ignores case but needs the whole name; an unknown name gives -1 and sets a non-null
// report to 0.
int FindTrackSite(const char* longName, uint8_t* report) {
    for (int i = 0; i < TrackSiteCount; ++i) {
        if (strcasecmp(TrackSites[i].longName, longName) == 0) {
            if (report) *report = TrackSites[i].report;
            return i;
        }
    }
    if (report) *report = 0;
    return -1;
}

const char* SiteConfigName(int site, int n) {
    if (site < 0 || site >= TrackSiteCount || n < 1 || n > TrackSites[site].configCount) return "";
    int16_t id = TrackSites[site].configNames[n - 1];
    // SiteName is tested first because -1 is no valid index into UiTexts: site 3 with n 1 gives
    // "Pellard".
    return id == SiteName ? TrackSites[site].longName : UiTexts[id];
}

const char* TimeOfDayWord(int index) {
    static const UiTextId words[8] = {TX_3g_dt_dawn_, TX_3g_dt_sunri, TX_3g_dt_morni,
                                      TX_3g_dt_day__, TX_3g_dt_after, TX_3g_dt_sunse,
                                      TX_3g_dt_dusk_, TX_3g_dt_night};
    return index >= 0 && index < 8 ? UiTexts[words[index]] : "";
}

const char* SkyWord(int index) {
    static const UiTextId words[3] = {TX_3g_wth_clea, TX_3g_wth_clou, TX_3g_wth_over};
    return index >= 0 && index < 3 ? UiTexts[words[index]] : "";
}
