// The button list's backgrounds and texts, by type.
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "ui/draw_local.h"
#include "ui/draw_text.h"
#include "ui/input_method.h"
#include "ui/primitives_2d.h"
#include "ui/text.h"
#include "ui/ui.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Draws the button list in two separate passes, one for panels and one for texts, each choosing
// its steps by the record's type. The fields of a record change meaning with the type: text can be
// a string, a number, a range end or a table of text ids, and value a number or a pointer to one.
// A type therefore has to be handled alike in Background and Text, and its builder must fill the
// fields as both read them. Strings of buttons and labels go through FittedText, which shrinks
// them to their box, while marks are queued as single glyphs.
constexpr int kMarkerShape = 117;

// The label types: text left or right aligned at their edges, panels only
// over a scene.
bool IsLabel(int type) {
    return type == LabelCaret || type == LabelPlain || type == LabelLeft || type == LabelRight ||
           (type >= NumberRight && type <= NumberDegrees) || type == NumberInteger ||
           type == NumberLapTime;
}

const UiColour& RecordColour(const ButtonRecord& r) {
    return r.colour ? *r.colour : *PaletteColour(7);
}

bool IsBigText(const ButtonRecord& r) {
    // Compares addresses, so a copy of the same colour does not count as big text.
    return r.colour == &InterfaceColours.bigText;
}

// The ordinary panel: "Big Col " with the big alpha under big text, else
// "Button Col " with the button alpha.
void ChosenPanel(const ButtonRecord& r, bool pressed, bool buttonAlphaOnly) {
    bool big = IsBigText(r) && !buttonAlphaOnly;
    const UiColour& c = big ? InterfaceColours.bigCol : InterfaceColours.buttonCol;
    DrawPanel(c, pressed, r.left, r.top, r.right, r.bottom, 0, big);
}

void OwnPanel(const ButtonRecord& r, bool pressed, int style) {
    DrawPanel(RecordColour(r), pressed, r.left, r.top, r.right, r.bottom, style, false);
}

// Flat codes -6..-3 of LabelBox and FlagBar; false for other codes.
bool FlatCodeColour(int code, uint32_t& argb) {
    static const uint32_t colours[4] = {0xFF504040, 0xFF705050, 0xFF404050, 0xFF505070};
    // Code -6 is entry 0 and -3 entry 3. The -1 that a LabelBox uses for no caret falls outside
    // and draws nothing.
    if (code < -6 || code > -3) return false;
    argb = colours[code + 6];
    return true;
}

struct Range {
    float value, min, max;
};

Range KnobRange(const ButtonRecord& r) {
    // The ends lie in different fields by type: integers in text and param for ByteSlider, low and
    // high for ByteScaleSlider, floats otherwise, unless a WordSlider's flag fixes them at 0 and
    // 65534.
    switch (r.type) {
    case ByteSlider:
        return {float(*r.value.Ptr<uint8_t>()), float(r.text.Int()), float(r.param.Int())};
    case ByteScaleSlider:
        return {float(*r.value.Ptr<uint8_t>()), float(r.low), float(r.high)};
    case WordSlider:
        if (r.flag) return {float(*r.value.Ptr<uint16_t>()), 0, 65534};
        return {float(*r.value.Ptr<uint16_t>()), std::nearbyint(r.text.f),
                std::nearbyint(r.param.f)};
    default:
        return {*r.value.Ptr<float>(), r.text.f, r.param.f};
    }
}

void Knob(const ButtonRecord& r, bool pressed) {
    Range k = KnobRange(r);
    // Equal ends would divide by zero, so they put the knob at the left. From 0.1 to 0.5 with the
    // range 0 to 200, the value 50 gives 0.25 and x 0.2.
    float f = k.max != k.min ? (k.value - k.min) / (k.max - k.min) : 0.0f;
    float x = r.left + f * (r.right - r.left);
    // A value out of range stops 0.01 short of the edge. The max keeps the upper bound from
    // passing below the lower one on a narrow bar, which std::clamp does not allow.
    x = std::clamp(x, r.left + 0.01f, std::max(r.left + 0.01f, r.right - 0.01f));
    DrawPanel(InterfaceColours.bigText, pressed, x - 0.005f, r.top + 0.005f, x + 0.005f,
              r.bottom - 0.005f, 3, false);
}

