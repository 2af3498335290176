/*
 * Checks how a CarSetup record is validated, saved, loaded and converted from older file layouts.
 * SampleSetup gives a record within the permitted ranges, which the tests save, damage or read
 * over. For the old layouts Header and the Put functions build a file in memory piece by piece,
 * and ReadFrom opens it and hands the header's version on to ReadCarSetup. The tests that save or
 * load by file name hold a TempDir, so their bare names stay inside it.
 */
#include "core/base/tagged_stream.h"
#include "platform/files.h"
#include "support/message_capture.h"
#include "support/temp_dir.h"
#include "vehicle/car_setup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

// The values must stay within their ranges, or the last check of ValidateClampsEveryRange fails,
// which expects validation to change nothing here. Left and right differ (camber 40 and 42,
// pressure 220 and 225), so the symmetric case can show that they are made equal.
CarSetup SampleSetup() {
    CarSetup st{};
    st.flags = SetupNewStyle | SetupTractionControl;
    st.spare = 7;
    st.massPosition = 30;
    st.tyreFace = 2;
    st.brakeTorque = 1100;
    st.rearWing = 12;
    st.frontWing = 5;
    st.addedMass = 20;
    st.intakeRestriction = 10;
    st.steerLock = 30;
    st.parallelSteer = 40;
    st.brakeBalance = 66;
    st.engineBrakeReduction = 5;
    st.centreViscousOn = 1;
    st.centreViscousFactor = 4;
    st.frontSplit = 40;
    const uint16_t gears[7] = {50000, 40000, 30000, 25000, 20000, 18000, 16000};
    std::memcpy(st.gears, gears, sizeof gears);
    st.finalDrive = 30000;
    st.passengers = 0x41;
    st.bodyVariant = 1;
    st.tcSlip = 50;
    st.tcMinSpeed = 8;
    for (int axle = 0; axle < 2; ++axle) {
        CarAxleSetup& a = st.axles[axle];
        a.rideHeight = -0.01f * float(axle + 1);
        a.spring = 30000.0f + float(axle);
        a.bump = 2500;
        a.rebound = 3500;
        a.antiRoll = 12000;
        a.toe = uint8_t(8 + axle);
        a.caster = uint8_t(50 * axle);
        a.tyreType = uint8_t(5 - axle);
        a.camberLeft = 40;
        a.camberRight = 42;
        a.diffPreload = 6;
        a.diffType = 3;
        a.viscousFactor = 5;
        a.lockPower = 40;
        a.lockCoast = 20;
        a.pressureLeft = 220;
        a.pressureRight = 225;
    }
    return st;
}

// Six letters and then the version, high byte first: 249 becomes 00 F9. The integers after the
// header are written low byte first.
std::vector<uint8_t> Header(int version) {
    return {'K', 'Q', 'S', 'E', 'T', 'T', uint8_t(version >> 8), uint8_t(version)};
}

