/*
 * Sends command lines through ClientCommand and RunScript and checks the replies in Messages and
 * the settings, screens and files they change. Every line carries an origin, local or remote, and
 * several tests run the same line with both to show that a remote one starts no program and writes
 * no file. Time is the variable now, which moves just when a test moves it. The fixture resets the
 * shared state and works in a temporary folder, so a file that appears there shows that a command
 * really ran.
 */
#include "core/base/car_table.h"
#include "core/base/config.h"
#include "core/base/controls.h"
#include "core/base/game_state.h"
#include "core/base/input.h"
#include "core/base/log.h"
#include "core/base/small_files.h"
#include "core/base/start_mode.h"
#include "core/base/text.h"
#include "core/base/ui_text.h"
#include "core/program/commands.h"
#include "race/race_record.h"
#include "render/custom_view.h"
#include "screens/screens.h"
#include "support/temp_dir.h"
#include "ui/messages.h"
#include "ui/screen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// It is not set back between tests. SetUp moves it on by 10 seconds, so times kept from an earlier
// test are always in the past.
uint32_t now = 100000;
uint32_t Now() {
    return now;
}

class Commands_ : public ::testing::Test {
protected:
    void SetUp() override {
        ResetUiTexts();
        Config = ConfigSettings{};
        Controls = ControllerConfig{};
        DefaultFKeyMessages(FKeyMessages);
        Input = InputState{};
        TypingMode = 0;
        GameMode = GameNone;
        ResetGameState();
        ResetScreens();
        StartMode = StartModeState{};
        SetSecondLogName("");
        MessagesClear();
        Commands = CommandState{};
        now += 10000;
        CommandClock = Now;
        MessageClock = Now;
        // Writing this file creates the script folder that the tests put their scripts in.
        dir.Write("data\\script\\.keep", "");
    }
    void TearDown() override { SetSecondLogName(""); }

    // Gives the newest message still shown, or an empty text when there is none. A command that
    // says nothing leaves the message before it in place, so tests for silence call MessagesClear
    // and look at the count.
    static std::string Last() {
        return Messages.count ? Messages.current[Messages.count - 1].text : "";
    }
    // Looks at the disk directly and not through the program's file functions, so names here use
    // forward slashes.
    bool Exists(const std::string& name) const {
        return access((dir.Path() + "/" + name).c_str(), F_OK) == 0;
    }

    TempDir dir;
};

TEST_F(Commands_, SettingsAreKeptToTheCommandsAndTheFilesRanges) {
    struct Case {
        const char* line;
        // A function and not a value, because the setting must be read after the command has run,
        // not when the table is built.
        std::function<float()> value;
        float expected;
    } cases[] = {
        {"/ff 250", [] { return Config.ffStrength; }, 200},
        {"/ff -5", [] { return Config.ffStrength; }, 0},
        {"/FF=120", [] { return Config.ffStrength; }, 120},
        {"/head_tilt 2.5", [] { return Config.tiltDpg; }, 2},
        {"/lateral_shift 1", [] { return Config.lspg; }, 0.1f},
        {"/vertical_shift -1", [] { return Config.vspg; }, 0},
        {"/wheel_turn 1000", [] { return Controls.wheelTurn; }, 900},
        {"/wheel_turn 10", [] { return Controls.wheelTurn; }, 90},
        {"/speedreduce 5", [] { return Config.speedSteerReductionWm; }, 1},
        {"/reducehalf 5", [] { return Config.halfReduceSpeedWm; }, 10},
    };
    for (const Case& c : cases) {
        // A value outside the range is moved to the nearest limit and not refused: 250 becomes 200
        // and -5 becomes 0. "/FF=120" shows that case does not matter and that an equals sign may
        // stand for the blank.
        ClientCommand(c.line, 0, OriginLocal);
        EXPECT_FLOAT_EQ(c.value(), c.expected) << c.line;
    }
    // The reply gives the value that was stored, 10, and not the 5 that was typed.
    EXPECT_EQ(Last(), "reducehalf=10.00");
}

