/*
 * Keeps one process-wide list of skin names, filled by single additions or from a replay's block,
 * and copied back out in the same byte layout. Used entries lie without gaps from index 0 up to
 * count, and the slots after them are kept zeroed. Names taken from a block are only checked for
 * an end, so MissingSkinParts does the strict check when an entry is split.
 */
#include "race/missing_skins.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

MissingSkinList MissingSkins;

void ResetMissingSkins() {
    MissingSkins = MissingSkinList{};
}

bool AddMissingSkin(const char* code, const char* skin) {
    MissingSkinList& l = MissingSkins;
    if (l.count >= MissingSkinEntries) return false;
    char name[MissingSkinEntrySize];
    // The name part of an entry: 19 characters at most, the last byte is the flag.
    if (std::snprintf(name, sizeof name - 1, "%s_%s", code, skin) >= int(sizeof name - 1))
        return false;
    for (int i = 0; i < l.count; ++i)
        if (strcasecmp(reinterpret_cast<const char*>(l.entries[i]), name) == 0) return false;
    // Zeroing the whole slot first ends the name, clears the flag and leaves no stray bytes to be
    // copied into a replay.
    std::memset(l.entries[l.count], 0, MissingSkinEntrySize);
    std::memcpy(l.entries[l.count], name, std::strlen(name));
    l.count += 1;
    return true;
}

void ClearMissingSkinFlags() {
    for (auto& e : MissingSkins.entries) e[MissingSkinEntrySize - 1] = 0;
}

void WriteMissingSkins(uint8_t* out, int entries) {
    std::memset(out, 0, size_t(entries) * MissingSkinEntrySize);
    const int n = std::min(MissingSkins.count, entries);
    std::memcpy(out, MissingSkins.entries, size_t(n) * MissingSkinEntrySize);
}

void ReadMissingSkins(const uint8_t* in, int entries) {
    MissingSkinList& l = MissingSkins;
    entries = std::clamp(entries, 0, MissingSkinEntries);
    int n = 0;
    while (n < entries) {
        const uint8_t* e = in + size_t(n) * MissingSkinEntrySize;
        // The terminator is sought in the first 19 bytes only, since the last one is the flag.
        if (e[0] == 0 || !std::memchr(e, 0, MissingSkinEntrySize - 1)) break;
        std::memcpy(l.entries[n], e, MissingSkinEntrySize);
        ++n;
    }
    if (n < entries) {
        // The list ends within the block: nothing of the old list stays.
        for (int i = n; i < MissingSkinEntries; ++i)
            std::memset(l.entries[i], 0, MissingSkinEntrySize);
        l.count = n;
    } else {
        // A full block says nothing about later entries, so they stay: 48 read over a list of 60
        // leaves the count at 60.
        l.count = std::max(l.count, n);
    }
    ClearMissingSkinFlags();
}

bool MissingSkinParts(int index, char code[4], char skin[16]) {
    if (index < 0 || index >= MissingSkins.count) return false;
    const char* name = reinterpret_cast<const char*>(MissingSkins.entries[index]);
    const size_t length = strnlen(name, MissingSkinEntrySize - 1);
    // The bounds are three letters, the underscore and 1 to 15 characters, so the skin and its
    // terminator fit in 16 bytes. "ABC_RED" has length 7 and gives "ABC" and "RED".
    if (length < 5 || length > 19 || name[3] != '_') return false;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (!std::isalnum(c) && c != '_' && c != '-') return false;
        if (i < 3 && !std::isalnum(c)) return false;
    }
    std::memcpy(code, name, 3);
    code[3] = 0;
    std::memcpy(skin, name + 4, length - 4);
    skin[length - 4] = 0;
    return true;
}

void RemoveMissingSkin(int index) {
    MissingSkinList& l = MissingSkins;
    if (index < 0 || index >= l.count) return;
    // With 5 entries, removing index 1 moves 3 down and zeroes slot 4. Later indexes drop by one,
    // so a loop that removes must look at the same index again.
    std::memmove(l.entries[index], l.entries[index + 1],
                 size_t(l.count - index - 1) * MissingSkinEntrySize);
    std::memset(l.entries[l.count - 1], 0, MissingSkinEntrySize);
    l.count -= 1;
}
