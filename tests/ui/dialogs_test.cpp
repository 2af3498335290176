// The text entry dialog over a folder of files, the message box and the list
// chooser, driven through their keys and buttons as the user would.
#include "core/base/ui_text.h"
#include "platform/files.h"
#include "support/temp_dir.h"
#include "ui/dialogs.h"
#include "ui/text_entry.h"
#include "ui_fixture.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Frame function of the parent: the child runs before the parent polls, and a parent that is no
// longer alive returns null without doing either.
Screen* ParentFrame(Screen* screen) {
    if (!screen->alive) return nullptr;
    RunScreenChild(screen);
    ScreenPoll(screen);
    return screen;
}

// What the last callback received. The three callbacks below share it and fill in the fields they
// have values for, while calls tells a repeated or missing call from a correct one.
struct Result {
    int calls = 0;
    std::string text;
    intptr_t value = 0, value2 = 0;
};
// Global because the dialogs take plain functions, so it must be reset before a test counts calls.
Result got;

void Entered(Screen*, const char* text, intptr_t value) {
    ++got.calls;
    // Copied into a std::string, so the text can still be checked after the dialog has closed.
    got.text = text;
    got.value = value;
}
void Confirmed(Screen*, intptr_t a, intptr_t b) {
    ++got.calls;
    got.value = a;
    got.value2 = b;
}
void Chosen(Screen*, intptr_t value, int choice) {
    ++got.calls;
    got.value = value;
    got.value2 = choice;
}

// The fixture shows a parent screen over a temporary folder. A dialog that opens becomes
// parent.child and takes over Input.screen, so Key reaches it without being told which dialog it
// is. Buttons exist only after a frame: Press and Shows run one, which empties the list and lets
// the open dialog fill it, and then search the list by text.
class DialogTest : public UiTest {
protected:
    TempDir dir;
    Screen parent;
    // The file name replaces %s. The tests write the same folder with forward slashes, so both
    // spellings have to lead to it.
    const char* kSetups = "data\\set\\%s.set";

    void SetUp() override {
        UiTest::SetUp();
        // Without graphics the dialogs refuse to open, so this must be set before any test opens
        // one.
        StartMode.graphics = true;
        got = Result{};
        InitScreen(&parent, nullptr, ParentFrame, ScreenDefaultKey, ScreenDefaultMouse, nullptr, 1);
        // Makes the parent the screen that receives keys, and the one that gets them back when a
        // dialog closes.
        ShowScreen(&parent);
        platform::MakeDirectory("data");
        platform::MakeDirectory("data/set");
    }
    void TearDown() override {
        // One Esc may just leave a question or a rename inside the dialog, so several can be
        // needed. The limit keeps a dialog that does not close from hanging the test run.
        for (int i = 0; i < 4 && parent.child; ++i) {
            Key(27);
            Frame();
        }
        // The parent is a member of the fixture and is about to be destroyed, so it must not stay
        // the current screen.
        ShowScreen(nullptr);
        TypingMode = 0;
        StartMode = StartModeState{};
    }
    void Files(std::initializer_list<const char*> names) {
        // The content does not matter; the tests look at names, times and existence.
        for (const char* n : names) dir.Write(std::string("data/set/") + n + ".set", "x");
    }
    // One frame of the parent: the open dialog adds its buttons.
    void Frame() {
        // Without this, buttons of the previous frame would stay in the list, and a click already
        // handled would block the next one.
        ButtonsResetInput();
        RunScreenChild(&parent);
    }
    static void Key(int key) { Input.screen->key(Input.screen, key); }
    static void Type(const char* text) {
        // The cast keeps bytes above 127 positive where char is signed.
        for (; *text; ++text) Key(uint8_t(*text));
    }
    // The clickable button showing the text, else the inert one.
    static const ButtonRecord* Find(const char* text) {
        const ButtonRecord* inert = nullptr;
        for (int i = 0; i < Buttons.count; ++i) {
            const ButtonRecord& r = Buttons.records[i];
            // The text field can hold a number in other types, such as the limit of a slider, so
            // it is compared as a string just for these three.
            bool textual = r.type == ButtonPlain || r.type == ButtonText || r.type == LabelBox;
            if (!textual || !r.text.p || std::strcmp(r.text.Text(), text) != 0) continue;
            // A null context marks an inert record. It is kept as a fallback, which lets Shows
            // find labels as well as buttons.
            if (r.context) return &r;
            inert = &r;
        }
        return inert;
    }
    // Clicks the button showing the text in this frame's list.
    void Press(const char* text) {
        Frame();
        const ButtonRecord* r = Find(text);
        // The assertion leaves Press but not the test that called it; the lines after the call
        // still run.
        ASSERT_NE(r, nullptr) << text;
        // Clicks the middle of the record. The pointer leads into the shared list, so no new frame
        // may run between Find and this line.
        Click(r->context, (r->left + r->right) / 2, (r->top + r->bottom) / 2);
    }
    bool Shows(const char* text) {
        Frame();
        return Find(text) != nullptr;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (int i = 0; i < EntryDialog.files.count; ++i)
            out.push_back(EntryDialog.files.entries[size_t(i)].name);
        return out;
    }
};

