// The tone stages inside the render callback: the neutral chain is a pure delay of the current
// revision's latency, input gain, DC and rumble removal, click suppression, routed EQ bands in
// both positions, the linear path's warm-up and fade, and the direct path's kernel morph.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "live/mapping/dsp_parameter_block.h"
#include "support/live_chain.h"
#include "unit/playback/engine_test_support.h"
#include "unit/playback/wav_fixture.h"

namespace velmar::playback {
namespace render_tone_test {

using testing::nullOptions;
using testing::Rendered;

constexpr double RATE = 48000.0;

// What the stages after the tone stages add at rest at 48 kHz, revision 1: the clarity frame
// (2048), the colour stage's 2x dry alignment (31) and the classic limiter lookahead
// (round(0.0025 x 48000) = 120), and the headphone output stage's 512 frames.
constexpr int64_t AFTER = 2048 + 31 + 120 + live::HEADPHONE_LATENCY_FRAMES;

// Deterministic noise in -0.5..0.5.
std::vector<float> noise(size_t n, uint32_t seed) {
    std::vector<float> v(n);
    for (float& x : v) {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) - 0.5f;
    }
    return v;
}

// Publishes the engine's settings with the chain switched on and the later stages at rest, after
// `edit`.
void publishActive(RealtimeEngine& engine, const std::function<void(DSPParameterBlock&)>& edit = {}) {
    // Loudness off: the limiter only delays (boosted EQ material rises above 0 dBFS here).
    testing::restDynamics(engine.dsp(), engine.sampleRate(), false);
    DSPParameterBlock block = live::packDSPParameters(engine.dsp());
    block.processingOn = 1;
    if (edit) edit(block);
    velmar_realtime_publish_dsp_parameters(engine.realtimeState(), &block);
    velmar_realtime_set_should_play(engine.realtimeState(), true);
}

// Renders the whole box in buffers of 512 frames; `between` runs before each buffer with the
// index of its first frame.
Rendered render(RealtimeEngine& engine, const AudioDataPtr& box, const std::function<void(int64_t)>& between = {}) {
    return testing::renderFrames(engine, box, box->total, between);
}

model::EQBandParam band(model::EQBandType type, double freq, double gain) {
    model::EQBandParam b;
    b.type = type;
    b.freq = freq;
    b.gain = gain;
    return b;
}

model::EQBandParam withPhase(model::EQBandParam b, model::EQPhaseMode mode) {
    b.phaseMode = mode;
    return b;
}

TEST(RenderTone, NeutralStagesDelayTheInputByTheRevisionsLatency) {
    struct Case {
        int32_t revision;
        double rate;
        int latency;
    };
    // Besides the EQ: the clarity frame (2048 at 48 kHz, 4096 at 96 kHz), the precision colour
    // delay from revision 2 (the same N / 2 + 256), the colour stage's 2x alignment (31, 63 in
    // revision 3) and the classic lookahead round(0.0025 x rate).
    for (const Case c : {Case{1, 48000.0, 4096 + AFTER},
                         Case{2, 48000.0, (8192 / 2 + 256) + 2048 + (8192 / 2 + 256) + 31 + 120 + 512},
                         Case{3, 96000.0, (16384 / 2 + 256) + 4096 + (16384 / 2 + 256) + 63 + 240 + 512}}) {
        RealtimeEngine engine(nullOptions(c.rate));
        engine.dsp().dsp_processingRevision = c.revision;
        engine.configureLiveEQ({}, 1.0f, c.rate);
        publishActive(engine);
        const int frames = c.latency + 6000;
        const std::vector<float> left = noise(static_cast<size_t>(frames), 1), right = noise(static_cast<size_t>(frames), 2);
        const Rendered out = render(engine, AudioData::make(left, right, c.rate));
        for (int k = 0; k < frames; ++k) {
            const float wantL = k >= c.latency ? left[static_cast<size_t>(k - c.latency)] : 0.0f;
            const float wantR = k >= c.latency ? right[static_cast<size_t>(k - c.latency)] : 0.0f;
            ASSERT_EQ(out.left[static_cast<size_t>(k)], wantL) << c.revision << " at " << k;
            ASSERT_EQ(out.right[static_cast<size_t>(k)], wantR) << c.revision << " at " << k;
        }
    }
}

TEST(RenderTone, InputGainScalesAndRemoversTakeTheirLowBand) {
    struct Case {
        const char* name;
        std::function<void(DSPParameterBlock&)> edit;
        float settled;  // the output of a constant 0.5 after a second
    };
    const std::vector<Case> cases{
        {"gain", [](DSPParameterBlock& b) { b.inputGain = 0.5f; }, 0.25f},
        {"dc", [](DSPParameterBlock& b) { b.dcRemove = 1; b.dcAlpha = 0.01f; }, 0.0f},
        {"rumble full", [](DSPParameterBlock& b) { b.subRumble = 1.0f; b.rumbleAlpha = 0.01f; }, 0.0f},
        {"rumble half", [](DSPParameterBlock& b) { b.subRumble = 0.5f; b.rumbleAlpha = 0.01f; }, 0.25f},
        {"rumble below switch", [](DSPParameterBlock& b) { b.subRumble = 0.005f; b.rumbleAlpha = 0.01f; }, 0.5f},
    };
    for (const Case& c : cases) {
        RealtimeEngine engine(nullOptions());
        publishActive(engine, c.edit);
        const Rendered out = render(engine, AudioData::make(std::vector<float>(48000, 0.5f), RATE));
        EXPECT_NEAR(out.left.back(), c.settled, 1e-5) << c.name;
        EXPECT_NEAR(out.right.back(), c.settled, 1e-5) << c.name;
    }
    // DC removal: y = x - lp with lp moved first, so the first sample is 0.5 x (1 - 0.01).
    RealtimeEngine engine(nullOptions());
    publishActive(engine, [](DSPParameterBlock& b) { b.dcRemove = 1; b.dcAlpha = 0.01f; });
    const Rendered out = render(engine, AudioData::make(std::vector<float>(AFTER + 512, 0.5f), RATE));
    EXPECT_EQ(out.left[AFTER - 1], 0.0f);
    EXPECT_FLOAT_EQ(out.left[AFTER], 0.5f - 0.5f * 0.01f);
}

// A new input gain published mid-play glides there over 10 ms, 1 - exp(-1 / 480) of the way per
// sample at 48 kHz, from the first frame the new setting reaches; buffers before the change, whose
// controls rest at their targets, give the old gain exactly.
TEST(RenderTone, AnInputGainChangedWhilePlayingGlidesToItsNewValue) {
    RealtimeEngine engine(nullOptions());
    publishActive(engine);
    constexpr int64_t change = 47 * 512;
    const Rendered out = render(engine, AudioData::make(std::vector<float>(48000, 0.5f), RATE), [&](int64_t first) {
        if (first == change) publishActive(engine, [](DSPParameterBlock& b) { b.inputGain = 0.5f; });
    });
    size_t moved = change;
    while (moved < out.left.size() && out.left[moved] == 0.5f) ++moved;
    ASSERT_LT(moved + 4800, out.left.size());
    EXPECT_EQ(out.left[moved - 1], 0.5f);
    const double step = 1.0 - std::exp(-1.0 / 480.0);
    for (const size_t n : {size_t{0}, size_t{1}, size_t{480}, size_t{4800}}) {
        const double gain = 0.5 + 0.5 * std::pow(1.0 - step, static_cast<double>(n + 1));
        EXPECT_NEAR(out.left[moved + n], 0.5 * gain, 2e-6) << n;
        EXPECT_NEAR(out.right[moved + n], 0.5 * gain, 2e-6) << n;
    }
    // A float glide stops where a step rounds to nothing: the gain's distance from 0.5 times the
    // step under half a float step of the gain, 2^-25 x 480 (1.4e-5) at most.
    EXPECT_NEAR(out.left.back(), 0.25f, 0.5 * 1.5e-5);
}

TEST(RenderTone, ClickSuppressionPullsLargeStepsTowardThePreviousSample) {
    struct Case {
        float amount, step, first;
    };
    // Amount 1: threshold 0.42 - 0.14 = 0.28, mix 0.32. Amount 0.004: the stage is off.
    for (const Case c : {Case{1.0f, 0.5f, 0.5f * 0.68f}, Case{1.0f, 0.27f, 0.27f}, Case{0.004f, 0.5f, 0.5f},
                         Case{0.5f, 0.4f, 0.4f * (1.0f - 0.16f)}, Case{0.5f, 0.34f, 0.34f}}) {
        RealtimeEngine engine(nullOptions());
        publishActive(engine, [&](DSPParameterBlock& b) { b.clickPop = c.amount; });
        std::vector<float> x(AFTER + 1024, 0.0f);
        std::fill(x.begin() + 600, x.end(), c.step);
        const Rendered out = render(engine, AudioData::make(x, RATE));
        EXPECT_FLOAT_EQ(out.left[AFTER + 600], c.first) << c.amount << " " << c.step;
        EXPECT_FLOAT_EQ(out.left[AFTER + 599], 0.0f);
        // Afterwards the remaining distance is below the threshold: the signal arrives.
        EXPECT_FLOAT_EQ(out.left[AFTER + 601], c.step) << c.amount << " " << c.step;
    }
}

TEST(RenderTone, RoutedBandsLeaveTheOtherChannelUntouchedInEitherPosition) {
    struct Case {
        model::EQScopeRoutingMode routing;
        std::optional<model::EQBandPlacement> placement;
    };
    for (const Case c : {Case{model::EQScopeRoutingMode::mid, std::nullopt},
                         Case{model::EQScopeRoutingMode::side, model::EQBandPlacement::post},
                         Case{model::EQScopeRoutingMode::mid, model::EQBandPlacement::post}}) {
        RealtimeEngine engine(nullOptions());
        model::EQBandParam bell = band(model::EQBandType::bell, 1000.0, 9.0);
        bell.scopeRouting = c.routing;
        bell.placement = c.placement;
        engine.configureLiveEQ({bell}, 1.0f, RATE);
        publishActive(engine);
        const size_t delay = 4096 + AFTER;
        const std::vector<float> left = noise(delay + 12288, 3), right = noise(delay + 12288, 4);
        const Rendered out = render(engine, AudioData::make(left, right, RATE));
        const bool mid = c.routing == model::EQScopeRoutingMode::mid;
        double changed = 0.0;
        for (size_t k = delay; k < left.size(); ++k) {
            const float l = left[k - delay], r = right[k - delay];
            const float kept = mid ? l - r : l + r;
            const float got = mid ? out.left[k] - out.right[k] : out.left[k] + out.right[k];
            ASSERT_NEAR(got, kept, 2e-6) << k;
            changed = std::max(changed, std::abs(double(mid ? out.left[k] + out.right[k] : out.left[k] - out.right[k]) -
                                                 double(mid ? l + r : l - r)));
        }
        EXPECT_GT(changed, 0.05);  // the band does act on its own channel
    }
}

// The input delayed by `delay` frames, cut to its own length: a neutral chain's output.
std::vector<float> delayed(const std::vector<float>& x, size_t delay) {
    std::vector<float> out(x.size(), 0.0f);
    for (size_t k = delay; k < x.size(); ++k) out[k] = x[k - delay];
    return out;
}

// Sum of a kernel's taps: its gain at 0 Hz.
double dcGain(const std::vector<float>& kernel) {
    double sum = 0.0;
    for (float tap : kernel) sum += tap;
    return sum;
}

TEST(RenderTone, EnablingLinearPhaseWaitsOneRingThenFadesOver85Milliseconds) {
    RealtimeEngine engine(nullOptions());
    engine.configureLiveEQ({}, 1.0f, RATE);
    publishActive(engine);
    // Mixed mode puts a pre shelf at 300 Hz in the kernel only: the reference path stays flat.
    const auto shelf = withPhase(band(model::EQBandType::lowShelf, 300.0, 6.0), model::EQPhaseMode::mixed);
    const int64_t F = 20 * 512;
    double gain = 0.0;
    const Rendered out = render(engine, AudioData::make(std::vector<float>(F + AFTER + 20000, 1.0f), RATE), [&](int64_t at) {
        if (at != F) return;
        engine.configureLiveEQ({shelf}, 1.0f, RATE);
        gain = dcGain(engine.liveEQPublisher().midKernel());
    });
    ASSERT_GT(gain, 1.9);
    for (int64_t t = 0; t < 8193; ++t) ASSERT_EQ(out.left[static_cast<size_t>(F + AFTER + t)], 1.0f) << t;
    const double step = 1.0 / (0.085 * RATE);
    for (int64_t j = 0; j < 6000; j += 7) {
        const double b = std::min(1.0, double(j + 1) * step);
        const double want = 1.0 + b * b * (3.0 - 2.0 * b) * (gain - 1.0);
        ASSERT_NEAR(out.left[static_cast<size_t>(F + AFTER + 8193 + j)], want, 2e-4) << j;
        ASSERT_NEAR(out.right[static_cast<size_t>(F + AFTER + 8193 + j)], want, 2e-4) << j;
    }
}

TEST(RenderTone, ANewKernelWhilePlayingMorphsOver85Milliseconds) {
    RealtimeEngine engine(nullOptions());
    const auto up = withPhase(band(model::EQBandType::lowShelf, 300.0, 6.0), model::EQPhaseMode::mixed);
    const auto down = withPhase(band(model::EQBandType::lowShelf, 300.0, -6.0), model::EQPhaseMode::mixed);
    engine.configureLiveEQ({up}, 1.0f, RATE);
    const double gainUp = dcGain(engine.liveEQPublisher().midKernel());
    publishActive(engine);
    const int64_t F = 60 * 512;  // warm-up, fade and a full history are long past
    double gainDown = 0.0;
    const Rendered out = render(engine, AudioData::make(std::vector<float>(F + AFTER + 8 * 512 + 1024, 1.0f), RATE),
                                [&](int64_t at) {
                                    if (at != F) return;
                                    engine.configureLiveEQ({down}, 1.0f, RATE);
                                    gainDown = dcGain(engine.liveEQPublisher().midKernel());
                                });
    EXPECT_NEAR(out.left[static_cast<size_t>(F + AFTER - 1)], gainUp, 1e-4);
    // The working kernel moves once per buffer: buffer j (from 1) uses smoothstep(j x 512 / 4080),
    // heard AFTER frames later.
    for (int j = 1; j <= 9; ++j) {
        const double m = std::min(1.0, j * 512.0 / (0.085 * RATE));
        const double want = gainUp + m * m * (3.0 - 2.0 * m) * (gainDown - gainUp);
        for (int k : {0, 511}) {
            ASSERT_NEAR(out.left[static_cast<size_t>(F + AFTER + (j - 1) * 512 + k)], want, 1e-4) << j;
        }
    }
}

TEST(RenderTone, TheFirstKernelAfterAResetIsTakenWithoutAMorph) {
    // At 192 kHz the 85 ms kernel morph (16,320 samples) would outlast the 8,193-sample warm-up,
    // so the fade after the warm-up shows which kernel the direct path holds.
    const double rate = 192000.0;
    RealtimeEngine engine(nullOptions(rate));
    const auto up = withPhase(band(model::EQBandType::lowShelf, 300.0, 6.0), model::EQPhaseMode::mixed);
    const auto down = withPhase(band(model::EQBandType::lowShelf, 300.0, -6.0), model::EQPhaseMode::mixed);
    engine.configureLiveEQ({up}, 1.0f, rate);
    publishActive(engine);
    const int64_t F = 10 * 512;
    double gain = 0.0;
    // After the EQ at 192 kHz: the clarity frame (8192), the 2x alignment (31), the lookahead (480),
    // the headphone output stage (512).
    const int64_t after = 8192 + 31 + 480 + live::HEADPHONE_LATENCY_FRAMES;
    const Rendered out = render(engine, AudioData::make(std::vector<float>(F + after + 8193 + 20000, 1.0f), rate), [&](int64_t at) {
        if (at != F) return;
        velmar_realtime_request_dsp_reset(engine.realtimeState());
        engine.configureLiveEQ({down}, 1.0f, rate);
        gain = dcGain(engine.liveEQPublisher().midKernel());
    });
    ASSERT_LT(gain, 0.6);
    const double step = 1.0 / (0.085 * rate);
    for (int64_t j = 0; j < 16000; j += 11) {
        const double b = std::min(1.0, double(j + 1) * step);
        const double want = 1.0 + b * b * (3.0 - 2.0 * b) * (gain - 1.0);
        ASSERT_NEAR(out.left[static_cast<size_t>(F + after + 8193 + j)], want, 2e-4) << j;
    }
}

TEST(RenderTone, TheDynamicEQRunsInTheChainOnlyWhenAsked) {
    const std::vector<float> left = noise(8192, 5), right = noise(8192, 6);
    RealtimeEngine quiet(nullOptions());
    publishActive(quiet, [](DSPParameterBlock& b) { b.dynEqAmount[2] = 0.005f; });
    const Rendered same = render(quiet, AudioData::make(left, right, RATE));
    EXPECT_EQ(same.left, delayed(left, AFTER));
    EXPECT_EQ(same.right, delayed(right, AFTER));

    RealtimeEngine engine(nullOptions());
    publishActive(engine, [](DSPParameterBlock& b) {
        b.dynEqMode[2] = 1;
        b.dynEqAmount[2] = 1.0f;
        b.dynEqQ[2] = 1.0f;
    });
    const Rendered cut = render(engine, AudioData::make(left, right, RATE));
    double difference = 0.0;
    const std::vector<float> heard = delayed(left, AFTER);
    for (size_t k = 0; k < left.size(); ++k) difference = std::max(difference, double(std::abs(cut.left[k] - heard[k])));
    EXPECT_GT(difference, 0.01);
}

TEST(RenderTone, BassPrimeMeasurementFollowsFrequencyMovesOfMoreThanHalfAHertz) {
    testing::TempAudioFolder folder;
    std::vector<float> samples(2 * 48000 * 2);
    for (size_t k = 0; k < samples.size(); ++k) {
        samples[k] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 200.0 * double(k / 2) / RATE));
    }
    RealtimeEngine engine(nullOptions());
    bool loaded = false;
    engine.loadAudioIntoEngine(folder.write("song.wav", samples, 2, 48000), std::nullopt, false,
                               [&](bool ok) { loaded = ok; });
    ASSERT_TRUE(testing::waitFor([&] { return loaded; }));
    const AudioData& song = *engine.audioBox();

    // Off: nothing is measured.
    engine.dsp().dsp_bassControlFreq = 100.0f;
    engine.scheduleBassControlPrimeMeasurement();
    EXPECT_EQ(engine.bassControlPrimeFrequency(), -1.0f);

    engine.dsp().dsp_bassControl = 1.0f;
    engine.scheduleBassControlPrimeMeasurement();
    EXPECT_EQ(engine.bassControlPrimeFrequency(), 100.0f);
    const float at100 = RealtimeEngine::measureBassPrimeLevel(song, 100.0f);
    ASSERT_TRUE(testing::waitFor([&] { return engine.bassControlPrimeLevel() == at100; }));

    engine.dsp().dsp_bassControlFreq = 100.4f;  // too small a move
    engine.scheduleBassControlPrimeMeasurement();
    EXPECT_EQ(engine.bassControlPrimeFrequency(), 100.0f);

    // A move of 1 Hz starts a measurement; another move cancels it, and only the last one lands.
    engine.dsp().dsp_bassControlFreq = 101.0f;
    engine.scheduleBassControlPrimeMeasurement();
    EXPECT_EQ(engine.bassControlPrimeFrequency(), 101.0f);
    engine.dsp().dsp_bassControlFreq = 400.0f;
    engine.scheduleBassControlPrimeMeasurement();
    const float at400 = RealtimeEngine::measureBassPrimeLevel(song, 400.0f);
    ASSERT_NE(at400, RealtimeEngine::measureBassPrimeLevel(song, 101.0f));
    ASSERT_TRUE(testing::waitFor([&] { return engine.bassControlPrimeLevel() == at400; }));
    testing::settle(200);
    EXPECT_EQ(engine.bassControlPrimeLevel(), at400);
}

