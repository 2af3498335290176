// The track selection screen ("track"): the seven sites as panels on the
// right, the chosen site's weather and configurations with their outlines
// and the selected outline's length, "OK" to apply and "cancel". The choice
// becomes the chosen track and the track loads (another site) or is
// reconfigured (the loaded site) when "OK" is used.
//
// The outlines come from the track outline files of the data builder; a
// configuration whose file does not open has neither outline nor length.
// Choosing a configuration makes sure its unnamed layout file exists (an
// empty one is written) and lists the configuration's layouts, except when
// hot lapping. The newest layout file of a configuration is the one its races
// use: picking a layout rewrites it unchanged so that it becomes the newest,
// "Clear" writes the unnamed one empty again. On the loaded configuration
// the picked layout is loaded at once.
#include "screens/race_front.h"

#include "core/base/file_limits.h"
#include "core/base/file_list.h"
#include "core/base/game_state.h"
#include "core/base/log.h"
#include "core/base/player_profile.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "net/net.h"
#include "net/track_change.h"
#include "platform/files.h"
#include "platform/render_states.h"
#include "race/layout_net.h"
#include "render/batch.h"
#include "render/frame.h"
#include "render/game_textures.h"
#include "render/state_cache.h"
#include "ui/dialogs.h"
#include "ui/file_list_buttons.h"
#include "ui/primitives_2d.h"
#include "ui/ui.h"
#include "world/layout_file.h"
#include "world/track_outline.h"
#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

constexpr int MaxOutlines = 12;
constexpr int OutlineQuadBudget = 200; ///< of the 256 quads a frame can queue

struct TrackScreenRecord {
    Screen screen;
    int mode = 0;
    int applyState = 0; ///< 1 "Loading track" shown one frame, 2 apply now
    int okAction = 0;
    int site = -1; ///< selected site row, -1 none
    int config = 1;
    int reversed = 0;
    int lighting = 0;
    int32_t minX = 0, maxX = 0, minY = 0, maxY = 0; ///< extent of the site's outlines, 16.16
    TrackOutline outlines[MaxOutlines];
    char lengthText[48] = {};
    FileList layouts;           ///< the configuration's named layouts, newest first
    int layoutIndex = -1;       ///< the layout in use, -1 the unnamed one
    char defaultName[16] = {};  ///< the unnamed layout: the track code and "_"
    char layoutHeader[64] = {}; ///< "Layout : none selected"
    // The sites' black-and-white pictures and the selected site's colour
    // picture; null for a picture that is not there or does not load.
    Material* greyPictures[TrackSiteCount] = {};
    Material* colourPicture = nullptr;
};
TrackScreenRecord track; // alive from NewTrackScreen until its frame sees it closed

const UiColour Highlight{224, 224, 224, 0};

void ReadOutlines() {
    const TrackSiteRow& row = TrackSites[track.site];
    bool first = true;
    for (int c = 0; c < MaxOutlines; ++c) {
        TrackOutline& o = track.outlines[c];
        o = TrackOutline{};
        if (c >= row.configCount || !LoadTrackOutline(row.code, c + 1, o)) continue;
        for (const OutlineNode& n : o.nodes) {
            if (first) {
                track.minX = track.maxX = n.x;
                track.minY = track.maxY = n.y;
                first = false;
            }
            track.minX = std::min(track.minX, n.x);
            track.maxX = std::max(track.maxX, n.x);
            track.minY = std::min(track.minY, n.y);
            track.maxY = std::max(track.maxY, n.y);
        }
    }
}

// The unnamed layout of the selected configuration exists (written empty when
// it was missing) and its named layouts are listed; the newest file is the
// layout in use, none when it is the unnamed one. Not while hot lapping.
void RefreshLayoutList() {
    FileListClear(track.layouts);
    track.layoutIndex = -1;
    if (HotLapping || track.site < 0) return;
    LayoutTrackName(track.defaultName, sizeof track.defaultName, TrackSites[track.site].code,
                    track.config, track.reversed);
    char path[64];
    LayoutFilePath(path, sizeof path, track.defaultName);
    if (!platform::FileExists(path)) {
        if (LayoutWriteEmpty(path))
            LogPrintf("track: empty layout %s written", track.defaultName);
        else
            LogPrintf("track: layout %s could not be written", track.defaultName);
    }
    LayoutListTrack(track.layouts, track.defaultName);
    if (track.layouts.count == 0) return;
    char newest[64];
    BoundedCopy(newest, track.layouts.entries[size_t(FileListNewest(track.layouts))].name,
                sizeof newest);
    FileListRemove(track.layouts, track.defaultName);
    for (int i = 0; i < track.layouts.count; ++i)
        if (strcasecmp(track.layouts.entries[size_t(i)].name, newest) == 0) track.layoutIndex = i;
}

