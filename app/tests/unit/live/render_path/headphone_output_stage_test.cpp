// The headphone output stage, its binaural monitor and the programme match, against values derived
// by hand or computed directly (direct convolution, the cookbook shelf run in double precision).
#include "live/render_path/headphone_output_stage.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace velmar::live {
namespace headphone_output_stage_test {

constexpr double kRate = 48000.0;

// A monitor as a preparation leaves it with nothing configured: the 512-frame delay, unity gains.
void makePassThrough(HeadphoneMonitor& monitor, double rate = kRate) {
    monitor.sampleRate = rate;
    monitor.fixedLatency = true;
    monitor.prepared = true;
    monitor.reset();
}

struct StageFixture : testing::Test {
    void SetUp() override { state = velmar_realtime_state_create(); }
    void TearDown() override { velmar_realtime_state_destroy(state); }

    // Renders `input` in buffers of 512, returning the left output and calling `each` after every
    // frame with its index and the buffer.
    std::vector<float> render(const std::vector<float>& input, bool playing = true,
                              const std::function<void(size_t, const HeadphoneOutputStage::Buffer&)>& each = {}) {
        std::vector<float> out(input.size());
        for (size_t start = 0; start < input.size(); start += 512) {
            auto buffer = stage.begin(state, kRate, playing);
            for (size_t n = start; n < std::min(input.size(), start + 512); ++n) {
                out[n] = stage.process(input[n], input[n], buffer).first;
                if (each) each(n, buffer);
            }
            stage.end(state, buffer);
        }
        return out;
    }

    RealtimeState* state = nullptr;
    HeadphoneOutputStage stage;
};

std::vector<float> sine(size_t frames, double hz, float amplitude) {
    std::vector<float> out(frames);
    for (size_t n = 0; n < frames; ++n) {
        out[n] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(n) / kRate));
    }
    return out;
}

TEST_F(StageFixture, MonitoringOffDelaysByExactly512FramesTimesTheReserveGain) {
    const std::vector<float> in = sine(2048, 440.0, 0.5f);
    const std::vector<float> out = render(in);
    for (size_t n = 0; n < in.size(); ++n) ASSERT_EQ(out[n], n < 512 ? 0.0f : in[n - 512]) << n;

    // A reserve of 0.5 on the published monitor: the bypass follows it by the 45 ms step.
    HeadphoneOutputStage reserved;
    reserved.monitors[0]->programMatch.reserveGain = 0.5f;
    auto buffer = reserved.begin(state, kRate, true);
    double g = 1.0;
    for (size_t n = 0; n < 512; ++n) {
        const float y = reserved.process(1.0f, 1.0f, buffer).first;
        g += (0.5 - g) / 2160.0;
        EXPECT_EQ(y, 0.0f);
    }
    for (size_t n = 512; n < 1024; n += 128) {
        float y = 0.0f;
        for (int k = 0; k < 128; ++k) {
            y = reserved.process(1.0f, 1.0f, buffer).first;
            g += (0.5 - g) / 2160.0;
        }
        EXPECT_NEAR(y, g, 1e-5) << n;
    }
    // Non-finite input is silence and never enters the delay line.
    HeadphoneOutputStage clean;
    auto b = clean.begin(state, kRate, true);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int n = 0; n < 600; ++n) {
        const auto [l, r] = clean.process(n == 3 ? nan : 0.25f, n == 3 ? std::numeric_limits<float>::infinity() : 0.25f, b);
        if (n >= 512) {
            EXPECT_EQ(std::make_pair(l, r), n == 515 ? std::make_pair(0.0f, 0.0f) : std::make_pair(0.25f, 0.25f)) << n;
        }
    }
    for (float v : clean.bypassDelay.left) EXPECT_TRUE(std::isfinite(v));
}

// A buffer at once gives the bits of its frames one by one: monitoring off with the reserve
// resting (1) or gliding (to 0.5), on (the monitor path), and ramping off again; buffers of odd
// lengths, so the delay line wraps inside them; non-finite pairs on the way; left and right apart.
class HeadphoneOutputStageBuffer : public testing::TestWithParam<float> {};

