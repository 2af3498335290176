#pragma once
// The folder the program works in, and filling it from the default data that
// the build writes beside the executable.
//
// A user's settings, replays and changed data live in the working folder, so
// removing or rebuilding the build keeps them. At every start the default data
// files are brought in: a missing file is copied, a default file the user never
// changed follows the build's newer version, and a file the user changed is
// never touched. The list of what was copied, with a checksum of each file as
// copied, is kept in the working folder (kDefaultFilesList). With each checksum
// goes the size and write time the build's file had when it was taken, so a
// start reads only the default files that changed since.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

// TVN_ROOT when set; else $XDG_DATA_HOME/tvn, else $HOME/.local/share/tvn;
// else the executable's folder (no home to work in).
std::string ChooseWorkingFolder();

inline constexpr const char* kDefaultFilesList = "default_files.txt";
inline constexpr size_t kDefaultFilesListLimit = 1 << 20;

// One default file as last copied: its checksum, and the size and write time
// (nanoseconds) of the build's file it was taken from (size -1: not known).
struct DefaultFile {
    uint32_t crc = 0;
    int64_t size = -1;
    int64_t time = 0;
    bool operator==(const DefaultFile&) const = default;
};

// The default files as last copied, by path relative to the working folder
// ("data/pic/x.raw"). Lines of the list that are damaged or name a path
// leaving the folder are dropped; a line without a size and time (as older
// builds wrote it) keeps its checksum.
std::map<std::string, DefaultFile> ParseDefaultFilesList(std::string_view text);
std::string FormatDefaultFilesList(const std::map<std::string, DefaultFile>& files);

struct FillReport {
    int copied = 0;  // missing files copied
    int updated = 0; // unchanged defaults replaced by the build's newer version
    int kept = 0;    // files the user changed, left as they are
};

// Brings the default data folder of defaultsFolder (its data/) into
// workingFolder, making the folder and its parents as needed. Nothing happens
// when both name the same folder. False with a message in error when the
// folder cannot be made or a file cannot be copied.
bool FillWorkingFolder(const std::string& defaultsFolder, const std::string& workingFolder,
                       FillReport& report, std::string& error);
