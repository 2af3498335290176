/*
 * Checks the multiplayer replay recorder and reader without a running race. The tests start a
 * recording from a head and a block of state bytes, stash packets under frame numbers, and close
 * it into the temporary file. They then inspect that file's raw bytes, parse its head, or open it
 * as an image and walk it frame by frame into a sink. The recorder is driven through free
 * functions that share one current recording, so a start has to come before any stash and a stop
 * before the file is read. Other cases cover full stashes, replay names and damaged files.
 */
#include "net/mpr_replay.h"
#include "race/missing_skins.h"

#include "core/base/start_mode.h"
#include "platform/files.h"
#include "support/message_capture.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// What a playback walk handed out: one line per record.
struct Collect : MprRecordSink {
    // One string per record in the order of arrival, so a single vector comparison checks order,
    // connection, first byte and length together.
    std::vector<std::string> seen;
    void GamePacket(int c, const uint8_t* data, int length) override {
        seen.push_back("game " + std::to_string(c) + " " + std::to_string(data[0]) + "/" +
                       std::to_string(length));
    }
    void ImmediatePacket(int c, const uint8_t* data, int length) override {
        seen.push_back("immediate " + std::to_string(c) + " " + std::to_string(data[0]) + "/" +
                       std::to_string(length));
    }
    // Byte 10 is where the Position helper puts its mark, so the text tells which stashed packet
    // came back.
    void Position(uint32_t frame, int player, const uint8_t* packet) override {
        seen.push_back("position " + std::to_string(frame) + " " + std::to_string(player) + " " +
                       std::to_string(packet[10]));
    }
};

// Gives each test a filled head and a small state block to record with. The head values differ
// from one another where they can, so that a field read from the wrong place shows up.
class MprReplay : public ::testing::Test {
protected:
    void SetUp() override {
        SetDefaultPathTemplates();
        platform::MakeDirectory("data");
        head.maxGuests = 7;
        head.maxCars = 12;
        head.allowedCars = 0xABCDE;
        head.hostFlags = 0x23;
        head.lengthCode = 5;
        head.setting2 = 2;
        head.playerCount = 3;
        std::strcpy(head.versionText, "0.5Z19");
        std::strcpy(head.trackCode, "HY2R");
        head.recordedAt = 1700000000u;
        std::strcpy(head.trackName, "Harnwick");
        head.configuration = 2;
        head.reversed = 1;
        head.lightScheme = 3;
        // The first byte is the record's length, 4, counting the bytes after it. Reading back
        // hands out those four without the length.
        state = {4, 19, 1, 2, 3};
    }
    // Some tests end with their recording still open; cancelling it here keeps it from reaching
    // the next test.
    void TearDown() override { CancelMprRecording(); }

    std::vector<uint8_t> ReadTemp() {
        std::vector<uint8_t> d;
        EXPECT_TRUE(platform::ReadWholeFile("data\\mpr\\temp_mpr.mpr", d, 1u << 24));
        return d;
    }

    TempDir folder;
    MprHead head;
    std::vector<uint8_t> state;
};

std::vector<uint8_t> Position(uint8_t mark) {
    std::vector<uint8_t> p(MprPositionSize, 0);
    p[10] = mark;
    return p;
}

