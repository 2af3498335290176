#include "car_models.h"
#include "cars.h"
#include "engines.h"

#include "core/base/car_table.h"
#include "core/base/fixed_math.h"
#include "platform/files.h"
#include "render/mesh_object.h"
#include "render/model/object3d.h"
#include "render/object_mesh.h"
#include "support/temp_dir.h"
#include "vehicle/car.h"
#include "vehicle/car_class.h"
#include "vehicle/engine.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <strings.h>
#include <tuple>

namespace {

// The hull that the mesh builder makes of the lowest level of detail: the
// used points and the triangles, each mirrored one counting twice.
void HullSize(const Object3D& o, int& points, int& planes) {
    int level = o.levelCount - 1;
    std::vector<bool> used(o.points.size());
    points = planes = 0;
    for (const Object3DTriangle& t : o.triangles) {
        if (t.level != level) continue;
        planes += t.flags & TriangleMirrored ? 2 : 1;
        for (uint16_t c : t.corner) used[c & CornerIndexMask] = true;
    }
    for (size_t i = 0; i < used.size(); ++i)
        if (used[i]) points += o.points[i].flags & PointHasMirror ? 2 : 1;
}

bool HasMaterial(const Object3D& o, const char* name) {
    for (const Object3DMaterial& m : o.materials)
        if (strcasecmp(m.name, name) == 0) return true;
    return false;
}

const Object3D* SubObjectOfKind(const Object3D& o, int kind) {
    for (const Object3D& sub : o.subObjects)
        if (sub.kind == kind) return &sub;
    return nullptr;
}

TEST(DataBuilderTest, CarModelsLoadWithHullsWithinTheLimitsAndTheirNamedParts) {
    TempDir dir;
    ASSERT_TRUE(platform::MakeDirectory("data"));
    ASSERT_TRUE(platform::MakeDirectory("data/veh"));
    ASSERT_TRUE(WriteCarModels());
    for (const char* code : CarModelCodes) {
        SCOPED_TRACE(code);
        Object3D model;
        InitObject3D(&model);
        ASSERT_EQ(LoadObjectFile(&model, nullptr,
                                 (std::string("data\\veh\\") + code + ".vob").c_str(), 1, code),
                  1);
        int points, planes;
        HullSize(model, points, planes);
        EXPECT_GT(points, 0);
        EXPECT_LE(points, 24);
        EXPECT_GT(planes, 0);
        EXPECT_LE(planes, 42);
        PhysicsHull hull;
        EXPECT_STREQ(BuildPhysicsHull(&model, &hull, 1.0f, AllLayers), ": OK");
        EXPECT_EQ(hull.points.size(), size_t(points));
        ASSERT_GE(model.subObjects.size(), 3u);
        const Object3D& body = model.subObjects[0];
        HullSize(body, points, planes);
        EXPECT_LE(points, 24);
        EXPECT_LE(planes, 42);
        EXPECT_GT(body.smoothingGroupCount, 0);
        EXPECT_TRUE(HasMaterial(body, "M1body"));
        EXPECT_TRUE(HasMaterial(body, "l_brk"));
        const Object3D* mirror = SubObjectOfKind(body, 1);
        ASSERT_NE(mirror, nullptr);
        EXPECT_TRUE(HasMaterial(*mirror, "mirror"));
        EXPECT_TRUE(HasMaterial(model.subObjects[1], "clock"));
        // The driver-side swap and its undoing leave the model as it was.
        Object3D swapped = model;
        MirrorObject(&swapped);
        MirrorObject(&swapped);
        EXPECT_EQ(swapped, model);
    }
}

TEST(DataBuilderTest, EveryCarHasADistinctDefaultEngine) {
    TempDir dir;
    ASSERT_TRUE(platform::MakeDirectory("data"));
    ASSERT_TRUE(platform::MakeDirectory("data/engine"));
    ASSERT_TRUE(WriteDefaultEngines());
    std::set<std::tuple<float, int, float, float, float, float>> seen;
    for (const CarNameRow& car : CarNameTable) {
        SCOPED_TRACE(car.code);
        EngineModel e;
        ConstructEngineModel(e);
        ASSERT_EQ(
            LoadEngineFile(e, (std::string("data\\engine\\") + car.code + "_default.eng").c_str()),
            1);
        EXPECT_GT(e.cylinders, 0);
        EXPECT_LE(e.cylinders, 12);
        EXPECT_EQ(bool(e.flags & EngineTurbo), e.maxBoost > 0);
        EXPECT_GT(e.revLimit * 60 / (2 * 3.14159f), 6000);
        EXPECT_FALSE(e.waves[WaveExhaustPulse].samples.empty());
        seen.insert(
            {e.displacement, e.cylinders, e.maxBoost, e.torqueFactor, e.speedFactor, e.revLimit});
    }
    EXPECT_EQ(seen.size(), size_t(CarCount));
}

// The 20 default cars load without graphics through the program's reader,
// each in a class of its kind, with its table gearbox, a plausible mass and
// built-in setups that already sit within the car's own limits.
TEST(DataBuilderTest, TheDefaultCarsLoadHeadless) {
    TempDir dir;
    for (const char* f : {"data", "data/veh", "data/engine"})
        ASSERT_TRUE(platform::MakeDirectory(f));
    ASSERT_TRUE(WriteCarModels());
    ASSERT_TRUE(WriteDefaultEngines());
    ASSERT_TRUE(WriteDefaultCars());
    for (int row = 0; row < CarCount; ++row) {
        const CarNameRow& entry = CarNameTable[row];
        SCOPED_TRACE(entry.code);
        Car* car = CreateCarFromFile(entry.code);
        ASSERT_NE(car, nullptr);
        EXPECT_STREQ(car->carCode, entry.code);
        EXPECT_EQ(car->gearboxType, entry.gearbox);
        uint32_t bit = 1u << row;
        if (std::string(entry.code) == "SDW") {
            EXPECT_EQ(car->classId, ClassBike);
            EXPECT_EQ(car->wheels.size(), 2u);
        } else if (std::string(entry.code) == "HP1") {
            EXPECT_EQ(car->classId, ClassFormula);
        } else if (CarGroups[1].mask & bit) {
            EXPECT_TRUE(car->classId == ClassSaloon || car->classId == ClassTouring);
            EXPECT_TRUE(car->flags & CarFlagFrontSeat);
        } else {
            EXPECT_EQ(car->classId, ClassGT);
        }
        EXPECT_GE(car->setups.size(), 2u);
        EXPECT_GE(car->colours.size(), 2u);
        EXPECT_GT(car->massModel.emptyMass, 150);
        EXPECT_LT(car->massModel.emptyMass, 1600);
        EXPECT_GT(car->engine.displacement, 0) << "the engine file was loaded";
        EXPECT_FALSE(car->hull.points.empty());
        // The tyre's stiffness follows from its compound and width: the
        // definition's slot for it stays empty.
        for (const CarAxle& a : car->axles) EXPECT_EQ(a.graphics.tyreStiffness, 0);
        for (const NamedCarSetup& named : car->setups) {
            SCOPED_TRACE(named.name);
            car->setup = named.setup;
            car->setupIndex = 0;
            ApplyCarSetup(*car, 0);
            CarSetup asBuiltIn = car->setup;
            car->setup = named.setup;
            car->setupIndex = -1;
            ApplyCarSetup(*car, 0);
            EXPECT_EQ(CompareCarSetups(asBuiltIn, car->setup), 0);
            EXPECT_EQ(CompareCarSetups(asBuiltIn, named.setup), 0);
        }
        DestroyCar(car);
    }
}

} // namespace
