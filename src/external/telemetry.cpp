// The Dialvex and Motrex outputs: their sockets, their pacing in the game
// frame and the filling of their datagrams (layouts in telemetry.h).

#include "external/telemetry.h"

#include "core/base/config.h"
#include "core/base/game_state.h"
#include "core/base/packet.h"
#include "core/base/player_profile.h"
#include "core/base/start_mode.h"
#include "external/telvex_local.h"
#include "net/net.h"
#include "net/transport.h"
#include "platform/sockets.h"
#include "presentation/dash_lights.h"
#include "race/game_session.h"
#include "race/pit_panels.h"
#include "race/race_record.h"
#include "vehicle/car.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// One output. Program lifetime: connected at a game start or by a client,
// disconnected at the game's end; the client's destination and delay are
// kept here, never in the settings.
struct TelemetryOutput {
    platform::SocketHandle socket = platform::kNoSocket;
    bool connected = false;
    uint32_t lastSend = 0;       ///< race step of the last datagram
    platform::NetAddress client; ///< mode 3: the client's IP and UDP port
    uint32_t clientDelay = 1;    ///< mode 3: race steps
};
TelemetryOutput outputs[3]; // by TelemetryOutputIndex

// One output's settings under common names, so that connecting, pacing and requests are written
// once for both. mode is a reference into Config: writing it changes the setting itself.
struct OutputSettings {
    int& mode;
    int delay;
    const char* ip;
    const char* port;
    int id;
    int user;
    const char* prefix;
    const char* name;
};

OutputSettings Settings(int output) {
    if (output == OutputMotrex)
        return {Config.motrexMode, Config.motrexDelay, Config.motrexIp,        Config.motrexPort,
                Config.motrexId,   UserMotrex,         "Motrex::UDPConnect :", "Motrex :"};
    return {Config.dialvexMode, Config.dialvexDelay, Config.dialvexIp,        Config.dialvexPort,
            Config.dialvexId,   UserDialvex,         "Dialvex::UDPConnect :", "Dialvex :"};
}

// Race steps between two datagrams. A configured delay below 1 counts as 1, which also keeps a
// negative value from turning into a huge unsigned one.
uint32_t DelayOf(int output) {
    const OutputSettings s = Settings(output);
    return s.mode == 3 ? outputs[output].clientDelay : uint32_t(std::max(s.delay, 1));
}

// Copies at most 16 bytes of the text into the field; a 16-character text
// has no terminating zero.
void DisplayText(uint8_t* field, const char* text) {
    // Bytes after a shorter text are left as they are, so the field must already be zero;
    // DialvexFill clears the whole datagram first.
    std::memcpy(field, text, std::min<size_t>(std::strlen(text), 16));
}

void Send(int output, const Car& car, uint32_t step) {
    TelemetryOutput& o = outputs[output];
    const OutputSettings s = Settings(output);
    uint8_t packet[kDialvexSize + 4] = {};
    int size = output == OutputMotrex ? kMotrexSize : kDialvexSize;
    if (output == OutputMotrex)
        MotrexFill(car, step, packet);
    else
        DialvexFill(car, step, packet);
    if (s.id) {
        PacketWriter(packet + size, 4).U32(uint32_t(s.id));
        size += 4;
    }
    platform::Send(o.socket, packet, size_t(size));
    o.lastSend = step;
}

// Counts from the last datagram, not on a fixed grid: with a delay of 10 and a datagram at step
// 500 the next is due at 510. If the frame ends at 513 it goes out then, and the following one is
// due at 523.
bool Due(int output, uint32_t step) {
    const TelemetryOutput& o = outputs[output];
    return o.connected && step >= o.lastSend + DelayOf(output);
}

} // namespace

// A client's request made outside a game has stored mode 3, the destination and the delay without
// opening a socket; such an output connects here like a configured one.
void TelemetryGameStarted() {
    if (Config.motrexMode != 0 && !RaceView.multiplayerReplayPlayback)
        TelemetryConnect(OutputMotrex);
    if (Config.dialvexMode != 0) TelemetryConnect(OutputDialvex);
}

void TelemetryGameEnded() {
    TelemetryDisconnect(OutputMotrex);
    TelemetryDisconnect(OutputDialvex);
}