TEST_P(HeadphoneOutputStageBuffer, AWholeBufferEqualsItsFramesOneByOne) {
    RealtimeState* const frameState = velmar_realtime_state_create();
    RealtimeState* const bufferState = velmar_realtime_state_create();
    HeadphoneOutputStage byFrame, byBuffer;
    for (HeadphoneOutputStage* stage : {&byFrame, &byBuffer}) {
        makePassThrough(*stage->monitors[0]);
        stage->monitors[0]->programMatch.reserveGain = GetParam();
    }
    const std::vector<float> left = sine(6000, 440.0, 0.5f), right = sine(6000, 1234.0, 0.3f);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Frame counts per buffer, and whether monitoring is on from that buffer.
    const std::vector<std::pair<uint32_t, bool>> buffers = {{300, false}, {512, false}, {77, false}, {1, false},
                                                            {700, true},  {512, true},  {1000, true}, {333, false},
                                                            {512, false}, {2000, false}};
    size_t at = 0, bypassedFrames = 0, monitoredFrames = 0;
    for (const auto& [frames, on] : buffers) {
        velmar_realtime_set_headphone_enabled(frameState, on);
        velmar_realtime_set_headphone_enabled(bufferState, on);
        auto a = byFrame.begin(frameState, kRate, true);
        auto b = byBuffer.begin(bufferState, kRate, true);
        ASSERT_EQ(a.active, b.active);
        (a.active ? monitoredFrames : bypassedFrames) += frames;
        std::vector<float> l(frames), r(frames), expectedL(frames), expectedR(frames);
        for (uint32_t k = 0; k < frames; ++k) {
            const size_t n = at + k;
            l[k] = n % 997 == 5 ? nan : left[n];
            r[k] = n % 1409 == 7 ? inf : right[n];
            std::tie(expectedL[k], expectedR[k]) = byFrame.process(l[k], r[k], a);
        }
        byBuffer.processBuffer(l.data(), r.data(), frames, b);
        for (uint32_t k = 0; k < frames; ++k) {
            ASSERT_EQ(std::bit_cast<uint32_t>(l[k]), std::bit_cast<uint32_t>(expectedL[k])) << at + k;
            ASSERT_EQ(std::bit_cast<uint32_t>(r[k]), std::bit_cast<uint32_t>(expectedR[k])) << at + k;
        }
        byFrame.end(frameState, a);
        byBuffer.end(bufferState, b);
        at += frames;
    }
    EXPECT_EQ(byBuffer.reserveGain, byFrame.reserveGain);
    EXPECT_EQ(byBuffer.bypassDelay.writePosition, byFrame.bypassDelay.writePosition);
    EXPECT_EQ(velmar_realtime_get_headphone_current_mix(bufferState), velmar_realtime_get_headphone_current_mix(frameState));
    // Both routes ran: the bypass (the first buffers, and the last once the ramp is down) and the monitor.
    EXPECT_GT(bypassedFrames, 0u);
    EXPECT_GT(monitoredFrames, 0u);
    velmar_realtime_state_destroy(frameState);
    velmar_realtime_state_destroy(bufferState);
}

INSTANTIATE_TEST_SUITE_P(Reserves, HeadphoneOutputStageBuffer, testing::Values(1.0f, 0.5f));

TEST_F(StageFixture, SwitchingOnHolds512FramesThenRampsOver2160AndOffRampsBack) {
    makePassThrough(*stage.monitors[0]);
    // History left in the monitor is cleared when monitoring switches on.
    float l = 0.7f, r = 0.7f;
    for (int n = 0; n < 700; ++n) stage.monitors[0]->process(l, r, 1.0f, 1.0f);
    velmar_realtime_set_headphone_enabled(state, true);
    const std::vector<float> in = sine(5120 + 2560, 997.0, 0.5f);
    std::vector<float> mix(in.size());
    const std::vector<float> out = render(in, true, [&](size_t n, const HeadphoneOutputStage::Buffer& b) {
        mix[n] = b.currentMix;
        if (n == 5119) velmar_realtime_set_headphone_enabled(state, false);
    });
    for (size_t n = 0; n < 5120; ++n) {
        // After frame k (counted from 1): 0 up to 512, then (k - 512) / 2160 up to 1.
        const double k = static_cast<double>(n + 1);
        const double expected = k <= 512 ? 0.0 : std::min((k - 512.0) / 2160.0, 1.0);
        ASSERT_NEAR(mix[n], expected, 2e-4) << n;
    }
    EXPECT_EQ(mix[512 + 2160 + 10], 1.0f);
    // Switched off at the end of the buffer that holds frame 5119: the next buffer falls by 1/2160.
    for (size_t n = 5120; n < in.size(); ++n) {
        const double expected = std::max(1.0 - static_cast<double>(n - 5119) / 2160.0, 0.0);
        ASSERT_NEAR(mix[n], expected, 2e-4) << n;
    }
    // The pass-through monitor and the bypass agree, so no level step is heard.
    for (size_t n = 512; n < in.size(); ++n) ASSERT_NEAR(out[n], in[n - 512], 1e-6) << n;
    EXPECT_EQ(velmar_realtime_get_headphone_current_mix(state), 0.0f);
}

