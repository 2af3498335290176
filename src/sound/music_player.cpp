// The music player: one Ogg Vorbis track at a time, read through the 128 KB
// window and decoded into the music buffer's ring of 65536 frames.
//
// Each frame the ring is written from the write index up to the first frame
// of the 16 KB piece that holds the play cursor, i.e. into what has just been
// played, so new music is heard one revolution (1.49 s) later. The region
// locked for a fill runs from the write index to that target and is never
// written past: a decode step takes no more frames than the room left, and
// what it could not take stays in the decoder for the next fill.
#include "sound/music_local.h"
#include "sound/radio.h"
#include "sound/sound.h"
#include "sound/sound_local.h"

#include "core/base/config.h"
#include "core/base/message_colours.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "platform/audio.h"
#include "platform/files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t RingFrames = 65536;
constexpr uint32_t PieceBytes = 16384;  ///< the cursor is followed piece by piece
constexpr size_t RefillOffset = 122880; ///< past it the window is refilled

// Program lifetime: the open track. PlayMusicFile starts it, StopMusic ends it.
struct MusicPlayer {
    MusicWindow window;
    MusicStream stream;
    FILE* file = nullptr;
    bool fileFlag = false;   ///< a track another caller than the radio started
    uint32_t writeIndex = 0; ///< next ring frame to write
    uint32_t fillTarget = 0; ///< the frame the ring was last filled up to
};
MusicPlayer Music;

void CloseMusicFile() {
    if (Music.file) std::fclose(Music.file);
    Music.file = nullptr;
    OggStreamClose(Music.stream);
}

// Reads as much of the file as the window's free end takes. A file that
// gives fewer bytes than it announced ends there.
void ReadIntoWindow() {
    MusicWindow& w = Music.window;
    uint64_t n = std::min<uint64_t>(w.bytes.size() - w.fill, w.fileSize - w.bytesRead);
    size_t got = n ? std::fread(w.bytes.data() + w.fill, 1, size_t(n), Music.file) : 0;
    w.fill += got;
    w.bytesRead += got;
    if (got < n) w.fileSize = w.bytesRead;
}

// Decodes into one locked span of the ring; the frames written. A window
// used up is refilled on the spot, so the decoder never waits for the radio.
uint32_t DecodeInto(int16_t* out, uint32_t frames) {
    uint32_t done = 0;
    while (done < frames && Music.stream.ok) {
        int n = OggStreamDecode(Music.stream, Music.window, out + 2 * done, frames - done);
        if (n == OggStarved) {
            size_t before = Music.window.fill - Music.window.offset;
            RefillMusicWindow();
            if (Music.window.fill - Music.window.offset == before) break;
            continue;
        }
        done += uint32_t(n);
    }
    return done;
}

// From the write index up to target (a write index at the target is a whole
// ring), in at most two spans since the ring wraps.
// A track that has ended leaves silence behind it rather than the last
// revolution played again until the radio's next step closes it.
void FillMusicRing(uint32_t target) {
    if (!Music.file) return;
    Music.stream.gain = MusicVolumeGain();
    uint32_t room = (target - Music.writeIndex) % RingFrames;
    if (room == 0) room = RingFrames;
    while (room > 0) {
        uint32_t span = std::min(room, RingFrames - Music.writeIndex);
        int16_t* data = nullptr;
        if (int code =
                platform::LockAudioBuffer(MusicBuffer(), Music.writeIndex * 4, span * 4, &data)) {
            SoundFailed("Lock:U", code);
            return;
        }
        uint32_t written = DecodeInto(data, span);
        if (!Music.stream.ok) {
            std::fill(data + 2 * written, data + 2 * span, int16_t(0));
            written = span;
        }
        platform::UnlockAudioBuffer(MusicBuffer());
        Music.writeIndex = (Music.writeIndex + written) % RingFrames;
        room -= written;
        if (written < span) break;
    }
}

} // namespace

void PlayMusicFile(const char* name) {
    if (!SoundState || !MusicBuffer()) return;
    char path[160];
    std::snprintf(path, sizeof path, Config.musicFileTemplate, name);
    FILE* file = platform::OpenFile(path, "rb");
    if (!file) {
        UiMessageF(ColourError, "%s : ^L%s", UiText(53), name);
        return;
    }
    StopMusic(false);
    if (!MusicBufferPlaying()) {
        Music.writeIndex = 0;
        Music.fillTarget = 0;
        SoundState = 2;
        if (!StartLoopBuffer(MusicBuffer(), RingFrames, true, true)) {
            std::fclose(file);
            return;
        }
    }
    Music.file = file;
    MusicWindow& w = Music.window;
    w.fill = w.offset = 0;
    w.bytesRead = w.consumed = 0;
    std::fseek(file, 0, SEEK_END);
    long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    w.fileSize = size > 0 ? uint64_t(size) : 0;
    ReadIntoWindow();
    if (OggStreamOpen(Music.stream, w)) {
        Music.fileFlag = true;
        return;
    }
    UiMessageF(ColourError, "%s ^L%s", "Error initialising :", path);
    CloseMusicFile();
    platform::StopAudioBuffer(MusicBuffer());
}

void StopMusic(bool stopBuffer) {
    CurrentRadioTrack = -1;
    if (Music.file) {
        CloseMusicFile();
        Music.fileFlag = false;
    }
    if (!stopBuffer || !SoundState || !MusicBufferPlaying()) return;
    platform::StopAudioBuffer(MusicBuffer());
    platform::SetAudioBufferPosition(MusicBuffer(), 0);
    if (SoundState == 2) SoundState = 1;
}

void UpdateMusicStream() {
    if (!SoundState || !MusicBuffer()) return;
    uint32_t cursor = 0;
    if (int code = platform::GetAudioBufferPosition(MusicBuffer(), cursor)) {
        SoundFailed("GetCurrentPosition:U", code);
        return;
    }
    uint32_t target = (cursor / PieceBytes) * (PieceBytes / 4);
    if (target == Music.fillTarget) return;
    Music.fillTarget = target;
    FillMusicRing(target);
}

void RefillMusicWindow() {
    MusicWindow& w = Music.window;
    if (!Music.file || !Music.stream.ok || w.WhollyConsumed() || w.offset <= RefillOffset) return;
    size_t a = w.offset & ~size_t(3);
    std::memmove(w.bytes.data(), w.bytes.data() + a, w.fill - a);
    w.fill -= a;
    w.offset -= a;
    ReadIntoWindow();
}

bool MusicFileOpen() {
    return Music.file != nullptr;
}

bool MusicStreamOk() {
    return Music.file && Music.stream.ok;
}

bool MusicFileFlag() {
    return Music.fileFlag;
}

void ClearMusicFileFlag() {
    Music.fileFlag = false;
}

bool MusicBufferPlaying() {
    return MusicBuffer() && platform::AudioBufferPlaying(MusicBuffer());
}
