/*
 * Saves engines to files, loads them into a second engine still at its defaults and compares the
 * two, so that changes to the byte layout, to the reading of old layouts or to the refusal of
 * damaged files show up. AsWritten first applies what the writer alters, and ExpectSameFileValues
 * then compares. File sizes and patch offsets are plain numbers that must follow any change of
 * layout. The last two tests use no files and check the description lines and the rev counter
 * scale.
 */
#include "vehicle/engine.h"

#include "core/base/tagged_stream.h"
#include "platform/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

class EngineFileTest : public ::testing::Test {
protected:
    TempDir dir;
    EngineModel engine;

    void SetUp() override {
        platform::MakeDirectory("data");
        ConstructEngineModel(engine);
    }

    static EngineModel Fresh() {
        EngineModel e;
        ConstructEngineModel(e);
        return e;
    }

    static size_t FileSize(const char* path) {
        std::vector<uint8_t> bytes;
        return platform::ReadWholeFile(path, bytes) ? bytes.size() : 0;
    }
};

// Compares only what the file carries, not derived values such as the maximum torque. Floats must
// match exactly, with no tolerance.
void ExpectSameFileValues(const EngineModel& a, const EngineModel& b) {
    EXPECT_EQ(a.flags, b.flags);
    EXPECT_EQ(a.displacement, b.displacement);
    EXPECT_EQ(a.cylinders, b.cylinders);
    EXPECT_EQ(a.layout, b.layout);
    EXPECT_EQ(a.maxBoost, b.maxBoost);
    EXPECT_EQ(a.turboSize, b.turboSize);
    EXPECT_EQ(a.torqueFactor, b.torqueFactor);
    EXPECT_EQ(a.speedFactor, b.speedFactor);
    EXPECT_EQ(a.torqueLimit, b.torqueLimit);
    EXPECT_EQ(a.revLimit, b.revLimit);
    EXPECT_EQ(a.peakSpeedFactor, b.peakSpeedFactor);
    EXPECT_EQ(a.sound, b.sound);
    for (int i = 0; i < EngineWaveCount; ++i) EXPECT_EQ(a.waves[i], b.waves[i]) << i;
}

// What the writer makes of an engine: the format bytes flagged, every wave of
// kind 3.
EngineModel AsWritten(EngineModel e) {
    e.flags |= EngineHasFormat;
    for (Wave& w : e.waves) {
        // header[3] stays as it was, so the 9 set on the starter wave must survive the trip.
        w.header[0] = w.header[1] = 0;
        w.header[2] = 3;
    }
    return e;
}

TEST_F(EngineFileTest, AWrittenEngineReadsBackEqualAtItsExactSize) {
    // The turbo flag is needed for the turbo wave below, which would otherwise come back empty.
    engine.flags = EngineTurbo | EngineAltV8Order;
    engine.displacement = 3996;
    engine.cylinders = 8;
    engine.layout = LayoutV;
    engine.maxBoost = 1.25f;
    engine.turboSize = 0.7f;
    engine.torqueFactor = 1.1f;
    engine.speedFactor = 0.95f;
    engine.torqueLimit = 650;
    engine.revLimit = 890;
    engine.peakSpeedFactor = 1.05f;
    engine.sound.value[SoundTailMix] = 0.75f;
    ASSERT_TRUE(SaveEngineFile(engine, "data\\empty.eng", nullptr));
    // Head 8, parameters 44, eight empty waves of 8, 29 sound values of 4.
    EXPECT_EQ(FileSize("data\\empty.eng"), 8u + 44 + 8 * 8 + 29 * 4);

    engine.waves[WaveExhaustPulse].samples = {0, 1200.5f, -32768, 32767};
    engine.waves[WaveTurbo].samples = {7};
    engine.waves[WaveStarter].header[3] = 9;
    engine.waves[WaveStarter].samples = {1, 2};
    ASSERT_TRUE(SaveEngineFile(engine, "data\\x.eng", nullptr));
    // The 232 bytes of the empty file plus seven samples (4 + 1 + 2) make 260.
    EXPECT_EQ(FileSize("data\\x.eng"), 232u + 7 * 4);
    EngineModel back = Fresh();
    ASSERT_EQ(LoadEngineFile(back, "data\\x.eng"), 1);
    ExpectSameFileValues(back, AsWritten(engine));
}

TEST_F(EngineFileTest, AnEngineWithoutTurboLosesOnlyItsTurboSounds) {
    // Every wave gets samples, so one that is empty after loading was dropped on the way. The
    // default flags hold no turbo.
    for (Wave& w : engine.waves) w.samples = {5, 6};
    ASSERT_TRUE(SaveEngineFile(engine, "data\\x.eng", nullptr));
    EngineModel back = Fresh();
    ASSERT_EQ(LoadEngineFile(back, "data\\x.eng"), 1);
    for (int i = 0; i < EngineWaveCount; ++i) {
        bool turboSound = i == WaveTurbo || i == WaveDumpValve;
        EXPECT_EQ(back.waves[i].samples.empty(), turboSound) << i;
    }
}

