// Keyboard steering, computer-driver names and function-key messages. Every
// file starts with the tagged stream header (6-byte magic, version high byte
// first); numbers are little-endian.
//
// "data\misc\<name>.kbs", magic "TVNKBS", version 0 only:
//   8   32  8 x f32 keyboard steering settings (see small_files.h), clamped on
//           reading
//
// "data\misc\drv.nam", magic "KQAINM", version 247 (246 and 247 read):
//   8   1   u8 row count n (20 when written)
//   9   3   0
//   12  36n rows: 24-byte name, 8-byte plate, u8 flag, 3 bytes kept as read
//   Fewer than 20 rows: the later rows keep their built-in names; rows after
//   the 20th are dropped.
//
// "data\misc\fkeys.msg", magic "KQAINM", version 250 (248 to 250 read):
//   8   64m m zero-padded 64-byte texts: 32 in version 250, 20 in 249, 16 in
//           248; the messages after the stored ones keep their defaults.
#include "core/base/small_files.h"

#include "core/base/config.h"
#include "core/base/file_helpers.h"
#include "core/base/tagged_stream.h"
#include "core/base/text.h"
#include "platform/files.h"

#include <cctype>
#include <cstdio>
#include <cstring>

AINameEntry AINames[AINameCount];
char FKeyMessages[FKeyMessageCount][64];

namespace {

constexpr size_t MaxFileSize = 64 * 1024;

constexpr const char* KbsMagic = "TVNKBS";
// Both drv.nam and fkeys.msg carry this magic, so only the version tells them apart: 246 and 247
// are names, 248 to 250 are messages. The accepted ranges must not overlap.
constexpr const char* NamesMagic = "KQAINM";
constexpr int AINamesVersion = 247;
constexpr int AINamesOldest = 246;
constexpr int FKeysVersion = 250;
constexpr int FKeysOldest = 248;
constexpr const char* AINamesPath = "data\\misc\\drv.nam";
constexpr const char* FKeysPath = "data\\misc\\fkeys.msg";

struct Range {
    float low, high;
};
// Entry i here, entry i of KbsSettings and the i-th float in the file belong together; reordering
// one table alone would store a setting under another's limits.
constexpr Range KbsRanges[KbsValueCount] = {{2, 10}, {0, 1},       {0, 1}, {1, 3},
                                            {0, 1},  {0.4f, 1.2f}, {0, 1}, {10, 200}};

float* const KbsSettings[KbsValueCount] = {&Config.thrBrkRate,
                                           &Config.kbSteerRate,
                                           &Config.kbReturnRate,
                                           &Config.kbFastMul,
                                           &Config.kbSlowMul,
                                           &Config.kbLimitMul,
                                           &Config.speedSteerReductionKb,
                                           &Config.halfReduceSpeedKb};

bool ReadFile(const char* path, std::vector<uint8_t>& data) {
    return ReadSmallFile(path, data, MaxFileSize) != 0;
}

bool WriteFile(const char* path, const std::vector<uint8_t>& data) {
    return platform::WriteWholeFile(path, data.data(), data.size());
}

// The loop ends at the first terminator of either text, and the last comparison holds only if both
// ended there, so "AI 1" does not match "AI 10". The uint8_t casts keep tolower's argument in its
// valid range for characters above 127.
bool EqualNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (tolower(uint8_t(*a)) != tolower(uint8_t(*b))) return false;
    return *a == *b;
}

void DefaultAINameRows(AINameEntry* rows) {
    for (int i = 0; i < AINameCount; ++i) {
        rows[i] = AINameEntry{};
        snprintf(rows[i].name, sizeof rows[i].name, "AI %d", i + 1);
        // Nine bytes leave room for snprintf's terminator although only eight are stored. For the
        // last row the plate becomes "AI 20" followed by three zeros.
        char plate[9] = {}; // the bytes after the text are stored too
        snprintf(plate, sizeof plate, "AI %d", i + 1);
        std::memcpy(rows[i].plate, plate, sizeof rows[i].plate);
    }
}

} // namespace

