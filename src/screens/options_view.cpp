// The View page of the options menu: the default driver view and the
// settings of the view in use - the follow camera, the screen layout, mirror
// and clocks modes, what is drawn in the car, how acceleration moves the
// viewpoint and how looking around works; for the car model whose views are
// set, the in-car and custom view's own eye position, angles, mirror offsets
// and modes, kept in that car's view file.
#include "screens/options_local.h"
#include "screens/screens.h"

#include "core/base/car_table.h"
#include "core/base/config.h"
#include "core/base/game_state.h"
#include "core/base/ui_text.h"
#include "presentation/race_camera.h"
#include "render/custom_view.h"
#include "render/game_textures.h"
#include "screens/layout_editor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

struct ViewPageRecord {
    Screen screen;
    char header[96] = {};
    char noCar[80] = {}; ///< "[No car selected]"
    // The custom view's choices as the rows edit them; copied from the car's
    // set every frame and back by each row's change.
    int drawMode = 0, drawDriverWheel = 0, mirrorMode = 0, clocksMode = 0;
    int accelerationShift = 0, lookFunction = 0;
};
ViewPageRecord viewPage; // alive from ViewOptionsScreen until its frame frees it

constexpr UiTextId kDriverViews[] = {TX_3a_vw_incar, TX_3b_vw_custm};
constexpr UiTextId kYesNo[] = {TX_3a_smallyes, TX_3a_small_no};
constexpr UiTextId kDrawDriver[] = {TX_3a_ishwdywy, TX_3a_ishwdnwy, TX_3a_ishwdnwn};
constexpr UiTextId kMirrorModes[] = {TX_3a_smalloff, TX_3a_smalreal, TX_3a_smalvrtl,
                                     TX_3a_smallall};
constexpr UiTextId kLook[] = {TX_3a_lookaxis, TX_3a_lookstee, TX_3a_lookms_x, TX_3a_lookmsxy};
constexpr UiTextId kButtonLook[] = {TX_3g_l_smooth, TX_3g_l_instan};
constexpr UiTextId kNoYesSmall[] = {TX_3a_small_no, TX_3a_smallyes};
constexpr UiTextId kClocksExternal[] = {TX_3a_smalloff, TX_3a_smalvrtl};
constexpr UiTextId kDrawWhat[] = {TX_3b_cvsnthng, TX_3b_cvswheel, TX_3g_cvsdbody};

// A change of the car's view set: its file is written when the set changes.
void ViewChanged(Screen*, intptr_t, intptr_t) {
    CarCustomView.changed = true;
}

// A new mirror or clocks mode: their textures are cleared to black before the
// next frame, so that no picture of the old mode shows.
void ViewModeChanged(Screen*, intptr_t, intptr_t) {
    if (TextureRefreshRequest == 0) TextureRefreshRequest = 1;
    CarCustomView.changed = true;
}

// The custom view's choices back into the car's set.
void CustomChoiceChanged(Screen*, intptr_t, intptr_t) {
    CustomView& v = CarCustomView;
    v.drawMode = uint8_t(viewPage.drawMode);
    v.drawDriverWheel = uint8_t(viewPage.drawDriverWheel);
    v.mirrorMode = uint8_t(viewPage.mirrorMode);
    v.clocksMode = uint8_t(viewPage.clocksMode);
    v.accelerationShift = uint8_t(viewPage.accelerationShift);
    v.lookFunction = uint8_t(viewPage.lookFunction);
    v.changed = true;
}

void CustomModeChanged(Screen* screen, intptr_t, intptr_t) {
    CustomChoiceChanged(screen, 0, 0);
    ViewModeChanged(screen, 0, 0);
}

// The lateral place of the viewed car's driver's eye; false while no car is
// viewed.
bool ViewedEyeX(float& x) {
    const CarViewState* car = ViewedCar();
    if (!car) return false;
    x = CustomEyePositionX(*car);
    return true;
}

