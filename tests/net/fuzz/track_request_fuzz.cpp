// Feeds track change requests and tracks file lines into the host's check.
//
// Input: byte 0 the configuration, byte 1 reversed, bytes 2..33 the site
// name, then the tracks file's lines (split at line ends, as the host keeps
// them: at most 7 characters, at most 256 lines); no lines: no file.

#include "net/track_change.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 34) return 0;
    char name[33] = {};
    std::memcpy(name, data + 2, 32);
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 34; i <= size; ++i) {
        if (i == size || data[i] == '\n') {
            if (!line.empty() && line.size() <= 7 && lines.size() < 256) lines.push_back(line);
            line.clear();
        } else if (line.size() < 8) {
            line += char(data[i] ? data[i] : ' ');
        }
    }
    std::vector<const char*> pointers;
    for (const std::string& l : lines) pointers.push_back(l.c_str());
    const TrackChangeCheck check =
        CheckTrackRequest(name, data[0], data[1] != 0, "Harnwick",
                          lines.empty() ? nullptr : pointers.data(), int(pointers.size()));
    if (check.accepted && (check.configuration < 1 || check.configuration > 12)) std::abort();
    if (!check.accepted && std::strlen(check.error) == 0) std::abort();
    return 0;
}
