/*
 * Checks that 3D objects survive the trip through writer and reader, that damaged input is
 * refused, and that the edits in memory (mirroring, clock faces, radial copies) give the expected
 * numbers. Small builders make one valid wedge and a nested sample from it; a test changes a few
 * fields, saves, loads and compares whole objects. The expected indices and file sizes follow from
 * the order and counts in the builders, so a change there moves them. The message hook, the
 * trigonometry tables and the replication state are shared, so the tests that use them set them up
 * themselves.
 */
#include "render/model/object3d.h"

#include "core/base/fixed_math.h"
#include "core/base/tagged_stream.h"
#include "core/base/ui_hooks.h"
#include "platform/files.h"
#include "support/temp_dir.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// Clears the field before copying at most N - 1 characters, so the last byte stays zero and
// nothing of a longer old name is left behind. The copy brings no terminator; the cleared bytes
// supply it.
template <size_t N> void Name(char (&field)[N], const char* text) {
    memset(field, 0, N);
    memcpy(field, text, strnlen(text, N - 1));
}

Object3DTexture Texture(const char* name, uint8_t flags = 0) {
    Object3DTexture t;
    t.flags[0] = flags;
    Name(t.name, name);
    return t;
}

// The fixed orientation, repeats and offset are not zero, so a field lost between writer and
// reader shows up when whole objects are compared. texture is an index into the object's textures
// and has to be below their count for the file to load.
Object3DMaterial MaterialOf(const char* name, uint8_t texture, uint8_t flags = 1) {
    Object3DMaterial m;
    Name(m.name, name);
    m.texture = texture;
    m.flags = flags;
    m.orientation = 3;
    m.uRepeat = m.vRepeat = 64;
    m.vOffset = 7;
    return m;
}

// front and mirrored are indices into the object's materials. The u range from -1 to 3 is not
// symmetric about zero, so turning it round is visible: the start becomes -3.
Object3DMapping MappingOf(const char* name, uint8_t projection, int front, int mirrored) {
    Object3DMapping m;
    Name(m.name, name);
    m.projection = projection;
    m.rotation = 20;
    m.uStart = -65536;
    m.uEnd = 3 * 65536;
    m.vStart = -2 * 65536;
    m.vEnd = 65536;
    m.frontMaterial = front;
    m.mirroredMaterial = mirrored;
    return m;
}

Object3DPart PartOf(const char* name, uint16_t mapping) {
    Object3DPart p;
    Name(p.name, name);
    p.red = 200;
    p.green = 10;
    p.blue = 30;
    p.mapping = mapping;
    return p;
}

// A wedge of mirrored points with every kind of record, as the reader leaves
// it: textures and materials in order, renames considered.
Object3D Wedge(const char* name) {
    Object3D o;
    InitObject3D(&o);
    Name(o.name, name);
    // A loaded object has this bit set even if the file lacked it, so an object meant to equal its
    // read-back copy must carry it from the start. It also keeps the reader from renaming parts by
    // car code.
    o.flags |= ObjectRenamesDone;
    o.levelCount = 2;
    o.farDistance[0] = 40 << 16;
    o.farDistance[1] = 300 << 16;
    o.smoothingGroupCount = 2;
    o.pitch = 100;
    o.roll = -200;
    o.heading = 300;
    o.offset = {65536, -32768, 7};
    // Coordinates are 16.16 fixed point, 65536 being one unit. The first and last point have x = 0
    // and are flagged as lying on the mirror plane; the two between them are flagged as having a
    // mirrored twin.
    const int32_t xyz[][3] = {{0, 0, 0}, {65536, 0, 0}, {65536, 2 * 65536, 0}, {0, 65536, 32768}};
    for (const auto& c : xyz) {
        Object3DPoint p;
        p.flags = c[0] ? PointHasMirror : PointOnMirrorPlane;
        p.x = c[0];
        p.y = c[1];
        p.z = c[2];
        o.points.push_back(p);
    }
    Object3DTriangle a{TriangleMirrored, 0, 0, 0, 0, 0, {0, 1, 2}};
    // The last corner is point 3 with the mirror bit on top of the index, so the bit has to come
    // off before the index is compared with the point count.
    Object3DTriangle b{0, 3, 1, 2, 1, 1, {0, 2, uint16_t(3 | CornerMirrored)}};
    Object3DTriangle c{TriangleSwapsSide, 31, 1, 0, NoLevel, 0, {1, 2, 3}};
    o.triangles = {a, b, c};
    o.partTable.setCount = 2;
    o.partTable.partsPerSet = 2;
    // The sets lie one after the other: entries 0 and 1 are set 0, entries 2 and 3 are set 1. A
    // triangle names its part within a set, so part numbers end at 1 although the table has four
    // entries.
    o.partTable.parts = {PartOf("l_head", 0), PartOf("body", 1), PartOf("l_head", 1),
                         PartOf("body", 2)};
    o.textures = {Texture("DEFAULT", TextureIsCarTexture), Texture("glass"), Texture("s_mirr")};
    // Car textures take the prefix: give the first its read-back name.
    Name(o.textures[0].name, "_DEFAULT");
    o.materials = {MaterialOf("M1body", 0), MaterialOf("l_head", 0, 0), MaterialOf("glass", 1),
                   MaterialOf("mirror", 2)};
    o.mappings = {MappingOf("front", 3, 1, 0), MappingOf("side", 1, 2, 2),
                  MappingOf("U_logo", 5, 3, 0)};
    Name(o.layerNames[0], "main");
    Name(o.layerNames[31], "eightchr");
    return o;
}

