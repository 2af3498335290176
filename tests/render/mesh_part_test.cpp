/*
 * Checks how mesh part vertices get their light colours and how a part turns into draw calls,
 * using a recording device that keeps both the calls and the buffer bytes. The lighting tests work
 * on single vertices; the drawing tests build a part with Triangles, hand it to DrawMeshPart and
 * then read the call log or what Batch3D uploaded last. Light and the current camera are globals,
 * so the fixture sets them before each of its tests and puts them back afterwards.
 */
#include "recording_fixture.h"

#include "render/batch.h"
#include "render/buffers.h"
#include "render/colour.h"
#include "render/mesh_part.h"
#include "render/view.h"

#include <cstring>

namespace {

constexpr int32_t kOne = 65536;
const SurfaceColour kWhite{255, 255, 255, 0};

TEST(VertexLighting, ChannelsScaleBySevenBitsPlusShiftAndTheBlendFlag) {
    // Expected channel: light x base >> 7, then >> shift, with one more halving when blend2x is
    // set and a cap at 255. For light 128, base 100 and shift 3, 12800 >> 7 is 100 and 100 >> 3 is
    // 12.
    struct Case {
        int light;
        int base;
        int shift;
        bool blend2x;
        int channel;
    } cases[] = {
        {128, 255, 0, false, 255}, // 128 x 255 >> 7
        {128, 255, 0, true, 127},  {128, 255, 1, false, 127},
        {128, 100, 3, false, 12},  {300, 255, 0, false, 255}, // light capped at 255 first
        {-5, 255, 0, false, 0},
    };
    for (const Case& c : cases) {
        Light.blend2x = c.blend2x;
        MeshPartVertex v;
        SurfaceColour surface{uint8_t(c.base), 0, uint8_t(c.base), 0};
        LightVertexAmbient(v, surface, c.light, c.light, c.light, c.shift);
        EXPECT_EQ(v.litColour, PackColour(c.channel, 0, c.channel)) << c.light << " " << c.shift;
        EXPECT_EQ(v.ambientColour, v.litColour);
    }
    // Light outlives this test, and the checks below expect values that are not halved.
    Light.blend2x = false;

    MeshPartVertex v;
    // Ambient 64 gives 64 x 255 >> 7 = 127 in each channel. The sun adds 64 to red alone, so red
    // becomes 128 x 255 >> 7 = 255.
    LightVertexColours(v, kWhite, 64, 64, 64, 64, 0, 0, 0);
    EXPECT_EQ(v.litColour, PackColour(255, 127, 127));
    EXPECT_EQ(v.ambientColour, PackColour(127, 127, 127));
}

class MeshPartTest : public RecordingFixture {
protected:
    void SetUp() override {
        RecordingFixture::SetUp();
        InitViewCamera(&camera, {0, 0, 0}, {0, -kOne, 0}, 2 * kOne, {0, 0, kOne});
        Light = LightState{};
        for (int c = 0; c < 3; ++c) {
            Light.ambientLow[c] = 100;
            Light.sunColour[c] = 200;
        }
    }
    // CurrentCamera goes back to TheViewCamera because `camera` dies with the fixture, and a
    // pointer left on it would dangle.
    void TearDown() override {
        CurrentCamera = &TheViewCamera;
        Light = LightState{};
        RecordingFixture::TearDown();
    }
    // A part of one triangle per group, three vertices each.
    static MeshPart Triangles(int groups) {
        MeshPart part;
        for (int g = 0; g < groups; ++g) {
            for (int i = 0; i < 3; ++i) {
                MeshPartVertex v;
                v.position = {i * kOne, 5 * kOne, g * kOne};
                part.vertices.push_back(v);
            }
            MeshPartTriangle t;
            // Corners index the vertex array of the whole part, not the group's share of it: group
            // 1 uses 3, 4 and 5.
            SetTriangleCorners(t, 3 * g, 3 * g + 1, 3 * g + 2);
            part.triangles.push_back(t);
            part.groups.push_back({0, nullptr, 3, 1});
        }
        return part;
    }
    // Reads from the start of the buffer's recorded bytes. T must match the uploaded layout, and
    // the buffer must hold at least count x sizeof(T) bytes.
    template <class T, class Buffer> std::vector<T> Uploaded(const Buffer* buffer, size_t count) {
        std::vector<T> out(count);
        std::memcpy(out.data(), rec->BufferBytes(buffer->device).data(), count * sizeof(T));
        return out;
    }
    ViewCamera camera;
};

TEST_F(MeshPartTest, VerticesAreLitFromTheCameraSun) {
    const SurfaceColour grey{100, 100, 100, 0};
    MeshPartVertex up, down, fixed;
    LightVertex(up, grey, {0, 0, kOne}, 0);
    // Ambient (100 >> 1) plus sun (200 >> 1), times 100, >> 7.
    EXPECT_EQ(up.litColour, PackColour(117, 117, 117));
    EXPECT_EQ(up.ambientColour, PackColour(39, 39, 39));
    // Facing away from the sun: the same colour in both slots.
    LightVertex(down, grey, {0, 0, -kOne}, 0);
    EXPECT_EQ(down.litColour, down.ambientColour);
    EXPECT_EQ(down.litColour, PackColour(39, 39, 39));
    // An unlit surface keeps its base colour in both slots; neither the sun nor the shift of 2
    // changes it.
    LightVertex(fixed, SurfaceColour{1, 2, 3, SurfaceUnlit}, {0, 0, kOne}, 2);
    EXPECT_EQ(fixed.litColour, PackColour(1, 2, 3));
    EXPECT_EQ(fixed.ambientColour, PackColour(1, 2, 3));
}

TEST_F(MeshPartTest, GroupsDrawInOrderWithTrianglesTurnedAround) {
    MeshPart part = Triangles(2);
    part.vertices[1].litColour = 0xFF123456;
    // The second group's corners 3, 4, 5 are uploaded relative to its first vertex with the last
    // two swapped, which gives 0, 2, 1.
    DrawMeshPart(part);
    EXPECT_EQ(rec->Count("DrawIndexed"), 2);
    EXPECT_TRUE(rec->Has("DrawIndexed 4 0 3 0 1"));
    // The last group is what the buffers hold: corners a, c, b.
    EXPECT_EQ(Uploaded<uint16_t>(Batch3D.indexBuffer, 3), (std::vector<uint16_t>{0, 2, 1}));
    struct WorldVertex {
        float x, y, z;
        uint32_t colour;
        float u, v;
    };
    // The second group lies at z = 65536 in 16.16 fixed point, which is uploaded as 1.0.
    EXPECT_FLOAT_EQ(Uploaded<WorldVertex>(Batch3D.vertexBuffer, 3)[0].z, 1);

    rec->calls.clear();
    part.Draw(0);
    EXPECT_EQ(part.Type(), 2);
    EXPECT_EQ(rec->Count("DrawIndexed"), 2);
}

TEST_F(MeshPartTest, AVertexSeenAlongItsNormalMapsToTheNormal) {
    MeshPart part = Triangles(1);
    part.groups[0].flags = PartGroupReflection;
    MeshPartVertex& v = part.vertices[0];
    // The vertex is 5 units from the camera in direction (0.6, 0, 0.8), and its normal points
    // straight back. The view reflects onto the normal, so u is (-0.6 + 1) / 2 = 0.2.
    v.position = {3 * kOne, 0, 4 * kOne};
    v.normal[0] = -0.6f;
    v.normal[1] = 0;
    v.normal[2] = -0.8f;
    camera.reflectionSine = 0;
    camera.reflectionCosine = 1;
    DrawMeshPart(part);
    struct WorldVertex {
        float x, y, z;
        uint32_t colour;
        float u, v;
    };
    WorldVertex pushed = Uploaded<WorldVertex>(Batch3D.vertexBuffer, 1)[0];
    EXPECT_NEAR(pushed.u, (-0.6f + 1) * 0.5f, 1e-6);
    EXPECT_NEAR(pushed.v, 0.5f, 1e-6);

    // A quarter turn of the reflection swaps the roles of the two axes.
    camera.reflectionSine = 1;
    camera.reflectionCosine = 0;
    // The normal's x of -0.6 now drives v with its sign turned, (0.6 + 1) / 2 = 0.8, while u moves
    // to the middle.
    DrawMeshPart(part);
    pushed = Uploaded<WorldVertex>(Batch3D.vertexBuffer, 1)[0];
    EXPECT_NEAR(pushed.u, 0.5f, 1e-6);
    EXPECT_NEAR(pushed.v, (0.6f + 1) * 0.5f, 1e-6);
}

TEST_F(MeshPartTest, PartsThatCannotDrawLeaveTheBatchAlone) {
    MeshPart none;
    DrawMeshPart(none);
    EmptyMeshPart empty;
    empty.Draw(0);
    EXPECT_EQ(empty.Type(), 0);
    EXPECT_EQ(empty.farDistance, -1);

    MeshPart beyond = Triangles(1);
    beyond.groups[0].triangleCount = 2; // more than the array holds
    DrawMeshPart(beyond);
    MeshPart huge = Triangles(1);
    huge.vertices.resize(kMeshPartMaxVertices + 1);
    DrawMeshPart(huge);
    MeshPart crossing = Triangles(2);
    crossing.triangles[1].corner[0] = 0; // a corner of the other group
    crossing.groups[1].vertexCount = 3;
    DrawMeshPart(crossing);
    // The one draw comes from the first group of `crossing`, which is still well formed: a bad
    // group is skipped without dropping the good one before it.
    EXPECT_EQ(rec->Count("DrawIndexed"), 1);

    // Moved off zero so that the check below can tell that the release resets it.
    crossing.nearDistance = 5;
    ReleaseMeshPart(crossing);
    EXPECT_TRUE(crossing.vertices.empty());
    EXPECT_TRUE(crossing.groups.empty());
    EXPECT_EQ(crossing.nearDistance, 0);
    EXPECT_EQ(crossing.farDistance, -1);
}

} // namespace
