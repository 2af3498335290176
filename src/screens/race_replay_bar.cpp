// The replay bar on the bottom strip: play and pause, the next view and the
// next car, back to the start, the bar with the position marker that can be
// grabbed and dragged to seek, the end and the time. Seeks and the pause go
// through the session's replay control.
#include "screens/race_display_local.h"

#include "core/base/game_state.h"
#include "core/base/input.h"
#include "core/base/text.h"
#include "race/game_session.h"
#include "race/race_record.h"
#include "race/replay_range.h"
#include "screens/game_keys.h"
#include "ui/buttons.h"
#include "ui/colours.h"
#include "ui/primitives_2d.h"
#include "ui/text.h"

#include <algorithm>
#include <cmath>

namespace {

// Draws the replay strip and turns its buttons and drags into seeks, pausing, and changes of view
// or car. DrawReplayBar stores the range and the bar's ends in RaceDisplay, and ReplayBarGrab
// tests the mouse against those ends, so a frame has to be drawn before a grab can hit. A grab
// sets dragging; ReplayBarRelease then moves dragPosition while the button is held, and seeks once
// it is up. Button presses take another path, through BarButton to ReplayBarAction, which reads
// the range afresh.
constexpr float kTop = 0.95f, kBottom = 1.0f, kButton = 0.05f;
constexpr float kTimeWidth = 0.16f;

// Buttons call back with the press (2: the right button) and their value.
void BarButton(Screen*, intptr_t press, intptr_t value) {
    ReplayBarAction(int(value), (press & 2) != 0);
}

void Symbol(Screen* owner, float left, int value, const char* glyphs, bool active) {
    static UiColour dim{110, 110, 110, 0};
    // An inactive symbol is still drawn, but dimmed and with neither owner nor callback to act on
    // a press.
    ButtonAddSymbol(active ? owner : nullptr, left, kTop, left + kButton, kBottom, value, glyphs, 0,
                    0, ButtonPlain, active ? nullptr : &dim, active ? BarButton : nullptr);
}

bool BothModifiers() {
    return Input.shiftHeld && Input.ctrlHeld;
}

} // namespace

void ReplayBarRange(uint32_t& start, uint32_t& length) {
    const ReplayRange range = PlayingReplayRange();
    start = range.first;
    length = range.length;
}

void DrawReplayBar(GameSession& game, float margin) {
    const RaceRecord* race = CurrentRace;
    if (!race || GameKeys.hudLevel == 2) return;
    Screen* owner = static_cast<Screen*>(game.owner);
    // The dialogOpen hook may be unset. An open dialog disables only the view and car buttons;
    // pause and the seeks stay live.
    const bool dialog = GameServices.dialogOpen && GameServices.dialogOpen();
    Symbol(owner, -1.0f, 1, RaceControl.paused ? "\xB7" : "\xAF\xAF", true);
    Symbol(owner, -1.0f + kButton, 4, "\xAD", !dialog);
    Symbol(owner, -1.0f + 2 * kButton, 5, "\xAE", !dialog);
    Symbol(owner, -1.0f + 3 * kButton, 0, "\xAF\xB6", true);
    ReplayBarRange(RaceDisplay.replayStart, RaceDisplay.replayLength);
    const uint32_t start = RaceDisplay.replayStart, length = RaceDisplay.replayLength;
    // Leaves before the divisions by length below; the four buttons on the left are already
    // placed.
    if (length == 0) return;
    const float left = -1.0f + 4 * kButton + 0.01f;
    const float right = margin - kButton - kTimeWidth - 0.01f;
    RaceDisplay.barLeft = left;
    RaceDisplay.barRight = right;
    SolidRect(left, 0.97f, right, 0.98f, 0xFF808080);
    // Steps are unsigned, so a step before the range counts as 0 instead of wrapping round.
    uint32_t at = race->step > start ? race->step - start : 0;
    float share = std::min(1.0f, float(at) / float(length));
    // The marker is 0.01 wide, so its travel is that much shorter and a share of 1 ends flush with
    // the bar.
    float x = left + share * (right - left - 0.01f);
    SolidRect(x, 0.955f, x + 0.01f, 0.995f, 0xFFFFFFFF);
    uint32_t shown = at <= length ? at : 0;
    if (RaceDisplay.dragging || game.seekActive) {
        // dragPosition counts from the range start, seekTarget from step 0. The min keeps an early
        // target from wrapping: target 500 with start 800 gives 500 - 500 = 0.
        uint32_t target = RaceDisplay.dragging ? RaceDisplay.dragPosition
                                               : game.seekTarget - std::min(game.seekTarget, start);
        float s = std::min(1.0f, float(target) / float(length));
        float dx = left + s * (right - left - 0.01f);
        SolidRect(dx, 0.955f, dx + 0.01f, 0.995f, 0xFFFFFF00);
        shown = target;
    }
    // Holding shift and ctrl shows the length of the whole range instead of the position.
    if (BothModifiers()) shown = length;
    // Static because the button keeps a pointer to its text until the frame is drawn, after this
    // function has returned.
    static char timeText[24];
    FormatLapTime(timeText, sizeof timeText, "", false, int(shown), 0);
    Symbol(owner, right + 0.01f, 2, "\xB7\xAF", true);
    ButtonAddText(nullptr, right + 0.01f + kButton, kTop, right + 0.01f + kButton + kTimeWidth,
                  kBottom, 3, timeText, 0, 0, ButtonPlain, nullptr, nullptr);
}

