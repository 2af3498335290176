// The order in which a race frame reaches the device, on the recording
// device: the mirror picture into its render target (cleared, the scene
// drawn), the back buffer again, the letterboxed viewport, the scene, then the
// virtual mirror over it without the depth test, and the race display's texts
// queued last for the toolkit's passes.
#include "render/recording_fixture.h"

#include "core/base/config.h"
#include "core/base/game_state.h"
#include "core/base/start_mode.h"
#include "core/base/ui_text.h"
#include "platform/files.h"
#include "platform/render_states.h"
#include "presentation/car_draw.h"
#include "presentation/race_camera.h"
#include "race/game_session.h"
#include "race/race_record.h"
#include "render/frame.h"
#include "render/game_textures.h"
#include "render/lightmap.h"
#include "render/render_services.h"
#include "render/state_cache.h"
#include "render/view.h"
#include "screens/race_display.h"
#include "screens/race_frame.h"
#include "ui/charset.h"
#include "ui/text.h"
#include "ui/text_local.h"
#include "ui/ui.h"
#include "vehicle/car.h"
#include "vehicle/car_view.h"
#include "world/draw/world_draw.h"
#include "world/track_world.h"
#include "world/world.h"
#include "world/world_drawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

class RaceFrameOrder : public RecordingFixture {
protected:
    void SetUp() override {
        RecordingFixture::SetUp();
        saved = Config;
        savedGraphics = StartMode.graphics;
        previous = std::filesystem::current_path().string();
        ASSERT_TRUE(platform::ChangeWorkingFolder(TVN_RUNTIME_DIR));
        ResetUiTexts();
        ASSERT_TRUE(LoadCharacterSet(TVN_RUNTIME_DIR "/data/abc/tvn.abc"));
        ResetGameState();
        ResetRaceControl();
        ResetHostRules();
        ResetRaceDisplay();
        StartMode.graphics = 1;
        CurrentCamera = &camera;
        InstallWorldDrawing();
        DevAddResourceListener({LightmapsForgetTextures, LightmapsRebuildTextures});
        InstallWorldDeviceListener();
        RenderCallbacks.stripMaterial = LoadedStripMaterial;
        RenderCallbacks.splitPattern = LoadedSplitPattern;
        world = NewWorld();
        ASSERT_EQ(OpenTrackWorld(world, "Dunmere", "UO", 1, 1, 1, 0, 0), 1);
        for (int steps = 0; steps < 100000 && !LoadTrackWorldStep(world); ++steps) {
        }
        CurrentWorld = world;
        race = InitRace();
        race->playerCount = 1;
        race->slots[0].car = &car;
        GetStartPosition(world, car.position, heading, 0);
        CarFillViewState(car, race->slots[0].view);
        game.ownCar = game.viewedCar = &car;
        RaceView.viewMode = ViewInCar;
        ResetRaceFrame();
        // The mirror picture goes into the mirror material that the cars'
        // glass shows.
        Builtins.mirror = MakeMirrorTarget("MIRROR~T");
        UpdateScreenGeometry(int(RenderDev.width), int(RenderDev.height));
    }
    void TearDown() override {
        ForgetGameTextures();
        UpdateScreenGeometry(0, 0);
        ResetRaceCamera();             // it points into the race's slots
        FreeCarGraphics(car.graphics); // built by the first drawing
        car.graphics = nullptr;
        race->slots[0].car = nullptr;
        FreeRace(race);
        DeleteWorld(world);
        CurrentWorld = nullptr;
        WorldDrawing = WorldDrawingServices{};
        CurrentCamera = nullptr;
        ResetGameState();
        Config = saved;
        StartMode.graphics = savedGraphics;
        FreeCharacterSet();
        platform::ChangeWorkingFolder(previous);
        RecordingFixture::TearDown();
    }
    // The first logged call at or after `from` that starts with the prefix,
    // or -1.
    int Find(const std::string& prefix, int from = 0) const {
        for (int i = std::max(from, 0); i < int(rec->calls.size()); ++i)
            if (rec->calls[size_t(i)].rfind(prefix, 0) == 0) return i;
        return -1;
    }
    // The view direction the scene meshes of the pass that starts at `from`
    // are drawn with: constant 3 (the clip w row) of the world x view x
    // projection the shaders read, as last loaded before the first draw with
    // a vertex shader. False when the pass draws no scene mesh.
    bool SceneMeshDirection(int from, float out[3]) const {
        bool shader = false;
        int constant = -1;
        for (int i = std::max(from, 0); i < int(rec->calls.size()); ++i) {
            const std::string& c = rec->calls[size_t(i)];
            unsigned handle = 0;
            if (std::sscanf(c.c_str(), "SetVertexShader 0x%X", &handle) == 1)
                shader = (handle & platform::kVertexShaderHandleBit) != 0;
            if (c.rfind("DrawIndexed", 0) == 0 && shader) {
                constant = i;
                break;
            }
        }
        for (; constant >= 0; --constant) {
            const char* c = rec->calls[size_t(constant)].c_str();
            if (std::sscanf(c, "SetVertexShaderConstant 3 %f %f %f", &out[0], &out[1], &out[2]) ==
                3)
                return true;
        }
        return false;
    }
    ConfigSettings saved;
    int savedGraphics = 0;
    std::string previous;
    ViewCamera camera;
    TrackWorld* world = nullptr;
    RaceRecord* race = nullptr;
    Car car;
    float heading = 0;
    GameSession game;
};