void Thumb(const ButtonRecord& r, bool pressed) {
    int total = r.param2.Int();
    if (total <= 0) return;
    float h = r.bottom - r.top, lo = r.top + 0.005f, hi = std::max(lo, r.bottom - 0.005f);
    // text and param are the first and the end position, not a length: 10 and 26 of 40 put the
    // thumb from 0.25 to 0.65 of the track, before the 0.005 margins.
    float y0 = std::clamp(r.top + h * float(r.text.Int()) / float(total), lo, hi);
    float y1 = std::clamp(r.top + h * float(r.param.Int()) / float(total), lo, hi);
    float cx = (r.left + r.right) / 2;
    DrawPanel(InterfaceColours.textUnselected, pressed, cx - 0.005f, y0, cx + 0.005f, y1, 3, false);
}

// The stripes alternate: the code flips its lowest bit before every stripe.
void FlagStripes(const ButtonRecord& r) {
    float w = (r.right - r.left) / 20;
    int code = r.param.Int();
    for (int i = 0; i < 20; ++i) {
        uint32_t argb;
        // Stays within a pair: -6 and -5 swap, as do -4 and -3, and the first stripe has the
        // partner of the given code.
        code ^= 1;
        if (FlatCodeColour(code, argb))
            DrawRect(r.left + w * float(i), r.top, r.left + w * float(i + 1), r.bottom, argb);
    }
}

void Icon(const ButtonRecord& r) {
    // Five cells of 48 by 32 in a row of a 256 wide texture: icon 7 is column 2, row 1, so u runs
    // from 95 to 142 and v from 31 to 63, in texels.
    int n = r.param.Int(), column = n % 5, row = n / 5;
    UseBatchTexture(BatchIcons);
    BatchQuad(r.left, r.top, r.right, r.bottom, float(48 * column - 1) / 256,
              float(32 * row - 1) / 256, float(48 * column + 46) / 256, float(32 * row + 31) / 256,
              0xC0FFFFFFu);
    LimitBatch();
}

