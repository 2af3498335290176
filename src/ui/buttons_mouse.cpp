// Mouse events against the button list: clicks, drags of sliders and scroll
// thumbs, the wheel over scroll areas, right-click value entry, and copy and
// paste of values with Ctrl and Shift held.
#include "core/base/input.h"
#include "core/base/start_mode.h"
#include "core/base/text.h"
#include "core/base/ui_text.h"
#include "sound/sound.h"
#include "ui/buttons.h"
#include "ui/buttons_local.h"
#include "ui/dialogs.h"
#include "ui/screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Press codes: 1 left, 2 right; + 4 with Ctrl, + 8 with Shift.
constexpr int kPressLeft = 1;
constexpr int kPressRight = 2;
// Right button with Ctrl (2 + 4) copies, right button with Shift (2 + 8) pastes. The sliders
// compare whole codes, so a left press with Ctrl held (5) does nothing to them.
constexpr int kPressCopy = 6;
constexpr int kPressPaste = 10;

// Copied values are kept in stored units, not shown ones. Byte and 16-bit sliders share copiedInt,
// so a value can go from one kind to the other; the paste clamps it to the target's range.
float copiedFloat = 0;
int copiedInt = 0;
uint8_t copiedColour[4] = {};

int RoundInt(float v) {
    return int(std::lround(v));
}

void Call(Screen* context, ButtonCallback cb, intptr_t a, intptr_t b) {
    if (cb) cb(context, a, b);
}

// ---- drags

int DragScrollMove() {
    ButtonInteraction& d = ButtonInput;
    // A span of 0 comes from an empty list or a thumb without height; it must not reach the
    // division below.
    if (d.span == 0) return DragScroll;
    // Dragging by span pixels moves by one view of rows: with span 80 and 20 visible rows, 8
    // pixels make 2 rows.
    int rows = (Input.mouseY - d.startPixel) * d.visible / d.span;
    if (rows == 0) return DragScroll;
    // The lower limit is applied last, so a list shorter than its view, where total - visible is
    // negative, ends at row 0.
    int row = std::min(d.startInt + rows, d.total - d.visible);
    *static_cast<int*>(d.value) = std::max(row, 0);
    return DragScroll;
}

// The drag kind tells how wide the edited value is, so this and StoreInt are valid only while a
// byte or 16-bit drag is set.
int StoredInt() {
    const ButtonInteraction& d = ButtonInput;
    if (d.drag == DragByte) return *static_cast<uint8_t*>(d.value);
    return *static_cast<uint16_t*>(d.value);
}

void StoreInt(int v) {
    const ButtonInteraction& d = ButtonInput;
    if (d.drag == DragByte)
        *static_cast<uint8_t*>(d.value) = uint8_t(v);
    else
        *static_cast<uint16_t*>(d.value) = uint16_t(v);
}

int DragValueMove() {
    ButtonInteraction& d = ButtonInput;
    // Events without horizontal movement are skipped, so they neither rewrite the value nor call
    // the callback.
    if (Input.mouseX == d.lastPixel) return d.drag;
    d.lastPixel = Input.mouseX;
    int dx = Input.mouseX - d.startPixel;
    bool changed;
    if (d.drag == DragFloat) {
        float& v = *static_cast<float*>(d.value);
        float before = v;
        // The value is worked out from the start of the drag, not from the last move, so rounding
        // errors do not add up. With a range of 0..10 and a span of 200, 50 pixels to the right
        // add 2.5.
        float moved = d.span ? (d.maxFloat - d.minFloat) * float(dx) / float(d.span) : 0.0f;
        v = ClampToStep(d.minFloat, d.startFloat + moved, d.maxFloat);
        changed = v != before;
    } else {
        int before = StoredInt();
        // The product is taken in 64 bits so that a long drag over a wide range cannot overflow.
        // The division drops the fraction: 1 pixel of 200 over a range of 100 moves nothing yet.
        int moved = d.span ? int(int64_t(dx) * (d.maxInt - d.minInt) / d.span) : 0;
        StoreInt(std::clamp(d.startInt + moved, d.minInt, d.maxInt));
        changed = StoredInt() != before;
    }
    // Rounding and clamping often give the same value again; the callback hears only of real
    // changes.
    if (changed) Call(d.context, d.callback, 0, 0);
    return d.drag;
}

