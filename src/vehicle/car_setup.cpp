// Setup files: a tagged stream "KQSETT", version 251 written, 248..251 read.
// Body of the newest layout (sub-format 2), 124 bytes; offsets are those of
// the CarSetup record:
//
//   u8 sub-format (2), 3 x u8 0
//   u8 flags, u8 offset 1, u8 offset 2, u8 offset 3
//   f32 brake torque (4)
//   12 x u8 offsets 8..19
//   u16 gear 7 (32), u16 final drive (34), 6 x u16 gears 1..6 (20..30)
//   u8 offsets 36, 37, 38, 39
//   per axle, rear then front:
//     6 x f32 (block 0..20), 12 x u8 (block 24..35), u16 block 36, u16 block 38
//
// Older layouts: version 248..249 files carry sub-format 0 without the byte
// (angles in radians, pressures in Pa, no differential bytes); sub-formats 0
// and 1 of version 250..251 differ in the steering, wing and camber fields.
#include "vehicle/car_setup.h"

#include "core/base/file_helpers.h"
#include "core/base/message_colours.h"
#include "core/base/tagged_stream.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>

namespace {

// Moves setup records between memory and a versioned stream, and holds their values in range.
// Reading fills a local record, converts older layouts field by field, then checks for overrun,
// migrates old flags and validates before the caller's record is touched. Writing produces a
// single layout, so an old setup that is loaded and saved comes out in the newest form. Validation
// limits the byte fields and clears bad floats; the physical upper limits of the floats are a
// separate pass that the reader does not run.
constexpr double Pi = std::numbers::pi;

// A converted value rounded into a byte; out-of-range and NaN values land on
// the nearest end (the ranges are clamped afterwards anyway).
uint8_t RoundByte(double v) {
    // Written as a negated comparison because NaN compares false with everything and so takes this
    // return too.
    if (!(v > 0)) return 0;
    if (v >= 255) return 255;
    return uint8_t(std::lround(v));
}

uint16_t RoundWord(double v) {
    if (!(v > 0)) return 0;
    if (v >= 65535) return 65535;
    return uint16_t(std::lround(v));
}

void ClampByte(uint8_t& b, int low, int high) {
    if (b < low) b = uint8_t(low);
    if (b > high) b = uint8_t(high);
}

// Infinity becomes 0 as well, not the largest allowed value; the upper limits are applied by
// ClampCarSetupToLimits.
void NonNegative(float& f) {
    if (!std::isfinite(f) || f < 0) f = 0;
}

void ValidateAxle(CarAxleSetup& a) {
    // Ride height may be negative, so only values that are not finite are replaced.
    if (!std::isfinite(a.rideHeight)) a.rideHeight = 0;
    for (float* f : {&a.spring, &a.bump, &a.rebound, &a.antiRoll, &a.extra}) NonNegative(*f);
    // With 9 as zero, 0..18 spans -0.9 to +0.9 degrees; the camber range 0..90 spans -4.5 to +4.5
    // in the same way.
    ClampByte(a.toe, 0, 18);
    ClampByte(a.caster, 0, 240);
    ClampByte(a.tyreType, 0, 7);
    a.reserved27 = 0;
    ClampByte(a.camberLeft, 0, 90);
    ClampByte(a.camberRight, 0, 90);
    a.reserved30 = 0;
    ClampByte(a.diffPreload, 0, 80);
    ClampByte(a.diffType, 0, 3);
    ClampByte(a.viscousFactor, 1, 20);
    ClampByte(a.lockPower, 10, 80);
    ClampByte(a.lockCoast, 10, 80);
}

// v is the file version and b the sub-format. The fields are read strictly in sequence, so each
// branch must consume exactly the bytes its layout holds, or every later field shifts.
void ReadAxle(CarAxleSetup& a, TaggedStream& s, int v, int b) {
    for (float* f : {&a.rideHeight, &a.spring, &a.bump, &a.rebound, &a.antiRoll, &a.extra})
        *f = ReadFloat(s);
    if (b >= 1) {
        a.toe = uint8_t(ReadByte(s));
        a.caster = uint8_t(ReadByte(s));
        a.tyreType = uint8_t(ReadByte(s));
        a.reserved27 = uint8_t(ReadByte(s));
    } else {
        // Radians to steps of 0.1 degree: Pi / 200 is 0.9 degree, so -0.9 gives 0, 0 gives 9 and
        // +0.9 gives 18.
        a.toe = RoundByte((ReadFloat(s) + Pi / 200) * 9 / (Pi / 200));
        // This layout holds no caster. ApplyCaster takes a 0 on the front axle as unset and puts
        // in the car's built-in value.
        a.caster = 0;
        a.reserved27 = 0;
    }
    if (b > 1) {
        a.camberLeft = uint8_t(ReadByte(s));
        a.camberRight = uint8_t(ReadByte(s));
        a.reserved30 = uint8_t(ReadByte(s));
        a.diffPreload = uint8_t(ReadByte(s));
    } else {
        // One angle serves both sides: Pi / 40 is 4.5 degrees, so 0 becomes 45 and +4.5 degrees
        // becomes 90.
        a.camberLeft = a.camberRight = RoundByte((ReadFloat(s) + Pi / 40) * 45 / (Pi / 40));
    }
    if (v >= 250) {
        a.diffType = uint8_t(ReadByte(s));
        a.viscousFactor = uint8_t(ReadByte(s));
        a.lockPower = uint8_t(ReadByte(s));
        a.lockCoast = uint8_t(ReadByte(s));
    } else {
        a.diffType = 2;
        a.viscousFactor = RoundByte(ReadFloat(s));
        a.lockPower = a.lockCoast = 25;
    }
    // Sub-format 0 keeps the tyre type as an integer after the differential values, hence the late
    // read. It is limited before narrowing, since 256 would otherwise wrap to type 0.
    if (b == 0) {
        int32_t type = ReadInt(s);
        a.tyreType = uint8_t(type < 0 ? 0 : type > 255 ? 255 : type);
    }
    if (b > 1) {
        a.pressureLeft = uint16_t(ReadShort(s));
        a.pressureRight = uint16_t(ReadShort(s));
    } else {
        a.pressureLeft = a.pressureRight = RoundWord(ReadFloat(s) * 0.001);
    }
}

void WriteAxle(const CarAxleSetup& a, TaggedStream& s) {
    for (float f : {a.rideHeight, a.spring, a.bump, a.rebound, a.antiRoll, a.extra})
        WriteFloat(s, f);
    // Writes toe to lockCoast as one run of the record, offsets 24..35; the order of these members
    // is therefore part of the file format.
    WriteBytes(s, &a.toe, 12);
    WriteShort(s, a.pressureLeft);
    WriteShort(s, a.pressureRight);
}

} // namespace