// The loaded world is the selected site, configuration and direction.
bool SelectedTrackLoaded() {
    const TrackWorld* w = CurrentWorld;
    return w && track.site >= 0 && strcasecmp(w->longName, TrackSites[track.site].longName) == 0 &&
           w->config == track.config && w->reversed == track.reversed && TrackReady();
}

// index: a listed layout, -1 "Clear" (the unnamed layout, written empty).
// The layout becomes the newest file of the configuration, and is loaded
// when the configuration is the loaded one.
void SelectLayout(Screen*, intptr_t, intptr_t index) {
    if (track.site < 0 || index >= track.layouts.count) return;
    char name[64], path[96];
    BoundedCopy(name, index < 0 ? track.defaultName : track.layouts.entries[size_t(index)].name,
                sizeof name);
    LayoutFilePath(path, sizeof path, name);
    bool written = false;
    if (index < 0) {
        written = LayoutWriteEmpty(path);
    } else {
        // The file rewritten with its own bytes is the newest.
        std::vector<uint8_t> bytes;
        written = platform::ReadWholeFile(path, bytes, kTaggedBodyLimit) &&
                  platform::WriteWholeFile(path, bytes.data(), bytes.size());
    }
    if (!written) {
        UiMessageError(UiTexts[TX_3a_noxwload]);
        return;
    }
    LogPrintf("track: layout %s chosen", name);
    RefreshLayoutList();
    if (SelectedTrackLoaded() && !LayoutSendBegin(path)) UiMessageError(UiTexts[TX_3a_noxwload]);
}

void DeleteConfirmed(Screen*, intptr_t index, intptr_t) {
    if (index < 0 || index >= track.layouts.count) return;
    char path[96];
    LayoutFilePath(path, sizeof path, track.layouts.entries[size_t(index)].name);
    if (platform::RemoveFile(path))
        LogPrintf("track: layout %s deleted", track.layouts.entries[size_t(index)].name);
    RefreshLayoutList();
}

void DeleteLayout(Screen* screen, intptr_t, intptr_t) {
    if (track.layoutIndex < 0) return;
    OpenConfirm(screen, DeleteConfirmed, UiTexts[TX_3g_delete_l],
                track.layouts.entries[size_t(track.layoutIndex)].name, track.layoutIndex, 0, 0);
}

void LoadSitePictures() {
    char name[16];
    for (int i = 0; i < TrackSiteCount; ++i) {
        std::snprintf(name, sizeof name, "x_%s.jbw", TrackSites[i].code);
        track.greyPictures[i] = GetPicture(name);
    }
}

void FreeSitePictures() {
    for (Material*& m : track.greyPictures) FreeMaterialAndTexture(&m);
    FreeMaterialAndTexture(&track.colourPicture);
}

// The site with its configuration, direction and lighting chosen: its
// colour picture, its outlines and the configuration's default layout.
void ShowSite(int site, int config, int reversed, int lighting) {
    if (site != track.site || !track.colourPicture) {
        FreeMaterialAndTexture(&track.colourPicture);
        char name[16];
        std::snprintf(name, sizeof name, "x_%s.jpg", TrackSites[site].code);
        track.colourPicture = GetPicture(name);
    }
    track.site = site;
    track.config = config;
    track.reversed = reversed;
    track.lighting = lighting;
    ReadOutlines();
    RefreshLayoutList();
    LogPrintf("track: site %s, configuration %d", TrackSites[site].longName, track.config);
}

void SelectSite(Screen*, intptr_t, intptr_t site) {
    if (site < 0 || site >= TrackSiteCount || site == track.site) return;
    if (HotLapping && site == PellardSite) return;
    ShowSite(int(site), site == KelbySite ? 3 : 1, 0, 0);
}

void SelectConfig(Screen*, intptr_t, intptr_t id) {
    track.config = int(id / 2);
    track.reversed = int(id & 1);
    RefreshLayoutList();
}

void ChooseWeather(Screen*, intptr_t, intptr_t index) {
    track.lighting = int(index);
}

