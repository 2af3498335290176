#pragma once
// The standard pieces screens are built from: a title tab that also selects
// one of 14 row layouts, standard buttons in the bottom band (y 0.85..1), and
// option rows (a label on the left, a control on the right, an optional help
// button), plus a scroll bar for lists. Rows take their columns from the
// current layout; y is a row's top.

#include "core/base/ui_text_ids.h"

#include <cstdint>

struct Screen;
struct RgbColour4;
using UiColour = RgbColour4;
struct ButtonRecord;
using ButtonCallback = void (*)(Screen* context, intptr_t a, intptr_t b);

struct RowLayout {
    float labelLeft, labelRight, valueLeft, valueRight, helpLeft, helpRight, rowHeight;
};
constexpr int kRowLayoutCount = 14;
extern const RowLayout RowLayouts[kRowLayoutCount];
// The layout DrawScreenTitle made current.
const RowLayout& CurrentRowLayout();

// Makes the layout current without a title, for a second column of rows.
void SelectRowLayout(int layout);
// Makes the layout current, puts the message lines under the title and adds
// the inert title tab; inCodePage0 draws the title in code page 0.
void DrawScreenTitle(const char* title, int layout, bool inCodePage0);

// The inert label of a row in the label span.
void AddRowLabel(const char* text, float y);

void AddStandardButton(Screen* screen, intptr_t value, ButtonCallback callback, const char* text);
void AddOkButton(Screen* screen, intptr_t value, ButtonCallback callback);
void AddStandardButton2(Screen* screen, intptr_t value, ButtonCallback callback, const char* text,
                        const UiColour* colour);
void AddRightButton(Screen* screen, intptr_t value, ButtonCallback callback, const char* text,
                    float extraWidth);
void AddWideButton(Screen* screen, intptr_t value, ButtonCallback callback, const char* text,
                   const UiColour* colour);
// Previous (value 0) and next (value 1) arrows in the bottom band.
void AddPrevNextButtons(Screen* screen, ButtonCallback callback);

void AddRowButton(Screen* screen, const char* text, float y, intptr_t value,
                  ButtonCallback callback, const UiColour* colour);
void AddRowButtonWithNote(Screen* screen, const char* text, const char* note, float y,
                          intptr_t value, ButtonCallback callback);
void AddRowToggle(Screen* screen, const char* text, float y, intptr_t value,
                  ButtonCallback callback);
// A choice cycling through count texts on each click; help adds a help
// button on that topic (null: none).
void AddOptionRow(Screen* screen, const char* label, float y, int* choice, int count,
                  const UiTextId* texts, ButtonCallback change, const char* help);
void AddInfoRow(Screen* screen, const char* label, float y, const char* value, const char* help);
// One button per choice. mode 1 lays them out in reverse order; mode 2 lets a
// click on the selected choice clear it to -1; mode 3 calls change also for
// the selected choice.
void AddChoiceRow(Screen* screen, const char* label, float y, int* choice, int count,
                  const UiTextId* texts, ButtonCallback change, const char* help, int mode);
// Toggles mask in *flags; texts[0] shows a clear bit, texts[1] a set one.
void AddXorRow(Screen* screen, const char* label, float y, int* flags, int mask,
               const UiTextId* texts, ButtonCallback change);
// A text field of type 8 (text), 9 (password) or 10 (code) over buffer.
void AddTextFieldRow(Screen* screen, const char* label, float y, char* buffer, int maxLength,
                     const char* help, int fieldType);
void AddTextEntryRow8(Screen* screen, const char* label, float y, char* buffer, int maxLength,
                      const char* help);
void AddPasswordRow(Screen* screen, const char* label, float y, char* buffer, int maxLength,
                    const char* help);
void AddTextEntryRow(Screen* screen, const char* label, float y, char* buffer, int maxLength,
                     const char* help);
void AddNumberRow(Screen* screen, const char* label, float labelLeft, float fieldLeft,
                  float fieldRight, float y, char* buffer, int maxLength);
// Arrows around a number: the left one passes index, the right one index + 1.
void AddStepperRow(Screen* screen, const char* label, const char* format, float y, int index,
                   int number, ButtonCallback callback, const char* help);
void AddCallbackRow(Screen* screen, const char* label, float y, const char* text, intptr_t value,
                    ButtonCallback callback, const char* help);
// A float slider with step arrows; the format is the label and sets the step.
void AddSliderRow(Screen* screen, const char* format, float y, float* value, float minimum,
                  float maximum, ButtonCallback callback);
// The same for an angle kept in radians and shown in degrees.
void AddSliderRow2(Screen* screen, const char* format, float y, float* value, float minimum,
                   float maximum, ButtonCallback callback);
void AddColourRow(Screen* screen, const char* label, float y, UiColour* colour, int minimum,
                  int maximum, ButtonCallback callback);
void AddColourSliders(Screen* screen, bool marker, float left, float top, float right, float bottom,
                      UiColour* colour, int minimum, int maximum, ButtonCallback callback);
// Arrows, thumb and wheel area for a list showing visible of total rows from
// *first; callers clamp *first to total - visible first.
void AddScrollBar(Screen* screen, float wheelLeft, float barLeft, float top, float barRight,
                  float bottom, int* first, int visible, int total);

// The view settings rows from y: field of view, screen angle and view offset
// with the driving-view flag, screen layout and widths, then bezel and button
// look (driving view) or full-width external views, then the resulting
// geometry. Every change recomputes the view geometry.
void DrawScreenLayoutOptions(Screen* screen, float y, bool drivingView);

// Row callbacks.
void ChoiceCycle(Screen* screen, intptr_t count, intptr_t pointer);
void BitToggle(Screen* screen, intptr_t mask, intptr_t pointer);
void ChoiceSet(Screen* screen, intptr_t number, intptr_t pointer);
void ChoiceClear(Screen* screen, intptr_t number, intptr_t pointer);
void OpenRowHelp(Screen* screen, intptr_t topic, intptr_t title);
// The "?" that opens the help screen on topic with title over screen.
void AddHelpButton(Screen* screen, float left, float top, float right, float bottom,
                   const char* title, const char* topic);
