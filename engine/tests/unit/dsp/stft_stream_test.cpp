#include "dsp/stft_stream.h"

#include <gtest/gtest.h>

#include <vector>

#include "dsp/spectral.h"
#include "unit/dsp/test_signals.h"

namespace velmar::dsp {
namespace stft_stream_test {

struct Case {
    std::size_t length;
    std::size_t window;
    std::size_t hop;
};

// The streaming forms must reproduce the whole-signal transform and inverse bit for bit,
// including odd windows, hops above half a window and signals shorter than one window.
TEST(StftStream, FramesAndInverseEqualTheWholeSignalTransform) {
    const Case cases[] = {{10000, 2048, 512}, {3001, 1024, 256}, {777, 255, 64}, {500, 1024, 256}, {4096, 64, 48}, {40, 16, 20}};
    for (const Case& c : cases) {
        const auto x = test_signals::noise(c.length, static_cast<unsigned>(c.length));
        const Stft whole = stft(x, c.window, c.hop);
        StftAnalyzer analyzer(x, c.window, c.hop);
        ASSERT_EQ(analyzer.frames(), whole.frames);
        ASSERT_EQ(analyzer.bins(), whole.bins);
        std::vector<Complex> frame(analyzer.bins());
        std::vector<double> streamed(c.length, -1.0);
        OverlapAddSynthesis synthesis(c.window, c.hop, streamed);
        // Modify the spectrum so that the inverse is not simply the input.
        Stft modified = whole;
        for (std::size_t k = 0; k < whole.frames; ++k) {
            analyzer.frame(k, frame);
            for (std::size_t b = 0; b < whole.bins; ++b) {
                ASSERT_EQ(frame[b], whole.at(k, b)) << c.window << " frame " << k << " bin " << b;
                const double g = 0.25 + 0.5 * static_cast<double>((k + b) % 3);
                frame[b] *= g;
                modified.at(k, b) *= g;
            }
            synthesis.push(frame);
        }
        synthesis.finish();
        const auto expected = istft(modified, c.length);
        for (std::size_t i = 0; i < c.length; ++i) ASSERT_EQ(streamed[i], expected[i]) << c.window << " sample " << i;
    }
}

}  // namespace
}  // namespace velmar::dsp