void ViewResetButton(Screen*, intptr_t, intptr_t id) {
    CustomView& v = CarCustomView;
    switch (id) {
    case 1: // "Centre view"
        v.customRotation = v.customPitch = 0;
        v.customOffset[0] = v.customOffset[1] = v.customOffset[2] = 0;
        break;
    case 2: // "Eye position"
        if (!ViewedEyeX(v.customOffset[0])) return;
        v.customRotation = v.customPitch = 0;
        v.customOffset[1] = v.customOffset[2] = 0;
        break;
    case 3: // an "[off]" acceleration row turns the shift on
        v.accelerationShift = 1;
        break;
    case 4: // "Default position"
        v.driverOffset[0] = v.driverOffset[1] = v.driverOffset[2] = 0;
        break;
    default:
        return;
    }
    v.changed = true;
}

// A reset button beside a row, x 0.2..0.5, selected while what it sets holds.
void AddResetButton(Screen* screen, float y, int id, UiTextId text, bool holds) {
    ButtonAdd(screen, 0.2f, y, 0.5f, y + CurrentRowLayout().rowHeight, id, UiTexts[text], 0, 0,
              ButtonText, holds ? &InterfaceColours.textSelected : &InterfaceColours.textUnselected,
              ViewResetButton);
}

bool IsZero(const float* v) {
    return v[0] == 0 && v[1] == 0 && v[2] == 0;
}

// Pitch, rotation and eye offsets of the in-car view (from y).
void AddInCarEyeRows(Screen* screen, float y) {
    CustomView& v = CarCustomView;
    AddSliderRow(screen, UiTexts[TX_3a_pitchviw], y, &v.driverPitch, -45, 45, ViewChanged);
    AddSliderRow(screen, UiTexts[TX_3b_rotatviw], y += 0.05f, &v.driverRotation, -45, 45,
                 ViewChanged);
    AddSliderRow(screen, UiTexts[TX_3b_cvwxoffs], y += 0.05f, &v.driverOffset[0], -0.05f, 0.05f,
                 ViewChanged);
    AddResetButton(screen, y, 4, TX_3g_c_defaul, IsZero(v.driverOffset));
    AddSliderRow(screen, UiTexts[TX_3b_cvwyoffs], y += 0.05f, &v.driverOffset[1], 0, 0.2f,
                 ViewChanged);
    AddSliderRow(screen, UiTexts[TX_3b_cvwzoffs], y += 0.05f, &v.driverOffset[2], -0.05f, 0.05f,
                 ViewChanged);
}

void AddMirrorOffsetRows(Screen* screen, float y, float* mirror) {
    AddSliderRow(screen, UiTexts[TX_3g_mirror_x], y, &mirror[0], 0, 0.4f, ViewChanged);
    AddSliderRow(screen, UiTexts[TX_3g_mirror_z], y + 0.05f, &mirror[1], -0.02f, 0.1f, ViewChanged);
}

// The acceleration rows of a custom view whose shift is off: their labels
// with "[off]", each turning the shift on.
void AddAccelerationOffRows(Screen* screen, float& y) {
    const RowLayout& l = CurrentRowLayout();
    static constexpr UiTextId kLabels[] = {TX_3a_tlt1gdeg, TX_3a_shiftlat, TX_3a_shiftfwd,
                                           TX_3a_shiftvrt};
    const float values[] = {Config.tiltDpg, Config.lspg, Config.fspg, Config.vspg};
    static char labels[4][64];
    for (int i = 0; i < 4; ++i) {
        y += 0.05f;
        std::snprintf(labels[i], sizeof labels[i], UiTexts[kLabels[i]], double(values[i]));
        AddRowLabel(labels[i], y);
        ButtonAdd(screen, l.valueLeft, y, l.valueRight, y + l.rowHeight, 3, UiTexts[TX_3a_smlofbrk],
                  0, 0, ButtonText, &InterfaceColours.textUnselected, ViewResetButton);
    }
}