// Nested two deep: the wedge holds mirror and mirror holds inner. An object is copied into its
// parent's list, so it has to be complete before it is pushed.
Object3D Sample() {
    Object3D o = Wedge("KP");
    Object3D mirror = Wedge("mirror");
    mirror.objectClass = ClassOtherSide;
    mirror.flags |= ObjectAlsoMirrored;
    // With empty layer names in the sub-objects, only the outer object's names can differ between
    // file versions in a comparison.
    memset(mirror.layerNames, 0, sizeof mirror.layerNames);
    // Copied while mirror has no sub-objects yet, so the nesting ends with inner.
    Object3D inner = mirror;
    Name(inner.name, "glass");
    inner.kind = 7;
    mirror.subObjects.push_back(inner);
    o.subObjects.push_back(mirror);
    return o;
}

class Object3DTest : public ::testing::Test {
protected:
    TempDir dir;

    void SetUp() override { platform::MakeDirectory("data"); }

    // Returns an object whether or not the load worked, so a caller that cares has to pass result.
    // After a refused load it is the freshly initialised one, because LoadObjectFile leaves its
    // target alone when it fails.
    Object3D Load(const char* path, int ignoreRotation = 0, const char* code = nullptr,
                  int* result = nullptr) {
        Object3D o;
        InitObject3D(&o);
        int ok = LoadObjectFile(&o, nullptr, path, ignoreRotation, code);
        if (result) *result = ok;
        return o;
    }
};

TEST_F(Object3DTest, WrittenFilesReadBackEqualInEveryVersion) {
    const Object3D sample = Sample();
    for (int version : {0, 246, 248, 249, 250, 251}) {
        SCOPED_TRACE(version);
        ASSERT_TRUE(SaveObjectFile(&sample, nullptr, "data\\x.vob", version));
        int ok = 0;
        Object3D back = Load("data\\x.vob", 0, "KP", &ok);
        ASSERT_EQ(ok, 1);
        Object3D want = sample;
        // Below version 249 the layer names are expected to be lost: "eightchr" on layer 31 is
        // gone and layer 0 is called "main". Versions 249 to 251 bring both names back. The 0 in
        // the list takes this branch too.
        if (version < 249) {
            memset(want.layerNames, 0, sizeof want.layerNames);
            Name(want.layerNames[0], "main");
        }
        EXPECT_EQ(back, want);
    }
}

TEST_F(Object3DTest, ARecordInANewerStreamReadsBackEqualAndLeavesTheStreamAfterIt) {
    const Object3D sample = Sample();
    TaggedStream out;
    CreateTaggedFile(out, nullptr, "data\\car.bin", "TSTCAR", 260);
    WriteObject3D(&sample, out, true);
    // A marker behind the record. If the reader took too many or too few bytes, the ReadInt after
    // it would start at the wrong place and not give 12345.
    WriteInt(out, 12345);
    ASSERT_TRUE(CloseTagged(out));

    TaggedStream in;
    int version = 0;
    OpenTaggedFile(in, nullptr, "data\\car.bin", "TSTCAR", version, 260, false);
    ASSERT_TRUE(in.HasFile());
    Object3D back;
    InitObject3D(&back);
    EXPECT_EQ(ReadObject3D(&back, in, version, 0, 2, 1, "PQ"), 1);
    EXPECT_EQ(ReadInt(in), 12345);
    CloseTagged(in);
    EXPECT_EQ(back, sample);
}

