#include "processors/limiter.h"

#include <gtest/gtest.h>

#include "core/engine_error.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>

#include "demo_song.h"
#include "dsp/true_peak.h"

namespace velmar::dsp {
namespace limiter_test {

double max_abs(const AudioBuffer& x) {
    double m = 0.0;
    for (const auto& ch : x.channels) {
        for (double v : ch) m = std::max(m, std::abs(v));
    }
    return m;
}

AudioBuffer scaled(AudioBuffer x, double gain_db) {
    const double g = std::pow(10.0, gain_db / 20.0);
    for (auto& ch : x.channels) {
        for (double& v : ch) v *= g;
    }
    return x;
}

AudioBuffer tone(std::size_t frames, double fs, double f_hz, double amplitude) {
    AudioBuffer x(2, frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double v = amplitude * std::sin(2.0 * std::numbers::pi * f_hz * static_cast<double>(i) / fs);
        x[0][i] = v;
        x[1][i] = 0.8 * v;
    }
    return x;
}

// Copies the gains a step of the streamed envelope handed over into their frames of `got`,
// checking that they follow on from the ones before.
void take_gains(const StreamedLimiterEnvelope::Written& w, const std::vector<double>& gain, std::vector<double>& got,
                std::size_t& next_written) {
    ASSERT_EQ(w.first, next_written);
    std::copy(gain.begin(), gain.begin() + static_cast<std::ptrdiff_t>(w.count),
              got.begin() + static_cast<std::ptrdiff_t>(w.first));
    next_written = w.first + w.count;
}

TEST(Limit, EmptyInput) {
    const LimitResult r = limit(AudioBuffer(2, 0), 44100.0, {.return_gain = true});
    EXPECT_EQ(r.audio.channel_count(), 2u);
    EXPECT_EQ(r.audio.frames(), 0u);
    EXPECT_EQ(r.average_reduction_db, 0.0);
    EXPECT_TRUE(r.gain.empty());
}

TEST(Limit, SignalUnderTheCeilingPassesBitIdentical) {
    const AudioBuffer x = tone(50000, 44100.0, 997.0, 0.5);
    for (int revision : {1, 2}) {
        const LimitResult r = limit(x, 44100.0, {.return_gain = true, .processing_revision = revision});
        EXPECT_EQ(r.audio.channels, x.channels);
        EXPECT_EQ(r.average_reduction_db, 0.0);
        for (double g : r.gain) ASSERT_EQ(g, 1.0);
    }
}

TEST(Limit, DemoSongDrivenTwelveDecibelsStaysUnderTheCeiling) {
    const double fs = 44100.0;
    const AudioBuffer song = scaled(demo::make_demo_song({12.0, 44100, 1}), 12.0);
    for (int revision : {1, 2}) {
        for (double ceiling_db : {-1.0, -0.1}) {
            const LimitResult r = limit(song, fs,
                                        {.ceiling_db = ceiling_db, .lookahead_ms = 2.5, .release_ms = 90.0,
                                         .return_gain = true, .processing_revision = revision});
            const double ceiling = std::pow(10.0, ceiling_db / 20.0);
            EXPECT_LE(max_abs(r.audio), ceiling);
            EXPECT_GT(r.average_reduction_db, 0.0);
            ASSERT_EQ(r.gain.size(), song.frames());
            for (double g : r.gain) ASSERT_TRUE(g >= 0.0 && g <= 1.0);
        }
    }
}

TEST(Limit, WithTruePeakLockTheMasterReMeasuresAtOrBelowTheCeiling) {
    const double fs = 44100.0;
    const AudioBuffer song = scaled(demo::make_demo_song({12.0, 44100, 1}), 12.0);
    for (double ceiling_db : {-1.0, -0.3}) {
        const LimitResult limited = limit(song, fs, {.ceiling_db = ceiling_db, .lookahead_ms = 2.5, .release_ms = 90.0});
        EXPECT_LE(sample_peak_db(limited.audio), ceiling_db);
        const TruePeakCeilingResult locked = enforce_true_peak_ceiling(limited.audio, fs, ceiling_db, 8);
        EXPECT_LE(locked.gain_db, 0.0);
        EXPECT_LE(true_peak_db(locked.audio, fs, 8), ceiling_db + 1e-9);
    }
}

TEST(Limit, ClickIsCaughtWithTheLookaheadRamp) {
    const double fs = 48000.0;
    AudioBuffer x(2, 48000);
    const std::size_t k = 20000;
    x[0][k] = 1.0;
    x[1][k] = -0.5;
    const double ceiling = std::pow(10.0, -1.0 / 20.0);
    const std::size_t L = 120;  // 2.5 ms at 48 kHz
    // Sample-peak detection: the demand sits on the click alone.
    const LimitResult r = limit(x, fs, {.lookahead_ms = 2.5, .oversample = 1, .return_gain = true});
    EXPECT_EQ(r.gain[k - L - 1], 1.0);
    EXPECT_LT(r.gain[k - L], 1.0);
    EXPECT_LE(r.gain[k], ceiling);
    EXPECT_LE(std::abs(r.audio[0][k]), ceiling);
    // Recovery: partly back after 100 ms, monotonic afterwards.
    EXPECT_GT(r.gain[k + 4800], r.gain[k + 1]);
    for (std::size_t i = k + 1; i + 1 < x.frames(); ++i) ASSERT_LE(r.gain[i], r.gain[i + 1] + 1e-15);

    // 25 ms at 44.1 kHz is 1102.5 frames: the lookahead rounds to the even 1102.
    AudioBuffer y(2, 44100);
    y[0][20000] = 1.0;
    const LimitResult tie = limit(y, 44100.0, {.lookahead_ms = 25.0, .oversample = 1, .return_gain = true});
    EXPECT_EQ(tie.gain[20000 - 1102 - 1], 1.0);
    EXPECT_LT(tie.gain[20000 - 1102], 1.0);

    // Interpolated detection sees the inter-sample lobes as well: reduction starts earlier.
    const LimitResult r8 = limit(x, fs, {.lookahead_ms = 2.5, .return_gain = true});
    EXPECT_LE(r8.gain[k], ceiling);
    EXPECT_LT(r8.gain[k - L - 1], 1.0);
}

TEST(Limit, DetectionDoesNotDependOnChunkBoundaries) {
    // The same click just before, on and after a 131072-frame detector chunk boundary gives
    // the same envelope around it as well inside a chunk.
    const double fs = 44100.0;
    const std::size_t reference_at = 60000;
    const auto envelope_around = [&](std::size_t at) {
        AudioBuffer x(2, 200000);
        x[0][at] = 0.99;
        x[0][at + 1] = -0.99;
        x[1][at] = 0.7;
        const LimitResult r = limit(x, fs, {.return_gain = true});
        return std::vector<double>(r.gain.begin() + static_cast<std::ptrdiff_t>(at - 500),
                                   r.gain.begin() + static_cast<std::ptrdiff_t>(at + 5000));
    };
    const auto reference = envelope_around(reference_at);
    for (std::size_t at : {131071u - 20, 131071u, 131072u, 131072u + 15}) {
        const auto env = envelope_around(at);
        for (std::size_t i = 0; i < env.size(); ++i) ASSERT_NEAR(env[i], reference[i], 1e-12) << at << " " << i;
    }
}

TEST(Limit, SamplePeakTrimActsInFastPrecisionAndHoldsTheCeiling) {
    // With fast precision the detector reads single-precision samples, so the envelope can
    // leave the double-precision peak a hair above the ceiling: the final trim must bring
    // every sample to the ceiling or below, and the returned envelope must include it.
    std::size_t trimmed = 0;
    for (std::uint32_t seed = 0; seed < 40; ++seed) {
        std::mt19937 rng(seed);
        std::normal_distribution<double> d(0.0, 0.6);
        AudioBuffer x(2, 3000);
        for (auto& ch : x.channels) {
            for (double& v : ch) v = d(rng);
        }
        for (double ceiling_db : {-2.0, -1.0, -0.3, -0.1}) {
            const double ceiling = std::pow(10.0, ceiling_db / 20.0);
            const LimitResult r =
                limit(x, 44100.0, {.ceiling_db = ceiling_db, .oversample = 1, .fast_precision = true, .return_gain = true});
            const double peak = max_abs(r.audio);
            ASSERT_LE(peak, ceiling) << seed << " " << ceiling_db;
            if (peak == ceiling) ++trimmed;
            for (std::size_t i = 0; i < x.frames(); i += 7) ASSERT_NEAR(r.audio[0][i], x[0][i] * r.gain[i], 1e-15);
        }
    }
    EXPECT_GT(trimmed, 100u);  // the trim really was exercised
}

TEST(LookaheadLimiterGain, NeverAboveTheDemand) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<double> demand(20000, 1.0);
    for (std::size_t i = 0; i < demand.size(); ++i) {
        if (u(rng) < 0.02) demand[i] = u(rng);
    }
    std::vector<double> control(demand.size());
    for (std::size_t i = 0; i < control.size(); ++i) control[i] = i < 10000 ? 1.0 : 0.3;
    for (std::size_t L : {0u, 1u, 66u, 110u}) {
        for (int revision : {1, 2}) {
            const auto env = lookahead_limiter_gain(demand, 44100.0, 60.0, L, revision, std::span<const double>(control));
            ASSERT_EQ(env.size(), demand.size());
            for (std::size_t i = 0; i < env.size(); ++i) ASSERT_LE(env[i], demand[i] + 1e-15) << i << " L " << L;
        }
    }
    EXPECT_TRUE(lookahead_limiter_gain({}, 44100.0, 60.0, 10).empty());
}

// Direct whole-array form of the lookahead envelope, written straight from its definition
// (trailing windows evaluated element by element, the release in its log-domain running
// maximum form): the streaming implementation must agree with it.
std::vector<double> naive_release(const std::vector<double>& demand, double fs, double release_ms) {
    const double d = 1.0 / (std::max(release_ms, 0.01) * 0.001 * fs);
    std::vector<double> out(demand.size());
    double best = -std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < demand.size(); ++k) {
        const double a = std::clamp(1.0 - demand[k], 0.0, 1.0);
        if (a > 0.0) best = std::max(best, std::log(a) + static_cast<double>(k) * d);
        out[k] = 1.0 - std::exp(best - static_cast<double>(k) * d);
    }
    return out;
}

