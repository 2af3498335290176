/*
 * Downloads skins and single files over HTTP, one transfer at a time, on a worker thread. Skin
 * requests wait in a queue whose first entry stays in place until its transfer ends; a file
 * download is started directly and shares the same transfer state T. The worker receives into
 * memory and checks the data, then writes a file itself but waits for the main thread to take a
 * skin in PollSkinDownload. Skins that arrive during a game are held in memory until they are
 * installed. Failures leave a status line or a not-found mark, which the main thread collects
 * later.
 */
#include "net/downloads.h"

#include "net/http_reply.h"
#include "net/net.h"
#include "net/session.h"
#include "net/transport.h"

#include "core/base/config.h"
#include "core/base/crc_tea.h"
#include "core/base/file_helpers.h"
#include "core/base/game_state.h"
#include "core/base/log.h"
#include "core/base/start_mode.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/process.h"
#include "platform/time.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <strings.h>
#include <vector>

DownloadLinks DownloadLink;
std::atomic<bool> SkinDownloadFinished{false};
// Zero makes QueueSkinDownload refuse requests marked onlineOnly.
int DownloadHostKind = 0;
// Bit 0 set makes QueueSkinDownload refuse every request.
uint16_t DownloadFlags = 0;

namespace {

// The transfer. The starter fills it before the worker runs; while busy only
// the worker writes it, except the result, which the main thread sets at the
// hand-over of a finished skin while the worker waits.
struct TransferState {
    std::atomic<bool> busy{false};
    std::atomic<int> result{0};
    std::atomic<bool> cancel{false};
    int kind = 0; ///< 0 skin, 1 file
    char server[40] = {};
    uint16_t port = 80;
    // A skin.
    char carCode[4] = {};
    char skin[16] = {};
    int sizeClass = 512;
    bool highRes = false;
    bool existenceCheck = false;
    // Set by a "Not found" reply to an existence check: 1 for a car skin, 2 for a helmet.
    int existenceResult = 0;
    // A file.
    char path[80] = {};
    std::string localName;
    // A zero expectedSize also turns the CRC check off, as it is for skins.
    uint32_t expectedSize = 0, expectedCrc = 0;
    const char* textPrefix = "DOWNLOAD :";
    size_t headerLimit = 1024;
    bool inGame = false;
    uint32_t lastData = 0;
    // received never passes size. resumeOffset is non-zero only from an interruption until the
    // repeated request brings body data or the server starts the file over.
    uint64_t received = 0, size = 0, resumeOffset = 0;
    const char* interruption = "";
    std::vector<uint8_t> data;
    HttpReplyReader reader;
    bool bodyStarted = false;
};
TransferState T;
std::atomic<uint64_t> progressBytes{0}; // T.received as the main thread may read it

// Guards queue and queueCount: the main thread appends while the worker removes the entry it has
// finished.
std::mutex queueLock;
SkinDownloadRequest queue[kSkinQueueLimit];
int queueCount = 0;

// Guards the status line and both sets of not-found marks, which the worker writes and the main
// thread takes.
std::mutex statusLock;
char statusLine[128] = {};
// The last skin the server did not have, to be told to its driver's peer.
char notFoundCode[4] = {};
char notFoundSkin[16] = {};
// A 404 to the existence check of this peer's own skin: 1 car, 2 helmet.
int ownSkinMissing = 0;
char ownMissingCode[4] = {};
char ownMissingSkin[16] = {};

std::mutex finishedLock; // the hand-over of a finished skin (SkinDownloadFinished)

// Raised by the worker when resolving, opening the socket, connecting or sending fails. It stays
// up through later transfers until it is cleared explicitly.
std::atomic<bool> connectionFailed{false};

// Skins downloaded while a game ran. Main thread.
struct HeldSkin {
    bool highRes = false;
    char carCode[4] = {};
    char skin[16] = {};
    std::vector<uint8_t> data;
};
std::vector<HeldSkin> held;

struct ResultText {
    int result;
    const char* text;
};
// A number without a row here, such as 30 or 35, reads as "Unknown error".
constexpr ResultText kResultTexts[] = {
    {2, "Download cancelled"},
    {3, "Could not resolve address"},
    {4, "Could not open socket"},
    {5, "Could not connect"},
    {6, "Event select failed"},
    {7, "Failed to request file"},
    {8, "Invalid socket"},
    {9, "Socket error"},
    {10, "Socket closed"},
    {11, "Receive error 1"},
    {12, "Receive error 2"},
    {13, "Not found"},
    {14, "Redirect not supported"},
    {15, "Unknown file transfer error"},
    {16, "Unknown protocol"},
    {17, "No file size info"},
    {18, "Wrong file size"},
    {19, "File is too big"},
    {20, "Too much data"},
    {21, "Connection failed"},
    {22, "Time out"},
    {23, "Corrupted file"},
    {24, "Could not save file"},
    {25, "Header is too long"},
    {26, "Subsystem failed"},
    {27, "Connection reset"},
    {28, "Connection aborted"},
    {29, "Wrong password"},
    {31, "Unknown user name"},
    {32, "Invalid request"},
    {33, "High resolution skins database is not available"},
    {34, "Could not create thread"},
    {36, "Program error"},
};

bool GameRunning() {
    return GameMode != GameNone;
}

bool IsHelmet(const char* code) {
    return strcasecmp(code, "HEL") == 0;
}

// "HEL" with skin "ABC" in low resolution gives data\skins_x\HEL_ABC.dds.
std::string DownloadCopyPath(const char* carCode, const char* skin, bool highRes) {
    return std::string("data\\") + (highRes ? "skins_y" : "skins_x") + "\\" + carCode + "_" + skin +
           ".dds";
}

bool SkinHeld(const char* carCode, const char* skin) {
    for (const HeldSkin& h : held)
        if (strcasecmp(h.carCode, carCode) == 0 && strcasecmp(h.skin, skin) == 0) return true;
    return false;
}

void SetStatus(const char* text) {
    std::lock_guard<std::mutex> lock(statusLock);
    BoundedCopy(statusLine, text, sizeof statusLine);
}

// The end of a transfer: the queue moves on and a failure leaves its line.
void FinishTransfer() {
    if (T.kind == 0) {
        std::lock_guard<std::mutex> lock(queueLock);
        // The finished request is entry 0. The queue can already be empty, because ResetDownloads
        // clears it even when the worker outlasts its wait.
        if (queueCount > 0) {
            std::memmove(queue, queue + 1, sizeof queue[0] * size_t(queueCount - 1));
            --queueCount;
        }
    }
    const int result = T.result;
    if (result == 1) return;
    const char* text = DownloadResultText(result);
    char line[128];
    if (T.kind == 0) {
        std::lock_guard<std::mutex> lock(statusLock);
        // A missing own skin gets its own mark and message from ReportOwnSkinMissing, so no
        // general status line is written.
        if (T.existenceResult) {
            ownSkinMissing = T.existenceResult;
            BoundedCopy(ownMissingCode, T.carCode, sizeof ownMissingCode);
            BoundedCopy(ownMissingSkin, T.skin, sizeof ownMissingSkin);
            return;
        }
        std::snprintf(line, sizeof line, "%s %s - %s_%s", "SKIN :", text, T.carCode, T.skin);
        // Result 13 is "Not found"; TakeSkinNotFound picks this mark up.
        if (result == 13) {
            BoundedCopy(notFoundCode, T.carCode, sizeof notFoundCode);
            BoundedCopy(notFoundSkin, T.skin, sizeof notFoundSkin);
        }
        // Written directly, because SetStatus would lock statusLock again while this thread holds
        // it, and std::mutex is not recursive.
        BoundedCopy(statusLine, line, sizeof statusLine);
        return;
    }
    std::snprintf(line, sizeof line, "%s %s", T.textPrefix, text);
    SetStatus(line);
}

// All bytes are in: check, then write the file or hand the skin over.
void CompleteTransfer() {
    // Without an expected size there is no CRC to compare with, so the check is skipped.
    if (T.expectedSize && CrcOfBlock(T.data.data(), T.data.size()) != T.expectedCrc) {
        T.result = 23;
        return;
    }
    if (T.kind == 1) {
        // Written beside its name and renamed over it only when whole.
        T.result = platform::WriteWholeFile(T.localName, T.data.data(), T.data.size()) ? 1 : 24;
        return;
    }
    {
        // From here the main thread may read and even move T.data. The worker touches nothing of T
        // but the cancel flag until PollSkinDownload lowers the flag or a cancel ends the wait.
        std::lock_guard<std::mutex> lock(finishedLock);
        SkinDownloadFinished = true;
    }
    while (SkinDownloadFinished && !T.cancel) platform::SleepMs(100);
    {
        // The lock settles a cancel that meets the hand-over: either the main thread has taken the
        // skin and lowered the flag, or the worker withdraws it here and the main thread no longer
        // sees it.
        std::lock_guard<std::mutex> lock(finishedLock);
        if (SkinDownloadFinished) {
            // Stopped while waiting: the main thread never took it.
            SkinDownloadFinished = false;
            T.result = 2;
            return;
        }
    }
    // The main thread sets 1 or 24 when it installs the skin or has no room to hold it. A skin it
    // merely holds leaves 0, which counts as success.
    if (T.result == 0) T.result = 1;
}

// May be called with the header in pieces; returning false ends the transfer. Each such exit sets
// T.result first, so that RunTransfer doesn't take the end for an interruption.
bool OnHeader(void*, const char* bytes, size_t length) {
    T.lastData = platform::TimeMs();
    HttpReplyReader& r = T.reader;
    r.Feed(reinterpret_cast<const uint8_t*>(bytes), length);
    if (r.result) {
        if (r.result == 13 && T.kind == 0 && T.existenceCheck)
            T.existenceResult = IsHelmet(T.carCode) ? 2 : 1;
        T.result = r.result;
        return false;
    }
    if (!r.done) return true;
    // A range was asked for, but status 200 means the body begins at byte 0. Keeping the bytes
    // already received would put the new ones at the wrong offset.
    if (T.resumeOffset && r.status == 200) {
        // The server sends the whole file again: start it over.
        T.resumeOffset = 0;
        T.received = 0;
        progressBytes = 0;
        r.size -= r.resumeOffset;
        T.data.clear();
        T.data.shrink_to_fit();
    }
    T.size = r.size;
    // An existence check is answered by the header alone, so it succeeds without body data or a
    // hand-over.
    if (T.kind == 0 && T.existenceCheck) {
        T.result = 1;
        return false;
    }
    // A first reply allocates the whole buffer, so OnBody can copy to any offset. A resumed one
    // must report the same total size, or the part already held would not fit the rest.
    if (T.resumeOffset == 0) {
        if (!T.data.empty()) {
            T.result = 36;
            return false;
        }
        T.data.assign(size_t(T.size), 0);
    } else if (T.data.size() != T.size) {
        T.result = 36;
        return false;
    }
    // An empty body brings no call of OnBody, so the transfer is completed here.
    if (T.size == T.received) {
        CompleteTransfer();
        return false;
    }
    return true;
}

bool OnBody(void*, const uint8_t* bytes, size_t length) {
    T.lastData = platform::TimeMs();
    if (!T.reader.done) {
        T.result = 16;
        return false;
    }
    // Compared with the room left, which can't wrap because received never exceeds size. With 900
    // of 1000 bytes in, a block of 101 is refused.
    if (length > T.size - T.received) {
        T.result = 20;
        return false;
    }
    // The first data after a resume clears the offset, which lets RunTransfer resume once more if
    // the connection breaks again.
    if (T.resumeOffset) {
        T.resumeOffset = 0;
        if (NetworkDebug) {
            char line[64];
            std::snprintf(line, sizeof line, "%s RESUMED", T.interruption);
            SetStatus(line);
        }
    }
    std::memcpy(T.data.data() + T.received, bytes, length);
    T.received += length;
    progressBytes = T.received;
    // CompleteTransfer always leaves a non-zero result, so the return below then stops the
    // transfer. For a skin this call lasts until the main thread has taken it.
    if (T.received == T.size) CompleteTransfer();
    return T.result == 0;
}

// Cancelling only raises a flag; the transfer learns of it through this callback.
bool KeepGoing(void*) {
    return !T.cancel;
}

// Translates the ends that can't be resumed. Done, Closed, Reset and Aborted fall to the default,
// but RunTransfer handles those itself before calling.
int ResultOfEnd(platform::HttpEnd end) {
    using platform::HttpEnd;
    switch (end) {
    case HttpEnd::Resolve:
        connectionFailed = true;
        return 3;
    case HttpEnd::Socket:
        connectionFailed = true;
        return 4;
    case HttpEnd::Connect:
        connectionFailed = true;
        return 5;
    case HttpEnd::Send:
        connectionFailed = true;
        return 7;
    case HttpEnd::NetDown:
        return 26;
    case HttpEnd::ReceiveError:
        return 11;
    case HttpEnd::Protocol:
        return 16;
    case HttpEnd::TimedOut:
        return 22;
    case HttpEnd::Stopped:
        return 2;
    case HttpEnd::Other:
        return 21;
    default:
        return 0;
    }
}

// One request, and again with a range after an interruption that brought
// body data.
void RunTransfer() {
    std::string target;
    const char* method = "GET";
    if (T.kind == 0) {
        target = SkinRequestTarget(T.carCode, T.skin, T.sizeClass);
        // HEAD asks for the reply header without the body.
        if (T.existenceCheck) method = "HEAD";
    } else {
        target = T.path;
    }
    for (;;) {
        // Every request gets a fresh reader, since a repeated request has a header of its own. The
        // received bytes stay in T.data.
        T.reader = HttpReplyReader{};
        T.reader.headerLimit = T.headerLimit;
        T.reader.resumeOffset = T.resumeOffset;
        T.reader.expectedSize = T.expectedSize;
        T.reader.sizeLimit = T.kind == 0 ? kSkinSizeLimit : kFileSizeLimit;
        platform::HttpRequest request;
        request.host = T.server;
        request.port = T.port;
        request.method = method;
        request.target = target.c_str();
        request.rangeFrom = T.resumeOffset;
        request.userAgent = "TVN";
        // 768 bytes a 10 ms poll while a game runs.
        request.maxBytesPerSecond = T.inGame ? 76800 : 0;
        platform::HttpSink sink;
        sink.header = OnHeader;
        sink.body = OnBody;
        sink.keepGoing = KeepGoing;
        const platform::HttpEnd end = platform::HttpTransfer(request, sink);
        // A result set by a callback goes first: the callback stopped the transfer itself, and the
        // way it ended would hide the real reason.
        if (T.result) return;
        using platform::HttpEnd;
        if (end != HttpEnd::Done && end != HttpEnd::Closed && end != HttpEnd::Reset &&
            end != HttpEnd::Aborted) {
            T.result = ResultOfEnd(end);
            return;
        }
        // The exchange ended normally but without a complete header, so it was no usable HTTP
        // reply.
        if (end == HttpEnd::Done && !T.reader.done) {
            T.result = 16;
            return;
        }
        if (end == HttpEnd::Reset) {
            T.interruption = "CONNRESET then";
        } else if (end == HttpEnd::Aborted) {
            T.interruption = "CONNABORTED then";
        } else {
            T.interruption = "CLOSED then";
        }
        // With 4000 of 10000 bytes in, the next request starts at 4000. If it brings data and
        // breaks at 7000, it resumes again from there. If it brings none, resumeOffset is still
        // set and the transfer fails, so a dead server can't keep the loop going.
        if (T.received > 0 && T.resumeOffset == 0 && T.received < T.size) {
            T.resumeOffset = T.received;
            continue;
        }
        T.result = end == HttpEnd::Reset ? 27 : end == HttpEnd::Aborted ? 28 : 10;
        return;
    }
}

void DownloadWorker(void*) {
    T.result = 0;
    T.size = 0;
    T.received = 0;
    progressBytes = 0;
    T.resumeOffset = 0;
    T.data.clear();
    // The cancel flag is tested after this pause, so a transfer cancelled at once sends no
    // request.
    platform::SleepMs(250);
    if (T.cancel)
        T.result = 2;
    else
        RunTransfer();
    // Must come before busy is lowered: it removes the finished request, which
    // StartNextSkinDownload would otherwise start again.
    FinishTransfer();
    T.data.clear();
    T.data.shrink_to_fit();
    // Last, because from here the main thread may refill T for the next transfer.
    T.busy = false;
}

bool StartWorker() {
    // Raised before the thread exists, so there is no moment when T is in use but looks free.
    T.busy = true;
    if (platform::StartDetachedThread(DownloadWorker, nullptr, 1 << 20)) return true;
    T.result = 34;
    // No worker will run, so the main thread ends the transfer itself: a skin request leaves the
    // queue and the failure gets its status line.
    FinishTransfer();
    T.busy = false;
    return false;
}

void StartSkinDownload(const SkinDownloadRequest& r, int sizeClass) {
    if (T.busy) return;
    // Without a network user the waiting requests are dropped as a whole, not kept for later.
    if (!AnyWinsockUser()) {
        std::lock_guard<std::mutex> lock(queueLock);
        queueCount = 0;
        return;
    }
    T.kind = 0;
    T.cancel = false;
    BoundedCopy(T.carCode, r.carCode, sizeof T.carCode);
    BoundedCopy(T.skin, r.skin, sizeof T.skin);
    T.sizeClass = sizeClass;
    T.highRes = r.highRes != 0;
    T.existenceCheck = r.existenceCheck != 0;
    T.existenceResult = 0;
    // Zero turns the CRC check off; nothing is known of a skin's content beforehand.
    T.expectedSize = T.expectedCrc = 0;
    BoundedCopy(T.server, Config.skinServer, sizeof T.server);
    T.port = uint16_t(Config.skinPort);
    T.inGame = GameRunning();
    T.headerLimit = T.inGame ? 768 : 1024;
    T.result = 0;
    StartWorker();
}

bool LoadSkinData(const char* carCode, const char* skin, bool highRes, const uint8_t* data,
                  size_t size) {
    return DownloadLink.installSkin && DownloadLink.installSkin(carCode, skin, highRes, data, size);
}

} // namespace

