#pragma once
// Keyframe animations of the driver's body: each frame holds one transform per
// body part. An animation comes from a move file of its own, from the driver
// body file (alone or as an AnimationPair), or from the current pose when a
// move file is missing. The file layout is in animation.cpp.

#include "core/base/fixed_math.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct Screen;
struct TaggedStream;

constexpr const char* AnimationMagic = "KQANIM";
constexpr int AnimationVersion = 251;       ///< the highest version read
constexpr int AnimationOldestVersion = 249; ///< older files are refused
// The most transforms per frame a reader may be asked for, and the most an
// animation read from a stream may hold over all its frames (48 bytes each).
constexpr int kMaxAnimationTransforms = 256;
constexpr size_t kMaxAnimationTotalTransforms = size_t(1) << 20;

struct AnimationFrame {
    float time = 0;
    std::vector<FixedTransform> transforms; ///< one per body part
};

struct Animation {
    int32_t id = 0;
    float rate = 1.0f;
    uint16_t reserved = 0;
    std::vector<AnimationFrame> frames; ///< at most 65535

    int FrameCount() const { return int(frames.size()); }
};

struct AnimationPair {
    int32_t flags = 0; ///< bit 2: the pair has its second animation and two values
    int32_t value = 0;
    char name[17] = {};
    Animation first, second;
    float values[2] = {0.0f, 1.0f};
};
constexpr int32_t AnimationPairHasSecond = 0x04;

void AnimConstruct(Animation& animation);
void AnimFree(Animation& animation);
void AnimDestruct(Animation& animation);
// Reads an animation body from the stream with transformCount transforms per
// frame: the file's first ones are kept, further ones skipped, missing ones
// identity. Returns 1, or 0 (the animation empty) when a count does not fit
// the data, the transform count is outside 0..kMaxAnimationTransforms, the
// frames would hold more than kMaxAnimationTotalTransforms or a read runs past
// the end.
int AnimRead(Animation& animation, TaggedStream& s, int transformCount, int version);
// A "KQANIM" file: 1 when loaded, else 0 with the reason shown on the screen
// when one is given.
int AnimLoad(Animation& animation, const char* path, Screen* screen, int transformCount);
// One frame at time 0 with the given pose states (orientation and position of
// each body part).
void AnimFromPose(Animation& animation, const FixedTransform* states, int count);
// 1, or 0 with both animations empty.
int AnimPairRead(AnimationPair& pair, TaggedStream& s, int transformCount, int version);
void FreeAnimationPair(AnimationPair& pair);
