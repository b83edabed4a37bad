#include "live/stages/realtime_air_bank.h"

#include <cmath>
#include <cstdint>
#include <numbers>

#include <gtest/gtest.h>

#include "live/mapping/dsp_parameter_block.h"

namespace velmar::live {
namespace realtime_air_bank_test {

constexpr double RATE = 48000.0;

DSPParameterBlock airBlock(float amount, float maxReductionDB = 6.0f, bool listen = false) {
    LiveDSPProperties p;
    p.songSampleRate = RATE;
    p.dsp_air = amount;
    p.dsp_airSelectivity = 0.5f;
    p.dsp_airMaxReductionDB = maxReductionDB;
    p.dsp_airListen = listen;
    return packDSPParameters(p);
}

// A bank whose bands have finished gliding to the published designs.
RealtimeAirBank settledBank(const DSPParameterBlock& block) {
    RealtimeAirBank bank;
    for (int i = 0; i < 4; ++i) bank.applySettings(block, RATE, 48000);
    bank.reset();
    return bank;
}

float sine(double hz, int i, double amp) { return static_cast<float>(amp * std::sin(2.0 * std::numbers::pi * hz * i / RATE)); }

// Deterministic noise in -1..1.
struct Noise {
    uint32_t state = 12345;
    float next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }
};

TEST(RealtimeAirBank, BandsGlideToThePublishedDesign) {
    const DSPParameterBlock block = airBlock(1.0f);
    RealtimeAirBank bank;
    EXPECT_EQ(bank.coefficients[0].b0, 1.0f);  // built as the identity
    bank.applySettings(block, RATE, static_cast<int>(0.035 * RATE));
    // One time constant: 1 - 1/e of the way.
    const float expected = 1.0f + (block.airBank[0].b0 - 1.0f) * (1.0f - std::exp(-1.0f));
    EXPECT_NEAR(bank.coefficients[0].b0, expected, 1e-5f);
    const RealtimeAirBank settled = settledBank(block);
    EXPECT_EQ(settled.coefficients[11].a1, block.airBank[11].a1);
}

TEST(RealtimeAirBank, ASteadyHighSineSettlesWithoutReduction) {
    RealtimeAirBank bank = settledBank(airBlock(1.0f));
    for (int i = 0; i < 48000; ++i) {
        float l = sine(9000.0, i, 0.5), r = l;
        bank.process(l, r);
    }
    bank.consumeReductionDB();
    double worst = 0.0;
    for (int i = 48000; i < 52800; ++i) {
        const float x = sine(9000.0, i, 0.5);
        float l = x, r = x;
        bank.process(l, r);
        worst = std::max(worst, std::fabs(double(l) - x));
    }
    EXPECT_EQ(bank.consumeReductionDB(), 0.0f);
    EXPECT_LT(worst, 1e-4);
}

TEST(RealtimeAirBank, ListeningWithNothingToReduceIsSilent) {
    RealtimeAirBank bank = settledBank(airBlock(1.0f, 6.0f, true));
    for (int i = 0; i < 48000; ++i) {
        float l = sine(9000.0, i, 0.5), r = l;
        bank.process(l, r);
    }
    double loudest = 0.0;
    for (int i = 48000; i < 52800; ++i) {
        float l = sine(9000.0, i, 0.5), r = l;
        bank.process(l, r);
        loudest = std::max({loudest, std::fabs(double(l)), std::fabs(double(r))});
    }
    EXPECT_LT(loudest, 1e-4);  // under -74 dB of the sine
    float l = 0.0f, r = 0.0f;
    RealtimeAirBank quiet = settledBank(airBlock(1.0f, 6.0f, true));
    for (int i = 0; i < 4800; ++i) {
        l = r = 0.0f;
        quiet.process(l, r);
        ASSERT_EQ(l, 0.0f);
        ASSERT_EQ(r, 0.0f);
    }
}

TEST(RealtimeAirBank, NoiseBurstsAreReducedByAtMostTheMaximum) {
    for (const float maximum : {3.0f, 6.0f}) {
        RealtimeAirBank bank = settledBank(airBlock(1.0f, maximum));
        Noise noise;
        float deepest = 0.0f;
        double removed = 0.0;
        for (int i = 0; i < 96000; ++i) {
            // 5 ms bursts every 100 ms over a quiet bed.
            const float amp = (i % 4800) < 240 ? 0.5f : 0.005f;
            const float x = amp * noise.next();
            float l = x, r = -x;
            bank.process(l, r);
            removed = std::max(removed, std::fabs(double(x) - l));
            if (i % 480 == 479) deepest = std::max(deepest, bank.consumeReductionDB());
        }
        EXPECT_GT(deepest, 1.0f) << maximum;
        EXPECT_LE(deepest, maximum + 1e-4f) << maximum;
        EXPECT_GT(removed, 1e-3) << maximum;
    }
}

TEST(RealtimeAirBank, SwitchingOffFadesOverAboutFortyMilliseconds) {
    RealtimeAirBank bank = settledBank(airBlock(1.0f));
    Noise noise;
    for (int i = 0; i < 4800; ++i) {
        float l = 0.3f * noise.next(), r = l;
        bank.process(l, r);
    }
    ASSERT_NEAR(bank.currentAmount, 1.0f, 1e-3f);
    bank.applySettings(airBlock(0.0f), RATE, 256);
    EXPECT_TRUE(bank.isAudible());
    const int tau = static_cast<int>(0.04 * RATE);
    for (int i = 0; i < tau; ++i) {
        float l = 0.3f * noise.next(), r = l;
        bank.process(l, r);
    }
    EXPECT_NEAR(bank.currentAmount, std::exp(-1.0f), 0.01f);
    for (int i = 0; i < 20 * tau && bank.isAudible(); ++i) {
        float l = 0.3f * noise.next(), r = l;
        bank.process(l, r);
    }
    EXPECT_FALSE(bank.isAudible());
    const float x = 0.25f;
    float l = x, r = -x;
    bank.process(l, r);
    EXPECT_EQ(l, x);
    EXPECT_EQ(r, -x);
}

TEST(RealtimeAirBank, ConsumeReportsTheDeepestGainOnceAndAlwaysResets) {
    RealtimeAirBank bank;
    bank.blockMinGain = 0.5f;
    EXPECT_NEAR(bank.consumeReductionDB(), 6.0206f, 1e-3f);
    EXPECT_EQ(bank.blockMinGain, 1.0f);
    EXPECT_EQ(bank.consumeReductionDB(), 0.0f);
    bank.blockMinGain = 0.99995f;
    EXPECT_EQ(bank.consumeReductionDB(), 0.0f);
    EXPECT_EQ(bank.blockMinGain, 1.0f);
    bank.blockMinGain = 0.0f;
    EXPECT_NEAR(bank.consumeReductionDB(), 120.0f, 1e-3f);
}

TEST(RealtimeAirBank, SettingsAreClamped) {
    DSPParameterBlock block = airBlock(3.0f, 40.0f);
    block.airSelectivity = -2.0f;
    RealtimeAirBank bank;
    bank.applySettings(block, 4000.0, 64);
    EXPECT_EQ(bank.amount, 1.0f);
    EXPECT_EQ(bank.maxReductionDB, 12.0f);
    EXPECT_EQ(bank.selectivity, 0.0f);
    EXPECT_NEAR(bank.relCoeff, std::exp(-1.0f / (0.04f * 8000.0f)), 1e-7f);
    block.airMaxReductionDB = 0.0f;
    bank.applySettings(block, RATE, 64);
    EXPECT_EQ(bank.maxReductionDB, 0.5f);
}

TEST(RealtimeAirBank, ResetJumpsTheAmountAndReleasesTheGains) {
    RealtimeAirBank bank = settledBank(airBlock(0.7f));
    bank.gain[3] = 0.2f;
    bank.fast[3] = 1.0f;
    bank.onset = 0.4f;
    bank.blockMinGain = 0.2f;
    bank.reset();
    EXPECT_EQ(bank.currentAmount, bank.amount);
    EXPECT_EQ(bank.gain[3], 1.0f);
    EXPECT_EQ(bank.fast[3], 0.0f);
    EXPECT_EQ(bank.onset, 0.0f);
    EXPECT_EQ(bank.blockMinGain, 1.0f);
}

TEST(RealtimeAirBank, AfterAResetTheBankContinuesExactlyLikeANewOne) {
    // Loud bursts leave envelopes, gains and the transient guard's last level behind; after the
    // reset, quieter material must be treated exactly as by a bank that never heard them.
    const DSPParameterBlock block = airBlock(0.8f);
    RealtimeAirBank used = settledBank(block);
    Noise loud;
    for (int i = 0; i < 24000; ++i) {
        float l = 0.9f * loud.next(), r = 0.9f * loud.next();
        used.process(l, r);
    }
    used.reset();
    RealtimeAirBank fresh = settledBank(block);
    Noise quiet;
    for (int i = 0; i < 4800; ++i) {
        const float l = 0.05f * quiet.next(), r = 0.05f * quiet.next();
        float ul = l, ur = r, fl = l, fr = r;
        used.process(ul, ur);
        fresh.process(fl, fr);
        ASSERT_EQ(ul, fl) << i;
        ASSERT_EQ(ur, fr) << i;
    }
}

TEST(RealtimeAirBank, AllBandsTogetherNeverCutMoreThanTheMaximum) {
    // Every band at its deepest cut at once: each band-pass passes at most the tone itself (0 dB
    // peak), so with the summed cut held to 1 - 10^(-max/20) the output can move from the input
    // by at most that share of the tone's amplitude (and does move: the bank is acting). Summed
    // freely, the overlapping bands would remove several times as much and turn the tone over.
    constexpr double amplitude = 0.5;
    for (const float maxDB : {3.0f, 6.0f, 12.0f}) {
        for (const double hz : {6500.0, 9000.0, 14000.0}) {
            LiveDSPProperties p;
            p.songSampleRate = RATE;
            p.dsp_air = 1.0f;
            p.dsp_airSelectivity = 0.0f;  // the widest bands overlap the most
            p.dsp_airMaxReductionDB = maxDB;
            RealtimeAirBank bank = settledBank(packDSPParameters(p));
            int i = 0;
            for (; i < 24000; ++i) {
                float l = sine(hz, i, amplitude), r = l;
                bank.process(l, r);
            }
            const float deepest = std::pow(10.0f, -maxDB / 20.0f);
            const double limit = 1.0 - std::pow(10.0, -maxDB / 20.0);
            double worst = 0.0;
            for (; i < 24000 + 96; ++i) {
                bank.gain.fill(deepest);
                const float x = sine(hz, i, amplitude);
                float l = x, r = x;
                bank.process(l, r);
                worst = std::max(worst, std::fabs(double(l) - x));
            }
            EXPECT_LE(worst, limit * amplitude * (1.0 + 1e-5)) << maxDB << " dB, " << hz << " Hz";
            EXPECT_GT(worst, 0.1 * limit * amplitude) << maxDB << " dB, " << hz << " Hz";
        }
    }
}

}  // namespace
}  // namespace velmar::live
