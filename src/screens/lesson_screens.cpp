// The training screens: "Select Lesson" lists the lessons of the lesson list
// with their difficulty and the best standard reached, and opens the lesson
// run screen for a chosen one. The run screen shows the lesson's objective,
// purpose and tips with its picture; "GO" opens the race view on the
// lesson's track with the lesson's race (the player, and in a race lesson
// the computer drivers PRO, QUICK and OK). While that game runs, the run
// screen follows the player's car and ends the game once the lesson is over;
// afterwards it shows the evaluation over the lesson's replay and stores the
// standard reached in the player profile. The player's car and replay
// setting are put back when the run screen closes.
#include "screens/front_end.h"
#include "screens/screens.h"

#include "core/base/car_table.h"
#include "core/base/file_helpers.h"
#include "core/base/frame_timing.h"
#include "core/base/log.h"
#include "core/base/player_profile.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "net/net.h"
#include "platform/files.h"
#include "platform/render_states.h"
#include "race/game_session.h"
#include "race/lessons.h"
#include "race/race_net.h"
#include "race/race_record.h"
#include "race/session_logic.h"
#include "race/spr_replay.h"
#include "render/batch.h"
#include "render/frame.h"
#include "render/game_textures.h"
#include "render/state_cache.h"
#include "render/texture.h"
#include "screens/race_display.h"
#include "ui/ui.h"
#include "vehicle/car.h"
#include "world/layout_circles.h"
#include "world/layout_file.h"
#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The three standards of a lesson, best first; also the names of the race
// lesson's computer drivers.
constexpr UiTextId StandardNames[3] = {TX_3a_rsk_prof, TX_3a_rsk_quik, TX_3a_rsk_okok};
constexpr int ListRows = 20;
constexpr float RowStep = 0.06f;

enum LessonActionKind : int {
    ActionClose = 0,
    ActionStart = 1,
    ActionTryAgain = 2,
    ActionNext = 3
};

// The "Select Lesson" screen; alive from CreateLessonScreen until its frame
// sees it closed.
struct LessonSelectScreen {
    Screen screen;
    std::vector<LessonListEntry> list;
    int selected = -1;
    int firstVisible = 0;
    bool finalChosen = false; ///< the last chosen lesson is the list's last
    bool nextRequest = false; ///< the run screen closed with "next lesson"
    TrackSelection remembered{};
};
LessonSelectScreen choice;

// The lesson run screen; one at a time.
struct LessonRunScreen {
    Screen screen;
    // Filled by ReadLessonDefinition before the screen is set up; the texts, the race setup and
    // the evaluation all read it.
    LessonDefinition definition;
    int index = 0;
    char name[32] = {};
    char title[48] = {};
    // Objective, purpose, tips and, for a time trial, the target times; after a game page 0 holds
    // the evaluation and the others are empty.
    TextPage pages[4];
    // The screen's own copy of Lesson.run, taken when the game is over, because
    // ResetLessonProgress is called before the result page is finished with.
    LessonRunRecord run;
    bool evaluated = false; ///< the result page is shown
    bool textsShown = false;
    bool gameOpen = false;    ///< the race view of a start or of its replay is open
    bool replaying = false;   ///< that view plays the lesson's replay under the result page
    bool replayShown = false; ///< the replay's game started
    // What Enter does: start at first, and after an evaluation the next lesson if this one was
    // passed, else another try.
    int enterAction = ActionStart;
    // The action waiting for an open game or replay to close; -1 when none waits.
    int chosenAction = -1;
    Material* picture = nullptr;
    LessonSettings remembered; ///< the player's, put back when the screen closes
};
LessonRunScreen lesson;

// The replay a lesson's game records, played back after it and deleted
// once it has been shown.
std::string LessonReplayPath() {
    return std::string("data\\spr\\") + SprTempName + ".spr";
}

// Standards count upwards here (1 OK, 2 QUICK, 3 PRO), the reverse of the order in StandardNames.
// Results above 3 read as 3, and 0 shows a dash.
const char* StandardName(int result) {
    switch (std::min(result, 3)) {
    case 1:
        return UiTexts[TX_3a_rsk_okok];
    case 2:
        return UiTexts[TX_3a_rsk_quik];
    case 3:
        return UiTexts[TX_3a_rsk_prof];
    default:
        return "-";
    }
}