TEST(RenderTone, TheAnalyzerTraceCountsTheDocumentsMidBands) {
    model::EQBandParam mid = band(model::EQBandType::bell, 1000.0, 6.0);
    model::EQBandParam side = band(model::EQBandType::bell, 1000.0, 6.0);
    side.scope = model::EQScopeMode::side;
    model::EQBandParam routedMid = side;
    routedMid.scopeRouting = model::EQScopeRoutingMode::mid;  // the list's routing wins
    EXPECT_NEAR(RealtimeEngine::eqGainDB({mid, side}, 1000.0, 1.0f, RATE), 6.0, 1e-9);
    EXPECT_NEAR(RealtimeEngine::eqGainDB({mid, routedMid}, 1000.0, 1.0f, RATE), 12.0, 1e-9);
    const std::vector<float> trace = RealtimeEngine::postFromPre(std::vector<float>(160, -40.0f), {mid}, 1.0f, RATE);
    ASSERT_EQ(trace.size(), 160u);
    EXPECT_NEAR(trace[0], -40.0 + RealtimeEngine::eqGainDB({mid}, 20.0, 1.0f, RATE), 1e-5);
}

TEST(RenderTone, BandCleanersLeaveQuietMaterialExactly) {
    const std::vector<float> left = noise(8192, 8), right = noise(8192, 9);
    std::vector<float> quietL(left), quietR(right);
    for (float& x : quietL) x *= 0.01f;
    for (float& x : quietR) x *= 0.01f;
    RealtimeEngine engine(nullOptions());
    publishActive(engine, [](DSPParameterBlock& b) {
        b.deMud = 1.0f;
        b.mudLowAlpha = 0.01f;
        b.mudHighAlpha = 0.05f;
        b.harshness = 1.0f;
        b.harshLowAlpha = 0.2f;
        b.harshHighAlpha = 0.5f;
    });
    const Rendered out = render(engine, AudioData::make(quietL, quietR, RATE));
    EXPECT_EQ(out.left, delayed(quietL, AFTER));
    EXPECT_EQ(out.right, delayed(quietR, AFTER));
}

}  // namespace
}  // namespace velmar::playback
