#pragma once
// Small data files in "data\misc": keyboard steering settings saved under a
// name (".kbs"), the cache of online user names ("usr.bin"), the computer
// drivers' names ("drv.nam") and the function-key messages ("fkeys.msg").
// Layouts are in small_files.cpp and user_names.cpp. A missing or unreadable
// file gives the defaults (or leaves the keyboard settings alone); nothing is
// shown. Every file is written whole through a temporary file.

#include <cstddef>
#include <cstdint>
#include <vector>

// Keyboard steering settings: the eight "cfg.txt" keyboard settings. Return 1,
// or 0 when the file cannot be written or read (or the name cannot be a file
// name).
int SaveKbsFile(const char* name);
int LoadKbsFile(const char* name);
// values: "Thr Brk Rate", "KB Steer Rate", "KB Return Rate", "KB Fast Mul",
// "KB Slow Mul", "KB Limit Mul", "Speed Steer Reduction KB", "Half Reduce
// Speed m/s KB"; read values are clamped to the settings' ranges.
constexpr int KbsValueCount = 8;
bool ReadKbsValues(const uint8_t* data, size_t size, float* values);
void WriteKbsValues(const float* values, std::vector<uint8_t>& out);

// Online user names by user id.
struct UserNameRecord {
    int32_t userId = 0;
    uint8_t reserved[4] = {};
    char name[24] = {}; ///< zero-terminated
};
// The cache (session of the online services: loaded by the host list and the
// meeting room), sorted by user id ascending.
struct UserNameCache {
    std::vector<UserNameRecord> records;
    size_t capacity = 64; ///< records before the next save and reload
    bool added = false;   ///< something was added since the load
};
// Program lifetime: read on first use, saved as it grows.
extern UserNameCache UserNames;
void LoadUserNames();
// Writes the cache when it is not empty and something was added.
void SaveUserNames();
const UserNameRecord* FindUserName(int32_t userId);
// Inserts after any record of the same id; a name is cut to 23 characters.
void AddUserName(int32_t userId, const char* name);
bool ReadUserNames(const uint8_t* data, size_t size, UserNameCache& cache);
void WriteUserNames(const UserNameCache& cache, std::vector<uint8_t>& out);

// The computer drivers' names (program: loaded at start-up, edited on the
// options screens).
struct AINameEntry {
    char name[24] = {}; ///< zero-terminated
    char plate[8] = {};
    uint8_t flag = 0;         ///< 0 or 1
    uint8_t reserved[3] = {}; ///< kept as read
};
constexpr int AINameCount = 20;
// Program lifetime: read at start-up.
extern AINameEntry AINames[AINameCount];
void DefaultAINames();
void LoadAINames();
void SaveAINames();
// The row whose name equals the name without regard to case; 0 when none does.
int FindAIName(const char* name);
bool ReadAINames(const uint8_t* data, size_t size, AINameEntry* rows);
void WriteAINames(const AINameEntry* rows, std::vector<uint8_t>& out);

// The 32 texts sent with function keys (program), 63 characters each at most:
// 0..7 function keys 1..8 alone, 8..19 Ctrl with 1..12, 20..31 Alt with 1..12.
// A text starting with "/" is a typed command.
constexpr int FKeyMessageCount = 32;
// Program lifetime: read at start-up.
extern char FKeyMessages[FKeyMessageCount][64];
// The built-in messages 0..23; 24..31 are left as they are.
void DefaultFKeyMessages(char (*messages)[64]);
void LoadFKeyMessages();
void SaveFKeyMessages();
bool ReadFKeyMessages(const uint8_t* data, size_t size, char (*messages)[64]);
void WriteFKeyMessages(const char (*messages)[64], std::vector<uint8_t>& out);
