// Command-line options. A command line is "/" followed by options separated
// by "/": each is a name (at most 95 characters, compared without case), "="
// and a value (at most 95 characters, line breaks dropped, trailing blanks
// removed). The first option is the start parameter (cfg, host, join, hlvc) or
// telvex or player; a "/" right after a value starts a comment running to the
// end of its line.
#include "core/program/command_line.h"

#include "core/base/car_table.h"
#include "core/base/config.h"
#include "core/base/file_helpers.h"
#include "core/base/log.h"
#include "core/base/text.h"
#include "core/program/window.h"
#include "external/external.h"
#include "net/net.h"
#include "platform/files.h"
#include "race/race.h"
#include "world/world.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// Turns a command line that begins with "/" into settings. ParseCommandLine sets up a Parser,
// ParseOptions cuts out one name and value at a time, and the matching row of kOptions supplies
// the handler that stores the value. Handlers refuse by throwing through Fail; ParseCommandLine
// catches that, and what earlier options stored stays in place. Order matters, since some handlers
// look at what earlier ones set. The cars expression, data folder and exit code helpers at the end
// can also be called from outside.
int exitCode = 0;

constexpr int kMaxField = 95;
constexpr size_t kMaxParameterFile = 4096;

const char* const kNoYes[] = {"no", "yes"};

// Thrown by option handlers; carries the finished error text.
struct CommandLineError {
    // vsnprintf cuts longer messages to 63 characters. The text is an array inside the object, so
    // it outlives the frame of Fail when the exception is copied out.
    char text[64];
};

// noreturn lets a function such as FindOption end in Fail without returning a value, and the
// format attribute has the compiler check the arguments against the format.
[[noreturn]] void Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Fail(const char* format, ...) {
    CommandLineError e;
    va_list args;
    va_start(args, format);
    vsnprintf(e.text, sizeof e.text, format, args);
    va_end(args);
    throw e;
}

struct Parser;
using OptionHandler = void (*)(Parser&, const char* name, const char* value);

// One row of kOptions. A start option can stand only first, one with mayBeFirst can stand
// anywhere, and one with neither flag needs another option ahead of it.
struct Option {
    const char* name;
    OptionHandler handler;
    bool start;      ///< a start parameter
    bool mayBeFirst; ///< an info parameter that may stand first
    bool mayBeEmpty;
};

// p points at the next unread character, at first in the caller's command line and after cfg in
// parameterFile. The file's text is a member so that p stays valid until parsing ends.
struct Parser {
    const char* p;
    int number;           ///< of the current parameter, from 1
    bool inParameterFile; ///< parsing the text of option cfg
    std::string parameterFile;
};

// Both bounds are allowed values. strtol stops at the first character that is no digit, so "12x"
// reads as 12 and a text without digits as 0. The range is checked on the long, before the
// narrowing to int.
int ReadNumber(const char* name, const char* value, int low, int high) {
    long v = strtol(value, nullptr, 10);
    if (v < low || v > high) Fail("Out of bounds : %s", name);
    return static_cast<int>(v);
}

// The index of the word is the result, and callers store it as the setting, so the order of a word
// list is part of its meaning.
int ReadWord(const char* name, const char* value, const char* const* words, int count) {
    int i = FindStringIndex(value, words, count);
    if (i < 0) Fail("Unknown %s option", name);
    return i;
}

bool ReadNoYes(const char* name, const char* value) {
    return ReadWord(name, value, kNoYes, 2) == 1;
}

// The limit counts characters without the terminating zero. The message goes through "%s" so that
// it is never taken as a format itself.
void RequireLength(const char* value, size_t most, const char* error) {
    if (strlen(value) > most) Fail("%s", error);
}

// The size comes from the array type, so a plain pointer, whose field size would be unknown, does
// not compile.
template <size_t N> void Set(char (&field)[N], const char* value) {
    BoundedCopy(field, value, N);
}

void SetFlag(int& flags, int bit, bool on) {
    flags = on ? flags | bit : flags & ~bit;
}

