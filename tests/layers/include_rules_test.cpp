// The source folders form layers: a folder includes only the folders beneath
// it, as the table below allows, and only the platform layer includes the
// system's window, graphics and socket headers. A new edge belongs in the
// table only when the lower folder really lies beneath the higher one; a seam
// that the higher layer fills at start-up is the way up.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each folder and the folders it may include, bottom to top.
const std::map<std::string, std::set<std::string>> kAllowed = {
    {"platform", {}},
    {"core/base", {"platform"}},
    {"sound", {"core/base", "platform"}},
    {"render", {"core/base", "platform"}},
    {"ui", {"render", "sound", "core/base", "platform"}},
    {"world", {"ui", "render", "sound", "core/base", "platform"}},
    {"vehicle", {"world", "render", "sound", "core/base", "platform"}},
    {"presentation", {"vehicle", "world", "ui", "render", "sound", "core/base", "platform"}},
    {"race",
     {"presentation", "vehicle", "world", "ui", "render", "sound", "core/base", "platform"}},
    {"net",
     {"race", "presentation", "vehicle", "world", "ui", "render", "sound", "core/base",
      "platform"}},
    {"external",
     {"net", "race", "presentation", "vehicle", "world", "ui", "render", "sound", "core/base",
      "platform"}},
    {"screens",
     {"external", "net", "race", "presentation", "vehicle", "world", "ui", "render", "sound",
      "core/base", "platform"}},
    {"core/program",
     {"screens", "external", "net", "race", "presentation", "vehicle", "world", "ui", "render",
      "sound", "core/base", "platform"}},
    {"", {"core/program"}}, // main.cpp
};

// The layer a path under src/ belongs to: its first folder, two for core.
std::string LayerOf(const std::string& path) {
    size_t slash = path.find('/');
    if (slash == std::string::npos) return "";
    std::string first = path.substr(0, slash);
    if (first != "core") return first;
    size_t second = path.find('/', slash + 1);
    return second == std::string::npos ? "" : path.substr(0, second);
}

struct Include {
    std::string file;
    int line;
    std::string target;
};

std::vector<Include> ReadIncludes(const fs::path& src) {
    static const std::regex includeLine(R"re(^\s*#\s*include\s*[<"]([^>"]+)[>"])re");
    std::vector<Include> all;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
        std::string file = fs::relative(entry.path(), src).generic_string();
        std::ifstream in(entry.path());
        std::string text;
        for (int n = 1; std::getline(in, text); ++n) {
            std::smatch m;
            if (std::regex_search(text, m, includeLine)) all.push_back({file, n, m[1].str()});
        }
    }
    return all;
}

bool IsSystemLayerHeader(const std::string& target) {
    static const std::regex systemHeader(
        R"(^(SDL2?/|SDL\.h|SDL_|epoxy/|GL/|sys/socket\.h|netinet/|arpa/inet\.h|poll\.h|netdb\.h))");
    return std::regex_search(target, systemHeader);
}

TEST(IncludeRules, FoldersIncludeOnlyTheLayersBeneathThem) {
    const fs::path src = fs::path(TVN_SOURCE_DIR) / "src";
    std::vector<Include> includes = ReadIncludes(src);
    ASSERT_GT(includes.size(), 100u) << "no sources under " << src;
    for (const Include& inc : includes) {
        if (!fs::exists(src / inc.target)) continue; // a system or library header
        std::string from = LayerOf(inc.file), to = LayerOf(inc.target);
        if (from == to) continue;
        auto row = kAllowed.find(from);
        ASSERT_NE(row, kAllowed.end()) << inc.file << ": folder " << from << " has no row";
        EXPECT_TRUE(row->second.count(to))
            << inc.file << ":" << inc.line << " includes " << inc.target << " (" << from
            << " may not include " << to << ")";
    }
}

TEST(IncludeRules, OnlyThePlatformLayerSeesTheSystemsHeaders) {
    const fs::path src = fs::path(TVN_SOURCE_DIR) / "src";
    for (const Include& inc : ReadIncludes(src)) {
        if (LayerOf(inc.file) == "platform") continue;
        EXPECT_FALSE(IsSystemLayerHeader(inc.target))
            << inc.file << ":" << inc.line << " includes " << inc.target;
    }
}

} // namespace