// Looks in the user's own skin folders first, then for a downloaded copy. That copy counts only in
// the folder of the current setting: with 2, a file in skins_x is not enough and the skin is
// fetched again.
bool SkinOnDisk(const char* carCode, const char* skin) {
    std::string full = std::string(carCode) + "_" + skin;
    if (!Config.localSkinsDds && platform::FileExists("data\\skins\\" + full + ".jpg")) return true;
    if (platform::FileExists("data\\skins_dds\\" + full + ".dds")) return true;
    const int setting = IsHelmet(carCode) ? Config.helmetSkins : Config.autoGetSkins;
    return platform::FileExists(DownloadCopyPath(carCode, skin, setting == 2));
}

// Empty because the locks are static std::mutex objects, which are ready without a call.
void InitDownloadLocks() {}

void ResetDownloads() {
    // Stopping comes first, because an ending worker still writes its status line and marks, which
    // are cleared below.
    StopDownloads(3000);
    {
        std::lock_guard<std::mutex> lock(queueLock);
        queueCount = 0;
    }
    {
        std::lock_guard<std::mutex> lock(statusLock);
        statusLine[0] = 0;
        notFoundCode[0] = notFoundSkin[0] = 0;
        ownSkinMissing = 0;
    }
    held.clear();
    connectionFailed = false;
    ResetDownloadSession();
}