int DragMove(const MouseEvent& e) {
    ButtonInteraction& d = ButtonInput;
    // The right button is looked at first, so pressing it during a value drag restores the old
    // value even with the left button still down. A scroll drag has nothing restored, but the
    // event is taken all the same.
    if (e.rightHeld) {
        CancelValueDrag();
        return 1;
    }
    if (!e.leftHeld) {
        // Letting go of the left button keeps the value as the last move left it.
        d.drag = DragNone;
        return 0;
    }
    return d.drag == DragScroll ? DragScrollMove() : DragValueMove();
}

// Copies what the drag needs out of the record, because the list is emptied and refilled while the
// drag runs. The caller adds the start value and the range, and the edited value must stay in
// place until the drag ends.
void BeginDrag(const ButtonRecord& r, int state) {
    ButtonInteraction& d = ButtonInput;
    d.drag = state;
    d.context = r.context;
    d.callback = r.callback;
    d.value = r.value.Ptr<void>();
    d.startPixel = d.lastPixel = Input.mouseX;
    // Coordinates run from -1 to 1, so the full width is 2 units: a slider 0.5 wide on a 1000
    // pixel interface spans 250 pixels.
    d.span = RoundInt((r.right - r.left) * 0.5f * InterfacePixelWidth());
}

// ---- value ranges of the slider types

struct IntRange {
    // Both ends are included.
    int min, max;
};

IntRange WordRange(const ButtonRecord& r) {
    if (r.flag) return {0, 65534};
    return {RoundInt(r.text.f), RoundInt(r.param.f)};
}

// Each type keeps its range elsewhere: ByteSlider as integers in text and param, ByteScaleSlider
// in low and high, WordSlider as floats in text and param unless its flag fixes the range.
IntRange RecordIntRange(const ButtonRecord& r) {
    if (r.type == ByteSlider) return {r.text.Int(), r.param.Int()};
    if (r.type == ByteScaleSlider) return {r.low, r.high};
    return WordRange(r);
}

int ReadIntValue(const ButtonRecord& r) {
    if (r.type == WordSlider) return *r.value.Ptr<uint16_t>();
    return *r.value.Ptr<uint8_t>();
}

// Narrows without a check, so the caller must clamp to the record's range first.
void WriteIntValue(const ButtonRecord& r, int v) {
    if (r.type == WordSlider)
        *r.value.Ptr<uint16_t>() = uint16_t(v);
    else
        *r.value.Ptr<uint8_t>() = uint8_t(v);
}

// Remembers the record for the value entry dialog's result.
void RememberEntry(const ButtonRecord& r) {
    // The fields are copied because the dialog answers later, when the record's slot may already
    // hold another element.
    ButtonInteraction& d = ButtonInput;
    d.value = r.value.Ptr<void>();
    d.context = r.context;
    d.callback = r.callback;
    d.minFloat = r.text.f;
    d.maxFloat = r.param.f;
    d.shownMin = r.text.f;
    d.shownMax = r.param.f;
    d.low = r.low;
    d.high = r.high;
    d.wordFlag = r.flag;
    if (r.type == ByteScaleSlider || r.type == WordSlider) {
        IntRange range = RecordIntRange(r);
        d.minInt = range.min;
        d.maxInt = range.max;
    }
}

// Opens the value entry over the screen with "Enter new value for <shown>".
void OpenValueEntry(Screen* screen, const ButtonRecord& r, float shown, const char* format,
                    void (*result)(Screen*, const char*, intptr_t)) {
    char value[128];
    char prompt[256];
    // The record's own format is run here with doubles, so it may hold only floating-point
    // conversions, two at most; printf ignores arguments left over.
    std::snprintf(value, sizeof value, format, double(shown), double(shown));
    std::snprintf(prompt, sizeof prompt, UiTexts[TX_3a_newvalfx], value);
    RememberEntry(r);
    OpenTextEntry(screen, result, prompt, 16, r.type, nullptr, 0, 0, nullptr);
}

