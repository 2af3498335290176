// Training lessons: the list and lesson files, the open-lesson rule, the
// evaluation of a run, the stored standards and the race rules' hooks.
#include "core/base/car_table.h"
#include "core/base/config.h"
#include "core/base/tagged_stream.h"
#include "core/base/ui_text.h"
#include "race/lessons.h"
#include "race/race_record.h"
#include "support/message_capture.h"
#include "support/temp_dir.h"
#include "vehicle/car.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

// The hooks test writes to the global Lesson, so progress is reset both before and after each test
// and nothing carries over into the next one. The texts are reset as well, because the tests
// compare message lines word for word.
class LessonTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetUiTexts();
        ResetLessonProgress();
    }
    void TearDown() override { ResetLessonProgress(); }
};

// A target's index is the standard it earns: 0 is PRO, 1 is QUICK and 2 is OK, so the times must
// rise. Tests take this definition and change only the fields they need. strcpy does not check
// lengths, so a new name must fit its array.
LessonDefinition TimeTrial() {
    LessonDefinition d;
    d.mode = LessonTimeTrial;
    d.targets[0] = 60000;
    d.targets[1] = 70000;
    d.targets[2] = 90000;
    std::strcpy(d.car, "Karvel Pica");
    std::strcpy(d.track, "Harnwick");
    std::strcpy(d.picture, "lesson1");
    return d;
}

// The list's header and count, then count records (or fewer when given).
std::vector<uint8_t> ListImage(int32_t count, int records) {
    std::vector<uint8_t> out;
    TaggedStream s;
    // The stream writes into out, so out has to outlive it and the stream is closed before out is
    // returned.
    CreateTaggedMemory(s, out, "TVNLLL", 3);
    // The count is written as given, whatever number of records follows. That lets a test build a
    // header that disagrees with its data, such as count 5 with 2 records.
    WriteInt(s, count);
    for (int i = 0; i < records; ++i) {
        WriteFixedString(s, ("lesson" + std::to_string(i)).c_str(), 32);
        WriteByte(s, i % 3);
        // The length is passed explicitly because the literal consists of zero bytes. A record is
        // thus 32 bytes of name, one of difficulty and three of filler, 36 in all.
        WriteBytes(s, "\0\0\0", 3);
    }
    CloseTagged(s);
    return out;
}

TEST_F(LessonTest, TheFourthUnpassedLessonAndThoseAfterItAreClosed) {
    // The zeros are counted from the first lesson up to and including the asked one, and the
    // fourth zero closes it. In 3,0,0,0,2 index 4 has three zeros up to it and is open. In
    // 3,0,0,0,0,2 index 5 has four and is closed, although that lesson itself was passed.
    struct Case {
        std::vector<uint8_t> results;
        int index;
        bool open;
    } cases[] = {
        {{3, 0, 0, 0, 2}, 0, true},
        {{3, 0, 0, 0, 2}, 3, true},
        {{3, 0, 0, 0, 2}, 4, true},
        {{3, 0, 0, 0, 0, 2}, 5, false},
        {{3, 0, 0, 0, 0, 2}, 4, false},
        {{1, 2, 3}, 5, true},
        {{}, 2, true},
        {{}, 3, false},
    };
    for (const Case& c : cases) {
        // Zeroed first, so lessons a case leaves out count as unpassed. With 1,2,3 given, index 5
        // sees three zeros, at 3, 4 and 5, and is still open; an empty case closes at index 3.
        uint8_t results[LessonCount] = {};
        std::copy(c.results.begin(), c.results.end(), results);
        EXPECT_EQ(LessonSelectable(results, c.index), c.open) << c.index;
    }
}

