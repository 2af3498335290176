// The view settings rows of the options screens: field of view, screen
// layout, screen widths, bezel and the resulting geometry.
#include "core/base/config.h"
#include "core/base/text.h"
#include "core/base/ui_text.h"
#include "render/custom_view.h"
#include "render/view.h"
#include "ui/ui.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

InterfaceColourSet& C = InterfaceColours;

// Side of a clicked layout or width button.
enum Side : int { SideLeft = 0, SideCentre = 1, SideRight = 2 };

// Texts that must live until the frame is drawn.
char infoLines[5][96];
// Int copy of the active configuration's fullWidthExternal for the choice row to edit; refreshed
// each time the row is drawn and written back by FullWidthChanged.
int fullWidthChoice = 0;

// Looked up on every call, so a callback changes the configuration that is active when it runs,
// not the one active when its row was drawn.
ViewConfig& Active() {
    return ViewConfigs[View.configIndex];
}

// The slider edits the configuration value through its pointer, so only the derived geometry is
// left to update.
void Changed(Screen*, intptr_t, intptr_t) {
    UpdateViewGeometry();
}

void FovChanged(Screen*, intptr_t, intptr_t) {
    if (CustomFovInUse()) CarCustomView.changed = true;
    UpdateViewGeometry();
}

// A null or empty text keeps the old count; a number outside the range is pulled in, so 9 becomes
// 5. Side is left or right only, because LayoutClicked stops at the centre.
void ScreensEntered(Screen*, const char* text, intptr_t side) {
    if (!text || !text[0]) return;
    int n = std::clamp(ParseInt(text), 0, 5);
    (side == SideLeft ? Active().leftScreens : Active().rightScreens) = n;
    UpdateViewGeometry();
}

// Both sides share one width, so an entry for either changes sideWidth. Out of range values are
// clamped: 800 becomes 1024.
void WidthEntered(Screen*, const char* text, intptr_t side) {
    if (!text || !text[0]) return;
    int w = std::clamp(ParseInt(text), 1024, 4096);
    (side == SideCentre ? Active().mainWidth : Active().sideWidth) = w;
    UpdateViewGeometry();
}

// The centre is always one screen, so it only gives a message. For the others the side travels
// through the entry line to ScreensEntered, which picks the count to set.
void LayoutClicked(Screen* screen, intptr_t, intptr_t side) {
    if (side == SideCentre) {
        MessageAdd(UiTexts[TX_3h_onecentr], ColourInfo);
        return;
    }
    const char* prompt = UiTexts[side == SideLeft ? TX_3h_entnumls : TX_3h_entnumrs];
    OpenTextEntry(screen, ScreensEntered, prompt, 1, side, nullptr, 0, 0, nullptr);
}

void WidthClicked(Screen* screen, intptr_t, intptr_t side) {
    const char* prompt = UiTexts[side == SideCentre ? TX_3h_entmainp : TX_3h_entsidep];
    OpenTextEntry(screen, WidthEntered, prompt, 7, side, nullptr, 0, 0, nullptr);
}

// Flips between 0 and 1. A toggle is enough because WidthRows passes the screen only to the button
// of the choice not in force.
void EqualWidthsToggled(Screen*, intptr_t, intptr_t) {
    Active().equalWidths ^= 1;
    UpdateViewGeometry();
}

void FullWidthChanged(Screen*, intptr_t, intptr_t) {
    Active().fullWidthExternal = uint8_t(fullWidthChoice == 1);
    UpdateViewGeometry();
}

// Up to three buttons in the value span, each a third wide.
void ThirdButton(Screen* screen, float y, int slot, const char* format, int number, Side side,
                 bool highlighted, ButtonCallback callback) {
    const RowLayout& l = CurrentRowLayout();
    float third = (l.valueRight - l.valueLeft) / 3;
    float left = l.valueLeft + third * float(slot);
    // The last slot ends exactly at valueRight, so rounding in the thirds leaves no ragged edge.
    // For a span of 0.3 to 0.9, slot 1 runs from 0.5 to 0.7.
    float right = slot == 2 ? l.valueRight : left + third;
    ButtonAddText(callback ? screen : nullptr, left, y, right, y + l.rowHeight, number, format,
                  side, 0, IntegerButton, highlighted ? &C.textSelected : &C.textUnselected,
                  callback);
}

float FovRows(Screen* screen, float y, float step) {
    float lo, hi, angle;
    ClampFov(lo, hi, angle);
    ViewConfig& v = Active();
    float& fov = FovInUse();
    // NaN is replaced first because std::clamp would return it unchanged. The reference writes the
    // corrected value back into the setting itself.
    fov = std::clamp(std::isnan(fov) ? lo : fov, lo, hi);
    if (View.screens < 2) {
        AddSliderRow(screen, UiTexts[TX_3a_normlfov], y, &fov, lo, hi, FovChanged);
        return y + step;
    }
    AddSliderRow(screen, UiTexts[TX_3h_mainsfov], y, &fov, lo, hi, FovChanged);
    y += step;
    // The upper limit is the field of view, so this row comes after the clamping above.
    AddSliderRow(screen, UiTexts[TX_3h_monangle], y, &v.screenAngle, 0, fov, Changed);
    return y + step;
}

float LayoutRows(Screen* screen, float y, float step) {
    const ViewConfig& v = Active();
    AddRowLabel(UiTexts[TX_3h_multiscl], y);
    ThirdButton(screen, y, 0, "\x8B %d", v.leftScreens, SideLeft, v.leftScreens != 0,
                LayoutClicked);
    ThirdButton(screen, y, 1, "%d", 1, SideCentre, false, LayoutClicked);
    ThirdButton(screen, y, 2, "%d \x9B", v.rightScreens, SideRight, v.rightScreens != 0,
                LayoutClicked);
    return y + step;
}

