#include "core/program/working_folder.h"

#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

// Every wait for the disk this program makes, counted (they pass on to the
// system).
int diskWaits = 0;
extern "C" int fsync(int fd) {
    ++diskWaits;
    return int(syscall(SYS_fsync, fd));
}
extern "C" int fdatasync(int fd) {
    ++diskWaits;
    return int(syscall(SYS_fdatasync, fd));
}
extern "C" int syncfs(int fd) {
    ++diskWaits;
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

// A first start copies every default file: they go to disk with one wait,
// the list that names them with another.
TEST_F(WorkingFolderTest, AFreshFolderWaitsForTheDiskOnceForAllItsCopies) {
    for (int i = 0; i < 40; ++i) Build("data/pic/p" + std::to_string(i) + ".raw", "pixels");
    diskWaits = 0;
    ASSERT_TRUE(Fill()) << error;
    EXPECT_EQ(report.copied, 40);
    EXPECT_EQ(Work("data/pic/p39.raw"), "pixels");
    EXPECT_LE(diskWaits, 2);
    EXPECT_FALSE(std::filesystem::exists(work + "/data/pic/p0.raw.tmp"));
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
                                       "0000000f data//e\n");
    ASSERT_EQ(files.size(), 1u); // the CR makes the second path's last element unsafe
    EXPECT_EQ(files["data/pic/a.raw"], 0xau);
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
