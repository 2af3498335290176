// The world's drawing: light schemes, the bump texture, the default light
// map, the sky dome on a recording device, and the world meshes of the
// default data's Dunmere.

#include "core/base/config.h"
#include "core/base/fixed_math.h"
#include "core/base/start_mode.h"
#include "core/base/ui_text.h"
#include "platform/files.h"
#include "platform/record/recording_device.h"
#include "render/device.h"
#include "render/frame.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/mesh_object.h"
#include "render/render_services.h"
#include "render/sort_tree.h"
#include "render/view.h"
#include "world/draw/world_draw.h"
#include "world/path_follower.h"
#include "world/track_materials.h"
#include "world/track_object.h"
#include "world/track_path.h"
#include "world/track_world.h"
#include "world/world_drawing.h"
#include "world_fixture.h"

#include "render/lightmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>

namespace {

// A camera of its own for the test, made current, and the world's drawing
// services filled as at start-up.
class CameraFixture : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = CurrentCamera;
        CurrentCamera = &camera_;
        InstallWorldDrawing();
    }
    void TearDown() override {
        WorldDrawing = WorldDrawingServices{};
        CurrentCamera = saved_;
    }
    ViewCamera camera_;
    ViewCamera* saved_ = nullptr;
};

using LightSchemeTest = CameraFixture;

// A track material without texture, or naming a map the world does not have,
// is drawn with the default material, white.
TEST_F(CameraFixture, UntexturedMaterialsTakeTheDefaultMaterial) {
    StartMode.graphics = true;
    for (const char* texture : {"", "s_sky", "S_ENV"}) {
        SCOPED_TRACE(texture);
        TrackMaterial m;
        strcpy(m.texture, texture);
        m.colour[0] = 10;
        LoadMaterialTexture(m);
        EXPECT_EQ(m.material, DefaultMaterial());
        EXPECT_EQ(m.colour[0], 255);
    }
    StartMode = StartModeState{};
}

TEST_F(LightSchemeTest, SchemeGivesTheCameraLightsSunDirectionAndGroundColour) {
    TrackWorld* w = NewWorld();
    LightScheme s;
    const uint8_t sun[4] = {200, 100, 50, 0}, sky[4] = {100, 150, 200, 0};
    memcpy(s.sunColour, sun, 4);
    memcpy(s.skyLight, sky, 4);
    s.sunLevel = 0.5f;
    s.skyLightLevel = 0.75f;
    s.sunHeading = float(std::numbers::pi / 2);
    s.sunElevation = float(std::numbers::pi / 6);
    s.fogRatio = 0.5f;
    w->schemes = {LightScheme{}, s};
    w->scheme = 1;
    w->materials.list.resize(1);
    memset(w->materials.list[0].colour, 100, 3);

    ApplyLightScheme(w, 0);
    EXPECT_EQ(camera_.sunColourWord, 0x003264C8u);
    EXPECT_EQ(camera_.skyColourWord, 0x00C89664u);
    EXPECT_EQ(camera_.sunLight[0], 100);
    EXPECT_EQ(camera_.sunLight[1], 50);
    EXPECT_EQ(camera_.sunLight[2], 25);
    EXPECT_EQ(camera_.skyLight[0], 75);
    EXPECT_EQ(camera_.skyLight[1], 112); // 150 x 0.75 in 16.16, truncated
    EXPECT_EQ(camera_.skyLight[2], 150);
    // (-cos 30 sin 90, cos 30 cos 90, sin 30)
    EXPECT_EQ(camera_.sunDirection.x, -56756);
    EXPECT_EQ(camera_.sunDirection.y, 0);
    EXPECT_EQ(camera_.sunDirection.z, 32768);
    // (z x C x sun / 65536 + C x (sky x 255 / 200)) / 256 with C = 100.
    EXPECT_EQ(camera_.groundColour[0], 56);
    EXPECT_EQ(camera_.groundColour[1], 65);
    EXPECT_EQ(camera_.groundColour[2], 79);
    EXPECT_FLOAT_EQ(SceneShading.fogFactor, 2.0f);
    EXPECT_NEAR(SceneShading.sunSine, 1.0f, 1e-6);
    DeleteWorld(w);
}

TEST_F(LightSchemeTest, DefaultLightMapHalvesTheSunLightUpTo255) {
    const int cases[][2] = {{600, 255}, {400, 200}, {509, 254}, {510, 255}, {0, 0}};
    for (const auto& c : cases) EXPECT_EQ(DefaultLightMapChannel(c[0]), c[1]) << c[0];
    camera_.sunLight[0] = 600;
    camera_.sunLight[1] = 400;
    camera_.sunLight[2] = 20;
    EXPECT_EQ(DefaultLightMapColour(), 0xFFFFC80Au);
}