// Returns at once; the worker ends in its own time and DownloadBusy tells when. The flag is reset
// by the next start.
void CancelDownload() {
    if (T.busy) T.cancel = true;
}

uint64_t DownloadProgress() {
    return progressBytes;
}

void StopDownloads(uint32_t waitMs) {
    if (!T.busy) return;
    // The flag also frees a worker waiting for its skin to be taken, so the main thread can wait
    // here although it isn't polling.
    T.cancel = true;
    // The unsigned difference stays right when the timer wraps: from 4294967290 to 4 is 10 ms.
    // After waitMs the function returns even if the worker is still busy.
    const uint32_t start = platform::TimeMs();
    while (T.busy && platform::TimeMs() - start < waitMs) platform::SleepMs(10);
}

void ResetDownloadSession() {
    DownloadHostKind = 0;
    DownloadFlags = 0;
}

// Returns 1 when the skin is queued or already at hand, 0 when the request is refused.
int QueueSkinDownload(const char* carCode, const char* skin, bool onlineOnly, bool highRes,
                      bool existenceCheck) {
    if (!carCode || !skin || !SkinNameValid(carCode) || !SkinNameValid(skin)) return 0;
    if (onlineOnly && !(Session.online && DownloadHostKind != 0)) return 0;
    const int setting = IsHelmet(carCode) ? Config.helmetSkins : Config.autoGetSkins;
    if (!existenceCheck && setting == 0) return 0;
    if ((DownloadFlags & 1) || StartMode.dedicated != kDedicatedNo || !DownloadLink.graphics ||
        !AnyWinsockUser())
        return 0;
    // An existence check asks about the server, so a local copy doesn't answer it.
    if (!existenceCheck && (SkinOnDisk(carCode, skin) || SkinHeld(carCode, skin))) return 1;
    std::lock_guard<std::mutex> lock(queueLock);
    // Held skins count against the limit too, so that skins finishing during a game still find
    // room in the held list.
    if (queueCount + int(held.size()) + 1 >= kSkinQueueLimit) {
        UiMessageF(ColourError, "Can't download skin - queue is full : %s_%s", carCode, skin);
        return 0;
    }
    // Entry 0 is included, so a skin now in transfer isn't queued a second time.
    for (int i = 0; i < queueCount; ++i)
        if (strcasecmp(queue[i].carCode, carCode) == 0 && strcasecmp(queue[i].skin, skin) == 0)
            return 1;
    SkinDownloadRequest& r = queue[queueCount++];
    r = SkinDownloadRequest{};
    r.highRes = highRes ? 1 : 0;
    r.existenceCheck = existenceCheck ? 1 : 0;
    BoundedCopy(r.carCode, carCode, sizeof r.carCode);
    BoundedCopy(r.skin, skin, sizeof r.skin);
    return 1;
}

