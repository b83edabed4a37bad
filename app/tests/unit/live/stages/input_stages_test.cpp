#include "live/stages/input_stages.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace velmar::live {
namespace input_stages_test {

// The bank against its definition written out plainly: each band's five coefficients move toward
// the published ones by the step on every sample, then each channel (or the mid or the side) runs
// its own transposed direct form II biquad in double precision. The targets change after the
// glides have landed, and so does the step, so both must wake a band that had stopped gliding.
// Run a buffer at a time, band after band, the input position gives the same bits.
TEST(LiveEQBank, GivesTheBitsOfTheGlidingBiquadsWrittenOut) {
    struct Design {
        double b0, b1, b2, a1, a2;
    };
    // Stable sections (poles inside the unit circle), a bell-like, a shelf-like and a low-pass-like.
    const Design first[] = {{1.05, -1.80, 0.78, -1.80, 0.83}, {0.95, -1.60, 0.70, -1.62, 0.66},
                            {0.20, 0.40, 0.20, -0.50, 0.30}, {1.10, -1.90, 0.85, -1.88, 0.93},
                            {0.80, -1.20, 0.50, -1.10, 0.40}};
    const Design second[] = {{0.90, -1.70, 0.81, -1.75, 0.80}, {1.20, -1.50, 0.60, -1.40, 0.62},
                             {0.30, 0.30, 0.10, -0.40, 0.20}, {1.00, -1.85, 0.86, -1.84, 0.89},
                             {0.70, -1.00, 0.45, -1.05, 0.35}};
    // Two stereo bands first: resting, they run over a buffer side by side.
    const int32_t routing[] = {0, 0, 1, 0, 2};
    const int32_t placement[] = {0, 0, 0, 1, 0};  // the fourth band plays in the post position
    constexpr int kBands = 5;

    LiveEQBlock block{};
    block.count = kBands;
    auto publish = [&](const Design* designs) {
        for (int i = 0; i < kBands; ++i)
            block.bands[i] = {designs[i].b0, designs[i].b1, designs[i].b2, designs[i].a1, designs[i].a2, routing[i],
                              placement[i]};
    };
    publish(first);

    struct Reference {
        double c[5] = {1.0, 0.0, 0.0, 0.0, 0.0};
        double s[4][2] = {};  // left, right, mid, side: (s1, s2)
    };
    Reference reference[kBands];
    auto biquad = [](const double* c, double* s, double x) {
        const double y = c[0] * x + s[0];
        s[0] = s[1] + c[1] * x - c[3] * y;
        s[1] = c[2] * x - c[4] * y;
        return y;
    };
    auto runReference = [&](float& l, float& r, bool post, double k) {
        double L = l, R = r;
        for (int i = 0; i < kBands; ++i) {
            if ((placement[i] == 1) != post) continue;
            const VelmarEQBand& band = block.bands[i];
            const double target[5] = {band.b0, band.b1, band.b2, band.a1, band.a2};
            Reference& ref = reference[i];
            for (int j = 0; j < 5; ++j) ref.c[j] += (target[j] - ref.c[j]) * k;
            if (routing[i] == 0) {
                L = biquad(ref.c, ref.s[0], L);
                R = biquad(ref.c, ref.s[1], R);
            } else {
                double m = (L + R) / 2.0, s = (L - R) / 2.0;
                if (routing[i] == 1) m = biquad(ref.c, ref.s[2], m);
                else s = biquad(ref.c, ref.s[3], s);
                L = m + s;
                R = m - s;
            }
        }
        l = static_cast<float>(L);
        r = static_cast<float>(R);
    };

    LiveEQBank input, post;
    // The input position also runs a buffer at a time (processBlock), from the same preparations.
    LiveEQBank inputByBuffer;
    std::vector<float> bufferL, bufferR, wantedL, wantedR;
    std::vector<double> work(2 * 64);
    const auto runBuffer = [&] {
        inputByBuffer.processBlock(bufferL.data(), bufferR.data(), bufferL.size(), work.data());
        for (size_t i = 0; i < bufferL.size(); ++i) {
            ASSERT_EQ(std::bit_cast<uint32_t>(bufferL[i]), std::bit_cast<uint32_t>(wantedL[i])) << "by buffer " << i;
            ASSERT_EQ(std::bit_cast<uint32_t>(bufferR[i]), std::bit_cast<uint32_t>(wantedR[i])) << "by buffer " << i;
        }
        bufferL.clear(), bufferR.clear(), wantedL.clear(), wantedR.clear();
    };
    std::mt19937 random(3);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    bool landed = false;
    for (int n = 0; n < 3600; ++n) {
        if (n == 1500) {
            // Every glide of the first targets has landed by now.
            landed = input.settled[0] && input.settled[1] && input.settled[2] && input.settled[4] && post.settled[3];
            publish(second);
        }
        const double k = n < 2560 ? 0.05 : 0.03;  // a step change at the start of a buffer
        float l = noise(random), r = noise(random);
        float expectedL = l, expectedR = r;
        // The engine prepares once a buffer (64 frames here) and on each new target.
        if (n % 64 == 0 || n == 1500) {
            runBuffer();
            input.prepare(block, kBands, false, k);
            post.prepare(block, kBands, true, k);
            inputByBuffer.prepare(block, kBands, false, k);
        }
        bufferL.push_back(l);
        bufferR.push_back(r);
        input.process(l, r);
        post.process(l, r);
        runReference(expectedL, expectedR, false, k);
        wantedL.push_back(expectedL);
        wantedR.push_back(expectedR);
        runReference(expectedL, expectedR, true, k);
        ASSERT_EQ(std::bit_cast<uint32_t>(l), std::bit_cast<uint32_t>(expectedL)) << n;
        ASSERT_EQ(std::bit_cast<uint32_t>(r), std::bit_cast<uint32_t>(expectedR)) << n;
    }
    runBuffer();
    EXPECT_TRUE(landed);
}

// Two resting stereo bands run over a buffer side by side, the second a frame behind the first:
// buffers of one, two, three and more frames (the first and last frames of each step one band
// alone) give the bits of the two biquads written out, band after band, on every frame, odd
// values included, and the memories they leave carry on into the next buffer.
TEST(LiveEQBank, TwoRestingBandsSideBySideGiveTheirBitsInBuffersOfAnyLength) {
    const double designs[2][5] = {{1.05, -1.80, 0.78, -1.80, 0.83}, {0.20, 0.40, 0.20, -0.50, 0.30}};
    LiveEQBlock block{};
    block.count = 2;
    for (int i = 0; i < 2; ++i)
        block.bands[i] = {designs[i][0], designs[i][1], designs[i][2], designs[i][3], designs[i][4], 0, 0};
    LiveEQBank bank;
    // A step of 1 lands each band on its design within a few samples; from then on both rest.
    bank.prepare(block, 2, false, 1.0);
    for (int n = 0; n < 4; ++n) {
        float l = 0.25f, r = -0.5f;
        bank.process(l, r);
    }
    ASSERT_TRUE(bank.settled[0] && bank.settled[1]);
    for (int band = 0; band < 2; ++band) {
        const auto& c = bank.coefficients[static_cast<size_t>(band)];
        const double landed[5] = {c.b0, c.b1, c.b2, c.a1, c.a2};
        for (int j = 0; j < 5; ++j) ASSERT_EQ(landed[j], designs[band][j]) << band << " " << j;
    }

    double s[2][2][2] = {};  // band, channel: (s1, s2)
    const auto biquad = [](const double* c, double* m, double x) {
        const double y = c[0] * x + m[0];
        m[0] = m[1] + c[1] * x - c[3] * y;
        m[1] = c[2] * x - c[4] * y;
        return y;
    };
    // The reference starts from the memories the first sample left.
    for (int band = 0; band < 2; ++band) {
        for (int channel = 0; channel < 2; ++channel) {
            s[band][channel][0] = bank.stereo[static_cast<size_t>(band)].s1[channel];
            s[band][channel][1] = bank.stereo[static_cast<size_t>(band)].s2[channel];
        }
    }
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.9f, 0.9f);
    std::vector<double> work(2 * 16);
    int frame = 0;
    for (const size_t length : {1u, 2u, 3u, 1u, 7u, 16u, 2u}) {
        bank.prepare(block, 2, false, 1.0);
        std::vector<float> bufferL(length), bufferR(length), wantedL(length), wantedR(length);
        for (size_t i = 0; i < length; ++i, ++frame) {
            bufferL[i] = noise(random);
            bufferR[i] = frame == 12 ? std::numeric_limits<float>::denorm_min() : noise(random);
            if (frame == 20) bufferL[i] = -0.0f;
            double L = bufferL[i], R = bufferR[i];
            for (int band = 0; band < 2; ++band) {
                L = biquad(designs[band], s[band][0], L);
                R = biquad(designs[band], s[band][1], R);
            }
            wantedL[i] = static_cast<float>(L);
            wantedR[i] = static_cast<float>(R);
        }
        bank.processBlock(bufferL.data(), bufferR.data(), length, work.data());
        for (size_t i = 0; i < length; ++i) {
            ASSERT_EQ(std::bit_cast<uint32_t>(bufferL[i]), std::bit_cast<uint32_t>(wantedL[i])) << length << " " << i;
            ASSERT_EQ(std::bit_cast<uint32_t>(bufferR[i]), std::bit_cast<uint32_t>(wantedR[i])) << length << " " << i;
        }
    }
}

