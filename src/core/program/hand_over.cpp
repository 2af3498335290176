// The file hand-over. A file named on the command line is checked by its
// extension and magic (the first 6 of at least 8 bytes), copied to
// "data\<folder>\<name>" and, when another copy runs, announced to it over the
// instance link ("data\tvn.sock"), which replies as HandOverReply says.
#include "core/program/hand_over.h"

#include "core/base/file_helpers.h"
#include "core/base/file_limits.h"
#include "core/base/log.h"
#include "core/base/text.h"
#include "core/program/command_line.h"
#include "platform/files.h"
#include "platform/instance_link.h"
#include "platform/message_box.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

const char* const kLinkPath = "data\\tvn.sock";
constexpr int kReplyTimeoutMs = 5000;

struct HandOverType {
    const char* typeName; ///< also the extension that selects the kind
    const char* folder;   ///< under "data"
    const char* magic;    ///< first 6 bytes of the file
};

const HandOverType kTypes[] = {
    {"SPR", "spr", "TVNSPR"},
    {"MPR", "mpr", "TVNMPR"},
    {"SET", "setups", "KQSETT"},
    {"LYT", "layout", "TVNLYT"},
};

platform::InstanceLink* listener = nullptr;

void ErrorFormat(const char* format, const char* type) {
    char text[96];
    snprintf(text, sizeof text, format, type);
    ShowErrorBox(text);
}

// The kind from the last three letters of the command line, non-letters
// (quotes, for example) skipped; 0 when none matches.
int KindFromExtension(const char* line) {
    char letters[4] = {};
    int found = 0;
    for (int i = static_cast<int>(strlen(line)) - 1; i >= 0 && found < 3; --i)
        if (isalpha(static_cast<unsigned char>(line[i]))) letters[2 - found++] = line[i];
    if (found < 3) return kHandOverNone;
    for (int k = 0; k < 4; ++k)
        if (strcasecmp(letters, kTypes[k].typeName) == 0) return k + 1;
    return kHandOverNone;
}

// Reads the file and checks its magic; shows the error and returns false.
bool ReadHandedFile(const std::string& path, const HandOverType& type, std::vector<uint8_t>& data) {
    if (!platform::ReadWholeFile(path, data, kHandOverFileLimit)) {
        ErrorFormat("Could not open %s file", type.typeName);
        return false;
    }
    if (data.size() < 8) {
        ErrorFormat("%s file is too short", type.typeName);
        return false;
    }
    if (memcmp(data.data(), type.magic, 6) != 0) {
        ErrorFormat("%s file of unknown format", type.typeName);
        return false;
    }
    return true;
}

// Copies data to target unless an equal file is there. kHandOverGoOn when the
// file is in place; otherwise the program is to end: kHandOverDone when the
// user chose so or a setup or layout is already there, kHandOverFailed on an
// error.
int CopyToTarget(const std::string& target, const std::vector<uint8_t>& data, bool isReplay) {
    if (platform::FileExists(target)) {
        std::vector<uint8_t> existing;
        if (!platform::ReadWholeFile(target, existing, kHandOverFileLimit)) {
            ShowErrorBox("Error checking files");
            return kHandOverFailed;
        }
        if (existing == data) {
            if (isReplay) return kHandOverGoOn;
            platform::ShowMessageBox("The same file already exists", "No need to save",
                                     platform::BoxIcon::Information);
            return kHandOverDone;
        }
        if (!platform::AskYesNo("Overwrite the existing file?",
                                "A different file with the same name already exists"))
            return kHandOverDone;
    }
    if (!platform::WriteWholeFile(target, data.data(), data.size())) {
        ShowErrorBox("Error copying file");
        return kHandOverFailed;
    }
    return kHandOverGoOn;
}

