// The dedicated host's page when the program runs without graphics: the
// host's status and track, its name, the players of its connections, the
// command line being typed and the latest message lines, drawn again at most
// 120 ms after the last change and no later than 240 ms after the first. It
// is written to a terminal (over ssh, say) and drawn into the main window
// when that window is on a display; either or both. Keys typed on standard
// input or into the window edit the command line; Enter runs it as a typed
// line, so host commands such as "/laps 5" reach the host's command
// processor.

#include "core/program/host_window.h"

#include "core/base/command_origin.h"
#include "core/base/config.h"
#include "core/base/frame_timing.h"
#include "core/base/game_state.h"
#include "core/base/input.h"
#include "core/base/log.h"
#include "core/base/start_mode.h"
#include "core/base/text.h"
#include "core/program/commands.h"
#include "net/host_commands.h"
#include "net/net.h"
#include "platform/events.h"
#include "platform/native_window.h"
#include "platform/terminal.h"
#include "ui/charset.h"
#include "ui/colours.h"
#include "ui/messages.h"
#include "ui/text.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kLineLimit = 64;
constexpr int kMessageRows = 9;
constexpr int kPlayerRows = 12;
constexpr int kRowStep = 12; ///< the glyphs' 11 pixel rows and one between

struct HostWindowState {
    bool inputEnabled = false;
    bool inputEnded = false; ///< standard input has ended: nothing more is read
    bool terminal = false;   ///< the page goes to a terminal
    bool onScreen = false;   ///< the page goes to the main window on a display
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

HostPage MakeHostPage() {
    HostPage page;
    char line[96];
    std::snprintf(line, sizeof line, "TVN %s%s", StartMode.dedicated ? "dedicated host " : "",
                  VersionText);
    page.title = line;
    char track[kTrackCodeSize] = {};
    CurrentTrackCode(track);
    const char* status = !SessionIsOnline()     ? "OFF LINE"
                         : GameMode == GameLive ? "IN GAME"
                                                : "ON LINE";
    std::snprintf(line, sizeof line, "Status : %s   Track : %s", status, track);
    page.status = line;
    page.hostName = Config.gameName;
    // Up to 24 players in two columns of 12.
    const int count = SessionIsOnline() ? ConnectionCount() : 0;
    for (int c = 0; c < count && c < 2 * kPlayerRows; ++c) {
        // The "names" command lists the user names instead.
        const char* name = HostSettings.showUserNames ? ConnectionUserName(c) : ConnectionName(c);
        page.names.emplace_back(name[0] ? name : "?");
    }
    page.commandLine = std::string("> ") + window.line;
    // The newest message lines, oldest on top.
    int first = Messages.count - kMessageRows;
    if (first < 0) first = 0;
    for (int i = first; i < Messages.count && i < kMessageLines; ++i) {
        const MessageLine& m = Messages.current[i];
        if (!m.text[0]) continue;
        const UiColour& c = m.colour ? *m.colour : *PaletteColour(7);
        page.messages.push_back(
            {m.text, uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue, m.codePage});
    }
    return page;
}

std::string HostPageText(const HostPage& page) {
    std::string text;
    auto row = [&](const std::string& line) { text += line + "\n"; };
    row(page.title);
    row("");
    row("");
    row(page.status);
    row("");
    row(PlainText(page.hostName.c_str()));
    row("");
    for (int r = 0; r < kPlayerRows; ++r) {
        std::string line;
        if (size_t(r) < page.names.size()) line = PlainText(page.names[size_t(r)].c_str());
        if (size_t(r + kPlayerRows) < page.names.size()) {
            line.resize(32, ' ');
            line += PlainText(page.names[size_t(r + kPlayerRows)].c_str());
        }
        row(line);
    }
    row("");
    row(page.commandLine);
    row("");
    for (const HostPageLine& m : page.messages) row(PlainText(m.text.c_str()));
    return text;
}

void DrawHostPage(const HostPage& page, TextPixels& target) {
    auto at = [&](int row, int x, const std::string& text, uint32_t rgb = 0xFFFFFF,
                  int codePage = 0) {
        DrawTextToDC(target, text.c_str(), x, row * kRowStep, rgb, codePage);
    };
    at(0, 0, page.title);
    at(3, 0, page.status);
    at(5, 0, page.hostName);
    for (size_t i = 0; i < page.names.size() && i < size_t(2 * kPlayerRows); ++i)
        at(7 + int(i) % kPlayerRows, i < size_t(kPlayerRows) ? 0 : 100, page.names[i]);
    at(20, 0, page.commandLine);
    int row = 22;
    for (const HostPageLine& m : page.messages) at(row++, 0, m.text, m.rgb, m.codePage);
}

void InitHostWindowText() {
    window = HostWindowState{};
    window.inputEnabled = true;
    window.terminal = platform::StandardOutputIsTerminal();
    window.onScreen = MainWindow && platform::WindowsOnDisplay();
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
    // The command line has the window's keyboard: typed keys come as text
    // (the screens behind the page may have closed their own text lines).
    if (window.onScreen && !platform::TextInputActive()) platform::StartTextInput();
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
    if (!window.terminal && !window.onScreen) return;
    const HostPage page = MakeHostPage();
    if (window.terminal) {
        const std::string text = "\x1b[H\x1b[2J" + HostPageText(page);
        platform::WriteStandardOutput(text.data(), text.size());
    }
    // The window's pixels need the character set's shapes.
    if (window.onScreen && MainWindow && !Charset.codePages.empty()) {
        int width = 0, height = 0;
        platform::GetWindowClientSize(MainWindow, width, height);
        if (width <= 0 || height <= 0) return;
        std::vector<uint32_t> pixels(size_t(width) * size_t(height), 0);
        TextPixels target{pixels.data(), width, height, width};
        DrawHostPage(page, target);
        platform::ShowWindowPixels(MainWindow, pixels.data(), width, height, width);
    }
}

void ShiftHostWindowTimes(uint32_t ms) {
    HostRepaintTimer& t = window.timer;
    if (t.next >= ms) t.next -= ms;
    if (t.latest >= ms) t.latest -= ms;
}
