#pragma once
// The Ogg Vorbis decoder behind the music stream, shared by the music player
// and its tests: the file's bytes pass through a 128 KB read window, are fed
// to libogg in pieces of at most 4096 bytes, and come out of libvorbis as
// 16-bit stereo frames at the music gain.

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <array>
#include <cstddef>
#include <cstdint>

constexpr size_t MusicWindowBytes = 131072;
constexpr size_t MusicFeedBytes = 4096;

// The read window over the music file. Only the first fill bytes hold what
// was read from the file; a feed never reaches past them, so the decoder
// never sees bytes that were not read. Program lifetime; each PlayMusicFile
// starts it anew.
struct MusicWindow {
    std::array<uint8_t, MusicWindowBytes> bytes{};
    size_t fill = 0;       ///< valid bytes from the start of the window
    size_t offset = 0;     ///< where the next feed starts
    uint64_t fileSize = 0; ///< bytes in the file
    uint64_t bytesRead = 0;
    uint64_t consumed = 0; ///< bytes handed to the decoder
    bool WhollyConsumed() const { return consumed >= fileSize; }
};

// The decoder state of one track. The library records are initialised as the
// header sequence reaches them; OggStreamClose frees what was initialised.
struct MusicStream {
    ogg_sync_state sync{};
    ogg_stream_state stream{};
    ogg_page page{};
    ogg_packet packet{};
    vorbis_info info{};
    vorbis_comment comment{};
    vorbis_dsp_state dsp{};
    vorbis_block block{};
    bool syncReady = false, streamReady = false, infoReady = false, synthesisReady = false;
    int conversionSize = 0; ///< frames per output step: 4096 / channels
    int step = 0;           ///< 0 needs a page, 1 needs a packet, 2 has output
    bool ended = false;     ///< the last page was read, or a sync error ended it
    bool ok = false;        ///< false after any error or the end of the stream
    float gain = 1;         ///< the music volume for samples decoded from now on
};

// Feeds up to 4096 bytes from the window to the decoder; the bytes fed.
size_t OggFeed(MusicStream& s, MusicWindow& w);

// The header sequence. Each failure is an error message line beginning
// "OGG: " and leaves ok false; on success every comment of the file is shown
// as "OGG: <comment>". Returns ok.
bool OggStreamOpen(MusicStream& s, MusicWindow& w);

// The result of one decode step when it needs bytes the window does not hold
// yet (the file has more: the window is refilled first).
constexpr int OggStarved = -1;

// One decode step: at most room frames written as interleaved stereo at out
// (nothing past it: what the step could not take stays in the decoder for the
// next one). Returns the frames written (0 for a step without output), or
// OggStarved. A sync error or the last page ends the stream (ok false).
int OggStreamDecode(MusicStream& s, MusicWindow& w, int16_t* out, uint32_t room);

// Frees the decoder's library records; harmless on a closed stream.
void OggStreamClose(MusicStream& s);

// Moves the unread end of the window to its start and reads on into the rest,
// once the decoder is past 120 KB of it and the file has more.
void RefillMusicWindow();
