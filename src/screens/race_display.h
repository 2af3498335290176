#pragma once
// The race display: everything a racer reads over the race picture each
// frame. The caption line with the race messages, the timing panel, the
// start lamps, the results table or the position list, the g-force panel,
// the replay bar, the lag bars of an online session and the info line at the
// top. Screen coordinates run from -1 to 1 on both axes, y downwards; texts go
// into the text queue and coloured quads into its quad queue (ui/text.h), so
// the toolkit's queue passes draw them after the scene. The start lamps and
// the small map are drawn at once, so that a screen's buttons drawn over the
// race cover them.
//
// The display reads the race and the session and never writes them: the
// replay bar's seek and pause go through the session's replay control.

#include <cstddef>
#include <cstdint>

struct Car;
struct GameSession;
struct Screen;

// Which parts show. Program lifetime: the settings' defaults; the game keys
// and option pages change them. How much of the display shows at all is the
// game's HUD level (GameKeys.hudLevel: 0 off, 1 on, 2 hidden entirely),
// which the game keys and the layout editor set.
struct RaceDisplayOptions {
    int overlayPage = 0; ///< 0 normal, 1..7 special pages
    int infoLine = 1;    ///< 0 off, 1 frame rate or clock at the left, 2 at the right
    uint32_t flags = 0;  ///< RaceDisplayFlag bits; see ResetRaceDisplayOptions
    uint32_t flags2 = 0; ///< 0x100: the clock instead of the frame rate
    bool topStrip = false;
    bool kmh = true;                ///< speeds in km/h, else mph
    bool lagBars = true;            ///< the connections' lag bars (online)
    bool lagDetails = false;        ///< the net delay row and the reported lag rows
    bool extraBars = false;         ///< the lag bars start one row lower
    bool connectionQuality = false; ///< name tags show the lag value online
};
enum RaceDisplayFlag : uint32_t {
    DisplayCaption = 0x1,   ///< the caption line with the HUD off
    DisplayPositions = 0x2, ///< the position list
    DisplayLapSplit = 0x4,  ///< "lap time" and "split time" on the caption line
    DisplayInputBars = 0x8, ///< the input bars
    DisplayGauge = 0x10,    ///< the steering gauge
    DisplayMapOnStart = 0x40000,
};
extern RaceDisplayOptions RaceDisplayOpts;
void ResetRaceDisplayOptions();

// The display's own state. Race lifetime: ResetRaceDisplay at each race start.
struct RaceDisplayState {
    char centreMessage[64] = {}; ///< replaces the race messages when set
    bool mapClick = false;       ///< a left press in the view this frame: the small map picks
    bool infoVisible = false;
    char infoText[64] = {};
    uint32_t infoColour = 0xFFFFFFFF;
    int32_t infoMs = 0; ///< time left of the info text
    char queuedText[64] = {};
    uint32_t queuedColour = 0xFFFFFFFF;
    int32_t queuedMs = 0;
    int yellowTimer = 0, blueTimer = 0;              ///< steps left of the flag captions
    uint32_t flagStep = 0;                           ///< race step the timers were last counted at
    uint32_t yellow = 0xFFFFFF78, blue = 0xFF5050FF; ///< caption colours
    int resultsRow = 0;                              ///< the viewed car's results row, -1 none
    float needleAngle = 0.7853982f;
    // Replay bar.
    bool dragging = false;
    uint32_t dragPosition = 0;
    bool seekPending = false;
    float barLeft = 0, barRight = 1; ///< the bar's ends in the last frame
    uint32_t replayStart = 0, replayLength = 0;
    float lowestTimingY = 0; ///< lowest y the timing panel used in the last frame
};
extern RaceDisplayState RaceDisplay;
void ResetRaceDisplay();

void SetCentreMessage(const char* text);
// The info line shows for ms milliseconds.
void StartInfoLine(int ms);
// Shown on the info line for ms (4000, or 1000 for a brief notice) when it
// is visible, else as a message line.
void ShowOnInfoLine(const char* text, uint32_t colour, int ms);
// The same in a colour of the message palette, or in the centre message
// area while that is in use (the timed info line hook).
void ShowTimedInfoLine(const char* text, int colour, int ms);

// The whole display for the game's viewed car; called once per drawn frame
// after the scene and the cars. The info line's texts count down by the
// frame's game milliseconds, the flag captions by the race steps run.
void DrawRaceDisplay(GameSession& game);

// Replay bar: range of the open replay (first step and length, 0 without).
void ReplayBarRange(uint32_t& start, uint32_t& length);
// A left press at (x, y) may start a drag; true when it did.
bool ReplayBarGrab(float x, float y);
// A mouse event while dragging: the right button cancels, a held left
// button moves the drag position to x, a released left button seeks there.
void ReplayBarRelease(float x, bool rightPressed, bool leftHeld);
void ReplayBarCancelDrag();
// The replay bar's buttons: 0 first step paused, 1 pause, 2 last step paused,
// 4 the next view, 5 the next car (backwards with the right button).
void ReplayBarAction(int button, bool backwards);

// One textured or plain screen quad with its texture rectangle.
struct ScreenQuad {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    uint32_t colour = 0xFFFFFFFF;
};
// The mirror picture and its black frame (four quads) for the view angle a
// (radians), with the top strip or not.
struct FramedQuad {
    ScreenQuad picture;
    ScreenQuad frame[4];
};
FramedQuad VirtualMirrorQuads(float viewAngle, bool topStrip, float aspect, float pixelX,
                              float pixelY);
// The inset picture (the upper half of its texture) in a grey frame, its
// edges on whole pixels so that the frame lines stay crisp at any size.
FramedQuad InsetViewQuads(float aspect, float pixelX, float pixelY);
// A frame line of nominal thickness 0.006 snapped to whole pixels (at least
// one); horizontal lines take the aspect factor first.
float SnappedFrameThickness(float pixel, float nominal);
// Draws them from a render texture through the screen-space batch.
struct Material;
void DrawFramedQuad(const FramedQuad& quad, Material* texture);
// The inset picture of the texture over the frame's picture (depth test off).
void DrawInsetView(Material* texture);

// The name tag over a car at view-space depth (16.16 units) with the view's
// zoom (metres per unit of depth): false when there is none. Alpha falls
// from 255 to 0 over the last fifth of the limit (30 m with side, else 60 m).
struct NameTagLook {
    float distance = 0;  ///< metres
    uint32_t colour = 0; ///< 0xAARRGGBB
    float offsetX = 0;   ///< metres the tag moves from the anchor
};
bool NameTagFor(int32_t depth, float zoom, bool side, float textWidth, NameTagLook& out);
// What a name tag says: "LAG (%.2f)" with the lag (seconds) for a car marked
// as lagging; else with an extra tag text the name and that text as
// "%s^8 (%s)", the text led by its code-page escape when it has one; else,
// with the lag shown (online, connection-quality option on), "%s^8 (%.2f)";
// else the name alone. Cut to the buffer.
struct NameTagSource {
    const char* name = "";
    bool lagging = false;
    float lag = 0;               ///< seconds
    const char* extra = nullptr; ///< null or empty: none
    const char* extraEscape = nullptr;
    bool showLag = false;
};
void NameTagText(const NameTagSource& source, char* out, size_t size);

// Online, while the lag display is on: one bar per connection at the top of
// the screen (the race display and the race setup draw them).
void DrawLagBars();
