#include "screens/options_local.h"
#include "screens/screens.h"

#include "core/base/config.h"
#include "core/base/controls.h"
#include "core/base/frame_timing.h"
#include "core/base/game_state.h"
#include "core/base/input.h"
#include "core/base/player_profile.h"
#include "core/base/small_files.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "platform/files.h"
#include "platform/keys.h"
#include "presentation/race_camera.h"
#include "race/game_session.h"
#include "render/custom_view.h"
#include "render/device.h"
#include "render/game_textures.h"
#include "render/image_helpers.h"
#include "render/recording_fixture.h"
#include "render/texture.h"
#include "support/temp_dir.h"
#include "ui/buttons.h"
#include "ui/glyph_cache.h"
#include "world/track_world.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// The arrows run round the nine pages; over a replay they pass over the
// Driver (6) and Controls (7) pages both ways.
TEST(OptionsMenu, ArrowsStepRoundThePagesAndPassOverDriverAndControlsInAReplay) {
    struct Case {
        int page;
        bool next, replay;
        int result;
    } cases[] = {
        {5, true, false, 6}, {9, true, false, 1},   {1, false, false, 9}, {8, false, false, 7},
        {5, true, true, 8},  {8, false, true, 5},   {9, true, true, 1},   {1, false, true, 9},
        {0, true, false, 0}, {10, false, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OptionsStep(c.page, c.next, c.replay), c.result)
            << c.page << (c.next ? " next" : " previous") << (c.replay ? " replay" : "");
}

// More frames a second lowers the frame time, fewer raises it: to the nearest
// table entry in that direction above the 1 ms steps, never past 10..100. A
// time between two entries moves to its neighbour on the asked side.
TEST(OptionsMenu, FrameRateStepsToTheNearestEntryInTheAskedDirection) {
    struct Case {
        int ms;
        bool more;
        int result;
    } cases[] = {
        {20, false, 22}, {19, false, 20},   {22, true, 20},  {11, true, 10},
        {10, true, 10},  {100, false, 100}, {100, true, 83}, {45, true, 40},
        {45, false, 50}, {21, true, 20},    {24, false, 25}, {24, true, 22},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StepFrameTime(c.ms, c.more), c.result) << c.ms << (c.more ? " more" : " fewer");
    EXPECT_EQ(1000 / StepFrameTime(20, false), 45);
}

TEST(OptionsMenu, PlacementValuesAreRoundedToHundredthsOrRefusedOutsideTheirRange) {
    struct Case {
        float entered, low, high;
        bool taken;
        float stored;
    } cases[] = {
        {0.123f, -0.5f, 0.5f, true, 0.12f}, {-0.126f, -0.5f, 0.5f, true, -0.13f},
        {0.6f, -0.5f, 0.5f, false, 7},      {0.3f, 0.5f, 1.0f, false, 7},
        {1.0f, 0.5f, 1.0f, true, 1.0f},     {0.5f, 0.5f, 1.0f, true, 0.5f},
    };
    for (const Case& c : cases) {
        float stored = 7;
        EXPECT_EQ(RoundPlacementValue(c.entered, c.low, c.high, &stored), c.taken) << c.entered;
        EXPECT_NEAR(stored, c.stored, 1e-6f) << c.entered;
    }
}

// A computer driver's plate keeps the first 8 characters of what was typed;
// a shorter one leaves no rest of the old plate behind.
TEST(OptionsMenu, AnAIPlateKeepsItsFirstEightCharacters) {
    AINameEntry rows[AINameCount];
    DefaultAINames();
    std::memcpy(rows, AINames, sizeof rows);
    StoreAIPlate(rows[0], "ABCDEFGHI");
    std::vector<uint8_t> file;
    WriteAINames(rows, file);
    ASSERT_GE(file.size(), 44u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[36]), 8), "ABCDEFGH");
    StoreAIPlate(rows[0], "XY");
    EXPECT_EQ(std::string(rows[0].plate, 8), std::string("XY\0\0\0\0\0\0", 8));
}

TEST(OptionsMenu, OnlyTheMouseSpaceDigitsLettersAndArrowAndPageKeysCanBeAssigned) {
    for (int code : {0, 5, int(' '), int('0'), int('9'), int('A'), int('Z'), 256, 261})
        EXPECT_EQ(IsAssignableKey(code), 1) << code;
    for (int code : {6, 13, 27, int('a'), int('/'), 0xBC, 262, -1})
        EXPECT_EQ(IsAssignableKey(code), 0) << code;
}

