// Multiplayer replays: the recorder with its two stashes, the head and the
// record walk of playback.
//
// File: tagged stream "TVNMPR", version 5; values little-endian after the
// stream head. Offsets from the start of the file:
//     0  8     magic and version
//     8  u8    format (14; others refused)
//     9  u8    start kind (0: recording began with a race start)
//    10  u8    the host's maximum number of guests
//    11  u8    the host's maximum number of cars
//    12  u32   the host's allowed-cars mask
//    16  u32   the host's flags
//    20  u8    race length code
//    21  u8    race setting byte 2 (wind)
//    22  u8    race setting byte 3 (flying start)
//    23  u8    player count at the start
//    24  8     the program's version text
//    32  4     track code
//    36  u32   time of recording, seconds since 1970-01-01 UTC
//    40  32    track name
//    72  u8    configuration       (72..79 written again at the close)
//    73  u8    reversed flag
//    74  u8    light scheme
//    75  u8    result rows (0 while recording)
//    76  u32   length in net frames (0 while recording)
//    80  2560  32 result rows of 80 bytes: 24 name, 8 plate (both without
//              colour codes), 4 car code, 24 user name, u16 laps, u16
//              control flags, u8 flags, u8 pit stops, u16 penalty seconds,
//              i32 total and i32 best lap in ms, u8 0, u8 position, u8 added
//              mass, u8 intake restriction
//  2640  1280  missing-skin list: all 64 entries of 20 bytes (written at the close)
//  3920  ...   state records: u8 length (4..255) and a game packet, the last
//              of type 19 (game state)
//   ...  u32   the race step at the start of recording
//   ...  records {u16 frame, u8 kind, u8 argument, data}: 252 and 253 a u16
//        length and the packet, 254 a 68-byte position packet, 255 the end
//        (its frame the last one)
#include "net/mpr_replay.h"

#include "core/base/log.h"
#include "core/base/message_colours.h"
#include "core/base/packet.h"
#include "core/base/start_mode.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "platform/files.h"
#include "race/missing_skins.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* MprMagic = "TVNMPR";
constexpr size_t ResultsAt = 80;
constexpr size_t ResultRowSize = 80;
constexpr size_t MissingSkinsAt = MprMissingSkinsAt;
constexpr size_t StateAt = 3920;
// Ties the skin table to the start of the state records: 2640 + 64 * 20 = 3920. A table of another
// size would move the records, so it must not compile unnoticed.
static_assert(MissingSkinsAt + MissingSkinEntries * MissingSkinEntrySize == StateAt);
constexpr size_t MprFileLimit = 512u << 20;
constexpr int GameStateType = 19;
// StashPacket drops longer packets and PlayMprFrame calls longer records corrupt, so recording and
// playback have to share this limit.
constexpr int MaxRecordData = 256;
constexpr int MaxNameLength = 63;

// A game or immediate packet waiting for its frame to be written. The payload is copied in, so the
// caller's buffer may be reused at once.
struct StashedPacket {
    uint32_t frame;
    uint8_t kind, argument;
    uint16_t length;
    uint8_t data[MaxRecordData];
};

// The frame here already includes the delay that StashPositionPacket adds, so it may lie ahead of
// the frame the position arrived in.
struct StashedPosition {
    uint32_t frame;
    uint8_t player;
    uint8_t packet[MprPositionSize];
};

// Session lifetime: StartMprRecording begins it, StopMprRecording and
// CancelMprRecording clear it whole.
struct Recorder {
    bool on = false;
    bool active = false; ///< a game packet was stashed: immediate ones are kept too
    bool lost = false;   ///< position packets were lost for want of room
    // The file image from offset 0. It stays whole in memory because StopMprRecording goes back to
    // fill in the head, the results and the skins.
    std::vector<uint8_t> data;
    uint32_t startStep = 0;
    // The last frame whose records are in data. MprFlushFrame writes the one after it, and
    // positions for this frame or earlier ones are refused.
    uint32_t lastWritten = 0;
    std::vector<StashedPacket> packets;
    std::vector<StashedPosition> positions;
};
Recorder recorder;