float WidthRows(Screen* screen, float y, float step) {
    // Returning y unchanged leaves no empty row; the caller continues from whatever y it gets
    // back.
    if (View.projectionMode == 0) return y;
    const ViewConfig& v = Active();
    const RowLayout& l = CurrentRowLayout();
    AddRowLabel(UiTexts[TX_3h_scwidths], y);
    float half = (l.valueLeft + l.valueRight) / 2;
    bool equal = v.equalWidths != 0;
    ButtonAdd(equal ? nullptr : screen, l.valueLeft, y, half, y + l.rowHeight, 0,
              UiTexts[TX_3h_optequal], 0, 0, ButtonText,
              equal ? &C.textSelected : &C.textUnselected, EqualWidthsToggled);
    // With equal widths both choices share one row and the width buttons are left out; otherwise
    // the widths take a second row.
    if (equal) {
        ButtonAdd(screen, half, y, l.valueRight, y + l.rowHeight, 0, UiTexts[TX_3h_optunequ], 0, 0,
                  ButtonText, &C.textUnselected, EqualWidthsToggled);
        return y + step;
    }
    y += step;
    // Layout state 3 shows both side widths whatever the screen counts; in other states a side
    // appears only when it has screens.
    if (View.layoutState == 3 || v.leftScreens)
        ThirdButton(screen, y, 0, "\x8B %d", v.sideWidth, SideLeft, false, WidthClicked);
    ThirdButton(screen, y, 1, "%d", v.mainWidth, SideCentre, false, WidthClicked);
    if (View.layoutState == 3 || v.rightScreens)
        ThirdButton(screen, y, 2, "%d \x9B", v.sideWidth, SideRight, false, WidthClicked);
    return y + step;
}

void InfoLine(int n, float y) {
    const RowLayout& l = CurrentRowLayout();
    ButtonAdd(nullptr, l.labelLeft, y, l.valueRight, y + l.rowHeight, 0, infoLines[n], 0, 0,
              LabelLeft, &C.textUnselected, nullptr);
}

// Writes at most five lines, exactly the size of infoLines: two for a valid driving view, one for
// the screens or the invalid notice, one when too narrow and one for the external view. A further
// line needs a larger array.
float InfoRows(float y, float step, bool driving) {
    const float toDegrees = float(180 / M_PI);
    int n = 0;
    auto line = [&](const char* format, auto... args) {
        std::snprintf(infoLines[n], sizeof infoLines[n], format, args...);
        // Each line keeps a buffer of its own, since the button is given a pointer to the text and
        // a reused buffer would change earlier lines.
        InfoLine(n++, y);
        y += step;
    };
    if (View.fov > 0 && driving) {
        line(UiTexts[TX_3h_resulfov], double(View.fov * toDegrees));
        line("\x8B %.1f\xB0 - %.1f\xB0 \x9B",
             double(std::fabs(View.renders[0].leftAngle) * toDegrees),
             double(std::fabs(View.renders[View.screens - 1].rightAngle) * toDegrees));
    }
    if (View.fov > 0)
        line(View.screens == 1 ? UiTexts[TX_3h_drivuse1] : UiTexts[TX_3h_drivusex], View.screens);
    else
        line("%s", UiTexts[TX_3h_fovinval]);
    if (View.tooNarrow) line(UiTexts[TX_3h_notwidex], View.screens);
    // The full width setting overrides the layout: state 0 falls to the default case, which also
    // takes layout states other than 1 to 3.
    int state = Active().fullWidthExternal ? 0 : View.layoutState;
    switch (state) {
    case 1:
        line("%s", UiTexts[TX_3h_extvmain]);
        break;
    case 2:
        line(UiTexts[TX_3h_extvxxar], 16, 9);
        break;
    case 3:
        line("%s", UiTexts[TX_3h_extvass3]);
        break;
    default:
        line("%s", UiTexts[TX_3h_extvfull]);
        break;
    }
    return y;
}

} // namespace

// Rows stack downwards: y is always the next free position, and a row left out takes no space. The
// driving view gets the field of view, offset, bezel and button look rows; the external view gets
// the full width choice, and only when the layout state is not 0.
void DrawScreenLayoutOptions(Screen* screen, float y, bool drivingView) {
    float step = CurrentRowLayout().rowHeight;
    ViewConfig& v = Active();
    if (drivingView) {
        y = FovRows(screen, y, step);
        AddSliderRow(screen, UiTexts[TX_3h_viewoffs], y, &v.viewOffset, -0.75f, 0.75f, Changed);
        y += step;
    }
    y = LayoutRows(screen, y, step);
    y = WidthRows(screen, y, step);
    if (drivingView) {
        if (View.projectionMode == 2) {
            AddSliderRow(screen, UiTexts[TX_3h_bezelcom], y, &v.bezel, 0, 20, Changed);
            y += step;
        }
        y += step / 2;
        // There is no callback, so moving this slider does not recompute the view geometry.
        AddSliderRow(screen, UiTexts[TX_3h_onebutlk], y, &Config.buttonLook, 30, 90, nullptr);
        y += step;
    } else if (View.layoutState != 0) {
        static const UiTextId noYes[2] = {TX_3a_small_no, TX_3a_smallyes};
        // Reloaded before the row is added, so it shows the active configuration even after a
        // switch to another one.
        fullWidthChoice = v.fullWidthExternal ? 1 : 0;
        AddChoiceRow(screen, UiTexts[TX_3h_fullwext], y, &fullWidthChoice, 2, noYes,
                     FullWidthChanged, nullptr, 3);
        y += step;
    }
    InfoRows(y, step, drivingView);
}