TEST(OptionsMenu, MouseAxisFactorsStepByATenthOrByOneWithinOneToTwenty) {
    struct Case {
        float x, y;
        int flags, step;
        float resultX, resultY;
    } cases[] = {
        {1.0f, 1.0f, 0, 1, 1.1f, 1.0f},   {1.0f, 1.0f, 2, 1, 2.0f, 1.0f},
        {1.0f, 1.0f, 0, 0, 1.0f, 1.0f},   {20.0f, 5.0f, 2, 1, 20.0f, 5.0f},
        {19.5f, 5.0f, 2, 1, 20.0f, 5.0f}, {3.0f, 5.0f, 0, 2, 3.0f, 4.9f},
        {3.0f, 1.5f, 2, 2, 3.0f, 1.0f},   {3.0f, 5.0f, 0, 3, 3.0f, 5.1f},
    };
    for (const Case& c : cases) {
        Controls.mouseXScale = c.x;
        Controls.mouseYScale = c.y;
        MouseAxisFactorStep(c.flags, c.step);
        EXPECT_NEAR(Controls.mouseXScale, c.resultX, 1e-5f) << c.step << " flags " << c.flags;
        EXPECT_NEAR(Controls.mouseYScale, c.resultY, 1e-5f) << c.step << " flags " << c.flags;
    }
    Controls = ControllerConfig{};
}

namespace {

// This frame's button showing text, or null.
const ButtonRecord* ButtonShowing(const char* text) {
    for (int i = 0; i < Buttons.count; ++i) {
        const ButtonRecord& r = Buttons.records[i];
        const bool plainText = r.type == ButtonText || r.type == LabelLeft ||
                               r.type == LabelRight || r.type == LabelPlain;
        if (plainText && r.text.p && std::strcmp(r.text.Text(), text) == 0) return &r;
    }
    return nullptr;
}

void ClickRecord(const ButtonRecord* r) {
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->context, nullptr);
    r->callback(r->context, 0, r->value.i);
}

} // namespace

namespace {

// Picks the choice of the row labelled `label` that `match` takes (a
// button record of that row), then runs the row's change callback.
template <class Match> void PickRowChoice(const char* label, Match match) {
    const ButtonRecord* row = ButtonShowing(label);
    ASSERT_NE(row, nullptr) << label;
    for (int i = 0; i < Buttons.count; ++i) {
        const ButtonRecord& r = Buttons.records[i];
        if (!r.context || r.top != row->top || !match(r)) continue;
        r.callback(r.context, r.param.i, r.value.i);
        auto changed = reinterpret_cast<ButtonCallback>(const_cast<void*>(r.param2.p));
        ASSERT_NE(changed, nullptr);
        changed(r.context, 0, 0);
        return;
    }
    FAIL() << label << " has no such choice";
}

// The Controls page over a fake controller: a button table the test presses
// and four axis records, with what the page asked of the controllers counted.
class ControlsPage : public ::testing::Test {
protected:
    static inline uint8_t buttons[AssignableButtonCount];
    static inline int held = 0, centred = -1;

    void SetUp() override {
        ResetUiTexts();
        std::memset(buttons, 0, sizeof buttons);
        held = 0;
        centred = -1;
        Controls = ControllerConfig{};
        Config.controlType = 1;
        ControllerPanel = ControllerPanelHooks{};
        ControllerPanel.buttons = buttons;
        ControllerPanel.axisCount = [] { return 4; };
        ControllerPanel.axis = [](int index, int* kind, int* value) {
            *kind = index;
            *value = 0;
        };
        ControllerPanel.centreAxis = [](int index) { centred = index; };
        ControllerPanel.holdFunctionKeyButtons = [] { ++held; };
        page = ControlsOptionsCreate(nullptr, 0);
        Frame();
    }
    void TearDown() override {
        if (page->alive) CloseScreen(page);
        Frame(); // the page frees itself
        ControllerPanel = ControllerPanelHooks{};
        Controls = ControllerConfig{};
        Config.controlType = 0;
        ButtonsResetInput();
    }

    void Frame() {
        ButtonsResetInput();
        page->frame(page);
    }
    // The live button at (left, value) of this frame, or null.
    const ButtonRecord* Live(float left, int value) const {
        for (int i = 0; i < Buttons.count; ++i) {
            const ButtonRecord& r = Buttons.records[i];
            if (r.context && r.callback && r.left == left && r.value.Int() == value) return &r;
        }
        return nullptr;
    }
    bool Shows(const char* text) const {
        for (int i = 0; i < Buttons.count; ++i) {
            const ButtonRecord& r = Buttons.records[i];
            const bool plainText = r.type == ButtonText || r.type == LabelLeft ||
                                   r.type == LabelRight || r.type == LabelPlain;
            if (plainText && r.text.p && std::strcmp(r.text.Text(), text) == 0) return true;
        }
        return false;
    }
    // A click on the live button at (left, value).
    void Click(float left, int value, int flags = 0) {
        const ButtonRecord* r = Live(left, value);
        ASSERT_NE(r, nullptr) << left << " " << value;
        r->callback(r->context, flags, r->value.i);
    }

