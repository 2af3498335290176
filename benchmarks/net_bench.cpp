// Packet dispatch: a full frame packet of mixed game packets through the frame
// dispatcher, a TCP stream of immediate packets through the framing and the
// envelopes, the net frame of a full session, and the position packets of a
// full grid.

#include "net/packets.h"
#include "net/session.h"
#include "net/session_game.h"
#include "net/transport.h"

#include "core/base/game_state.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

int applied = 0;
void Count(const uint8_t*, int, int) {
    ++applied;
}

void Prepare() {
    for (auto& h : FramePacketHandlers) h = Count;
    for (auto& h : ImmediatePacketHandlers) h = Count;
    Transport = NetTransportState{};
}

// Queued packets of one busy net frame: 248 bytes of 4-, 8-, 12- and 20-byte
// packets from the host, as a frame packet holds them.
std::vector<uint8_t> BusyFrame() {
    const int types[][2] = {{14, 4}, {13, 4}, {36, 8}, {40, 12}, {47, 20}, {12, 4}};
    std::vector<uint8_t> frame;
    for (int i = 0; frame.size() < 230; ++i) {
        const int* t = types[i % 6];
        frame.push_back(uint8_t(t[1]));
        frame.push_back(uint8_t(t[0]));
        frame.insert(frame.end(), size_t(t[1] - 1), 0);
    }
    return frame;
}

void FramePacketDispatch(benchmark::State& state) {
    Prepare();
    std::vector<uint8_t> frame = BusyFrame();
    for (auto _ : state) {
        ApplyFramePackets(0, frame.data(), int(frame.size()));
        benchmark::DoNotOptimize(applied);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.size()));
}
BENCHMARK(FramePacketDispatch);

void StreamDispatch(benchmark::State& state) {
    Prepare();
    // 2 KB of framed immediate packets: race progress, skin requests, warnings.
    std::vector<uint8_t> stream;
    const int kinds[][2] = {{59, 132}, {65, 24}, {68, 4}};
    for (int i = 0; stream.size() + 134 < kReceiveBufferSize; ++i) {
        const int* k = kinds[i % 3];
        stream.push_back(uint8_t(k[1] + 1));
        stream.push_back(EnvelopeImmediate);
        stream.push_back(uint8_t(k[0]));
        stream.insert(stream.end(), size_t(k[1] - 1), 0);
    }
    NetConnection& c = NetConnections[0];
    for (auto _ : state) {
        std::memcpy(c.receive, stream.data(), stream.size());
        c.receiveCount = int(stream.size());
        ParseFrames(c, HandleSessionMessage, 1);
        benchmark::DoNotOptimize(applied);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
}
BENCHMARK(StreamDispatch);

// The lock step of a full session: one busy frame message from each of 47
// guests stored in the rings, then the net frame stepped.
void SessionNetFrame(benchmark::State& state) {
    Prepare();
    static NetSession s;
    NetSessionClear(s, kGameConnections, 0, 0);
    SetSessionOnline(s, true, 0);
    s.apply = [](NetSession&, int, const uint8_t*, int) { ++applied; };
    std::vector<uint8_t> message = {0, 0, 0, 0, 0};
    // A guest's busy frame: packets any connection may send.
    const int types[][2] = {{14, 4}, {13, 4}, {47, 20}, {30, 4}};
    for (int i = 0; message.size() < 230; ++i) {
        message.push_back(uint8_t(types[i % 4][1]));
        message.push_back(uint8_t(types[i % 4][0]));
        message.insert(message.end(), size_t(types[i % 4][1] - 1), 0);
    }
    for (auto _ : state) {
        message[1] = uint8_t(s.netFrame);
        message[2] = uint8_t(s.netFrame >> 8);
        RingAppend(s, 0, nullptr, 0);
        for (int c = 1; c < kGameConnections; ++c)
            ReceiveFramePacket(s, c, message.data(), int(message.size()));
        StepNetFrame(s);
        benchmark::DoNotOptimize(applied);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(SessionNetFrame);

// One race step of a full grid online: a position packet from each of 31
// remote cars stored, then handed to the cars when their step comes.
void PositionStoreStep(benchmark::State& state) {
    static uint32_t step = 150;
    NetSessionClear(Session, 32, 0, 0);
    SessionGame = SessionGameHooks{};
    SessionGame.raceStep = [] { return step; };
    SessionGame.findEntry = [](int id, PositionEntry* out) {
        *out = {id, true, id == 0};
        return id < 32;
    };
    SessionGame.applyToCar = [](int, const uint8_t*, const RemoteCarAge& age) {
        applied += age.replaySteps;
    };
    ClearStoredPositions();
    GameMode = GameLive;
    uint8_t packet[kPositionPacketSize] = {};
    for (auto _ : state) {
        ++step;
        for (int id = 1; id < 32; ++id) {
            packet[2] = uint8_t(id);
            StorePositionPacket(packet, step - 2, id, "UDP");
        }
        DeliverDuePositions(step);
        benchmark::DoNotOptimize(applied);
    }
    GameMode = GameNone;
    state.SetItemsProcessed(int64_t(state.iterations()) * 31);
}
BENCHMARK(PositionStoreStep);

} // namespace
