/*
 * Keeps the ban list in memory and in its file, and answers whether a user name is banned.
 * LoadBans and ReadBanImage share ReadBody, which refills the one global list, and SaveBans writes
 * the same layout back. IsBanned and UnbanUser load before they search, while AddBan works on the
 * list as it stands in memory. Expired entries are dropped on each load and before a ban is added.
 */
#include "net/bans.h"

#include "core/base/file_helpers.h"
#include "core/base/message_colours.h"
#include "core/base/tagged_stream.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "platform/files.h"
#include "platform/time.h"

#include <strings.h>

#include <cstring>
#include <vector>

BanList Bans;

namespace {

constexpr const char* kBanMagic = "TVNBAN";
constexpr int kBanVersion = 246;
constexpr int kMaxSkippedBlocks = 50;
// 3600 s x 10,000,000 units a second = 36,000,000,000.
constexpr uint64_t kHour = 36000000000ull; // 100 ns units

// Closes the gap and keeps the order of the rest. For the last index the move has length zero. The
// index must be below Bans.count.
void RemoveAt(int index) {
    std::memmove(&Bans.entries[index], &Bans.entries[index + 1],
                 sizeof(BanEntry) * size_t(Bans.count - index - 1));
    --Bans.count;
}

int FindBan(const char* userName) {
    for (int i = 0; i < Bans.count; ++i)
        if (strcasecmp(Bans.entries[i].userName, userName) == 0) return i;
    return -1;
}

// The body after the header; false when it is corrupt.
bool ReadBody(TaggedStream& s) {
    int32_t blocks = ReadInt(s);
    int32_t count = ReadInt(s);
    // The counts are checked before any loop uses them, so a damaged value can't drive the
    // skipping or the reading.
    if (s.overrun || blocks < 0 || blocks > kMaxSkippedBlocks || count < 0) return false;
    for (int i = 0; i < blocks * 16; ++i) ReadByte(s);
    if (count > kMaxBans) count = kMaxBans;
    Bans.count = 0;
    for (int i = 0; i < count; ++i) {
        BanEntry e{};
        ReadFixedString(s, e.userName, sizeof e.userName);
        uint32_t low = uint32_t(ReadInt(s));
        uint32_t high = uint32_t(ReadInt(s));
        // The two halves are joined as unsigned values; a sign-extended low half would overwrite
        // the high one.
        e.time = uint64_t(high) << 32 | low;
        e.hours = uint32_t(ReadInt(s));
        ReadInt(s);
        if (s.overrun) break; // a file cut short keeps the whole entries before the cut
        Bans.entries[Bans.count++] = e;
    }
    return true;
}

void ShowCorrupt() {
    char line[128];
    std::snprintf(line, sizeof line, "%s %s", UiTexts[TX_3g_filecorr],
                  ShownPath(kBanFilePath).c_str());
    UiMessage(line, ColourError);
}

} // namespace

void ClearBans() {
    Bans.count = 0;
}

// A header that doesn't match returns before ReadBody, which is why the current list survives that
// case but not a corrupt body.
bool ReadBanImage(const uint8_t* data, size_t size) {
    TaggedStream s;
    int version = 0;
    if (!OpenTaggedBlock(s, data, size, kBanMagic, version, kBanVersion)) return false;
    bool ok = ReadBody(s);
    CloseTagged(s);
    if (!ok) ClearBans();
    return ok;
}

void LoadBans() {
    TaggedStream s;
    int version = 0;
    if (OpenTaggedWhole(s, kBanFilePath, kBanMagic, version, kBanVersion)) return;
    bool ok = ReadBody(s);
    CloseTagged(s);
    if (!ok) {
        ClearBans();
        ShowCorrupt();
    }
    // Uses the current time in the same 100 ns units as the entries. The drop changes only memory;
    // the file keeps expired entries until the next save.
    DropExpiredBans(platform::FileTimeNow());
}

bool SaveBans() {
    TaggedStream s;
    std::vector<uint8_t> out;
    CreateTaggedMemory(s, out, kBanMagic, kBanVersion);
    WriteInt(s, 0);
    WriteInt(s, Bans.count);
    for (int i = 0; i < Bans.count; ++i) {
        const BanEntry& e = Bans.entries[i];
        WriteFixedString(s, e.userName, sizeof e.userName);
        WriteInt(s, int32_t(uint32_t(e.time)));
        WriteInt(s, int32_t(uint32_t(e.time >> 32)));
        WriteInt(s, int32_t(e.hours));
        WriteInt(s, 0);
    }
    platform::MakeDirectory("data");
    platform::MakeDirectory("data\\misc");
    return SaveTaggedMemory(s, kBanFilePath);
}

void DropExpiredBans(uint64_t now) {
    // Runs backwards because RemoveAt shifts the later entries down, and those have been tested
    // already.
    for (int i = Bans.count - 1; i >= 0; --i) {
        const BanEntry& e = Bans.entries[i];
        // A time stamp from the future counts as just imposed.
        uint64_t elapsed = now > e.time ? now - e.time : 0;
        // A 12-hour ban lasts 432,000,000,000 units; at exactly that age it still holds, one unit
        // later it goes.
        if (elapsed > uint64_t(e.hours) * kHour) RemoveAt(i);
    }
}

bool IsBanned(const char* userName) {
    LoadBans();
    return userName[0] && FindBan(userName) >= 0;
}

void AddBan(const char* userName, int days, uint64_t now) {
    if (!userName[0]) return;
    DropExpiredBans(now);
    // 3 days give 72 hours; zero or a negative number gives 12.
    uint32_t hours = days > 0 ? uint32_t(days) * 24 : 12;
    int at = FindBan(userName);
    if (at < 0) {
        // New entries go to the end, so index 0 is the one appended first. Removing it leaves 399
        // and makes room for the append.
        if (Bans.count == kMaxBans) RemoveAt(0);
        at = Bans.count++;
        Bans.entries[at] = BanEntry{};
        BoundedCopy(Bans.entries[at].userName, userName, sizeof Bans.entries[at].userName);
    }
    Bans.entries[at].time = now;
    Bans.entries[at].hours = hours;
    SaveBans();
}

void UnbanUser(const char* userName) {
    LoadBans();
    for (int i = Bans.count - 1; i >= 0; --i)
        if (strcasecmp(Bans.entries[i].userName, userName) == 0) RemoveAt(i);
    SaveBans();
}