// Writes exactly n bytes: a short text is padded with zeros, and one of n or more characters fills
// the field without a terminator.
void PutText(std::vector<uint8_t>& d, const char* text, size_t n) {
    size_t length = strnlen(text, n);
    d.insert(d.end(), text, text + length);
    d.insert(d.end(), n - length, 0);
}

// Offsets 8..79.
void WriteHead(std::vector<uint8_t>& d, const MprHead& h) {
    // The order of these writes is the file layout, 72 bytes in all, and ParseMprHead reads the
    // fields back in the same order. Row count and length go in as 0 until StopMprRecording knows
    // them.
    d.push_back(uint8_t(MprFormat));
    d.push_back(h.startKind);
    d.push_back(h.maxGuests);
    d.push_back(h.maxCars);
    AppendU32(d, h.allowedCars);
    AppendU32(d, h.hostFlags);
    d.push_back(h.lengthCode);
    d.push_back(h.setting2);
    d.push_back(h.setting3);
    d.push_back(h.playerCount);
    PutText(d, h.versionText, 8);
    PutText(d, h.trackCode, 4);
    AppendU32(d, h.recordedAt);
    PutText(d, h.trackName, 32);
    d.push_back(h.configuration);
    d.push_back(h.reversed);
    d.push_back(h.lightScheme);
    d.push_back(0);
    AppendU32(d, 0);
}

// Fills one row in place: 60 bytes of text, 16 of numbers and 4 single bytes make ResultRowSize. A
// change here has to be matched field by field in ReadResultRow.
void WriteResultRow(uint8_t* at, const MprResultRow& r) {
    PacketWriter out(at, ResultRowSize);
    out.Text(r.name, 24);
    out.Text(r.plate, 8);
    out.Text(r.car, 4);
    out.Text(r.user, 24);
    out.U16(r.laps);
    out.U16(r.controlFlags);
    out.U8(r.flags);
    out.U8(r.pitStops);
    out.U16(r.penaltySeconds);
    out.S32(r.totalMs);
    out.S32(r.bestLapMs);
    out.U8(0);
    out.U8(r.position);
    out.U8(r.addedMass);
    out.U8(r.intakeRestriction);
}

void ReadResultRow(PacketReader& in, MprResultRow& r) {
    in.Bytes(r.name, 24);
    in.Bytes(r.plate, 8);
    in.Bytes(r.car, 4);
    in.Bytes(r.user, 24);
    r.laps = in.U16();
    r.controlFlags = in.U16();
    r.flags = in.U8();
    r.pitStops = in.U8();
    r.penaltySeconds = in.U16();
    r.totalMs = in.S32();
    r.bestLapMs = in.S32();
    // The spare byte is read and dropped to keep the fields and rows after it in step.
    in.U8();
    r.position = in.U8();
    r.addedMass = in.U8();
    r.intakeRestriction = in.U8();
}

// Only the low 16 bits of the frame are kept, so frame 70000 is stamped 4464. PlayMprFrame cuts
// its own frame the same way before it compares.
void WriteRecordHead(uint32_t frame, uint8_t kind, uint8_t argument) {
    AppendU16(recorder.data, frame & 0xFFFF);
    recorder.data.push_back(kind);
    recorder.data.push_back(argument);
}

int PositionsInUse() {
    return int(recorder.positions.size());
}

// Lengths outside 1 to 256 are dropped without a message. A full stash makes room by flushing
// frames early, which also moves lastWritten on, so positions for those frames then come too late.
void StashPacket(uint32_t frame, uint8_t kind, int argument, const uint8_t* data, int length) {
    if (length < 1 || length > MaxRecordData) return;
    while (int(recorder.packets.size()) >= MprPacketStashSize) {
        UiInfoLine("Warning : GamePStash is full", ColourInfo);
        MprFlushFrame();
    }
    StashedPacket p{};
    p.frame = frame;
    p.kind = kind;
    p.argument = uint8_t(argument);
    p.length = uint16_t(length);
    std::memcpy(p.data, data, size_t(length));
    recorder.packets.push_back(p);
}

} // namespace