    TempDir dir;
    Screen* page = nullptr;
};

constexpr float kButtonColumn = -0.1f, kAxisFunctionColumn = -0.45f, kAxisKindColumn = 0.6f;
constexpr int kAxesTab = 4;

} // namespace

// A button assignment takes the first controller button that changes, takes
// it from the function that had it, and holds the function-key buttons so the
// new button sends nothing at once; the pedals show "-" while they are axes.
TEST_F(ControlsPage, AButtonAssignmentTakesTheFirstButtonThatChanges) {
    Controls.functions[FnShiftDown].button = 5;
    Controls.functions[FnShiftUp].button = -1;
    Frame();
    EXPECT_TRUE(Shows("button 5"));
    EXPECT_TRUE(Shows("[none]"));
    EXPECT_EQ(Live(kButtonColumn, FnAccelerate), nullptr) << "combined pedals: no button";
    EXPECT_EQ(Live(kButtonColumn, FnBrake), nullptr);

    buttons[9] = 0x80; // held before the assignment begins: not a change
    Click(kButtonColumn, FnShiftUp);
    Frame();
    EXPECT_TRUE(Shows("Press button for : Shift Up (ESC - cancel / DEL - none)"));
    EXPECT_EQ(Controls.functions[FnShiftUp].button, -1);
    buttons[5] = 0x80;
    Frame();
    EXPECT_EQ(Controls.functions[FnShiftUp].button, 5);
    EXPECT_EQ(Controls.functions[FnShiftDown].button, -1);
    EXPECT_EQ(held, 1);
    Frame();
    EXPECT_FALSE(Shows("Press button for : Shift Up (ESC - cancel / DEL - none)"));

    // Del clears the function's button; Esc only ends the assignment.
    Click(kButtonColumn, FnShiftUp);
    page->key(page, KeyCodeDelete);
    EXPECT_EQ(Controls.functions[FnShiftUp].button, -1);
    Controls.functions[FnRightView].button = 3;
    Click(kButtonColumn, FnRightView);
    page->key(page, 27);
    EXPECT_TRUE(page->alive);
    EXPECT_EQ(Controls.functions[FnRightView].button, 3);
}

// A key pressed and released between two frames of the page is assigned all
// the same; a key pressed before the assignment began is not its own; a
// reserved key ends the assignment with its text and assigns nothing.
TEST_F(ControlsPage, AKeyTappedBetweenTwoFramesIsAssigned) {
    constexpr float kKeyColumn = -0.65f;
    QueueKeyPress('Y');
    Click(kKeyColumn, FnShiftUp);
    QueueKeyPress(int(PressedDown)); // down and up again before the frame
    Frame();
    EXPECT_EQ(Controls.functions[FnShiftUp].key, int(PressedDown));
    EXPECT_FALSE(Shows("Press key for : Shift Up (ESC - cancel / DEL - none)"));

    Click(kKeyColumn, FnShiftDown);
    QueueKeyPress('T');
    QueueKeyPress('Z');
    Frame();
    EXPECT_EQ(Controls.functions[FnShiftDown].key, -1) << "T is the talk key";
    EXPECT_EQ(TakeKeyPress(), 'Z') << "what follows waits for the next reader";
}

// Keys here may be meant for an assignment: Q and X leave the page open,
// Enter and Esc close it when nothing waits.
TEST_F(ControlsPage, QAndXDoNotCloseThePageEscDoes) {
    for (int key : {int('Q'), int('X'), int('N'), int('V')}) {
        page->key(page, key);
        EXPECT_TRUE(page->alive) << key;
    }
    page->key(page, 27);
    EXPECT_FALSE(page->alive);
}

// On the axes tab an axis function is chosen first; then the axes become live
// and a click on one assigns it, taking it from the function that had it.
TEST_F(ControlsPage, AnAxisIsAssignedByChoosingTheFunctionThenTheAxis) {
    Click(-0.65f + 4.0f * (0.82f / 5.0f), kAxesTab); // the fifth of five tabs
    Frame();
    Controls.axes[AxLookHeading].axis = 2;
    EXPECT_EQ(Live(kAxisKindColumn, 2), nullptr) << "no function chosen yet";
    Click(kAxisFunctionColumn, AxSteer);
    Frame();
    EXPECT_EQ(Live(kAxisFunctionColumn, AxSteer), nullptr) << "functions wait meanwhile";
    Click(kAxisKindColumn, 2);
    EXPECT_EQ(Controls.axes[AxSteer].axis, 2);
    EXPECT_EQ(Controls.axes[AxLookHeading].axis, AxisNone);
    Frame();
    EXPECT_EQ(Live(kAxisKindColumn, 2), nullptr) << "the assignment is over";

    // The mouse axes, and "C" centring an axis's range.
    Click(kAxisFunctionColumn, AxLookPitch);
    Frame();
    Click(0.5f, AxisMouseY);
    EXPECT_EQ(Controls.axes[AxLookPitch].axis, AxisMouseY);
    Frame();
    Click(0.75f, 3);
    EXPECT_EQ(centred, 3);
}

