#include "core/program/working_folder.h"

#include "support/temp_dir.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

// Every wait for the disk this program makes, counted by kind (they pass on
// to the system).
std::atomic<int> fileWaits{0}, folderOrListWaits{0}, diskWideWaits{0};
extern "C" int fsync(int fd) {
    ++folderOrListWaits;
    return int(syscall(SYS_fsync, fd));
}
extern "C" int fdatasync(int fd) {
    ++fileWaits;
    return int(syscall(SYS_fdatasync, fd));
}
extern "C" int syncfs(int fd) {
    ++diskWideWaits;
    return int(syscall(SYS_syncfs, fd));
}

namespace {

// A build folder ("build/data/...") and a working folder ("work") side by side
// in a fresh temporary folder.
class WorkingFolderTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string build = dir.Path() + "/build";
    std::string work = dir.Path() + "/home/share/tvn";
    FillReport report;
    std::string error;

    bool Fill() { return FillWorkingFolder(build, work, report, error); }
    void Build(const std::string& name, const std::string& text) {
        dir.Write("build/" + name, text);
    }
    void User(const std::string& name, const std::string& text) {
        dir.Write("home/share/tvn/" + name, text);
    }
    std::string Work(const std::string& name) { return dir.Read("home/share/tvn/" + name); }
};

TEST_F(WorkingFolderTest, MissingFilesAreCopiedAndUserChangesSurviveANewBuild) {
    Build("data/pic/road.raw", "road 1");
    Build("data/veh/car.vob", "car 1");
    Build("data/misc/names.txt", "names 1");
    ASSERT_TRUE(std::filesystem::create_directories(build + "/data/misc/empty"));
    ASSERT_TRUE(Fill()) << error;
    EXPECT_EQ(report.copied, 3);
    EXPECT_EQ(Work("data/pic/road.raw"), "road 1");
    EXPECT_TRUE(std::filesystem::is_directory(work + "/data/misc/empty"));

    // The user edits one file and deletes another; a new build changes all three.
    User("data/veh/car.vob", "my car");
    ASSERT_EQ(remove((work + "/data/misc/names.txt").c_str()), 0);
    Build("data/pic/road.raw", "road 2");
    Build("data/veh/car.vob", "car 2");
    Build("data/misc/names.txt", "names 2");
    ASSERT_TRUE(Fill()) << error;
    EXPECT_EQ(Work("data/pic/road.raw"), "road 2");    // untouched default follows the build
    EXPECT_EQ(Work("data/veh/car.vob"), "my car");     // the user's change stays
    EXPECT_EQ(Work("data/misc/names.txt"), "names 2"); // a deleted file comes back
    EXPECT_EQ(report.updated, 1);
    EXPECT_EQ(report.kept, 1);
    EXPECT_EQ(report.copied, 1);

    // Still the user's after further starts, even when the build changes again.
    Build("data/veh/car.vob", "car 3");
    ASSERT_TRUE(Fill()) << error;
    ASSERT_TRUE(Fill()) << error;
    EXPECT_EQ(Work("data/veh/car.vob"), "my car");
}

// A first start copies every default file: it waits for those files and
// the folder holding them, then for the list that names them, and for nothing
// else on the disk.
TEST_F(WorkingFolderTest, AFreshFolderWaitsForItsOwnCopiesOnly) {
    for (int i = 0; i < 40; ++i) Build("data/pic/p" + std::to_string(i) + ".raw", "pixels");
    fileWaits = folderOrListWaits = diskWideWaits = 0;
    ASSERT_TRUE(Fill()) << error;
    EXPECT_EQ(report.copied, 40);
    EXPECT_EQ(Work("data/pic/p39.raw"), "pixels");
    EXPECT_EQ(fileWaits, 40);
    EXPECT_EQ(folderOrListWaits, 2); // data/pic, then the list
    EXPECT_EQ(diskWideWaits, 0);
    EXPECT_FALSE(std::filesystem::exists(work + "/data/pic/p0.raw.tmp"));
}