// Script names may hold no path, so a slash, a backslash and a drive colon are each refused. The
// name of 32 characters is one of the length errors. "/key t" is refused with the fixed use of
// that key as the reply.
TEST_F(Commands_, RefusalsReportTheirExactText) {
    struct Case {
        const char* line;
        const char* reply;
    } cases[] = {
        {"/ff", "This command needs a parameter"},
        {"/view sideways", "Parameter is not valid"},
        {"/key t steer_left", "T - talk"},
        {"/key j ctrl_f1", "Unknown key function"},
        {"/key jj horn", "Parameter is not valid"},
        {"/axis", "This command needs 2 parameters"},
        {"/axis 1 wobble", "Unknown axis function"},
        {"/button 3 wobble", "Unknown button function"},
        {"/hidetext maybe", "Parameter is not valid"},
        {"/press nokey", "Parameter is not valid"},
        {"/ctrlf 13 x", "Parameter is not valid"},
        {"/run abcdefghijabcdefghijabcdefghij12", "Name is too long"},
        {"/run ../up", "Parameter is not valid"},
        {"/run sub\\name", "Parameter is not valid"},
        {"/run c:name", "Parameter is not valid"},
        {"/loadkb ../x", "Parameter is not valid"},
        {"/car XYZ", "Unknown car parameter"},
        {"/setup fast", "Unknown car parameter"},
        {"/player nobody", "Driver not found"},
        {"/join", "Race is full"},
        {"/ready", "Command is for game setup screen"},
        {"/sp", "Command is for entry screen only"},
        {"/echo hello there", "hello there"},
    };
    for (const Case& c : cases) {
        ClientCommand(c.line, 0, OriginLocal);
        EXPECT_EQ(Last(), c.reply) << c.line;
        // With 1 as the second argument the refusal is put into Commands.errorText. The echo row
        // is left out of that check since its reply is no error.
        ClientCommand(c.line, 1, OriginLocal);
        if (std::string(c.line) != "/echo hello there") {
            EXPECT_STREQ(Commands.errorText, c.reply) << c.line;
        }
        // Emptied so that the text of one row cannot satisfy the next.
        Commands.errorText[0] = 0;
    }
}

// leave is an online guest's: with a race record it is refused on a
// dedicated host and offline (or on a host), with their texts.
TEST_F(Commands_, LeaveIsForMultiplayerGuests) {
    // The record becomes the global CurrentRace, so the test has to free it again before it ends.
    RaceRecord* race = InitRace();
    ClientCommand("/leave", 0, OriginLocal);
    EXPECT_EQ(Last(), "Command is for multiplayer guests");
    StartMode.dedicated = kDedicatedNoGraphics;
    ClientCommand("/leave", 0, OriginLocal);
    EXPECT_EQ(Last(), "Command is not for dedicated host");
    StartMode.dedicated = kDedicatedNo;
    FreeRace(race);
}

TEST_F(Commands_, CommandsChangeWhatTheyName) {
    ClientCommand("/view heli", 0, OriginLocal);
    EXPECT_EQ(RaceView.viewMode, 1);
    ClientCommand("/key j steer_left", 0, OriginLocal);
    // The key was typed in lower case but is stored as a capital.
    EXPECT_EQ(Controls.functions[0].key, 'J');
    ClientCommand("/key j horn", 0, OriginLocal);
    EXPECT_EQ(Controls.functions[13].key, 'J');
    EXPECT_EQ(Controls.functions[0].key, -1); // taken from steering left
    ClientCommand("/button 400 horn", 0, OriginLocal);
    // Button numbers are limited as well: 400 is stored as 383.
    EXPECT_EQ(Controls.functions[13].button, 383);
    ClientCommand("/invert 5 brake", 0, OriginLocal);
    // The switch is stored as 0 or 1, so a 5 turns it on as 1.
    EXPECT_EQ(Controls.axes[3].invert, 1);
    ClientCommand("/ctrlf 3 see you", 0, OriginLocal);
    // Ctrl texts start at slot 8, so F3 is 8 + 2 = 10. Alt texts start at slot 20, which puts F12
    // at 20 + 11 = 31.
    EXPECT_STREQ(FKeyMessages[10], "see you");
    ClientCommand("/altf 12 /echo hi", 0, OriginLocal);
    // The text after the key number is kept whole and not run, even when it is a command itself.
    EXPECT_STREQ(FKeyMessages[31], "/echo hi");
    ClientCommand("/hidetext yes", 0, OriginLocal);
    EXPECT_EQ(RaceView.raceDisplayMode, 0);
    ClientCommand("/showmouse yes", 0, OriginLocal);
    EXPECT_EQ(Config.showMouse, 1);
    ClientCommand((std::string("/car ") + CarNameTable[1].code).c_str(), 0, OriginLocal);
    // The command takes the short code, but the setting holds the full name.
    EXPECT_STREQ(Config.selectedCar, CarNameTable[1].fullName);
    ClientCommand("/out", 0, OriginLocal);
    // The clock has not moved since SetUp, so a count of 0 means that none of the commands above
    // left a message.
    EXPECT_EQ(Messages.count, 0) << Last();
}