// Which byte map picks the world's objects in each race view, and that an
// empty list of the path means no map (every object is drawn).
TEST(RaceViewVisibilityTest, EachViewTakesItsOwnMapOnlyWhereThePathListsObjects) {
    TrackPath path, other;
    path.lists[0].entries = {{0, 0xFF, 0}};
    path.lists[1].entries = {{0, 0xFF, 0}};
    auto follower = std::make_unique<PathFollower>();
    follower->path = &path;
    follower->node = 3;
    AreaObject area(0, 0);
    area.visibilityMap.assign(FollowerMapSize, 0);
    area.visibilityBit = 5;
    const uint8_t* maps[3] = {follower->maps[0], follower->maps[1], follower->maps[2]};
    const uint8_t* areaMap = area.visibilityMap.data();
    struct Case {
        const char* what;
        int mode;
        const AreaObject* area;
        bool cameraObject;
        const uint8_t* map;
        int bit;
    } cases[] = {
        {"follow", 0, nullptr, false, maps[1], 4},
        {"heli", 1, nullptr, false, nullptr, 0},
        {"in car", 3, nullptr, false, maps[0], 4},
        {"custom", 4, nullptr, false, maps[0], 4},
        {"trackside area", 2, &area, true, areaMap, 5},
        {"trackside camera, path list 2 empty", 2, nullptr, true, nullptr, 0},
        {"trackside without a camera", 2, nullptr, false, nullptr, 0},
    };
    for (const Case& c : cases) {
        const WorldVisibility v =
            RaceViewVisibility(c.mode, &path, c.area, c.cameraObject, follower.get(), 4);
        EXPECT_EQ(v.map, c.map) << c.what;
        EXPECT_EQ(v.bit, c.bit) << c.what;
    }
    path.lists[2].entries = {{0, 0xFF, 0}};
    EXPECT_EQ(RaceViewVisibility(2, &path, nullptr, true, follower.get(), 9).map, maps[2]);
    EXPECT_EQ(RaceViewVisibility(2, &path, nullptr, true, follower.get(), 9).bit, 7);

    // A follower that is lost or on another path gives no map; without the
    // path's list 0 neither the driver's views nor the camera area use one.
    EXPECT_EQ(RaceViewVisibility(0, &other, nullptr, false, follower.get(), 4).map, nullptr);
    follower->node = -1;
    EXPECT_EQ(RaceViewVisibility(0, &path, nullptr, false, follower.get(), 4).map, nullptr);
    follower->node = 3;
    path.lists[0].entries.clear();
    EXPECT_EQ(RaceViewVisibility(3, &path, nullptr, false, follower.get(), 4).map, nullptr);
    EXPECT_EQ(RaceViewVisibility(2, &path, &area, true, follower.get(), 4).map, nullptr);
}

TEST(BumpTextureTest, TableAndTexelsStayInTheirRanges) {
    TrackWorld* w = NewWorld();
    BuildBumpTexture(w);
    EXPECT_EQ(w->bumpRow[0], 0);
    EXPECT_EQ(w->bumpRow[64], 32);
    EXPECT_EQ(w->bumpRow[128], 64);
    ASSERT_EQ(sizeof w->bumpTexture, 65536u);
    int low = 0, high = 0;
    for (int8_t v : w->bumpTexture) low = std::min<int>(low, v), high = std::max<int>(high, v);
    EXPECT_GE(low, -32);
    EXPECT_LE(high, 32);
    EXPECT_LT(low, 0); // the 32 bumps raise and lower the ground
    EXPECT_GT(high, 0);
    // The texture tiles: neighbours across the wrap differ as little as
    // neighbours inside it.
    int seam = 0, inside = 0;
    for (int r = 0; r < 256; ++r) {
        const int8_t* row = &w->bumpTexture[size_t(r) * 256];
        seam = std::max(seam, std::abs(row[0] - row[255]));
        for (int c = 1; c < 256; ++c) inside = std::max(inside, std::abs(row[c] - row[c - 1]));
    }
    EXPECT_LE(seam, 8);
    EXPECT_LE(seam, inside);
    DeleteWorld(w);
}

