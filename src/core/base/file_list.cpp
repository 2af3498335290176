/*
 * Turns the files matching wildcard patterns into a filtered, sorted list, and searches and edits
 * that list. FileListScan collects names and write times through AddSources and hands them to
 * FileListBuild, which sizes the vector in a counting pass and then inserts each accepted file at
 * its sorted place. list.count, not the size of the vector, says how many entries are valid,
 * because dropped duplicates and removed names leave spare entries at the end.
 */
#include "core/base/file_list.h"

#include "core/base/text.h"
#include "core/base/ui_text.h"
#include "platform/files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <strings.h>

namespace {

// Equals the size of FileListEntry::name, terminating zero included; the two must change together.
constexpr int MaxNameLimit = 64;

// The listed form of a file name: without its last extension unless kept, cut
// to limit - 1 characters.
std::string ListedName(const char* fileName, bool keepExtension, int limit) {
    std::string name(fileName);
    if (!keepExtension) {
        // Only the last dot counts: "a.b.txt" is listed as "a.b".
        size_t dot = name.rfind('.');
        if (dot != std::string::npos) name.resize(dot);
    }
    if (name.size() > size_t(limit - 1)) name.resize(size_t(limit - 1));
    return name;
}

bool Accepted(const FileList& list, const std::string& name, int sortMode,
              const char* excludedPrefix, bool printableOnly, bool dropDuplicates) {
    // The length is tested first, so name[3] exists when it is read. The test sees the listed
    // name, after the extension and any excess are cut.
    if (sortMode == FileListCarSkins && (name.size() < 5 || name.size() > 19 || name[3] != '_'))
        return false;
    // Compares with the entries inserted so far, so the first of several equal names stays and a
    // file of the first pattern wins over one of the second.
    if (dropDuplicates)
        for (int i = 0; i < list.count; ++i)
            if (strcasecmp(list.entries[size_t(i)].name, name.c_str()) == 0) return false;
    if (excludedPrefix && *excludedPrefix && StartsWithNoCase(name.c_str(), excludedPrefix))
        return false;
    // The cast matters where char is signed: a byte of 128 or more would be negative and pass the
    // test.
    if (printableOnly)
        for (char c : name)
            if (uint8_t(c) > '~') return false;
    return true;
}

// Where a new entry goes: before equal names, before the first entry that is
// not newer, or before the first of an equal or higher language.
int InsertionPoint(const FileList& list, const FileListEntry& e, int sortMode) {
    for (int i = 0; i < list.count; ++i) {
        const FileListEntry& at = list.entries[size_t(i)];
        switch (sortMode) {
        case FileListByTime:
        case FileListCarSkins:
            // With times 30, 20, 10 listed, a new 20 goes to index 1, ahead of the older arrival
            // with the same time.
            if (at.written <= e.written) return i;
            break;
        case FileListByLanguage:
            if (at.language >= e.language) return i;
            break;
        // Any other sort mode is treated as sorting by name.
        default:
            if (strcasecmp(e.name, at.name) <= 0) return i;
        }
    }
    return list.count;
}

void FillTimes(FileListEntry& e) {
    time_t seconds = time_t(e.written / 1000000000);
    // Division rounds towards zero, so times before 1970 need one second less: -1.5 s gives -1,
    // then -2.
    if (e.written < 0 && e.written % 1000000000) --seconds;
    tm t{};
    // On failure the time and date texts stay empty, as FileListEntry initialises them.
    if (!gmtime_r(&seconds, &t)) return;
    snprintf(e.time, sizeof e.time, "%.2d:%.2d.%.2d", t.tm_hour, t.tm_min, t.tm_sec);
    snprintf(e.date, sizeof e.date, "%d/%d/%.2d", std::clamp(t.tm_mday, 1, 31),
             std::clamp(t.tm_mon + 1, 1, 12), (t.tm_year + 1900) % 100);
}

void AddSources(std::vector<FileListSource>& sources, std::vector<std::string>& names,
                const char* pattern, uint8_t secondFolder) {
    std::string p(pattern);
    size_t slash = p.find_last_of("\\/");
    std::string folder = slash == std::string::npos ? "" : p.substr(0, slash + 1);
    size_t first = names.size();
    for (std::string& name : platform::ListFiles(p)) names.push_back(std::move(name));
    for (size_t i = first; i < names.size(); ++i) {
        int64_t written = 0;
        platform::FileWriteTime(folder + names[i], written);
        // The name pointer stays null for now: names may still grow, and moving its strings can
        // invalidate pointers to their characters. FileListScan fills it in.
        sources.push_back({nullptr, written, secondFolder});
    }
}

} // namespace

void FileListClear(FileList& list) {
    // Swapping with an empty vector gives the memory back, which clear() need not do.
    std::vector<FileListEntry>().swap(list.entries);
    list.selected = -1;
    list.count = 0;
}