std::vector<double> naive_program_release(std::vector<double> demand, double fs, double release_ms) {
    for (double& v : demand) v = std::clamp(v, 0.0, 1.0);
    const double c = std::exp(-1.0 / (0.08 * fs));
    std::vector<double> slow_demand(demand.size());
    double average = 0.0;
    for (std::size_t i = 0; i < demand.size(); ++i) {
        average = (1.0 - c) * (1.0 - demand[i]) + c * average;
        slow_demand[i] = 1.0 - average;
    }
    const auto fast = naive_release(demand, fs, 0.5 * release_ms);
    const auto slow = naive_release(slow_demand, fs, 3.0 * release_ms);
    std::vector<double> out(demand.size());
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = std::min(fast[i], slow[i]);
    return out;
}

std::vector<double> trailing_min(const std::vector<double>& x, std::size_t window) {
    std::vector<double> out(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        double m = i + 1 < window ? 1.0 : x[i + 1 - window];
        for (std::size_t k = i + 1 < window ? 0 : i + 1 - window; k <= i; ++k) m = std::min(m, x[k]);
        out[i] = m;
    }
    return out;
}

std::vector<double> naive_lookahead_gain(const std::vector<double>& target, double fs, double release_ms,
                                         std::size_t L, const std::vector<double>* control) {
    const std::size_t n = target.size();
    const std::size_t size = L + 1;
    std::vector<double> ext(target);
    ext.resize(n + L, 1.0);
    std::vector<double> held = trailing_min(ext, size + static_cast<std::size_t>(std::nearbyint(0.01 * fs)));
    if (control) {
        const auto long_held = trailing_min(ext, size + static_cast<std::size_t>(std::nearbyint(0.025 * fs)));
        for (std::size_t i = 0; i < held.size(); ++i) {
            const double blend = std::clamp((*control)[std::min(i, n - 1)], 0.0, 1.0);
            held[i] = held[i] + blend * (long_held[i] - held[i]);
        }
    }
    const auto released = naive_program_release(held, fs, release_ms);
    std::vector<double> out(n);
    for (std::size_t j = 0; j < n; ++j) {
        const std::size_t i = j + L;
        double sum = 0.0;
        for (std::size_t k = 0; k < size; ++k) sum += i >= k ? released[i - k] : 1.0;
        out[j] = std::clamp(sum / static_cast<double>(size), 0.0, 1.0);
    }
    return out;
}

