/*
 * Checks how marked mesh objects become draw calls, by comparing the recording device's log with
 * expected text. Marking an object with MeshSetObjectLights sets its visible bit and, for a
 * nonzero mask, its lit bit; the draw functions turn those bits into index ranges and then clear
 * them. The light pass tests go further and replay the log, so that each draw can be named by its
 * shader, textures, blend and depth test. Meshes, shadow slots, transforms and configuration are
 * global, so tests restore what they change.
 */
#include "render/mesh.h"

#include "core/base/config.h"
#include "platform/render_states.h"
#include "recording_fixture.h"
#include "render/device.h"
#include "render/material.h"
#include "render/shadow.h"
#include "render/state_cache.h"
#include "render/texture.h"
#include "render/vertex_shaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

using SceneMesh = RecordingFixture;

// One group, `objects` objects; object i gets one triangle unless it is listed
// as empty.
Mesh* BuildMesh(int objects, std::initializer_list<int> empty, Material* material = nullptr) {
    // The group needs its material before objects are added, and MeshFinish comes after the last
    // object. Since no vertices are shared, object i of a mesh without empty objects owns vertices
    // and indices 3i to 3i + 2.
    Mesh* mesh = MeshCreate("runs");
    MeshInitGroups(mesh, 1, objects);
    MeshSetGroupMaterial(mesh, 0,
                         material ? material : MaterialCreate(nullptr, 0, 0, 1, 0, nullptr), 14);
    for (int i = 0; i < objects; ++i) {
        EXPECT_EQ(MeshBeginObject(mesh), i);
        if (std::find(empty.begin(), empty.end(), i) == empty.end()) {
            MeshGroup* g = &mesh->groups[0];
            int a = GroupAddVertex(g, {float(i), 0, 0});
            int b = GroupAddVertex(g, {float(i), 1, 0});
            int c = GroupAddVertex(g, {float(i), 1, 1});
            GroupAddTriangle(g, a, b, c);
        }
        MeshEndObject(mesh);
    }
    MeshFinish(mesh, true);
    return mesh;
}

TEST_F(SceneMesh, ConsecutiveMarkedObjectsDrawAsOneRun) {
    // The numbers in a draw are triangle list, first vertex, vertex count, first index and
    // triangle count. With 5 empty, object 6 starts at vertex 15, right behind object 4, so one
    // draw covers 9 vertices from 9. With 5 filled but unmarked, object 6 starts at 18 and needs a
    // draw of its own.
    struct Case {
        std::initializer_list<int> empty;
        std::vector<std::string> draws;
    };
    // Objects 3, 4 and 6 marked; an empty object 5 joins the run.
    const Case cases[] = {
        {{5}, {"DrawIndexed 4 9 9 9 3"}},
        {{}, {"DrawIndexed 4 9 6 9 2", "DrawIndexed 4 18 3 18 1"}},
    };
    for (const Case& c : cases) {
        Mesh* mesh = BuildMesh(8, c.empty);
        EXPECT_EQ(mesh->groups[0].vertexType, 10u);
        for (int object : {3, 4, 6}) MeshSetObjectLights(mesh, object, 0);
        MeshSetObjectLights(mesh, 8, 0); // outside the mesh: ignored
        rec->calls.clear();
        MeshDrawVisible(mesh);
        std::vector<std::string> draws;
        for (const std::string& call : rec->calls) {
            if (call.rfind("DrawIndexed", 0) == 0) draws.push_back(call);
        }
        EXPECT_EQ(draws, c.draws);
        // The low end of the marked range goes back to the object count, past every object, so the
        // range is empty until the next mark.
        EXPECT_EQ(mesh->visibleLow, 8u);
        EXPECT_EQ(mesh->visibleBits[0], 0u);
        rec->calls.clear();
        // Drawing used up the marks, so a second call has nothing to draw.
        MeshDrawVisible(mesh);
        EXPECT_EQ(rec->Count("DrawIndexed"), 0);
        MeshDestroy(mesh);
        EXPECT_EQ(mesh, nullptr);
    }
}

