#pragma once
// The base of data lists that are read from a tagged stream and begin with a
// list of value pairs (a character shape's points, a revolved profile, a car's
// sub-parts). Derived lists read the pairs first, then their own fields.
//
// Stored form: count (s32), then count pairs of two f32 (first, second).

#include <cstdint>
#include <vector>

struct TaggedStream;

struct PairValue {
    float first;
    float second;
};

class PairList {
public:
    PairList() { InitPairList(); }
    virtual ~PairList() { FreePairList(); }
    PairList(const PairList&) = delete;
    PairList& operator=(const PairList&) = delete;

    // Empty list.
    void InitPairList();
    // Count 0 and no pairs, keeping the storage for the next read.
    void ClearPairList();
    // Frees the pairs; the count goes to 0 with them.
    void FreePairList();
    // Reads the stored pair list. A negative count, or one larger than the
    // stream still holds or than MaxPairs, leaves the list empty, marks the
    // stream's overrun flag and returns false. version is for derived readers.
    bool ReadPairList(TaggedStream& s, int version);

    static constexpr int32_t MaxPairs = 1 << 20;

    int32_t count = 0;
    std::vector<PairValue> pairs;
};
