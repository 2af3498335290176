/*
 * Turns one line of text, typed, set off by a key or read from a script, into a command or a chat
 * message. ClientCommand is the way in: plain text goes out as chat, while a slash line is split
 * into word and rest and offered first to RunCommandWord, then, unless on a guest, to HostCommand,
 * and sent as chat if neither takes it. RunScript feeds its lines through the same path in quiet
 * mode, where errors are left in Commands.errorText for it to report. The guards limit the rate
 * through timestamps kept in Commands.
 */
#include "core/program/commands.h"

#include "core/base/file_helpers.h"
#include "core/base/file_limits.h"
#include "core/base/message_colours.h"
#include "core/base/packet.h"
#include "core/base/packet_types.h"
#include "core/base/text.h"
#include "core/base/ui_text.h"
#include "external/external.h"
#include "net/net.h"
#include "sound/sound.h"
#include "ui/messages.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

CommandState Commands;
uint32_t (*CommandClock)() = nullptr;
int KeyPressOrigin = OriginLocal;

namespace {

constexpr uint32_t kGuardMs = 500;
constexpr int kBeepInvalidKey = 3;

// A multiplayer replay does not count as being a guest, so neither the guest rate limit nor the
// skipping of HostCommand applies during one.
bool OnGuest() {
    return SessionIsOnline() && !SessionIsHosting() && !MultiplayerReplayPlaying();
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

const char* SkipBlanks(const char* p) {
    while (IsBlank(*p)) ++p;
    return p;
}

// The chat text packet: type 1, total length (text + 5 rounded up to 4), two
// zeros, the text, its zero and padding.
void SendChat(const char* line) {
    uint8_t packet[4 + 100];
    size_t length = std::strlen(line);
    if (length > kScriptLineLimit) length = kScriptLineLimit;
    // The 5 covers the four header bytes and the closing zero; adding 3 and masking rounds up to a
    // multiple of 4. Five characters give 13, masked to 12.
    size_t size = (length + 5 + 3) & ~size_t{3};
    PacketWriter out(packet);
    out.U8(ImmediateChat);
    out.U8(uint32_t(size));
    out.Zeros(2);
    out.Bytes(line, length);
    out.Zeros(sizeof packet - out.Length());
    SessionSendChat(packet, int(size));
    MessageAddFromPlayer(packet, OwnConnectionIndex());
}

// The line after the slash: two slashes are "run" with the rest.
void RunSlashLine(const char* text, int quiet, int origin) {
    char word[16];
    const char* rest;
    if (text[1] == '/') {
        std::strcpy(word, "run");
        rest = SkipBlanks(text + 2);
    } else {
        rest = NextCommandWord(sizeof word, word, text);
    }
    if (strcasecmp(word, "me") == 0) {
        if (!GuestCommandGuard()) return;
        MessageFilter = 0;
    } else if (!quiet) {
        MessageAddHidden(text, 8);
    }
    if (RunCommandWord(word, rest, quiet, origin)) return;
    // On a host or alone the host's processor takes the words it knows, for
    // the own connection; a guest's line goes to its host as chat.
    if (!OnGuest()) {
        char reply[kCommandErrorSize];
        // Result 0 means the word was not taken, and the line falls through to chat; 2 means reply
        // holds an error text to show.
        int result = HostCommand(text + 1, 0, reply, sizeof reply);
        if (result == 2) ReportCommandError(reply, quiet);
        if (result != 0) return;
    }
    SendChat(text);
}

} // namespace

// Quiet callers get the text in the shared buffer, where a later error overwrites an earlier one.
void ReportCommandError(const char* text, int quiet) {
    if (quiet)
        BoundedCopy(Commands.errorText, text, sizeof Commands.errorText);
    else
        MessageAdd(text, 9);
}

int RequireArgument(const char* argument, int quiet) {
    if (argument && *argument) return 1;
    ReportCommandError(UiText(40), quiet);
    return 0;
}

// Steps over the first character unread, normally the slash, so text must not be empty. The word
// ends at a blank, an equals sign or size - 1 characters: "/laps=5" gives "laps" and returns "5".
const char* NextCommandWord(int size, char* word, const char* text) {
    const char* p = text + 1;
    int n = 0;
    while (*p && !IsBlank(*p) && *p != '=' && n < size - 1) word[n++] = *p++;
    word[n] = 0;
    // A full buffer returns at the first uncopied character, without skipping a separator.
    if (n == size - 1) return p;
    if (*p == '=' || IsBlank(*p)) ++p;
    return SkipBlanks(p);
}

int ParseIntArg(const char* text, int& number, char* rest, int restSize) {
    char word[16];
    // NextCommandWord skips one character, so text - 1 makes it start at text itself. On failure
    // number and rest stay untouched.
    const char* after = NextCommandWord(sizeof word, word, text - 1);
    if (!word[0]) return 41;
    number = ParseInt(word);
    BoundedCopy(rest, after, static_cast<size_t>(restSize));
    return 0;
}

// Accepts a single-character word only and folds a to z into capitals, so "a" yields 65. The
// caller's rest must hold 16 bytes.
int ParseCharArg(const char* text, int& code, char* rest) {
    char word[16];
    const char* after = NextCommandWord(sizeof word, word, text - 1);
    if (!word[0]) return 41;
    if (word[1]) return 47;
    code = static_cast<unsigned char>(word[0]);
    if (code >= 'a' && code <= 'z') code -= 32;
    BoundedCopy(rest, after, 16);
    return 0;
}

int CommandFloodGuard() {
    uint32_t now = CommandClock ? CommandClock() : 0;
    // Unsigned subtraction keeps the interval right when the clock wraps. A refused try leaves the
    // timestamp alone, so repeated tries do not lengthen the wait.
    if (now - Commands.lastLimited > kGuardMs) {
        Commands.lastLimited = now;
        return 1;
    }
    PlayBeep(kBeepInvalidKey);
    return 0;
}

// Keeps its own timestamp, so guest lines and the commands limited by CommandFloodGuard do not use
// up each other's interval.
int GuestCommandGuard() {
    if (!OnGuest()) return 1;
    uint32_t now = CommandClock ? CommandClock() : 0;
    if (now - Commands.lastGuestLine > kGuardMs) {
        Commands.lastGuestLine = now;
        return 1;
    }
    PlayBeep(kBeepInvalidKey);
    return 0;
}

// The exempt flag matters only for plain text and "/me"; other slash words are limited only if
// CommandClass knows them.
int ChatFloodGuard(const char* text, int exempt) {
    if (text[0] == '/') {
        char word[16];
        NextCommandWord(sizeof word, word, text);
        if (strcasecmp(word, "me") != 0) return CommandClass(word) != 0 ? CommandFloodGuard() : 1;
    }
    return exempt ? 1 : CommandFloodGuard();
}

// Returns the one-based place in the list, ignoring case, so "WS" gives 4; reordering the words
// changes the results.
int CommandClass(const char* word) {
    static const char* const words[] = {"m", "find", "w", "ws", "i"};
    for (int i = 0; i < 5; ++i)
        if (strcasecmp(word, words[i]) == 0) return i + 1;
    return 0;
}

int HostSettingClass(const char* word) {
    static const char* const words[] = {"qual", "laps", "hours", "wind"};
    for (int i = 0; i < 4; ++i)
        if (strcasecmp(word, words[i]) == 0) return i + 1;
    return 0;
}

void ClientCommand(const char* text, int quiet, int origin) {
    if (!text || !text[0]) return;
    // Whatever a remote key press sets off stays remote.
    if (KeyPressOrigin != OriginLocal) origin = OriginRemote;
    if (text[0] != '/') {
        if (!GuestCommandGuard()) return;
        if (!IsTelvexPrefix(text[0])) MessageFilter = 0;
        SendChat(text);
        return;
    }
    if (!text[1]) return;
    RunSlashLine(text, quiet, origin);
}

// Script files, at most 2048 bytes:
//   one command per line, ended by a line feed or carriage return; blanks and
//   tabs in front are skipped and the slash is optional; a line of two
//   slashes is a comment; characters below 32 are dropped; a line (slash
//   included) holds at most 95 characters.
void RunScript(const char* name, int origin) {
    if (Commands.scriptDepth >= kMaxScriptDepth) {
        MessageAdd(UiTexts[TX_3g_scrtooma], 9);
        return;
    }
    char path[96];
    if (!NameFitsFileName(name)) return;
    std::snprintf(path, sizeof path, "data\\script\\%s.tvn", name);
    if (!FileExists(path)) return;
    uint32_t size = GetFileSize(path);
    if (size > kScriptFileLimit) {
        MessageAdd(UiTexts[TX_3g_scrtoolo], 9);
        return;
    }
    std::vector<uint8_t> data;
    if (size == 0 || !ReadSmallFile(path, data, kScriptFileLimit) || data.empty()) {
        MessageAdd(UiTexts[TX_3g_scrempty], 9);
        return;
    }
    // Raised only after the early returns, so that each increment meets the decrement at the end;
    // leave the loop by break, not return.
    ++Commands.scriptDepth;
    size_t i = 0;
    int lineNumber = 1;
    while (i < data.size()) {
        while (i < data.size() && (data[i] == ' ' || data[i] == '\t')) ++i;
        char line[kScriptLineLimit + 1] = "/";
        // The buffer already starts with a slash. A line with its own slash starts at 0 and
        // overwrites it, so "laps 5" and "/laps 5" end up the same.
        int n = i < data.size() && data[i] == '/' ? 0 : 1;
        bool tooLong = false;
        while (i < data.size() && data[i] != '\n' && data[i] != '\r') {
            uint8_t c = data[i++];
            if (c < 32) continue;
            if (n > kScriptLineLimit - 1) {
                tooLong = true;
                break;
            }
            line[n++] = static_cast<char>(c);
        }
        if (tooLong) {
            char message[160];
            std::snprintf(message, sizeof message, UiTexts[TX_3g_xlnxtool], name, lineNumber);
            MessageAdd(message, 9);
            break;
        }
        line[n] = 0;
        int number = lineNumber;
        // Only line feeds count, so a carriage return and line feed pair advances the number once;
        // number keeps the value for this line's error message.
        if (i < data.size() && data[i] == '\n') ++lineNumber;
        if (i < data.size()) ++i;
        while (n > 0 && line[n - 1] == ' ') line[--n] = 0;
        if (n <= 1 || line[1] == '/') continue;
        // Cleared before each command so that an error from an earlier line is not reported again.
        Commands.errorText[0] = 0;
        ClientCommand(line, 1, origin);
        if (Commands.errorText[0]) {
            char message[kMessageTextSize];
            std::snprintf(message, sizeof message, UiTexts[TX_3g_x_ln_x_x], name, number,
                          Commands.errorText);
            MessageAdd(message, 9);
        }
    }
    --Commands.scriptDepth;
}
