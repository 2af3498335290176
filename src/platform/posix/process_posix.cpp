#include "platform/process.h"

#include <atomic>
#include <clocale>
#include <csignal>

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

} // namespace platform
