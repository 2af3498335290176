// Process start to the entry screen: the real program is started in a fresh
// working folder and timed until its log says the initialisation has ended
// (the entry screen is shown on the frame that follows); then it is asked to
// close, as the desktop asks it, and the shut-down is waited for untimed. A
// race named on the command line is timed from the end of the
// initialisation to the race's start (the track loads in between). Run it
// under a virtual display with the software renderer, as the tests run.

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string MakeRoot() {
    std::string tmpl = (fs::temp_directory_path() / "tvn_startup_XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return "";
    return tmpl;
}

bool LogSays(const std::string& root, const char* line) {
    std::ifstream log(fs::path(root) / "deb.log");
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    return text.find(line) != std::string::npos;
}

// Seconds from spawning the program (with one option, or none) to its entry
// screen, or from the end of its initialisation to the start of the race the
// option names; negative on failure.
double StartOnce(const std::string& root, const char* option = nullptr) {
    fs::remove(fs::path(root) / "deb.log");
    setenv("TVN_ROOT", root.c_str(), 1);
    const char* argv[] = {TVN_PROGRAM, option, nullptr};
    auto start = Clock::now();
    pid_t pid;
    if (posix_spawn(&pid, TVN_PROGRAM, nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return -1;
    double seconds = -1;
    bool ready = false;
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return -1; // ended before it was ready
        if (!ready && LogSays(root, "end of initialisation")) {
            ready = true;
            if (option) {
                start = Clock::now();
            } else {
                seconds = std::chrono::duration<double>(Clock::now() - start).count();
                break;
            }
        }
        if (ready && LogSays(root, "Game : started")) {
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
            break;
        }
        if (Clock::now() - start > std::chrono::seconds(60)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return seconds;
}

void Run(benchmark::State& state, bool fresh) {
    std::string root = MakeRoot();
    if (!fresh && StartOnce(root) < 0) {
        state.SkipWithError("the program did not start and close cleanly");
        return;
    }
    for (auto _ : state) {
        if (fresh) {
            fs::remove_all(root);
            root = MakeRoot();
        }
        double seconds = StartOnce(root);
        if (seconds < 0) {
            state.SkipWithError("the program did not start and close cleanly");
            break;
        }
        state.SetIterationTime(seconds);
    }
    fs::remove_all(root);
}

// First start: the working folder is filled from the build's default data.
void BM_FirstStartToEntryScreen(benchmark::State& state) {
    Run(state, true);
}

// Later starts: the settings files and the texture cache exist already.
void BM_StartToEntryScreen(benchmark::State& state) {
    Run(state, false);
}

// A race named on the command line: from the end of the initialisation to
// the race's start, with the track loaded in the intro's slices on the way.
void BM_NamedRaceFromInitialisationToStart(benchmark::State& state) {
    std::string root = MakeRoot();
    // A returning user who chose not to load a track at start: no first-start
    // walk stands between the start and the race.
    std::ofstream(fs::path(root) / "cfg.txt") << "Welcome Z 0\nEditor Options 4\n";
    if (StartOnce(root) < 0) {
        state.SkipWithError("the program did not start and close cleanly");
        return;
    }
    for (auto _ : state) {
        double seconds = StartOnce(root, "/track=UO1/laps=3");
        if (seconds < 0) {
            state.SkipWithError("the race did not start, or the program did not close cleanly");
            break;
        }
        state.SetIterationTime(seconds);
    }
    fs::remove_all(root);
}

} // namespace

BENCHMARK(BM_FirstStartToEntryScreen)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseManualTime();
BENCHMARK(BM_StartToEntryScreen)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK(BM_NamedRaceFromInitialisationToStart)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseManualTime();
