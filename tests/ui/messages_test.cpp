/*
 * Tests the on-screen message lines: how they are added, expire, overflow, are filtered, recalled
 * and drawn in a box. The adders append to Messages.current, whose slot 0 is the oldest line, and
 * a line that leaves goes to the end of Messages.history, so slot 19 there is the latest to have
 * left. The fixture points MessageClock at a variable, so a test moves time by assigning to it and
 * then calls MessagesExpire itself.
 */
#include "core/base/log.h"
#include "platform/time.h"
#include "support/temp_dir.h"
#include "ui_fixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Milliseconds, unsigned like the real clock, so that sums wrap as they do in the program.
uint32_t now = 0;
uint32_t Now() {
    return now;
}

class MessageLines : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        now = 0;
        MessageClock = Now;
    }
    // MessageClock is global: without this, later tests would go on reading the frozen time.
    void TearDown() override { MessageClock = platform::TimeMs; }
    void Add(int n, int from = 0) {
        for (int i = from; i < from + n; ++i) MessageAdd(("line " + std::to_string(i)).c_str(), 18);
    }
    static std::string Current(int slot) { return Messages.current[slot].text; }
    static std::string History(int slot) { return Messages.history[slot].text; }
};

TEST_F(MessageLines, ALineStaysFor6000MillisecondsAndThenGoesToTheHistory) {
    // 4096 ms before the wrap, so 6000 ms later the clock reads 1904. The unsigned difference is
    // still 6000, while comparing the two readings directly would make time run backwards.
    now = 0xFFFFF000u; // the clock wraps meanwhile
    Add(1);
    now += 6000;
    MessagesExpire();
    EXPECT_EQ(Messages.count, 1);
    // The limit is inclusive: a line aged exactly 6000 stays, one aged 6001 goes.
    now += 1;
    MessagesExpire();
    EXPECT_EQ(Messages.count, 0);
    EXPECT_EQ(History(19), "line 0");
}

TEST_F(MessageLines, ExpiryLooksAtEverySlotAfterARemoval) {
    Add(2);
    now = 100;
    Add(1, 2);
    now = 6050;
    MessagesExpire();
    ASSERT_EQ(Messages.count, 1);
    EXPECT_EQ(Current(0), "line 2");
    EXPECT_EQ(History(18), "line 0");
    EXPECT_EQ(History(19), "line 1");
}

TEST_F(MessageLines, TheTwentyFirstLinePushesTheOldestIntoTheHistory) {
    Add(21);
    EXPECT_EQ(Messages.count, 20);
    EXPECT_EQ(Current(0), "line 1");
    EXPECT_EQ(Current(19), "line 20");
    EXPECT_EQ(History(19), "line 0");
    // The slot before the newest is still empty, so exactly one line was pushed out.
    EXPECT_EQ(History(18), "");
    MessagesClear();
    EXPECT_EQ(Messages.count, 0);
    EXPECT_EQ(History(0), "line 1");
    EXPECT_EQ(History(19), "line 20");
}

TEST_F(MessageLines, EveryTextIsCutToTheLine) {
    std::string longText(300, 'a');
    MessageAdd(longText.c_str(), 18);
    MessageAddPair(longText.c_str(), "b", 18);
    MessageAddLabelled("label", longText.c_str(), 18);
    MessageAddSplit(longText.c_str(), "b", 18);
    MessageAddV("%s %s", longText.c_str(), longText.c_str());
    ASSERT_EQ(Messages.count, 5);
    // Each adder gets 300 letters and must stop at 127 characters, leaving room for the
    // terminator, wherever in the text the long part stands.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(std::strlen(Messages.current[i].text), 127u) << i;
}

TEST_F(MessageLines, FormattedAdders) {
    MessageAddLabelled("Name :", "x", 18);
    // The label gets " :" only when it does not already end in it, so this line and the one before
    // come out alike.
    MessageAddLabelled("Name", "x", 18);
    MessageAddSplit("a", "b", 9);
    MessageAddPrefixed("data\\x.bin");
    EXPECT_EQ(Current(0), "Name : x");
    EXPECT_EQ(Current(1), "Name : x");
    EXPECT_EQ(Current(2), "a ^Lb");
    EXPECT_EQ(Current(3), "Could not load file : ^Ldata/x.bin"); // shown with '/'
    // MessageAddPrefixed takes no colour argument; its lines get palette entry 9.
    EXPECT_EQ(Messages.current[3].colour, PaletteColour(9));
}

TEST_F(MessageLines, FiltersAndNetworkDebugLines) {
    MessageFilter = 2;
    MessageAdd("none", 18);
    MessageFilter = 1;
    MessageAdd("local", 18);
    MessageAddLine("chat", 2, 0); // no connection 0 in use
    MessageFilter = 0;
    MessageAddInfo("debug", 18);
    // Of the four calls only "local" got through: filter 2 stops even a local line, and the info
    // line is refused although the filter is back at 0.
    EXPECT_EQ(Messages.count, 1);
    EXPECT_EQ(Current(0), "local");
}

