#include "restore_material.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

#include "synth_kit.h"

namespace velmar::bench {
namespace restore_material_detail {

namespace synth = velmar::demo::synth;

// Uniform and near-Gaussian values from a fixed generator (the standard fixes the Mersenne
// twister's output, not the distributions', so they are made here).
class Random {
public:
    explicit Random(std::uint32_t seed) : gen_(seed) {}
    double uniform() { return (static_cast<double>(gen_()) + 0.5) / 4294967296.0; }
    double between(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    // Sum of twelve uniforms, centred: unit variance, tails cut at 6.
    double gaussian() {
        double s = -6.0;
        for (int i = 0; i < 12; ++i) s += uniform();
        return s;
    }

private:
    std::mt19937 gen_;
};

struct Voice {
    int partials;
    double rolloff;       // partial k has amplitude k^-rolloff
    double attack_sec;
    double decay_tau_sec;  // after the attack the level falls toward `sustain` with this time constant
    double sustain;
    double release_sec;
    double vibrato_cents;
    double vibrato_hz;
};

constexpr Voice PAD{8, 1.5, 0.12, 0.6, 0.75, 0.3, 6.0, 5.0};
constexpr Voice LEAD{10, 1.0, 0.015, 0.1, 0.7, 0.08, 10.0, 5.5};
constexpr Voice BASS{6, 1.2, 0.004, 0.35, 0.0, 0.05, 0.0, 0.0};
// Plucked strings: an attack of a third of a millisecond, so every note starts with a sharp edge.
constexpr Voice PLUCK{12, 0.8, 0.0003, 0.25, 0.0, 0.05, 0.0, 0.0};

double envelope(const Voice& v, double t, double duration) {
    double level = 0.0;
    if (t < v.attack_sec) {
        level = t / v.attack_sec;
    } else {
        level = v.sustain + (1.0 - v.sustain) * synth::exp_det(-(t - v.attack_sec) / v.decay_tau_sec);
    }
    if (t > duration) {
        const double r = (t - duration) / v.release_sec;
        level *= r >= 1.0 ? 0.0 : 1.0 - r;
    }
    return level;
}

// Adds one note (time in seconds, pitch as a MIDI number) to both channels with a pan in -1..1.
void add_note(AudioBuffer& out, int rate, const Voice& v, double start, double duration, double midi, double amplitude,
              double pan, Random& random) {
    const double f0 = synth::midi_hz(midi);
    const auto first = static_cast<std::size_t>(start * rate);
    const auto length = static_cast<std::size_t>((duration + v.release_sec) * rate);
    const double left = std::sqrt(0.5 * (1.0 - pan)) * amplitude;
    const double right = std::sqrt(0.5 * (1.0 + pan)) * amplitude;
    std::vector<double> offsets(static_cast<std::size_t>(v.partials));
    for (double& o : offsets) o = random.uniform();
    std::vector<double> levels;
    for (int k = 1; k <= v.partials && k * f0 <= 0.45 * rate; ++k) {
        levels.push_back(synth::exp_det(-v.rolloff * std::log(static_cast<double>(k))));
    }
    const double vibrato_phase = random.uniform();
    double phase = 0.0;
    for (std::size_t i = 0; i < length && first + i < out.frames(); ++i) {
        const double t = static_cast<double>(i) / rate;
        // Vibrato fades in after the attack, as a player's does.
        const double depth = v.vibrato_cents * std::min(1.0, std::max(0.0, (t - 0.2) / 0.3));
        const double cents = depth * synth::sin_cycles(v.vibrato_hz * t + vibrato_phase);
        phase += f0 * synth::exp_det(cents / 1200.0 * synth::LN2) / rate;
        phase -= synth::floor_fast(phase);
        double s = 0.0;
        for (std::size_t k = 0; k < levels.size(); ++k) {
            s += levels[k] * synth::sin_cycles(static_cast<double>(k + 1) * phase + offsets[k]);
        }
        s *= envelope(v, t, duration);
        out[0][first + i] += left * s;
        out[1][first + i] += right * s;
    }
}

// One-pole high-pass state: y = a (y + x - x_prev).
struct HighPass {
    double a;
    double x_prev = 0.0;
    double y = 0.0;
    double step(double x) {
        y = a * (y + x - x_prev);
        x_prev = x;
        return y;
    }
};

double high_pass_coefficient(double hz, int rate) {
    const double rc = 1.0 / (2.0 * synth::PI * hz);
    const double dt = 1.0 / rate;
    return rc / (rc + dt);
}

void add_drums(AudioBuffer& out, int rate, double seconds, Random& random) {
    const double beat = 0.5;
    for (double t0 = 0.0; t0 < seconds; t0 += beat) {
        const auto index = static_cast<long>(synth::floor_fast(t0 / beat + 0.5));
        const auto first = static_cast<std::size_t>(t0 * rate);
        if (index % 2 == 0) {
            // Kick: a falling sine.
            double phase = 0.0;
            for (std::size_t i = 0; i < static_cast<std::size_t>(0.6 * rate) && first + i < out.frames(); ++i) {
                const double t = static_cast<double>(i) / rate;
                phase += (45.0 + 65.0 * synth::exp_det(-t / 0.03)) / rate;
                phase -= synth::floor_fast(phase);
                const double v = 0.55 * synth::exp_det(-t / 0.18) * synth::sin_unit(phase) * std::min(1.0, t / 0.002);
                out[0][first + i] += v;
                out[1][first + i] += v;
            }
        } else {
            // Snare: a short tone under a high-passed noise burst.
            HighPass hp{high_pass_coefficient(1000.0, rate)};
            for (std::size_t i = 0; i < static_cast<std::size_t>(0.4 * rate) && first + i < out.frames(); ++i) {
                const double t = static_cast<double>(i) / rate;
                const double attack = std::min(1.0, t / 0.001);
                const double noise = hp.step(random.gaussian()) * 0.12 * synth::exp_det(-t / 0.09);
                const double tone = 0.15 * synth::exp_det(-t / 0.06) * synth::sin_cycles(190.0 * t);
                out[0][first + i] += attack * (0.9 * noise + tone);
                out[1][first + i] += attack * (1.1 * noise + tone);
            }
        }
        // Hi-hats on the eighth notes.
        for (int h = 0; h < 2; ++h) {
            const auto start = first + static_cast<std::size_t>(h * 0.25 * rate);
            HighPass hp1{high_pass_coefficient(7000.0, rate)};
            HighPass hp2{high_pass_coefficient(7000.0, rate)};
            for (std::size_t i = 0; i < static_cast<std::size_t>(0.15 * rate) && start + i < out.frames(); ++i) {
                const double t = static_cast<double>(i) / rate;
                const double v = hp2.step(hp1.step(random.gaussian())) * 0.05 * synth::exp_det(-t / 0.025) * std::min(1.0, t / 0.0005);
                out[0][start + i] += 0.8 * v;
                out[1][start + i] += 1.2 * v;
            }
        }
    }
}

// A room: the dry mix plus a diffuse tail from four feedback combs and two all-passes per channel
// (Schroeder's reverberator, delays apart between the channels), about 1.2 s long, some 15 dB down.
void add_room(AudioBuffer& out, int rate) {
    const double scale = rate / 44100.0;
    const std::size_t combs[2][4] = {{1557, 1617, 1491, 1422}, {1580, 1640, 1514, 1445}};
    const std::size_t passes[2][2] = {{225, 556}, {248, 579}};
    const std::size_t n = out.frames();
    for (std::size_t c = 0; c < 2; ++c) {
        const std::vector<double> dry = out[c];
        std::vector<double> wet(n, 0.0);
        for (const std::size_t length : combs[c]) {
            const auto d = static_cast<std::size_t>(static_cast<double>(length) * scale);
            const double feedback = synth::exp_det(-6.9 * static_cast<double>(d) / (1.2 * rate));
            std::vector<double> y(n, 0.0);
            for (std::size_t t = 0; t < n; ++t) y[t] = dry[t] + (t >= d ? feedback * y[t - d] : 0.0);
            for (std::size_t t = 0; t < n; ++t) wet[t] += 0.25 * y[t];
        }
        for (const std::size_t length : passes[c]) {
            const auto d = static_cast<std::size_t>(static_cast<double>(length) * scale);
            std::vector<double> y(n, 0.0);
            for (std::size_t t = 0; t < n; ++t) {
                const double delayed_x = t >= d ? wet[t - d] : 0.0;
                const double delayed_y = t >= d ? y[t - d] : 0.0;
                y[t] = -0.5 * wet[t] + delayed_x + 0.5 * delayed_y;
            }
            wet = std::move(y);
        }
        for (std::size_t t = 0; t < n; ++t) out[c][t] = dry[t] + 0.12 * wet[t];
    }
}

std::vector<std::size_t> spread_positions(Random& random, std::size_t count, std::size_t from, std::size_t to,
                                          std::size_t spacing) {
    std::vector<std::size_t> positions;
    for (int attempt = 0; positions.size() < count && attempt < 100000; ++attempt) {
        const auto p = from + static_cast<std::size_t>(random.uniform() * static_cast<double>(to - from));
        const bool clear = std::none_of(positions.begin(), positions.end(), [&](std::size_t q) {
            return (p > q ? p - q : q - p) < spacing;
        });
        if (clear) positions.push_back(p);
    }
    std::sort(positions.begin(), positions.end());
    return positions;
}

double sum_square(const AudioBuffer& a, const AudioBuffer& b, std::size_t from, std::size_t to) {
    double s = 0.0;
    for (std::size_t c = 0; c < a.channel_count(); ++c) {
        for (std::size_t t = from; t < to; ++t) s += (a[c][t] - b[c][t]) * (a[c][t] - b[c][t]);
    }
    return s;
}

// Amplitude of the component at hz in x[from, to): least-squares sine and cosine fit.
double tone_amplitude(const std::vector<double>& x, int rate, double hz, std::size_t from, std::size_t to) {
    double ss = 0.0, sc = 0.0, cc = 0.0, ys = 0.0, yc = 0.0;
    for (std::size_t i = from; i < to; ++i) {
        const double p = hz * static_cast<double>(i) / rate;
        const double s = synth::sin_cycles(p), c = synth::sin_cycles(p + 0.25);
        ss += s * s, sc += s * c, cc += c * c, ys += x[i] * s, yc += x[i] * c;
    }
    const double det = ss * cc - sc * sc;
    return std::hypot((ys * cc - yc * sc) / det, (yc * ss - ys * sc) / det);
}

}  // namespace restore_material_detail

namespace detail = restore_material_detail;
namespace synth = velmar::demo::synth;

AudioBuffer make_restore_music(const RestoreMusicSettings& s) {
    if (!(s.duration_sec > 0.0) || s.sample_rate_hz < 8000) throw std::invalid_argument("restore music: bad settings");
    const int rate = s.sample_rate_hz;
    const auto frames = static_cast<std::size_t>(s.duration_sec * rate);
    AudioBuffer out(2, frames);
    detail::Random random(s.seed);

    // Am, F, C, G, two seconds each (a bar at 120 BPM), with the bass roots below them.
    const double chords[4][3] = {{57, 60, 64}, {57, 60, 65}, {55, 60, 64}, {55, 59, 62}};
    const double roots[4] = {45, 41, 48, 43};
    const double pans[3] = {-0.6, 0.0, 0.6};
    for (int bar = 0; bar * 2.0 < s.duration_sec; ++bar) {
        const int chord = bar % 4;
        // Each chord tone is played by a small section: three players slightly apart in tuning.
        for (int v = 0; v < 3; ++v) {
            for (const double cents : {-7.0, 0.0, 6.0}) {
                detail::add_note(out, rate, detail::PAD, bar * 2.0 + 0.01 * random.uniform(), 1.9, chords[chord][v] + cents / 100.0,
                                 0.07, pans[v] + 0.1 * cents / 7.0, random);
            }
        }
        // Arpeggios of the chord, an octave up, on the eighth notes.
        for (int e = 0; e < 8; ++e) {
            detail::add_note(out, rate, detail::PLUCK, bar * 2.0 + e * 0.25, 0.2, chords[chord][e % 3] + 12.0, 0.09, -0.3,
                             random);
        }
        for (int b = 0; b < 4; ++b) {
            detail::add_note(out, rate, detail::BASS, bar * 2.0 + b * 0.5, 0.4, roots[chord] + (b == 2 ? 12 : 0), 0.3, 0.0,
                             random);
        }
    }
    // The melody: A minor pentatonic, notes of a quarter to three quarters of a second with rests.
    const double scale[] = {69, 72, 74, 76, 79, 81, 84};
    for (double t = 0.25; t < s.duration_sec;) {
        const double length = 0.25 * (1 + static_cast<int>(random.uniform() * 3.0));
        if (random.uniform() < 0.8) {
            const double note = scale[static_cast<std::size_t>(random.uniform() * 7.0)];
            detail::add_note(out, rate, detail::LEAD, t, length * 0.9, note, 0.2, 0.2, random);
        }
        t += length;
    }
    if (s.percussion) detail::add_drums(out, rate, s.duration_sec, random);
    detail::add_room(out, rate);
    // A faint room noise, darker than white.
    for (std::size_t c = 0; c < 2; ++c) {
        double low = 0.0;
        for (std::size_t t = 0; t < frames; ++t) {
            low += 0.2 * (random.gaussian() - low);
            out[c][t] += 0.0006 * low;
        }
    }

    double peak = 0.0;
    for (const auto& channel : out.channels) {
        for (const double v : channel) peak = std::max(peak, std::abs(v));
    }
    const double gain = synth::exp_det(s.peak_db / 20.0 * std::log(10.0)) / std::max(peak, 1e-12);
    for (auto& channel : out.channels) {
        for (double& v : channel) v *= gain;
    }
    if (s.bowing) {
        // Bow grain: a quiet noise in which one sample in twenty is a tick ten times louder (the
        // string slipping under the bow hair), while the section plays, about 30 dB under the peak.
        const double level = 0.04 * synth::exp_det(s.peak_db / 20.0 * std::log(10.0));
        for (std::size_t c = 0; c < 2; ++c) {
            for (std::size_t t = 0; t < frames; ++t) {
                const double bar_time = static_cast<double>(t) / rate - 2.0 * synth::floor_fast(static_cast<double>(t) / rate / 2.0);
                const double playing = bar_time < 1.9 ? std::min(1.0, bar_time / 0.12) : 0.0;
                const double tick = random.uniform() < 0.05 ? 1.0 : 0.1;
                out[c][t] += playing * level * tick * (random.uniform() - 0.5);
            }
        }
    }
    return out;
}

Damaged add_clicks(const AudioBuffer& clean, int rate, std::size_t count, double from_sec, double to_sec,
                   std::uint32_t seed, double smallest, double largest) {
    detail::Random random(seed);
    Damaged d{clean, {}, {}};
    const auto from = static_cast<std::size_t>(from_sec * rate);
    const auto to = std::min(clean.frames() - 3, static_cast<std::size_t>(to_sec * rate));
    d.starts = detail::spread_positions(random, count, from, to, static_cast<std::size_t>(0.02 * rate));
    const double shape[3] = {0.55, 1.0, 0.45};
    for (const std::size_t p : d.starts) {
        const double peak = random.between(smallest, largest) * (random.uniform() < 0.5 ? -1.0 : 1.0);
        for (std::size_t c = 0; c < d.audio.channel_count(); ++c) {
            const double side = c == 0 ? 1.0 : random.between(0.7, 1.0);
            for (std::size_t k = 0; k < 3; ++k) d.audio[c][p + k] += peak * side * shape[k];
        }
        d.lengths.push_back(3);
    }
    return d;
}

Damaged add_crackle(const AudioBuffer& clean, int rate, double per_second, std::uint32_t seed) {
    detail::Random random(seed);
    Damaged d{clean, {}, {}};
    const std::size_t n = clean.frames();
    const auto count = static_cast<std::size_t>(per_second * static_cast<double>(n) / rate);
    d.starts = detail::spread_positions(random, count, 4, n - 4, 8);
    for (const std::size_t p : d.starts) {
        const std::size_t length = random.uniform() < 0.5 ? 1 : 2;
        const double peak = random.between(0.01, 0.06) * (random.uniform() < 0.5 ? -1.0 : 1.0);
        for (std::size_t c = 0; c < d.audio.channel_count(); ++c) {
            for (std::size_t k = 0; k < length; ++k) d.audio[c][p + k] += peak * (k == 0 ? 1.0 : -0.6);
        }
        d.lengths.push_back(length);
    }
    return d;
}

Damaged add_clipping(const AudioBuffer& clean, double over_db, double level, AudioBuffer& clean_scaled) {
    clean_scaled = clean;
    double peak = 0.0;
    for (const auto& channel : clean.channels) {
        for (const double v : channel) peak = std::max(peak, std::abs(v));
    }
    const double gain = level / std::max(peak, 1e-12) * synth::exp_det(over_db / 20.0 * std::log(10.0));
    for (auto& channel : clean_scaled.channels) {
        for (double& v : channel) v *= gain;
    }
    Damaged d{clean_scaled, {}, {}};
    for (auto& channel : d.audio.channels) {
        for (double& v : channel) v = std::clamp(v, -level, level);
    }
    // Events: the clipped runs of the first channel.
    const std::vector<double>& x = d.audio[0];
    for (std::size_t t = 0; t < x.size();) {
        if (std::abs(x[t]) < level) {
            ++t;
            continue;
        }
        std::size_t u = t;
        while (u < x.size() && std::abs(x[u]) >= level) ++u;
        d.starts.push_back(t);
        d.lengths.push_back(u - t);
        t = u;
    }
    return d;
}

Damaged add_hum(const AudioBuffer& clean, int rate, double base_hz, int harmonics, double level_db) {
    Damaged d{clean, {0}, {clean.frames()}};
    for (int h = 1; h <= harmonics; ++h) {
        const double amplitude = synth::exp_det((level_db - 4.0 * (h - 1)) / 20.0 * std::log(10.0));
        const double offset = 0.13 * h;
        for (std::size_t t = 0; t < clean.frames(); ++t) {
            const double v = amplitude * synth::sin_cycles(h * base_hz * static_cast<double>(t) / rate + offset);
            for (auto& channel : d.audio.channels) channel[t] += v;
        }
    }
    return d;
}

Damaged add_noise(const AudioBuffer& clean, double snr_db, std::uint32_t seed) {
    detail::Random random(seed);
    Damaged d{clean, {0}, {clean.frames()}};
    double power = 0.0;
    for (const auto& channel : clean.channels) {
        for (const double v : channel) power += v * v;
    }
    power /= static_cast<double>(clean.frames() * clean.channel_count());
    const double sigma = std::sqrt(power) * synth::exp_det(-snr_db / 20.0 * std::log(10.0));
    for (auto& channel : d.audio.channels) {
        for (double& v : channel) v += sigma * random.gaussian();
    }
    return d;
}

Damaged add_dropouts(const AudioBuffer& clean, int rate, std::size_t count, std::uint32_t seed) {
    detail::Random random(seed);
    Damaged d{clean, {}, {}};
    const auto edge = static_cast<std::size_t>(0.3 * rate);
    d.starts = detail::spread_positions(random, count, edge, clean.frames() - edge, static_cast<std::size_t>(0.08 * rate));
    for (const std::size_t p : d.starts) {
        const auto length = static_cast<std::size_t>(random.between(0.002, 0.02) * rate);
        for (auto& channel : d.audio.channels) std::fill_n(channel.begin() + static_cast<std::ptrdiff_t>(p), length, 0.0);
        d.lengths.push_back(length);
    }
    return d;
}

Damaged add_sibilance(const AudioBuffer& clean, int rate, std::size_t count, double peak, std::uint32_t seed) {
    detail::Random random(seed);
    Damaged d{clean, {}, {}};
    d.starts = detail::spread_positions(random, count, static_cast<std::size_t>(0.2 * rate),
                                        clean.frames() - static_cast<std::size_t>(0.4 * rate),
                                        static_cast<std::size_t>(0.35 * rate));
    for (const std::size_t p : d.starts) {
        const auto length = static_cast<std::size_t>(random.between(0.09, 0.16) * rate);
        detail::HighPass hp1{detail::high_pass_coefficient(4500.0, rate)};
        detail::HighPass hp2{detail::high_pass_coefficient(4500.0, rate)};
        for (std::size_t i = 0; i < length; ++i) {
            // A raised-sine envelope: the burst swells and fades as an "s" does.
            const double envelope = synth::sin_unit(0.5 * static_cast<double>(i) / static_cast<double>(length));
            const double v = peak * 0.45 * envelope * hp2.step(hp1.step(random.gaussian()));
            for (auto& channel : d.audio.channels) channel[p + i] += v;
        }
        d.lengths.push_back(length);
    }
    return d;
}

Damaged add_plosives(const AudioBuffer& clean, int rate, std::size_t count, double peak, std::uint32_t seed) {
    detail::Random random(seed);
    Damaged d{clean, {}, {}};
    d.starts = detail::spread_positions(random, count, static_cast<std::size_t>(0.6 * rate),
                                        clean.frames() - static_cast<std::size_t>(0.3 * rate),
                                        static_cast<std::size_t>(0.7 * rate));
    for (const std::size_t p : d.starts) {
        const double hz = random.between(50.0, 80.0);
        const auto length = static_cast<std::size_t>(random.between(0.04, 0.07) * rate);
        for (std::size_t i = 0; i < length; ++i) {
            const double u = static_cast<double>(i) / static_cast<double>(length);
            const double swell = synth::sin_unit(0.5 * u);
            const double v = peak * swell * synth::sin_cycles(hz * static_cast<double>(i) / rate);
            for (auto& channel : d.audio.channels) channel[p + i] += v;
        }
        d.lengths.push_back(length);
    }
    return d;
}

Damaged add_warble(const AudioBuffer& clean, int rate, double wow_cents, double flutter_cents) {
    const std::size_t n = clean.frames();
    Damaged d{AudioBuffer(clean.channel_count(), n), {0}, {n}};
    double position = 0.0;
    for (std::size_t t = 0; t < n; ++t) {
        const double sec = static_cast<double>(t) / rate;
        const double cents = wow_cents * synth::sin_cycles(1.3 * sec) + flutter_cents * synth::sin_cycles(5.5 * sec + 0.3);
        const auto i = static_cast<std::ptrdiff_t>(synth::floor_fast(position));
        const double f = position - static_cast<double>(i);
        for (std::size_t c = 0; c < clean.channel_count(); ++c) {
            const auto at = [&](std::ptrdiff_t k) {
                return clean[c][static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(k, 0, static_cast<std::ptrdiff_t>(n) - 1))];
            };
            const double xm = at(i - 1), x0 = at(i), x1 = at(i + 1), x2 = at(i + 2);
            d.audio[c][t] = -f * (f - 1.0) * (f - 2.0) / 6.0 * xm + (f + 1.0) * (f - 1.0) * (f - 2.0) / 2.0 * x0 -
                            (f + 1.0) * f * (f - 2.0) / 2.0 * x1 + (f + 1.0) * f * (f - 1.0) / 6.0 * x2;
        }
        position += synth::exp_det(cents / 1200.0 * synth::LN2);
    }
    return d;
}

double error_change_db(const AudioBuffer& clean, const AudioBuffer& damaged, const AudioBuffer& repaired,
                       std::size_t from, std::size_t to) {
    const double before = detail::sum_square(damaged, clean, from, to);
    const double after = detail::sum_square(repaired, clean, from, to);
    return 10.0 * std::log10(std::max(after, 1e-30) / std::max(before, 1e-30));
}

double changed_share(const AudioBuffer& before, const AudioBuffer& after, std::size_t from, std::size_t to) {
    std::size_t changed = 0;
    for (std::size_t c = 0; c < before.channel_count(); ++c) {
        for (std::size_t t = from; t < to; ++t) changed += std::abs(after[c][t] - before[c][t]) > 1e-6 ? 1 : 0;
    }
    return static_cast<double>(changed) / static_cast<double>(std::max<std::size_t>(1, (to - from) * before.channel_count()));
}

std::vector<double> event_residual_peaks(const AudioBuffer& clean, const AudioBuffer& repaired, const Damaged& damage) {
    std::vector<double> peaks;
    for (std::size_t e = 0; e < damage.starts.size(); ++e) {
        double peak = 0.0;
        for (std::size_t c = 0; c < clean.channel_count(); ++c) {
            for (std::size_t t = damage.starts[e]; t < damage.starts[e] + damage.lengths[e]; ++t) {
                peak = std::max(peak, std::abs(repaired[c][t] - clean[c][t]));
            }
        }
        peaks.push_back(peak);
    }
    return peaks;
}

std::size_t events_left(const AudioBuffer& clean, const AudioBuffer& repaired, const Damaged& damage, double limit) {
    const std::vector<double> peaks = event_residual_peaks(clean, repaired, damage);
    return static_cast<std::size_t>(std::count_if(peaks.begin(), peaks.end(), [limit](double p) { return p > limit; }));
}

double hum_level_db(const AudioBuffer& clean, const AudioBuffer& repaired, int rate, double base_hz, int harmonics) {
    double sum = 0.0;
    int count = 0;
    std::vector<double> difference(clean.frames());
    for (std::size_t c = 0; c < clean.channel_count(); ++c) {
        for (std::size_t t = 0; t < clean.frames(); ++t) difference[t] = repaired[c][t] - clean[c][t];
        for (int h = 1; h <= harmonics; ++h) {
            const double a = detail::tone_amplitude(difference, rate, h * base_hz, 0, difference.size());
            sum += a * a;
            ++count;
        }
    }
    return 20.0 * std::log10(std::max(std::sqrt(sum / std::max(count, 1)), 1e-12));
}

double warble_cents_rms(const AudioBuffer& clean, const AudioBuffer& audio, int rate) {
    constexpr std::size_t WINDOW = 2048;
    constexpr std::size_t HOP = 1024;
    constexpr std::ptrdiff_t REACH = 64;
    const std::size_t n = clean.frames();
    std::vector<double> a(n), b(n);
    for (std::size_t t = 0; t < n; ++t) {
        for (std::size_t c = 0; c < clean.channel_count(); ++c) {
            a[t] += clean[c][t];
            b[t] += audio[c][t];
        }
    }
    const auto edge = static_cast<std::size_t>(0.5 * rate);
    std::vector<double> delays;
    std::ptrdiff_t centre = 0;
    for (std::size_t s = edge; s + WINDOW + edge <= n; s += HOP) {
        // Delay of `audio` behind `clean` around s: the lag of the largest cross-correlation,
        // searched around the previous window's, so that a delay that builds up slowly beyond
        // the reach (a warp whose speed errors add up) is followed rather than lost.
        std::vector<double> score(2 * REACH + 1);
        for (std::ptrdiff_t k = -REACH; k <= REACH; ++k) {
            const std::ptrdiff_t lag = centre + k;
            double v = 0.0;
            for (std::size_t i = 0; i < WINDOW; ++i) {
                const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(s + i) - lag;
                if (at >= 0 && at < static_cast<std::ptrdiff_t>(n)) v += b[s + i] * a[static_cast<std::size_t>(at)];
            }
            score[static_cast<std::size_t>(k + REACH)] = v;
        }
        const auto best = static_cast<std::size_t>(std::max_element(score.begin(), score.end()) - score.begin());
        double offset = 0.0;
        if (best > 0 && best + 1 < score.size()) {
            const double l = score[best - 1], m = score[best], r = score[best + 1];
            const double den = l - 2.0 * m + r;
            if (std::abs(den) > 1e-30) offset = std::clamp(0.5 * (l - r) / den, -0.5, 0.5);
        }
        const std::ptrdiff_t found = centre + static_cast<std::ptrdiff_t>(best) - REACH;
        delays.push_back(static_cast<double>(found) + offset);
        centre = found;
    }
    if (delays.size() < 3) return 0.0;
    // Reading speed 1 - d(delay)/dt, as cents, around its mean.
    std::vector<double> cents;
    for (std::size_t k = 1; k + 1 < delays.size(); ++k) {
        const double slope = (delays[k + 1] - delays[k - 1]) / (2.0 * HOP);
        cents.push_back(1200.0 * std::log2(std::max(1e-6, 1.0 - slope)));
    }
    double mean = 0.0;
    for (const double c : cents) mean += c;
    mean /= static_cast<double>(cents.size());
    double square = 0.0;
    for (const double c : cents) square += (c - mean) * (c - mean);
    return std::sqrt(square / static_cast<double>(cents.size()));
}

}  // namespace velmar::bench
