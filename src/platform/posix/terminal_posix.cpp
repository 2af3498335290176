/*
 * Switches a terminal on standard input to unbuffered, unechoed reading and back, and moves bytes
 * through standard input and output. EnterCharacterMode saves the old mode and sets modeChanged,
 * which RestoreTerminalMode clears, at normal exit if not before. Input that is not a terminal
 * keeps its mode and can still be read by ReadStandardInput.
 */
#include "platform/terminal.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

termios savedMode;
std::atomic<bool> modeChanged{false};

void RestoreAtExit() {
    RestoreTerminalMode();
}

} // namespace

bool StandardInputIsTerminal() {
    return isatty(STDIN_FILENO) == 1;
}

bool StandardOutputIsTerminal() {
    return isatty(STDOUT_FILENO) == 1;
}

void EnterCharacterMode() {
    if (modeChanged || !StandardInputIsTerminal()) return;
    if (tcgetattr(STDIN_FILENO, &savedMode) != 0) return;
    termios raw = savedMode;
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
    // With both at 0, read returns at once even when no key was pressed.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return;
    modeChanged = true;
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit(RestoreAtExit);
    }
}

void RestoreTerminalMode() {
    // The exchange lets just one caller restore, and makes a repeated or unmatched call do
    // nothing.
    if (!modeChanged.exchange(false)) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
}

int ReadStandardInput(char* buffer, int size) {
    if (size <= 0) return 0;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&p, 1, 0);
    if (ready < 0) return errno == EINTR ? 0 : -1;
    if (ready == 0) return 0;
    // POLLHUP is not tested because a closed pipe may still hold data; once that is drained, read
    // returns 0 and the result is -1.
    if (p.revents & (POLLERR | POLLNVAL)) return -1;
    const ssize_t n = read(STDIN_FILENO, buffer, size_t(size));
    if (n < 0) return errno == EAGAIN || errno == EINTR ? 0 : -1;
    if (n == 0) return StandardInputIsTerminal() ? 0 : -1; // the pipe or file has ended
    return int(n);
}

void WriteStandardOutput(const char* text, size_t length) {
    while (length > 0) {
        const ssize_t n = write(STDOUT_FILENO, text, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        text += n;
        length -= size_t(n);
    }
}

} // namespace platform
