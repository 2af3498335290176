// The source folders form a tree of layers, as the layer table src/layers.txt
// draws it: a folder includes only its own headers and those of the rows
// beneath it, each library links exactly the libraries of the rows it names,
// the simulation never reaches the presentation (so a dedicated host and the
// replay check run without drawing, sound or the toolkit), and only the
// platform layer includes the system's window, graphics and socket headers.
// The tests of a folder keep to its layer as well. A new row or edge belongs
// in the table only when the lower folder really lies beneath the higher one;
// a seam that the higher layer fills at start-up is the way up.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct LayerRow {
    std::string library;
    std::string side; ///< root, model, simulation, presentation or join
    std::vector<std::string> beneath;
};

struct LayerTable {
    std::map<std::string, LayerRow> rows; ///< by folder; "." is src/ itself
    std::vector<std::string> order;       ///< table order, bottom first
    std::vector<std::string> faults;      ///< what could not be read
};

LayerTable ReadLayerTable() {
    LayerTable table;
    std::ifstream in(fs::path(TVN_SOURCE_DIR) / "src" / "layers.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string folder;
        LayerRow row;
        words >> folder >> row.library >> row.side;
        for (std::string below; words >> below;)
            if (below != "-") row.beneath.push_back(below);
        if (row.side.empty()) table.faults.push_back("short row: " + line);
        for (const std::string& below : row.beneath)
            if (!table.rows.count(below))
                table.faults.push_back(folder + " names " + below +
                                       ", which is not a row above it");
        table.rows[folder] = row;
        table.order.push_back(folder);
    }
    return table;
}

// The rows beneath a row, down to the root (not the row itself).
std::set<std::string> Beneath(const LayerTable& table, const std::string& folder) {
    std::set<std::string> seen;
    std::vector<std::string> open = {folder};
    while (!open.empty()) {
        std::string f = open.back();
        open.pop_back();
        auto row = table.rows.find(f);
        if (row == table.rows.end()) continue;
        for (const std::string& below : row->second.beneath)
            if (seen.insert(below).second) open.push_back(below);
    }
    return seen;
}

// The row a path under src/ belongs to: the longest folder of the table that
// holds it ("." for the files of src/ itself); empty when none does.
std::string RowOf(const LayerTable& table, const std::string& path) {
    std::string best = path.find('/') == std::string::npos && table.rows.count(".") ? "." : "";
    for (const auto& [folder, row] : table.rows) {
        if (folder == "." || path.rfind(folder + "/", 0) != 0) continue;
        if (folder.size() > best.size() || best == ".") best = folder;
    }
    return best;
}

struct Include {
    std::string file; ///< relative to its root (src/ or tests/)
    int line;
    std::string target;
};

// The file named by an include line ("#include <x>" or "#include \"x\"",
// blanks allowed around the hash), or empty for any other line.
std::string IncludedFile(const std::string& line) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#') return "";
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0) return "";
    i = line.find_first_not_of(" \t", i + 7);
    if (i == std::string::npos || (line[i] != '<' && line[i] != '"')) return "";
    size_t end = line.find(line[i] == '<' ? '>' : '"', i + 1);
    return end == std::string::npos ? "" : line.substr(i + 1, end - i - 1);
}

std::vector<Include> ReadIncludes(const fs::path& root) {
    std::vector<Include> all;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
        std::string file = fs::relative(entry.path(), root).generic_string();
        std::ifstream in(entry.path());
        std::string text;
        for (int n = 1; std::getline(in, text); ++n) {
            std::string target = IncludedFile(text);
            if (!target.empty()) all.push_back({file, n, target});
        }
    }
    return all;
}

bool IsSystemLayerHeader(const std::string& target) {
    static const char* const prefixes[] = {"SDL/",        "SDL2/",  "SDL.h",        "SDL_",
                                           "epoxy/",      "GL/",    "sys/socket.h", "netinet/",
                                           "arpa/inet.h", "poll.h", "netdb.h"};
    for (const char* p : prefixes)
        if (target.rfind(p, 0) == 0) return true;
    return false;
}

// What the build wrote of the link lines: "library NAME:LIBS" and
// "test FOLDER NAME:LIBS", the libraries separated by ';'.
struct LinkLines {
    std::map<std::string, std::vector<std::string>> libraries;
    std::vector<std::pair<std::string, std::string>> tests; ///< folder, program
    std::map<std::string, std::vector<std::string>> testLinks;
};

LinkLines ReadLinkLines() {
    LinkLines lines;
    std::ifstream in(TVN_LAYER_LINKS);
    std::string line;
    while (std::getline(in, line)) {
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::istringstream head(line.substr(0, colon));
        std::string kind, folder, name;
        head >> kind;
        if (kind == "test") head >> folder;
        head >> name;
        std::vector<std::string> links;
        std::istringstream rest(line.substr(colon + 1));
        // Entries that CMake marks with "::@" say which folder linked; they
        // are no libraries.
        for (std::string link; std::getline(rest, link, ';');)
            if (!link.empty() && link.rfind("::@", 0) != 0) links.push_back(link);
        if (kind == "library") lines.libraries[name] = links;
        if (kind == "test") {
            lines.tests.push_back({folder, name});
            lines.testLinks[name] = links;
        }
    }
    return lines;
}

// Every library of ours a link line reaches, through the lines the build wrote.
std::set<std::string> LinkClosure(const LinkLines& lines, const std::vector<std::string>& links) {
    std::set<std::string> seen;
    std::vector<std::string> open(links.begin(), links.end());
    while (!open.empty()) {
        std::string l = open.back();
        open.pop_back();
        if (l.rfind("tvn_", 0) != 0 || !seen.insert(l).second) continue;
        auto next = lines.libraries.find(l);
        if (next != lines.libraries.end())
            open.insert(open.end(), next->second.begin(), next->second.end());
    }
    return seen;
}

