/*
 * Tests, measures, copies, compares and reads files through the platform layer, and checks names
 * before they become part of a path. Failures come back as 0 or false, so callers must look at the
 * result. The name checks build on each other: DataFilePath calls NameFitsFileNameOrSay, which
 * calls NameFitsFileName and puts up the message line.
 */
#include "core/base/file_helpers.h"

#include "core/base/file_limits.h"
#include "core/base/ui_hooks.h"
#include "platform/files.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Minutes from 1 January 1601 to 1 January 1970.
constexpr int64_t MinutesFrom1601To1970 = 11644473600LL / 60;

FILE* OpenForReading(const char* path) {
    return platform::FileExists(path) ? platform::OpenFile(path, "rb") : nullptr;
}

} // namespace

int FileExists(const char* path) {
    FILE* f = OpenForReading(path);
    if (!f) return 0;
    fclose(f);
    return 1;
}

uint32_t GetFileSize(const char* path) {
    FILE* f = OpenForReading(path);
    if (!f) return 0;
    long length = fseek(f, 0, SEEK_END) == 0 ? ftell(f) : 0;
    fclose(f);
    // ftell gives -1 on failure, which becomes 0 here, the same answer as for an empty file.
    return length > 0 ? uint32_t(length) : 0;
}

uint32_t GetFileMinutes(const char* path) {
    int64_t minutes;
    if (!platform::FileExists(path) || !platform::FileTimeMinutes(path, minutes)) return 0;
    return uint32_t(minutes + MinutesFrom1601To1970);
}

int CanAppendFile(const char* path) {
    if (platform::IsDirectory(path)) return 0;
    // Append mode tries write access without truncating what the file already holds.
    FILE* f = platform::OpenFile(path, "ab");
    if (!f) return 0;
    fclose(f);
    return 1;
}

int CopyFileData(const char* source, const char* target) {
    std::vector<uint8_t> data;
    if (!platform::FileExists(source) || !platform::ReadWholeFile(source, data, kHandOverFileLimit))
        return 0;
    // The target is opened only after the whole source is in memory, so a failed read leaves it
    // untouched.
    return platform::WriteWholeFile(target, data.data(), data.size()) ? 1 : 0;
}

int CompareFiles(const char* first, const char* second) {
    FILE* a = OpenForReading(first);
    FILE* b = OpenForReading(second);
    int result = 0;
    if (a && b) {
        result = 1;
        char bufferA[4096], bufferB[4096];
        while (result == 1) {
            size_t na = fread(bufferA, 1, sizeof bufferA, a);
            size_t nb = fread(bufferB, 1, sizeof bufferB, b);
            if (na != nb || memcmp(bufferA, bufferB, na) != 0) result = 2;
            // A short block is the last one: two equal files of 5000 bytes compare 4096 bytes,
            // then 904, and stop.
            if (na == 0 || na < sizeof bufferA) break;
        }
    }
    if (a) fclose(a);
    if (b) fclose(b);
    return result;
}

int ReadSmallFile(const char* path, std::vector<uint8_t>& out, size_t maxSize) {
    out.clear();
    if (!platform::FileExists(path) || GetFileSize(path) > maxSize) return 0;
    // Checked again on the bytes read, because the file can change after it was measured and
    // GetFileSize also gives 0 on failure.
    if (!platform::ReadWholeFile(path, out) || out.size() > maxSize) {
        out.clear();
        return 0;
    }
    return 1;
}

bool NameFitsFileName(const char* name) {
    return name && *name && !strpbrk(name, "/\\:") && !strstr(name, "..");
}

bool SkinNameValid(const char* name) {
    size_t n = std::strlen(name);
    if (n == 0 || n > 15) return false;
    for (size_t i = 0; i < n; ++i) {
        // isalnum is undefined for negative values, which a plain char can hold.
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (!std::isalnum(c) && c != '_' && c != '-') return false;
    }
    return true;
}

bool NameFitsFileNameOrSay(const char* name) {
    if (NameFitsFileName(name)) return true;
    char line[128];
    // The fixed text takes 29 characters and the name at most 80, so the line fits its 128 bytes.
    snprintf(line, sizeof line, "Name not usable for a file : %.80s", name ? name : "");
    UiMessageError(line);
    return false;
}

bool DataFilePath(char* out, size_t outSize, const char* folder, const char* name,
                  const char* extension) {
    if (!NameFitsFileNameOrSay(name)) {
        if (outSize) out[0] = 0;
        return false;
    }
    // The file name with its dot and extension within the file system's limit.
    constexpr size_t FileNameLimit = 255;
    // With the extension "txt" four characters are set aside and 251 remain for the name. The
    // inner minimum keeps room at 1 or more, so the unsigned subtraction cannot wrap.
    size_t room = FileNameLimit - std::min(FileNameLimit - 1, strlen(extension) + 1);
    int n = snprintf(out, outSize, "%s\\%.*s.%s", folder, int(std::min(room, strlen(name))), name,
                     extension);
    // A path cut by outSize also gives false, although out then holds its beginning.
    return n >= 0 && size_t(n) < outSize;
}

std::string ShownPath(const char* path) {
    std::string shown = path ? path : "";
    std::replace(shown.begin(), shown.end(), '\\', '/');
    return shown;
}