// A target time still counts as reached when it is met exactly: 60000 is PRO. 65000 misses the
// first target but is within 70000, so it gives 1, and 92000 is beyond the last target of 90000
// and gives -1.
TEST_F(LessonTest, TimeTrialStandardsFollowTheTargetTimes) {
    struct Case {
        int32_t time;
        int standard;
        const char* last;
    } cases[] = {
        {58000, 0, "For this lesson, your standard is : PRO"},
        {60000, 0, "For this lesson, your standard is : PRO"},
        {65000, 1, "For this lesson, your standard is : QUICK"},
        {80000, 2, "For this lesson, your standard is : OK"},
        {92000, -1, "- You took too long to finish"},
    };
    const LessonDefinition d = TimeTrial();
    for (const Case& c : cases) {
        // A new record for each case, because EvaluateLesson also writes its verdict back into the
        // run.
        LessonRunRecord run;
        run.finishTime = c.time;
        LessonEvaluation e = EvaluateLesson(d, run);
        EXPECT_EQ(e.standard, c.standard) << c.time;
        EXPECT_EQ(run.passed, c.standard >= 0) << c.time;
        ASSERT_FALSE(e.lines.empty());
        EXPECT_EQ(e.lines.back(), c.last) << c.time;
        EXPECT_EQ(e.lines.front(), c.standard >= 0 ? "Congratulations!  You passed the test!"
                                                   : "You completed the course, but...");
    }
}

TEST_F(LessonTest, FailureReasonsAreListedInTheirOrder) {
    LessonDefinition d = TimeTrial();
    // The stop asked for is in seconds while the run's pitStopTime is in hundredths, so 500
    // against 10 is half of what is needed.
    d.requiredStop = 10;
    LessonRunRecord run;
    run.finishTime = 95000;
    run.falseStart = true;
    run.hits = 3;
    run.pitStopTime = 500; // 5 s of the 10 asked
    run.collision = run.wrongRoute = run.pitSpeeding = true;
    LessonEvaluation e = EvaluateLesson(d, run);
    const std::vector<std::string> expected = {
        "You completed the course, but...",        "",
        "- You started before the green light",    "- You took too long to finish",
        "- You didn't stop for long enough",       "- You hit 3 objects",
        "- You had a collision with another car",  "- You took the wrong route",
        "- You exceeded the pit lane speed limit",
    };
    // The whole list is compared, so a missing, extra or swapped line fails the test, as does a
    // lost blank line after the heading.
    EXPECT_EQ(e.lines, expected);
    // A failed run gets place 3, the first place after the three that carry a standard.
    EXPECT_EQ(run.place, 3);

    // A braking test: too slow at the checkpoint and too long to stop; one hit.
    d = TimeTrial();
    // The same late time of 95000 is worded by mode: too long to stop here, too long to finish in
    // the time trial. A single hit also has its own wording without a number.
    d.mode = LessonBrakingTest;
    d.checkpointSpeed = 20;
    run = {};
    run.finishTime = 95000;
    run.checkpointSpeed = 15;
    run.hits = 1;
    e = EvaluateLesson(d, run);
    const std::vector<std::string> braking = {"You completed the course, but...", "",
                                              "- You weren't driving fast enough at the checkpoint",
                                              "- You took too long to stop", "- You hit an object"};
    EXPECT_EQ(e.lines, braking);

    // Not finished: one line, out of time or not.
    run = {};
    // No finishTime is set, which makes the run unfinished. The single line then replaces both
    // heading and reasons, and outOfTime only chooses between the two wordings.
    run.outOfTime = true;
    e = EvaluateLesson(TimeTrial(), run);
    EXPECT_EQ(e.lines, std::vector<std::string>{"You didn't finish in time!"});
    run = {};
    e = EvaluateLesson(TimeTrial(), run);
    EXPECT_EQ(e.lines, std::vector<std::string>{"You didn't finish the course!"});
}

TEST_F(LessonTest, RaceAndPracticeStandards) {
    LessonDefinition d = TimeTrial();
    d.mode = LessonRace;
    for (int place = 0; place < 3; ++place) {
        LessonRunRecord run;
        // Slower than the last target of 90000, yet places 0 to 2 still pass: in a race the place
        // gives the standard and the target times do not.
        run.finishTime = 100000;
        run.place = place;
        EXPECT_EQ(EvaluateLesson(d, run).standard, place);
    }
    LessonRunRecord fourth;
    fourth.finishTime = 100000;
    fourth.place = 3;
    EXPECT_EQ(EvaluateLesson(d, fourth).standard, -1);

    // Free practice (targets 0, 0, 360000): no finish needed and objects hit
    // do not count; the session driven is the top standard.
    d.mode = LessonFreePractice;
    d.targets[0] = d.targets[1] = 0;
    d.targets[2] = 360000;
    LessonRunRecord practice;
    practice.hits = 4;
    LessonEvaluation e = EvaluateLesson(d, practice);
    EXPECT_TRUE(practice.passed);
    EXPECT_EQ(e.standard, 0);
    // The evaluation clears the hits in the record itself, so a caller that reads the run
    // afterwards sees 0 and not 4.
    EXPECT_EQ(practice.hits, 0);
    // A pit lane offence still fails it.
    practice = {};
    practice.pitSpeeding = true;
    EXPECT_EQ(EvaluateLesson(d, practice).standard, -1);
}

