#include "sound/car_sound_stream.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A ring that records what the stream asks of it.
struct FakeRing {
    bool enabled = true, started = false, exists = true;
    uint32_t playBytes = 0;
    int positionError = 0, lockError = 0;
    int recreated = 0;
    float gain = 1;
    std::vector<uint32_t> locked; ///< offsets in bytes
    std::vector<float> gainAtFill;
    std::vector<std::string> failures;
    int16_t block[2 * CarSoundBlockSamples] = {};
};
FakeRing* Fake = nullptr;

class CarSoundStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        Fake = &ring;
        CarSoundWrite = CarSoundCursor{};
        CarSoundRing r;
        r.enabled = [] { return Fake->enabled; };
        r.started = [] { return Fake->started; };
        r.exists = [] { return Fake->exists; };
        r.recreate = [] { ++Fake->recreated; };
        r.start = [] { Fake->started = true; };
        r.position = [](uint32_t& bytes) {
            bytes = Fake->playBytes;
            return Fake->positionError;
        };
        r.lock = [](uint32_t offset, uint32_t bytes, int16_t** samples) {
            EXPECT_EQ(bytes, uint32_t(CarSoundBlockSamples * 4));
            if (Fake->lockError) return Fake->lockError;
            Fake->locked.push_back(offset);
            *samples = Fake->block;
            return 0;
        };
        r.unlock = [](int16_t*) {};
        r.fill = [](int16_t*) { Fake->gainAtFill.push_back(Fake->gain); };
        r.failed = [](const char* what, int code) {
            Fake->failures.push_back(std::string(what) + " " + std::to_string(code));
        };
        r.masterGain = &ring.gain;
        CarSoundOutput = r;
    }
    void TearDown() override {
        CarSoundOutput = CarSoundRing{};
        CarSoundWrite = CarSoundCursor{};
    }
    // Starts the ring at play position 0 with the default lag of 0.1 s.
    void Start() {
        StreamCarSoundBlocks(2, {});
        ASSERT_TRUE(ring.started);
        ring.locked.clear();
    }
    static uint32_t Blocks(int n) { return uint32_t(n * CarSoundBlockSamples); }

    FakeRing ring;
};

TEST_F(CarSoundStreamTest, StreamsNothingWhileSoundIsOffTheWindowInactiveOrTimeOutOfScale) {
    CarSoundPacing inactive, fast, slow;
    inactive.windowInactive = true;
    fast.timeScale = 1.5f;
    slow.timeScale = 0.2f;
    for (const CarSoundPacing& p : {inactive, fast, slow}) StreamCarSoundBlocks(2, p);
    ring.enabled = false;
    StreamCarSoundBlocks(2, {});
    EXPECT_FALSE(ring.started);
    EXPECT_EQ(ring.recreated, 0);
    CarSoundOutput = CarSoundRing{};
    StreamCarSoundBlocks(2, {}); // no sound output at all
}

TEST_F(CarSoundStreamTest, StartsOnceMadeForTheTimeScaleWithTheLagAhead) {
    Start();
    EXPECT_EQ(ring.recreated, 1);
    EXPECT_EQ(CarSoundWrite.cursor, int(Blocks(11))); // 4410 samples of lag, the next boundary
    // Started again at the same scale it is not remade; at another it is.
    ring.started = false;
    StreamCarSoundBlocks(2, {});
    EXPECT_EQ(ring.recreated, 1);
    ring.started = false;
    CarSoundPacing half;
    half.timeScale = 0.5f;
    StreamCarSoundBlocks(2, half);
    EXPECT_EQ(ring.recreated, 2);
    EXPECT_TRUE(ring.locked.empty());
}

TEST_F(CarSoundStreamTest, FillsUpToTheBoundaryPastPlayPlusLag) {
    Start();
    struct Case {
        int last;
        int playBlocks; ///< play position, whole blocks
        int written;
        int cursorBlocks;
    } cases[] = {
        {2, 0, 0, 11},  // full up to the target
        {1, 0, 1, 12},  // the last of several steps writes one block more
        {2, 1, 0, 12},  // one block played: full again
        {2, 4, 3, 15},  // three played: three written
        {0, 6, 1, 16},  // more steps follow: one block only
        {2, 6, 1, 17},  // the rest on the frame's last step
        {2, 5, 0, 17},  // exactly one block ahead: left there
        {2, 2, 0, 13},  // further ahead: the play position jumped back
        {2, 51, 0, 62}, // far behind: moved up to the target
        {2, 55, 4, 2},  // written across the end of the ring
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.playBlocks);
        ring.locked.clear();
        ring.playBytes = Blocks(c.playBlocks) * 4;
        StreamCarSoundBlocks(c.last, {});
        EXPECT_EQ(int(ring.locked.size()), c.written);
        if (!ring.locked.empty()) {
            EXPECT_EQ(ring.locked.back(), Blocks(c.cursorBlocks + 63) % CarSoundRingSamples * 4);
        }
        EXPECT_EQ(CarSoundWrite.cursor, int(Blocks(c.cursorBlocks)));
    }
}

TEST_F(CarSoundStreamTest, ACountdownFadesTheBlocksAndErrorsStopTheTopUp) {
    Start();
    CarSoundPacing ending;
    ending.countdown = 75;
    ring.playBytes = Blocks(2) * 4;
    StreamCarSoundBlocks(2, ending); // two blocks at half gain
    ending.countdown = 40;
    ring.playBytes = Blocks(3) * 4;
    StreamCarSoundBlocks(2, ending); // one silent block
    EXPECT_EQ(ring.gainAtFill, (std::vector<float>{0.5f, 0.5f, 0.0f}));
    EXPECT_EQ(ring.gain, 1.0f);

    ring.lockError = 7;
    ring.playBytes = Blocks(5) * 4;
    StreamCarSoundBlocks(2, ending);
    ring.lockError = 0;
    ring.positionError = 9;
    StreamCarSoundBlocks(2, {});
    EXPECT_EQ(ring.failures, (std::vector<std::string>{"Lock:P 7", "GetCurrentPosition:P 9"}));
    EXPECT_EQ(ring.gain, 1.0f);
}

} // namespace