// The race's own commands: each needs its race, and a dedicated host has no
// driver to join or to send to the spectators.
TEST_F(Commands_, RaceCommandsRefuseWhatTheStateDoesNotAllow) {
    RaceRecord* race = InitRace();
    ASSERT_NE(race, nullptr);
    // Without a selected car, /join gets past the check for a dedicated host and stops at the next
    // one.
    Config.selectedCar[0] = 0;
    struct Case {
        int dedicated;
        const char* line;
        const char* reply;
    } cases[] = {
        {kDedicatedYes, "/spec", "Command is not for dedicated host"},
        {kDedicatedYes, "/join", "Command is not for dedicated host"},
        {kDedicatedYes, "/ready", "Command is for game setup screen"},
        {kDedicatedNo, "/spec", "Driver is not in race"},
        {kDedicatedNo, "/join", "No car selected"},
        {kDedicatedNo, "/cancel", "Command is for game setup screen"},
        {kDedicatedNo, "/clear", "Command is for game setup screen"},
    };
    // On a dedicated host /ready is answered with the setup screen text, so that command is not
    // refused for the kind of host.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        StartMode.dedicated = c.dedicated;
        MessagesClear();
        ClientCommand(c.line, 0, OriginLocal);
        EXPECT_EQ(Last(), c.reply);
    }
    FreeRace(race);
    // Freeing the record must also clear the global pointer, or later commands would use a race
    // that is gone.
    EXPECT_EQ(CurrentRace, nullptr);
}

TEST_F(Commands_, JoinAddressMustBeALocalNetworkAddress) {
    // The address and port are good here, so the refusal comes from the screen alone.
    ClientCommand("/mp 192.168.1.20 63400", 0, OriginLocal);
    EXPECT_EQ(Last(), "Command is for entry screen only");
    // A returning user who loads no track at start: the intro hurries on
    // to the entry screen.
    Config.welcomeZ = 0;
    Config.editorOptions = 4;
    Screen* root = IntroScreen();
    // Each frame call returns the screen to go on with. The limit of 10 frames keeps the test from
    // hanging if the entry screen never opens, and the assertion below then reports it.
    for (int frame = 0; frame < 10 && root && !EntryScreen(); ++frame) root = root->frame(root);
    ASSERT_TRUE(CanEnterRaceSetup());
    // The three refusals are an address outside the local network, a missing port, and a port of
    // 634000, which is above 65535.
    ClientCommand("/mp 8.8.8.8 63400", 0, OriginLocal);
    EXPECT_EQ(Last(), "Parameter is not valid");
    ClientCommand("/mp 192.168.1.20", 0, OriginLocal);
    EXPECT_EQ(Last(), "Not enough parameters");
    ClientCommand("/mp 192.168.1.20 634000", 0, OriginLocal);
    EXPECT_EQ(Last(), "Parameter is not valid");
    // None of the refused lines may have begun a join; only the good one below changes the mode.
    EXPECT_EQ(StartMode.mode, kStartNormal);
    ClientCommand("/mp 192.168.1.20 63400", 0, OriginLocal);
    EXPECT_STREQ(Config.serverIp, "192.168.1.20");
    EXPECT_STREQ(Config.serverPort, "63400");
    EXPECT_EQ(StartMode.mode, kStartJoin);
    CloseScreen(EntryScreen());
}