TEST_F(SceneMesh, RunsCrossByteAndWordBoundaries) {
    struct Case {
        std::vector<int> marked;
        std::vector<std::pair<int, int>> runs;
    };
    std::vector<int> all(70), middle;
    for (int i = 0; i < 70; ++i) all[size_t(i)] = i;
    for (int i = 6; i <= 40; ++i) middle.push_back(i);
    // Objects 7 and 8 straddle a multiple of 8, and 31 and 32 a multiple of 32; 63 stands alone
    // just before one. Seventy objects end partway through a group of 32.
    const Case cases[] = {
        {middle, {{6, 40}}},
        {{7, 8, 31, 32, 63}, {{7, 8}, {31, 32}, {63, 63}}},
        {all, {{0, 69}}},
    };
    Mesh* mesh = BuildMesh(70, {});
    for (const Case& c : cases) {
        // One mesh serves all cases because each draw clears the marks of the case before.
        for (int object : c.marked) MeshSetObjectLights(mesh, object, 0);
        rec->calls.clear();
        MeshDrawVisible(mesh);
        std::vector<std::string> expected;
        for (auto [a, b] : c.runs) {
            // Both ends of a run are inclusive: 6 to 40 is 35 objects, drawn as "DrawIndexed 4 18
            // 105 18 35".
            int n = b - a + 1;
            expected.push_back("DrawIndexed 4 " + std::to_string(3 * a) + " " +
                               std::to_string(3 * n) + " " + std::to_string(3 * a) + " " +
                               std::to_string(n));
        }
        std::vector<std::string> draws;
        for (const std::string& call : rec->calls) {
            if (call.rfind("DrawIndexed", 0) == 0) draws.push_back(call);
        }
        EXPECT_EQ(draws, expected);
    }
    MeshDestroy(mesh);
}

TEST_F(SceneMesh, MarkingTwiceLeavesAnObjectLitAndVisible) {
    Mesh* mesh = BuildMesh(3, {});
    MeshSetObjectLights(mesh, 1, 0x5);
    // A mask of 0 adds no lights but takes none away either: object 1 stays lit, bit 1 being the
    // value 2, and the union stays 0x5.
    MeshSetObjectLights(mesh, 1, 0);
    EXPECT_EQ(mesh->litBits[0], 2u);
    EXPECT_EQ(mesh->visibleBits[0], 2u);
    EXPECT_EQ(mesh->frameLightUnion, 0x5u);
    // Names are found whatever their case; the mesh was created as "runs".
    EXPECT_EQ(MeshFind("RUNS"), mesh);
    // The box holds the origin: x from 0 to 2, y from 0 to 1, z from 0 to 1.
    ASSERT_EQ(mesh->boundingPoints.size(), 3u * (8 + 9));
    EXPECT_EQ(mesh->boundingPoints[0], 0.0f);
    // Floats 21 to 23 are point 7, the corner at the high end of all three axes: (2, 1, 1).
    EXPECT_EQ(mesh->boundingPoints[21], 2.0f);
    EXPECT_EQ(mesh->boundingPoints[22], 1.0f);
    EXPECT_EQ(mesh->boundingPoints[23], 1.0f);
    MeshDestroyAll();
    EXPECT_EQ(MeshFind("runs"), nullptr);
}