// The glide skips its step only where the step would give the same bits: at its end (1, -1 or +0)
// with a finite step. Beside the end, at -0 toward +0, and with a step that is not finite, it steps.
TEST(GlideOnePole, GivesThePlainStepsBits) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float x, target, step;
        bool finite;
    };
    const Case cases[] = {
        {1.0f, 1.0f, 0.002f, true},          {-1.0f, -1.0f, 0.002f, true},
        {0.0f, 0.0f, 0.002f, true},          {0.0f, 0.0f, -0.5f, true},
        {1.0f, 0.0f, 0.002f, true},          {0.99999994f, 1.0f, 0.002f, true},
        {-0.0f, 0.0f, 0.002f, true},         {1e-45f, 0.0f, 0.002f, true},
        {-0.99f, 1.0f, 0.002f, true},        {1.0f, 1.0f, inf, false},
        {0.0f, 0.0f, inf, false},            {1.0f, 1.0f, nan, false},
        {0.5f, 1.0f, nan, false},
    };
    for (const Case& c : cases) {
        const float plain = c.x + (c.target - c.x) * c.step;
        const float got = glideOnePole(c.x, c.target, c.step, c.finite);
        EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(plain))
            << c.x << " toward " << c.target << " by " << c.step;
    }
}

}  // namespace input_stages_test
}  // namespace velmar::live