void AddAccelerationRows(Screen* screen, float& y) {
    AddSliderRow(screen, UiTexts[TX_3a_tlt1gdeg], y += 0.05f, &Config.tiltDpg, 0, 3, nullptr);
    AddSliderRow(screen, UiTexts[TX_3a_shiftlat], y += 0.05f, &Config.lspg, 0, 0.1f, nullptr);
    AddSliderRow(screen, UiTexts[TX_3a_shiftfwd], y += 0.05f, &Config.fspg, 0, 0.1f, nullptr);
    AddSliderRow(screen, UiTexts[TX_3a_shiftvrt], y += 0.05f, &Config.vspg, 0, 0.1f, nullptr);
}

// function: "Steer Look", or the custom view's own look function.
void AddLookRows(Screen* screen, float& y, int* function, ButtonCallback changed) {
    AddChoiceRow(screen, UiTexts[TX_3a_lookfunc], y += 0.05f, function, 4, kLook, changed, nullptr,
                 0);
    const int look = *function;
    if (look >= 2) {
        const RowLayout& l = CurrentRowLayout();
        ButtonAdd(nullptr, l.helpLeft, y, 0.95f, y + l.rowHeight, 0, UiTexts[TX_3h_mslookav], 0, 0,
                  LabelLeft, CurrentPanelStyle(), nullptr);
    }
    if (look != 0)
        AddSliderRow(screen, UiTexts[TX_3a_looksens], y += 0.05f, &Config.steerLookAmount, 0, 2,
                     nullptr);
    if (look >= 2)
        AddSliderRow(screen, UiTexts[TX_3a_lookcred], y += 0.05f, &Config.steerLookReduce, 0, 1,
                     nullptr);
    AddChoiceRow(screen, UiTexts[TX_3a_btnlooko], y += 0.05f, &Config.instantLook, 2, kButtonLook,
                 nullptr, nullptr, 0);
}

// The custom view (4): with a car model its eye, what is drawn, its modes,
// its acceleration shift and look function; without one only "[No car
// selected]".
void AddCustomViewRows(Screen* screen) {
    const RowLayout& l = CurrentRowLayout();
    if (!HasViewCarCode()) {
        ButtonAdd(nullptr, l.labelLeft, -0.6f, l.valueRight, -0.55f, 0, viewPage.noCar, 0, 0,
                  LabelLeft, CurrentPanelStyle(), nullptr);
        return;
    }
    CustomView& v = CarCustomView;
    viewPage.drawMode = v.drawMode;
    viewPage.drawDriverWheel = v.drawDriverWheel;
    viewPage.mirrorMode = v.mirrorMode;
    viewPage.clocksMode = v.clocksMode;
    viewPage.accelerationShift = v.accelerationShift;
    viewPage.lookFunction = v.lookFunction;
    DrawScreenLayoutOptions(screen, -0.6f, true);
    float y = -0.15f;
    AddSliderRow(screen, UiTexts[TX_3a_pitchviw], y, &v.customPitch, -45, 45, ViewChanged);
    AddSliderRow(screen, UiTexts[TX_3b_rotatviw], y += 0.05f, &v.customRotation, -180, 180,
                 ViewChanged);
    AddSliderRow(screen, UiTexts[TX_3b_cvwxoffs], y += 0.05f, &v.customOffset[0], -2, 2,
                 ViewChanged);
    float eyeX = 0;
    const bool viewed = ViewedEyeX(eyeX);
    if (viewed) AddResetButton(screen, y, 1, TX_3g_c_centre, IsZero(v.customOffset));
    AddSliderRow(screen, UiTexts[TX_3b_cvwyoffs], y += 0.05f, &v.customOffset[1], -3, 3,
                 ViewChanged);
    if (viewed)
        AddResetButton(screen, y, 2, TX_3g_c_eyepos,
                       v.customOffset[0] == eyeX && v.customOffset[1] == 0 &&
                           v.customOffset[2] == 0);
    AddSliderRow(screen, UiTexts[TX_3b_cvwzoffs], y += 0.05f, &v.customOffset[2], -0.6f, 0.6f,
                 ViewChanged);
    AddChoiceRow(screen, UiTexts[TX_3g_cvw_main], y += 0.05f, &viewPage.drawMode, 3, kDrawWhat,
                 CustomChoiceChanged, nullptr, 0);
    // The body's rows; without the body their places stay empty.
    if (viewPage.drawMode == 2) {
        AddMirrorOffsetRows(screen, y + 0.05f, v.customMirror);
        AddOptionRow(screen, UiTexts[TX_3a_drawdrwh], y + 0.15f, &viewPage.drawDriverWheel, 3,
                     kDrawDriver, CustomChoiceChanged, nullptr);
    }
    y += 0.15f;
    AddChoiceRow(screen, UiTexts[TX_3a_mirrmode], y += 0.05f, &viewPage.mirrorMode, 4, kMirrorModes,
                 CustomModeChanged, nullptr, 0);
    AddChoiceRow(screen, UiTexts[TX_3a_clokmode], y += 0.05f, &viewPage.clocksMode, 4, kMirrorModes,
                 CustomModeChanged, nullptr, 0);
    AddChoiceRow(screen, UiTexts[TX_3g_accelmov], y += 0.05f, &viewPage.accelerationShift, 2,
                 kNoYesSmall, CustomChoiceChanged, nullptr, 0);
    if (viewPage.accelerationShift)
        AddAccelerationRows(screen, y);
    else
        AddAccelerationOffRows(screen, y);
    AddLookRows(screen, y, &viewPage.lookFunction, CustomChoiceChanged);
}

