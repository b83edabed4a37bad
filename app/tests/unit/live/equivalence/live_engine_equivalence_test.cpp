// The live stages against the engine's processors: the same short generated signals through
// both, compared sample by sample. The live chain runs per sample in single precision where the
// engine runs whole buffers in double, so each stage has its own tolerance, set from that
// precision difference (float rounding of the signal and of the filter states, times the
// stage's gain).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "core/audio_buffer.h"
#include "live/dsp/limiter_recovery_detector.h"
#include "live/dsp/realtime_crossovers.h"
#include "live/dsp/saturator_math.h"
#include "live/stages/live_dynamic_eq.h"
#include "live/stages/width_stage.h"
#include "processors/dynamic_eq_four_band.h"
#include "processors/limiter.h"
#include "processors/multiband_saturator.h"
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

// A difference as the report shows it.
std::string figure(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2e", value);
    return text;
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
        RecordProperty("recovery_" + s.name, figure(worst));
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
            RecordProperty("width_r" + std::to_string(revision) + "_" + s.name, figure(worst));
        }
    }
}

TEST(LiveEngineEquivalence, DynamicEqFixedCuts) {
    // Fixed mode shares everything but the detectors: the band filters (double on both sides),
    // the cut law and the subtraction of the mid and side band copies. The live stage rounds
    // each band sample, its gain fraction (at most 0.41) and the mid/side sums to float, and
    // the output once more: about a float step of the output each, four float steps of full
    // scale in all. Its detector coefficients glide in from the identity over 4 ms, so the
    // first 0.2 s are left out.
    const double tolerance = 4.0 * 0x1p-24;
    constexpr std::size_t settled = 9600;
    struct Case {
        std::string name;
        std::array<double, 6> amounts;
        std::array<int, 6> direction;  // +1 boost, -1 cut
        std::array<int, 6> routing;    // 0 stereo, 1 mid, 2 side
        int revision;
    };
    const std::vector<Case> cases{
        {"cuts", {0.3, 1.0, 0.5, 0.8, 0.6, 1.0}, {-1, -1, -1, -1, -1, -1}, {0, 0, 0, 0, 0, 0}, 1},
        {"boosts_routed", {1.0, 0.4, 0.7, 1.0, 0.9, 0.2}, {1, -1, 1, -1, 1, -1}, {0, 1, 2, 0, 1, 2}, 2},
    };
    const std::array<double, 6> ranges{6.0, 3.0, 12.0, 4.0, 9.0, 2.0};
    const std::array<double, 6> qs{0.7, 1.0, 2.0, 0.5, 4.0, 0.7};
    RealtimeCrossovers crossovers;
    const std::array<float, 6> response{1, 1, 1, 1, 1, 1};
    crossovers.configure(RATE, 0.0f, response);
    for (const Case& c : cases) {
        dsp::DynamicEqSettings settings;
        DSPParameterBlock block = defaultDSPParameterBlock();
        block.processingRevision = c.revision;
        block.dynEqAuditionMode = 0;
        for (std::size_t b = 0; b < 6; ++b) {
            settings.amounts.push_back(c.amounts[b]);
            settings.ranges_db.push_back(ranges[b]);
            settings.qs.push_back(qs[b]);
            settings.modes.push_back("fixed");
            settings.directions.push_back(c.direction[b] > 0 ? "boost" : "cut");
            settings.routing.push_back(c.routing[b] == 1 ? "mid" : c.routing[b] == 2 ? "side" : "stereo");
            block.dynEqAmount[b] = float(c.amounts[b]);
            block.dynEqRangeDB[b] = float(ranges[b]);
            block.dynEqQ[b] = float(qs[b]);
            block.dynEqMode[b] = 1;
            block.dynEqDirection[b] = c.direction[b];
            block.dynEqRouting[b] = c.routing[b];
            block.dynEqFreq[b] = float(dsp::DYNEQ_FREQS[b]);
            // The engine's default types: a low shelf, four bells, a high shelf.
            block.dynEqType[b] = b == 0 ? 1 : b == 5 ? 2 : 0;
        }
        settings.processing_revision = c.revision;
        for (const Signal& s : signals()) {
            const velmar::AudioBuffer engine = dsp::dynamic_eq_four_band(s.audio, RATE, settings).audio;
            LiveDynamicEQ stage;
            stage.reset(block);
            std::vector<std::array<float, 2>> live(FRAMES);
            for (std::size_t start = 0; start < FRAMES; start += 512) {
                stage.prepare(block, RATE, crossovers.dynEqTiming, true);
                ASSERT_TRUE(stage.running());
                for (std::size_t i = start; i < std::min(FRAMES, start + 512); ++i) {
                    float l = float(s.audio[0][i]), r = float(s.audio[1][i]);
                    stage.process(l, r);
                    live[i] = {l, r};
                }
            }
            const double worst = largestDifference(engine, live, settled);
            EXPECT_LE(worst, tolerance) << c.name << " " << s.name;
            RecordProperty("dyneq_fixed_" + c.name + "_" + s.name, figure(worst));
        }
    }
}

