#pragma once
// Training lessons: short driving tests on a given track and car, each with
// an objective text and three target standards (PRO, QUICK, OK).
//
// Lesson list "data\training\lessons.lll": tagged stream "TVNLLL", versions
// up to 3; i32 count, then count x 36 bytes: char[32] lesson name (the
// lesson file's name without extension), u8 difficulty (0 easy, 1 medium,
// 2 hard), 3 bytes not used. The count must lie within 0..LessonCount (one
// stored result per lesson in the player profile); another count refuses
// the whole list with a message.
//
// Lesson file "data\training\<name>.lsn": tagged stream "TVNLSN", version 3
// exactly; then u8 mode, u8 configuration, u8 required stop (s), u8 spare
// (0 read as 1), 3 x i32 target times (ms), i32 stop time limit (ms), f32
// checkpoint speed, char[32] car, char[32] track, char[32] layout, char[16]
// picture. 144 bytes in all.
//
// Lesson text "data\training\<name>_<language>.txt", else with the fallback
// language, else "data\training\<name>.txt": an optional title line
// starting with '@', then the objective, purpose and tips texts, each ending
// at a line that starts with a backslash.

#include "core/base/player_profile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct RaceRecord;

constexpr int LessonFileVersion = 3;
constexpr int LessonListVersion = 3;
constexpr size_t LessonListRecordSize = 36;
constexpr size_t LessonFileSize = 144;

enum LessonMode : uint8_t {
    LessonTimeTrial = 0,
    LessonBrakingTest = 1,
    LessonRace = 2,
    LessonFreePractice = 3,
};

struct LessonListEntry {
    char name[32] = {};
    uint8_t difficulty = 0;
    uint8_t spare[3] = {};
    char title[48] = {};
};

struct LessonDefinition {
    uint8_t mode = LessonTimeTrial;
    uint8_t configuration = 1;
    uint8_t requiredStop = 0; ///< s, 0 none
    uint8_t spare = 1;
    int32_t targets[3] = {}; ///< ms: PRO, QUICK, time limit
    int32_t stopTimeLimit = 0;
    float checkpointSpeed = 0;
    char car[32] = {};
    char track[32] = {};
    char layout[32] = {};
    char picture[16] = {};
};

// The list's records from a file image (header included); titles are the
// names. False (entries empty) for another magic, a later version, a short
// body or a count outside 0..LessonCount; message receives the reason when
// the count was refused.
bool ReadLessonListBlock(const uint8_t* data, size_t size, std::vector<LessonListEntry>& entries,
                         std::string* message = nullptr);
// The list file and the titles; a missing or refused file gives an empty
// list (a refused count also shows its message).
void ReadLessonList(std::vector<LessonListEntry>& entries);
// A lesson file image: 1 read, 0 not (another magic, another version than
// 3, a short body). A car named by the model code "DI" becomes that model's
// full car name.
int ReadLessonDefinitionBlock(const uint8_t* data, size_t size, LessonDefinition& definition);
int ReadLessonDefinition(LessonDefinition& definition, const char* name);
// The lesson's text file in the interface language, the fallback language
// or the built-in one; null when none opens or the name is no file name.
std::FILE* OpenLessonText(const char* name);
// The title of a text file's first line "@title" (cut to 47 characters);
// empty when the file starts with anything else.
std::string LessonTitleFromText(std::FILE* file);

void WriteLessonList(const std::vector<LessonListEntry>& entries, std::vector<uint8_t>& out);
void WriteLessonDefinition(const LessonDefinition& definition, std::vector<uint8_t>& out);

// Lessons open progressively: lesson index may be chosen while fewer than
// four lessons up to and including it are not passed.
int UnpassedLessonsUpTo(const uint8_t* results, int index);
bool LessonSelectable(const uint8_t* results, int index);

// What a lesson's game changes of the player's settings: the chosen car
// becomes the lesson's, and the replay is recorded (it plays after the
// lesson) but not kept by itself. Remembered when the lesson screen opens,
// put back when it closes.
struct LessonSettings {
    char car[32] = {};
    int sprAutoSave = 1;
};
LessonSettings RememberLessonSettings();
void ApplyLessonSettings(const LessonDefinition& definition);
void RestoreLessonSettings(const LessonSettings& settings);

// What a run gathered while its game ran.
struct LessonRunRecord {
    int32_t finishTime = 0; ///< ms, 0 not finished
    int32_t hits = 0;
    int32_t pitStopTime = 0; ///< longest stop, 1/100 s
    int32_t place = -1;      ///< race lessons: 0..2, 3 outside or failed, -1 none yet
    float checkpointSpeed = 0;
    int32_t endTimer = 0; ///< ms until the game is ended; 0 idle, -1 done
    bool falseStart = false, pitSpeeding = false, passed = false;
    bool collision = false, wrongRoute = false, outOfTime = false;
};

// The result page of an evaluated run: its lines, and the standard reached
// (0 PRO, 1 QUICK, 2 OK), -1 when failed.
struct LessonEvaluation {
    std::vector<std::string> lines;
    int standard = -1;
};
// Evaluates a finished (or abandoned) run; sets its passed flag, and in a
// failed run place 3 and, in free practice, hits 0.
LessonEvaluation EvaluateLesson(const LessonDefinition& definition, LessonRunRecord& run);
// The stored result of lesson index becomes 3 - standard when that is
// higher; true when it changed (the profile is then to be saved).
bool StoreLessonResult(uint8_t* results, int index, int standard);

// The running lesson, process-wide. State: 0 no lesson, 1 running, 2 ended
// at once (before the start was over), 3 ended after the start, 4 evaluated
// (its replay plays under the result). Lesson lifetime: ResetLessonProgress
// clears it whole when a lesson's game starts, when its game or replay has
// closed and when the lesson screen closes.
struct LessonProgress {
    int state = 0;
    LessonDefinition definition;
    LessonRunRecord run;
    int requiredStop = 0;        ///< 1/100 s, for the route rules
    bool noFinish = false;       ///< a braking test needs no finish line
    bool layoutLoaded = false;   ///< the lesson's layout replaced the track's own
    char centreMessage[64] = {}; ///< a message for the race display, taken once
};
extern LessonProgress Lesson;
void ResetLessonProgress();

// Hooks of the race rules. LessonWrongRoute: true while a lesson runs (the
// violation costs no penalty then); the local player's unfinished car fails
// the lesson once, with its centre message, and the lesson ends 5 s later.
struct Car;
bool LessonWrongRoute(const Car& car);
// A result row became final (race lessons only).
void LessonTimeOut(const RaceRecord& race, int row);
// The lesson car touched another car (race lessons only, once).
void LessonCollision();
// The player (Escape, a key or the lesson's own timer) ends the lesson's
// game: a game showing the lesson's replay ends; one still in its start
// (at most the countdown and 2 s) ends at once (state 2); later the game
// plays the lesson's replay at once, in the same view (state 3).
void EndLessonGame();
// The session's END was carried out at race step `step` of a race with a
// countdown of `countdown` s.
void LessonEnd(uint32_t step, int countdown);

class PhysicsObject;
// The route handed a timing line on to the car: the local player's car's
// speed there is the lesson's checkpoint speed.
void LessonLineCrossed(const Car& car);
// The physics' touch hook: the local player's car touched another car.
void LessonCarTouched(const PhysicsObject& car, const PhysicsObject& other);
