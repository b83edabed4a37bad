// The close-to-ideal true-peak reading against sines whose samples all miss their crest (the
// reading must find the crest, where a sample peak reads low), up to near the Nyquist frequency
// where short interpolators fall behind; stretches read on their own, their edges as silence or
// as a cut; silence.
#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "live/dsp/true_peak_reading.h"

namespace velmar::live {
namespace true_peak_reading_test {

constexpr double RATE = 48000.0;

// A sine of `amplitude` at `hz`, the first sample `phase` radians past a crest.
std::vector<float> sine(double hz, double amplitude, double phase, size_t frames) {
    std::vector<float> x(frames);
    for (size_t k = 0; k < frames; ++k) {
        x[k] = static_cast<float>(amplitude * std::cos(2.0 * std::numbers::pi * hz * static_cast<double>(k) / RATE + phase));
    }
    return x;
}

struct SineCase {
    double hz;
    double phase;      // where the samples fall against the crests
    double toleranceDB;
};

TEST(TruePeakReading, FindsTheCrestsBetweenSamples) {
    // At a quarter of the rate with the samples 45 degrees off the crests every sample reads
    // 3 dB low; at 11 kHz the crests drift through the sample grid; at 21.6 kHz (nine tenths of
    // Nyquist) a short interpolator reads tenths of a dB low.
    const SineCase cases[] = {{12000.0, std::numbers::pi / 4.0, 0.01},
                              {11025.0, 0.3, 0.01},
                              {997.0, 0.5, 0.01},
                              {21600.0, std::numbers::pi / 2.0, 0.05}};
    for (const SineCase& c : cases) {
        const double amplitude = 0.8;
        const std::vector<float> left = sine(c.hz, amplitude, c.phase, 4800);
        const std::vector<float> right(left.size(), 0.0f);
        TruePeakReading reading;
        reading.add(left, right, TruePeakReading::Edges::open);
        const double expectedDB = 20.0 * std::log10(amplitude);
        EXPECT_NEAR(reading.peakDB(), expectedDB, c.toleranceDB) << c.hz << " Hz";
        // The samples alone read low (the case shows what the reading adds).
        double samplePeak = 0.0;
        for (const float v : left) samplePeak = std::max(samplePeak, std::fabs(double(v)));
        if (c.hz == 12000.0) {
            EXPECT_LT(20.0 * std::log10(samplePeak), expectedDB - 2.9);
        }
    }
}

TEST(TruePeakReading, ReadsEachStretchOnItsOwnAndKeepsTheLargest) {
    TruePeakReading reading;
    EXPECT_EQ(reading.peak(), 0.0);
    EXPECT_EQ(reading.peakDB(), -240.0);
    // A loud stretch on the right channel, then a quiet one: the reading stays the loud one's.
    const std::vector<float> silent(2400, 0.0f);
    const TruePeakReading::Edges open = TruePeakReading::Edges::open;
    reading.add(silent, sine(12000.0, 0.5, std::numbers::pi / 4.0, 2400), open);
    reading.add(sine(12000.0, 0.25, std::numbers::pi / 4.0, 2400), silent, open);
    EXPECT_NEAR(reading.peakDB(), 20.0 * std::log10(0.5), 0.01);
    // Read as a whole song, the same stretch starts and stops abruptly against silence, and the
    // reconstruction of that onset overshoots the sine's crest, as the export's reading does.
    TruePeakReading whole;
    whole.add(silent, sine(12000.0, 0.5, std::numbers::pi / 4.0, 2400));
    EXPECT_GT(whole.peakDB(), 20.0 * std::log10(0.5) + 0.3);
    // A stretch of one frame reads that frame.
    TruePeakReading single;
    const std::vector<float> one{-0.7f}, none{0.0f};
    single.add(one, none);
    EXPECT_NEAR(single.peak(), 0.7, 1e-6);
}

}  // namespace true_peak_reading_test
}  // namespace velmar::live
