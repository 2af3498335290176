/*
 * Does file work for callers whose paths may use backslashes or a different letter case than the
 * disk. Functions that take a path send it through NativePath first, ChangeWorkingFolder being an
 * exception, then make POSIX calls and report failure by return value. Whole-file writes fill a
 * ".tmp" file beside the target and rename it into place, so a reader sees the old content or the
 * new, not a part. FileBatch does this for several files: Add records targets in targets_, Commit
 * flushes and renames, and the destructor removes temporaries that were not committed.
 */
#include "platform/files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

bool Exists(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}

// Finds an entry of folder dir whose name equals name without regard to case.
bool FindNoCase(const std::string& dir, const std::string& name, std::string& found) {
    // An empty dir stands for the working folder, as in JoinPath. When several entries differ only
    // in case, the first one readdir returns wins; NativePath asks only after the exact spelling
    // was not found.
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return false;
    bool ok = false;
    while (dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, name.c_str()) == 0) {
            found = e->d_name;
            ok = true;
            break;
        }
    }
    closedir(d);
    return ok;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

} // namespace

// A path that exists as written is returned at once; otherwise each element is matched against the
// disk in turn. With data/maps on disk but no such file in it, "Data\Maps\New.txt" becomes
// "data/maps/New.txt", so a new file lands in the existing folder under the caller's spelling.
std::string NativePath(std::string_view path) {
    std::string p(path);
    std::replace(p.begin(), p.end(), '\\', '/');
    if (p.empty() || Exists(p)) return p;

    std::string out = p[0] == '/' ? "/" : "";
    size_t pos = p[0] == '/' ? 1 : 0;
    bool matching = true; // once an element is missing, the rest is kept as written
    while (pos <= p.size()) {
        size_t end = p.find('/', pos);
        if (end == std::string::npos) end = p.size();
        std::string element = p.substr(pos, end - pos);
        pos = end + 1;
        // Doubled and trailing slashes give empty elements, which are dropped here. The leading
        // slash of an absolute path was already put into out.
        if (element.empty()) continue;
        std::string next = JoinPath(out, element);
        // The exact spelling is tried before the folder is searched, so it wins over an entry that
        // differs in case. Once matching is false, no more folders are searched.
        if (matching && element != "." && element != ".." && !Exists(next)) {
            std::string found;
            if (FindNoCase(out, element, found))
                next = JoinPath(out, found);
            else
                matching = false;
        }
        out = next;
    }
    return out;
}