void StartNextSkinDownload() {
    if (T.busy) return;
    SkinDownloadRequest first;
    {
        std::lock_guard<std::mutex> lock(queueLock);
        if (queueCount == 0) return;
        // Copied, not removed: FinishTransfer takes it out. The lock is released before the start,
        // since StartSkinDownload may lock the queue itself.
        first = queue[0];
    }
    StartSkinDownload(first, IsHelmet(first.carCode) ? 256 : 512);
}

// The main thread's half of the hand-over. T can be read here because the worker stays in its wait
// while the flag is up.
void PollSkinDownload() {
    std::lock_guard<std::mutex> lock(finishedLock);
    if (!SkinDownloadFinished) return;
    LogPrintf("download: skin %s_%s, %zu bytes", T.carCode, T.skin, T.data.size());
    if (!(GameRunning() && Config.showFps))
        UiMessageF(ColourInfo, "Downloaded Skin : %s_%s", T.carCode, T.skin);
    if (GameRunning()) {
        if (held.size() >= size_t(kSkinQueueLimit)) {
            // Ends as "Could not save file", and the worker discards the data.
            T.result = 24;
        } else {
            HeldSkin h;
            h.highRes = T.highRes;
            BoundedCopy(h.carCode, T.carCode, sizeof h.carCode);
            BoundedCopy(h.skin, T.skin, sizeof h.skin);
            // Moved, not copied; the worker only clears what is left of T.data afterwards.
            h.data = std::move(T.data);
            held.push_back(std::move(h));
        }
    } else {
        T.result =
            LoadSkinData(T.carCode, T.skin, T.highRes, T.data.data(), T.data.size()) ? 1 : 24;
    }
    // Lowered last, since this lets the worker go on to read the result and release T.data.
    SkinDownloadFinished = false;
}

