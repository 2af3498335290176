// Drives each default car and prints its figures: 0-100 km/h and the
// standing 400 m from the first start position of the generated Dunmere up
// its start straight; on level ground its top speed (no straight of the
// track is long enough for it) beside the setup's estimate,
// the stop from 100 km/h with and without the anti-lock brakes, the most
// lateral acceleration held on a 40 m circle, the load moved under braking
// and cornering as a share of a rigid body's, body roll per g and the turn
// of a lift-off in mid-corner; a dash is a figure the run never reached:
//   tvn_cardrive [data folder] [car code...]
// or prints a table per step of one car driven by a script:
//   tvn_cardrive [data folder] --trace CODE [seconds:throttle[:brake]...]
#include "car_figures.h"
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

// A figure, or a dash when the run never reached it.
std::string Figure(bool have, float value, const char* format, int width) {
    char text[32];
    if (!have)
        std::snprintf(text, sizeof text, "%*s", width, "-");
    else
        std::snprintf(text, sizeof text, format, value);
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
    std::printf("                 track start straight    top km/h     100-0 km/h m     40 m circle"
                "         load moved\n");
    std::printf("car   kg    kW  0-100 s  400 m (km/h)   run  est.    ABS  locked     lat g  roll "
                "deg/g   brake corner  lift-off deg\n");
    for (const char* code : codes) {
        Car* car = CreateCarFromFile(code);
        if (!car) {
            std::printf("%-4s  cannot be read\n", code);
            continue;
        }
        float mass = car->mass, kw = car->engine.maxPower / 1000, estimate = car->topSpeed * 3.6f;
        DriveFigures f = StandingStartOnTrack(*car, world, 60);
        DestroyCar(car);
        // A fresh car for every figure: nothing of one run carries over.
        float top = TopSpeed(code);
        BrakingFigures abs = BrakeFrom100(code, true), locked = BrakeFrom100(code, false);
        CircleFigures circle = DriveCircle(code, 40);
        bool held = circle.lateral > 0;
        std::printf("%-4s %5.0f %5.0f %s %s (%s) %5.0f %5.0f  %s %s   %s %s    %s %s %s\n", code,
                    mass, kw, Figure(f.to100 >= 0, f.to100, "%7.2f", 7).c_str(),
                    Figure(f.quarter >= 0, f.quarter, "%7.2f", 7).c_str(),
                    Figure(f.quarter >= 0, f.quarterSpeed, "%3.0f", 3).c_str(), top, estimate,
                    Figure(abs.distance >= 0, abs.distance, "%5.1f", 5).c_str(),
                    Figure(locked.distance >= 0, locked.distance, "%6.1f", 6).c_str(),
                    Figure(held, circle.lateral, "%6.2f", 6).c_str(),
                    Figure(held, circle.roll, "%7.2f", 7).c_str(),
                    Figure(abs.transfer > NoShare, abs.transfer * 100, "%5.0f %%", 7).c_str(),
                    Figure(circle.transfer > NoShare, circle.transfer * 100, "%5.0f %%", 7).c_str(),
                    Figure(held, circle.liftOff, "%+7.1f", 7).c_str());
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
