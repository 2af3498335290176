/*
 * Adds one engine's sound to a block, frame by frame: Prepare derives the block's constants, Fire
 * starts a pulse when the next firing is due, and StepBank drives the pipes of each bank with the
 * running pulses. SynthEngineSound then spreads the results over left and right, using short
 * delays for width. Pulses, pipes, delays, gains and the time of the next firing live in
 * EngineSynthState, so consecutive blocks join without a break and each engine needs its own
 * state.
 */
#include "sound/engine_synth.h"

#include "sound/model/engine_sound_params.h"
#include "sound/model/wave.h"

#include <algorithm>
#include <cmath>

uint16_t SoundRandomState = 0;

namespace {

constexpr float Rate = 44100;

// The values of one block that every frame uses.
struct BlockValues {
    float spacing;                 ///< frames between firings
    float pulseTone;               ///< P
    float pulseVolume;             ///< V
    float stiffness;               ///< K
    float damping;                 ///< C
    float header, collector, tail; ///< tunings hh, cc, tt
    float pan;                     ///< M
    float decayLength;             ///< frames a pulse lasts
    float speed, doppler;
    int banks, perBank;
};

// Maps speed, load and the engine's parameters to the constants of one block. Load blends each
// off-power parameter towards 1, so at full load those parameters have no effect.
BlockValues Prepare(const EngineVoice& e, float frequency, float doppler) {
    const float* p = e.params->value;
    BlockValues b;
    float speed = e.speedRatio, load = e.load;
    b.spacing = Rate / frequency;
    float g = std::sqrt(p[SoundOffPowerTone] + (1 - p[SoundOffPowerTone]) * load);
    b.pulseTone = g * p[SoundPulseTone];
    b.pulseVolume = speed * (p[SoundIdleVolumeBoost] + (1 - p[SoundIdleVolumeBoost]) * speed) *
                    (p[SoundOffPowerVolume] + (1 - p[SoundOffPowerVolume]) * load) * doppler *
                    0.0006f;
    float a = doppler * ((g * speed - 1) * p[SoundToneVariation] + 1);
    // Damping is negative because it is multiplied by velocity and has to oppose it. Both share
    // the factor a, so the pipes' pitch follows the engine's speed and the doppler ratio.
    b.stiffness = a * p[SoundPipeTone] * 100000;
    b.damping = -100 * a * p[SoundSilencers] * p[SoundPipeTone];
    b.banks = e.twoBanks ? 2 : 1;
    b.perBank = e.cylinders / b.banks;
    // Semitones become a frequency ratio, squared below because a resonator's frequency goes with
    // the square root of its stiffness. At 12 semitones h is 2 and the header factor 2, four times
    // the 0.5 of 0 semitones, for twice the frequency.
    float h = std::exp2(float(e.params->headerSemitones) / 12);
    float c = std::exp2(float(e.params->collectorSemitones) / 12);
    float t = std::exp2(float(e.params->tailSemitones) / 12);
    b.header = h * h / 2;
    b.collector = c * c / float(b.perBank + 1);
    b.tail = t * t;
    // Cylinders x spacing is one round of the firing order, so a pulse fades out before its
    // cylinder's next regular turn. Four cylinders at 100 firings a second give 4 x 441 x 0.667,
    // about 1177 frames.
    b.decayLength = float(e.cylinders) * b.spacing * 0.667f;
    b.speed = speed;
    b.doppler = doppler;
    return b;
}

// Starts the pulse of the next cylinder in the firing order. Only the pulse restarts; the header
// pipe keeps its motion, so it rings on through the new firing.
void Fire(EngineSynthState& s, const EngineVoice& e, const BlockValues& b, float weakProbability) {
    int cylinder = e.firingOrder[s.firingIndex] - 1;
    s.firingIndex = (s.firingIndex + 1) % e.cylinders;
    if (cylinder < 0 || cylinder >= e.cylinders) return;
    int bank = 0, k = cylinder;
    if (e.twoBanks) {
        bank = cylinder % 2;
        k = cylinder / 2;
    }
    // Cylinders further along a bank fire weaker and lower: with an unevenness of 0.1, the fourth
    // (k = 3) is divided by 1.3.
    float w = b.pulseTone / (float(k) * e.params->value[SoundUnevenness] + 1);
    CylinderPulse& pulse = s.pulse[bank][k];
    pulse.amplitude = w * b.pulseVolume;
    pulse.phaseStep = w * b.speed * b.doppler;
    pulse.phase = 0;
    // The 16-bit wrap is part of the generator. A probability of 0.25 sets the threshold at 16384,
    // and states below it halve the pulse.
    SoundRandomState = uint16_t(SoundRandomState * 5 + 1);
    if (SoundRandomState < std::lround(weakProbability * 65536)) pulse.amplitude *= 0.5f;
    // Taken after the halving, so a weak pulse lasts as long as a full one.
    pulse.decay = pulse.amplitude / b.decayLength;
}

// Cylinders of bank b: all of a single bank; with two, the even numbers in
// bank 0 and the odd ones in bank 1.
int BankCylinders(const EngineVoice& e, int bank) {
    if (!e.twoBanks) return e.cylinders;
    return bank == 0 ? (e.cylinders + 1) / 2 : e.cylinders / 2;
}

// Advances the bank's pulses and pipes one frame; returns its parts: the
// tail (a) and the collector with the headers (m).
void StepBank(EngineSynthState& s, const EngineVoice& e, const BlockValues& b, int bank, float& a,
              float& m) {
    const std::vector<float>& w = e.pulseWave->samples;
    const float last = float(w.size()) - 1;
    const int cylinders = BankCylinders(e, bank);
    PipeStage& col = s.collector[bank];
    PipeStage& tail = s.tail[bank];
    float sum = 0;
    for (int k = 0; k < cylinders; ++k) {
        CylinderPulse& c = s.pulse[bank][k];
        if (c.amplitude != 0) {
            float j = std::floor(c.phase), fraction = c.phase - j;
            c.phase += c.phaseStep;
            c.amplitude -= c.decay;
            // Ending at the last sample keeps w[i + 1] inside the wave, and also ends a pulse at
            // once when the wave has fewer than two samples.
            if (c.amplitude < 0 || c.phase >= last) {
                c.amplitude = c.output = 0;
            } else {
                size_t i = size_t(j);
                c.output = (w[i] + (w[i + 1] - w[i]) * fraction) * c.amplitude;
            }
        }
        // Each header hangs between two springs, one to its pulse and one to the collector. The
        // collector receives the opposite of the coupling force, summed over the bank's cylinders.
        float force = b.damping * c.velocity - b.stiffness * (c.displacement - c.output);
        float coupling = b.stiffness * (col.displacement - c.displacement);
        col.force -= coupling;
        force = (coupling + force) * b.header;
        // Velocity moves first and displacement uses the new value; this order keeps a stiff
        // spring from gaining energy as it would if both used old values.
        c.velocity += force / Rate;
        c.displacement += c.velocity / Rate;
        sum += c.displacement;
    }
    float toTail = b.stiffness * (tail.displacement - col.displacement);
    col.velocity += (toTail + col.force) * b.collector / Rate;
    col.displacement += col.velocity / Rate;
    // Overwrites the force just used with the damping for the next frame, onto which the headers
    // then add their pulls.
    col.force = b.damping * col.velocity;
    tail.velocity += (tail.force - toTail) * b.tail / Rate;
    tail.displacement += tail.velocity / Rate;
    tail.force = b.damping * tail.velocity;
    const float* p = e.params->value;
    a = p[SoundTailMix] * tail.displacement;
    m = p[SoundCollectorMix] * col.displacement + p[SoundHeaderMix] * sum;
}

// The oldest value, written 16 frames ago, provided it is read before this frame's RingWrite
// replaces it.
float& RingValue(EngineSynthState& s, int r) {
    return s.ring[r][s.ringIndex[r]];
}
void RingWrite(EngineSynthState& s, int r, float v) {
    s.ring[r][s.ringIndex[r]] = v;
    s.ringIndex[r] = (s.ringIndex[r] + 1) % 16;
}

} // namespace

