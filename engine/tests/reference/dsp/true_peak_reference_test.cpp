// True peak against the EBU Tech 3341 true-peak sine signals (+0.2 / -0.4 dB) and, loosely,
// against libebur128's own 4x true-peak meter.
#include <gtest/gtest.h>

#include <cmath>

#include "demo_song.h"
#include "dsp/true_peak.h"
#include "reference/reference_signals.h"

namespace velmar::dsp {
namespace true_peak_reference_test {

struct TruePeakCase {
    const char* name;
    double cycles_per_sample;  // frequency / rate
    double phase_deg;
    double amplitude;          // peak of the continuous sine
    double expected_dbtp;
};

// The steady sine with 10 ms raised-cosine fades: a sine switched on abruptly has a genuine
// band-limited overshoot at its edges (up to +0.7 dB at fs/8), which is not what these
// cases measure.
AudioBuffer stereo_sine(const TruePeakCase& c, std::size_t frames, std::size_t fade_frames) {
    AudioBuffer x(2, frames);
    for (std::size_t i = 0; i < frames; ++i) {
        double v =
            c.amplitude * std::sin(2.0 * M_PI * c.cycles_per_sample * static_cast<double>(i) + c.phase_deg * M_PI / 180.0);
        const std::size_t edge = std::min(i, frames - 1 - i);
        if (edge < fade_frames) {
            v *= 0.5 - 0.5 * std::cos(M_PI * static_cast<double>(edge) / static_cast<double>(fade_frames));
        }
        x[0][i] = v;
        x[1][i] = v;
    }
    return x;
}

TEST(Tech3341TruePeak, SinesWithInterSamplePeaks) {
    // 48 kHz signals: 0.5 FS sines at fs/4, fs/6 and fs/8 sampled off their crests, and a
    // 1.41 FS sine at fs/4, 45 degrees, whose samples reach exactly full scale.
    const std::vector<TruePeakCase> cases = {
        {"fs/4, 0 deg", 0.25, 0.0, 0.5, -6.02},
        {"fs/4, 45 deg", 0.25, 45.0, 0.5, -6.02},
        {"fs/6, 60 deg", 1.0 / 6.0, 60.0, 0.5, -6.02},
        {"fs/8, 67.5 deg", 0.125, 67.5, 0.5, -6.02},
        {"fs/4, 45 deg, 1.41 FS", 0.25, 45.0, std::sqrt(2.0), 3.01},
    };
    for (const auto& c : cases) {
        const auto x = stereo_sine(c, 48000 * 2, 480);
        const double tp = true_peak_db(x, 48000.0);
        EXPECT_LE(tp, c.expected_dbtp + 0.2) << c.name;
        EXPECT_GE(tp, c.expected_dbtp - 0.4) << c.name;
        // The sample peak misses the crest by the phase offset.
        EXPECT_LE(sample_peak_db(x), tp) << c.name;
    }
}

TEST(TruePeakAgainstLibebur128, DemoSongAndPinkNoise) {
    for (int rate : {44100, 48000, 96000}) {
        const auto song = demo::make_demo_song({10.0, rate, 1});
        const auto pink = reference::pink_noise(10.0, rate, 0.25, 3);
        for (const auto* x : {&song, &pink}) {
            const double ours = true_peak_db(*x, rate);
            const double theirs = reference::ebur128_measure(*x, static_cast<unsigned long>(rate)).true_peak_dbtp;
            EXPECT_NEAR(ours, theirs, 0.3) << rate;
        }
    }
}

TEST(TruePeakReference, CeilingEnforcedBufferRemeasuresUnderTheCeiling) {
    const auto pink = reference::pink_noise(5.0, 44100, 0.3, 12);
    for (double ceiling : {-1.0, -2.0, -0.1}) {
        const auto result = enforce_true_peak_ceiling(pink, 44100.0, ceiling);
        EXPECT_LT(result.gain_db, 0.0);
        EXPECT_LE(true_peak_db(result.audio, 44100.0, 8), ceiling + 1e-9) << ceiling;
        EXPECT_NEAR(true_peak_db(result.audio, 44100.0, 8), ceiling, 1e-6) << ceiling;
    }
}

}  // namespace
}  // namespace velmar::dsp