TEST_F(StageFixture, ASlotPublishedWhileStoppedIsAdoptedAtTheNextBeginWithoutACrossfade) {
    makePassThrough(*stage.monitors[0]);
    makePassThrough(*stage.monitors[1]);
    velmar_realtime_set_headphone_enabled(state, true);
    render(std::vector<float>(4096, 0.1f));
    ASSERT_EQ(velmar_realtime_get_headphone_current_mix(state), 1.0f);

    velmar_realtime_publish_headphone_slot(state, 1);
    auto buffer = stage.begin(state, kRate, false);
    EXPECT_EQ(buffer.fadePosition, 1.0f);
    EXPECT_EQ(stage.renderSlot, 1);
    EXPECT_EQ(velmar_realtime_get_headphone_ack(state), 1);
    stage.end(state, buffer);

    // While playing and audible, a new slot fades and is acknowledged only when the fade is done.
    velmar_realtime_publish_headphone_slot(state, 0);
    buffer = stage.begin(state, kRate, true);
    EXPECT_EQ(buffer.fadePosition, 0.0f);
    EXPECT_EQ(buffer.previousSlot, 1);
    EXPECT_EQ(velmar_realtime_get_headphone_ack(state), 1);
    stage.end(state, buffer);
}

TEST_F(StageFixture, AMonitorForAnotherRateIsBypassedAndHalfAHertzIsAccepted) {
    struct Case {
        double monitorRate;
        bool active;
    };
    for (const Case c : {Case{44100.0, false}, Case{48000.5, true}, Case{47999.5, true}, Case{48000.6, false}}) {
        HeadphoneOutputStage local;
        makePassThrough(*local.monitors[0], c.monitorRate);
        velmar_realtime_set_headphone_enabled(state, true);
        velmar_realtime_set_headphone_current_mix(state, 0.5f);
        auto buffer = local.begin(state, kRate, true);
        EXPECT_EQ(buffer.active, c.active) << c.monitorRate;
        EXPECT_EQ(buffer.currentMix, c.active ? 0.5f : 0.0f) << c.monitorRate;
        local.end(state, buffer);
    }
}

TEST_F(StageFixture, TwentySlotSwitchesOfA1kHzSineShowNoStepBeyondA45msRamp) {
    // Two monitors that differ by 6 dB: each switch must glide between the levels.
    makePassThrough(*stage.monitors[0]);
    makePassThrough(*stage.monitors[1]);
    stage.monitors[1]->matchGain = 0.5f;
    velmar_realtime_set_headphone_enabled(state, true);
    const float amplitude = 0.5f;
    const std::vector<float> in = sine(3072 * 22, 1000.0, amplitude);
    int switches = 0;
    int32_t slot = 0;
    std::vector<float> out(in.size());
    for (size_t start = 0; start < in.size(); start += 512) {
        if (start >= 6144 && start % 3072 == 0 && switches < 20) {
            ASSERT_EQ(velmar_realtime_get_headphone_ack(state), slot) << "switch " << switches;
            slot = 1 - slot;
            // As a preparation of the spare monitor leaves it.
            stage.monitors[static_cast<size_t>(slot)]->reset();
            velmar_realtime_publish_headphone_slot(state, slot);
            ++switches;
        }
        auto buffer = stage.begin(state, kRate, true);
        for (size_t n = start; n < start + 512; ++n) out[n] = stage.process(in[n], in[n], buffer).first;
        stage.end(state, buffer);
    }
    EXPECT_EQ(switches, 20);
    // A 1 kHz sine changes by at most A * 2 pi 1000 / 48000 per sample; a linear 45 ms ramp between
    // gains 1 and 0.5 adds at most A * 0.5 / 2160. A step would add up to A * 0.5.
    const double bound = amplitude * (2.0 * std::numbers::pi * 1000.0 / kRate) + amplitude * 0.5 / 2160.0 + 1e-5;
    double worst = 0.0;
    for (size_t n = 513; n < out.size(); ++n) worst = std::max(worst, std::fabs(double(out[n]) - double(out[n - 1])));
    EXPECT_LE(worst, bound);
    EXPECT_GT(worst, 0.9 * amplitude * (2.0 * std::numbers::pi * 1000.0 / kRate));
}

