/*
 * Checks four small files under data/misc: keyboard settings, the user name cache, computer driver
 * names and function key messages. The tests follow one pattern: write a file, with the code under
 * test or byte by byte with a chosen version and length, load it into the global tables and
 * compare them. What a refused file leaves behind differs, as keyboard settings stay untouched,
 * the user name table is emptied and the driver names go back to defaults. The fixture resets only
 * the configuration and the user names, so the other two tables must be set up by their own tests.
 */
#include "core/base/config.h"
#include "core/base/small_files.h"
#include "core/base/tagged_stream.h"
#include "platform/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

class SmallFilesTest : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override {
        Config = ConfigSettings{};
        UserNames = UserNameCache{};
        platform::MakeDirectory("data");
        platform::MakeDirectory("data/misc");
    }
    // A failed ASSERT only returns from this helper, which is why it returns void; the calling
    // test goes on.
    static void Write(const char* path, const std::vector<uint8_t>& data) {
        ASSERT_TRUE(platform::WriteWholeFile(path, data.data(), data.size()));
    }
};

// Takes any number of values, so that a file can be made too short on purpose.
std::vector<uint8_t> KbsFile(int version, const std::vector<float>& values) {
    std::vector<uint8_t> out;
    TaggedStream s;
    CreateTaggedMemory(s, out, "TVNKBS", version);
    for (float v : values) WriteFloat(s, v);
    CloseTagged(s);
    return out;
}

TEST_F(SmallFilesTest, KeyboardSettingsRoundTripAndClampWhenRead) {
    Config.kbFastMul = 2.5f;
    Config.halfReduceSpeedKb = 120;
    ASSERT_EQ(SaveKbsFile("mine"), 1);
    EXPECT_EQ(platform::ListFiles("data/misc/*"), std::vector<std::string>{"mine.kbs"});
    Config = ConfigSettings{};
    ASSERT_EQ(LoadKbsFile("mine"), 1);
    EXPECT_EQ(Config.kbFastMul, 2.5f);
    EXPECT_EQ(Config.halfReduceSpeedKb, 120.0f);

    // Six of the eight values lie out of range: 50 becomes 10, -1 becomes 0, 2 becomes 1, 5
    // becomes 3, 0.1 becomes 0.4 and 1000 becomes 200. The two 0.5 values are within range and
    // stay.
    Write("data/misc/wild.kbs", KbsFile(0, {50, -1, 2, 5, 0.5f, 0.1f, 0.5f, 1000}));
    ASSERT_EQ(LoadKbsFile("wild"), 1);
    const float want[KbsValueCount] = {10, 0, 1, 3, 0.5f, 0.4f, 0.5f, 200};
    const float got[KbsValueCount] = {Config.thrBrkRate,
                                      Config.kbSteerRate,
                                      Config.kbReturnRate,
                                      Config.kbFastMul,
                                      Config.kbSlowMul,
                                      Config.kbLimitMul,
                                      Config.speedSteerReductionKb,
                                      Config.halfReduceSpeedKb};
    for (int i = 0; i < KbsValueCount; ++i) EXPECT_EQ(got[i], want[i]) << i;

    // One file has all eight values but a later version, the other the right version but seven
    // values. Their 3.0 would show in the settings if any value were stored before the check.
    Write("data/misc/v1.kbs", KbsFile(1, std::vector<float>(8, 3.0f)));
    Write("data/misc/short.kbs", KbsFile(0, std::vector<float>(7, 3.0f)));
    ConfigSettings before = Config;
    // "../misc/mine" leads to the file saved above, so it is refused for its name and not because
    // nothing is there.
    for (const char* name : {"v1", "short", "missing", "../misc/mine"}) {
        EXPECT_EQ(LoadKbsFile(name), 0) << name;
        EXPECT_EQ(std::memcmp(&before, &Config, sizeof before), 0) << name;
    }
    EXPECT_EQ(SaveKbsFile("a/b"), 0);
}