// The follow view (0): the screen layout with the field of view, then where
// the camera follows the car from.
void AddFollowViewRows(Screen* screen) {
    DrawScreenLayoutOptions(screen, -0.6f, true);
    float y = -0.15f;
    AddSliderRow(screen, UiTexts[TX_3g_cvw_high], y, &Config.fvHeight, 0, 1, nullptr);
    AddSliderRow(screen, UiTexts[TX_3g_cvw_angl], y += 0.05f, &Config.fvPitch, 0, 45, nullptr);
    AddSliderRow(screen, UiTexts[TX_3g_cvw_dist], y += 0.05f, &Config.fvDist, 3, 10, nullptr);
    AddSliderRow(screen, UiTexts[TX_3g_cvw_vlag], y += 0.05f, &Config.fvLag, 0.1f, 0.5f, nullptr);
    AddChoiceRow(screen, UiTexts[TX_3g_fixedfwd], y += 0.05f, &Config.fvDir, 2, kNoYesSmall,
                 nullptr, nullptr, 0);
    AddAccelerationRows(screen, y);
    AddLookRows(screen, y, &Config.steerLook, nullptr);
}

// The heli, external and user views (1, 2, 5): the user view's own field of
// view, the screen layout without one, and the clocks.
void AddOutsideViewRows(Screen* screen, int view) {
    float y = -0.6f;
    if (view == 5) {
        AddSliderRow(screen, UiTexts[TX_3a_fov_valu], y, &Config.editorFov, 10, 120, nullptr);
        y += 0.05f;
    }
    DrawScreenLayoutOptions(screen, y, false);
    y = -0.15f;
    AddChoiceRow(screen, UiTexts[TX_3a_clokmode], y, &Config.clocksExternal, 2, kClocksExternal,
                 ViewModeChanged, nullptr, 0);
    AddAccelerationRows(screen, y);
    AddLookRows(screen, y, &Config.steerLook, nullptr);
}

// The view the page sets: the one the race shows (the layout editor's free
// view while it is open), else the default driver view.
int PageView() {
    if (CurrentGame) return LayoutEditorOpen() ? 5 : std::clamp(RaceView.viewMode, 0, 4);
    return Config.driverPosView ? 4 : 3;
}