TEST_F(LessonTest, AStoredStandardIsNeverLowered) {
    // A stored result is 3 minus the standard, so PRO is kept as 3, QUICK as 2, OK as 1, and 0
    // means not passed. A higher number is better, and the return value is true only when the
    // stored one rises.
    uint8_t results[LessonCount] = {};
    EXPECT_TRUE(StoreLessonResult(results, 7, 0));  // PRO
    EXPECT_FALSE(StoreLessonResult(results, 7, 2)); // a later OK
    EXPECT_EQ(results[7], 3);
    EXPECT_TRUE(StoreLessonResult(results, 8, 2));
    EXPECT_TRUE(StoreLessonResult(results, 8, 1));
    EXPECT_EQ(results[8], 2);
    // LessonCount is one past the last valid index, so it is refused. The next line does the same
    // for -1, the standard of a failed run.
    EXPECT_FALSE(StoreLessonResult(results, LessonCount, 0));
    EXPECT_FALSE(StoreLessonResult(results, 9, -1));
}

TEST_F(LessonTest, LessonFilesOfAnotherVersionAreNotRead) {
    LessonDefinition d = TimeTrial();
    std::vector<uint8_t> image;
    WriteLessonDefinition(d, image);
    ASSERT_EQ(image.size(), LessonFileSize);
    LessonDefinition read;
    ASSERT_EQ(ReadLessonDefinitionBlock(image.data(), image.size(), read), 1);
    EXPECT_EQ(read.targets[1], 70000);
    EXPECT_STREQ(read.track, "Harnwick");
    EXPECT_STREQ(read.picture, "lesson1");
    for (int version : {2, 4}) {
        std::vector<uint8_t> other = image;
        // The version sits in bytes 6 and 7, high byte first, right after the six letters of the
        // file tag. Nothing else in the image changes, so the version alone causes the refusal.
        other[6] = 0;
        other[7] = uint8_t(version);
        EXPECT_EQ(ReadLessonDefinitionBlock(other.data(), other.size(), read), 0) << version;
    }
    // A block one byte short of the full size is refused as well.
    EXPECT_EQ(ReadLessonDefinitionBlock(image.data(), image.size() - 1, read), 0);

    // On disk: a version-2 file cannot be started, the model code "DI" names
    // that model's car, a spare of 0 reads as 1.
    TempDir dir;
    std::strcpy(d.car, "DI");
    d.spare = 0;
    WriteLessonDefinition(d, image);
    dir.Write("data/training/di.lsn", std::string(image.begin(), image.end()));
    // Only the version byte differs from the di.lsn just written, which shows that the refusal of
    // old.lsn comes from its version and not from its content.
    image[7] = 2;
    dir.Write("data/training/old.lsn", std::string(image.begin(), image.end()));
    ASSERT_EQ(ReadLessonDefinition(read, "di"), 1);
    EXPECT_STREQ(read.car, "Dravin Vesper");
    EXPECT_EQ(read.spare, 1);
    EXPECT_EQ(ReadLessonDefinition(read, "old"), 0);
    EXPECT_EQ(ReadLessonDefinition(read, "..\\di"), 0);
}

