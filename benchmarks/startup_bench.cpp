// Process start to the entry screen: the real program is started in a fresh
// working folder whose start script exits at once, so one iteration is the
// whole start-up (default data brought in, window, device, textures, fonts,
// car models), the entry screen's first frame and the shut-down. Run it under a
// virtual display with the software renderer, as the tests run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string MakeRoot() {
    std::string tmpl = (fs::temp_directory_path() / "tvn_startup_XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return "";
    fs::create_directories(fs::path(tmpl) / "data" / "script");
    std::ofstream(fs::path(tmpl) / "data" / "script" / "autoexec.tvn") << "/exit\n";
    return tmpl;
}

int RunOnce(const std::string& root) {
    setenv("TVN_ROOT", root.c_str(), 1);
    const char* argv[] = {TVN_PROGRAM, "/windowed=yes", nullptr};
    pid_t pid;
    if (posix_spawn(&pid, TVN_PROGRAM, nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// First start: the working folder is filled from the build's default data.
void BM_FirstStartToEntryScreen(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::string root = MakeRoot();
        state.ResumeTiming();
        int code = RunOnce(root);
        state.PauseTiming();
        fs::remove_all(root);
        state.ResumeTiming();
        if (code != 0) {
            state.SkipWithError("the program did not start and exit cleanly");
            return;
        }
    }
}

// Later starts: settings files and the texture cache exist already.
void BM_StartToEntryScreen(benchmark::State& state) {
    std::string root = MakeRoot();
    if (RunOnce(root) != 0) {
        state.SkipWithError("the program did not start and exit cleanly");
        return;
    }
    for (auto _ : state)
        if (RunOnce(root) != 0) {
            state.SkipWithError("the program did not start and exit cleanly");
            break;
        }
    fs::remove_all(root);
}

} // namespace

BENCHMARK(BM_FirstStartToEntryScreen)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_StartToEntryScreen)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
