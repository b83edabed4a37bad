#include "processors/band_bank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "dsp/biquad.h"
#include "dsp/iir_filter.h"
#include "unit/processors/signal_fixtures.h"

namespace velmar::dsp {
namespace band_bank_test {

// A rule with carried state in every stage: the trace is a running maximum of the band's frame
// peak that leaks slowly, the begin-chunk stage counts frames, and a band weighs
// min(0.3, trace) in frames whose running count is odd, else 0.
class ProbeRule final : public BandBankRule<double> {
public:
    explicit ProbeRule(std::size_t bands) : held_(bands, 0.0) {}

    void begin_chunk(std::span<const std::span<const double>> chunk) override {
        parity_.resize(chunk.front().size());
        for (std::size_t i = 0; i < parity_.size(); ++i) parity_[i] = (frames_seen_++ % 2) == 1;
    }
    void band_trace(std::size_t k, std::span<double> trace) override {
        for (double& v : trace) {
            held_[k] = std::max(v, 0.999 * held_[k]);
            v = held_[k];
        }
    }
    void weights(std::size_t first, std::size_t count, std::span<const double* const> traces,
                 std::span<double* const> weights) const override {
        for (std::size_t k = 0; k < traces.size(); ++k) {
            for (std::size_t i = 0; i < count; ++i) weights[k][i] = parity_[first + i] ? std::min(0.3, traces[k][i]) : 0.0;
        }
    }

private:
    std::vector<double> held_;
    std::vector<bool> parity_;
    std::size_t frames_seen_ = 0;
};

std::vector<SosSection> probe_bands(double fs) {
    return {biquad_section(biquad("bandpass", fs, 300.0, 0.0, 2.0)),
            biquad_section(biquad("bandpass", fs, 2000.0, 0.0, 4.0)),
            biquad_section(biquad("bandpass", fs, 9000.0, 0.0, 1.0))};
}

AudioBuffer run(const AudioBuffer& x, std::size_t chunk) {
    AudioBuffer y = x;
    std::vector<std::vector<double>*> channels{&y[0], &y[1]};
    ProbeRule rule(3);
    run_band_bank<double, double>(channels, probe_bands(44100.0), rule, chunk);
    return y;
}

AudioBuffer probe_signal(std::size_t n) {
    auto l = fixtures::gaussian_noise(n, 0.2, 11);
    auto r = fixtures::gaussian_noise(n, 0.1, 12);
    fixtures::add_to(l, fixtures::sine(n, 44100.0, 2000.0, 0.4));
    return fixtures::buffer_of({l, r});
}

TEST(BandBank, OutputIsTheInputMinusWeightedBandsWhateverTheChunking) {
    const std::size_t n = 30011;
    const AudioBuffer x = probe_signal(n);
    const AudioBuffer whole = run(x, n);
    for (std::size_t chunk : {13u, 2048u, 4099u, 30010u, 1000000u}) {
        EXPECT_EQ(run(x, chunk).channels, whole.channels) << chunk;
    }

    // The same result built independently: whole-signal band filters, the frame peak, the
    // rule's trace and weights written out directly.
    const auto bands = probe_bands(44100.0);
    std::vector<std::vector<double>> band_l, band_r, weight;
    for (const auto& section : bands) {
        const SosSection one[] = {section};
        band_l.push_back(sosfilt(one, x[0]));
        band_r.push_back(sosfilt(one, x[1]));
        std::vector<double> w(n);
        double held = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            held = std::max(std::max(std::abs(band_l.back()[i]), std::abs(band_r.back()[i])), 0.999 * held);
            w[i] = i % 2 == 1 ? std::min(0.3, held) : 0.0;
        }
        weight.push_back(w);
    }
    for (std::size_t i = 0; i < n; ++i) {
        double sl = 0.0, sr = 0.0;
        for (std::size_t k = 0; k < bands.size(); ++k) {
            sl += band_l[k][i] * weight[k][i];
            sr += band_r[k][i] * weight[k][i];
        }
        ASSERT_NEAR(whole[0][i], x[0][i] - sl, 1e-12) << i;
        ASSERT_NEAR(whole[1][i], x[1][i] - sr, 1e-12) << i;
        if (i % 2 == 0) {
            // Frames whose weights are all 0 are untouched, bit for bit.
            ASSERT_EQ(whole[0][i], x[0][i]);
            ASSERT_EQ(whole[1][i], x[1][i]);
        }
    }
}

TEST(BandBank, LimitTotalWeightScalesOnlyAnExcess) {
    std::vector<double> under{0.1, 0.2, 0.3};
    limit_total_weight(under, 0.7);
    EXPECT_EQ(under, (std::vector<double>{0.1, 0.2, 0.3}));
    std::vector<double> over{0.5, 0.25, 0.25};
    limit_total_weight(over, 0.5);
    EXPECT_DOUBLE_EQ(over[0], 0.25);
    EXPECT_DOUBLE_EQ(over[1], 0.125);
    EXPECT_DOUBLE_EQ(over[2], 0.125);
}

}  // namespace
}  // namespace velmar::dsp