bool ReadKbsValues(const uint8_t* data, size_t size, float* values) {
    TaggedStream s;
    int version = 0;
    if (!OpenTaggedBlock(s, data, size, KbsMagic, version, 0)) return false;
    // Checked before the first store, so a false result leaves values untouched. Eight floats need
    // 32 bytes; surplus bytes are ignored.
    if (TaggedRemaining(s) < KbsValueCount * 4) return false;
    for (int i = 0; i < KbsValueCount; ++i)
        values[i] = ReadFloatClamped(s, KbsRanges[i].low, KbsRanges[i].high);
    return true;
}

void WriteKbsValues(const float* values, std::vector<uint8_t>& out) {
    TaggedStream s;
    CreateTaggedMemory(s, out, KbsMagic, 0);
    for (int i = 0; i < KbsValueCount; ++i) WriteFloat(s, values[i]);
    CloseTagged(s);
}

int SaveKbsFile(const char* name) {
    char path[300];
    if (!DataFilePath(path, sizeof path, "data\\misc", name, "kbs")) return 0;
    float values[KbsValueCount];
    for (int i = 0; i < KbsValueCount; ++i) values[i] = *KbsSettings[i];
    std::vector<uint8_t> data;
    WriteKbsValues(values, data);
    return WriteFile(path, data) ? 1 : 0;
}

// Values go to a local array first and reach Config only after the whole file was accepted, so a
// failed load changes no setting.
int LoadKbsFile(const char* name) {
    char path[300];
    std::vector<uint8_t> data;
    float values[KbsValueCount];
    if (!DataFilePath(path, sizeof path, "data\\misc", name, "kbs") || !ReadFile(path, data) ||
        !ReadKbsValues(data.data(), data.size(), values))
        return 0;
    for (int i = 0; i < KbsValueCount; ++i) *KbsSettings[i] = values[i];
    return 1;
}

void DefaultAINames() {
    DefaultAINameRows(AINames);
}

bool ReadAINames(const uint8_t* data, size_t size, AINameEntry* rows) {
    TaggedStream s;
    int version = 0;
    if (!OpenTaggedBlock(s, data, size, NamesMagic, version, AINamesVersion) ||
        version < AINamesOldest)
        return false;
    int count = ReadByte(s);
    uint8_t skip[3];
    ReadBytes(s, skip, sizeof skip);
    // A missing count byte reads as -1 and is caught by the overrun flag. A row takes 24 + 8 + 1 +
    // 3 = 36 bytes: 75 remaining bytes allow two rows, so a count of 3 is refused. No rejection
    // comes after this point, and rows is still untouched here.
    if (s.overrun || size_t(count) > TaggedRemaining(s) / 36) return false;
    AINameEntry r[AINameCount];
    std::memcpy(r, rows, sizeof r);
    // With a count of 5, rows 0 to 4 come from the file and rows 5 to 19 become "AI 6" to "AI 20".
    // With 20 or more every row is overwritten, so no defaults are needed.
    if (count < AINameCount) DefaultAINameRows(r);
    for (int i = 0; i < count && i < AINameCount; ++i) {
        ReadFixedString(s, r[i].name, sizeof r[i].name);
        ReadBytes(s, r[i].plate, sizeof r[i].plate);
        r[i].flag = ReadByte(s) ? 1 : 0;
        ReadBytes(s, r[i].reserved, sizeof r[i].reserved);
    }
    std::memcpy(rows, r, sizeof r);
    return true;
}