const char* DifficultyName(int difficulty) {
    switch (difficulty) {
    case 0:
        return UiTexts[TX_3g_dif_easy];
    case 1:
        return UiTexts[TX_3g_dif_medi];
    default:
        return UiTexts[TX_3g_dif_hard];
    }
}

void NotFound(const char* what) {
    char text[96];
    std::snprintf(text, sizeof text, "%s %s", UiTexts[TX_3a_cnocolon], what);
    UiMessageError(text);
}

// --- The run screen ------------------------------------------------------

void ReadLessonTexts() {
    for (TextPage& page : lesson.pages) TextPageInit(page, 0);
    std::FILE* file = OpenLessonText(lesson.name);
    if (file) {
        LoadTextPage(lesson.pages[0], file, UiTexts[TX_3g_tit_obje], 0.045f, 1.6f);
        TextPageLimitLines(lesson.pages[0], 4);
        LoadTextPage(lesson.pages[1], file, UiTexts[TX_3g_tit_purp], 0.024f, 1.6f);
        int purpose = TextPageLimitLines(lesson.pages[1], 7);
        LoadTextPage(lesson.pages[2], file, UiTexts[TX_3g_tit_tips], 0.024f, 1.6f);
        // Purpose and tips share the left column, so the tips get what the purpose leaves: a
        // purpose value of 5 allows 12 lines of tips, one below 2 allows 18.
        TextPageLimitLines(lesson.pages[2], purpose < 2 ? 18 : 17 - purpose);
        std::fclose(file);
    } else {
        // Without a text file the lesson's name replaces the title, and the three text pages stay
        // empty, so no panels are drawn for them.
        BoundedCopy(lesson.title, lesson.name, sizeof lesson.title);
    }
    if (lesson.definition.mode == LessonTimeTrial) {
        TextPage& page = lesson.pages[3];
        BoundedCopy(page.lines[0], UiTexts[TX_3g_tit_targ], TextPage::LineSize);
        for (int i = 0; i < 3; ++i) {
            char time[32];
            FormatLapTime(time, sizeof time, "", false, lesson.definition.targets[i] / 10, 0);
            std::snprintf(page.lines[i + 1], TextPage::LineSize, "%-8s %s",
                          UiTexts[StandardNames[i]], time);
        }
    }
    lesson.textsShown = true;
    lesson.evaluated = false;
}

void LoadLessonPicture() {
    lesson.picture = nullptr;
    if (!lesson.definition.picture[0] || Frame.skip) return;
    std::string path = std::string("data\\training\\") + lesson.definition.picture + ".jpg";
    if (!platform::FileExists(path)) return;
    int kind = TexLoad.kind;
    // The kind is a global that applies to whatever texture is loaded next, so it is set for this
    // one picture only and put back afterwards.
    TexLoad.kind = 4;
    lesson.picture = GetTexture(lesson.definition.picture);
    TexLoad.kind = kind;
}