// A recording device and a camera for the sky and the world meshes.
class DeviceFixture : public CameraFixture {
protected:
    void SetUp() override {
        CameraFixture::SetUp();
        DevSetFactory([]() -> std::unique_ptr<platform::GraphicsDevice> {
            return std::make_unique<platform::RecordingDevice>();
        });
        ASSERT_EQ(DevInit(true, -1, 0), 0);
        ASSERT_EQ(DevCreate(nullptr, false, -1), 0);
        rec = static_cast<platform::RecordingDevice*>(RenderDev.gpu.get());
        // As at start-up: light map sets first, then the world.
        DevAddResourceListener({LightmapsForgetTextures, LightmapsRebuildTextures});
        InstallWorldDeviceListener();
        // The strip meshes read the loaded world's materials, as at start-up.
        RenderCallbacks.stripMaterial = LoadedStripMaterial;
        RenderCallbacks.splitPattern = LoadedSplitPattern;
        Frame.begun = false;
        skyRes_ = Config.skyRes;
    }
    void TearDown() override {
        Config.skyRes = skyRes_;
        Frame.begun = false;
        DevRelease();
        DevSetFactory(platform::CreateGlGraphicsDevice);
        CameraFixture::TearDown();
    }
    bool Logged(const std::string& call) const {
        for (const std::string& c : rec->calls)
            if (c == call) return true;
        return false;
    }
    platform::RecordingDevice* rec = nullptr;
    int skyRes_ = 2;
};

using SkyDomeTest = DeviceFixture;

TEST_F(SkyDomeTest, MeshesAreBuiltOnceAndRenamedAfterADeviceReset) {
    Config.skyRes = 2;
    ASSERT_EQ(BuildSkyDome(nullptr, 0.5f, 1000, 300, 0xFF102030, 0xFF405060, 1), 1);
    EXPECT_TRUE(Frame.begun);
    EXPECT_TRUE(Logged("Clear 3 0xFF102030"));
    ASSERT_NE(MeshFind("SKY0"), nullptr);
    ASSERT_NE(MeshFind("HOR0"), nullptr);
    EXPECT_EQ(SkyDomeMesh(), MeshFind("SKY0"));
    // 1 apex + 16 rings of 64; a fan of 64, then two triangles per segment.
    EXPECT_EQ(SkyDomeMesh()->groups[0].indexCount, 3u * (64 + 15 * 128));
    EXPECT_EQ(HorizonBandMesh()->groups[0].indexCount, 3u * 2 * 128);
    // Main frames begin once: a second call in the same frame does nothing.
    EXPECT_EQ(BuildSkyDome(nullptr, 0.5f, 1000, 300, 0xFF102030, 0xFF405060, 1), 0);
    Frame.begun = false;
    ASSERT_EQ(BuildSkyDome(nullptr, 0.5f, 1000, 300, 0xFF102030, 0xFF405060, 1), 1);
    EXPECT_EQ(MeshFind("SKY1"), nullptr); // kept while the device lives

    DevFreeResources(true); // the device reset drops every scene mesh
    EXPECT_EQ(SkyDomeMesh(), nullptr);
    EXPECT_EQ(MeshFind("SKY0"), nullptr);
    Frame.begun = false;
    ASSERT_EQ(BuildSkyDome(nullptr, 0.5f, 1000, 300, 0xFF102030, 0xFF405060, 1), 1);
    EXPECT_NE(MeshFind("SKY1"), nullptr);
    EXPECT_NE(MeshFind("HOR1"), nullptr);
}

// A frame begun by another drawer (the last loading stage draws in the frame
// that shows the race's first picture) is still cleared with the sky, once.
TEST_F(SkyDomeTest, AFrameBegunElsewhereIsClearedWithTheSky) {
    Config.skyRes = 2;
    Frame.begun = Frame.skyCleared = false; // as the main loop starts a frame
    BeginFrame();
    ASSERT_TRUE(Frame.begun);
    rec->calls.clear();
    EXPECT_EQ(BuildSkyDome(nullptr, 0.5f, 1000, 300, 0xFF102030, 0xFF405060, 1), 1);
    EXPECT_TRUE(Logged("Clear 3 0xFF102030"));
    rec->calls.clear();
    EXPECT_EQ(BuildSkyDome(nullptr, 0.5f, 1000, 300, 0xFF102030, 0xFF405060, 1), 0);
    EXPECT_FALSE(Logged("Clear 3 0xFF102030"));
}

TEST_F(SkyDomeTest, SkyOffClearsWithTheFogColourAndBuildsNothing) {
    Config.skyRes = 0;
    camera_.fogColour = 0xFF8899AA;
    rec->calls.clear();
    EXPECT_EQ(BuildSkyDome(nullptr, 0, 1000, 300, 0xFF102030, 0xFF405060, 1), 0);
    EXPECT_TRUE(Logged("Clear 3 0xFF8899AA"));
    EXPECT_FALSE(Logged("Clear 3 0xFF102030"));
    EXPECT_EQ(SkyDomeMesh(), nullptr);
}