TEST_F(RaceFrameOrder, MirrorTargetThenTheLetterboxedSceneThenTheVirtualMirror) {
    Config.mirrorInternal = 2; // the virtual mirror
    Config.screenFlags |= 4;   // letterbox
    CurrentTextQueue().count = 0;
    rec->calls.clear();
    DrawRaceFrameOf(world, game, 0.01f);

    char back[32];
    std::snprintf(back, sizeof back, "SetRenderTarget %u ", RenderDev.backBufferSurface);
    // The mirror target: the first render target that is not the back buffer.
    int target = -1;
    for (int i = Find("SetRenderTarget"); i >= 0; i = Find("SetRenderTarget", i + 1))
        if (rec->calls[size_t(i)].rfind(back, 0) != 0) {
            target = i;
            break;
        }
    ASSERT_GE(target, 0) << "no mirror pass";
    const int cleared = Find("Clear", target);
    const int mirrorScene = Find("DrawIndexed", cleared);
    const int restored = Find(back, target);
    ASSERT_GT(cleared, target);
    ASSERT_GT(mirrorScene, cleared);
    ASSERT_GT(restored, mirrorScene) << "the mirror picture holds the scene";
    // The mirror's camera rectangle, rows 128..383 of the target.
    const int mirrorView = Find("SetViewport 0 128 512 256", target);
    EXPECT_GT(mirrorView, target);
    EXPECT_LT(mirrorView, mirrorScene);
    // The letterbox keeps an eighth of the rows free above and below (600
    // rows: 75..524).
    ASSERT_EQ(RenderDev.height, 600u);
    const int viewport = Find("SetViewport 0 75 800 450", restored);
    ASSERT_GT(viewport, restored);
    const int scene = Find("DrawIndexed", viewport);
    ASSERT_GT(scene, viewport);
    // The virtual mirror: drawn over the scene with the depth test off, then
    // the test back on.
    char zOff[32];
    std::snprintf(zOff, sizeof zOff, "SetRenderState %u 0", rs::kZEnable);
    const int mirrorOff = Find(zOff, scene);
    ASSERT_GT(mirrorOff, scene);
    const int quad = Find("DrawIndexed", mirrorOff);
    ASSERT_GT(quad, mirrorOff);
    // The depth test comes back (the cache sends it before the next draw).
    EXPECT_EQ(WantedRenderState(rs::kZEnable), 1u);
    EXPECT_EQ(Find("SetRenderTarget", restored + 1), -1) << "one mirror pass";
    // The race display comes last, into the text queue.
    EXPECT_GT(CurrentTextQueue().count, 0);

    // Without a mirror there is no pass and no quad.
    Config.mirrorInternal = 0;
    rec->calls.clear();
    DrawRaceFrameOf(world, game, 0.01f);
    EXPECT_EQ(Find("SetRenderTarget"), -1);
    EXPECT_EQ(Find(zOff), -1);
    EXPECT_EQ(rec->RenderState(rs::kZEnable), 1u) << "the scene drawn with the depth test";
}

// A cockpit view turned to the left with the real mirror on: the mirror
// picture's scene meshes are drawn looking back, and the main view's looking
// where the view turned, not with the camera of the pass before them.
TEST_F(RaceFrameOrder, EachPassDrawsItsSceneMeshesWithItsOwnCamera) {
    camera.viewWidth = ToFixed(2);
    Config.mirrorInternal = 1;
    race->slots[0].view.orientation = Matrix3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}; // forward +y
    const float turn = 1.0f;                                                      // radians, left
    RaceCamera.smoothedLookAngle = turn;
    DrawRaceFrameOf(world, game, 0.01f); // a frame before, as in a race
    rec->calls.clear();
    DrawRaceFrameOf(world, game, 0.01f);

    char back[32];
    std::snprintf(back, sizeof back, "SetRenderTarget %u ", RenderDev.backBufferSurface);
    const int mirror = Find("SetRenderTarget");
    ASSERT_GE(mirror, 0);
    ASSERT_NE(rec->calls[size_t(mirror)].rfind(back, 0), 0u) << "no mirror pass";
    const int main = Find(back, mirror + 1);
    ASSERT_GT(main, mirror);
    const struct {
        const char* pass;
        int from;
        float x, y;
    } passes[] = {{"mirror", mirror, 0, -1}, {"main view", main, -std::sin(turn), std::cos(turn)}};
    for (const auto& p : passes) {
        float d[3];
        ASSERT_TRUE(SceneMeshDirection(p.from, d)) << p.pass;
        EXPECT_NEAR(d[0], p.x, 1e-3) << p.pass;
        EXPECT_NEAR(d[1], p.y, 1e-3) << p.pass;
        EXPECT_NEAR(d[2], 0, 1e-3) << p.pass;
    }
}

} // namespace