// Another control type or force-feedback choice opens the controllers again
// at the end of the frame.
TEST_F(ControlsPage, ControlTypeAndForceFeedbackChoicesReopenTheControllers) {
    Timing.controllerReset = false;
    Click(-0.25f, 0); // "mouse / keyboard"
    EXPECT_EQ(Config.controlType, 0);
    EXPECT_TRUE(Timing.controllerReset);
    Click(-0.25f, 1); // "wheel / joystick"
    Frame();
    ControllerPanel.forceDevices = [] { return 3; };
    Click(-0.65f + 4.0f * (0.82f / 5.0f), kAxesTab);
    Frame();
    Timing.controllerReset = false;
    // With several force-feedback devices one of them is chosen.
    EXPECT_NE(ButtonShowing("FF device :"), nullptr);
    ClickRecord(ButtonShowing("2"));
    EXPECT_EQ(Controls.ffDeviceIndex, 1);
    EXPECT_TRUE(Timing.controllerReset);
    Timing.controllerReset = false;
    Frame();
    const ButtonRecord* no = nullptr;
    for (int i = 0; i < Buttons.count; ++i) {
        const ButtonRecord& r = Buttons.records[i];
        if (r.value.Ptr<int>() == &Controls.forceFeedback && r.param.Int() == 0) no = &r;
    }
    ASSERT_NE(no, nullptr);
    // A choice button's click: the choice, then the row's change callback.
    no->callback(no->context, no->param.i, no->value.i);
    ASSERT_NE(no->param2.p, nullptr);
    reinterpret_cast<ButtonCallback>(const_cast<void*>(no->param2.p))(no->context, 0, 0);
    EXPECT_EQ(Controls.forceFeedback, 0);
    EXPECT_TRUE(Timing.controllerReset);
    Timing.controllerReset = false;
}

// Several refresh rates of one size and depth make one row: the first mode's
// text with its rate, then a number button per rate, each choosing its own
// mode; with Ctrl held the texts name the pixel formats.
TEST(ScreenPage, RefreshRatesOfOneSizeShareARowWithAButtonEach) {
    ResetUiTexts();
    const int adapters = RenderDev.adapterCount;
    const bool windowed = RenderDev.windowed;
    RenderDev.adapterCount = 1;
    RenderDev.windowed = true;
    Config.smowModes = 3;
    auto mode = [](uint32_t w, uint32_t h, uint8_t hz) {
        DisplayMode m;
        m.width = w, m.height = h, m.refresh = hz, m.format = 22;
        return m;
    };
    RenderDev.adapters[RenderDev.adapterInUse].modes = {mode(800, 600, 60), mode(800, 600, 75),
                                                        mode(1024, 768, 60)};
    LoopRequests.fullScreenMode = -1;
    Screen* page = ScreenOptionsScreen(nullptr, 0);
    auto frame = [page] {
        ButtonsResetInput();
        page->frame(page);
    };
    auto find = [](const char* text) -> const ButtonRecord* {
        for (int i = 0; i < Buttons.count; ++i) {
            const ButtonRecord& r = Buttons.records[i];
            if (r.type == ButtonText && r.text.p && std::strcmp(r.text.Text(), text) == 0)
                return &r;
        }
        return nullptr;
    };
    frame();
    EXPECT_NE(find("800 x 600 (32 bit 60 Hz)"), nullptr);
    EXPECT_NE(find("1024 x 768 (32 bit 60 Hz)"), nullptr);
    EXPECT_EQ(find("800 x 600 (32 bit 75 Hz)"), nullptr) << "one row per size and depth";
    const ButtonRecord* rate = find("75");
    ASSERT_NE(rate, nullptr);
    EXPECT_GE(rate->left, -0.35f);
    rate->callback(rate->context, 0, rate->value.i);
    EXPECT_EQ(LoopRequests.fullScreenMode, 1);

    Input.ctrlHeld = true;
    frame();
    EXPECT_NE(find("800 x 600 (32 bit - X888)"), nullptr);
    Input.ctrlHeld = false;

    CloseScreen(page);
    frame();
    LoopRequests.fullScreenMode = -1;
    RenderDev.adapters[RenderDev.adapterInUse].modes.clear();
    RenderDev.adapterCount = adapters;
    RenderDev.windowed = windowed;
    ButtonsResetInput();
}

