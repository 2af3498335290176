// The View page of the options menu: the default driver view and the
// settings of the view in use - the follow camera, the screen layout, mirror
// and clocks modes, what is drawn in the car, how acceleration moves the
// viewpoint and how looking around works.
#include "screens/options_local.h"
#include "screens/screens.h"

#include "core/base/config.h"
#include "core/base/ui_text.h"

#include <cstdio>

namespace {

struct ViewPageRecord {
    Screen screen;
    char header[96] = {};
};
ViewPageRecord viewPage; // alive from ViewOptionsScreen until its frame frees it

constexpr UiTextId kDriverViews[] = {TX_3a_vw_incar, TX_3b_vw_custm};
constexpr UiTextId kYesNo[] = {TX_3a_smallyes, TX_3a_small_no};
constexpr UiTextId kDrawDriver[] = {TX_3a_ishwdywy, TX_3a_ishwdnwy, TX_3a_ishwdnwn};
constexpr UiTextId kMirrorModes[] = {TX_3a_smalloff, TX_3a_smalreal, TX_3a_smalvrtl,
                                     TX_3a_smallall};
constexpr UiTextId kLook[] = {TX_3a_lookaxis, TX_3a_lookstee, TX_3a_lookms_x, TX_3a_lookmsxy};
constexpr UiTextId kButtonLook[] = {TX_3g_l_smooth, TX_3g_l_instan};

void AddAccelerationRows(Screen* screen, float& y) {
    AddSliderRow(screen, UiTexts[TX_3a_tlt1gdeg], y += 0.05f, &Config.tiltDpg, 0, 3, nullptr);
    AddSliderRow(screen, UiTexts[TX_3a_shiftlat], y += 0.05f, &Config.lspg, 0, 0.1f, nullptr);
    AddSliderRow(screen, UiTexts[TX_3a_shiftfwd], y += 0.05f, &Config.fspg, 0, 0.1f, nullptr);
    AddSliderRow(screen, UiTexts[TX_3a_shiftvrt], y += 0.05f, &Config.vspg, 0, 0.1f, nullptr);
}

void AddLookRows(Screen* screen, float& y) {
    AddChoiceRow(screen, UiTexts[TX_3a_lookfunc], y += 0.05f, &Config.steerLook, 4, kLook, nullptr,
                 nullptr, 0);
    if (Config.steerLook >= 2) {
        const RowLayout& l = CurrentRowLayout();
        ButtonAdd(nullptr, l.helpLeft, y, 0.95f, y + l.rowHeight, 0, UiTexts[TX_3h_mslookav], 0, 0,
                  LabelLeft, CurrentPanelStyle(), nullptr);
    }
    if (Config.steerLook != 0)
        AddSliderRow(screen, UiTexts[TX_3a_looksens], y += 0.05f, &Config.steerLookAmount, 0, 2,
                     nullptr);
    if (Config.steerLook >= 2)
        AddSliderRow(screen, UiTexts[TX_3a_lookcred], y += 0.05f, &Config.steerLookReduce, 0, 1,
                     nullptr);
    AddChoiceRow(screen, UiTexts[TX_3a_btnlooko], y += 0.05f, &Config.instantLook, 2, kButtonLook,
                 nullptr, nullptr, 0);
}

void AddViewRows(Screen* screen) {
    AddChoiceRow(screen, UiTexts[TX_3a_defdrvvw], -0.75f, &Config.driverPosView, 2, kDriverViews,
                 nullptr, nullptr, 0);
    UiTextId name = Config.driverPosView ? TX_3b_vw_custm : TX_3a_vw_incar;
    std::snprintf(viewPage.header, sizeof viewPage.header, UiTexts[TX_3b_set_vw_x], UiTexts[name]);
    const RowLayout& l = CurrentRowLayout();
    ButtonAdd(nullptr, l.labelLeft, -0.675f, l.valueRight, -0.625f, 0, viewPage.header, 0, 0,
              LabelLeft, &InterfaceColours.titleGrey, nullptr);
    float y = -0.6f;
    DrawScreenLayoutOptions(screen, y, true);
    y = 0.05f;
    // "no" (1) on the left, "yes" (0) on the right.
    AddChoiceRow(screen, UiTexts[TX_3a_moveanim], y, &Config.disableAnimView, 2, kYesNo, nullptr,
                 nullptr, 1);
    AddOptionRow(screen, UiTexts[TX_3a_drawdrwh], y += 0.05f, &Config.internalShow, 3, kDrawDriver,
                 nullptr, nullptr);
    AddChoiceRow(screen, UiTexts[TX_3a_mirrmode], y += 0.05f, &Config.mirrorInternal, 4,
                 kMirrorModes, nullptr, nullptr, 0);
    AddChoiceRow(screen, UiTexts[TX_3a_clokmode], y += 0.05f, &Config.clocksInternal, 4,
                 kMirrorModes, nullptr, nullptr, 0);
    ButtonAdd(nullptr, l.labelLeft, y + 0.05f, l.valueRight, y + 0.1f, 0, UiTexts[TX_3g_accelmov],
              0, 0, LabelLeft, &InterfaceColours.titleGrey, nullptr);
    y += 0.05f;
    AddAccelerationRows(screen, y);
    AddLookRows(screen, y);
}

Screen* ViewOptionsFrame(Screen* screen) {
    if (!screen->alive) {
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
    ShowScreen(&viewPage.screen);
    return &viewPage.screen;
}
