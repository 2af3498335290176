// The test build's stand-in for the fuzzer: runs a fuzz target once on an
// empty input and once on every file of the folders and files named on the
// command line (a seed corpus), in name order, so that every stored input is
// checked with the test build's sanitizers on each run. scripts/fuzz builds
// the targets with the real fuzzer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

// The fuzzer's own limit on an input's size; a seed is far smaller.
constexpr std::uintmax_t kMaxInput = 1 << 20;

bool Collect(const std::filesystem::path& path, std::vector<std::filesystem::path>& files) {
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error)) {
        files.push_back(path);
        return true;
    }
    if (!std::filesystem::is_directory(path, error)) return false;
    for (std::filesystem::recursive_directory_iterator it(path, error), end; !error && it != end;
         it.increment(error))
        if (it->is_regular_file(error)) files.push_back(it->path());
    return !error;
}

bool Read(const std::filesystem::path& path, std::vector<uint8_t>& bytes) {
    std::error_code error;
    std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > kMaxInput) return false;
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return in.good() || in.eof();
}

} // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        if (!Collect(argv[i], files)) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
    }
    std::sort(files.begin(), files.end());
    uint8_t none = 0;
    LLVMFuzzerTestOneInput(&none, 0);
    std::vector<uint8_t> bytes;
    for (const auto& file : files) {
        if (!Read(file, bytes)) {
            std::fprintf(stderr, "cannot read %s or it is over %ju bytes\n", file.c_str(),
                         kMaxInput);
            return 1;
        }
        // Named before it runs, so that a sanitizer's report follows its input's name.
        std::printf("%s (%zu bytes)\n", file.c_str(), bytes.size());
        std::fflush(stdout);
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::printf("%zu inputs ran\n", files.size() + 1);
    return 0;
}