// Writes an old engine block of format 0 (no format bytes, no shape pair):
// parameters, one old value, then the sound items of format 0.
void WriteOldEngine(const char* path) {
    // The values follow one another in a fixed order, so one too many or too few shifts all the
    // later ones.
    TaggedStream s;
    CreateTaggedFile(s, nullptr, path, EngineMagic, 246);
    WriteInt(s, EngineTurbo);
    WriteFloat(s, 1600);
    WriteByte(s, 4);
    WriteByte(s, LayoutFlat);
    WriteShort(s, 0);
    WriteFloat(s, 0.8f); // max boost
    WriteFloat(s, 1.2f); // torque factor
    WriteFloat(s, 0.9f); // peak speed factor
    WriteInt(s, 77);     // old value
    WriteFloat(s, 123);  // old float
    // Byte 2 of a header is the kind. For kinds 1 and 0, byte 0 counts the entries: two pairs or
    // one quad, four floats (the 99s) either way. Kind 2 is a bare header here, and kind 3 adds a
    // count and its samples.
    const uint8_t empty[4] = {0, 0, 2, 0}, oldPairs[4] = {2, 0, 1, 0}, oldQuads[4] = {1, 0, 0, 0};
    WriteBytes(s, empty, 4);
    WriteBytes(s, oldPairs, 4);
    for (int i = 0; i < 4; ++i) WriteFloat(s, 99);
    const uint8_t samples[4] = {0, 0, 3, 4};
    WriteBytes(s, samples, 4);
    WriteInt(s, 3);
    for (float v : {1.f, 2.f, 3.f}) WriteFloat(s, v);
    WriteBytes(s, oldQuads, 4);
    for (int i = 0; i < 4; ++i) WriteFloat(s, 99);
    // Counts up in file order, not by sound number, so each value shows where the reader put it:
    // number 3 gets 2, number 10 gets 7, number 23 gets 9. The 123s must be skipped.
    float value = 1;
    WriteFloat(s, value++); // sound value 1
    for (int i = 3; i <= 7; ++i) WriteFloat(s, value++);
    WriteFloat(s, 123);     // old float
    WriteFloat(s, value++); // 10
    WriteFloat(s, value++); // 11
    WriteFloat(s, 123);     // old float
    WriteFloat(s, value++); // 23
    CloseTagged(s);
}

TEST_F(EngineFileTest, AnOldLayoutIsReadAndSavedInTheNewest) {
    WriteOldEngine("data\\old.eng");
    ASSERT_EQ(LoadEngineFile(engine, "data\\old.eng"), 1);
    EXPECT_EQ(engine.flags, EngineTurbo | EngineShapePair | EngineHasFormat);
    EXPECT_EQ(engine.displacement, 1600);
    EXPECT_EQ(engine.layout, LayoutFlat);
    EXPECT_EQ(engine.torqueFactor, 1.2f);
    EXPECT_EQ(engine.peakSpeedFactor, 0.9f);
    EXPECT_EQ(engine.speedFactor, 1); // kept its default
    // With a default of 0, a limit that was never filled in would pass the next check.
    EXPECT_GT(EngineDefaultRevLimit, 0);
    EXPECT_EQ(engine.revLimit, EngineDefaultRevLimit) << "a file without one: the default";
    EXPECT_EQ(engine.waves[2].samples, (std::vector<float>{1, 2, 3}));
    EXPECT_TRUE(engine.waves[1].samples.empty());
    const int read[] = {1, 3, 4, 5, 6, 7, 10, 11, 23};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(engine.sound.value[read[i] - 1], float(i + 1));
    EngineSoundParams defaults;
    InitEngineSoundParams(defaults);
    EXPECT_EQ(engine.sound.value[SoundTurboRecordedRpm], defaults.value[SoundTurboRecordedRpm]);
    ASSERT_TRUE(SaveEngineFile(engine, "data\\new.eng", nullptr));
    EngineModel back = Fresh();
    ASSERT_EQ(LoadEngineFile(back, "data\\new.eng"), 1);
    ExpectSameFileValues(back, AsWritten(engine));
}

TEST_F(EngineFileTest, ParametersOnlyStopBeforeTheSoundOfNewerBlocks) {
    engine.waves[0].samples = {1, 2, 3};
    TaggedStream out;
    CreateTaggedFile(out, nullptr, "data\\def.bin", "TSTCAR", 251);
    WriteEngine(engine, out, 0);
    WriteInt(out, 4242);
    ASSERT_TRUE(CloseTagged(out));
    TaggedStream in;
    int version = 0;
    OpenTaggedFile(in, nullptr, "data\\def.bin", "TSTCAR", version, 251, false);
    EngineModel back = Fresh();
    ASSERT_EQ(ReadEngine(back, in, version, 1), 1);
    // Wave heads 64, samples 12, sound values 116 and the trailing int 4 make 196 bytes: the sound
    // is left unread in the stream, not skipped for the caller.
    EXPECT_EQ(TaggedRemaining(in), 8 * 8u + 3 * 4 + 29 * 4 + 4);
    EXPECT_TRUE(back.waves[0].samples.empty());
    CloseTagged(in);
}

