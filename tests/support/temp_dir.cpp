/*
 * Moves the whole process into a new, uniquely named folder and, on destruction, back to the
 * former one before deleting it. Relative names given to the methods resolve against the working
 * folder, so they reach this folder only while it is still the current one.
 */
#include "support/temp_dir.h"

#include "platform/files.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <unistd.h>

TempDir::TempDir() {
    char buf[PATH_MAX];
    if (getcwd(buf, sizeof buf)) previous_ = buf;
    std::string tmpl = (std::filesystem::temp_directory_path() / "tvn_test_XXXXXX").string();
    // mkdtemp replaces the X letters in place, so tmpl holds the real name only after this call.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
    if (chdir(path_.c_str()) != 0) throw std::runtime_error("chdir failed");
}

TempDir::~TempDir() {
    if (!previous_.empty() && chdir(previous_.c_str()) != 0) {
    }
    // With an error_code, a failed removal is not thrown out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void TempDir::Write(const std::string& name, const std::string& contents) const {
    std::string native = platform::NativePath(name);
    std::filesystem::path p(native);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    platform::WriteWholeFile(name, contents.data(), contents.size());
}

std::string TempDir::Read(const std::string& name) const {
    std::string out;
    platform::ReadTextFile(name, out);
    return out;
}

void TempDir::LinkDataExcept(const std::string& from,
                             std::initializer_list<const char*> own) const {
    namespace fs = std::filesystem;
    fs::create_directory("data");
    for (const auto& entry : fs::directory_iterator(from)) {
        std::string name = entry.path().filename().string();
        bool kept = false;
        for (const char* o : own) kept = kept || name == std::string_view(o);
        // A link with a relative target would resolve from inside data, so `from` has to be an
        // absolute path.
        if (!kept) fs::create_directory_symlink(entry.path(), "data/" + name);
    }
}