TEST_F(DialogTest, SaveListsByNameAndAsksBeforeOverwriting) {
    // Written out of order, so a sorted result cannot come from the order of creation.
    Files({"gamma", "alpha", "beta"});
    // 32 is the text size and 41 a value handed back to Entered, checked at the end of the test.
    Screen* d =
        OpenTextEntry(&parent, Entered, "Save as", 32, 41, nullptr, 0, DialogSaveFile, kSetups);
    ASSERT_EQ(d, &EntryDialog.screen);
    EXPECT_EQ(Input.screen, d);
    EXPECT_EQ(MessageLayerMode, 2);
    EXPECT_EQ(Names(), (std::vector<std::string>{"alpha", "beta", "gamma"}));
    // Opening over a screen that already has a child is refused.
    EXPECT_EQ(OpenTextEntry(&parent, Entered, "x", 32, 0, nullptr, 0, 0, nullptr), &parent);

    Type("beta");
    // The name exists, so Enter leads to a question and not to the callback.
    Key(13);
    EXPECT_EQ(EntryDialog.state, EntryOverwriteQuestion);
    EXPECT_TRUE(Shows("Overwrite existing file?"));
    Press("no");
    EXPECT_EQ(EntryDialog.state, EntryEditing);
    // Saying no keeps the typed name, so Enter alone can ask again.
    EXPECT_STREQ(TextEntry.text, "beta");
    Key(13);
    // The key does the same as the yes button. The callback runs once, and closing gives input,
    // message layer, typing mode and file list back.
    Key('y');
    EXPECT_EQ(got.calls, 1);
    EXPECT_EQ(got.text, "beta");
    EXPECT_EQ(got.value, 41);
    EXPECT_EQ(parent.child, nullptr);
    EXPECT_EQ(Input.screen, &parent);
    EXPECT_EQ(MessageLayerMode, 0);
    EXPECT_EQ(TypingMode, 0);
    EXPECT_EQ(EntryDialog.files.count, 0);
}

TEST_F(DialogTest, SaveWithOnlyTheProtectedPrefixIsRefused) {
    // The first 2 characters, "ab", are a fixed prefix. With nothing after them the text is not
    // empty but still counts as no name.
    OpenTextEntry(&parent, Entered, "Save as", 32, 0, "ab", 2, DialogSaveFile, kSetups);
    Key(13);
    EXPECT_EQ(EntryDialog.state, EntrySaveRefused);
    EXPECT_TRUE(Shows("Can't save with no name"));
    // Leaves the refusal without closing the dialog, so typing can go on.
    Key(' ');
    EXPECT_EQ(EntryDialog.state, EntryEditing);
    Type("c");
    Key(13);
    // The callback gets the prefix and the typed part as one name.
    EXPECT_EQ(got.text, "abc");
}