// A new sky setting frees the dome and the band (not only forgets them) and
// the next frame builds them again.
TEST_F(SkyDomeTest, ARebuiltSkyIsFreedAndBuiltAgainByTheNextFrame) {
    Config.skyRes = 2;
    ASSERT_EQ(BuildSkyDome(nullptr, 0.5f, 1000, 300, 0xFF102030, 0xFF405060, 1), 1);
    ASSERT_NE(SkyDomeMesh(), nullptr);
    const std::string dome = SkyDomeMesh()->name, band = HorizonBandMesh()->name;
    RebuildSky(nullptr);
    EXPECT_EQ(SkyDomeMesh(), nullptr);
    EXPECT_EQ(HorizonBandMesh(), nullptr);
    EXPECT_EQ(MeshFind(dome.c_str()), nullptr);
    EXPECT_EQ(MeshFind(band.c_str()), nullptr);
    Frame.begun = false;
    ASSERT_EQ(BuildSkyDome(nullptr, 0.5f, 1000, 300, 0xFF102030, 0xFF405060, 1), 1);
    EXPECT_NE(SkyDomeMesh(), nullptr);
    EXPECT_NE(HorizonBandMesh(), nullptr);
    RebuildSky(nullptr);
}

// A new light scheme brings its own sky: the dome and the band built on the
// sky taken before go, and the next frame builds them again; so does a world
// whose sky textures are taken at its load.
TEST_F(SkyDomeTest, ANewLightSchemeBuildsTheDomeOnItsOwnSky) {
    Config.skyRes = 2;
    const StartModeState savedMode = StartMode;
    StartMode.graphics = true;
    TrackWorld* w = NewWorld();
    w->schemes.resize(2);
    TrackWorld* const savedWorld = CurrentWorld;
    CurrentWorld = w;
    for (auto change : {+[](TrackWorld* world) { SelectLightScheme(world, 1); },
                        +[](TrackWorld* world) { LoadSkyTextures(world); }}) {
        Frame.begun = false;
        ASSERT_EQ(BuildSkyDome(nullptr, 0.5f, 1000, 300, 0xFF102030, 0xFF405060, 1), 1);
        ASSERT_NE(SkyDomeMesh(), nullptr);
        const std::string dome = SkyDomeMesh()->name;
        change(w);
        EXPECT_EQ(SkyDomeMesh(), nullptr);
        EXPECT_EQ(HorizonBandMesh(), nullptr);
        EXPECT_EQ(MeshFind(dome.c_str()), nullptr);
    }
    EXPECT_EQ(w->scheme, 1);
    FreeLightMap();
    CurrentWorld = savedWorld;
    DeleteWorld(w);
    StartMode = savedMode;
}

// A new "Simple Track" in a world with meshes sends it through the mesh stage
// again, except for 2, where no mesh is merged; a loading world is left alone.
TEST_F(SkyDomeTest, ANewSimpleTrackChoiceMergesTheWorldMeshesAgainUnlessAllIsSimple) {
    const int saved = Config.simpleTrack;
    struct Case {
        int simpleTrack, stage, expectedStage, expectedState;
    } cases[] = {{0, 0, 16, 1}, {1, 0, 16, 1}, {2, 0, 0, 0}, {1, 5, 5, 3}};
    for (const Case& c : cases) {
        TrackWorld* w = NewWorld();
        w->buildMeshes = 1;
        w->stage = c.stage;
        w->meshes.state = 3;
        Config.simpleTrack = c.simpleTrack;
        ApplySimpleTrack(w);
        EXPECT_EQ(w->stage, c.expectedStage) << c.simpleTrack << " at stage " << c.stage;
        EXPECT_EQ(w->meshes.state, c.expectedState) << c.simpleTrack << " at stage " << c.stage;
        DeleteWorld(w);
    }
    Config.simpleTrack = saved;
}

using PointStripDrawTest = DeviceFixture;