// Accepts a value that is too long, unlike RequireLength, and queues a notice for the user. size
// includes the terminating zero: with 32, a value of 31 characters fits and one of 32 is cut.
void CutWithNotice(char* out, size_t size, const char* value, const char* notice) {
    BoundedCopy(out, value, size);
    if (strlen(value) > size - 1) StartMode.notices.push_back(notice);
}

// Declared ahead because kOptions needs its address, while its body calls ParseOptions, which
// searches that table.
void OptionCfg(Parser& parser, const char*, const char* value);

// Resets the password and sets all 20 car bits. As host can only stand first, this cannot undo a
// pass or cars option on the same line.
void OptionHost(Parser&, const char*, const char* value) {
    CutWithNotice(Config.gameName, sizeof Config.gameName, value,
                  "Host name truncated to 31 chars");
    Config.gamePass[0] = 0;
    Config.mpRules = 0xFFFFF;
    StartMode.mode = kStartHost;
}

// addressName is 1 for a host looked up by name; the mp command stores 0 there together with an
// address and port.
void OptionJoin(Parser&, const char*, const char* value) {
    RequireLength(value, 31, "Host name is too long");
    Set(Config.serverName, value);
    Config.serverPass[0] = 0;
    Config.addressName = 1;
    StartMode.mode = kStartJoin;
}

void OptionHlvc(Parser&, const char*, const char* value) {
    RequireLength(value, 47, "Replay name is too long");
    Set(HandOverName, value);
    StartMode.graphics = false;
    StartMode.mode = kStartReplayCheck;
}

void OptionGamePass(Parser&, const char*, const char* value) {
    RequireLength(value, 23, "Game password is too long");
    SetMasterAccountPassword(value);
}

void OptionUseMaster(Parser&, const char* name, const char* value) {
    static const char* const words[] = {"no", "yes", "hidden"};
    Config.connToMaster = ReadWord(name, value, words, 3);
}

// The target depends on the mode. Since join can only stand first, the mode is already settled
// when this runs.
void OptionPass(Parser&, const char*, const char* value) {
    RequireLength(value, 15, "Password is too long");
    if (StartMode.mode == kStartJoin)
        Set(Config.serverPass, value);
    else
        Set(Config.gamePass, value);
}

// When joining, this writes the same field as pass, so the later of the two options wins. When
// hosting, the two have separate fields.
void OptionAdmin(Parser&, const char*, const char* value) {
    RequireLength(value, 15, "Admin password is too long");
    if (StartMode.mode == kStartJoin)
        Set(Config.serverPass, value);
    else
        Set(Config.gameAdmin, value);
}

void OptionIp(Parser&, const char*, const char* value) {
    RequireLength(value, 15, "IP address is too long");
    Set(Config.gameIp, value);
}

void OptionPort(Parser&, const char*, const char* value) {
    RequireLength(value, 5, "Port is too long");
    Set(Config.gamePort, value);
}

// Site code, configuration digit, optional "R" for the reversed direction.
void OptionTrack(Parser&, const char*, const char* value) {
    size_t length = strlen(value);
    // This check makes value[2] readable, and value[3] is looked at only when the length is 4. In
    // a value of the form "XX2r", the first two characters pick the site, '2' - '0' gives
    // configuration 2 and the r asks for the reversed direction.
    if (length != 3 && length != 4) Fail("Unknown track");
    for (int i = 0; i < TrackSiteCount; ++i) {
        const TrackSiteRow& site = TrackSites[i];
        if (strncasecmp(site.code, value, 2) != 0) continue;
        int config = value[2] - '0';
        if (config < 1 || config > site.configCount) Fail("Unknown track config");
        Set(SelectedTrack.mapName, site.longName);
        SelectedTrack.config = config;
        bool reverse = length == 4 && (value[3] == 'r' || value[3] == 'R');
        // Configurations count from 1 on the command line and from 0 in the site's reversible
        // table.
        SelectedTrack.flip = reverse && site.reversible[config - 1] ? 1 : 0;
        if (reverse && !SelectedTrack.flip) {
            // The site table allows no reversed direction here: it is driven
            // the normal way, and the user is told so.
            char notice[64];
            snprintf(notice, sizeof notice, "Track %.2s%d cannot be driven reversed", site.code,
                     config);
            StartMode.notices.push_back(notice);
        }
        StartMode.viewTrack = true;
        return;
    }
    Fail("Unknown track");
}

