#include "car_models.h"
#include "engines.h"

#include "core/base/car_table.h"
#include "core/base/fixed_math.h"
#include "platform/files.h"
#include "render/mesh_object.h"
#include "render/object3d.h"
#include "render/object_mesh.h"
#include "support/temp_dir.h"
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

} // namespace