// A language written with a script font shows the font's face and weight
// beside the languages; the weight steps by 100 within 100..900, and the face
// button switches the column to the script's faces when there are any.
TEST(GamePage, AScriptLanguageOffersItsFontFaceAndWeight) {
    TempDir dir;
    dir.Write("data\\language\\Nihongo.txt", "");
    ResetUiTexts();
    const int translation = TranslationCodePage;
    TranslationCodePage = Scripts[0].codePage;
    BoundedCopy(Config.fontNames[0], "Some Face", sizeof Config.fontNames[0]);
    Config.fontWeights[0] = 900;
    Screen* page = GameOptionsScreen(nullptr);
    auto frame = [page] {
        ButtonsResetInput();
        page->frame(page);
    };
    frame();
    EXPECT_NE(ButtonShowing("Font :"), nullptr);
    EXPECT_NE(ButtonShowing("Font weight :"), nullptr);
    EXPECT_NE(ButtonShowing("900"), nullptr);
    ClickRecord(ButtonShowing("\x9B"));
    EXPECT_EQ(Config.fontWeights[0], 900);
    ClickRecord(ButtonShowing("\x8B"));
    EXPECT_EQ(Config.fontWeights[0], 800);
    Config.fontWeights[0] = 100;
    frame();
    ClickRecord(ButtonShowing("\x8B"));
    EXPECT_EQ(Config.fontWeights[0], 100);

    frame();
    ClickRecord(ButtonShowing(Config.fontNames[0]));
    frame();
    if (FontFaces.faces.empty()) {
        EXPECT_NE(ButtonShowing("Font :"), nullptr) << "no faces: the languages stay";
    } else {
        EXPECT_NE(ButtonShowing("Language :"), nullptr);
        const std::string face = FontFaces.faces.back().name;
        ClickRecord(ButtonShowing(face.c_str()));
        EXPECT_EQ(std::string(Config.fontNames[0]), face);
    }

    CloseScreen(page);
    frame();
    EXPECT_TRUE(FontFaces.faces.empty()) << "the page frees the face list";
    FreeScriptFonts();
    TranslationCodePage = translation;
    Config.fontNames[0][0] = 0;
    Config.fontWeights[0] = 600;
    ButtonsResetInput();
}

// The custom view of a car model: without one only "[No car selected]";
// with one its choices write the car's set and mark it changed, and moving
// "Draw :" away from the body hides the mirror rows but keeps the rows below
// in place. "Default position" of the in-car view is selected exactly while
// its three offsets are 0.
TEST(ViewPage, TheCarModelsViewRowsEditItsSet) {
    TempDir dir;
    ResetUiTexts();
    Config.selectedCar[0] = 0;
    CarCustomView = CustomView{};
    Config.driverPosView = 1;
    Screen* page = ViewOptionsScreen(nullptr);
    auto frame = [page] {
        ButtonsResetInput();
        page->frame(page);
    };
    // A slider's label is its format, drawn with the value.
    auto sliderShown = [](UiTextId format) {
        for (int i = 0; i < Buttons.count; ++i)
            if (Buttons.records[i].text.p == UiTexts[format]) return true;
        return false;
    };
    auto rowY = [](const char* text) {
        const ButtonRecord* r = ButtonShowing(text);
        return r ? r->top : -9.0f;
    };
    frame();
    EXPECT_NE(ButtonShowing("[No car selected]"), nullptr);
    EXPECT_EQ(ButtonShowing("Clocks mode :"), nullptr);

    BoundedCopy(CarCustomView.carCode, "KPN", sizeof CarCustomView.carCode);
    CarCustomView.drawMode = 2;
    frame();
    EXPECT_EQ(ButtonShowing("[No car selected]"), nullptr);
    EXPECT_TRUE(sliderShown(TX_3g_mirror_x));
    const float clocks = rowY("Clocks mode :");
    const ButtonRecord* wheels = nullptr;
    for (int i = 0; i < Buttons.count; ++i) {
        const ButtonRecord& r = Buttons.records[i];
        if (r.text.i == TX_3b_cvswheel && r.param.Int() == 1) wheels = &r;
    }
    ASSERT_NE(wheels, nullptr);
    wheels->callback(wheels->context, wheels->param.i, wheels->value.i);
    reinterpret_cast<ButtonCallback>(const_cast<void*>(wheels->param2.p))(wheels->context, 0, 0);
    EXPECT_EQ(CarCustomView.drawMode, 1);
    EXPECT_TRUE(CarCustomView.changed);
    frame();
    EXPECT_FALSE(sliderShown(TX_3g_mirror_x));
    EXPECT_FLOAT_EQ(rowY("Clocks mode :"), clocks);

    Config.driverPosView = 0;
    for (float x : {0.0f, 0.01f}) {
        CarCustomView.driverOffset[0] = x;
        frame();
        const ButtonRecord* reset = ButtonShowing("Default position");
        ASSERT_NE(reset, nullptr);
        EXPECT_EQ(reset->colour == &InterfaceColours.textSelected, x == 0) << x;
    }

    CloseScreen(page);
    frame();
    CarCustomView = CustomView{};
    Config.driverPosView = 0;
    ButtonsResetInput();
}

