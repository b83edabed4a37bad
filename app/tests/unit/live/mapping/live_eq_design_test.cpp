// The live EQ design: the biquad block, the linear-phase kernels and their publication, and the
// analyzer's post-EQ trace. Expected values come from the cookbook formulas written out here, from
// the kernels' own frequency response measured by a direct sum, and from counted tap positions.
#include "live/mapping/live_eq_design.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "live/dsp/partitioned_fir.h"

namespace velmar::live {
namespace live_eq_design_test {

using namespace LiveEQDesign;

constexpr double PI = std::numbers::pi;

LiveEQBand bell(double freq, double gain, std::optional<double> q = std::nullopt) {
    LiveEQBand band;
    band.type = EQBandType::bell;
    band.freq = freq;
    band.gain = gain;
    band.q = q;
    return band;
}

LiveEQBand pass(EQBandType type, double freq) {
    LiveEQBand band;
    band.type = type;
    band.freq = freq;
    return band;
}

// The cookbook peaking EQ, normalised, written out independently.
MasteringDSPMath::PreciseBiquadCoefficients cookbookBell(double f, double gainDB, double Q, double rate) {
    const double A = std::pow(10.0, gainDB / 40.0);
    const double w = 2.0 * PI * f / rate;
    const double alpha = std::sin(w) / (2.0 * Q);
    const double a0 = 1.0 + alpha / A;
    return {(1.0 + alpha * A) / a0, -2.0 * std::cos(w) / a0, (1.0 - alpha * A) / a0, -2.0 * std::cos(w) / a0,
            (1.0 - alpha / A) / a0};
}

bool isIdentity(const VelmarEQBand& band) {
    return band.b0 == 1.0 && band.b1 == 0.0 && band.b2 == 0.0 && band.a1 == 0.0 && band.a2 == 0.0 &&
           band.routing == 0 && band.postPlacement == 0;
}

// The zero-phase kernel's gain in dB at f: sum of taps x cos(w (n - centre)).
double kernelGainDB(const std::vector<float>& kernel, double f, double rate) {
    const int centre = static_cast<int>(kernel.size()) / 2;
    double sum = 0.0;
    for (size_t n = 0; n < kernel.size(); ++n) {
        sum += kernel[n] * std::cos(2.0 * PI * f / rate * (static_cast<int>(n) - centre));
    }
    return 20.0 * std::log10(std::abs(sum));
}

class Published : public ::testing::Test {
protected:
    void SetUp() override { state = velmar_realtime_state_create(); }
    void TearDown() override {
        velmar_realtime_release_linear_eq(state);
        velmar_realtime_state_destroy(state);
    }
    const LinearEQBlock& linearBlock() {
        velmar_realtime_release_linear_eq(state);
        return *velmar_realtime_acquire_linear_eq(state);
    }
    RealtimeState* state = nullptr;
    LiveEQPublisher publisher;
};

TEST_F(Published, AnEmptyListPublishesIdentitiesAndIdentityKernels) {
    ASSERT_TRUE(publisher.configure({}, LiveEQPhaseMode::linear, 1.0f, 48000.0, 1, state, nullptr));
    const LiveEQBlock eq = velmar_realtime_read_eq(state);
    EXPECT_EQ(eq.count, 0);
    for (const VelmarEQBand& band : eq.bands) EXPECT_TRUE(isIdentity(band));
    const LinearEQBlock& block = linearBlock();
    EXPECT_EQ(block.enabled, 0);
    EXPECT_EQ(block.tapCount, 8193);
    EXPECT_EQ(block.latency, 4096);
    EXPECT_EQ(block.midIdentity, 1);
    EXPECT_EQ(block.sideIdentity, 1);
    for (int n = 0; n < 8193; ++n) {
        ASSERT_EQ(block.midTaps[n], n == 4096 ? 1.0f : 0.0f) << n;
        ASSERT_EQ(block.sideTaps[n], n == 4096 ? 1.0f : 0.0f) << n;
    }
}

TEST(LiveEQDesign, IntensityZeroLeavesOnlyThePassFiltersActing) {
    LiveEQBand shelf = bell(3000.0, -5.0);
    shelf.type = EQBandType::highShelf;
    const std::vector<LiveEQBand> bands{bell(1000.0, 6.0), pass(EQBandType::highpass, 80.0), shelf};
    const LiveEQBlock block = makeEQBlock(bands, 0.0f, LiveEQPhaseMode::minimum, 48000.0);
    // A section at 0 dB: numerator equal to denominator, so it passes the signal unchanged.
    for (int i : {0, 2}) {
        EXPECT_DOUBLE_EQ(block.bands[i].b0, 1.0) << i;
        EXPECT_DOUBLE_EQ(block.bands[i].b1, block.bands[i].a1) << i;
        EXPECT_DOUBLE_EQ(block.bands[i].b2, block.bands[i].a2) << i;
    }
    EXPECT_NE(block.bands[1].b0, 1.0);
    // In linear mode the list still counts as active: the kernel is that of the high-pass alone.
    const std::vector<float> both = makeLinearPhaseKernel(bands, 0.0f, 48000.0, 1);
    const std::vector<float> filterOnly = makeLinearPhaseKernel({&bands[1], 1}, 1.0f, 48000.0, 1);
    EXPECT_EQ(both, filterOnly);
    EXPECT_LT(kernelGainDB(both, 20.0, 48000.0), -20.0);
    EXPECT_NEAR(kernelGainDB(both, 1000.0, 48000.0), 0.0, 0.05);
}

TEST(LiveEQDesign, QIsHeldBetweenPointThreeAndAHundred) {
    struct Case {
        double q, held;
    };
    for (const Case c : {Case{0.1, 0.3}, Case{250.0, 100.0}, Case{2.0, 2.0}}) {
        const std::vector<LiveEQBand> bands{bell(2000.0, 5.0, c.q)};
        const VelmarEQBand got = makeEQBlock(bands, 1.0f, LiveEQPhaseMode::minimum, 48000.0).bands[0];
        const auto want = cookbookBell(2000.0, 5.0, c.held, 48000.0);
        EXPECT_NEAR(got.b0, want.b0, 1e-12) << c.q;
        EXPECT_NEAR(got.b1, want.b1, 1e-12) << c.q;
        EXPECT_NEAR(got.b2, want.b2, 1e-12) << c.q;
        EXPECT_NEAR(got.a1, want.a1, 1e-12) << c.q;
        EXPECT_NEAR(got.a2, want.a2, 1e-12) << c.q;
    }
}

TEST(LiveEQDesign, BandWeightScalesTheGainAndRoutingAndPlacementAreCarried) {
    LiveEQBand band = bell(1500.0, 6.0);
    band.placement = 1;
    band.scope = 2;
    band.scopeRouting = 3;  // per band: its own scope
    LiveEQBand routedMid = bell(500.0, -3.0);
    routedMid.scope = 2;
    routedMid.scopeRouting = 1;  // the list's routing wins over the band's scope
    const std::vector<LiveEQBand> bands{band, routedMid};
    const LiveEQBlock block = makeEQBlock(bands, 0.5f, LiveEQPhaseMode::minimum, 44100.0);
    const auto want = cookbookBell(1500.0, 6.0 * std::pow(0.5, 0.8), std::sqrt(2.0), 44100.0);
    EXPECT_NEAR(block.bands[0].b0, want.b0, 1e-9);
    EXPECT_NEAR(block.bands[0].a2, want.a2, 1e-9);
    EXPECT_EQ(block.bands[0].routing, 2);
    EXPECT_EQ(block.bands[0].postPlacement, 1);
    EXPECT_EQ(block.bands[1].routing, 1);
    EXPECT_EQ(block.bands[1].postPlacement, 0);
    EXPECT_TRUE(isIdentity(block.bands[2]));
    EXPECT_EQ(block.count, 2);
}

TEST(LiveEQDesign, NineBandsFillEightEntriesButAllReachTheKernelAndTheTrace) {
    std::vector<LiveEQBand> bands(8, bell(1000.0, 0.0));
    bands.push_back(bell(4000.0, 6.0));
    EXPECT_EQ(makeEQBlock(bands, 1.0f, LiveEQPhaseMode::linear, 48000.0).count, 8);
    EXPECT_NEAR(kernelGainDB(makeLinearPhaseKernel(bands, 1.0f, 48000.0, 1), 4000.0, 48000.0), 6.0, 0.05);
    EXPECT_NEAR(eqGainDB(bands, 4000.0, 1.0f, 48000.0), 6.0, 1e-9);
}

TEST(LiveEQDesign, WindowSpanFollowsTheSlowestBand) {
    // 30 Hz high-pass at 44.1 kHz: the whole 8192 span (the first and last taps are the taper's
    // zeros, their neighbours are not).
    const std::vector<LiveEQBand> highpass{pass(EQBandType::highpass, 30.0)};
    const std::vector<float> wide = makeLinearPhaseKernel(highpass, 1.0f, 44100.0, 1);
    ASSERT_EQ(wide.size(), 8193u);
    EXPECT_NE(wide[1], 0.0f);
    EXPECT_NE(wide[8191], 0.0f);
    // 1 kHz bell of Q sqrt(2): a span of 1024, so taps 4096 +- 511 carry the response and
    // everything from 4096 +- 512 outward is zero.
    const std::vector<LiveEQBand> narrow{bell(1000.0, 6.0)};
    const std::vector<float> k = makeLinearPhaseKernel(narrow, 1.0f, 44100.0, 1);
    EXPECT_NE(k[4096 - 511], 0.0f);
    EXPECT_NE(k[4096 + 511], 0.0f);
    for (int n = 0; n <= 4096 - 512; ++n) ASSERT_EQ(k[static_cast<size_t>(n)], 0.0f) << n;
    for (int n = 4096 + 512; n < 8193; ++n) ASSERT_EQ(k[static_cast<size_t>(n)], 0.0f) << n;
}

TEST(LiveEQDesign, KernelsAreSymmetricAndMatchTheBandsResponse) {
    const std::vector<LiveEQBand> bands{bell(1000.0, 6.0), bell(8000.0, -4.0, 2.0)};
    const std::vector<float> k = makeLinearPhaseKernel(bands, 1.0f, 48000.0, 1);
    for (size_t n = 0; n < k.size(); ++n) ASSERT_NEAR(k[n], k[k.size() - 1 - n], 1e-7) << n;
    EXPECT_NEAR(kernelGainDB(k, 1000.0, 48000.0), 6.0 + eqGainDB({&bands[1], 1}, 1000.0, 1.0f, 48000.0), 0.05);
    EXPECT_NEAR(kernelGainDB(k, 8000.0, 48000.0), -4.0 + eqGainDB({&bands[0], 1}, 8000.0, 1.0f, 48000.0), 0.05);
    // Same inputs, same kernel.
    EXPECT_EQ(makeLinearPhaseKernel(bands, 1.0f, 48000.0, 1), k);
}

TEST(LiveEQDesign, KernelLengthsFollowRevisionAndRate) {
    struct Case {
        double rate;
        int revision;
        int taps;
    };
    for (const Case c : {Case{48000.0, 1, 8193}, Case{96000.0, 1, 8193}, Case{44100.0, 2, 8193},
                         Case{48000.0, 2, 8193}, Case{88200.0, 2, 16385}, Case{96000.0, 2, 16385},
                         Case{192000.0, 3, 32769}, Case{22050.0, 2, 4097}}) {
        EXPECT_EQ(kernelLength(c.rate, c.revision), c.taps) << c.rate << " " << c.revision;
    }
}

TEST_F(Published, AtNinetySixKilohertzRevisionTwoTheBlockCarriesTheFirst8193Taps) {
    auto fir = PartitionedFIR::make(32769, 0);
    ASSERT_TRUE(fir);
    const std::vector<LiveEQBand> bands{bell(3000.0, 4.0)};
    ASSERT_TRUE(publisher.configure(bands, LiveEQPhaseMode::linear, 1.0f, 96000.0, 2, state, fir.get()));
    EXPECT_EQ(publisher.midKernel().size(), 16385u);
    const LinearEQBlock& block = linearBlock();
    EXPECT_EQ(block.enabled, 1);
    EXPECT_EQ(block.tapCount, 8193);
    EXPECT_EQ(block.latency, 4096);
    EXPECT_EQ(block.midTaps[8192], publisher.midKernel()[8192]);
    EXPECT_NE(publisher.midKernel()[8192], 0.0f);  // the centre of the long kernel
}

TEST_F(Published, MixedModeSplitsAtTwoHundredFiftyHertz) {
    LiveEQBand post = bell(5000.0, 3.0);
    post.placement = 1;
    const std::vector<LiveEQBand> low{bell(249.0, 3.0), post};
    ASSERT_TRUE(publisher.configure(low, LiveEQPhaseMode::mixed, 1.0f, 48000.0, 1, state, nullptr));
    LiveEQBlock eq = velmar_realtime_read_eq(state);
    EXPECT_NE(eq.bands[0].b0, 1.0);
    EXPECT_NE(eq.bands[1].b0, 1.0);
    EXPECT_EQ(eq.bands[1].postPlacement, 1);
    EXPECT_EQ(linearBlock().enabled, 0);

    const std::vector<LiveEQBand> high{bell(250.0, 3.0), post};
    ASSERT_TRUE(publisher.configure(high, LiveEQPhaseMode::mixed, 1.0f, 48000.0, 1, state, nullptr));
    eq = velmar_realtime_read_eq(state);
    EXPECT_TRUE(isIdentity(eq.bands[0]));
    EXPECT_NE(eq.bands[1].b0, 1.0);
    const LinearEQBlock& block = linearBlock();
    EXPECT_EQ(block.enabled, 1);
    EXPECT_EQ(block.mixed, 1);
    EXPECT_NEAR(kernelGainDB(publisher.midKernel(), 250.0, 48000.0), 3.0, 0.05);
}

TEST_F(Published, ASideOnlyBandLeavesTheMidKernelIdentity) {
    LiveEQBand side = bell(2000.0, 5.0);
    side.scope = 2;
    side.scopeRouting = 3;
    const std::vector<LiveEQBand> bands{side};
    ASSERT_TRUE(publisher.configure(bands, LiveEQPhaseMode::linear, 1.0f, 48000.0, 1, state, nullptr));
    const LinearEQBlock& block = linearBlock();
    EXPECT_EQ(block.midIdentity, 1);
    EXPECT_EQ(block.sideIdentity, 0);
    EXPECT_EQ(publisher.midKernel(), identityKernel(8193));
    EXPECT_NEAR(kernelGainDB(publisher.sideKernel(), 2000.0, 48000.0), 5.0, 0.05);
    // In linear mode the biquad entry is kept for the minimum-phase path it fades from.
    EXPECT_NE(velmar_realtime_read_eq(state).bands[0].b0, 1.0);
}

TEST_F(Published, IdenticalInputsPublishOnceAndARevisionChangeResizes) {
    const std::vector<LiveEQBand> bands{bell(1000.0, 2.0)};
    EXPECT_TRUE(publisher.configure(bands, LiveEQPhaseMode::linear, 0.8f, 96000.0, 1, state, nullptr));
    EXPECT_FALSE(publisher.configure(bands, LiveEQPhaseMode::linear, 0.8f, 96000.0, 1, state, nullptr));
    EXPECT_EQ(publisher.linearEQRevision(), 1);
    EXPECT_EQ(linearBlock().revision, 1);
    EXPECT_TRUE(publisher.configure(bands, LiveEQPhaseMode::linear, 0.8f, 96000.0, 2, state, nullptr));
    EXPECT_EQ(publisher.linearEQRevision(), 2);
    EXPECT_EQ(publisher.midKernel().size(), 16385u);
    // No linear band left: identity kernels of the new length.
    EXPECT_TRUE(publisher.configure(bands, LiveEQPhaseMode::minimum, 0.8f, 96000.0, 1, state, nullptr));
    EXPECT_EQ(publisher.midKernel(), identityKernel(8193));
    EXPECT_EQ(linearBlock().enabled, 0);
}

TEST(LiveEQDesign, GainTraceCountsEnabledMidBandsOnly) {
    LiveEQBand side = bell(1000.0, 6.0);
    side.scope = 2;
    LiveEQBand off = bell(1000.0, 6.0);
    off.enabled = false;
    LiveEQBand post = bell(1000.0, 6.0);
    post.placement = 1;
    const std::vector<LiveEQBand> bands{side, off, post};
    // The centre of a cookbook bell has exactly the band's gain.
    EXPECT_NEAR(eqGainDB(bands, 1000.0, 1.0f, 48000.0), 6.0, 1e-9);
    EXPECT_NEAR(eqGainDB(bands, 1000.0, 0.5f, 48000.0), 6.0 * std::pow(0.5, 0.8), 1e-9);
    EXPECT_NEAR(eqGainDB(bands, 1000.0, std::nanf(""), 48000.0), 0.0, 1e-12);

    const std::vector<float> pre(200, -30.0f);
    const std::vector<float> traced = postFromPre(pre, bands, 1.0f, 48000.0);
    ASSERT_EQ(traced.size(), 200u);
    EXPECT_NEAR(traced[0], -30.0 + eqGainDB(bands, 20.0, 1.0f, 48000.0), 1e-5);
    EXPECT_NEAR(traced[199], -30.0 + eqGainDB(bands, 20000.0, 1.0f, 48000.0), 1e-4);
    EXPECT_EQ(postFromPre(pre, {}, 1.0f, 48000.0), pre);
}

}  // namespace
}  // namespace velmar::live
