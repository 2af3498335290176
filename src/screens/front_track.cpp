// The chosen track and the one loaded world of the front end.
#include "screens/race_front.h"

#include "core/base/game_state.h"
#include "core/base/log.h"
#include "net/net.h"
#include "ui/colours.h"
#include "ui/ui.h"
#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>
#include <strings.h>

// Keeps one world in step with SelectedTrack. LoadCurrentTrack opens a world and returns before it
// is loaded; repeated StepTrackLoad calls then bring its stage to 0, which is what TrackReady
// waits for. ApplyTrackChoice reuses a ready world when the map is the same and starts a new load
// when it is not.
int HotLapping = 0;

// Refused while a game exists. The old world goes before the site is looked up, so an unknown map
// name leaves none loaded; 1 means that loading has begun.
int LoadCurrentTrack() {
    if (CurrentGame) return 0;
    UnloadTrack();
    int site = FindTrackSite(SelectedTrack.mapName);
    if (site < 0) {
        LogPrintf("track: no site %.31s", SelectedTrack.mapName);
        return 0;
    }
    TrackWorld* w = NewWorld();
    if (!OpenTrackWorld(w, TrackSites[site].longName, TrackSites[site].code, 1, 1,
                        SelectedTrack.config, SelectedTrack.flip, SelectedTrack.lighting)) {
        DeleteWorld(w);
        return 0;
    }
    LogPrintf("track: loading %s %d", TrackSites[site].code, SelectedTrack.config);
    return 1;
}

void UnloadTrack() {
    if (TrackWorld* w = CurrentWorld) DeleteWorld(w);
}

void StepTrackLoad() {
    TrackWorld* w = CurrentWorld;
    // A failed world passes this test even at stage 0, so that it is reported and unloaded below.
    if (!w || (w->stage == 0 && !w->failed)) return;
    LoadTrackWorldStep(w);
    if (w->failed) {
        LogPrintf("track: %s did not load", w->longName);
        UnloadTrack();
    } else if (w->stage == 0) {
        LogPrintf("track: %s loaded, configuration %d", w->longName, w->config);
    }
}

bool TrackReady() {
    const TrackWorld* w = CurrentWorld;
    return w && !w->failed && w->stage == 0;
}

void ApplyTrackChoice() {
    TrackWorld* w = CurrentWorld;
    if (!w || strcasecmp(w->longName, SelectedTrack.mapName) != 0) {
        LoadCurrentTrack();
        return;
    }
    // The clamps below need the configuration and scheme lists of a loaded world.
    if (!TrackReady()) return;
    const int configs = int(w->configs.size());
    // Configurations count from 1 and lighting schemes from 0: of 3 configurations choice 5
    // becomes 3, of 2 schemes choice 2 becomes 1.
    SelectedTrack.config = configs > 0 ? std::clamp(SelectedTrack.config, 1, configs) : 1;
    SelectedTrack.flip = std::clamp(SelectedTrack.flip, 0, 1);
    const int schemes = int(w->schemes.size());
    SelectedTrack.lighting = std::clamp(SelectedTrack.lighting, 0, std::max(schemes - 1, 0));
    if (SelectedTrack.config != w->config || SelectedTrack.flip != w->reversed ||
        SelectedTrack.lighting != w->scheme) {
        SelectTrackConfig(w, SelectedTrack.config, SelectedTrack.flip);
        SelectLightScheme(w, SelectedTrack.lighting);
        // Reads back what the world took, so that the next comparison starts from its real state.
        SelectedTrack.config = w->config;
        SelectedTrack.flip = w->reversed;
        LogPrintf("track: %s configuration %d%s", w->longName, w->config,
                  w->reversed ? " reversed" : "");
    }
}

void FrontLabel(float left, float top, float right, float bottom, const char* text, int type) {
    ButtonAdd(nullptr, left, top, right, bottom, 0, text, 0, 0, type, &InterfaceColours.bigText,
              nullptr);
}