void SymmetriseCarSetup(CarSetup& setup) {
    for (CarAxleSetup& a : setup.axles) {
        a.camberRight = a.camberLeft;
        a.pressureRight = a.pressureLeft;
    }
}

namespace {

struct SetupBound {
    float low, high;
};

// Calls f(value, bounds) for every measured value of the setup.
template <class Setup, class F> void ForEachMeasure(Setup& st, F f) {
    // Setup is deduced as const or not, so the check and the clamp share this one table of limits
    // and cannot disagree.
    f(st.brakeTorque, SetupBound{0, SetupMaxBrakeTorque});
    for (auto& a : st.axles) {
        f(a.rideHeight, SetupBound{-SetupMaxRideHeight, SetupMaxRideHeight});
        f(a.spring, SetupBound{0, SetupMaxSpring});
        f(a.bump, SetupBound{0, SetupMaxDamping});
        f(a.rebound, SetupBound{0, SetupMaxDamping});
        f(a.antiRoll, SetupBound{0, SetupMaxAntiRoll});
        f(a.extra, SetupBound{0, SetupMaxSpring});
    }
}

} // namespace

bool CarSetupWithinLimits(const CarSetup& setup) {
    bool within = true;
    ForEachMeasure(setup,
                   [&](float v, SetupBound b) { within = within && v >= b.low && v <= b.high; });
    return within;
}

void ClampCarSetupToLimits(CarSetup& setup) {
    // NaN has to be caught first: the comparisons inside std::clamp would let it through. Infinity
    // simply lands on a bound.
    ForEachMeasure(setup, [](float& v, SetupBound b) {
        v = std::isnan(v) ? 0 : std::clamp(v, b.low, b.high);
    });
}

