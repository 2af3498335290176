// The race display's state and its drawing order: caption and race
// messages, timing panel, start lamps, small map, dashboard, results table or
// position list, the g-force panel, the replay bar, the lag bars and the info
// line.
#include "screens/car_overlays.h"
#include "screens/dash_draw.h"
#include "screens/game_keys.h"
#include "screens/race_display_local.h"
#include "screens/race_panels.h"
#include "screens/race_small_map.h"
#include "screens/screens.h"
#include "screens/sound_editors.h"

#include "core/base/config.h"
#include "core/base/frame_timing.h"
#include "core/base/game_state.h"
#include "core/base/input.h"
#include "core/base/start_mode.h"
#include "core/base/text.h"
#include "net/session.h"
#include "race/game_session.h"
#include "race/lessons.h"
#include "race/race_record.h"
#include "ui/charset.h"
#include "ui/colours.h"
#include "ui/messages.h"
#include "ui/primitives_2d.h"
#include "ui/text.h"
#include "ui/ui.h"
#include "vehicle/car.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

RaceDisplayOptions RaceDisplayOpts;
RaceDisplayState RaceDisplay;

void ResetRaceDisplayOptions() {
    RaceDisplayOpts = RaceDisplayOptions{};
    RaceDisplayOpts.flags = DisplayCaption | DisplayPositions | DisplayLapSplit;
}

namespace {
// The defaults hold from the start of the program.
struct OptionDefaults {
    OptionDefaults() { ResetRaceDisplayOptions(); }
} optionDefaults;
} // namespace

void HudText(const char* text, float x, float y, float size, float height, uint32_t colour,
             int codePage) {
    DrawTextShadowed(text, x, y, size, height, colour, codePage);
}

void HudTextRight(const char* text, float rightX, float y, float size, float height,
                  uint32_t colour, int codePage) {
    DrawTextShadowed(text, rightX - MeasureText(text, size, codePage), y, size, height, colour,
                     codePage);
}

void SolidRect(float x0, float y0, float x1, float y1, uint32_t colour) {
    QueueQuad2D(x0, y0, x1, y0, x0, y1, x1, y1, colour);
}

void ResetRaceDisplay() {
    RaceDisplay = RaceDisplayState{};
}

void SetCentreMessage(const char* text) {
    std::snprintf(RaceDisplay.centreMessage, sizeof RaceDisplay.centreMessage, "%s",
                  text ? text : "");
}

void StartInfoLine(int ms) {
    RaceDisplay.infoVisible = true;
    RaceDisplay.infoMs = std::max(RaceDisplay.infoMs, ms);
}

void ShowOnInfoLine(const char* text, uint32_t colour, int ms) {
    if (!RaceDisplay.infoVisible) {
        MessageAdd(text, 7);
        return;
    }
    if (RaceDisplay.infoMs > 0 && RaceDisplay.infoText[0]) {
        std::snprintf(RaceDisplay.queuedText, sizeof RaceDisplay.queuedText, "%s", text);
        RaceDisplay.queuedColour = colour;
        RaceDisplay.queuedMs = 8000;
        return;
    }
    std::snprintf(RaceDisplay.infoText, sizeof RaceDisplay.infoText, "%s", text);
    RaceDisplay.infoColour = colour;
    RaceDisplay.infoMs = ms;
}

void ShowTimedInfoLine(const char* text, int colour, int ms) {
    if (RaceDisplay.centreMessage[0]) {
        SetCentreMessage(text);
        return;
    }
    const UiColour& c = *PaletteColour(colour);
    ShowOnInfoLine(text, PackColour(c.red, c.green, c.blue), ms);
}

