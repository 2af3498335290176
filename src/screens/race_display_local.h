#pragma once
// The race display's parts as its files share them: what the caption rules
// and the timing panel read of the race, gathered once per frame, and the
// drawing of each part.

#include "screens/race_display.h"

#include <cstdint>

struct RaceRecord;

// What the caption line reads of the session and the viewed car.
struct CaptionFacts {
    // The caption proper (first match ends the race messages).
    bool exiting = false;
    int action = 0;          ///< voted race action counting down, 0 none
    int actionSeconds = 0;   ///< its countdown in whole seconds
    bool qualifying = false; ///< the session is qualifying
    int pendingRequest = 0;
    bool replayOutOfStep = false;
    bool paused = false;
    uint32_t clock = 0; ///< game clock, ms
    const char* loadingLabel = nullptr;
    bool noRaceCar = false; ///< no car in the race record
    bool lesson = false;    ///< a training lesson is on
    int lessonStop = 0;     ///< while it runs: its required stop, 1/100 s, 0 none
    // The viewed car.
    bool hasCar = false;
    bool dedicatedHost = false;
    int warningLevel = 0, warningAction = 0;
    bool retired = false;
    bool yellowFlag = false, blueFlag = false; ///< the flag timers run
    // Pit work of a car driven here: the stage (0 none, 1 the stop, 2..16
    // the items, 17 refuelling), the pit lane state (4 the stop is done) and
    // the steps since the stop began. A car driven elsewhere shows only that
    // it stops.
    bool drivenHere = true;
    int pitWorkStage = 0, pitLaneState = 0;
    int32_t pitStopSteps = 0;
    const char* statusText = nullptr;
    uint32_t statusColour = 0;
    int wrongWaySteps = 0;
    bool wrongWayAllowed = false;
    int penalty = 0, penaltyReason = 0;
    // The start.
    bool lapSplitShown = false, lapRecorded = false;
    // Turned more than 45 degrees off the path in the pit lane with the
    // limiter off: the arrow glyph (0 when the car points back along the
    // path rather than to a side) and the lane's limit in the speed unit.
    bool pitLaneTurned = false;
    char pitLaneArrow = 0;
    int pitLaneLimit = 0;
    const char* speedUnit = "km/h";
    int32_t lastTime = 0;
    uint32_t raceStep = 0;
    int countdown = 0;
    bool layoutStart = false;
    char startInfo[96] = {};
    char windLine[96] = {};
    int startLightState = 4;
    int32_t stepsToStart = 0; ///< the car's start time less the race step
};

struct CaptionText {
    char main[96] = {};
    uint32_t colour = 0xFFFFFFFF;
    char sub[96] = {};
    uint32_t subColour = 0xFFFFFFFF;
};

// The caption rules in their first-match order. Returns false when the
// caption proper took the line (no race messages follow).
bool RaceCaption(const CaptionFacts& f, CaptionText& out);
void GatherCaptionFacts(const GameSession& game, const Car* car, CaptionFacts& f);
// The flag captions' timers, run down by the race steps since the last frame
// and restarted at 100 steps while the car is flagged: blue while it is
// about to be lapped; yellow while it moves on and a car flagged as stopped
// or turned round is 1..30 path nodes ahead. Not where the host lets cars
// drive the wrong way.
void UpdateFlagTimers(const Car* car);
// "%s : %s" of the configuration and the session text, with the skill.
void StartInformation(const RaceRecord& race, char* out, int size);
void DrawCaption(const CaptionText& text);

// The timing panel's rows, top down.
struct TimingRow {
    char label[24] = {};
    char value[80] = {};
    uint32_t colour = 0xFFFFFFFF;
    bool large = false;
};
constexpr int kMaxTimingRows = 12;
int TimingRows(const Car& car, const RaceRecord& race, TimingRow rows[]);
// Draws the rows at the top, right-aligned at x = right; returns the lowest y
// used.
float DrawTimingPanel(const Car* car, float margin, float right);

// The start lamps: state 0..4 of the world's lights, four lamps (sets 0..2
// red, 3 green).
uint32_t StartLampColour(int lamp, int state);
void DrawStartLights(const GameSession& game, float lowestTimingY);

void DrawResultsTable(const Car* car);
void DrawPositionList(GameSession& game, float margin);
bool ResultsTableShown(const GameSession& game);

void DrawReplayBar(GameSession& game, float margin);
void DrawNameTags(const GameSession& game);

// Texts with a shadow (when the shadow option is on), so that they read over
// a bright sky; the second ends at rightX.
void HudText(const char* text, float x, float y, float size, float height, uint32_t colour,
             int codePage = 0);
void HudTextRight(const char* text, float rightX, float y, float size, float height,
                  uint32_t colour, int codePage = 0);

// A flat rectangle in the text queue's quads (drawn after the glyphs).
void SolidRect(float x0, float y0, float x1, float y1, uint32_t colour);

// Colours packed 0xAARRGGBB.
constexpr uint32_t Rgb(int r, int g, int b) {
    return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}