void SetEngineFiringOrder(EngineVoice& voice, int cylinders, const uint8_t* order) {
    voice.cylinders = std::clamp(cylinders, 1, EngineMaxCylinders);
    // Checked in full before anything is copied, so one bad byte replaces the whole order instead
    // of mixing two.
    bool valid = true;
    for (int i = 0; i < voice.cylinders; ++i)
        valid = valid && order[i] >= 1 && order[i] <= voice.cylinders;
    for (int i = 0; i < voice.cylinders; ++i)
        voice.firingOrder[i] = valid ? order[i] : uint8_t(i + 1);
}

void SynthEngineSound(MixBlock& block, EngineSynthState& s, int frames, bool inside, bool panFlag,
                      float frequency, float activity, float gainLeft, float gainRight,
                      const EngineVoice& e, float weakProbability, float doppler) {
    CountActivity(activity, 3);
    // Muting only sets the target gains to 0, so a sounding engine fades out over this block. The
    // early return below waits until the last gains are 0 too.
    if (Muted(activity)) gainLeft = gainRight = 0;
    if (gainLeft == 0 && gainRight == 0 && s.lastGainLeft == 0 && s.lastGainRight == 0) {
        s.nextPulse = 0;
        return;
    }
    if (!e.params || !e.pulseWave || e.cylinders < 1 || e.cylinders > EngineMaxCylinders ||
        (!e.twoBanks && e.cylinders > CylindersPerBank))
        return;
    // The index may come from an engine with more cylinders.
    if (s.firingIndex < 0 || s.firingIndex >= e.cylinders) s.firingIndex = 0;
    // A firing every two frames at most: the pulse spacing stays a frame or more.
    frequency = std::clamp(std::isfinite(frequency) ? frequency : 1.0f, 1.0f, Rate / 2);
    const BlockValues b = Prepare(e, frequency, doppler);
    // A single bank is heard twice, direct and delayed, so it gets half the scale.
    const float o = b.banks == 2 ? 32768 : 16384;
    const float stepLeft = o * (gainLeft - s.lastGainLeft) / float(frames);
    const float stepRight = o * (gainRight - s.lastGainRight) / float(frames);
    const float pan = panFlag ? -0.25f : 0.25f;
    float gl = o * s.lastGainLeft, gr = o * s.lastGainRight;
    // The due time keeps its fraction and only the frame is rounded, so errors do not add up: a
    // spacing of 100.4 from 0 fires at frames 0, 100, 201 and 301.
    long fire = std::lround(s.nextPulse);
    for (int i = 0; i < frames; ++i) {
        gl += stepLeft;
        gr += stepRight;
        if (i >= fire) {
            s.nextPulse += b.spacing;
            fire = std::lround(s.nextPulse);
            Fire(s, e, b, weakProbability);
        }
        float* out = block.frame[i];
        for (int bank = 0; bank < b.banks; ++bank) {
            float a, m;
            StepBank(s, e, b, bank, a, m);
            float z = a + m;
            // Each bank is direct on its own side and reaches the other 16 frames later.
            if (inside && b.banks == 2) {
                if (bank == 0) {
                    out[0] += z * gl;
                    out[1] += RingValue(s, 0) * gr;
                } else {
                    out[0] += RingValue(s, 1) * gl;
                    out[1] += z * gr;
                }
                RingWrite(s, bank, z);
            } else if (inside) {
                // With pan at 0.25 the left gets 1.25 of the tail and 0.75 of the collector part,
                // the right the reverse. Each side then also hears the other's delayed mix.
                float l = a * (1 + pan) + m * (1 - pan), r = m * (1 + pan) + a * (1 - pan);
                out[0] += gl * (l + RingValue(s, 1));
                out[1] += gr * (r + RingValue(s, 0));
                RingWrite(s, 0, l);
                RingWrite(s, 1, r);
            } else if (b.banks == 2 && bank == 1) {
                // From outside, the second bank is delayed equally on both sides, which sets it
                // apart from the first without moving it sideways.
                float delayed = RingValue(s, 0);
                out[0] += delayed * gl;
                out[1] += delayed * gr;
                RingWrite(s, 0, z);
            } else if (b.banks == 2) {
                out[0] += z * gl;
                out[1] += z * gr;
            } else {
                float v = z + RingValue(s, 0);
                out[0] += v * gl;
                out[1] += v * gr;
                RingWrite(s, 0, z);
            }
        }
    }
    // Makes the due time relative to the next block: 500 after 441 frames becomes 59.
    s.nextPulse -= float(frames);
    s.lastGainLeft = gainLeft;
    s.lastGainRight = gainRight;
}