namespace {

constexpr uint32_t kGforce = 0xFFC0C000;

bool CaptionAllowed() {
    const RaceDisplayOptions& o = RaceDisplayOpts;
    if (o.overlayPage != 0 || GameKeys.hudLevel == 2) return false;
    return GameKeys.hudLevel != 0 || (o.flags & DisplayCaption);
}

// "%.2f %c" and "%c %.2f": sideways and lengthways acceleration in g with
// the symbol page's marks (123 none, 124/125 left/right, 126/127 ahead/back),
// at the bottom centre: the position list takes the right half of the bottom
// (its gaps reach left of it) and the replay bar the strip below.
void DrawGforcePanel(const Car& car) {
    const float side = car.accelerationG.x, ahead = car.accelerationG.y;
    auto arrow = [](float g, char negative, char positive) {
        return std::fabs(g) < 0.005f ? char(123) : g < 0 ? negative : positive;
    };
    char text[24];
    const float x = 0.0f, y = 0.82f;
    std::snprintf(text, sizeof text, "%.2f %c", std::min(9.99f, std::fabs(side)),
                  arrow(side, char(124), char(125)));
    HudTextRight(text, x - 0.01f, y, 0.02f, 0.04f, kGforce, kSymbolCodePage);
    std::snprintf(text, sizeof text, "%c %.2f", arrow(ahead, char(127), char(126)),
                  std::min(9.99f, std::fabs(ahead)));
    HudText(text, x + 0.01f, y, 0.02f, 0.04f, kGforce, kSymbolCodePage);
    const float total = std::min(2.0f, std::hypot(side, ahead));
    const uint32_t bar = total > 0.15f ? Rgb(255, 0, 0) : kGforce;
    SolidRect(x - 0.1f, y + 0.045f, x - 0.1f + 0.1f * total, y + 0.055f, bar);
    HudText("CT", x - 0.14f, y + 0.035f, 0.02f, 0.04f, kGforce);
}

// The timed text, then the queued one, else the clock or the frame rate.
void DrawInfoLine(const GameSession& game, float margin) {
    const int option = RaceDisplayOpts.infoLine;
    const int ms = Timing.gameMs > 0 ? Timing.gameMs : 0;
    char text[64];
    uint32_t colour = margin == 1.0f ? Rgb(160, 160, 160) : Rgb(255, 255, 255);
    if (RaceDisplay.infoMs > 0 && RaceDisplay.infoText[0]) {
        std::snprintf(text, sizeof text, "%s", RaceDisplay.infoText);
        colour = RaceDisplay.infoColour;
        RaceDisplay.infoMs -= ms;
    } else if (RaceDisplay.queuedMs > 0 && RaceDisplay.queuedText[0]) {
        std::snprintf(text, sizeof text, "%s", RaceDisplay.queuedText);
        colour = RaceDisplay.queuedColour;
        RaceDisplay.queuedMs -= ms;
    } else {
        bool clock = (RaceDisplayOpts.flags2 & 0x100) != 0;
        if (Input.shiftHeld && Input.ctrlHeld) clock = !clock;
        if (clock) {
            std::snprintf(text, sizeof text, "%02d:%02d", Timing.localHour, Timing.localMinute);
        } else {
            std::snprintf(text, sizeof text, "%.1f", double(game.frameRate));
        }
    }
    RaceView.infoLineShown = true;
    if (option == 2 || RaceDisplayOpts.overlayPage == 3)
        HudTextRight(text, 0.98f, -0.99f, 0.03f, 0.06f, colour);
    else
        HudText(text, -0.98f, -0.99f, 0.03f, 0.06f, colour);
}

} // namespace

void DrawLagBars() {
    if (!Session.online || !RaceDisplayOpts.lagBars) return;
    LagBar rows[kMaxLagBars];
    int n = LagBarRows(Session, RaceDisplayOpts.extraBars, RaceDisplayOpts.lagDetails, rows);
    for (int i = 0; i < n; ++i) {
        const LagBar& b = rows[i];
        uint32_t colour = b.kind == LagBarKind::NetDelay      ? Rgb(255, 255, 0)
                          : b.kind == LagBarKind::OwnBuffered ? Rgb(0, 255, 0)
                          : b.kind == LagBarKind::Reported    ? Rgb(160, 160, 255)
                                                              : Rgb(200, 200, 200);
        SolidRect(-1.0f, b.top, -1.0f + b.length, b.top + 0.004f, colour);
        if (b.beyond > 0)
            SolidRect(-1.0f + b.length, b.top, -1.0f + b.length + b.beyond, b.top + 0.004f,
                      Rgb(255, 0, 0));
    }
}

namespace {
// The panels of the information mode for each wheel of a four-wheeled car,
// standing on the replay bar's strip when it is shown.
void DrawCarInformation(const Car& car, int mode, bool replayBar) {
    if (car.wheels.size() != 4 || car.wheelStates.size() != 4) return;
    const float base = replayBar ? 0.93f : 0.98f;
    for (int i = 0; i < 4; ++i) {
        if (mode == 1)
            DrawTyrePanel(base, car, i, false, false);
        else
            DrawCarDiagram(base, car, i, false, false);
    }
}
} // namespace