// The race of a lesson, built when the race view has loaded the track.
bool SetUpLessonRace(TrackWorld* w) {
    const LessonDefinition& d = lesson.definition;
    RaceRecord& race = *InitRace();
    BoundedCopy(race.trackName, w->longName, sizeof race.trackName);
    race.aiSkill = 4;
    race.qualifyingMinutes = 0;
    race.wind = 0;
    if (d.mode == LessonRace) {
        // The computer drivers join before the player, with ids 1 to 3 and the names of the
        // standards, best first. All of them drive the lesson's car.
        for (int i = 0; i < 3; ++i) {
            PlayerInfo info{};
            info.type = PlayerLocalAi;
            info.controlFlags = 512;
            info.connection = uint8_t(RaceOwnConnection());
            info.id = uint8_t(i + 1);
            BoundedCopy(info.name, UiTexts[StandardNames[i]], sizeof info.name);
            int slot = NewPlayerSlot(race, info);
            if (slot < 0 || !ApplyCarChoice(race.slots[slot].carInfo, d.car)) return false;
        }
    }
    PlayerInfo info;
    FillLocalPlayerInfo(info, nullptr);
    // The id continues from the race's player count, so it does not collide with the ids given to
    // the computer drivers above.
    info.id = uint8_t(race.playerCount + 1);
    int slot = NewPlayerSlot(race, info);
    if (slot < 0 || !ApplyCarChoice(race.slots[slot].carInfo, d.car)) {
        LogPrintf("lesson: car %s not loaded", d.car);
        return false;
    }
    // The lesson's layout takes the place of the track's own, with its race
    // length (free practice keeps its practice session).
    int length = 1;
    bool layout = false;
    if (d.layout[0]) {
        // A layout that cannot be loaded is reported, but the lesson still starts; layoutLoaded
        // keeps the outcome.
        layout = LoadLessonLayout(w, d.layout, &length);
        if (layout)
            LogPrintf("lesson: layout %s, %d objects, %d circles", d.layout, w->layoutObjectCount,
                      LayoutCircles.count);
        else
            NotFound(d.layout);
    }
    SetRaceLength(race, d.mode == LessonFreePractice ? 0 : length);
    // The reset has to come before the fields below are set, as it clears the progress of an
    // earlier run. State 1 is the running game, the only state in which FollowGame measures the
    // player.
    ResetLessonProgress();
    Lesson.state = 1;
    Lesson.definition = d;
    Lesson.requiredStop = d.requiredStop * 100;
    Lesson.noFinish = d.mode == LessonBrakingTest;
    Lesson.layoutLoaded = layout;
    RaceControl.kind = SessionRace;
    LogPrintf("lesson: %s started, mode %d, %d players", lesson.name, d.mode, race.playerCount);
    return true;
}

// The one way in for buttons, keys and postponed actions. While a game or replay is open the
// action is only stored and the game told to end; GameClosed calls this again once the view is
// gone. Further input is ignored as long as an action waits.
void LessonAction(Screen* screen, int action) {
    if (lesson.chosenAction >= 0) return;
    if (lesson.gameOpen) {
        // Ends the game (or the view still loading its track); the action
        // follows once it has closed.
        if (CurrentGame)
            EndGame();
        else if (screen->child)
            CloseScreen(screen->child);
        lesson.chosenAction = action;
        return;
    }
    switch (action) {
    case ActionClose:
        CloseScreen(screen);
        break;
    case ActionStart: {
        // One session at a time: while another is still set, the button does nothing.
        if (RaceControl.kind != SessionNone) return;
        const LessonDefinition& d = lesson.definition;
        ApplyLessonSettings(d);
        platform::RemoveFile(LessonReplayPath()); // only this game's may play after it
        Screen* view = OpenRaceViewFor(screen, d.track, d.configuration, SetUpLessonRace);
        if (!view) {
            NotFound(d.track);
            return;
        }
        // A new try starts from an empty record; place -1 stands for no place yet, since 0 could
        // be read as one.
        lesson.run = {};
        lesson.run.place = -1;
        lesson.gameOpen = true;
        lesson.textsShown = false;
        SetScreenChild(screen, view);
        break;
    }
    case ActionTryAgain:
        ReadLessonTexts();
        break;
    case ActionNext:
        // The run screen does not open its successor. It leaves this flag and closes, and the
        // selection screen opens the following lesson once its child is gone.
        choice.nextRequest = true;
        CloseScreen(screen);
        break;
    default:
        break;
    }
}

// Buttons hand their value over as the second argument.
void ActionClicked(Screen* screen, intptr_t, intptr_t action) {
    LessonAction(screen, int(action));
}

void Evaluate();

