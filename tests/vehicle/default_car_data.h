#pragma once
// The built default data folder as the working folder, with what reading and
// driving its cars needs: the UI texts, the tyre tables and the car body
// models (without meshes). Leave restores the folder and frees the models.

#include "core/base/ui_text.h"
#include "platform/files.h"
#include "render/model/car_models.h"
#include "vehicle/car.h"
#include "vehicle/tyre_contact.h"
#include "vehicle/tyre_tables.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

class DefaultCarData {
public:
    ::testing::AssertionResult Enter() {
        ResetUiTexts();
        BuildTyreSurfaceTable();
        BuildTyreGripCurves();
        previous_ = std::filesystem::current_path().string();
        if (!platform::ChangeWorkingFolder(TVN_RUNTIME_DIR))
            return ::testing::AssertionFailure() << "no data folder " << TVN_RUNTIME_DIR;
        if (const char* missing = LoadCarModels())
            return ::testing::AssertionFailure() << "car model missing: " << missing;
        CarHooks.findBuiltInObject = FindBuiltInObject;
        return ::testing::AssertionSuccess();
    }
    void Leave() {
        CarHooks.findBuiltInObject = nullptr;
        FreeCarModels();
        if (!previous_.empty()) platform::ChangeWorkingFolder(previous_);
    }

private:
    std::string previous_;
};
