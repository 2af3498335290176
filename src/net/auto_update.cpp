/*
 * Collects a list of update files and mirrors from the master connection, then downloads the files
 * one at a time into the update folder without installing them. UpdateMasterMessage checks each
 * record, stores it in the shared Update state and asks for the next, while UpdateReceiveStep
 * watches for a lost or silent link. Once the list is whole, UpdateStart picks a mirror and starts
 * the first file. UpdateStep must then be called repeatedly: it takes each finished download,
 * moves on to the next file, or falls back from the mirror to the main server.
 */
#include "net/auto_update.h"

#include "core/base/config.h"
#include "core/base/crc_tea.h"
#include "core/base/log.h"
#include "core/base/message_colours.h"
#include "core/base/packet.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "net/downloads.h"
#include "net/master_link.h"
#include "net/transport.h"
#include "platform/files.h"

#include <cstdio>
#include <cstring>

UpdateState Update;

void UpdateClear() {
    // Only UpdateStart acquires the sockets, and it sets started as it does so; the release
    // depends on that flag to stay balanced.
    if (Update.started) WinsockRelease(UserUpdate);
    Update = UpdateState{};
}

namespace {

const uint8_t kFileTag[4] = {'A', 'U', 'I', 0};
const uint8_t kMirrorTag[4] = {'M', 'I', 'R', 0};

// A text field that must end inside its bytes.
bool EndedText(const uint8_t* field, size_t size, char* out) {
    const void* end = std::memchr(field, 0, size);
    if (!end) return false;
    // Copies the text with its zero and ignores whatever follows in the field. out needs room for
    // size bytes.
    std::memcpy(out, field, size_t(static_cast<const uint8_t*>(end) - field) + 1);
    return true;
}

bool PlainPart(const char* part, size_t length) {
    if (length == 0) return false;
    // Refuses "." and "..", which would lead out of the update folder or back to the same one. A
    // longer part such as "..a" is compared no further and passes if its characters are allowed.
    if (length <= 2 && std::strncmp(part, "..", length) == 0) return false;
    for (size_t i = 0; i < length; ++i) {
        const char c = part[i];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

void SetText(const char* text) {
    BoundedCopy(Update.text, text, sizeof Update.text);
    LogPrintf("update: %s", text);
}

void Fail(const char* text) {
    // Any result other than UpdateRunning makes UpdateStep stop and UpdateStart refuse until
    // UpdateClear has run.
    Update.result = UpdateFailed;
    SetText(text);
    UiMessage(text, ColourError);
}

void AddLog(const char* server, const char* name, int result) {
    UpdateLogLine line;
    BoundedCopy(line.server, server, sizeof line.server);
    BoundedCopy(line.name, name, sizeof line.name);
    line.result = result;
    Update.log.push_back(line);
}

// The listed file is already in the update folder, whole.
bool AlreadyPresent(const UpdateFile& f) {
    std::vector<uint8_t> data;
    if (!platform::ReadWholeFile(UpdateLocalPath(f.name), data, size_t(f.size) + 1)) return false;
    return data.size() == f.size && CrcOfBlock(data.data(), data.size()) == f.crc;
}

// The folders of a listed name under the update folder.
bool MakeFolders(const char* name) {
    if (!platform::MakeDirectory("data") || !platform::MakeDirectory(kUpdateFolder)) return false;
    std::string path = kUpdateFolder;
    // Each slash ends one folder, and parents are made before children: "a/b/c.bin" makes a, then
    // a/b. The part after the last slash is the file itself and is left out.
    for (const char* at = name; const char* slash = std::strchr(at, '/'); at = slash + 1) {
        path += '/';
        path.append(at, size_t(slash - at));
        if (!platform::MakeDirectory(path)) return false;
    }
    return true;
}

void StartFile();

void NextFile() {
    // UpdateStart sets current to -1, so the first call lands on file 0. Clearing fromMain gives
    // each new file its own try at the mirror, even if the last one needed the main server.
    Update.current += 1;
    Update.fromMain = false;
    StartFile();
}

void Finish() {
    Update.finished = true;
    char text[128];
    std::snprintf(text, sizeof text, "Update files saved in %s - they are not installed",
                  kUpdateFolder);
    SetText(text);
    UiMessage(text, ColourInfo);
}

// Starts the current file, skipping the files already present.
void StartFile() {
    while (Update.current < int(Update.files.size())) {
        const UpdateFile& f = Update.files[size_t(Update.current)];
        if (!AlreadyPresent(f)) break;
        AddLog("", f.name, 35);
        // Files already present count as done, so doneSize can still reach totalSize.
        Update.doneSize += f.size;
        Update.current += 1;
    }
    if (Update.current >= int(Update.files.size())) {
        Finish();
        return;
    }
    const UpdateFile& f = Update.files[size_t(Update.current)];
    const bool mirror = f.mirrors && !Update.fromMain && Update.mirror >= 0 &&
                        Update.mirror < int(Update.mirrors.size());
    // Recorded even when the main server was the first choice, so UpdateStep logs the right server
    // and does not try the same one again after a failure.
    if (!mirror) Update.fromMain = true;
    const std::string url =
        (mirror ? std::string(Update.mirrors[size_t(Update.mirror)].prefix) : MainUpdatePrefix()) +
        f.name;
    if (!MakeFolders(f.name)) {
        Fail("Could not create the update folder");
        return;
    }
    const std::string local = UpdateLocalPath(f.name);
    LogPrintf("update: %s from %s", f.name, url.c_str());
    // A null return means the download has started; otherwise it is the text of the error.
    if (const char* error = StartFileDownload(url.c_str(), local.c_str(), f.size, f.crc))
        Fail(error);
}

} // namespace

bool SafeUpdateName(const char* name) {
    const size_t length = strnlen(name, 40);
    // The name must end within 40 bytes. Each part between slashes is then tested by PlainPart,
    // and since an empty part fails there, "/a", "a//b" and "a/" are all refused.
    if (length == 0 || length >= 40) return false;
    for (const char* at = name;;) {
        const char* slash = std::strchr(at, '/');
        const size_t part = slash ? size_t(slash - at) : std::strlen(at);
        if (!PlainPart(at, part)) return false;
        if (!slash) return true;
        at = slash + 1;
    }
}

bool ReadUpdateFile(const uint8_t* data, int length, UpdateFile* out) {
    if (length != kUpdateFileRecord || std::memcmp(data, kFileTag, 4) != 0) return false;
    UpdateFile f;
    PacketReader in(data, size_t(length));
    // The reader and the fixed offsets cover the same record: count, mirrors and mustInstall are
    // bytes 9 to 11, the name starts at 80 and installName at 120. Skipping 116 bytes from 12
    // lands on 128, where size and crc follow.
    in.Skip(9);
    f.count = in.U8();
    f.mirrors = in.U8();
    f.mustInstall = in.U8() != 0;
    if (!EndedText(data + 80, sizeof f.name, f.name) || !SafeUpdateName(f.name)) return false;
    std::memcpy(f.installName, data + 120, 8);
    in.Skip(128 - 12);
    f.size = in.U32();
    f.crc = in.U32();
    // out is written only after every check has passed, so a refused record leaves the caller's
    // copy as it was.
    if (f.size < 4 || f.size > kFileSizeLimit) return false;
    *out = f;
    return true;
}

bool ReadUpdateMirror(const uint8_t* data, int length, UpdateMirror* out) {
    if (length != kUpdateMirrorRecord || std::memcmp(data, kMirrorTag, 4) != 0) return false;
    UpdateMirror m;
    if (!EndedText(data + 4, sizeof m.prefix, m.prefix)) return false;
    if (!EndedText(data + 84, sizeof m.description, m.description)) return false;
    if (!EndedText(data + 124, sizeof m.location, m.location)) return false;
    const size_t n = std::strlen(m.prefix);
    // File names are appended directly to the prefix, so it has to end with a slash. One that
    // begins with a slash or is shorter than 2 characters is refused.
    if (n < 2 || m.prefix[n - 1] != '/' || m.prefix[0] == '/') return false;
    *out = m;
    return true;
}

void FormatUpdateSize(char* out, size_t size, double megabytes) {
    // The limits sit close to where rounding changes the look: 12.3 gives "12 MB", 2.5 gives "2.5
    // MB", and 0.3 gives "307 KB".
    if (megabytes > 4.95)
        std::snprintf(out, size, "%.0f MB", megabytes);
    else if (megabytes > 0.45)
        std::snprintf(out, size, "%.1f MB", megabytes);
    else
        std::snprintf(out, size, "%.0f KB", megabytes * 1024.0);
}

std::string MainUpdatePrefix() {
    std::string prefix = Config.updateServer;
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    return prefix;
}

std::string UpdateLocalPath(const char* name) {
    return std::string(kUpdateFolder) + "/" + name;
}

int UpdateMasterMessage(const uint8_t* data, int length, uint32_t now) {
    // Returns 0 for a message that is not an update record, -1 for a bad one that ended the check,
    // 2 for the first file of a list and 1 for any other record, including those left alone.
    if (length == kUpdateFileRecord && std::memcmp(data, kFileTag, 4) == 0) {
        UpdateFile f;
        const bool first = !Update.receiving;
        // Records after the whole list (or after the check ended) are left alone.
        if (first && Update.announced != 0) return 1;
        if (!first && int(Update.files.size()) >= Update.announced) return 1;
        if (!ReadUpdateFile(data, length, &f) || (first && f.count == 0)) {
            Update.receiving = false;
            CloseMasterLink();
            Fail("Unexpected server packet");
            return -1;
        }
        Update.lastMessage = now;
        if (first) {
            // The first record starts from an empty state. This also wipes lastMessage, which is
            // why it is set again below.
            UpdateClear();
            Update.announced = f.count;
            Update.receiving = true;
            Update.lastMessage = now;
            LogPrintf("update: %d files announced", f.count);
        }
        if (int(Update.files.size()) < Update.announced) {
            Update.files.push_back(f);
            Update.totalSize += f.size;
        }
        if (int(Update.files.size()) < Update.announced) {
            // Sending the tag back asks for the next record, so records come one at a time.
            MasterSend(kFileTag, 4);
        } else {
            // The list is whole: the mirrors are asked for, when there are any.
            Update.mirrorsExpected = 0;
            // If files give different mirror counts, the last one that is not zero is used, then
            // cut to kUpdateMirrorLimit.
            for (const UpdateFile& e : Update.files)
                if (e.mirrors) Update.mirrorsExpected = e.mirrors;
            if (Update.mirrorsExpected > kUpdateMirrorLimit)
                Update.mirrorsExpected = kUpdateMirrorLimit;
            if (Update.mirrorsExpected == 0) {
                // With no mirrors the main server is entered as the only choice, so that
                // UpdateStart still has a valid index to accept.
                UpdateMirror main;
                BoundedCopy(main.prefix, MainUpdatePrefix().c_str(), sizeof main.prefix);
                BoundedCopy(main.description, "Main update server", sizeof main.description);
                Update.mirrors.push_back(main);
                // Cleared before the link is closed, because UpdateReceiveStep treats a lost link
                // during receiving as a failure.
                Update.receiving = false;
                CloseMasterLink();
            } else {
                MasterSend(kMirrorTag, 4);
            }
        }
        return first ? 2 : 1;
    }
    if (length == kUpdateMirrorRecord && std::memcmp(data, kMirrorTag, 4) == 0) {
        if (!Update.receiving) return 1;
        UpdateMirror m;
        if (!ReadUpdateMirror(data, length, &m)) {
            Update.receiving = false;
            CloseMasterLink();
            Fail("Unexpected server packet");
            return -1;
        }
        Update.lastMessage = now;
        if (int(Update.mirrors.size()) < kUpdateMirrorLimit) Update.mirrors.push_back(m);
        // With 3 mirrors expected, records one and two each ask for another, and the third ends
        // the exchange.
        if (int(Update.mirrors.size()) < Update.mirrorsExpected) {
            MasterSend(kMirrorTag, 4);
        } else {
            Update.receiving = false;
            CloseMasterLink();
        }
        return 1;
    }
    return 0;
}

bool UpdateReceiveStep(uint32_t now, const char** text) {
    if (!Update.receiving) return false;
    if (!Master.connected) {
        Update.receiving = false;
        Update.result = UpdateFailed;
        *text = UiTexts[TX_3h_norecaui];
        SetText(*text);
        return true;
    }
    // Silence only closes the link here. The failure is reported by a later call that finds the
    // link gone, and that call returns true with the text set.
    if (now - Update.lastMessage > kUpdateMessageLimit) CloseMasterLink();
    return false;
}

const char* UpdateStart(int mirror) {
    // Needs a complete list and a fresh state, so a second start or one after a failure is
    // refused. Returns null when the update is under way, otherwise the text to show.
    if (Update.started || Update.receiving || Update.files.empty() ||
        Update.result != UpdateRunning)
        return "Could not initialise";
    if (mirror < 0 || mirror >= int(Update.mirrors.size())) return UiTexts[TX_3h_plsselmr];
    Update.started = true;
    WinsockAcquire(UserUpdate); // the downloader works for a socket user
    Update.mirror = mirror;
    Update.current = -1;
    Update.doneSize = 0;
    Update.log.clear();
    LogPrintf("update: from %s", Update.mirrors[size_t(mirror)].prefix);
    NextFile();
    return Update.result == UpdateFailed ? Update.text : nullptr;
}

bool UpdateStep() {
    // True means there is more to do. False means the update has not started or has ended, and
    // finished and result tell which.
    if (!Update.started || Update.finished || Update.result != UpdateRunning) return false;
    if (DownloadBusy()) return true;
    const UpdateFile& f = Update.files[size_t(Update.current)];
    const int result = DownloadResult();
    const std::string server =
        Update.fromMain ? MainUpdatePrefix() : Update.mirrors[size_t(Update.mirror)].prefix;
    AddLog(server.c_str(), f.name, result);
    if (result == 1) {
        Update.doneSize += f.size;
        char text[96];
        std::snprintf(text, sizeof text, "Downloaded : %s", f.name);
        SetText(text);
        UiMessage(text, ColourInfo);
        NextFile();
        return Update.result == UpdateRunning && !Update.finished;
    }
    if (Update.cancel || result == 2) {
        Update.result = UpdateCancelled;
        SetText(DownloadResultText(2));
        return false;
    }
    // A failure from the mirror repeats the same file from the main server, as current does not
    // move. A failure there ends the whole update.
    if (!Update.fromMain) {
        char text[128];
        std::snprintf(text, sizeof text, "%s : ^L%s", DownloadResultText(result),
                      Update.mirrors[size_t(Update.mirror)].location);
        UiMessage(text, ColourError);
        UiMessage("Trying the main update server", ColourInfo);
        LogPrintf("update: %s failed from the mirror (%s)", f.name, DownloadResultText(result));
        Update.fromMain = true;
        StartFile();
        return Update.result == UpdateRunning;
    }
    Fail(DownloadResultText(result));
    return false;
}

void UpdateCancel() {
    Update.cancel = true;
    // With no download to wait for, the result is set at once. Otherwise the downloader is told to
    // stop, and UpdateStep sets the result when that download has ended.
    if (!Update.started || Update.finished) {
        Update.result = UpdateCancelled;
        return;
    }
    CancelDownload();
}