// Turns the stored value into the one shown, the reverse of ValueEntryFloat: a stored 2500 in a
// thousandths slider shows as 2.5.
float ShownFloat(const ButtonRecord& r) {
    float v = *r.value.Ptr<float>();
    if (r.type == FloatSliderThousandths) return v * 0.001f;
    if (r.type == FloatSliderDegrees) return v * float(180.0 / M_PI);
    return v;
}

// Float sliders: drag, value entry, copy and paste. Always taken.
int FloatSliderPress(Screen* screen, const ButtonRecord& r, int press) {
    // The step is set before the press is told apart because drag, paste and value entry all round
    // through ClampToStep, which reads it from the shared state.
    ButtonInput.step = ValueFormatStep(r.param2.Text(), r.type);
    float& v = *r.value.Ptr<float>();
    if (press == kPressLeft) {
        BeginDrag(r, DragFloat);
        ButtonInput.startFloat = v;
        ButtonInput.minFloat = r.text.f;
        ButtonInput.maxFloat = r.param.f;
    } else if (press == kPressRight) {
        if (r.param2.p && r.context)
            OpenValueEntry(screen, r, ShownFloat(r), r.param2.Text(), ValueEntryFloat);
    } else if (press == kPressCopy) {
        copiedFloat = v;
    } else if (press == kPressPaste) {
        // The copied value takes on this slider's step and limits. The callback gets the paste
        // code here but 0 from a drag, so it can tell the two apart.
        v = ClampToStep(r.text.f, copiedFloat, r.param.f);
        Call(r.context, r.callback, kPressPaste, 0);
    }
    return 1;
}

// Byte and 16-bit sliders; the scan goes on to the records beneath.
void IntSliderPress(Screen* screen, const ButtonRecord& r, int press) {
    IntRange range = RecordIntRange(r);
    if (press == kPressLeft) {
        BeginDrag(r, r.type == WordSlider ? DragWord : DragByte);
        ButtonInput.startInt = ReadIntValue(r);
        ButtonInput.minInt = range.min;
        ButtonInput.maxInt = range.max;
    } else if (press == kPressRight && r.type != ByteSlider && r.param2.p) {
        int v = ReadIntValue(r);
        float shown;
        if (r.type == ByteScaleSlider) {
            float width = float(r.high - r.low);
            // Maps the byte onto the shown range: byte 100 in 50..250, shown as 0..1, gives 50 /
            // 200 = 0.25. If low equals high, the lower shown limit is used instead of dividing by
            // 0.
            shown = r.text.f + (width ? float(v - r.low) / width : 0.0f) * (r.param.f - r.text.f);
            OpenValueEntry(screen, r, shown, r.param2.Text(), ValueEntryByte);
        } else {
            // With the flag, 32767 shown over 0.5..7.5 gives 0.5 + 7 / 2 = 4.0; without it the
            // stored number is shown as it is.
            shown = r.flag ? r.text.f + float(v) * (r.param.f - r.text.f) / 65534.0f : float(v);
            OpenValueEntry(screen, r, shown, r.param2.Text(), ValueEntryWord);
        }
    } else if (press == kPressCopy) {
        copiedInt = ReadIntValue(r);
    } else if (press == kPressPaste) {
        WriteIntValue(r, std::clamp(copiedInt, range.min, range.max));
        Call(r.context, r.callback, kPressPaste, 0);
    }
}

void ScrollThumbPress(const ButtonRecord& r, int press) {
    if (press != kPressLeft) return;
    ButtonInteraction& d = ButtonInput;
    d.drag = DragScroll;
    d.context = r.context;
    d.callback = r.callback;
    d.value = r.value.Ptr<void>();
    d.startPixel = Input.mouseY;
    d.startInt = *r.value.Ptr<int>();
    // The record gives the shown rows as text up to but not including param, and the length of the
    // list in param2.
    d.visible = r.param.Int() - r.text.Int();
    d.total = r.param2.Int();
    float rows = d.total ? float(d.visible) / float(d.total) : 0.0f;
    // The span is the visible share of the track's pixels, so the whole track stands for the whole
    // list: a 400 pixel track with 20 of 100 rows visible gives 80 pixels for 20 rows.
    d.span = RoundInt((r.bottom - r.top) * 0.5f * float(WindowHeight) * rows);
}