void Background(const ButtonRecord& r, bool scene) {
    bool pressed = ButtonIsHeld(r);
    // LabelPlain goes on to the switch, finds no case there and so has no panel even over a scene.
    // Labels without width get none either.
    if (IsLabel(r.type) && r.type != LabelPlain) {
        if (scene && r.left != r.right)
            DrawPanel(InterfaceColours.bigCol, false, r.left, r.top, r.right, r.bottom, 0, false);
        return;
    }
    switch (r.type) {
    case ButtonPlain:
    case ButtonLarge:
    case ButtonText:
    case ButtonTextNote:
    case TextField:
    case ByteUp:
    case ByteDown:
    case WordUp:
    case WordDown:
    case FloatUp:
    case FloatDown:
    case LapTimeButton:
        ChosenPanel(r, pressed, false);
        return;
    case PasswordField:
    case CodeField:
    case ChoiceButton:
    case BitButton:
    case TextEntryButton:
    case HelpButton:
    case ScrollUp:
    case ScrollDown:
    case IntegerButton:
    case FloatButton:
        ChosenPanel(r, pressed, true);
        return;
    case ButtonSwatch:
    case ColourSwatch:
        OwnPanel(r, pressed, 2);
        return;
    case ButtonStandard:
        OwnPanel(r, pressed, 3);
        return;
    case ButtonFadeLeft: {
        bool big = IsBigText(r);
        DrawFadePanel(big ? InterfaceColours.bigCol : InterfaceColours.buttonCol, pressed, r.left,
                      r.top, r.right, r.bottom, big);
        return;
    }
    case TitleTab:
        DrawTitleTab(r.text.Text(), r.bottom);
        return;
    case LabelBox: {
        uint32_t argb;
        if (FlatCodeColour(r.param.Int(), argb)) DrawRect(r.left, r.top, r.right, r.bottom, argb);
        return;
    }
    case PanelLabelLeft:
    case PanelLabelCentre:
    case PanelLabelRight:
        if (r.param2.Int() == 1)
            DrawPanel(InterfaceColours.buttonCol, pressed, r.left, r.top, r.right, r.bottom, 0,
                      false);
        else if (r.param2.Int() != 0)
            DrawPanel(InterfaceColours.bigCol, false, r.left, r.top, r.right, r.bottom, 0, false);
        return;
    case FloatSlider:
    case FloatSliderThousandths:
    case FloatSliderDegrees:
    case ByteScaleSlider:
    case WordSlider:
        ChosenPanel(r, pressed, false);
        Knob(r, pressed);
        return;
    case ByteSlider: {
        // ButtonAlpha is shared state, so it is put back as soon as the panel is done; the knob
        // and the buttons after it would otherwise find the changed value.
        uint32_t saved = ButtonAlpha;
        ButtonAlpha = 0x80000000u;
        OwnPanel(r, pressed, 0);
        ButtonAlpha = saved;
        Knob(r, pressed);
        return;
    }
    case ScrollThumb:
        ChosenPanel(r, pressed, true);
        Thumb(r, pressed);
        return;
    case FlatRect:
        DrawRect(r.left, r.top, r.right, r.bottom, uint32_t(r.value.i));
        return;
    case FlagBar:
        FlagStripes(r);
        return;
    case CharacterCell: {
        int flags = r.param2.Int();
        // Shape 544 is one past the last shape CharacterCellText draws, so that cell shows its
        // panel and no glyph.
        bool big = (flags & 0x20) || (flags == 0 && r.text.Int() == 544);
        if (big)
            DrawPanel(InterfaceColours.bigCol, pressed, r.left, r.top, r.right, r.bottom, 0, true);
        else
            ChosenPanel(r, pressed, true);
        return;
    }
    case IconButton:
        Icon(r);
        return;
    default:
        return;
    }
}

} // namespace

void DrawButtonBackgrounds(bool scene) {
    for (int i = 0; i < Buttons.count; ++i) Background(Buttons.records[i], scene);
}

// ---- texts