TEST_F(Commands_, ScriptLinesUpTo95CharactersRun) {
    // "/echo " takes 6 characters, so 89 more make the longest line that runs and 90 make one too
    // many.
    std::string ok = "/echo " + std::string(89, 'a');      // 95 characters
    std::string tooLong = "/echo " + std::string(90, 'b'); // 96
    dir.Write("data\\script\\lines.tvn",
              "  echo first\r\n// comment\n\n" + ok + "\n" + tooLong + "\n/echo never\n");
    // Blanks before a command and the \r after it are ignored. Comments and empty lines are
    // skipped but still counted, which makes the long line number 5. It ends the script, so the
    // last echo never runs.
    RunScript("lines", OriginLocal);
    ASSERT_GE(Messages.count, 3);
    EXPECT_EQ(std::string(Messages.current[0].text), "first");
    EXPECT_EQ(std::string(Messages.current[1].text), std::string(89, 'a'));
    EXPECT_EQ(Last(), "lines : line 5 is too long");
    // The depth has to return to 0 after an error too, or each broken script would use up one of
    // the allowed levels.
    EXPECT_EQ(Commands.scriptDepth, 0);
}

TEST_F(Commands_, ScriptErrorsNameTheScriptAndLine) {
    dir.Write("data\\script\\errs.tvn", "/view sideways\n/run ../errs\n");
    ClientCommand("//errs", 0, OriginLocal);
    ASSERT_EQ(Messages.count, 2);
    EXPECT_EQ(std::string(Messages.current[0].text), "errs : line 1 - Parameter is not valid");
    EXPECT_EQ(Last(), "errs : line 2 - Parameter is not valid");
}

TEST_F(Commands_, AScriptThatRunsItselfStopsAt16Deep) {
    // The last line has no slash, as a command in a script does not need one.
    dir.Write("data\\script\\self.tvn", "/echo in\n//not a command\nrun self\n");
    RunScript("self", OriginLocal);
    int echoes = 0, tooMany = 0;
    for (int i = 0; i < Messages.count; ++i) {
        std::string t = Messages.current[i].text;
        echoes += t == "in";
        tooMany += t == "Too many scripts";
    }
    EXPECT_EQ(tooMany, 1);
    // Every level echoes before it runs the next, so 16 echoes mean 16 open scripts. The 17th is
    // refused with a single message, and no level repeats it while the scripts unwind.
    EXPECT_EQ(echoes, 16);
    EXPECT_EQ(Commands.scriptDepth, 0);
}

TEST_F(Commands_, ScriptSizeLimits) {
    dir.Write("data\\script\\empty.tvn", "");
    // One byte more than 2048.
    dir.Write("data\\script\\big.tvn", std::string(2049, 'x'));
    RunScript("empty", OriginLocal);
    EXPECT_EQ(Last(), "Script is empty");
    RunScript("big", OriginLocal);
    EXPECT_EQ(Last(), "Script is too long");
    // A missing script says nothing, which can be seen only when the earlier messages are gone.
    MessagesClear();
    RunScript("missing", OriginLocal);
    EXPECT_EQ(Messages.count, 0);
}

// Each way a remote line could reach a program start: directly, through a
// script, through say, through a function key it presses, through a function
// key text it sets and then triggers.
TEST_F(Commands_, ARemoteLineCannotStartProgramsOrLogByAnyRoute) {
    dir.Write("data\\script\\starter.tvn", "/exec touch by_script\n");
    struct Case {
        std::vector<std::string> lines;
        // The file that the row's command would create. Each row has its own name, so a file made
        // by one cannot be mistaken for that of another.
        const char* made;
    } cases[] = {
        {{"/exec touch direct"}, "direct"},
        {{"/wait touch waited"}, "waited"},
        {{"/run starter"}, "by_script"},
        {{"/say /wait touch said"}, "said"},
        {{"/ctrlf 2 /wait touch ctrl_key", "/ctrl f2"}, "ctrl_key"},
        {{"/press f1"}, "f1_key"},
    };
    // The text is put in the slot directly, as if the user had set it. The remote line then merely
    // presses the key, and must not gain local rights by doing so.
    BoundedCopy(FKeyMessages[0], "/wait touch f1_key", sizeof FKeyMessages[0]);
    for (const Case& c : cases) {
        for (const std::string& line : c.lines) ClientCommand(line.c_str(), 0, OriginRemote);
        EXPECT_FALSE(Exists(c.made)) << c.lines[0];
        now += 1000;
    }
    ClientCommand("/log remote.log", 0, OriginRemote);
    EXPECT_STREQ(SecondLogName(), "");
    ClientCommand("/savekb remote", 0, OriginRemote);
    EXPECT_FALSE(Exists("data/misc/remote.kbs"));
    // The same lines typed locally do start them.
    for (const Case& c : cases) {
        for (const std::string& line : c.lines) ClientCommand(line.c_str(), 0, OriginLocal);
        // /exec does not wait for the program it starts, so the file may take a moment to appear.
        // The /wait rows need no pause.
        if (std::string(c.made) == "direct" || std::string(c.made) == "by_script") usleep(200000);
        EXPECT_TRUE(Exists(c.made)) << c.lines[0];
        now += 1000;
    }
    ClientCommand("/log local.log", 0, OriginLocal);
    EXPECT_STREQ(SecondLogName(), "local.log");
    dir.Write("data\\misc\\.keep", "");
    ClientCommand("/savekb local", 0, OriginLocal);
    EXPECT_TRUE(Exists("data/misc/local.kbs"));
    // Key presses set the origin while their text runs; it has to be local again once they are
    // done.
    EXPECT_EQ(KeyPressOrigin, OriginLocal);
}

