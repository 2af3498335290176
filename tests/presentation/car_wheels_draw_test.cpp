// A default car drawn into the recording device: its tyres squash with their
// load, the far car's tyres are the low-detail band, the drawing keeps each
// wheel's place for the wheels' shadows, and a damaged body is drawn dented.

#include "../vehicle/default_car_data.h"

#include "core/base/config.h"
#include "core/base/fixed_math.h"
#include "platform/record/recording_device.h"
#include "presentation/car_draw.h"
#include "presentation/car_rods.h"
#include "render/device.h"
#include "render/game_textures.h"
#include "render/material.h"
#include "render/mesh_object.h"
#include "render/state_cache.h"
#include "render/view.h"
#include "vehicle/car.h"
#include "vehicle/car_damage.h"
#include "vehicle/car_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int32_t M = 65536;

class CarWheelsDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        DevSetFactory([]() -> std::unique_ptr<platform::GraphicsDevice> {
            return std::make_unique<platform::RecordingDevice>();
        });
        ASSERT_EQ(DevInit(true, -1, 0), 0);
        ASSERT_EQ(DevCreate(nullptr, false, -1), 0);
        rec = static_cast<platform::RecordingDevice*>(RenderDev.gpu.get());
        ASSERT_TRUE(data_.Enter());
        InitTrigTables();
        InitIdentityTransform();
        CarHooks.freeGraphics = FreeCarGraphics;
        car_ = CreateCarFromFile("KPN");
        ASSERT_NE(car_, nullptr);
        ASSERT_GE(car_->wheelStates.size(), 4u);
        camera_ = ViewCamera{};
        InitViewCamera(&camera_, {0, 0, 2 * M}, {0, -M, M / 8}, 2 * M, {M, -M, M});
        camera_.ambient[0] = camera_.ambient[1] = camera_.ambient[2] = 100;
        UpdateCameraLighting();
        BuildViewMatrix();
        SetupCameraView(0, 0, 1024, 768, 0, 0, 2.0f, 1.0f);
    }
    void TearDown() override {
        if (car_) DestroyCar(car_);
        CarHooks.freeGraphics = nullptr;
        data_.Leave();
        DevRelease();
        DevSetFactory(platform::CreateGlGraphicsDevice);
    }
    // The car facing the camera `metres` ahead and `height` metres up, each
    // tyre on level ground under it (the contact plane's point is kept
    // relative to the car) carrying `load` newtons.
    void Place(float metres, float load, float height = 0) {
        view_ = CarViewState{};
        view_.position = {0, int32_t(metres * M), int32_t(height * M)};
        view_.orientation = {{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}};
        for (CarWheel& w : car_->wheelStates) {
            w.contactFlags[0] = load > 0;
            w.load = load;
            w.pressure = 200000;
            w.tyreContact.plane.currentPoint = {0, 0, 0};
            w.tyreContact.plane.currentNormal = {0, 0, 1};
        }
    }
    // The draws of one DrawCar and the bytes it put in the vertex buffers.
    struct Drawn {
        std::vector<std::string> draws;
        std::vector<uint8_t> vertices;
    };
    // The draw calls and the vertices each of them read: the batch reuses its
    // buffers within a frame, so they are kept as each draw is made.
    Drawn Draw() {
        rec->calls.clear();
        rec->drawnVertices.clear();
        rec->keepDrawnVertices = true;
        DrawCar(*car_, view_, CarDrawExternal, 1);
        rec->keepDrawnVertices = false;
        Drawn d;
        for (const std::string& c : rec->calls)
            if (c.rfind("DrawIndexed", 0) == 0) d.draws.push_back(c);
        d.vertices = rec->drawnVertices;
        return d;
    }

    platform::RecordingDevice* rec = nullptr;
    DefaultCarData data_;
    Car* car_ = nullptr;
    ViewCamera camera_;
    CarViewState view_;
};

