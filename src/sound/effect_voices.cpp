// Interface sounds and effect voices. Without car sound an interface sound
// plays its own buffer; while the mix buffer runs, it and the race jingles
// are effect voices instead, mixed into the car sound blocks, so that they
// keep pace with the game.
#include "core/base/game_state.h"
#include "sound/mix_block.h"
#include "sound/sound_local.h"

#include <cstddef>

namespace {

constexpr int MaxVoices = 8;

struct EffectVoice {
    SoundSource source;
    int32_t end = 0; ///< values played; a stereo voice ends on a whole frame
};

// Session lifetime: voices live while the mix buffer runs; StopEffectVoices
// drops them.
struct VoiceTable {
    EffectVoice voice[MaxVoices];
    int count = 0;
};
VoiceTable Voices;

// One block of a voice; true when it has ended.
bool MixVoice(EffectVoice& v, MixBlock& block) {
    SoundSource& s = v.source;
    const std::vector<int16_t>& values = s.sample->values;
    const bool stereo = s.sample->stereo;
    for (int f = 0; f < MixFrames; ++f) {
        if (s.position >= v.end) return true;
        block.frame[f][0] += float(values[size_t(s.position)]) * s.gainLeft;
        if (stereo) ++s.position;
        block.frame[f][1] += float(values[size_t(s.position)]) * s.gainRight;
        ++s.position;
    }
    return s.position >= v.end;
}

} // namespace

void PlayBeep(int id) {
    if (!SoundState || id < 0 || id > SampleError) return;
    if (RaceView.replaySeeking || RaceView.raceDisplayMode == 2) return;
    if (MixBufferRunning())
        StartEffectVoice(id);
    else
        PlayBeepBuffer(id);
}

void StartEffectVoice(int sample) {
    if (!SoundState || !MixBufferRunning() || Voices.count >= MaxVoices) return;
    if (sample < 0 || sample >= SoundSampleCount) return;
    const SoundSample& s = SoundSamples[sample];
    int32_t end = int32_t(s.values.size());
    if (s.stereo) end &= ~1;
    if (end == 0) return;
    EffectVoice& v = Voices.voice[Voices.count++];
    v = EffectVoice{};
    v.source.gainLeft = v.source.gainRight = EffectVoiceGain();
    v.source.sample = &s;
    v.end = end;
}

void StopEffectVoices() {
    if (!MixBufferRunning()) return;
    StopMixBuffer();
    Voices.count = 0;
}

void MixVoices(MixBlock& block) {
    for (int i = 0; i < Voices.count;) {
        if (MixVoice(Voices.voice[i], block))
            Voices.voice[i] = Voices.voice[--Voices.count];
        else
            ++i;
    }
}

int EffectVoiceCount() {
    return Voices.count;
}
