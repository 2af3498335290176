/*
 * Reads and writes the lesson files, follows a lesson while it is driven and judges the result. A
 * list names the lessons, a definition holds the car, track and targets, and a text file may
 * supply a title. During a run the event functions record what happens in the shared Lesson.run,
 * and only while Lesson.state is 1; LessonEnd or EndLessonGame moves the state on to 2 or 3.
 * EvaluateLesson turns the record into text lines and a standard, which StoreLessonResult keeps if
 * it is better. Config is changed for a lesson in the order remember, apply, restore.
 */
#include "race/lessons.h"

#include "core/base/car_table.h"
#include "core/base/config.h"
#include "core/base/file_helpers.h"
#include "core/base/log.h"
#include "core/base/tagged_stream.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "platform/files.h"
#include "race/game_session.h"
#include "race/race_record.h"
#include "vehicle/car.h"

#include <algorithm>
#include <cstring>

LessonProgress Lesson;

namespace {

constexpr size_t ListFileLimit = 16 + LessonCount * LessonListRecordSize;

void CopyName(char* out, size_t size, const char* text) {
    BoundedCopy(out, text, size);
}

// A failure reason's text as a centre message: without its leading "- ".
const char* ReasonWithoutDash(UiTextId id) {
    const char* text = UiTexts[id];
    return std::strncmp(text, "- ", 2) == 0 ? text + 2 : text;
}

} // namespace

// The list is emptied first and filled only after the checks on header, count and size, so a false
// return leaves it empty. Only a count out of range sets the message; the other refusals are
// silent.
bool ReadLessonListBlock(const uint8_t* data, size_t size, std::vector<LessonListEntry>& entries,
                         std::string* message) {
    entries.clear();
    TaggedStream s;
    int version = 0;
    if (!OpenTaggedBlock(s, data, size, "TVNLLL", version, LessonListVersion)) return false;
    int32_t count = ReadInt(s);
    if (s.overrun) return false;
    if (count < 0 || count > LessonCount) {
        if (message) {
            char text[96];
            std::snprintf(text, sizeof text, "Lesson list refused: %d lessons (at most %d)",
                          int(count), LessonCount);
            *message = text;
        }
        return false;
    }
    // Tested before the resize, so a count larger than the data can back allocates nothing.
    if (TaggedRemaining(s) < size_t(count) * LessonListRecordSize) return false;
    entries.resize(size_t(count));
    for (LessonListEntry& e : entries) {
        ReadFixedString(s, e.name, sizeof e.name);
        e.difficulty = uint8_t(ReadByte(s));
        ReadBytes(s, e.spare, sizeof e.spare);
        CopyName(e.title, sizeof e.title, e.name);
    }
    return true;
}

void ReadLessonList(std::vector<LessonListEntry>& entries) {
    entries.clear();
    std::vector<uint8_t> data;
    if (!ReadSmallFile("data\\training\\lessons.lll", data, ListFileLimit)) return;
    std::string message;
    if (!ReadLessonListBlock(data.data(), data.size(), entries, &message)) {
        if (!message.empty()) UiMessageError(message.c_str());
        return;
    }
    // Titles come from the text files only in another interface language.
    if (!LanguageName[0]) return;
    for (LessonListEntry& e : entries) {
        // A lesson without a text file, or with one that has no title line, keeps its name as the
        // title.
        std::FILE* file = OpenLessonText(e.name);
        if (!file) continue;
        std::string title = LessonTitleFromText(file);
        std::fclose(file);
        if (!title.empty()) CopyName(e.title, sizeof e.title, title.c_str());
    }
}

// Fills a local copy and hands it over at the end, so the caller's definition is untouched when 0
// is returned.
int ReadLessonDefinitionBlock(const uint8_t* data, size_t size, LessonDefinition& definition) {
    TaggedStream s;
    int version = 0;
    if (!OpenTaggedBlock(s, data, size, "TVNLSN", version, LessonFileVersion)) return 0;
    if (version != LessonFileVersion) return 0;
    if (TaggedRemaining(s) < LessonFileSize - 8) return 0;
    LessonDefinition d;
    d.mode = uint8_t(ReadByte(s));
    d.configuration = uint8_t(ReadByte(s));
    d.requiredStop = uint8_t(ReadByte(s));
    d.spare = uint8_t(ReadByte(s));
    if (d.spare == 0) d.spare = 1;
    for (int32_t& t : d.targets) t = ReadInt(s);
    d.stopTimeLimit = ReadInt(s);
    d.checkpointSpeed = ReadFloatClamped(s, 0.0f, 1.0e6f);
    ReadFixedString(s, d.car, sizeof d.car);
    ReadFixedString(s, d.track, sizeof d.track);
    ReadFixedString(s, d.layout, sizeof d.layout);
    ReadFixedString(s, d.picture, sizeof d.picture);
    if (s.overrun) return 0;
    // A car stored as "DI" is looked up as "DIV" and replaced by that row's full name; without
    // such a row "DI" stays.
    if (std::strcmp(d.car, "DI") == 0) {
        int row = CarIndexFromShort("DIV");
        if (row >= 0) CopyName(d.car, sizeof d.car, CarNameTable[row].fullName);
    }
    definition = d;
    return 1;
}

