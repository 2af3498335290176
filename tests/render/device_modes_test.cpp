/*
 * Checks how the device layer picks adapters, display modes, depth formats and present settings,
 * and what it does on creation, on a redirected render target and on a lost device. ModesTest
 * feeds invented adapters through a factory to DevInit, which builds the filtered lists in
 * RenderDev, and calls DevCreate only where a test needs it. DeviceTest starts from a device that
 * already exists and reads its call log. Both work on the global RenderDev, so one device must be
 * released before the next is initialised.
 */
#include "recording_fixture.h"

#include "render/state_cache.h"
#include "render/texture.h"

namespace {

namespace fmt = platform::gpu_format;

// An adapter able to run the tests as it stands: two display formats, 16 and 24 bit depth, and
// multisampling by 2 or 4 but not by 3. Tests change single fields to provoke a fallback.
platform::FakeAdapter MakeAdapter(std::vector<platform::DisplayModeDesc> modes) {
    platform::FakeAdapter a;
    a.identity.description = "Fake";
    a.desktop = {1024, 768, 60, fmt::kX8R8G8B8};
    a.modes = std::move(modes);
    a.displayFormats = {fmt::kX8R8G8B8, fmt::kR5G6B5};
    a.depthFormats = {fmt::kD16, fmt::kD24S8};
    a.multisamples = {2, 4};
    return a;
}

// Initialises the device layer over the given adapters without creating the
// device.
class ModesTest : public ::testing::Test {
protected:
    // The factory is a plain function without arguments, so the adapters reach it through a static
    // pointer. They are stored in the fixture and the pointer is set before DevInit runs the
    // factory.
    void Init(std::vector<platform::FakeAdapter> adapters, int depth = -1, int adapter = 0,
              int expected = 0) {
        adapters_ = std::move(adapters);
        RecordingFixture::nextAdapters = &adapters_;
        DevSetFactory(&Make);
        ASSERT_EQ(DevInit(true, depth, adapter), expected);
    }
    // Releases the device before taking away its adapters, then puts the normal factory back so
    // that later tests do not get this one.
    void TearDown() override {
        DevRelease();
        RecordingFixture::nextAdapters = nullptr;
        DevSetFactory(platform::CreateGlGraphicsDevice);
    }
    static std::unique_ptr<platform::GraphicsDevice> Make() {
        auto d = std::make_unique<platform::RecordingDevice>();
        d->adapters = *RecordingFixture::nextAdapters;
        return d;
    }
    std::vector<platform::FakeAdapter> adapters_;
};

TEST_F(ModesTest, ModesAreFilteredDeduplicatedAndSorted) {
    // Seven modes go in and eight come out. The 640 x 400 mode and the repeated 800 x 600 at 60 Hz
    // are dropped, and each size and format gains an entry with refresh 0 unless it had one. Order
    // is by size, then 16 bit before 32 bit, then refresh.
    Init({MakeAdapter({{800, 600, 75, fmt::kX8R8G8B8},
                       {800, 600, 60, fmt::kX8R8G8B8},
                       {800, 600, 60, fmt::kX8R8G8B8},
                       {640, 400, 60, fmt::kX8R8G8B8},
                       {800, 600, 60, fmt::kR5G6B5},
                       {640, 480, 0, fmt::kX8R8G8B8},
                       {1280, 1024, 300, fmt::kX8R8G8B8}})});
    const auto& modes = AdapterInUse().modes;
    struct Expected {
        uint32_t w, h, format;
        // Refresh rates are kept in one byte, so the 300 Hz mode is expected as 300 & 0xFF, which
        // is 44.
        uint8_t refresh;
    } expected[] = {
        {640, 480, fmt::kX8R8G8B8, 0},   {800, 600, fmt::kR5G6B5, 0},
        {800, 600, fmt::kR5G6B5, 60},    {800, 600, fmt::kX8R8G8B8, 0},
        {800, 600, fmt::kX8R8G8B8, 60},  {800, 600, fmt::kX8R8G8B8, 75},
        {1280, 1024, fmt::kX8R8G8B8, 0}, {1280, 1024, fmt::kX8R8G8B8, 300 & 0xFF},
    };
    ASSERT_EQ(modes.size(), std::size(expected));
    for (size_t i = 0; i < modes.size(); ++i) {
        EXPECT_EQ(modes[i].width, expected[i].w) << i;
        EXPECT_EQ(modes[i].height, expected[i].h) << i;
        EXPECT_EQ(modes[i].format, expected[i].format) << i;
        EXPECT_EQ(modes[i].refresh, expected[i].refresh) << i;
    }
    EXPECT_EQ(modes[1].is16Bit, 1);
    EXPECT_EQ(modes[0].is16Bit, 0);
    EXPECT_EQ(modes[0].aspectClass, 0);
    EXPECT_EQ(modes[6].aspectClass, 0); // 5:4
    EXPECT_EQ(modes[0].behaviour, platform::gpu_flag::kBehaviourMixed);
}

// Class 0 is the ordinary 4:3 or 5:4 screen, 2 is 16:9, and 1 is the very wide kind: 3072 / 768 is
// 4 and 3840 / 1024 is 3.75. The modes come back sorted by size, so their indices differ from the
// order given.
TEST_F(ModesTest, AspectClasses) {
    Init({MakeAdapter({{3072, 768, 0, fmt::kX8R8G8B8},
                       {3840, 1024, 0, fmt::kX8R8G8B8},
                       {1920, 1080, 0, fmt::kX8R8G8B8}})});
    const auto& modes = AdapterInUse().modes;
    ASSERT_EQ(modes.size(), 3u);
    EXPECT_EQ(modes[0].aspectClass, 2); // 1920 x 1080
    EXPECT_EQ(modes[1].aspectClass, 1); // 3072 x 768
    EXPECT_EQ(modes[2].aspectClass, 1); // 3840 x 1024
}

TEST_F(ModesTest, AdapterWithOnlySmallModesIsNotCounted) {
    platform::FakeAdapter small = MakeAdapter({{640, 400, 60, fmt::kX8R8G8B8}});
    platform::FakeAdapter good = MakeAdapter({{800, 600, 60, fmt::kX8R8G8B8}});
    good.identity.description = "Second";
    Init({small, good, good});
    EXPECT_EQ(RenderDev.adapterCount, 2);
    EXPECT_EQ(RenderDev.adapters[0].identity.description, "Second");
    // Rejected adapters leave no gap in the list, so index and system number drift apart. The
    // ordinal keeps the system's number: index 0 is adapter 1 here.
    EXPECT_EQ(RenderDev.adapters[0].ordinal, 1);
    EXPECT_EQ(RenderDev.adapters[1].ordinal, 2);
}

TEST_F(ModesTest, RequestedAdapterBeyondTheCountSelectsTheFirst) {
    // With two adapters the valid indices are 0 and 1, so asking for 2 falls back to 0 instead of
    // failing.
    Init({MakeAdapter({{800, 600, 60, fmt::kX8R8G8B8}}),
          MakeAdapter({{800, 600, 60, fmt::kX8R8G8B8}})},
         -1, 2);
    EXPECT_EQ(RenderDev.adapterInUse, 0);
    DevRelease();
    Init({MakeAdapter({{800, 600, 60, fmt::kX8R8G8B8}}),
          MakeAdapter({{800, 600, 60, fmt::kX8R8G8B8}})},
         -1, 1);
    EXPECT_EQ(RenderDev.adapterInUse, 1);
}

TEST_F(ModesTest, NoUsableAdapterFailsInitialisation) {
    // An adapter whose modes are too small is dropped, and with none left DevInit reports -2.
    Init({MakeAdapter({{320, 200, 60, fmt::kX8R8G8B8}})}, -1, 0, -2);
    EXPECT_EQ(RenderDev.state, DeviceState::None);
}

TEST_F(ModesTest, AutomaticDepthFollowsVertexProcessingThenTheFirstFormatFound) {
    platform::FakeAdapter hardware = MakeAdapter({{800, 600, 60, fmt::kX8R8G8B8}});
    hardware.depthFormats = {fmt::kD16, fmt::kD24S8};
    Init({hardware});
    // Hardware vertex processing asks for class 2 first, so D24S8 wins although D16 stands earlier
    // in the adapter's list.
    EXPECT_EQ(RenderDev.depthPreference, 2);
    EXPECT_EQ(AdapterInUse().modes[0].depthFormat, fmt::kD24S8);
    // The classes are numbered from 1: D16, D24S8, D32. This adapter offers the first two.
    EXPECT_TRUE(RenderDev.classAvailable[1]);
    EXPECT_TRUE(RenderDev.classAvailable[2]);
    EXPECT_FALSE(RenderDev.classAvailable[3]);
    DevRelease();

    platform::FakeAdapter software = hardware;
    // Without hardware transform the first choice drops to class 1. The adapter has D32 alone, so
    // the search has to go on past the preferred class.
    software.caps.hardwareTransformAndLight = false;
    software.depthFormats = {fmt::kD32};
    Init({software});
    EXPECT_EQ(RenderDev.depthPreference, 3); // asked 1 (D16) first, found only D32
    EXPECT_EQ(AdapterInUse().modes[0].behaviour, platform::gpu_flag::kBehaviourSoftware);
    EXPECT_FALSE(RenderDev.allowHardwareVertexProcessing);
}

TEST_F(ModesTest, PresentParametersFollowTheSettings) {
    Init({MakeAdapter({{800, 600, 85, fmt::kX8R8G8B8}})});
    // A size of zero is raised to 8 x 8, so the device is not asked for an empty back buffer.
    RenderDev.width = 0;
    RenderDev.height = 0;
    // One sample per pixel means no multisampling and is passed on as 0.
    RenderDev.multisample = 1;
    BuildPresentParams(false);
    EXPECT_EQ(RenderDev.present.width, 8u);
    EXPECT_EQ(RenderDev.present.height, 8u);
    EXPECT_EQ(RenderDev.present.multisample, 0u);
    EXPECT_EQ(RenderDev.present.backBufferCount, 1u);
    RenderDev.multisample = 4;
    RenderDev.windowed = false;
    RenderDev.verticalSync = true;
    // Entry 0 is the added mode with refresh 0, so the listed 85 Hz mode is at index 1.
    AdapterInUse().currentMode = 1; // 800 x 600 at 85 Hz
    BuildPresentParams(true);
    EXPECT_EQ(RenderDev.present.multisample, 4u);
    EXPECT_EQ(RenderDev.present.backBufferCount, 2u);
    EXPECT_TRUE(RenderDev.present.verticalSync);
    EXPECT_EQ(RenderDev.present.refreshRate, 85u);
    EXPECT_TRUE(RenderDev.present.lockableBackBuffer);
    // The adapter confirms 2 and 4. An unconfirmed count turns multisampling off instead of moving
    // to a neighbouring value.
    RenderDev.multisample = 3; // not confirmed
    BuildPresentParams(false);
    EXPECT_EQ(RenderDev.present.multisample, 0u);
}

TEST_F(ModesTest, CreateTwiceLeavesTheDeviceAlone) {
    Init({MakeAdapter({{800, 600, 60, fmt::kX8R8G8B8}})});
    ASSERT_EQ(DevCreate(nullptr, false, 5), 0);
    EXPECT_EQ(AdapterInUse().currentMode, 1); // clamped to the last mode
    auto* rec = static_cast<platform::RecordingDevice*>(RenderDev.gpu.get());
    // Empties the log, so it shows that the second DevCreate returns success without touching the
    // device.
    rec->calls.clear();
    EXPECT_EQ(DevCreate(nullptr, false, 0), 0);
    EXPECT_TRUE(rec->calls.empty());
    EXPECT_EQ(ShaderVersionNumber(1, 1), 0x101);
    EXPECT_EQ(RenderDev.vertexShaderMajor, 1);
}

TEST_F(ModesTest, RefusedCreationFails) {
    Init({MakeAdapter({{800, 600, 60, fmt::kX8R8G8B8}})});
    // The device object exists from DevInit on, which is why it can be told to refuse before
    // DevCreate is called.
    static_cast<platform::RecordingDevice*>(RenderDev.gpu.get())->failCreate = true;
    EXPECT_EQ(DevCreate(nullptr, false, -1), -1);
    EXPECT_EQ(RenderDev.state, DeviceState::None);
    // A refused creation also destroys the device object, so pointers taken from it are dead and
    // DevInit has to run again before another try.
    EXPECT_EQ(RenderDev.gpu, nullptr);
}

using DeviceTest = RecordingFixture;

TEST_F(DeviceTest, RenderTextureRedirectsAndReturns) {
    Texture* target = TexCreateRenderTarget(256, 256, fmt::kA8R8G8B8);
    ASSERT_NE(target, nullptr);
    // An unusual viewport, so that getting it back at the end shows it was saved and not just
    // reset to the full screen.
    DevSetViewportRect(10, 20, 300, 200);
    DevBeginScene();
    EXPECT_TRUE(DevSetRenderTexture(target, true));
    // Redirecting ends the open scene, so the caller has to begin a new one before drawing into
    // the texture.
    EXPECT_FALSE(RenderDev.inScene);
    // RenderDev takes on the size of the target, so code that reads width and height works for the
    // texture too. Restoring the back buffer brings 800 back.
    EXPECT_EQ(RenderDev.width, 256u);
    EXPECT_EQ(RenderDev.viewport.width, 256u);
    EXPECT_EQ(rec->Count("CreateDepthSurface 256x256"), 1);
    DevRestoreBackBuffer();
    EXPECT_EQ(RenderDev.width, 800u);
    EXPECT_EQ(RenderDev.viewport.x, 10u);
    EXPECT_EQ(RenderDev.viewport.height, 200u);
    EXPECT_EQ(RenderDev.renderSurface, 0u);
    // Depth surfaces are kept by size. Asking for 256 again returns the stored one, and the
    // creation count stays at 1.
    EXPECT_EQ(DepthSurfaceForSize(256), RenderDev.depthSurfaces[256]);
    EXPECT_EQ(rec->Count("CreateDepthSurface"), 1);
    Texture none;
    // A texture without a device object is refused.
    EXPECT_FALSE(DevSetRenderTexture(&none, false));
    TexDelete(target);
}

TEST_F(DeviceTest, CreationSetsTheDefaultStates) {
    // The fixture's device is already set up, so it is replaced to get the creation calls on
    // record. The old object is gone afterwards, so rec must be pointed at the new one.
    ReleaseDevice();
    DevSetFactory(&MakeRecording);
    ASSERT_EQ(DevInit(true, -1, 0), 0);
    ASSERT_EQ(DevCreate(nullptr, false, -1), 0);
    rec = static_cast<platform::RecordingDevice*>(RenderDev.gpu.get());
    EXPECT_EQ(rec->RenderState(rs::kCullMode), cull::kCcw);
    EXPECT_EQ(rec->RenderState(rs::kAlphaRef), 128u);
    EXPECT_EQ(rec->RenderState(rs::kTextureFactor), 0xFFFFFFFFu);
    EXPECT_EQ(rec->GetStageState(1, tss::kColorOp), top::kDisable);
    EXPECT_EQ(rec->GetStageState(3, tss::kTexCoordIndex), 3u);
    EXPECT_TRUE(rec->Has("SetVertexShaderConstant 93 0.5 0.5 0.5 1"));
    // Batch buffers hold 16384 vertices: 28 bytes each make 458752 for the 2D stream, 24 bytes
    // each make 393216 for the other three.
    EXPECT_EQ(rec->Count("CreateVertexBuffer 458752 0x218 0x144 0"), 1);
    EXPECT_EQ(rec->Count("CreateVertexBuffer 393216 0x218 0x142 0"), 3);
    EXPECT_EQ(rec->Count("CreateRenderTarget 2x2 23"), 2);
}

// The default material is pre-lit: its vertices carry a diffuse and a
// specular colour and no normal.
TEST_F(DeviceTest, ASceneBeginsWithThePreLitFormatOfTheDefaultMaterial) {
    DevBeginScene();
    EXPECT_EQ(rec->Count("SetVertexShader 0x1C2"), 1);
    EXPECT_EQ(rec->Count("SetVertexShader 0x142"), 0);
    DevEndScene();
}

TEST_F(DeviceTest, LostDeviceSkipsFramesAndResetsWhenItCan) {
    rec->status = platform::DeviceStatus::kNotReset;
    // This check resets the device yet still answers false, so that frame is skipped. The next
    // check answers true once the device reports itself usable.
    EXPECT_FALSE(DevCheckLost());
    EXPECT_EQ(rec->Count("Reset"), 1);
    rec->status = platform::DeviceStatus::kUsable;
    EXPECT_TRUE(DevCheckLost());
}

} // namespace