// The chosen site, configuration and light scheme as selected here, when the
// loaded world already has them.
bool SelectionIsLoaded() {
    const TrackWorld* w = CurrentWorld;
    return w && track.site >= 0 && strcasecmp(w->longName, TrackSites[track.site].longName) == 0 &&
           w->config == track.config && w->reversed == track.reversed &&
           w->scheme == track.lighting;
}

void ApplyTrackSelection() {
    // Online the track is the session's: the host is asked, and every peer
    // loads it when the host's change comes back.
    if (SessionIsOnline()) {
        RequestTrackChange(TrackSites[track.site].longName, track.config, track.reversed != 0,
                           track.lighting);
        return;
    }
    BoundedCopy(SelectedTrack.mapName, TrackSites[track.site].longName,
                sizeof SelectedTrack.mapName);
    SelectedTrack.config = track.config;
    SelectedTrack.flip = track.reversed;
    SelectedTrack.lighting = track.lighting;
    ApplyTrackChoice();
}

void TrackScreenOk(Screen*, intptr_t, intptr_t) {
    track.applyState = 1;
}

void CloseClicked(Screen* screen, intptr_t, intptr_t) {
    CloseScreen(screen);
}

// The outline as a ribbon of quads, closed back to its first node, with a
// mark at its start node.
void DrawTrackOutline(const TrackOutline& o, bool selected, int stride) {
    const size_t n = o.nodes.size();
    if (n < 2) return;
    const float metre = 65536.0f;
    const float kx = 0.2f / (Frame.aspect * 288 * metre), ky = 0.2f / (288 * metre);
    const float cy = (float(track.minY) + float(track.maxY)) / 2;
    const float s = std::max(std::fabs(float(track.minX)), 600 * metre);
    auto point = [&](const OutlineNode& p, float side, float& x, float& y) {
        const float px = float(p.x) + p.dirY * side * metre;
        const float py = float(p.y) - p.dirX * side * metre;
        x = (px + s) * kx - 0.7f;
        y = -(py - cy) * ky + 0.1f;
    };
    const uint32_t colour = selected ? 0xFFE0E0E0u : 0xFF909090u;
    for (size_t i = 0; i < n; i += size_t(stride)) {
        const OutlineNode& a = o.nodes[i];
        const OutlineNode& b = o.nodes[std::min(i + size_t(stride), n) % n];
        const float half = 12; // metres either side: thin tracks stay visible
        float x[4], y[4];
        // Strip order (the queue draws 0 1 3 2), wound to face the screen.
        point(a, half, x[0], y[0]);
        point(a, -half, x[1], y[1]);
        point(b, half, x[2], y[2]);
        point(b, -half, x[3], y[3]);
        QueueQuad2D(x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3], colour);
    }
    if (selected) {
        float x, y;
        point(o.nodes[size_t(o.start)], 0, x, y);
        QueueRect2D(x - 0.01f, y - 0.01f, x + 0.01f, y + 0.01f, 0xFF000000u);
    }
}

void DrawOutlines() {
    size_t total = 0;
    for (const TrackOutline& o : track.outlines) total += o.nodes.size();
    const int stride =
        int(std::max<size_t>(1, (total + OutlineQuadBudget - 1) / OutlineQuadBudget));
    const int selected = track.config - 1;
    for (int c = 0; c < MaxOutlines; ++c)
        if (c != selected) DrawTrackOutline(track.outlines[c], false, stride);
    if (selected >= 0 && selected < MaxOutlines) {
        const TrackOutline& o = track.outlines[selected];
        DrawTrackOutline(o, true, stride);
        if (!o.nodes.empty()) {
            const bool km = PlayerProfile.speedDisplay == 1;
            std::snprintf(track.lengthText, sizeof track.lengthText,
                          UiTexts[km ? TX_3g_x_km_xxx : TX_3g_x_mile_x], "circuit",
                          double(o.length) * (km ? 0.001 : 0.00062138814));
            FrontLabel(-0.65f, 0.85f, 0.3f, 0.95f, track.lengthText, PanelLabelLeft);
        }
    }
}