int ReadLessonDefinition(LessonDefinition& definition, const char* name) {
    if (!NameFitsFileName(name)) return 0;
    std::string path = std::string("data\\training\\") + name + ".lsn";
    std::vector<uint8_t> data;
    if (!ReadSmallFile(path.c_str(), data, 4096)) return 0;
    return ReadLessonDefinitionBlock(data.data(), data.size(), definition);
}

// For a lesson "stop" and the languages "A" and "B" it tries stop_A.txt, stop_B.txt and then
// stop.txt, and returns the first that opens. The caller closes the file.
std::FILE* OpenLessonText(const char* name) {
    if (!NameFitsFileName(name)) return nullptr;
    const char* languages[] = {LanguageName, FallbackLanguageName};
    for (const char* language : languages) {
        if (!language[0] || !NameFitsFileName(language)) continue;
        std::string path = std::string("data\\training\\") + name + "_" + language + ".txt";
        if (std::FILE* file = platform::OpenFile(path, "rb")) return file;
    }
    return platform::OpenFile(std::string("data\\training\\") + name + ".txt", "rb");
}

// A first line "@Braking" gives the title "Braking". The file is rewound with or without a title,
// so the caller can read it from the start.
std::string LessonTitleFromText(std::FILE* file) {
    char line[128];
    if (!std::fgets(line, sizeof line, file) || line[0] != '@') {
        std::rewind(file);
        return {};
    }
    std::string title(line + 1);
    while (!title.empty() && (title.back() == '\n' || title.back() == '\r')) title.pop_back();
    if (title.size() > 47) title.resize(47);
    // The page reader skips the title line by itself.
    std::rewind(file);
    return title;
}

// Titles are not stored; ReadLessonList works them out again from the names and text files.
void WriteLessonList(const std::vector<LessonListEntry>& entries, std::vector<uint8_t>& out) {
    TaggedStream s;
    CreateTaggedMemory(s, out, "TVNLLL", LessonListVersion);
    WriteInt(s, int32_t(entries.size()));
    for (const LessonListEntry& e : entries) {
        WriteFixedString(s, e.name, sizeof e.name);
        WriteByte(s, e.difficulty);
        WriteBytes(s, e.spare, sizeof e.spare);
    }
    CloseTagged(s);
}

// The fields have to go out in the order in which ReadLessonDefinitionBlock takes them, since
// nothing in the data labels them.
void WriteLessonDefinition(const LessonDefinition& d, std::vector<uint8_t>& out) {
    TaggedStream s;
    CreateTaggedMemory(s, out, "TVNLSN", LessonFileVersion);
    WriteByte(s, d.mode);
    WriteByte(s, d.configuration);
    WriteByte(s, d.requiredStop);
    WriteByte(s, d.spare);
    for (int32_t t : d.targets) WriteInt(s, t);
    WriteInt(s, d.stopTimeLimit);
    WriteFloat(s, d.checkpointSpeed);
    WriteFixedString(s, d.car, sizeof d.car);
    WriteFixedString(s, d.track, sizeof d.track);
    WriteFixedString(s, d.layout, sizeof d.layout);
    WriteFixedString(s, d.picture, sizeof d.picture);
    CloseTagged(s);
}

// Has to run before ApplyLessonSettings, which overwrites both values.
LessonSettings RememberLessonSettings() {
    LessonSettings kept;
    CopyName(kept.car, sizeof kept.car, Config.selectedCar);
    kept.sprAutoSave = Config.sprAutoSave;
    return kept;
}

void ApplyLessonSettings(const LessonDefinition& definition) {
    CopyName(Config.selectedCar, sizeof Config.selectedCar, definition.car);
    Config.sprAutoSave = 1;
}

void RestoreLessonSettings(const LessonSettings& kept) {
    CopyName(Config.selectedCar, sizeof Config.selectedCar, kept.car);
    Config.sprAutoSave = kept.sprAutoSave;
}