// Each frame while the game runs: what the player's car did and
// the timer that ends the lesson.
void FollowGame() {
    // Works on the shared Lesson.run, not on lesson.run, which is only copied from it later. After
    // the measuring, the end timer decides when to ask for the end of the game: 0 is not started,
    // a positive value is the milliseconds left, -1 means the request has gone out.
    LessonRunRecord& run = Lesson.run;
    RaceEntry* e = CurrentRace && CurrentGame ? FindLocalPlayer(*CurrentRace) : nullptr;
    if (!CurrentGame) return; // the track still loads
    // Emptying the text after handing it over makes each message go out once instead of every
    // frame.
    if (Lesson.centreMessage[0]) {
        SetCentreMessage(Lesson.centreMessage);
        Lesson.centreMessage[0] = 0;
    }
    if (Lesson.state == 3) {
        // The game plays the lesson's replay now: the result page goes over
        // it, and its buttons end it.
        lesson.run = Lesson.run;
        // Evaluate reads lesson.run, so the copy above must come first. State 4 keeps this block
        // from running a second time and storing the result again.
        Evaluate();
        Lesson.state = 4;
        lesson.replaying = lesson.replayShown = true;
        LogLine("lesson: replay");
        return;
    }
    if (Lesson.state != 1) return;
    int elapsed = 0;
    if (!e || !e->car) {
        // Without a car there is nothing left to measure, so the lesson ends after a second,
        // unless a timer already runs or the request has been sent.
        if (run.endTimer == 0) run.endTimer = 1000;
    } else {
        const Car& c = *e->car;
        const CarRaceProgress& p = c.progress;
        run.falseStart = p.falseStart != 0;
        if (p.finished) {
            // Taken once, at the first frame that sees the finish. The race time is in hundredths
            // and is stored in milliseconds; at least 1, because 0 means not finished.
            if (!run.finishTime) run.finishTime = std::max(1, p.raceTimeAtLap * 10);
        } else {
            // The 3000 of a false start is taken off first, and each full 200 of the rest counts
            // as one hit: a penalty of 3400 with a false start gives 400 / 200 = 2 hits. The
            // maximum keeps hits already counted when the penalty falls again.
            int penalty = std::max(0, p.penaltyTime - (run.falseStart ? 3000 : 0));
            run.hits = std::max(run.hits, penalty / 200);
        }
        // Set and never cleared here, so the fact survives when a later penalty changes the
        // reason.
        if (p.penaltyReason == 4) run.pitSpeeding = true;
        run.pitStopTime = std::max(run.pitStopTime, p.lastStopTime);
        // Milliseconds since the start, at 10 ms a step. Before the start step it stays 0, so
        // waiting on the grid does not use up the time limit.
        if (c.stepCounter > c.raceStartStep) elapsed = int(c.stepCounter - c.raceStartStep) * 10;
    }
    if (run.endTimer > 0) {
        // Counts real time, with at least 1 ms a frame, so that the timer runs out even when a
        // frame reports no time.
        run.endTimer -= std::max(Timing.realMs, 1);
        if (run.endTimer <= 0) {
            // With -1 neither branch is entered again, so the end is requested only once.
            run.endTimer = -1;
            LogLine("lesson: the lesson is over");
            VoteRequest(RequestEnd);
        }
    } else if (run.endTimer == 0) {
        const LessonDefinition& d = lesson.definition;
        // The slowest target, the one for OK, is the limit: beyond it no standard can be reached.
        // The braking test has a limit of its own.
        int limit = d.mode == LessonBrakingTest ? d.stopTimeLimit : d.targets[2];
        if (run.finishTime) {
            // The finish is checked before the time limit, so a car that has finished gets its
            // three seconds and is not reported as out of time.
            run.endTimer = 3000;
        } else if (d.mode != LessonRace && elapsed > limit) {
            SetCentreMessage(UiTexts[TX_3g_not_time]);
            run.outOfTime = true;
            run.endTimer = 5000;
        }
    }
}

// Turns the finished run into the result page and the profile entry. lesson.run must have been
// copied from Lesson.run before the call. Lines beyond the page's room are dropped from the
// screen.
void Evaluate() {
    LessonEvaluation result = EvaluateLesson(lesson.definition, lesson.run);
    for (TextPage& page : lesson.pages) TextPageInit(page, 0);
    for (size_t i = 0; i < result.lines.size() && i < size_t(TextPage::Lines); ++i) {
        BoundedCopy(lesson.pages[0].lines[i], result.lines[i].c_str(), TextPage::LineSize);
        if (!result.lines[i].empty()) LogPrintf("lesson: %s", result.lines[i].c_str());
    }
    // The profile is written to disk only when the store reports true.
    if (StoreLessonResult(PlayerProfile.lessonResults, lesson.index, result.standard))
        SavePlayerProfile();
    lesson.evaluated = true;
    lesson.textsShown = false;
    lesson.enterAction = lesson.run.passed ? ActionNext : ActionTryAgain;
}

