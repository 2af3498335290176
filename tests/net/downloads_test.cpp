// The downloader against a small HTTP server of the test's own on loopback:
// the exact request bytes, a resume after the server closed half-way, the
// answers that end a transfer (302, 404, no size), a corrupted file that is
// never written, the queue's limit and duplicates, the reply reader's line
// rules and the URL escaping; the skin requests between the peers of a
// session; the update check's records from a fake master and its downloads
// with their checks.

#include "net/auto_update.h"
#include "net/downloads.h"
#include "net/http_reply.h"
#include "net/master_link.h"
#include "net/net.h"
#include "net/packets.h"
#include "net/session.h"
#include "net/session_skins.h"
#include "net/transport.h"
#include "race/race_record.h"

#include "core/base/car_table.h"
#include "core/base/config.h"
#include "core/base/crc_tea.h"
#include "core/base/file_helpers.h"
#include "core/base/frame_timing.h"
#include "core/base/game_state.h"
#include "core/base/packet_types.h"
#include "core/base/skin_stamp.h"
#include "core/base/ui_text.h"
#include "fake_master.h"
#include "platform/files.h"
#include "platform/sockets.h"
#include "platform/time.h"
#include "support/message_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// One scripted answer per connection: the bytes sent after the request has
// come whole, then the connection closes.
class TestServer {
public:
    explicit TestServer(std::vector<std::string> answers) : answers_(std::move(answers)) {
        platform::OpenStep step;
        listener_ = platform::TcpListen({0x7F000001, 0}, 5, &step);
        platform::NetAddress bound;
        platform::LocalAddress(listener_, &bound);
        port = bound.port;
        thread_ = std::thread([this] { Run(); });
    }
    // The thread is joined before the listener closes, because Run still calls TcpAccept on it
    // until it sees stop_.
    ~TestServer() {
        stop_ = true;
        thread_.join();
        platform::CloseSocket(listener_);
    }
    uint16_t port = 0;
    // The requests the server has read so far, copied under its lock.
    std::vector<std::string> Requests() const {
        // Run appends on the server's thread while the test reads on its own, so the caller gets a
        // copy made under the lock and not a reference.
        std::lock_guard<std::mutex> lock(requestsLock_);
        return requests_;
    }

private:
    void Run() {
        size_t next = 0;
        // Accepting, receiving and sending all poll with 2 ms sleeps and look at stop_ again each
        // time, so the destructor's join does not hang on a client that stays silent. Connections
        // are served one after another.
        while (!stop_) {
            platform::NetAddress peer;
            platform::SocketHandle s = platform::TcpAccept(listener_, &peer);
            if (s == platform::kNoSocket) {
                platform::SleepMs(2);
                continue;
            }
            std::string request;
            char buffer[512];
            // A request ends at its first blank line; a body would not be waited for. Receive
            // gives 0 when the client has closed, which ends the loop with whatever has come, and
            // a negative result is simply tried again.
            while (!stop_ && request.find("\r\n\r\n") == std::string::npos) {
                int n = platform::Receive(s, buffer, sizeof buffer);
                if (n > 0)
                    request.append(buffer, size_t(n));
                else if (n == 0)
                    break;
                else
                    platform::SleepMs(2);
            }
            {
                // The request is stored before its answer goes out, so a test that has seen the
                // answer finds the request in Requests().
                std::lock_guard<std::mutex> lock(requestsLock_);
                requests_.push_back(request);
            }
            // Answers are used up in order, one per connection. A connection beyond the last gets
            // an empty answer, that is, it is closed without a byte.
            const std::string answer = next < answers_.size() ? answers_[next++] : "";
            size_t sent = 0;
            // Send may take only part of the answer, so the loop goes on from the count already
            // sent; a large body needs many rounds.
            while (!stop_ && sent < answer.size()) {
                int n = platform::Send(s, answer.data() + sent, answer.size() - sent);
                if (n > 0)
                    sent += size_t(n);
                else if (platform::LastSocketError() == platform::SocketError::WouldBlock)
                    platform::SleepMs(2);
                else
                    break; // the client has gone
            }
            // Closing is part of the script: an answer that announces more bytes than it holds
            // looks to the client like a transfer broken off half-way.
            platform::CloseSocket(s);
        }
    }
    std::vector<std::string> answers_;
    mutable std::mutex requestsLock_;
    std::vector<std::string> requests_;
    platform::SocketHandle listener_ = platform::kNoSocket;
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

// Builds a reply whose Content-Length is the body's own size unless announced is nonzero. With an
// 8-byte body and announced 20 the header says 20, which leaves the client 12 bytes short. Without
// withSize the header is left out altogether.
std::string Answer(const char* status, const std::string& body, bool withSize = true,
                   size_t announced = 0) {
    std::string a = std::string("HTTP/1.1 ") + status + "\r\n";
    if (withSize)
        a += "Content-Length: " + std::to_string(announced ? announced : body.size()) + "\r\n";
    return a + "\r\n" + body;
}

// What the installSkin hook of the fixture was last given. Both are emptied in SetUp, so an empty
// installed means that no skin was handed over in this test.
std::vector<uint8_t> installed;
std::string installedName;

// The downloader, Config, DownloadLink and the game mode are globals, so this fixture puts them
// into a known state for each test. Files go to the TempDir and the player's messages to the
// MessageCapture.
class DownloadsTest : public ::testing::Test {
protected:
    TempDir dir;
    MessageCapture messages;
    void SetUp() override {
        InitCrcTable();
        ResetDownloads();
        Config = ConfigSettings{};
        GameMode = GameNone;
        installed.clear();
        installedName.clear();
        DownloadLink.graphics = true;
        // The hook stands where the graphics would take the JPEG. It copies the bytes, so the test
        // can compare them after the transfer's own buffer is gone, and returns true for a skin
        // that was accepted.
        DownloadLink.installSkin = [](const char* code, const char* skin, bool, const uint8_t* jpeg,
                                      size_t size) {
            installed.assign(jpeg, jpeg + size);
            installedName = std::string(code) + "_" + skin;
            return true;
        };
        // Paired with the WinsockRelease in TearDown, which must name the same user.
        WinsockAcquire(UserReplaySkins);
    }
    void TearDown() override {
        // The downloader is reset first, while the sockets are still acquired and DownloadLink is
        // still filled in.
        ResetDownloads();
        WinsockRelease(UserReplaySkins);
        DownloadLink = DownloadLinks{};
        NetworkDebug = 0;
    }
    // The server picks its port at run time, so the server has to exist before the configuration
    // can point to it.
    void UseServer(const TestServer& server) {
        std::strcpy(Config.skinServer, "127.0.0.1");
        Config.skinPort = server.port;
    }
    // Runs the main thread's part until the transfer has ended.
    void Finish() {
        // At most 3000 rounds of 5 ms, so a stuck transfer fails after about 15 s instead of
        // hanging. The ASSERT below leaves only Finish itself; the calling test runs on after it.
        for (int i = 0; i < 3000 && DownloadBusy(); ++i) {
            PollSkinDownload();
            platform::SleepMs(5);
        }
        ASSERT_FALSE(DownloadBusy());
    }
};

TEST_F(DownloadsTest, ASkinIsAskedForExactlyAndHandedOverWhole) {
    const std::string body(3000, 'J');
    TestServer server({Answer("200 OK", body)});
    UseServer(server);
    ASSERT_EQ(QueueSkinDownload("KPN", "Red_2", false, false, false), 1);
    EXPECT_EQ(QueueSkinDownload("kpn", "RED_2", false, false, false), 1); // the same, kept once
    EXPECT_EQ(SkinQueueCount(), 1);
    StartNextSkinDownload();
    Finish();
    EXPECT_EQ(DownloadResult(), 1);
    ASSERT_EQ(server.Requests().size(), 1u);
    // The address is in upper case while installedName keeps the spelling of the first request,
    // "Red_2". The Host line carries no port although the server listens on one of its own
    // choosing.
    EXPECT_EQ(server.Requests()[0],
              "GET /KPN/512/KPN_RED_2.JPG HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: TVN\r\n\r\n");
    EXPECT_EQ(std::string(installed.begin(), installed.end()), body);
    EXPECT_EQ(installedName, "KPN_Red_2");
    EXPECT_EQ(SkinQueueCount(), 0);
    EXPECT_TRUE(messages.Has("Downloaded Skin : KPN_Red_2"));
}

TEST_F(DownloadsTest, ALargeSkinIsAskedForWithTheCredentialsHashNeverThePassword) {
    const std::string body(500, 'L');
    TestServer server({Answer("200 OK", body), Answer("450 Wrong password", "")});
    UseServer(server);
    // The fixture does not reset Player, so the test puts it back itself, together with the master
    // password.
    const PlayerIdentity saved = Player;
    std::strcpy(Player.name, "Anna \xe9"); // upper case in the hash, escaped in the name
    SetMasterAccountPassword("secret");
    Config.autoGetSkins = 2;
    ASSERT_EQ(QueueSkinDownload("KPN", "Red_2", false, true, false), 1);
    StartNextSkinDownload();
    Finish();
    EXPECT_EQ(DownloadResult(), 1);
    // A refused login leaves its line.
    ASSERT_EQ(QueueSkinDownload("KPN", "Blue", false, true, false), 1);
    StartNextSkinDownload();
    Finish();
    EXPECT_TRUE(ReportDownloadError());
    EXPECT_TRUE(messages.Has("SKIN : Wrong password - KPN_Blue"));
    // Back to the small size: a large-size request still queued is dropped.
    ASSERT_EQ(QueueSkinDownload("KPN", "Gold", false, true, false), 1);
    Config.autoGetSkins = 1;
    // The start finds only the large-size request, removes it and begins no transfer, so two
    // requests are all the server has seen.
    StartNextSkinDownload();
    EXPECT_FALSE(DownloadBusy());
    EXPECT_EQ(SkinQueueCount(), 0);
    Player = saved;
    SetMasterAccountPassword("");
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // zlib's CRC-32 of "ANNA \xc9secret" is 5024DE06.
    EXPECT_EQ(requests[0], "GET /skin.php?s=5024DE06ANNA%20%C9%26KPN_RED_2 HTTP/1.1\r\n"
                           "Host: 127.0.0.1\r\nUser-Agent: TVN\r\n\r\n");
    EXPECT_EQ(requests[1].find("secret"), std::string::npos);
    // The refused request handed nothing over, so the name is still that of the first skin.
    EXPECT_EQ(installedName, "KPN_Red_2");
}

// The first answer announces 20 bytes, sends 8 and closes. The client keeps the 8, asks again with
// "Range: bytes=8-" and gets the other 12 with status 206, so the skin handed over is the whole 20
// bytes.
TEST_F(DownloadsTest, AClosedTransferResumesWithARangeAndCompletes) {
    const std::string body = "0123456789abcdefghij";
    TestServer server({Answer("200 OK", body.substr(0, 8), true, body.size()),
                       Answer("206 Partial Content", body.substr(8))});
    UseServer(server);
    NetworkDebug = 1;
    ASSERT_EQ(QueueSkinDownload("HEL", "Blue", false, false, false), 1);
    StartNextSkinDownload();
    Finish();
    EXPECT_EQ(DownloadResult(), 1);
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Requests()[0],
              "GET /HEL/256/HEL_BLUE.JPG HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: TVN\r\n\r\n");
    EXPECT_EQ(server.Requests()[1], "GET /HEL/256/HEL_BLUE.JPG HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                    "Range: bytes=8-\r\nUser-Agent: TVN\r\n\r\n");
    EXPECT_EQ(std::string(installed.begin(), installed.end()), body);
    // The download succeeded, and yet there is a line to report: the one that tells of the resume.
    EXPECT_TRUE(ReportDownloadError());
    EXPECT_TRUE(messages.Has("CLOSED then RESUMED"));
}

TEST_F(DownloadsTest, AnswersThatEndATransferLeaveTheirLine) {
    // Each case is a whole reply as the server sends it and the line the user must then see.
    struct Case {
        std::string answer;
        const char* line;
    };
    const Case cases[] = {
        {"HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n",
         "SKIN : Redirect not supported - KPN_Red"},
        {Answer("404 Not Found", "gone"), "SKIN : Not found - KPN_Red"},
        {Answer("200 OK", "no size here", false), "SKIN : No file size info - KPN_Red"},
        {Answer("200 OK", std::string(2000000, 'x')), "SKIN : File is too big - KPN_Red"},
        {"SPDY/3 200 OK\r\n\r\n", "SKIN : Unknown protocol - KPN_Red"},
        // Closed before any body: nothing to resume from.
        {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", "SKIN : Socket closed - KPN_Red"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The same answer is scripted twice, so a client that connected again would meet the same
        // reply and not an empty one. The server is built anew for each case, which is why
        // UseServer is inside the loop.
        TestServer server({c.answer, c.answer});
        UseServer(server);
        ASSERT_EQ(QueueSkinDownload("KPN", "Red", false, false, false), 1);
        StartNextSkinDownload();
        Finish();
        // Cleared after the transfer and before the report, so the line found below comes from
        // ReportDownloadError and not from an earlier case.
        messages.lines.clear();
        EXPECT_TRUE(ReportDownloadError());
        EXPECT_TRUE(messages.Has(c.line));
        EXPECT_TRUE(installed.empty());
        // A failed request leaves the queue too; otherwise the next case would start with this one
        // still waiting.
        EXPECT_EQ(SkinQueueCount(), 0);
    }
}

// The last argument true makes the request an existence check, sent as HEAD so that no body comes
// back. Result 13 is "Not found". For such a check it is an answer and not an error:
// DownloadExistenceResult gives 1 and ReportDownloadError has nothing to say.
TEST_F(DownloadsTest, AnExistenceCheckAsksWithHeadAndA404MarksTheSkinMissingQuietly) {
    TestServer server({"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"});
    UseServer(server);
    Config.autoGetSkins = 0; // an existence check is asked all the same
    ASSERT_EQ(QueueSkinDownload("KPN", "Gold", false, false, true), 1);
    StartNextSkinDownload();
    Finish();
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0],
              "HEAD /KPN/512/KPN_GOLD.JPG HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: TVN\r\n\r\n");
    EXPECT_EQ(DownloadResult(), 13);
    EXPECT_EQ(DownloadExistenceResult(), 1);
    EXPECT_FALSE(ReportDownloadError());
}

