// libFuzzer target for the list of default files kept in the working folder:
// parsing must stay bounded, keep only paths inside the folder and read back
// what it writes.

#include "core/program/working_folder.h"

#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size > kDefaultFilesListLimit) return 0;
    std::string_view text(reinterpret_cast<const char*>(input), size);
    auto files = ParseDefaultFilesList(text);
    for (const auto& [path, file] : files) {
        if (file.size < -1) abort();
        if (path.empty() || path[0] == '/' || path.find(':') != std::string::npos) abort();
        std::string wrapped = "/" + path + "/";
        if (wrapped.find("/../") != std::string::npos || wrapped.find("//") != std::string::npos)
            abort();
    }
    if (ParseDefaultFilesList(FormatDefaultFilesList(files)) != files) abort();
    return 0;
}