TEST_F(DialogTest, LoadRefusesMissingFilesAndEmptyFolders) {
    OpenTextEntry(&parent, Entered, "Load", 32, 0, nullptr, 0, DialogLoadFile, kSetups);
    // Set on opening, before any key: an empty folder leaves nothing to choose.
    EXPECT_EQ(EntryDialog.state, EntryNothingToLoad);
    EXPECT_TRUE(Shows("No files to load"));
    Press("OK");
    EXPECT_EQ(parent.child, nullptr);
    EXPECT_EQ(got.calls, 0);

    Files({"alpha"});
    // Opened anew after the file was written, which gives the dialog a list with something in it.
    OpenTextEntry(&parent, Entered, "Load", 32, 0, nullptr, 0, DialogLoadFile, kSetups);
    Type("zeta");
    Key(13);
    EXPECT_EQ(EntryDialog.state, EntryLoadRefused);
    EXPECT_TRUE(Shows("Could not find file"));
    // This Enter just dismisses the refusal; it does not try the name again.
    Key(13);
    EXPECT_EQ(EntryDialog.state, EntryEditing);
    EXPECT_EQ(got.calls, 0);
}

// Names that would reach outside the folder never reach the caller.
TEST_F(DialogTest, NamesLeavingTheFolderAreRefused) {
    Files({"alpha"});
    OpenTextEntry(&parent, Entered, "Save as", 32, 0, nullptr, 0, DialogSaveFile, kSetups);
    for (const char* name : {"x..y", "a/b", "c:d", "e\\f"}) {
        // Puts the name straight into the entry, so the check on Enter is tested whatever
        // characters typing would accept.
        ResetTextInput(32, name, 0, EntryOrdinary);
        Key(13);
        EXPECT_EQ(got.calls, 0) << name;
        // The dialog stays open, which also lets the loop try the next name in it.
        EXPECT_EQ(parent.child, &EntryDialog.screen) << name;
    }
}

TEST_F(DialogTest, RenameAndDeleteFromTheList) {
    Files({"alpha", "beta"});
    OpenTextEntry(&parent, Entered, "Load", 32, 0, nullptr, 0, DialogLoadFile, kSetups);
    Type("alpha");
    Press("Rename");
    EXPECT_EQ(EntryDialog.state, EntryRenaming);
    EXPECT_TRUE(Shows("Enter new name for file"));
    // Rename starts with the old name in the entry; five backspaces remove "alpha".
    for (int i = 0; i < 5; ++i) Key(8);
    Type("beta");
    // "beta" belongs to another file, so the rename is refused and nothing is overwritten.
    Key(13);
    EXPECT_EQ(EntryDialog.state, EntryRenameRefused);
    Key(13);
    // Dismissing the refusal returns to renaming, not to the normal entry, with the text still
    // there: one backspace and an x turn "beta" into "betx".
    EXPECT_EQ(EntryDialog.state, EntryRenaming);
    Key(8);
    Type("x");
    Key(13);
    EXPECT_EQ(EntryDialog.state, EntryEditing);
    EXPECT_TRUE(platform::FileExists("data/set/betx.set"));
    EXPECT_FALSE(platform::FileExists("data/set/alpha.set"));
    // The list is up to date after the rename, without reopening the dialog.
    EXPECT_EQ(Names(), (std::vector<std::string>{"beta", "betx"}));
    // Cancelling a rename puts the old name back.
    Press("Rename");
    Type("zz");
    // Here Esc ends the rename but not the dialog, and drops the added "zz".
    Key(27);
    EXPECT_STREQ(TextEntry.text, "betx");

    Press("Delete");
    EXPECT_EQ(EntryDialog.state, EntryDeleteQuestion);
    Key('n');
    EXPECT_TRUE(platform::FileExists("data/set/betx.set"));
    Press("Delete");
    // Upper case is accepted too; the question above was answered in lower case.
    Key('Y');
    EXPECT_FALSE(platform::FileExists("data/set/betx.set"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"beta"}));
    // Renaming and deleting happen inside the dialog; the caller hears nothing of them.
    EXPECT_EQ(got.calls, 0);
}