// A strip across the y axis at the origin; the camera 10 m away on one side
// looks at it. A triangle is seen only from the side its winding faces.
TEST_F(PointStripDrawTest, EachTriangleIsDrawnOnlyFromItsOwnSide) {
    TrackWorld* w = NewWorld();
    CurrentWorld = w;
    w->materials.list.resize(1);
    struct Case {
        std::vector<uint8_t> triangles;
        int cameraY;  ///< metres
        int expected; ///< triangles drawn
    };
    const Case cases[] = {
        {{0, 1, 2, 0}, -10, 1},
        {{0, 1, 2, 0}, 10, 0},
        {{0, 2, 1, 0}, 10, 1},
        {{0, 1, 2, 0, 0, 2, 1, 0}, -10, 1},
        {{0, 1, 2, 0, 0, 2, 1, 0}, 10, 1},
        {{}, -10, 0},
    };
    for (const Case& c : cases) {
        PointStripObject strip(0, 0);
        const int32_t points[3][2] = {{-5, 0}, {5, 0}, {0, 5}};
        for (const auto& q : points) {
            StripPoint p;
            p.offset = q[0] * 65536;
            p.height = q[1] * 65536;
            strip.points.push_back(p);
        }
        strip.triangles = c.triangles;
        strip.ComputeBounds(w);
        camera_.position = {0, c.cameraY * 65536, 2 * 65536};
        camera_.backDirection = {0, c.cameraY > 0 ? 65536 : -65536, 0};
        BuildViewMatrix();
        SetupCameraView(0, 0, 800, 600, 0, 0, 2.0f, 1.0f);
        rec->calls.clear();
        strip.Draw();
        int drawn = 0;
        for (const std::string& call : rec->calls) {
            unsigned type, min, count, start, primitives;
            if (sscanf(call.c_str(), "DrawIndexed %u %u %u %u %u", &type, &min, &count, &start,
                       &primitives) == 5)
                drawn += int(primitives);
        }
        EXPECT_EQ(drawn, c.expected)
            << c.triangles.size() / 4 << " triangles, camera at " << c.cameraY;
    }
    DeleteWorld(w);
    CurrentWorld = nullptr;
}

using FlagDrawTest = DeviceFixture;

// A flag in front of the camera is drawn (and blown) in a race with wind;
// it is left out entirely with "Draw flags" off, and in a race without
// wind.
TEST_F(FlagDrawTest, AFlagIsLeftOutWithoutWindOrWhenTheOptionsSaySo) {
    TrackWorld* w = NewWorld();
    CurrentWorld = w;
    w->materials.list.resize(1);
    const int saved = Config.noFlags;
    struct Case {
        int noFlags;
        float wind;
        bool drawn;
    } cases[] = {{0, 3, true}, {1, 3, true}, {2, 3, false}, {0, 0, false}};
    for (const Case& c : cases) {
        FlagObject flag(0, 10 * 65536);
        flag.topHeight = 3;
        flag.width = 2;
        flag.height = 1.5f;
        flag.ComputeBounds(w);
        Config.noFlags = c.noFlags;
        w->windBaseStrength = c.wind;
        camera_.position = {0, -10 * 65536, 2 * 65536};
        camera_.backDirection = {0, -65536, 0};
        BuildViewMatrix();
        SetupCameraView(0, 0, 800, 600, 0, 0, 2.0f, 1.0f);
        rec->calls.clear();
        DrawFlag(flag);
        int drawn = 0;
        for (const std::string& call : rec->calls)
            drawn += call.rfind("DrawIndexed", 0) == 0 ? 1 : 0;
        EXPECT_EQ(drawn > 0, c.drawn) << c.noFlags << " " << c.wind;
    }
    Config.noFlags = saved;
    DeleteWorld(w);
    CurrentWorld = nullptr;
}

// Keeps the texture coordinates of every vertex a flag gives.
struct UvSink final : FlagSink {
    std::vector<std::pair<float, float>> uv;
    uint32_t Vertex(float, float, float, float u, float v, uint32_t) override {
        uv.emplace_back(u, v);
        return uint32_t(uv.size() - 1);
    }
    void Quad(uint32_t, uint32_t, uint32_t, uint32_t) override {}
};