bool ReportDownloadError() {
    std::lock_guard<std::mutex> lock(statusLock);
    if (!statusLine[0]) return false;
    LogPrintf("download: %s", statusLine);
    UiMessage(statusLine, ColourError);
    statusLine[0] = 0;
    return true;
}

// The mark is cleared whether or not it is reported, and "DEFAULT" is never reported. The output
// arrays are written only when the result is true.
bool TakeSkinNotFound(char (&carCode)[4], char (&skin)[16]) {
    std::lock_guard<std::mutex> lock(statusLock);
    const bool marked = notFoundSkin[0] && strcasecmp(notFoundSkin, "DEFAULT") != 0;
    if (marked) {
        std::memcpy(carCode, notFoundCode, sizeof carCode);
        std::memcpy(skin, notFoundSkin, sizeof skin);
    }
    notFoundCode[0] = notFoundSkin[0] = 0;
    return marked;
}

bool ReportOwnSkinMissing() {
    std::lock_guard<std::mutex> lock(statusLock);
    if (!ownSkinMissing) return false;
    UiMessageF(ColourError, "SKIN : Your %s skin is not on the skin server - %s_%s",
               ownSkinMissing == 2 ? "helmet" : "car", ownMissingCode, ownMissingSkin);
    ownSkinMissing = 0;
    return true;
}