// ---- Monitor ----------------------------------------------------------------------------------

std::vector<float> impulse(size_t length, size_t at, float value = 1.0f) {
    std::vector<float> out(length, 0.0f);
    out[at] = value;
    return out;
}

TEST(HeadphoneMonitor, AnImpulseRoomDelaysByExactly512AndTheRoomMixBlendsWithTheDelayedDry) {
    const std::vector<float> in = sine(3000, 317.0, 0.4f);
    struct Case {
        float mix;
        std::vector<float> ll;
    };
    // The wet path: unit impulse; then an impulse of 0.5 five samples late, so wet and dry differ.
    for (const Case& c : {Case{1.0f, impulse(600, 0)}, Case{0.5f, impulse(600, 5, 0.5f)}, Case{0.0f, impulse(600, 5, 0.5f)}}) {
        HeadphoneMonitor monitor;
        const std::vector<float> none(600, 0.0f);
        monitor.loadRoom(c.ll, none, none, c.ll);
        makePassThrough(monitor);
        monitor.roomMix = monitor.smoothedRoomMix = c.mix;
        for (size_t n = 0; n < in.size(); ++n) {
            float l = in[n], r = -in[n];
            monitor.process(l, r, 1.0f, c.mix);
            const double dry = n >= 512 ? in[n - 512] : 0.0;
            const double wetSource = c.ll[0] == 1.0f ? dry : (n >= 517 ? 0.5 * in[n - 517] : 0.0);
            const double expected = dry + (wetSource - dry) * c.mix;
            if (c.mix == 0.0f) {
                ASSERT_EQ(l, static_cast<float>(dry)) << n;
            } else {
                ASSERT_NEAR(l, expected, 2e-6) << c.mix << " at " << n;
                ASSERT_NEAR(r, -expected, 2e-6) << c.mix << " at " << n;
            }
        }
    }
}

TEST(HeadphoneMonitor, A40000SampleRoomUses64PartitionsAt48kHzAnd59At44100) {
    const std::vector<float> room(40000, 0.001f);
    for (const auto& [rate, partitions] : {std::pair{48000.0, 64}, std::pair{44100.0, 59}}) {
        HeadphoneMonitor monitor;
        monitor.sampleRate = rate;
        monitor.loadRoom(room, room, room, room);
        EXPECT_EQ(monitor.partitions, partitions) << rate;
    }
    HeadphoneMonitor off;
    off.loadRoom({}, {}, {}, {});
    EXPECT_EQ(off.partitions, 0);
}

TEST(HeadphoneMonitor, ARandomRoomEqualsDirectConvolution) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> tap(-0.04f, 0.04f), sample(-0.1f, 0.1f);
    constexpr size_t taps = 1300;  // three partitions, the last one partly filled
    std::vector<float> ll(taps), lr(taps), rl(taps), rr(taps);
    for (size_t k = 0; k < taps; ++k) {
        ll[k] = tap(random);
        lr[k] = tap(random);
        rl[k] = tap(random);
        rr[k] = tap(random);
    }
    HeadphoneMonitor monitor;
    monitor.loadRoom(ll, lr, rl, rr);
    ASSERT_EQ(monitor.partitions, 3);
    makePassThrough(monitor);
    const size_t frames = 4096;
    std::vector<float> xl(frames), xr(frames);
    for (size_t n = 0; n < frames; ++n) {
        xl[n] = sample(random);
        xr[n] = sample(random);
    }
    double worst = 0.0;
    for (size_t n = 0; n < frames; ++n) {
        float l = xl[n], r = xr[n];
        monitor.process(l, r, 1.0f, 1.0f);
        if (n < 512) continue;
        const size_t m = n - 512;
        double el = 0.0, er = 0.0;
        for (size_t k = 0; k < taps && k <= m; ++k) {
            el += double(ll[k]) * xl[m - k] + double(rl[k]) * xr[m - k];
            er += double(lr[k]) * xl[m - k] + double(rr[k]) * xr[m - k];
        }
        worst = std::max({worst, std::fabs(l - el), std::fabs(r - er)});
    }
    EXPECT_LT(worst, 1e-5);
}