// The draws of a light pass as "<shader type> <stage 0> <stage 1>" and the
// frame-buffer blend: textures are named by `names`, "-" is none.
class LightPasses : public RecordingFixture {
protected:
    // Gives each of the four shadow slots its own texture and records every texture's device
    // handle in names_, so that Draws can turn logged handles back into short labels.
    void SetUp() override {
        RecordingFixture::SetUp();
        for (int i = 0; i < 4; ++i) {
            char name[8];
            std::snprintf(name, sizeof name, "L%d", i);
            ASSERT_EQ(TexCreate(name, 16, 16, platform::gpu_format::kA8R8G8B8, &lights_[i], false,
                                0, 1, 0),
                      0);
            ShadowSlots[i].texture = lights_[i];
            names_[lights_[i]->device] = name;
        }
        ASSERT_EQ(
            TexCreate("T", 16, 16, platform::gpu_format::kA8R8G8B8, &texture_, false, 0, 1, 0), 0);
        names_[texture_->device] = "T";
        ASSERT_EQ(
            TexCreate("R", 16, 16, platform::gpu_format::kA8R8G8B8, &reflection_, false, 0, 1, 0),
            0);
        names_[reflection_->device] = "R";
        // Slots 0 to 3 are in use this frame; a mask bit from 4 upwards names no light.
        ShadowFrameSlotCount = 4;
    }
    // The slots drop their texture pointers and projections, and the meshes go, before the base
    // fixture shuts down, so nothing global carries over into the next test.
    void TearDown() override {
        ShadowFrameSlotCount = 0;
        for (ShadowSlot& slot : ShadowSlots) {
            slot.texture = nullptr;
            std::fill(std::begin(slot.textureProjection), std::end(slot.textureProjection), 0.0f);
        }
        Config.allowMultiTexture = 1;
        // Some tests leave their mesh alive and count on this.
        MeshDestroyAll();
        RecordingFixture::TearDown();
    }

    // Marks object 0 with the lights in `mask`, runs the light passes and returns their draws.
    // Textures are unbound first because Draws takes both stages to be empty at the start of the
    // log, and the log is cleared last so that the setup does not show up in it.
    std::vector<std::string> Draw(Mesh* mesh, uint32_t mask, int mainLights) {
        TexUnbindAll();
        MeshSetObjectLights(mesh, 0, mask);
        rec->calls.clear();
        MeshDrawLightPasses(mesh, mainLights);
        return Draws();
    }

    // Replays the log in order, keeping the current shader, textures and render states, and writes
    // one line per DrawIndexed from what is in force at that moment. Bindings persist from draw to
    // draw, as they do on the device.
    std::vector<std::string> Draws() const {
        std::vector<std::string> draws;
        std::string stage[2] = {"-", "-"};
        // The starting values are those in force before the passes: blending off, source alpha
        // over inverse source alpha, and depth test less-or-equal. A state the log never sets
        // keeps its value from here.
        std::map<uint32_t, uint32_t> states = {{27, 0}, {19, blend::kSrcAlpha}, {20, 6}, {23, 4}};
        int shader = -1;
        for (const std::string& call : rec->calls) {
            unsigned a = 0, b = 0;
            if (std::sscanf(call.c_str(), "SetRenderState %u %u", &a, &b) == 2) states[a] = b;
            // A handle of 0 unbinds the stage. A texture missing from names_ makes at() throw, so
            // an unexpected binding fails the test instead of passing unnoticed.
            if (std::sscanf(call.c_str(), "SetTexture %u %u", &a, &b) == 2 && a < 2)
                stage[a] = b ? names_.at(b) : "-";
            if (std::sscanf(call.c_str(), "SetVertexShader 0x%X", &a) == 1) shader = TypeOf(a);
            if (call.rfind("DrawIndexed", 0) != 0) continue;
            std::string draw = std::to_string(shader) + " " + stage[0] + " " + stage[1];
            // The blend pair counts when blending is on. "multiply" yields source x destination,
            // so 0.5 over 0.5 gives 0.25; "multiply twice" adds that product to itself and gives
            // 0.5.
            if (states[27]) {
                using Blend = std::pair<uint32_t, uint32_t>;
                Blend f{states[19], states[20]};
                draw += f == Blend{blend::kZero, blend::kSrcColor}        ? " multiply"
                        : f == Blend{blend::kDestColor, blend::kSrcColor} ? " multiply twice"
                        : f == Blend{blend::kOne, blend::kOne}            ? " add"
                        : f == Blend{blend::kSrcAlpha, blend::kOne}       ? " add by alpha"
                                                                          : " other blend";
            }
            // An equal depth test keeps a later pass to the pixels whose depth the first pass
            // wrote.
            if (states[23] == cmp::kEqual) draw += " equal";
            draws.push_back(draw);
        }
        // Every light draw leaves the frame-buffer states as it found them.
        EXPECT_EQ(WantedRenderState(rs::kAlphaBlendEnable), 0u);
        EXPECT_EQ(WantedRenderState(rs::kSrcBlend), blend::kSrcAlpha);
        EXPECT_EQ(WantedRenderState(rs::kDestBlend), blend::kInvSrcAlpha);
        EXPECT_EQ(WantedRenderState(rs::kZFunc), cmp::kLessEqual);
        return draws;
    }