void FormatDownloadStatus(char* out, size_t size, int position, int count) {
    std::snprintf(out, size, "Downloading Skin : %s_%s ^8(%d/%d)", T.carCode, T.skin, position,
                  count);
}

void InstallDownloadedSkin(const char* carCode, const char* skin) {
    for (size_t i = 0; i < held.size(); ++i) {
        HeldSkin& h = held[i];
        if (strcasecmp(h.carCode, carCode) != 0 || strcasecmp(h.skin, skin) != 0) continue;
        // The held copy is removed even when the install fails. The return must follow the erase,
        // because h and the loop's position are no longer valid.
        LoadSkinData(h.carCode, h.skin, h.highRes, h.data.data(), h.data.size());
        held.erase(held.begin() + std::ptrdiff_t(i));
        return;
    }
}

void InstallAllDownloadedSkins() {
    // The list is emptied before the first install, so an install hook that asks for held skins
    // doesn't meet a list being walked.
    std::vector<HeldSkin> all = std::move(held);
    held.clear();
    for (HeldSkin& h : all)
        LoadSkinData(h.carCode, h.skin, h.highRes, h.data.data(), h.data.size());
}

int HeldSkinCount() {
    return int(held.size());
}

// Takes an address without a scheme: "host:8080/up/a.bin" gives server "host", port 8080 and path
// "/up/a.bin". Returns null once the worker runs, else the reason. The argument checks come before
// T is changed.
const char* StartFileDownload(const char* url, const char* localName, uint32_t expectedSize,
                              uint32_t expectedCrc) {
    if (T.busy || !AnyWinsockUser()) return "Could not initialise";
    if (expectedSize >= 1 && expectedSize <= 3) return "Too small";
    const char* slash = std::strchr(url, '/');
    const size_t serverLength = slash ? size_t(slash - url) : std::strlen(url);
    // Leaves room for the ending zero: the server part, port included, has at most 39 characters
    // and the path at most 79 with its slash.
    if (serverLength == 0 || serverLength >= 40) return "Server name error";
    if (!slash || std::strlen(slash) >= 80) return "Path name error";
    T.kind = 1;
    T.cancel = false;
    std::memcpy(T.server, url, serverLength);
    T.server[serverLength] = 0;
    // "server:port" names its own port.
    T.port = 80;
    if (char* colon = std::strchr(T.server, ':')) {
        T.port = uint16_t(std::atoi(colon + 1));
        *colon = 0;
    }
    BoundedCopy(T.path, slash, sizeof T.path);
    T.localName = localName;
    T.expectedSize = expectedSize;
    T.expectedCrc = expectedCrc;
    T.carCode[0] = T.skin[0] = 0;
    // T still holds the values of the last transfer; a leftover existence check or in-game limit
    // would apply to this file.
    T.existenceCheck = false;
    T.existenceResult = 0;
    T.inGame = false;
    T.headerLimit = 1024;
    T.result = 0;
    return StartWorker() ? nullptr : "Could not create thread";
}