namespace {

uint32_t TextColour(const UiColour& c, bool pressed) {
    // Stopping at 0 matters: a negative channel turned into uint32_t would set the bits of the
    // other channels. Pressed, 200 becomes 176 and 10 becomes 0.
    auto down = [pressed](int v) { return pressed ? std::max(v - 24, 0) : v; };
    return 0xFF000000u | uint32_t(down(c.red)) << 16 | uint32_t(down(c.green)) << 8 |
           uint32_t(down(c.blue));
}

enum Align { AlignLeft, AlignCentre, AlignRight };

// A text fitted into [left, right] at a height: the character size is half the
// height, reduced in proportion when the text is wider than the room.
struct TextBox {
    float left, right, top, height;
    Align align;
};

// Brighter than mid-grey by its luminance.
bool LightText(uint32_t argb) {
    const int r = int(argb >> 16 & 0xFF), g = int(argb >> 8 & 0xFF), b = int(argb & 0xFF);
    // The weights add up to 1000, so a grey counts as light from 101. Full green reaches 149685
    // and is light, full red at 76245 and full blue at 29070 are not.
    return 299 * r + 587 * g + 114 * b > 100 * 1000;
}

void FittedText(const char* text, const TextBox& b, const ButtonRecord& r, uint32_t colour,
                int cursor = -1) {
    if (!text) return;
    float size = b.height / 2;
    float room = std::max(b.right - b.left, 0.0f);
    float width = MeasureText(text, size, r.codePage);
    // A composition in progress is drawn at the caret and takes room too.
    if (cursor >= 0 && Ime.composing) width += MeasureText(Ime.composition, size, KeyboardCodePage);
    if (width > room && width > 0) {
        // Only the character size gives way, the height passed to DrawText stays. With room 0.4
        // for a width of 0.6 the size falls to two thirds, and width is set to the room so that
        // the alignment below uses the fitted text.
        size *= room / width;
        width = room;
    }
    float x = b.align == AlignLeft    ? b.left
              : b.align == AlignRight ? b.right - width
                                      : (b.left + b.right - width) / 2;
    // A light text gets the drop shadow, which keeps it readable on the light
    // panels and pictures of the menus.
    if (TextShadowOption && LightText(colour))
        DrawText(text, x + FramePixelX, b.top + FramePixelY, size, b.height, 0, 0xFF000000u,
                 0xFF000000u, kCursorShadow, r.codePage);
    DrawText(text, x, b.top, size, b.height, 0, colour, colour, cursor, r.codePage);
}

float HeightFactor(const ButtonRecord& r) {
    if (r.type == ButtonLarge) return 1.5f;
    if (r.type == ButtonStandard) return 0.55f;
    // The limit lies just under 0.1, so a height of 0.1 still counts as tall when float
    // subtraction leaves it slightly short.
    return r.bottom - r.top >= 0.099f ? 0.7f : 0.85f;
}

// The text a button shows; out is used for formatted and hidden texts.
const char* ButtonText(const ButtonRecord& r, char* out, size_t size) {
    switch (r.type) {
    case PasswordField:
    case PasswordBox: {
        size_t n = std::min(r.text.Text() ? std::strlen(r.text.Text()) : 0, size - 1);
        // One byte 149 for each byte of the text, up to the buffer's end, so a caret counted in
        // bytes keeps its place in the hidden text.
        std::memset(out, 149, n);
        out[n] = 0;
        return out;
    }
    case ChoiceButton: {
        int v = *r.value.Ptr<int>();
        if (v < 0 || v >= r.param.Int()) return nullptr;
        return UiTexts[r.text.Ptr<const UiTextId>()[v]];
    }
    case BitButton:
        return UiTexts[r.text.Ptr<const UiTextId>()[(*r.value.Ptr<int>() & r.param.Int()) ? 1 : 0]];
    case TextEntryButton:
        return UiTexts[r.text.Int()];
    case HelpButton:
        return "?";
    case ByteUp:
    case WordUp:
    case FloatUp:
        return "\x9B";
    case ByteDown:
    case WordDown:
    case FloatDown:
        return "\x8B";
    case ScrollUp:
        return "\xB9";
    case ScrollDown:
        return "\xBA";
    case IntegerButton:
        // The record's text is itself the printf format here and must hold a single integer
        // conversion; FloatButton needs one for a double.
        std::snprintf(out, size, r.text.Text(), r.value.Int());
        return out;
    case FloatButton:
        std::snprintf(out, size, r.text.Text(), double(r.value.f));
        return out;
    case LapTimeButton:
        FormatLapTime(out, size, r.text.Text(), false, r.value.Int(), 0);
        return out;
    default:
        return r.text.Text();
    }
}

void OrdinaryText(const ButtonRecord& r, bool pressed) {
    char buffer[256];
    const char* text = ButtonText(r, buffer, sizeof buffer);
    float h = r.bottom - r.top, height = h * HeightFactor(r), margin = h * 0.1f;
    float right = r.type == ButtonTextNote ? r.right - 0.15f : r.right;
    // For h 0.08 the factor is 0.85: the height is 0.068, the top offset 0.006 and the side
    // margins 0.008. ButtonLarge has the factor 1.5, so its text box reaches above and below the
    // button.
    TextBox b{r.left + margin, right - margin, r.top + (h - height) / 2, height, AlignCentre};
    const UiColour* c = &RecordColour(r);
    if (r.type == ButtonStandard) c = PaletteColour(0);
    if (r.type == ButtonFadeLeft) {
        c = PaletteColour(7);
        b.align = AlignRight;
        b.right = r.right - 0.02f;
    }
    // In a LabelBox negative values of param are flat colour codes or no caret, so only values
    // from 0 pass as the caret.
    int cursor =
        (r.type == LabelBox && r.param.Int() >= 0) || r.type == PasswordBox ? r.param.Int() : -1;
    FittedText(text, b, r, TextColour(*c, pressed), cursor);
}

const char* LabelText(const ButtonRecord& r, char* out, size_t size) {
    const char* format = r.text.Text();
    if (!format) return nullptr;
    switch (r.type) {
    case NumberRight:
    case NumberLeft:
        // With param2 at 2 the format takes two numbers, value and param; otherwise value alone.
        if (r.param2.Int() == 2)
            std::snprintf(out, size, format, double(r.value.f), double(r.param.f));
        else
            std::snprintf(out, size, format, double(r.value.f));
        return out;
    case NumberThousandths:
        std::snprintf(out, size, format, double(r.value.f) * 0.001);
        return out;
    case NumberDegrees:
        // Radians to degrees: 1.5708 shows as about 90.
        std::snprintf(out, size, format, double(r.value.f) * 180.0 / M_PI);
        return out;
    case NumberInteger:
        std::snprintf(out, size, format, r.value.Int());
        return out;
    case NumberLapTime:
        FormatLapTime(out, size, format, false, r.value.Int(), 0);
        return out;
    default:
        return format;
    }
}

void Label(const ButtonRecord& r, bool scene) {
    char buffer[256];
    const char* text = LabelText(r, buffer, sizeof buffer);
    float h = r.bottom - r.top, height = h * HeightFactor(r);
    bool right = r.type == LabelRight || r.type == NumberRight;
    TextBox b{r.left + 0.005f, r.right - 0.005f, r.top + (h - height) / 2, height,
              right ? AlignRight : AlignLeft};
    const UiColour* c = &RecordColour(r);
    // Over a scene Background puts a bigCol panel behind the label, so the text takes the colour
    // that goes with it. A label with param2 at 1, without width or in titleGrey keeps its own.
    if (scene && r.param2.Int() != 1 && r.left != r.right &&
        r.colour != &InterfaceColours.titleGrey)
        c = &InterfaceColours.bigText;
    FittedText(text, b, r, TextColour(*c, false), r.type == LabelCaret ? r.param.Int() : -1);
}

void PanelLabel(const ButtonRecord& r, bool pressed) {
    const char* text = r.text.Text();
    if (!text || !text[0]) return;
    float h = r.bottom - r.top, height = h * HeightFactor(r), margin = h * 0.1f;
    Align align = r.type == PanelLabelLeft    ? AlignLeft
                  : r.type == PanelLabelRight ? AlignRight
                                              : AlignCentre;
    TextBox b{r.left + margin, r.right - margin, r.top + (h - height) / 2, height, align};
    FittedText(text, b, r, TextColour(RecordColour(r), pressed));
}

void TitleText(const ButtonRecord& r) {
    float h = r.bottom - r.top, height = h * 0.6f;
    uint32_t colour = TextColour(RecordColour(r), false);
    TextShift = height * 0.125f;
    // Drawn straight, without FittedText, so a long title is not shrunk to the tab.
    DrawText(r.text.Text() ? r.text.Text() : "", r.left + 0.005f, r.top + (h - height) / 2,
             height / 2, height, 127, colour, colour, -1, r.codePage);
}

void Marker(const ButtonRecord& r, float size) {
    float cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    QueueGlyph(kMarkerShape, cx - size / 2, cy - size, size, 2 * size, 0, 0xFFFFFFFFu, 0xFFFFFFFFu);
}

void VerticalShapes(const ButtonRecord& r, bool pressed) {
    const char* t = r.text.Text();
    if (!t) return;
    float s = (r.bottom - r.top) * 0.25f, cx = (r.left + r.right) / 2;
    // Centres a block of three even when the text is shorter: for a height of 0.2 each shape takes
    // 0.05, and 0.025 stays free above and below.
    float y = (r.top + r.bottom) / 2 - 1.5f * s;
    uint32_t colour = TextColour(RecordColour(r), pressed);
    for (int i = 0; i < 3 && t[i]; ++i)
        QueueGlyph(uint8_t(t[i]), cx - s / 2, y + s * float(i), s, s, 0, colour, colour);
}

void FlagMarkers(const ButtonRecord& r) {
    // The flag bit shown in each column from the left; flags of 0x101 have bits 8 and 0 set and
    // mark the first two columns.
    static const int bits[20] = {8,  0,  1,  5,  6,  3, 4,  2,  9,  10,
                                 13, 12, 15, 16, 17, 7, 19, 11, 14, 18};
    float w = (r.right - r.left) / 20, size = (r.bottom - r.top) * 0.75f / 2;
    int flags = r.text.Int();
    for (int i = 0; i < 20; ++i) {
        if (!(flags >> bits[i] & 1)) continue;
        float cx = r.left + w * (float(i) + 0.5f), cy = (r.top + r.bottom) / 2;
        QueueGlyph(kMarkerShape, cx - size / 2, cy - size, size, 2 * size, 0, 0xFFFFFFFFu,
                   0xFFFFFFFFu);
    }
}

void CharacterCellText(const ButtonRecord& r, bool pressed) {
    float h = r.bottom - r.top;
    uint32_t colour = TextColour(RecordColour(r), pressed);
    int flags = r.param2.Int();
    char text[16];
    // 128 means a lead and trail pair, which DrawText has to get in the keyboard's code page. With
    // 0x20 or 0x10 set the cell shows the byte in hexadecimal, 129 as "81".
    if (flags == 128 || (flags & 0x30)) {
        if (flags == 128)
            std::snprintf(text, sizeof text, "%c%c", char(r.text.Int()), char(r.param.Int()));
        else
            std::snprintf(text, sizeof text, "%X", unsigned(r.param.Int()));
        float width = MeasureText(text, h / 2, KeyboardCodePage);
        DrawText(text, (r.left + r.right - width) / 2, r.top + h * 3 / 23, h / 2, h * 20 / 23, 0,
                 colour, colour, -1, flags == 128 ? KeyboardCodePage : 0);
        return;
    }
    int shape = r.text.Int();
    if (shape < 0 || shape > 543) return;
    float cx = (r.left + r.right) / 2;
    QueueGlyph(shape, cx - h / 4, r.top + h * 3 / 23, h / 2, h * 20 / 23, 0, colour, colour);
    int overlay = r.param.Int();
    // Overlay 0 means none. With flags set it moves up by 3/23 of the cell height, to the cell's
    // top edge.
    if (overlay >= 1 && overlay <= 543)
        QueueGlyph(overlay, cx - h / 4, flags ? r.top : r.top + h * 3 / 23, h / 2, h * 20 / 23, 0,
                   colour, colour);
}

void Text(const ButtonRecord& r, bool scene) {
    bool pressed = ButtonIsHeld(r);
    if (IsLabel(r.type)) {
        Label(r, scene);
        return;
    }
    switch (r.type) {
    case ButtonSwatch:
    case ColourSwatch:
        if (r.text.p) Marker(r, (r.bottom - r.top) / 4);
        return;
    case PanelLabelLeft:
    case PanelLabelCentre:
    case PanelLabelRight:
        PanelLabel(r, pressed);
        return;
    case TitleTab:
        TitleText(r);
        return;
    case VerticalCode:
        VerticalShapes(r, pressed);
        return;
    case FlagBar:
        FlagMarkers(r);
        return;
    case CharacterCell:
        CharacterCellText(r, pressed);
        return;
    case FloatSlider:
    case FloatSliderThousandths:
    case FloatSliderDegrees:
    case ByteSlider:
    case ByteScaleSlider:
    case WordSlider:
    case ScrollThumb:
    case WheelArea:
    case FlatRect:
    case HotArea:
    case IconButton:
        return;
    default:
        // Relies on the enum order: types numbered after IconButton that have no case above draw
        // no text.
        if (r.type <= IconButton) OrdinaryText(r, pressed);
        return;
    }
}

} // namespace

void DrawButtonTexts(bool scene) {
    for (int i = 0; i < Buttons.count; ++i) Text(Buttons.records[i], scene);
}