// The lesson's replay plays at once behind the result page; the page's
// buttons end it.
void PlayLessonReplay(Screen* screen) {
    // Without a replay file, or when the view does not open, the result page simply stays as it
    // is, with no game behind it.
    if (!platform::FileExists(LessonReplayPath())) return;
    Screen* view = OpenReplayView(screen, SprTempName);
    if (!view) return;
    SetScreenChild(screen, view);
    lesson.gameOpen = lesson.replaying = true;
    Lesson.state = 4;
    LogLine("lesson: replay");
}

// The race view has closed: the lesson's game or its replay is over.
void GameClosed(Screen* screen) {
    lesson.gameOpen = false;
    if (lesson.replaying) {
        // Escape in the replay ends the lesson.
        if (lesson.replayShown && lesson.chosenAction < 0) lesson.chosenAction = ActionClose;
        lesson.replaying = lesson.replayShown = false;
        ResetLessonProgress();
        platform::RemoveFile(LessonReplayPath());
    } else {
        // Record and state are read before the reset, which would otherwise leave nothing to
        // evaluate.
        lesson.run = Lesson.run;
        int state = Lesson.state;
        ResetLessonProgress();
        if (state == 3) {
            Evaluate();
            // If the player has already chosen an action, the replay is skipped and the action
            // below runs at once.
            if (lesson.chosenAction < 0) PlayLessonReplay(screen);
        } else {
            ReadLessonTexts(); // ended at once: back to the objective
            lesson.enterAction = ActionStart;
        }
    }
    int action = lesson.chosenAction;
    // Must be cleared before the call: LessonAction returns straight away while an action is
    // waiting.
    lesson.chosenAction = -1;
    if (action >= 0) LessonAction(screen, action);
}

void DrawPicture(float left, float top, float right, float bottom) {
    if (!lesson.picture) return;
    Batch2DBegin(lesson.picture);
    uint32_t a = Batch2DVertex(left, top, 0, 0, 0xFFFFFFFFu);
    uint32_t b = Batch2DVertex(right, top, 1, 0, 0xFFFFFFFFu);
    uint32_t c = Batch2DVertex(right, bottom, 1, 1, 0xFFFFFFFFu);
    uint32_t d = Batch2DVertex(left, bottom, 0, 1, 0xFFFFFFFFu);
    Batch2DQuad(a, b, c, d);
    Batch2DFlush();
}

// A panel with the page's lines, step apart.
void DrawPage(const TextPage& page, float left, float right, float top, float step = RowStep) {
    // Static because ButtonAdd is given only the colour's address, which stays valid after the
    // function returns.
    static const UiColour text{200, 200, 200, 0};
    int lines = TextPageLineCount(page);
    if (!lines) return;
    ButtonAdd(nullptr, left, top, right, top + 0.02f + step * float(lines), 0, "", 0, 2,
              PanelLabelCentre, &InterfaceColours.bigText, nullptr);
    for (int i = 0; i < lines; ++i) {
        if (!page.lines[i][0]) continue;
        float y = top + 0.01f + step * float(i);
        ButtonAdd(nullptr, left + 0.02f, y, right - 0.02f, y + step, 0, page.lines[i], 0, 1,
                  LabelPlain, &text, nullptr);
    }
}