// Puts the name in place of the first "%s" by copying the parts around it, so the template itself
// never serves as a format string. A template without the mark, or a path that does not fit whole,
// gives false. With the default template "demo" becomes data\mpr\demo.mpr.
bool MprPath(char* out, size_t size, const char* name) {
    const char* t = PathTemplates.mprFile[0] ? PathTemplates.mprFile : "data\\mpr\\%s.mpr";
    const char* mark = std::strstr(t, "%s");
    if (!mark) return false;
    int n = std::snprintf(out, size, "%.*s%s%s", int(mark - t), t, name, mark + 2);
    return n > 0 && size_t(n) < size;
}

// Returns 0 with a null error, 6 for a damaged head and 7 for a version other than the current
// one. The corrupt-file text is set first, so the returns of 6 need none of their own. After a
// failure h may be partly filled.
int ParseMprHead(const uint8_t* data, size_t size, MprHead& h, const char** error) {
    h = MprHead{};
    *error = UiTexts[TX_3a_corruptf];
    if (size < 8 || std::memcmp(data, MprMagic, 6) != 0) return 6;
    const int version = data[6] << 8 | data[7];
    PacketReader in(data + 8, size - 8);
    h.format = in.U8();
    // Newer is tested before older, so a file with either number above the current one is reported
    // as later even when the other is below.
    if (version > MprVersion || h.format > MprFormat) {
        *error = UiTexts[TX_3a_vidlater];
        return 7;
    }
    if (version < MprVersion || h.format < MprFormat) {
        *error = UiTexts[TX_3a_obsolvid];
        return 7;
    }
    h.startKind = in.U8();
    h.maxGuests = in.U8();
    h.maxCars = in.U8();
    h.allowedCars = in.U32();
    h.hostFlags = in.U32();
    h.lengthCode = in.U8();
    h.setting2 = in.U8();
    h.setting3 = in.U8();
    h.playerCount = in.U8();
    in.Bytes(h.versionText, 8);
    in.Bytes(h.trackCode, 4);
    h.recordedAt = in.U32();
    char trackName[32];
    in.Bytes(trackName, sizeof trackName);
    // Takes 31 of the 32 bytes, so the zero left by the reset above ends a name that fills its
    // field.
    std::memcpy(h.trackName, trackName, sizeof trackName - 1);
    h.configuration = in.U8();
    h.reversed = in.U8();
    h.lightScheme = in.U8();
    // The count is limited, yet the loop below reads every row, since the table has a fixed size
    // in the file.
    h.resultCount = std::min<int>(in.U8(), MprResultRows);
    h.length = in.U32();
    for (MprResultRow& row : h.results) ReadResultRow(in, row);
    // The fields read here end at 2640, but the skin list up to 3920 has to be present too,
    // because MprSkinNamesOf reads it without another size test.
    if (in.Overflowed() || size < StateAt) return 6;
    h.stateAt = StateAt;
    *error = nullptr;
    return 0;
}

int ReadMprInfo(const char* name, MprHead& head, const char** error) {
    head = MprHead{};
    char path[128];
    FILE* f = MprPath(path, sizeof path, name) ? platform::OpenFile(path, "rb") : nullptr;
    if (!f) {
        *error = UiTexts[TX_3a_cnocolon];
        return 6;
    }
    std::vector<uint8_t> image(StateAt);
    // The first 3920 bytes hold the head, the results and the skins. Shrinking the buffer to what
    // was read lets ParseMprHead refuse a short file.
    image.resize(std::fread(image.data(), 1, image.size(), f));
    std::fclose(f);
    return ParseMprHead(image.data(), image.size(), head, error);
}

