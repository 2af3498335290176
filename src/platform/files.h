#pragma once
// Files: every file operation of the program goes through here.
//
// Paths are written the program's way, with '\' or '/' between elements and
// relative to the working folder (the folder that holds data/). A name that
// does not exist as written is looked up without regard to case, element by
// element, since data names are compared without case everywhere.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The native path for a program path: separators mapped, and each existing
// element matched without regard to case. Elements that do not exist yet are
// kept as written, so the result also names a file about to be created.
std::string NativePath(std::string_view path);

// fopen through NativePath. Binary mode is implied; text handling is the
// reader's business (see ReadTextFile). Only regular files open: a folder,
// FIFO or device gives null at once, without waiting for a peer.
FILE* OpenFile(std::string_view path, const char* mode);

bool FileExists(std::string_view path);
bool IsDirectory(std::string_view path);
bool RemoveFile(std::string_view path);
// Renames a file; false when the target already exists or the rename fails.
bool RenameFile(std::string_view from, std::string_view to);
// Creates one folder; true when it exists afterwards.
bool MakeDirectory(std::string_view path);

// Creates a new file, failing when it already exists (O_EXCL). Owner-only
// permissions when privateFile is set.
bool CreateNewFile(std::string_view path, bool privateFile = false);

// Write time of a file in minutes since the epoch; false when it has none.
bool FileTimeMinutes(std::string_view path, int64_t& minutes);

// Write time of a file in nanoseconds since 1970 UTC; false when it has none.
bool FileWriteTime(std::string_view path, int64_t& nanoseconds);
// A file's size in bytes and last-write time in nanoseconds; false when it
// cannot be read (or is a folder).
bool FileSizeAndTime(std::string_view path, int64_t& size, int64_t& nanoseconds);

// Names (not paths) of the files matching a pattern whose last element may
// hold '*' and '?' ("data\mpr\*.mpr"), compared without regard to case, sorted
// by name without case. Folders are left out unless wantFolders is set.
std::vector<std::string> ListFiles(std::string_view pattern, bool wantFolders = false);

// Wildcard match without regard to case ('*' any run, '?' one character).
bool WildcardMatch(std::string_view pattern, std::string_view name);

// Reads a whole regular file of at most limit bytes; a larger file fails
// without being read (out is left empty).
constexpr size_t kNoFileLimit = size_t(1) << 30;
bool ReadWholeFile(std::string_view path, std::vector<uint8_t>& out, size_t limit = kNoFileLimit);
// Reads a text file with any line ending (CR LF, LF or CR) as LF-only text;
// limit as ReadWholeFile.
bool ReadTextFile(std::string_view path, std::string& out, size_t limit = kNoFileLimit);

// Writes a whole file safely: into a temporary file beside it, flushed, then
// renamed over the old one, so an interrupted write never leaves half a file.
// The temporary file is always made new (never opened through a link).
// privateFile: readable and writable by the owner only (files holding secrets).
bool WriteWholeFile(std::string_view path, const void* data, size_t size, bool privateFile = false);

// Many files written together: Add writes a file beside its target, Commit
// waits until all of them are on disk (their waits overlap, and nothing else
// on the disk is waited for), renames each over its target and then waits for
// the folders that hold them. Whatever is interrupted, every target is its old
// self or its new self whole. Files not committed are removed with the batch.
class FileBatch {
public:
    FileBatch() = default;
    FileBatch(const FileBatch&) = delete;
    FileBatch& operator=(const FileBatch&) = delete;
    ~FileBatch();
    bool Add(std::string_view path, const void* data, size_t size);
    // False when one could not be put in place (those after it stay removed).
    bool Commit();

private:
    std::vector<std::string> targets_; ///< native paths; each has its ".tmp" written
};

// The folder that holds the running executable, or "" when unknown.
std::string ExecutableFolder();
// The path made absolute against the working folder ("" stays "").
std::string AbsolutePath(std::string_view path);
// Makes the given folder the working folder; false when it cannot.
bool ChangeWorkingFolder(std::string_view folder);

} // namespace platform