TEST_F(SmallFilesTest, UserNamesStaySortedAndGrowPastTheirCapacity) {
    for (int id : {30, 10, 20}) AddUserName(id, ("user" + std::to_string(id)).c_str());
    ASSERT_EQ(UserNames.records.size(), 3u);
    EXPECT_EQ(UserNames.records[0].userId, 10);
    EXPECT_EQ(UserNames.records[2].userId, 30);
    EXPECT_EQ(FindUserName(25), nullptr);
    ASSERT_NE(FindUserName(20), nullptr);
    EXPECT_STREQ(FindUserName(20)->name, "user20");

    // Id 20 is already present, and the new record goes in after it. The name is cut to 23
    // characters, which leaves room for the ending zero in a 24-byte field.
    AddUserName(20, "a name much longer than the record holds");
    EXPECT_STREQ(UserNames.records[2].name, "a name much longer than");
    EXPECT_EQ(UserNames.records[1].userId, 20);
    EXPECT_STREQ(UserNames.records[1].name, "user20") << "equal ids keep their order";

    // At 64 records the table is saved and read again with room for 64 more.
    for (int id = 100; UserNames.records.size() < 63; ++id) AddUserName(id, "x");
    // The four records so far were filled up to 63, one short of the capacity of 64.
    EXPECT_FALSE(platform::FileExists("data/misc/usr.bin"));
    // The 64th record, and the lowest id, so it must also end up first after the table has been
    // saved and read again.
    AddUserName(5, "five");
    EXPECT_TRUE(platform::FileExists("data/misc/usr.bin"));
    EXPECT_EQ(UserNames.capacity, 128u);
    // The reload leaves no unsaved additions behind.
    EXPECT_FALSE(UserNames.added);
    for (int id = 1000; UserNames.records.size() < 200; ++id) AddUserName(id, "y");
    // Each reload gives the record count plus 64: 128 records lead to 192, and 192 lead to 256,
    // which still holds the 200.
    EXPECT_EQ(UserNames.capacity, 256u);
    SaveUserNames();

    UserNames = UserNameCache{};
    LoadUserNames();
    ASSERT_EQ(UserNames.records.size(), 200u);
    EXPECT_EQ(UserNames.records[0].userId, 5);
    for (size_t i = 1; i < UserNames.records.size(); ++i)
        EXPECT_LE(UserNames.records[i - 1].userId, UserNames.records[i].userId);
    EXPECT_STREQ(FindUserName(5)->name, "five");
}

TEST_F(SmallFilesTest, UserNameFilesAreCheckedAndSortedWhenRead) {
    // The records are set directly and out of order, since AddUserName would have sorted them and
    // hidden whether the reader does.
    UserNameCache cache;
    cache.records.resize(3);
    cache.records[0].userId = 9;
    cache.records[1].userId = 2;
    cache.records[2].userId = 5;
    std::vector<uint8_t> file;
    WriteUserNames(cache, file);
    ASSERT_EQ(file.size(), 16u + 3 * 32);
    UserNameCache read;
    ASSERT_TRUE(ReadUserNames(file.data(), file.size(), read));
    EXPECT_EQ(read.records[0].userId, 2);
    EXPECT_EQ(read.records[2].userId, 9);
    // Three records and room for 64 more.
    EXPECT_EQ(read.capacity, 67u);

    std::vector<uint8_t> cut(file.begin(), file.end() - 1);
    std::vector<uint8_t> negative = file;
    // Byte 11 is the high byte of the little-endian count at 8, so 0x80 turns the count 3 into a
    // negative number.
    negative[11] = 0x80;
    for (const auto* bad : {&cut, &negative})
        EXPECT_FALSE(ReadUserNames(bad->data(), bad->size(), read));

    SaveUserNames();
    EXPECT_FALSE(platform::FileExists("data/misc/usr.bin")) << "an empty table is not saved";
    Write("data/misc/usr.bin", cut);
    // This entry has to vanish: loading replaces the table even when the file is refused, and
    // leaves it empty with its first capacity of 64.
    AddUserName(1, "a");
    LoadUserNames();
    EXPECT_TRUE(UserNames.records.empty());
    EXPECT_EQ(UserNames.capacity, 64u);
}

// The count and the rows are given apart, so a file can promise more rows than it has. A row is 24
// + 8 + 1 + 3 = 36 bytes.
std::vector<uint8_t> NamesFile(int version, int count, int rows) {
    std::vector<uint8_t> out;
    TaggedStream s;
    CreateTaggedMemory(s, out, "KQAINM", version);
    WriteByte(s, count);
    WriteShort(s, 0);
    WriteByte(s, 0);
    for (int i = 0; i < rows; ++i) {
        char name[24];
        memset(name, 'n', sizeof name); // 24 characters: cut to 23
        name[0] = char('A' + i);
        WriteBytes(s, name, sizeof name);
        WriteBytes(s, "PLT", 3);
        WriteZeros(s, 4);
        // The plate is 8 bytes: three letters and five zeros. The fifth is written here because
        // WriteZeros writes only whole groups of four.
        WriteBytes(s, "\0", 1);
        // Stored as 7 and read back as 1, so any such non-zero value counts as set.
        WriteByte(s, 7);
        WriteBytes(s, "xyz", 3);
    }
    CloseTagged(s);
    return out;
}

