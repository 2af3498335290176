/*
 * Builds titles, bottom buttons, option rows and scroll bars by translating each into a few
 * ButtonAdd calls. Rows take their columns from one shared current layout, so a layout has to be
 * selected before the rows that rely on it. Controls that edit something receive a pointer to the
 * caller's variable, which must stay valid as long as the button can be clicked. A click hands its
 * callback the button's param first and its value second, which is why the row callbacks at the
 * end take a number and then a pointer. Parts that must not react are added with a null screen.
 */
#include "ui/rows.h"

#include "core/base/ui_text.h"
#include "ui/buttons.h"
#include "ui/colours.h"
#include "ui/screen.h"
#include "ui/toolkit_services.h"
#include "ui/ui.h"

#include <cmath>

// Callers select these by index, so the order must not change. Layouts 12 and 13 have a help span
// of zero width, so rows with a help topic need another layout. Layouts 0 to 4 and 11 have a value
// span of only 0.1, too narrow for sliders with arrows or steppers.
const RowLayout RowLayouts[kRowLayoutCount] = {
    {-0.95f, -0.3f, 0, 0.1f, 0.1f, 0.2f, 0.06f},
    {0.35f, 0.9f, 0, 0.1f, 0.1f, 0.2f, 0.1f},
    {0.2f, 0.9f, 0, 0.1f, 0.1f, 0.2f, 0.1f},
    {-0.95f, -0.35f, 0, 0.1f, 0.1f, 0.2f, 0.1f},
    {0.65f, 0.95f, 0, 0.1f, 0.1f, 0.2f, 0.1f},
    {-0.75f, -0.25f, -0.25f, 0.25f, 0.3f, 0.35f, 0.06f},
    {-0.65f, -0.25f, -0.25f, 0.15f, 0.2f, 0.25f, 0.05f},
    {-1, -0.65f, -0.65f, -0.3f, -0.3f, -0.2f, 0.05f},
    {0.2f, 0.6f, 0.6f, 1, -0.2f, -0.1f, 0.05f},
    {-0.85f, -0.5f, -0.5f, -0.15f, 0.25f, 0.35f, 0.05f},
    {0.15f, 0.5f, 0.5f, 0.85f, 0.9f, 1, 0.05f},
    {0, 0.85f, 0, 0.1f, 0.1f, 0.2f, 0.06f},
    {-0.95f, -0.65f, -0.65f, -0.25f, 0, 0, 0.05f},
    {-0.2f, 0.1f, 0.1f, 0.5f, 0, 0, 0.05f},
};

namespace {

// Stays in force until the next selection, also across screens: rows added without selecting a
// layout use the one chosen last.
int currentLayout = 0;
InterfaceColourSet& C = InterfaceColours;

// Both arrows are single bytes above 0x7F, so their glyph depends on the code page. They are
// passed to ButtonAddText, the call DrawScreenTitle uses for code page 0, and not to ButtonAdd.
const char* const kPrevious = "\x8B";
const char* const kNext = "\x9B";

const char* OrBack(const char* text) {
    return text ? text : UiTexts[TX_3a_backbutt];
}

void Label(const char* text, float y, int type = LabelLeft) {
    const RowLayout& l = CurrentRowLayout();
    ButtonAdd(nullptr, l.labelLeft, y, l.labelRight, y + l.rowHeight, 0, text, 0, 0, type,
              &C.textUnselected, nullptr);
}

// A null topic adds nothing, so the row functions can call this without testing their help
// argument.
void Help(Screen* screen, const char* label, float y, const char* topic) {
    if (!topic) return;
    const RowLayout& l = CurrentRowLayout();
    AddHelpButton(screen, l.helpLeft, y, l.helpRight, y + l.rowHeight, label, topic);
}

// The value span of the current layout for a row at y.
void ValueAdd(Screen* screen, float y, ButtonArg value, ButtonArg text, ButtonArg param,
              ButtonArg param2, int type, const UiColour* colour, ButtonCallback callback) {
    const RowLayout& l = CurrentRowLayout();
    ButtonAdd(screen, l.valueLeft, y, l.valueRight, y + l.rowHeight, value, text, param, param2,
              type, colour, callback);
}

// The label gets the number as it is now, while the arrows and the slider get the pointer and can
// change it. labelType and sliderType have to agree on the unit, or the label would show another
// number than the slider.
void Slider(Screen* screen, const char* format, float y, float* value, float minimum, float maximum,
            ButtonCallback callback, int labelType, int sliderType) {
    const RowLayout& l = CurrentRowLayout();
    ButtonAdd(nullptr, l.labelLeft, y, l.labelRight, y + l.rowHeight, *value, format, 0, 0,
              labelType, &C.textUnselected, nullptr);
    // The controls are inset by 0.005 above and below, and each arrow takes 0.03 of the width. In
    // layout 6, with a value span of -0.25..0.15 and rows 0.05 high, the slider runs from -0.22 to
    // 0.12 and is 0.04 high.
    float top = y + 0.005f, bottom = y + l.rowHeight - 0.005f;
    float step = ValueFormatStep(format, sliderType);
    // An arrow carries the step in param and the limit on its own side in param2: the minimum
    // here, the maximum for the up arrow.
    ButtonAddText(screen, l.valueLeft, top, l.valueLeft + 0.03f, bottom, value, 0, step, minimum,
                  FloatDown, &C.textUnselected, callback);
    ButtonAddText(screen, l.valueRight - 0.03f, top, l.valueRight, bottom, value, 0, step, maximum,
                  FloatUp, &C.textUnselected, callback);
    // The slider uses the slots differently from the arrows: the minimum takes the place of the
    // text, the maximum is param and the format is param2.
    ButtonAdd(screen, l.valueLeft + 0.03f, top, l.valueRight - 0.03f, bottom, value, minimum,
              maximum, format, sliderType, &C.bigText, callback);
}

} // namespace