// The sheet's texture runs from the fixed edge along u and from the top
// along v over the material's placement, turned by its orientation row; the
// back shows it mirrored across the sheet unless the flag says otherwise.
TEST(FlagTextureTest, TheSheetTakesThePlacementAndOrientationOfItsMaterial) {
    InitTrigTables();
    FlagObject flag(0, 0);
    flag.ComputeBounds(nullptr);
    const struct {
        uint8_t orientation, scale, offset;
        int32_t flagFlags;
        float corners[3][2]; ///< front u, v of the fixed top, free top and fixed bottom corners
        float backFixedTop[2];
    } cases[] = {
        {0, 64, 0, 0, {{0, 0}, {1, 0}, {0, 1}}, {1, 0}},
        {0, 64, 0, 1, {{0, 0}, {1, 0}, {0, 1}}, {0, 0}},
        {1, 64, 0, 0, {{0, 1}, {0, 0}, {1, 1}}, {0, 0}},
        {2, 64, 0, 0, {{1, 1}, {0, 1}, {1, 0}}, {0, 1}},
        {5, 64, 0, 0, {{0, 0}, {0, 1}, {1, 0}}, {0, 1}},
        {0, 128, 32, 0, {{0.5f, 0.5f}, {2.5f, 0.5f}, {0.5f, 2.5f}}, {2.5f, 0.5f}},
        {9, 64, 0, 0, {{0, 1}, {0, 0}, {1, 1}}, {0, 0}}, // the low three bits
    };
    const int fixedTop = 0, freeTop = ClothColumns - 1,
              fixedBottom = (ClothRows - 1) * ClothColumns;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "orientation " << int(c.orientation) << " scale "
                                          << int(c.scale) << " flags " << c.flagFlags);
        TrackMaterial m;
        m.orientation = c.orientation;
        m.placement[0] = m.placement[1] = c.scale;
        m.placement[2] = m.placement[3] = c.offset;
        flag.flagFlags = c.flagFlags;
        UvSink sink;
        WalkFlag(flag, &m, sink);
        ASSERT_EQ(sink.uv.size(), size_t(2 * ClothGridPoints));
        const int points[3] = {fixedTop, freeTop, fixedBottom};
        for (int k = 0; k < 3; ++k) {
            EXPECT_FLOAT_EQ(sink.uv[size_t(2 * points[k])].first, c.corners[k][0]) << k;
            EXPECT_FLOAT_EQ(sink.uv[size_t(2 * points[k])].second, c.corners[k][1]) << k;
        }
        EXPECT_FLOAT_EQ(sink.uv[2 * fixedTop + 1].first, c.backFixedTop[0]);
        EXPECT_FLOAT_EQ(sink.uv[2 * fixedTop + 1].second, c.backFixedTop[1]);
    }
}

using WorldMeshTest = DeviceFixture;

// Loads the default data's Dunmere with its meshes on the recording device.
TrackWorld* LoadSite(const char* name, const char* code, int simpleTrack) {
    Config.simpleTrack = simpleTrack;
    TrackWorld* w = NewWorld();
    EXPECT_EQ(OpenTrackWorld(w, name, code, 1, 1, 1, 0, 0), 1);
    for (int steps = 0; steps < 100000 && !LoadTrackWorldStep(w); ++steps) {
    }
    Config.simpleTrack = 0;
    return w;
}
TrackWorld* LoadDunmere(int simpleTrack) {
    return LoadSite("Dunmere", "UO", simpleTrack);
}

TEST_F(WorldMeshTest, CurvedSurfacesAreMergedAndTheRestDrawnByThemselves) {
    ResetUiTexts();
    std::string previous = std::filesystem::current_path().string();
    ASSERT_TRUE(platform::ChangeWorkingFolder(TVN_RUNTIME_DIR));
    MessageCapture messages;
    // The world-mesh option: 0 merge all, 1 curved surfaces only, 2 nothing.
    struct Case {
        int option;
        bool surfacesMerged, placedMerged;
    };
    for (Case c : {Case{0, true, true}, Case{1, true, false}, Case{2, false, false}}) {
        TrackWorld* w = LoadDunmere(c.option);
        EXPECT_EQ(w->stage, 0);
        EXPECT_STREQ(w->label, "FINISHED");
        EXPECT_EQ(w->meshes.count > 0, c.surfacesMerged || c.placedMerged) << c.option;
        if (w->meshes.count > 0) {
            EXPECT_EQ(w->meshes.list[0], MeshFind("World0"));
        }
        int surfaces = 0, placed = 0, startLights = 0;
        for (int i = 0; i < w->objectCount; ++i) {
            TrackObject* o = w->objects[i];
            if (!o->HasModel()) continue;
            auto* m = static_cast<ModelTrackObject*>(o);
            bool merged = m->slots[0].mergedMesh >= 0;
            if (o->TypeCode() == ObjectCurvedSurface) {
                ++surfaces;
                // Option 1 merges only the surfaces that reach the world's
                // extent: not the painted lines.
                const bool mergeable = c.option != 1 || o->ExtendsExtent();
                EXPECT_EQ(merged, c.surfacesMerged && mergeable) << c.option << " object " << i;
                // Merged levels hand their part to the mesh; the others keep one.
                EXPECT_EQ(m->meshPart != nullptr, !merged);
            } else if (static_cast<PlacedObject*>(o)->flagWord & PlacedStartLight) {
                // Start lights change colour: never merged, always drawn by themselves.
                ++startLights;
                EXPECT_FALSE(merged);
                EXPECT_NE(m->meshPart, nullptr);
            } else if (merged) {
                ++placed;
            }
        }
        EXPECT_GT(surfaces, 100);
        EXPECT_EQ(startLights, 1);
        if (!c.placedMerged) {
            EXPECT_EQ(placed, 0) << c.option;
        }
        DeleteWorld(w);
        EXPECT_EQ(MeshFind("World0"), nullptr); // freed with the world
    }
    EXPECT_TRUE(messages.lines().empty()) << messages.lines()[0];
    platform::ChangeWorkingFolder(previous);
}

