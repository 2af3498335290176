/*
 * Checks the text file that tells outside tools about the session: its contents, its permissions
 * and when it is written or removed. The first test fills a SessionReport by hand, and the others
 * change the global Session and look at the file that results. A host and a guest use different
 * file names and different lines. The version line comes first in each, so FormatVersionText runs
 * before any text is made.
 */
#include "core/base/config.h"
#include "core/base/log.h"
#include "core/program/host_status.h"
#include "core/program/services.h"
#include "net/net.h"
#include "net/session.h"
#include "platform/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

TEST(HostStatus, HostFileListsTheSessionAndIsOwnerOnly) {
    TempDir dir;
    FormatVersionText();
    Config = ConfigSettings{};
    snprintf(Config.gameName, sizeof Config.gameName, "Evening race");
    snprintf(Config.gamePass, sizeof Config.gamePass, "pw");
    // Twelve set bits become twelve ones in the cars line, followed by eight zeros.
    Config.mpRules = 0xFFF;
    SessionReport report;
    report.hosting = true;
    report.online = true;
    report.inGame = true;
    // The host is in this list too, so two connections give guests=1, yet both get a conn line.
    report.connections = {"Host", "Ann"};
    report.trackCode = "HY2R";
    report.qualifyingMinutes = 10;
    // One code holds either laps or hours: 115 is written as laps=250, and 192 further down as
    // hours=2.
    report.raceLengthCode = 115;
    WriteHostStatusFile(report);
    EXPECT_EQ(dir.Read("host63392.txt"),
              "tvn=0.5Z19\nstatus=ingame\nguests=1\nmaxguests=3\nhost=Evening race\npass=pw\n"
              "usemaster=yes\ntrackcfg=HY2R\ncars=11111111111100000000\nqual=10\nlaps=250\n"
              "conn=Host\nconn=Ann\n");
    struct stat st;
    ASSERT_EQ(stat("host63392.txt", &st), 0);
    // The mask drops the file type bits. The file holds the game's password as plain text, so only
    // its owner may read it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    report.raceLengthCode = 192;
    EXPECT_NE(HostStatusText(report).find("\nhours=2\n"), std::string::npos);
    // inGame is still true, but an offline host is reported as offline, with nothing after the
    // status.
    report.online = false;
    EXPECT_EQ(HostStatusText(report), "tvn=0.5Z19\nstatus=offline\n");
    report.hosting = false;
    // online is still false here, yet the guest's text says ingame: that flag decides the host's
    // status and not this one.
    report.joinedHost = "Far";
    EXPECT_EQ(HostStatusFileName(report), "guest.txt");
    EXPECT_EQ(HostStatusText(report), "tvn=0.5Z19\nstatus=ingame\njoined=Far\n");
}

// The program's session keeps its status file current for outside tools.
TEST(HostStatus, TheSessionRewritesItsFileWhenItGoesOnlineAndWhenAGuestLeaves) {
    TempDir dir;
    FormatVersionText();
    Config = ConfigSettings{};
    InstallServices();
    NetSessionClear(Session, 2, 0, 0);
    snprintf(Session.conns[0].name, sizeof Session.conns[0].name, "Host");
    snprintf(Session.conns[1].name, sizeof Session.conns[1].name, "Ann");
    SetSessionOnline(Session, true, 0);
    std::string text = dir.Read("host63392.txt");
    EXPECT_NE(text.find("\nstatus=online\nguests=1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nconn=Ann\n"), std::string::npos) << text;
    // No write is asked for here, so the new text read below shows that the removal itself rewrote
    // the file.
    RemoveGameConnection(Session, 1);
    text = dir.Read("host63392.txt");
    EXPECT_NE(text.find("\nguests=0\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("conn=Ann"), std::string::npos) << text;
    // Session is global, so the named guests are cleared away for the tests that follow.
    NetSessionClear(Session, 1, 0, 0);
}

// A session that goes off line takes its file with it, so that no tool reads
// an old session as running; the other kind's file is left alone.
TEST(HostStatus, GoingOfflineRemovesTheSessionsFile) {
    TempDir dir;
    FormatVersionText();
    Config = ConfigSettings{};
    InstallServices();
    for (bool host : {true, false}) {
        SCOPED_TRACE(host ? "host" : "guest");
        const char* own = host ? "host63392.txt" : "guest.txt";
        const char* other = host ? "guest.txt" : "host63392.txt";
        dir.Write(other, "tvn=0.5Z19\n");
        NetSessionClear(Session, 2, 0, 0);
        SetSessionOnline(Session, host, 0);
        // Without this check, a file that was never written would pass as one that was removed.
        ASSERT_TRUE(platform::FileExists(own));
        NetSessionReset();
        EXPECT_FALSE(platform::FileExists(own));
        EXPECT_TRUE(platform::FileExists(other));
        // The second round uses this name as its own file, and a leftover would satisfy the check
        // that going online wrote it.
        platform::RemoveFile(other);
    }
}

} // namespace