bool SideMayReach(const std::string& from, const std::string& to) {
    if (from == "join") return true;
    if (from == "presentation") return to != "join";
    if (from == "simulation") return to == "simulation" || to == "model" || to == "root";
    if (from == "model") return to == "model" || to == "root";
    return to == "root";
}

class IncludeRules : public ::testing::Test {
protected:
    static void SetUpTestSuite() { table = new LayerTable(ReadLayerTable()); }
    static void TearDownTestSuite() {
        delete table;
        table = nullptr;
    }
    static inline LayerTable* table = nullptr;
    const fs::path src = fs::path(TVN_SOURCE_DIR) / "src";
    const fs::path tests = fs::path(TVN_SOURCE_DIR) / "tests";

    // An include of a file under src/, from a file of the row `from`.
    void CheckInclude(const std::string& from, const Include& inc, const std::string& where) {
        if (!fs::exists(src / inc.target)) return; // a system, library or test header
        std::string to = RowOf(*table, inc.target);
        if (to == from) return;
        EXPECT_TRUE(Beneath(*table, from).count(to))
            << where << ":" << inc.line << " includes " << inc.target << " (" << from
            << " may not include " << to << ")";
    }
};

TEST_F(IncludeRules, TheTableIsATreeWhoseSimulationNeverReachesThePresentation) {
    for (const std::string& fault : table->faults) ADD_FAILURE() << fault;
    ASSERT_GT(table->rows.size(), 10u);
    for (const auto& [folder, row] : table->rows) {
        EXPECT_TRUE(row.side == "root" || row.side == "model" || row.side == "simulation" ||
                    row.side == "presentation" || row.side == "join")
            << folder << ": side " << row.side;
        for (const std::string& below : Beneath(*table, folder))
            EXPECT_TRUE(SideMayReach(row.side, table->rows.at(below).side))
                << folder << " (" << row.side << ") stands on " << below << " ("
                << table->rows.at(below).side << ")";
    }
}

TEST_F(IncludeRules, EverySourceFolderHasARow) {
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
        std::string file = fs::relative(entry.path(), src).generic_string();
        EXPECT_FALSE(RowOf(*table, file).empty()) << file << " lies in no row of src/layers.txt";
    }
}

TEST_F(IncludeRules, FoldersIncludeOnlyTheLayersBeneathThem) {
    std::vector<Include> includes = ReadIncludes(src);
    ASSERT_GT(includes.size(), 100u) << "no sources under " << src;
    for (const Include& inc : includes) CheckInclude(RowOf(*table, inc.file), inc, inc.file);
}

// tests/world/draw tests the row world/draw, and so on; the folders of no row
// (the tools, the support, this test) are not checked.
TEST_F(IncludeRules, TestsIncludeOnlyTheLayerTheyTestAndWhatLiesBeneathIt) {
    for (const Include& inc : ReadIncludes(tests)) {
        std::string folder = fs::path(inc.file).parent_path().generic_string();
        if (folder.size() > 5 && folder.substr(folder.size() - 5) == "/fuzz")
            folder = folder.substr(0, folder.size() - 5);
        if (!table->rows.count(folder)) continue;
        CheckInclude(folder, inc, "tests/" + inc.file);
    }
}

TEST_F(IncludeRules, OnlyThePlatformLayerSeesTheSystemsHeaders) {
    for (const Include& inc : ReadIncludes(src)) {
        if (RowOf(*table, inc.file) == "platform") continue;
        EXPECT_FALSE(IsSystemLayerHeader(inc.target))
            << inc.file << ":" << inc.line << " includes " << inc.target;
    }
}

TEST_F(IncludeRules, EachLibraryLinksExactlyTheRowsBeneathIt) {
    LinkLines lines = ReadLinkLines();
    ASSERT_FALSE(lines.libraries.empty()) << "no link lines in " << TVN_LAYER_LINKS;
    std::map<std::string, std::string> folderOf;
    for (const auto& [folder, row] : table->rows) folderOf[row.library] = folder;
    for (const auto& [folder, row] : table->rows) {
        auto line = lines.libraries.find(row.library);
        ASSERT_NE(line, lines.libraries.end()) << row.library << " has no link line";
        std::set<std::string> linked, wanted;
        for (const std::string& l : line->second)
            if (folderOf.count(l)) linked.insert(l);
        for (const std::string& below : row.beneath) wanted.insert(table->rows.at(below).library);
        EXPECT_EQ(linked, wanted) << row.library << " links other layers than the table names";
    }
}

TEST_F(IncludeRules, TestProgramsLinkOnlyTheLayerTheyTestAndWhatLiesBeneathIt) {
    LinkLines lines = ReadLinkLines();
    ASSERT_FALSE(lines.tests.empty());
    std::map<std::string, std::string> folderOf;
    for (const auto& [folder, row] : table->rows) folderOf[row.library] = folder;
    int simulationPrograms = 0;
    for (const auto& [folder, program] : lines.tests) {
        auto row = table->rows.find(folder);
        if (row == table->rows.end()) continue;
        std::set<std::string> allowed = Beneath(*table, folder);
        allowed.insert(folder);
        simulationPrograms += row->second.side == "simulation";
        for (const std::string& library : LinkClosure(lines, lines.testLinks[program])) {
            auto f = folderOf.find(library);
            if (f == folderOf.end()) continue; // a tool's or the tests' own library
            EXPECT_TRUE(allowed.count(f->second))
                << program << " (tests/" << folder << ") links " << library;
        }
    }
    EXPECT_GE(simulationPrograms, 4) << "the world, vehicle, race and net tests";
}

} // namespace
