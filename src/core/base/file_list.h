#pragma once
// A sorted, filtered listing of the files matching one or two wildcard
// patterns, for the file choosers of the dialogs and screens. Each chooser
// owns its list for as long as it is open; FileListClear frees the entries.
// The rows are drawn by FileListAddButtons (ui/file_list_buttons.h).

#include <cstdint>
#include <vector>

struct FileListEntry {
    char name[64] = {};        ///< without extension unless the pattern ends with '*'
    char displayName[32] = {}; ///< filled only by FileListReadLanguageNames
    char time[12] = {};        ///< last write time (UTC), "hh:mm.ss"
    char date[12] = {};        ///< last write date (UTC), "d/m/yy"
    int64_t written = 0;       ///< last write time, nanoseconds since 1970 UTC
    uint8_t secondFolder = 0;  ///< 1 when the file came from the second pattern
    uint8_t language = 0;      ///< language index for sort mode 3
};

struct FileList {
    int selected = -1;
    int count = 0;
    int firstVisible = 0; ///< first row shown by FileListAddButtons
    int nameLimit = 64;   ///< longest name kept, with its terminating zero
    std::vector<FileListEntry> entries;
};

enum FileListSort : int {
    FileListByName = 0,
    FileListByTime = 1,   ///< newest first
    FileListCarSkins = 2, ///< newest first; only names "XXX_..." of 5 to 19 characters
    FileListByLanguage = 3,
};

void FileListClear(FileList& list);
// Lists the files of pattern (then of secondPattern, when given and the first
// finds something; alone when it finds nothing). nameLimit is cut to 64.
// excludedPrefix (no case) and printableOnly (no character above '~' within
// the limit) refuse names; dropDuplicates refuses a name already listed.
void FileListScan(FileList& list, const char* pattern, int sortMode, int nameLimit,
                  const char* excludedPrefix, bool printableOnly, const char* secondPattern,
                  bool dropDuplicates);

// One file as the scan sees it, for FileListBuild.
struct FileListSource {
    const char* fileName; ///< with its extension
    int64_t written;      ///< nanoseconds since 1970 UTC
    uint8_t secondFolder;
};
// The scan without the folder: clears the list and inserts the accepted files
// of the sources in order, each at its sorted place.
void FileListBuild(FileList& list, const std::vector<FileListSource>& sources, bool keepExtension,
                   int sortMode, int nameLimit, const char* excludedPrefix, bool printableOnly,
                   bool dropDuplicates);

// The entry with the latest write time (the first of equals); 0 when empty.
int FileListNewest(const FileList& list);
void FileListMarkAll(FileList& list);
// Drops the entries named "max_len" and gives the others the language's own
// name, or their own name when its file names none.
void FileListReadLanguageNames(FileList& list);
// Removes every entry of that name (no case).
void FileListRemove(FileList& list, const char* name);
// Selects the last entry named as name up to its first '.' (no case), else -1.
void FileListSelectName(FileList& list, const char* name);
// The first entry whose name begins with the text (no case), else -1.
int FileListFindPrefix(const FileList& list, const char* text);
// 0 for "English", 1 + the language row of the name (no case), 255 for none.
int FileListLanguageIndex(const char* name);