// Gives the number of names copied, or -1 when the head is not accepted, so a replay with no
// missing skins (0) can be told from a bad file.
int MprSkinNamesOf(const uint8_t* image, size_t size, char (*names)[MprSkinNameSize], int max) {
    static_assert(MprSkinNameSize == MissingSkinEntrySize);
    MprHead head;
    const char* error = nullptr;
    if (ParseMprHead(image, size, head, &error) != 0) return -1;
    // Each entry's name ends within its first 19 bytes (the last is a flag);
    // the first empty or unterminated one ends the list.
    int count = 0;
    for (int i = 0; i < MissingSkinEntries && count < max; ++i) {
        // In bounds because ParseMprHead accepted at least 3920 bytes, and the last entry ends
        // there: 2640 + 20 * 63 + 20 = 3920.
        const uint8_t* entry = image + MissingSkinsAt + MissingSkinEntrySize * size_t(i);
        const size_t length = strnlen(reinterpret_cast<const char*>(entry), MprSkinNameSize - 1);
        if (length == 0 || length == MprSkinNameSize - 1) break;
        std::memcpy(names[count], entry, length);
        names[count][length] = 0;
        ++count;
    }
    return count;
}

int ReadMprSkinNames(const char* name, char (*names)[MprSkinNameSize], int max) {
    char path[128];
    FILE* f = MprPath(path, sizeof path, name) ? platform::OpenFile(path, "rb") : nullptr;
    if (!f) return -1;
    std::vector<uint8_t> image(StateAt);
    image.resize(std::fread(image.data(), 1, image.size(), f));
    std::fclose(f);
    return MprSkinNamesOf(image.data(), image.size(), names, max);
}

// ---------------------------------------------------------------- recording

void StartMprRecording(const MprHead& head, const std::vector<uint8_t>& stateRecords,
                       uint32_t startStep) {
    // A recording still running is dropped here without being saved.
    CancelMprRecording();
    std::vector<uint8_t>& d = recorder.data;
    d.reserve(1u << 20);
    d.insert(d.end(), MprMagic, MprMagic + 6);
    d.push_back(uint8_t(MprVersion >> 8));
    d.push_back(uint8_t(MprVersion));
    WriteHead(d, head);
    d.resize(StateAt, 0); // results and missing skins: written at the close
    // The records must come with their length bytes and end with the game state packet, because
    // OpenMprImage takes the 4 bytes after that packet as the start step.
    d.insert(d.end(), stateRecords.begin(), stateRecords.end());
    AppendU32(d, startStep);
    recorder.startStep = startStep;
    // Makes startStep + 1 the first frame to be flushed.
    recorder.lastWritten = startStep;
    recorder.on = true;
    LogPrintf("MP Replay : recording from step %u", startStep);
}

bool MprRecording() {
    return recorder.on;
}

uint32_t MprLastWrittenFrame() {
    return recorder.lastWritten;
}

void StashGuestPacket(uint32_t frame, int connection, const uint8_t* data, int length) {
    if (!recorder.on) return;
    StashPacket(frame, MprGamePacket, connection, data, length);
    recorder.active = true;
}

void StashHostPacket(uint32_t frame, int argument, const uint8_t* data, int length) {
    // Immediate packets need at least 4 bytes, since PlayMprFrame treats a shorter one as a
    // corrupt file.
    if (!recorder.on || !recorder.active || length < 4) return;
    StashPacket(frame, MprImmediatePacket, argument, data, length);
}

void StashPositionPacket(uint32_t frame, uint32_t delay, int player, const uint8_t* packet) {
    if (!recorder.on) return;
    // The signed difference keeps the order right when the counter wraps: frame 3 after 0xFFFFFFFE
    // gives 5 and is accepted. The test uses the frame before the delay is added.
    if (int32_t(frame - recorder.lastWritten) <= 0) {
        UiInfoLine("Pos packet too late for MPR", ColourInfo);
        return;
    }
    // Unlike StashPacket, a full stash here loses the new position instead of flushing frames.
    if (PositionsInUse() >= MprPositionStashSize) {
        if (!recorder.lost) UiMessage("MP Replay : Out of stash space", ColourError);
        recorder.lost = true;
        return;
    }
    StashedPosition p{};
    p.frame = frame + delay;
    p.player = uint8_t(player);
    std::memcpy(p.packet, packet, MprPositionSize);
    recorder.positions.push_back(p);
    // The count includes the position just added. The loss is cleared once fewer than 64 wait, and
    // until then no second out-of-space message is shown.
    if (recorder.lost && PositionsInUse() < 64) {
        UiMessage("MP Replay : Stash space recovered", ColourInfo);
        recorder.lost = false;
    }
}

