#pragma once
// The update check: when the program asks for the host list with its update
// setting on, the master may answer with the list of update files ("AUI"
// records, one asked for at a time) and of download mirrors ("MIR" records).
// The update screen then downloads each file from a chosen mirror (falling
// back to the main update server, the "Update Server" setting) and checks its
// size and CRC-32.
//
// Downloaded files are only saved, under kUpdateFolder; the program never
// runs or installs them. The user is told where they are.
//
// Main thread only; the transfer itself runs on the downloader's worker.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int kUpdateFileRecord = 136;
constexpr int kUpdateMirrorRecord = 144;
constexpr int kUpdateMirrorLimit = 25;
constexpr uint32_t kUpdateMessageLimit = 20000; ///< ms without a master message
constexpr const char* kUpdateFolder = "data/update";

struct UpdateFile {
    char name[40] = {};       ///< relative path, checked by SafeUpdateName
    char installName[9] = {}; ///< kept for the log; nothing installs it
    uint8_t count = 0;        ///< the first record: how many files there are
    uint8_t mirrors = 0;      ///< non-zero: mirrors exist and this file may come from one
    bool mustInstall = false;
    uint32_t size = 0;
    uint32_t crc = 0;
};

struct UpdateMirror {
    char prefix[80] = {}; ///< "server[:port]/path/"
    char description[40] = {};
    char location[20] = {};
};

// Bounded readers of the master's records: false for a wrong length or tag,
// an unended text, a name that could leave the update folder, a size outside
// 4..kFileSizeLimit (files) or a prefix that does not end with '/' (mirrors).
bool ReadUpdateFile(const uint8_t* data, int length, UpdateFile* out);
bool ReadUpdateMirror(const uint8_t* data, int length, UpdateMirror* out);
// A relative path of plain parts ([A-Za-z0-9._-], not "." or ".."), split by
// '/', shorter than 40 characters.
bool SafeUpdateName(const char* name);

// "%.0f MB" above 4.95 MB, "%.1f MB" above 0.45 MB, else "%.0f KB".
void FormatUpdateSize(char* out, size_t size, double megabytes);

enum UpdateOutcome : int { UpdateRunning = 0, UpdateFailed = 1, UpdateCancelled = 2 };

struct UpdateLogLine {
    char server[48] = {};
    char name[40] = {};
    int result = 0; ///< the download result; 35 for a file already present
};

struct UpdateState {
    std::vector<UpdateFile> files;
    int announced = 0;
    uint64_t totalSize = 0;
    std::vector<UpdateMirror> mirrors;
    int mirrorsExpected = 0;
    bool receiving = false; ///< the lists are still coming over the master link
    uint32_t lastMessage = 0;
    int result = UpdateRunning;
    bool finished = false;
    // Downloading.
    bool started = false;
    int mirror = -1;       ///< the chosen mirror
    int current = -1;      ///< the file in transfer
    bool fromMain = false; ///< the current file comes from the main update server
    bool cancel = false;
    uint64_t doneSize = 0;
    std::vector<UpdateLogLine> log;
    char text[128] = {}; ///< the latest line for the screen
};
// Update check lifetime: from the first "AUI" record until the update
// screen closes; UpdateClear clears it whole.
extern UpdateState Update;
void UpdateClear();

// Master link messages of the update, as the host list screen receives them:
// 0 not an update record (the caller handles it), 1 taken, 2 taken and the
// update screen should open, -1 a damaged record (the update fails: result 1
// and the link closed).
int UpdateMasterMessage(const uint8_t* data, int length, uint32_t now);
// Each frame while Update.receiving: a closed link ends the check with
// "Did not receive automatic update information" (true: shown to the user
// through *text); 20000 ms without a message closes the link.
bool UpdateReceiveStep(uint32_t now, const char** text);

// The main update server as a mirror prefix ("Update Server" with its '/').
std::string MainUpdatePrefix();
// Where a listed file is saved.
std::string UpdateLocalPath(const char* name);

// Starts downloading with a mirror; null when started, else why not.
const char* UpdateStart(int mirror);
// Each frame while downloading: a finished transfer is taken, the next file
// started or the failed one tried again from the main server. True while the
// download goes on.
bool UpdateStep();
// The user's cancel: before the download the result is 2 at once; during it
// the running transfer is asked to stop and ends with result 2.
void UpdateCancel();