TEST(LookaheadLimiterGain, MatchesTheDirectWholeArrayForm) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double fs = 8000.0;  // short windows keep the direct form cheap
    std::vector<double> demand(6000, 1.0);
    for (std::size_t i = 0; i < demand.size(); ++i) {
        if (u(rng) < 0.03) demand[i] = u(rng);
        if (i > 3000 && i < 3400) demand[i] = 0.3 + 0.2 * u(rng);
    }
    std::vector<double> control(demand.size());
    for (std::size_t i = 0; i < control.size(); ++i) control[i] = 1.2 * std::sin(0.002 * static_cast<double>(i));
    for (std::size_t L : {0u, 1u, 7u, 20u, 150u}) {
        for (int revision : {1, 2}) {
            const auto env =
                lookahead_limiter_gain(demand, fs, 40.0, L, revision, std::span<const double>(control));
            const auto expected = naive_lookahead_gain(demand, fs, 40.0, L, revision >= 2 ? &control : nullptr);
            ASSERT_EQ(env.size(), expected.size());
            for (std::size_t i = 0; i < env.size(); ++i) {
                ASSERT_NEAR(env[i], expected[i], 1e-12) << "L " << L << " revision " << revision << " i " << i;
            }
        }
    }
    // Shorter than the lookahead: the envelope still covers every frame.
    const std::vector<double> tiny{0.5, 1.0, 0.8};
    const auto env = lookahead_limiter_gain(tiny, fs, 40.0, 10);
    const auto expected = naive_lookahead_gain(tiny, fs, 40.0, 10, nullptr);
    for (std::size_t i = 0; i < tiny.size(); ++i) EXPECT_NEAR(env[i], expected[i], 1e-12);
}

TEST(LookaheadLimiterGain, ZeroLookaheadIsTheReleasedTenMillisecondHold) {
    std::vector<double> demand(5000, 1.0);
    demand[1000] = 0.5;
    const auto env = lookahead_limiter_gain(demand, 44100.0, 60.0, 0);
    const std::size_t hold = 1 + 441;
    std::vector<double> held(demand.size(), 1.0);
    for (std::size_t i = 1000; i < 1000 + hold; ++i) held[i] = 0.5;
    const auto expected = naive_program_release(held, 44100.0, 60.0);
    ASSERT_EQ(env.size(), expected.size());
    for (std::size_t i = 0; i < env.size(); ++i) ASSERT_NEAR(env[i], expected[i], 1e-12) << i;
    // The hold keeps the full reduction for 10 ms after the demand, then the release begins.
    EXPECT_EQ(env[1000 + hold - 1], 0.5);
    EXPECT_GT(env[1000 + hold + 10], 0.5);
}

TEST(LookaheadLimiterGain, RecoveryControlMustMatchTheDemand) {
    const std::vector<double> demand(100, 0.9), control(99, 0.5);
    try {
        lookahead_limiter_gain(demand, 44100.0, 60.0, 5, 2, std::span<const double>(control));
        FAIL() << "expected a failure";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.kind(), "ValueError");
        EXPECT_EQ(e.message(), "Limiter recovery control must match the audio length");
    }
    // Revision 1 ignores the control.
    EXPECT_NO_THROW(lookahead_limiter_gain(demand, 44100.0, 60.0, 5, 1, std::span<const double>(control)));
}

TEST(LimiterGain, InstantAttackExponentialRelease) {
    const double fs = 48000.0;
    std::vector<double> demand(10000, 1.0);
    EXPECT_EQ(limiter_gain(demand, fs, 50.0), demand);
    demand[100] = 0.25;
    const auto g = limiter_gain(demand, fs, 50.0);
    const double d = 1.0 / (50.0 * 0.001 * fs);
    EXPECT_EQ(g[99], 1.0);
    EXPECT_DOUBLE_EQ(g[100], 0.25);
    for (std::size_t n : {1u, 10u, 2400u, 9000u}) {
        EXPECT_NEAR(g[100 + n], 1.0 - 0.75 * std::exp(-d * static_cast<double>(n)), 1e-12);
    }
    // Release below 0.01 ms counts as 0.01 ms.
    EXPECT_EQ(limiter_gain(demand, fs, 0.0), limiter_gain(demand, fs, 0.01));
}

TEST(ProgramLimiterGain, IsTheLowerOfTheFastAndAverageReleases) {
    const double fs = 44100.0;
    std::vector<double> demand(30000, 1.0);
    for (std::size_t i = 5000; i < 15000; ++i) demand[i] = 0.6 + 0.3 * std::sin(0.01 * static_cast<double>(i));
    demand[20000] = -0.5;  // clipped to 0
    const auto env = program_limiter_gain(demand, fs, 90.0);
    const auto expected = naive_program_release(demand, fs, 90.0);
    ASSERT_EQ(env.size(), expected.size());
    for (std::size_t i = 0; i < env.size(); ++i) ASSERT_NEAR(env[i], expected[i], 1e-12) << i;
    // Sustained limiting recovers more slowly than a short peak would.
    std::vector<double> clipped(demand.size());
    for (std::size_t i = 0; i < demand.size(); ++i) clipped[i] = std::clamp(demand[i], 0.0, 1.0);
    const auto fast = naive_release(clipped, fs, 45.0);
    EXPECT_LT(env[15000 + 4410], fast[15000 + 4410] - 0.01);
    EXPECT_EQ(env[20000], 0.0);
}