// Works like fopen but opens regular files only. The descriptor is opened by hand because fopen's
// standard modes offer no non-blocking open; the caller owns the returned stream and closes it
// with fclose.
FILE* OpenFile(std::string_view path, const char* mode) {
    int flags = O_CLOEXEC | O_NONBLOCK; // a FIFO must not block the open
    bool update = strchr(mode, '+') != nullptr;
    switch (mode[0]) {
    case 'r':
        flags |= update ? O_RDWR : O_RDONLY;
        break;
    case 'w':
        flags |= (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
        break;
    case 'a':
        flags |= (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        break;
    default:
        errno = EINVAL;
        return nullptr;
    }
    int fd = open(NativePath(path).c_str(), flags, 0666); // as fopen: the umask decides
    if (fd < 0) return nullptr;
    struct stat st;
    // The check uses the open descriptor, not the path, so it is about the very file that was
    // opened. errno is set after close, which may change it.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return nullptr;
    }
    // O_NONBLOCK was needed for the open alone; the stream is handed out in normal blocking mode.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* f = fdopen(fd, mode);
    if (!f) close(fd);
    return f;
}

bool FileExists(std::string_view path) {
    struct stat st;
    return stat(NativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDirectory(std::string_view path) {
    struct stat st;
    return stat(NativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RemoveFile(std::string_view path) {
    return unlink(NativePath(path).c_str()) == 0;
}

bool RenameFile(std::string_view from, std::string_view to) {
    std::string source = NativePath(from);
    // NativePath gives the target the spelling of an entry already there in another case, so that
    // entry counts as an existing target too.
    std::string target = NativePath(to);
    // Never over an existing file, not even one that appears meanwhile: the
    // caller asks before replacing one. Where the file system cannot refuse
    // an existing target itself, the new name is linked before the old one
    // goes, so a failure leaves the file under one name or both. A file
    // system with neither gets a check of the target before the rename.
    if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // These three codes mean that the call or its no-replace flag is not supported here. Other
    // errors, such as EEXIST for a target that exists, are final and must not reach the fallbacks.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
    // link fails with EEXIST when the target exists, so it keeps the same promise as the flag.
    // EPERM, tested below, is what it gives on a file system without hard links.
    if (link(source.c_str(), target.c_str()) == 0) {
        unlink(source.c_str());
        return true;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != ENOSYS) return false;
    return access(target.c_str(), F_OK) != 0 && rename(source.c_str(), target.c_str()) == 0;
}

bool MakeDirectory(std::string_view path) {
    std::string p = NativePath(path);
    if (mkdir(p.c_str(), 0755) == 0) return true;
    // A folder that is already there counts as success, but a file of that name does not. Only the
    // last element is created; missing parents make the call fail.
    return errno == EEXIST && IsDirectory(p);
}

bool CreateNewFile(std::string_view path, bool privateFile) {
    // With O_EXCL the check and the creation are one step: of two callers racing for a name, one
    // gets true. The file is left empty.
    int fd = open(NativePath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                  privateFile ? 0600 : 0644);
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool FileTimeMinutes(std::string_view path, int64_t& minutes) {
    struct stat st;
    if (stat(NativePath(path).c_str(), &st) != 0) return false;
    // Whole minutes since 1970, the rest dropped: a time of 125 seconds gives 2.
    minutes = int64_t(st.st_mtime) / 60;
    return true;
}

bool FileWriteTime(std::string_view path, int64_t& nanoseconds) {
    struct stat st;
    if (stat(NativePath(path).c_str(), &st) != 0) return false;
    nanoseconds = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

bool FileSizeAndTime(std::string_view path, int64_t& size, int64_t& nanoseconds) {
    struct stat st;
    // Size and time come from one stat call, so they belong together. Unlike the two functions
    // above, this one refuses folders.
    if (stat(NativePath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    size = int64_t(st.st_size);
    nanoseconds = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
    // Matches greedily and remembers only the last star, which is enough because an earlier star
    // never needs to take more than its shortest match. For "*ab" on "aab", the star first takes
    // nothing, 'b' then fails on the second 'a', and the retry lets the star take one character,
    // after which "ab" fits. Case is ignored for A to Z only, and '?' stands for one byte.
    size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; };
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || lower(pattern[p]) == lower(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::vector<std::string> ListFiles(std::string_view pattern, bool wantFolders) {
    std::string p(pattern);
    std::replace(p.begin(), p.end(), '\\', '/');
    size_t slash = p.rfind('/');
    std::string dir = slash == std::string::npos ? "." : NativePath(p.substr(0, slash + 1));
    std::string mask = slash == std::string::npos ? p : p.substr(slash + 1);

    std::vector<std::string> names;
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        if (!WildcardMatch(mask, e->d_name)) continue;
        struct stat st;
        if (stat(JoinPath(dir, e->d_name).c_str(), &st) != 0) continue;
        // Files are listed in either case, and wantFolders adds folders to them. stat follows
        // links, so a link counts as what it points to, and a dangling one was skipped above.
        if (S_ISDIR(st.st_mode) ? !wantFolders : !S_ISREG(st.st_mode)) continue;
        names.push_back(e->d_name);
    }
    closedir(d);
    // readdir has no useful order, so the names are sorted without regard to case.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    });
    return names;
}

namespace {

// Reads a whole regular file of at most limit bytes into a byte container.
template <class Bytes> bool ReadBounded(std::string_view path, Bytes& out, size_t limit) {
    out.clear();
    FILE* f = OpenFile(path, "rb");
    if (!f) return false;
    struct stat st;
    bool ok = fstat(fileno(f), &st) == 0 && uint64_t(st.st_size) <= limit;
    if (ok) out.reserve(size_t(st.st_size));
    char buf[65536];
    size_t n;
    while (ok && (n = fread(buf, 1, sizeof buf, f)) > 0) {
        // out never exceeds limit, so the subtraction cannot wrap. With a limit of 100 and 90
        // bytes read, a block of 20 is refused since only 10 more fit.
        if (n > limit - out.size()) // the file grew while it was read
            ok = false;
        else
            out.insert(out.end(), buf, buf + n);
    }
    ok = ok && !ferror(f);
    fclose(f);
    // The swap also frees the memory, which clear would keep. An empty file is a success with an
    // empty result, so callers must test the return value, not the size.
    if (!ok) Bytes().swap(out);
    return ok;
}

} // namespace

bool ReadWholeFile(std::string_view path, std::vector<uint8_t>& out, size_t limit) {
    return ReadBounded(path, out, limit);
}

bool ReadTextFile(std::string_view path, std::string& out, size_t limit) {
    if (!ReadBounded(path, out, limit)) return false;
    // CR LF and a lone CR each become one LF, so the six characters a, CR, LF, b, CR, c shrink to
    // five. kept never passes i, so no character is overwritten before it is read. The limit
    // applies to the size before this step.
    size_t kept = 0; // line ends made LF in place
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '\r') {
            out[kept++] = '\n';
            if (i + 1 < out.size() && out[i + 1] == '\n') ++i;
        } else {
            out[kept++] = out[i];
        }
    }
    out.resize(kept);
    return true;
}

namespace {

// Writes a new temporary file (never opened through a link; a stale one left
// by a crash is replaced), flushed to disk when asked; false with nothing
// left behind when it cannot be written.
bool WriteTemporary(const std::string& temp, const void* data, size_t size, bool privateFile,
                    bool flush) {
    int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = open(temp.c_str(), flags, privateFile ? 0600 : 0644);
    // O_EXCL refuses a leftover file, so it is removed and the open tried once more; a second
    // failure is final.
    if (fd < 0 && errno == EEXIST && unlink(temp.c_str()) == 0)
        fd = open(temp.c_str(), flags, privateFile ? 0600 : 0644);
    if (fd < 0) return false;
    // The umask can take bits away from the mode given to open; fchmod sets exactly 0600.
    if (privateFile) fchmod(fd, 0600);
    const char* p = static_cast<const char*>(data);
    size_t left = size;
    while (left > 0) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped. An
        // interrupted call is repeated, while any other error removes the partial file.
        ssize_t w = write(fd, p, left);
        if (w < 0) {
            if (errno == EINTR) continue;
            close(fd);
            unlink(temp.c_str());
            return false;
        }
        p += w;
        left -= size_t(w);
    }
    if ((flush && fsync(fd) != 0) || close(fd) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}

} // namespace

bool WriteWholeFile(std::string_view path, const void* data, size_t size, bool privateFile) {
    std::string target = NativePath(path);
    // The temporary lies in the target's folder because rename works only within one file system.
    // It is flushed before the rename, so the target's name is not given to content still waiting
    // to be written.
    std::string temp = target + ".tmp";
    if (!WriteTemporary(temp, data, size, privateFile, true)) return false;
    if (rename(temp.c_str(), target.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}

FileBatch::~FileBatch() {
    // Commit empties targets_, so this finds work only when the batch is dropped without a commit.
    for (const std::string& target : targets_) unlink((target + ".tmp").c_str());
}

bool FileBatch::Add(std::string_view path, const void* data, size_t size) {
    std::string target = NativePath(path);
    // No flush here: Commit waits for all the files together, which costs less than one wait for
    // each. A target belongs in a batch once, since a second Add would replace its temporary.
    if (!WriteTemporary(target + ".tmp", data, size, false, false)) return false;
    targets_.push_back(target);
    return true;
}

namespace {

// Runs wait(path) for every path on a few threads at once: the file system
// joins waits that overlap into one journal commit. False when any fails.
bool WaitForEach(const std::vector<std::string>& paths, bool (*wait)(const std::string&)) {
    constexpr size_t kMaxThreads = 8;
    std::atomic<size_t> next{0};
    std::atomic<bool> ok{true};
    // The threads share one counter, and fetch_add hands each index to exactly one of them. A
    // failed wait clears ok but does not stop the others. The lambda refers to locals of this
    // function, so the threads must be joined before it returns.
    auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < paths.size();)
            if (!wait(paths[i])) ok = false;
    };
    std::vector<std::thread> threads;
    size_t extra = std::min(kMaxThreads, paths.size()) - 1;
    for (size_t t = 0; t < extra; ++t) threads.emplace_back(work);
    work();
    for (std::thread& t : threads) t.join();
    return ok;
}

bool WaitForFile(const std::string& path) {
    // A fresh read-only descriptor is enough, because fdatasync flushes the file's pending data no
    // matter which descriptor wrote it.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = fd >= 0 && fdatasync(fd) == 0;
    if (fd >= 0) close(fd);
    return ok;
}

bool WaitForFolder(const std::string& path) {
    // A rename changes the folder, not the file, so the folder itself must be synced for the new
    // name to survive a crash.
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool ok = fd >= 0 && fsync(fd) == 0;
    if (fd >= 0) close(fd);
    return ok;
}

} // namespace

bool FileBatch::Commit() {
    if (targets_.empty()) return true;
    std::vector<std::string> temps;
    temps.reserve(targets_.size());
    for (const std::string& target : targets_) temps.push_back(target + ".tmp");
    // The contents reach the disk before the first rename. If a single wait fails, no file is
    // renamed and the loop below removes each temporary.
    bool ok = WaitForEach(temps, WaitForFile);
    std::vector<std::string> folders;
    for (size_t i = 0; i < targets_.size(); ++i) {
        // A rename that fails midway leaves the files before it replaced, drops those after it and
        // makes Commit return false.
        if (!ok || rename(temps[i].c_str(), targets_[i].c_str()) != 0) {
            unlink(temps[i].c_str());
            ok = false;
            continue;
        }
        size_t slash = targets_[i].find_last_of('/');
        folders.push_back(slash == std::string::npos ? "." : targets_[i].substr(0, slash));
    }
    targets_.clear();
    std::sort(folders.begin(), folders.end());
    // unique removes only neighbours, hence the sort. Ten files in one folder then cost one folder
    // wait.
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    // The new names are on disk too before anything that names these files.
    return WaitForEach(folders, WaitForFolder) && ok;
}

std::string ExecutableFolder() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    // readlink adds no terminating zero, so the string is built from the returned length.
    std::string p(buf, size_t(n));
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? "" : p.substr(0, slash);
}

std::string AbsolutePath(std::string_view path) {
    std::string p = NativePath(path);
    // Only the working folder is put in front; "..", "." and links stay unresolved. An empty path
    // stays empty, and without a working folder the relative path comes back.
    if (p.empty() || p[0] == '/') return p;
    char buf[PATH_MAX];
    if (!getcwd(buf, sizeof buf)) return p;
    return std::string(buf) + "/" + p;
}

bool ChangeWorkingFolder(std::string_view folder) {
    // The folder is used as given, without NativePath. The change holds for the whole process, so
    // relative paths mean something else afterwards in other threads too.
    return chdir(std::string(folder).c_str()) == 0;
}

} // namespace platform
