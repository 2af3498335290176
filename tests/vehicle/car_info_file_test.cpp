#include "default_car_data.h"

#include "vehicle/car_info_file.h"

#include <cstring>
#include <memory>

namespace {

struct CarDeleter {
    void operator()(Car* car) const { DestroyCar(car); }
};

float FloatAt(const std::vector<uint8_t>& b, size_t at) {
    float f;
    std::memcpy(&f, b.data() + at, 4);
    return f;
}

class CarInfoFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(data.Enter()); }
    void TearDown() override { data.Leave(); }
    DefaultCarData data;
};

constexpr size_t Header = 8, Fixed = 376, WheelBlock = 128;
constexpr size_t GearsAt = Header + 296; // the eight gear ratios

TEST_F(CarInfoFile, AFourWheeledCarWritesItsFieldsIn896Bytes) {
    std::unique_ptr<Car, CarDeleter> car(CreateCarFromFile("KDN"));
    ASSERT_NE(car, nullptr);
    ASSERT_EQ(car->wheels.size(), 4u);
    car->setup.passengers = 0xFF; // passengers, but no driver model
    car->gearCount = 7;           // a five-speed gearbox
    const std::vector<uint8_t> b = CarInfoBytes(*car);
    ASSERT_EQ(b.size(), 896u);
    EXPECT_EQ(std::memcmp(b.data(), "TVN_CI", 6), 0);
    EXPECT_EQ(std::memcmp(b.data() + Header, "KDN", 4), 0);
    EXPECT_EQ(b[Header + 4], 0); // no driver model: no occupants
    EXPECT_FLOAT_EQ(FloatAt(b, Header + 264), car->fuel);
    EXPECT_FLOAT_EQ(FloatAt(b, Header + 268), car->mass);
    EXPECT_EQ(b[Header + 280], 5);
    EXPECT_EQ(b[Header + 281], car->driveByte);
    // Reverse, five forward ratios and two zeros.
    EXPECT_FLOAT_EQ(FloatAt(b, GearsAt), car->gearRatio[0]);
    for (int g = 1; g <= 5; ++g) EXPECT_FLOAT_EQ(FloatAt(b, GearsAt + 4 * g), car->gearRatio[g]);
    EXPECT_EQ(FloatAt(b, GearsAt + 24), 0.0f);
    EXPECT_EQ(FloatAt(b, GearsAt + 28), 0.0f);
    EXPECT_FLOAT_EQ(FloatAt(b, GearsAt + 32), car->finalDrive);
    // Rear axle first, its left wheel first: the wheel's x is negative.
    const size_t firstWheel = Header + Fixed;
    EXPECT_EQ(b[firstWheel], car->axles[0].tyreType);
    EXPECT_LT(FloatAt(b, firstWheel + 16), 0.0f);
    EXPECT_GT(FloatAt(b, firstWheel + WheelBlock + 16), 0.0f);
    // With a driver: the driver counts, the passengers only where seats are.
    car->driverModel = 0;
    EXPECT_NE(CarInfoBytes(*car)[Header + 4], 0);
}

TEST_F(CarInfoFile, ATwoWheelerWritesItsWheelsInTheLeftPass) {
    std::unique_ptr<Car, CarDeleter> bike(CreateCarFromFile("SDW"));
    ASSERT_NE(bike, nullptr);
    ASSERT_EQ(bike->wheels.size(), 2u);
    const std::vector<uint8_t> b = CarInfoBytes(*bike);
    ASSERT_EQ(b.size(), Header + Fixed + 2 * WheelBlock);
    // The rear wheel (behind the front one) comes first.
    EXPECT_LT(FloatAt(b, Header + Fixed + 20), FloatAt(b, Header + Fixed + WheelBlock + 20));
}

TEST_F(CarInfoFile, TheFileIsWrittenWholeBesideTheRecordings) {
    std::unique_ptr<Car, CarDeleter> car(CreateCarFromFile("KDN"));
    ASSERT_NE(car, nullptr);
    ASSERT_TRUE(WriteCarInfoFile(*car));
    FILE* f = std::fopen("data/raf/KDN_info.bin", "rb");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 0, SEEK_END);
    EXPECT_EQ(std::ftell(f), 896);
    std::fclose(f);
    std::remove("data/raf/KDN_info.bin");
}

} // namespace