void AddRowLabel(const char* text, float y) {
    Label(text, y);
}

const RowLayout& CurrentRowLayout() {
    return RowLayouts[currentLayout];
}

void SelectRowLayout(int layout) {
    // An out-of-range number is ignored and the previous layout stays current.
    if (layout >= 0 && layout < kRowLayoutCount) currentLayout = layout;
}

void DrawScreenTitle(const char* title, int layout, bool inCodePage0) {
    SelectRowLayout(layout);
    MessageAreaTop = -0.85f;
    // Both functions take the same arguments, so a single call through the pointer serves either
    // code page.
    auto add = inCodePage0 ? ButtonAddText : ButtonAdd;
    add(nullptr, -1, -1, 1, -0.85f, 0, title, 0, 0, TitleTab, &C.titleGrey, nullptr);
}

namespace {

ButtonRecord* BottomButton(Screen* screen, float left, float right, intptr_t value,
                           ButtonCallback callback, const char* text, const UiColour* colour) {
    // Set only for the buttons at the left that are made here; the right, wide and arrow buttons
    // share the band without touching the flag.
    BottomAreaFlag = 1;
    return ButtonAdd(screen, left, 0.85f, right, 1, value, text, 0, 0, ButtonStandard, colour,
                     callback);
}

} // namespace

void AddStandardButton(Screen* screen, intptr_t value, ButtonCallback callback, const char* text) {
    BottomButton(screen, -1, -0.75f, value, callback, OrBack(text), &C.buttonRed);
}

void AddOkButton(Screen* screen, intptr_t value, ButtonCallback callback) {
    BottomButton(screen, -1, -0.75f, value, callback, UiTexts[TX_3a_capitlok], &C.buttonRed);
}

void AddStandardButton2(Screen* screen, intptr_t value, ButtonCallback callback, const char* text,
                        const UiColour* colour) {
    BottomButton(screen, -1, -0.65f, value, callback, OrBack(text), colour);
}

// extraWidth moves only the left edge, the right one stays at 1: an extra 0.1 starts the button at
// 0.65. A null text shows the standard go text.
void AddRightButton(Screen* screen, intptr_t value, ButtonCallback callback, const char* text,
                    float extraWidth) {
    ButtonAdd(screen, 0.75f - extraWidth, 0.85f, 1, 1, value, text ? text : UiTexts[TX_3a_capitlgo],
              0, 0, ButtonStandard, &C.buttonGreen, callback);
}

void AddWideButton(Screen* screen, intptr_t value, ButtonCallback callback, const char* text,
                   const UiColour* colour) {
    ButtonAdd(screen, 0.7f, 0.85f, 0.95f, 0.95f, value, text, 0, 0, ButtonText, colour, callback);
}

void AddPrevNextButtons(Screen* screen, ButtonCallback callback) {
    ButtonAddText(screen, -0.15f, 0.85f, 0, 0.95f, 0, kPrevious, 0, 0, ButtonText,
                  &C.textUnselected, callback);
    ButtonAddText(screen, 0, 0.85f, 0.15f, 0.95f, 1, kNext, 0, 0, ButtonText, &C.textUnselected,
                  callback);
}

