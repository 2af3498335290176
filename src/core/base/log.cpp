/*
 * Appends stamped text lines to one or two files and shows message boxes whose text may be logged
 * first. Formatted text and box text pass through LogLine, and AppendLine does the writing for
 * both files. The version text, the second file's name and the logging flag are shared state.
 * FormatVersionText has to run before LogVersion or StartSecondLog, which copy its result.
 */
#include "core/base/log.h"

#include "core/base/text.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/time.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

char VersionText[16];

namespace {
// Gates only the two box functions; LogLine writes whatever its value.
bool loggingOn = false;
char secondLogName[32];
} // namespace

void FormatVersionText() {
    snprintf(VersionText, sizeof VersionText, "%d.%d%c%d", 0, 5, 'Z', 19);
}

void ClearDebugLog() {
    platform::RemoveFile("deb.log");
    loggingOn = true;
}

void LogVersion() {
    LogPrintf("TVN : %s", VersionText);
}

void SetSecondLogName(const char* name) {
    BoundedCopy(secondLogName, name, sizeof secondLogName);
}

const char* SecondLogName() {
    return secondLogName;
}

bool CanStartLogFile(const char* path) {
    if (!platform::FileExists(path)) return true;
    FILE* f = platform::OpenFile(path, "rb");
    if (!f) return false;
    // A 16-character time stamp, then the version line's text.
    static const char kVersionLine[] = "TVN : ";
    char head[16 + sizeof kVersionLine - 1];
    size_t n = fread(head, 1, sizeof head, f);
    fclose(f);
    // Needs all 22 bytes, 16 of stamp and 6 of text, so an existing file that is empty or shorter
    // is refused.
    return n == sizeof head && std::memcmp(head + 16, kVersionLine, sizeof kVersionLine - 1) == 0;
}

namespace {

// The text as the log shows it: colour codes and code page escapes removed,
// an escaped caret kept as one caret.
void PlainLogText(char* out, size_t size, const char* text) {
    char copy[128];
    CopyWithoutColours(copy, text, sizeof copy, -1);
    copy[127] = 0;
    size_t o = 0;
    for (size_t i = 0; copy[i] && o + 1 < size; ++i) {
        const char next = copy[i + 1];
        // For "^^" the index moves to the second caret, which is then written. The test of next
        // matters because strchr also finds the terminating zero: a lone caret at the end is kept.
        if (copy[i] == '^' && next == '^') {
            ++i;
        } else if (copy[i] == '^' && next && std::strchr("LETBJCGHSK", next)) {
            ++i;
            continue;
        }
        out[o++] = copy[i];
    }
    out[o] = 0;
}

void AppendLine(const char* file, const char* text) {
    FILE* f = platform::OpenFile(file, "ab");
    if (!f) return;
    std::string stamp = platform::LocalTimeText(); // "Www Mmm dd hh:mm:ss yyyy"
    char plain[128];
    PlainLogText(plain, sizeof plain, text);
    // Skips "Www " and takes "Mmm dd hh:mm:ss " with its trailing space. CanStartLogFile relies on
    // this width of 16.
    fprintf(f, "%.16s%s\n", stamp.c_str() + 4, plain);
    fclose(f);
}

} // namespace

void LogLine(const char* text) {
    AppendLine("deb.log", text);
    if (secondLogName[0]) AppendLine(secondLogName, text);
}

void LogMessageLine(const char* text) {
    if (secondLogName[0]) AppendLine(secondLogName, text);
}

void StartSecondLog(const char* name) {
    // Removed first because AppendLine only appends, and the version line must come first.
    platform::RemoveFile(name);
    SetSecondLogName(name);
    char line[32];
    snprintf(line, sizeof line, "TVN : %s", VersionText);
    AppendLine(name, line);
}

void LogPrintf(const char* format, ...) {
    char buf[256];
    va_list args;
    va_start(args, format);
    vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    LogLine(buf);
}

void ShowErrorBox(const char* text) {
    if (loggingOn) LogLine(text);
    platform::ShowMessageBox(text, "", platform::BoxIcon::Error);
}

void ShowWarningBox(const char* text, const char* caption) {
    if (loggingOn) LogLine(text);
    platform::ShowMessageBox(text, caption, platform::BoxIcon::Warning);
}
