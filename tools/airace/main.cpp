// Races computer drivers without a display on every circuit configuration
// of every site of the data folder and prints, per configuration, the cars
// that finished, the laps completed (a lapped car finishes a lap short), the best lap, how often a
// car left the road, car-to-car contacts and stuck recoveries:
//   tvn_airace [data folder] [cars] [laps] [car name] [track code...]
// Reversible configurations are raced both ways. Track codes (the site's
// letters, the configuration and "R" when reversed: "HY3", "ME2R") limit the
// races to those configurations. Exits 1 when a car did not finish.
//   tvn_airace [data folder] hotlap SITE CONFIG SECONDS
// instead drives a hot-lap session of that many seconds on the site (its two
// letters) with a computer driver at the local driver's wheel, leaves its
// replay as data/spr/temp_spr.spr and prints the best valid lap's number;
// exits 1 when no valid lap was driven.
#include "airace.h"

#include "core/base/config.h"
#include "core/base/crc_tea.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "platform/files.h"
#include "render/model/car_models.h"
#include "vehicle/car.h"
#include "vehicle/tyre_contact.h"
#include "vehicle/tyre_tables.h"
#include "world/track_path.h"
#include "world/world.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

int HotLapSession(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: tvn_airace FOLDER hotlap SITE CONFIG SECONDS\n");
        return 2;
    }
    AIRaceSettings s;
    for (const TrackSiteRow& row : TrackSites)
        if (strcasecmp(row.code, argv[3]) == 0) s.site = row.longName, s.code = row.code;
    s.config = std::atoi(argv[4]);
    s.seconds = std::atoi(argv[5]);
    s.hotLap = true;
    if (!s.site || s.seconds < 1) {
        std::fprintf(stderr, "tvn_airace: unknown site %s or no time\n", argv[3]);
        return 2;
    }
    Config.sprAutoSave = 1;
    // Why a lap is not valid, as the program would show it.
    Ui.message = [](const char* text, int) { std::printf("%s\n", text); };
    AIRaceFigures f = RunAIRace(s);
    Ui.message = nullptr;
    std::printf("%s %d: %u steps, %d laps, best valid lap %d%s%s\n", s.code, s.config, f.endStep,
                f.lapsCompleted, f.bestHotLap, f.error.empty() ? "" : ", ", f.error.c_str());
    return f.bestHotLap > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const char* folder = argc > 1 ? argv[1] : ".";
    const bool hotLap = argc > 2 && std::strcmp(argv[2], "hotlap") == 0;
    int cars = argc > 2 ? std::atoi(argv[2]) : 19;
    int laps = argc > 3 ? std::atoi(argv[3]) : 3;
    const char* car = argc > 4 ? argv[4] : "Karvel Pica";
    if (!hotLap && (cars < 1 || cars > 32 || laps < 1 || laps > 100)) {
        std::fprintf(stderr, "usage: tvn_airace [data folder] [cars 1..32] [laps 1..100] [car]\n");
        return 2;
    }
    if (!platform::ChangeWorkingFolder(folder)) {
        std::fprintf(stderr, "tvn_airace: cannot enter %s\n", folder);
        return 1;
    }
    InitCrcTable();
    ResetUiTexts();
    BuildTyreSurfaceTable();
    BuildTyreGripCurves();
    if (const char* missing = LoadCarModels()) {
        std::fprintf(stderr, "tvn_airace: car model missing: %s\n", missing);
        return 1;
    }
    CarHooks.findBuiltInObject = FindBuiltInObject;
    if (hotLap) {
        int code = HotLapSession(argc, argv);
        CarHooks.findBuiltInObject = nullptr;
        FreeCarModels();
        return code;
    }
    Config.sprAutoSave = 0; // the races leave no replay in the data folder
    std::printf("%-24s %-5s %7s %5s %8s %8s %10s %9s %9s %9s %9s\n", "site", "track", "length",
                "cars", "finished", "laps", "best lap", "off road", "contacts", "recovered",
                "overtakes");
    int failures = 0;
    for (const TrackSiteRow& row : TrackSites)
        for (int config = 1; config <= row.configCount; ++config)
            for (int reversed = 0; reversed <= (row.reversible[config - 1] ? 1 : 0); ++reversed) {
                char track[8];
                std::snprintf(track, sizeof track, "%s%d%s", row.code, config, reversed ? "R" : "");
                bool named = argc <= 5;
                for (int a = 5; a < argc; ++a) named = named || strcasecmp(argv[a], track) == 0;
                if (!named) continue;
                AIRaceSettings s;
                s.site = row.longName;
                s.code = row.code;
                s.config = config;
                s.reversed = reversed;
                s.cars = cars;
                s.laps = laps;
                s.car = car;
                AIRaceFigures f = RunAIRace(s);
                if (!f.loaded || !f.looped || f.cars == 0) continue; // not a circuit
                char best[16] = "-";
                if (f.bestLap)
                    std::snprintf(best, sizeof best, "%u:%02u.%02u", f.bestLap / 6000,
                                  f.bestLap / 100 % 60, f.bestLap % 100);
                std::printf("%-24s %-5s %6.0fm %5d %8d %4d/%-3d %10s %9d %9d %9d %9d\n",
                            row.longName, track, double(f.lengthMetres), f.cars, f.finished,
                            f.lapsCompleted, f.cars * laps, best, f.leftRoad, f.contacts,
                            f.recoveries, f.overtakes);
                std::fflush(stdout);
                if (f.finished < f.cars) ++failures;
            }
    CarHooks.findBuiltInObject = nullptr;
    FreeCarModels();
    return failures ? 1 : 0;
}