// The layout header and the list of the configuration's layouts from y top.
void DrawLayouts(Screen* screen, float top, int rows) {
    if (track.layoutIndex >= 0) {
        FrontLabel(-0.1f, top, 0.05f, top + 0.05f, UiTexts[TX_3h_layt_hdr], PanelLabelLeft);
        ButtonAdd(screen, 0.05f, top, 0.175f, top + 0.05f, 0, UiTexts[TX_3a_del_butt], 0, 0,
                  ButtonStandard, &InterfaceColours.buttonCol, DeleteLayout);
        ButtonAdd(screen, 0.175f, top, 0.3f, top + 0.05f, -1, UiTexts[TX_3h_clear_bt], 0, 0,
                  ButtonStandard, &InterfaceColours.buttonCol, SelectLayout);
    } else {
        std::snprintf(track.layoutHeader, sizeof track.layoutHeader, "%s : %s",
                      UiTexts[TX_3h_layt_hdr], UiTexts[TX_3h_none_sel]);
        FrontLabel(-0.1f, top, 0.3f, top + 0.05f, track.layoutHeader, PanelLabelLeft);
    }
    FileListAddButtons(track.layouts, screen, SelectLayout, -0.1f, 0.3f, top + 0.05f, 0.05f, rows,
                       track.layoutIndex);
}

void DrawChoices(Screen* screen) {
    const TrackSiteRow& row = TrackSites[track.site];
    if (row.schemeCount >= 2) {
        FrontLabel(-0.6f, -0.95f, -0.2f, -0.9f, "Weather", PanelLabelLeft);
        for (int i = 0; i < row.schemeCount; ++i) {
            static char names[4][32];
            std::snprintf(names[i], sizeof names[i], "%s %s", SkyWord(row.sky[i]),
                          TimeOfDayWord(row.timeOfDay[i]));
            const float y = -0.9f + 0.05f * float(i);
            ButtonAdd(screen, -0.6f, y, -0.2f, y + 0.05f, i, names[i], 0, 0, ButtonStandard,
                      i == track.lighting ? &Highlight : &InterfaceColours.buttonCol,
                      ChooseWeather);
        }
    }
    FrontLabel(-0.1f, -0.95f, 0.3f, -0.9f, "Configuration", PanelLabelLeft);
    for (int c = 1; c <= row.configCount; ++c) {
        const float y = -0.9f + 0.05f * float(c - 1);
        const bool reversible = row.reverseOffered[c - 1] != 0;
        const bool on = c == track.config;
        ButtonAdd(screen, -0.1f, y, reversible ? 0.2f : 0.3f, y + 0.05f, 2 * c,
                  SiteConfigName(track.site, c), 0, 0, ButtonStandard,
                  on && !track.reversed ? &Highlight : &InterfaceColours.buttonCol, SelectConfig);
        if (reversible)
            ButtonAdd(screen, 0.2f, y, 0.3f, y + 0.05f, 2 * c + 1, "REV", 0, 0, ButtonStandard,
                      on && track.reversed ? &Highlight : &InterfaceColours.buttonCol,
                      SelectConfig);
    }
    if (track.layouts.count > 0)
        DrawLayouts(screen, -0.9f + 0.05f * float(row.configCount + 1), 35 - row.configCount);
    DrawOutlines();
}

// The middle band of the picture across the panel from x 0.42 to its right
// edge, tinted.
void DrawSitePicture(Material* picture, float top, float bottom, uint32_t tint) {
    if (!picture) return;
    const float e = std::min(0.238f * Frame.aspect * 0.75f, 0.498f);
    SetRenderStateCached(rs::kAlphaBlendEnable, 1);
    Batch2DBegin(picture);
    const uint32_t a = Batch2DVertex(0.42f, top, 0, 0.5f - e, tint);
    const uint32_t b = Batch2DVertex(1.0f, top, 1, 0.5f - e, tint);
    const uint32_t c = Batch2DVertex(1.0f, bottom, 1, 0.5f + e, tint);
    const uint32_t d = Batch2DVertex(0.42f, bottom, 0, 0.5f + e, tint);
    Batch2DQuad(a, b, c, d);
    Batch2DFlush();
    SetRenderStateCached(rs::kAlphaBlendEnable, 0);
}