void AddRowButton(Screen* screen, const char* text, float y, intptr_t value,
                  ButtonCallback callback, const UiColour* colour) {
    const RowLayout& l = CurrentRowLayout();
    ButtonAdd(screen, l.labelLeft, y, l.labelRight, y + l.rowHeight, value, text, 0, 0,
              ButtonFadeLeft, colour, callback);
}

void AddRowButtonWithNote(Screen* screen, const char* text, const char* note, float y,
                          intptr_t value, ButtonCallback callback) {
    const RowLayout& l = CurrentRowLayout();
    ButtonAdd(screen, l.labelLeft, y, l.labelRight, y + l.rowHeight, value, text, 0, 0,
              ButtonTextNote, &C.bigText, callback);
    // Without a note the row is just the button. With one, an inert box covers the last 0.15 of
    // the label span, inset by about a sixth of the row height: 0.01 at each side for a row of
    // 0.06, leaving 0.04.
    if (!note) return;
    float inset = l.rowHeight * 0.167f;
    ButtonAdd(nullptr, l.labelRight - 0.15f, y + inset, l.labelRight, y + l.rowHeight - inset, 0,
              note, -1, 0, LabelBox, &C.textUnselected, nullptr);
}

// Holds no state of its own: the callback has to do the switching, and the caller picks the text
// that shows the result.
void AddRowToggle(Screen* screen, const char* text, float y, intptr_t value,
                  ButtonCallback callback) {
    const RowLayout& l = CurrentRowLayout();
    ButtonAdd(screen, l.labelLeft, y, l.labelRight, y + l.rowHeight, value, text, 0, 0, ButtonText,
              &C.bigText, callback);
}

void AddOptionRow(Screen* screen, const char* label, float y, int* choice, int count,
                  const UiTextId* texts, ButtonCallback change, const char* help) {
    Label(label, y);
    // The click itself runs ChoiceCycle, which needs count and the choice pointer; the caller's
    // change function travels separately in param2. texts must hold count entries.
    ValueAdd(screen, y, choice, texts, count, change, ChoiceButton, &C.textUnselected, ChoiceCycle);
    Help(screen, label, y, help);
}

void AddInfoRow(Screen* screen, const char* label, float y, const char* value, const char* help) {
    Label(label, y);
    ValueAdd(nullptr, y, 0, value, 0, 0, ButtonPlain, &C.textUnavailable, nullptr);
    Help(screen, label, y, help);
}

void AddChoiceRow(Screen* screen, const char* label, float y, int* choice, int count,
                  const UiTextId* texts, ButtonCallback change, const char* help, int mode) {
    Label(label, y);
    const RowLayout& l = CurrentRowLayout();
    // The guard avoids a division by zero; with a count of 0 the loop adds no buttons and only the
    // label and help remain.
    float width = (l.valueRight - l.valueLeft) / float(count > 0 ? count : 1);
    for (int i = 0; i < count; ++i) {
        // Mode 1 mirrors only the position, not the stored number: of 3 choices, number 0 lands in
        // slot 2 at the right but still stores 0.
        int slot = mode == 1 ? count - 1 - i : i;
        float left = l.valueLeft + width * float(slot);
        // The last slot takes the exact right edge, so rounding in the width cannot leave a gap.
        float right = slot == count - 1 ? l.valueRight : l.valueLeft + width * float(slot + 1);
        bool selected = *choice == i;
        // A choice of -1 matches no button, so after a clear every button sets its own number
        // again.
        ButtonCallback cb = selected && mode == 2 ? ChoiceClear : ChoiceSet;
        // The selected button carries an empty argument instead of change, except in mode 3, so
        // clicking it again does not report a change; this includes the clearing click of mode 2.
        ButtonArg changeArg = selected && mode != 3 ? ButtonArg() : ButtonArg(change);
        ButtonAdd(screen, left, y, right, y + l.rowHeight, choice, int(texts[i]), i, changeArg,
                  TextEntryButton, selected ? &C.textSelected : &C.textUnselected, cb);
    }
    Help(screen, label, y, help);
}

void AddXorRow(Screen* screen, const char* label, float y, int* flags, int mask,
               const UiTextId* texts, ButtonCallback change) {
    Label(label, y);
    ValueAdd(screen, y, flags, texts, mask, change, BitButton, &C.textUnselected, BitToggle);
}