bool DownloadBusy() {
    return T.busy;
}

// 0 while the transfer runs, 1 for success, else a number for DownloadResultText. The value stays
// until the next transfer starts.
int DownloadResult() {
    return T.result;
}

const char* DownloadResultText(int result) {
    for (const ResultText& r : kResultTexts)
        if (r.result == result) return r.text;
    return "Unknown error";
}

int DownloadExistenceResult() {
    return T.existenceResult;
}

int SkinQueueCount() {
    std::lock_guard<std::mutex> lock(queueLock);
    return queueCount;
}

// Hands out a copy, because the worker may shift the queue as soon as the lock is released.
bool SkinQueueEntry(int index, SkinDownloadRequest* out) {
    std::lock_guard<std::mutex> lock(queueLock);
    if (index < 0 || index >= queueCount) return false;
    *out = queue[index];
    return true;
}

// Entry 0 always stays, as it may be in transfer and FinishTransfer removes by position. With car
// A, helmet B and car C queued, helmets = true leaves A and C in order.
void RemoveWaitingSkinRequests(bool helmets) {
    std::lock_guard<std::mutex> lock(queueLock);
    int kept = queueCount > 0 ? 1 : 0;
    for (int i = 1; i < queueCount; ++i)
        if (IsHelmet(queue[i].carCode) != helmets) queue[kept++] = queue[i];
    queueCount = kept;
}

