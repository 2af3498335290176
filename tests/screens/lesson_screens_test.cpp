// The "Select Lesson" screen driven through its buttons: a list longer than
// its rows scrolls with the toolkit's scroll bar.
#include "screens/front_end.h"

#include "core/base/player_profile.h"
#include "race/lessons.h"
#include "support/temp_dir.h"
#include "ui/screen.h"
#include "ui/ui_fixture.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Writes a lesson list of a chosen length to a temporary folder, opens the lesson screen over it
// and reads the outcome from the button records of the latest frame. Open must come before Frame
// or any input, since both work through the screen pointer it sets.
class LessonScreens : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        StartMode.graphics = 1;
        PlayerProfile = PlayerProfileData{};
        InitScreen(&parent, nullptr, nullptr, nullptr, nullptr, nullptr, 1);
    }
    void TearDown() override {
        if (screen) {
            // CloseScreen alone does not finish the job: the closed screen gets one more frame, as
            // after every close here.
            CloseScreen(screen);
            Frame();
        }
        PlayerProfile = PlayerProfileData{};
    }
    void Open(int lessons) {
        std::vector<LessonListEntry> list(static_cast<size_t>(lessons));
        // Names count from 1, so index 0 becomes "L1" and a list of 30 ends with "L30".
        for (int i = 0; i < lessons; ++i) std::snprintf(list[size_t(i)].name, 32, "L%d", i + 1);
        std::vector<uint8_t> image;
        WriteLessonList(list, image);
        dir.Write("data\\training\\lessons.lll", std::string(image.begin(), image.end()));
        screen = CreateLessonScreen(&parent);
        parent.child = screen;
        Frame();
    }
    void Frame() {
        ButtonsResetInput();
        screen->frame(screen);
    }
    // The lesson rows with the title, or the records of a type.
    static int Count(const char* title, int type = ButtonText) {
        int n = 0;
        for (int i = 0; i < Buttons.count; ++i) {
            const ButtonRecord& r = Buttons.records[i];
            if (r.type != type) continue;
            // The title is compared only for ButtonText, so other types may pass null; text
            // without a callback is not a row.
            if (type != ButtonText || (r.callback && std::strcmp(r.text.Text(), title) == 0)) ++n;
        }
        return n;
    }

    TempDir dir;
    Screen parent;
    Screen* screen = nullptr;
};

TEST_F(LessonScreens, ALongListScrollsWithTheToolkitsBar) {
    std::memset(PlayerProfile.lessonResults, 3, sizeof PlayerProfile.lessonResults);
    Open(5);
    EXPECT_EQ(Count(nullptr, ScrollThumb), 0) << "five lessons fit";
    // Open overwrites the screen pointer, so the short list's screen must be closed and given its
    // last frame first.
    CloseScreen(screen);
    Frame();

    Open(30);
    ASSERT_EQ(Count(nullptr, ScrollThumb), 1);
    EXPECT_EQ(Count("L1"), 1);
    EXPECT_EQ(Count("L20"), 1);
    EXPECT_EQ(Count("L21"), 0) << "20 rows";
    // The wheel over the list moves it a row; it stops at the last 20.
    PointAt(0, 0);
    // Thirty lessons less 20 rows leave 10 steps; the other five must change nothing, leaving L11
    // to L30.
    for (int i = 0; i < 15; ++i) {
        Mouse(screen, 0, 0, 2);
        Frame();
    }
    EXPECT_EQ(Count("L10"), 0);
    EXPECT_EQ(Count("L11"), 1);
    EXPECT_EQ(Count("L30"), 1);
    // One step back shows L10 to L29.
    Mouse(screen, 0, 0, 1);
    Frame();
    EXPECT_EQ(Count("L10"), 1);
    EXPECT_EQ(Count("L30"), 0);
}

} // namespace