void ColourSwatchPress(const ButtonRecord& r, int press) {
    if (!r.colour) return;
    // A paste writes through the record's colour pointer, so a ColourSwatch that takes pastes must
    // point at a colour that can be written, not at a constant.
    auto* bytes = reinterpret_cast<uint8_t*>(const_cast<UiColour*>(r.colour));
    if (press == kPressCopy) {
        std::copy(bytes, bytes + 4, copiedColour);
    } else if (press == kPressPaste) {
        std::copy(copiedColour, copiedColour + 4, bytes);
        Call(r.context, r.callback, kPressPaste, 0);
    }
}

// ---- clicks

void StepWord(const ButtonRecord& r, int n) {
    uint16_t& v = *r.value.Ptr<uint16_t>();
    int limit = r.param2.Int();
    if (r.param.Int() == 0) {
        int w = r.type == WordUp ? std::min(int(v) + n, limit) : std::max(int(v) - n, limit);
        // Clamping before the narrowing keeps a step past either end from wrapping round.
        v = uint16_t(std::clamp(w, 0, 65535));
        return;
    }
    // With a non-zero param, 0..65534 stands for 0.5..7.5 and the step is a thousandth of the
    // shown number. From 32767, shown as 4.0, one step up gives 4.001 and stores 3.501 * 9362,
    // rounded to 32776.
    float shown = 0.5f + float(v) / 65534.0f * 7.0f;
    int k = RoundInt(shown * 999.99994f);
    k += r.type == WordUp ? n : -n;
    shown = std::clamp(float(k) * 0.001f, 0.5f, 7.5f);
    v = uint16_t(RoundInt((shown - 0.5f) * 65534.0f / 7.0f));
}

void StepFloat(const ButtonRecord& r, int n) {
    float& v = *r.value.Ptr<float>();
    float step = r.param.f;
    if (step == 0) return;
    // Goes to the nearest multiple of the step before moving: 0.37 with step 0.1 counts as 4
    // steps, so up gives 0.5 and down gives 0.3.
    float m = std::nearbyint(v / step);
    if (r.type == FloatUp)
        v = std::min((m + float(n)) * step, r.param2.f);
    else
        v = std::max((m - float(n)) * step, r.param2.f);
}

void ScrollStep(const ButtonRecord& r) {
    int& row = *r.value.Ptr<int>();
    if (r.type == ScrollUp) {
        row = std::max(row - 1, 0);
    } else {
        // The last allowed first row leaves a full view: 100 rows with 20 shown stop at 80. For a
        // list shorter than the view it is negative, and the row does not grow.
        int last = r.param2.Int() - (r.param.Int() - r.text.Int());
        if (row + 1 <= last) ++row;
    }
}

void Click(const ButtonRecord& r, int pressCode) {
    Screen* c = r.context;
    // Any right-button code has bit 2 set, so a right click steps ten times as far as a left one.
    int n = (pressCode & 2) ? 10 : 1;
    switch (r.type) {
    case ButtonPlain:
    case ButtonLarge:
    case ButtonSwatch:
    case PanelLabelLeft:
    case PanelLabelCentre:
    case PanelLabelRight:
    case VerticalCode:
    case CharacterCell:
        // The callback gets the press code first, so it can treat left and right clicks
        // differently.
        Call(c, r.callback, pressCode, r.value.i);
        return;
    case IntegerButton:
    case FloatButton:
        Call(c, r.callback, pressCode, r.param.i);
        return;
    case TextField:
    case PasswordField:
    case CodeField: {
        int kind = r.type == TextField ? 0 : r.type == PasswordField ? 2 : 3;
        OpenTextEntryForButton(c, r.param.Int(), r.value.Ptr<char>(), r.param2.Text(), kind);
        return;
    }
    case ChoiceButton:
    case BitButton:
    case TextEntryButton:
        // The record's callback runs first, then the optional second one in param2, which must be
        // a function of the ButtonCallback form.
        Call(c, r.callback, r.param.i, r.value.i);
        if (r.param2.p)
            Call(c, reinterpret_cast<ButtonCallback>(const_cast<void*>(r.param2.p)), 0, 0);
        return;
    case ByteUp:
    case ByteDown: {
        uint8_t& v = *r.value.Ptr<uint8_t>();
        int limit = r.param2.Int();
        int w = r.type == ByteUp ? std::min(v + n, limit) : std::max(v - n, limit);
        // The record's limit may lie beyond a byte: 250 + 10 with a limit of 300 is stored as 255
        // and does not wrap to 4.
        v = uint8_t(std::clamp(w, 0, 255));
        Call(c, r.callback, 0, 0);
        return;
    }
    case WordUp:
    case WordDown:
        StepWord(r, n);
        Call(c, r.callback, 0, 0);
        return;
    case FloatUp:
    case FloatDown:
        StepFloat(r, n);
        Call(c, r.callback, 0, 0);
        return;
    case ScrollUp:
    case ScrollDown:
        // Only the row changes; the record's callback is not called.
        ScrollStep(r);
        return;
    default:
        Call(c, r.callback, r.param.i, r.value.i);
        return;
    }
}