// A function-key text that presses its own key, or keys that press each
// other in a ring, stops at the nesting limit with a message, whether the
// text was typed, set by a command or pressed by a controller.
TEST_F(Commands_, FunctionKeysThatPressEachOtherStopAtTheNestingLimit) {
    using Texts = std::vector<std::pair<int, const char*>>; // message slot, text
    // A key that presses itself, a ring of two, and a ring of three that goes through Ctrl F3 in
    // slot 10.
    const Texts cases[] = {{{0, "/press f1"}},
                           {{0, "/press f2"}, {1, "/press f1"}},
                           {{0, "/press f2"}, {1, "/ctrl f3"}, {10, "/press f1"}}};
    for (const Texts& texts : cases) {
        // The default texts come back first, so that no slot of the former ring is left over.
        DefaultFKeyMessages(FKeyMessages);
        for (const auto& [slot, text] : texts)
            BoundedCopy(FKeyMessages[slot], text, sizeof FKeyMessages[slot]);
        MessagesClear();
        ClientCommand("/press f1", 0, OriginLocal);
        // The refusal is the last message, so nothing more is run on the way back out of the
        // nested presses.
        EXPECT_EQ(Last(), "Key presses nested too deeply") << texts.size() << " texts";
        EXPECT_EQ(KeyPressOrigin, OriginLocal);
        now += 1000;
    }
    // Once unwound, a key presses again.
    BoundedCopy(FKeyMessages[0], "/press f2", sizeof FKeyMessages[0]);
    BoundedCopy(FKeyMessages[1], "/say hi", sizeof FKeyMessages[1]);
    MessagesClear();
    // F1 presses F2, which just speaks. A chain that ends is allowed, and the count of nested
    // presses must have gone back to 0 for it to work.
    ClientCommand("/press f1", 0, OriginLocal);
    EXPECT_NE(Last(), "Key presses nested too deeply");
}

// A remote line names no file: it cannot plant a function-key text that the
// user's own key would later run as a local line, save or reload the custom
// view, or make a log of a file that is not one.
TEST_F(Commands_, ARemoteLineSetsNoKeyTextAndReachesNoViewFile) {
    char before[FKeyMessageCount][64];
    // All the texts are compared and not just the two named slots, so a change in any of them
    // would show.
    std::memcpy(before, FKeyMessages, sizeof before);
    ClientCommand("/ctrlf 3 /wait touch planted", 0, OriginRemote);
    ClientCommand("/altf 4 /wait touch planted", 0, OriginRemote);
    EXPECT_EQ(std::memcmp(before, FKeyMessages, sizeof before), 0);
    ClientCommand("/ctrl f3", 0, OriginLocal); // the user's own key
    // A program started by the key would need a moment to create its file, so the test waits
    // before it looks.
    usleep(200000);
    EXPECT_FALSE(Exists("planted"));

    dir.Write("data\\views\\.keep", "");
    std::memcpy(CarCustomView.carCode, "XRT", 4);
    CarCustomView.customPitch = 5;
    // A view with unsaved changes, so that there is something for /view save to write.
    CarCustomView.changed = true;
    ClientCommand("/view save", 0, OriginRemote);
    EXPECT_FALSE(Exists("data/views/XRT.cvw"));
    ClientCommand("/view reload", 0, OriginRemote);
    // A reload would have replaced the pitch that was set by hand, so the 5 shows that none took
    // place.
    EXPECT_EQ(CarCustomView.customPitch, 5);
    ClientCommand("/view save", 0, OriginLocal);
    EXPECT_TRUE(Exists("data/views/XRT.cvw"));
    // The view is global, so it is put back to its defaults for the tests that follow.
    CarCustomView = CustomView{};

    dir.Write("notes.txt", "keep me\n");
    ClientCommand("/log notes.txt", 0, OriginLocal);
    EXPECT_STREQ(SecondLogName(), "");
    EXPECT_EQ(Last(), "Parameter is not valid");
    EXPECT_EQ(dir.Read("notes.txt"), "keep me\n");
    ClientCommand("/log earlier.log", 0, OriginLocal);
    // Ends the log so that the same name can be opened afresh; the file now exists and begins with
    // a log heading.
    SetSecondLogName("");
    ClientCommand("/log earlier.log", 0, OriginLocal); // an earlier log may start again
    EXPECT_STREQ(SecondLogName(), "earlier.log");
}

