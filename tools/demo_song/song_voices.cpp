#include "song_voices.h"

#include "synth_kit.h"

namespace velmar::demo {

using namespace synth;

namespace {

// Linear fade over the last fade_frames of a voice of `length` frames: gain at index i.
inline double tail_fade(std::int64_t i, std::int64_t length, std::int64_t fade_frames) {
    const std::int64_t left = length - i;
    return left >= fade_frames ? 1.0
                               : static_cast<double>(left) / static_cast<double>(fade_frames);
}

inline double ramp(std::int64_t i, std::int64_t frames) {
    return static_cast<double>(i) / static_cast<double>(frames);
}

}  // namespace

OneShot::OneShot(double length_sec, double rate_hz)
    : left(static_cast<std::size_t>(std::ceil(length_sec * rate_hz))),
      right(static_cast<std::size_t>(std::ceil(length_sec * rate_hz))) {}

void place_one_shot(const StereoTarget& out, const OneShot& shot, double t_sec, double gain_left,
                    double gain_right) {
    const std::int64_t start = out.frame_at(t_sec);
    const std::int64_t n = out.visible(start, static_cast<std::int64_t>(shot.left.size()));
    double* left = out.left + start;
    double* right = out.right + start;
    for (std::int64_t i = 0; i < n; ++i) {
        left[i] += gain_left * shot.left[i];
        right[i] += gain_right * shot.right[i];
    }
}

void place_mono(const StereoTarget& out, const double* mono, std::int64_t length, double t_sec,
                double gain_left, double gain_right) {
    const std::int64_t start = out.frame_at(t_sec);
    const std::int64_t n = out.visible(start, length);
    double* left = out.left + start;
    double* right = out.right + start;
    for (std::int64_t i = 0; i < n; ++i) {
        left[i] += gain_left * mono[i];
        right[i] += gain_right * mono[i];
    }
}

void render_kick(const StereoTarget& out, double t_sec, double gain, std::uint64_t key) {
    const std::int64_t start = out.frame_at(t_sec);
    const std::int64_t length = out.frames_for(0.5);
    const std::int64_t n = out.visible(start, length);
    const std::int64_t fade = out.frames_for(0.05);
    const double fs = out.rate_hz;
    const double inv_fs = 1.0 / fs;
    const double sweep_k = decay_per_frame(0.032, fs);
    const double amp_k = decay_per_frame(0.14, fs);
    const double click_k = decay_per_frame(0.0035, fs);
    Noise noise(key);
    Svf click_filter;
    click_filter.set(2500.0, fs, 1.2);
    double sweep = 1.0, amp = 1.0, click = 1.0, phase = 0.0;
    for (std::int64_t i = 0; i < n; ++i) {
        const double body_raw = 1.6 * sin_unit(phase) * amp;
        const double body = body_raw / (1.0 + 0.6 * std::fabs(body_raw));
        const double hit = 0.55 * click * click_filter.band(noise.next());
        const double v = gain * (body + hit) * tail_fade(i, length, fade);
        out.left[start + i] += v;
        out.right[start + i] += v;
        phase += (52.0 + 118.0 * sweep) * inv_fs;
        if (phase >= 1.0) phase -= 1.0;
        sweep *= sweep_k;
        amp *= amp_k;
        click *= click_k;
    }
}

void render_snare(const StereoTarget& out, double t_sec, double gain, std::uint64_t key) {
    const std::int64_t start = out.frame_at(t_sec);
    const std::int64_t length = out.frames_for(0.9);
    const std::int64_t n = out.visible(start, length);
    const std::int64_t fade = out.frames_for(0.1);
    const std::int64_t delay_left = out.frames_for(0.009);
    const std::int64_t delay_right = out.frames_for(0.016);
    const double fs = out.rate_hz;
    const double inv_fs = 1.0 / fs;
    const double tone_k = decay_per_frame(0.055, fs);
    const double noise_k = decay_per_frame(0.10, fs);
    const double tail_k = decay_per_frame(0.26, fs);
    const double rise_k = decay_per_frame(0.012, fs);
    const double sweep_k = decay_per_frame(0.015, fs);
    Noise noise(key);
    Svf noise_hp, noise_lp, tail_left_bp, tail_right_bp;
    noise_hp.set(1100.0, fs, 1.3);
    noise_lp.set(9000.0, fs, 1.4);
    tail_left_bp.set(2300.0, fs, 1.6);
    tail_right_bp.set(2600.0, fs, 1.6);
    double tone = 1.0, rattle = 1.0, sweep = 1.0, phase1 = 0.0, phase2 = 0.0;
    double tail_left = 0.20, tail_right = 0.30, rise_left = 1.0, rise_right = 1.0;
    for (std::int64_t i = 0; i < n; ++i) {
        const double white = noise.next();
        const double white_left = noise.next();
        const double white_right = noise.next();
        const double modes = tone * (sin_unit(phase1) + 0.5 * sin_unit(phase2));
        const double dry = 0.55 * modes + 0.9 * rattle * noise_lp.low(noise_hp.high(white));
        const double wet_left = tail_left_bp.band(white_left) * tail_left * (1.0 - rise_left);
        const double wet_right = tail_right_bp.band(white_right) * tail_right * (1.0 - rise_right);
        const double g = gain * tail_fade(i, length, fade);
        out.left[start + i] += g * (dry + wet_left);
        out.right[start + i] += g * (dry + wet_right);
        phase1 += (185.0 + 70.0 * sweep) * inv_fs;
        if (phase1 >= 1.0) phase1 -= 1.0;
        phase2 += (330.0 + 60.0 * sweep) * inv_fs;
        if (phase2 >= 1.0) phase2 -= 1.0;
        tone *= tone_k;
        rattle *= noise_k;
        sweep *= sweep_k;
        // The tail starts after its pre-delay on each side: rise_* stays 1 until then.
        if (i >= delay_left) {
            tail_left *= tail_k;
            rise_left *= rise_k;
        }
        if (i >= delay_right) {
            tail_right *= tail_k;
            rise_right *= rise_k;
        }
    }
}

void render_cymbal(const StereoTarget& out, const Cymbal& cymbal, double t_sec, double gain,
                   std::uint64_t key) {
    const std::int64_t start = out.frame_at(t_sec);
    const std::int64_t length = out.frames_for(cymbal.length_sec);
    const std::int64_t n = out.visible(start, length);
    const std::int64_t fade = out.frames_for(std::min(0.3, 0.25 * cymbal.length_sec));
    const double fs = out.rate_hz;
    const double k = decay_per_frame(cymbal.decay_sec, fs);
    Noise noise(key);
    Svf hp1_left, hp2_left;
    hp1_left.set(cymbal.cutoff_hz, fs, 1.0);
    hp2_left.set(cymbal.cutoff_hz * 1.3, fs, 0.8);
    Svf hp1_right = hp1_left, hp2_right = hp2_left;
    double env = gain;
    for (std::int64_t i = 0; i < n; ++i) {
        const double g = env * tail_fade(i, length, fade);
        const double left = hp2_left.high(hp1_left.high(noise.next()));
        const double right = cymbal.wide ? hp2_right.high(hp1_right.high(noise.next())) : left;
        out.left[start + i] += g * left;
        out.right[start + i] += g * right;
        env *= k;
    }
}

std::int64_t bass_note_frames(double rate_hz, double gate_sec) {
    return static_cast<std::int64_t>(std::ceil(gate_sec * rate_hz)) +
           static_cast<std::int64_t>(std::ceil(BASS_RELEASE_SEC * rate_hz));
}

void render_bass_note(double* mono, double rate_hz, double gate_sec, int midi_note,
                      double cutoff_hz, double bright) {
    const std::int64_t gate = static_cast<std::int64_t>(std::ceil(gate_sec * rate_hz));
    const std::int64_t length = bass_note_frames(rate_hz, gate_sec);
    const std::int64_t release = length - gate;
    const std::int64_t attack = static_cast<std::int64_t>(std::ceil(0.004 * rate_hz));
    Phasor osc(midi_hz(midi_note), rate_hz, 0.0);
    double sine_phase = 0.0;
    Svf filter;
    const double env_k = decay_per_frame(0.09, rate_hz);
    double env = 1.0;
    for (std::int64_t i = 0; i < length; ++i) {
        if ((i & 15) == 0) filter.set(cutoff_hz * (1.0 + bright * env), rate_hz, 0.8);
        double amp = 1.0;
        if (i < attack) amp = ramp(i, attack);
        if (i >= gate) amp = ramp(length - i, release);
        const double raw = 0.55 * osc.saw() + 0.75 * sin_unit(sine_phase);
        mono[i] = amp * filter.low(raw);
        osc.advance();
        sine_phase += osc.inc;
        if (sine_phase >= 1.0) sine_phase -= 1.0;
        env *= env_k;
    }
}

void render_pad(const StereoTarget& out, double t_sec, double hold_sec,
                const std::array<int, 3>& midi_notes, double gain, double cutoff_hz,
                double rise_octaves, std::uint64_t key) {
    constexpr int SAWS_PER_SIDE = 3;  // one per note
    // Detune per side and note: the sides beat against each other at a different rate for
    // every note, which makes the pad wide while its mono sum is a chorus.
    constexpr std::array<std::array<double, 3>, 2> DETUNE_CENTS = {{{-6.0, -4.0, -7.0},
                                                                    {5.0, 7.0, 4.0}}};
    constexpr int BLOCK = 32;  // frames per filter update and per oscillator block
    const std::int64_t start = out.frame_at(t_sec);
    const std::int64_t hold = out.frames_for(hold_sec);
    const std::int64_t release = out.frames_for(0.45);
    const std::int64_t length = hold + release;
    const std::int64_t n = out.visible(start, length);
    const std::int64_t attack = out.frames_for(0.3);
    const double fs = out.rate_hz;

    // Saws by differentiated parabolic waveform (Valimaki, "Discrete-time synthesis of the
    // sawtooth waveform with reduced aliasing", IEEE SPL 2005): the first difference of
    // (2p - 1)^2 / (4 inc). The difference is linear, so each side sums the scaled parabolas
    // of its saws and differences the sum once. Within a block the phase of frame j is
    // frac(p0 + (j + 1) inc), computed directly, so the frame loop has no recurrence.
    struct Saw {
        double phase;  // at the frame before the block
        double inc;
        double scale;
    };
    std::array<std::array<Saw, SAWS_PER_SIDE>, 2> saws{};
    std::array<double, 2> parabolas_before{};  // per side, at the frame before the block
    for (int side = 0; side < 2; ++side) {
        for (int v = 0; v < SAWS_PER_SIDE; ++v) {
            const double freq = midi_hz(midi_notes[v], DETUNE_CENTS[side][v]);
            Saw& saw = saws[side][v];
            saw.inc = freq / fs;
            saw.scale = 0.25 / saw.inc;
            saw.phase = unit_from(hash_key(key, 2 * v + side));
            const double x = 2.0 * saw.phase - 1.0;
            parabolas_before[side] += saw.scale * x * x;
        }
    }
    std::array<double, BLOCK> steps{};
    for (int j = 0; j < BLOCK; ++j) steps[j] = j + 1.0;
    Svf filters[2];
    std::array<double, BLOCK + 1> parabolas{};
    double* const outs[2] = {out.left + start, out.right + start};
    for (std::int64_t block = 0; block < n; block += BLOCK) {
        const int m = static_cast<int>(std::min<std::int64_t>(BLOCK, n - block));
        const double pos = std::min(1.0, ramp(block, hold));
        const double cutoff = cutoff_hz * exp_det(pos * rise_octaves * LN2);
        for (int side = 0; side < 2; ++side) {
            filters[side].set(side == 0 ? cutoff : cutoff * 1.06, fs, 1.1);
            parabolas.fill(0.0);
            parabolas[0] = parabolas_before[side];
            for (Saw& saw : saws[side]) {
                for (int j = 0; j < m; ++j) {
                    const double p = saw.phase + steps[j] * saw.inc;
                    const double x = 2.0 * (p - static_cast<double>(static_cast<int>(p))) - 1.0;
                    parabolas[j + 1] += saw.scale * x * x;
                }
                const double p = saw.phase + m * saw.inc;
                saw.phase = p - static_cast<double>(static_cast<int>(p));
            }
            parabolas_before[side] = parabolas[m];
            Svf& filter = filters[side];
            double* dst = outs[side] + block;
            for (int j = 0; j < m; ++j) {
                const std::int64_t i = block + j;
                double amp = gain;
                if (i < attack) amp *= ramp(i, attack);
                if (i >= hold) amp *= ramp(length - i, release);
                dst[j] += amp * filter.low(parabolas[j + 1] - parabolas[j]);
            }
        }
    }
}

std::int64_t arp_note_frames(double rate_hz) {
    return static_cast<std::int64_t>(std::ceil(ARP_NOTE_SEC * rate_hz));
}

void render_arp_note(double* mono, double rate_hz, int midi_note) {
    const std::int64_t length = arp_note_frames(rate_hz);
    const auto frames_for = [rate_hz](double sec) {
        return static_cast<std::int64_t>(std::ceil(sec * rate_hz));
    };
    const std::int64_t fade = frames_for(0.03);
    const std::int64_t attack = frames_for(0.002);
    Phasor osc(midi_hz(midi_note), rate_hz, 0.0);
    Svf filter;
    const double amp_k = decay_per_frame(0.09, rate_hz);
    const double env_k = decay_per_frame(0.05, rate_hz);
    double amp = 1.0, env = 1.0;
    for (std::int64_t i = 0; i < length; ++i) {
        if ((i & 15) == 0) filter.set(900.0 + 3200.0 * env, rate_hz, 1.0);
        double a = amp * tail_fade(i, length, fade);
        if (i < attack) a *= ramp(i, attack);
        mono[i] = a * filter.low(osc.square());
        osc.advance();
        amp *= amp_k;
        env *= env_k;
    }
}

}  // namespace velmar::demo