TEST_F(WorldMeshTest, DeviceResetRebuildsTheWorldMeshes) {
    ResetUiTexts();
    std::string previous = std::filesystem::current_path().string();
    ASSERT_TRUE(platform::ChangeWorkingFolder(TVN_RUNTIME_DIR));
    TrackWorld* w = LoadDunmere(0);
    int count = w->meshes.count;
    ASSERT_GT(count, 0);
    ASSERT_FALSE(w->duplicators.empty());
    for (Duplicator& d : w->duplicators) BuildInstanceMesh(d);
    DevFreeResources(true);
    EXPECT_EQ(w->meshes.count, 0);
    for (const Duplicator& d : w->duplicators) EXPECT_EQ(d.mesh, nullptr); // the library's too
    DevCreateListenerResources(); // as the engine does when it rebuilds its textures
    EXPECT_EQ(w->stage, 16);      // the loader's mesh stage builds them again
    for (int steps = 0; steps < 100000 && !LoadTrackWorldStep(w); ++steps) {
    }
    EXPECT_EQ(w->meshes.count, count);
    EXPECT_NE(MeshFind("World0"), nullptr);
    DeleteWorld(w);
    platform::ChangeWorkingFolder(previous);
}

// A new light scheme releases the light map, goes through the mesh stage
// again and comes back lit by the new scheme with a new light map.
TEST_F(WorldMeshTest, ANewLightSchemeIsAppliedWithANewLightMap) {
    ResetUiTexts();
    std::string previous = std::filesystem::current_path().string();
    ASSERT_TRUE(platform::ChangeWorkingFolder(TVN_RUNTIME_DIR));
    TrackWorld* w = LoadDunmere(0);
    ASSERT_GE(w->schemes.size(), 2u);
    ASSERT_EQ(w->scheme, 0);
    ASSERT_GE(WorldLightmap.textureCount, 1);
    const int count = w->meshes.count;
    SelectLightScheme(w, 1);
    EXPECT_EQ(w->scheme, 1);
    EXPECT_EQ(WorldLightmap.textureCount, 0); // released at once
    EXPECT_EQ(w->stage, 16);
    for (int steps = 0; steps < 100000 && !LoadTrackWorldStep(w); ++steps) {
    }
    const LightScheme& s = w->schemes[1];
    const uint32_t sun = uint32_t(s.sunColour[0]) | uint32_t(s.sunColour[1]) << 8 |
                         uint32_t(s.sunColour[2]) << 16 | uint32_t(s.sunColour[3]) << 24;
    EXPECT_EQ(camera_.sunColourWord, sun);
    EXPECT_EQ(camera_.sunLight[0], int32_t((int64_t(s.sunColour[0]) * ToFixed(s.sunLevel)) >> 16));
    EXPECT_GE(WorldLightmap.textureCount, 1);
    EXPECT_EQ(w->meshes.count, count);
    FreeLightMap();
    DeleteWorld(w);
    platform::ChangeWorkingFolder(previous);
}

