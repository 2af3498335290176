// The Graphics page of the options menu: levels of detail, what of the track
// is drawn, antialiasing, texture filtering and mipmap bias, texture and skin
// resolution, the adapter and the depth buffer for the next start. The
// antialiasing counts and the filtering levels offered are what the render
// device reports.
#include "screens/options_local.h"
#include "screens/screens.h"

#include "core/base/config.h"
#include "core/base/log.h"
#include "core/base/ui_text.h"
#include "render/device.h"
#include "render/texture.h"
#include "sound/sound.h"
#include "world/draw/world_draw.h"
#include "world/world.h"

#include <cstdio>

namespace {

// Shows the Graphics page from one static record that lives as long as the page is open. The
// creator clears the record, prepares the button texts, asks the device for its sample counts and
// fills five mirrors of inverted settings. Each drawn frame then adds the rows again, and these
// change either a Config field directly or one of the mirrors. Callbacks carry a change on to the
// device, the textures, the sky or the track. When the screen is no longer alive, the frame
// function stores the mirrors, saves the configuration and clears the record, in that order.
struct GraphicsPageRecord {
    Screen screen;
    // The range 2 to 16 holds fifteen counts but there are eight slots, so the lowest eight
    // accepted ones are kept.
    int sampleCounts[8] = {}; ///< multisample counts the device accepts, 2..16
    int sampleCountCount = 0;
    char sampleTexts[8][8] = {};
    char filterTexts[5][8] = {};
    char depthLabel[64] = {};
    char texMemory[64] = {};
    // Choices whose stored value runs the other way from the buttons: the
    // stored value of button i is last - i.
    int trees = 0, flags = 0, rubber = 0, textures = 0, skins = 0;
};
GraphicsPageRecord graphics; // alive from GraphicsOptionsScreen until its frame frees it

constexpr UiTextId kNoYes[] = {TX_3a_small_no, TX_3a_smallyes};
constexpr UiTextId kSky[] = {TX_3a_smalloff, TX_3h_smallb16, TX_3h_smallb32};
constexpr UiTextId kShadows[] = {TX_3a_smalloff, TX_3a_optlores, TX_3a_opthires};
constexpr UiTextId kTextures[] = {TX_3a_optlores, TX_3a_opthires};
constexpr UiTextId kSkins[] = {TX_3g_optcompr, TX_3g_optsfull};
constexpr UiTextId kSimpleTrack[] = {TX_3a_smalloff, TX_3e_optscene, TX_3a_smallall};

void HazeChanged(Screen*, intptr_t, intptr_t) {
    DevReset();
}

// Writes all five mirrors back, whichever row was clicked, so TakeReversed must have filled them
// first. Trees button 0 (off) stores noTrees 2, and button 2 stores noTrees 0.
void StoreReversed(Screen*, intptr_t, intptr_t) {
    Config.noTrees = 2 - graphics.trees;
    Config.noFlags = 2 - graphics.flags;
    Config.noRubber = 2 - graphics.rubber;
    Config.halfTexRes = 1 - graphics.textures;
    Config.localSkinsDds = 1 - graphics.skins;
}

// Full-size textures only where the device takes them; else back to low
// resolution with a message. The loaded textures are loaded again at once:
// the pictures after a new size, the local skins after a new choice of file.
void TexturesChanged(Screen* screen, intptr_t, intptr_t) {
    // These must be read before StoreReversed overwrites them, as the comparison below decides
    // what is loaded again.
    const int halfBefore = Config.halfTexRes, skinsBefore = Config.localSkinsDds;
    StoreReversed(screen, 0, 0);
    GraphicsCaps caps;
    // If the capabilities can't be read, the choice stands. On a refusal the setting and its
    // mirror both go back, or the next StoreReversed would write full size again.
    if (Config.halfTexRes == 0 && DevGraphicsCaps(caps) && !caps.compressedTextures) {
        Config.halfTexRes = 1;
        graphics.textures = 0;
        OptionsMessage(screen, UiTexts[TX_3g_crdnoftx]);
        return;
    }
    // The texture row and the skin row share this callback, so the comparison finds which of them
    // changed. A click that changes nothing leaves before any sound is stopped.
    const bool pictures = Config.halfTexRes != halfBefore;
    const bool skins = Config.localSkinsDds != skinsBefore;
    if (!pictures && !skins) return;
    StopEffectVoices(); // the loads take a while
    LogPrintf("options: %d textures loaded again", TexReloadFiles(pictures, skins));
}

void SkyChanged(Screen*, intptr_t, intptr_t) {
    // Without a world there is no sky to rebuild, and the choice just stays in Config.skyRes.
    if (CurrentWorld) RebuildSky(CurrentWorld);
}

void SimpleTrackChanged(Screen*, intptr_t, intptr_t) {
    ApplySimpleTrack(CurrentWorld);
}

// New shadows are drawn into new shadow textures; a device without shadows
// turns them off again.
void ShadowTypeChanged(Screen* screen, intptr_t, intptr_t) {
    TexFreeShadowTextures();
    GraphicsCaps caps;
    // The mode is tested first, so turning shadows off neither queries the device nor brings up
    // the message.
    if (Config.shadowMode != 0 && DevGraphicsCaps(caps) && !caps.shadows) {
        Config.shadowMode = 0;
        OptionsMessage(screen, UiTexts[TX_3a_crdnoshd]);
    }
}

// The inverse of StoreReversed, run once as the page opens: noFlags 2 selects button 0 and noFlags
// 0 selects button 2. As 2 - (2 - n) is n, opening and closing the page without a click keeps the
// settings.
void TakeReversed() {
    graphics.trees = 2 - Config.noTrees;
    graphics.flags = 2 - Config.noFlags;
    graphics.rubber = 2 - Config.noRubber;
    graphics.textures = 1 - Config.halfTexRes;
    graphics.skins = 1 - Config.localSkinsDds;
}

// A choice row for stored values that are not simply 0, 1, 2: each button carries the address of
// the setting and its own entry of values. The first button is firstWidth wide and the others
// share the rest, so a width of 0.9 with firstWidth 0.3 and four buttons leaves 0.2 for each of
// the other three. A setting that matches no entry leaves the whole row unselected.
void ValueButtons(Screen* screen, float y, int* setting, const int* values,
                  const char* const* texts, int count, float firstWidth) {
    const RowLayout& l = CurrentRowLayout();
    float width = l.valueRight - l.valueLeft;
    // A single button has no others to share the rest, and the test avoids dividing by zero.
    float rest = count > 1 ? (width - firstWidth) / float(count - 1) : 0;
    float left = l.valueLeft;
    for (int i = 0; i < count; ++i) {
        float right = i == 0 ? left + firstWidth : left + rest;
        bool selected = *setting == values[i];
        ButtonAdd(screen, left, y, right, y + l.rowHeight, setting, texts[i], values[i], 0,
                  ButtonText,
                  selected ? &InterfaceColours.textSelected : &InterfaceColours.textUnselected,
                  ChoiceSet);
        left = right;
    }
}

void AddAntialiasing(Screen* screen, float y) {
    AddRowLabel(UiTexts[TX_3h_fsaa_txt], y);
    // Nine entries are "none", stored as 0, and up to eight sample counts. Counts of 2 and 4 give
    // the values 0, 2, 4.
    int values[9] = {0};
    const char* texts[9] = {UiTexts[TX_3a_smalnone]};
    for (int i = 0; i < graphics.sampleCountCount; ++i) {
        values[i + 1] = graphics.sampleCounts[i];
        texts[i + 1] = graphics.sampleTexts[i];
    }
    const RowLayout& l = CurrentRowLayout();
    ValueButtons(screen, y, &Config.antialiasing, values, texts, graphics.sampleCountCount + 1,
                 (l.valueRight - l.valueLeft) / 3);
}

void AddFiltering(Screen* screen, float y) {
    AddRowLabel(UiTexts[TX_3h_mip_type], y);
    uint32_t most = RenderDev.caps.maxAnisotropy;
    // Turns the device's limit into a number of doubling steps from 1x: a limit of 4 gives three
    // (1x, 2x, 4x), 8 gives four and 16 gives five. The row has one button more, for none, stored
    // as 0.
    int levels = most <= 3 ? 2 : most <= 7 ? 3 : most <= 15 ? 4 : 5;
    int values[6] = {0};
    const char* texts[6] = {UiTexts[TX_3a_smalnone]};
    for (int i = 0; i < levels; ++i) {
        values[i + 1] = 1 << i;
        texts[i + 1] = graphics.filterTexts[i];
    }
    const RowLayout& l = CurrentRowLayout();
    ValueButtons(screen, y, &Config.mipFilter, values, texts, levels + 1,
                 (l.valueRight - l.valueLeft) / 3);
    AddHelpButton(screen, l.helpLeft, y, l.helpRight, y + l.rowHeight, UiTexts[TX_3h_mip_type],
                  "tex_filter");
}

// The depth class (0 15-bit, 1 16, 2 24, 3 32) of the depth buffer in use.
int DepthClassInUse() {
    switch (RenderDev.present.depthFormat) {
    case platform::gpu_format::kD15S1:
        return 0;
    case platform::gpu_format::kD16:
        return 1;
    case platform::gpu_format::kD32:
        return 3;
    // Every format not named above counts as the 24-bit class.
    default:
        return 2;
    }
}

// The index is the button's id from AddDepthRow, a depth class from 0 to 3. The choice is only
// stored here, and picking the class already in use brings no message.
void ZBufferChosen(Screen* screen, intptr_t, intptr_t index) {
    Config.zbdSelect = int(index);
    if (index != DepthClassInUse())
        OptionsMessage(screen, "You must restart TVN for the Z-buffer change to take effect");
}

void AddDepthRow(Screen* screen, float y) {
    static constexpr int kBits[4] = {15, 16, 24, 32};
    // The translated text serves as the format and has to take one int. Until the device is
    // created there is no depth buffer to report, so the label gets 0.
    std::snprintf(graphics.depthLabel, sizeof graphics.depthLabel, UiTexts[TX_3e_zbdopt_d],
                  RenderDev.state == DeviceState::Created ? kBits[DepthClassInUse()] : 0);
    AddRowLabel(graphics.depthLabel, y);
    const RowLayout& l = CurrentRowLayout();
    float quarter = (l.valueRight - l.valueLeft) / 4;
    // A negative zbdSelect means no class was chosen, and the one in use is shown as selected.
    int requested = Config.zbdSelect >= 0 ? Config.zbdSelect : DepthClassInUse();
    static constexpr const char* kTexts[4] = {"15", "16", "24", "32"};
    for (int i = 0; i < 4; ++i) {
        bool usable = RenderDev.classAvailable[i];
        // Availability comes before selection, so a requested class the adapter lacks still shows
        // as unavailable. Its button also gets no screen, like the plain labels on this page.
        const UiColour* colour = !usable          ? &InterfaceColours.textUnavailable
                                 : requested == i ? &InterfaceColours.textSelected
                                                  : &InterfaceColours.textUnselected;
        float left = l.valueLeft + quarter * float(i);
        ButtonAdd(usable ? screen : nullptr, left, y, left + quarter, y + l.rowHeight, i, kTexts[i],
                  0, 0, ButtonText, colour, ZBufferChosen);
    }
}

// The running y is advanced inside the call arguments, so the order of the calls is the layout: a
// row added or taken out moves all those below it.
void AddGraphicsRows(Screen* screen) {
    AddSliderRow(screen, UiTexts[TX_3a_usrldval], -0.75f, &Config.mainLod, 0.4f, 1, nullptr);
    AddSliderRow(screen, UiTexts[TX_3a_mirldval], -0.7f, &Config.mirrLod, 0.2f, 0.4f, nullptr);
    AddSliderRow(screen, UiTexts[TX_3a_dstldval], -0.65f, &Config.dustLod, 0.2f, 1, nullptr);
    float y = -0.65f + 0.075f;
    AddChoiceRow(screen, UiTexts[TX_3e_hazetext], y, &Config.hazeEffect, 2, kNoYes, HazeChanged,
                 nullptr, 0);
    AddChoiceRow(screen, UiTexts[TX_3g_draw_sky], y += 0.05f, &Config.skyRes, 3, kSky, SkyChanged,
                 nullptr, 0);
    AddChoiceRow(screen, UiTexts[TX_3a_shtypopt], y += 0.05f, &Config.shadowMode, 3, kShadows,
                 ShadowTypeChanged, nullptr, 0);
    static constexpr UiTextId kDraw[] = {TX_3a_smalloff, TX_3g_opt_main, TX_3g_plus_mir};
    AddChoiceRow(screen, UiTexts[TX_3g_treesopt], y += 0.05f, &graphics.trees, 3, kDraw,
                 StoreReversed, nullptr, 0);
    AddChoiceRow(screen, UiTexts[TX_3g_flagsopt], y += 0.05f, &graphics.flags, 3, kDraw,
                 StoreReversed, nullptr, 0);
    AddChoiceRow(screen, UiTexts[TX_3g_rubbropt], y += 0.05f, &graphics.rubber, 3, kDraw,
                 StoreReversed, nullptr, 0);
    // Without sample counts the row takes no space, and everything from the filtering row down
    // moves up by 0.075.
    if (graphics.sampleCountCount > 0) AddAntialiasing(screen, y += 0.075f);
    AddFiltering(screen, y += 0.075f);
    AddSliderRow(screen, UiTexts[TX_3h_mipbias0], y += 0.05f, &Config.mip[0], -1.5f, 0, nullptr);
    AddHelpButton(screen, CurrentRowLayout().helpLeft, y, CurrentRowLayout().helpRight,
                  y + CurrentRowLayout().rowHeight, UiTexts[TX_3h_mip_bias], "mip_bias");
    AddSliderRow(screen, UiTexts[TX_3h_mipbias1], y += 0.05f, &Config.mip[1], -3, 0, nullptr);
    AddSliderRow(screen, UiTexts[TX_3h_mipbias2], y += 0.05f, &Config.mip[2], -4.5f, 0, nullptr);
    AddSliderRow(screen, UiTexts[TX_3h_mipbias3], y += 0.05f, &Config.mip[3], -6, 0, nullptr);
    AddChoiceRow(screen, UiTexts[TX_3h_text_res], y += 0.075f, &graphics.textures, 2, kTextures,
                 TexturesChanged, nullptr, 0);
    // The total is taken again on each drawn frame, so a texture reload shows here. It is divided
    // by 1048576, so 52428800 bytes appear as 50, and the format has to take a double.
    std::snprintf(graphics.texMemory, sizeof graphics.texMemory, UiTexts[TX_3g_texmemmb],
                  double(TexMemoryTotal()) / 1048576.0);
    ButtonAdd(nullptr, CurrentRowLayout().helpLeft, y, 0.95f, y + 0.05f, 0, graphics.texMemory, 0,
              0, LabelLeft, CurrentPanelStyle(), nullptr);
    AddChoiceRow(screen, UiTexts[TX_3g_carskins], y += 0.05f, &graphics.skins, 2, kSkins,
                 TexturesChanged, "comp_full", 0);
    y += 0.1f;
    // Without hardware vertex shading the card says so, and the track can be
    // drawn simply.
    const bool hardwareShading =
        RenderDev.adapterCount == 0 || AdapterInUse().hardwareVertexProcessing;
    // The line at y is kept for the adapter's name, added last. With y at 0.5 and no hardware
    // shading, the note goes to 0.55, the depth row to 0.6 and the simple track row to 0.65.
    float depthY = y + 0.05f;
    if (!hardwareShading) {
        const RowLayout& l = CurrentRowLayout();
        ButtonAdd(nullptr, l.labelLeft, depthY, 0.95f, depthY + l.rowHeight, 0,
                  UiTexts[TX_3h_hvsnotav], 0, 0, LabelLeft, CurrentPanelStyle(), nullptr);
        depthY += 0.05f;
    }
    AddDepthRow(screen, depthY);
    if (!hardwareShading)
        AddChoiceRow(screen, UiTexts[TX_3a_smpltopt], depthY + 0.05f, &Config.simpleTrack, 3,
                     kSimpleTrack, SimpleTrackChanged, nullptr, 0);
    if (RenderDev.adapterCount > 0) {
        const RowLayout& l = CurrentRowLayout();
        const std::string& name = RenderDev.adapters[RenderDev.adapterInUse].identity.description;
        ButtonAddText(nullptr, l.labelLeft, y, l.valueRight, y + l.rowHeight, 0, name.c_str(), 0, 0,
                      LabelLeft, &InterfaceColours.titleGrey, nullptr);
    }
}

Screen* GraphicsOptionsFrame(Screen* screen) {
    if (!screen->alive) {
        // The mirrors must be stored before the save, and both must come before the record is
        // cleared, since zeroed mirrors would be stored as 2 and 1. The screen itself lies inside
        // the record.
        StoreReversed(screen, 0, 0);
        SaveOptionsConfiguration();
        graphics = GraphicsPageRecord{};
        return nullptr;
    }
    if (OptionsPageBegin(screen, UiTexts[TX_3a_tit_grfx], 6)) AddGraphicsRows(screen);
    return screen;
}

void FindSampleCounts() {
    // With no device the count stays 0 and the page has no antialiasing row. The answers hold for
    // the adapter, back buffer format and window mode at opening and are not asked again while the
    // page is open.
    if (RenderDev.state != DeviceState::Created || !RenderDev.gpu) return;
    for (uint32_t samples = 2; samples <= 16 && graphics.sampleCountCount < 8; ++samples) {
        if (!Gpu().CheckMultisample(RenderDev.adapterInUse, RenderDev.backBufferFormat,
                                    RenderDev.windowed, samples))
            continue;
        int i = graphics.sampleCountCount++;
        graphics.sampleCounts[i] = int(samples);
        std::snprintf(graphics.sampleTexts[i], sizeof graphics.sampleTexts[i], "%dx", int(samples));
    }
}

} // namespace

Screen* GraphicsOptionsScreen(Screen* parent, int) {
    // Clearing comes first because InitScreen fills the screen inside the record. TakeReversed has
    // to run before the first frame, or the rows would show the zeroed mirrors and closing would
    // store them.
    graphics = GraphicsPageRecord{};
    InitScreen(&graphics.screen, parent, GraphicsOptionsFrame, ScreenDefaultKey, ScreenDefaultMouse,
               nullptr, 1);
    for (int i = 0; i < 5; ++i)
        std::snprintf(graphics.filterTexts[i], sizeof graphics.filterTexts[i], "%dx", 1 << i);
    FindSampleCounts();
    TakeReversed();
    ShowScreen(&graphics.screen);
    return &graphics.screen;
}