// Writes the records of frame lastWritten + 1, packets before positions, and takes them out of the
// stashes. A frame without records writes nothing but still counts; playback notices the gap from
// the stamp of the next record.
void MprFlushFrame() {
    if (!recorder.on) return;
    const uint32_t frame = recorder.lastWritten + 1;
    std::vector<uint8_t>& d = recorder.data;
    // Moves the packets of this frame to the end and keeps the order within both groups, so they
    // are written in order of arrival and can be erased as one range.
    auto packets = std::stable_partition(recorder.packets.begin(), recorder.packets.end(),
                                         [&](const StashedPacket& p) { return p.frame != frame; });
    for (auto p = packets; p != recorder.packets.end(); ++p) {
        WriteRecordHead(frame, p->kind, p->argument);
        AppendU16(d, p->length);
        d.insert(d.end(), p->data, p->data + p->length);
    }
    recorder.packets.erase(packets, recorder.packets.end());
    auto positions =
        std::stable_partition(recorder.positions.begin(), recorder.positions.end(),
                              [&](const StashedPosition& p) { return p.frame != frame; });
    for (auto p = positions; p != recorder.positions.end(); ++p) {
        WriteRecordHead(frame, MprPositionPacket, p->player);
        d.insert(d.end(), p->packet, p->packet + MprPositionSize);
    }
    recorder.positions.erase(positions, recorder.positions.end());
    recorder.lastWritten = frame;
}

void CancelMprRecording() {
    recorder = Recorder{};
}

// Flushes what is still stashed, adds the end record, fills in the parts left as zeros at the
// start and writes the image under the temporary name. Returns false when nothing was being
// recorded or the file could not be written.
bool StopMprRecording(const MprHead& closing) {
    if (!recorder.on) return false;
    // Every frame that still has a stashed record.
    uint32_t last = recorder.lastWritten;
    // A delayed position may lie ahead of lastWritten: one stashed at frame 1000 with a delay of 5
    // carries the recording on to 1005. The signed differences allow for a wrap of the counter.
    for (const StashedPacket& p : recorder.packets)
        if (int32_t(p.frame - last) > 0) last = p.frame;
    for (const StashedPosition& p : recorder.positions)
        if (int32_t(p.frame - last) > 0) last = p.frame;
    while (recorder.lastWritten != last) MprFlushFrame();
    std::vector<uint8_t>& d = recorder.data;
    // Has to follow the last flush, as its stamp marks the final frame.
    WriteRecordHead(recorder.lastWritten, MprEndRecord, 0);
    // From startStep 500 to a last frame of 800 the length is 300, stored below as the bytes 2C 01
    // 00 00.
    const uint32_t length = recorder.lastWritten - recorder.startStep;
    d[72] = closing.configuration;
    d[73] = closing.reversed;
    d[74] = closing.lightScheme;
    d[75] = uint8_t(std::clamp(closing.resultCount, 0, MprResultRows));
    for (int i = 0; i < 4; ++i) d[76 + size_t(i)] = uint8_t(length >> (8 * i));
    // Counts by the clamped byte and not by closing.resultCount, so the rows cannot run into the
    // skin list.
    for (int i = 0; i < d[75]; ++i)
        WriteResultRow(d.data() + ResultsAt + ResultRowSize * size_t(i), closing.results[i]);
    WriteMissingSkins(d.data() + MissingSkinsAt, MissingSkinEntries);
    platform::MakeDirectory("data\\mpr");
    char path[128];
    bool ok = MprPath(path, sizeof path, MprTempName) &&
              platform::WriteWholeFile(path, d.data(), d.size());
    if (!ok) UiMessage(UiTexts[TX_3a_nocrtmpr], ColourError);
    LogPrintf("MP Replay : recorded %u frames, %zu bytes", length, d.size());
    // Comes after the log line because it empties d. It also runs when the write failed, so the
    // recording is gone either way.
    CancelMprRecording();
    return ok;
}