// Versions 246 and 247 are read. With 5 rows the others get their defaults, with 25 the last five
// are dropped, and 19 rows under a count of 20 refuse the whole file.
TEST_F(SmallFilesTest, ComputerDriverNames) {
    struct Case {
        int version, count, rows;
        bool read;
    } cases[] = {{247, 5, 5, true},    {246, 20, 20, true},  {247, 25, 25, true},
                 {245, 20, 20, false}, {248, 20, 20, false}, {247, 20, 19, false}};
    for (const Case& c : cases) {
        Write("data/misc/drv.nam", NamesFile(c.version, c.count, c.rows));
        // Set before each load, to show that row 19 is replaced even when the file has no such row
        // or is refused.
        std::strcpy(AINames[19].name, "changed");
        LoadAINames();
        if (c.read) {
            EXPECT_EQ(std::string(AINames[0].name), "A" + std::string(22, 'n')) << c.version;
            EXPECT_EQ(std::memcmp(AINames[0].plate, "PLT\0\0\0\0", 8), 0);
            EXPECT_EQ(AINames[0].flag, 1);
            EXPECT_EQ(std::memcmp(AINames[0].reserved, "xyz", 3), 0);
        } else {
            EXPECT_STREQ(AINames[0].name, "AI 1") << c.version << " " << c.rows;
        }
        // Row 19 starts with 'A' + 19 = 'T' when the file supplies it; otherwise it has its
        // default name.
        const char* last = c.read && c.count >= 20 ? "T" : "AI 20";
        EXPECT_EQ(std::string(AINames[19].name).substr(0, strlen(last)), last) << c.count;
    }
    // Every default plate is its text and zeros, never stray bytes.
    for (int i = 0; i < AINameCount; ++i) {
        char plate[16] = {}; // room for any number; the plate is its first 8 bytes
        snprintf(plate, sizeof plate, "AI %d", i + 1);
        EXPECT_EQ(std::memcmp(AINames[i].plate, plate, 8), 0) << i;
    }
    EXPECT_STREQ(AINames[5].name, "AI 6");

    std::strcpy(AINames[3].name, "Kim");
    EXPECT_EQ(FindAIName("kIM"), 3);
    // Row 0 is also the answer for an unknown name, so a result of 0 does not tell whether the
    // name was found.
    EXPECT_EQ(FindAIName("AI 1"), 0) << "row 0";
    EXPECT_EQ(FindAIName("nobody"), 0);

    SaveAINames();
    // Puts "AI 4" back in row 3, so "Kim" can only return from the file.
    DefaultAINames();
    LoadAINames();
    EXPECT_STREQ(AINames[3].name, "Kim");
}

// Uses the same magic as the computer driver names; the versions read here, 248 to 250, do not
// overlap with theirs.
std::vector<uint8_t> FKeysFile(int version, int count) {
    std::vector<uint8_t> out;
    TaggedStream s;
    CreateTaggedMemory(s, out, "KQAINM", version);
    for (int i = 0; i < count; ++i) {
        char text[64];
        memset(text, 'm', sizeof text); // no terminator: cut to 63
        WriteBytes(s, text, sizeof text);
    }
    CloseTagged(s);
    return out;
}

// The version fixes how many messages a file holds: 16 for 248, 20 for 249 and 32 for 250. With 31
// messages version 250 is refused, and the first slot shows the default.
TEST_F(SmallFilesTest, FunctionKeyMessagesKeepTheirSlots) {
    struct Case {
        int version, count;
        int storedUpTo; ///< messages before it come from the file
    } cases[] = {{250, 32, 32}, {249, 20, 20}, {248, 16, 16},
                 {247, 32, 0},  {251, 32, 0},  {250, 31, 0}};
    for (const Case& c : cases) {
        // Slot 31 has no default, so this text survives unless a version 250 file replaces it.
        std::strcpy(FKeyMessages[31], "own");
        Write("data/misc/fkeys.msg", FKeysFile(c.version, c.count));
        LoadFKeyMessages();
        std::string first = c.storedUpTo > 0 ? std::string(63, 'm') : ":)";
        EXPECT_EQ(FKeyMessages[0], first) << c.version;
        if (c.storedUpTo < 32) {
            EXPECT_STREQ(FKeyMessages[23], "/exit") << c.version;
            EXPECT_STREQ(FKeyMessages[31], "own") << "24..31 are left as they are";
        }
        if (c.storedUpTo <= 16) {
            EXPECT_STREQ(FKeyMessages[16], "/press up") << c.version;
        }
    }
    std::strcpy(FKeyMessages[5], "/me waves");
    SaveFKeyMessages();
    // Wipes the slots without a default too, so "own" below proves that slot 31 was saved.
    std::memset(FKeyMessages, 0, sizeof FKeyMessages);
    LoadFKeyMessages();
    EXPECT_STREQ(FKeyMessages[5], "/me waves");
    EXPECT_STREQ(FKeyMessages[31], "own");
}

} // namespace