// A panel per site with its picture (in colour for the selected site) and its
// name; a click on the panel selects the site.
void DrawSites(Screen* screen) {
    constexpr float height = 2.0f / 7;
    for (int i = 0; i < TrackSiteCount; ++i) {
        const float top = -1 + height * float(i);
        const bool selected = i == track.site;
        const bool dim = HotLapping && i == PellardSite;
        DrawPanelBlended(selected ? Highlight : InterfaceColours.buttonCol, false, 0.4f, top, 1,
                         top + height, 0, false);
        const UiColour& u = InterfaceColours.textUnavailable;
        const uint32_t tint =
            dim ? 0xFF000000u | uint32_t(u.red) << 16 | uint32_t(u.green) << 8 | u.blue
                : 0xFFFFFFFFu;
        DrawSitePicture(selected ? track.colourPicture : track.greyPictures[i], top + 0.01f,
                        top + height - 0.01f, tint);
        ButtonAdd(nullptr, 0.415f, top + 0.02f, 1, top + 0.07f, 0, TrackSites[i].longName, 0, 0,
                  LabelLeft, dim ? &InterfaceColours.textUnavailable : &InterfaceColours.titleGrey,
                  nullptr);
        ButtonAdd(screen, 0.4f, top, 1, top + height, i, "", 0, 0, HotArea, nullptr, SelectSite);
    }
}

Screen* CloseTrack() {
    FreeSitePictures();
    FileListClear(track.layouts);
    track = TrackScreenRecord{};
    return nullptr;
}

Screen* TrackScreenFrame(Screen* screen) {
    if (screen->alive && GameMode == GameLive && !screen->child) CloseScreen(screen);
    if (!screen->alive && !track.applyState) return CloseTrack();
    track.okAction = 0;
    RunScreenChild(screen);
    if (track.applyState == 2) {
        ApplyTrackSelection();
        track.applyState = 0;
        CloseScreen(screen);
        return CloseTrack();
    }
    if (ScreenPoll(screen)) return screen;
    DrawScreenTitle(track.site >= 0 ? TrackSites[track.site].longName : "Track", 4, false);
    if (track.applyState == 1) {
        track.applyState = 2;
        FrontLabel(-0.95f, 0.85f, 0.3f, 0.95f, "Loading track", PanelLabelLeft);
        return screen;
    }
    StepTrackLoad();
    if (track.site >= 0) DrawChoices(screen);
    DrawSites(screen);
    if (track.site >= 0) {
        if (SelectionIsLoaded() && TrackReady()) {
            ButtonAdd(screen, -1, 0.675f, -0.75f, 0.825f, 0, "OK", 0, 0, ButtonStandard,
                      &InterfaceColours.buttonGreen, CloseClicked);
        } else {
            track.okAction = 1;
            ButtonAdd(screen, -1, 0.675f, -0.75f, 0.825f, 1, "OK", 0, 0, ButtonStandard,
                      &InterfaceColours.buttonGreen, TrackScreenOk);
        }
    }
    AddStandardButton(screen, 0, CloseClicked, "cancel");
    return screen;
}

void TrackScreenKey(Screen* screen, int key) {
    if (screen->child || track.applyState) return;
    if (key == 13) {
        if (track.okAction == 1)
            TrackScreenOk(screen, 0, 1);
        else
            CloseScreen(screen);
        return;
    }
    ScreenDefaultKey(screen, key);
}

int TrackScreenMouse(Screen* screen, MouseEvent* event) {
    return track.applyState ? 1 : ButtonsHandleMouse(screen, event);
}

} // namespace

Screen* NewTrackScreen(Screen* parent, int mode) {
    if (track.screen.alive) return nullptr;
    track = TrackScreenRecord{};
    track.mode = mode;
    InitScreen(&track.screen, parent, TrackScreenFrame, TrackScreenKey, TrackScreenMouse, "track",
               1);
    LoadSitePictures();
    int site = FindTrackSite(SelectedTrack.mapName);
    if (site >= 0 && !(HotLapping && site == PellardSite)) {
        ShowSite(site, std::clamp(SelectedTrack.config, 1, int(TrackSites[site].configCount)),
                 SelectedTrack.flip ? 1 : 0,
                 std::clamp(SelectedTrack.lighting, 0, int(TrackSites[site].schemeCount) - 1));
    }
    ShowScreen(&track.screen);
    LogLine("track screen");
    return &track.screen;
}

void ResetTrackScreen() {
    FileListClear(track.layouts);
    track = TrackScreenRecord{};
}

void ForgetTrackScreenPictures() {
    for (Material*& m : track.greyPictures) m = nullptr;
    track.colourPicture = nullptr;
}

void TrackScreenResetImages() {
    if (!track.screen.alive) return;
    LoadSitePictures();
    if (track.site >= 0) {
        char name[16];
        std::snprintf(name, sizeof name, "x_%s.jpg", TrackSites[track.site].code);
        track.colourPicture = GetPicture(name);
    }
}