TEST_F(MessageLines, RecallWalksThroughHistoryAndCurrentLines) {
    Add(21); // line 0 in the history, 1..20 current
    char buffer[16];
    int codePage = -1;
    // A seq of -1 starts at the newest line. Each call returns the position of the line it copied,
    // which the next call takes as its starting point.
    int seq = MessageHistoryOlder(buffer, -1, sizeof buffer, &codePage);
    EXPECT_STREQ(buffer, "line 20");
    for (int i = 0; i < 19; ++i) seq = MessageHistoryOlder(buffer, seq, sizeof buffer, &codePage);
    EXPECT_STREQ(buffer, "line 1");
    seq = MessageHistoryOlder(buffer, seq, sizeof buffer, &codePage);
    EXPECT_STREQ(buffer, "line 0");
    EXPECT_EQ(MessageHistoryOlder(buffer, seq, sizeof buffer, &codePage), seq) << "nothing older";
    seq = MessageHistoryNewer(buffer, seq, sizeof buffer, &codePage);
    EXPECT_STREQ(buffer, "line 1");
    EXPECT_EQ(MessageHistoryNewer(buffer, -1, sizeof buffer, &codePage), -1);
}

// Typed commands are recorded hidden and may carry passwords: such a line is
// never drawn, logged, relayed or recalled, and pushes no line off the screen.
TEST_F(MessageLines, HiddenLinesAreNeitherLoggedNorRecalled) {
    TempDir dir;
    SetSecondLogName("msg.log");
    Add(20);
    MessageAddHidden("/pass=secret", 8);
    MessageAdd("after", 18);
    SetSecondLogName("");
    EXPECT_EQ(dir.Read("msg.log").find("secret"), std::string::npos);
    // Shows that the log was really being written; otherwise the check for the hidden text would
    // pass on an empty file.
    EXPECT_NE(dir.Read("msg.log").find("after"), std::string::npos);
    EXPECT_EQ(History(19), "line 0") << "only the visible line pushed one out";
    char buffer[32];
    int codePage = -1;
    int seq = -1;
    // Walking further than there are lines does no harm, as recall at the oldest line returns the
    // same seq again.
    for (int i = 0; i < 2 * kMessageLines; ++i) {
        seq = MessageHistoryOlder(buffer, seq, sizeof buffer, &codePage);
        EXPECT_EQ(std::string(buffer).find("secret"), std::string::npos);
    }
}

TEST_F(MessageLines, RecallPastTheNewestLineGivesAnEmptyLine) {
    Add(1);
    // Filled beforehand, so that the empty string below must have been written by the recall.
    char buffer[8] = "junk";
    int codePage = -1;
    int seq = MessageHistoryOlder(buffer, -1, sizeof buffer, &codePage);
    EXPECT_EQ(MessageHistoryNewer(buffer, seq, sizeof buffer, &codePage), -1);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(MessageHistoryOlder(buffer, -1, 4, &codePage), seq);
    EXPECT_STREQ(buffer, "lin") << "cut to the buffer";
}

} // namespace

#include "ui/charset.h"
#include "ui/text.h"

#include <algorithm>
#include <vector>

namespace {

// The box shows the newest lines that fit, oldest on top, each row 11 pixels
// and a gap. Line i is i + 1 letters long, so a row's ink tells the line.
TEST_F(MessageLines, TheHostWindowBoxShowsTheNewestLinesThatFit) {
    ASSERT_TRUE(LoadCharacterSet(TVN_RUNTIME_DIR "/data/abc/tvn.abc"));
    // Gives all shapes the same ink, so that the amount in a row follows the number of letters.
    for (CharacterShape& shape : Charset.shapes) std::fill_n(shape.pixels, 100, uint8_t(200));
    auto ink = [](const std::vector<uint32_t>& pixels, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < 200; ++x) n += pixels[size_t(y * 200 + x)] != 0;
        return n;
    };
    // Measures the expected ink by drawing the line alone into a single row, so no pixel counts
    // are written into the test.
    auto lineInk = [&](int line) {
        std::vector<uint32_t> pixels(200 * 11, 0);
        TextPixels target{pixels.data(), 200, 11, 200};
        DrawTextToDC(target, std::string(size_t(line + 1), 'a').c_str(), 0, 0, 0xFFFFFF, 0);
        return ink(pixels, 0, 11);
    };
    struct Case {
        int lines, top, bottom, firstShown, rows;
    };
    for (Case c : {Case{5, 0, 100, 0, 5}, Case{20, 10, 50, 17, 3}, Case{20, 0, 100, 12, 8}}) {
        MessagesReset();
        for (int i = 0; i < c.lines; ++i) MessageAdd(std::string(size_t(i + 1), 'a').c_str(), 18);
        std::vector<uint32_t> pixels(200 * 100, 0);
        TextPixels target{pixels.data(), 200, 100, 200};
        // The result is the height of a row and not the number of rows, as it is 11 in all three
        // cases.
        EXPECT_EQ(MessagesDrawBox(target, c.top, c.bottom), 11);
        EXPECT_EQ(ink(pixels, 0, c.top), 0);
        int y = c.top;
        for (int row = 0; row < c.rows; ++row, y += 12)
            EXPECT_EQ(ink(pixels, y, y + 11), lineInk(c.firstShown + row)) << c.lines << " " << row;
        // Checked down to the end of the target, so this also catches ink below the box's bottom
        // edge.
        EXPECT_EQ(ink(pixels, y, 100), 0) << c.lines << " lines, no row past the last";
    }
    FreeCharacterSet();
}

} // namespace

namespace {

TEST_F(MessageLines, AChatTextIsReadOnlyWithinItsPacket) {
    // An 8-byte packet whose text has no terminator: reading stops at the
    // packet's end (the address sanitizer sees any byte read past it). With no
    // connections the line itself is refused.
    std::vector<uint8_t> packet = {1, 8, 0, 0, 'a', 'b', 'c', 'd'};
    MessageAddFromPlayer(packet.data(), 0);
    EXPECT_EQ(Messages.count, 0);
}

} // namespace
