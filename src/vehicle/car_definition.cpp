// Car definition streams: a tagged stream "TVNCAR", version 252 (older
// versions are converted as they are read). The layout, value by value, is in
// docs/car_definition_format.md; in short, little-endian:
//
//   i32 flags [i32 flags2 when flags bit 31]; i32 class 0..11; i32 gearbox 1..5
//   u8 drive, 3 x u8, i32; engine block (parameters, see engine_file.cpp)
//   i32 setup count, named setups (16-byte name + setup body)
//   i32 colour count, colour configurations (16-byte name + 8 x 4 bytes)
//   i32; i32 variant count, variants (12-byte name + i32 part mask)
//   mass positions, steering values, [front axle value], [tank capacity],
//   shift times, traction control [+ 2 x i32], dashboard block, 2 x i32
//   4-byte car code, 8 pit adjustment bytes
//   i32 forward gears, f32, 8-byte animation set, 8 light colours
//   4-byte model code; points and rods; wheels; two wheel definitions;
//   4 x u8 wheel model; wheel 3D object record; part list; 4 aero points
//
// Every count is checked against the limits of car.h before anything is
// allocated; a count or value out of range refuses the whole stream.
#include "vehicle/car.h"
#include "vehicle/car_damage.h"
#include "vehicle/car_place.h"

#include "core/base/file_helpers.h"
#include "core/base/log.h"
#include "core/base/message_colours.h"
#include "core/base/player_profile.h"
#include "core/base/start_mode.h"
#include "core/base/tagged_stream.h"
#include "core/base/ui_hooks.h"
#include "render/model/plate_slots.h"
#include "vehicle/car_class.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

// Turns a car definition stream into a working Car and writes a Car back in the same layout.
// CreateCarFromFile opens the stream and hands a new car to ReadCarDefinition, which reads the
// definition values, loads the engine and then reads the body. The stream has no marks between
// values, so reader and writer must keep the same order, and a value that is dropped must still be
// read. A refusal travels back as false or 0 and ends with the new car destroyed. Later steps lean
// on earlier ones: the chosen setup picks the body variant, and the car code names the engine
// file.
CarServices CarHooks;
// The four bytes of the car code, its closing zero included, as one number. A full read sets it
// once the definition values are accepted, so it stays set even when the body is refused
// afterwards.
uint32_t LastLoadedCarCode = 0;

