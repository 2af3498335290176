// The file hand-over. A file named on the command line is checked by its
// extension and magic (the first 6 of at least 8 bytes), copied to
// "data\<folder>\<name>" and, when another copy runs, announced to it over the
// instance link ("data\tvn.sock"), which replies as HandOverReply says.
#include "core/program/hand_over.h"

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

// Copies data to target unless an equal file is there; false when the
// program is to end (refused, failed, or a setup or layout already there).
bool CopyToTarget(const std::string& target, const std::vector<uint8_t>& data, bool isReplay) {
    if (platform::FileExists(target)) {
        std::vector<uint8_t> existing;
        if (!platform::ReadWholeFile(target, existing, kHandOverFileLimit)) {
            ShowErrorBox("Error checking files");
            return false;
        }
        if (existing == data) {
            if (isReplay) return true;
            platform::ShowMessageBox("The same file already exists", "No need to save",
                                     platform::BoxIcon::Information);
            return false;
        }
        if (!platform::AskYesNo("Overwrite the existing file?",
                                "A different file with the same name already exists"))
            return false;
    }
    if (!platform::WriteWholeFile(target, data.data(), data.size())) {
        ShowErrorBox("Error copying file");
        return false;
    }
    return true;
}

int HandReplayToOtherInstance(int kind) {
    int reply = platform::InstanceLinkSend(kLinkPath, kind, HandOverName, kReplyTimeoutMs);
    switch (reply) {
    case kHandOverAccepted:
        return 0;
    case kHandOverBusy:
    case kHandOverNotNow:
        ShowErrorBox("TVN is not in the entry screen");
        return 0;
    case kHandOverBadName:
        ShowErrorBox("Atom error");
        return 0;
    default:
        ShowErrorBox("Could not process message");
        return 0;
    }
}

} // namespace

bool OtherInstanceRunning() {
    return platform::InstanceLinkPeerRunning(kLinkPath);
}

bool IsPlainHandOverName(const char* name) {
    size_t n = strlen(name);
    return n > 0 && n < sizeof HandOverName && !strpbrk(name, "/\\") && !strstr(name, "..");
}

int OpenFileFromCommandLine(const char* commandLine, const char* programFolder) {
    if (!commandLine || !*commandLine || commandLine[0] == '/') return 1;
    int kind = KindFromExtension(commandLine);
    if (kind == kHandOverNone) return 1;
    const HandOverType& type = kTypes[kind - 1];
    if (strlen(commandLine) > 255) {
        ErrorFormat("%s file name is too long", type.typeName);
        return 0;
    }
    std::string path;
    for (const char* c = commandLine; *c; ++c)
        if (*c != '"') path += *c;
    std::vector<uint8_t> data;
    if (!ReadHandedFile(path, type, data)) return 0;
    if (programFolder && *programFolder && !platform::ChangeWorkingFolder(programFolder)) {
        ShowErrorBox("Could not change to TVN folder");
        return 0;
    }
    size_t slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() >= 68) {
        ErrorFormat("%s file name is too long", type.typeName);
        return 0;
    }
    std::string target = std::string("data\\") + type.folder + "\\" + name;
    bool isReplay = kind == kHandOverSpr || kind == kHandOverMpr;
    bool otherInstance = OtherInstanceRunning();
    if (!CopyToTarget(target, data, isReplay)) return 0;
    if (!isReplay) {
        if (otherInstance) platform::InstanceLinkSend(kLinkPath, kind, "", kReplyTimeoutMs);
        platform::ShowMessageBox(target, "Copied file", platform::BoxIcon::Information);
        return 0;
    }
    BoundedCopy(HandOverName, name.substr(0, name.size() - 4).c_str(), sizeof HandOverName);
    if (!otherInstance) {
        HandOverKind = kind;
        return 1;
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