namespace {

// The Graphics page over the recording device.
class GraphicsPage : public RecordingFixture {
protected:
    void SetUp() override {
        ResetUiTexts();
        TexLoad = TextureLoadSettings{};
        TexLoad.compression = false;
        Config.halfTexRes = 0;
        RecordingFixture::SetUp();
    }
    void TearDown() override {
        if (page && page->alive) CloseScreen(page);
        if (page) Frame();
        RecordingFixture::TearDown();
        TexLoad = TextureLoadSettings{};
        Config.halfTexRes = 0;
        Config.simpleTrack = 0;
        ButtonsResetInput();
    }
    void Open() {
        page = GraphicsOptionsScreen(nullptr, 0);
        Frame();
    }
    void Frame() {
        ButtonsResetInput();
        page->frame(page);
    }
    // The choice of the label's row showing text: the choice, then the row's
    // change callback.
    void Choose(const char* label, const char* text) {
        PickRowChoice(label, [text](const ButtonRecord& r) {
            return r.type == TextEntryButton && std::strcmp(UiTexts[int(r.text.i)], text) == 0;
        });
    }

    TempDir dir;
    Screen* page = nullptr;
};

} // namespace

// Low resolution textures load the loaded pictures again at once, at half
// their size, in the records the materials hold.
TEST_F(GraphicsPage, LowResolutionTexturesLoadThePicturesAgainAtOnce) {
    dir.Write("data\\pic\\Big.raw", RawColour(64, 9, 9, 9));
    Texture* big = TexGet("Big", 1);
    ASSERT_EQ(big->width, 64u);
    Open();
    Choose("Textures (excluding skins) :", "low res");
    EXPECT_EQ(Config.halfTexRes, 1);
    EXPECT_EQ(TexFind("Big"), big);
    EXPECT_EQ(big->width, 32u);
}

// Only a card without hardware vertex shading says so and offers the simple
// track, whose choice sends a loaded world with meshes through the mesh stage
// again.
TEST_F(GraphicsPage, OnlyACardWithoutVertexShadingOffersTheSimpleTrack) {
    Open();
    EXPECT_EQ(ButtonShowing("Simple track (no car shadow) :"), nullptr);
    EXPECT_EQ(ButtonShowing("Your 3d card can't use Hardware Vertex Shading"), nullptr);
    AdapterInUse().hardwareVertexProcessing = 0;
    Frame();
    EXPECT_NE(ButtonShowing("Your 3d card can't use Hardware Vertex Shading"), nullptr);
    TrackWorld* w = NewWorld();
    w->buildMeshes = 1;
    CurrentWorld = w;
    Choose("Simple track (no car shadow) :", "scenery");
    EXPECT_EQ(Config.simpleTrack, 1);
    EXPECT_EQ(w->stage, 16);
    CurrentWorld = nullptr;
    DeleteWorld(w);
}

// "Centre view" and "Eye position" are offered while a car is viewed. "Eye
// position" puts the custom eye at the driver's eye, on the other side for a
// car whose seat is mirrored, and is selected exactly while it is there. A
// new mirror or clocks mode asks for their textures to be cleared, and a
// display change's larger request stays.
// Over a running game the page sets the view the race shows: the follow
// view's camera rows, the clocks of the heli and external views, the eye of
// the driver's view.
TEST(ViewPage, OverARaceThePageSetsTheViewOnScreen) {
    TempDir dir;
    ResetUiTexts();
    Config.selectedCar[0] = 0;
    CarCustomView = CustomView{};
    BoundedCopy(CarCustomView.carCode, "KPN", sizeof CarCustomView.carCode);
    Config.driverPosView = 1;
    GameSession game;
    CurrentGame = &game;
    Screen* page = ViewOptionsScreen(nullptr);
    struct Case {
        int view;
        const char* header;
        const char* shown;
        const char* hidden;
    } cases[] = {
        {0, "Settings for follow view :", "Fixed to forward axis :", "Clocks mode :"},
        {1, "Settings for heli view :", "Clocks mode :", "Fixed to forward axis :"},
        {2, "Settings for external view :", "Clocks mode :", "Draw :"},
        {3, "Settings for in car view : (KPN)", "Default position", "Fixed to forward axis :"},
        {4, "Settings for custom view : (KPN)", "Draw :", "Fixed to forward axis :"},
    };
    for (const Case& c : cases) {
        RaceView.viewMode = c.view;
        ButtonsResetInput();
        page->frame(page);
        EXPECT_NE(ButtonShowing(c.header), nullptr) << c.view;
        EXPECT_NE(ButtonShowing(c.shown), nullptr) << c.view;
        EXPECT_EQ(ButtonShowing(c.hidden), nullptr) << c.view;
    }
    CurrentGame = nullptr;
    RaceView = RaceViewFlags{};
}