TEST(HeadphoneMonitor, FullCrossfeedIsHalfOwnAndHalfTheOtherDelayed12ThroughTheShelf) {
    HeadphoneMonitor monitor;
    makePassThrough(monitor);
    monitor.setCrossfeed(1.0f);
    EXPECT_EQ(monitor.crossDelaySamples, 12);
    // The cookbook high shelf of -6 dB at 1100 Hz, Q 1/sqrt 2, run in double.
    const double A = std::pow(10.0, -6.0 / 40.0), w0 = 2.0 * std::numbers::pi * 1100.0 / kRate;
    const double alpha = std::sin(w0) / std::sqrt(2.0), c = std::cos(w0), s = 2.0 * std::sqrt(A) * alpha;
    const double a0 = (A + 1) - (A - 1) * c + s;
    const double b0 = A * ((A + 1) + (A - 1) * c + s) / a0, b1 = -2 * A * ((A - 1) + (A + 1) * c) / a0,
                 b2 = A * ((A + 1) + (A - 1) * c - s) / a0, a1 = 2 * ((A - 1) - (A + 1) * c) / a0,
                 a2 = ((A + 1) - (A - 1) * c - s) / a0;
    // Its response at DC is 1 and at Nyquist about -6 dB.
    EXPECT_NEAR((b0 + b1 + b2) / (1 + a1 + a2), 1.0, 1e-9);
    EXPECT_NEAR(20 * std::log10(std::fabs((b0 - b1 + b2) / (1 - a1 + a2))), -6.0, 0.05);

    // An impulse on the right channel only.
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (int n = 0; n < 800; ++n) {
        float l = 0.0f, r = n == 0 ? 1.0f : 0.0f;
        monitor.process(l, r, 1.0f, 1.0f);
        const int k = n - 512 - 12;  // the shadow filter's input index
        const double x = k == 0 ? 1.0 : 0.0;
        const double y = k < 0 ? 0.0 : b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        if (k >= 0) {
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
        }
        ASSERT_NEAR(l, 0.5 * y, 1e-6) << n;
        ASSERT_NEAR(r, n == 512 ? 0.5 : 0.0, 1e-7) << n;
    }
}

TEST(HeadphoneMonitor, AnAmountChangeRampsTheCorrectionOver960SamplesAndKeepsTargets) {
    HeadphoneMonitor monitor;
    makePassThrough(monitor);
    const HeadphoneFilterBand correction{EQBandType::bell, 1000.0, 6.0, 1.0};
    const HeadphoneFilterBand target{EQBandType::lowShelf, 105.0, 3.0, 0.70710678};
    monitor.setEQ({correction}, {target});
    monitor.preampGain = std::pow(10.0f, -6.0f / 20.0f);
    float l = 0.1f, r = 0.1f;
    monitor.process(l, r, 1.0f, 1.0f);
    EXPECT_EQ(monitor.eqCoefficients[0], headphoneBandCoefficients(correction, 1.0, kRate));
    const HeadphoneFilterBand half{EQBandType::bell, 1000.0, 3.0, 1.0};
    for (int n = 1; n <= 960; ++n) {
        l = r = 0.1f;
        monitor.process(l, r, 0.5f, 1.0f);
        if (n < 960) {
            ASSERT_GT(monitor.preampCorrectionAmount, 0.5f) << n;
            ASSERT_GT(monitor.eqRampRemaining, 0) << n;
        }
    }
    EXPECT_EQ(monitor.eqRampRemaining, 0);
    EXPECT_NEAR(monitor.preampCorrectionAmount, 0.5f, 1e-6);
    const auto reached = monitor.eqCoefficients[0], designed = headphoneBandCoefficients(half, 1.0, kRate);
    EXPECT_NEAR(reached.b0, designed.b0, 1e-6);
    EXPECT_NEAR(reached.b1, designed.b1, 1e-6);
    EXPECT_NEAR(reached.a2, designed.a2, 1e-6);
    EXPECT_EQ(monitor.eqCoefficients[1], headphoneBandCoefficients(target, 1.0, kRate));
}

