// The dedicated host's page when the program runs without graphics in a
// terminal (over ssh, say): the host's status and track, its name, the
// players of its connections, the command line being typed and the latest
// message lines, written again at most 120 ms after the last change and no
// later than 240 ms after the first. Keys typed on standard input edit the
// command line; Enter runs it as a typed line, so host commands such as
// "/laps 5" reach the host's command processor.

#include "core/program/host_window.h"

#include "core/base/command_origin.h"
#include "core/base/config.h"
#include "core/base/frame_timing.h"
#include "core/base/game_state.h"
#include "core/base/log.h"
#include "core/base/start_mode.h"
#include "core/base/text.h"
#include "core/program/commands.h"
#include "net/host_commands.h"
#include "net/net.h"
#include "platform/terminal.h"
#include "ui/messages.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kLineLimit = 64;
constexpr int kMessageRows = 9;
constexpr int kPlayerRows = 12;

struct HostWindowState {
    bool inputEnabled = false;
    bool inputEnded = false; ///< standard input has ended: nothing more is read
    bool terminal = false;   ///< the page goes to a terminal
    char line[kLineLimit + 1] = {};
    int length = 0;
    uint32_t signature = 0; ///< the status, connections and names last drawn
    HostRepaintTimer timer;
};
// Program lifetime: InitHostWindowText sets it up at start-up.
HostWindowState window;

// The session's state as the page shows it: any change repaints.
uint32_t StateSignature() {
    uint32_t s = SessionIsOnline() ? 1u : 0u;
    s = s * 31 + uint32_t(GameMode);
    s = s * 31 + uint32_t(ConnectionCount());
    s = s * 31 + (HostSettings.showUserNames ? 1u : 0u);
    for (int c = 0; c < ConnectionCount(); ++c)
        for (const char* p = ConnectionName(c); *p; ++p) s = s * 31 + uint8_t(*p);
    return s;
}

// The text without colour and code page escapes ("^" and one character).
std::string PlainText(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p == '^' && p[1]) {
            ++p;
            continue;
        }
        if (uint8_t(*p) >= 32 && *p != 127) out += *p;
    }
    return out;
}

void RunHostLine() {
    std::string text = window.line;
    const size_t first = text.find_first_not_of(' ');
    const size_t last = text.find_last_not_of(' ');
    window.line[0] = 0;
    window.length = 0;
    if (first == std::string::npos) return;
    text = text.substr(first, last - first + 1);
    ClientCommand(text.c_str(), 0, OriginLocal);
}

} // namespace

void NoteHostWindowChange(HostRepaintTimer& t, uint32_t now) {
    t.next = now + 120;
    if (!t.pending) {
        t.latest = now + 240;
        t.pending = true;
    }
}

bool HostWindowRepaintDue(HostRepaintTimer& t, uint32_t now) {
    if (!t.pending) return false;
    if (int32_t(now - t.next) < 0 && int32_t(now - t.latest) < 0) return false;
    t.pending = false;
    return true;
}

std::string HostWindowPage() {
    std::string page;
    auto row = [&](const std::string& text) { page += text + "\n"; };
    char line[96];
    std::snprintf(line, sizeof line, "TVN %s%s", StartMode.dedicated ? "dedicated host " : "",
                  VersionText);
    row(line);
    row("");
    row("");
    char track[kTrackCodeSize] = {};
    CurrentTrackCode(track);
    const char* status = !SessionIsOnline()     ? "OFF LINE"
                         : GameMode == GameLive ? "IN GAME"
                                                : "ON LINE";
    std::snprintf(line, sizeof line, "Status : %s   Track : %s", status, track);
    row(line);
    row("");
    row(PlainText(Config.gameName));
    row("");
    // Up to 24 players in two columns of 12.
    std::string names[2 * kPlayerRows];
    const int count = SessionIsOnline() ? ConnectionCount() : 0;
    for (int c = 0; c < count && c < 2 * kPlayerRows; ++c) {
        // The "names" command lists the user names instead.
        const char* name = HostSettings.showUserNames ? ConnectionUserName(c) : ConnectionName(c);
        names[c] = name[0] ? PlainText(name) : "?";
    }
    for (int r = 0; r < kPlayerRows; ++r) {
        std::string text = names[r];
        if (!names[r + kPlayerRows].empty()) {
            text.resize(32, ' ');
            text += names[r + kPlayerRows];
        }
        row(text);
    }
    row("");
    row(std::string("> ") + window.line);
    row("");
    // The newest message lines, oldest on top.
    int first = Messages.count - kMessageRows;
    if (first < 0) first = 0;
    for (int i = first; i < Messages.count && i < kMessageLines; ++i)
        row(PlainText(Messages.current[i].text));
    return page;
}

void InitHostWindowText() {
    window = HostWindowState{};
    window.inputEnabled = true;
    window.terminal = platform::StandardOutputIsTerminal();
    platform::EnterCharacterMode();
    NoteHostWindowChange(window.timer, Timing.clock);
}

void HostWindowKey(int key) {
    if (!window.inputEnabled) return;
    if (key == 13 || key == 10) {
        RunHostLine();
    } else if (key == 27) {
        window.line[0] = 0;
        window.length = 0;
    } else if (key == 8 || key == 127) {
        if (window.length > 0) window.line[--window.length] = 0;
    } else if (key >= 32 && key < 127 && window.length < kLineLimit) {
        window.line[window.length++] = char(key);
        window.line[window.length] = 0;
    }
    HostWindowRepaint = true;
}

void UpdateHostWindow() {
    if (!window.inputEnabled) return;
    if (!window.inputEnded) {
        char keys[64];
        const int n = platform::ReadStandardInput(keys, sizeof keys);
        if (n < 0) window.inputEnded = true;
        for (int i = 0; i < n; ++i) HostWindowKey(uint8_t(keys[i]));
    }
    const uint32_t signature = StateSignature();
    if (HostWindowRepaint || signature != window.signature) {
        HostWindowRepaint = false;
        window.signature = signature;
        NoteHostWindowChange(window.timer, Timing.clock);
    }
    if (HostWindowRepaintDue(window.timer, Timing.clock)) DrawHostWindow();
}

void DrawHostWindow() {
    if (!window.terminal) return;
    const std::string page = "\x1b[H\x1b[2J" + HostWindowPage();
    platform::WriteStandardOutput(page.data(), page.size());
}

void ShiftHostWindowTimes(uint32_t ms) {
    HostRepaintTimer& t = window.timer;
    if (t.next >= ms) t.next -= ms;
    if (t.latest >= ms) t.latest -= ms;
}
