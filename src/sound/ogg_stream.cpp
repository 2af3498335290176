// The Ogg Vorbis decoder of the music stream: the library's usual header
// sequence, then one small step at a time (a page, a packet, or a run of
// output frames) so that the caller can stop at the end of the region it
// locked and go on there next frame.
#include "sound/music_local.h"

#include "core/base/ui_hooks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

size_t OggFeed(MusicStream& s, MusicWindow& w) {
    size_t n = std::min(MusicFeedBytes, w.fill > w.offset ? w.fill - w.offset : 0);
    if (n == 0) return 0;
    char* buffer = ogg_sync_buffer(&s.sync, long(n));
    if (!buffer) return 0;
    std::memcpy(buffer, w.bytes.data() + w.offset, n);
    ogg_sync_wrote(&s.sync, long(n));
    w.offset += n;
    w.consumed += n;
    return n;
}

namespace {

bool OpenFailed(MusicStream& s, const char* text) {
    UiMessageError(text);
    s.ok = false;
    return false;
}

// The two header packets after the first: pages and packets until both are
// in, feeding more bytes whenever no page is ready.
bool ReadSecondaryHeaders(MusicStream& s, MusicWindow& w) {
    int headers = 0;
    while (headers < 2) {
        int page = ogg_sync_pageout(&s.sync, &s.page);
        if (page == 1) {
            ogg_stream_pagein(&s.stream, &s.page);
            while (headers < 2) {
                int got = ogg_stream_packetout(&s.stream, &s.packet);
                if (got == 0) break;
                if (got < 0 || vorbis_synthesis_headerin(&s.info, &s.comment, &s.packet) != 0)
                    return OpenFailed(s, "OGG: Corrupt secondary header");
                ++headers;
            }
        } else if (page == 0 && OggFeed(s, w) == 0) {
            return OpenFailed(s, "OGG: End of file before finding all Vorbis headers");
        }
    }
    return true;
}

} // namespace

bool OggStreamOpen(MusicStream& s, MusicWindow& w) {
    ogg_sync_init(&s.sync);
    s.syncReady = true;
    s.ended = false;
    s.ok = true;
    size_t fed = OggFeed(s, w);
    if (ogg_sync_pageout(&s.sync, &s.page) != 1)
        return OpenFailed(s, fed == MusicFeedBytes
                                 ? "OGG: Input does not appear to be an Ogg bitstream"
                                 : "OGG: Run out of data");
    ogg_stream_init(&s.stream, ogg_page_serialno(&s.page));
    s.streamReady = true;
    vorbis_info_init(&s.info);
    vorbis_comment_init(&s.comment);
    s.infoReady = true;
    if (ogg_stream_pagein(&s.stream, &s.page) < 0)
        return OpenFailed(s, "OGG: Error reading first page of Ogg bitstream data");
    if (ogg_stream_packetout(&s.stream, &s.packet) != 1)
        return OpenFailed(s, "OGG: Error reading initial header packet");
    if (vorbis_synthesis_headerin(&s.info, &s.comment, &s.packet) < 0)
        return OpenFailed(s, "OGG: This Ogg bitstream does not contain Vorbis audio data");
    if (!ReadSecondaryHeaders(s, w)) return false;
    for (int i = 0; i < s.comment.comments; ++i) {
        char line[128];
        int length = std::clamp(s.comment.comment_lengths[i], 0, int(sizeof line) - 8);
        std::snprintf(line, sizeof line, "OGG: %.*s", length, s.comment.user_comments[i]);
        UiNotice(line);
    }
    if (s.info.channels < 1 || vorbis_synthesis_init(&s.dsp, &s.info) != 0)
        return OpenFailed(s, "OGG: This Ogg bitstream does not contain Vorbis audio data");
    vorbis_block_init(&s.dsp, &s.block);
    s.synthesisReady = true;
    s.conversionSize = std::max(1, int(MusicFeedBytes) / s.info.channels);
    s.step = 0;
    return true;
}

namespace {

void EndStream(MusicStream& s) {
    s.ended = true;
    s.ok = false;
}

// Up to room frames of the decoded samples at the music gain. The ring is
// stereo: a mono file fills both sides, a file of more channels gives its
// first two.
int WriteOutput(MusicStream& s, float** pcm, int samples, int16_t* out, uint32_t room) {
    int n = std::min({samples, s.conversionSize, int(std::min<uint32_t>(room, 1u << 20))});
    const float scale = s.gain * 32767.0f;
    const int right = s.info.channels > 1 ? 1 : 0;
    for (int f = 0; f < n; ++f) {
        for (int c = 0; c < 2; ++c) {
            long v = std::lround(scale * pcm[c == 0 ? 0 : right][f]);
            out[2 * f + c] = int16_t(std::clamp(v, -32767L, 32767L));
        }
    }
    vorbis_synthesis_read(&s.dsp, n);
    return n;
}

} // namespace

int OggStreamDecode(MusicStream& s, MusicWindow& w, int16_t* out, uint32_t room) {
    if (!s.ok) return 0;
    switch (s.step) {
    case 0:
        for (;;) {
            int page = ogg_sync_pageout(&s.sync, &s.page);
            if (page == 1) break;
            if (page < 0) {
                EndStream(s);
                return 0;
            }
            if (OggFeed(s, w) == 0) {
                if (!w.WhollyConsumed()) return OggStarved;
                EndStream(s); // the file ends inside a page
                return 0;
            }
        }
        ogg_stream_pagein(&s.stream, &s.page);
        s.step = 1;
        return 0;
    case 1:
        for (;;) {
            int got = ogg_stream_packetout(&s.stream, &s.packet);
            if (got > 0) break;
            if (got == 0) {
                if (ogg_page_eos(&s.page))
                    EndStream(s);
                else
                    s.step = 0;
                return 0;
            }
        }
        if (vorbis_synthesis(&s.block, &s.packet) == 0) vorbis_synthesis_blockin(&s.dsp, &s.block);
        s.step = 2;
        return 0;
    default: {
        if (room == 0) return 0;
        float** pcm = nullptr;
        int samples = vorbis_synthesis_pcmout(&s.dsp, &pcm);
        if (samples <= 0) {
            s.step = 1;
            return 0;
        }
        return WriteOutput(s, pcm, samples, out, room);
    }
    }
}

void OggStreamClose(MusicStream& s) {
    if (s.synthesisReady) {
        vorbis_block_clear(&s.block);
        vorbis_dsp_clear(&s.dsp);
    }
    if (s.streamReady) ogg_stream_clear(&s.stream);
    if (s.infoReady) {
        vorbis_comment_clear(&s.comment);
        vorbis_info_clear(&s.info);
    }
    if (s.syncReady) ogg_sync_clear(&s.sync);
    float gain = s.gain;
    s = MusicStream{};
    s.gain = gain;
}
