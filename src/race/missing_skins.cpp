#include "race/missing_skins.h"

#include <algorithm>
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
        l.count = std::max(l.count, n);
    }
    ClearMissingSkinFlags();
}
