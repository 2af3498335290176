#include "demo_replay.h"

#include "airace.h"
#include "core/base/crc_tea.h"
#include "platform/files.h"
#include "race/spr_replay.h"
#include "render/model/car_models.h"
#include "vehicle/car.h"
#include "vehicle/tyre_contact.h"
#include "vehicle/tyre_tables.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The generated source: the replay as the array declared in
// screens/front_end.h.
bool WriteSource(const char* path, const std::vector<uint8_t>& bytes) {
    std::string text = "// Written by the data builder: the built-in demonstration replay.\n"
                       "#include \"screens/front_end.h\"\n\n"
                       "const unsigned char BuiltinReplay[] = {\n";
    char item[8];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(item, sizeof item, "%u,", unsigned(bytes[i]));
        text += item;
        if (i % 24 == 23) text += '\n';
    }
    text += "\n};\nconst size_t BuiltinReplaySize = sizeof BuiltinReplay;\n";
    return platform::WriteWholeFile(path, text.data(), text.size());
}

} // namespace

bool WriteDemoReplay(const char* replayPath, const char* sourcePath) {
    // Long enough that the intro's 37 s end it, not the replay's end: a 10 s
    // countdown and 28 s of racing from the grid.
    AIRaceSettings s;
    s.site = "Harnwick";
    s.code = "HY";
    s.config = 1;
    s.cars = 5;
    s.laps = 3;
    s.seconds = 28;
    s.seed = 4242;
    // The replay's check words and setup keys are sums over the program's
    // table, which only the program's start-up makes.
    InitCrcTable();
    BuildTyreSurfaceTable();
    BuildTyreGripCurves();
    const char* missing = LoadCarModels();
    if (missing) {
        std::fprintf(stderr, "tvn_databuilder: car model missing: %s\n", missing);
        return false;
    }
    auto savedHook = CarHooks.findBuiltInObject;
    CarHooks.findBuiltInObject = FindBuiltInObject;
    AIRaceFigures f = RunAIRace(s);
    CarHooks.findBuiltInObject = savedHook;
    FreeCarModels();
    char recorded[64];
    std::snprintf(recorded, sizeof recorded, "data\\spr\\%s.spr", SprTempName);
    std::vector<uint8_t> bytes;
    bool read = f.cars > 0 && platform::ReadWholeFile(recorded, bytes);
    platform::RemoveFile(recorded);
    if (!read) {
        std::fprintf(stderr, "tvn_databuilder: the demonstration race was not recorded%s%s\n",
                     f.error.empty() ? "" : ": ", f.error.c_str());
        return false;
    }
    if (!platform::WriteWholeFile(replayPath, bytes.data(), bytes.size()) ||
        !WriteSource(sourcePath, bytes)) {
        std::fprintf(stderr, "tvn_databuilder: cannot write the demonstration replay\n");
        return false;
    }
    std::printf("Demonstration replay: %zu bytes, %u steps\n", bytes.size(), f.endStep);
    return true;
}