TEST(HeadphoneMonitor, ABurstIsHeldAt0Point8OnItsSampleAndReleasedSlowly) {
    HeadphoneMonitor monitor;
    makePassThrough(monitor);
    monitor.autoLevelRelease = 1.0f - std::exp(-1.0f / (0.25f * 48000.0f));
    velmar_headphone_meter_protection(monitor.meter);
    for (int n = 0; n < 1024 + 128; ++n) {
        float l = n == 600 ? 2.0f : 0.2f, r = 0.2f;
        monitor.process(l, r, 1.0f, 1.0f);
        if (n == 600 + 512) {
            EXPECT_NEAR(l, 0.8f, 1e-6);
            EXPECT_NEAR(r, 0.08f, 1e-7);
        }
        if (n == 600 + 513) {
            // The next sample's gain has released by one step of the 0.25 s coefficient.
            const double gain = 0.4 + (1.0 - 0.4) * (1.0 - std::exp(-1.0 / 12000.0));
            EXPECT_NEAR(l, 0.2 * gain, 1e-6);
        }
    }
    EXPECT_NEAR(velmar_headphone_meter_protection(monitor.meter), 20.0 * std::log10(2.5), 1e-4);
}

// ---- Programme match --------------------------------------------------------------------------

TEST(HeadphoneProgramMatch, LearnsIn158400FramesAndSetsTheLevelDifference) {
    struct Case {
        float wetScale;
        float expectedDB;
    };
    for (const Case c : {Case{std::sqrt(0.5f), 3.0103f}, Case{0.1f, 12.0f}, Case{1.0f, 0.0f}}) {
        HeadphoneProgramMatch match;
        match.prepare(kRate, true, 1.0f);
        int completedAt = -1;
        for (int n = 0; n < 160000 && completedAt < 0; ++n) {
            const float x = 0.3f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 * n / kRate));
            match.process(x, x, x * c.wetScale, x * c.wetScale, true);
            if (match.acceptedBlocks == 30) completedAt = n + 1;
        }
        EXPECT_EQ(completedAt, 158400) << c.wetScale;
        EXPECT_NEAR(match.additionalDB, c.expectedDB, 2e-3) << c.wetScale;
        EXPECT_NEAR(match.targetGain, std::pow(10.0f, c.expectedDB / 20.0f), 1e-3) << c.wetScale;
        // The gain glides: one step of the 200 ms glide after the last block, not a jump.
        if (c.expectedDB != 0.0f) {
            EXPECT_LT(match.gain, 1.01f);
        }
    }
}

// A discontinuity while learning starts it again from nothing after three blocks of settling (not
// the 300 ms of the start: at 6 kHz a block is its 800-sample floor, so the two differ).
TEST(HeadphoneProgramMatch, AResetWhileLearningSettlesForThreeBlocksThenLearnsAgain) {
    struct Case {
        double rate;
        int block;   // 100 ms, never below 800 samples
        int settle;  // 300 ms at the start
    };
    for (const Case c : {Case{48000.0, 4800, 14400}, Case{6000.0, 800, 1800}}) {
        SCOPED_TRACE(c.rate);
        HeadphoneProgramMatch match;
        match.prepare(c.rate, true, 1.0f);
        long n = 0;
        const auto feed = [&](long frames) {
            for (long k = 0; k < frames; ++k, ++n) {
                const float x = 0.3f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 * n / c.rate));
                match.process(x, x, 0.5f * x, 0.5f * x, true);
            }
        };
        feed(c.settle + 10 * c.block + c.block / 2);
        ASSERT_EQ(match.acceptedBlocks, 10);
        match.resetHistory();
        EXPECT_EQ(match.acceptedBlocks, 0);
        feed(3 * c.block + c.block - 1);  // the settling and one frame short of the first new block
        EXPECT_EQ(match.acceptedBlocks, 0);
        feed(1);
        EXPECT_EQ(match.acceptedBlocks, 1);
        feed(29L * c.block - 1);
        EXPECT_EQ(match.acceptedBlocks, 29);
        feed(1);
        EXPECT_EQ(match.acceptedBlocks, 30);
        EXPECT_NEAR(match.additionalDB, 6.0206f, 2e-3);  // the wet half as loud: +6.02 dB
    }
}