bool DownloadConnectionFailed() {
    return connectionFailed;
}

void ClearDownloadConnectionFailed() {
    connectionFailed = false;
}

// Makes letters upper case, accented ones by their Windows-1252 places, then escapes the bytes a
// URL can't carry plainly. "a b" becomes "A%20B", and byte 233 becomes 201, written "%C9".
std::string EscapeUrlText(const char* text) {
    std::string out;
    // Read as unsigned, since bytes from 128 up would be negative in a signed char and miss the
    // ranges below.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        unsigned c = *p;
        if ((c >= 'a' && c <= 'z') || (c >= 224 && c <= 246) || (c >= 248 && c <= 254))
            c -= 32;
        else if (c == 154 || c == 156 || c == 158)
            c -= 16;
        else if (c == 255)
            c = 159;
        if (c >= 128 || c == ' ' || c == '#' || c == '%' || c == '&') {
            char hex[12];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out;
}

// "HEL", "a b" and 256 give "/HEL/256/HEL_A%20B.JPG". Only the skin name is escaped; the car code
// goes in as it is.
std::string SkinRequestTarget(const char* carCode, const char* skin, int sizeClass) {
    char head[32];
    std::snprintf(head, sizeof head, "/%s/%d/%s_", carCode, sizeClass, carCode);
    return head + EscapeUrlText(skin) + ".JPG";
}