// StartFileDownload takes the size and the CRC the file must have. The first body differs in one
// character but has the right length, so only the CRC can tell it apart; result 23 follows and
// x.bin does not appear on disk. The second body matches and is written.
TEST_F(DownloadsTest, AFileIsWrittenOnlyWhenItsChecksPass) {
    const std::string body = "file contents for the check";
    const uint32_t crc = CrcOfBlock(body.data(), body.size());
    std::string wrong = body;
    wrong[3] = '!';
    TestServer server({Answer("200 OK", wrong), Answer("200 OK", body)});
    const std::string url = "127.0.0.1:" + std::to_string(server.port) + "/files/x.bin";
    // A null return means that the download has started; otherwise the return is the reason as
    // text, as in the three refusals at the end.
    ASSERT_EQ(StartFileDownload(url.c_str(), "x.bin", uint32_t(body.size()), crc), nullptr);
    Finish();
    EXPECT_EQ(DownloadResult(), 23);
    EXPECT_FALSE(platform::FileExists("x.bin"));
    EXPECT_TRUE(ReportDownloadError());
    EXPECT_TRUE(messages.Has("DOWNLOAD : Corrupted file"));

    ASSERT_EQ(StartFileDownload(url.c_str(), "x.bin", uint32_t(body.size()), crc), nullptr);
    Finish();
    EXPECT_EQ(DownloadResult(), 1);
    EXPECT_EQ(dir.Read("x.bin"), body);
    // Unlike a skin's address, a file's path is sent in the case it was given. The port in the
    // address is used to connect but does not appear in the Host line.
    EXPECT_EQ(server.Requests()[1],
              "GET /files/x.bin HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: TVN\r\n\r\n");
    // "/x" has nothing before the slash to name a server, "host" has no path after it, and 2 bytes
    // is below the smallest size accepted.
    EXPECT_STREQ(StartFileDownload("/x", "y", 0, 0), "Server name error");
    EXPECT_STREQ(StartFileDownload("host", "y", 0, 0), "Path name error");
    EXPECT_STREQ(StartFileDownload("host/x", "y", 2, 0), "Too small");
}