TEST_F(Object3DTest, TheSmoothingBlockIsStoredOnlyWithoutFlagBit6) {
    Object3D sample = Sample();
    ASSERT_TRUE(SaveObjectFile(&sample, nullptr, "data\\with.vob"));
    sample.flags |= ObjectNoSmoothingBlock;
    ASSERT_TRUE(SaveObjectFile(&sample, nullptr, "data\\without.vob"));
    std::vector<uint8_t> with, without;
    ASSERT_TRUE(platform::ReadWholeFile("data\\with.vob", with));
    ASSERT_TRUE(platform::ReadWholeFile("data\\without.vob", without));
    // The block takes four bytes for each smoothing group, so the two groups of the outer object
    // make 8. The flag was set on the outer object alone; the sub-objects keep their blocks in
    // both files and cancel out.
    EXPECT_EQ(with.size(), without.size() + sample.smoothingGroupCount * 4);
    EXPECT_EQ(Load("data\\without.vob"), sample);
}

TEST_F(Object3DTest, IgnoringRotationClearsTheOuterAnglesAndMirrorFlagOnly) {
    Object3D sample = Sample();
    // The outer wedge is built without this flag. Unless it is set here, the check that loading
    // clears it would pass without proving anything.
    sample.flags |= ObjectAlsoMirrored;
    ASSERT_TRUE(SaveObjectFile(&sample, nullptr, "data\\x.vob"));
    Object3D back = Load("data\\x.vob", 1);
    EXPECT_EQ(back.pitch, 0);
    EXPECT_EQ(back.roll, 0);
    EXPECT_EQ(back.heading, 0);
    EXPECT_FALSE(back.flags & ObjectAlsoMirrored);
    EXPECT_EQ(back.subObjects[0].heading, 300);
    EXPECT_TRUE(back.subObjects[0].flags & ObjectAlsoMirrored);
}

std::string shownText;
// The hook is a plain function and has nowhere to keep state, so the message goes into shownText.
// The space between text and detail is added here and is part of the string the test expects.
void CaptureMessage(Screen*, const char* text, const char* detail) {
    shownText = std::string(text) + " " + detail;
}

// Damage to a valid object, as the writer would store it.
struct Damage {
    const char* what;
    // A plain function pointer, so the lambdas in the table cannot capture anything; what they
    // need comes in through the object.
    void (*apply)(Object3D&);
};

// The limits are those of Wedge: 4 points, 2 parts in a set, 3 mappings, 3 textures and 4
// materials, so an index equal to the count is the first bad one. If a builder gains an entry, the
// matching row stops being damage. The last row sits two levels down, which shows that sub-objects
// are checked as well.
const Damage damages[] = {
    {"corner past the points", [](Object3D& o) { o.triangles[1].corner[2] = 4 | CornerMirrored; }},
    {"part past the set", [](Object3D& o) { o.triangles[0].part = 2; }},
    {"layer above 31", [](Object3D& o) { o.triangles[0].layer = 32; }},
    {"part mapping past the mappings", [](Object3D& o) { o.partTable.parts[3].mapping = 3; }},
    {"material texture past the textures", [](Object3D& o) { o.materials[2].texture = 3; }},
    {"orientation above 7", [](Object3D& o) { o.materials[0].orientation = 8; }},
    {"mapping material past the materials", [](Object3D& o) { o.mappings[1].frontMaterial = 4; }},
    {"negative mapping material", [](Object3D& o) { o.mappings[0].mirroredMaterial = -1; }},
    {"projection above 6", [](Object3D& o) { o.mappings[2].projection = 7; }},
    {"five levels of detail", [](Object3D& o) { o.levelCount = 5; }},
    {"triangles without parts", [](Object3D& o) { o.partTable = {}; }},
    {"bad sub-object",
     [](Object3D& o) { o.subObjects[0].subObjects[0].triangles[0].corner[0] = 9; }},
};