void DrawRunScreen(Screen* screen) {
    DrawScreenTitle(lesson.title, 0, false);
    if (lesson.evaluated) {
        DrawPage(lesson.pages[0], -0.8f, 0.8f, -0.6f);
    } else {
        DrawPage(lesson.pages[0], -0.9f, 0.9f, -0.75f, 0.08f);
        DrawPage(lesson.pages[1], -0.9f, 0.1f, -0.4f);
        DrawPage(lesson.pages[2], -0.9f, 0.1f, 0.02f);
        // Filled for time trials only; for other lessons the page is empty and no panel appears.
        DrawPage(lesson.pages[3], 0.2f, 0.9f, 0.4f);
        if (lesson.textsShown) DrawPicture(0.2f, -0.4f, 0.9f, 0.3f);
    }
    AddStandardButton(screen, ActionClose, ActionClicked, UiTexts[TX_3a_backbutt]);
    if (!lesson.evaluated) {
        AddRightButton(screen, ActionStart, ActionClicked, UiTexts[TX_3a_capitlgo], 0);
    } else if (lesson.run.passed) {
        // The list's last lesson only gets another label. The action is the same, and the
        // selection screen then finds no further lesson and shows its list.
        const char* next = UiTexts[choice.finalChosen ? TX_3g_lsn_fini : TX_3g_lsn_next];
        AddRightButton(screen, ActionNext, ActionClicked, next, 0.1f);
        ButtonAdd(screen, 0.3f, 0.85f, 0.62f, 1, ActionTryAgain, UiTexts[TX_3g_lsn_trya], 0, 0,
                  ButtonStandard, &InterfaceColours.buttonAlt, ActionClicked);
    } else {
        AddRightButton(screen, ActionTryAgain, ActionClicked, UiTexts[TX_3g_lsn_trya], 0.1f);
    }
}

// The run screen's frame, in three phases. A closed screen is torn down; with a game open the
// frame follows it, or draws the result page over the replay; otherwise it draws the page and its
// buttons. The child runs first, so that its closing is noticed in the same frame.
Screen* LessonRunFrame(Screen* screen) {
    if (!screen->alive) {
        // The view gets a last frame to close itself before the lesson state is reset and the
        // player's settings return, so the game does not end with changed settings.
        if (lesson.gameOpen && screen->child) {
            CloseScreen(screen->child);
            RunScreenChild(screen);
        }
        ResetLessonProgress();
        if (lesson.replaying) platform::RemoveFile(LessonReplayPath());
        RestoreLessonSettings(lesson.remembered);
        lesson.picture = nullptr;
        lesson.gameOpen = lesson.replaying = false;
        ShowScreen(screen->parent);
        LogPrintf("lesson: %s closed", lesson.name);
        return nullptr;
    }
    RunScreenChild(screen);
    if (lesson.gameOpen) {
        // The view's closing and what follows it go on without input.
        ScreenAnimating = true;
        if (screen->child) {
            if (lesson.replaying) {
                // Stays true once the replay's game has been seen. GameClosed needs it to tell a
                // replay the player left from one that never started.
                lesson.replayShown = lesson.replayShown || CurrentGame;
                DrawRunScreen(screen);
            } else
                FollowGame();
            return screen;
        }
        GameClosed(screen);
        // GameClosed may have closed this screen or opened the replay; in both cases the plain
        // page must not be drawn over it now.
        if (!screen->alive || lesson.gameOpen) return screen;
        ShowScreen(screen);
    }
    if (ScreenPoll(screen)) return screen;
    DrawRunScreen(screen);
    return screen;
}

void LessonRunKey(Screen* screen, int key) {
    if (lesson.gameOpen) {
        // An open view gets every key, Enter and Escape included, so during the replay the result
        // page is worked by its buttons alone.
        if (screen->child && screen->child->key) screen->child->key(screen->child, key);
        return;
    }
    switch (key) {
    case 13:
        LessonAction(screen, lesson.enterAction);
        return;
    case 27:
    case 'Q':
    case 'X':
        LessonAction(screen, ActionClose);
        return;
    default:
        ScreenDefaultKey(screen, key);
    }
}

