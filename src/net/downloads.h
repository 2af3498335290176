#pragma once
// Downloads over HTTP: car and helmet skins that other drivers use and that
// are missing here, fetched one at a time by a worker thread from the skin
// server (the "Skin Server" and "Skin Port" settings) and handed to the main
// thread, and single files with a size and CRC-32 check. An interrupted
// transfer resumes with a range request where it stopped. A skin or file is
// only ever written whole, after its checks.
//
// Skin request: GET (HEAD for an existence check)
//   /<code>/<size class>/<code>_<escaped skin>.JPG, size class 256 for
//   helmets (code "HEL"), else 512.
//
// Threads: the queue, the status line and the finished-skin hand-over each
// have their own lock; everything else here is the main thread's.

#include <cstddef>
#include <cstdint>
#include <string>

constexpr int kSkinQueueLimit = 64; ///< queued + held + in transfer stay below it
constexpr size_t kSkinSizeLimit = 1048576;
constexpr size_t kFileSizeLimit = 268435456;

struct SkinDownloadRequest {
    uint8_t highRes = 0;
    uint8_t existenceCheck = 0; ///< a HEAD request only
    uint8_t spare[2] = {};
    char carCode[4] = {}; ///< "HEL" for helmet skins
    char skin[16] = {};
};

// What the downloader needs of the rest of the program. Program lifetime:
// filled at start-up; tests fill their own.
struct DownloadLinks {
    // Turns a downloaded JPEG into the skin's texture and its copy in the
    // download folder, and marks the cars that use it to reload. False when
    // the data is no usable skin (its copy is then removed).
    bool (*installSkin)(const char* carCode, const char* skin, bool highRes, const uint8_t* jpeg,
                        size_t size) = nullptr;
    bool graphics = false; ///< false: no skins are fetched
};
extern DownloadLinks DownloadLink;

// Ready-made locks: nothing to create.
void InitDownloadLocks();
// Program lifetime: clears the queue, the held skins, the texts and the
// flags; waits (bounded) for a running transfer to stop first.
void ResetDownloads();
// Asks a running transfer to stop ("Download cancelled") and waits for it, at
// most waitMs; at shut-down.
void StopDownloads(uint32_t waitMs);
// Asks a running transfer to stop ("Download cancelled") without waiting.
void CancelDownload();

// 1 when the skin is (or will be) there or checked, 0 when it will not be
// fetched (see the rules in downloads.cpp). Names that could not name a file
// are refused.
int QueueSkinDownload(const char* carCode, const char* skin, bool onlineOnly, bool highRes,
                      bool existenceCheck);
void StartNextSkinDownload();
// Whether the skin is here: painted, or its copy in the download folder that
// the kind's setting chooses.
bool SkinOnDisk(const char* carCode, const char* skin);
// The main thread's part of each frame: a finished skin is taken and
// installed (or held while a game runs).
void PollSkinDownload();
// Shows and clears the pending status line; true when there was one.
bool ReportDownloadError();
// The last skin the server answered "Not found" for (never "DEFAULT"), taken
// and cleared: the session tells the peers whose drivers use it.
bool TakeSkinNotFound(char (&carCode)[4], char (&skin)[16]);
// The existence check of one of this peer's own skins found it missing on
// the skin server: shows so once and clears it; true when it did.
bool ReportOwnSkinMissing();
// "Downloading Skin : %s_%s ^8(%d/%d)" of the transfer in progress.
void FormatDownloadStatus(char* out, size_t size, int position, int count);
// Held skins (downloaded while a game ran) become textures; at a game's end.
void InstallDownloadedSkin(const char* carCode, const char* skin);
void InstallAllDownloadedSkins();
int HeldSkinCount();

// Null when started, else why not: "Could not initialise", "Too small",
// "Server name error", "Path name error", "Could not create thread". url is
// "server/path" without the scheme; 0 for size and crc: no check.
const char* StartFileDownload(const char* url, const char* localName, uint32_t expectedSize,
                              uint32_t expectedCrc);

// The transfer: busy while the worker runs; the result 0 running, 1 done,
// 2 and up the errors of DownloadResultText.
bool DownloadBusy();
int DownloadResult();
// Bytes of the file received so far (any thread may ask).
uint64_t DownloadProgress();
const char* DownloadResultText(int result);
// Set by a 404 answer to an existence check: 2 helmet, 1 car; 0 otherwise.
int DownloadExistenceResult();

// The queue as the screens show it (a copy taken under the queue lock).
int SkinQueueCount();
bool SkinQueueEntry(int index, SkinDownloadRequest* out);
// Removes the waiting car-skin (helmets: helmet-skin) requests behind the
// first entry, which is in transfer.
void RemoveWaitingSkinRequests(bool helmets);

// Set when resolving, connecting or sending failed; the replay skin screen
// clears it and stops when it is set.
bool DownloadConnectionFailed();
void ClearDownloadConnectionFailed();

// The host kind of the joined session (0 local, 1 internet, 2 hidden) and
// the download flags of the session (bit 0: no skin downloads). Session
// lifetime: cleared by ResetDownloadSession.
extern int DownloadHostKind;
extern uint16_t DownloadFlags;
void ResetDownloadSession();

// Windows-1252 text for a URL: upper case; 128 and above, space, '#', '%'
// and '&' as %XX.
std::string EscapeUrlText(const char* text);
// The request target of a skin.
std::string SkinRequestTarget(const char* carCode, const char* skin, int sizeClass);