// Qualifying is tested first, then the length code from the top: above 190 it means hours (192
// gives 2H), 101 to 190 tens of laps (101 gives 110L, 190 gives 1000L), and 1 to 100 the laps
// themselves. A code of 0 leaves the length out.
void MprSaveName(char* out, size_t size, const char* trackCode, int qualifyingMinutes,
                 int lengthCode, int players, int resultRows) {
    if (qualifyingMinutes > 0)
        std::snprintf(out, size, "%s_qual_%dM_%dR_%dQ", trackCode, qualifyingMinutes, players,
                      resultRows);
    else if (lengthCode > 190)
        std::snprintf(out, size, "%s_race_%dH_%dR_%dF", trackCode, lengthCode - 190, players,
                      resultRows);
    else if (lengthCode > 100)
        std::snprintf(out, size, "%s_race_%dL_%dR_%dF", trackCode, lengthCode * 10 - 900, players,
                      resultRows);
    else if (lengthCode > 0)
        std::snprintf(out, size, "%s_race_%dL_%dR_%dF", trackCode, lengthCode, players, resultRows);
    else
        std::snprintf(out, size, "%s_%dR", trackCode, players);
}

// Renames the temporary file that StopMprRecording wrote, so a second save needs a new recording.
// The first failure sets reason, which skips the remaining steps and becomes part of the message.
bool SaveMprAs(const char* requested, bool overwrite) {
    char base[128] = {};
    int n = 0;
    for (const char* p = requested; *p && n < int(sizeof base) - 1; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        // Control characters and those with a meaning in paths are dropped, not replaced: "a/b:c"
        // becomes "abc". A name with nothing left is refused below.
        if (c < 32 || std::strchr("\\/:*?\"<>|", c)) continue;
        base[n++] = char(c);
    }
    char from[128], to[128], candidate[160] = {};
    const char* reason = nullptr;
    if (!MprPath(from, sizeof from, MprTempName) || !platform::FileExists(from))
        reason = UiTexts[TX_3a_notfound];
    else if (!n)
        reason = UiTexts[TX_3a_invalchr];
    // Tries the plain name, then name_2, name_3 and so on until one is free. overwrite applies to
    // the plain name alone, so a file with a suffix is not replaced.
    for (int k = 1; !reason; ++k) {
        if (k == 1)
            std::snprintf(candidate, sizeof candidate, "%s", base);
        else
            std::snprintf(candidate, sizeof candidate, "%s_%d", base, k);
        // The limit includes the suffix and so also ends the search: when a name of 63 characters
        // is taken, the next try has 65 and is refused.
        if (std::strlen(candidate) > size_t(MaxNameLength) || !MprPath(to, sizeof to, candidate)) {
            reason = UiTexts[TX_3a_namelong];
            break;
        }
        if (platform::FileExists(to)) {
            if (!(overwrite && k == 1)) continue;
            platform::RemoveFile(to);
        }
        if (!platform::RenameFile(from, to)) reason = UiTexts[TX_3a_accesden];
        break;
    }
    char line[200];
    if (reason) {
        std::snprintf(line, sizeof line, "%s %s", UiTexts[TX_3a_nocrtmpr], reason);
        UiMessageError(line);
        return false;
    }
    std::snprintf(line, sizeof line, "%s %s", UiTexts[TX_3a_savedmpr], candidate);
    UiMessage(line, ColourInfo);
    // Passes candidate and not requested, as characters may have been dropped or a suffix added.
    SetCurrentReplay(1, candidate);
    return true;
}

// ---------------------------------------------------------------- playback