// Checks the definition, the layout file, the car and the track before the screen is set up. A
// failure gives a message and null, and the list stays in front.
Screen* OpenLessonRun(Screen* parent, const char* name, const char* title, int index) {
    lesson = LessonRunScreen{};
    // Taken before anything of the lesson is applied; the teardown in LessonRunFrame puts it back.
    lesson.remembered = RememberLessonSettings();
    BoundedCopy(lesson.name, name, sizeof lesson.name);
    BoundedCopy(lesson.title, title, sizeof lesson.title);
    lesson.index = index;
    if (!ReadLessonDefinition(lesson.definition, name)) {
        NotFound(name);
        LogPrintf("lesson: %s cannot be started", name);
        return nullptr;
    }
    const LessonDefinition& d = lesson.definition;
    if (d.layout[0]) {
        std::string path = std::string("data\\training\\") + d.layout + ".lyt";
        if (!NameFitsFileName(d.layout) || !platform::FileExists(path)) {
            NotFound(d.layout);
            return nullptr;
        }
    }
    if (CarIndex(d.car) < 0) {
        NotFound(d.car);
        return nullptr;
    }
    if (FindTrackSite(d.track) < 0) {
        NotFound(d.track);
        return nullptr;
    }
    InitScreen(&lesson.screen, parent, LessonRunFrame, LessonRunKey, ScreenDefaultMouse, "lesson",
               1);
    // Needs the definition read above, since its mode decides whether the target times are listed.
    ReadLessonTexts();
    LoadLessonPicture();
    lesson.chosenAction = -1;
    ShowScreen(&lesson.screen);
    ScreenAnimating = true; // drawn at once, also when the list opened it by itself
    LogPrintf("lesson: %s opened", name);
    return &lesson.screen;
}

// --- The selection screen -----------------------------------------------

void ChooseLesson(Screen* screen, int index) {
    const int count = int(choice.list.size());
    if (count == 0) return;
    // The index is forced into the list, so callers may pass one past either end.
    index = std::clamp(index, 0, count - 1);
    choice.selected = index;
    if (count > ListRows)
        choice.firstVisible =
            std::clamp(choice.firstVisible, std::max(0, index - ListRows + 1), index);
    choice.finalChosen = index == count - 1;
    const LessonListEntry& e = choice.list[size_t(index)];
    // The selection has moved even if the lesson does not open; the message is shown over the
    // list.
    if (Screen* run = OpenLessonRun(screen, e.name, e.title, index)) SetScreenChild(screen, run);
}

void LessonClicked(Screen* screen, intptr_t, intptr_t index) {
    ChooseLesson(screen, int(index));
}

void LeaveLessons(Screen* screen, intptr_t, intptr_t) {
    CloseScreen(screen);
}

void DrawLessonList(Screen* screen) {
    const int count = int(choice.list.size());
    const uint8_t* results = PlayerProfile.lessonResults;
    constexpr float top = -0.72f;
    ButtonAdd(nullptr, -0.9f, top, -0.8f, top + 0.05f, 0, "#", 0, 0, LabelPlain,
              &InterfaceColours.titleGrey, nullptr);
    ButtonAdd(nullptr, -0.78f, top, 0.2f, top + 0.05f, 0, UiTexts[TX_3g_hdr_name], 0, 0, LabelLeft,
              &InterfaceColours.titleGrey, nullptr);
    ButtonAdd(nullptr, 0.45f, top, 0.9f, top + 0.05f, 0, UiTexts[TX_3g_hdr_diff], 0, 0, LabelLeft,
              &InterfaceColours.titleGrey, nullptr);
    // The scroll bar is given the address of this value, so it is brought back into range before
    // the rows are worked out.
    choice.firstVisible = std::clamp(choice.firstVisible, 0, std::max(0, count - ListRows));
    const int last = std::min(count, choice.firstVisible + ListRows);
    // One buffer for each visible row, and static, because the button is handed a pointer to the
    // text. A single shared buffer would put the same number in every row.
    static char numbers[ListRows][12];
    for (int i = choice.firstVisible; i < last; ++i) {
        const float y = top + 0.07f + RowStep * float(i - choice.firstVisible);
        const LessonListEntry& e = choice.list[size_t(i)];
        char* number = numbers[i - choice.firstVisible];
        std::snprintf(number, sizeof numbers[0], "%d", i + 1);
        ButtonAdd(nullptr, -0.9f, y, -0.8f, y + 0.05f, 0, number, 0, 0, LabelPlain,
                  &InterfaceColours.bigText, nullptr);
        const bool open = LessonSelectable(results, i);
        // The first match wins: the chosen lesson, then one that is still closed, then one with a
        // standard reached, then one open but not yet passed.
        const UiColour* colour = i == choice.selected ? &InterfaceColours.textSelected
                                 : !open              ? &InterfaceColours.textUnavailable
                                 : results[i]         ? &InterfaceColours.bigText
                                                      : &InterfaceColours.textString;
        // A closed lesson is drawn without a screen and without a handler, so a click on it starts
        // nothing.
        ButtonAdd(open ? screen : nullptr, -0.78f, y, 0.2f, y + 0.05f, i, e.title, 0, 0, ButtonText,
                  colour, open ? LessonClicked : nullptr);
        ButtonAdd(nullptr, 0.25f, y, 0.43f, y + 0.05f, 0, StandardName(results[i]), 0, 0, LabelLeft,
                  &InterfaceColours.bigText, nullptr);
        ButtonAdd(nullptr, 0.45f, y, 0.9f, y + 0.05f, 0, DifficultyName(e.difficulty), 0, 0,
                  LabelLeft, &InterfaceColours.bigText, nullptr);
    }
    if (count > ListRows)
        AddScrollBar(screen, -0.9f, 0.92f, top + 0.07f, 0.97f, top + 0.07f + RowStep * ListRows,
                     &choice.firstVisible, ListRows, count);
}

