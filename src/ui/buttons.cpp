/*
 * Fills the fixed array that holds one frame's interface elements, and works out a few numbers
 * shared with the mouse handling. The public adders differ in the code page or the extra fields
 * they set, and reach the array through Append, which hands out the next free slot. Screens must
 * add their records again after each ButtonsResetInput, and a returned pointer serves only until
 * then, since the slots are reused. The press and drag in ButtonInput outlive that reset, which is
 * how a press in one frame can become a click in a later one.
 */
#include "ui/buttons.h"

#include "core/base/input.h"
#include "core/base/ui_hooks.h"
#include "render/view.h"
#include "ui/buttons_local.h"
#include "ui/charset.h"

#include <cmath>

ButtonList Buttons;
int BottomAreaFlag = 0;
ButtonInteraction ButtonInput;

// Leaves the press and the drag alone; clearing handled lets clicks through again after one was
// carried out.
void ButtonsResetInput() {
    Buttons.count = 0;
    ButtonInput.handled = false;
    BottomAreaFlag = 0;
}

namespace {

ButtonRecord* Append(Screen* context, float left, float top, float right, float bottom,
                     ButtonArg value, ButtonArg text, ButtonArg param, ButtonArg param2, int type,
                     const UiColour* colour, ButtonCallback callback, int codePage) {
    if (Buttons.count >= kMaxButtons) return nullptr;
    ButtonRecord& r = Buttons.records[Buttons.count++];
    // The slot may still hold a record of an earlier frame, so flag, low and high, which are not
    // set here, must go back to 0.
    r = ButtonRecord{};
    r.left = left;
    r.top = top;
    r.right = right;
    r.bottom = bottom;
    r.value = value;
    r.text = text;
    r.param = param;
    r.param2 = param2;
    r.type = uint8_t(type);
    r.codePage = uint8_t(codePage);
    r.colour = colour;
    r.context = context;
    r.callback = callback;
    return &r;
}

} // namespace

ButtonRecord* ButtonAdd(Screen* context, float left, float top, float right, float bottom,
                        ButtonArg value, ButtonArg text, ButtonArg param, ButtonArg param2,
                        int type, const UiColour* colour, ButtonCallback callback) {
    return Append(context, left, top, right, bottom, value, text, param, param2, type, colour,
                  callback, TranslationCodePage);
}

ButtonRecord* ButtonAddText(Screen* context, float left, float top, float right, float bottom,
                            ButtonArg value, ButtonArg text, ButtonArg param, ButtonArg param2,
                            int type, const UiColour* colour, ButtonCallback callback) {
    return Append(context, left, top, right, bottom, value, text, param, param2, type, colour,
                  callback, 0);
}

ButtonRecord* ButtonAddSymbol(Screen* context, float left, float top, float right, float bottom,
                              ButtonArg value, ButtonArg text, ButtonArg param, ButtonArg param2,
                              int type, const UiColour* colour, ButtonCallback callback) {
    return Append(context, left, top, right, bottom, value, text, param, param2, type, colour,
                  callback, kSymbolCodePage);
}

ButtonRecord* ButtonAddWordValue(Screen* context, float left, float top, float right, float bottom,
                                 ButtonArg value, ButtonArg text, ButtonArg param, ButtonArg param2,
                                 int flag, const UiColour* colour, ButtonCallback callback) {
    ButtonRecord* r = ButtonAdd(context, left, top, right, bottom, value, text, param, param2,
                                WordSlider, colour, callback);
    if (r) r->flag = uint8_t(flag);
    return r;
}

ButtonRecord* ButtonAddValue(Screen* context, float left, float top, float right, float bottom,
                             ButtonArg value, ButtonArg text, ButtonArg param, ButtonArg param2,
                             int low, int high, const UiColour* colour, ButtonCallback callback) {
    ButtonRecord* r = ButtonAdd(context, left, top, right, bottom, value, text, param, param2,
                                ByteScaleSlider, colour, callback);
    if (r) {
        r->low = uint8_t(low);
        r->high = uint8_t(high);
    }
    return r;
}

float ValueFormatStep(const char* format, int type) {
    if (!format) return 0;
    const char* p = format;
    while (*p && *p != '%') ++p;
    // Only a digit straight after "%." counts: "%5.2f" and "%d" give 0, which means no rounding.
    if (*p != '%' || p[1] != '.' || p[2] < '0' || p[2] > '9') return 0;
    float base = type == FloatSliderThousandths ? 1000.0f
                 : type == FloatSliderDegrees   ? float(M_PI / 180.0)
                                                : 1.0f;
    // The step is in stored units: "%.1f" gives 0.1 * 1000 = 100 for a thousandths slider, "%.0f"
    // about 0.01745 radians for a degrees slider.
    return base * std::pow(0.1f, float(p[2] - '0'));
}

float ClampToStep(float minimum, float value, float maximum) {
    float step = ButtonInput.step;
    if (step != 0) value = step * std::nearbyint(value / step);
    // Clamping comes after rounding because a limit need not be a multiple of the step: 1.27 with
    // step 0.1 rounds to 1.3 and comes back to a maximum of 1.27.
    if (value < minimum) value = minimum;
    if (value > maximum) value = maximum;
    return value;
}

bool ButtonIsHeld(const ButtonRecord& r) {
    return r.context && ButtonInput.pressCode &&
           ButtonContains(r, ButtonInput.pressX, ButtonInput.pressY) &&
           ButtonContains(r, Input.mouseScreenX, Input.mouseScreenY);
}

float InterfacePixelWidth() {
    return float(WindowWidth) * View.interfaceScaleX;
}