void AddTextFieldRow(Screen* screen, const char* label, float y, char* buffer, int maxLength,
                     const char* help, int fieldType) {
    Label(label, y);
    const RowLayout& l = CurrentRowLayout();
    // The buffer is passed twice, as the value to edit and as the text to show, so it must outlive
    // the button. The label goes along in param2.
    ButtonAddText(screen, l.valueLeft, y, l.valueRight, y + l.rowHeight, buffer, buffer, maxLength,
                  label, fieldType, &C.textString, nullptr);
    Help(screen, label, y, help);
}

void AddTextEntryRow8(Screen* screen, const char* label, float y, char* buffer, int maxLength,
                      const char* help) {
    AddTextFieldRow(screen, label, y, buffer, maxLength, help, TextField);
}

void AddPasswordRow(Screen* screen, const char* label, float y, char* buffer, int maxLength,
                    const char* help) {
    AddTextFieldRow(screen, label, y, buffer, maxLength, help, PasswordField);
}

void AddTextEntryRow(Screen* screen, const char* label, float y, char* buffer, int maxLength,
                     const char* help) {
    AddTextFieldRow(screen, label, y, buffer, maxLength, help, CodeField);
}

// The columns come from the caller and only the row height from the layout; the label ends where
// the field begins.
void AddNumberRow(Screen* screen, const char* label, float labelLeft, float fieldLeft,
                  float fieldRight, float y, char* buffer, int maxLength) {
    float bottom = y + CurrentRowLayout().rowHeight;
    ButtonAdd(nullptr, labelLeft, y, fieldLeft, bottom, 0, label, 0, 0, LabelLeft,
              &C.textUnselected, nullptr);
    ButtonAddText(screen, fieldLeft, y, fieldRight, bottom, buffer, buffer, maxLength, label,
                  TextField, &C.textString, nullptr);
}

void AddStepperRow(Screen* screen, const char* label, const char* format, float y, int index,
                   int number, ButtonCallback callback, const char* help) {
    Label(label, y);
    const RowLayout& l = CurrentRowLayout();
    // Without a callback the arrows become inert and take the unavailable colour, while the number
    // is still shown. The arrows take 0.1 each, so the value span must be wider than 0.2: layout
    // 5, with 0.5, leaves 0.3 for the number.
    Screen* context = callback ? screen : nullptr;
    const UiColour* colour = callback ? &C.textUnselected : &C.textUnavailable;
    float bottom = y + l.rowHeight;
    ButtonAddText(context, l.valueLeft, y, l.valueLeft + 0.1f, bottom, index, kPrevious, 0, 0,
                  ButtonPlain, colour, callback);
    ButtonAdd(nullptr, l.valueLeft + 0.1f, y, l.valueRight - 0.1f, bottom, number, format, 0, 0,
              IntegerButton, colour, nullptr);
    ButtonAddText(context, l.valueRight - 0.1f, y, l.valueRight, bottom, index + 1, kNext, 0, 0,
                  ButtonPlain, colour, callback);
    Help(screen, label, y, help);
}

void AddCallbackRow(Screen* screen, const char* label, float y, const char* text, intptr_t value,
                    ButtonCallback callback, const char* help) {
    Label(label, y, NumberLeft);
    // A null callback turns the value into inert text in the unavailable colour, as in
    // AddStepperRow.
    ValueAdd(callback ? screen : nullptr, y, value, text, 0, 0, ButtonText,
             callback ? &C.bigText : &C.textUnavailable, callback);
    Help(screen, label, y, help);
}

void AddSliderRow(Screen* screen, const char* format, float y, float* value, float minimum,
                  float maximum, ButtonCallback callback) {
    Slider(screen, format, y, value, minimum, maximum, callback, NumberLeft, FloatSlider);
}

void AddSliderRow2(Screen* screen, const char* format, float y, float* value, float minimum,
                   float maximum, ButtonCallback callback) {
    // The degree types for label and slider must be used together, so that both convert the stored
    // radians.
    Slider(screen, format, y, value, minimum, maximum, callback, NumberDegrees, FloatSliderDegrees);
}

void AddColourRow(Screen* screen, const char* label, float y, UiColour* colour, int minimum,
                  int maximum, ButtonCallback callback) {
    Label(label, y);
    const RowLayout& l = CurrentRowLayout();
    // This row is two rows high, so the next one must start at y + 2 * rowHeight. With rows of
    // 0.06, each of the three sliders is 0.04 high.
    AddColourSliders(screen, false, l.valueLeft, y, l.valueRight, y + 2 * l.rowHeight, colour,
                     minimum, maximum, callback);
}