// A knocked object is not drawn in its place but from its moving body's
// pose, through its library entry's mesh, after the world meshes.
TEST_F(WorldMeshTest, AKnockedObjectIsDrawnAtItsBodysPose) {
    InitTrigTables();
    ResetUiTexts();
    std::string previous = std::filesystem::current_path().string();
    ASSERT_TRUE(platform::ChangeWorkingFolder(TVN_RUNTIME_DIR));
    TrackWorld* w = LoadDunmere(2); // nothing merged: each object draws itself
    CurrentWorld = w;
    static PlacedObject* knocked;
    knocked = nullptr;
    for (int i = 0; i < w->objectCount && !knocked; ++i) {
        auto* p = dynamic_cast<PlacedObject*>(w->objects[i]);
        if (p && p->duplicator == 2) knocked = p; // a tyre stack
    }
    ASSERT_NE(knocked, nullptr);
    camera_.position = {knocked->x, knocked->y - 8 * 65536, 2 * 65536};
    camera_.backDirection = {0, -65536, 0};
    camera_.viewWidth = 2 * 65536;
    auto draws = [&] {
        BuildViewMatrix();
        SetupCameraView(0, 0, 800, 600, 0, 0, 2.0f, 1.0f);
        rec->calls.clear();
        InitRenderSortTree();
        DrawWorld(w, nullptr, 0, 0);
        DevEndScene(); // the batches are flushed
        return rec->Count("DrawIndexed");
    };
    const int resting = draws();
    knocked->displaced = 1;
    const int gone = draws();
    EXPECT_LT(gone, resting); // not drawn in its place
    KnockedObjects.count = [] { return 1; };
    KnockedObjects.pose = [](int, PlacedObject*& o, FixedTransform& pose) {
        o = knocked;
        FixedRotZ(pose.m, 0);
        pose.t = {knocked->x + 65536, knocked->y, 0}; // a metre aside
        return true;
    };
    EXPECT_GT(draws(), gone);
    EXPECT_NE(w->duplicators[2].mesh, nullptr); // the entry's mesh, built on first use
    KnockedObjects = KnockedObjectSource{};
    knocked->displaced = 0;
    CurrentWorld = nullptr;
    DeleteWorld(w);
    platform::ChangeWorkingFolder(previous);
}

// The wind rotors of a library entry all draw the entry's one mesh, built
// on first draw, each with its own spin of the blades; a new light scheme
// drops it to be built again. Only a rotor of a scaled entry builds its own.
TEST_F(WorldMeshTest, WindRotorsShareTheirLibraryEntrysMesh) {
    InitTrigTables();
    ResetUiTexts();
    std::string previous = std::filesystem::current_path().string();
    ASSERT_TRUE(platform::ChangeWorkingFolder(TVN_RUNTIME_DIR));
    TrackWorld* w = LoadSite("Corvane", "PO", 2); // the site with rotors on its hills
    CurrentWorld = w;
    w->windBaseStrength = 9;
    std::vector<WindRotorObject*> rotors;
    for (int i = 0; i < w->objectCount; ++i)
        if (w->objects[i]->TypeCode() == ObjectWindRotor)
            rotors.push_back(static_cast<WindRotorObject*>(w->objects[i]));
    ASSERT_GE(rotors.size(), 2u);
    ASSERT_EQ(rotors[0]->duplicator, rotors[1]->duplicator);
    Duplicator& entry = w->duplicators[size_t(rotors[0]->duplicator)];
    auto draws = [&](WindRotorObject& r) {
        camera_.position = {r.x, r.y - 60 * 65536, r.boundsCentre.z};
        camera_.backDirection = {0, -65536, 0};
        BuildViewMatrix();
        SetupCameraView(0, 0, 800, 600, 0, 0, 2.0f, 1.0f);
        rec->calls.clear();
        w->stepCount += 3;
        r.Draw();
        DevEndScene();
        return rec->Count("DrawIndexed");
    };
    EXPECT_EQ(entry.mesh, nullptr);
    const int one = draws(*rotors[0]);
    EXPECT_GT(one, 0);
    MeshObject* shared = entry.mesh;
    ASSERT_NE(shared, nullptr);
    ASSERT_GT(shared->ChildCount(), 0); // the blades
    EXPECT_EQ(draws(*rotors[1]), one);
    EXPECT_EQ(entry.mesh, shared);
    for (const WindRotorObject* r : rotors) EXPECT_EQ(r->mesh, nullptr);
    FixedMatrix spun;
    FixedRotY(spun, rotors[1]->spinAngle);
    EXPECT_EQ(shared->children[0]->local.m.m[0][2], spun.m[0][2]); // the last drawn rotor's spin
    FreeObjectModels(w);                                           // as a new light scheme does
    EXPECT_EQ(entry.mesh, nullptr);
    EXPECT_EQ(draws(*rotors[0]), one);
    EXPECT_NE(entry.mesh, nullptr);
    entry.scale = 2;
    FreeInstanceMesh(entry);
    EXPECT_EQ(draws(*rotors[0]), one);
    EXPECT_EQ(entry.mesh, nullptr);
    EXPECT_NE(rotors[0]->mesh, nullptr);
    CurrentWorld = nullptr;
    DeleteWorld(w);
    platform::ChangeWorkingFolder(previous);
}

} // namespace