TEST(LimiterRecoveryMix, FollowsTheSubBassShare) {
    const double fs = 44100.0;
    const auto control_of = [&](double f_hz) { return limiter_recovery_mix(tone(44100, fs, f_hz, 0.5), fs); };
    EXPECT_GT(control_of(15.0).back(), 0.99);
    // Two 70 Hz one-poles keep about 64 % of a 35 Hz tone's power: smoothstep(0.3) = 0.216.
    EXPECT_NEAR(control_of(35.0).back(), 0.216, 0.02);
    EXPECT_EQ(control_of(2000.0).back(), 0.0);
    const auto silent = limiter_recovery_mix(AudioBuffer(2, 1000), fs);
    for (double v : silent) ASSERT_EQ(v, 0.0);
}

TEST(Limit, RevisionsDifferOnlyWhileSubBassDominates) {
    const double fs = 44100.0;
    const LimiterSettings r1{.lookahead_ms = 2.5, .release_ms = 90.0, .return_gain = true, .processing_revision = 1};
    LimiterSettings r2 = r1;
    r2.processing_revision = 2;
    // Upper-band material: the recovery control stays at 0 and both revisions agree bit for bit.
    const AudioBuffer bright = tone(30000, fs, 3000.0, 1.6);
    EXPECT_EQ(limit(bright, fs, r1).audio.channels, limit(bright, fs, r2).audio.channels);
    // Sub-bass material: the longer hold blends in and reduces more.
    AudioBuffer sub = tone(60000, fs, 20.0, 1.6);
    for (std::size_t i = 0; i < sub.frames(); i += 2205) {
        sub[0][i] += 0.4;
    }
    EXPECT_GT(limit(sub, fs, r2).average_reduction_db, limit(sub, fs, r1).average_reduction_db);
}

// Recovery control written straight from its definition, one whole-signal stage at a time:
// two cascaded 70 Hz one-pole low-passes per channel, channel-mean powers of the low-passed
// and the full signal averaged over 60 ms, the low share mapped through a smoothstep from
// 55 % to 85 % (0 while the full power is at most 1e-8) and the result smoothed over 80 ms.
std::vector<double> naive_recovery_mix(const AudioBuffer& x, double fs) {
    const std::size_t n = x.frames();
    const double channels = static_cast<double>(x.channel_count());
    const auto one_pole = [n](const std::vector<double>& in, double pole) {
        std::vector<double> out(n);
        double state = 0.0;
        for (std::size_t i = 0; i < n; ++i) out[i] = state = (1.0 - pole) * in[i] + pole * state;
        return out;
    };
    const double p = std::exp(-2.0 * std::numbers::pi * 70.0 / fs);
    std::vector<double> low_power(n, 0.0), full_power(n, 0.0);
    for (const auto& channel : x.channels) {
        const auto low = one_pole(one_pole(channel, p), p);
        for (std::size_t i = 0; i < n; ++i) {
            low_power[i] += low[i] * low[i] / channels;
            full_power[i] += channel[i] * channel[i] / channels;
        }
    }
    const auto low_avg = one_pole(low_power, std::exp(-1.0 / (0.06 * fs)));
    const auto full_avg = one_pole(full_power, std::exp(-1.0 / (0.06 * fs)));
    std::vector<double> target(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double share = full_avg[i] > 1e-8 ? low_avg[i] / full_avg[i] : 0.0;
        const double t = std::clamp((share - 0.55) / 0.3, 0.0, 1.0);
        target[i] = t * t * (3.0 - 2.0 * t);
    }
    auto control = one_pole(target, std::exp(-1.0 / (0.08 * fs)));
    for (double& v : control) v = std::clamp(v, 0.0, 1.0);
    return control;
}

TEST(LimiterRecoveryMix, MatchesTheDirectForm) {
    const double fs = 44100.0;
    AudioBuffer x = tone(30000, fs, 25.0, 0.9);
    for (std::size_t i = 15000; i < x.frames(); ++i) x[1][i] += 0.5 * std::sin(0.4 * static_cast<double>(i));
    const auto control = limiter_recovery_mix(x, fs);
    const auto expected = naive_recovery_mix(x, fs);
    ASSERT_EQ(control.size(), expected.size());
    for (std::size_t i = 0; i < control.size(); ++i) ASSERT_NEAR(control[i], expected[i], 1e-12) << i;
}

TEST(StreamedLimiterEnvelope, RecoveryControlInBlocksIsTheFrameByFrameControl) {
    // The streamed control takes the low share of several frames at a time; it must give the
    // frame-by-frame control bit for bit (and the direct form within rounding) through silence
    // (full power at most 1e-8: share 0), a share rising through 55 % and 85 % and falling back,
    // for any channel count, for lengths and blocks that are no multiple of any run of frames,
    // and a NaN sample in the middle of a run.
    const double fs = 8000.0;
    const std::size_t n = 2001;
    // Silence, then a 10 Hz bass alone (its share climbs past 85 %), then a treble tone beside
    // it that takes the share back below 55 %.
    const auto fixture = [&](std::size_t channels) {
        AudioBuffer x(channels, n);
        for (std::size_t c = 0; c < channels; ++c) {
            for (std::size_t i = 200; i < n; ++i) {
                const double t = static_cast<double>(i) / fs;
                x[c][i] = 0.6 * std::sin(2.0 * std::numbers::pi * 10.0 * t + 0.3 * static_cast<double>(c));
                if (i >= 1200) x[c][i] += 0.6 * std::sin(2.0 * std::numbers::pi * 1900.0 * t);
            }
        }
        return x;
    };
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    struct Case {
        std::size_t channels;
        bool nan;
    };
    for (const Case& c : {Case{1, false}, Case{2, false}, Case{3, false}, Case{2, true}}) {
        AudioBuffer x = fixture(c.channels);
        if (c.nan) x[0][1333] = std::numeric_limits<double>::quiet_NaN();
        const std::vector<double> want = limiter_recovery_mix(x, fs);
        if (!c.nan) {
            const std::vector<double> direct = naive_recovery_mix(x, fs);
            for (std::size_t i = 0; i < n; ++i) {
                ASSERT_NEAR(want[i], direct[i], 1e-12) << c.channels << " channels, frame " << i;
            }
            // The control rose well into the blend and fell back.
            EXPECT_EQ(want[199], 0.0);
            EXPECT_GT(want[1200], 0.7);
            EXPECT_LT(want[n - 1], 0.4);
        }
        const std::vector<std::span<const double>> view(x.channels.begin(), x.channels.end());
        for (std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{128}, std::size_t{129}, std::size_t{1000}, n}) {
            StreamedLimiterEnvelope envelope(c.channels, n, fs, {.processing_revision = 2});
            std::vector<double> got(n, -1.0);
            for (std::size_t begin = 0; begin < n; begin += block) {
                const std::size_t end = std::min(n, begin + block);
                envelope.recovery_control(view, 0, begin, end, std::span<double>(got).subspan(begin, end - begin));
            }
            for (std::size_t i = 0; i < n; ++i) {
                ASSERT_EQ(bits(got[i]), bits(want[i]))
                    << c.channels << " channels" << (c.nan ? " with a NaN" : "") << ", block " << block << ", frame "
                    << i;
            }
        }
    }
}

