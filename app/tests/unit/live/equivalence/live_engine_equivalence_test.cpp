// The live stages against the engine's processors: the same short generated signals through
// both, compared sample by sample. The live chain runs per sample in single precision where the
// engine runs whole buffers in double, so each stage has its own tolerance, set from that
// precision difference (float rounding of the signal and of the filter states, times the
// stage's gain).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/audio_buffer.h"
#include "live/dsp/limiter_recovery_detector.h"
#include "live/dsp/realtime_crossovers.h"
#include "live/stages/width_stage.h"
#include "processors/limiter.h"
#include "processors/stereo_width.h"

namespace velmar::live {
namespace live_engine_equivalence_test {

constexpr double RATE = 48000.0;
constexpr std::size_t FRAMES = 24000;

// Deterministic noise in -1..1.
struct Noise {
    uint32_t state;
    float next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }
};

// The test signals, float-exact so both sides see the same samples.
struct Signal {
    std::string name;
    velmar::AudioBuffer audio;
};

std::vector<Signal> signals() {
    std::vector<Signal> out;
    velmar::AudioBuffer noise(2, FRAMES), sines(2, FRAMES), bass(2, FRAMES), bursts(2, FRAMES);
    Noise a{11}, b{23}, c{37};
    for (std::size_t i = 0; i < FRAMES; ++i) {
        const double t = double(i) / RATE;
        noise[0][i] = 0.3f * a.next();
        noise[1][i] = 0.3f * b.next();
        const double s1 = std::sin(2.0 * std::numbers::pi * 97.0 * t);
        const double s2 = std::sin(2.0 * std::numbers::pi * 1310.0 * t);
        const double s3 = std::sin(2.0 * std::numbers::pi * 7900.0 * t);
        sines[0][i] = static_cast<float>(0.3 * s1 + 0.2 * s2 + 0.1 * s3);
        sines[1][i] = static_cast<float>(0.3 * s1 - 0.2 * s2 + 0.15 * s3);
        // Deep bass that comes and goes under a little noise: the recovery control rises and falls.
        const double gate = (i / 6000) % 2 == 0 ? 1.0 : 0.05;
        const float hiss = 0.02f * c.next();
        bass[0][i] = static_cast<float>(0.5 * gate * std::sin(2.0 * std::numbers::pi * 35.0 * t)) + hiss;
        bass[1][i] = static_cast<float>(0.45 * gate * std::sin(2.0 * std::numbers::pi * 35.0 * t)) - hiss;
        // 5 ms noise bursts every 100 ms over a quiet bed.
        const float amp = (i % 4800) < 240 ? 0.5f : 0.005f;
        const float x = amp * c.next();
        bursts[0][i] = x;
        bursts[1][i] = -0.8f * x;
    }
    out.push_back({"noise", std::move(noise)});
    out.push_back({"sines", std::move(sines)});
    out.push_back({"bass", std::move(bass)});
    out.push_back({"bursts", std::move(bursts)});
    return out;
}

double largestDifference(const velmar::AudioBuffer& engine, const std::vector<std::array<float, 2>>& live,
                         std::size_t from = 0) {
    double worst = 0.0;
    for (std::size_t i = from; i < live.size(); ++i)
        for (std::size_t ch = 0; ch < 2; ++ch) worst = std::max(worst, std::fabs(engine[ch][i] - double(live[i][ch])));
    return worst;
}

TEST(LiveEngineEquivalence, LimiterRecoveryControl) {
    // Both sides run the detector in double from the same float samples; the live control is
    // handed on as a float: half a float step of a value up to 1.
    const double tolerance = 0x1p-24;
    for (const Signal& s : signals()) {
        const std::vector<double> engine = dsp::limiter_recovery_mix(s.audio, RATE);
        ASSERT_EQ(engine.size(), FRAMES);
        LimiterRecoveryDetector detector;
        const auto c = LimiterRecoveryDetector::coefficients(RATE);
        double worst = 0.0;
        for (std::size_t i = 0; i < FRAMES; ++i) {
            const float live = detector.process(float(s.audio[0][i]), float(s.audio[1][i]), c, 2);
            worst = std::max(worst, std::fabs(double(live) - engine[i]));
        }
        EXPECT_LE(worst, tolerance) << s.name;
        RecordProperty("recovery_" + s.name, std::to_string(worst));
    }
}

TEST(LiveEngineEquivalence, WidthByBand) {
    // Single-precision band low-passes against double: the 180 Hz section's poles lie about 0.02
    // inside the unit circle, so its state rounding (2^-24) is carried some fifty times over;
    // with four bands weighted up to 1.5 that is up to about 4e-5 of a full-scale signal.
    const double tolerance = 4e-5;
    const dsp::BandWidths widths{1.3, 0.5, 1.2, 0.8};
    const WidthControls controls{0.7f, 1.3f, 0.5f, 1.2f, 0.8f, 1.0f};
    RealtimeCrossovers x;
    const std::array<float, 6> response{1, 1, 1, 1, 1, 1};
    x.configure(RATE, 0.0f, response);
    const WidthCrossovers crossovers{x.lp180, x.lp1k, x.lp5k};
    for (int revision : {1, 2}) {
        for (const Signal& s : signals()) {
            const velmar::AudioBuffer engine = dsp::multiband_widen(s.audio, 0.7, RATE, widths, revision);
            WidthStage stage;
            stage.prepare(RATE);
            std::vector<std::array<float, 2>> live(FRAMES);
            for (std::size_t i = 0; i < FRAMES; ++i) {
                float l = float(s.audio[0][i]), r = float(s.audio[1][i]);
                stage.smoothControls(controls);
                stage.process(l, r, crossovers, controls, revision);
                live[i] = {l, r};
            }
            const double worst = largestDifference(engine, live);
            EXPECT_LE(worst, tolerance) << s.name << " revision " << revision;
            RecordProperty("width_r" + std::to_string(revision) + "_" + s.name, std::to_string(worst));
        }
    }
}

}  // namespace live_engine_equivalence_test
}  // namespace velmar::live
