#pragma once
// Lists of track-object references carried by a path and by its nodes. A path
// follower keeps one byte per object index in each of three byte maps: a
// configuration list's entry replaces the byte with its bits, a node list's
// entry XORs its bits in when the node is passed. Bit k of the byte is the
// object's visibility from lateral band k (0..7, counted from the left limit).
//
// Entry layout, the same in memory and in files (4 bytes):
//   offset 0  i16  object index into the world's object array
//   offset 2  u8   visibility change bits
//   offset 3  u8   0
// A list in a file: i32 count, then count entries.

#include <cstdint>
#include <vector>

struct TaggedStream;

struct ObjectRef {
    int16_t index;
    uint8_t bits;
    uint8_t zero;
    bool operator==(const ObjectRef&) const = default;
};

struct ObjectRefList {
    std::vector<ObjectRef> entries; ///< empty: no array
};

// Reads a count and its entries. False (list left empty) when the count is
// negative or more entries than the stream holds are announced.
bool ReadObjectRefs(ObjectRefList& list, TaggedStream& s);
void WriteObjectRefs(const ObjectRefList& list, TaggedStream& s);

// Appends {index, 0xFF, 0} to a list that has entries; an empty list stays
// empty (as a configuration list it already means every object is visible).
void AddObjectRef(ObjectRefList& list, int index);
// Removes every entry of that index; each removal moves the last entry into
// the gap, so the order is not kept.
void RemoveObjectRef(ObjectRefList& list, int index);
// Entries of a get b and entries of b get a; bits untouched.
void SwapObjectRefs(ObjectRefList& list, int a, int b);
// Bit k of every entry's bits moves to bit 7 - k (left and right swap when a
// configuration is driven reversed).
void ReverseObjectRefFlags(ObjectRefList& list);