TEST_F(DownloadsTest, TheQueueRefusesWhatItCannotTake) {
    char skin[16];
    // The queue holds one request fewer than kSkinQueueLimit, so the loop fills it and the next
    // request is refused with 0 and a message.
    for (int i = 0; i < kSkinQueueLimit - 1; ++i) {
        std::snprintf(skin, sizeof skin, "S%d", i);
        ASSERT_EQ(QueueSkinDownload("KPN", skin, false, false, false), 1);
    }
    EXPECT_EQ(QueueSkinDownload("KPN", "OneMore", false, false, false), 0);
    EXPECT_TRUE(messages.Has("Can't download skin - queue is full : KPN_OneMore"));
    EXPECT_EQ(SkinQueueCount(), kSkinQueueLimit - 1);
    RemoveWaitingSkinRequests(false);
    EXPECT_EQ(SkinQueueCount(), 1); // the first, in transfer, stays

    // Names that could not name a file, online-only without an internet
    // host, downloads switched off.
    EXPECT_EQ(QueueSkinDownload("KPN", "../../x", false, false, false), 0);
    EXPECT_EQ(QueueSkinDownload("KPN", "a b", false, false, false), 0);
    // Sixteen characters would leave no room for an ending null in a 16-byte name field.
    EXPECT_EQ(QueueSkinDownload("KPN", "SixteenLetters16", false, false, false), 0);
    EXPECT_EQ(QueueSkinDownload("KPN", "Fine", true, false, false), 0);
    // This switch is for helmets alone, hence the code HEL; bit 0 of DownloadFlags, set below,
    // stops car skins as well.
    Config.helmetSkins = 0;
    EXPECT_EQ(QueueSkinDownload("HEL", "Fine", false, false, false), 0);
    DownloadFlags = 1;
    EXPECT_EQ(QueueSkinDownload("KPN", "Fine", false, false, false), 0);
}