void AddColourSliders(Screen* screen, bool marker, float left, float top, float right, float bottom,
                      UiColour* colour, int minimum, int maximum, ButtonCallback callback) {
    // The swatch fills the left half at full height; the right half is split into three sliders,
    // one above the other.
    float middle = (left + right) / 2, third = (bottom - top) / 3;
    ButtonAdd(screen, left, top, middle, bottom, 0, marker ? 1 : 0, 0, 0, ColourSwatch, colour,
              callback);
    // The sliders write straight into the bytes of the caller's colour, so the swatch, which
    // points to the same colour, follows them. The order here also pairs the bytes with palette
    // entries 21, 22 and 23.
    uint8_t* bytes[3] = {&colour->red, &colour->green, &colour->blue};
    for (int i = 0; i < 3; ++i)
        ButtonAdd(screen, middle, top + third * float(i), right, top + third * float(i + 1),
                  bytes[i], minimum, maximum, 0, ByteSlider, PaletteColour(21 + i), callback);
}

void AddScrollBar(Screen* screen, float wheelLeft, float barLeft, float top, float barRight,
                  float bottom, int* first, int visible, int total) {
    float h = bottom - top;
    int row = *first;
    // The limits lie just above three and two arrow heights of 0.04. A bar 0.3 high gets two
    // arrows and a thumb of 0.22; one of 0.1 gets two arrows of 0.05 and no thumb; one of 0.05
    // gets only the down arrow.
    bool small = h < 0.121f;
    float middle = top + h / 2;
    float upEnd = small ? middle : top + 0.04f;
    float downStart = small ? middle : bottom - 0.04f;
    const UiColour* colour = &C.textUnselected;
    if (h >= 0.081f) {
        // All parts carry the pointer to the first row plus the range on show: row 5 with 10
        // visible of 40 gives 5, 15 and 40. With no callback, scrolling is left to the button
        // types.
        ButtonAddSymbol(screen, barLeft, top, barRight, upEnd, first, row, row + visible, total,
                        ScrollUp, colour, nullptr);
        if (!small)
            ButtonAdd(nullptr, barLeft, upEnd, barRight, downStart, first, row, row + visible,
                      total, ScrollThumb, colour, nullptr);
    } else {
        // With no up arrow, the down arrow takes the whole height.
        downStart = top;
    }
    ButtonAddSymbol(screen, barLeft, downStart, barRight, bottom, first, row, row + visible, total,
                    ScrollDown, colour, nullptr);
    // The wheel area spans the list as well as the bar, from wheelLeft to barRight.
    ButtonAdd(nullptr, wheelLeft, top, barRight, bottom, first, row, row + visible, total,
              WheelArea, PaletteColour(8), nullptr);
}

void ChoiceCycle(Screen*, intptr_t count, intptr_t pointer) {
    int& v = *reinterpret_cast<int*>(pointer);
    // Wraps round and also leaves the cleared state: with 3 choices, 2 becomes 0 and -1 becomes 0.
    // A count of 0 would divide by zero, so it changes nothing.
    if (count > 0) v = int((v + 1) % count);
}

// Flips each bit of the mask by itself: flags 5 with mask 4 become 1, and 5 again on the next
// click. A mask of several bits does not bring them to one state: 3 on flags 1 gives 2.
void BitToggle(Screen*, intptr_t mask, intptr_t pointer) {
    *reinterpret_cast<int*>(pointer) ^= int(mask);
}

void ChoiceSet(Screen*, intptr_t number, intptr_t pointer) {
    *reinterpret_cast<int*>(pointer) = int(number);
}

// The number is unused, but the signature has to match ButtonCallback.
void ChoiceClear(Screen*, intptr_t, intptr_t pointer) {
    *reinterpret_cast<int*>(pointer) = -1;
}

void AddHelpButton(Screen* screen, float left, float top, float right, float bottom,
                   const char* title, const char* topic) {
    // The click passes the topic (param) and the title (value).
    ButtonAdd(screen, left, top, right, bottom, title, "?", topic, 0, HelpButton, &C.textUnselected,
              OpenRowHelp);
}

// Both numbers are pointers cast by AddHelpButton, so the label and topic strings must still exist
// when the click arrives. If the hook is not set, the null passed on leaves the screen's current
// child in place.
void OpenRowHelp(Screen* screen, intptr_t topic, intptr_t title) {
    const char* titleText = reinterpret_cast<const char*>(title);
    const char* topicText = reinterpret_cast<const char*>(topic);
    Screen* help =
        Toolkit.openHelpScreen ? Toolkit.openHelpScreen(screen, titleText, topicText, 0) : nullptr;
    SetScreenChild(screen, help);
}