void DrawRaceDisplay(GameSession& game) {
    // The message lines (command errors, notices) start below the info
    // line's frame rate or clock, not over it, and stay below a screen title
    // drawn over the race (the in-race menu's).
    MessageAreaTop = std::max(MessageAreaTop, -0.92f);
    const RaceDisplayOptions& o = RaceDisplayOpts;
    RaceRecord* race = CurrentRace;
    const Car* car = game.viewedCar;
    UpdateFlagTimers(car);
    if (GameKeys.hudLevel == 2) {
        RaceDisplay.infoVisible = false;
        return;
    }
    RaceDisplay.resultsRow = -1;
    if (race && car)
        if (int slot = FindSlotOfCar(*race, car); slot >= 0)
            for (int r = 0; r < race->resultCount; ++r)
                if (race->results[r].playerId == race->slots[slot].info.id)
                    RaceDisplay.resultsRow = r;
    const float margin = o.topStrip ? 0.75f : 1.0f;
    // A lesson's replay plays under its result page, whose buttons take the
    // bottom row.
    const bool replayBar = GameMode == GameReplay && Lesson.state == 0;
    CaptionText caption;
    if (CaptionAllowed()) {
        CaptionFacts facts;
        GatherCaptionFacts(game, car, facts);
        RaceCaption(facts, caption);
        DrawCaption(caption);
    }
    // The engine sound editor's panel takes the right of the view: the timing
    // panel, the race's clock, stands left of it.
    const float timingRight =
        GameKeys.analysisOverlay == 2 ? kEngineSoundPanelLeft - 0.02f : 0.98f * margin;
    float lowest =
        GameKeys.hudLevel == 1 ? DrawTimingPanel(car, margin, timingRight) : 0.02f - margin;
    RaceDisplay.lowestTimingY = lowest;
    DrawStartLights(game, lowest);
    // The small map on the normal page and pages 4 and 5, drawn at once like
    // the start lamps, before the dashboard and the lists.
    const int page = o.overlayPage;
    if (GameKeys.hudLevel == 1 && (page == 0 || page == 4 || page == 5))
        DrawRaceSmallMap(game, RaceDisplay.mapClick);
    RaceDisplay.mapClick = false;
    if (car && RaceClocksInView(RaceView.viewMode)) DrawRaceClocks(*car, 1.0f);
    if (GameKeys.hudLevel == 1) {
        if (ResultsTableShown(game))
            DrawResultsTable(car);
        else if ((o.flags & DisplayPositions) && race && race->playerCount > 1)
            DrawPositionList(game, margin);
        if (car && (o.overlayPage == 7 || (o.flags & DisplayInputBars)))
            DrawInputBars(car->driver.handbrake, car->engine.appliedClutch, car->driver.brake,
                          car->engine.appliedThrottle, 1.0f, 0.98f);
        if (car && (o.overlayPage == 7 || (o.flags & DisplayGauge))) {
            const float values[3] = {car->driver.steerAngle, car->driver.steerTarget,
                                     float(car->setup.steerLock) * 3.14159265f / 180};
            DrawDialGauge(values, 0.98f);
        }
        // The info view chosen with function keys 9 to 12 takes the g-force
        // panel's place: the wheels' tyre or link panels, or the in-car pages.
        // The wheel panels fill the bottom corners, where a dialog over the
        // race (the in-race menu's "end race") has its buttons and the live
        // suspension view and the engine sound editor their panels; they
        // step aside while one of those is open.
        const int info = RaceView.infoView;
        if (game.viewedCar && info == 4)
            DrawPitInstructions(*game.viewedCar, lowest + 0.03f);
        else if (game.viewedCar && info == 3)
            DrawLiveSettings(*game.viewedCar, lowest + 0.03f);
        else if ((info == 1 || info == 2) && car && GameKeys.analysisOverlay == 0 &&
                 !RaceViewDialogOpen())
            DrawCarInformation(*car, info, replayBar);
        else if (info == 0 && car)
            DrawGforcePanel(*car);
        DrawNameTags(game);
    }
    if (GameKeys.analysisOverlay == 1 && car) {
        DrawSuspensionView(*car, 1, 0.05f, -0.95f, 0.9f, 0.68f);
        DrawSuspensionView(*car, 0, 0.05f, 0.27f, 0.9f, 0.68f);
    }
    if (replayBar) DrawReplayBar(game, margin);
    DrawLagBars();
    const bool captionShown = caption.main[0] != 0;
    // A timed text waits for the info line while it is drawn (ShowOnInfoLine).
    RaceDisplay.infoVisible = o.infoLine &&
                              (GameKeys.hudLevel == 1 || (o.flags & DisplayCaption)) &&
                              (!captionShown || o.infoLine == 2);
    if (RaceDisplay.infoVisible) DrawInfoLine(game, margin);
}