int UnpassedLessonsUpTo(const uint8_t* results, int index) {
    int k = 0;
    for (int i = 0; i <= index && i < LessonCount; ++i)
        if (results[i] == 0) ++k;
    return k;
}

// The lesson itself is counted. With nothing passed, lessons 0, 1 and 2 give 1, 2 and 3 and are
// open, while lesson 3 gives 4 and is shut; passing one of the first three opens it.
bool LessonSelectable(const uint8_t* results, int index) {
    return index >= 0 && index < LessonCount && UnpassedLessonsUpTo(results, index) < 4;
}

// Also writes to the run: passed is set either way, free practice zeroes the hits and a listed
// fault puts the place at 3. Faults of a finished run are gathered first and then listed together,
// so the driver sees more than the first one.
LessonEvaluation EvaluateLesson(const LessonDefinition& d, LessonRunRecord& run) {
    LessonEvaluation out;
    const int u = run.finishTime;
    if (u == 0 && d.mode != LessonFreePractice) {
        out.lines.emplace_back(UiTexts[run.outOfTime ? TX_3g_not_time : TX_3g_not_fini]);
        run.passed = false;
        return out;
    }
    bool tooLong = false, notFast = false;
    switch (d.mode) {
    case LessonTimeTrial:
        tooLong = u > d.targets[2];
        break;
    case LessonBrakingTest:
        tooLong = u > d.targets[2];
        notFast = run.checkpointSpeed < d.checkpointSpeed;
        break;
    case LessonRace:
        // Places count from 0, and LessonTimeOut caps them at 3, so 3 stands for everything behind
        // the first three.
        tooLong = run.place == 3;
        break;
    default:
        run.hits = 0; // objects hit do not count in free practice
        break;
    }
    const char* pitReason = nullptr;
    // With a required stop of 5, a pit time of 499 divides down to 4 and is too short, while 500
    // is enough.
    if (d.requiredStop) {
        if (run.pitStopTime == 0)
            pitReason = UiTexts[TX_3g_nopitstp];
        else if (run.pitStopTime / 100 < d.requiredStop)
            pitReason = UiTexts[TX_3g_not_long];
    }
    bool failed = tooLong || notFast || run.falseStart || run.hits > 0 || run.pitSpeeding ||
                  pitReason || run.collision || run.wrongRoute;
    if (failed) {
        out.lines.emplace_back(UiTexts[TX_3g_comp_but]);
        out.lines.emplace_back();
        if (run.falseStart) out.lines.emplace_back(UiTexts[TX_3h_false_st]);
        if (notFast) out.lines.emplace_back(UiTexts[TX_3g_not_fast]);
        if (tooLong)
            out.lines.emplace_back(
                UiTexts[d.mode == LessonBrakingTest ? TX_3g_slo_stop : TX_3g_too_long]);
        if (pitReason) out.lines.emplace_back(pitReason);
        if (run.hits == 1) {
            out.lines.emplace_back(UiTexts[TX_3g_hit_1_ob]);
        } else if (run.hits > 1) {
            char text[80];
            std::snprintf(text, sizeof text, UiTexts[TX_3g_hit_x_ob], int(run.hits));
            out.lines.emplace_back(text);
        }
        if (run.collision) out.lines.emplace_back(UiTexts[TX_3g_coll_car]);
        if (run.wrongRoute) out.lines.emplace_back(UiTexts[TX_3g_wrong_rt]);
        if (run.pitSpeeding) out.lines.emplace_back(UiTexts[TX_3g_exce_spd]);
        run.place = 3;
        run.passed = false;
        return out;
    }
    run.passed = true;
    out.lines.emplace_back(UiTexts[TX_3g_congrats]);
    // With targets of 6000, 6500 and 7000, a time of 6500 gives standard 1 and 6501 gives 2, as a
    // time equal to its target still meets it. In a race the place is the standard.
    int s;
    if (d.mode == LessonRace)
        s = run.place;
    else
        s = u <= d.targets[0] ? 0 : u <= d.targets[1] ? 1 : 2;
    if (s >= 0 && s <= 2) {
        static constexpr UiTextId names[3] = {TX_3a_rsk_prof, TX_3a_rsk_quik, TX_3a_rsk_okok};
        out.standard = s;
        out.lines.emplace_back();
        char text[96];
        std::snprintf(text, sizeof text, UiTexts[TX_3g_stndrd_x], UiTexts[names[s]]);
        out.lines.emplace_back(text);
    }
    return out;
}