// A clickable record under the pointer: press, or release into a click.
int ClickableEvent(const ButtonRecord& r, const MouseEvent& e) {
    // A press is only remembered; the action waits for the release. Both press point and pointer
    // must lie in the record, so sliding off before letting go calls the click off. The event is
    // taken either way and does not reach records beneath.
    ButtonInteraction& d = ButtonInput;
    if (e.press) {
        PlayBeep(0);
        d.pressCode = e.press;
        d.pressX = Input.mouseScreenX;
        d.pressY = Input.mouseScreenY;
        return 1;
    }
    int code = d.pressCode;
    d.pressCode = 0;
    if (code && ButtonContains(r, d.pressX, d.pressY)) {
        // Set before the callback runs: further clicks are refused until the next frame refills
        // the list, since the click may have changed what the screen shows.
        d.handled = true;
        Click(r, code);
    }
    return 1;
}

// Searches from the first record added, the opposite of the click scan, and stops at the first
// area under the pointer. That area takes the event even when its row is already at the end.
bool Wheel(const MouseEvent& e) {
    float x = Input.mouseScreenX, y = Input.mouseScreenY;
    for (int i = 0; i < Buttons.count; ++i) {
        const ButtonRecord& r = Buttons.records[i];
        if (r.type != WheelArea || !ButtonContains(r, x, y)) continue;
        int& row = *r.value.Ptr<int>();
        if (e.wheel == 1)
            row = std::max(row - 1, 0);
        else if (row + 1 <= r.param2.Int() - r.param.Int() + r.text.Int())
            ++row;
        return true;
    }
    return false;
}

// Returns -1 when the scan goes on beneath the record, else the result.
int RecordEvent(Screen* screen, const ButtonRecord& r, const MouseEvent& e) {
    // A release comes through here too, with press 0, which the sliders, thumbs and swatches match
    // to no action. Records without a context let the event through to whatever lies beneath.
    switch (r.type) {
    case FloatSlider:
    case FloatSliderThousandths:
    case FloatSliderDegrees:
        return FloatSliderPress(screen, r, e.press);
    case ByteSlider:
    case ByteScaleSlider:
    case WordSlider:
        IntSliderPress(screen, r, e.press);
        return -1;
    case ScrollThumb:
        ScrollThumbPress(r, e.press);
        return -1;
    case WheelArea:
        return -1;
    case ColourSwatch:
        ColourSwatchPress(r, e.press);
        return -1;
    default:
        return r.context ? ClickableEvent(r, e) : -1;
    }
}

} // namespace