// A downloaded copy older than both its driver's skin and this run's start is
// fetched again (the caller asks with refresh); a newer one, a painted skin
// or a missing copy is not judged out of date.
TEST_F(DownloadsTest, AnOldDownloadedCopyIsFetchedAgain) {
    namespace fs = std::filesystem;
    // Downloaded copies lie in skins_x and the user's own painted skins in skins_dds. "Own" has
    // one in each, to show that the painted file decides.
    dir.Write("data\\skins_x\\KPN_Old.dds", "DDS ");
    dir.Write("data\\skins_x\\KPN_New.dds", "DDS ");
    dir.Write("data\\skins_dds\\KPN_Own.dds", "painted"); // "Local Skins DDS" is on
    dir.Write("data\\skins_x\\KPN_Own.dds", "DDS ");
    const auto now = fs::file_time_type::clock::now();
    // Stamps are in whole minutes, so the copy is aged by 48 hours, or 2880 minutes, to keep the
    // two stamps clearly apart.
    fs::last_write_time("data/skins_x/KPN_Old.dds", now - std::chrono::hours(48));
    const uint32_t oldCopy = GetFileMinutes("data\\skins_x\\KPN_Old.dds");
    const uint32_t newCopy = GetFileMinutes("data\\skins_x\\KPN_New.dds");
    ASSERT_GT(newCopy, oldCopy + 60);
    const int64_t savedStart = Timing.StartTimeMinutes;
    // With the program's start set to the newer copy's minute, "Old" dates from before this run
    // and "New" does not.
    Timing.StartTimeMinutes = newCopy;
    struct Case {
        const char* skin;
        uint32_t stamp;
        bool outdated;
    };
    // A copy is old only if it is behind both the stamp and the start. "Old" against its stamp
    // plus 10 is behind both. Against its own stamp it is not behind the skin, and "New" against
    // its stamp plus 10 is behind the skin but not behind the start.
    const Case cases[] = {
        {"Old", oldCopy + 10, true},   {"Old", oldCopy, false}, // the skin is no newer
        {"New", newCopy + 10, false},  {"Own", newCopy + 10, false},
        {"None", newCopy + 10, false}, // no copy: missing, not old
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skin);
        EXPECT_EQ(SkinCopyOutdated("KPN", c.skin, c.stamp), c.outdated);
    }
    Timing.StartTimeMinutes = oldCopy - 5; // the copy was made during this run
    EXPECT_FALSE(SkinCopyOutdated("KPN", "Old", newCopy));
    Timing.StartTimeMinutes = savedStart;
    // A copy counts as the skin unless the caller found it old.
    EXPECT_EQ(QueueSkinDownload("KPN", "Old", false, false, false), 1);
    EXPECT_EQ(SkinQueueCount(), 0);
    EXPECT_EQ(QueueSkinDownload("KPN", "Old", false, false, false, true), 1);
    EXPECT_EQ(SkinQueueCount(), 1);
    EXPECT_EQ(QueueSkinDownload("KPN", "Own", false, false, false, true), 1);
    EXPECT_EQ(SkinQueueCount(), 1); // painted here: nothing to fetch
    EXPECT_EQ(SkinFileStamp("KPN", "Own"), GetFileMinutes("data\\skins_dds\\KPN_Own.dds"));
    // A stamp of 0 means that there is no skin of the driver's own to date, as for the built-in
    // paint.
    EXPECT_EQ(SkinFileStamp("KPN", "DEFAULT"), 0u);
    EXPECT_EQ(SkinFileStamp("KPN", "Old"), 0u); // a downloaded copy is no stamp
}

// The immediate packets one peer sends another, as the session's link sees
// them.
struct SentPacket {
    int to;
    std::vector<uint8_t> bytes;
};
// Takes the place of the network under a session. Bytes are copied, since the pointers are only
// lent for the call. Frames and immediate packets are kept apart, and the other calls are ignored.
struct RecordingLink final : SessionLink {
    std::vector<SentPacket> sent;
    std::vector<SentPacket> frames;
    bool SendFrame(int c, const uint8_t* m, int n) override {
        frames.push_back({c, {m, m + n}});
        return true;
    }
    void Relay(int, const uint8_t*, int) override {}
    void Broadcast(const char*, int, uint8_t) override {}
    void Fail(int) override {}
    void SendImmediate(int c, const uint8_t* p, int n) override { sent.push_back({c, {p, p + n}}); }
};

// The packet is 24 bytes: the type at 0, the code in the 4 bytes from 4 and the skin's name in the
// 16 bytes from 8. strnlen keeps each copy inside its field, and the rest stays zero: "KPN" fills
// bytes 4 to 6 and leaves 7 as its end.
std::vector<uint8_t> SkinRequest(const char* code, const char* skin) {
    std::vector<uint8_t> p(24, 0);
    p[0] = ImmediateSkinRequest;
    std::memcpy(p.data() + 4, code, strnlen(code, 4));
    std::memcpy(p.data() + 8, skin, strnlen(skin, 16));
    return p;
}

// A session of three connections (the host 0, guests 1 and 2), each with one
// driver: the car of the first car row in the skin "Red<c>", the helmet
// "Hat<c>".
class SessionSkinsTest : public DownloadsTest {
protected:
    RecordingLink link;
    RaceRecord* race = nullptr;
    const char* code = nullptr;
    void SetUp() override {
        DownloadsTest::SetUp();
        InstallSessionSkinHandlers();
        code = CarShortName(CarNameTable[0].fullName);
        race = InitRace();
        for (int c = 0; c < 3; ++c) {
            // Connections count from 0 but driver ids from 1, so the driver on connection 2 has id
            // 3.
            RaceEntry& e = race->slots[race->playerCount++];
            e.info.connection = uint8_t(c);
            e.info.id = uint8_t(c + 1);
            std::snprintf(e.info.helmetSkin, sizeof e.info.helmetSkin, "Hat%d", c);
            std::strcpy(e.carInfo.carName, CarNameTable[0].fullName);
            std::snprintf(reinterpret_cast<char*>(e.carInfo.colour), 16, "Red%d", c);
        }
        // The session holds a bare pointer to a member of this fixture, so TearDown has to clear
        // it before the fixture is destroyed.
        Session.link = &link;
        Session.apply = nullptr;
    }
    void TearDown() override {
        FreeRace(race);
        NetSessionReset();
        Session.link = nullptr;
        Transport.host = 0;
        DownloadFlags = 0;
        // The handlers are global tables filled by InstallSessionSkinHandlers; the two entries are
        // emptied so that they do not outlast the race and link they work on.
        ImmediatePacketHandlers[ImmediateSkinRequest] = nullptr;
        FramePacketHandlers[FrameDownloadFlags] = nullptr;
        DownloadsTest::TearDown();
    }
    // Starts a session of three connections seen from connection own, where 0 makes this side the
    // host. A test may call it again to carry on as another peer.
    void Online(int own) {
        NetSessionClear(Session, 3, own, 0);
        SetSessionOnline(Session, own == 0, 0);
        Transport.host = own == 0 ? 1 : 0;
    }
    // The receivers in the order of sending, which lets a case state both who got the packet and
    // that nobody else did.
    std::vector<int> SentTo() const {
        std::vector<int> to;
        for (const SentPacket& p : link.sent) to.push_back(p.to);
        return to;
    }
};

