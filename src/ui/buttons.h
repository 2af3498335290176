#pragma once
// The button list: every clickable or visible interface element of a frame.
//
// Screens add records while their frame callback runs; the main loop empties
// the list at the start of the next frame (ButtonsResetInput) and draws it at
// its end (DrawButtonsAndMessages). Mouse events between frames are resolved
// against the list of the last frame by ButtonsHandleMouse, the default mouse
// callback of every screen. Records are kept in the order added: later ones lie
// on top (drawn later, hit first).

#include <cstdint>

struct MouseEvent;
struct Screen;
struct RgbColour4;
using UiColour = RgbColour4;

// One generic field of a record: by type an integer, a float, a pointer to the
// edited value or a text, or a callback.
struct ButtonArg {
    union {
        intptr_t i;
        float f;
        const void* p;
    };
    ButtonArg() : i(0) {}
    ButtonArg(int v) : i(v) {}
    ButtonArg(long v) : i(intptr_t(v)) {}
    ButtonArg(float v) : i(0) { f = v; }
    ButtonArg(const void* v) : p(v) {}
    template <typename R, typename... A>
    ButtonArg(R (*fn)(A...)) : p(reinterpret_cast<const void*>(fn)) {}

    int Int() const { return int(i); }
    const char* Text() const { return static_cast<const char*>(p); }
    template <typename T> T* Ptr() const { return static_cast<T*>(const_cast<void*>(p)); }
};

// Called on a click with (context, a, b); a and b depend on the type.
using ButtonCallback = void (*)(Screen* context, intptr_t a, intptr_t b);

enum ButtonType : uint8_t {
    ButtonPlain = 0,
    ButtonLarge = 1,
    ButtonSwatch = 2,
    ButtonStandard = 3,
    ButtonText = 4,
    ButtonTextNote = 5,
    ButtonFadeLeft = 6,
    TitleTab = 7,
    TextField = 8,
    PasswordField = 9,
    CodeField = 10,
    LabelCaret = 11,
    LabelBox = 12,
    LabelPlain = 13,
    LabelLeft = 14,
    LabelRight = 15,
    PanelLabelLeft = 16,
    PanelLabelCentre = 17,
    PanelLabelRight = 18,
    NumberRight = 19,
    NumberLeft = 20,
    NumberThousandths = 21,
    NumberDegrees = 22,
    PasswordBox = 23,
    ChoiceButton = 24,
    BitButton = 25,
    TextEntryButton = 26,
    HelpButton = 27,
    FloatSlider = 28,
    FloatSliderThousandths = 29,
    FloatSliderDegrees = 30,
    ByteSlider = 31,
    ByteScaleSlider = 32,
    WordSlider = 33,
    ScrollThumb = 34,
    ByteUp = 35,
    ByteDown = 36,
    WordUp = 37,
    WordDown = 38,
    FloatUp = 39,
    FloatDown = 40,
    ScrollUp = 41,
    ScrollDown = 42,
    WheelArea = 43,
    IntegerButton = 44,
    FloatButton = 45,
    FlatRect = 46,
    ColourSwatch = 47,
    NumberInteger = 48,
    NumberLapTime = 49,
    LapTimeButton = 50,
    VerticalCode = 51,
    FlagBar = 52,
    HotArea = 53,
    CharacterCell = 54,
    IconButton = 55,
};

// Meaning of value, text, param and param2 by type: see the adders' callers
// and the click handling in buttons.cpp.
struct ButtonRecord {
    float left = 0, top = 0, right = 0, bottom = 0; ///< -1..1, y downward
    ButtonArg value, text, param, param2;
    uint8_t type = 0;
    uint8_t flag = 0;          ///< WordSlider: the value spans 0..65534 over text..param
    uint8_t low = 0, high = 0; ///< ByteScaleSlider: the byte range
    uint8_t codePage = 0;
    const UiColour* colour = nullptr; ///< null: message palette colour 7
    Screen* context = nullptr;        ///< null: inert (drawn, never clicked)
    ButtonCallback callback = nullptr;
};

constexpr int kMaxButtons = 1024;

struct ButtonList {
    ButtonRecord records[kMaxButtons];
    int count = 0;
};
// Frame lifetime: cleared at the start of every frame and refilled by the screens.
extern ButtonList Buttons;

// 0 none, 1 the standard bottom buttons, 2 a screen filling the bottom band;
// the connection lag bars are not drawn above 1. Cleared every frame.
extern int BottomAreaFlag;

// Empties the list and clears the handled and bottom-area flags; the main loop
// calls it at the start of every frame.
void ButtonsResetInput();

// Adders: append one record while the list holds fewer than 1024, otherwise do
// nothing and return null. ButtonAdd draws its text in the translation code
// page, ButtonAddText in code page 0, ButtonAddSymbol in the symbol page.
ButtonRecord* ButtonAdd(Screen* context, float left, float top, float right, float bottom,
                        ButtonArg value, ButtonArg text, ButtonArg param, ButtonArg param2,
                        int type, const UiColour* colour, ButtonCallback callback);
ButtonRecord* ButtonAddText(Screen* context, float left, float top, float right, float bottom,
                            ButtonArg value, ButtonArg text, ButtonArg param, ButtonArg param2,
                            int type, const UiColour* colour, ButtonCallback callback);
ButtonRecord* ButtonAddSymbol(Screen* context, float left, float top, float right, float bottom,
                              ButtonArg value, ButtonArg text, ButtonArg param, ButtonArg param2,
                              int type, const UiColour* colour, ButtonCallback callback);
// A WordSlider over a 16-bit value.
ButtonRecord* ButtonAddWordValue(Screen* context, float left, float top, float right, float bottom,
                                 ButtonArg value, ButtonArg text, ButtonArg param, ButtonArg param2,
                                 int flag, const UiColour* colour, ButtonCallback callback);
// A ByteScaleSlider: the byte low..high shown as the float range text..param.
ButtonRecord* ButtonAddValue(Screen* context, float left, float top, float right, float bottom,
                             ButtonArg value, ButtonArg text, ButtonArg param, ButtonArg param2,
                             int low, int high, const UiColour* colour, ButtonCallback callback);

// Resolves one mouse event against the list. Non-zero when the event was taken
// (the drag state while dragging, else 1).
int ButtonsHandleMouse(Screen* screen, MouseEvent* event);
// Ends a value drag with the value from before the drag and calls its callback
// once; 1 when a value drag was in progress. Called before any key is
// delivered.
bool CancelValueDrag();
// The step of a slider from its format ("%.2f" gives 0.01); 0 for none.
float ValueFormatStep(const char* format, int type);
// Rounds to the current drag step when there is one, then clamps.
float ClampToStep(float minimum, float value, float maximum);
// A clickable record under a press that the pointer still lies over.
bool ButtonIsHeld(const ButtonRecord& record);

// Right-click value entry results (the text entry dialog's callbacks).
void ValueEntryFloat(Screen* screen, const char* text, intptr_t type);
void ValueEntryByte(Screen* screen, const char* text, intptr_t unused);
void ValueEntryWord(Screen* screen, const char* text, intptr_t unused);