TEST_F(DialogTest, LongListScrollsToTheTypedPrefixAndPicksByClick) {
    // Numbers from 100 to 129 give names of equal length, so sorting by name is also sorting by
    // number and f120 has index 20.
    for (int i = 0; i < 30; ++i) dir.Write("data/set/f" + std::to_string(100 + i) + ".set", "x");
    OpenTextEntry(&parent, Entered, "Save as", 32, 0, nullptr, 0, DialogSaveFile, kSetups);
    ASSERT_EQ(EntryDialog.files.count, 30);
    Type("f12");
    // 20 - 7 = 13 puts index 20 on the eighth row.
    EXPECT_EQ(EntryDialog.firstRow, 13); // f120 on the eighth row
    Type("9");
    // f129 has index 29 and would want 29 - 7 = 22, but the list ends its scrolling at 14, so 30 -
    // 14 = 16 rows are in view.
    EXPECT_EQ(EntryDialog.firstRow, 14); // as near as the list allows
    Key(KeyCodePageUp);
    EXPECT_EQ(EntryDialog.firstRow, 0);
    Key(KeyCodePageDown);
    // The second page down brings the list to the same limit of 14, not past it.
    Key(KeyCodePageDown);
    EXPECT_EQ(EntryDialog.firstRow, 14);
    // One click takes the name, a second confirms with it.
    Press("f125");
    EXPECT_STREQ(TextEntry.text, "f125");
    EXPECT_EQ(got.calls, 0);
    // The name is already in the entry, so this click acts like Enter and meets the overwrite
    // question.
    Press("f125");
    EXPECT_EQ(EntryDialog.state, EntryOverwriteQuestion);
}

TEST_F(DialogTest, SortByDateShowsTheNewestFirst) {
    Files({"alpha", "beta", "gamma"});
    // Times are set by hand, because files written one after another could be too close to tell
    // apart.
    auto now = std::filesystem::file_time_type::clock::now();
    std::filesystem::last_write_time(dir.Path() + "/data/set/alpha.set", now);
    std::filesystem::last_write_time(dir.Path() + "/data/set/gamma.set",
                                     now - std::chrono::hours(2));
    std::filesystem::last_write_time(dir.Path() + "/data/set/beta.set",
                                     now - std::chrono::hours(1));
    OpenTextEntry(&parent, Entered, "Load", 32, 0, nullptr, 0, DialogLoadFile, kSetups);
    EXPECT_EQ(Names(), (std::vector<std::string>{"alpha", "beta", "gamma"}));
    Press("name");
    EXPECT_FALSE(EntryDialog.sortByDate);
    Press("date");
    // From newest to oldest this happens to be the order by name as well, so the change to gamma
    // below is what proves the sorting.
    EXPECT_EQ(Names(), (std::vector<std::string>{"alpha", "beta", "gamma"}));
    std::filesystem::last_write_time(dir.Path() + "/data/set/gamma.set",
                                     now + std::chrono::hours(1));
    // Pressing date again reads the new time: gamma, now an hour ahead, moves from last to first.
    Press("date");
    EXPECT_EQ(Names(), (std::vector<std::string>{"gamma", "alpha", "beta"}));
}

TEST_F(DialogTest, TextFieldAndPasswordEntry) {
    // Room for 7 characters and the closing zero, so "old-and-longer" is cut to "old-and".
    char field[8] = "old";
    OpenTextEntryForButton(&parent, sizeof field, field, "Name", DialogAnyText);
    EXPECT_STREQ(TextEntry.text, "old");
    Type("-and-longer");
    Key(13);
    EXPECT_STREQ(field, "old-and");
    // Cancelling leaves the field alone.
    OpenTextEntryForButton(&parent, sizeof field, field, "Name", DialogAnyText);
    Type("zz");
    // The field is written on Enter, not while typing, so Esc has nothing to undo.
    Key(27);
    EXPECT_STREQ(field, "old-and");

    OpenTextEntry(&parent, Entered, "Password", 16, 0, nullptr, 0, DialogPassword, nullptr);
    Type("secret");
    Frame();
    bool bullets = false;
    // The entry is drawn through a record type of its own, which shows that the password is not
    // listed as ordinary text.
    for (int i = 0; i < Buttons.count; ++i) bullets |= Buttons.records[i].type == PasswordBox;
    EXPECT_TRUE(bullets);
    // Empties the clipboard text first, so anything copied from the password would be seen.
    TextEntry.clipCount = 0;
    TextEntry.clipText[0] = 0;
    Key(KeyCodeCopy);
    EXPECT_EQ(TextEntry.clipText[0], 0);
    Key(13);
    EXPECT_EQ(got.text, "secret");
}

