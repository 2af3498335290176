/*
 * Runs the data builder's writers in fresh temporary folders and checks what they wrote, for the
 * most part through the program's own loaders, so that writer and reader are held to the same
 * format. Each test makes the folders it needs, parents first, and then runs the writers in order
 * of dependence: models before the previews rendered from them, models and engines before the cars
 * are loaded. The helpers measure geometry on the loaded model tree, in which sub-object 0 is the
 * body and sub-object 1 the interior.
 */
#include "car_models.h"
#include "cars.h"
#include "engines.h"
#include "help_texts.h"
#include "languages.h"
#include "pictures.h"
#include "skins.h"
#include "sounds.h"

#include "core/base/car_table.h"
#include "core/base/fixed_math.h"
#include "core/base/ui_text.h"
#include "platform/files.h"
#include "render/mesh_object.h"
#include "render/model/object3d.h"
#include "render/object_mesh.h"
#include "sound/sound.h"
#include "sound/wav_file.h"
#include "support/temp_dir.h"
#include "vehicle/car.h"
#include "vehicle/car_class.h"
#include "vehicle/engine.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <strings.h>
#include <tuple>

namespace {

// The hull that the mesh builder makes of the lowest level of detail: the
// used points and the triangles, each mirrored one counting twice.
void HullSize(const Object3D& o, int& points, int& planes) {
    // Levels count up from the finest, 0, so the last one is the coarsest.
    int level = o.levelCount - 1;
    std::vector<bool> used(o.points.size());
    points = planes = 0;
    for (const Object3DTriangle& t : o.triangles) {
        if (t.level != level) continue;
        planes += t.flags & TriangleMirrored ? 2 : 1;
        // A corner word holds a point index and a mirror flag. Masking the flag off marks a point
        // once however many triangles or sides use it; its own flag then decides whether it counts
        // twice. One mirrored triangle over three points, two of which have a mirror, gives 2
        // planes and 5 points.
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

// Searches the direct sub-objects only and returns the first match. The pointer leads into `o`, so
// it is valid only as long as that object's list is unchanged.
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
        // The builder reports its result as text. Matching its point count with HullSize shows
        // that the helper counts as the builder does, which the body's check below relies on, as
        // no hull is built for the body.
        EXPECT_STREQ(BuildPhysicsHull(&model, &hull, 1.0f, AllLayers), ": OK");
        EXPECT_EQ(hull.points.size(), size_t(points));
        // Asserted before the indexing below, so that a model with too few parts ends the test
        // instead of reading past the list.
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
    // Holds the six figures that tell engines apart. Two cars that agree in all six collapse into
    // one entry and leave the set smaller than CarCount; a difference in one figure is enough to
    // pass.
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
        // The flag and the pressure must agree both ways: no turbo without boost and no boost
        // without the flag.
        EXPECT_EQ(bool(e.flags & EngineTurbo), e.maxBoost > 0);
        // revLimit is in rad/s, so it is turned into revolutions per minute: 700 rad/s is about
        // 6685, and the bound of 6000 is about 628 rad/s.
        EXPECT_GT(e.revLimit * 60 / (2 * 3.14159f), 6000);
        EXPECT_FALSE(e.waves[WaveExhaustPulse].samples.empty());
        seen.insert(
            {e.displacement, e.cylinders, e.maxBoost, e.torqueFactor, e.speedFactor, e.revLimit});
    }
    EXPECT_EQ(seen.size(), size_t(CarCount));
}

// Every effect sample is there and reads as the sound output loads it: the
// car sounds (7 and up) mixed to mono and looping.
TEST(DataBuilderTest, EveryEffectSampleLoads) {
    TempDir dir;
    ASSERT_TRUE(platform::MakeDirectory("data"));
    ASSERT_TRUE(platform::MakeDirectory("data/sound"));
    ASSERT_TRUE(WriteEffectSamples());
    for (int i = 0; i < SoundSampleCount; ++i) {
        SCOPED_TRACE(SoundSampleNames[i]);
        WavData read;
        std::string path = std::string("data\\sound\\") + SoundSampleNames[i] + ".wav";
        ASSERT_TRUE(ReadWavFile(nullptr, path.c_str(), i > 6, SoundSampleLimit, i > 6, read));
        EXPECT_GT(read.values.size(), 400u);
        int peak = 0;
        // Taken as int because -32768 becomes 32768, which an int16_t cannot hold. The bound of
        // 8000, about a quarter of full scale, catches silent or very faint samples.
        for (int16_t v : read.values) peak = std::max(peak, std::abs(int(v)));
        EXPECT_GT(peak, 8000);
    }
}

// Every topic that a help button or the first start asks for is in the help
// file, and the German texts load over the English ones.
TEST(DataBuilderTest, EveryHelpTopicAndTheSecondLanguageAreThere) {
    TempDir dir;
    ASSERT_TRUE(platform::MakeDirectory("data"));
    ASSERT_TRUE(platform::MakeDirectory("data/language"));
    ASSERT_TRUE(WriteHelpTexts());
    ASSERT_TRUE(WriteLanguages());
    std::vector<uint8_t> help;
    ASSERT_TRUE(platform::ReadWholeFile("data/language/help.txt", help));
    const std::string text(help.begin(), help.end());
    for (const char* topic : {"agreement", "tex_filter", "mip_bias", "comp_full", "shadow_gen",
                              "skin_info", "master_help", "con_wind", "use_master"}) {
        // A topic's heading is a backslash, its name and a line break. Including the break keeps a
        // name from matching a longer one that begins with it.
        const size_t at = text.find(std::string("\\") + topic + "\n");
        ASSERT_NE(at, std::string::npos) << topic;
        // The offset steps over the backslash, the name and the break: for mip_bias, 8 letters
        // long, it is at + 10. A backslash there would mean that the next heading follows at once.
        EXPECT_NE(text[at + std::strlen(topic) + 2], '\\') << topic << " has a text";
    }
    // The texts are global to the process, hence a reset on both sides of the load: the German
    // ones should not stay behind for later tests.
    ResetUiTexts();
    ASSERT_EQ(LoadLanguage("Deutsch", true), 1);
    EXPECT_STREQ(UiTexts[TX_3a_next_btn], "weiter");
    EXPECT_STREQ(UiTexts[TX_3a_kaaccelk], "Gas geben");
    ResetUiTexts();
}

// The car list's pictures are rendered from each car's model in its colour:
// no two cars share a picture; every site has its picture too.
TEST(DataBuilderTest, EveryCarAndSiteHasAPictureOfItsOwn) {
    TempDir dir;
    for (const char* f : {"data", "data/veh", "data/pic", "data/skins", "data/skins_dds"})
        ASSERT_TRUE(platform::MakeDirectory(f));
    ASSERT_TRUE(WriteCarModels());
    ASSERT_TRUE(WriteCarPreviews());
    // Keeps whole files as strings, so only pictures that are equal byte for byte merge into one
    // entry.
    std::set<std::string> pictures;
    for (int row = 0; row < CarCount; ++row) {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(platform::ReadWholeFile(
            std::string("data/pic/x_") + CarNameTable[row].code + ".jpg", bytes));
        EXPECT_GT(bytes.size(), 2000u);
        pictures.emplace(bytes.begin(), bytes.end());
    }
    EXPECT_EQ(pictures.size(), size_t(CarCount));
    ASSERT_TRUE(WriteSitePictures());
    for (const TrackSiteRow& row : TrackSites)
        EXPECT_TRUE(platform::FileExists(std::string("data/pic/x_") + row.code + ".jpg"))
            << row.code;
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
        // A car's row in the table is also its bit in the group masks: row 3 is tested with the
        // value 8.
        uint32_t bit = 1u << row;
        // The two cars known by code are handled first, so the group mask decides only among the
        // rest, and whatever is outside that group must be a GT.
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
            // Each setup is applied twice from a fresh copy, first as built-in number 0 and then
            // with index -1. The first comparison shows that the index makes no difference to the
            // result, the second that applying changed nothing, so the setup was within the car's
            // limits to begin with. The copy is renewed in between so that the second pass does
            // not start from the first one's result.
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

// A point of a sub-object's triangle corner in the car (m).
Vec3 CornerPoint(const Object3D& o, uint16_t corner) {
    const Object3DPoint& p = o.points[corner & CornerIndexMask];
    // Adding -2x to x gives -x: 32768 (0.5 m) becomes -32768 (-0.5 m). The flip comes before the
    // offset is added, so it mirrors about the sub-object's own centre plane and not the car's.
    const float x = float(p.x + (corner & CornerMirrored ? -2 * p.x : 0)) / 65536;
    return {x + float(o.offset.x) / 65536, float(p.y + o.offset.y) / 65536,
            float(p.z + o.offset.z) / 65536};
}

// Whether the segment from a to b passes through the triangle.
bool SegmentHits(const Vec3& a, const Vec3& b, const Vec3& p0, const Vec3& p1, const Vec3& p2) {
    // Solves a + t * d = p0 + u * e1 + v * e2 with cross products. For the triangle (0,0,0),
    // (1,0,0), (0,1,0) and the segment from (0.25,0.25,-1) to (0.25,0.25,1), det is -2, u and v
    // are 0.25 and t is 0.5: a hit halfway along.
    const Vec3 d = {b.x - a.x, b.y - a.y, b.z - a.z};
    const Vec3 e1 = {p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
    const Vec3 e2 = {p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
    const Vec3 h = {d.y * e2.z - d.z * e2.y, d.z * e2.x - d.x * e2.z, d.x * e2.y - d.y * e2.x};
    const float det = e1.x * h.x + e1.y * h.y + e1.z * h.z;
    // Near zero, the segment runs parallel to the triangle's plane or the triangle has no area.
    // That counts as a miss and keeps the divisions below from blowing up. The sign is not tested,
    // so triangles count from both sides.
    if (std::fabs(det) < 1e-9f) return false;
    const Vec3 s = {a.x - p0.x, a.y - p0.y, a.z - p0.z};
    const float u = (s.x * h.x + s.y * h.y + s.z * h.z) / det;
    if (u < 0 || u > 1) return false;
    const Vec3 q = {s.y * e1.z - s.z * e1.y, s.z * e1.x - s.x * e1.z, s.x * e1.y - s.y * e1.x};
    const float v = (d.x * q.x + d.y * q.y + d.z * q.z) / det;
    if (v < 0 || u + v > 1) return false;
    const float t = (e2.x * q.x + e2.y * q.y + e2.z * q.z) / det;
    // Both ends are left out, so a triangle that only touches the eye or the clock does not count
    // as in between.
    return t > 0 && t < 1;
}

// From the driver's eye (his head over the seat) the dashboard's clock face
// lies ahead, some 5 to 20 degrees down, with none of the body in between.
TEST(DataBuilderTest, TheDriverSeesTheClockFromHisSeat) {
    TempDir dir;
    for (const char* f : {"data", "data/veh", "data/engine"})
        ASSERT_TRUE(platform::MakeDirectory(f));
    ASSERT_TRUE(WriteCarModels());
    ASSERT_TRUE(WriteDefaultEngines());
    ASSERT_TRUE(WriteDefaultCars());
    for (int row = 0; row < CarCount; ++row) {
        const char* code = CarNameTable[row].code;
        if (std::string(code) == "SDW") continue; // rides without a dashboard
        SCOPED_TRACE(code);
        Car* car = CreateCarFromFile(code);
        ASSERT_NE(car, nullptr);
        // y grows forwards and z upwards: the eye sits 5 cm behind the seat's point and
        // DriverEyeHeight above it.
        const Vec3 eye = {car->driverSeat.x, car->driverSeat.y - 0.05f,
                          car->driverSeat.z + DriverEyeHeight};
        Object3D model;
        InitObject3D(&model);
        const std::string path = std::string("data\\veh\\") + car->modelCode + ".vob";
        ASSERT_EQ(LoadObjectFile(&model, nullptr, path.c_str(), 1, car->modelCode), 1);
        const Object3D& interior = model.subObjects[1];
        Vec3 clock = {0, 0, 0};
        int corners = 0;
        // The clock's position is the mean over the corners of its triangles. A point shared by
        // several triangles weighs in once for each, so this is a rough centre, good enough for
        // the wide bounds below.
        for (const Object3DTriangle& t : interior.triangles) {
            if (strcasecmp(interior.partTable.parts[t.part].name, "clock") != 0) continue;
            for (uint16_t c : t.corner) {
                const Vec3 p = CornerPoint(interior, c);
                clock = {clock.x + p.x, clock.y + p.y, clock.z + p.z};
                ++corners;
            }
        }
        // Also guards the division below when no triangle belongs to the clock.
        ASSERT_GT(corners, 0);
        clock = {clock.x / float(corners), clock.y / float(corners), clock.z / float(corners)};
        // `down` is positive when the clock is below the eye. A clock 0.7 m ahead and 0.12 m down
        // gives about 9.7 degrees, within the bounds.
        const float ahead = clock.y - eye.y, down = eye.z - clock.z;
        const float degrees = std::atan2(down, ahead) * 180 / 3.14159265f;
        EXPECT_GT(ahead, 0.4f);
        EXPECT_LT(std::fabs(clock.x - eye.x), 0.1f) << "before the driver";
        EXPECT_GT(degrees, 5);
        EXPECT_LT(degrees, 20);
        const Object3D& body = model.subObjects[0];
        for (const Object3DTriangle& t : body.triangles) {
            if (t.level != 0) continue;
            // A mirrored triangle stands for two. On the second side the XOR flips each corner's
            // mirror flag, so a plain corner becomes mirrored and one already mirrored turns plain
            // again.
            for (int side = 0; side < (t.flags & TriangleMirrored ? 2 : 1); ++side) {
                Vec3 p[3];
                for (int k = 0; k < 3; ++k)
                    p[k] = CornerPoint(body, uint16_t(t.corner[k] ^ (side ? CornerMirrored : 0)));
                EXPECT_FALSE(SegmentHits(eye, clock, p[0], p[1], p[2])) << "the body hides it";
            }
        }
        FreeObject3D(&model);
        DestroyCar(car);
    }
}

} // namespace
