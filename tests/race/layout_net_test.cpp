// Layout edits and transfer through the frame packets: a session of one
// machine whose queued packets come back in order, as the lock-step session
// delivers them everywhere.
#include "race/layout_net.h"

#include "core/base/packet_types.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "race/race.h"
#include "race/race_net.h"
#include "race/race_settings.h"
#include "support/temp_dir.h"
#include "world/layout_file.h"
#include "world/layout_objects.h"
#include "world/track_object.h"
#include "world/track_world.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

namespace {

using Packet = std::vector<uint8_t>;

std::deque<Packet>& Queue() {
    static std::deque<Packet> q;
    return q;
}
std::vector<std::string>& Lines() {
    static std::vector<std::string> l;
    return l;
}

class LayoutNetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetUiTexts();
        saved = Ui;
        Ui.message = [](const char* text, int) { Lines().push_back(text); };
        Ui.messageError = [](const char* text) { Lines().push_back(text); };
        Lines().clear();
        Queue().clear();
        RaceNet = {};
        RaceNet.queuePacket = [](const uint8_t* p, int size) { Queue().emplace_back(p, p + size); };
        // Connection 1 is a guest with admin rights, 2 one without.
        RaceNet.connectionIsAdmin = [](int c) { return c == 1; };
        LayoutClearCircles();
        LayoutRouteReset();
        w = NewWorld();
        CurrentWorld = w;
        w->duplicators.resize(2);
        w->duplicators[1].layoutUse = 1;
        w->grid.originX = w->grid.originY = -500 * 65536;
        w->grid.endX = w->grid.endY = 500 * 65536;
    }
    void TearDown() override {
        ResetLayoutSend();
        LayoutClearAll(w);
        CurrentWorld = nullptr;
        DeleteWorld(w);
        RaceNet = {};
        Ui = saved;
    }
    // Delivers the queued packets (and those they queue) from connection c;
    // returns the types and record counts seen.
    std::vector<int> Deliver(int c) {
        std::vector<int> seen;
        while (!Queue().empty()) {
            Packet p = Queue().front();
            Queue().pop_front();
            seen.push_back(p[0] == FrameLayoutObjects ? 1000 + p[1] + 100 * p[2] : p[0]);
            if (p[0] == FrameLayoutEdit) OnLayoutEditPacket(p.data(), int(p.size()), c);
            if (p[0] == FrameLayoutObjects) OnLayoutObjectsPacket(p.data(), int(p.size()), c);
            if (p[0] == FrameRaceLength) OnRaceLengthPacket(p.data(), int(p.size()), c);
            if (p[0] == FrameTrackReady) OnLayoutTrackReadyPacket(p.data(), int(p.size()), c);
        }
        return seen;
    }
    Packet Edit(int action, const LayoutObjectRecord& r) {
        Packet p(LayoutEditPacketSize);
        MakeLayoutEditPacket(p.data(), action, r);
        return p;
    }
    TrackWorld* w = nullptr;
    UiHooks saved;
};

// A 40-record file goes out as a clear and packets of 16, 16 and 8 records,
// each sent when the one before came back; the last says so.
TEST_F(LayoutNetTest, ALayoutStreamsSixteenRecordsAPacket) {
    TempDir dir;
    for (int i = 0; i < 40; ++i)
        LayoutAddObject(w, LayoutLibraryRecord(1, i, 0, 0, 0), false, false);
    ASSERT_TRUE(LayoutSave(w, "forty.lyt", 3));
    LayoutClearAll(w);
    ASSERT_TRUE(LayoutSendBegin("forty.lyt"));
    EXPECT_TRUE(LayoutSending());
    EXPECT_EQ(Deliver(0), (std::vector<int>{FrameLayoutEdit, 1016, 1016, 1108, FrameTrackReady}));
    EXPECT_FALSE(LayoutSending());
    EXPECT_EQ(w->layoutObjectCount, 40);
    // An empty layout: the clear and the end of the change.
    ASSERT_TRUE(LayoutWriteEmpty("empty.lyt"));
    ASSERT_TRUE(LayoutSendBegin("empty.lyt"));
    EXPECT_EQ(Deliver(0), (std::vector<int>{FrameLayoutEdit, FrameTrackReady}));
    EXPECT_EQ(w->layoutObjectCount, 0);
    // A file older than streamed layouts is not sent.
    dir.Write("old.lyt", std::string("TVNLYT\x00\xf5\x00\x00\x01\x01", 12));
    EXPECT_FALSE(LayoutSendBegin("old.lyt"));
    EXPECT_TRUE(Queue().empty());
}

// A joiner takes the host's layout as the state transfer hands it over, 16
// records a packet: the same records, a start among them, and nothing sent
// from the joiner (no race length, no end of a change).
TEST_F(LayoutNetTest, AJoinerTakesTheHostsLayoutRecords) {
    LayoutAddObject(w, LayoutRouteRecord(1, 0, 0, 0, 0, 0), false, false);
    for (int i = 0; i < 20; ++i)
        LayoutAddObject(w, LayoutLibraryRecord(1, 10 + i, 0, 0, 0), false, false);
    const std::vector<LayoutObjectRecord> host = LayoutRecords(w);
    ASSERT_EQ(host.size(), 21u);
    LayoutClearAll(w);
    for (size_t at = 0; at < host.size(); at += LayoutRecordsPerPacket) {
        Packet p(LayoutObjectsPacketSize);
        p[0] = FrameLayoutObjects;
        const size_t n = std::min<size_t>(host.size() - at, LayoutRecordsPerPacket);
        p[1] = uint8_t(n);
        p[2] = at + n >= host.size() ? 1 : 0;
        for (size_t i = 0; i < n; ++i)
            LayoutRecordToBytes(host[at + i], p.data() + 4 + i * LayoutRecordSize);
        EXPECT_TRUE(LayoutTakeJoinObjects(p.data(), int(p.size())));
    }
    EXPECT_EQ(LayoutRecords(w), host);
    EXPECT_TRUE(LayoutHasStart(w));
    EXPECT_TRUE(Queue().empty());
    Packet wrong(LayoutObjectsPacketSize - 4);
    wrong[0] = FrameLayoutObjects;
    EXPECT_FALSE(LayoutTakeJoinObjects(wrong.data(), int(wrong.size())));
}

