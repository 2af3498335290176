// Stored pair list: count (s32), then count pairs of two f32 (first, second).

#include "core/base/pair_list.h"

#include "core/base/tagged_stream.h"

void PairList::InitPairList() {
    ClearPairList();
}

void PairList::ClearPairList() {
    count = 0;
    pairs.clear();
}

void PairList::FreePairList() {
    count = 0;
    // Swapping with an empty temporary releases the storage, which clear() alone would keep.
    std::vector<PairValue>().swap(pairs);
}

bool PairList::ReadPairList(TaggedStream& s, int version) {
    ClearPairList();
    int32_t stored = ReadInt(s);
    // Checked before resizing, so a bad count allocates nothing. Each pair takes 8 bytes: a count
    // of 3 needs 24 left in the stream.
    if (stored < 0 || stored > MaxPairs || size_t(stored) * 8 > TaggedRemaining(s)) {
        s.overrun = true;
        return false;
    }
    pairs.resize(size_t(stored));
    for (PairValue& p : pairs) {
        p.first = ReadFloat(s);
        p.second = ReadFloat(s);
    }
    count = stored;
    return true;
}
