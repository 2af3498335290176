// Clock correction of a guest, the net delay and the lag statistics.

#include "net/packets.h"
#include "net/session.h"

#include "core/base/game_state.h"
#include "core/base/message_colours.h"
#include "core/base/packet.h"
#include "core/base/ui_hooks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Slot 0 holds the oldest sign and drops out; slot 3 takes the newest.
void PushHistory(SessionTiming& t, int sign) {
    for (int i = 0; i < 3; ++i) t.history[i] = t.history[i + 1];
    t.history[3] = int8_t(sign);
}

// Drops the largest of five samples and averages the other four.
int TrimmedAverage(const int* samples) {
    int largest = *std::max_element(samples, samples + 5);
    int sum = 0;
    for (int i = 0; i < 5; ++i) sum += samples[i];
    return (sum - largest) / 4;
}

// One direction of the correction; sign -1 when the host's frames arrive
// ahead of the own clock, +1 when the host sees the own frames ahead.
void Correct(NetSession& s, int lateness, int sign) {
    SessionTiming& t = s.timing;
    int* samples = sign < 0 ? t.lateSamples : t.earlySamples;
    int& count = sign < 0 ? t.lateCount : t.earlyCount;
    // A lateness is negative here and counts frames of 10 ms, so -3 is stored as 30 ms; the limit
    // of -3000 caps a sample at 30000 ms.
    samples[count++] = -10 * std::max(lateness, -3000);
    if (count < 5) return;
    count = 0;
    int d = TrimmedAverage(samples);
    // A sampleCount of 20 starts the pause in GuestTimeCorrection, which skips the next three
    // calls and then clears the samples.
    t.sampleCount = 20;
    // Two corrections at the same clock value would divide by zero below.
    if (s.clock == t.lastAdjustTime) return;
    int before = t.rateStep;
    // The first four corrections shift the session start alone; from the fifth on they also change
    // the rate.
    if (t.adjustCount < 4) {
        t.adjustCount += 1;
    } else {
        // The drift is scaled by the time since the last correction: 20 ms gained over 10000 ms
        // changes the rate by 5 steps.
        double change = std::round(d * 2500.0 / double(s.clock - t.lastAdjustTime));
        int step = t.rateStep + (sign < 0 ? 1 : -1) * int(change);
        t.rateStep = std::clamp(step, -50, 50);
    }
    // A correction that already moved the rate enters as 0, so it does not also count towards the
    // four equal signs that move it again.
    PushHistory(t, t.rateStep == before ? sign : 0);
    t.lastAdjustTime = s.clock;
    if (sign < 0) {
        // The start time is unsigned, so it stops at 0 instead of wrapping.
        s.sessionStart = s.sessionStart > uint32_t(d) ? s.sessionStart - d : 0;
        if (NetworkDebug) UiMessageF(ColourInfo, "TCP ER : InitTime -= %d", d);
    } else {
        s.sessionStart += d;
        if (NetworkDebug) UiMessageF(ColourInfo, "TCP ES : InitTime += %d", d);
    }
}

// Used while neither side is late. It keeps the smallest margin of both directions over twenty
// calls and then shifts the start by at most 2 ms towards the balance.
void Average(NetSession& s, int lateness, int reported) {
    SessionTiming& t = s.timing;
    t.minLateness = int16_t(std::min<int>(t.minLateness, lateness));
    t.minReportedLateness = int16_t(std::min<int>(t.minReportedLateness, reported));
    // The twentieth call goes on, and the increment leaves sampleCount at 20, which starts the
    // same pause as in Correct.
    if (t.sampleCount++ != 19) return;
    // Half the difference in frames, as milliseconds, of which a quarter is applied. Margins of 3
    // and 1 give b = 10 and a shift of 2; margins of 2 and 1 give b = 5 and a shift of 1.
    int b = 5 * (t.minLateness - t.minReportedLateness);
    int c = b / 4;
    if (b >= 4) {
        c = std::min(c, 2);
        s.sessionStart += c;
        if (NetworkDebug) UiMessageF(ColourInfo, "TCP AV : InitTime += %d", c);
        PushHistory(t, 1);
    } else if (b <= -4) {
        c = std::max(c, -2);
        s.sessionStart += c;
        if (NetworkDebug) UiMessageF(ColourInfo, "TCP AV : InitTime -= %d", -c);
        PushHistory(t, -1);
    } else {
        PushHistory(t, 0);
    }
}

} // namespace

// Takes one sample per call, and a late host frame has priority over a late own frame. Outside the
// pause the call ends by checking the last four signs for a steady drift.
void GuestTimeCorrection(NetSession& s, GameConnection& host) {
    SessionTiming& t = s.timing;
    if (t.sampleCount >= 20) {
        if (++t.sampleCount >= 23) {
            t.sampleCount = 0;
            // The highest int16_t value lets the first sample of the new round replace it.
            t.minLateness = t.minReportedLateness = 0x7fff;
            t.lateCount = t.earlyCount = 0;
        }
        return;
    }
    int before = t.rateStep;
    if (host.lateness < 0)
        Correct(s, host.lateness, -1);
    else if (host.reportedLateness < 0)
        Correct(s, host.reportedLateness, 1);
    else
        Average(s, host.lateness, host.reportedLateness);
    // Four corrections in one direction move the rate step by one.
    int sum = t.history[0] + t.history[1] + t.history[2] + t.history[3];
    if (sum == -4) {
        t.rateStep = std::min(t.rateStep + 1, 50);
        // Without this the sum would still be -4 on the next call and the rate would step again;
        // now four more corrections of that sign are needed.
        t.history[3] = 0;
    } else if (sum == 4) {
        t.rateStep = std::max(t.rateStep - 1, -50);
        t.history[3] = 0;
    }
    if (NetworkDebug && t.rateStep != before)
        UiMessageF(ColourInfo, "MP time speed adjust %.1f", t.rateStep * 0.2);
}

