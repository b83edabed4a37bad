#include "processors/dynamic_band_reduction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "dsp/butterworth.h"
#include "dsp/iir_filter.h"
#include "dsp/running_window.h"
#include "unit/processors/signal_fixtures.h"

namespace velmar::dsp {
namespace dynamic_band_reduction_test {

using fixtures::amplitude_at;
using fixtures::buffer_of;
using fixtures::sine;

constexpr double FS = 44100.0;

using Reducer = std::function<AudioBuffer(AudioBuffer, double, double)>;

struct ReducerCase {
    const char* name;
    Reducer run;
    double threshold;
    double cap;
    double probe_hz;  // inside the band
};

std::vector<ReducerCase> reducers() {
    return {{"harshness", harshness_tame, 0.026, 0.46, 3700.0},
            {"de-mud", de_mud, 0.03, 0.34, 270.0},
            {"de-ess", de_ess, 0.02, 0.42, 12000.0}};
}

// The digital band-pass built from a Butterworth prototype passes the geometric centre of its
// pre-warped edges with gain exactly 1 and no phase shift.
double bandpass_centre_hz(double lo_hz, double hi_hz, double fs) {
    const double t = std::sqrt(std::tan(std::numbers::pi * lo_hz / fs) * std::tan(std::numbers::pi * hi_hz / fs));
    return std::atan(t) * fs / std::numbers::pi;
}

TEST(DynamicBandReduction, BandsAtFullRate) {
    const auto h = harshness_spec(FS);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->low_hz, 2200.0);
    EXPECT_EQ(h->high_hz, 6200.0);
    const auto m = de_mud_spec(FS);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->low_hz, 170.0);
    EXPECT_EQ(m->high_hz, 430.0);
    const auto e = de_ess_spec(FS);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->low_hz, 5200.0);
}

TEST(DynamicBandReduction, RateGuardsDisableTheProcessors) {
    EXPECT_FALSE(harshness_spec(4000.0));
    EXPECT_FALSE(de_ess_spec(4000.0));
    EXPECT_TRUE(de_mud_spec(4000.0));
    EXPECT_FALSE(de_mud_spec(400.0));
    // Loud band content at a disabling rate comes back unchanged.
    const AudioBuffer x = buffer_of({sine(8000, 4000.0, 1500.0, 0.8)});
    EXPECT_EQ(harshness_tame(x, 4000.0, 1.0).channels, x.channels);
    EXPECT_EQ(de_ess(x, 4000.0, 1.0).channels, x.channels);
    const AudioBuffer low = buffer_of({sine(800, 400.0, 150.0, 0.8)});
    EXPECT_EQ(de_mud(low, 400.0, 1.0).channels, low.channels);
}

TEST(DynamicBandReduction, BandsBelowTheirThresholdAreBitIdentical) {
    for (const auto& r : reducers()) {
        // A steady in-band sine whose band peak stays below T, plus out-of-band content that is loud.
        auto left = sine(44100, FS, r.probe_hz, 0.8 * r.threshold);
        auto right = sine(44100, FS, r.probe_hz, 0.6 * r.threshold, 1.0);
        const AudioBuffer x = buffer_of({left, right});
        EXPECT_EQ(r.run(x, FS, 1.0).channels, x.channels) << r.name;
    }
}

TEST(DynamicBandReduction, ALoudBandIsCutByAtMostTheCap) {
    for (const auto& r : reducers()) {
        const double amplitude = 0.5;
        const AudioBuffer x = buffer_of({sine(2 * 44100, FS, r.probe_hz, amplitude), sine(2 * 44100, FS, r.probe_hz, amplitude)});
        const AudioBuffer y = r.run(x, FS, 1.0);
        const double ratio = amplitude_at(y[0], FS, r.probe_hz, 44100, 44100) / amplitude;
        EXPECT_GE(ratio, 1.0 - r.cap - 1e-3) << r.name;
        EXPECT_LT(ratio, 1.0 - 0.5 * r.cap) << r.name;
        EXPECT_EQ(y[0], y[1]) << r.name;  // one reduction for both channels
    }
}

TEST(DynamicBandReduction, DeMudAtItsBandCentreCutsExactlyTheCap) {
    // At the centre the band copy equals the input, so the output is (1 - cap) x; the detector
    // (mean of |0.5 sin| ~ 0.32) is far enough above T that the reduction saturates.
    const double centre = bandpass_centre_hz(170.0, 430.0, FS);
    const AudioBuffer x = buffer_of({sine(3 * 44100, FS, centre, 0.5)});
    const AudioBuffer y = de_mud(x, FS, 1.0);
    EXPECT_NEAR(amplitude_at(y[0], FS, centre, 44100, 2 * 44100), 0.5 * (1.0 - 0.34), 2e-3);
    // At half the amount: excess (0.32 - 0.03) / 0.32 x 0.5 x 0.48 ~ 0.22, below the cap.
    const AudioBuffer half = de_mud(x, FS, 0.5);
    const double env = 0.5 * 2.0 / std::numbers::pi;
    const double expected = 1.0 - (env - 0.03) / env * 0.5 * 0.48;
    EXPECT_NEAR(amplitude_at(half[0], FS, centre, 44100, 2 * 44100) / 0.5, expected, 5e-3);
}