// The host passes a request on to the connections whose drivers use the
// skin, each at most once in 6 s; for its own driver it asks the skin server
// whether it has the skin. Names that could not name a file and the built-in
// paint go nowhere.
TEST_F(SessionSkinsTest, TheHostPassesARequestToTheSkinsDriversAtMostEverySixSeconds) {
    Online(0);
    struct Case {
        const char* code;
        const char* skin;
        int from;
        uint32_t clock;
        std::vector<int> to;
    };
    // The 6 s count for each receiving connection, not for each skin. Connection 1 gets RED1 at
    // 10000, so at 15000 neither Red1 nor Hat1 goes to it, and at 16001, 6001 ms later, Red1 does.
    // Hat2 at the same moment goes to connection 2, which has had nothing yet. "RED1" finds
    // "Red1", so case does not count.
    const Case cases[] = {
        {code, "RED1", 2, 10000, {1}},   {code, "Red1", 0, 15000, {}}, // within 6 s of the last
        {"HEL", "Hat1", 2, 15000, {}},   {code, "Red1", 2, 16001, {1}},
        {"HEL", "Hat2", 1, 16001, {2}},  {"ZZZ", "Red1", 2, 30000, {}}, // another car in that skin
        {code, "../Red1", 2, 40000, {}}, {code, "DEFAULT", 2, 40000, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + "_" + c.skin);
        link.sent.clear();
        Session.clock = c.clock;
        std::vector<uint8_t> p = SkinRequest(c.code, c.skin);
        HandleImmediatePacket(p.data(), c.from, int(p.size()));
        EXPECT_EQ(SentTo(), c.to);
        // The host passes the packet on byte for byte.
        for (const SentPacket& s : link.sent) EXPECT_EQ(s.bytes, p);
    }
    EXPECT_EQ(SkinQueueCount(), 0);
    // The host's own car: an existence check here, nothing sent.
    std::vector<uint8_t> own = SkinRequest(code, "Red0");
    // Red0 belongs to the host's own driver on connection 0, so nobody else needs to be asked and
    // the check goes into the host's own queue.
    HandleImmediatePacket(own.data(), 1, int(own.size()));
    EXPECT_TRUE(link.sent.empty());
    SkinDownloadRequest queued;
    ASSERT_TRUE(SkinQueueEntry(0, &queued));
    EXPECT_STREQ(queued.skin, "Red0");
    EXPECT_EQ(queued.existenceCheck, 1);
    // A request the size of which is wrong drops its sender on the host.
    EXPECT_FALSE(HandleImmediatePacket(own.data(), 1, 20));
}

// A guest's download that the skin server answers "Not found" goes to the
// host as a request after the next flush; the guest whose own skin it is
// checks it (HEAD) and tells its user the server lacks it. Only the host's
// requests count on a guest, and the host's download flags reach the
// downloader.
TEST_F(SessionSkinsTest, ASkinMissingOnTheServerIsToldToTheDriverWhoseSkinItIs) {
    const std::string notFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
    // One answer is for guest 2's GET and one for guest 1's HEAD; the same server serves both
    // halves of the test.
    TestServer server({notFound, notFound});
    UseServer(server);
    Online(2);
    ASSERT_EQ(QueueSkinDownload(code, "Red1", false, false, false), 1);
    // FlushFramePacket drives the downloader here: one flush starts the waiting request, and the
    // first flush after the transfer has ended reports its result and sends the request to the
    // host.
    FlushFramePacket(Session); // starts it
    Finish();
    FlushFramePacket(Session);
    EXPECT_TRUE(messages.Has(std::string("SKIN : Not found - ") + code + "_Red1"));
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0].to, 0);
    EXPECT_EQ(link.sent[0].bytes, SkinRequest(code, "Red1"));
    link.sent.clear();
    FlushFramePacket(Session); // told once
    EXPECT_TRUE(link.sent.empty());

    // Guest 1 owns the skin: the host's request makes it ask the server.
    Online(1);
    std::vector<uint8_t> p = SkinRequest(code, "Red1");
    // From connection 2 the packet changes nothing; the same bytes from connection 0, the host,
    // queue the check.
    HandleImmediatePacket(p.data(), 2, int(p.size())); // not from the host
    EXPECT_EQ(SkinQueueCount(), 0);
    HandleImmediatePacket(p.data(), 0, int(p.size()));
    EXPECT_EQ(SkinQueueCount(), 1);
    FlushFramePacket(Session);
    Finish();
    messages.lines.clear();
    FlushFramePacket(Session);
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Requests()[1].substr(0, 5), "HEAD ");
    EXPECT_TRUE(messages.Has(std::string("SKIN : Your car skin is not on the skin server - ") +
                             code + "_Red1"));
    EXPECT_TRUE(link.sent.empty()); // its own skin is not asked of others

    // The flags travel in the third byte of a four-byte frame packet. Bit 0 set here refuses the
    // download of "Blue" just below.
    const uint8_t flags[4] = {FrameDownloadFlags, 0, 1, 0};
    EXPECT_TRUE(HandleGamePacket(0, flags, 4));
    EXPECT_EQ(DownloadFlags, 1);
    EXPECT_EQ(QueueSkinDownload(code, "Blue", false, false, false), 0);
}

// The master's skin flags stop (bit 0) and allow again the downloads of an
// internet host and of its guests, who get them in the next frame.
TEST_F(SessionSkinsTest, TheMastersSkinFlagsReachTheHostsDownloaderAndItsGuests) {
    Online(0);
    Master.internetHost = true;
    // Looks for the flags packet anywhere inside the frames sent to guests, because a frame can
    // carry other packets around it. Frames to connection 0, the host itself, do not count.
    const auto guestsGot = [&](uint8_t flag) {
        const uint8_t packet[4] = {FrameDownloadFlags, 0, flag, 0};
        for (const SentPacket& f : link.frames)
            if (f.to != 0 &&
                std::search(f.bytes.begin(), f.bytes.end(), packet, packet + 4) != f.bytes.end())
                return true;
        return false;
    };
    EXPECT_EQ(QueueSkinDownload(code, "Blue", true, false, false), 1);
    // The flags are in the byte after the four-byte tag: 1 stops downloads and 0, in the packet
    // further down, allows them again.
    const uint8_t stop[8] = {'M', 'G', 'S', 0, 1, 0, 0, 0};
    HandleMasterPacket(0, 8, stop);
    EXPECT_EQ(HostSkinFlags, 1u);
    EXPECT_EQ(QueueSkinDownload(code, "Gold", true, false, false), 0);
    Session.clock = 1000;
    FlushFramePacket(Session);
    EXPECT_TRUE(guestsGot(1));
    const uint8_t allow[8] = {'M', 'G', 'S', 0, 0, 0, 0, 0};
    HandleMasterPacket(0, 8, allow);
    EXPECT_EQ(QueueSkinDownload(code, "Gold", true, false, false), 1);
    // Emptied so that the packet found next must come from the second flush.
    link.frames.clear();
    Session.clock = 2000;
    FlushFramePacket(Session);
    EXPECT_TRUE(guestsGot(0));
    // TearDown does not reset this flag, and the last check needs it off as well.
    Master.internetHost = false;
    // A local host fetches nothing for online-only requests.
    EXPECT_EQ(QueueSkinDownload(code, "Green", true, false, false), 0);
}