// A layout with its own start sets the race length its file holds, once the
// start position has come back; the change ends with packet 23. Another
// machine's stream sends neither.
TEST_F(LayoutNetTest, ALayoutWithAStartSetsItsRaceLength) {
    TempDir dir;
    SetRaceLengthCode(5);
    LayoutAddObject(w, LayoutRouteRecord(1, 0, 0, 0, 0, 0), false, false);
    LayoutAddObject(w, LayoutLibraryRecord(1, 10, 0, 0, 0), false, false);
    ASSERT_TRUE(LayoutSave(w, "start.lyt", 12));
    LayoutClearAll(w);
    ASSERT_TRUE(LayoutSendBegin("start.lyt"));
    EXPECT_EQ(Deliver(0),
              (std::vector<int>{FrameLayoutEdit, 1102, FrameRaceLength, FrameTrackReady}));
    EXPECT_EQ(RaceLengthCode(), 12);
    EXPECT_TRUE(LayoutHasStart(w));
    LayoutClearAll(w);
    SetRaceLengthCode(5);
    Packet p(LayoutObjectsPacketSize, 0);
    p[0] = FrameLayoutObjects;
    p[1] = 1;
    p[2] = 1;
    LayoutRecordToBytes(LayoutRouteRecord(1, 0, 0, 0, 0, 0), p.data() + 4);
    Queue().push_back(p);
    EXPECT_EQ(Deliver(1), (std::vector<int>{1101}));
    EXPECT_TRUE(LayoutHasStart(w));
    EXPECT_EQ(RaceLengthCode(), 5);
    SetRaceLengthCode(0);
}

// Another machine's records go through the world's checks; only what passes
// applies, and a packet claiming more than 16 records reads 16.
TEST_F(LayoutNetTest, RecordsFromAnotherMachineAreCheckedBeforeTheyApply) {
    Packet p(LayoutObjectsPacketSize, 0);
    p[0] = FrameLayoutObjects;
    p[1] = 255;
    p[2] = 1;
    LayoutObjectRecord records[] = {
        LayoutLibraryRecord(1, 10, 10, 0, 0),   // applies
        LayoutLibraryRecord(0, 20, 10, 0, 0),   // an entry not for layouts
        LayoutLibraryRecord(7, 30, 10, 0, 0),   // no such entry
        LayoutLibraryRecord(1, 900, 10, 0, 0),  // outside the world
        LayoutRouteRecord(2, 5, 0, 0, 0, 0),    // applies
        LayoutRouteRecord(2, 5, 50, 50, 0, 0),  // a second finish line
        LayoutObjectRecord{0, 0, 0, 0x13, 0, 0} // no route bit, not a library object
    };
    for (size_t i = 0; i < std::size(records); ++i)
        LayoutRecordToBytes(records[i], p.data() + 4 + i * LayoutRecordSize);
    for (int i = int(std::size(records)); i < 16; ++i) p[4 + i * 8 + 6] = 200; // unknown entries
    EXPECT_EQ(LayoutApplyObjectsPacket(p.data(), int(p.size()), 1), 2);
    EXPECT_EQ(w->layoutObjectCount, 2);
    Packet e = Edit(LayoutEditAdd, LayoutLibraryRecord(1, 2000, 0, 0, 0));
    EXPECT_FALSE(LayoutApplyEditPacket(e.data(), int(e.size()), 1).applied);
    e = Edit(9, LayoutLibraryRecord(1, 5, 5, 0, 0));
    EXPECT_FALSE(LayoutApplyEditPacket(e.data(), int(e.size()), 1).applied);
    EXPECT_EQ(w->layoutObjectCount, 2);
    Queue().push_back(Edit(LayoutEditClear, LayoutObjectRecord{}));
    Deliver(1);
    EXPECT_EQ(w->layoutObjectCount, 0);
    EXPECT_EQ(w->objectCount, 0);
}

// The own editor's object with no ground under it is added, answered, and
// taken away again by a remove that every machine applies; another machine's
// add is not second-guessed.
TEST_F(LayoutNetTest, AnObjectWithoutGroundFromTheOwnEditorGoesAgain) {
    LayoutObjectRecord cone = LayoutLibraryRecord(1, 3, 4, 0, 0);
    Queue().push_back(Edit(LayoutEditAdd, cone));
    EXPECT_EQ(Deliver(0), (std::vector<int>{FrameLayoutEdit, FrameLayoutEdit}));
    EXPECT_EQ(w->layoutObjectCount, 0);
    ASSERT_FALSE(Lines().empty());
    EXPECT_EQ(Lines().back(), "Can't add : invalid position");
    Queue().push_back(Edit(LayoutEditAdd, cone));
    Deliver(1);
    EXPECT_EQ(w->layoutObjectCount, 1);
    Queue().push_back(Edit(LayoutEditRemove, cone));
    Deliver(2);
    EXPECT_EQ(w->layoutObjectCount, 1) << "a guest without admin rights edits nothing";
    Queue().push_back(Edit(LayoutEditRemove, cone));
    Deliver(1);
    EXPECT_EQ(w->layoutObjectCount, 0);
}

} // namespace