int HandReplayToOtherInstance(int kind) {
    int reply = platform::InstanceLinkSend(kLinkPath, kind, HandOverName, kReplyTimeoutMs);
    switch (reply) {
    case kHandOverAccepted:
        return kHandOverDone;
    case kHandOverBusy:
    case kHandOverNotNow:
        ShowErrorBox("TVN is not in the entry screen");
        return kHandOverFailed;
    case kHandOverBadName:
        ShowErrorBox("Atom error");
        return kHandOverFailed;
    default:
        ShowErrorBox("Could not process message");
        return kHandOverFailed;
    }
}

// An absolute path begins with the option character; it names a file to hand
// over only when that file exists.
bool IsHandedFilePath(const char* commandLine) {
    if (commandLine[0] != '/') return true;
    std::string path;
    for (const char* c = commandLine; *c; ++c)
        if (*c != '"') path += *c;
    return platform::FileExists(path) && !platform::IsDirectory(path);
}

} // namespace

bool OtherInstanceRunning() {
    return platform::InstanceLinkPeerRunning(kLinkPath);
}

bool IsPlainHandOverName(const char* name) {
    size_t n = strlen(name);
    return n < sizeof HandOverName && NameFitsFileName(name);
}

int OpenFileFromCommandLine(const char* commandLine, const char* programFolder) {
    if (!commandLine || !*commandLine) return kHandOverGoOn;
    int kind = KindFromExtension(commandLine);
    if (kind == kHandOverNone) return kHandOverGoOn;
    const HandOverType& type = kTypes[kind - 1];
    if (strlen(commandLine) > 255) {
        if (commandLine[0] == '/') return kHandOverGoOn; // options
        ErrorFormat("%s file name is too long", type.typeName);
        return kHandOverFailed;
    }
    if (!IsHandedFilePath(commandLine)) return kHandOverGoOn;
    std::string path;
    for (const char* c = commandLine; *c; ++c)
        if (*c != '"') path += *c;
    std::vector<uint8_t> data;
    if (!ReadHandedFile(path, type, data)) return kHandOverFailed;
    if (programFolder && *programFolder && !platform::ChangeWorkingFolder(programFolder)) {
        ShowErrorBox("Could not change to TVN folder");
        return kHandOverFailed;
    }
    size_t slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() >= 68) {
        ErrorFormat("%s file name is too long", type.typeName);
        return kHandOverFailed;
    }
    std::string target = std::string("data\\") + type.folder + "\\" + name;
    // A working folder from before the folder existed gets it here.
    if (EnsureDataFolder(type.folder) != 0) {
        ShowErrorBox("Error copying file");
        return kHandOverFailed;
    }
    bool isReplay = kind == kHandOverSpr || kind == kHandOverMpr;
    bool otherInstance = OtherInstanceRunning();
    if (int copied = CopyToTarget(target, data, isReplay); copied != kHandOverGoOn) return copied;
    if (!isReplay) {
        if (otherInstance) platform::InstanceLinkSend(kLinkPath, kind, "", kReplyTimeoutMs);
        platform::ShowMessageBox(ShownPath(target.c_str()), "Copied file",
                                 platform::BoxIcon::Information);
        return kHandOverDone;
    }
    BoundedCopy(HandOverName, name.substr(0, name.size() - 4).c_str(), sizeof HandOverName);
    if (!otherInstance) {
        HandOverKind = kind;
        return kHandOverGoOn;
    }
    return HandReplayToOtherInstance(kind);
}

bool StartHandOverListener() {
    if (!listener) listener = platform::InstanceLinkListen(kLinkPath);
    return listener != nullptr;
}

void PollHandOver(int (*receive)(int kind, const char* name)) {
    platform::InstanceLinkPoll(listener, [&](int kind, std::string_view name) {
        std::string text(name);
        bool replay = kind == kHandOverSpr || kind == kHandOverMpr;
        if ((replay || !text.empty()) && !IsPlainHandOverName(text.c_str()))
            return int(kHandOverBadName);
        return receive(kind, text.c_str());
    });
}

void StopHandOverListener() {
    platform::InstanceLinkClose(listener);
    listener = nullptr;
}