// Field order and sizes must mirror ReadAINames. All 20 rows are written, giving 12 + 20 x 36 =
// 732 bytes.
void WriteAINames(const AINameEntry* rows, std::vector<uint8_t>& out) {
    TaggedStream s;
    CreateTaggedMemory(s, out, NamesMagic, AINamesVersion);
    WriteByte(s, AINameCount);
    for (int i = 0; i < 3; ++i) WriteByte(s, 0);
    for (int i = 0; i < AINameCount; ++i) {
        WriteFixedString(s, rows[i].name, sizeof rows[i].name);
        WriteBytes(s, rows[i].plate, sizeof rows[i].plate);
        WriteByte(s, rows[i].flag);
        WriteBytes(s, rows[i].reserved, sizeof rows[i].reserved);
    }
    CloseTagged(s);
}

void LoadAINames() {
    std::vector<uint8_t> data;
    if (!ReadFile(AINamesPath, data) || !ReadAINames(data.data(), data.size(), AINames))
        DefaultAINames();
}

void SaveAINames() {
    std::vector<uint8_t> data;
    WriteAINames(AINames, data);
    WriteFile(AINamesPath, data);
}

// The first of several equal names wins. 0 means that row 0 matched or that nothing did, so the
// result is a usable index in both cases.
int FindAIName(const char* name) {
    for (int i = 0; i < AINameCount; ++i)
        if (EqualNoCase(AINames[i].name, name)) return i;
    return 0;
}

// The position fixes the key: index 14, "/w pb", is Ctrl with 7, and index 23, "/exit", is Alt
// with 4.
void DefaultFKeyMessages(char (*messages)[64]) {
    static const char* const texts[24] = {":)",
                                          ":-)",
                                          "good pass",
                                          "good race",
                                          "",
                                          "",
                                          "",
                                          "",
                                          ":)",
                                          "",
                                          "hi",
                                          "bye",
                                          "",
                                          "",
                                          "/w pb",
                                          "/w wr",
                                          "/press up",
                                          "/press down",
                                          "/press left",
                                          "/press right",
                                          "",
                                          "",
                                          "",
                                          "/exit"};
    for (int i = 0; i < 24; ++i) BoundedCopy(messages[i], texts[i], 64);
}

bool ReadFKeyMessages(const uint8_t* data, size_t size, char (*messages)[64]) {
    TaggedStream s;
    int version = 0;
    if (!OpenTaggedBlock(s, data, size, NamesMagic, version, FKeysVersion) || version < FKeysOldest)
        return false;
    // The version is 248 to 250 by now, so 16 is left for 248 alone. The body must then hold at
    // least 2048, 1280 or 1024 bytes.
    int count = version == 250 ? 32 : version == 249 ? 20 : 16;
    if (TaggedRemaining(s) < size_t(count) * 64) return false;
    char r[FKeyMessageCount][64];
    std::memcpy(r, messages, sizeof r);
    // The copy above matters because DefaultFKeyMessages fills only 0 to 23. For version 248,
    // messages 0 to 15 come from the file, 16 to 23 from the defaults and 24 to 31 from the
    // caller.
    if (count < FKeyMessageCount) DefaultFKeyMessages(r);
    for (int i = 0; i < count; ++i) {
        ReadFixedString(s, r[i], 64);
    }
    std::memcpy(messages, r, sizeof r);
    return true;
}

void WriteFKeyMessages(const char (*messages)[64], std::vector<uint8_t>& out) {
    TaggedStream s;
    CreateTaggedMemory(s, out, NamesMagic, FKeysVersion);
    for (int i = 0; i < FKeyMessageCount; ++i) WriteFixedString(s, messages[i], 64);
    CloseTagged(s);
}

// When the file is missing or refused, messages 24 to 31 keep their present content, which is
// zero-filled until something is stored there.
void LoadFKeyMessages() {
    std::vector<uint8_t> data;
    if (!ReadFile(FKeysPath, data) || !ReadFKeyMessages(data.data(), data.size(), FKeyMessages))
        DefaultFKeyMessages(FKeyMessages);
}

void SaveFKeyMessages() {
    std::vector<uint8_t> data;
    WriteFKeyMessages(FKeyMessages, data);
    WriteFile(FKeysPath, data);
}
