#include "dsp/precision_fir_length.h"

#include <gtest/gtest.h>

namespace velmar::dsp {
namespace precision_fir_length_test {

TEST(PrecisionFirLength, TapsPerSampleRate) {
    struct Case {
        double fs;
        std::size_t saturator, eq_live;
    };
    const Case cases[] = {{8000, 1025, 2049},    {16000, 2049, 4097},   {22050, 4097, 4097},
                          {32000, 4097, 8193},   {44100, 8193, 8193},   {48000, 8193, 8193},
                          {88200, 16385, 16385}, {96000, 16385, 16385}, {176400, 32769, 32769},
                          {192000, 32769, 32769}, {768000, 32769, 32769}};
    for (const Case& c : cases) {
        EXPECT_EQ(precision_saturator_taps(c.fs), c.saturator) << c.fs;
        EXPECT_EQ(precision_eq_live_taps(c.fs), c.eq_live) << c.fs;
    }
}

TEST(PrecisionFirLength, BoundedPowerOfTwo) {
    EXPECT_EQ(bounded_fir_power(0.0, 32768), 512u);
    EXPECT_EQ(bounded_fir_power(512.0, 32768), 512u);
    EXPECT_EQ(bounded_fir_power(512.5, 32768), 1024u);
    EXPECT_EQ(bounded_fir_power(1e9, 32768), 32768u);
    EXPECT_EQ(bounded_fir_power(5000.0, 4096), 4096u);
    EXPECT_EQ(bounded_fir_power(100.0, 300), 300u);
}

}  // namespace
}  // namespace velmar::dsp
