/*
 * Checks that animation bodies and animation pairs are read from tagged streams, loaded from disk
 * and built from a pose as the renderer expects. A small byte builder writes the bodies by hand,
 * so each test knows the value at every place in the data. Most reads go through memory behind a
 * fixed version 251 header; only the version test writes real files, with the header made by the
 * builder. The frame values encode their own frame and transform index, so a reader that loses its
 * place gives a visibly different number.
 */
#include "core/base/tagged_stream.h"
#include "render/animation.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// 65536 is one in 16.16 fixed point. The reader must fill transforms that the data does not hold
// with this value.
const FixedTransform kIdentity = {{{{65536, 0, 0}, {0, 65536, 0}, {0, 0, 65536}}}, {0, 0, 0}};

// A little-endian animation body, optionally behind a "KQANIM" header.
class Bytes {
public:
    // A negative version leaves the header out, for bodies placed behind another one. The version
    // goes high byte first, unlike the body: 251 becomes 0, 251.
    explicit Bytes(int version = -1) {
        if (version < 0) return;
        data.insert(data.end(), {'K', 'Q', 'A', 'N', 'I', 'M'});
        data.push_back(uint8_t(version >> 8));
        data.push_back(uint8_t(version));
    }
    void Int(int32_t v) {
        for (int i = 0; i < 4; ++i) data.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    }
    void Short(int v) {
        data.push_back(uint8_t(v));
        data.push_back(uint8_t(v >> 8));
    }
    // Copies the bit pattern, not the rounded value, so 2.0f arrives as the same float.
    void Float(float f) {
        int32_t v;
        std::memcpy(&v, &f, 4);
        Int(v);
    }
    // Frames of n transforms: frame f has time f + 0.5 and transform i the
    // translation (f, i, 7) over a matrix of nine values 100 f + i.
    void Body(int frames, int n) {
        // The id fills bytes 0 to 3, the rate 4 to 7, the frame count 8 and 9, the transform count
        // 10 and 11. Each frame then takes 4 + 48 n bytes. A test below patches the frame count by
        // these offsets, so keep the order.
        Int(42);
        Float(2.0f);
        Short(frames);
        Short(n);
        for (int f = 0; f < frames; ++f) {
            Float(float(f) + 0.5f);
            for (int i = 0; i < n; ++i) {
                for (int k = 0; k < 9; ++k) Int(100 * f + i);
                Int(f);
                Int(i);
                Int(7);
            }
        }
    }
    std::string Text() const { return std::string(data.begin(), data.end()); }
    std::vector<uint8_t> data;
};

// Reads the body from memory behind a dummy header.
int ReadBody(Animation& a, const Bytes& body, int transforms) {
    std::vector<uint8_t> block = {'K', 'Q', 'A', 'N', 'I', 'M', 0, 251};
    block.insert(block.end(), body.data.begin(), body.data.end());
    TaggedStream s;
    int version = 0;
    EXPECT_TRUE(OpenTaggedMemory(s, block.data(), block.size(), version));
    int ok = AnimRead(a, s, transforms, version);
    CloseTagged(s);
    return ok;
}

TEST(Animation, FramesHoldTheTransformsTheReaderAsksFor) {
    Bytes fewer;
    // Twenty transforms written, 23 asked for: 0 to 19 come from the data and 20 to 22 must be the
    // identity.
    fewer.Body(2, 20);
    Animation a;
    ASSERT_EQ(ReadBody(a, fewer, 23), 1);
    EXPECT_EQ(a.id, 42);
    EXPECT_FLOAT_EQ(a.rate, 2.0f);
    ASSERT_EQ(a.FrameCount(), 2);
    ASSERT_EQ(a.frames[1].transforms.size(), 23u);
    EXPECT_EQ(a.frames[1].transforms[19].t, (FixedVector{1, 19, 7}));
    for (int i = 20; i < 23; ++i) {
        EXPECT_EQ(a.frames[1].transforms[size_t(i)].m, kIdentity.m);
        EXPECT_EQ(a.frames[1].transforms[size_t(i)].t, kIdentity.t);
    }

    // More in the file than asked for: the rest of each frame is skipped.
    Bytes more;
    // Three transforms, 144 bytes, must be passed over after each frame; otherwise frame 2 would
    // not start at its time 2.5.
    more.Body(3, 23);
    ASSERT_EQ(ReadBody(a, more, 20), 1);
    ASSERT_EQ(a.FrameCount(), 3);
    EXPECT_FLOAT_EQ(a.frames[2].time, 2.5f);
    ASSERT_EQ(a.frames[2].transforms.size(), 20u);
    EXPECT_EQ(a.frames[2].transforms[0].m.m[0][0], 200);
    EXPECT_EQ(a.frames[2].transforms[19].t, (FixedVector{2, 19, 7}));

    // No frames is a valid body: the read succeeds and the three frames left from the read before
    // are gone.
    Bytes none;
    none.Body(0, 23);
    ASSERT_EQ(ReadBody(a, none, 23), 1);
    EXPECT_EQ(a.FrameCount(), 0);
    EXPECT_EQ(a.id, 42);
}

