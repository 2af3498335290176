// The credits: the last screen. Over the logo the credit rows scroll upwards
// without end (Ctrl pauses, Shift hurries); Enter, Esc, Space, Q, X or a
// mouse press closes the screen, and its frame then returns no screen, which
// ends the main loop.
#include "screens/front_end.h"
#include "screens/screens.h"

#include "core/base/frame_timing.h"
#include "core/base/game_state.h"
#include "core/base/input.h"
#include "render/frame.h"
#include "sound/radio.h"
#include "ui/text.h"
#include "ui/ui.h"

#include <algorithm>
#include <cmath>

namespace {

// Scrolls a fixed table of rows through a window of text lines, driven by a single position
// counted in rows. CreateCreditsScreen clears the record and hands the frame, key and mouse
// functions to the screen system. Each live frame, DrawCredits moves the position with
// AdvanceCreditsScroll, asks CreditsRowOnLine which row stands on each line, and draws it shifted
// by the position's fraction. Key and mouse just ask for closing; the clean-up waits for the frame
// that finds the screen no longer alive.
constexpr int kCreditRows = 55;
constexpr int kCreditLines = 22;

// Up to four texts a row (role, name, role, name); empty rows space groups.
struct CreditRow {
    // A null or empty text is skipped while its neighbours keep their columns.
    const char* text[4];
};
// Too many rows for kCreditRows will not compile; too few leave blank ones at the end. The blank
// rows closing the table make the gap before the first row comes round again.
constexpr CreditRow kCredits[kCreditRows] = {
    {{"TVN", "racing simulator", nullptr, nullptr}},
    {{}},
    {{"Physics", "vehicle team", "Tyres", "vehicle team"}},
    {{"Engines", "vehicle team", "Drivetrain", "vehicle team"}},
    {{"Suspension", "vehicle team", "Damage", "vehicle team"}},
    {{}},
    {{"Tracks", "world team", "Paths", "world team"}},
    {{"Track objects", "world team", "Layouts", "world team"}},
    {{"Lighting", "world team", "Sky", "world team"}},
    {{}},
    {{"Race rules", "race team", "Timing", "race team"}},
    {{"Replays", "race team", "Recordings", "race team"}},
    {{"Computer drivers", "race team", "Lessons", "race team"}},
    {{}},
    {{"Rendering", "graphics team", "Textures", "graphics team"}},
    {{"Car drawing", "graphics team", "Skins", "graphics team"}},
    {{"Interface", "graphics team", "Fonts", "graphics team"}},
    {{}},
    {{"Sound", "audio team", "Engine sound", "audio team"}},
    {{"Music", "audio team", "Effects", "audio team"}},
    {{}},
    {{"Multiplayer", "network team", "Master server", "network team"}},
    {{"Downloads", "network team", "Host tools", "network team"}},
    {{}},
    {{"Outside programs", "telemetry team", "Dashboards", "telemetry team"}},
    {{}},
    {{"Screens", "front-end team", "Options", "front-end team"}},
    {{"Garage", "front-end team", "Help", "front-end team"}},
    {{}},
    {{"Data builder", "tools team", "Tests", "tools team"}},
    {{"Builds", "tools team", "Fuzzing", "tools team"}},
    {{}},
    {{"Languages", "translators", nullptr, nullptr}},
    {{}},
    {{"Testing", "the drivers", nullptr, nullptr}},
    {{}},
    {{"Thanks", "everyone who drove", nullptr, nullptr}},
    {{nullptr, "and told us what broke", nullptr, nullptr}},
    {{}},
    {{}},
    {{"Keys", "Ctrl pauses", "Shift", "hurries"}},
    {{nullptr, "Esc, Space or a click ends", nullptr, nullptr}},
    {{}},
    {{}},
    {{}},
    {{}},
    {{}},
    {{}},
    {{}},
    {{}},
    {{}},
    {{}},
    {{}},
    {{}},
    {{}},
};

struct CreditsRecord {
    Screen screen;
    float position = 0; ///< scroll position in rows
    int firstFrame = 1;
};
CreditsRecord credits; // alive from CreateCreditsScreen until its frame sees it closed

// Alpha (0..255) at the top and bottom of a line: the band fades at both ends.
void LineAlphas(int line, float fraction, int& top, int& bottom) {
    int in = int(std::lround((1 - fraction) * 255)), out = int(std::lround(fraction * 255));
    top = bottom = 255;
    if (line == 0) top = 0, bottom = in;
    if (line == 1) top = in;
    if (line == 20) bottom = out;
    if (line == 21) top = out, bottom = 0;
}

void DrawCreditRow(const CreditRow& row, float y, int line, float fraction) {
    int top, bottom;
    LineAlphas(line, fraction, top, bottom);
    // The share of the line outside the window, in percent, positive for the top line and negative
    // for the bottom one: a fraction of 0.25 gives 25 and -75.
    int clip = line == 0 ? int(fraction * 100) : line == 21 ? -int((1 - fraction) * 100) : 0;
    static constexpr uint32_t rgb[4] = {0x96B4FAu, 0xFFFFFFu, 0xFAC850u, 0xFFFFFFu};
    static constexpr float left[4] = {0, -0.5f, -0.1f, 0.3f};
    constexpr float size = 0.02875f, height = 0.05f;
    for (int c = 0; c < 4; ++c) {
        const char* text = row.text[c];
        if (!text || !text[0]) continue;
        // The first column is right-aligned to end at -0.53, so its entry in left is not read.
        float x = c == 0 ? -0.53f - MeasureText(text, size, 0) : left[c];
        DrawText(text, x, y, size, height, clip, uint32_t(top) << 24 | rgb[c],
                 uint32_t(bottom) << 24 | rgb[c], kCursorNone, 0);
    }
}

void DrawCredits() {
    credits.position = AdvanceCreditsScroll(credits.position, credits.firstFrame != 0,
                                            Timing.realMs, Input.ctrlHeld, Input.shiftHeld);
    // Cleared after use, so the starting position is set once for each opening.
    credits.firstFrame = 0;
    float p = credits.position;
    float fraction = std::clamp(p - std::floor(p), 0.0f, 1.0f);
    for (int line = 0; line < kCreditLines; ++line) {
        int row = CreditsRowOnLine(p, line);
        if (row < 0) continue;
        // The line step equals the full shift of the fraction. As the fraction reaches 1 each row
        // is where the line above began, and the change to the next whole position does not jump.
        DrawCreditRow(kCredits[row], -0.2f - 0.05f * fraction + 0.05f * line, line, fraction);
    }
}

Screen* CreditsFrame(Screen* screen) {
    if (!screen->alive) {
        GameMode = GameNone;
        // The screen passed in lives inside this record, so its alive flag has to be read before
        // the record is overwritten.
        credits = CreditsRecord{};
        return nullptr;
    }
    // Comes before the poll so that the radio is also served on frames that return early without
    // drawing.
    UpdateRadio(false);
    if (ScreenPoll(screen)) return screen;
    DrawLogo(0xFFFFFFFFu, 0, 0);
    DrawCredits();
    return screen;
}

void CreditsKey(Screen* screen, int key) {
    if (key == 13 || key == 27 || key == ' ' || key == 'Q' || key == 'X') CloseScreen(screen);
}

// Returns 1 for every event, press or not.
int CreditsMouse(Screen* screen, MouseEvent* event) {
    if (event->press) CloseScreen(screen);
    return 1;
}

} // namespace

// Speeds are per millisecond, so the pace does not depend on the frame rate: 1.5 rows a second, 9
// with Shift, and none with Ctrl even if Shift is held. The wrap is a loop, so one very long frame
// may pass the table's end more than once.
float AdvanceCreditsScroll(float position, bool firstFrame, int realMs, bool ctrl, bool shift) {
    if (firstFrame) return -20;
    if (!ctrl) position += float(realMs) * (shift ? 0.009f : 0.0015f);
    while (position >= kCreditRows) position -= kCreditRows;
    return position;
}

int CreditsRowOnLine(float position, int line) {
    int row = int(std::floor(position)) + line;
    if (row < 0) return -1;
    return row % kCreditRows;
}

Screen* CreateCreditsScreen(Screen* parent) {
    // Must precede InitScreen, whose settings it would otherwise wipe out.
    credits = CreditsRecord{};
    InitScreen(&credits.screen, parent, CreditsFrame, CreditsKey, CreditsMouse, "credits", 1);
    ShowScreen(&credits.screen);
    GameMode = GameModeValue(0);
    return &credits.screen;
}

// Unlike the closing frame, this leaves GameMode as it is.
void ResetCredits() {
    credits = CreditsRecord{};
}