TEST_F(EngineFileTest, ALaterFormatOrABadWaveIsRefusedAndLeavesTheEngine) {
    engine.displacement = 1234;
    ASSERT_TRUE(SaveEngineFile(engine, "data\\x.eng", nullptr));
    std::vector<uint8_t> file;
    ASSERT_TRUE(platform::ReadWholeFile("data\\x.eng", file));
    // Offset 12 is the head of 8 plus 4 bytes of flags; offset 52, after 44 bytes of parameters,
    // starts the first wave. Its count is little-endian at +4, so 0x10 in the top byte claims
    // 268435456 samples.
    struct Patch {
        size_t at;
        uint8_t value;
    } patches[] = {
        {12, 15},       // format byte
        {52 + 2, 4},    // kind of the first wave
        {52 + 7, 0x10}, // count of the first wave beyond the file
    };
    for (const Patch& p : patches) {
        SCOPED_TRACE(p.at);
        std::vector<uint8_t> bad = file;
        bad[p.at] = p.value;
        ASSERT_TRUE(platform::WriteWholeFile("data\\bad.eng", bad.data(), bad.size()));
        EngineModel kept = Fresh();
        EXPECT_EQ(LoadEngineFile(kept, "data\\bad.eng"), 0);
        // 2800 is the default and the file holds 1234, so a reader that stored the parameters
        // before it met the bad wave would fail here.
        EXPECT_EQ(kept.displacement, 2800);
    }
    EXPECT_EQ(LoadEngineFile(engine, "data\\none.eng"), 0);
    ASSERT_TRUE(platform::WriteWholeFile("data\\cut.eng", file.data(), file.size() - 1));
    EXPECT_EQ(LoadEngineFile(engine, "data\\cut.eng"), 0);
}

TEST(EngineInfoTest, DescriptionLines) {
    EngineModel e;
    ConstructEngineModel(e);
    char l1[EngineInfoLineSize], l2[EngineInfoLineSize], l3[EngineInfoLineSize];
    // 999 stays in cc while 1998 becomes 2.0 litres. One cylinder is a single even with a V
    // layout, and the unsupported count of seven prints as a question mark.
    struct Case {
        float displacement;
        int cylinders, layout, flags;
        const char* want;
    } cases[] = {
        {1998, 4, LayoutInline, EngineTurbo, "Engine : 2.0 litre turbocharged inline 4"},
        {3600, 6, LayoutFlat, 0, "Engine : 3.6 litre flat 6"},
        {650, 1, LayoutV, 0, "Engine : 650 cc single"},
        {999, 2, LayoutV, 0, "Engine : 999 cc V twin"},
        {2000, 7, LayoutInline, 0, "Engine : 2.0 litre inline ?"},
    };
    for (const Case& c : cases) {
        e.displacement = c.displacement;
        e.cylinders = c.cylinders;
        e.layout = c.layout;
        e.flags = c.flags;
        FormatEngineInfo(e, l1, l2, l3);
        EXPECT_STREQ(l1, c.want);
    }
    e.maxTorque = 200;
    // Speeds are in radians per second, so 4000 rpm is about 418.9. The maximums are set by hand,
    // which leaves only conversion and rounding to test: 200 / 1.35582 = 147.5, shown as 148.
    e.maxTorqueSpeed = 4000 * 2 * 3.14159265f / 60;
    e.maxPower = 100000;
    e.maxPowerSpeed = 5500 * 2 * 3.14159265f / 60;
    FormatEngineInfo(e, l1, l2, l3);
    EXPECT_STREQ(l2, "Torque : 200 Nm (148 lbft) @ 4000 rpm");
    EXPECT_STREQ(l3, "Power : 100 kW (134 bhp) @ 5500 rpm");
}

TEST(EngineInfoTest, TachometerScale) {
    // The expected marks are the whole half steps up to the limit: 8499 rpm at step 1 gives
    // 16.998, so 16; 19996 rpm at step 2 gives 19.996, so 19. The top is the limit rounded to a
    // step, plus one step: 20 + 2 = 22.
    struct Case {
        float revLimit;
        int step, marks, top;
    } cases[] = {
        {733.04f, 1, 14, 8}, // 7000 rpm
        {890, 1, 16, 9},     // 8499 rpm
        {2094, 2, 19, 22},   // 19996 rpm
    };
    EngineModel e;
    ConstructEngineModel(e);
    for (const Case& c : cases) {
        e.revLimit = c.revLimit;
        TachoScale scale;
        ComputeTachoScale(e, scale);
        EXPECT_EQ(scale.step, c.step) << c.revLimit;
        EXPECT_EQ(scale.markCount, c.marks) << c.revLimit;
        EXPECT_EQ(scale.top, c.top) << c.revLimit;
    }
}

} // namespace