TEST(DynamicBandReduction, FramesAwayFromABurstAreBitIdentical) {
    // Quiet, a loud burst, quiet again: only the frames near the burst change.
    const std::size_t n = 3 * 44100;
    auto signal = sine(n, FS, 300.0, 0.01);
    for (std::size_t i = 44100; i < 2 * 44100; ++i) signal[i] *= 40.0;
    const AudioBuffer x = buffer_of({signal, signal});
    const AudioBuffer y = de_mud(x, FS, 1.0);
    for (std::size_t i = 0; i < 44100 - 300; ++i) ASSERT_EQ(y[0][i], x[0][i]) << i;
    for (std::size_t i = 2 * 44100 + 22050; i < n; ++i) ASSERT_EQ(y[0][i], x[0][i]) << i;
    EXPECT_LT(amplitude_at(y[0], FS, 300.0, 60000, 20000), 0.4 * 0.9);
}

// The reducer over the whole signal at once, built from the public pieces as the recipe reads:
// the band by a causal whole-signal filter, the frame peak over the channels, the detector
// low-pass, the excess against T, the reduction min(cap, excess x amount x scale), its centred
// moving average, and the band times the reduction taken off every channel where it is not 0.
AudioBuffer whole_signal(const AudioBuffer& x, double fs, double amount, const BandReductionSpec& spec) {
    const double nyq = fs / 2.0;
    const double amt = std::clamp(amount, 0.0, 1.0);
    const std::size_t n = x.frames();
    const TransferFunction band_design =
        spec.band == BandReductionSpec::Band::highpass
            ? butter_ba(2, ButterType::highpass, std::clamp(spec.low_hz / nyq, 0.05, 0.94))
            : butter_ba(2, ButterType::bandpass, spec.low_hz / nyq, spec.high_hz / nyq);
    const AudioBuffer band = lfilter_stereo(band_design.b, band_design.a, x);

    std::vector<double> env(n, 0.0);
    for (const auto& ch : band.channels) {
        for (std::size_t i = 0; i < n; ++i) env[i] = std::max(env[i], std::abs(ch[i]));
    }
    const TransferFunction detector = butter_ba(1, ButterType::lowpass, spec.detector_hz / nyq);
    IirFilter(detector.b, detector.a).process_inplace(env);

    std::vector<double> reduction(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double excess = std::max(0.0, (env[i] - spec.threshold) / std::max(env[i], 1e-12));
        reduction[i] = std::min(spec.cap, excess * amt * spec.scale);
    }
    const auto window = static_cast<std::size_t>(std::max(3.0, std::floor(fs * spec.window_sec)));
    const std::vector<double> r = centred_moving_average(reduction, window);

    AudioBuffer y = x;
    for (std::size_t c = 0; c < y.channel_count(); ++c) {
        for (std::size_t i = 0; i < n; ++i) {
            if (r[i] > 0.0) y[c][i] -= band[c][i] * r[i];
        }
    }
    return y;
}

TEST(DynamicBandReduction, TheResultDoesNotDependOnTheBlockSize) {
    // Every block size, one block for the whole song included, gives bit for bit the recipe run
    // over the whole signal. Two channels that differ, loud bursts in every band and quiet
    // stretches between them, so that cuts start and stop across block edges. The length is
    // what the blocks need, not a song's: one block of 16384 and a short last one, so even the
    // largest cut block size has an edge inside the signal (blocks of 97 and 441 have thousands,
    // each with a block on either side), and far longer than the 441-frame smoothing window the
    // cut lags by. Bursts of 4000 frames start and stop the cut four times; longer audio only
    // repeats the same edges.
    const std::size_t n = 16384 + 777;
    std::vector<double> left = sine(n, FS, 270.0, 0.2);
    std::vector<double> right = sine(n, FS, 3700.0, 0.15);
    const std::vector<double> air = sine(n, FS, 12000.0, 0.3);
    for (std::size_t i = 0; i < n; ++i) {
        const bool loud = (i / 4000) % 2 == 0;
        left[i] = (loud ? left[i] + air[i] : 0.02 * left[i]);
        right[i] = (loud ? right[i] : 0.01 * right[i]) + 0.5 * air[i];
    }
    const AudioBuffer x = buffer_of({left, right});
    const std::vector<std::pair<const char*, std::optional<BandReductionSpec>>> specs = {
        {"harshness", harshness_spec(FS)}, {"de-mud", de_mud_spec(FS)}, {"de-ess", de_ess_spec(FS)}};
    for (const auto& [name, spec] : specs) {
        ASSERT_TRUE(spec.has_value()) << name;
        const AudioBuffer whole = whole_signal(x, FS, 0.8, *spec);
        std::size_t changed = 0;
        for (std::size_t i = 0; i < n; ++i) changed += whole[0][i] != x[0][i] || whole[1][i] != x[1][i];
        ASSERT_GT(changed, n / 10) << name;  // the fixture does drive the cut
        for (std::size_t block : {std::size_t{1}, std::size_t{97}, std::size_t{441}, std::size_t{16384}, n - 1, n, 10 * n}) {
            const AudioBuffer blocked = reduce_band_dynamically(x, FS, 0.8, *spec, block);
            ASSERT_EQ(blocked.channel_count(), 2u);
            for (std::size_t c = 0; c < 2; ++c) {
                ASSERT_EQ(blocked[c].size(), n);
                // The first frame that differs, if any, is the one reported.
                const auto [got, want] = std::mismatch(blocked[c].begin(), blocked[c].end(), whole[c].begin());
                if (got != blocked[c].end()) {
                    ASSERT_EQ(*got, *want) << name << " block " << block << " channel " << c << " frame "
                                           << (got - blocked[c].begin());
                }
            }
        }
    }
}

}  // namespace dynamic_band_reduction_test
}  // namespace velmar::dsp
