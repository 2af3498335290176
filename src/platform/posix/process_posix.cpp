#include "platform/process.h"

#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace platform {

namespace {
volatile std::sig_atomic_t quitSignal = 0;
void OnQuitSignal(int) {
    quitSignal = 1;
}
} // namespace

void InstallQuitSignals() {
    struct sigaction sa {};
    sa.sa_handler = OnQuitSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr); // the terminal was closed
}

bool TakeQuitSignal() {
    if (!quitSignal) return false;
    quitSignal = 0;
    return true;
}

void UseClassicNumberFormat() {
    std::setlocale(LC_NUMERIC, "C");
}

namespace {
// Programs started without waiting, reaped at the next start (program).
std::vector<pid_t> RunningPrograms;
} // namespace

bool StartProgram(const char* program, const char* argument, bool wait) {
    for (size_t i = 0; i < RunningPrograms.size();) {
        if (waitpid(RunningPrograms[i], nullptr, WNOHANG) != 0)
            RunningPrograms.erase(RunningPrograms.begin() + static_cast<long>(i));
        else
            ++i;
    }
    char* argv[3] = {const_cast<char*>(program),
                     argument && *argument ? const_cast<char*>(argument) : nullptr, nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return false;
    if (!wait) {
        RunningPrograms.push_back(pid);
        return true;
    }
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

} // namespace platform