void FileListBuild(FileList& list, const std::vector<FileListSource>& sources, bool keepExtension,
                   int sortMode, int nameLimit, const char* excludedPrefix, bool printableOnly,
                   bool dropDuplicates) {
    FileListClear(list);
    // The lower bound of 1 keeps limit - 1 in ListedName from going negative.
    list.nameLimit = std::clamp(nameLimit, 1, MaxNameLimit);
    size_t counted = 0;
    for (const FileListSource& s : sources) {
        std::string name = ListedName(s.fileName, keepExtension, list.nameLimit);
        // Duplicates cannot be seen yet, as the list is still empty, so counted is an upper bound.
        // With "a", "A" and "b" and duplicates dropped, it is 3 while list.count ends at 2.
        if (Accepted(list, name, sortMode, excludedPrefix, printableOnly, false)) ++counted;
    }
    list.entries.resize(counted);
    for (const FileListSource& s : sources) {
        // Once all counted places are filled there is no spare entry left for the move below.
        if (size_t(list.count) == counted) break;
        std::string name = ListedName(s.fileName, keepExtension, list.nameLimit);
        if (!Accepted(list, name, sortMode, excludedPrefix, printableOnly, dropDuplicates))
            continue;
        FileListEntry e;
        BoundedCopy(e.name, name.c_str(), sizeof e.name);
        e.written = s.written;
        e.secondFolder = s.secondFolder;
        // Name, time and language must all be set before InsertionPoint, which compares one of
        // them depending on the sort mode.
        e.language = uint8_t(FileListLanguageIndex(e.name));
        FillTimes(e);
        int at = InsertionPoint(list, e, sortMode);
        auto base = list.entries.begin();
        // Opens a gap by shifting the tail up one, last entry first so that none is overwritten:
        // with three entries and at = 1, entries 1 and 2 move to 2 and 3.
        std::move_backward(base + at, base + list.count, base + list.count + 1);
        list.entries[size_t(at)] = e;
        ++list.count;
    }
}

void FileListScan(FileList& list, const char* pattern, int sortMode, int nameLimit,
                  const char* excludedPrefix, bool printableOnly, const char* secondPattern,
                  bool dropDuplicates) {
    size_t length = strlen(pattern);
    // The first pattern alone decides this, for the files of the second as well.
    bool keepExtension = length > 0 && pattern[length - 1] == '*';
    std::vector<FileListSource> sources;
    std::vector<std::string> names;
    AddSources(sources, names, pattern, 0);
    if (secondPattern) AddSources(sources, names, secondPattern, 1);
    // Safe to take the pointers only now that names has its final size.
    for (size_t i = 0; i < sources.size(); ++i) sources[i].fileName = names[i].c_str();
    FileListBuild(list, sources, keepExtension, sortMode, nameLimit, excludedPrefix, printableOnly,
                  dropDuplicates);
}

int FileListNewest(const FileList& list) {
    int newest = 0;
    for (int i = 1; i < list.count; ++i)
        if (list.entries[size_t(i)].written > list.entries[size_t(newest)].written) newest = i;
    return newest;
}

void FileListMarkAll(FileList& list) {
    for (int i = 0; i < list.count; ++i) list.entries[size_t(i)].secondFolder = 1;
}

void FileListReadLanguageNames(FileList& list) {
    FileListRemove(list, "max_len");
    for (int i = 0; i < list.count; ++i) {
        FileListEntry& e = list.entries[size_t(i)];
        // Set first, so that the entry's own name remains if ReadLanguageInfo supplies nothing.
        BoundedCopy(e.displayName, e.name, sizeof e.displayName);
        ReadLanguageInfo(e.name, e.displayName, sizeof e.displayName);
    }
}

void FileListRemove(FileList& list, const char* name) {
    // Works on the valid entries only and keeps their order. name must not point into the list,
    // because entries are moved while it is still being compared.
    auto end =
        std::remove_if(list.entries.begin(), list.entries.begin() + list.count,
                       [&](const FileListEntry& e) { return strcasecmp(e.name, name) == 0; });
    list.count = int(end - list.entries.begin());
    if (list.count == 0) FileListClear(list);
    if (list.selected >= list.count) list.selected = -1;
}

void FileListSelectName(FileList& list, const char* name) {
    std::string wanted(name);
    size_t dot = wanted.find('.');
    if (dot != std::string::npos) wanted.resize(dot);
    list.selected = -1;
    for (int i = 0; i < list.count; ++i)
        if (strcasecmp(list.entries[size_t(i)].name, wanted.c_str()) == 0) list.selected = i;
}

int FileListFindPrefix(const FileList& list, const char* text) {
    for (int i = 0; i < list.count; ++i)
        if (StartsWithNoCase(list.entries[size_t(i)].name, text)) return i;
    return -1;
}

int FileListLanguageIndex(const char* name) {
    if (strcasecmp(name, "English") == 0) return 0;
    for (int row = 0; row < LANGUAGE_ROW_COUNT; ++row)
        if (strcasecmp(name, LanguageDefaults[row].name) == 0) return row + 1;
    // Fits the uint8_t language field and sorts unknown names behind the known languages.
    return 255;
}