TEST_F(CarWheelsDrawTest, TyresSquashWithTheirLoad) {
    Place(6, 0);
    const Drawn unloaded = Draw();
    ASSERT_FALSE(unloaded.draws.empty());
    EXPECT_EQ(Draw().vertices, unloaded.vertices) << "the same car draws the same";
    Place(6, 3000);
    const Drawn loaded = Draw();
    EXPECT_EQ(loaded.draws, unloaded.draws) << "as many vertices and triangles";
    EXPECT_NE(loaded.vertices, unloaded.vertices);
    Place(6, 6000);
    EXPECT_NE(Draw().vertices, loaded.vertices);
    // Far away the tyres are the low-detail band, which never squashes.
    Place(60, 0);
    const Drawn far = Draw();
    Place(60, 3000);
    EXPECT_EQ(Draw().vertices, far.vertices);
}

// The wheels' places (for their shadows) follow the car where it is seen
// now, not where it was last drawn.
TEST_F(CarWheelsDrawTest, TheWheelsPlacesFollowTheCar) {
    FixedTransform wheel;
    for (float metres : {6.0f, 5000.0f}) {
        Place(metres, 3000);
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(CarWheelPlace(*car_, view_, i, wheel)) << i;
            // Near the car's position, below its roof.
            EXPECT_LT(std::abs(wheel.t.x), 2 * M) << i;
            EXPECT_LT(std::abs(wheel.t.y - int32_t(metres * M)), 3 * M) << i;
            EXPECT_LT(wheel.t.z, M) << i;
        }
    }
    EXPECT_FALSE(CarWheelPlace(*car_, view_, 4, wheel));
    const auto state = car_->wheels[0].state;
    car_->wheels[0].state = 3;
    EXPECT_FALSE(CarWheelPlace(*car_, view_, 0, wheel)) << "broken off";
    car_->wheels[0].state = state;
}

// The default car's tyres on the ground leave a dark patch each under them,
// drawn once after the car; none for tyres in the air or the far car's
// low-detail band.
TEST_F(CarWheelsDrawTest, TyresOnTheGroundLeavePatchesUnderThem) {
    Material material{};
    Builtins.tyreShadow = &material;
    auto patches = [&] {
        rec->calls.clear();
        const Car* one[] = {car_};
        DrawCarTyreShadows(one);
        int draws = 0;
        for (const std::string& c : rec->calls) draws += c.rfind("DrawIndexed", 0) == 0;
        return draws;
    };
    Place(6, 3000);
    Draw();
    // The patches test depth with "less" and leave the caller's test as found.
    SetRenderStateCached(rs::kZFunc, cmp::kGreaterEqual);
    FlushStateCache();
    ASSERT_EQ(patches(), 1);
    EXPECT_TRUE(rec->Has("DrawIndexed 4 0 16 0 8")) << "four quads in one draw";
    EXPECT_TRUE(rec->Has("SetRenderState 23 2")) << "drawn with the less test";
    EXPECT_EQ(WantedRenderState(rs::kZFunc), cmp::kGreaterEqual);
    FlushStateCache();
    EXPECT_EQ(rec->RenderState(rs::kZFunc), cmp::kGreaterEqual);
    EXPECT_EQ(patches(), 0) << "drawn once";
    Place(6, 3000);
    for (CarWheel& w : car_->wheelStates) w.tyreContact.plane.currentPoint.z = -1;
    Draw();
    EXPECT_EQ(patches(), 0) << "in the air";
    Place(60, 3000);
    Draw();
    EXPECT_EQ(patches(), 0) << "low detail";
    Builtins.tyreShadow = nullptr;
}

