// Keyframe animation files.
//
// A "KQANIM" file is a tagged stream of versions 249 to 251. Its body, the same
// as the body embedded in the driver body file and its animation pairs,
// little-endian:
//
//   id                    4  s32
//   rate                  4  float
//   frame count F         2  u16
//   transforms per frame  2  u16 (N)
//   F frames              each: time (float), then N transforms of 48 bytes:
//                         nine matrix values row by row, then the translation
//                         (s32, 16.16)
//
// An animation pair: flags (s32), value (s32), name (16 bytes), the first
// body, and with flag bit 2 the second body and two floats.

#include "render/animation.h"

#include "core/base/file_helpers.h"
#include "core/base/tagged_stream.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kTransformBytes = 48;

const FixedTransform kIdentity = {{{{65536, 0, 0}, {0, 65536, 0}, {0, 0, 65536}}}, {0, 0, 0}};

void Skip(TaggedStream& s, size_t bytes) {
    uint8_t sink[kTransformBytes];
    while (bytes > 0) {
        size_t n = std::min(bytes, sizeof sink);
        ReadBytes(s, sink, n);
        bytes -= n;
    }
}

} // namespace

void AnimConstruct(Animation& animation) {
    animation = Animation{};
}

void AnimFree(Animation& animation) {
    std::vector<AnimationFrame>().swap(animation.frames);
    AnimConstruct(animation);
}

void AnimDestruct(Animation& animation) {
    AnimFree(animation);
}

int AnimRead(Animation& animation, TaggedStream& s, int transformCount, int) {
    AnimFree(animation);
    animation.id = ReadInt(s);
    animation.rate = ReadFloat(s);
    size_t frameCount = size_t(ReadShort(s) & 0xFFFF);
    size_t stored = size_t(ReadShort(s) & 0xFFFF);
    size_t frameBytes = 4 + stored * kTransformBytes;
    bool fits = transformCount >= 0 && transformCount <= kMaxAnimationTransforms &&
                frameCount <= TaggedRemaining(s) / frameBytes && !s.overrun &&
                frameCount * size_t(std::max(transformCount, 0)) <= kMaxAnimationTotalTransforms;
    if (!fits) {
        AnimFree(animation);
        return 0;
    }
    size_t kept = std::min(stored, size_t(transformCount));
    animation.frames.resize(frameCount);
    for (AnimationFrame& frame : animation.frames) {
        frame.time = ReadFloat(s);
        frame.transforms.assign(size_t(transformCount), kIdentity);
        for (size_t i = 0; i < kept; ++i) frame.transforms[i] = ReadTransform(s);
        Skip(s, (stored - kept) * kTransformBytes);
    }
    if (s.overrun) {
        AnimFree(animation);
        return 0;
    }
    return 1;
}

int AnimLoad(Animation& animation, const char* path, Screen* screen, int transformCount) {
    TaggedStream s;
    int version = 0;
    OpenTaggedFile(s, screen, path, AnimationMagic, version, AnimationVersion, false);
    if (!s.HasFile()) return 0;
    if (version < AnimationOldestVersion) {
        CloseTagged(s);
        if (screen && Ui.showMessage2)
            Ui.showMessage2(screen, UiTexts[TX_3a_cnocolon], ShownPath(path).c_str());
        return 0;
    }
    int ok = AnimRead(animation, s, transformCount, version);
    CloseTagged(s);
    if (!ok && screen && Ui.showMessage2)
        Ui.showMessage2(screen, UiTexts[TX_3g_filecorr], ShownPath(path).c_str());
    return ok;
}

void AnimFromPose(Animation& animation, const FixedTransform* states, int count) {
    AnimFree(animation);
    animation.frames.resize(1);
    if (states && count > 0) animation.frames[0].transforms.assign(states, states + count);
}

int AnimPairRead(AnimationPair& pair, TaggedStream& s, int transformCount, int version) {
    FreeAnimationPair(pair);
    pair.flags = ReadInt(s);
    pair.value = ReadInt(s);
    ReadBytes(s, pair.name, 16);
    pair.name[16] = 0;
    pair.values[0] = 0.0f;
    pair.values[1] = 1.0f;
    int ok = AnimRead(pair.first, s, transformCount, version);
    if (ok && (pair.flags & AnimationPairHasSecond)) {
        ok = AnimRead(pair.second, s, transformCount, version);
        pair.values[0] = ReadFloat(s);
        pair.values[1] = ReadFloat(s);
        ok = ok && !s.overrun;
    }
    if (!ok) FreeAnimationPair(pair);
    return ok;
}

void FreeAnimationPair(AnimationPair& pair) {
    AnimFree(pair.first);
    AnimFree(pair.second);
}