int ButtonsHandleMouse(Screen* screen, MouseEvent* event) {
    if (Input.exitState != ExitRunning || !StartMode.graphics) return 0;
    const MouseEvent& e = *event;
    // A running drag gets the event before any look at the list, so it goes on when the pointer
    // leaves the slider or the list is empty.
    if (ButtonInput.drag != DragNone) return DragMove(e);
    if (!e.press && !e.release && !e.wheel) return 0;
    if (Buttons.count == 0 || ButtonInput.handled) {
        // Forgetting the press keeps a later release from turning it into a click on a refilled
        // list.
        ButtonInput.pressCode = 0;
        return 0;
    }
    if (e.wheel && Wheel(e)) return 1;
    if (!e.press && !e.release) return 0;
    float x = Input.mouseScreenX, y = Input.mouseScreenY;
    // Runs backwards so that the record drawn last, on top, is asked first.
    for (int i = Buttons.count - 1; i >= 0; --i) {
        const ButtonRecord& r = Buttons.records[i];
        if (!ButtonContains(r, x, y)) continue;
        int taken = RecordEvent(screen, r, e);
        if (taken >= 0) return taken;
    }
    // A release that no record took still ends the press, so nothing goes on looking held.
    if (e.release) ButtonInput.pressCode = 0;
    return 0;
}

bool CancelValueDrag() {
    ButtonInteraction& d = ButtonInput;
    if (d.drag < DragFloat || d.drag > DragWord) return false;
    if (d.drag == DragFloat)
        *static_cast<float*>(d.value) = d.startFloat;
    else
        StoreInt(d.startInt);
    // Cleared only after the value is restored, because StoreInt reads the drag kind, and before
    // the callback, which then finds no drag running.
    d.drag = DragNone;
    Call(d.context, d.callback, 0, 0);
    return true;
}

namespace {

// Checks the entered number against the shown range; false (with a message
// over the screen) when it lies outside.
bool EntryInRange(Screen* screen, float number, float minimum, float maximum) {
    // The limits themselves are accepted. A number outside is refused and the old value stays,
    // instead of being moved to the nearest limit.
    if (number < minimum) {
        ShowMessage(screen, UiTexts[TX_3a_valtoolo]);
        return false;
    }
    if (number > maximum) {
        ShowMessage(screen, UiTexts[TX_3a_valtoohi]);
        return false;
    }
    return true;
}

} // namespace

void ValueEntryFloat(Screen* screen, const char* text, intptr_t type) {
    if (!text || !text[0]) return;
    const ButtonInteraction& d = ButtonInput;
    float number = ParseFloat(text);
    // The limits are in stored units, so the entry is converted before the check: 2.5 typed for a
    // thousandths slider becomes 2500.
    if (type == FloatSliderThousandths) number *= 1000.0f;
    if (type == FloatSliderDegrees) number *= float(M_PI / 180.0);
    if (!EntryInRange(screen, number, d.minFloat, d.maxFloat)) return;
    *static_cast<float*>(d.value) = ClampToStep(d.minFloat, number, d.maxFloat);
    Call(d.context, d.callback, 0, 0);
}

void ValueEntryByte(Screen* screen, const char* text, intptr_t) {
    if (!text || !text[0]) return;
    const ButtonInteraction& d = ButtonInput;
    float number = ParseFloat(text);
    if (!EntryInRange(screen, number, d.shownMin, d.shownMax)) return;
    float width = d.shownMax - d.shownMin;
    float f = width != 0 ? (number - d.shownMin) / width : 0.0f;
    // The reverse of the display: 0.25 typed for 0..1 over bytes 50..250 gives 0.25 * 200 + 50 =
    // 100.
    int v = RoundInt(f * float(d.high - d.low) + float(d.low));
    *static_cast<uint8_t*>(d.value) = uint8_t(std::clamp(v, 0, 255));
    Call(d.context, d.callback, 0, 0);
}

void ValueEntryWord(Screen* screen, const char* text, intptr_t) {
    if (!text || !text[0]) return;
    const ButtonInteraction& d = ButtonInput;
    float number = ParseFloat(text);
    if (!EntryInRange(screen, number, d.shownMin, d.shownMax)) return;
    float width = d.shownMax - d.shownMin;
    // With the flag, 4.0 in 0.5..7.5 becomes 3.5 * 65534 / 7 = 32767; an empty shown range gives
    // 0. Without it the typed number is stored, rounded.
    float v = d.wordFlag ? (width != 0 ? (number - d.shownMin) * 65534.0f / width : 0.0f) : number;
    *static_cast<uint16_t*>(d.value) = uint16_t(std::clamp(RoundInt(v), 0, 65535));
    Call(d.context, d.callback, 0, 0);
}
