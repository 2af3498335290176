/*
 * Checks what becomes of a command line that names a file, both with and without another running
 * copy. One process plays both copies: a second thread sends the hand-over while the test's own
 * thread polls the listener and answers through a receiver function. The receiver leaves what it
 * got in two globals, and message boxes are read back from captured stderr. Without a listener,
 * the same entry point copies the file and leaves its kind and name in HandOverKind and
 * HandOverName.
 */
#include "core/program/command_line.h"
#include "core/program/hand_over.h"
#include "platform/instance_link.h"
#include "platform/message_box.h"
#include "support/temp_dir.h"

#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace {

class HandOver : public ::testing::Test {
protected:
    // HandOverKind and HandOverName are globals that outlive a test, so they are cleared here. The
    // relative paths and those given to dir name the same files.
    void SetUp() override {
        platform::SetMessageBoxesHeadless(true);
        std::filesystem::create_directories("data/spr");
        HandOverKind = kHandOverNone;
        HandOverName[0] = 0;
        dir.Write("in/race1.spr", "TVNSPR\x01\x02 replay data");
    }
    // Runs even when an ASSERT ends a test early, so no listener is left for the next test to
    // find.
    void TearDown() override { StopHandOverListener(); }

    // Runs the second copy's hand-over while this copy polls its listener;
    // returns what OpenFileFromCommandLine returned and its error box text.
    int HandOverWhilePolling(const std::string& line, int (*receive)(int, const char*),
                             std::string& boxes) {
        std::atomic<bool> done{false};
        int result = -1;
        // Capturing starts before the thread does and ends after the join, so a box shown at any
        // moment of the hand-over is caught.
        testing::internal::CaptureStderr();
        std::thread second([&] {
            result = OpenFileFromCommandLine(line.c_str(), "");
            done = true;
        });
        // The reply comes from the receiver passed to PollHandOver, so polling goes on until the
        // sender has returned. Since result is written before done is set, it is complete once the
        // loop ends.
        while (!done) {
            PollHandOver(receive);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        second.join();
        boxes = testing::internal::GetCapturedStderr();
        return result;
    }
    TempDir dir;
};

int receivedKind = 0;
std::string receivedName;

// The listener takes a bare function pointer, which cannot capture anything. The reply is
// therefore a template argument, and what arrived goes into globals.
template <int Reply> int Receive(int kind, const char* name) {
    receivedKind = kind;
    receivedName = name;
    return Reply;
}

TEST_F(HandOver, RepliesOfTheRunningCopy) {
    ASSERT_TRUE(StartHandOverListener());
    EXPECT_TRUE(OtherInstanceRunning());
    // Reply 1 is the one that succeeds, and it shows no box. Replies 2 and 3 share a text, 4 has
    // its own, and 7 gets the general one.
    struct Case {
        int (*receive)(int, const char*);
        const char* box; ///< "" for none
        int result;
    } cases[] = {
        {Receive<1>, "", kHandOverDone},
        {Receive<2>, "TVN is not in the entry screen", kHandOverFailed},
        {Receive<3>, "TVN is not in the entry screen", kHandOverFailed},
        {Receive<4>, "Atom error", kHandOverFailed},
        {Receive<7>, "Could not process message", kHandOverFailed},
    };
    for (const Case& c : cases) {
        // Cleared each round, so the kind checked below must come from this round's receiver. The
        // quoted path in/race1.spr arrives as kHandOverSpr and the bare name race1.
        receivedKind = 0;
        std::string boxes;
        EXPECT_EQ(HandOverWhilePolling("\"in/race1.spr\"", c.receive, boxes), c.result) << c.box;
        EXPECT_EQ(receivedKind, kHandOverSpr);
        EXPECT_EQ(receivedName, "race1");
        // Searching for an empty string always succeeds, so the case without a box needs a
        // comparison instead.
        if (*c.box)
            EXPECT_NE(boxes.find(c.box), std::string::npos) << boxes;
        else
            EXPECT_EQ(boxes, "");
    }
    // The test's receiver copies nothing, so the hand-over itself has put the file into data/spr.
    EXPECT_EQ(dir.Read("data/spr/race1.spr").substr(0, 6), "TVNSPR");
    EXPECT_EQ(HandOverKind, kHandOverNone); // the other copy opens it
}

// Sends straight over the link, because OpenFileFromCommandLine would reduce a path to its bare
// name first. The listening side has to refuse these names itself.
TEST_F(HandOver, NamesWithPathsAreRefused) {
    ASSERT_TRUE(StartHandOverListener());
    const char* names[] = {"../evil", "a/b", "a\\b", "..", ""};
    for (const char* name : names) {
        receivedKind = 0;
        // -2 means that no reply has come yet. The polling loop below ends on any other value, so
        // the link must not return -2 itself.
        std::atomic<int> reply{-2};
        std::thread second(
            [&] { reply = platform::InstanceLinkSend("data\\tvn.sock", 1, name, 2000); });
        while (reply == -2) PollHandOver(Receive<1>);
        second.join();
        EXPECT_EQ(reply, kHandOverBadName) << name;
        // Receive<1> would have accepted the name, so a kind still at 0 shows it was refused
        // before the receiver was called.
        EXPECT_EQ(receivedKind, 0) << name;
    }
    StopHandOverListener();
    EXPECT_FALSE(OtherInstanceRunning());
    EXPECT_FALSE(std::filesystem::exists("data/tvn.sock"));
    // Two dots in a row are refused even inside a name, while a single dot or a space passes. The
    // 64 letters fail on length alone.
    EXPECT_FALSE(IsPlainHandOverName("a..b"));
    EXPECT_FALSE(IsPlainHandOverName("c:race"));
    EXPECT_TRUE(IsPlainHandOverName("race 1.x"));
    EXPECT_FALSE(IsPlainHandOverName(std::string(64, 'a').c_str()));
}

TEST_F(HandOver, WithoutAnotherCopy) {
    EXPECT_FALSE(OtherInstanceRunning());
    EXPECT_EQ(OpenFileFromCommandLine("/host=X", ""), kHandOverGoOn);
    // Ends like a replay file but is still taken as an option, so HandOverKind stays at none.
    EXPECT_EQ(OpenFileFromCommandLine("/host=X.spr", ""), kHandOverGoOn);
    EXPECT_EQ(OpenFileFromCommandLine("in/notes.txt", ""), kHandOverGoOn);
    EXPECT_EQ(HandOverKind, kHandOverNone);

    // A relative and an absolute path (which begins like an option) to a file.
    for (std::string path : {std::string("in/race1.spr"), dir.Path() + "/in/race1.spr"}) {
        HandOverKind = kHandOverNone;
        HandOverName[0] = 0;
        EXPECT_EQ(OpenFileFromCommandLine(path.c_str(), ""), kHandOverGoOn) << path;
        EXPECT_EQ(HandOverKind, kHandOverSpr) << path;
        EXPECT_STREQ(HandOverName, "race1");
        EXPECT_EQ(dir.Read("data/spr/race1.spr").substr(0, 6), "TVNSPR");
    }

    // Only an error ends the program with a failure. A fresh folder has no
    // folder for setups yet: the hand-over makes it.
    dir.Write("data/layout", "a file where the folder belongs");
    // The order matters for car.set: the first row copies it, the second finds identical bytes,
    // and the third differs in its last byte and so asks. The six bytes of short.lyt are too few,
    // while the eight of new.lyt pass that check and fail at copying, because data/layout is a
    // file.
    struct Case {
        const char* name;
        std::string contents;
        const char* box;
        int result;
    } cases[] = {
        {"in/car.set", "KQSETT\x01\x02", "Copied file", kHandOverDone},
        {"in/car.set", "KQSETT\x01\x02", "The same file already exists", kHandOverDone},
        {"in/car.set", "KQSETT\x01\x03", "Overwrite the existing file?", kHandOverDone},
        {"in/bad.mpr", "TVNSPR\x01\x02", "MPR file of unknown format", kHandOverFailed},
        {"in/short.lyt", "TVNLYT", "LYT file is too short", kHandOverFailed},
        {"in/gone.spr", "", "Could not open SPR file", kHandOverFailed},
        {"in/new.lyt", "TVNLYT\x01\x02", "Error copying file", kHandOverFailed},
    };
    for (const Case& c : cases) {
        // Empty contents mean that the file is not written, which is how gone.spr comes to be
        // missing.
        if (!c.contents.empty()) dir.Write(c.name, c.contents);
        testing::internal::CaptureStderr();
        EXPECT_EQ(OpenFileFromCommandLine(c.name, ""), c.result) << c.box;
        std::string boxes = testing::internal::GetCapturedStderr();
        EXPECT_NE(boxes.find(c.box), std::string::npos) << boxes;
    }
    // Overwriting was answered No.
    EXPECT_EQ(dir.Read("data/setups/car.set"), std::string("KQSETT\x01\x02"));
}

} // namespace