// Undoes the rotations one after another: the heading comes from the forward axis on the ground
// plane, both axes are turned back by it to get the pitch, and the up axis by the pitch to get the
// roll. A forward axis of (0, 1, 0) gives heading 0, and (-1, 0, 0) gives atan2(1, 0), about
// 1.571.
void MotrexAngles(const Matrix3& orientation, float* heading, float* pitch, float* roll) {
    // The angles' rule reads a matrix whose columns are the car's forward,
    // up and right axes; the car keeps right, forward and up.
    float m[3][3];
    for (int r = 0; r < 3; ++r) {
        m[r][0] = orientation.m[r][1];
        m[r][1] = orientation.m[r][2];
        m[r][2] = orientation.m[r][0];
    }
    *heading = *pitch = *roll = 0;
    // Without a horizontal part the forward axis has no heading, and atan2 would turn rounding
    // noise into an arbitrary angle.
    if (std::fabs(m[0][0]) < 0.001f && std::fabs(m[1][0]) < 0.001f) return;
    const float h = std::atan2(-m[0][0], m[1][0]);
    *heading = h;
    const float c = std::cos(-h), s = std::sin(-h);
    // With the heading turned back, a and d are the up axis's sideways and forward parts and b is
    // the forward axis's horizontal length. b is not negative, so the pitch stays within a quarter
    // turn either way.
    const float a = c * m[0][1] - s * m[1][1];
    const float b = s * m[0][0] + c * m[1][0];
    const float d = s * m[0][1] + c * m[1][1];
    if (std::fabs(m[2][0]) < 0.001f && std::fabs(b) < 0.001f) return;
    const float p = std::atan2(m[2][0], b);
    *pitch = p;
    const float c2 = std::cos(-p), s2 = std::sin(-p);
    // r is the up axis's vertical part once the pitch is turned back too. A level car has a = 0
    // and r = 1, so roll 0; an up axis leaning to the car's right gives a positive roll.
    const float r = c2 * m[2][1] + s2 * d;
    if (std::fabs(a) < 0.001f && std::fabs(r) < 0.001f) return;
    *roll = std::atan2(a, r);
}

void DialvexFill(const Car& car, uint32_t raceStep, uint8_t* out) {
    std::memset(out, 0, kDialvexSize);
    PacketWriter w(out, kDialvexSize);
    w.U32(raceStep * 10);
    w.Bytes(car.carCode, 4);
    const bool turbo = (car.engine.flags & EngineTurbo) != 0;
    uint32_t flags = turbo ? 0x2000 : 0;
    if (PlayerProfile.speedDisplay == 1) flags |= 0x4000;
    if (PlayerProfile.pressureDisplay == 1) flags |= 0x8000;
    w.U16(flags);
    w.U8(car.driver.gear);
    w.U8(0);
    w.F32(car.speed);
    w.F32(car.engine.speed * 9.55414f);
    w.F32(turbo ? car.engine.boost : 0.0f);
    w.F32(0);
    const bool remote = car.driverless != 0;
    w.F32(!remote && car.tankCapacity > 0 ? car.fuel / car.tankCapacity : 0.0f);
    w.F32(0);
    w.F32(0);
    w.U32(car.dashLights);
    w.U32(CarDashLights(car));
    w.F32(car.engine.appliedThrottle);
    w.F32(car.driver.brake);
    w.F32(car.engine.appliedClutch);
    // The fields above end at byte 60, where the first text begins; returning here leaves both
    // texts as zeros.
    if (remote) return;
    char text[32];
    FormatFuelText(car, text, sizeof text);
    DisplayText(out + 60, text);
    if (RaceView.infoView == 4)
        DisplayText(out + 76, "Pit Instructions");
    else {
        LiveSettingsShortText(const_cast<Car&>(car), text, sizeof text);
        DisplayText(out + 76, text);
    }
}

void MotrexFill(const Car& car, uint32_t raceStep, uint8_t* out) {
    // Sixteen values of 4 bytes fill all 64 bytes, so out needs no clearing first, and Send puts
    // the ID right behind them.
    PacketWriter w(out, kMotrexSize);
    w.U32(raceStep * 10);
    w.F32(car.angularVelocity.x);
    w.F32(car.angularVelocity.y);
    w.F32(car.angularVelocity.z);
    float heading, pitch, roll;
    MotrexAngles(car.orientation, &heading, &pitch, &roll);
    w.F32(heading);
    w.F32(pitch);
    w.F32(roll);
    w.F32(car.smoothedAcceleration.x);
    w.F32(car.smoothedAcceleration.y);
    w.F32(car.smoothedAcceleration.z);
    w.F32(car.velocity.x);
    w.F32(car.velocity.y);
    w.F32(car.velocity.z);
    w.S32(car.position.x);
    w.S32(car.position.y);
    w.S32(car.position.z);
}