TEST_F(LessonTest, TheListCountIsBoundedByTheStoredResults) {
    std::vector<LessonListEntry> entries;
    std::vector<uint8_t> image = ListImage(3, 3);
    ASSERT_TRUE(ReadLessonListBlock(image.data(), image.size(), entries));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_STREQ(entries[2].name, "lesson2");
    // With no language text read, the title is simply the name.
    EXPECT_STREQ(entries[2].title, "lesson2");
    EXPECT_EQ(entries[2].difficulty, 2);

    // The largest count allowed: one entry for each stored result.
    image = ListImage(LessonCount, LessonCount);
    EXPECT_TRUE(ReadLessonListBlock(image.data(), image.size(), entries));
    EXPECT_EQ(entries.size(), size_t(LessonCount));

    // In the first pass entries still holds the full list read above, so the check for empty
    // proves that a refused list clears what the caller had.
    for (int32_t count : {-1, LessonCount + 1, 0x7fffffff}) {
        image = ListImage(count, 2);
        std::string message;
        EXPECT_FALSE(ReadLessonListBlock(image.data(), image.size(), entries, &message));
        EXPECT_TRUE(entries.empty());
        EXPECT_NE(message.find("Lesson list refused"), std::string::npos) << count;
    }
    // Fewer records than counted: nothing.
    image = ListImage(5, 2);
    EXPECT_FALSE(ReadLessonListBlock(image.data(), image.size(), entries));
    EXPECT_TRUE(entries.empty());

    // The writer's image reads back; a refused file on disk says why.
    std::vector<LessonListEntry> written(2);
    std::strcpy(written[0].name, "first");
    std::strcpy(written[1].name, "second");
    written[1].difficulty = 1;
    WriteLessonList(written, image);
    ASSERT_TRUE(ReadLessonListBlock(image.data(), image.size(), entries));
    EXPECT_STREQ(entries[1].name, "second");
    TempDir dir;
    image = ListImage(-5, 0);
    dir.Write("data/training/lessons.lll", std::string(image.begin(), image.end()));
    // The capture has to exist before the read, since ReadLessonList returns no message and
    // reports the refusal through the user interface.
    MessageCapture messages;
    ReadLessonList(entries);
    EXPECT_TRUE(entries.empty());
    EXPECT_TRUE(messages.Has("Lesson list refused"));
}

TEST_F(LessonTest, TitlesComeFromAnAtSignLineOfTheLanguagesText) {
    TempDir dir;
    std::vector<LessonListEntry> written(2);
    std::strcpy(written[0].name, "first");
    std::strcpy(written[1].name, "second");
    std::vector<uint8_t> image;
    WriteLessonList(written, image);
    dir.Write("data/training/lessons.lll", std::string(image.begin(), image.end()));
    dir.Write("data/training/first_Deutsch.txt", "@Erste\nZiel\n\\\n");
    // No line here starts with an at sign, so the second lesson keeps its name as title even in
    // German.
    dir.Write("data/training/second_Deutsch.txt", "Zweite\n");
    // This title must not show up: in the built-in language the list uses the names, although a
    // text with a title line is there.
    dir.Write("data/training/first.txt", "@First title\n");
    std::vector<LessonListEntry> entries;
    ReadLessonList(entries); // the built-in language: the names
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_STREQ(entries[0].title, "first");
    std::strcpy(LanguageName, "Deutsch");
    ReadLessonList(entries);
    // The language is global and the fixture does not visibly restore it, so it goes back to the
    // built-in one before the checks.
    LanguageName[0] = 0;
    EXPECT_STREQ(entries[0].title, "Erste");
    EXPECT_STREQ(entries[1].title, "second");
}