TEST(ViewPage, EyePositionTakesTheViewedDriversEyeAndANewMirrorModeClearsTheMirror) {
    TempDir dir;
    ResetUiTexts();
    Config.selectedCar[0] = 0;
    CarCustomView = CustomView{};
    BoundedCopy(CarCustomView.carCode, "KPN", sizeof CarCustomView.carCode);
    Config.driverPosView = 1;
    Screen* page = ViewOptionsScreen(nullptr);
    auto frame = [page] {
        ButtonsResetInput();
        page->frame(page);
    };
    frame();
    EXPECT_EQ(ButtonShowing("Eye position"), nullptr) << "no car is viewed";
    EXPECT_EQ(ButtonShowing("Centre view"), nullptr);

    CarViewState car;
    car.defaultEye = {0.02f, 0.1f, 0.6f};
    car.seatOffset = {0.35f, -0.2f, 0.1f};
    GameMode = GameLive;
    RaceCamera.viewedCar = &car;
    struct Case {
        bool mirrored;
        float eyeX;
    } cases[] = {{false, 0.37f}, {true, -0.33f}};
    for (const Case& c : cases) {
        car.mirroredSeat = c.mirrored;
        CustomView& v = CarCustomView;
        v.customOffset[0] = 1;
        v.customOffset[1] = v.customOffset[2] = 0.5f;
        v.customPitch = v.customRotation = 10;
        v.changed = false;
        frame();
        const ButtonRecord* eye = ButtonShowing("Eye position");
        ASSERT_NE(eye, nullptr);
        EXPECT_NE(eye->colour, &InterfaceColours.textSelected);
        ClickRecord(eye);
        EXPECT_NEAR(v.customOffset[0], c.eyeX, 1e-6f) << c.mirrored;
        EXPECT_EQ(v.customOffset[1], 0);
        EXPECT_EQ(v.customOffset[2], 0);
        EXPECT_EQ(v.customPitch, 0);
        EXPECT_EQ(v.customRotation, 0);
        EXPECT_TRUE(v.changed);
        frame();
        eye = ButtonShowing("Eye position");
        ASSERT_NE(eye, nullptr);
        EXPECT_EQ(eye->colour, &InterfaceColours.textSelected) << c.mirrored;
    }

    // The custom view's "Mirror mode :" and the in-car view's "Clocks mode :":
    // the choice in the label's row, then the row's change callback.
    auto choose = [](const char* label, int value) {
        PickRowChoice(label, [value](const ButtonRecord& r) { return r.param.Int() == value; });
    };
    struct ModeCase {
        int view;
        const char* label;
        int value, before, after;
    } modes[] = {
        {1, "Mirror mode :", 3, 0, 1},
        {1, "Mirror mode :", 1, 2, 2},
        {0, "Clocks mode :", 3, 0, 1},
    };
    for (const ModeCase& m : modes) {
        Config.driverPosView = m.view;
        frame();
        TextureRefreshRequest = m.before;
        choose(m.label, m.value);
        EXPECT_EQ(TextureRefreshRequest, m.after) << m.label << " from " << m.before;
    }
    EXPECT_EQ(CarCustomView.mirrorMode, 1);
    EXPECT_EQ(Config.clocksInternal, 3);

    TextureRefreshRequest = 0;
    Config.clocksInternal = 1;
    RaceCamera.viewedCar = nullptr;
    GameMode = GameNone;
    CloseScreen(page);
    frame();
    CarCustomView = CustomView{};
    Config.driverPosView = 0;
    ButtonsResetInput();
}