int TelemetryConnect(int output) {
    // A second connect for the same output closes the old socket and releases its Winsock user
    // before both are taken again.
    TelemetryDisconnect(output);
    const OutputSettings s = Settings(output);
    TelemetryOutput& o = outputs[output];
    WinsockAcquire(s.user);
    platform::NetAddress to;
    if (s.mode == 3) {
        to = o.client;
    } else {
        platform::ParseIPv4(s.ip, &to.ip);
        to.port = uint16_t(ParsePort(s.port));
    }
    platform::OpenStep step = platform::OpenStep::Done;
    o.socket = platform::UdpConnect(to, &step);
    if (o.socket == platform::kNoSocket) {
        TelvexMessage(s.prefix, step == platform::OpenStep::Create ? "could not create socket"
                                                                   : "connect failed");
        TelemetryDisconnect(output);
        return 0;
    }
    o.connected = true;
    // Due compares this with the race step; a value left from an earlier game could lie ahead of
    // the new one and hold its datagrams back.
    o.lastSend = 0;
    return 1;
}

// Also runs on an output that is not connected, as TelemetryConnect calls it first. The mode, the
// client's destination and its delay stay, so the output can connect again at the next game.
void TelemetryDisconnect(int output) {
    TelemetryOutput& o = outputs[output];
    platform::CloseSocket(o.socket);
    o.socket = platform::kNoSocket;
    o.connected = false;
    WinsockRelease(Settings(output).user);
}

bool TelemetryConnected(int output) {
    return outputs[output].connected;
}

void TelemetryFrame(GameSession& game) {
    const Car* car = game.viewedCar;
    const RaceRecord* race = CurrentRace;
    if (!car || !race) return;
    const uint32_t step = race->step;
    const bool replay = GameMode == GameReplay || RaceView.multiplayerReplayPlayback;
    const int motrex = Config.motrexMode;
    if (Due(OutputMotrex, step) && (motrex == 3 || RaceView.viewMode >= 3)) {
        const bool online = SessionIsOnline() && !RaceView.multiplayerReplayPlayback;
        // Online the viewed car must be the player's own. Offline a live game passes with any
        // mode, while a replay needs mode 2 or 3.
        const bool allowed = online
                                 ? car == game.ownCar
                                 : GameMode == GameLive || (GameMode == GameReplay && motrex >= 2);
        if (allowed) Send(OutputMotrex, *car, step);
    }
    if (Due(OutputDialvex, step) && (!replay || Config.dialvexMode >= 2))
        Send(OutputDialvex, *car, step);
}

void TelemetryRequest(int output, int slot, uint32_t value) {
    const OutputSettings s = Settings(output);
    if (s.mode == 1 || s.mode == 2) return TelvexMessage(s.name, "already enabled by cfg.txt");
    if (StartMode.dedicated != kDedicatedNo || value == 0) {
        TelvexNotice(s.name, "closed");
        TelemetryDisconnect(output);
        s.mode = 0;
        return;
    }
    const TelvexSlot& client = Telvex.slots[slot];
    if (!client.udpPort) return TelvexMessage(s.name, "UDPPort was not specified");
    TelvexNotice(s.name, "enabled");
    TelemetryOutput& o = outputs[output];
    // Limits the delay to 1..100 steps: 250 becomes 100, and a value with the top bit set, such as
    // -1 sent as unsigned, becomes 1.
    o.clientDelay = int32_t(value) < 0 ? 1 : std::min<uint32_t>(value, 100);
    // A connected output takes the new delay at once but keeps its destination, even when another
    // client asks.
    if (o.connected) return;
    o.client = {client.address.ip, client.udpPort};
    // The mode must be 3 before connecting, since TelemetryConnect then takes the client's address
    // instead of the configured one. Outside a game the socket waits for TelemetryGameStarted.
    if (s.mode == 0) s.mode = 3;
    if (GameMode == GameLive || GameMode == GameReplay) TelemetryConnect(output);
}

void TelemetryStopTelvexOutputs() {
    for (int output : {OutputMotrex, OutputDialvex}) {
        const OutputSettings s = Settings(output);
        if (s.mode != 3) continue;
        TelemetryDisconnect(output);
        s.mode = 0;
    }
}