void RestartSyncTimer(NetSession& s) {
    s.timing.nextSyncCheck = s.netFrame + 200;
}

void SendLagReport(NetSession& s) {
    if (s.replayPlayback || !s.online) return;
    // One report in 800 calls, carrying the smoothed lag rounded and held to one byte.
    if (++s.timing.lagReportCounter < 800) return;
    s.timing.lagReportCounter = 0;
    long lag = std::lround(s.timing.smoothedLag);
    uint8_t packet[4];
    PacketWriter out(packet);
    out.U8(FrameLagReport);
    out.U8(uint32_t(std::clamp(lag, 0L, 255L)));
    out.Zeros(2);
    QueueGamePacket(s, packet, int(out.Length()));
}

void UpdateLagStats(NetSession& s) {
    if (!s.online || s.replayPlayback) return;
    SessionTiming& t = s.timing;
    uint32_t others = 0;
    for (int c = 0; c < s.connectionCount; ++c) {
        GameConnection& g = s.conns[c];
        // The comparison comes first because the unsigned difference would wrap for a connection
        // that is behind.
        g.bufferedAhead = g.framesReceived > s.netFrame ? g.framesReceived - s.netFrame : 0;
        if (c != s.ownIndex) others += g.bufferedAhead;
    }
    uint32_t own = s.conns[s.ownIndex].bufferedAhead;
    if (s.isHost && own > 4000) {
        // The host has not been able to step for 40 seconds.
        if (!t.emergencySent) {
            char text[64];
            std::snprintf(text, sizeof text, "%c HOST^1 : Emergency Restart", 155);
            if (s.link) s.link->Broadcast(text);
            MasterReportOutOfSync(s, 0);
            t.emergencySent = true;
        }
        // The session ends 100 frames beyond the notice, which emergencySent keeps to a single
        // broadcast.
        if (own > 4100) s.ended = 4;
        return;
    }
    // The own connection is left out of the average, and a session without others counts as 0
    // instead of dividing by zero.
    float average = s.connectionCount > 1 ? float(others) / float(s.connectionCount - 1) : 0.0f;
    // One call moves the value by 2% of the gap: from 0 towards an average of 50 it goes to 1.
    t.smoothedLag = 0.98f * t.smoothedLag + 0.02f * average;
    // The counter advances on the host only, since a guest leaves at the first test.
    if (!s.isHost || ++t.delayCounter < 400) return;
    if (!s.guestConnecting) {
        int delay = int(s.netDelay);
        if (t.stallCount > 25)
            delay += 1;
        else if (t.stallCount < 5)
            delay -= 1;
        // From 5 to 25 stalls per window of 400 calls the delay is left as it is and no packet
        // goes out.
        if (t.stallCount > 25 || t.stallCount < 5) {
            uint8_t packet[4];
            PacketWriter out(packet);
            out.U8(FrameNetDelay);
            // The step down from 0 gives -1, which the clamp brings back to 0.
            out.U8(uint32_t(std::clamp(delay, 0, 100)));
            out.Zeros(2);
            QueueGamePacket(s, packet, int(out.Length()));
        }
    }
    // Both counters restart even while a guest is connecting, so stalls from that time do not
    // weigh on the next window.
    t.delayCounter = 0;
    t.stallCount = 0;
}

void ApplyNetDelayPacket(NetSession& s, const uint8_t* packet, int length) {
    PacketReader in(packet, size_t(length));
    in.Skip(1);
    uint32_t delay = in.U8();
    if (!in.Overflowed() && !s.guestConnecting) s.netDelay = std::min<uint32_t>(delay, 100);
}

void ApplyLagReportPacket(NetSession& s, int c, const uint8_t* packet, int length) {
    PacketReader in(packet, size_t(length));
    in.Skip(1);
    uint8_t lag = in.U8();
    if (!in.Overflowed() && c >= 0 && c < s.connectionCount) s.conns[c].lagReport = lag;
}

namespace {

// The bar grows by 0.0006 per unit up to 100, and the excess is drawn at a tenth of that scale:
// 150 gives a length of 0.06 and 0.003 beyond.
LagBar Bar(float top, uint32_t value, LagBarKind kind, int connection) {
    float length = float(std::min<uint32_t>(value, 100)) * 0.0006f;
    float beyond = value > 100 ? float(value - 100) * 0.00006f : 0.0f;
    return {top, length, beyond, kind, connection};
}

} // namespace

// Fills out from the top down and returns the number of rows. With details there is one row for
// the net delay and two per connection, so out needs 1 + 2 x connectionCount places.
int LagBarRows(const NetSession& s, bool extraBars, bool details, LagBar out[kMaxLagBars]) {
    float top = extraBars ? -0.995f : -1.0f;
    int n = 0;
    if (details) out[n++] = Bar(top, s.netDelay, LagBarKind::NetDelay, -1);
    for (int i = 0; i < s.connectionCount; ++i) {
        int c = s.order[i];
        LagBarKind kind = c == s.ownIndex ? LagBarKind::OwnBuffered : LagBarKind::Buffered;
        out[n] = Bar(top + 0.005f * float(n), s.conns[c].bufferedAhead, kind, c);
        ++n;
        if (!details) continue;
        out[n] = Bar(top + 0.005f * float(n), s.conns[c].lagReport, LagBarKind::Reported, c);
        ++n;
    }
    return n;
}
