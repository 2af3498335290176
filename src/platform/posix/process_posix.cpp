#include "platform/process.h"

#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace platform {

namespace {
volatile std::sig_atomic_t quitSignal = 0; ///< the signal's number; 0 none
volatile std::sig_atomic_t modalWait = 0;

// A box may run in a child process of its own (the display library forks
// one), which must end with the program. The children that ran before the
// box are left alone. Set up by SetModalWait outside any handler.
constexpr int kMaxChildren = 64;
pid_t childrenBefore[kMaxChildren];
int childrenBeforeCount = 0;
char childrenPath[64] = {}; ///< the main thread's list of children in /proc

// Reads the child process ids of the main thread; async-signal-safe.
int ReadChildren(pid_t* out, int max) {
    int fd = open(childrenPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[1024];
    ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    int count = 0;
    pid_t value = 0;
    bool digits = false;
    for (ssize_t i = 0; i < n && count < max; ++i) {
        if (text[i] >= '0' && text[i] <= '9') {
            value = value * 10 + (text[i] - '0');
            digits = true;
        } else if (digits) {
            out[count++] = value;
            value = 0;
            digits = false;
        }
    }
    return count;
}

// Ends the program as the signal's default action does (delivered once a
// handler that raises it returns), and with it the box's own child.
void EndBySignal(int signal) {
    pid_t now[kMaxChildren];
    int count = ReadChildren(now, kMaxChildren);
    for (int i = 0; i < count; ++i) {
        bool before = false;
        for (int k = 0; k < childrenBeforeCount; ++k)
            before = before || childrenBefore[k] == now[i];
        if (!before) kill(now[i], signal);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void OnQuitSignal(int signal) {
    quitSignal = signal;
    if (modalWait) EndBySignal(signal);
}
} // namespace

void SetModalWait(bool waiting) {
    if (waiting) {
        snprintf(childrenPath, sizeof childrenPath, "/proc/self/task/%d/children", int(getpid()));
        childrenBeforeCount = ReadChildren(childrenBefore, kMaxChildren);
    }
    modalWait = waiting ? 1 : 0;
    // A request that came before the box would never be taken.
    if (waiting && quitSignal) EndBySignal(quitSignal);
}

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

namespace {
struct ThreadStart {
    void (*entry)(void*);
    void* argument;
};
void* RunThread(void* start) {
    ThreadStart s = *static_cast<ThreadStart*>(start);
    delete static_cast<ThreadStart*>(start);
    s.entry(s.argument);
    return nullptr;
}
} // namespace

bool StartDetachedThread(void (*entry)(void*), void* argument, size_t stackBytes) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attributes, stackBytes);
    auto* start = new ThreadStart{entry, argument};
    pthread_t thread;
    bool ok = pthread_create(&thread, &attributes, RunThread, start) == 0;
    pthread_attr_destroy(&attributes);
    if (!ok) delete start;
    return ok;
}

} // namespace platform
