#include "render/mesh.h"

#include "recording_fixture.h"
#include "render/material.h"

#include <gtest/gtest.h>

namespace {

using SceneMesh = RecordingFixture;

// One group, `objects` objects; object i gets one triangle unless it is listed
// as empty.
Mesh* BuildMesh(int objects, std::initializer_list<int> empty) {
    Mesh* mesh = MeshCreate("runs");
    MeshInitGroups(mesh, 1, objects);
    MeshSetGroupMaterial(mesh, 0, MaterialCreate(nullptr, 0, 0, 1, 0, nullptr), 14);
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
        EXPECT_EQ(mesh->visibleLow, 8u);
        EXPECT_EQ(mesh->visibleBits[0], 0u);
        rec->calls.clear();
        MeshDrawVisible(mesh);
        EXPECT_EQ(rec->Count("DrawIndexed"), 0);
        MeshDestroy(mesh);
        EXPECT_EQ(mesh, nullptr);
    }
}

TEST_F(SceneMesh, MarkingTwiceLeavesAnObjectLitAndVisible) {
    Mesh* mesh = BuildMesh(3, {});
    MeshSetObjectLights(mesh, 1, 0x5);
    MeshSetObjectLights(mesh, 1, 0);
    EXPECT_EQ(mesh->litBits[0], 2u);
    EXPECT_EQ(mesh->visibleBits[0], 2u);
    EXPECT_EQ(mesh->frameLightUnion, 0x5u);
    EXPECT_EQ(MeshFind("RUNS"), mesh);
    // The box holds the origin: x from 0 to 2, y from 0 to 1, z from 0 to 1.
    ASSERT_EQ(mesh->boundingPoints.size(), 3u * (8 + 9));
    EXPECT_EQ(mesh->boundingPoints[0], 0.0f);
    EXPECT_EQ(mesh->boundingPoints[21], 2.0f);
    EXPECT_EQ(mesh->boundingPoints[22], 1.0f);
    EXPECT_EQ(mesh->boundingPoints[23], 1.0f);
    MeshDestroyAll();
    EXPECT_EQ(MeshFind("runs"), nullptr);
}

} // namespace
