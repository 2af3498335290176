/*
 * Chooses the folder the program works in and brings the default data files into it while keeping
 * what the user changed. FillWorkingFolder reads the list of the last run, walks the defaults tree
 * and skips files whose size and time still match. The others are read and compared by checksum,
 * and the needed copies gathered in one batch. The list is written only after that batch is
 * committed, so it does not record a copy that failed to reach the disk. Checksums go through
 * ReflectedCrcTable, which must hold its values before the fill starts.
 */
#include "core/program/working_folder.h"

#include "core/base/crc_tea.h"
#include "platform/files.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// 256 * 1048576 = 268435456 bytes, the limit given to each read of a default file or of its copy.
constexpr size_t kDefaultFileLimit = size_t(256) << 20;
constexpr size_t kMaxListPath = 400;

// Accepts a path only when it stays below the folder it will be joined to: no leading slash, and
// no empty, "." or ".." element.
bool SafeRelativePath(std::string_view path) {
    if (path.empty() || path.size() > kMaxListPath || path.front() == '/') return false;
    size_t start = 0;
    // The test is <= so that a trailing slash is caught: for "data/" the second round starts at 5,
    // the length, finds an empty element and refuses the path.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view element = path.substr(start, end - start);
        if (element.empty() || element == "." || element == "..") return false;
        start = end + 1;
    }
    for (char c : path)
        if (c == '\\' || c == ':' || static_cast<unsigned char>(c) < 32) return false;
    return true;
}

// An empty folder gives the bare name, and a folder ending in a slash gets no second one.
std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Folders and files below root/relative, as paths relative to root, in name
// order (a folder before what it holds).
void ListTree(const std::string& root, const std::string& relative,
              std::vector<std::string>& folders, std::vector<std::string>& files) {
    folders.push_back(relative);
    for (const std::string& name : platform::ListFiles(Join(Join(root, relative), "*"), true)) {
        // Following these two entries would make the recursion run in circles.
        if (name == "." || name == "..") continue;
        std::string child = Join(relative, name);
        if (platform::IsDirectory(Join(root, child)))
            ListTree(root, child, folders, files);
        else
            files.push_back(child);
    }
}

// Makes every folder of path (a folder) that is missing.
bool MakeFolders(const std::string& path) {
    if (path.empty() || platform::IsDirectory(path)) return true;
    size_t slash = path.find_last_of('/');
    // Parents come first: for "/a/b/c" the calls go down to "/a" and make folders on the way back.
    // The test slash > 0 ends the recursion at the root.
    if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash)))
        return false;
    return platform::MakeDirectory(path);
}

