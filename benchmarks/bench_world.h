#pragma once
// A generated track of the default data folder beside the benchmark program
// (build/<type>/bin), loaded once and made the current world; with cars the
// UI texts, tyre tables and car body models that reading and driving the
// default cars need come first. Null when the data cannot be read.
#include "core/base/ui_text.h"
#include "platform/files.h"
#include "render/model/car_models.h"
#include "vehicle/car.h"
#include "vehicle/tyre_contact.h"
#include "vehicle/tyre_tables.h"
#include "world/track_world.h"
#include "world/world.h"

#include <filesystem>

inline TrackWorld* LoadBenchWorld(const char* longName, const char* code, int config, bool cars) {
    ResetUiTexts();
    if (cars) {
        BuildTyreSurfaceTable();
        BuildTyreGripCurves();
        CarHooks.findBuiltInObject = FindBuiltInObject;
    }
    std::filesystem::path data =
        std::filesystem::read_symlink("/proc/self/exe").parent_path() / ".." / "bin";
    TrackWorld* w = NewWorld();
    if (!platform::ChangeWorkingFolder(data.string()) || (cars && LoadCarModels()) ||
        !OpenTrackWorld(w, longName, code, 0, 0, config, 0, 0)) {
        DeleteWorld(w);
        return nullptr;
    }
    while (!LoadTrackWorldStep(w)) {
    }
    CurrentWorld = w;
    return w;
}