TEST(Limit, EnvelopeIsTheLookaheadGainOfTheDemandWithTheRecoveryControl) {
    // With sample-peak detection the demand is min(1, ceiling / (frame peak + 1e-12)); the
    // envelope is the lookahead gain (2.5 ms at 44.1 kHz: 110 frames) of that demand, from
    // revision 2 on with the recovery control of the signal. Both expected parts are the
    // direct forms above.
    const double fs = 44100.0;
    AudioBuffer x = tone(40000, fs, 25.0, 1.3);
    for (std::size_t i = 0; i < x.frames(); i += 1500) x[1][i] = -1.4;
    const double ceiling = std::pow(10.0, -1.0 / 20.0);
    std::vector<double> demand(x.frames());
    for (std::size_t i = 0; i < x.frames(); ++i) {
        demand[i] = std::min(1.0, ceiling / (std::max(std::abs(x[0][i]), std::abs(x[1][i])) + 1e-12));
    }
    const std::vector<double> control = naive_recovery_mix(x, fs);
    for (int revision : {1, 2}) {
        const LimitResult r = limit(x, fs, {.lookahead_ms = 2.5, .release_ms = 65.0, .oversample = 1,
                                            .return_gain = true, .processing_revision = revision});
        const auto expected = naive_lookahead_gain(demand, fs, 65.0, 110, revision >= 2 ? &control : nullptr);
        ASSERT_EQ(r.gain.size(), expected.size());
        for (std::size_t i = 0; i < x.frames(); ++i) ASSERT_NEAR(r.gain[i], expected[i], 1e-12) << revision << " " << i;
        double peak = 0.0;
        for (const auto& ch : r.audio.channels) {
            for (double v : ch) peak = std::max(peak, std::abs(v));
        }
        EXPECT_LE(peak, ceiling);
    }
}

TEST(Limit, InPlaceEqualsCopying) {
    AudioBuffer x = tone(30000, 48000.0, 440.0, 1.5);
    const LimitResult copied = limit(x, 48000.0, {.return_gain = true, .processing_revision = 2});
    std::vector<double> gain;
    const double reduction = limit_in_place(x, 48000.0, {.processing_revision = 2}, &gain);
    EXPECT_EQ(x.channels, copied.audio.channels);
    EXPECT_EQ(gain, copied.gain);
    EXPECT_EQ(reduction, copied.average_reduction_db);
}

TEST(Limit, AverageReductionIgnoresFramesAtUnity) {
    const std::vector<double> gain{1.0, 0.9995, 0.5, 0.25};
    EXPECT_DOUBLE_EQ(average_gain_reduction_db(gain), (20.0 * std::log10(2.0) + 20.0 * std::log10(4.0)) / 2.0);
    EXPECT_EQ(average_gain_reduction_db(std::vector<double>{1.0, 0.999}), 0.0);
}

// The mean of -20 log10(g) over the frames below 0.999, taken frame by frame in frame order.
double direct_average_reduction_db(const std::vector<double>& gain) {
    double sum = 0.0;
    std::size_t count = 0;
    for (const double g : gain) {
        if (g < 0.999) sum += -20.0 * std::log10(g), ++count;
    }
    return count ? sum / static_cast<double>(count) : 0.0;
}

TEST(Limit, AverageReductionCountsEveryFrameOfAHeldGain) {
    // Runs of one gain, a gain coming back after another and after unity, and gains that differ
    // by one ulp.
    const double a = 20.0 * std::log10(2.0), b = 20.0 * std::log10(4.0);
    const std::vector<double> held{0.5, 0.5, 0.5, 0.25, 0.25, 1.0, 0.25, 0.5};
    EXPECT_DOUBLE_EQ(average_gain_reduction_db(held), (4.0 * a + 3.0 * b) / 7.0);
    const std::vector<double> ulps{0.5, std::nextafter(0.5, 1.0), 0.5, std::nextafter(0.5, 0.0)};
    EXPECT_EQ(average_gain_reduction_db(ulps), direct_average_reduction_db(ulps));
}

TEST(Limit, AverageReductionOverAWholeSongIsTheFrameByFrameMean) {
    // Half a minute of gains (the terms are taken in pieces, round after round, and added while
    // the next round's are taken): a gain that moves every frame, held runs, unity, and the
    // activity threshold and the gain an ulp below it, which alone counts.
    std::vector<double> gain(1'300'001);
    for (std::size_t i = 0; i < gain.size(); ++i) {
        const std::size_t phase = (i / 1000) % 4;
        gain[i] = phase == 0   ? 0.5 + 0.4 * std::sin(0.001 * static_cast<double>(i))
                  : phase == 1 ? 0.25 + 0.125 * static_cast<double>((i / 37) % 3)
                  : phase == 2 ? 1.0
                               : (i % 2 ? 0.999 : std::nextafter(0.999, 0.0));
    }
    EXPECT_EQ(average_gain_reduction_db(gain), direct_average_reduction_db(gain));
}

