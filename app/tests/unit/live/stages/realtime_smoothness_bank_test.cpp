#include "live/stages/realtime_smoothness_bank.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <complex>
#include <numbers>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace velmar::live {
namespace realtime_smoothness_bank_test {

using Stereo = RealtimeSmoothnessBank::Stereo;
constexpr float RATE = 48000.0f;

struct Settings {
    float amount = 1.0f, thresholdDB = 6.0f, maximumReductionDB = 12.0f, lowHz = 200.0f, highHz = 12000.0f;
    float selectivity = 0.5f, attack = 0.005f, release = 0.1f;
    Stereo stereo = Stereo::linked;
    bool listen = false;
    int solo = -1;
};

void prepare(RealtimeSmoothnessBank& bank, const Settings& s) {
    bank.prepare(RATE, s.amount, s.thresholdDB, s.maximumReductionDB, s.lowHz, s.highHz, s.selectivity, s.attack,
                 s.release, s.stereo, s.listen, s.solo);
}

float sine(double hz, int i, double amp = 0.5) {
    return static_cast<float>(amp * std::sin(2.0 * std::numbers::pi * hz * i / RATE));
}

// A resonant test signal: a loud tone at band 9's centre over a quiet broadband bed.
std::pair<float, float> resonant(int i) {
    const double hz = RealtimeSmoothnessBank::centreHz(9);
    const float bed = 0.02f * sine(233.0, i, 1.0) + 0.02f * sine(3100.0, i, 1.0) + 0.02f * sine(7700.0, i, 1.0);
    return {sine(hz, i) + bed, 0.8f * sine(hz, i) - bed};
}

TEST(RealtimeSmoothnessBank, ReducesAResonanceByAtMostTheMaximum) {
    RealtimeSmoothnessBank bank;
    prepare(bank, {});
    float smallest = 1.0f;
    for (int i = 0; i < 24000; ++i) {
        const auto [l, r] = resonant(i);
        smallest = std::min(smallest, bank.process(l, r).smallestGain);
    }
    EXPECT_LT(smallest, std::pow(10.0f, -1.0f / 20.0f));
    EXPECT_GE(smallest, std::pow(10.0f, -12.0f / 20.0f) - 1e-6f);
    std::vector<std::pair<int, float>> reported;
    bank.drainBandReductions([&](int band, float dB) { reported.emplace_back(band, dB); });
    ASSERT_FALSE(reported.empty());
    bool sawNine = false;
    for (const auto& [band, dB] : reported) {
        EXPECT_GT(dB, 0.0f);
        EXPECT_LE(dB, 12.0f);
        sawNine = sawNine || band == 9;
    }
    EXPECT_TRUE(sawNine);
    int again = 0;
    bank.drainBandReductions([&](int, float) { ++again; });
    EXPECT_EQ(again, 0);
}

// Each band by its plain definition, one band at a time in scalar code: the transposed direct
// form II band-pass on the detected signal(s), the larger magnitude of the two channels, the
// attack and release followers and the envelope as the larger of them; then each band's weight
// against its neighbours. Four and eight lanes a step must both give these bits, and the same
// output.
TEST(RealtimeSmoothnessBank, BothLaneWidthsGiveEachBandsPlainBits) {
    std::vector<bool> widths = {false};
    if (RealtimeSmoothnessBank::wideLanesAvailable()) widths.push_back(true);
    for (Stereo stereo : {Stereo::linked, Stereo::mid, Stereo::side}) {
        std::vector<std::vector<float>> outputs;
        for (bool wide : widths) {
            RealtimeSmoothnessBank bank;
            bank.wideLanes = wide;
            Settings settings;
            settings.stereo = stereo;
            prepare(bank, settings);
            constexpr size_t N = RealtimeSmoothnessBank::BANDS;
            std::array<float, N> z1L{}, z2L{}, z1R{}, z2R{}, rise{}, fall{};
            std::vector<float> out;
            int weighted = 0;
            for (int i = 0; i < 1500; ++i) {
                auto [l, r] = resonant(i);
                if (i == 900) l = r = 0.9f;  // a transient
                const float mid = (l + r) / 2.0f, side = (l - r) / 2.0f;
                const bool linked = stereo == Stereo::linked;
                const float a = linked ? l : (stereo == Stereo::mid ? mid : side);
                const float b = linked ? r : a;
                const RealtimeSmoothnessBank::Output o = bank.process(l, r);
                out.push_back(o.left);
                out.push_back(o.right);
                for (size_t k = 0; k < N; ++k) {
                    const auto& c = bank.coefficients[k];
                    const float yL = z1L[k] + c.b0 * a;
                    z1L[k] = z2L[k] + c.b1 * a - c.a1 * yL;
                    z2L[k] = c.b2 * a - c.a2 * yL;
                    float yR = yL;
                    if (linked) {
                        yR = z1R[k] + c.b0 * b;
                        z1R[k] = z2R[k] + c.b1 * b - c.a1 * yR;
                        z2R[k] = c.b2 * b - c.a2 * yR;
                    }
                    const float p = std::max(std::fabs(yL), std::fabs(yR));
                    rise[k] = p * (1.0f - bank.attackCoeff[k]) + bank.attackCoeff[k] * rise[k];
                    fall[k] = p * (1.0f - bank.releaseCoeff[k]) + bank.releaseCoeff[k] * fall[k];
                    const float envelope = std::max(rise[k], fall[k]);
                    ASSERT_EQ(std::bit_cast<uint32_t>(bank.bandL[k]), std::bit_cast<uint32_t>(yL))
                        << "wide " << wide << ", band " << k << ", sample " << i;
                    ASSERT_EQ(std::bit_cast<uint32_t>(bank.bandR[k]), std::bit_cast<uint32_t>(yR))
                        << "wide " << wide << ", band " << k << ", sample " << i;
                    ASSERT_EQ(std::bit_cast<uint32_t>(bank.envelope[k]), std::bit_cast<uint32_t>(envelope))
                        << "wide " << wide << ", band " << k << ", sample " << i;
                }
                // Each band's weight, one band at a time: its level over the mean of the other
                // bands within 2 and 6, through the threshold's knee, scaled down on transients.
                float sum = 0.0f;
                for (float e : bank.envelope) sum += e;
                const float floor = std::max(0.035f * sum / 24.0f, 1e-6f);
                const auto others = [&bank](int j, int radius) {
                    float total = 0.0f;
                    int count = 0;
                    for (int m = std::max(0, j - radius); m <= std::min(23, j + radius); ++m) {
                        if (m != j) ++count;
                    }
                    // The sum of the window less the band itself, as running sums give it.
                    float window = 0.0f, before = 0.0f;
                    for (int m = 0; m <= std::min(23, j + radius); ++m) window += bank.envelope[size_t(m)];
                    for (int m = 0; m < std::max(0, j - radius); ++m) before += bank.envelope[size_t(m)];
                    total = window - before - bank.envelope[size_t(j)];
                    return total / float(count);
                };
                const float onset = (bank.smoothBB / std::max(bank.onsetBaseline, 1e-6f) - 1.5f) / 1.5f;
                const float transientScale = 1.0f - 0.85f * std::clamp(onset, 0.0f, 1.0f);
                std::array<float, N> bandWeights{};
                float smallestGain = 1.0f, weightSum = 0.0f;
                for (int j = 0; j < int(N); ++j) {
                    const size_t k = size_t(j);
                    float weight = 0.0f;
                    const float centre = RealtimeSmoothnessBank::centreHz(j);
                    const float e = bank.envelope[k];
                    if (centre >= bank.lowHz && centre <= bank.highHz && e > floor) {
                        const float reference = 0.72f * others(j, 2) + 0.28f * others(j, 6);
                        const float ratio = (e + 1e-12f) / (std::max(floor, reference) + 1e-12f);
                        const float excess = 20.0f * std::log10(ratio);
                        const float T = bank.bandThresholdDB[k];
                        if (excess > T - 2.0f) {
                            const float knee = excess >= T + 2.0f ? excess - T : (excess - T + 2.0f) * (excess - T + 2.0f) / 8.0f;
                            const float reduction = std::clamp(transientScale * bank.amount * knee, 0.0f, bank.maximumReductionDB);
                            if (reduction > 1e-4f) {
                                const float gain = std::pow(10.0f, -reduction / 20.0f);
                                weight = 1.0f - gain;
                                smallestGain = std::min(smallestGain, gain);
                                weightSum += weight;
                            }
                        }
                    }
                    ASSERT_EQ(std::bit_cast<uint32_t>(bank.weights[k]), std::bit_cast<uint32_t>(weight))
                        << "wide " << wide << ", band " << k << ", sample " << i;
                    bandWeights[k] = weight;
                    weighted += weight > 0.0f;
                }
                // The output: each weighted band's share removed, band after band, scaled so the
                // weights together remove at most the largest cut.
                const float largestCut = 1.0f - std::pow(10.0f, -settings.maximumReductionDB / 20.0f);
                const float share = weightSum > largestCut ? largestCut / weightSum : 1.0f;
                float removedL = 0.0f, removedR = 0.0f;
                for (size_t k = 0; k < N; ++k) {
                    if (bandWeights[k] > 0.0f) {
                        removedL += share * bandWeights[k] * bank.bandL[k];
                        removedR += share * bandWeights[k] * bank.bandR[k];
                    }
                }
                const std::pair<float, float> want = stereo == Stereo::linked ? std::pair{l - removedL, r - removedR}
                                                     : stereo == Stereo::mid
                                                         ? std::pair{(mid - removedL) + side, (mid - removedL) - side}
                                                         : std::pair{mid + (side - removedL), mid - (side - removedL)};
                ASSERT_EQ(std::bit_cast<uint32_t>(o.left), std::bit_cast<uint32_t>(want.first)) << "sample " << i;
                ASSERT_EQ(std::bit_cast<uint32_t>(o.right), std::bit_cast<uint32_t>(want.second)) << "sample " << i;
                ASSERT_EQ(std::bit_cast<uint32_t>(o.smallestGain), std::bit_cast<uint32_t>(smallestGain)) << i;
            }
            EXPECT_GT(weighted, 100) << "the resonance must be cut for the weights to be checked";
            outputs.push_back(std::move(out));
        }
        for (size_t w = 1; w < outputs.size(); ++w)
            EXPECT_EQ(std::memcmp(outputs[w].data(), outputs[0].data(), outputs[0].size() * sizeof(float)), 0)
                << "stereo " << int(stereo);
    }
    if (widths.size() == 1) GTEST_SKIP() << "this processor has no AVX2: only four lanes a step ran";
}

TEST(RealtimeSmoothnessBank, ZeroMaximumReductionPassesTheInputAndListensToSilence) {
    for (const bool listen : {false, true}) {
        RealtimeSmoothnessBank bank;
        Settings s;
        s.maximumReductionDB = 0.0f;
        s.listen = listen;
        prepare(bank, s);
        for (int i = 0; i < 9600; ++i) {
            const auto [l, r] = resonant(i);
            const auto out = bank.process(l, r);
            ASSERT_EQ(out.left, listen ? 0.0f : l) << i;
            ASSERT_EQ(out.right, listen ? 0.0f : r) << i;
        }
    }
}

TEST(RealtimeSmoothnessBank, SideModePassesMonoUntouched) {
    RealtimeSmoothnessBank bank;
    Settings s;
    s.stereo = Stereo::side;
    prepare(bank, s);
    for (int i = 0; i < 9600; ++i) {
        const float x = resonant(i).first;
        const auto out = bank.process(x, x);
        ASSERT_EQ(out.left, x);
        ASSERT_EQ(out.right, x);
    }
}

TEST(RealtimeSmoothnessBank, NormalAndListenOutputsSumToTheInput) {
    for (const Stereo mode : {Stereo::linked, Stereo::mid, Stereo::side}) {
        RealtimeSmoothnessBank normal, listening;
        Settings s;
        s.stereo = mode;
        prepare(normal, s);
        s.listen = true;
        prepare(listening, s);
        double worst = 0.0, removed = 0.0;
        for (int i = 0; i < 24000; ++i) {
            const auto [l, r] = resonant(i);
            const auto a = normal.process(l, r);
            const auto b = listening.process(l, r);
            worst = std::max({worst, std::fabs(double(a.left) + b.left - l), std::fabs(double(a.right) + b.right - r)});
            removed = std::max(removed, std::fabs(double(b.left)));
        }
        EXPECT_LT(worst, 1e-6) << RealtimeSmoothnessBank::rawValue(mode);
        EXPECT_GT(removed, 1e-3) << RealtimeSmoothnessBank::rawValue(mode);
    }
}

TEST(RealtimeSmoothnessBank, ABroadbandJumpOverThreeTimesItsBaselineScalesReductionsTo15Percent) {
    RealtimeSmoothnessBank bank;
    Settings s;
    s.maximumReductionDB = 12.0f;
    s.thresholdDB = 3.0f;
    prepare(bank, s);
    int i = 0;
    for (; i < 24000; ++i) bank.process(resonant(i).first, resonant(i).second);
    const auto [l, r] = resonant(i);

    // The same sample with the slow baseline at a quarter (ratio 4: over 3x) and at two thirds
    // (ratio 1.5: no scaling) of the detector level.
    const float level = bank.detectCoeff * bank.smoothBB +
                        (1.0f - bank.detectCoeff) * std::max(std::fabs(l), std::fabs(r));
    RealtimeSmoothnessBank transient = bank, steady = bank, plain = bank;
    transient.onsetBaseline = level / 4.0f;
    steady.onsetBaseline = level / 1.5f;
    const float plainDB = -20.0f * std::log10(plain.process(l, r).smallestGain);
    const float steadyDB = -20.0f * std::log10(steady.process(l, r).smallestGain);
    const float transientDB = -20.0f * std::log10(transient.process(l, r).smallestGain);
    ASSERT_GT(plainDB, 0.5f);
    ASSERT_LT(plainDB, 11.0f);  // not held at the maximum
    EXPECT_NEAR(transientDB, 0.15f * steadyDB, 1e-3f * steadyDB);
}

TEST(RealtimeSmoothnessBank, ASineOutsideTheRangePasses) {
    RealtimeSmoothnessBank bank;
    Settings s;
    s.lowHz = 2000.0f;
    prepare(bank, s);
    for (int i = 0; i < 24000; ++i) {
        const float x = sine(RealtimeSmoothnessBank::centreHz(5), i);
        const auto out = bank.process(x, -x);
        if (i < 4800) continue;  // the onset click touches every band
        ASSERT_EQ(out.left, x);
        ASSERT_EQ(out.right, -x);
        ASSERT_EQ(out.smallestGain, 1.0f);
    }
}

TEST(RealtimeSmoothnessBank, ASoloedBandPlaysThatBandAloneOrItsRemovedPart) {
    RealtimeSmoothnessBank plain, solo, soloListen;
    Settings s;
    prepare(plain, s);
    s.solo = 9;
    prepare(solo, s);
    s.listen = true;
    prepare(soloListen, s);
    for (int i = 0; i < 24000; ++i) {
        const auto [l, r] = resonant(i);
        plain.process(l, r);
        const auto a = solo.process(l, r);
        const auto b = soloListen.process(l, r);
        // The kept part and the removed part of band 9 add up to the band itself.
        ASSERT_NEAR(a.left + b.left, plain.bandL[9], 1e-6f);
        ASSERT_NEAR(a.right + b.right, plain.bandR[9], 1e-6f);
    }
}

TEST(RealtimeSmoothnessBank, SwitchingTheStereoModeClearsTheEnvelopes) {
    RealtimeSmoothnessBank bank;
    prepare(bank, {});
    for (int i = 0; i < 4800; ++i) bank.process(resonant(i).first, resonant(i).second);
    ASSERT_GT(bank.envelope[9], 0.0f);
    bank.bandReductionDB[3] = 2.0f;
    Settings s;
    s.stereo = Stereo::mid;
    prepare(bank, s);
    for (size_t k = 0; k < 24; ++k) {
        EXPECT_EQ(bank.envelope[k], 0.0f);
        EXPECT_EQ(bank.rise[k], 0.0f);
        EXPECT_EQ(bank.fall[k], 0.0f);
        EXPECT_EQ(bank.z1L[k], 0.0f);
    }
    EXPECT_EQ(bank.bandReductionDB[3], 2.0f);  // the meter's value waits for its drain
}

TEST(RealtimeSmoothnessBank, NearestBandAndStereoWords) {
    struct Case {
        float hz;
        int band;
    };
    const Case cases[] = {{0.0f, 0}, {50.0f, 0}, {120.0f, 0}, {149.0f, 1}, {18000.0f, 23}, {40000.0f, 23},
                          {1000.0f, 10}, {static_cast<float>(120.0 * std::pow(1.2434051, 16)), 16}};
    for (const Case& c : cases) EXPECT_EQ(RealtimeSmoothnessBank::nearestBand(c.hz), c.band) << c.hz;

    EXPECT_EQ(RealtimeSmoothnessBank::parseStereo(" Side \n"), Stereo::side);
    EXPECT_EQ(RealtimeSmoothnessBank::parseStereo("MID"), Stereo::mid);
    EXPECT_EQ(RealtimeSmoothnessBank::parseStereo("linked"), Stereo::linked);
    EXPECT_EQ(RealtimeSmoothnessBank::parseStereo("wide"), Stereo::linked);
    EXPECT_EQ(RealtimeSmoothnessBank::stereoFromCode(2.0f), Stereo::side);
    EXPECT_EQ(RealtimeSmoothnessBank::stereoFromCode(1.0f), Stereo::mid);
    EXPECT_EQ(RealtimeSmoothnessBank::stereoFromCode(0.4f), Stereo::linked);
}

TEST(RealtimeSmoothnessBank, BandCentresAndDesignsPeakAtTheirCentre) {
    EXPECT_NEAR(RealtimeSmoothnessBank::centreHz(0), 120.0f, 1e-4f);
    EXPECT_NEAR(RealtimeSmoothnessBank::centreHz(23), 18000.0f, 1.0f);
    // A band-pass of constant 0 dB peak passes a sine at its centre whole.
    const auto c = RealtimeSmoothnessBank::designBand(12, 0.5f, RATE);
    const double w = 2.0 * std::numbers::pi * RealtimeSmoothnessBank::centreHz(12) / RATE;
    const std::complex<double> z = std::polar(1.0, -w);
    const double gain = std::abs((double(c.b0) + double(c.b1) * z + double(c.b2) * z * z) /
                                 (1.0 + double(c.a1) * z + double(c.a2) * z * z));
    EXPECT_NEAR(gain, 1.0, 1e-4);
}

}  // namespace
}  // namespace velmar::live
