// Small shared rules of a session: the race length code, packed times, track
// codes, the race settings texts and the refusal texts.
//
// Race length code (one byte): 0 practice; 1..100 laps; 101..190 laps =
// code x 10 - 900 (110..1000 in tens); 191..238 hours = code - 190 (1..48);
// 239..255 neither.

#include "core/base/message_colours.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "net/net.h"
#include "net/net_local.h"
#include "net/transport.h"
#include "race/race.h"
#include "world/world.h"

#include <cctype>
#include <cstdio>

// Hour codes also give 0 here, so a result of 0 does not by itself mean practice.
int RaceLengthToLaps(int code) {
    if (code >= 1 && code <= 100) return code;
    if (code >= 101 && code <= 190) return code * 10 - 900;
    return 0;
}

int RaceLengthToHours(int code) {
    return code >= 191 && code <= 238 ? code - 190 : 0;
}

int RaceLapCount() {
    return RaceLengthToLaps(RaceLengthCode());
}

int RaceHourCount() {
    return RaceLengthToHours(RaceLengthCode());
}

// Times above one hour are held at 360000, which packs as 60, 0, 0. For example, 12345 hundredths
// pack as 2 minutes, 3 seconds and 45 hundredths.
void PackTimeMinSec(uint8_t out[4], uint32_t hundredths) {
    if (hundredths > 360000) hundredths = 360000;
    out[0] = static_cast<uint8_t>(hundredths / 6000);
    out[1] = static_cast<uint8_t>(hundredths / 100 % 60);
    out[2] = static_cast<uint8_t>(hundredths % 100);
    out[3] = 0;
}

// Hours stop at 255 while the smaller fields keep counting. For example, 366001 hundredths pack as
// 1 hour, 1 minute, 0 seconds and 1 hundredth.
void PackTimeHourMinSec(uint8_t out[5], uint32_t hundredths) {
    uint32_t hours = hundredths / 360000;
    out[0] = static_cast<uint8_t>(hours > 255 ? 255 : hours);
    out[1] = static_cast<uint8_t>(hundredths / 6000 % 60);
    out[2] = static_cast<uint8_t>(hundredths / 100 % 60);
    out[3] = static_cast<uint8_t>(hundredths % 100);
    out[4] = 0;
}

// The caller's buffer must hold kTrackCodeSize bytes. Letters "AB" with configuration 2, reversed,
// give "AB2R".
void FormatTrackCode(char* out, const char* letters, int configuration, bool reversed) {
    std::snprintf(out, kTrackCodeSize, "%.2s%d%s", letters, configuration, reversed ? "R" : "");
}

namespace {
// The site's two letters in capitals; "XX" for a name of fewer than two
// characters; an unknown site gives the name's first two letters.
void SiteLetters(const char* name, char letters[3]) {
    int site = FindTrackSite(name);
    const char* code = site >= 0 ? TrackSites[site].code : name;
    // The first character is tested before the second, so an empty name is not read past its end.
    if (!code[0] || !code[1]) code = "XX";
    // toupper is defined only for unsigned char values and EOF, hence the cast before widening.
    letters[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(code[0])));
    letters[1] = static_cast<char>(std::toupper(static_cast<unsigned char>(code[1])));
    letters[2] = 0;
}
} // namespace

void CurrentTrackCode(char* out) {
    char letters[3];
    SiteLetters(SelectedTrack.mapName, letters);
    FormatTrackCode(out, letters, SelectedTrack.config, SelectedTrack.flip != 0);
}

// Reads the configuration from byte 1, the reversed flag from byte 2 and the track name from the
// 32 bytes at byte 4. The copy has one byte more than the field, leaving room for a terminator.
void ShortTrackCode(char* out, const uint8_t packet[36]) {
    char name[33];
    BoundedCopy(name, reinterpret_cast<const char*>(packet + 4), sizeof name);
    char letters[3];
    SiteLetters(name, letters);
    FormatTrackCode(out, letters, packet[1], packet[2] != 0);
}

void FormatQualifyLength(char* out, size_t size, int minutes) {
    if (minutes == 0)
        std::snprintf(out, size, "no qualify");
    else if (minutes == 1)
        std::snprintf(out, size, "qual 1 min");
    else
        std::snprintf(out, size, "qual %d mins", minutes);
}

void FormatRaceLength(char* out, size_t size, int code) {
    int hours = RaceLengthToHours(code);
    int laps = RaceLengthToLaps(code);
    // Hours are tested first because an hour code yields 0 laps and would otherwise read as
    // practice. Codes 239..255 yield 0 for both and do end in the practice text. Code 192 gives
    // "race 2 hours", code 102 "race 120 laps".
    if (hours == 1)
        std::snprintf(out, size, "race 1 hour");
    else if (hours > 1)
        std::snprintf(out, size, "race %d hours", hours);
    else if (laps == 0)
        std::snprintf(out, size, "practice");
    else if (laps == 1)
        std::snprintf(out, size, "race 1 lap");
    else
        std::snprintf(out, size, "race %d laps", laps);
}

void FormatWind(char* out, size_t size, int wind) {
    // Values other than 0 and 1 show as high wind.
    std::snprintf(out, size, "%s", wind == 0 ? "no wind" : wind == 1 ? "low wind" : "high wind");
}

namespace {
// The format must hold exactly one %s, filled by the caller's words; a notice longer than 127
// characters is cut.
void ShowCant(const char* format, const char* action) {
    char text[128];
    std::snprintf(text, sizeof text, format, action);
    UiNotice(text);
}
} // namespace

void ShowCantWhileConnecting(const char* action) {
    ShowCant("Can't %s - a guest is connecting", action);
}
void ShowCantWhileChangingTrack(const char* action) {
    ShowCant("Can't %s - changing track", action);
}
void ShowCantWhileCarOnTrack(const char* action) {
    ShowCant("Can't %s - car is on the track", action);
}
void ShowCantQualify(const char* reason) {
    ShowCant("Can't qualify - %s", reason);
}

// Returns 1 after telling the user why the action is refused, and 0 without a message when it may
// go on.
int CheckBusyChangingTrack(const char* action) {
    if (!TrackChangeBusy()) return 0;
    ShowCantWhileChangingTrack(action);
    return 1;
}

int CheckBusyJoining(const char* action) {
    // The connecting guest is tested first and returns at once, so the user gets one notice even
    // when a track change is running too.
    if (Transport.guestConnecting) {
        ShowCantWhileConnecting(action);
        return 1;
    }
    return CheckBusyChangingTrack(action);
}