// In a multiplayer race the drawing marks a car of another computer that it
// finds within the draw distance (the speed-up option makes it solid at its
// next state), counting the difference of the two cars' speeds in its
// favour; a car that is not solid is marked all the same but not drawn.
TEST_F(CarWheelsDrawTest, AMultiplayerDrawingMarksTheCarsWithinTheDrawDistance) {
    const int speedup = Config.mpSpeedupOpt;
    const float drawDistance = Config.mpDrawDist;
    Config.mpDrawDist = 160;
    struct Case {
        const char* name;
        float metres;
        int mode, speedup;
        bool external, remote;
        float viewSpeed;
        uint8_t marked;
    } cases[] = {
        {"near", 20, CarDrawExternal, 1, false, true, 0, 1},
        {"far", 200, CarDrawExternal, 1, false, true, 0, 0},
        {"far, the speeds 50 m/s apart", 200, CarDrawExternal, 1, false, true, 50, 1},
        {"far, no speed-up", 200, CarDrawExternal, 0, false, true, 0, 1},
        {"far, an outside camera", 200, CarDrawExternal, 1, true, true, 0, 1},
        {"in the cockpit", 200, CarDrawCockpit, 1, false, true, 0, 1},
        {"near, not a multiplayer race", 20, CarDrawExternal, 1, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Place(c.metres, 3000);
        Config.mpSpeedupOpt = c.speedup;
        RemoteDrawRange range;
        range.externalCamera = c.external;
        range.viewSpeed = c.viewSpeed;
        car_->withinDrawDistance = 0;
        car_->speed = 0;
        DrawCar(*car_, view_, c.mode, 1, c.remote ? &range : nullptr);
        EXPECT_EQ(car_->withinDrawDistance, c.marked);
    }
    Place(20, 3000);
    RemoteDrawRange range;
    car_->solid = 0;
    rec->calls.clear();
    DrawCar(*car_, view_, CarDrawExternal, 1, &range);
    EXPECT_EQ(rec->Count("DrawIndexed"), 0) << "not solid: not drawn";
    car_->solid = 1;
    DrawCar(*car_, view_, CarDrawExternal, 1, &range);
    EXPECT_GT(rec->Count("DrawIndexed"), 0);
    Config.mpSpeedupOpt = speedup;
    Config.mpDrawDist = drawDistance;
}

// The patches of several cars drawn in turn share one draw, in the cars'
// order, with the states set and put back once.
TEST_F(CarWheelsDrawTest, SeveralCarsPatchesShareOneDraw) {
    Material material{};
    Builtins.tyreShadow = &material;
    Car* other = CreateCarFromFile("KPN");
    ASSERT_NE(other, nullptr);
    Place(6, 3000);
    other->wheelStates = car_->wheelStates;
    CarViewState beside = view_;
    beside.position.x += 4 * M;
    Draw();
    DrawCar(*other, beside, CarDrawExternal, 1);
    rec->calls.clear();
    const Car* cars[] = {car_, nullptr, other};
    DrawCarTyreShadows(cars);
    EXPECT_EQ(rec->Count("DrawIndexed"), 1);
    EXPECT_TRUE(rec->Has("DrawIndexed 4 0 32 0 16")) << "eight quads in one draw";
    EXPECT_EQ(rec->Count("SetRenderState 23 2"), 1);
    EXPECT_EQ(WantedRenderState(rs::kZFunc), cmp::kLessEqual);
    rec->calls.clear();
    DrawCarTyreShadows(cars);
    EXPECT_EQ(rec->Count("DrawIndexed"), 0) << "drawn once";
    DestroyCar(other);
    Builtins.tyreShadow = nullptr;
}

// The tyres meet the ground under the car wherever it stands: the contact
// plane's point is kept relative to the car. (Taken as a world point, a car
// below the world's zero height had its tread pushed metres up from the
// wheels, drawn as tall dark columns, and its patches in the air.) The
// patches' corners, world positions in the batch, lie 1 cm over the ground.
TEST_F(CarWheelsDrawTest, TyresMeetTheGroundUnderTheCarAtAnyHeight) {
    Material material{};
    Builtins.tyreShadow = &material;
    for (float height : {0.0f, -3.0f, 1.5f}) {
        Place(6, 3000, height);
        Draw();
        rec->calls.clear();
        const Car* one[] = {car_};
        DrawCarTyreShadows(one);
        ASSERT_TRUE(rec->Has("DrawIndexed 4 0 16 0 8")) << height << " m up";
        unsigned vertices = 0;
        for (const std::string& c : rec->calls)
            if (std::sscanf(c.c_str(), "LockBuffer %u", &vertices) == 1) break;
        const std::vector<uint8_t>& bytes = rec->BufferBytes(vertices);
        constexpr size_t Stride = 24; // x, y, z, colour, u, v
        ASSERT_GE(bytes.size(), 16 * Stride);
        for (size_t v = 0; v < 16; ++v) {
            float z;
            std::memcpy(&z, &bytes[v * Stride + 8], sizeof z);
            EXPECT_NEAR(z, height + 0.01f, 1e-3) << height << " m up, corner " << v;
        }
    }
    Builtins.tyreShadow = nullptr;
}

// Every vertex position of a mesh tree, in order.
void Positions(const MeshNode& node, std::vector<int32_t>& out) {
    if (const auto* mesh = dynamic_cast<const MeshObject*>(&node))
        for (const MeshVertex& v : mesh->vertices)
            out.insert(out.end(), {v.position.x, v.position.y, v.position.z});
    for (const auto& child : node.children) Positions(*child, out);
}

// The body is drawn from its deformed shape once damage points change it,
// and from its first shape again after the repair.
TEST_F(CarWheelsDrawTest, DamagedBodyIsDrawnDented) {
    auto drawnBody = [&] {
        Draw();
        std::vector<int32_t> out;
        const MeshObject* body = CarCoarsestBody(*car_);
        if (body) Positions(*body, out);
        return out;
    };
    Place(6, 0);
    const std::vector<int32_t> whole = drawnBody();
    ASSERT_FALSE(whole.empty());
    // A hard knock from the front on the front right corner.
    DamagePoint hit;
    hit.index = 0;
    hit.strength = 255;
    hit.direction = PackDamageDirection({0, -1, 0});
    ASSERT_EQ(CarAddDamagePoint(*car_, hit), 1);
    CarRebuildDamage(*car_);
    const std::vector<int32_t> dented = drawnBody();
    ASSERT_EQ(dented.size(), whole.size());
    EXPECT_NE(dented, whole);
    CarClearDamage(*car_);
    EXPECT_EQ(drawnBody(), whole);
}

// The model keeps one half of the body and the drawing makes the other at -x:
// a knock from the front at one side dents that side only, one on the centre
// line dents both, and a second car given the same table is drawn alike.
TEST_F(CarWheelsDrawTest, DamageDentsTheSideItHits) {
    Car* twin = CreateCarFromFile("KPN");
    ASSERT_NE(twin, nullptr);
    auto drawnBody = [&](Car* car) {
        Car* own = std::exchange(car_, car);
        Place(6, 0);
        Draw();
        std::vector<int32_t> out;
        if (const MeshObject* body = CarCoarsestBody(*car)) Positions(*body, out);
        car_ = own;
        return out;
    };
    const std::vector<int32_t> whole = drawnBody(car_);
    ASSERT_FALSE(whole.empty());
    // The knock lands on contact point 0, placed at the nose for each case.
    Vec3 nose = car_->hull.points[0];
    for (const Vec3& p : car_->hull.points)
        if (p.y > nose.y) nose = p;
    const float reach = car_->wheelbase * 0.5f;
    const struct {
        float x;
        bool left, right;
    } cases[] = {{-reach, true, false}, {reach, false, true}, {0, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        for (Car* car : {car_, twin}) {
            car->hull.points[0] = {c.x, nose.y, nose.z};
            ASSERT_EQ(CarAddDamagePoint(*car, {0, 255, PackDamageDirection({0, -1, 0})}), 1);
            CarRebuildDamage(*car);
        }
        const std::vector<int32_t> dented = drawnBody(car_);
        ASSERT_EQ(dented.size(), whole.size());
        EXPECT_EQ(drawnBody(twin), dented);
        bool left = false, right = false;
        for (size_t i = 0; i < whole.size(); i += 3) {
            bool moved = !std::equal(&whole[i], &whole[i] + 3, &dented[i]);
            if (moved && whole[i] < 0) left = true;
            if (moved && whole[i] > 0) right = true;
        }
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(right, c.right);
        for (Car* car : {car_, twin}) CarClearDamage(*car);
    }
    DestroyCar(twin);
}

} // namespace

namespace {

// The paint shines by the "Car Shine" setting: without it the car draws as
// before, with it the body's colours change where the highlight falls.
TEST_F(CarWheelsDrawTest, TheCarShineSettingLightsThePaint) {
    Place(6, 0);
    Config.carShine = 0;
    const Drawn dull = Draw();
    Config.carShine = 1;
    const Drawn shiny = Draw();
    Config.carShine = 1;
    EXPECT_EQ(shiny.draws, dull.draws);
    EXPECT_NE(shiny.vertices, dull.vertices);
    Config.carShine = 0;
    EXPECT_EQ(Draw().vertices, dull.vertices);
    Config.carShine = 1;
}

// The single-seater's wishbones run from its mounts to the ends of the wheel
// uprights on both sides, as flat strips; they thin out of sight with the
// distance and are drawn with the car while it is near.
TEST_F(CarWheelsDrawTest, AnOpenCarsSuspensionRodsAreDrawnWhenNear) {
    Car* open = CreateCarFromFile("HP1");
    ASSERT_NE(open, nullptr);
    ASSERT_TRUE(open->flags & CarFlagRods);
    std::vector<RodTube> tubes;
    CarRodTubes(*open, false, 2, 1, tubes);
    ASSERT_EQ(tubes.size(), 12u) << "six arms on both sides";
    FixedVector first, second, centre;
    ASSERT_TRUE(WheelUprightPoints(*open, open->axles[0].wheel[1], first, second, centre));
    EXPECT_EQ(tubes[0].b.x, second.x) << "the first arm ends at the rear right upright's top";
    EXPECT_EQ(tubes[0].b.z, second.z);
    EXPECT_LT(first.z, second.z);
    for (const RodTube& t : tubes) {
        EXPECT_TRUE(t.flat);
        EXPECT_TRUE(t.detailed);
        EXPECT_FLOAT_EQ(t.radius, 0.02f * 2);
        EXPECT_EQ(t.a.x > 0, t.b.x > 0) << "each arm stays on its side";
    }
    CarRodTubes(*open, false, 10, 0, tubes);
    ASSERT_EQ(tubes.size(), 12u);
    EXPECT_FALSE(tubes[0].detailed) << "beyond 300 radii";
    EXPECT_FLOAT_EQ(tubes[0].radius, 0.01f);
    CarRodTubes(*open, false, 40, 1, tubes);
    EXPECT_TRUE(tubes.empty()) << "beyond 1800 radii";
    CarRodTubes(*car_, true, 2, 1, tubes);
    EXPECT_FALSE(tubes.empty()) << "every rod of the frame with all";
    CarRodTubes(*car_, false, 2, 1, tubes);
    EXPECT_TRUE(tubes.empty()) << "the saloon's frame is not drawn in races";

    // The rods are drawn with the plain white material the program makes at
    // start; a stand-in serves here.
    Material white{};
    Builtins.whitePlain = &white;
    std::swap(car_, open);
    Place(6, 0);
    const Drawn near = Draw();
    Place(40, 0);
    const Drawn far = Draw();
    std::swap(car_, open);
    DestroyCar(open);
    Builtins.whitePlain = nullptr;
    const auto rodDraw = [](const Drawn& d) {
        // 12 flat strips of 8 quads: 192 corners and 192 triangles in one draw.
        for (const std::string& c : d.draws)
            if (c.find(" 192 0 192") != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(rodDraw(near));
    EXPECT_FALSE(rodDraw(far));
}

} // namespace