TEST(LiveEngineEquivalence, SaturatorCrossoverKernels) {
    // Both sides design the linear-phase crossovers in double; the live kernels are stored,
    // summed and normalised in float. Each tap is off by its own rounding and by the float
    // sum's, whose roundings over n taps grow like sqrt(n) float steps: twice that, relative to
    // the largest tap. A different window, centre, cut-off or length is off by percents.
    struct Case {
        double fs, hz;
    };
    const std::vector<Case> cases{{44100.0, 60.0}, {44100.0, 200.0}, {48000.0, 800.0},
                                  {48000.0, 3000.0}, {96000.0, 12000.0}, {22050.0, 9000.0}};
    for (const Case& c : cases) {
        const std::vector<double> engine = dsp::precision_saturator_lowpass(c.fs, c.hz);
        const std::vector<float> live = SaturatorMath::makePrecisionLowpassKernel(float(c.hz), float(c.fs));
        ASSERT_EQ(live.size(), engine.size()) << c.fs << " " << c.hz;
        const std::vector<double> shortEngine = dsp::saturator_fir_lowpass(c.fs, c.hz, 513);
        const std::vector<float> shortLive = SaturatorMath::makeLowpassKernel(float(c.hz), float(c.fs), 513);
        ASSERT_EQ(shortLive.size(), shortEngine.size());
        for (const auto& [e, l, name] : {std::tuple{&engine, &live, "precision"}, std::tuple{&shortEngine, &shortLive, "513"}}) {
            double largest = 0.0, worst = 0.0;
            for (std::size_t i = 0; i < e->size(); ++i) {
                largest = std::max(largest, std::fabs((*e)[i]));
                worst = std::max(worst, std::fabs((*e)[i] - double((*l)[i])));
            }
            const double tolerance = 2.0 * std::sqrt(double(e->size())) * 0x1p-24 * largest;
            EXPECT_LE(worst, tolerance) << name << " " << c.fs << " Hz " << c.hz;
        }
    }
}

TEST(LiveEngineEquivalence, SaturatorBandSplit) {
    // The recursive split: Linkwitz-Riley sections with float coefficients and states against
    // double. Near a pole of radius r the response moves by about 1 / (1 - r)^2 per unit of
    // coefficient error, so half a float step on the lower crossover's coefficients (poles at
    // r = exp(-w / sqrt 2), w = 2 pi f / fs) moves a band by up to 2^-25 / (1 - r)^2 of the
    // signal (at most 0.6 here); two sections in a row and their states: four times that.
    // The short linear-phase split: 513 float products summed in float (about sqrt(513) float
    // steps of the signal), twice for the mid band, which is a difference of two low-passes;
    // the live split is 256 samples late.
    const double linearTolerance = 4.0 * std::sqrt(513.0) * 0x1p-24 * 0.6;
    struct Case {
        double lower, upper;
    };
    for (const Case& c : std::vector<Case>{{200.0, 3000.0}, {80.0, 1200.0}, {600.0, 9000.0}}) {
        const double distance = 1.0 - std::exp(-2.0 * std::numbers::pi * c.lower / RATE / std::sqrt(2.0));
        const double recursiveTolerance = 4.0 * 0x1p-25 / (distance * distance) * 0.6;
        const float fs = float(RATE);
        const SaturatorMath::SplitCoefficients split{
            SaturatorMath::ButterworthCoefficients::lowpass(float(c.lower), fs),
            SaturatorMath::ButterworthCoefficients::highpass(float(c.lower), fs),
            SaturatorMath::ButterworthCoefficients::lowpass(float(c.upper), fs),
            SaturatorMath::ButterworthCoefficients::highpass(float(c.upper), fs)};
        const std::vector<float> k1 = SaturatorMath::makeLowpassKernel(float(c.lower), fs, 513);
        const std::vector<float> k2 = SaturatorMath::makeLowpassKernel(float(c.upper), fs, 513);
        for (const Signal& s : signals()) {
            const dsp::ThreeBands recursive = dsp::split_saturator_bands(s.audio, RATE, c.lower, c.upper, false, 1);
            const dsp::ThreeBands linear = dsp::split_saturator_bands(s.audio, RATE, c.lower, c.upper, true, 1);
            double worstRecursive = 0.0, worstLinear = 0.0;
            for (std::size_t ch = 0; ch < 2; ++ch) {
                SaturatorMath::Splitter splitter;
                SaturatorMath::FIRState fir;
                for (std::size_t i = 0; i < FRAMES; ++i) {
                    const float x = float(s.audio[ch][i]);
                    const SaturatorMath::Bands r = splitter.process(x, split);
                    worstRecursive = std::max({worstRecursive, std::fabs(r.low - recursive.low[ch][i]),
                                               std::fabs(r.mid - recursive.mid[ch][i]),
                                               std::fabs(r.high - recursive.high[ch][i])});
                    const SaturatorMath::Bands l =
                        fir.process(x, std::span<const float, 513>(k1.data(), 513), std::span<const float, 513>(k2.data(), 513));
                    if (i >= 256) {
                        const std::size_t j = i - 256;
                        worstLinear = std::max({worstLinear, std::fabs(l.low - linear.low[ch][j]),
                                                std::fabs(l.mid - linear.mid[ch][j]), std::fabs(l.high - linear.high[ch][j])});
                    }
                }
            }
            const std::string name = std::to_string(int(c.lower)) + "_" + std::to_string(int(c.upper)) + "_" + s.name;
            EXPECT_LE(worstRecursive, recursiveTolerance) << name;
            EXPECT_LE(worstLinear, linearTolerance) << name;
            RecordProperty("saturator_split_recursive_" + name, figure(worstRecursive));
            RecordProperty("saturator_split_linear_" + name, figure(worstLinear));
        }
    }
}

}  // namespace live_engine_equivalence_test
}  // namespace velmar::live