void OptionWeather(Parser&, const char* name, const char* value) {
    // The user's 1 to 4 are stored as 0 to 3.
    SelectedTrack.lighting = ReadNumber(name, value, 1, 4) - 1;
}

void OptionCars(Parser&, const char*, const char* value) {
    int mask;
    if (!ParseCarsOption(value, mask)) Fail("Invalid cars option");
    Config.mpRules = mask;
    SetHostCarsMask(mask);
}

// maxConns also counts the host, so 47 guests make 48 connections. Admin slots are held to one
// less than the guests: with 5 guests, 8 slots drop to 4.
void OptionMaxGuests(Parser&, const char* name, const char* value) {
    int guests = ReadNumber(name, value, 1, 47);
    Config.maxConns = guests + 1;
    if (Config.adminSlots > guests - 1) Config.adminSlots = guests - 1;
}

void OptionAdminSlots(Parser&, const char* name, const char* value) {
    int slots = ReadNumber(name, value, 0, 8);
    // The same limit as in OptionMaxGuests, since maxConns - 2 is guests - 1. Both handlers apply
    // it, so the two options can come in either order.
    Config.adminSlots = slots < Config.maxConns - 2 ? slots : Config.maxConns - 2;
}

void OptionCarsMax(Parser&, const char* name, const char* value) {
    Config.carsInRace = ReadNumber(name, value, 1, 32);
}
void OptionCarsHost(Parser&, const char* name, const char* value) {
    Config.carsPerHost = ReadNumber(name, value, 0, 3);
}
void OptionCarsGuest(Parser&, const char* name, const char* value) {
    Config.carsPerGuest = ReadNumber(name, value, 0, 3);
}
void OptionPps(Parser&, const char* name, const char* value) {
    Config.packsPerSec = ReadNumber(name, value, 3, 12);
}
void OptionQual(Parser&, const char* name, const char* value) {
    SetQualifyingMinutes(ReadNumber(name, value, 0, 60));
}

// Race length code: 1..100 laps as they are, more laps in steps of ten.
void OptionLaps(Parser&, const char* name, const char* value) {
    int laps = ReadNumber(name, value, 0, 1000);
    // 250 laps become (250 - 100) / 10 + 100 = 115 and 1000 laps become 190. The division rounds
    // down, so 105 laps give code 100.
    SetRaceLengthCode(laps <= 100 ? laps : (laps - 100) / 10 + 100);
}

void OptionHours(Parser&, const char* name, const char* value) {
    // Hours use the codes 191 to 238, just above 190, the highest code OptionLaps can produce.
    SetRaceLengthCode(190 + ReadNumber(name, value, 1, 48));
}

void OptionWind(Parser&, const char* name, const char* value) {
    SetRaceWind(ReadNumber(name, value, 0, 2));
}

// The index is both stored and compared with kDedicatedNoGraphics, so the words must stay in the
// order of the dedicated values. Graphics are only switched off here, never back on.
void OptionDedicated(Parser&, const char* name, const char* value) {
    static const char* const words[] = {"no", "yes", "nogfx", "invisible"};
    StartMode.dedicated = ReadWord(name, value, words, 4);
    if (StartMode.dedicated >= kDedicatedNoGraphics) StartMode.graphics = false;
}

// The bit is a template argument so that each yes/no flag gets a handler with the common
// signature; the table names the bit.
template <int Bit> void OptionMpFlag(Parser&, const char* name, const char* value) {
    SetFlag(Config.mpFlags, Bit, ReadNoYes(name, value));
}