// A later start decides from each build file's size and time whether it
// changed: a file swapped for other bytes of the same size and time is not
// read again; once its time moves, it is.
TEST_F(WorkingFolderTest, AStartReadsOnlyTheDefaultFilesThatChanged) {
    Build("data/pic/a.raw", "first");
    ASSERT_TRUE(Fill()) << error;
    namespace fs = std::filesystem;
    const fs::path source = build + "/data/pic/a.raw";
    const fs::file_time_type written = fs::last_write_time(source);
    Build("data/pic/a.raw", "other");
    fs::last_write_time(source, written);
    ASSERT_TRUE(Fill()) << error;
    EXPECT_EQ(Work("data/pic/a.raw"), "first");
    fs::last_write_time(source, written + std::chrono::seconds(1));
    ASSERT_TRUE(Fill()) << error;
    EXPECT_EQ(Work("data/pic/a.raw"), "other");
    EXPECT_EQ(report.updated, 1);

    // A list written before sizes and times were kept still names our copy.
    const std::string list = Work(kDefaultFilesList);
    ASSERT_NE(list.find('\t'), std::string::npos);
    User(kDefaultFilesList, list.substr(0, list.find('\t')) + "\n");
    Build("data/pic/a.raw", "third");
    ASSERT_TRUE(Fill()) << error;
    EXPECT_EQ(Work("data/pic/a.raw"), "third");
}

TEST_F(WorkingFolderTest, AFileThatPredatesTheListIsTheUsersAndSettingsFilesAreNeverTouched) {
    Build("data/abc/tvn.abc", "charset");
    User("data/abc/tvn.abc", "a user's own");
    User("cfg.txt", "Welcome Z 1\n");
    ASSERT_TRUE(Fill()) << error;
    EXPECT_EQ(Work("data/abc/tvn.abc"), "a user's own");
    EXPECT_EQ(Work("cfg.txt"), "Welcome Z 1\n");
}

TEST_F(WorkingFolderTest, ADamagedListKeepsEveryExistingFile) {
    Build("data/pic/a.raw", "new");
    User("data/pic/a.raw", "old");
    User(kDefaultFilesList, std::string("\xff\x00garbage\n12345678 ../../etc/passwd\n", 36));
    ASSERT_TRUE(Fill()) << error;
    EXPECT_EQ(Work("data/pic/a.raw"), "old");
}

TEST_F(WorkingFolderTest, TheSameFolderIsLeftAlone) {
    Build("data/pic/a.raw", "x");
    ASSERT_TRUE(FillWorkingFolder(build, build, report, error)) << error;
    EXPECT_EQ(report.copied, 0);
}

TEST(DefaultFilesList, OnlyWellFormedLinesInsideTheFolderAreKept) {
    auto files = ParseDefaultFilesList("0000000a data/pic/a.raw\n"
                                       "DEADBEEF data/veh/b.vob\r\n"
                                       "0000000b /etc/passwd\n"
                                       "0000000c data/../../x\n"
                                       "0000000d data\\pic\\c.raw\n"
                                       "xyz data/pic/d.raw\n"
                                       "0000000e c:/x\n"
                                       "0000000f data//e\n"
                                       "00000010 data/pic/f.raw\t12\t1700000000123456789\n"
                                       "00000011 data/pic/g.raw\t12\n"
                                       "00000012 data/pic/h.raw\t-3\t5\n"
                                       "00000013 data/pic/i.raw\tx\t5\n");
    // The CR makes the second path's last element unsafe; a damaged size or
    // time leaves the checksum alone.
    const std::map<std::string, DefaultFile> expected = {
        {"data/pic/a.raw", {0xa}},  {"data/pic/f.raw", {0x10, 12, 1700000000123456789}},
        {"data/pic/g.raw", {0x11}}, {"data/pic/h.raw", {0x12}},
        {"data/pic/i.raw", {0x13}},
    };
    EXPECT_EQ(files, expected);
    EXPECT_EQ(ParseDefaultFilesList(FormatDefaultFilesList(files)), files);
}

TEST(WorkingFolderChoice, TheRootVariableThenTheDataHomeThenTheHome) {
    struct Case {
        const char* root;
        const char* dataHome;
        const char* home;
        const char* expected;
    } cases[] = {
        {"/srv/tvn", "/x/data", "/home/u", "/srv/tvn"},
        {nullptr, "/x/data", "/home/u", "/x/data/tvn"},
        {nullptr, "relative", "/home/u", "/home/u/.local/share/tvn"},
        {"", nullptr, "/home/u", "/home/u/.local/share/tvn"},
    };
    auto set = [](const char* name, const char* value) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    };
    std::string saved[3];
    const char* names[3] = {"TVN_ROOT", "XDG_DATA_HOME", "HOME"};
    bool had[3];
    for (int i = 0; i < 3; ++i) {
        const char* v = getenv(names[i]);
        had[i] = v != nullptr;
        if (v) saved[i] = v;
    }
    for (const Case& c : cases) {
        set("TVN_ROOT", c.root);
        set("XDG_DATA_HOME", c.dataHome);
        set("HOME", c.home);
        EXPECT_EQ(ChooseWorkingFolder(), c.expected);
    }
    for (int i = 0; i < 3; ++i) set(names[i], had[i] ? saved[i].c_str() : nullptr);
}

} // namespace