void FirstOrNextClicked(Screen* screen, intptr_t, intptr_t index) {
    ChooseLesson(screen, int(index));
}

// Runs the lesson screen as its child and, when that has closed with a request for the next
// lesson, opens it from here.
Screen* LessonSelectFrame(Screen* screen) {
    if (!screen->alive) {
        // An open lesson closes first: it puts the player's settings back.
        if (screen->child) {
            CloseScreen(screen->child);
            RunScreenChild(screen);
        }
        SelectedTrack = choice.remembered;
        // The screen lies inside choice, so the parent must be read before the record is replaced;
        // the same goes for the remembered track above.
        Screen* parent = screen->parent;
        choice = LessonSelectScreen{};
        ShowScreen(parent);
        LogLine("training: closed");
        return nullptr;
    }
    RunScreenChild(screen);
    if (!screen->child && choice.nextRequest) {
        choice.nextRequest = false;
        // After the last lesson the request is dropped and the list stays.
        if (choice.selected + 1 < int(choice.list.size()))
            ChooseLesson(screen, choice.selected + 1);
    }
    if (ScreenPoll(screen)) return screen;
    DrawScreenTitle(UiTexts[TX_3g_tr_title], 0, false);
    DrawLessonList(screen);
    AddStandardButton(screen, 0, LeaveLessons, UiTexts[TX_3a_backbutt]);
    if (choice.selected < 0) {
        if (!choice.list.empty())
            AddRightButton(screen, 0, FirstOrNextClicked, UiTexts[TX_3g_lsn_firs], 0.1f);
    } else if (!choice.finalChosen &&
               UnpassedLessonsUpTo(PlayerProfile.lessonResults, choice.selected) < 3) {
        AddRightButton(screen, choice.selected + 1, FirstOrNextClicked, UiTexts[TX_3g_lsn_next],
                       0.1f);
    }
    return screen;
}

void LessonSelectKey(Screen* screen, int key) {
    switch (key) {
    case 13:
        // Enter opens the chosen lesson again; before a first choice it does nothing.
        if (choice.selected >= 0) ChooseLesson(screen, choice.selected);
        return;
    case 27:
    case 'Q':
    case 'X':
        CloseScreen(screen);
        return;
    default:
        ScreenDefaultKey(screen, key);
    }
}

} // namespace

Screen* CreateLessonScreen(Screen* parent) {
    // Clears what an earlier visit left, including a pending request for the next lesson. It has
    // to come before InitScreen, as the screen is part of the record.
    choice = LessonSelectScreen{};
    InitScreen(&choice.screen, parent, LessonSelectFrame, LessonSelectKey, ScreenDefaultMouse,
               "training", 1);
    choice.remembered = SelectedTrack;
    ReadLessonList(choice.list);
    // Limits the stored results to the three known standards in the profile itself, before the
    // list reads them; the profile is not saved here.
    for (uint8_t& r : PlayerProfile.lessonResults) r = std::min<uint8_t>(r, 3);
    ShowScreen(&choice.screen);
    LogPrintf("training: %d lessons", int(choice.list.size()));
    return &choice.screen;
}