// SetRestartLimits takes both limits at once. Each handler remembers its own value here and passes
// on the other's latest one, so rstmin does not reset an earlier rstend.
int restartDuringRace = 0, restartAfterEnd = 0;

void OptionRestartMin(Parser&, const char* name, const char* value) {
    restartDuringRace = ReadNumber(name, value, 0, 300);
    SetRestartLimits(restartDuringRace, restartAfterEnd);
}
void OptionRestartEnd(Parser&, const char* name, const char* value) {
    restartAfterEnd = ReadNumber(name, value, 0, 300);
    SetRestartLimits(restartDuringRace, restartAfterEnd);
}

void OptionAutoKick(Parser&, const char* name, const char* value) {
    static const char* const words[] = {"no", "kick", "ban", "spec"};
    Config.autoKick = ReadWord(name, value, words, 4);
}

void OptionStart(Parser&, const char* name, const char* value) {
    static const char* const words[] = {"fixed", "finish", "reverse", "random"};
    Config.raceStart = ReadWord(name, value, words, 4);
}

void OptionTelvex(Parser&, const char*, const char* value) {
    long port = strtol(value, nullptr, 10);
    if (port < 0 || port > 65535) Fail("Telvex port out of bounds");
    // Only noted here. ParseCommandLine opens the port once the whole line has been accepted, so a
    // later bad option keeps it closed; 0 opens nothing.
    StartMode.telvexPort = static_cast<int>(port);
}

void OptionPlayer(Parser&, const char*, const char* value) {
    CutWithNotice(Player.name, sizeof Player.name, value, "Player name truncated to 23 chars");
}

void OptionWindowed(Parser&, const char* name, const char* value) {
    Config.startWindowed = ReadNoYes(name, value);
}

// Names of files and folders given here stay in the program's folder.
void RequireExistingFile(const char* value, const char* tooLong, const char* missing) {
    RequireLength(value, 31, tooLong);
    // The name is judged before the disk is asked, so a name that does not fit is never looked up.
    if (!NameFitsFileName(value) || !platform::FileExists(value)) Fail("%s", missing);
}

void OptionWelcome(Parser&, const char*, const char* value) {
    RequireExistingFile(value, "Welcome filename is too long", "Welcome file not found");
    LoadWelcomeText(value);
}

void OptionTracks(Parser&, const char*, const char* value) {
    RequireExistingFile(value, "Tracks filename is too long", "Tracks file not found");
    SetHostTrackListFile(value);
}

// A second log file, started afresh with the version line.
void OptionLog(Parser&, const char*, const char* value) {
    RequireLength(value, 31, "Log filename is too long");
    if (!NameFitsFileName(value) || !CanStartLogFile(value)) Fail("Log file error");
    // Append mode creates a missing file and leaves the contents of an existing one alone. Opening
    // it here only proves that it can be written, before StartSecondLog is given the name.
    FILE* f = platform::OpenFile(value, "ab");
    if (!f) Fail("Log file error");
    fclose(f);
    StartSecondLog(value);
}

void OptionNetDebug(Parser&, const char* name, const char* value) {
    SetNetworkDebug(ReadNoYes(name, value));
}

void OptionAutoSave(Parser&, const char* name, const char* value) {
    Config.mprAutoSave = ReadNumber(name, value, 0, 2);
}

void OptionMprDir(Parser&, const char*, const char* value) {
    RequireLength(value, 15, "MPR folder name is too long");
    if (!NameFitsFileName(value) || EnsureDataFolder(value) != 0)
        Fail("Could not create the MPR folder");
    // Room for 15 percent signs, each doubled, and the terminating zero.
    char folder[2 * 15 + 1]; // pasted into a format: a "%" stays a character
    CopyEscapingPercent(folder, sizeof folder, value);
    // The folder goes in now, while "%%s" leaves a "%s" for the file name: folder "abc" gives
    // "data\abc\%s.mpr".
    snprintf(PathTemplates.mprFile, sizeof PathTemplates.mprFile, "data\\%s\\%%s.mpr", folder);
    // The result holds no placeholder, so the folder name goes in as typed, without doubled
    // percent signs.
    snprintf(PathTemplates.mprPattern, sizeof PathTemplates.mprPattern, "data\\%s\\*.mpr", value);
}

