// Drives each default car with full throttle and automatic gears and prints
// its 0-100 km/h and standing 400 m times from the first start position of
// the generated Dunmere up its start straight, then the same on level ground
// with its top speed within 120 s (no straight of the track is long enough
// for it); a dash is a figure the run never reached:
//   tvn_cardrive [data folder] [car code...]
// or prints a table per step of one car driven by a script:
//   tvn_cardrive [data folder] --trace CODE [seconds:throttle[:brake]...]
#include "flat_drive.h"

#include "core/base/car_table.h"
#include "core/base/ui_text.h"
#include "platform/files.h"
#include "render/model/car_models.h"
#include "vehicle/car.h"
#include "vehicle/tyre_contact.h"
#include "vehicle/tyre_tables.h"
#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The table of one car: the script's phases on the command line as
// seconds:throttle:brake triples, by default a second at rest, ten at full
// throttle and three braking.
int Trace(const char* code, char** args, int count) {
    std::vector<DrivePhase> phases;
    for (int i = 0; i < count; ++i) {
        DrivePhase p;
        if (std::sscanf(args[i], "%f:%f:%f", &p.seconds, &p.throttle, &p.brake) < 2 ||
            !(p.seconds >= 0 && p.seconds <= 600) || !(p.throttle >= 0 && p.throttle <= 1) ||
            !(p.brake >= 0 && p.brake <= 1)) {
            std::fprintf(stderr,
                         "a phase is seconds:throttle[:brake], up to 600 s, pedals 0 to 1: %s\n",
                         args[i]);
            return 1;
        }
        phases.push_back(p);
    }
    if (phases.empty()) phases = {{1, 0, 0}, {10, 1, 0}, {3, 0, 1}};
    Car* car = CreateCarFromFile(code);
    if (!car) {
        std::fprintf(stderr, "%s cannot be read\n", code);
        return 1;
    }
    PrintTraceHeader(stdout, std::min(int(car->wheelStates.size()), 4));
    DriveOnFlat(*car, phases.data(), int(phases.size()),
                [](const DriveTraceRow& row, void*) { PrintTraceRow(stdout, row); });
    DestroyCar(car);
    return 0;
}

// A time, or a dash when the run never reached it.
std::string Seconds(float s) {
    char text[16];
    if (s < 0) std::snprintf(text, sizeof text, "%8s  ", "-");
    else std::snprintf(text, sizeof text, "%8.2f s", s);
    return text;
}

std::string Quarter(const DriveFigures& f) {
    char text[24];
    if (f.quarter < 0) std::snprintf(text, sizeof text, "%15s", "-");
    else std::snprintf(text, sizeof text, "%6.2f s (%3.0f) ", f.quarter, f.quarterSpeed);
    return text;
}

// The figures of the cars named on the command line, or of every default car.
int Table(int argc, char** argv) {
    TrackWorld* world = NewWorld();
    bool opened = OpenTrackWorld(world, "Dunmere", "UO", 0, 0, 1, 0, 0);
    if (opened)
        while (!LoadTrackWorldStep(world)) {
        }
    if (!opened || world->failed) {
        std::fprintf(stderr, "cannot load the generated track\n");
        DeleteWorld(world);
        return 1;
    }
    std::vector<const char*> codes;
    for (int i = 2; i < argc; ++i) codes.push_back(argv[i]);
    if (codes.empty())
        for (int row = 0; row < CarCount; ++row) codes.push_back(CarNameTable[row].code);
    std::printf("                 on the track's start straight    on level ground\n");
    std::printf("car   kg    kW   0-100 km/h  400 m (km/h)   0-100 km/h  400 m (km/h)  top km/h\n");
    for (const char* code : codes) {
        Car* car = CreateCarFromFile(code);
        if (!car) {
            std::printf("%-4s  cannot be read\n", code);
            continue;
        }
        float mass = car->mass, kw = car->engine.maxPower / 1000;
        DriveFigures f = StandingStartOnTrack(*car, world, 60);
        DestroyCar(car);
        // A fresh car for the top speed: nothing of the first run carries over.
        car = CreateCarFromFile(code);
        DriveFigures flat = car ? StandingStart(*car, 120) : DriveFigures{};
        if (car) DestroyCar(car);
        std::printf("%-4s %5.0f %5.0f %s  %s   %s  %s %8.0f\n", code, mass, kw,
                    Seconds(f.to100).c_str(), Quarter(f).c_str(), Seconds(flat.to100).c_str(),
                    Quarter(flat).c_str(), flat.top);
    }
    DeleteWorld(world);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const char* folder = argc > 1 ? argv[1] : ".";
    if (!platform::ChangeWorkingFolder(folder)) {
        std::fprintf(stderr, "cannot open the data folder %s\n", folder);
        return 1;
    }
    ResetUiTexts();
    BuildTyreSurfaceTable();
    BuildTyreGripCurves();
    if (const char* missing = LoadCarModels()) {
        std::fprintf(stderr, "cannot load %s\n", missing);
        return 1;
    }
    CarHooks.findBuiltInObject = FindBuiltInObject;
    int result = 0;
    if (argc > 3 && std::strcmp(argv[2], "--trace") == 0)
        result = Trace(argv[3], argv + 4, argc - 4);
    else
        result = Table(argc, argv);
    FreeCarModels();
    return result;
}