TEST(Limit, AverageReductionOfALimitedSongIsThatOfItsEnvelopeFrameByFrame) {
    // A loud square wave holds the envelope's gain over long runs of frames; the music, a gain
    // that moves every frame.
    AudioBuffer square(2, 48000);
    for (std::size_t i = 0; i < square.frames(); ++i) {
        const double v = (i / 240) % 2 ? 1.8 : -1.6;
        square[0][i] = v, square[1][i] = 0.9 * v;
    }
    const AudioBuffer song = scaled(demo::make_demo_song({2.0, 44100, 1}), 10.0);
    for (const AudioBuffer* x : std::vector<const AudioBuffer*>{&square, &song}) {
        AudioBuffer y = *x;
        const LimiterSettings s{.processing_revision = 2};
        const LimitEnvelope envelope = limit_envelope(y, 48000.0, s);
        EXPECT_EQ(envelope.average_reduction_db, direct_average_reduction_db(envelope.gain));
        EXPECT_GT(envelope.average_reduction_db, 1.0);
        std::vector<double> gain;
        const double reduction = limit_in_place(y, 48000.0, s, &gain);
        ASSERT_EQ(gain, envelope.gain);
        EXPECT_EQ(reduction, direct_average_reduction_db(gain));
    }
}

TEST(StreamedLimiterEnvelope, BlocksOfAnySizeGiveTheWholeSignalEnvelopeAsTheLimiterDoes) {
    // Expected: the whole-signal forms. Demand from the interpolated frame peaks of every
    // channel (factor 1: sample peaks), the lookahead gain of that demand, and from revision
    // 2 on the recovery control of the whole signal. Blocks of 7 frames (shorter than the
    // halo and the lookahead), 1000 and 65536 frames (a partial last block).
    const double fs = 44100.0;
    AudioBuffer x = scaled(demo::make_demo_song({3.2, 44100, 1}), 12.0);
    const std::size_t n = x.frames();
    const double ceiling = std::pow(10.0, -1.0 / 20.0);
    for (int factor : {1, 4}) {
        std::vector<double> peak(n, 0.0), frame_peak(n);
        for (const auto& ch : x.channels) {
            if (factor == 1) {
                for (std::size_t i = 0; i < n; ++i) frame_peak[i] = std::abs(ch[i]);
            } else {
                interpolated_frame_peaks(ch, 0, n, factor, DENSE_PEAK_KAISER_BETA, false, frame_peak);
            }
            for (std::size_t i = 0; i < n; ++i) peak[i] = std::max(peak[i], frame_peak[i]);
        }
        std::vector<double> demand(n);
        for (std::size_t i = 0; i < n; ++i) demand[i] = std::min(1.0, ceiling / (peak[i] + 1e-12));
        const std::vector<double> control = limiter_recovery_mix(x, fs);
        for (int revision : {1, 2}) {
            const LimiterSettings s{.lookahead_ms = 2.5, .release_ms = 90.0, .oversample = factor,
                                    .processing_revision = revision};
            const std::vector<double> expected =
                revision >= 2 ? lookahead_limiter_gain(demand, fs, 90.0, 110, revision, std::span<const double>(control))
                              : lookahead_limiter_gain(demand, fs, 90.0, 110, revision);
            // The whole-signal limiter runs the same envelope in pipelined rounds of 65536
            // frames (three here, the last one partial), then its sample-peak trim.
            std::vector<double> trimmed = expected;
            double gained = 0.0;
            for (const auto& ch : x.channels) {
                for (std::size_t i = 0; i < n; ++i) gained = std::max(gained, std::abs(ch[i] * expected[i]));
            }
            if (gained > ceiling) {
                const double trim = limiter_ceiling_trim(gained, ceiling);
                for (double& g : trimmed) g *= trim;
            }
            ASSERT_EQ(limit_envelope_gain(x, fs, s), trimmed) << factor << " " << revision;
            for (std::size_t block : {7u, 1000u, 65536u}) {
                StreamedLimiterEnvelope envelope(2, n, fs, s);
                ASSERT_EQ(envelope.lookahead_frames(), 110u);
                std::vector<double> got(n, -1.0), gain(block + 110);
                std::size_t next_written = 0;
                for (std::size_t begin = 0; begin < n; begin += block) {
                    const std::size_t end = std::min(n, begin + block);
                    // Only the frames the block may read: its halo on either side.
                    const std::size_t first = begin - std::min(begin, PEAK_HALO_FRAMES);
                    const std::size_t last = std::min(n, end + PEAK_HALO_FRAMES);
                    const std::vector<std::span<const double>> view{
                        std::span<const double>(x[0]).subspan(first, last - first),
                        std::span<const double>(x[1]).subspan(first, last - first)};
                    const auto w = envelope.push(view, first, begin, end, gain);
                    ASSERT_NO_FATAL_FAILURE(take_gains(w, gain, got, next_written));
                }
                ASSERT_EQ(next_written, n);
                for (std::size_t i = 0; i < n; ++i) {
                    ASSERT_EQ(got[i], expected[i]) << factor << " " << revision << " " << block << " " << i;
                }
            }
            // The holds taken in pieces of about a third of a block (blocks of 50 frames are
            // shorter than the lookahead and the holds), the last piece first, each reading
            // only its own frames and the hold window before them; then each block blended
            // by its recovery control and smoothed. Beside it, the same holds smoothed by a
            // second envelope with the smoothing's last steps left out (the ramp's terms: its
            // sums and their means are taken afterwards), the block's second half first.
            for (std::size_t block : {50u, 1000u, 65536u}) {
                StreamedLimiterEnvelope envelope(2, n, fs, s), summed(2, n, fs, s);
                const std::size_t halo = envelope.hold_halo_frames();
                ASSERT_EQ(halo, revision >= 2 ? 1212u : 551u);
                const std::size_t piece = block / 3 + 1;
                std::vector<double> got(n, -1.0), gain(block + 110), hold(block + 110, -1.0),
                    long_hold(block + 110, -1.0), got_summed(n, -1.0), summed_gain(block + 110);
                ASSERT_EQ(summed.ramp_reach(), 110u);
                std::vector<std::int64_t> terms(block + 110 + 110);
                std::size_t next_written = 0, next_summed = 0;
                for (std::size_t begin = 0; begin < n; begin += block) {
                    const std::size_t end = std::min(n, begin + block);
                    std::vector<std::size_t> firsts;
                    for (std::size_t first = begin; first < end; first += piece) firsts.push_back(first);
                    for (auto it = firsts.rbegin(); it != firsts.rend(); ++it) {
                        const std::size_t first = *it, last = std::min(end, first + piece);
                        const std::size_t from = first - std::min(first, halo + PEAK_HALO_FRAMES);
                        const std::size_t to = std::min(n, last + PEAK_HALO_FRAMES);
                        const std::vector<std::span<const double>> view{
                            std::span<const double>(x[0]).subspan(from, to - from),
                            std::span<const double>(x[1]).subspan(from, to - from)};
                        const std::size_t length = last - first + (last == n ? 110 : 0);
                        envelope.hold_piece(view, from, first, last,
                                            std::span<double>(hold).subspan(first - begin, length),
                                            revision >= 2 ? std::span<double>(long_hold).subspan(first - begin, length)
                                                          : std::span<double>());
                    }
                    const std::span<const double> mix =
                        revision >= 2 ? std::span<const double>(control).subspan(begin, end - begin)
                                      : std::span<const double>();
                    const auto w = envelope.smooth_holds(begin, end, hold, long_hold, mix, gain);
                    ASSERT_NO_FATAL_FAILURE(take_gains(w, gain, got, next_written));
                    std::fill(terms.begin(), terms.end(), -1);
                    const auto ws = summed.smooth_hold_terms(begin, end, hold, long_hold, mix, terms);
                    const std::size_t half = ws.count / 2;
                    // Each half with the reach of terms before its first frame.
                    const std::span<const std::int64_t> all(terms.data(), ws.count + 110);
                    summed.gains_of_terms(all.subspan(half),
                                          std::span<double>(summed_gain).subspan(half, ws.count - half));
                    summed.gains_of_terms(all.first(half + 110), std::span<double>(summed_gain).first(half));
                    ASSERT_NO_FATAL_FAILURE(take_gains(ws, summed_gain, got_summed, next_summed));
                }
                ASSERT_EQ(next_written, n);
                ASSERT_EQ(next_summed, n);
                for (std::size_t i = 0; i < n; ++i) {
                    ASSERT_EQ(got[i], expected[i]) << "pieces " << factor << " " << revision << " " << block << " " << i;
                    ASSERT_EQ(got_summed[i], expected[i])
                        << "sums " << factor << " " << revision << " " << block << " " << i;
                }
            }
        }
    }
}

