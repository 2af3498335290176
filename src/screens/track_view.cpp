// The track view: the site the command line named (/track=), loaded with its
// world meshes and seen from the first place of its start grid in its light
// scheme, with sky, fog and the world drawn every frame. It stands in for
// the race view until the race screens exist; Escape closes it.

#include "screens/screens.h"

#include "core/base/log.h"
#include "core/base/message_colours.h"
#include "core/base/start_mode.h"
#include "net/net.h"
#include "render/frame.h"
#include "render/view.h"
#include "ui/messages.h"
#include "ui/ui.h"
#include "world/track_object.h"
#include "world/track_world.h"
#include "world/world_draw.h"
#include "world/world_queries.h"

#include <algorithm>
#include <cmath>

namespace {

struct TrackView {
    Screen screen;
    TrackWorld* world = nullptr;
    bool loaded = false;
};
TrackView view; // lives while the screen is open

constexpr float EyeHeight = 1.2f; ///< metres above the grid
constexpr float EyePitch = 0.05f; ///< radians below the horizontal

// The view camera on the first grid place, looking along the grid.
void PlaceCamera(const TrackWorld* w) {
    FixedVector p;
    float heading = 0;
    GetStartPosition(w, p, heading, 0);
    double fx = 0, fy = 1;
    if (w->startGrid) {
        auto* g = static_cast<const StartGridObject*>(w->startGrid);
        fx = g->forward[0] / 65536.0;
        fy = g->forward[1] / 65536.0;
    } else {
        fx = std::cos(heading);
        fy = std::sin(heading);
    }
    double length = std::hypot(fx, fy);
    if (length < 1e-6) fx = 0, fy = 1, length = 1;
    ViewCamera& c = *CurrentCamera;
    int32_t ground = VerticalRayHit(p.x, p.y, p.z, true);
    c.position = {p.x, p.y, std::max(ground, p.z) + int32_t(std::lround(EyeHeight * 65536))};
    double cp = std::cos(EyePitch), sp = std::sin(EyePitch);
    c.backDirection = {int32_t(std::lround(-fx / length * cp * 65536)),
                       int32_t(std::lround(-fy / length * cp * 65536)),
                       int32_t(std::lround(sp * 65536))};
    c.viewWidth = 2 * 65536; // 90 degrees across
}

Screen* TrackViewFrame(Screen* screen) {
    if (!screen->alive) {
        if (view.world) DeleteWorld(view.world);
        view.world = nullptr;
        view.loaded = false;
        ScreenModePop();
        return nullptr;
    }
    RunScreenChild(screen);
    if (ScreenPoll(screen)) return screen;
    TrackWorld* w = view.world;
    if (!w || w->failed) {
        CloseScreen(screen);
        return screen;
    }
    if (!view.loaded) {
        if (LoadTrackWorldStep(w)) {
            view.loaded = !w->failed && w->stage == 0;
            if (view.loaded) {
                PlaceCamera(w);
                LogLine("track view");
            }
        }
        if (!view.loaded) {
            ButtonAdd(nullptr, -0.5f, -0.05f, 0.5f, 0.05f, 0, w->label, 0, 2, PanelLabelCentre,
                      &InterfaceColours.bigText, nullptr);
            return screen;
        }
    }
    // After a device reset the loader's mesh stage builds the meshes again;
    // meanwhile the objects draw by themselves.
    if (w->stage == 16) LoadTrackWorldStep(w);
    DrawTrackScene(w, true);
    return screen;
}

} // namespace

Screen* OpenTrackView(Screen* parent) {
    if (view.world) return nullptr;
    TrackWorld* w = NewWorld();
    const char* longName = SelectedTrack.mapName;
    int site = FindTrackSite(longName);
    if (site < 0 || !OpenTrackWorld(w, longName, TrackSites[site].code, 1, 1, SelectedTrack.config,
                                    SelectedTrack.flip, SelectedTrack.lighting)) {
        DeleteWorld(w);
        return nullptr;
    }
    view.world = w;
    view.loaded = false;
    // The frame is begun by the scene (it clears with the sky).
    ScreenModePush(2);
    InitScreen(&view.screen, parent, TrackViewFrame, ScreenDefaultKey, ScreenDefaultMouse, nullptr,
               1);
    ShowScreen(&view.screen);
    return &view.screen;
}