    // Finds which type's cache row holds the handle. A handle in no row gives -1, which then shows
    // up in the draw's text.
    static int TypeOf(uint32_t handle) {
        for (int type = 0; type < kVertexShaderTypes; ++type) {
            for (uint32_t entry : VertexShaderCache[type])
                if (entry == handle) return type;
        }
        return -1;
    }

    Texture* lights_[4] = {};
    Texture* texture_ = nullptr;
    Texture* reflection_ = nullptr;
    std::map<uint32_t, std::string> names_;
};

TEST_F(LightPasses, SequencesFollowTheLightsAndTheMaterial) {
    struct Case {
        const char* what;
        bool textured, doubled, twoStage;
        uint32_t mask;
        int mainLights;
        std::vector<std::string> draws;
    };
    // In the last case the mask is 0x29, lights 0, 3 and 5. Light 5 is dropped because four slots
    // are in use, and with one main light, light 3 counts as secondary and gets a multiplying pass
    // of its own.
    const Case cases[] = {
        {"three main lights on a textured material",
         true,
         false,
         true,
         0x7,
         3,
         {"6 T L0", "4 L1 L2 multiply equal", "7 T - add equal"}},
        {"the same without two-stage lights",
         true,
         false,
         false,
         0x7,
         3,
         {"16 T -", "15 L0 - multiply equal", "15 L1 - multiply equal", "15 L2 - multiply equal",
          "7 T - add equal"}},
        {"a doubled material doubles the product of its last pass",
         true,
         true,
         true,
         0x7,
         3,
         {"6 T L0", "4 L1 L2 multiply twice equal", "7 T - add equal"}},
        {"exactly two lights on an untextured material: one draw",
         false,
         false,
         true,
         0x3,
         3,
         {"2 L0 L1"}},
        {"a secondary light darkens the finished colour; a light outside the frame's slots is "
         "dropped",
         false,
         false,
         true,
         0x1 | 0x8 | 0x20,
         1,
         {"1 L0 -", "15 L3 - multiply equal"}},
    };
    for (const Case& c : cases) {
        Config.allowMultiTexture = c.twoStage;
        Material* m = MaterialCreate(c.textured ? texture_ : nullptr, c.doubled, 0, 0, 0, nullptr);
        Mesh* mesh = BuildMesh(1, {}, m);
        EXPECT_EQ(Draw(mesh, c.mask, c.mainLights), c.draws) << c.what;
        // The passes use up the lit marks and the light union, so a later call does not light the
        // object again.
        EXPECT_EQ(mesh->litBits[0], 0u) << c.what;
        EXPECT_EQ(mesh->frameLightUnion, 0u) << c.what;
        MeshDestroy(mesh);
    }
}