void ValidateCarSetup(CarSetup& st) {
    ClampByte(st.massPosition, 0, 100);
    ClampByte(st.tyreFace, 0, 6);
    NonNegative(st.brakeTorque);
    ClampByte(st.rearWing, 0, 30);
    ClampByte(st.frontWing, 0, 30);
    ClampByte(st.addedMass, 0, 200);
    ClampByte(st.intakeRestriction, 0, 50);
    ClampByte(st.steerLock, 9, 45);
    ClampByte(st.parallelSteer, 0, 100);
    ClampByte(st.brakeBalance, 5, 95);
    ClampByte(st.engineBrakeReduction, 0, 100);
    ClampByte(st.centreViscousOn, 0, 1);
    ClampByte(st.centreViscousFactor, 1, 20);
    st.reserved18 = 0;
    ClampByte(st.frontSplit, 5, 95);
    for (uint16_t& g : st.gears)
        if (g == 65535) g = 65534;
    if (st.finalDrive == 65535) st.finalDrive = 65534;
    // An unknown variant falls back to 0 rather than to the nearest valid number.
    if (st.bodyVariant > 16) st.bodyVariant = 0;
    ClampByte(st.tcSlip, 20, 100);
    ClampByte(st.tcMinSpeed, 5, 20);
    for (CarAxleSetup& a : st.axles) ValidateAxle(a);
    // Done last, so that the right side receives left values already in range.
    if (st.flags & SetupSymmetric) SymmetriseCarSetup(st);
}

int CompareCarSetups(const CarSetup& a, const CarSetup& b) {
    // The record has no padding, so every byte compared is a field. Reserved bytes count, and 0.0
    // differs from -0.0.
    return std::memcmp(&a, &b, sizeof(CarSetup)) != 0 ? 1 : 0;
}

int CountRallycrossTyreAxles(const CarSetup& setup) {
    int n = 0;
    for (const CarAxleSetup& a : setup.axles)
        if (a.tyreType == 6 || a.tyreType == 7) ++n;
    return n;
}

int ReadCarSetup(CarSetup& setup, TaggedStream& s, int v) {
    CarSetup r{};
    int b = 0;
    if (v >= 250) {
        b = ReadByte(s);
        if (b < 0 || b > 2) return 0;
        for (int i = 0; i < 3; ++i) ReadByte(s);
        r.flags = uint8_t(ReadByte(s));
        r.spare = uint8_t(ReadByte(s));
        r.massPosition = uint8_t(ReadByte(s));
        r.tyreFace = uint8_t(ReadByte(s));
    }
    r.brakeTorque = ReadFloat(s);
    if (b > 1) {
        r.rearWing = uint8_t(ReadByte(s));
        r.frontWing = uint8_t(ReadByte(s));
        r.addedMass = uint8_t(ReadByte(s));
        r.intakeRestriction = uint8_t(ReadByte(s));
    } else {
        ReadFloat(s);
        // A full-scale word becomes a percentage by integer division: 65535 / 655 is 100 and 32768
        // / 655 is 50. The mask keeps the upper half of the range from counting as negative.
        r.brakeBalance = RoundByte((ReadShort(s) & 0xFFFF) / 655);
        ReadShort(s);
        r.rearWing = RoundByte((ReadShort(s) & 0xFFFF) / 655);
        r.frontWing = RoundByte((ReadShort(s) & 0xFFFF) / 655);
    }
    if (v >= 250) {
        r.steerLock = uint8_t(ReadByte(s));
        r.parallelSteer = uint8_t(ReadByte(s));
        if (b > 1)
            r.brakeBalance = uint8_t(ReadByte(s));
        else
            ReadByte(s);
        ReadBytes(s, &r.engineBrakeReduction, 5); // offsets 15..19
        r.gears[6] = uint16_t(ReadShort(s));
    } else {
        r.steerLock = RoundByte(ReadFloat(s) * 180 / Pi);
        r.parallelSteer = RoundByte(ReadFloat(s) * 100);
        r.centreViscousOn = 1;
        r.centreViscousFactor = RoundByte(ReadFloat(s));
        r.reserved18 = 0;
        r.frontSplit = RoundByte((ReadShort(s) & 0xFFFF) * 0.0015259255);
    }
    r.finalDrive = uint16_t(ReadShort(s));
    for (int i = 0; i < 6; ++i) r.gears[i] = uint16_t(ReadShort(s));
    ReadBytes(s, &r.passengers, 4); // offsets 36..39
    for (CarAxleSetup& a : r.axles) {
        ReadAxle(a, s, v, b);
        // Old-style setups get their preload from the two lock percentages: 25 and 25 give 50 >> 3
        // = 6. This also replaces a preload byte read from the stream.
        if (!(r.flags & SetupNewStyle)) a.diffPreload = uint8_t((a.lockPower + a.lockCoast) >> 3);
    }
    // The reads above are not checked one by one; a single test here discards the local record if
    // any of them ran past the end.
    if (s.overrun) return 0;
    if (!(r.flags & SetupNewStyle)) {
        r.massPosition = 50;
        // Only the symmetric and traction control bits survive from an old-style setup. Setting
        // the new-style bit keeps the conversion from being repeated when the record is saved and
        // read again.
        r.flags = uint8_t((r.flags & 3) | SetupNewStyle);
    }
    ValidateCarSetup(r);
    setup = r;
    return 1;
}