// A detector peak that asks for no gain change may read as a larger one that asks for none
// either; one that asks for any change reads as itself. The law on both sides of its
// boundary: ceilings an ulp or so apart put the loudest frame's own detector peak (plus the
// demand's 1e-12) on either side of the ceiling, and the envelope of the detector's peaks is
// the envelope of the exact peaks every time.
TEST(StreamedLimiterEnvelope, PeaksAtTheCeilingAskForWhatTheirExactPeaksAsk) {
    const double fs = 44100.0;
    const std::size_t n = 900;
    AudioBuffer x = scaled(demo::make_demo_song({0.1, 44100, 2}), 3.0);
    for (auto& ch : x.channels) ch.resize(n);
    std::vector<std::vector<double>> exact(2, std::vector<double>(n));
    double loudest = 0.0;
    for (std::size_t c = 0; c < 2; ++c) {
        interpolated_frame_peaks(x[c], 0, n, 8, DENSE_PEAK_KAISER_BETA, false, exact[c]);
        loudest = std::max(loudest, *std::max_element(exact[c].begin(), exact[c].end()));
    }
    const std::vector<std::span<const double>> view{x[0], x[1]}, peaks{exact[0], exact[1]};
    const double at_ceiling_db = 20.0 * std::log10(loudest + 1e-12);
    int limited = 0, unlimited = 0;
    for (int step = -24; step <= 24; ++step) {
        const LimiterSettings s{.ceiling_db = at_ceiling_db + step * 1e-15, .oversample = 8};
        const double ceiling = std::pow(10.0, s.ceiling_db / 20.0);
        ++(std::min(1.0, ceiling / (loudest + 1e-12)) < 1.0 ? limited : unlimited);
        StreamedLimiterEnvelope detected(2, n, fs, s), given(2, n, fs, s);
        std::vector<double> detected_gain(n + detected.lookahead_frames()), given_gain(detected_gain.size());
        const auto a = detected.push(view, 0, 0, n, detected_gain);
        const auto b = given.follow(0, n, peaks, {}, given_gain);
        ASSERT_EQ(a.count, b.count);
        for (std::size_t i = 0; i < a.count; ++i) ASSERT_EQ(detected_gain[i], given_gain[i]) << step << " " << i;
    }
    EXPECT_GT(limited, 0);
    EXPECT_GT(unlimited, 0);
}

TEST(Limit, SongsShorterThanTheHoldsOrAPieceGiveTheLookaheadGainOfTheirDemand) {
    // Lengths around the lookahead (110 frames), the hold windows (552 and 1,213 frames at
    // 2.5 ms) and a detection piece: the envelope equals the whole-array lookahead gain of the
    // sample-peak demand, trimmed as the limiter trims, bit for bit.
    const double fs = 44100.0;
    const double ceiling = std::pow(10.0, -1.0 / 20.0);
    for (std::size_t n : {1u, 60u, 111u, 700u, 1300u, 8200u}) {
        AudioBuffer x = scaled(demo::make_demo_song({1.0, 44100, 3}), 12.0);
        for (auto& ch : x.channels) ch.resize(n);
        std::vector<double> demand(n);
        for (std::size_t i = 0; i < n; ++i) {
            demand[i] = std::min(1.0, ceiling / (std::max(std::abs(x[0][i]), std::abs(x[1][i])) + 1e-12));
        }
        const std::vector<double> control = limiter_recovery_mix(x, fs);
        for (int revision : {1, 2}) {
            std::vector<double> expected =
                revision >= 2 ? lookahead_limiter_gain(demand, fs, 90.0, 110, revision, std::span<const double>(control))
                              : lookahead_limiter_gain(demand, fs, 90.0, 110, revision);
            double gained = 0.0;
            for (const auto& ch : x.channels) {
                for (std::size_t i = 0; i < n; ++i) gained = std::max(gained, std::abs(ch[i] * expected[i]));
            }
            if (gained > ceiling) {
                const double trim = limiter_ceiling_trim(gained, ceiling);
                for (double& g : expected) g *= trim;
            }
            const LimiterSettings s{.lookahead_ms = 2.5, .release_ms = 90.0, .oversample = 1,
                                    .processing_revision = revision};
            ASSERT_EQ(limit_envelope_gain(x, fs, s), expected) << n << " " << revision;
        }
    }
}

