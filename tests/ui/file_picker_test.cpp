// The file picker over a folder: the page of 36 rows, the scroll bar from 37
// entries on, the name length limit and sorting.
#include "core/base/ui_text.h"
#include "platform/files.h"
#include "support/temp_dir.h"
#include "ui/file_picker.h"
#include "ui_fixture.h"

#include <cstdio>
#include <string>

namespace {

// Runs the file picker as the child of a bare parent screen, over small files written to a
// temporary folder. ParentFrame is the parent's frame routine, while the tests drive frames by
// hand through Frame. Page and ClickRow read the button records straight after such a frame, to
// measure the rows or to click one. A choice comes back through Picked, which leaves its result in
// two globals that SetUp clears before each test.
Screen* ParentFrame(Screen* screen) {
    if (!screen->alive) return nullptr;
    RunScreenChild(screen);
    ScreenPoll(screen);
    return screen;
}

std::string picked;
Screen* pickedFor = nullptr;
// Copies the name into a string, so a test can still compare it after the picker has closed.
void Picked(Screen* screen, const char* name, int) {
    picked = name;
    pickedFor = screen;
}

class FilePickerTest : public UiTest {
protected:
    TempDir dir;
    Screen parent;
    void SetUp() override {
        UiTest::SetUp();
        StartMode.graphics = true;
        picked.clear();
        pickedFor = nullptr;
        InitScreen(&parent, nullptr, ParentFrame, ScreenDefaultKey, ScreenDefaultMouse, nullptr, 1);
        ShowScreen(&parent);
        platform::MakeDirectory("data");
        platform::MakeDirectory("data/skins");
    }
    // A test may end with its picker open, as the sorting test does. It is closed and given one
    // more frame while the parent still exists; the parent is a member of the fixture and must not
    // stay the shown screen after it.
    void TearDown() override {
        if (parent.child) {
            CloseScreen(parent.child);
            Frame();
        }
        ShowScreen(nullptr);
        StartMode = StartModeState{};
    }
    // Numbering starts at 00, so a second call with the same stem rewrites the earlier files: 36
    // and then 37 leaves 37 files, not 73.
    void Files(int n, const char* stem) {
        char name[64];
        for (int i = 0; i < n; ++i) {
            snprintf(name, sizeof name, "data/skins/%s%02d.jpg", stem, i);
            dir.Write(name, "x");
        }
    }
    void Frame() {
        ButtonsResetInput();
        RunScreenChild(&parent);
    }
    // The rows' right end (the date column's) and whether a scroll bar shows.
    void Page(float& right, bool& bar, int& rows) {
        Frame();
        right = 0;
        bar = false;
        rows = 0;
        for (int i = 0; i < Buttons.count; ++i) {
            const ButtonRecord& r = Buttons.records[i];
            bar |= r.type == WheelArea;
            // Counts one record per row: the name buttons that ClickRow looks for carry a context
            // and are passed over here.
            if (r.type == ButtonPlain && !r.context) {
                right = r.right;
                ++rows;
            }
        }
    }
    // Takes the name as the row shows it, without the extension. It returns right after the click,
    // since that may close the picker, and fails the test if no row matches.
    void ClickRow(const char* name) {
        Frame();
        for (int i = 0; i < Buttons.count; ++i) {
            const ButtonRecord& r = Buttons.records[i];
            if (r.context && r.type == ButtonPlain && std::string(r.text.Text()) == name) {
                Click(r.context, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
                return;
            }
        }
        ADD_FAILURE() << name;
    }
};

TEST_F(FilePickerTest, ThirtySixRowsFitAndTheThirtySeventhAddsTheBar) {
    struct Case {
        int files;
        bool bar;
        float right;
    } cases[] = {{36, false, 0.95f}, {37, true, 0.925f}};
    for (const Case& c : cases) {
        Files(c.files, "XRT_");
        Screen* p = ShowFilePicker(&parent, Picked, "data\\skins\\*.jpg", "Skins", 32, nullptr,
                                   false, nullptr);
        EXPECT_EQ(Input.screen, p);
        float right;
        bool bar;
        int rows;
        Page(right, bar, rows);
        EXPECT_EQ(bar, c.bar) << c.files;
        EXPECT_FLOAT_EQ(right, c.right) << c.files;
        // The 37th file adds no row, only the bar, which takes 0.025 off the right end.
        EXPECT_EQ(rows, 36) << c.files;
        CloseScreen(p);
        Frame();
        EXPECT_EQ(parent.child, nullptr);
    }
}

TEST_F(FilePickerTest, PicksShorterNamesOnly) {
    Files(1, "ABCDEFG"); // "ABCDEFG00": 9 characters
    Files(1, "XRT_");    // "XRT_00": 6 characters
    Screen* p = ShowFilePicker(&parent, Picked, "data\\skins\\*.jpg", "Skins", 9, "xrt_00.jpg",
                               false, nullptr);
    // Asking again while a picker is open returns the open one, with its selection kept.
    EXPECT_EQ(ShowFilePicker(&parent, Picked, "other", "Other", 9, nullptr, true, nullptr), p);
    // "xrt_00.jpg" finds XRT_00 despite its case and extension; by name it comes after ABCDEFG00,
    // hence index 1.
    EXPECT_EQ(static_cast<FilePicker*>(p)->files.selected, 1);
    ClickRow("ABCDEFG00");
    // A limit of 9 refuses a name of 9 characters: the name must be shorter than the limit. The
    // picker then stays open for another choice.
    EXPECT_TRUE(picked.empty());
    ASSERT_EQ(Messages.count, 1);
    EXPECT_STREQ(Messages.current[0].text, UiTexts[TX_3a_namelong]);
    EXPECT_EQ(parent.child, p);
    ClickRow("XRT_00");
    EXPECT_EQ(picked, "XRT_00");
    EXPECT_EQ(pickedFor, &parent);
    // Input is back with the parent at once, but the child is checked only after a further frame.
    EXPECT_EQ(Input.screen, &parent);
    Frame();
    EXPECT_EQ(parent.child, nullptr);
}

TEST_F(FilePickerTest, SortsByDateOrName) {
    Files(3, "F");
    ShowFilePicker(&parent, Picked, "data\\skins\\*.jpg", "Skins", 32, nullptr, true, nullptr);
    FilePicker* p = static_cast<FilePicker*>(parent.child);
    EXPECT_TRUE(p->sortByDate);
    Frame();
    for (int i = 0; i < Buttons.count; ++i) {
        const ButtonRecord& r = Buttons.records[i];
        // The label singles out the sort button; the rows have other texts.
        if (r.callback && r.type == ButtonPlain && r.value.Int() == 1 &&
            std::string(r.text.Text()) == UiTexts[TX_3a_namesort])
            Click(r.context, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    EXPECT_FALSE(p->sortByDate);
    EXPECT_STREQ(p->files.entries[0].name, "F00");
    EXPECT_STREQ(p->files.entries[2].name, "F02");
}

} // namespace