// A multiplying pass changes only the pixels its lights' textures reach: it
// is limited to them, or left out when they reach none of the object. A
// doubling pass changes every pixel and is always drawn whole.
TEST_F(LightPasses, MultiplyingPassesKeepToWhereTheirLightsReach) {
    struct Case {
        const char* what;
        bool doubled;
        bool l1Reaches, l2Reaches;
        std::vector<std::string> draws;
        bool limited;
    };
    const Case cases[] = {
        {"neither light reaches the object",
         false,
         false,
         false,
         {"6 T L0", "7 T - add equal"},
         false},
        {"one of the two reaches it",
         false,
         true,
         false,
         {"6 T L0", "4 L1 L2 multiply equal", "7 T - add equal"},
         true},
        {"a doubling pass is drawn whole",
         true,
         false,
         false,
         {"6 T L0", "4 L1 L2 multiply twice equal", "7 T - add equal"},
         false},
    };
    // In this viewport x 0 is column 100, and y 0 to 1 is rows 50 to 0. Two pixels of margin give
    // columns 98 to 102 and rows 0 to 52, the top being held at 0.
    DevSetViewportRect(0, 0, 200, 100);
    for (const Case& c : cases) {
        // The object's texture coordinates are its x and y (0, and 0 to 1),
        // moved off the texture for a light that does not reach it.
        for (int n : {1, 2}) {
            // An identity matrix with a shift in u, set for the two lights that share the
            // multiplying pass. With m[12] = 5 the object's u is 5, outside the texture's 0 to 1;
            // with 0 it is 0, on its edge, which counts as reached.
            float* m = ShadowSlots[n].textureProjection;
            std::fill(m, m + 16, 0.0f);
            m[0] = m[5] = m[10] = m[15] = 1;
            m[12] = (n == 1 ? c.l1Reaches : c.l2Reaches) ? 0.0f : 5.0f;
        }
        Mesh* mesh = BuildMesh(1, {}, MaterialCreate(texture_, c.doubled, 0, 0, 0, nullptr));
        EXPECT_EQ(Draw(mesh, 0x7, 3), c.draws) << c.what;
        // The object spans x 0 and y 0 to 1: the middle column of the
        // viewport's upper half, with two pixels to spare.
        EXPECT_EQ(rec->Has("SetScissor 98 0 102 52"), c.limited) << c.what;
        // The scissor is lifted once after the limited pass; left on, it would clip whatever is
        // drawn next.
        EXPECT_EQ(rec->Count("SetScissor off"), c.limited ? 1 : 0) << c.what;
        MeshDestroy(mesh);
    }
}

// A limited multiplying pass draws the object's triangles from the first
// run of them that reaches its rectangle to the last: one object of three
// runs side by side at x -0.3, 0 and 0.3 (32, 32 and 6 triangles), lit by a light whose texture
// spans x from c - w / 2 to c + w / 2.
TEST_F(LightPasses, LimitedPassesDrawOnlyTheRunsThatReachTheirRectangle) {
    struct Case {
        float centre, width;
        const char* pass;
    };
    // A light centred at -0.15 with width 0.4 spans -0.35 to 0.05, which takes in the runs at -0.3
    // and 0: 64 triangles from index 0. The run at 0 begins at index 32 x 3 = 96 and the one at
    // 0.3 at 64 x 3 = 192. The vertex range stays the object's full 210.
    const Case cases[] = {
        {-0.3f, 0.1f, "DrawIndexed 4 0 210 0 32"}, {0, 0.1f, "DrawIndexed 4 0 210 96 32"},
        {0.3f, 0.1f, "DrawIndexed 4 0 210 192 6"}, {-0.15f, 0.4f, "DrawIndexed 4 0 210 0 64"},
        {0, 2, "DrawIndexed 4 0 210 0 70"},
    };
    DevSetViewportRect(0, 0, 200, 100);
    // Clip space is the mesh's space: x -0.3, 0 and 0.3 are pixel columns
    // 70, 100 and 130.
    const Transforms saved = Xform;
    ResetWorldTransform();
    ResetViewTransform();
    MatIdentity(Xform.projection);
    Mesh* mesh = MeshCreate("runs");
    MeshInitGroups(mesh, 1, 1);
    MeshSetGroupMaterial(mesh, 0, MaterialCreate(texture_, 0, 0, 0, 0, nullptr), 14);
    MeshBeginObject(mesh);
    MeshGroup* g = &mesh->groups[0];
    for (int t = 0; t < 70; ++t) {
        const float x = t < 32 ? -0.3f : t < 64 ? 0.0f : 0.3f;
        const int a = GroupAddVertex(g, {x, 0, 1});
        const int b = GroupAddVertex(g, {x, 0.5f, 1});
        const int c = GroupAddVertex(g, {x + 0.01f, 0.5f, 1.5f});
        GroupAddTriangle(g, a, b, c);
    }
    MeshEndObject(mesh);
    MeshFinish(mesh, true);
    for (const Case& c : cases) {
        // u = (x - c) / w + 1/2, v = y; the second light is off its texture.
        for (int n : {1, 2}) {
            float* m = ShadowSlots[n].textureProjection;
            std::fill(m, m + 16, 0.0f);
            m[0] = n == 1 ? 1 / c.width : 1;
            m[5] = m[10] = m[15] = 1;
            // For centre 0.3 and width 0.1 the scale is 10 and the shift 0.5 - 3 = -2.5: x 0.3
            // maps to u 0.5, while x 0 maps to -2.5, off the texture.
            m[12] = n == 1 ? 0.5f - c.centre / c.width : 5.0f;
        }
        std::vector<std::string> draws;
        // The labels Draw returns are not needed here; the index ranges are read from the log it
        // leaves behind.
        Draw(mesh, 0x7, 3);
        for (const std::string& call : rec->calls)
            if (call.rfind("DrawIndexed", 0) == 0) draws.push_back(call);
        // The first pass and the closing add cover all 70 triangles; the multiplying pass between
        // them is the one that gets narrowed.
        const std::vector<std::string> expected = {"DrawIndexed 4 0 210 0 70", c.pass,
                                                   "DrawIndexed 4 0 210 0 70"};
        EXPECT_EQ(draws, expected) << c.centre << " " << c.width;
    }
    MeshDestroy(mesh);
    Xform = saved;
}