void OptionLytDir(Parser&, const char*, const char* value) {
    RequireLength(value, 15, "LYT folder name is too long");
    if (!NameFitsFileName(value) || EnsureDataFolder(value) != 0)
        Fail("Could not create the LYT folder");
    char folder[2 * 15 + 1];
    CopyEscapingPercent(folder, sizeof folder, value);
    snprintf(PathTemplates.layoutFile, sizeof PathTemplates.layoutFile, "data\\%s\\%%s.lyt",
             folder);
    // A "%s" remains in this pattern, so it needs the escaped folder name, unlike mprPattern.
    snprintf(PathTemplates.layoutPattern, sizeof PathTemplates.layoutPattern, "data\\%s\\%%s_*.lyt",
             folder);
}

// The flags stand in the order start, mayBeFirst, mayBeEmpty. FindOption takes the first row whose
// name matches without regard to case, so names must differ in more than case.
const Option kOptions[] = {
    {"cfg", OptionCfg, true, false, false},
    {"host", OptionHost, true, false, false},
    {"join", OptionJoin, true, false, false},
    {"hlvc", OptionHlvc, true, false, false},
    {"gamepass", OptionGamePass, false, false, false},
    {"usemaster", OptionUseMaster, false, false, false},
    {"pass", OptionPass, false, false, true},
    {"admin", OptionAdmin, false, false, true},
    {"ip", OptionIp, false, false, false},
    {"port", OptionPort, false, false, false},
    {"track", OptionTrack, false, true, false},
    {"weather", OptionWeather, false, false, false},
    {"cars", OptionCars, false, false, false},
    {"maxguests", OptionMaxGuests, false, false, false},
    {"adminslots", OptionAdminSlots, false, false, false},
    {"carsmax", OptionCarsMax, false, false, false},
    {"carshost", OptionCarsHost, false, false, false},
    {"carsguest", OptionCarsGuest, false, false, false},
    {"pps", OptionPps, false, false, false},
    {"qual", OptionQual, false, false, false},
    {"laps", OptionLaps, false, false, false},
    {"hours", OptionHours, false, false, false},
    {"wind", OptionWind, false, false, false},
    {"dedicated", OptionDedicated, false, false, false},
    {"vote", OptionMpFlag<0x1>, false, false, false},
    {"select", OptionMpFlag<0x2>, false, false, false},
    {"midrace", OptionMpFlag<0x20>, false, false, false},
    {"mustpit", OptionMpFlag<0x40>, false, false, false},
    {"canreset", OptionMpFlag<0x80>, false, false, false},
    {"fcv", OptionMpFlag<0x100>, false, false, false},
    {"cruise", OptionMpFlag<0x200>, false, false, false},
    {"rstmin", OptionRestartMin, false, false, false},
    {"rstend", OptionRestartEnd, false, false, false},
    {"autokick", OptionAutoKick, false, false, false},
    {"start", OptionStart, false, false, false},
    {"telvex", OptionTelvex, false, true, false},
    {"player", OptionPlayer, false, true, false},
    {"windowed", OptionWindowed, false, false, false},
    {"welcome", OptionWelcome, false, false, false},
    {"tracks", OptionTracks, false, false, false},
    {"log", OptionLog, false, false, false},
    {"ndebug", OptionNetDebug, false, false, false},
    {"autosave", OptionAutoSave, false, false, false},
    {"mprdir", OptionMprDir, false, false, false},
    {"lytdir", OptionLytDir, false, false, false},
};

const Option& FindOption(const char* name, int number) {
    for (const Option& o : kOptions)
        if (strcasecmp(o.name, name) == 0) return o;
    Fail("Parameter %d is invalid", number);
}