TEST_F(Object3DTest, AnIndexOrCountOutOfRangeRefusesTheFileWithItsMessage) {
    // The hook is global and outlives this test, hence the reset at the end; later loads that fail
    // would otherwise still write to shownText.
    Ui.showMessage2 = CaptureMessage;
    // The reader only hands the screen on to the message seam.
    alignas(8) char standIn[8] = {};
    Screen* screen = reinterpret_cast<Screen*>(standIn);
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        Object3D bad = Sample();
        d.apply(bad);
        ASSERT_TRUE(SaveObjectFile(&bad, nullptr, "data\\bad.vob"));
        // The target starts filled, so a reader that copied some fields before finding the damage
        // would be caught by the comparison below.
        Object3D kept = Wedge("kept");
        // Without clearing, the message of the previous row would satisfy the check even if this
        // load showed none.
        shownText.clear();
        EXPECT_EQ(LoadObjectFile(&kept, screen, "data\\bad.vob", 0, nullptr), 0);
        EXPECT_EQ(kept, Wedge("kept"));
        EXPECT_EQ(shownText, "File is corrupted : data/bad.vob"); // shown with /
    }
    Ui.showMessage2 = nullptr;
}

TEST_F(Object3DTest, CountsBeyondTheDataAreRefused) {
    // An object with empty lists gives a file whose fields sit at fixed offsets, which the patches
    // below rely on.
    Object3D empty;
    InitObject3D(&empty);
    ASSERT_TRUE(SaveObjectFile(&empty, nullptr, "data\\e.vob"));
    std::vector<uint8_t> file;
    ASSERT_TRUE(platform::ReadWholeFile("data\\e.vob", file));
    // Head 8, name 16, flags 2, kind and class 2, L and G 4, one far distance
    // 4, P T S and reserved 8, angles 8, offset 12: the part table is at 64,
    // the texture count at 68.
    struct Patch {
        size_t at;
        // Numbers are stored low byte first: FF FF FF 7F is 2147483647, the largest signed 32-bit
        // value. The part table's two 16-bit counts multiply to 4294836225, which no longer fits a
        // signed 32-bit integer.
        std::vector<uint8_t> bytes;
    } patches[] = {
        {64, {0xFF, 0xFF, 0xFF, 0xFF}}, // 65535 x 65535 parts
        {68, {0xFF, 0xFF, 0xFF, 0x7F}}, // texture count
        {68, {0xFF, 0xFF, 0xFF, 0xFF}}, // negative texture count
        {40, {0xFF, 0xFF}},             // sub-object count
        {36, {0xFF, 0xFF}},             // point count
        {76, {0x01, 0, 0, 0}},          // a mapping made of the layer names
    };
    for (const Patch& p : patches) {
        SCOPED_TRACE(p.at);
        std::vector<uint8_t> bad = file;
        std::copy(p.bytes.begin(), p.bytes.end(), bad.begin() + p.at);
        ASSERT_TRUE(platform::WriteWholeFile("data\\bad.vob", bad.data(), bad.size()));
        // Starts as success, so the check proves that the load reported the failure itself.
        int ok = 1;
        Load("data\\bad.vob", 0, nullptr, &ok);
        EXPECT_EQ(ok, 0);
    }
    // The unpatched file must load; otherwise the refusals above could come from something other
    // than the patches.
    int ok = 0;
    Load("data\\e.vob", 0, nullptr, &ok);
    EXPECT_EQ(ok, 1);
    // One byte short, so the counts are right but the last field cannot be read whole.
    ASSERT_TRUE(platform::WriteWholeFile("data\\cut.vob", file.data(), file.size() - 1));
    Load("data\\cut.vob", 0, nullptr, &ok);
    EXPECT_EQ(ok, 0);
}

TEST_F(Object3DTest, AMissingOrLaterFileLeavesTheObjectAlone) {
    Object3D kept = Wedge("kept");
    EXPECT_EQ(LoadObjectFile(&kept, nullptr, "data\\none.vob", 0, nullptr), 0);
    // 252 is one above the newest version loaded in these tests, so the file is complete and still
    // refused.
    ASSERT_TRUE(SaveObjectFile(&kept, nullptr, "data\\later.vob", 252));
    EXPECT_EQ(LoadObjectFile(&kept, nullptr, "data\\later.vob", 0, nullptr), 0);
    EXPECT_EQ(kept, Wedge("kept"));
}