TEST_F(LightPasses, TwoLightsTakeTheSpecularAddForTheAmbientLight) {
    Mesh* mesh = BuildMesh(1, {}, MaterialCreate(nullptr, 0, 0, 0, 0, nullptr));
    Draw(mesh, 0x3, 3);
    auto draw = std::find_if(rec->calls.begin(), rec->calls.end(),
                             [](const std::string& c) { return c.rfind("DrawIndexed", 0) == 0; });
    // The search stops at the first draw, so getting `draw` back means that specular was not
    // switched on before it.
    auto specularOn = std::find(rec->calls.begin(), draw, "SetRenderState 29 1");
    EXPECT_NE(specularOn, draw);
    // The specular state has to be off again afterwards, or later draws would add specular too.
    EXPECT_EQ(WantedRenderState(rs::kSpecularEnable), 0u);
    // The lights' projections are loaded and divided by their last coordinate.
    EXPECT_TRUE(rec->Has("SetStageState 1 24 260"));
    EXPECT_EQ(rec->Count("SetVertexShaderConstant 84"), 1);
}

TEST_F(LightPasses, AdditiveMaterialsGetTheirReflectionPassAfterTheVisibleDraw) {
    struct Case {
        bool textured;
        std::vector<std::string> draws;
    };
    // The visible draw puts the lightmap (none without a lightmapped camera) on
    // stage 0; the reflection is added with the texture's alpha.
    const Case cases[] = {
        {true, {"12 - T", "7 T - add by alpha", "13 R - add by alpha"}},
        {false, {"9 - -", "11 R - add by alpha"}},
    };
    for (const Case& c : cases) {
        Mesh* mesh = BuildMesh(
            1, {}, MaterialCreate(c.textured ? texture_ : nullptr, 0, 1, 0, 0, reflection_));
        // The same preparation as in Draw, done by hand because the drawing goes through
        // MeshDrawVisibleAlpha. The mask of 0 makes the object visible without lighting it.
        TexUnbindAll();
        MeshSetObjectLights(mesh, 0, 0);
        rec->calls.clear();
        MeshDrawVisibleAlpha(mesh, false);
        EXPECT_EQ(Draws(), c.draws);
        EXPECT_EQ(mesh->visibleBits[0], 0u);
        MeshDestroy(mesh);
    }
}

TEST_F(LightPasses, WithoutLitObjectsNothingIsDrawnAndVisibleMarksStay) {
    Mesh* mesh = BuildMesh(4, {});
    MeshSetObjectLights(mesh, 2, 0);
    rec->calls.clear();
    // With no lit bit set the light passes make no device call at all, and the visible bit of
    // object 2, value 4, stays for MeshDrawVisible to draw.
    MeshDrawLightPasses(mesh, 3);
    EXPECT_TRUE(rec->calls.empty());
    EXPECT_EQ(mesh->visibleBits[0], 4u);
    MeshDrawVisible(mesh);
    EXPECT_EQ(rec->Count("DrawIndexed"), 1);
}

} // namespace