int OpenMprImage(MprReader& r, std::vector<uint8_t> image,
                 void (*state)(const uint8_t* packet, int length, void* context), void* context) {
    // Returns 0, the 6 or 7 of ParseMprHead, or 8 when the state records or the start step are
    // damaged. The reset leaves nothing of a replay opened before.
    r = MprReader{};
    const char* error = nullptr;
    int code = ParseMprHead(image.data(), image.size(), r.head, &error);
    if (code) return code;
    r.data = std::move(image);
    size_t at = r.head.stateAt;
    while (true) {
        // The order of the tests matters: the length byte must lie inside the file before it is
        // read, and then the packet it announces must fit.
        if (at >= r.data.size() || r.data[at] < 4 || at + 1 + r.data[at] > r.data.size()) {
            r.corrupted = true;
            return 8;
        }
        const uint8_t* packet = r.data.data() + at + 1;
        const int length = r.data[at];
        at += 1 + size_t(length);
        // The packet points into r.data and is valid only as long as that image is. The game state
        // packet is handed over too, before it ends the loop.
        if (state) state(packet, length, context);
        if (packet[0] == GameStateType) break;
    }
    if (at + 4 > r.data.size()) {
        r.corrupted = true;
        return 8;
    }
    PacketReader in(r.data.data() + at, 4);
    r.startStep = in.U32();
    r.pos = at + 4;
    return 0;
}

// Hands the sink the records stamped with this frame and returns 0 on meeting one for another
// frame, 1 at the end or on damage. Frames must be asked for in order and without gaps, because a
// record whose frame was passed over stays unread and holds up those behind it.
int PlayMprFrame(MprReader& r, uint32_t frame, MprRecordSink* apply) {
    const std::vector<uint8_t>& d = r.data;
    const uint16_t stamp = uint16_t(frame);
    while (true) {
        if (r.corrupted) return 1;
        if (r.pos + 4 > d.size()) {
            UiMessageError(UiTexts[TX_3h_unexpend]);
            r.corrupted = true;
            return 1;
        }
        const uint8_t* p = d.data() + r.pos;
        PacketReader in(p, d.size() - r.pos);
        const uint16_t at = in.U16();
        const uint8_t kind = in.U8(), argument = in.U8();
        // An end stamped 300 gives 0 at frame 299 and 1 at 300, while a stamp of 0 ends the replay
        // as soon as it is reached. pos stays on the end record, so asking again gives the same
        // answer.
        if (kind == MprEndRecord) return at == 0 || at == stamp ? 1 : 0;
        if (at != stamp) return 0;
        size_t size = 4;
        if (kind == MprGamePacket || kind == MprImmediatePacket) {
            const int least = kind == MprGamePacket ? 1 : 4;
            const int length = in.U16(); // 0 when the file ends first
            size += 2 + size_t(length);
            if (length < least || length > MaxRecordData || r.pos + size > d.size()) {
                UiMessageError(UiTexts[TX_3a_corruptf]);
                r.corrupted = true;
                return 1;
            }
            // p + 6 skips the 4-byte record head and the u16 length. Without a sink the record is
            // checked and stepped over, which is how MprCountFrames walks the file.
            if (apply && kind == MprGamePacket) apply->GamePacket(argument, p + 6, length);
            if (apply && kind == MprImmediatePacket)
                apply->ImmediatePacket(argument, p + 6, length);
        } else if (kind == MprPositionPacket) {
            size += MprPositionSize;
            if (r.pos + size > d.size()) {
                UiMessageError(UiTexts[TX_3h_unexpend]);
                r.corrupted = true;
                return 1;
            }
            if (apply) apply->Position(frame, argument, p + 4);
        } else {
            UiMessageError("Unknown MPR packet type");
            r.corrupted = true;
            return 1;
        }
        r.pos += size;
    }
}

// Walks the records to count the frames instead of using the length stored in the head. It counts
// from startStep but reads from r.pos, so call it before playback begins. A start step of 1000 and
// an end record at 1300 give 300.
uint32_t MprCountFrames(MprReader& r) {
    const size_t first = r.pos;
    uint32_t frame = r.startStep;
    // Stamps are 16 bits: a record that no frame of a whole turn of them
    // reaches is out of order, and the replay ends there.
    size_t seen = r.pos;
    uint32_t seenAt = frame;
    while (!PlayMprFrame(r, frame, nullptr)) {
        ++frame;
        if (r.pos != seen) seen = r.pos, seenAt = frame;
        if (frame - seenAt > 65536) break;
    }
    const uint32_t length = frame - r.startStep;
    r.pos = first;
    // Damage ends the count at the frame where it was met. Clearing the mark and going back to the
    // first record lets playback still run up to that point.
    r.corrupted = false;
    return length;
}
