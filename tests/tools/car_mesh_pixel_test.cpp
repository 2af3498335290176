// A default car model, as the data builder writes it, built into its mesh tree
// and drawn through the OpenGL device into a hidden window. Without a display
// the test skips.

#include "car_models.h"

#include "core/base/car_table.h"
#include "core/base/config.h"
#include "core/base/fixed_math.h"
#include "platform/files.h"
#include "platform/native_window.h"
#include "render/device.h"
#include "render/frame.h"
#include "render/material.h"
#include "render/mesh_object.h"
#include "render/model/object3d.h"
#include "render/object_mesh.h"
#include "render/view.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// 1.0 in 16.16 fixed point; as a length here it is 1 m.
constexpr int32_t kOne = 65536;
// Opaque black. The alpha byte matters, because pixels read back are compared with this as whole
// words.
constexpr uint32_t kBackground = 0xFF000000;

void UseDefaultMaterials(Object3D* object) {
    for (Object3DMaterial& m : object->materials) m.material = DefaultMaterial();
    for (Object3D& sub : object->subObjects) UseDefaultMaterials(&sub);
}

// Builds the tree as start-up does, with the engine's default material in
// place of the car's textures, so that the test needs no texture files.
void BuildTree(Object3D* object, MeshObject* node) {
    UseDefaultMaterials(object);
    BuildObjectMeshes(object, node, {});
    // Only the root and its direct sub-objects get nodes here, although the materials were set at
    // every depth.
    for (Object3D& sub : object->subObjects) {
        auto child = std::make_unique<MeshObject>();
        BuildObjectMeshes(&sub, child.get(), {});
        node->children.push_back(std::move(child));
    }
    node->UpdateRadius();
}

// Loads the first model that was written, draws it once and counts the pixels that differ from the
// clear colour. The bounds are loose, more than 4800 and fewer than 240000 of 480000 pixels, so a
// missing or screen-filling car fails without a stored picture to compare with.
TEST(CarMeshPixelTest, ADefaultCarModelDrawsFromTheBuiltData) {
    InitTrigTables();
    InitIdentityTransform();
    TempDir dir;
    ASSERT_TRUE(platform::MakeDirectory("data"));
    ASSERT_TRUE(platform::MakeDirectory("data/veh"));
    ASSERT_TRUE(WriteCarModels());
    Object3D model;
    InitObject3D(&model);
    const char* code = CarModelCodes[0];
    ASSERT_EQ(LoadObjectFile(&model, nullptr, (std::string("data\\veh\\") + code + ".vob").c_str(),
                             1, code),
              1);

    platform::NativeWindowDesc desc;
    desc.width = 800;
    desc.height = 600;
    desc.hidden = true;
    desc.resizable = false;
    platform::NativeWindow* window = platform::CreateNativeWindow(desc);
    // The skip comes after the model has loaded, so a machine without a display still checks the
    // writing and loading.
    if (!window) {
        FreeObject3D(&model);
        GTEST_SKIP() << "no display: " << platform::LastWindowError();
    }
    DevSetFactory(platform::CreateGlGraphicsDevice);
    ASSERT_EQ(DevInit(true, -1, 0), 0);
    ASSERT_EQ(DevCreate(window, false, -1), 0);
    DevBeginScene();
    DevClear(kBackground, platform::gpu_flag::kClearTarget | platform::gpu_flag::kClearDepth);

    ViewCamera camera;
    InitViewCamera(&camera, {0, 0, 0}, {-kOne, -kOne, 0}, 2 * kOne, {0, -kOne, kOne});
    UpdateCameraLighting();
    BuildViewMatrix();
    SetupCameraView(0, 0, 800, 600, 0, 0, 2.0f, 1.0f);

    MeshObject node;
    BuildTree(&model, &node);
    ASSERT_GT(node.radius, kOne);
    // The car 5.7 m ahead along the view direction.
    node.local.t = {4 * kOne, 4 * kOne, 0};
    EXPECT_EQ(node.Draw(true, ViewTransform), 0);

    std::vector<uint32_t> pixels;
    ASSERT_TRUE(RenderDev.gpu->ReadPixels(RenderDev.backBufferSurface, pixels));
    ASSERT_EQ(pixels.size(), 800u * 600u);
    int drawn = 0;
    for (uint32_t p : pixels) drawn += p != kBackground;
    EXPECT_GT(drawn, 800 * 600 / 100) << "the car covers a fair part of the view";
    EXPECT_LT(drawn, 800 * 600 / 2);
    // A pixel's index is y * 800 + x: the corner (799, 599) is 479999, the last one.
    for (auto [x, y] : {std::pair{0, 0}, {799, 0}, {0, 599}, {799, 599}})
        EXPECT_EQ(pixels[size_t(y) * 800 + size_t(x)], kBackground) << x << "," << y;

    // The meshes go before the device is released, and the window goes last because the device was
    // created on it.
    DestroyMeshTree(node);
    FreeObject3D(&model);
    // `camera` is a local of this test; pointing the global back at TheViewCamera keeps it from
    // dangling once the test returns.
    CurrentCamera = &TheViewCamera;
    DevRelease();
    platform::DestroyNativeWindow(window);
}

} // namespace