TEST(Animation, CountsBeyondTheDataAreRefused) {
    Animation a;
    Bytes truncated;
    truncated.Body(3, 2);
    // One missing byte cuts the last translation short, and the whole read fails with no frames
    // kept, not even the two complete ones.
    truncated.data.resize(truncated.data.size() - 1);
    EXPECT_EQ(ReadBody(a, truncated, 2), 0);
    EXPECT_EQ(a.FrameCount(), 0);

    Bytes many; // 65535 frames announced, one present
    many.Body(1, 1);
    many.data[8] = 0xFF;
    many.data[9] = 0xFF;
    EXPECT_EQ(ReadBody(a, many, 1), 0);

    Bytes ok;
    ok.Body(1, 1);
    // The count asked for must lie between 0 and the maximum; the maximum itself passes though the
    // body holds one transform.
    EXPECT_EQ(ReadBody(a, ok, -1), 0);
    EXPECT_EQ(ReadBody(a, ok, kMaxAnimationTransforms + 1), 0);
    EXPECT_EQ(ReadBody(a, ok, kMaxAnimationTransforms), 1);
}

TEST(Animation, PairsReadTheirSecondAnimationOnlyWithFlagBitTwo) {
    for (int32_t flags : {0, AnimationPairHasSecond}) {
        Bytes b;
        b.Int(flags);
        b.Int(9);
        // The explicit length keeps the zero bytes, which would otherwise end the string, so the
        // name fills its 16 bytes.
        for (char c : std::string("wave\0\0\0\0\0\0\0\0\0\0\0\0", 16)) b.data.push_back(uint8_t(c));
        b.Body(1, 2);
        if (flags) {
            b.Body(2, 2);
            b.Float(0.25f);
            b.Float(0.75f);
        }
        std::vector<uint8_t> block = {'K', 'Q', 'A', 'N', 'I', 'M', 0, 251};
        block.insert(block.end(), b.data.begin(), b.data.end());
        TaggedStream s;
        int version = 0;
        OpenTaggedMemory(s, block.data(), block.size(), version);
        AnimationPair pair;
        ASSERT_EQ(AnimPairRead(pair, s, 2, version), 1);
        EXPECT_STREQ(pair.name, "wave");
        EXPECT_EQ(pair.value, 9);
        EXPECT_EQ(pair.first.FrameCount(), 1);
        EXPECT_EQ(pair.second.FrameCount(), flags ? 2 : 0);
        // Without the flag the two values are not in the data and must read as 0 and 1.
        EXPECT_FLOAT_EQ(pair.values[0], flags ? 0.25f : 0.0f);
        EXPECT_FLOAT_EQ(pair.values[1], flags ? 0.75f : 1.0f);
        // Nothing left over shows that the reader took exactly the parts the flags announce.
        EXPECT_EQ(TaggedRemaining(s), 0u);
        FreeAnimationPair(pair);
        EXPECT_EQ(pair.first.FrameCount(), 0);
    }
}

TEST(Animation, FilesOfVersions249To251Load) {
    TempDir dir;
    struct Case {
        int version;
        int loaded;
    } cases[] = {{248, 0}, {249, 1}, {251, 1}, {252, 0}};
    for (const Case& c : cases) {
        Bytes file(c.version);
        file.Body(1, 2);
        dir.Write("move.ban", file.Text());
        Animation a;
        EXPECT_EQ(AnimLoad(a, "move.ban", nullptr, 2), c.loaded) << c.version;
        // The body has one frame, so the frame count equals the load result: 1 when accepted, 0
        // when refused.
        EXPECT_EQ(a.FrameCount(), c.loaded);
    }
    Animation a;
    EXPECT_EQ(AnimLoad(a, "missing.ban", nullptr, 2), 0);
    // The version bytes give 251, which is accepted, so only the tag can cause the refusal.
    dir.Write("bad.ban", std::string("KQOBJX\x00\xFB", 8));
    EXPECT_EQ(AnimLoad(a, "bad.ban", nullptr, 2), 0);
}

TEST(Animation, APoseMakesOneFrameAtTimeZero) {
    FixedTransform pose[2] = {kIdentity, kIdentity};
    pose[1].t = {1, 2, 3};
    Animation a;
    // A nonzero id beforehand shows that the pose resets it.
    a.id = 5;
    AnimFromPose(a, pose, 2);
    EXPECT_EQ(a.id, 0);
    EXPECT_FLOAT_EQ(a.rate, 1.0f);
    ASSERT_EQ(a.FrameCount(), 1);
    EXPECT_FLOAT_EQ(a.frames[0].time, 0);
    ASSERT_EQ(a.frames[0].transforms.size(), 2u);
    EXPECT_EQ(a.frames[0].transforms[1].t, (FixedVector{1, 2, 3}));
}

} // namespace