TEST_F(Object3DTest, MirroringTwiceIsTheIdentity) {
    Object3D o = Sample();
    // Every re-projection case: readable by car texture or special texture or
    // by name, by the mirrored material only, and not readable.
    o.mappings.push_back(MappingOf("plain", 1, 2, 2));
    // Front material 2 uses the glass texture, mirrored material 0 the car texture. One readable
    // side is enough for the two to trade places, so the front becomes 0.
    o.mappings.push_back(MappingOf("half", 4, 2, 0));
    // The one value whose negation does not fit. It has to wrap back to itself: clamped to
    // 2147483647, it would return from the second mirroring as -2147483647 and break the
    // comparison.
    o.offset.x = INT32_MIN;
    o.points[0].x = INT32_MIN;
    const Object3D before = o;
    MirrorObject(&o);
    // Without this, a MirrorObject that did nothing would pass as its own inverse.
    EXPECT_NE(o, before);
    EXPECT_EQ(o.points[1].x, -65536);
    EXPECT_EQ(o.mappings[3].rotation, 256 - 20); // not readable, projects x
    EXPECT_EQ(o.mappings[2].uStart, -3 * 65536); // readable by its name: range turned round
    EXPECT_EQ(o.mappings[4].frontMaterial, 0);   // readable by its mirrored material
    MirrorObject(&o);
    EXPECT_EQ(o, before);
    // Points given their own mirror positions (a dented car) trade places with them.
    o.mirrorPoints.assign(o.points.size(), {-5, 6, 7});
    const Object3D dented = o;
    MirrorObject(&o);
    EXPECT_EQ(o.points[1].x, -5);
    EXPECT_EQ(o.points[1].z, 7);
    EXPECT_EQ(o.mirrorPoints[1].x, dented.points[1].x);
    MirrorObject(&o);
    EXPECT_EQ(o, dented);
    // So does an offset given its own mirrored place (a dented car's wing mirror).
    o.ownMirrorOffset = true;
    // The mirrored place is unrelated to the offset, so a plain negation of x would give neither
    // of the values checked below.
    o.mirrorOffset = {-9, 10, 11};
    const Object3D moved = o;
    MirrorObject(&o);
    EXPECT_EQ(o.offset, (FixedVector{-9, 10, 11}));
    EXPECT_EQ(o.mirrorOffset, moved.offset);
    MirrorObject(&o);
    EXPECT_EQ(o, moved);
}

TEST_F(Object3DTest, MirroringPartsMovesFlaggedTrianglesAndSubObjectsByClass) {
    Object3D o = Sample();
    o.subObjects.push_back(o.subObjects[0]);
    o.subObjects[1].objectClass = ClassMirrored;
    MirrorObjectParts(&o);
    // Triangle 2 has corners 1, 2, 3 and the swap flag. It moves to the other side by taking the
    // mirror bit on its corners, and the last two trade places to keep the winding: 1, 3, 2.
    EXPECT_EQ(o.triangles[2].corner[0], 1 | CornerMirrored);
    EXPECT_EQ(o.triangles[2].corner[1], 3 | CornerMirrored);
    EXPECT_EQ(o.triangles[0].corner[1], 1); // not flagged
    // ClassOtherSide moves the sub-object across by its offset and keeps its shape, while
    // ClassMirrored turns the points themselves over.
    EXPECT_EQ(o.subObjects[0].offset.x, -65536);
    EXPECT_EQ(o.subObjects[0].points[1].x, 65536);
    EXPECT_EQ(o.subObjects[1].points[1].x, -65536);
}