// The driver figure steps round the list to the next selectable one (flag
// bit 0), or to the very next with Ctrl and Shift held; a list without a
// selectable figure leaves it where it is.
TEST(DriverPage, TheDriverFigureStepsRoundToTheNextSelectableOne) {
    const int32_t flags[5] = {1, 0, 0, 1, 4};
    const int32_t none[3] = {0, 4, 0};
    struct Case {
        int index;
        bool up, any;
        const int32_t* flags;
        int count, result;
    } cases[] = {
        {0, true, false, flags, 5, 3},  {3, true, false, flags, 5, 0},
        {0, false, false, flags, 5, 3}, {3, false, false, flags, 5, 0},
        {0, true, true, flags, 5, 1},   {0, false, true, flags, 5, 4},
        {1, true, false, none, 3, 1},   {7, true, false, flags, 0, 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StepDriverBody(c.index, c.up, c.any, c.flags, c.count), c.result)
            << c.index << (c.up ? " up" : " down") << (c.any ? " any" : "");
}

// While gears are changed by hand the car's gearbox is named with its clutch
// flag: the paddle shift gearbox shows "[yes]" that nothing changes, an
// H-pattern gearbox on a shifter its own flag.
TEST(DriverPage, TheSelectedCarsGearboxShowsItsAutoClutch) {
    TempDir dir;
    ResetUiTexts();
    PlayerProfile = PlayerProfileData{};
    Config.controlType = 1;
    PlayerProfile.gearShiftMode = GearShiftShifter;
    Screen* page = DriverOptionsCreate(nullptr, 0);
    auto frame = [page] {
        ButtonsResetInput();
        page->frame(page);
    };
    auto clutchTarget = [] {
        for (int i = 0; i < Buttons.count; ++i) {
            const ButtonRecord& r = Buttons.records[i];
            if (r.context && r.value.p == &PlayerProfile.autoClutchHShifter) return 1;
            if (r.context && r.value.p == &PlayerProfile.autoClutchHSequential) return 2;
            if (r.context && r.value.p == &PlayerProfile.autoClutchSequential) return 3;
        }
        return 0;
    };
    struct Case {
        const char* car;
        const char* label;
        int target;
    } cases[] = {
        {"Halbrook Single-Seater", "Settings for paddle shift gearbox :", 0},
        {"Karvel Pica", "Settings for H-pattern gearbox :", 1},
        {"Pellam Ember Cup", "Settings for sequential gearbox with ignition cut :", 3},
    };
    for (const Case& c : cases) {
        BoundedCopy(Config.selectedCar, c.car, sizeof Config.selectedCar);
        frame();
        EXPECT_NE(ButtonShowing(c.label), nullptr) << c.car;
        EXPECT_EQ(clutchTarget(), c.target) << c.car;
    }
    PlayerProfile.gearShiftMode = GearShiftAuto;
    frame();
    EXPECT_EQ(ButtonShowing("Settings for sequential gearbox with ignition cut :"), nullptr);

    CloseScreen(page);
    frame();
    Config.selectedCar[0] = 0;
    Config.controlType = 0;
    PlayerProfile = PlayerProfileData{};
    ButtonsResetInput();
}

// At the first start the driver, still unnamed, types his name: it becomes
// his profile without a word about a name unusable for a file. The page
// lists the interface languages of the data folder by their own names.
TEST(DriverPage, TheFirstStartNamesTheDriverQuietlyAndListsTheLanguages) {
    TempDir dir;
    dir.Write("data\\language\\Deutsch.txt", "tx_codepage 1252\ntx_langname Deutsch\n");
    dir.Write("data\\language\\English.txt", "tx_codepage 1252\n");
    dir.Write("data\\misc\\keep", "");
    ResetUiTexts();
    PlayerProfile = PlayerProfileData{};
    Player.name[0] = 0;
    static std::vector<std::string> said;
    said.clear();
    const UiHooks hooks = Ui;
    Ui.message = [](const char* text, int) { said.push_back(text); };
    Ui.messageError = [](const char* text) { said.push_back(text); };
    Screen* page = DriverOptionsCreate(nullptr, 1);
    auto frame = [page] {
        ButtonsResetInput();
        page->frame(page);
    };
    frame();
    EXPECT_NE(ButtonShowing("Deutsch"), nullptr);
    EXPECT_NE(ButtonShowing("English"), nullptr);
    const ButtonRecord* name = nullptr;
    for (int i = 0; i < Buttons.count; ++i)
        if (Buttons.records[i].text.p == Player.name) name = &Buttons.records[i];
    ClickRecord(name);
    ASSERT_NE(page->child, nullptr);
    for (int key : std::initializer_list<int>{'A', 'n', 'n', 13})
        Input.screen->key(Input.screen, key);
    EXPECT_STREQ(Player.name, "Ann");
    EXPECT_TRUE(platform::FileExists("data\\misc\\Ann.ply"));
    EXPECT_TRUE(said.empty()) << said.front();
    Ui = hooks;
    CloseScreen(page);
    frame();
    Player.name[0] = 0;
    PlayerProfile = PlayerProfileData{};
    ButtonsResetInput();
}
