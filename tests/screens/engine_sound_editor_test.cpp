// The engine sound panel driven through its buttons as a click would.
#include "screens/sound_editors.h"

#include "core/base/game_state.h"
#include "core/base/player_profile.h"
#include "platform/files.h"
#include "race/game_session.h"
#include "support/temp_dir.h"
#include "ui/ui_fixture.h"
#include "vehicle/car.h"
#include "vehicle/engine.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Draws the panel without a mouse: Frame records its buttons, Find looks one up, and the test
// writes the value and runs the callback itself. Find returns pointers into Buttons.records, so
// look a button up again after another Frame.
class EngineSoundPanel : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        PlayerProfile = PlayerProfileData{};
        ConstructEngineModel(car.engine);
        car.engine.flags |= EngineTurbo;
        std::strcpy(car.carCode, "KDW");
        InitScreen(&view, nullptr, nullptr, nullptr, nullptr, nullptr, 1);
        game.viewedCar = &car;
        CurrentGame = &game;
    }
    // A message box the test left open is closed too. CurrentGame points at a member of this
    // fixture and must be cleared before that member is destroyed.
    void TearDown() override {
        CloseEngineSoundEditor();
        TakeBox();
        PlayerProfile = PlayerProfileData{};
        CurrentGame = nullptr;
    }
    void Frame() {
        ButtonsResetInput();
        DrawEngineSoundEditor(car, &view);
    }
    // A slider keeps its label format in param2, the other types in their text, so the type
    // decides where to look. The first match wins; nullptr means the button was not drawn.
    const ButtonRecord* Find(int type, const char* text) {
        for (int i = 0; i < Buttons.count; ++i) {
            const ButtonRecord& r = Buttons.records[i];
            const char* t =
                type == FloatSlider ? static_cast<const char*>(r.param2.p) : r.text.Text();
            if (r.type == type && t && std::strcmp(t, text) == 0) return &r;
        }
        return nullptr;
    }
    // Copies the message before closing the box, then runs the parent so that it handles the
    // closed child. An empty string means that no box was open.
    std::string TakeBox() {
        if (!view.child) return "";
        std::string text = MessageDialog.line1;
        CloseScreen(view.child);
        RunScreenChild(&view);
        return text;
    }
    TempDir dir;
    Car car;
    GameSession game;
    Screen view;
};

// The turbo's recording speed goes in steps of 5000 rpm, the gear whine's
// in steps of 500; the change reaches the car at once, and only then are
// "save" and "undo" offered.
TEST_F(EngineSoundPanel, SlidersRoundTheRecordingSpeedsAndMarkTheChange) {
    Frame();
    EXPECT_EQ(Find(ButtonPlain, "save"), nullptr);
    EXPECT_EQ(Find(ButtonPlain, "undo"), nullptr);
    const ButtonRecord* turbo = Find(FloatSlider, "Turbo recorded @ %.0f rpm");
    ASSERT_NE(turbo, nullptr);
    *turbo->value.Ptr<float>() = 123456;
    turbo->callback(turbo->context, 0, 0);
    // 123456 / 5000 = 24.69, which rounds up to 25 steps.
    EXPECT_EQ(car.engine.sound.value[SoundTurboRecordedRpm], 125000);
    const ButtonRecord* whine = Find(FloatSlider, "Gear whine recorded @ %.0f rpm");
    ASSERT_NE(whine, nullptr);
    *whine->value.Ptr<float>() = 6740;
    whine->callback(whine->context, 0, 0);
    // 6740 / 500 = 13.48, which rounds down to 13 steps.
    EXPECT_EQ(car.engine.sound.value[SoundWhineRecordedRpm], 6500);

    Frame();
    // The number beside the slider is a record of its own with the same format string, hence the
    // other type in this search.
    const ButtonRecord* label = Find(NumberLeft, "Turbo recorded @ %.0f rpm");
    ASSERT_NE(label, nullptr);
    char text[64];
    std::snprintf(text, sizeof text, label->text.Text(), double(label->value.f));
    EXPECT_STREQ(text, "Turbo recorded @ 125000 rpm");
    EXPECT_NE(Find(ButtonPlain, "save"), nullptr);
    EXPECT_NE(Find(ButtonPlain, "undo"), nullptr);
}

// A car without a turbo shows no turbo rows.
TEST_F(EngineSoundPanel, TheTurboRowsNeedATurbo) {
    car.engine.flags &= ~EngineTurbo;
    Frame();
    EXPECT_EQ(Find(FloatSlider, "Turbo recorded @ %.0f rpm"), nullptr);
    // The whine row proves that the panel was drawn at all, so the missing turbo row means
    // something.
    EXPECT_NE(Find(FloatSlider, "Gear whine recorded @ %.0f rpm"), nullptr);
}

// A pack names the cars it holds a file for; the driver's choice follows.
TEST_F(EngineSoundPanel, APackCountsTheCarsItHoldsAFileFor) {
    platform::MakeDirectory("data");
    platform::MakeDirectory("data\\engine");
    for (const char* code : {"KPN", "KDN", "DH4"}) {
        char path[64];
        std::snprintf(path, sizeof path, "data\\engine\\%s_loud.eng", code);
        // One byte is enough: a file counts by its name, not by its content.
        ASSERT_TRUE(platform::WriteWholeFile(path, "x", 1));
    }
    EXPECT_EQ(LoadEngineSoundPack(&view, &car, "loud"), 3);
    EXPECT_EQ(TakeBox(), "New engine sound for 3 cars");
    // The stored choice is the file name without folder and extension. It is set for KDN although
    // the car on view is a KDW.
    EXPECT_STREQ(PlayerCarSettingsByCode("KDN")->engineSound, "KDN_loud");
    EXPECT_EQ(LoadEngineSoundPack(&view, &car, "quiet"), 0);
    EXPECT_EQ(TakeBox(), "No files in pack");
    EXPECT_EQ(LoadEngineSoundPack(&view, &car, "..\\loud"), 0);
}

} // namespace
