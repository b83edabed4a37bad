#include "restore/linked_gains.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/spectral.h"
#include "unit/restore/restore_signals.h"

namespace velmar::restore {
namespace linked_gains_test {

// A gain rule that depends on both channels' spectra, the frame number and carried state.
struct Rule {
    double memory = 0.0;
    void gains(std::size_t k, std::span<const std::complex<double>> z0, std::span<const std::complex<double>> z1,
               std::span<double> gain, std::span<double> lift) {
        for (std::size_t b = 0; b < gain.size(); ++b) {
            const double p = std::norm(z0[b]) + std::norm(z1[b]);
            gain[b] = 1.0 / (1.0 + 50.0 * p) + 0.1 * static_cast<double>(k % 3) + 0.01 * memory;
            if (!lift.empty()) lift[b] = 0.3 * static_cast<double>((k + b) % 2);
        }
        memory = gain[gain.size() / 2];
    }
};

// The definition on whole spectrograms: raw gains per frame, the mean of frames t - 1, t, t + 1
// (edges repeated), the lift, the product, the inverse.
AudioBuffer whole_spectrogram_form(const AudioBuffer& x, std::size_t window, std::size_t hop, bool with_lift) {
    const dsp::Stft z0 = dsp::stft(x[0], window, hop);
    const dsp::Stft z1 = dsp::stft(x[1], window, hop);
    const std::size_t frames = z0.frames, bins = z0.bins;
    std::vector<std::vector<double>> raw(frames, std::vector<double>(bins));
    std::vector<std::vector<double>> lift(frames, std::vector<double>(with_lift ? bins : 0));
    Rule rule;
    for (std::size_t k = 0; k < frames; ++k) rule.gains(k, z0.frame(k), z1.frame(k), raw[k], lift[k]);
    dsp::Stft y0 = z0, y1 = z1;
    for (std::size_t k = 0; k < frames; ++k) {
        for (std::size_t b = 0; b < bins; ++b) {
            double g = (raw[k == 0 ? 0 : k - 1][b] + raw[k][b] + raw[std::min(k + 1, frames - 1)][b]) / 3.0;
            if (with_lift) g = g + (1.0 - g) * lift[k][b];
            y0.at(k, b) *= g;
            y1.at(k, b) *= g;
        }
    }
    return test::stereo(dsp::istft(y0, x.frames()), dsp::istft(y1, x.frames()));
}

TEST(LinkedGains, FrameByFrameEqualsTheWholeSpectrogramForm) {
    // Lengths giving one frame, fewer frames than a block, exactly a block, one more, and many.
    struct Case {
        std::size_t length;
        std::size_t window;
        std::size_t hop;
    };
    const Case cases[] = {{100, 256, 64}, {1000, 256, 64}, {1792, 256, 64}, {2000, 256, 64},
                          {30000, 1024, 256}, {20000, 2048, 512}, {777, 255, 64}};
    for (const Case& c : cases) {
        const AudioBuffer x = test::stereo(test::gaussian(c.length, 0.1, 1), test::gaussian(c.length, 0.1, 2));
        for (const bool with_lift : {false, true}) {
            Rule rule;
            const GainRule driver = [&rule](GainFrame& f) { rule.gains(f.index, f.spectra[0], f.spectra[1], f.gain, f.lift); };
            const AudioBuffer streamed = apply_linked_gains(x, c.window, c.hop, with_lift, driver);
            const AudioBuffer whole = whole_spectrogram_form(x, c.window, c.hop, with_lift);
            ASSERT_EQ(streamed.frames(), c.length);
            for (std::size_t ch = 0; ch < 2; ++ch) {
                for (std::size_t i = 0; i < c.length; ++i) {
                    ASSERT_NEAR(streamed[ch][i], whole[ch][i], 1e-15) << c.length << " " << with_lift << " " << ch << " " << i;
                }
            }
        }
    }
}

TEST(LinkedGains, BinPercentilesMatchTheWholeSpectrogram) {
    const auto x = test::gaussian(9000, 0.2, 5);
    const dsp::Stft z = dsp::stft(x, 512, 128);
    for (const bool power : {false, true}) {
        const auto result = bin_percentiles(x, 512, 128, 8.0, power);
        for (const std::size_t b : {0u, 1u, 100u, 256u}) {
            std::vector<double> column;
            for (std::size_t k = 0; k < z.frames; ++k) column.push_back(power ? std::norm(z.at(k, b)) : std::abs(z.at(k, b)));
            std::sort(column.begin(), column.end());
            const double pos = 0.08 * static_cast<double>(column.size() - 1);
            const auto lo = static_cast<std::size_t>(pos);
            const double expected = column[lo] + (column[lo + 1] - column[lo]) * (pos - static_cast<double>(lo));
            EXPECT_NEAR(result[b], expected, 1e-15 * (1.0 + expected)) << b;
        }
    }
}

}  // namespace
}  // namespace velmar::restore