namespace {

constexpr size_t CarFileLimit = 4u << 20;

// For values that have no sensible range to test: it turns away infinities and NaN and lets any
// other number through.
bool Finite(std::initializer_list<float> values) {
    for (float v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

Vec3 ReadVec3(TaggedStream& s) {
    Vec3 v;
    v.x = ReadFloat(s);
    v.y = ReadFloat(s);
    v.z = ReadFloat(s);
    return v;
}

void WriteVec3(TaggedStream& s, const Vec3& v) {
    WriteFloat(s, v.x);
    WriteFloat(s, v.y);
    WriteFloat(s, v.z);
}

// A number within low..high (above low only, when the low end is open).
bool Within(float v, float low, float high, bool closedLow = true) {
    // A NaN fails both comparisons, so it counts as outside, and an infinity falls outside finite
    // bounds. Callers therefore need no separate test for them.
    return (closedLow ? v >= low : v > low) && v <= high;
}

// A place on or about the car: within 10 m of its origin.
bool OnCar(const Vec3& v) {
    return Within(v.x, -10, 10) && Within(v.y, -10, 10) && Within(v.z, -10, 10);
}

// A count in 0..limit, else -1.
int ReadCount(TaggedStream& s, int limit) {
    int32_t n = ReadInt(s);
    // A read past the end also gives -1, so a cut-off stream cannot pass off a leftover number as
    // a count. Callers test for a negative result before they cast to size_t, where -1 would
    // become a huge size.
    return n >= 0 && n <= limit && !s.overrun ? n : -1;
}

// Fixed text of n bytes with its last byte forced to zero.
void ReadCode(TaggedStream& s, char* out, size_t n) {
    ReadBytes(s, out, n);
    // The last byte is lost to the zero, so a 4-byte code carries three characters at most.
    out[n - 1] = 0;
}

// Reads the whole record in stream order first and checks it afterwards in one go. Out-of-range
// sizes refuse the car, while a strange style byte or a negative travel is only put right.
bool ReadWheelGraphicsDef(WheelGraphicsDef& g, TaggedStream& s, int version) {
    g = WheelGraphicsDef{};
    g.tyreWidth = ReadFloat(s);
    g.aspect = ReadFloat(s);
    g.rimRadius = ReadFloat(s);
    g.rimWidth = ReadFloat(s);
    ReadBytes(s, g.style1, 4);
    g.travel = ReadFloat(s);
    g.patchFactor = ReadFloat(s);
    // Streams up to version 250 hold a float here. It is read and dropped to keep the following
    // values in step, and style2 keeps its fresh state, which ReadCarBody looks at to decide on
    // the old wheel defaults.
    if (version > 250)
        ReadBytes(s, g.style2, 4);
    else
        ReadFloat(s);
    g.halfTrack = ReadFloat(s);
    g.inclination = ReadFloat(s);
    g.meshOffset = ReadFloat(s);
    g.profileRadius = ReadFloat(s);
    g.skipped = ReadFloat(s);
    g.tyreStiffness = ReadFloat(s);
    g.contactDamping = ReadFloat(s);
    g.lowestRide = ReadFloat(s);
    // A wheel needs a tyre: sizes and rates within what any vehicle carries
    // (a value beyond them, or not a number, refuses the car).
    if (!Within(g.tyreWidth, 0.01f, 1, false) || !Within(g.rimRadius, 0.01f, 1, false) ||
        !Within(g.aspect, 0, 2) || !Within(g.rimWidth, 0, 1) || !Within(g.travel, -1, 1) ||
        !Within(g.patchFactor, 0.1f, 10) || !Within(g.halfTrack, -3, 3) ||
        !Within(g.inclination, -0.5f, 0.5f) || !Within(g.meshOffset, -1, 1) ||
        !Within(g.profileRadius, 0, 10) || !Within(g.tyreStiffness, -1e7f, 1e7f) ||
        !Within(g.contactDamping, 0, 1e5f) || !Within(g.lowestRide, -1, 1))
        return false;
    if (g.style1[0] > 5) g.style1[0] = 0;
    // The range check lets travel through down to -1; a value such as -0.3 becomes 0 here instead
    // of refusing the car.
    if (g.travel < 0) g.travel = 0;
    // This value has no range check above, so clearing it keeps a stray number from reaching the
    // car or a stream written from it.
    g.skipped = 0;
    return true;
}

// Mirrors the read order for the current version: style2 goes out as four bytes, even when the car
// came from an older stream that had a float there.
void WriteWheelGraphicsDef(const WheelGraphicsDef& g, TaggedStream& s) {
    for (float v : {g.tyreWidth, g.aspect, g.rimRadius, g.rimWidth}) WriteFloat(s, v);
    WriteBytes(s, g.style1, 4);
    WriteFloat(s, g.travel);
    WriteFloat(s, g.patchFactor);
    WriteBytes(s, g.style2, 4);
    for (float v : {g.halfTrack, g.inclination, g.meshOffset, g.profileRadius, g.skipped,
                    g.tyreStiffness, g.contactDamping, g.lowestRide})
        WriteFloat(s, v);
}

bool ReadCarPartList(CarPartList& list, TaggedStream& s, int version) {
    int pairs = ReadCount(s, CarMaxPartPairs);
    if (pairs < 0) return false;
    // Pairs lie flat in one vector: pair k is at 2k and 2k + 1, so pair 3 is entries 6 and 7.
    list.pairs.resize(size_t(pairs) * 2);
    for (float& v : list.pairs) {
        v = ReadFloat(s);
        // A number that is not finite is replaced by 0 here and does not refuse the list.
        if (!std::isfinite(v)) v = 0;
    }
    list.rows = uint16_t(ReadShort(s));
    list.columns = uint16_t(ReadShort(s));
    // The product is tested before the resize, because two 16-bit sizes could otherwise ask for
    // over four thousand million materials.
    if (s.overrun || size_t(list.rows) * list.columns > CarMaxPartMaterials) return false;
    list.materials.resize(size_t(list.rows) * list.columns);
    for (CarPartMaterial& m : list.materials) {
        ReadColour4(&m.colour, s);
        ReadCode(s, m.name, sizeof m.name);
    }
    if (list.rows > 1) list.rows = 1;
    ReadBytes(s, list.head, 4);
    // The first head byte is the number of records, so there are at most 255, each of four values.
    int n = list.head[0];
    list.records.resize(size_t(n) * 4);
    // The mask makes the value unsigned: a stored 0xFFFF becomes 65535 and not -1, so the index
    // check at the end needs no lower bound.
    for (int32_t& v : list.records) v = ReadShort(s) & 0xFFFF;
    if (s.overrun) return false;
    // Older streams kept the first two pairs after the next two.
    uint32_t firstSecond = 0;
    // Copies the bits of the second number of the first pair. The test below is thus for a plain
    // +0.0; a -0.0 has its sign bit set and does not match.
    if (pairs >= 4) std::memcpy(&firstSecond, &list.pairs[1], 4);
    if (version <= 251 && pairs >= 4 && firstSecond == 0) {
        // Entries 0..3 (pairs 0 and 1) change places with entries 4..7 (pairs 2 and 3), which is
        // why at least four pairs are required.
        for (int i = 0; i < 4; ++i) std::swap(list.pairs[i], list.pairs[i + 4]);
        for (int r = 0; r < n; ++r)
            for (int k = 0; k < 2; ++k) {
                // The first two values of a record are pair indexes and must follow the swap: 0
                // becomes 2, 1 becomes 3, 2 becomes 0, 3 becomes 1, and 4 upwards stays. Without
                // this the records would point at the wrong pairs.
                int32_t& v = list.records[size_t(r) * 4 + k];
                if (v < 2)
                    v += 2;
                else if (v < 4)
                    v -= 2;
            }
    }
    // Checked after the renumbering, so that what is tested is what the list keeps. With no pairs
    // at all, a single record is enough to refuse the list.
    for (int r = 0; r < n; ++r)
        for (int k = 0; k < 2; ++k)
            if (list.records[size_t(r) * 4 + k] >= pairs) return false;
    return true;
}

void WriteCarPartList(const CarPartList& list, TaggedStream& s) {
    WriteInt(s, int32_t(list.pairs.size() / 2));
    for (float v : list.pairs) WriteFloat(s, v);
    WriteShort(s, list.rows);
    WriteShort(s, list.columns);
    for (const CarPartMaterial& m : list.materials) {
        WriteBytes(s, &m.colour, 4);
        WriteFixedString(s, m.name, sizeof m.name);
    }
    // The record count is worked out from the records themselves and not taken from the stored
    // head byte, so it stays right after records are added or removed.
    uint8_t head[4] = {uint8_t(list.records.size() / 4), list.head[1], list.head[2], list.head[3]};
    WriteBytes(s, head, 4);
    for (int32_t v : list.records) WriteShort(s, v);
}

// Older streams: lights without the alpha byte and too bright.
void ConvertOldLights(Car& car) {
    // Marks the lights as done; ReadCarBody tests this flag, so lights already converted are not
    // dimmed a second time.
    car.flags2 |= CarFlag2LightsConverted;
    for (int i = 0; i < 8; ++i) {
        uint8_t* c = car.lights[i].rgba;
        c[3] = 0;
        if (i == 1 || i == 5 || i == 6) continue;
        // Scales by the brightest channel so that the hue holds: 255, 200, 100 becomes 180, 141,
        // 70. Lights with no channel above 180 stay as they are.
        int m = std::max({int(c[0]), int(c[1]), int(c[2])});
        if (m > 180)
            for (int k = 0; k < 3; ++k) c[k] = uint8_t(c[k] * 180 / m);
    }
    // Must follow the loop, because it takes light 0 after dimming: a channel of 180 there gives
    // 120 here. Whatever the loop made of light 2's colour is overwritten.
    for (int k = 0; k < 3; ++k) car.lights[2].rgba[k] = uint8_t(car.lights[0].rgba[k] * 2 / 3);
    car.lights[5].rgba[0] = 240;
    car.lights[5].rgba[1] = 40;
    car.lights[5].rgba[2] = 20;
}

// Older streams drew their wheels from fewer style bytes.
void ApplyOldWheelDefaults(Car& car) {
    if (car.wheelModel[0] < 2 || car.wheelModel[0] > 22) car.wheelModel[0] = 2;
    // Decided once from the first axle, before the loop, and applied to each axle, so the wheels
    // of one car share a style.
    bool narrow = car.axles[0].graphics.aspect < 0.355f;
    for (CarAxle& a : car.axles) {
        a.graphics.style2[0] = 5;
        a.graphics.style2[1] = 6;
        a.graphics.style1[1] = narrow ? 4 : 2;
        if (narrow) a.graphics.style1[3] = 1;
    }
    // The rim width may be 0, which the range check allows, so the early return guards the
    // division. The half width grows by 0.005: a width of 0.2 gives 0.105 / 0.1 = 1.05, and a
    // point at z 1000 moves to 1050.
    double r = car.axles[1].graphics.rimWidth;
    if (r <= 0) return;
    double scale = (r / 2 + 0.005) / (r / 2);
    for (Object3DPoint& p : car.wheelObject.points) p.z = FixedRound(p.z * scale);
}

void ChooseSetupAndColours(Car& car, const CarReadOptions& o) {
    // A choice of -1 takes the caller's record and leaves the index at -1. Without a record, -1
    // falls into the other branch like any bad index and ends at entry 0 with a message.
    if (o.setupChoice == -1 && o.setupRecord) {
        car.setup = *o.setupRecord;
        car.setupIndex = -1;
    } else {
        int i = o.setupChoice;
        if (i < 0 || i >= int(car.setups.size())) {
            UiMessage("Using default settings", ColourError);
            i = 0;
        }
        // Entry 0 exists because ReadDefinitionValues refuses a stream with fewer than one setup;
        // the colours below rely on the same rule.
        car.setup = car.setups[size_t(i)].setup;
        car.setupIndex = i;
    }
    car.skinDate = o.skinDate;
    if (o.colourChoice == -1 && o.colourRecord) {
        car.colour = *o.colourRecord;
        car.colourIndex = -1;
    } else {
        int i = o.colourChoice;
        if (i < 0 || i >= int(car.colours.size())) {
            UiMessage("Using default colour config", ColourError);
            i = 0;
        }
        car.colour = car.colours[size_t(i)];
        car.colourIndex = i;
    }
}

// The sub-objects of kind 10 (the cockpit parts a view shifts) of the newer
// models: both levels of detail are drawn out to 1280 m, and two texture
// spans of their mappings take their corrected values.
void PatchCockpitParts(Object3D& object) {
    // Walks the whole tree below the given object, also beneath parts already patched. The top
    // object itself is not tested for its kind.
    for (Object3D& sub : object.subObjects) {
        if (sub.kind == 10) {
            sub.farDistance[0] = sub.farDistance[1] = 1280 << 16;
            auto patch = [](int32_t& start, int32_t& end) {
                // Both ends must match exactly. The new spans match neither pair, so running the
                // patch again changes nothing.
                if (start == 8700 && end == 60749)
                    start = 11780, end = 60740;
                else if (start == 16641 && end == 70125)
                    start = 25000, end = 70000;
            };
            for (Object3DMapping& m : sub.mappings) {
                patch(m.uStart, m.uEnd);
                patch(m.vStart, m.vEnd);
            }
        }
        PatchCockpitParts(sub);
    }
}

// The body object is the built-in object of the model, copied into the car.
bool SetBodyObject(Car& car) {
    const char* code = car.modelCode;
    // strcasecmp gives 0 on a match, so the flag is set only when the code is none of the four.
    if (strcasecmp(code, "YK") && strcasecmp(code, "JP") && strcasecmp(code, "DI") &&
        strcasecmp(code, "SD"))
        car.flags |= CarFlagNotOldModel;
    const Object3D* model = CarHooks.findBuiltInObject ? CarHooks.findBuiltInObject(code) : nullptr;
    if (!model) {
        LogLine((std::string("car model not loaded : ") + code).c_str());
        return false;
    }
    car.bodyObject = *model;
    // A mesh taken over from the built-in object is dropped, since damage reshapes this copy's
    // points and not the model's.
    car.bodyObject.mesh = nullptr;
    car.bodyBackup.clear(); // the damage takes the new object's shape next time
    // The test here names two codes only: JP and SD do get the patch, though they do not get the
    // flag above.
    if (strcasecmp(code, "YK") && strcasecmp(code, "DI")) PatchCockpitParts(car.bodyObject);
    uint32_t mask = 0xFFFFFFFFu;
    if (car.setup.bodyVariant < car.variants.size())
        mask = car.variants[car.setup.bodyVariant].partMask;
    // A variant number beyond the list and a variant whose mask is 0 both end up as a mask with
    // all bits set.
    BuildPhysicsHull(&car.bodyObject, &car.hull, 1.0f, mask ? mask : 0xFFFFFFFFu);
    // Comes after the copy because it counts the points of the car's own body object.
    CarReserveDamageBuffers(car);
    return true;
}

// Steps up to the pit adjustment bytes: the definition values.
bool ReadDefinitionValues(Car& car, TaggedStream& s, int version) {
    car.flags = uint32_t(ReadInt(s));
    // The second word is in the stream only when the first one says so; reading it regardless
    // would shift everything after it.
    car.flags2 = car.flags & CarFlagSecondWord ? uint32_t(ReadInt(s)) : 0;
    car.classId = ReadInt(s);
    if (car.classId < 0 || car.classId >= CarClassCount) return false;
    car.gearboxType = ReadInt(s);
    if (car.gearboxType < 1 || car.gearboxType > 5) return false;
    car.driveByte = uint8_t(ReadByte(s));
    // Three bytes and an integer are read and dropped to keep the place; WriteCarDefinition puts
    // zeros there.
    for (int i = 0; i < 3; ++i) ReadByte(s);
    ReadInt(s);
    if (!ReadEngine(car.engine, s, version, 1)) return false;
    // A zero size takes the default of the car's class, so the class must already have passed its
    // range check above.
    if (car.engine.turboSize == 0)
        car.engine.turboSize = CarClassRecordOf(car.classId).engineDefault;

    int n = ReadCount(s, CarMaxSetups);
    if (n < 1) return false;
    car.setups.resize(size_t(n));
    for (NamedCarSetup& named : car.setups)
        if (!ReadNamedSetup(named, s, version)) return false;
    n = ReadCount(s, CarMaxColours);
    if (n < 1) return false;
    car.colours.resize(size_t(n));
    for (ColourConfig& c : car.colours) ReadColourConfig(c, s);
    ReadInt(s);
    n = ReadCount(s, CarMaxVariants);
    if (n < 0) return false;
    car.variants.resize(size_t(n));
    for (CarBodyVariant& v : car.variants) {
        ReadCode(s, v.name, sizeof v.name);
        v.partMask = uint32_t(ReadInt(s));
    }

    car.enginePos = ReadVec3(s);
    car.driverSeat = ReadVec3(s);
    car.rearSeat = car.flags & CarFlagRearSeats ? ReadVec3(s) : Vec3{0, 0, 0};
    car.tankPos = ReadVec3(s);
    car.extraMassPos = ReadVec3(s);
    car.extraMass = ReadFloat(s);
    car.sparePos = ReadVec3(s);
    car.spareValue = ReadFloat(s);
    for (float& v : car.steerValues) v = ReadFloat(s);
    // Without its flag a value is not in the stream and the car keeps what it had. The range
    // checks below apply either way, so the initial values have to lie within them too.
    if (car.flags & CarFlagFrontAxleValue) car.frontAxleValue = ReadFloat(s);
    if (car.flags & CarFlagTankCapacity) car.tankCapacity = ReadFloat(s);
    // ReadCarBody overwrites these by gearbox type, so the stream's own times last only in a
    // definition-only read.
    for (float& v : car.shiftTimes) v = ReadFloat(s);
    if (!OnCar(car.enginePos) || !OnCar(car.driverSeat) || !OnCar(car.rearSeat) ||
        !OnCar(car.tankPos) || !OnCar(car.extraMassPos) || !OnCar(car.sparePos) ||
        !Finite({car.spareValue, car.steerValues[0], car.steerValues[1], car.steerValues[2]}))
        return false;
    if (!Within(car.extraMass, 0, 1000) || !Within(car.tankCapacity, 0, 1000) ||
        !Within(car.frontAxleValue, -10, 10))
        return false;
    car.tractionControl = ReadInt(s);
    // Two more integers follow only when traction control is not 0; the writer makes the same
    // choice.
    if (car.tractionControl) {
        ReadInt(s);
        ReadInt(s);
    }
    car.dashKind = uint8_t(ReadByte(s));
    car.dashLength = uint8_t(ReadByte(s));
    car.dashExtra[0] = uint8_t(ReadByte(s));
    car.dashExtra[1] = uint8_t(ReadByte(s));
    // The length byte can reach 255, so it is tested before that many bytes are copied into the
    // fixed dash array.
    if (car.dashLength > CarDashSize) return false;
    std::memset(car.dash, 0, sizeof car.dash);
    ReadBytes(s, car.dash, car.dashLength);
    ReadInt(s);
    ReadInt(s);
    // Cancels a swap the caller asked for when the seat is less than 0.2 m from the centre line or
    // the car forbids it. ReadCarDefinition must therefore set sideSwap before this runs.
    if (std::fabs(car.driverSeat.x) < 0.2f || (car.flags & CarFlagNoSideSwap)) car.sideSwap = 0;
    ReadCode(s, car.carCode, sizeof car.carCode);
    ReadBytes(s, car.pitAdjust, sizeof car.pitAdjust);
    if (s.overrun) return false;
    // Every built-in setup must make sense on some vehicle: the car is
    // refused rather than driven on values it cannot be made sound with.
    for (const NamedCarSetup& named : car.setups) {
        // Done after the car code is read, because the message names the car. One bad setup
        // refuses the car, even if another would have been chosen.
        if (CarSetupWithinLimits(named.setup)) continue;
        char line[80];
        std::snprintf(line, sizeof line, "Car %.3s refused: its setup values are out of range",
                      car.carCode);
        UiMessage(line, ColourError);
        return false;
    }
    return true;
}

// Reads the rest of the stream, from the gears to the aero points, and gives 0 at the first
// refusal. The car is then only partly filled and should not be used.
int ReadCarBody(Car& car, TaggedStream& s, int version, const CarReadOptions& o) {
    car.forwardGears = ReadInt(s);
    car.gearValue = ReadFloat(s);
    ReadCode(s, car.animationSet, sizeof car.animationSet);
    // Gearbox type 1 gets 0.2, type 5 gets 0.05 and types 2 to 4 get 0.1.
    const float shift = car.gearboxType == 1 ? 0.2f : car.gearboxType == 5 ? 0.05f : 0.1f;
    for (float& t : car.shiftTimes) t = shift;
    for (CarLight& light : car.lights) ReadBytes(s, light.rgba, 4);
    if (version < 252 && !(car.flags2 & CarFlag2LightsConverted)) ConvertOldLights(car);
    // Has to come before SetBodyObject, which reads the body variant of the chosen setup to pick
    // the part mask.
    ChooseSetupAndColours(car, o);
    ReadCode(s, car.modelCode, sizeof car.modelCode);
    if (s.overrun || !SetBodyObject(car)) return 0;
    if (!ReadCarPoints(car, s)) return 0;
    int n = ReadCount(s, CarMaxWheels);
    if (n < 0) return 0;
    car.wheels.assign(size_t(n), CarWheelSetup{});
    for (CarWheelSetup& w : car.wheels) {
        w.definition = ReadVec3(s);
        if (!OnCar(w.definition)) return 0;
    }
    for (CarAxle& a : car.axles)
        if (!ReadWheelGraphicsDef(a.graphics, s, version)) return 0;
    ReadBytes(s, car.wheelModel, 4);
    std::memcpy(CarTexturePrefix, car.carCode, 4);
    if (!ReadObject3D(&car.wheelObject, s, version, 1, 2, 0, car.carCode)) return 0;
    // Runs after the wheel object is read because it stretches that object's points. A zero first
    // style byte is the sign that the stream gave no usable second style.
    if (version < 252 && car.axles[0].graphics.style2[0] == 0) ApplyOldWheelDefaults(car);
    if (!ReadCarPartList(car.parts, s, version)) return 0;
    for (AeroPoint& p : car.aero) {
        p = AeroPoint{};
        p.liftFactor = ReadFloat(s);
        p.dragFactor = ReadFloat(s);
        p.baseDrag = ReadFloat(s);
        // kg/m: a wing's half of rho x area x coefficient.
        if (!Within(p.liftFactor, -100, 100) || !Within(p.dragFactor, 0, 100) ||
            !Within(p.baseDrag, 0, 100))
            return 0;
    }
    if (s.overrun) return 0;
    // Setup and placing come last, when nothing in the stream can refuse the car any more and the
    // points, wheels and aero values are in place.
    ApplyCarSetup(car, 0);
    PlaceCarOnTrack(car, 0, 0, 0);
    return 1;
}

} // namespace

// Replaces the car's points and rods. The points come first because each rod names its ends by
// index into them and is checked against their number.
int ReadCarPoints(Car& car, TaggedStream& s) {
    int n = ReadCount(s, CarMaxPoints);
    if (n < 0) return 0;
    car.points.assign(size_t(n), CarPoint{});
    for (CarPoint& p : car.points) {
        p.position.x = ReadInt(s);
        p.position.y = ReadInt(s);
        p.position.z = ReadInt(s);
        p.value = ReadFloat(s);
        p.marks = uint16_t(ReadShort(s));
        p.type = uint8_t(ReadByte(s));
        p.extra = uint8_t(ReadByte(s));
        // Within 100 m of the car's origin: rod lengths stay inside 32 bits.
        for (int32_t c : {p.position.x, p.position.y, p.position.z})
            if (c < -(100 << 16) || c > (100 << 16)) return 0;
        // An unknown type is taken as 0 and does not refuse the car.
        if (p.type > 3) p.type = 0;
    }
    n = ReadCount(s, CarMaxRods);
    if (n < 0) return 0;
    car.rods.clear();
    for (int i = 0; i < n; ++i) {
        CarRod r{};
        r.first = int16_t(ReadShort(s));
        r.second = int16_t(ReadShort(s));
        float value = ReadFloat(s);
        r.flags = ReadInt(s);
        // Dropped only when both ends are negative. A rod with one negative end is kept, so code
        // that follows rods has to test each index before looking up its point.
        if (r.first < 0 && r.second < 0) continue;
        if (r.first >= int(car.points.size()) || r.second >= int(car.points.size())) return 0;
        // Bit 2 of the flags decides what the one stored number means; WriteCarDefinition picks
        // the field to write by the same bit.
        if (r.flags & 2) {
            r.secondValue = std::isfinite(value) ? value : 0;
            r.massPerMetre = 0;
        } else {
            // Tested for a finite number first, since clamp would hand a NaN through. A value of 0
            // becomes 0.5 and 100 becomes 40.
            r.massPerMetre = std::isfinite(value) ? std::clamp(value, 0.5f, 40.0f) : 0.5f;
        }
        car.rods.push_back(r);
    }
    return s.overrun ? 0 : 1;
}

int ReadCarDefinition(Car& car, TaggedStream& s, int version, const CarReadOptions& o) {
    if (!o.definitionOnly) {
        if (o.numberPlate) std::memcpy(car.numberPlate, o.numberPlate, sizeof car.numberPlate);
        // The plate text is read up to its 8 bytes.
        if (StartMode.graphics && car.plateSlot < 0)
            car.plateSlot = GetNumberPlate(car.numberPlate);
        car.sideSwap = o.options & 1;
        car.driverModel = o.driverModel;
    }
    if (!ReadDefinitionValues(car, s, version)) return 0;
    // A definition-only read ends here, with the stream standing before the forward gears; engine
    // file, body and setup choice are left alone.
    if (o.definitionOnly) return 1;
    CarLoadEngine(car);
    std::memcpy(&LastLoadedCarCode, car.carCode, 4);
    return ReadCarBody(car, s, version, o);
}

// Tries the engine the player has chosen for this car code, then the car's default file. Needs the
// car code, so it runs after the definition values are read.
void CarLoadEngine(Car& car) {
    char path[96];
    PlayerCarEntry* entry = PlayerCarSettingsByCode(car.carCode);
    // Emptied first, so that a name is left here only when the player's own choice was loaded.
    car.engineName[0] = 0;
    if (entry && entry->engineSound[0]) {
        const char* name = entry->engineSound;
        // Ended within its field before it is read as a text.
        bool safe = std::memchr(name, 0, sizeof entry->engineSound) && NameFitsFileName(name);
        snprintf(path, sizeof path, "data\\engine\\%s.eng", name);
        if (safe && LoadEngineFile(car.engine, path)) {
            snprintf(car.engineName, sizeof car.engineName, "%s", name);
            return;
        }
        // A choice that is badly named or fails to load is cleared from the player's settings
        // before the default is tried.
        ClearCarEngineSound(entry);
    }
    snprintf(path, sizeof path, "data\\engine\\%s_default.eng", car.carCode);
    // The result is not looked at, so a missing default file does not refuse the car.
    LoadEngineFile(car.engine, path);
}

void WriteCarDefinition(const Car& car, TaggedStream& s) {
    // The second-word flag is raised whenever flags2 holds something, for example after old lights
    // were converted on a car that had no second word. The local copy then steers the optional
    // values below.
    uint32_t flags = car.flags | (car.flags2 ? CarFlagSecondWord : 0);
    WriteInt(s, int32_t(flags));
    if (flags & CarFlagSecondWord) WriteInt(s, int32_t(car.flags2));
    WriteInt(s, car.classId);
    WriteInt(s, car.gearboxType);
    const uint8_t drive[4] = {car.driveByte, 0, 0, 0};
    WriteBytes(s, drive, 4);
    WriteInt(s, 0);
    WriteEngine(const_cast<EngineModel&>(car.engine), s, 1);
    WriteInt(s, int32_t(car.setups.size()));
    for (const NamedCarSetup& named : car.setups) WriteNamedSetup(named, s);
    WriteInt(s, int32_t(car.colours.size()));
    for (const ColourConfig& c : car.colours) WriteColourConfig(c, s);
    WriteInt(s, 0);
    WriteInt(s, int32_t(car.variants.size()));
    for (const CarBodyVariant& v : car.variants) {
        WriteFixedString(s, v.name, sizeof v.name);
        WriteInt(s, int32_t(v.partMask));
    }
    WriteVec3(s, car.enginePos);
    WriteVec3(s, car.driverSeat);
    if (flags & CarFlagRearSeats) WriteVec3(s, car.rearSeat);
    WriteVec3(s, car.tankPos);
    WriteVec3(s, car.extraMassPos);
    WriteFloat(s, car.extraMass);
    WriteVec3(s, car.sparePos);
    WriteFloat(s, car.spareValue);
    for (float v : car.steerValues) WriteFloat(s, v);
    if (flags & CarFlagFrontAxleValue) WriteFloat(s, car.frontAxleValue);
    if (flags & CarFlagTankCapacity) WriteFloat(s, car.tankCapacity);
    for (float v : car.shiftTimes) WriteFloat(s, v);
    WriteInt(s, car.tractionControl);
    if (car.tractionControl) {
        WriteInt(s, 0);
        WriteInt(s, 0);
    }
    const uint8_t dash[4] = {car.dashKind, car.dashLength, car.dashExtra[0], car.dashExtra[1]};
    WriteBytes(s, dash, 4);
    WriteBytes(s, car.dash, std::min<size_t>(car.dashLength, CarDashSize));
    WriteInt(s, 0);
    WriteInt(s, 0);
    WriteFixedString(s, car.carCode, 4);
    WriteBytes(s, car.pitAdjust, 8);
    WriteInt(s, car.forwardGears);
    WriteFloat(s, car.gearValue);
    WriteFixedString(s, car.animationSet, 8);
    for (const CarLight& light : car.lights) WriteBytes(s, light.rgba, 4);
    WriteFixedString(s, car.modelCode, 4);
    WriteInt(s, int32_t(car.points.size()));
    for (const CarPoint& p : car.points) {
        WriteInt(s, p.position.x);
        WriteInt(s, p.position.y);
        WriteInt(s, p.position.z);
        WriteFloat(s, p.value);
        WriteShort(s, p.marks);
        WriteByte(s, p.type);
        WriteByte(s, p.extra);
    }
    WriteInt(s, int32_t(car.rods.size()));
    for (const CarRod& r : car.rods) {
        WriteShort(s, r.first);
        WriteShort(s, r.second);
        WriteFloat(s, r.flags & 2 ? r.secondValue : r.massPerMetre);
        WriteInt(s, r.flags);
    }
    WriteInt(s, int32_t(car.wheels.size()));
    for (const CarWheelSetup& w : car.wheels) WriteVec3(s, w.definition);
    for (const CarAxle& a : car.axles) WriteWheelGraphicsDef(a.graphics, s);
    WriteBytes(s, car.wheelModel, 4);
    WriteObject3D(&car.wheelObject, s, false);
    WriteCarPartList(car.parts, s);
    for (const AeroPoint& p : car.aero) {
        WriteFloat(s, p.liftFactor);
        WriteFloat(s, p.dragFactor);
        WriteFloat(s, p.baseDrag);
    }
}

bool SaveCarDefinition(const Car& car, const char* path) {
    std::vector<uint8_t> out;
    TaggedStream s;
    // The stream is built in memory in out and goes to the path only once it is complete; out has
    // to outlive the stream that writes into it.
    CreateTaggedMemory(s, out, CarDefinitionMagic, CarDefinitionVersion);
    WriteCarDefinition(car, s);
    return SaveTaggedMemory(s, path);
}

Car* CreateCarFromFile(const char* carCode, const CarReadOptions& options) {
    // The code goes into the path as it stands, so it must be three characters without separators,
    // dots or colons. A code of abc gives data\veh\abc.veh.
    if (!carCode || std::strlen(carCode) != 3 || std::strpbrk(carCode, "/\\.:")) return nullptr;
    char path[64];
    snprintf(path, sizeof path, "data\\veh\\%s.veh", carCode);
    TaggedStream s;
    int version = 0;
    OpenTaggedFile(s, nullptr, path, CarDefinitionMagic, version, CarDefinitionVersion, false,
                   CarFileLimit);
    if (!s.HasFile()) return nullptr;
    Car* car = ConstructCar();
    TrackWorld* world = CurrentWorld;
    // No world is current while the car is read, so PlaceCarOnTrack at the end of the body works
    // without one. The old world is put back before the result is tested, so a refused car does
    // not leave it empty.
    CurrentWorld = nullptr;
    int ok = ReadCarDefinition(*car, s, version, options);
    CurrentWorld = world;
    CloseTagged(s);
    if (!ok) {
        DestroyCar(car);
        return nullptr;
    }
    return car;
}