TEST(HeadphoneProgramMatch, SilenceNeverCompletesAndADryOnlyBlockIsDiscarded) {
    HeadphoneProgramMatch match;
    match.prepare(kRate, true, 1.0f);
    for (int n = 0; n < 200000; ++n) {
        const float x = n < 100000 ? 0.0f : 0.3f * static_cast<float>(std::sin(0.1 * n));
        match.process(x, x, 0.0f, 0.0f, true);
    }
    EXPECT_EQ(match.acceptedBlocks, 0);
    EXPECT_EQ(match.gain, 1.0f);
}

TEST(HeadphoneProgramMatch, FreezingClampsAndAppliesAtOnce) {
    HeadphoneProgramMatch match;
    match.prepare(kRate, false, 1.0f);
    match.freeze(std::numeric_limits<float>::quiet_NaN(), 70.0f);
    EXPECT_TRUE(match.enabled);
    EXPECT_EQ(match.acceptedBlocks, 30);
    EXPECT_EQ(match.additionalDB, 0.0f);
    EXPECT_EQ(match.reserveDB, 60.0f);
    EXPECT_EQ(match.gain, 1.0f);
    EXPECT_NEAR(match.reserveGain, 0.001f, 1e-9);
    // A completed match keeps what it learned through a history reset.
    match.resetHistory();
    EXPECT_EQ(match.acceptedBlocks, 30);
    EXPECT_NEAR(match.reserveGain, 0.001f, 1e-9);
}

TEST(HeadphoneProgramMatch, TheReserveKeepsTheLoudestPeak2dBUnderTheCeiling) {
    struct Case {
        float dryPeak;
        float reserve;
        float reserveDB;
    };
    // +3 dB learned (energy ratio 2), monitored peak 0.4, trim 1:
    // p = max(dry, 0.4 x 1.4125) x 1.2589 -> 0.7113 (reserve 1) or 1.1330 (reserve 0.7061).
    for (const Case c : {Case{0.5f, 1.0f, 0.0f}, Case{0.9f, 0.7061f, 3.02f}}) {
        HeadphoneProgramMatch match;
        match.prepare(kRate, true, 1.0f);
        match.settlingSamples = 0;
        match.acceptedBlocks = 29;
        match.inputEnergy = 2.0e6;
        match.outputEnergy = 1.0e6;
        match.dryPeak = c.dryPeak;
        match.wetPeak = 0.4f;
        for (int n = 0; n < 4800; ++n) {
            const float x = 0.01f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 * n / kRate));
            match.process(x, x, x, x, true);
        }
        ASSERT_EQ(match.acceptedBlocks, 30);
        EXPECT_NEAR(match.additionalDB, 3.0103f, 1e-3);
        EXPECT_NEAR(match.targetReserve, c.reserve, 1e-4) << c.dryPeak;
        EXPECT_NEAR(match.reserveDB, c.reserveDB, 5e-3) << c.dryPeak;
    }
}

TEST(HeadphoneReferenceDelay, DelaysAndResets) {
    HeadphoneReferenceDelay delay(3);
    const float in[] = {1.0f, 2.0f, 3.0f, 4.0f};
    const float expected[] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (int n = 0; n < 4; ++n) EXPECT_EQ(delay.process(in[n], -in[n]).first, expected[n]);
    delay.reset();
    EXPECT_EQ(delay.writePosition, 0);
    for (int n = 0; n < 3; ++n) EXPECT_EQ(delay.process(0.0f, 0.0f).second, 0.0f);
}

}  // namespace headphone_output_stage_test
}  // namespace velmar::live
