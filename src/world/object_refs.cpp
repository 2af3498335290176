/*
 * Streams object reference lists field by field, in the same order both ways, and edits them in
 * place.
 */
#include "world/object_refs.h"

#include "core/base/tagged_stream.h"

bool ReadObjectRefs(ObjectRefList& list, TaggedStream& s) {
    list.entries.clear();
    int32_t count = ReadInt(s);
    if (count == 0) return !s.overrun;
    // Checked before the resize, so a damaged count can't cause a huge allocation: with 40 bytes
    // left, 10 entries pass and 11 fail.
    if (count < 0 || size_t(count) > TaggedRemaining(s) / 4) return false;
    list.entries.resize(size_t(count));
    for (ObjectRef& e : list.entries) {
        e.index = int16_t(ReadShort(s));
        e.bits = uint8_t(ReadByte(s));
        e.zero = uint8_t(ReadByte(s));
    }
    return !s.overrun;
}

void WriteObjectRefs(const ObjectRefList& list, TaggedStream& s) {
    WriteInt(s, int32_t(list.entries.size()));
    for (const ObjectRef& e : list.entries) {
        WriteShort(s, e.index);
        WriteByte(s, e.bits);
        WriteByte(s, e.zero);
    }
}

void AddObjectRef(ObjectRefList& list, int index) {
    if (list.entries.empty()) return;
    list.entries.push_back({int16_t(index), 0xFF, 0});
}

void RemoveObjectRef(ObjectRefList& list, int index) {
    std::vector<ObjectRef>& e = list.entries;
    for (size_t i = 0; i < e.size();) {
        if (e[i].index == int16_t(index)) {
            // i stays put, because the entry moved in from the end must be tested too.
            e[i] = e.back();
            e.pop_back();
        } else {
            ++i;
        }
    }
    if (e.empty()) e.shrink_to_fit();
}

void SwapObjectRefs(ObjectRefList& list, int a, int b) {
    for (ObjectRef& e : list.entries) {
        // The else keeps an entry just changed from a to b from being changed back.
        if (e.index == int16_t(a))
            e.index = int16_t(b);
        else if (e.index == int16_t(b))
            e.index = int16_t(a);
    }
}

void ReverseObjectRefFlags(ObjectRefList& list) {
    for (ObjectRef& e : list.entries) {
        uint8_t r = 0;
        // Mirrors the byte: 0x06 (bits 1 and 2) becomes 0x60 (bits 6 and 5).
        for (int k = 0; k < 8; ++k)
            if (e.bits & (1 << k)) r |= uint8_t(0x80 >> k);
        e.bits = r;
    }
}
