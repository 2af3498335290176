// libFuzzer target for the small data file readers and the file list's
// handling of listed names.
//
// Input layout: byte 0 chooses the reader (0 keyboard steering, 1 user names,
// 2 computer-driver names, 3 function-key messages, 4 file names for the file
// list, separated by zero bytes, with byte 1 as the sort mode and name limit);
// the rest is the file.

#include "core/base/config.h"
#include "core/base/file_list.h"
#include "core/base/small_files.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

ConfigSettings Config;

namespace {

// A file that is refused ends the run without a complaint. One that is accepted must give finite
// values from 0 to 200 and come back unchanged after a write and a second read.
void Kbs(const uint8_t* data, size_t size) {
    float values[KbsValueCount];
    if (!ReadKbsValues(data, size, values)) return;
    for (float v : values)
        if (!std::isfinite(v) || v < 0 || v > 200) abort();
    std::vector<uint8_t> file;
    WriteKbsValues(values, file);
    float again[KbsValueCount];
    // Compares bytes and not values, so even a zero that changed its sign on the way would count
    // as a difference.
    if (!ReadKbsValues(file.data(), file.size(), again) || memcmp(values, again, sizeof again))
        abort();
}

void Users(const uint8_t* data, size_t size) {
    UserNameCache cache;
    if (!ReadUserNames(data, size, cache)) return;
    for (size_t i = 0; i < cache.records.size(); ++i) {
        // The last byte of the name field must be zero, or reading the name as text would run past
        // it.
        if (cache.records[i].name[23]) abort();
        // Ids must not descend; equal neighbours are accepted.
        if (i && cache.records[i - 1].userId > cache.records[i].userId) abort();
    }
    // FindUserName takes only an id and searches the global cache, so the records have to be put
    // there first. The last record is the one a search that stops too early would miss.
    UserNames = cache;
    if (!cache.records.empty() && !FindUserName(cache.records.back().userId)) abort();
    std::vector<uint8_t> file;
    WriteUserNames(cache, file);
    UserNameCache again;
    // The sizes are compared before the bytes, so memcmp stays within both arrays, and it is
    // skipped for empty ones, whose data pointer may be null.
    if (!ReadUserNames(file.data(), file.size(), again) ||
        again.records.size() != cache.records.size() ||
        (!again.records.empty() && memcmp(again.records.data(), cache.records.data(),
                                          again.records.size() * sizeof(UserNameRecord))))
        abort();
}

void AINameRows(const uint8_t* data, size_t size) {
    // Starts zeroed, like the second array below, because memcmp compares whole rows, including
    // bytes a reader might leave alone.
    AINameEntry rows[AINameCount] = {};
    if (!ReadAINames(data, size, rows)) return;
    for (const AINameEntry& r : rows)
        if (r.name[23] || r.flag > 1) abort();
    std::vector<uint8_t> file;
    WriteAINames(rows, file);
    AINameEntry again[AINameCount] = {};
    if (!ReadAINames(file.data(), file.size(), again) || memcmp(rows, again, sizeof again)) abort();
}

void FKeys(const uint8_t* data, size_t size) {
    char messages[FKeyMessageCount][64] = {};
    if (!ReadFKeyMessages(data, size, messages)) return;
    for (const char* m : messages)
        if (m[63]) abort();
    std::vector<uint8_t> file;
    WriteFKeyMessages(messages, file);
    char again[FKeyMessageCount][64] = {};
    if (!ReadFKeyMessages(file.data(), file.size(), again) || memcmp(messages, again, sizeof again))
        abort();
}

void Names(const uint8_t* data, size_t size) {
    if (size < 1) return;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<std::string> names;
    size_t start = 0;
    // The <= lets an empty tail count as a name: "a" and a zero byte give "a" and "". Even empty
    // text gives one name, so names[0] and names.back() below exist.
    while (start <= text.size() && names.size() < 200) {
        size_t end = text.find('\0', start);
        if (end == std::string::npos) end = text.size();
        names.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::vector<FileListSource> sources;
    // Runs only once names is complete, as growing the vector may move its strings and invalidate
    // earlier c_str pointers. The times run from -6 to 6 and repeat after 13 names, so long lists
    // contain ties.
    for (size_t i = 0; i < names.size(); ++i)
        sources.push_back({names[i].c_str(), int64_t(i * 7919 % 13) - 6, uint8_t(i & 1)});
    FileList list;
    // One byte drives every option: 255 gives mode 2 and limit 42, and its low three bits set the
    // flags below. Modes run from -1 to 4 and limits from 0 to 42.
    int mode = data[0] % 6 - 1, limit = data[0] / 6;
    FileListBuild(list, sources, data[0] & 1, mode, limit, "a", data[0] & 2, data[0] & 4);
    if (list.count > int(sources.size())) abort();
    // Checked against the list's own nameLimit, since the build may change the limit it was asked
    // for.
    for (int i = 0; i < list.count; ++i)
        if (strlen(list.entries[size_t(i)].name) >= size_t(list.nameLimit)) abort();
    // The results of these calls are not checked; they run for the sanitizers' sake. Removal comes
    // last because it shrinks the list the others search.
    FileListSelectName(list, names[0].c_str());
    FileListFindPrefix(list, names.back().c_str());
    FileListNewest(list);
    FileListRemove(list, names[0].c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size == 0) return 0;
    int reader = input[0] % 5;
    size--;
    // An exact-size copy, so that the address sanitizer sees any read past it.
    std::unique_ptr<uint8_t[]> data(new uint8_t[size ? size : 1]);
    if (size) memcpy(data.get(), input + 1, size);
    switch (reader) {
    case 0:
        Kbs(data.get(), size);
        break;
    case 1:
        Users(data.get(), size);
        break;
    case 2:
        AINameRows(data.get(), size);
        break;
    case 3:
        FKeys(data.get(), size);
        break;
    case 4:
        Names(data.get(), size);
        break;
    }
    return 0;
}
