// libFuzzer target for the keyframe animation reader: an animation body alone
// or inside an animation pair, read from memory behind a "KQANIM" header.
//
// Input layout: byte 0 is the transform count the reader is asked for, plus
// 256 when byte 1 has bit 1 (counts above the largest allowed test the
// refusal); byte 1 bit 0 reads a pair instead of a single animation; the rest
// is the body.

#include "core/base/tagged_stream.h"
#include "render/animation.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    int transforms = data[0] + (data[1] & 2 ? 256 : 0);
    bool pair = data[1] & 1;
    std::vector<uint8_t> block = {'K', 'Q', 'A', 'N', 'I', 'M', 0, 251};
    block.insert(block.end(), data + 2, data + size);
    TaggedStream s;
    int version = 0;
    if (!OpenTaggedMemory(s, block.data(), block.size(), version)) return 0;
    if (pair) {
        AnimationPair p;
        if (AnimPairRead(p, s, transforms, version)) {
            for (const AnimationFrame& f : p.second.frames)
                if (f.transforms.size() != size_t(transforms)) __builtin_trap();
        }
        FreeAnimationPair(p);
    } else {
        Animation a;
        int ok = AnimRead(a, s, transforms, version);
        if (!ok && a.FrameCount() != 0) __builtin_trap();
        for (const AnimationFrame& f : a.frames)
            if (f.transforms.size() != size_t(transforms)) __builtin_trap();
        AnimFree(a);
    }
    CloseTagged(s);
    return 0;
}
