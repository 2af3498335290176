// The radio file (layout in radio.h): read whole into a copy of the tables
// that replaces the radio's only when all of it was read, a file that cannot
// be read reported by its fault and path; written whole.
#include "sound/radio.h"

#include "core/base/config.h"
#include "core/base/file_helpers.h"
#include "core/base/tagged_stream.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "platform/files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Turns the radio's channel and track tables into a tagged byte image and back. Loading goes from
// the path to the bytes, then through a header check to the body parse, and the faults travel as a
// text pointer that is null on success. Only LoadRadioFile replaces the shared Radio, and only
// after a full parse. Reading and writing must keep the same order of fields: channel count,
// channel names, track count, then each track's name followed by its weights.
constexpr char RadioMagic[] = "KQRDIO";
constexpr int LongNamesVersion = 232; ///< earlier files hold 24-byte track names
constexpr size_t RadioFileLimit = 1 << 20;

void RadioPath(char* path, size_t size) {
    std::snprintf(path, size, "%s\\radio.rad", Config.musicDir);
}

// A count as the file gives it, checked against the bytes left: false when
// the records cannot all be there.
bool ReadCount(TaggedStream& s, size_t recordBytes, int& count) {
    count = std::max(0, int(ReadInt(s)));
    // Dividing the bytes left, instead of multiplying the count, means a huge count cannot
    // overflow the product. With 100 bytes left and 24-byte records, a count of 4 passes and 5
    // fails.
    return !s.overrun && size_t(count) <= TaggedRemaining(s) / recordBytes;
}

bool ParseRadioBody(TaggedStream& s, int version, RadioTables& out) {
    RadioTables t;
    int channels = 0;
    if (!ReadCount(s, sizeof(RadioChannel::name), channels)) return false;
    char name[sizeof(RadioTrack::name)];
    for (int i = 0; i < channels; ++i) {
        ReadFixedString(s, name, sizeof(RadioChannel::name));
        // Names beyond the table are still read, so that the stream stands at the track count
        // afterwards; they are just not stored.
        if (i < RadioChannelLimit)
            std::copy_n(name, sizeof(RadioChannel::name), t.channels[i].name);
    }
    t.channelCount = std::min(channels, RadioChannelLimit);
    const size_t nameBytes = version < LongNamesVersion ? 24 : sizeof(RadioTrack::name);
    int tracks = 0;
    if (!ReadCount(s, nameBytes + RadioChannelLimit, tracks)) return false;
    for (int i = 0; i < tracks; ++i) {
        RadioTrack track;
        ReadFixedString(s, track.name, nameBytes);
        // A stored weight above 3 is taken as 3, so 200 becomes 3.
        for (uint8_t& w : track.weights) w = uint8_t(std::min(ReadByte(s), 3));
        if (i < RadioTrackLimit) t.tracks[i] = track;
    }
    t.trackCount = std::min(tracks, RadioTrackLimit);
    // One check after the loops is enough, because everything read so far sits in the local t and
    // out is still untouched.
    if (s.overrun) return false;
    out = t;
    return true;
}

} // namespace

const char* ReadRadioImage(const uint8_t* data, size_t size, RadioTables& tables) {
    TaggedStream s;
    int version = 0;
    if (!OpenTaggedMemory(s, data, size, version) || std::memcmp(data, RadioMagic, 6) != 0)
        return UiTexts[TX_3a_filenohc];
    // A later version may be laid out differently, so it is refused before the body is parsed.
    if (version > RadioFileVersion) return UiTexts[TX_3a_latervfl];
    return ParseRadioBody(s, version, tables) ? nullptr : UiTexts[TX_3g_filecorr];
}

bool ParseRadioFile(const uint8_t* data, size_t size, RadioTables& tables) {
    return ReadRadioImage(data, size, tables) == nullptr;
}

bool LoadRadioFile(Screen* screen) {
    char path[128];
    RadioPath(path, sizeof path);
    std::vector<uint8_t> data;
    RadioTables read;
    const char* error = ReadSmallFile(path, data, RadioFileLimit)
                            ? ReadRadioImage(data.data(), data.size(), read)
                            : UiTexts[TX_3a_cnocolon];
    if (error) {
        // The radio keeps the channels and tracks it has.
        const std::string shown = ShownPath(path);
        if (screen && Ui.showMessage2) {
            Ui.showMessage2(screen, error, shown.c_str());
        } else {
            char line[192];
            std::snprintf(line, sizeof line, "%s %s", error, shown.c_str());
            UiMessageError(line);
        }
        return false;
    }
    Radio = read;
    // Comes after the assignment, so that the new tables are in place when the change is
    // announced.
    RadioTablesChanged();
    return true;
}

// The counts are written and looped over as they stand, so they must lie within the tables. The
// image has the current version and full-length names, whatever version was loaded.
std::vector<uint8_t> RadioFileImage(const RadioTables& t) {
    std::vector<uint8_t> out;
    TaggedStream s;
    CreateTaggedMemory(s, out, RadioMagic, RadioFileVersion);
    WriteInt(s, t.channelCount);
    for (int i = 0; i < t.channelCount; ++i)
        WriteFixedString(s, t.channels[i].name, sizeof(RadioChannel::name));
    WriteInt(s, t.trackCount);
    for (int i = 0; i < t.trackCount; ++i) {
        WriteFixedString(s, t.tracks[i].name, sizeof(RadioTrack::name));
        WriteBytes(s, t.tracks[i].weights, RadioChannelLimit);
    }
    CloseTagged(s);
    return out;
}

bool SaveRadioFile(Screen* screen) {
    char path[128];
    RadioPath(path, sizeof path);
    std::vector<uint8_t> image = RadioFileImage(Radio);
    if (platform::WriteWholeFile(path, image.data(), image.size())) return true;
    if (Ui.showMessage2) Ui.showMessage2(screen, UiTexts[TX_3a_nocrtfil], path);
    return false;
}