TEST_F(DialogTest, EntryWithoutGraphicsDoesNotOpen) {
    StartMode.graphics = false;
    // Null means that no dialog can open at all; a parent that is already busy is returned itself,
    // as other tests check.
    EXPECT_EQ(OpenTextEntry(&parent, Entered, "x", 16, 0, nullptr, 0, 0, nullptr), nullptr);
    EXPECT_EQ(OpenListChooser(&parent, Chosen, "x", nullptr, 0, 0, 0), nullptr);
    // The message is not lost: it becomes a line in the message list.
    ShowMessage(&parent, "no box");
    EXPECT_EQ(parent.child, nullptr);
    ASSERT_EQ(Messages.count, 1);
    EXPECT_STREQ(Messages.current[0].text, "no box");
}

TEST_F(DialogTest, MessageBoxFallsBackAndClosesByKey) {
    // Without a screen there is nothing to open a box over, so the text goes to the message list.
    ShowMessage(nullptr, "no screen");
    EXPECT_EQ(Messages.count, 1);
    ShowMessage(&parent, "first");
    ASSERT_EQ(parent.child, &MessageDialog.screen);
    EXPECT_EQ(MessageLayerMode, 2);
    ShowMessage(&parent, "second"); // the box is open: a line instead
    EXPECT_EQ(Messages.count, 2);
    EXPECT_TRUE(Shows("first"));
    Key('A'); // ignored
    EXPECT_EQ(parent.child, &MessageDialog.screen);
    // Space closes the box, as do Enter and Esc further down; the letter before it did not.
    Key(' ');
    EXPECT_EQ(parent.child, nullptr);
    EXPECT_EQ(MessageLayerMode, 0);

    std::string longText(128, 'x');
    ShowMessage2(&parent, "Value", "too high");
    // The two parts are joined with one space.
    EXPECT_STREQ(MessageDialog.line1, "Value too high");
    Key(13);
    ShowMessage(&parent, longText.c_str());
    // A text of 128 characters leaves the line empty and does not show a shortened part of it.
    EXPECT_STREQ(MessageDialog.line1, "");
    Key(27);
    ShowWarning(&parent, "Warning", "detail");
    EXPECT_STREQ(MessageDialog.line2, "detail");
    EXPECT_EQ(MessageDialog.style, 1);
    Press("OK");
    EXPECT_EQ(parent.child, nullptr);
}

TEST_F(DialogTest, ConfirmCallsOnlyForYes) {
    // A case answers either by button or, where button is null, by key. Style 0 offers yes and no,
    // style 2 OK and cancel.
    struct Case {
        int style, key;
        const char* button;
        int calls;
    } cases[] = {
        {0, 'Y', nullptr, 1}, {0, 13, nullptr, 1}, {0, 'N', nullptr, 0}, {0, 27, nullptr, 0},
        {0, 0, "yes", 1},     {0, 0, "no", 0},     {2, 0, "OK", 1},      {2, 0, "cancel", 0},
    };
    for (const Case& c : cases) {
        // Reset for each case, so calls is 0 or 1 and not a running total.
        got = Result{};
        ASSERT_EQ(OpenConfirm(&parent, Confirmed, "Sure?", "", 5, 6, c.style),
                  &MessageDialog.screen);
        if (c.button)
            Press(c.button);
        else
            Key(c.key);
        EXPECT_EQ(parent.child, nullptr);
        EXPECT_EQ(got.calls, c.calls) << c.style << " " << c.key;
        if (c.calls) {
            // 5 x 10 + 6 = 56 holds just when both values arrive, and in the right order; swapped
            // they would give 65.
            EXPECT_EQ(got.value * 10 + got.value2, 56);
        }
    }
    ShowMessage(&parent, "busy");
    // A message box is already open over the parent, so the question is refused and the parent
    // comes back.
    EXPECT_EQ(OpenConfirm(&parent, Confirmed, "Sure?", "", 0, 0, 0), &parent);
}

