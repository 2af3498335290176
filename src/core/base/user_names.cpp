// The user-name cache "data\misc\usr.bin":
//
//   offset  size  field
//   0       6     magic "TVNUSR"
//   6       2     version 0, high byte first
//   8       4     s32 record count n
//   12      4     0
//   16      32n   records: s32 user id, 4 bytes 0, 24-byte zero-terminated name
//
// Numbers are little-endian. Records are kept sorted by user id; a file out of
// order is sorted when read.
#include "core/base/small_files.h"

#include "core/base/file_helpers.h"
#include "core/base/tagged_stream.h"
#include "core/base/text.h"
#include "platform/files.h"

#include <algorithm>
#include <cstring>

UserNameCache UserNames;

namespace {

constexpr const char* Magic = "TVNUSR";
constexpr const char* Path = "data\\misc\\usr.bin";
constexpr size_t RecordSize = 32;
constexpr size_t Growth = 64;
constexpr size_t MaxFileSize = 16 + RecordSize * 256 * 1024;

bool ById(const UserNameRecord& a, const UserNameRecord& b) {
    return a.userId < b.userId;
}

} // namespace

bool ReadUserNames(const uint8_t* data, size_t size, UserNameCache& cache) {
    TaggedStream s;
    int version = 0;
    if (!OpenTaggedBlock(s, data, size, Magic, version, 0)) return false;
    int32_t count = ReadInt(s);
    ReadInt(s);
    if (s.overrun || count < 0 || size_t(count) > TaggedRemaining(s) / RecordSize) return false;
    std::vector<UserNameRecord> records(static_cast<size_t>(count));
    for (UserNameRecord& r : records) {
        r.userId = ReadInt(s);
        ReadBytes(s, r.reserved, sizeof r.reserved);
        ReadFixedString(s, r.name, sizeof r.name);
    }
    std::stable_sort(records.begin(), records.end(), ById);
    cache.records.swap(records);
    cache.capacity = cache.records.size() + Growth;
    cache.added = false;
    return true;
}

void WriteUserNames(const UserNameCache& cache, std::vector<uint8_t>& out) {
    TaggedStream s;
    CreateTaggedMemory(s, out, Magic, 0);
    WriteInt(s, int32_t(cache.records.size()));
    WriteInt(s, 0);
    for (const UserNameRecord& r : cache.records) {
        WriteInt(s, r.userId);
        WriteBytes(s, r.reserved, sizeof r.reserved);
        WriteFixedString(s, r.name, sizeof r.name);
    }
    CloseTagged(s);
}

void LoadUserNames() {
    std::vector<uint8_t> data;
    if (ReadSmallFile(Path, data, MaxFileSize) &&
        ReadUserNames(data.data(), data.size(), UserNames))
        return;
    UserNames = UserNameCache{};
}

void SaveUserNames() {
    if (UserNames.records.empty() || !UserNames.added) return;
    std::vector<uint8_t> data;
    WriteUserNames(UserNames, data);
    if (platform::WriteWholeFile(Path, data.data(), data.size())) UserNames.added = false;
}

const UserNameRecord* FindUserName(int32_t userId) {
    UserNameRecord key;
    key.userId = userId;
    auto it = std::lower_bound(UserNames.records.begin(), UserNames.records.end(), key, ById);
    return it != UserNames.records.end() && it->userId == userId ? &*it : nullptr;
}

void AddUserName(int32_t userId, const char* name) {
    UserNameRecord r;
    r.userId = userId;
    BoundedCopy(r.name, name, sizeof r.name);
    auto it = std::upper_bound(UserNames.records.begin(), UserNames.records.end(), r, ById);
    UserNames.records.insert(it, r);
    UserNames.added = true;
    if (UserNames.records.size() < UserNames.capacity) return;
    // A full table is saved and read again, which makes room for more; when
    // the save fails the table keeps what it holds and just grows.
    SaveUserNames();
    if (UserNames.added)
        UserNames.capacity += Growth;
    else
        LoadUserNames();
}