TEST_F(LessonTest, HooksActOnlyWhileALessonRuns) {
    Car other;
    EXPECT_FALSE(LessonWrongRoute(other));
    LessonCollision();
    EXPECT_FALSE(Lesson.run.collision);

    // State 1 is a running lesson. Until here the same hooks returned false and left the run
    // untouched.
    Lesson.state = 1;
    Lesson.definition.mode = LessonRace;
    EXPECT_TRUE(LessonWrongRoute(other)) << "no penalty during a lesson";
    EXPECT_FALSE(Lesson.run.wrongRoute) << "not the player's car";
    LessonCollision();
    EXPECT_TRUE(Lesson.run.collision);
    EXPECT_STREQ(Lesson.centreMessage, "You had a collision with another car");

    // Three computer drivers finish ahead of the player: out of time, fourth.
    RaceRecord race;
    race.playerCount = 4;
    race.resultCount = 3;
    for (int i = 0; i < 4; ++i) {
        // Ids start at 1 while slots start at 0, and the results refer to ids. Slot 3, the only
        // local driver, is therefore player 4.
        race.slots[i].info.id = uint8_t(i + 1);
        race.slots[i].info.type = i < 3 ? PlayerLocalAi : PlayerLocalDriver;
    }
    for (int r = 0; r < 3; ++r) race.results[r].playerId = uint8_t(r + 1);
    // The second argument is the index of a result. After result 0 the player can still reach a
    // passing place, so the place is -1; after result 2 all three are taken and the lesson is
    // lost.
    LessonTimeOut(race, 0);
    EXPECT_EQ(Lesson.run.place, -1);
    LessonTimeOut(race, 2);
    EXPECT_EQ(Lesson.run.place, 3);
    EXPECT_TRUE(Lesson.run.outOfTime);
    EXPECT_EQ(Lesson.run.endTimer, 5000);

    // The player second: place 1, the end three seconds later.
    Lesson.run = {};
    race.results[1].playerId = 4;
    LessonTimeOut(race, 1);
    EXPECT_EQ(Lesson.run.place, 1);
    EXPECT_EQ(Lesson.run.endTimer, 3000);

    // The end during the start countdown is an early end.
    LessonEnd(4 * 100 + 150, 4);
    EXPECT_EQ(Lesson.state, 2);
    // The first end moved the lesson out of the running state, so it is set running again for the
    // second.
    Lesson.state = 1;
    LessonEnd(4 * 100 + 201, 4);
    EXPECT_EQ(Lesson.state, 3);
}

// A lesson's game drives the lesson car and records its replay without
// keeping it; the player's car and replay setting come back afterwards.
TEST_F(LessonTest, ThePlayersCarAndReplaySettingComeBack) {
    const ConfigSettings before = Config;
    for (int saving : {0, 1, 2}) {
        std::strcpy(Config.selectedCar, "Other Car");
        Config.sprAutoSave = saving;
        // The settings have to be remembered before the lesson's are applied, because applying
        // overwrites both the car and the replay setting.
        const LessonSettings kept = RememberLessonSettings();
        ApplyLessonSettings(TimeTrial());
        EXPECT_STREQ(Config.selectedCar, "Karvel Pica");
        EXPECT_EQ(Config.sprAutoSave, 1) << "recorded, not kept";
        RestoreLessonSettings(kept);
        EXPECT_STREQ(Config.selectedCar, "Other Car");
        EXPECT_EQ(Config.sprAutoSave, saving);
    }
    // Config is global and the loop leaves its own values in it, so the whole copy goes back for
    // later tests.
    Config = before;
}

// The data builder's lessons read through the program's readers: every
// mode, a stop to make, a known car and track, a text and a picture each.
TEST_F(LessonTest, TheDefaultLessonsCoverEveryMode) {
    TempDir dir;
    std::filesystem::create_directory(std::filesystem::path("data"));
    // The readers open data/training by a relative path, so a link of that name leads them to the
    // built lessons in the runtime directory.
    std::filesystem::create_directory_symlink(std::filesystem::path(TVN_RUNTIME_DIR) / "data" /
                                                  "training",
                                              std::filesystem::path("data") / "training");
    std::vector<LessonListEntry> entries;
    ReadLessonList(entries);
    ASSERT_GE(entries.size(), 4u);
    std::set<int> modes;
    bool stop = false;
    for (const LessonListEntry& e : entries) {
        LessonDefinition d;
        // Stops the test when a lesson cannot be read, since the checks below would otherwise
        // judge a definition that was never filled.
        ASSERT_EQ(ReadLessonDefinition(d, e.name), 1) << e.name;
        modes.insert(d.mode);
        stop = stop || d.requiredStop > 0;
        EXPECT_GE(CarIndex(d.car), 0) << e.name;
        EXPECT_STREQ(d.track, "Harnwick");
        EXPECT_LE(e.difficulty, 2) << e.name;
        std::FILE* text = OpenLessonText(e.name);
        ASSERT_NE(text, nullptr) << e.name;
        // OpenLessonText hands over an open file, and closing it is up to the caller.
        std::fclose(text);
        EXPECT_TRUE(std::filesystem::exists(std::string("data/training/") + d.picture + ".jpg"))
            << e.name;
    }
    // Comparing whole sets fails on a mode outside 0 to 3 as well as on a missing one, while
    // several lessons may share a mode.
    EXPECT_EQ(modes, (std::set<int>{0, 1, 2, 3}));
    EXPECT_TRUE(stop);
}

} // namespace