// Reads up to one of the stop characters, dropping characters below 32.
// Returns false when more than kMaxField characters come first.
bool ReadField(const char*& p, const char* stops, char (&out)[kMaxField + 1]) {
    int n = 0;
    for (; *p && !strchr(stops, *p); ++p) {
        // Dropped characters do not count towards the limit, so line breaks in a parameter file
        // use up no room. The cast keeps characters above 127 from being negative, and so below
        // 32, where char is signed.
        if (static_cast<unsigned char>(*p) < 32) continue;
        if (n == kMaxField) return false;
        out[n++] = *p;
    }
    out[n] = 0;
    return true;
}

void SkipComments(const char*& p) {
    // The caller has already stepped over one "/", so a second one here marks a comment. In
    // "/host=a", "//note", "/pass=b" on three lines, the note is skipped to its line end, then
    // everything up to the "/" before pass, which is stepped over too. Another "/" at that point
    // starts the next comment.
    while (*p == '/') {
        while (*p && *p != '\r' && *p != '\n') ++p;
        while (*p && *p != '/') ++p;
        if (*p) ++p;
    }
}

// Parses options from p (just after a "/") to the end of the text.
void ParseOptions(Parser& parser) {
    bool first = true;
    while (*parser.p) {
        char name[kMaxField + 1], value[kMaxField + 1];
        // A name that runs to the end of the text has no value and is refused.
        if (!ReadField(parser.p, "=/", name) || !*parser.p)
            Fail("Parameter %d is invalid", parser.number);
        ++parser.p;
        const Option& option = FindOption(name, parser.number);
        if (!first && option.start) Fail("Too many start parameters");
        if (first && !option.start && !option.mayBeFirst)
            Fail("Info parameter before start parameter");
        if (!ReadField(parser.p, "/", value)) Fail("Parameter %d is too long", parser.number);
        // JoinCommandLine puts a blank between arguments, so "/host=a /pass=b" yields "a " here.
        // Trimming comes before the empty test, so a value of blanks alone counts as empty.
        for (size_t n = strlen(value); n > 0 && value[n - 1] == ' ';) value[--n] = 0;
        if (!value[0] && !option.mayBeEmpty) Fail("Parameter %d contains no info", parser.number);
        // Handlers get the name as the table spells it, so error texts do not depend on the user's
        // capitals.
        option.handler(parser, option.name, value);
        // The handler has by then parsed the file to its end through a nested call. number was not
        // raised before that call, so parameters in the file are counted from 1 again.
        if (option.handler == OptionCfg) return;
        first = false;
        ++parser.number;
        if (*parser.p == '/') ++parser.p;
        SkipComments(parser.p);
    }
}

// Parsing goes on in the file's text; the rest of the command line is ignored.
// A parameter file cannot name another one.
void OptionCfg(Parser& parser, const char*, const char* value) {
    if (parser.inParameterFile) Fail("Config file is not valid");
    if (strlen(value) > 31) Fail("Parameter %d is too long", parser.number);
    FILE* f = platform::OpenFile(value, "rb");
    if (!f) Fail("Config file not found : %s", value);
    std::string& text = parser.parameterFile;
    // One byte more than allowed is requested, so a file that is too long shows up as size 4097
    // without its length being asked first.
    text.assign(kMaxParameterFile + 1, 0);
    size_t size = fread(text.data(), 1, text.size(), f);
    fclose(f);
    text.resize(size);
    if (size > kMaxParameterFile) Fail("Config file is too long");
    if (size == 0) Fail("Config file is empty");
    if (text[0] != '/') Fail("Config file is not valid");
    // p now points into the string, so text must not be changed until parsing ends.
    parser.p = text.c_str() + 1;
    parser.inParameterFile = true;
    ParseOptions(parser);
}

} // namespace

// Starts at 1 to leave out the program's own name. Words that the shell split at blanks come
// together again, so a value with a single blank needs no quotes.
std::string JoinCommandLine(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    return line;
}