TEST_F(Object3DTest, TexturesLoseDuplicatesAndSortByAlphaKindWithMaterialsFollowing) {
    Object3D o = Wedge("sort");
    // Names match without regard to case, so entries 1 and 2 are one texture. The last "tree"
    // stays apart because its flags differ.
    o.textures = {Texture("tree_ATEST"),    Texture("tree"),       Texture("TREE"),
                  Texture("s_glass_ALPHA"), Texture("glassALPHA"), Texture("tree", 2)};
    o.materials = {MaterialOf("a", 0), MaterialOf("b", 2, 0), MaterialOf("c", 2),
                   MaterialOf("d", 3), MaterialOf("e", 4)};
    // Mapping m points at b and c, mapping n at d and e. Sorting gives c, b, a, e, d, so m must
    // come back as 1 and 0 and n as 4 and 3 to reach the same materials.
    o.mappings = {MappingOf("m", 0, 1, 2), MappingOf("n", 0, 3, 4), MappingOf("o", 0, 0, 0)};
    ASSERT_TRUE(SaveObjectFile(&o, nullptr, "data\\s.vob"));
    Object3D back = Load("data\\s.vob");
    const char* names[] = {"tree", "tree", "tree_ATEST", "glassALPHA", "s_glass_ALPHA"};
    ASSERT_EQ(back.textures.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_STREQ(back.textures[i].name, names[i]);
    EXPECT_EQ(back.textures[1].flags[0], 2);
    // "TREE" went into "tree"; flag bit 0 sorts first within a texture.
    const char* order[] = {"c", "b", "a", "e", "d"};
    for (int i = 0; i < 5; ++i) EXPECT_STREQ(back.materials[i].name, order[i]);
    EXPECT_EQ(back.materials[0].texture, 0);
    EXPECT_STREQ(back.materials[back.mappings[0].frontMaterial].name, "b");
    EXPECT_STREQ(back.materials[back.mappings[0].mirroredMaterial].name, "c");
    EXPECT_STREQ(back.materials[back.mappings[1].mirroredMaterial].name, "e");
}

TEST_F(Object3DTest, OldCarFilesTakeThePresentPartNames) {
    // The outcome depends on the car code as well as the old name: l_rtail turns into l_tail for
    // DI, into l_rfog for YK and stays for KP.
    struct Case {
        const char* code;
        int version;
        bool renamesDone;
        const char* from;
        const char* want;
    } cases[] = {
        {"DI", 251, false, "L_RTAIL", "l_tail"},  {"DI", 251, false, "light", "l_rfog"},
        {"YK", 251, false, "l_rtail", "l_rfog"},  {"PQ", 250, false, "r_rtail", "l_tail"},
        {"GZ", 251, false, "l_tail", "l_rfog"},   {"DI", 251, true, "light", "light"},
        {"KP", 251, false, "l_rtail", "l_rtail"}, {nullptr, 251, false, "light", "light"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        Object3D o = Wedge("old");
        if (!c.renamesDone) o.flags &= ~ObjectRenamesDone;
        Name(o.partTable.parts[0].name, c.from);
        Name(o.partTable.parts[2].name, c.from); // set 1: never renamed
        ASSERT_TRUE(SaveObjectFile(&o, nullptr, "data\\old.vob", c.version));
        Object3D back = Load("data\\old.vob", 0, c.code);
        EXPECT_STREQ(back.partTable.parts[0].name, c.want);
        EXPECT_STREQ(back.partTable.parts[2].name, c.from);
        // Set even where nothing was renamed, so a file saved from this object is not renamed on
        // its next load.
        EXPECT_TRUE(back.flags & ObjectRenamesDone);
    }
}

TEST_F(Object3DTest, AnOldWheelWithoutTextureGetsTheStandardRimAndDiscsLoseTheirTriangles) {
    Object3D o = Wedge("wheel");
    Name(o.textures[0].name, "");
    o.textures[0].flags[0] = 0;
    o.kind = 1;
    Name(o.materials[3].name, "Disc");
    o.mappings[0].frontMaterial = 3; // part 0 of set 0 uses mapping 0
    // Mapping 2 also had material 3 in front. Moving it away leaves mapping 0 as the only way to
    // the material now called "Disc".
    o.mappings[2].frontMaterial = 2;
    TaggedStream out;
    CreateTaggedFile(out, nullptr, "data\\w.bin", "TSTCAR", 251);
    WriteObject3D(&o, out, false);
    ASSERT_TRUE(CloseTagged(out));
    TaggedStream in;
    int version = 0;
    OpenTaggedFile(in, nullptr, "data\\w.bin", "TSTCAR", version, 251, false);
    Object3D back;
    InitObject3D(&back);
    ASSERT_EQ(ReadObject3D(&back, in, version, 1, 2, 0, nullptr), 1);
    CloseTagged(in);
    EXPECT_STREQ(back.partTable.parts[0].name, "M2spoke");
    EXPECT_STREQ(back.mappings[0].name, "RIM");
    EXPECT_EQ(back.mappings[0].projection, 3);
    bool wheelTexture = false, plainShiny = false;
    // Looked up by name, since loading sorts textures and materials and their indices are not
    // fixed.
    for (const auto& t : back.textures) wheelTexture |= strcmp(t.name, "WHEEL") == 0;
    for (const auto& m : back.materials) plainShiny |= strcmp(m.name, "PLAIN SHINY") == 0;
    EXPECT_TRUE(wheelTexture && plainShiny);
    // The disc's part (part 0, through mapping 0) loses its triangles.
    ASSERT_EQ(back.triangles.size(), 2u);
    for (const auto& t : back.triangles) EXPECT_EQ(t.part, 1);
}

TEST_F(Object3DTest, ClockFacesChangeOnlyClockTextures) {
    Object3D o = Sample();
    Name(o.textures[1].name, "S_CLOCK");
    Name(o.subObjects[0].textures[1].name, "s_clock_f3");
    // The upper-case name shows that these types leave the texture untouched and do not merely
    // write the same name again.
    for (int type : {0, 7}) {
        SetClockFace(&o, type);
        EXPECT_STREQ(o.textures[1].name, "S_CLOCK");
    }
    SetClockFace(&o, 6);
    // The whole name is replaced, whatever its case and whichever face it named before: S_CLOCK
    // and the sub-object's s_clock_f3 end up alike.
    EXPECT_STREQ(o.textures[1].name, "s_clock_phs");
    EXPECT_STREQ(o.subObjects[0].textures[1].name, "s_clock_phs");
    EXPECT_STREQ(o.textures[2].name, "s_mirr");
}

TEST_F(Object3DTest, RadialReplicationSharesAxisPointsAndLinksSectors) {
    InitTrigTables();
    Object3D o = Wedge("sector");
    // Point 0 lies on the x axis, the axis of the turn, point 3 does not, and the mirror bit on
    // point 2 stands for point 2 of the next sector. With 4 points to a sector, corner 3 becomes 7
    // in sector 1, and corner 2 of sector 0 becomes 4 + 2 = 6.
    o.triangles = {{0, 0, 0, 0, 0, 0, {0, 3, uint16_t(2 | CornerMirrored)}}};
    const Object3D before = o;
    ReplicateRadially(&o, 3);
    ASSERT_EQ(o.points.size(), 12u);
    ASSERT_EQ(o.triangles.size(), 3u);
    for (const auto& t : o.triangles) EXPECT_EQ(t.corner[0], 0 | CornerOnAxis);
    EXPECT_EQ(o.triangles[0].corner[1], 3);
    EXPECT_EQ(o.triangles[1].corner[1], 7);
    EXPECT_EQ(o.triangles[0].corner[2], 6);
    EXPECT_EQ(o.triangles[2].corner[2], 2); // the last sector links to the first
    // A third of a turn about x.
    EXPECT_NEAR(o.points[6].y, -65536, 64);
    // Point 6 is point 2, at y = 2 and z = 0, turned by 120 degrees: y = 2 * cos = -1 and z = 2 *
    // sin = 1.732, which is 113512 in fixed point.
    EXPECT_NEAR(o.points[6].z, 113512, 64);
    EXPECT_EQ(o.points[6].x, 65536);
    UndoRadialReplication(&o, 3);
    EXPECT_EQ(o, before);
    // One sector is the object itself, so nothing is added or linked.
    ReplicateRadially(&o, 1);
    EXPECT_EQ(o, before);
}

// Only one object is replicated at a time; freeing it ends its replication,
// so the next object can be replicated and the freed one is never restored.
TEST_F(Object3DTest, FreeingAReplicatedObjectLetsTheNextOneReplicate) {
    InitTrigTables();
    Object3D first = Wedge("first");
    first.triangles = {{0, 0, 0, 0, 0, 0, {0, 1, 2}}};
    ReplicateRadially(&first, 3);
    ASSERT_EQ(first.points.size(), 12u);
    FreeObject3D(&first);
    // Must find nothing to restore, because freeing the object has already ended its replication.
    UndoRadialReplication(&first, 3);
    EXPECT_TRUE(first.points.empty()) << "nothing restored into a freed object";

    Object3D second = Wedge("second");
    second.triangles = {{0, 0, 0, 0, 0, 0, {0, 1, 2}}};
    ReplicateRadially(&second, 2);
    // Two sectors of 4 points. Had the first object's replication still counted as running, this
    // one would have stayed at 4.
    EXPECT_EQ(second.points.size(), 8u);
    UndoRadialReplication(&second, 2);
    EXPECT_EQ(second.points.size(), 4u);
}

} // namespace