void AddViewRows(Screen* screen) {
    AddChoiceRow(screen, UiTexts[TX_3a_defdrvvw], -0.75f, &Config.driverPosView, 2, kDriverViews,
                 nullptr, nullptr, 0);
    static constexpr UiTextId kViewNames[] = {TX_3g_cvsfollo, TX_3g_cvshelic, TX_3b_cvsexter,
                                              TX_3a_vw_incar, TX_3b_vw_custm, TX_3h_cvsuserv};
    const int view = PageView();
    std::snprintf(viewPage.header, sizeof viewPage.header, UiTexts[TX_3b_set_vw_x],
                  UiTexts[kViewNames[view]]);
    if ((view == 3 || view == 4) && HasViewCarCode()) {
        const size_t n = std::strlen(viewPage.header);
        std::snprintf(viewPage.header + n, sizeof viewPage.header - n, " (%s)",
                      CarCustomView.carCode);
    }
    const RowLayout& l = CurrentRowLayout();
    ButtonAdd(nullptr, l.labelLeft, -0.675f, l.valueRight, -0.625f, 0, viewPage.header, 0, 0,
              LabelLeft, &InterfaceColours.titleGrey, nullptr);
    if (view == 0) {
        AddFollowViewRows(screen);
        return;
    }
    if (view != 3 && view != 4) {
        AddOutsideViewRows(screen, view);
        return;
    }
    if (view == 4) {
        AddCustomViewRows(screen);
        return;
    }
    float y = -0.6f;
    DrawScreenLayoutOptions(screen, y, true);
    const bool car = HasViewCarCode();
    if (car) AddInCarEyeRows(screen, -0.15f);
    y = car ? 0.1f : 0.05f;
    // "no" (1) on the left, "yes" (0) on the right.
    AddChoiceRow(screen, UiTexts[TX_3a_moveanim], y, &Config.disableAnimView, 2, kYesNo, nullptr,
                 nullptr, 1);
    if (car) {
        AddMirrorOffsetRows(screen, y + 0.05f, CarCustomView.driverMirror);
        y += 0.1f;
    }
    AddOptionRow(screen, UiTexts[TX_3a_drawdrwh], y += 0.05f, &Config.internalShow, 3, kDrawDriver,
                 nullptr, nullptr);
    AddChoiceRow(screen, UiTexts[TX_3a_mirrmode], y += 0.05f, &Config.mirrorInternal, 4,
                 kMirrorModes, ViewModeChanged, nullptr, 0);
    AddChoiceRow(screen, UiTexts[TX_3a_clokmode], y += 0.05f, &Config.clocksInternal, 4,
                 kMirrorModes, ViewModeChanged, nullptr, 0);
    ButtonAdd(nullptr, l.labelLeft, y + 0.05f, l.valueRight, y + 0.1f, 0, UiTexts[TX_3g_accelmov],
              0, 0, LabelLeft, &InterfaceColours.titleGrey, nullptr);
    y += 0.05f;
    AddAccelerationRows(screen, y);
    AddLookRows(screen, y, &Config.steerLook, nullptr);
}

Screen* ViewOptionsFrame(Screen* screen) {
    if (!screen->alive) {
        SendOwnPlayerFlags();
        SaveOptionsConfiguration();
        viewPage = ViewPageRecord{};
        return nullptr;
    }
    if (OptionsPageBegin(screen, UiTexts[TX_3a_tit_view], 6)) AddViewRows(screen);
    return screen;
}

} // namespace

Screen* ViewOptionsScreen(Screen* parent) {
    viewPage = ViewPageRecord{};
    InitScreen(&viewPage.screen, parent, ViewOptionsFrame, ScreenDefaultKey, ScreenDefaultMouse,
               nullptr, 1);
    if (!CurrentGame) {
        const char* code = CarShortName(Config.selectedCar);
        if (code && code[0]) SelectViewCar(code);
    }
    std::snprintf(viewPage.noCar, sizeof viewPage.noCar, "[%s]", UiTexts[TX_3a_nocarsel]);
    ShowScreen(&viewPage.screen);
    return &viewPage.screen;
}