// The bytes go in as the host stores them, while PutShort and PutInt shift theirs out and do not
// depend on the host's byte order.
void PutFloat(std::vector<uint8_t>& b, float f) {
    uint8_t bytes[4];
    std::memcpy(bytes, &f, 4);
    b.insert(b.end(), bytes, bytes + 4);
}
// The parameter is an int so that values above 32767 fit: 655 * 70 = 45850 goes in as 1A B3.
void PutShort(std::vector<uint8_t>& b, int v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void PutInt(std::vector<uint8_t>& b, int32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

int ReadFrom(CarSetup& st, const std::vector<uint8_t>& file) {
    TaggedStream s;
    int version = 0;
    if (!OpenTaggedMemory(s, file.data(), file.size(), version)) return -1;
    return ReadCarSetup(st, s, version);
}

// A version 249 file: sub-format 0 without its byte, angles in radians and
// pressures in pascal.
std::vector<uint8_t> OldFile() {
    std::vector<uint8_t> b = Header(249);
    PutFloat(b, 900);      // brake torque
    PutFloat(b, 0);        // skipped
    // Percentages are stored as fractions of 65535 and rounded on reading: 45850 / 65535 is 69.96
    // %, which the conversion test expects as 70. Cutting off the fraction would give 69.
    PutShort(b, 655 * 70); // brake balance
    PutShort(b, 0);        // skipped
    PutShort(b, 655 * 12); // rear wing
    PutShort(b, 655 * 3);  // front wing
    PutFloat(b, 0.5f);     // steering lock, radians
    PutFloat(b, 0.3f);     // parallel steer
    PutFloat(b, 7.0f);     // centre viscous factor
    PutShort(b, 26214);    // front split
    PutShort(b, 20000);    // final drive
    for (int i = 0; i < 6; ++i) PutShort(b, 40000 - 1000 * i);
    for (uint8_t v : {0, 0, 40, 8}) b.push_back(v);
    for (int axle = 0; axle < 2; ++axle) {
        for (float f : {0.01f, 30000.0f, 2000.0f, 3000.0f, 9000.0f, 0.0f}) PutFloat(b, f);
        PutFloat(b, float(std::numbers::pi / 1800)); // toe 0.1 degree
        PutFloat(b, float(-std::numbers::pi / 180)); // camber -1 degree
        PutFloat(b, 6);                              // viscous factor
        PutInt(b, 5);                                // tyre type
        PutFloat(b, 210000);                         // pressure, Pa
    }
    return b;
}

TEST(CarSetupTest, FileIs132BytesAndReadsBackByteForByte) {
    TempDir dir;
    CarSetup st = SampleSetup();
    // SampleSetup leaves extra at 0, so without these two values a writer that dropped the field
    // would still pass.
    st.axles[0].extra = 0.25f; // the further value is kept too
    st.axles[1].extra = 2.5f;
    ASSERT_EQ(SaveCarSetup(st, "car.set"), 1);
    std::string bytes = dir.Read("car.set");
    EXPECT_EQ(bytes.size(), SetupFileSize);
    // The length is given because the text holds a zero byte, at which a plain literal would end.
    // 00 FB is version 251.
    EXPECT_EQ(bytes.substr(0, 8), std::string("KQSETT\x00\xFB", 8));
    CarSetup back{};
    ASSERT_EQ(LoadCarSetup(back, "car.set"), 1);
    EXPECT_EQ(CompareCarSetups(st, back), 0);
    back.axles[1].pressureRight = 1;
    EXPECT_EQ(CompareCarSetups(st, back), 1);
}

// A save replaces a longer old file whole; one that cannot be written leaves
// no file behind.
TEST(CarSetupTest, SavesAreWholeOrNothing) {
    TempDir dir;
    dir.Write("car.set", std::string(500, 'x'));
    ASSERT_EQ(SaveCarSetup(SampleSetup(), "car.set"), 1);
    EXPECT_EQ(dir.Read("car.set").size(), SetupFileSize);
    EXPECT_EQ(SaveCarSetup(SampleSetup(), "no folder\\car.set"), 0);
    EXPECT_EQ(platform::ListFiles("*"), std::vector<std::string>{"car.set"});
}

TEST(CarSetupTest, ValidateClampsEveryRange) {
    // set damages a valid sample and check looks at it after validation. A number past a limit can
    // go to that limit, as lock 50 to 45 and lock 5 to 9, but body variant 17, a NaN and an
    // infinity become 0.
    struct Case {
        const char* what;
        void (*set)(CarSetup&);
        bool (*check)(const CarSetup&);
    };
    const Case cases[] = {
        {"lock 50", [](CarSetup& s) { s.steerLock = 50; },
         [](const CarSetup& s) { return s.steerLock == 45; }},
        {"lock 5", [](CarSetup& s) { s.steerLock = 5; },
         [](const CarSetup& s) { return s.steerLock == 9; }},
        {"balance 99", [](CarSetup& s) { s.brakeBalance = 99; },
         [](const CarSetup& s) { return s.brakeBalance == 95; }},
        {"gear 65535",
         [](CarSetup& s) {
             s.gears[3] = 65535;
             s.finalDrive = 65535;
         },
         [](const CarSetup& s) { return s.gears[3] == 65534 && s.finalDrive == 65534; }},
        {"variant 17", [](CarSetup& s) { s.bodyVariant = 17; },
         [](const CarSetup& s) { return s.bodyVariant == 0; }},
        {"variant 16", [](CarSetup& s) { s.bodyVariant = 16; },
         [](const CarSetup& s) { return s.bodyVariant == 16; }},
        {"reserved",
         [](CarSetup& s) {
             s.reserved18 = 3;
             s.axles[0].reserved27 = 1;
             s.axles[1].reserved30 = 2;
         },
         [](const CarSetup& s) {
             return !s.reserved18 && !s.axles[0].reserved27 && !s.axles[1].reserved30;
         }},
        {"nan brake", [](CarSetup& s) { s.brakeTorque = std::numeric_limits<float>::quiet_NaN(); },
         [](const CarSetup& s) { return s.brakeTorque == 0; }},
        {"negative spring",
         [](CarSetup& s) {
             // A spring cannot be negative and goes to 0, but a negative ride height is valid and
             // must survive.
             s.axles[1].spring = -5;
             s.axles[0].rideHeight = -0.03f;
         },
         [](const CarSetup& s) {
             return s.axles[1].spring == 0 && s.axles[0].rideHeight == -0.03f;
         }},
        {"infinite ride", [](CarSetup& s) { s.axles[0].rideHeight = INFINITY; },
         [](const CarSetup& s) { return s.axles[0].rideHeight == 0; }},
        {"differential",
         [](CarSetup& s) {
             s.axles[0].diffType = 9;
             s.axles[0].viscousFactor = 0;
             s.axles[0].lockCoast = 90;
         },
         [](const CarSetup& s) {
             return s.axles[0].diffType == 3 && s.axles[0].viscousFactor == 1 &&
                    s.axles[0].lockCoast == 80;
         }},
        {"tyre and camber",
         [](CarSetup& s) {
             // Camber is stored in tenths of a degree counted from 45, so the limit of 90 stands
             // for 4.5 degrees.
             s.axles[1].tyreType = 8;
             s.axles[1].camberRight = 91;
             s.axles[1].toe = 19;
         },
         [](const CarSetup& s) {
             return s.axles[1].tyreType == 7 && s.axles[1].camberRight == 90 &&
                    s.axles[1].toe == 18;
         }},
        {"traction control",
         [](CarSetup& s) {
             // The two fields are tested from opposite ends: slip 0 is raised to its lower limit
             // of 20, speed 30 is lowered to its upper limit of 20.
             s.tcSlip = 0;
             s.tcMinSpeed = 30;
         },
         [](const CarSetup& s) { return s.tcSlip == 20 && s.tcMinSpeed == 20; }},
        {"symmetric", [](CarSetup& s) { s.flags |= SetupSymmetric; },
         [](const CarSetup& s) {
             return s.axles[0].camberRight == s.axles[0].camberLeft &&
                    s.axles[1].pressureRight == s.axles[1].pressureLeft;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CarSetup st = SampleSetup();
        c.set(st);
        ValidateCarSetup(st);
        EXPECT_TRUE(c.check(st));
    }
    CarSetup plain = SampleSetup();
    CarSetup validated = plain;
    ValidateCarSetup(validated);
    EXPECT_EQ(CompareCarSetups(plain, validated), 0) << "a setup within its ranges stays as it is";
}

TEST(CarSetupTest, Version249IsConvertedToTheNewLayout) {
    // The record starts out filled, so a field that the conversion failed to set would show the
    // sample's value: mass position 30 instead of 50, or differential type 3 instead of 2.
    CarSetup st = SampleSetup();
    ASSERT_EQ(ReadFrom(st, OldFile()), 1);
    EXPECT_EQ(st.flags, SetupNewStyle);
    EXPECT_EQ(st.massPosition, 50);
    EXPECT_EQ(st.brakeBalance, 70);
    EXPECT_EQ(st.rearWing, 12);
    EXPECT_EQ(st.steerLock, 29);
    EXPECT_EQ(st.parallelSteer, 30);
    EXPECT_EQ(st.centreViscousOn, 1);
    EXPECT_EQ(st.centreViscousFactor, 7);
    EXPECT_EQ(st.frontSplit, 40);
    EXPECT_EQ(st.gears[0], 40000);
    EXPECT_EQ(st.finalDrive, 20000);
    for (const CarAxleSetup& a : st.axles) {
        EXPECT_EQ(a.diffType, 2);
        // The old file holds no 25. The conversion supplies it for both locks, in place of the
        // sample's 40 and 20.
        EXPECT_EQ(a.lockPower, 25);
        EXPECT_EQ(a.lockCoast, 25);
        EXPECT_EQ(a.diffPreload, 6);
        EXPECT_EQ(a.toe, 10);
        // -1 degree is ten steps of a tenth below the zero point of 45, hence 35.
        EXPECT_EQ(a.camberLeft, 35);
        EXPECT_EQ(a.tyreType, 5);
        EXPECT_EQ(a.pressureLeft, 210);
        EXPECT_EQ(a.viscousFactor, 6);
    }
}

TEST(CarSetupTest, SubFormatOneKeepsToeAndCasterButTakesCamberInRadians) {
    std::vector<uint8_t> b = Header(250);
    // The first byte is the sub-format, and the 60 near the end comes back as the mass position.
    for (uint8_t v : {1, 0, 0, 0, 0x80, 0, 60, 0}) b.push_back(v);
    PutFloat(b, 800);
    PutFloat(b, 0);
    PutShort(b, 655 * 60);
    PutShort(b, 0);
    PutShort(b, 0);
    PutShort(b, 0);
    for (uint8_t v : {30, 50, 0, 0, 1, 5, 0, 50}) b.push_back(v); // 12, 13, skipped, 15..19
    PutShort(b, 9000);                                            // gear 7
    PutShort(b, 20000);
    for (int i = 0; i < 6; ++i) PutShort(b, 30000);
    for (uint8_t v : {0, 0, 40, 8}) b.push_back(v);
    for (int axle = 0; axle < 2; ++axle) {
        for (int i = 0; i < 6; ++i) PutFloat(b, 1000);
        for (uint8_t v : {12, 60, 4, 0}) b.push_back(v); // toe, caster, tyre, reserved
        // The layout has one camber per axle, so +2 degrees becomes 45 + 20 = 65 on the left and
        // the right. The single pressure of 200000 Pa likewise serves both sides as 200.
        PutFloat(b, float(std::numbers::pi / 90));       // camber +2 degrees
        for (uint8_t v : {3, 5, 40, 30}) b.push_back(v); // differential
        PutFloat(b, 200000);
    }
    CarSetup st{};
    ASSERT_EQ(ReadFrom(st, b), 1);
    EXPECT_EQ(st.massPosition, 60) << "a new-style record keeps its mass position";
    EXPECT_EQ(st.brakeBalance, 60);
    EXPECT_EQ(st.gears[6], 9000);
    for (const CarAxleSetup& a : st.axles) {
        EXPECT_EQ(a.toe, 12);
        EXPECT_EQ(a.caster, 60);
        EXPECT_EQ(a.camberLeft, 65);
        EXPECT_EQ(a.camberRight, 65);
        EXPECT_EQ(a.diffType, 3);
        EXPECT_EQ(a.pressureRight, 200);
    }
}

TEST(CarSetupTest, RefusedFilesLeaveTheRecordAlone) {
    TempDir dir;
    std::vector<uint8_t> good;
    {
        TaggedStream s;
        CreateTaggedMemory(s, good, SetupMagic, SetupFileVersion);
        WriteCarSetup(SampleSetup(), s);
        CloseTagged(s);
    }
    std::vector<uint8_t> later = good;
    later[8] = 3; // sub-format 3
    std::vector<uint8_t> cut(good.begin(), good.end() - 3);
    std::vector<uint8_t> old = Header(247);
    // Padding the version 247 file to the full length leaves its version, not its size, as the
    // reason for the refusal.
    old.resize(good.size());
    const std::vector<uint8_t>* files[] = {&later, &cut, &old};
    for (const std::vector<uint8_t>* f : files) {
        dir.Write("bad.set", std::string(f->begin(), f->end()));
        MessageCapture messages;
        CarSetup st{};
        // 99 differs from the 7 in the sample, so a reader that filled the record before it found
        // the file unfit would be caught.
        st.spare = 99;
        EXPECT_EQ(LoadCarSetup(st, "bad.set"), 0);
        EXPECT_EQ(st.spare, 99);
        // Only the file with the old version is reported by name. The later sub-format and the cut
        // file are refused without a message that names them.
        EXPECT_EQ(messages.Has("bad.set"), f == &old);
    }
    CarSetup st{};
    EXPECT_EQ(LoadCarSetup(st, "missing.set"), 0);
}

TEST(CarSetupTest, SetupNamesThatLeaveTheFolderAreRefused) {
    char path[64];
    EXPECT_TRUE(CarSetupPath(path, sizeof path, "KPN", "Race 2"));
    EXPECT_STREQ(path, "data\\setups\\KPN_Race 2.set");
    // These names are empty, start with two dots, or contain a slash of either kind, a colon or a
    // control character. On the first round path still holds the good name from above, so the
    // empty string shows that a refusal clears it.
    for (const char* bad : {"", "..", "a/b", "a\\b", "..x", "c:x", "tab\there"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(CarSetupPath(path, sizeof path, "KPN", bad));
        EXPECT_STREQ(path, "");
    }
}

TEST(CarSetupTest, RallycrossTyreAxlesAreCounted) {
    CarSetup st = SampleSetup();
    // Types 6 and 7 count as rallycross tyres and 5 does not. The result is a number of axles, so
    // it is 1 here and 2 after the next change.
    st.axles[0].tyreType = 6;
    st.axles[1].tyreType = 5;
    EXPECT_EQ(CountRallycrossTyreAxles(st), 1);
    st.axles[1].tyreType = 7;
    EXPECT_EQ(CountRallycrossTyreAxles(st), 2);
}

} // namespace