void ParseCommandLine(const char* text) {
    if (!text || !*text) return;
    try {
        if (text[0] != '/') Fail("Invalid command line");
        Parser parser{text + 1, 1, false, {}};
        ParseOptions(parser);
    } catch (const CommandLineError& e) {
        // The caller learns of the failure only through the mode and the text; no exception of
        // this type leaves the function.
        StartMode.mode = kStartError;
        Set(StartMode.errorText, e.text);
        return;
    }
    // The limit on packets depends on usemaster, which may come after pps, so it is applied when
    // all options are known. It also lowers a value that was in Config before.
    int most = Config.connToMaster != 0 ? 6 : 12;
    if (Config.packsPerSec > most) Config.packsPerSec = most;
    if (StartMode.telvexPort != 0) {
        char port[8];
        snprintf(port, sizeof port, "%d", StartMode.telvexPort);
        SetTelvexPortText(port);
        if (TelvexOpen()) TelvexStatusLine();
    }
}

namespace {

// WHE, for example, is 0x1C, that is bits 2, 3 and 4, for car rows 3 to 5.
struct CarGroup {
    const char* name;
    int mask; ///< bit i for car row i + 1
};

// ROAD and RACE do not overlap, and bit 7 is in neither, so ROAD+RACE is not the same as ALL.
const CarGroup kCarGroups[] = {
    {"ALL", 0xFFFFF}, {"ROAD", 0x77F}, {"RACE", 0xFF800},
    {"WHE", 0x1C},    {"YDP", 0x640},  {"NWD", 0x38000},
};

// A car code or a group; 0 when the token is neither.
int CarsTokenMask(const char* token) {
    // Groups are tried first, so a group name wins over an equal car code.
    for (const CarGroup& g : kCarGroups)
        if (strcasecmp(token, g.name) == 0) return g.mask;
    int row = CarIndexFromShort(token);
    return row >= 0 ? 1 << row : 0;
}

} // namespace

// Works from left to right with no precedence: ROAD-WHE is 0x77F without 0x1C, which is 0x763,
// while WHE-ROAD leaves nothing. A blank ends the expression. mask is written only on success.
bool ParseCarsOption(const char* expression, int& mask) {
    int result = 0;
    bool add = true;
    const char* p = expression;
    for (;;) {
        char token[8];
        int n = 0;
        for (; *p && *p != ' ' && *p != '+' && *p != '-'; ++p) {
            if (n == 7) return false;
            token[n++] = *p;
        }
        token[n] = 0;
        // Tokens of fewer than three characters are refused without a lookup. This also catches a
        // missing operand: in "ALL+" the token after the plus is empty.
        int tokenMask = n >= 3 ? CarsTokenMask(token) : 0;
        if (!tokenMask) return false;
        result = add ? result | tokenMask : result & ~tokenMask;
        if (*p != '+' && *p != '-') break;
        add = *p++ == '+';
    }
    // An expression that takes away every car, such as ROAD-ALL, is not valid.
    if (!result) return false;
    mask = result;
    return true;
}

int FindStringIndex(const char* text, const char* const* list, int count) {
    for (int i = 0; i < count; ++i)
        if (strcasecmp(text, list[i]) == 0) return i;
    return -1;
}

int EnsureDataFolder(const char* name) {
    char probe[96], folder[64];
    snprintf(probe, sizeof probe, "data\\%s\\file.fl", name);
    // Writing a probe file tests in one step that the folder exists and takes files. If that
    // fails, the folder is created, and success then rests on MakeDirectory alone.
    if (FILE* f = platform::OpenFile(probe, "wb")) {
        fclose(f);
        platform::RemoveFile(probe);
        return 0;
    }
    snprintf(folder, sizeof folder, "data\\%s", name);
    return platform::MakeDirectory(folder) ? 0 : 1;
}

void ExitWithCode(int code) {
    // The first code other than 0 stays, so a later call cannot cover up the original reason.
    // RequestExit gets 0 in either case; the code is fetched with RecordedExitCode.
    if (exitCode == 0) exitCode = code;
    RequestExit(0);
}

int RecordedExitCode() {
    return exitCode;
}