// A whole decimal number that is all of text.
bool ParseNumber(std::string_view text, int64_t& value) {
    // from_chars stops at the first character that is not part of the number, so the end must be
    // compared too, or "12x" would pass as 12. A number too large for 64 bits fails through ec. A
    // minus sign is accepted; the caller checks the size for it.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// The usual reflected CRC-32: all ones to start, one table step for each byte and an inversion at
// the end. Empty input gives 0.
uint32_t Checksum(const std::vector<uint8_t>& bytes) {
    uint32_t c = 0xFFFFFFFFu;
    for (uint8_t b : bytes) c = ReflectedCrcTable[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

} // namespace

std::string ChooseWorkingFolder() {
    const char* root = getenv("TVN_ROOT");
    if (root && *root) return platform::AbsolutePath(root);
    const char* data = getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME or HOME is passed over, whereas a relative TVN_ROOT is made
    // absolute.
    if (data && data[0] == '/') return Join(data, "tvn");
    const char* home = getenv("HOME");
    if (home && home[0] == '/') return Join(Join(home, ".local/share"), "tvn");
    return platform::AbsolutePath(platform::ExecutableFolder());
}

std::map<std::string, DefaultFile> ParseDefaultFilesList(std::string_view text) {
    std::map<std::string, DefaultFile> files;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // "XXXXXXXX path": eight hexadecimal digits, one blank, the path; then
        // a tab, the size, a tab and the write time.
        if (line.size() < 10 || line[8] != ' ') continue;
        DefaultFile file;
        auto [end8, ec] = std::from_chars(line.data(), line.data() + 8, file.crc, 16);
        if (ec != std::errc() || end8 != line.data() + 8) continue;
        std::string_view path = line.substr(9);
        if (size_t tab = path.find('\t'); tab != std::string_view::npos) {
            std::string_view stamp = path.substr(tab + 1);
            path = path.substr(0, tab);
            size_t second = stamp.find('\t');
            int64_t size = 0, time = 0;
            // A bad or missing stamp leaves size at -1, so the entry keeps its checksum and the
            // file is read again at the next fill.
            if (second != std::string_view::npos && ParseNumber(stamp.substr(0, second), size) &&
                ParseNumber(stamp.substr(second + 1), time) && size >= 0) {
                file.size = size;
                file.time = time;
            }
        }
        // When a path occurs twice, the later line wins.
        if (SafeRelativePath(path)) files[std::string(path)] = file;
    }
    return files;
}

std::string FormatDefaultFilesList(const std::map<std::string, DefaultFile>& files) {
    std::string text;
    char field[64];
    for (const auto& [path, file] : files) {
        snprintf(field, sizeof field, "%08x ", file.crc);
        text += field;
        text += path;
        // An unknown size is left out, and ParseDefaultFilesList reads such a line back as -1. Two
        // 64-bit numbers of up to 20 characters and two tabs need 42, which fits the field.
        if (file.size >= 0) {
            snprintf(field, sizeof field, "\t%lld\t%lld", static_cast<long long>(file.size),
                     static_cast<long long>(file.time));
            text += field;
        }
        text += '\n';
    }
    return text;
}

bool FillWorkingFolder(const std::string& defaultsFolder, const std::string& workingFolder,
                       FillReport& report, std::string& error) {
    report = {};
    if (!MakeFolders(workingFolder)) {
        error = "cannot make the folder " + workingFolder;
        return false;
    }
    std::string from = platform::AbsolutePath(defaultsFolder);
    std::string to = platform::AbsolutePath(workingFolder);
    if (from.empty() || from == to) return true;

    const std::string listPath = Join(to, kDefaultFilesList);
    std::string listText;
    std::map<std::string, DefaultFile> recorded;
    if (platform::ReadTextFile(listPath, listText, kDefaultFilesListLimit))
        recorded = ParseDefaultFilesList(listText);
    // Kept for the comparison at the end, so that a start that changes nothing writes nothing.
    const std::map<std::string, DefaultFile> before = recorded;

    std::vector<std::string> folders, files;
    // Defaults without a data folder are no error; both lists stay empty.
    if (platform::IsDirectory(Join(from, "data"))) ListTree(from, "data", folders, files);
    // Empty folders too: the program saves into some of them.
    for (const std::string& folder : folders)
        if (!MakeFolders(Join(to, folder))) {
            error = "cannot make the folder " + Join(to, folder);
            return false;
        }
    // The copies can be made again from the build's folder: they go to disk
    // together, before the list that names them.
    platform::FileBatch copies;
    for (const std::string& path : files) {
        const std::string source = Join(from, path);
        const std::string target = Join(to, path);
        DefaultFile now;
        bool stamped = platform::FileSizeAndTime(source, now.size, now.time);
        auto known = recorded.find(path);
        // The build's file as it was when last seen, and our copy still there:
        // nothing to read.
        if (stamped && known != recorded.end() && known->second.size == now.size &&
            known->second.time == now.time && platform::FileExists(target))
            continue;
        std::vector<uint8_t> bytes;
        if (!platform::ReadWholeFile(source, bytes, kDefaultFileLimit)) {
            error = "cannot read " + source;
            return false;
        }
        now.crc = Checksum(bytes);
        // With size -1 the entry cannot match a real size later, so the file is read again next
        // time.
        if (!stamped) now.size = -1;
        bool copy = false;
        // A missing target is copied even when the list names it, so a default file the user
        // deleted comes back.
        if (!platform::FileExists(target)) {
            copy = true;
            ++report.copied;
        } else if (known == recorded.end() || known->second.crc != now.crc) {
            std::vector<uint8_t> current;
            bool readable = platform::ReadWholeFile(target, current, kDefaultFileLimit);
            // A target that cannot be read counts as changed by the user and is kept.
            uint32_t currentCrc = readable ? Checksum(current) : 0;
            if (readable && currentCrc == now.crc) {
                recorded[path] = now; // already the build's version
            } else if (readable && known != recorded.end() && currentCrc == known->second.crc) {
                copy = true; // the user never changed our older copy
                ++report.updated;
            } else {
                // The old entry stays as it is. The file is therefore compared again at each
                // start, and is updated if the user puts the older default back.
                ++report.kept;
            }
        } else {
            // The build's bytes have not changed, so the target need not be read, whether or not
            // the user edited it.
            recorded[path] = now; // the same bytes under a new size or time
        }
        if (!copy) continue;
        size_t slash = target.find_last_of('/');
        if (!MakeFolders(target.substr(0, slash)) ||
            !copies.Add(target, bytes.data(), bytes.size())) {
            error = "cannot write " + target;
            return false;
        }
        // Recorded before the copy is on disk, which holds only because a failed Commit returns
        // before the list is written.
        recorded[path] = now;
    }
    if (!copies.Commit()) {
        error = "cannot write the default files into " + to;
        return false;
    }

    if (recorded != before) {
        std::string text = FormatDefaultFilesList(recorded);
        if (!platform::WriteWholeFile(listPath, text.data(), text.size())) {
            error = "cannot write " + listPath;
            return false;
        }
    }
    return true;
}
