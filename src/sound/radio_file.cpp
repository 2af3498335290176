// The radio file (layout in radio.h): read whole into a copy of the tables
// that replaces the radio's only when all of it was read; written whole.
#include "sound/radio.h"

#include "core/base/config.h"
#include "core/base/tagged_stream.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "platform/files.h"

#include <algorithm>
#include <cstdio>

namespace {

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
    return !s.overrun && size_t(count) <= TaggedRemaining(s) / recordBytes;
}

bool ParseRadioBody(TaggedStream& s, int version, RadioTables& out) {
    RadioTables t;
    int channels = 0;
    if (!ReadCount(s, sizeof(RadioChannel::name), channels)) return false;
    char name[sizeof(RadioTrack::name)];
    for (int i = 0; i < channels; ++i) {
        ReadFixedString(s, name, sizeof(RadioChannel::name));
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
        for (uint8_t& w : track.weights) w = uint8_t(std::min(ReadByte(s), 3));
        if (i < RadioTrackLimit) t.tracks[i] = track;
    }
    t.trackCount = std::min(tracks, RadioTrackLimit);
    if (s.overrun) return false;
    out = t;
    return true;
}

} // namespace

bool ParseRadioFile(const uint8_t* data, size_t size, RadioTables& tables) {
    TaggedStream s;
    int version = 0;
    if (!OpenTaggedBlock(s, data, size, RadioMagic, version, RadioFileVersion)) return false;
    return ParseRadioBody(s, version, tables);
}

bool LoadRadioFile() {
    char path[128];
    RadioPath(path, sizeof path);
    TaggedStream s;
    int version = 0;
    OpenTaggedFile(s, nullptr, path, RadioMagic, version, RadioFileVersion, false, RadioFileLimit);
    if (!s.HasFile()) return false;
    RadioTablesChanged();
    return ParseRadioBody(s, version, Radio);
}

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