// A song of high crest for the drive table below: a sustained loud passage with a sub-bass
// line (so the recovery control blends the long hold in), then bursts of 50 ms every 250 ms at
// 8 % level between them, each burst a kick, a chord and noise.
AudioBuffer gated_burst_song(double fs) {
    const auto n = static_cast<std::size_t>(1.5 * fs);
    AudioBuffer x(2, n);
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> white(-1.0, 1.0);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / fs;
        const double beat = std::fmod(t, 0.25);
        const double kick = std::exp(-beat / 0.05) * std::sin(2.0 * std::numbers::pi * (50.0 + 120.0 * std::exp(-beat / 0.015)) * beat);
        double chord = 0.0;
        for (const double f : {220.0, 277.2, 329.6}) chord += std::sin(2.0 * std::numbers::pi * f * t);
        const bool sustained = t < 0.5;
        const double sub = sustained ? 0.5 * std::sin(2.0 * std::numbers::pi * 45.0 * t) : 0.0;
        const double gate = sustained || beat < 0.05 ? 1.0 : 0.08;
        for (std::size_t c = 0; c < 2; ++c) x[c][i] = gate * (0.4 * kick + 0.05 * chord + 0.05 * white(gen)) + sub;
    }
    return x;
}

// More drive never gives a quieter output, at any frame: for every release and revision, the
// gain the limiter applies times the drive (the output over the input) does not fall from one
// row of the drive table to the next, through the sustained passage, the slow release after it
// and the bursts. The integrated loudness of a song can still fall with more drive: quiet
// passages that rise above the loudness gate join the mean; that is the gate, not the limiter.
TEST(Limit, MoreDriveNeverLowersTheOutputAtAnyFrame) {
    const double fs = 44100.0;
    const AudioBuffer song = gated_burst_song(fs);
    struct Row {
        double release_ms;
        int revision;
    };
    for (const Row row : {Row{65.0, 1}, Row{90.0, 1}, Row{90.0, 3}, Row{150.0, 3}}) {
        const LimiterSettings s{.ceiling_db = -0.3, .lookahead_ms = 2.5, .release_ms = row.release_ms,
                                .oversample = 8, .return_gain = true, .processing_revision = row.revision};
        std::vector<double> last;  // drive times gain of the row before
        double last_reduction = 0.0;
        for (const double drive_db : {6.0, 11.6, 13.6, 15.6, 17.6, 18.0}) {
            const LimitResult r = limit(scaled(song, drive_db), fs, s);
            const double drive = std::pow(10.0, drive_db / 20.0);
            std::vector<double> through(r.gain.size());
            for (std::size_t i = 0; i < through.size(); ++i) through[i] = drive * r.gain[i];
            if (!last.empty()) {
                std::size_t lower = 0, first_lower = 0;
                for (std::size_t i = 0; i < through.size(); ++i) {
                    // A relative 1e-9 covers the rounding of the drive and of the ramp's mean.
                    if (through[i] < last[i] * (1.0 - 1e-9) && lower++ == 0) first_lower = i;
                }
                EXPECT_EQ(lower, 0u) << row.release_ms << " ms, revision " << row.revision << ", " << drive_db
                                     << " dB: first at frame " << first_lower;
                EXPECT_GT(r.average_reduction_db, last_reduction) << drive_db;
            }
            last = std::move(through);
            last_reduction = r.average_reduction_db;
        }
    }
}

TEST(StreamedLimiterEnvelope, BlocksOutOfOrderAreRefused) {
    AudioBuffer x(1, 100);
    StreamedLimiterEnvelope envelope(1, 100, 44100.0, {});
    std::vector<double> gain(200);
    const std::vector<std::span<const double>> view{std::span<const double>(x[0])};
    EXPECT_THROW(envelope.push(view, 0, 10, 20, gain), EngineError);
    envelope.push(view, 0, 0, 50, gain);
    EXPECT_THROW(envelope.push(view, 0, 40, 60, gain), EngineError);
    EXPECT_THROW(envelope.push(view, 0, 50, 101, gain), EngineError);

    StreamedLimiterEnvelope held(1, 100, 44100.0, {});
    EXPECT_THROW(held.hold_piece(view, 0, 50, 101, gain, {}), EngineError);
    EXPECT_THROW(held.hold_piece(view, 0, 60, 50, gain, {}), EngineError);
    // The last piece also holds the lookahead's tail: too short a buffer is refused.
    EXPECT_THROW(held.hold_piece(view, 0, 90, 100, std::span<double>(gain).first(10), {}), EngineError);
    EXPECT_THROW(held.smooth_holds(10, 20, gain, {}, {}, gain), EngineError);

    // The ramp's terms: a block needs room for the reach before it, and an envelope of n frames
    // the n + reach terms that end at them (the reach is the lookahead, 66 frames here).
    StreamedLimiterEnvelope termed(1, 100, 44100.0, {});
    const std::size_t reach = termed.ramp_reach();
    ASSERT_EQ(reach, 66u);
    std::vector<std::int64_t> terms(50 + 66 + reach);
    const std::span<std::int64_t> short_terms = std::span<std::int64_t>(terms).first(terms.size() - 1);
    EXPECT_THROW(termed.smooth_hold_terms(0, 50, gain, {}, {}, short_terms), EngineError);
    EXPECT_NO_THROW(termed.smooth_hold_terms(0, 50, gain, {}, {}, terms));
    std::vector<double> envelope_gain(10);
    EXPECT_THROW(termed.gains_of_terms(std::span<const std::int64_t>(terms).first(10 + reach - 1), envelope_gain),
                 EngineError);
    EXPECT_NO_THROW(termed.gains_of_terms(std::span<const std::int64_t>(terms).first(10 + reach), envelope_gain));
}

}  // namespace
}  // namespace velmar::dsp