TEST_F(DialogTest, ListChooserPicksOrCancels) {
    static const UiTextId texts[] = {TX_3a_small_no, TX_3a_smallyes, TX_3a_cancelbt};
    // 77 is handed back to Chosen, and 1 is the choice marked as current.
    ASSERT_EQ(OpenListChooser(&parent, Chosen, "Pick", texts, 3, 77, 1), &ChooserDialog.screen);
    EXPECT_EQ(OpenListChooser(&parent, Chosen, "Pick", texts, 3, 77, 1), &parent);
    Frame();
    int choices = 0;
    // The comparison counts as 0 or 1, so the sum is the number of choice buttons.
    for (int i = 0; i < Buttons.count; ++i) choices += Buttons.records[i].type == TextEntryButton;
    EXPECT_EQ(choices, 3);
    for (int i = 0; i < Buttons.count; ++i) {
        const ButtonRecord& r = Buttons.records[i];
        if (r.type == TextEntryButton) {
            // Compares addresses, not colours: the record must point to the selected colour for
            // choice 1 and for no other.
            EXPECT_EQ(r.colour == &InterfaceColours.textSelected, r.value.Int() == 1);
        }
    }
    Press("cancel"); // the choice is titled "cancel" too: the last one wins
    EXPECT_EQ(got.calls, 0);
    EXPECT_EQ(parent.child, nullptr);

    OpenListChooser(&parent, Chosen, "Pick", texts, 3, 77, 1);
    Frame();
    // The record is found by type and index, because its title "cancel" also stands on the button
    // that closes the chooser.
    for (int i = 0; i < Buttons.count; ++i) {
        const ButtonRecord& r = Buttons.records[i];
        if (r.type == TextEntryButton && r.value.Int() == 2)
            Click(r.context, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    EXPECT_EQ(got.calls, 1);
    EXPECT_EQ(got.value, 77);
    EXPECT_EQ(got.value2, 2);

    OpenListChooser(&parent, Chosen, "Pick", texts, 3, 77, 1);
    // A letter that stands for no choice closes the chooser; the count stays at the 1 from the
    // click before.
    Key('Q');
    EXPECT_EQ(parent.child, nullptr);
    EXPECT_EQ(got.calls, 1);
}

// A right click on a value slider opens the entry; the typed value is taken,
// kept to the step, and refused outside the range with a message box.
TEST_F(DialogTest, RightClickValueEntry) {
    float value = 1.0f;
    // Fills the list again with a fresh slider, since a list that has handled a click takes no
    // second one. It captures value by reference, so the record points to the test's variable.
    auto Slider = [&] {
        ButtonsResetInput();
        ButtonAdd(&parent, -0.5f, 0.5f, 0.5f, 0.6f, &value, 0.0f, 10.0f, "%.1f", FloatSlider,
                  nullptr, nullptr);
    };
    Slider();
    PointAt(0, 0.55f);
    // Press and release of the right button, code 2. The left button would start a drag instead.
    Mouse(&parent, 2, 0, 0, 0, 1);
    Mouse(&parent, 0, 2);
    ASSERT_EQ(parent.child, &EntryDialog.screen);
    // The prompt shows the current value in the slider's own format, so 1.0 and not 1.000000.
    EXPECT_STREQ(EntryDialog.prompt, "Enter new value for 1.0");
    Type("2.54");
    Key(13);
    // "%.1f" gives a step of 0.1, so 2.54 becomes 2.5.
    EXPECT_FLOAT_EQ(value, 2.5f);

    Slider();
    // The pointer has not moved since PointAt, so it is still over the new slider.
    Mouse(&parent, 2, 0, 0, 0, 1);
    Mouse(&parent, 0, 2);
    Type("12");
    Key(13);
    // 12 is above the limit 10. It is refused, not clamped to 10, and the old value stays.
    EXPECT_FLOAT_EQ(value, 2.5f);
    // The entry has closed and the message box has taken its place as the child, so the last Enter
    // goes to the box.
    EXPECT_EQ(parent.child, &MessageDialog.screen);
    EXPECT_STREQ(MessageDialog.line1, UiTexts[TX_3a_valtoohi]);
    Key(13);
}

} // namespace