bool ReplayBarGrab(float x, float y) {
    if (RaceDisplay.dragging || GameKeys.hudLevel == 2) return false;
    if (y < kTop || y > kBottom || x < RaceDisplay.barLeft || x > RaceDisplay.barRight)
        return false;
    uint32_t start, length;
    ReplayBarRange(start, length);
    if (length == 0) return false;
    RaceDisplay.replayStart = start;
    RaceDisplay.replayLength = length;
    // With leftHeld true this only sets dragPosition from x and returns before the seek, so the
    // drag starts under the pointer.
    ReplayBarRelease(x, false, true);
    RaceDisplay.dragging = true;
    return true;
}

// Runs for moves with the button held as well as for the release; a right press drops the drag
// without seeking.
void ReplayBarRelease(float x, bool rightPressed, bool leftHeld) {
    if (rightPressed) {
        ReplayBarCancelDrag();
        return;
    }
    const float width = RaceDisplay.barRight - RaceDisplay.barLeft;
    const float share = width > 0 ? (x - RaceDisplay.barLeft) / width : 0;
    const long position = std::lround(share * float(RaceDisplay.replayLength));
    // The position stays signed until it is clamped, so an x left of the bar gives 0 and not a
    // huge unsigned step. With a length of 6000, a quarter of the way along gives 1500.
    RaceDisplay.dragPosition = uint32_t(std::clamp<long>(position, 0, RaceDisplay.replayLength));
    if (leftHeld) return;
    SeekReplay(RaceDisplay.replayStart + RaceDisplay.dragPosition, RaceControl.paused != 0);
    RaceDisplay.dragging = false;
}

void ReplayBarCancelDrag() {
    RaceDisplay.dragging = false;
}

void ReplayBarAction(int button, bool backwards) {
    GameSession* game = CurrentGame;
    RaceRecord* race = CurrentRace;
    if (!game || !race) return;
    uint32_t start, length;
    ReplayBarRange(start, length);
    switch (button) {
    case 0:
        SeekReplay(start, true);
        break;
    case 1:
        TogglePause();
        break;
    case 2:
        SeekReplay(start + length, true);
        break;
    case 4:
        // Adding 4 modulo 5 is one step back without a negative operand: mode 0 goes to 4, mode 3
        // to 2.
        RaceView.viewMode = (RaceView.viewMode + (backwards ? 4 : 1)) % 5;
        break;
    case 5: {
        int at = FindSlotOfCar(*race, game->viewedCar);
        // Tries the slots in turn from the viewed car's neighbour and skips those without a car.
        // Backwards from slot 3, i = 1 gives slot 2. The last try is the viewed slot itself, so a
        // lone car stays viewed.
        for (int i = 1; i <= MaxRacePlayers; ++i) {
            int slot =
                (at + (backwards ? MaxRacePlayers - i : i) + MaxRacePlayers) % MaxRacePlayers;
            if (race->slots[slot].car) {
                game->viewedCar = race->slots[slot].car;
                break;
            }
        }
        break;
    }
    default:
        break;
    }
}