// Standards 0, 1 and 2 are stored as 3, 2 and 1, which leaves 0 for a lesson not passed. Only a
// higher value replaces the old one; an equal one returns false.
bool StoreLessonResult(uint8_t* results, int index, int standard) {
    if (index < 0 || index >= LessonCount || standard < 0 || standard > 2) return false;
    uint8_t value = uint8_t(3 - standard);
    if (results[index] >= value) return false;
    results[index] = value;
    return true;
}

void ResetLessonProgress() {
    Lesson = LessonProgress{};
}

// True says that a lesson is under way, not that this call marked the run: another car, a finished
// one or a repeated mistake also gives true.
bool LessonWrongRoute(const Car& car) {
    if (Lesson.state != 1) return false;
    LessonRunRecord& run = Lesson.run;
    RaceEntry* local = CurrentRace ? FindLocalPlayer(*CurrentRace) : nullptr;
    if (!local || local->car != &car || car.progress.finished || run.wrongRoute) return true;
    run.wrongRoute = true;
    run.endTimer = 5000;
    CopyName(Lesson.centreMessage, sizeof Lesson.centreMessage, ReasonWithoutDash(TX_3g_wrong_rt));
    return true;
}

void LessonTimeOut(const RaceRecord& race, int row) {
    if (Lesson.state != 1 || Lesson.definition.mode != LessonRace) return;
    if (row < 0 || row >= race.resultCount) return;
    int slot = PlayerIndexById(race, race.results[row].playerId);
    if (slot < 0) return;
    LessonRunRecord& run = Lesson.run;
    if (race.slots[slot].info.type == PlayerLocalDriver) {
        run.place = std::min(row, 3);
        run.endTimer = 3000;
    } else if (run.place < 0 && row == 2) {
        // Another player in row 2 while the own place is still negative means that rows 0 to 2 are
        // taken. A place that passes is out of reach, so the run ends as out of time.
        CopyName(Lesson.centreMessage, sizeof Lesson.centreMessage, UiTexts[TX_3g_not_time]);
        run.outOfTime = true;
        run.endTimer = 5000;
        run.place = 3;
    }
}

// Sets no end timer: the drive goes on, and EvaluateLesson fails it afterwards. Contacts after the
// finish do not count.
void LessonCollision() {
    if (Lesson.state != 1 || Lesson.definition.mode != LessonRace) return;
    LessonRunRecord& run = Lesson.run;
    if (run.collision || run.finishTime) return;
    run.collision = true;
    CopyName(Lesson.centreMessage, sizeof Lesson.centreMessage, ReasonWithoutDash(TX_3g_coll_car));
}

void LessonEnd(uint32_t step, int countdown) {
    if (Lesson.state != 1) return;
    // A countdown of 3 puts the limit at 3 * 100 + 200 = 500, so step 500 gives state 2 and step
    // 501 state 3.
    Lesson.state = step <= uint32_t(countdown) * 100 + 200 ? 2 : 3;
    LogPrintf("lesson: ended at step %u, state %d", step, Lesson.state);
}

void EndLessonGame() {
    GameSession* game = CurrentGame;
    LeavePause();
    if (!game || !CurrentRace) return;
    if (game->replayView || GameMode == GameReplay) {
        EndGame();
        return;
    }
    if (Lesson.state != 1) return;
    const uint32_t step = CurrentRace->step;
    Lesson.state = game->stepCount <= uint32_t(CurrentRace->countdown) * 100 + 200 ? 2 : 3;
    LogPrintf("lesson: ended at step %u, state %d", step, Lesson.state);
    // State 2 ends the game at once; state 3 tries the replay first, and the game ends here only
    // if that returns false.
    if (Lesson.state == 2 || !PlayAfterLessonReplay(*game)) EndGame();
}

void LessonCarTouched(const PhysicsObject& car, const PhysicsObject&) {
    if (Lesson.state != 1 || !CurrentRace) return;
    RaceEntry* local = FindLocalPlayer(*CurrentRace);
    // The cast gives the address of the car's base part, so that both sides compare as the same
    // kind of object.
    if (local && local->car && static_cast<const PhysicsObject*>(local->car) == &car)
        LessonCollision();
}

void LessonLineCrossed(const Car& car) {
    if (Lesson.state != 1 || !CurrentRace) return;
    RaceEntry* local = FindLocalPlayer(*CurrentRace);
    // Each crossing overwrites the speed, so the braking test judges the last one.
    if (local && local->car == &car) Lesson.run.checkpointSpeed = car.speed;
}