TEST_F(MprReplay, ARecordedRaceIsWrittenAndReadBackFrameByFrame) {
    MessageCapture messages;
    StartMprRecording(head, state, 1000);
    const uint8_t lap[8] = {39, 1, 2, 3, 4, 5, 6, 7};
    const uint8_t chat[6] = {1, 0, 'h', 'i', 0, 0};
    // An immediate packet before any game packet is not kept.
    StashHostPacket(1001, 0, chat, sizeof chat);
    StashGuestPacket(1001, 2, lap, sizeof lap);
    StashHostPacket(1001, 0, chat, sizeof chat);
    // The second argument is added to the first: 1001 + 3 files the packet under frame 1004, which
    // also makes 1004 the last frame of the replay.
    StashPositionPacket(1001, 3, 5, Position(11).data()); // frame 1004
    StashGuestPacket(1003, 1, lap, 4);
    MprFlushFrame();                                      // 1001
    // Lateness goes by the first argument, 1001, which the flush has just written. The packet is
    // dropped although frame 1004 is still to come, and mark 12 is absent from the playback below.
    StashPositionPacket(1001, 3, 6, Position(12).data()); // its own frame is written
    EXPECT_TRUE(messages.Has("Pos packet too late for MPR"));
    MprHead closing = head;
    // Differs from the 2 given at the start, to show that the head passed at the close replaces
    // the first one.
    closing.configuration = 1;
    closing.resultCount = 2;
    std::strcpy(closing.results[0].name, "Ann");
    std::strcpy(closing.results[0].car, "KPN");
    closing.results[0].bestLapMs = 81230;
    closing.results[1].totalMs = -1;
    // The missing skins are a list outside the recorder, read when the recording stops. It must be
    // emptied before filling and again after the test.
    ResetMissingSkins();
    AddMissingSkin("KPN", "Red");
    AddMissingSkin("HEL", "Blue");
    ASSERT_TRUE(StopMprRecording(closing));
    EXPECT_FALSE(MprRecording());

    std::vector<uint8_t> d = ReadTemp();
    ASSERT_GT(d.size(), 3920u);
    // The close writes the missing skins, all 64 entries' room.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&d[2640])), "KPN_Red");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&d[2660])), "HEL_Blue");
    // 64 entries of 20 bytes run from 2640 to 3920. Two are used, so everything from 2680 on must
    // be zero.
    EXPECT_EQ(std::count(d.begin() + 2680, d.begin() + 3920, 0), 3920 - 2680);
    // The skin download's reading of them, and of at most max names.
    char names[64][MprSkinNameSize];
    ASSERT_EQ(ReadMprSkinNames(MprTempName, names, 64), 2);
    EXPECT_STREQ(names[0], "KPN_Red");
    EXPECT_STREQ(names[1], "HEL_Blue");
    EXPECT_EQ(ReadMprSkinNames(MprTempName, names, 1), 1);
    EXPECT_EQ(ReadMprSkinNames("missing", names, 64), -1);
    ResetMissingSkins();
    EXPECT_EQ(std::string(d.begin(), d.begin() + 6), "TVNMPR");
    // This number is stored high byte first.
    EXPECT_EQ(d[6] << 8 | d[7], 5);
    MprHead back;
    const char* error = nullptr;
    ASSERT_EQ(ParseMprHead(d.data(), d.size(), back, &error), 0) << error;
    EXPECT_EQ(back.format, 14);
    EXPECT_EQ(back.maxGuests, 7);
    EXPECT_EQ(back.maxCars, 12);
    EXPECT_EQ(back.allowedCars, 0xABCDEu);
    EXPECT_EQ(back.setting2, 2);
    EXPECT_STREQ(back.versionText, "0.5Z19");
    EXPECT_STREQ(back.trackCode, "HY2R");
    EXPECT_EQ(back.recordedAt, 1700000000u);
    EXPECT_STREQ(back.trackName, "Harnwick");
    EXPECT_EQ(back.configuration, 1); // the close's
    EXPECT_EQ(back.lightScheme, 3);
    EXPECT_EQ(back.resultCount, 2);
    EXPECT_EQ(back.length, 4u); // frames 1001..1004
    EXPECT_STREQ(back.results[0].name, "Ann");
    EXPECT_STREQ(back.results[0].car, "KPN");
    EXPECT_EQ(back.results[0].bestLapMs, 81230);
    EXPECT_EQ(back.results[1].totalMs, -1);

    std::vector<std::vector<uint8_t>> states;
    MprReader r;
    // Captures nothing, so it can pass as a plain function pointer; the vector to fill travels
    // through the void pointer.
    auto keep = [](const uint8_t* p, int n, void* to) {
        static_cast<std::vector<std::vector<uint8_t>>*>(to)->emplace_back(p, p + n);
    };
    ASSERT_EQ(OpenMprImage(r, d, keep, &states), 0);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0], (std::vector<uint8_t>{19, 1, 2, 3}));
    EXPECT_EQ(r.startStep, 1000u);
    // Counting leaves the reader at its start, since the walk below still gets every record. Frame
    // 1002 has no packets but counts: 1001 to 1004 makes 4.
    EXPECT_EQ(MprCountFrames(r), 4u);
    Collect sink;
    std::vector<int> ends;
    // The result turns 1 on the last frame, 1004, and is 0 before it.
    for (uint32_t f = 1001; f <= 1004; ++f) ends.push_back(PlayMprFrame(r, f, &sink));
    EXPECT_EQ(ends, (std::vector<int>{0, 0, 0, 1}));
    EXPECT_EQ(sink.seen, (std::vector<std::string>{"game 2 39/8", "immediate 0 1/6", "game 1 39/4",
                                                   "position 1004 5 11"}));
    EXPECT_EQ(ReadMprInfo("temp_mpr", back, &error), 0);
    EXPECT_EQ(back.length, 4u);
}

TEST_F(MprReplay, AFullPacketStashWritesItsOldestFrameEarly) {
    MessageCapture messages;
    StartMprRecording(head, state, 0);
    const uint8_t packet[4] = {39, 0, 0, 0};
    // 96 packets just fit, so nothing is written yet. The 97th, for frame 2, forces frame 1 out
    // without a flush.
    for (int i = 0; i < 96; ++i) StashGuestPacket(1, 1, packet, 4);
    EXPECT_EQ(MprLastWrittenFrame(), 0u);
    StashGuestPacket(2, 1, packet, 4);
    EXPECT_TRUE(messages.Has("Warning : GamePStash is full"));
    EXPECT_EQ(MprLastWrittenFrame(), 1u);
}