TEST(HttpReplyReaderTest, LinesAndHeadersAreReadByTheirRules) {
    struct Case {
        std::string bytes;
        int result;
        bool done;
        uint64_t size;
    };
    const std::string longLine = "HTTP/1.1 200 OK\r\nX: " + std::string(130, 'a') + "\r\n";
    // A line may end in CR LF, LF CR, a lone CR or a zero byte, and header names are read in
    // either case. The string with zero bytes needs its length of 35 spelled out, or it would end
    // at the first zero. In the failing rows the number is the result code: 17 for no size, 16 for
    // the protocol, 29 for status 450, 19 for too big and 25 for a line that is too long. The
    // twenty-digit size does not even fit in 64 bits and must still count as too big.
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n", 0, true, 12},
        {"http/1.0 206 x\rCONTENT-LENGTH: 7\r\r", 0, true, 7 + 5},
        {"HTTP/1.1 200 OK\n\rcontent-length: 3\n\r\n\r", 0, true, 3 + 5},
        {std::string("HTTP/1.1 200 OK\0Content-Length: 4\0\0", 35), 0, true, 4 + 5},
        {"HTTP/1.1 200 OK\r\n\r\n", 17, false, 0},
        {"HTTP/1.1 500 Oops\r\n", 15, false, 0},
        {"HTTP/11 200 OK\r\n", 16, false, 0},
        {"HTTP/1.1 450 x\r\n", 29, false, 0},
        {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n", 19, false, 0},
        {longLine, 25, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        // A new reader for each case, since it keeps its place in the reply, its result and its
        // size between calls of Feed.
        HttpReplyReader r;
        r.sizeLimit = 1000;
        // Resumed cases (status 206 and the others with a size over the body)
        // count the held bytes in.
        r.resumeOffset = c.size > 0 && c.bytes.find("Length: 12") == std::string::npos ? 5 : 0;
        r.Feed(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(r.done, c.done);
        // The size is compared only for replies whose headers were read to the end.
        if (c.done) {
            EXPECT_EQ(r.size, c.size);
        }
    }
    HttpReplyReader sized;
    sized.sizeLimit = 1000;
    // With an expected size of 10, a reply announcing 11 fails with 18 although it is far below
    // the limit of 1000.
    sized.expectedSize = 10;
    const std::string wrong = "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n";
    sized.Feed(reinterpret_cast<const uint8_t*>(wrong.data()), wrong.size());
    EXPECT_EQ(sized.result, 18);
}

// Letters beyond ASCII are raised as in Windows-1252 before they are escaped: E9 becomes C9, FF
// becomes 9F and 9A becomes 8A. F7 is the division sign, which has no upper case, and stays.
TEST(EscapeUrlTextTest, UpperCaseAndEscapesAsTheServerExpects) {
    EXPECT_EQ(EscapeUrlText("Red 1#%&x"), "RED%201%23%25%26X");
    EXPECT_EQ(EscapeUrlText("\xE9"), "%C9");
    EXPECT_EQ(EscapeUrlText("\xFF\x9A\xF7"), "%9F%8A%F7");
    EXPECT_EQ(SkinRequestTarget("HEL", "a b", 256), "/HEL/256/HEL_A%20B.JPG");
}

// The update check's records as the master sends them.
Bytes FileRecord(int count, int mirrors, const char* name, uint32_t size, uint32_t crc) {
    Bytes b(kUpdateFileRecord, 0);
    std::memcpy(b.data(), "AUI", 4);
    b[9] = uint8_t(count);
    b[10] = uint8_t(mirrors);
    std::memcpy(b.data() + 80, name, std::min<size_t>(std::strlen(name), 40));
    std::memcpy(b.data() + 120, "INSTALL1", 8);
    for (int i = 0; i < 4; ++i) b[size_t(128 + i)] = uint8_t(size >> (8 * i));
    for (int i = 0; i < 4; ++i) b[size_t(132 + i)] = uint8_t(crc >> (8 * i));
    return b;
}

// The prefix has 80 bytes from 4, the description 40 from 84 and the location 20 from 124. As in
// FileRecord, a text that fills its field has no ending null.
Bytes MirrorRecord(const std::string& prefix, const char* description, const char* location) {
    Bytes b(kUpdateMirrorRecord, 0);
    std::memcpy(b.data(), "MIR", 4);
    std::memcpy(b.data() + 4, prefix.data(), std::min<size_t>(prefix.size(), 80));
    std::memcpy(b.data() + 84, description, std::min<size_t>(std::strlen(description), 40));
    std::memcpy(b.data() + 124, location, std::min<size_t>(std::strlen(location), 20));
    return b;
}

class UpdateTest : public DownloadsTest {
protected:
    void SetUp() override {
        DownloadsTest::SetUp();
        ResetUiTexts();
        UpdateClear();
        MasterLinkReset();
    }
    void TearDown() override {
        // The link is closed before its state and the update lists are reset.
        CloseMasterLink();
        MasterLinkReset();
        UpdateClear();
        DownloadsTest::TearDown();
    }
    // Runs the update until its download stops.
    void Run() {
        // UpdateStep returns true as long as there is more to do. The limit is again about 15 s,
        // and the ASSERT leaves only this helper.
        for (int i = 0; i < 3000 && UpdateStep(); ++i) platform::SleepMs(5);
        ASSERT_FALSE(DownloadBusy());
    }
};

TEST_F(UpdateTest, RecordsAreTakenOnlyWhenWholeAndTheirNamesStayInTheUpdateFolder) {
    const std::string longName(40, 'a');
    // A name must be a plain relative path with forward slashes, without empty, "." or ".." parts,
    // and must end inside its field. Sizes from 4 up to and including kFileSizeLimit are taken; 3
    // and one over the limit show both edges.
    struct Case {
        Bytes record;
        bool taken;
    } files[] = {
        {FileRecord(2, 0, "tvn", 4, 1), true},
        {FileRecord(2, 3, "data/lang/Eng.txt", kFileSizeLimit, 1), true},
        {FileRecord(2, 0, "../cfg.txt", 100, 1), false},
        {FileRecord(2, 0, "/etc/passwd", 100, 1), false},
        {FileRecord(2, 0, "data//x", 100, 1), false},
        {FileRecord(2, 0, "data\\x", 100, 1), false},
        {FileRecord(2, 0, "a/./b", 100, 1), false},
        {FileRecord(2, 0, longName.c_str(), 100, 1), false}, // unended
        {FileRecord(2, 0, "tvn", 3, 1), false},
        {FileRecord(2, 0, "tvn", kFileSizeLimit + 1, 1), false},
    };
    for (const Case& c : files) {
        UpdateFile f;
        EXPECT_EQ(ReadUpdateFile(c.record.data(), int(c.record.size()), &f), c.taken)
            << reinterpret_cast<const char*>(c.record.data() + 80);
    }
    Bytes wrongTag = FileRecord(1, 0, "tvn", 100, 1);
    wrongTag[2] = 'X';
    UpdateFile f;
    EXPECT_FALSE(ReadUpdateFile(wrongTag.data(), kUpdateFileRecord, &f));
    Bytes good = FileRecord(3, 2, "data/x.bin", 1234, 0xABCD);
    EXPECT_FALSE(ReadUpdateFile(good.data(), kUpdateFileRecord - 1, &f));
    ASSERT_TRUE(ReadUpdateFile(good.data(), kUpdateFileRecord, &f));
    EXPECT_EQ(f.count, 3);
    EXPECT_EQ(f.mirrors, 2);
    EXPECT_EQ(f.size, 1234u);
    EXPECT_EQ(f.crc, 0xABCDu);
    // The install name fills all 8 bytes and the size follows directly, so the reader has to add
    // the ending null itself.
    EXPECT_STREQ(f.installName, "INSTALL1");

    UpdateMirror m;
    Bytes mirror = MirrorRecord("mirror.test/files/", "Mirror", "Here");
    EXPECT_TRUE(ReadUpdateMirror(mirror.data(), kUpdateMirrorRecord, &m));
    EXPECT_STREQ(m.location, "Here");
    // A file's name is appended directly to the prefix, so a prefix without a closing slash is
    // refused.
    Bytes noSlash = MirrorRecord("mirror.test/files", "Mirror", "Here");
    EXPECT_FALSE(ReadUpdateMirror(noSlash.data(), kUpdateMirrorRecord, &m));
    // This location is exactly 20 characters long and fills its field, so it has no end.
    Bytes unended = MirrorRecord("mirror.test/", "Mirror", "Somewhere far away!!");
    EXPECT_FALSE(ReadUpdateMirror(unended.data(), kUpdateMirrorRecord, &m));

    // From 5 MB or so the decimals go, at 1.26 one is kept, and below 1 MB the text turns to KB:
    // 0.3 x 1024 is 307.2, shown as 307.
    const struct {
        double megabytes;
        const char* text;
    } sizes[] = {{5.2, "5 MB"}, {1.26, "1.3 MB"}, {0.3, "307 KB"}};
    for (const auto& c : sizes) {
        char text[16];
        FormatUpdateSize(text, sizeof text, c.megabytes);
        EXPECT_STREQ(text, c.text);
    }
}

// A clock that stands still: UpdateHandler stamps each message with 1000, and the test later
// passes times relative to it to bring about the timeout.
uint32_t updateClock = 1000;
void UpdateHandler(int, int length, const uint8_t* data) {
    UpdateMasterMessage(data, length, updateClock);
}

TEST_F(UpdateTest, TheMasterGivesFilesAndMirrorsOneAtATimeOnTheListRequest) {
    FakeMaster master;
    std::strcpy(Config.masterServer, "127.0.0.1");
    Config.masterPort = master.port;
    Config.updateSetting = 1;
    // Both ends of the link live in this test, so the reads on the master's side are given this
    // function to let the program receive and answer.
    auto poll = [] { MasterReceive(UpdateHandler); };

    ASSERT_TRUE(ConnectToMaster(MasterListHosts));
    ASSERT_TRUE(master.Accept());
    Bytes request = *master.Read();
    EXPECT_EQ(request[65], 1) << "the request asks for updates";
    // The first record announces two files. The program asks for the next with the tag "AUI", and
    // after the last file it asks for mirrors with "MIR", one request for each record.
    master.Send(FileRecord(2, 0, "a.bin", 100, 1));
    EXPECT_EQ(master.Read(poll), (Bytes{'A', 'U', 'I', 0}));
    EXPECT_TRUE(Update.receiving);
    master.Send(FileRecord(0, 2, "b/c.bin", 200, 2));
    EXPECT_EQ(master.Read(poll), (Bytes{'M', 'I', 'R', 0})) << "the last file names two mirrors";
    master.Send(MirrorRecord("one.test/u/", "First", "North"));
    EXPECT_EQ(master.Read(poll), (Bytes{'M', 'I', 'R', 0}));
    master.Send(MirrorRecord("two.test/u/", "Second", "South"));
    EXPECT_FALSE(master.Read(poll)) << "the program closes the link with the lists whole";
    EXPECT_FALSE(Update.receiving);
    ASSERT_EQ(Update.files.size(), 2u);
    EXPECT_EQ(Update.totalSize, 300u);
    ASSERT_EQ(Update.mirrors.size(), 2u);
    EXPECT_STREQ(Update.mirrors[1].location, "South");
    const char* text = nullptr;
    EXPECT_FALSE(UpdateReceiveStep(updateClock, &text));

    // A list without mirrors gets the main update server as its only one.
    UpdateClear();
    // Written without a closing slash; the prefix made from it below has one, so that names can be
    // appended.
    std::strcpy(Config.updateServer, "main.test/updates");
    ASSERT_TRUE(ConnectToMaster(MasterListHosts));
    ASSERT_TRUE(master.Accept());
    master.Read();
    master.Send(FileRecord(1, 0, "a.bin", 100, 1));
    EXPECT_FALSE(master.Read(poll));
    ASSERT_EQ(Update.mirrors.size(), 1u);
    EXPECT_STREQ(Update.mirrors[0].prefix, "main.test/updates/");

    // A master that goes quiet: the link closes after 20 s, and the check ends.
    UpdateClear();
    ASSERT_TRUE(ConnectToMaster(MasterListHosts));
    ASSERT_TRUE(master.Accept());
    master.Read();
    master.Send(FileRecord(2, 0, "a.bin", 100, 1));
    EXPECT_EQ(master.Read(poll), (Bytes{'A', 'U', 'I', 0}));
    // At exactly the limit the link stays open. One step later it is closed, but the call still
    // returns false; only the call after that finds the link gone with the list incomplete and
    // ends the check with its text.
    EXPECT_FALSE(UpdateReceiveStep(updateClock + kUpdateMessageLimit, &text));
    EXPECT_TRUE(Master.connected);
    EXPECT_FALSE(UpdateReceiveStep(updateClock + kUpdateMessageLimit + 1, &text));
    EXPECT_FALSE(Master.connected);
    ASSERT_TRUE(UpdateReceiveStep(updateClock + kUpdateMessageLimit + 2, &text));
    EXPECT_STREQ(text, "Did not receive automatic update information");
    EXPECT_EQ(Update.result, UpdateFailed);

    // A record naming a path outside the update folder ends the check.
    UpdateClear();
    ASSERT_TRUE(ConnectToMaster(MasterListHosts));
    ASSERT_TRUE(master.Accept());
    master.Read();
    // The refused record is not kept, and the program closes the link instead of asking for the
    // second file.
    master.Send(FileRecord(2, 0, "../../bin/tvn", 100, 1));
    EXPECT_FALSE(master.Read(poll));
    EXPECT_EQ(Update.result, UpdateFailed);
    EXPECT_TRUE(Update.files.empty());
    Config.masterServer[0] = 0;
}

TEST_F(UpdateTest, FilesAreCheckedSkippedWhenPresentAndFetchedFromTheMainServerWhenAMirrorFails) {
    const std::string present = "already here", fresh = "the new file's contents";
    const uint32_t presentCrc = CrcOfBlock(present.data(), present.size());
    const uint32_t freshCrc = CrcOfBlock(fresh.data(), fresh.size());
    // The first answer goes to the mirror's request and the second to the main server's; both are
    // this one server and differ only in their path.
    TestServer server({Answer("404 Not Found", ""), Answer("200 OK", fresh)});
    const std::string host = "127.0.0.1:" + std::to_string(server.port);
    std::snprintf(Config.updateServer, sizeof Config.updateServer, "%s/main", host.c_str());
    ASSERT_TRUE(platform::MakeDirectory("data"));
    ASSERT_TRUE(platform::MakeDirectory(kUpdateFolder));
    ASSERT_TRUE(platform::WriteWholeFile("data/update/old.txt", present.data(), present.size()));

    // Fills the lists as the master's records would have done, keeping totalSize in step with the
    // files.
    auto addFile = [](const char* name, uint32_t size, uint32_t crc, int mirrors) {
        UpdateFile f;
        std::strcpy(f.name, name);
        f.size = size;
        f.crc = crc;
        f.mirrors = uint8_t(mirrors);
        Update.files.push_back(f);
        Update.totalSize += size;
    };
    addFile("old.txt", uint32_t(present.size()), presentCrc, 1);
    addFile("sub/new.bin", uint32_t(fresh.size()), freshCrc, 1);
    Update.announced = 2;
    UpdateMirror mirror;
    std::snprintf(mirror.prefix, sizeof mirror.prefix, "%s/mirror/", host.c_str());
    std::strcpy(mirror.location, "Faraway");
    Update.mirrors.push_back(mirror);

    // Mirrors count from 0, so with a single one in the list the choice 1 names none and is
    // refused with a text.
    EXPECT_STREQ(UpdateStart(1), "Please select a download mirror near you");
    ASSERT_EQ(UpdateStart(0), nullptr);
    Run();
    EXPECT_TRUE(Update.finished);
    // Success is told by finished; result keeps the value UpdateRunning.
    EXPECT_EQ(Update.result, UpdateRunning);
    EXPECT_EQ(dir.Read("data/update/sub/new.bin"), fresh);
    ASSERT_EQ(server.Requests().size(), 2u) << "the present file is not asked for";
    EXPECT_EQ(server.Requests()[0].rfind("GET /mirror/sub/new.bin HTTP/1.1\r\n", 0), 0u);
    EXPECT_EQ(server.Requests()[1].rfind("GET /main/sub/new.bin HTTP/1.1\r\n", 0), 0u);
    // Three entries for two files: 35 for the one already present with the right size and CRC, 13
    // for the mirror's "Not found" and 1 for the fetch from the main server.
    ASSERT_EQ(Update.log.size(), 3u);
    EXPECT_EQ(Update.log[0].result, 35);
    EXPECT_EQ(Update.log[1].result, 13);
    EXPECT_EQ(Update.log[2].result, 1);
    EXPECT_TRUE(messages.Has("Not found : ^LFaraway"));
    EXPECT_TRUE(messages.Has("Downloaded : sub/new.bin"));
    EXPECT_TRUE(messages.Has("saved in data/update - they are not installed"));
}

TEST_F(UpdateTest, AFileThatFailsItsCheckIsNotKeptAndEndsTheUpdate) {
    const std::string body = "contents";
    std::string wrong = body;
    // The length stays right, so the file fails on its CRC alone.
    wrong[0] = 'X';
    TestServer server({Answer("200 OK", wrong)});
    std::snprintf(Config.updateServer, sizeof Config.updateServer, "127.0.0.1:%d/u/", server.port);
    UpdateFile f;
    std::strcpy(f.name, "x.bin");
    f.size = uint32_t(body.size());
    f.crc = CrcOfBlock(body.data(), body.size());
    Update.files.push_back(f);
    Update.announced = 1;
    UpdateMirror main;
    // The only mirror is the main server itself. The single scripted answer is enough: the
    // corrupted file ends the update without a second request.
    std::strcpy(main.prefix, MainUpdatePrefix().c_str());
    Update.mirrors.push_back(main);
    ASSERT_EQ(UpdateStart(0), nullptr);
    Run();
    EXPECT_EQ(Update.result, UpdateFailed);
    EXPECT_FALSE(Update.finished);
    EXPECT_STREQ(Update.text, "Corrupted file");
    EXPECT_FALSE(platform::FileExists("data/update/x.bin"));

    // Cancelled before it starts: nothing is fetched.
    UpdateClear();
    Update.files.push_back(f);
    Update.mirrors.push_back(main);
    UpdateCancel();
    EXPECT_EQ(Update.result, UpdateCancelled);
    EXPECT_NE(UpdateStart(0), nullptr);
    EXPECT_EQ(server.Requests().size(), 1u);
}

} // namespace