int ReadNamedSetup(NamedCarSetup& named, TaggedStream& s, int version) {
    char name[16];
    // Read into a local buffer first, so a failing body leaves the old name in place too.
    ReadFixedString(s, name, sizeof name);
    if (!ReadCarSetup(named.setup, s, version)) return 0;
    std::memcpy(named.name, name, sizeof name);
    return 1;
}

void WriteCarSetup(const CarSetup& st, TaggedStream& s) {
    const uint8_t head[8] = {2, 0, 0, 0, st.flags, st.spare, st.massPosition, st.tyreFace};
    WriteBytes(s, head, 8);
    WriteFloat(s, st.brakeTorque);
    WriteBytes(s, &st.rearWing, 12);
    // Gear 7 goes before the final drive and gears 1..6, the order in which ReadCarSetup expects
    // them.
    WriteShort(s, st.gears[6]);
    WriteShort(s, st.finalDrive);
    for (int i = 0; i < 6; ++i) WriteShort(s, st.gears[i]);
    WriteBytes(s, &st.passengers, 4);
    for (const CarAxleSetup& a : st.axles) WriteAxle(a, s);
}

void WriteNamedSetup(const NamedCarSetup& named, TaggedStream& s) {
    WriteFixedString(s, named.name, sizeof named.name);
    WriteCarSetup(named.setup, s);
}

int SaveCarSetup(const CarSetup& setup, const char* path) {
    std::vector<uint8_t> out;
    TaggedStream s;
    CreateTaggedMemory(s, out, SetupMagic, SetupFileVersion);
    WriteCarSetup(setup, s);
    return SaveTaggedMemory(s, path) ? 1 : 0;
}

int LoadCarSetup(CarSetup& setup, const char* path) {
    TaggedStream s;
    int version = 0;
    OpenTaggedFile(s, nullptr, path, SetupMagic, version, SetupFileVersion, false, 4096);
    if (!s.HasFile()) return 0;
    int ok = 0;
    if (version < SetupOldestVersion) {
        char line[320];
        snprintf(line, sizeof line, "%s : ^L%s", UiText(53), path);
        UiMessage(line, ColourError);
    } else {
        ok = ReadCarSetup(setup, s, version);
    }
    CloseTagged(s);
    return ok;
}

bool CarSetupNameSafe(const char* name) {
    if (!NameFitsFileName(name) || std::strlen(name) >= 32) return false;
    // The cast keeps bytes above 127 from counting as negative where char is signed, so accented
    // letters pass.
    for (const char* p = name; *p; ++p)
        if (uint8_t(*p) < 32) return false;
    return true;
}

bool CarSetupPath(char* out, size_t size, const char* carCode, const char* name) {
    if (size) out[0] = 0;
    if (!CarSetupNameSafe(name) || !carCode || std::strlen(carCode) != 3) return false;
    int n = snprintf(out, size, "data\\setups\\%s_%s.set", carCode, name);
    // snprintf returns the length it needed, so this catches a cut path, which would name a
    // different file.
    if (n < 0 || size_t(n) >= size) {
        if (size) out[0] = 0;
        return false;
    }
    return true;
}