TEST_F(MprReplay, PositionsBeyondTheStashAreLostAndTheLossReported) {
    MessageCapture messages;
    StartMprRecording(head, state, 0);
    // 32 players to a frame keeps each pair of frame and player distinct: i = 33 gives frame 2,
    // player 1. The last five find no room, yet the loss is reported once.
    for (int i = 0; i < MprPositionStashSize + 5; ++i)
        StashPositionPacket(1 + uint32_t(i) / 32, 0, i % 32, Position(1).data());
    EXPECT_EQ(messages.Count("MP Replay : Out of stash space"), 1);
    for (int f = 0; f < 40; ++f) MprFlushFrame();
    // Frame 50 lies past the 40 flushed, so this packet is not late and finds room again.
    StashPositionPacket(50, 0, 1, Position(1).data());
    EXPECT_EQ(messages.Count("MP Replay : Stash space recovered"), 1);
}

TEST_F(MprReplay, NamesFollowTheSession) {
    struct Case {
        int qualifying, length, players, rows;
        const char* name;
    } cases[] = {
        {10, 5, 4, 3, "HY2R_qual_10M_4R_3Q"},
        {0, 195, 6, 6, "HY2R_race_5H_6R_6F"},
        {0, 12, 2, 1, "HY2R_race_12L_2R_1F"},
        {0, 110, 2, 2, "HY2R_race_200L_2R_2F"},
        {0, 0, 3, 0, "HY2R_3R"},
    };
    // A qualifying time takes precedence over the race length, and with neither the name holds
    // only track and players. Length codes are not plain laps throughout: 12 gives 12 laps, 110
    // gives 200 laps and 195 gives 5 hours.
    for (const Case& c : cases) {
        char name[64];
        MprSaveName(name, sizeof name, "HY2R", c.qualifying, c.length, c.players, c.rows);
        EXPECT_STREQ(name, c.name);
    }
    // A saved name in use gets _2.
    MessageCapture messages;
    for (int i = 0; i < 2; ++i) {
        StartMprRecording(head, state, 0);
        ASSERT_TRUE(StopMprRecording(head));
        // The question mark cannot stand in a file name and is dropped, so both passes ask for
        // "race" and the second one gets the suffix.
        ASSERT_TRUE(SaveMprAs("race?", false));
    }
    EXPECT_TRUE(platform::FileExists("data\\mpr\\race.mpr"));
    EXPECT_TRUE(platform::FileExists("data\\mpr\\race_2.mpr"));
    EXPECT_STREQ(CurrentReplay.name, "race_2");
    EXPECT_TRUE(messages.Has("Saved MP replay - race_2"));
}

TEST_F(MprReplay, BrokenFilesAreRefusedWithTheirReason) {
    StartMprRecording(head, state, 0);
    const uint8_t packet[4] = {39, 0, 0, 0};
    StashGuestPacket(1, 1, packet, 4);
    ASSERT_TRUE(StopMprRecording(head));
    const std::vector<uint8_t> good = ReadTemp();
    MprHead h;
    const char* error = nullptr;
    struct Case {
        size_t at;
        uint8_t value;
        int code;
        const char* error;
    } cases[] = {
        {8, 13, 7, "Obsolete replay"},
        {8, 15, 7, "Replay was made with a later version"},
        {7, 4, 7, "Obsolete replay"},
        {0, 'X', 6, "Corrupted file"},
    };
    // Each case changes one byte of a good file, so the code and text belong to that byte alone.
    for (const Case& c : cases) {
        std::vector<uint8_t> d = good;
        d[c.at] = c.value;
        EXPECT_EQ(ParseMprHead(d.data(), d.size(), h, &error), c.code) << c.at;
        EXPECT_STREQ(error, c.error) << c.at;
    }
    EXPECT_EQ(ReadMprInfo("missing", h, &error), 6);
    MessageCapture messages;
    // A state record shorter than 4 bytes, and a record length past its limit.
    std::vector<uint8_t> d = good;
    d[3920] = 3;
    MprReader r;
    EXPECT_EQ(OpenMprImage(r, d), 8);
    d = good;
    // The first packet record follows the head of 3920 bytes, the 5 state bytes and 4 more. Its
    // type is at offset 2 and its length at offsets 4 and 5, low byte first.
    const size_t record = 3920 + 5 + 4;
    ASSERT_EQ(d[record + 2], MprGamePacket);
    // The length becomes 2 * 256 + 4 = 516. Opening still succeeds, because packet records are
    // only checked when their frame is played.
    d[record + 5] = 2; // length 512 + 4
    ASSERT_EQ(OpenMprImage(r, d), 0);
    EXPECT_EQ(PlayMprFrame(r, 1, nullptr), 1);
    EXPECT_TRUE(messages.Has("Corrupted file"));
    // Cut short: the walk ends there.
    d = good;
    // Keeps the record's type but cuts off its length.
    d.resize(record + 3);
    ASSERT_EQ(OpenMprImage(r, d), 0);
    EXPECT_EQ(PlayMprFrame(r, 1, nullptr), 1);
}

} // namespace