TEST_F(Commands_, TypedCommandsNeverReachTheLogOrTheHistory) {
    ClientCommand("/log typed.log", 0, OriginLocal);
    ClientCommand("/player secret_word", 0, OriginLocal);
    ClientCommand("/echo shown", 0, OriginLocal);
    MessagesClear();
    std::string log = dir.Read("typed.log");
    // The echo proves that the log was being written. Without it, the missing word below would
    // prove nothing.
    EXPECT_NE(log.find("shown"), std::string::npos);
    EXPECT_EQ(log.find("secret_word"), std::string::npos);
    for (const MessageLine& line : Messages.history)
        EXPECT_EQ(std::string(line.text).find("secret_word"), std::string::npos);
}

TEST_F(Commands_, FloodGuardLimitsOnlyTheLimitedClasses) {
    struct Case {
        const char* line;
        // Passed on to ChatFloodGuard. It frees plain chat from the limit, but /ws is held back
        // even with it.
        int exempt;
        int second; ///< the same line 100 ms later
    } cases[] = {
        {"/m hello", 0, 0},   {"/ff 20", 0, 1},     {"/me waves", 0, 0},
        {"plain chat", 0, 0}, {"plain chat", 1, 1}, {"/ws name", 1, 0},
    };
    for (const Case& c : cases) {
        // A full second lets the first line of each row through, whatever the row before it sent.
        now += 1000;
        EXPECT_EQ(ChatFloodGuard(c.line, c.exempt), 1) << c.line;
        now += 100;
        EXPECT_EQ(ChatFloodGuard(c.line, c.exempt), c.second) << c.line;
    }
}

TEST_F(Commands_, WordsAndArgumentsAreBounded) {
    char word[16];
    // The slash is dropped, and the equals sign and the blanks after it together count as one
    // separator.
    const char* rest = NextCommandWord(sizeof word, word, "/view=  heli");
    EXPECT_STREQ(word, "view");
    EXPECT_STREQ(rest, "heli");
    // A word that is too long is cut at 15 characters, and the rest goes on from the cut, not from
    // the next blank.
    rest = NextCommandWord(sizeof word, word, "/abcdefghijklmnopqrs tail");
    EXPECT_STREQ(word, "abcdefghijklmno");
    EXPECT_STREQ(rest, "pqrs tail");
    int number = 0;
    char restText[8];
    EXPECT_EQ(ParseIntArg("12 a long remainder", number, restText, sizeof restText), 0);
    EXPECT_EQ(number, 12);
    // The rest is cut to 7 characters and a zero, which leaves the blank at its end.
    EXPECT_STREQ(restText, "a long ");
    // 0 means that the argument was read; any other result is an error code.
    EXPECT_EQ(ParseIntArg("", number, restText, sizeof restText), 41);
    int code = 0;
    char charRest[16];
    EXPECT_EQ(ParseCharArg("q rest", code, charRest), 0);
    EXPECT_EQ(code, 'Q');
    EXPECT_EQ(ParseCharArg("qq rest", code, charRest), 47);
    EXPECT_EQ(KeyCodeOf("F12"), 0x7B);
    EXPECT_EQ(KeyCodeOf("f13"), 0);
    EXPECT_EQ(KeyCodeOf("less"), 0xBC);
    char name[32];
    // Key codes can go beyond one byte, as this one does, so they must not be stored in a char.
    KeyNameOf(0x103, name, sizeof name);
    EXPECT_STREQ(name, "Left Arrow");
    KeyNameOf('K', name, sizeof name);
    EXPECT_STREQ(name, "K");
}

} // namespace
