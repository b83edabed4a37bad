#include "exporting/wav16_encoder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "exporting/export_error.h"
#include "unit/exporting/export_test_support.h"

namespace velmar::exporting {
namespace wav16_encoder_test {

using model::DitherMode;
using test::ScratchFolder;

constexpr int RATE = 44100;

// Encodes a mono 24-bit file of the given samples and returns the 16-bit samples.
std::vector<std::int16_t> encodeSamples(const ScratchFolder& scratch, const std::vector<std::int32_t>& samples,
                                        DitherMode mode) {
    const std::string source = scratch.file("render.wav");
    test::writeWav24(source, RATE, 1, static_cast<long>(samples.size()),
                     [&](long i, int) { return samples[static_cast<std::size_t>(i)]; });
    const std::string destination = scratch.file("song_16bit.wav");
    encodeWAV16(source, destination, mode);
    return test::readWav16(destination);
}

TEST(Wav16Encoder, WithoutDitherHalfAStepRoundsAwayFromZero) {
    // One 16-bit step is 256 steps of the 24-bit render.
    const std::pair<std::int32_t, std::int16_t> cases[] = {
        {0, 0},          {127, 0},         {-127, 0},        {128, 1},           {-128, -1},
        {129, 1},        {384, 2},         {-384, -2},       {640, 3},           {-640, -3},
        {256 * 100, 100}, {8388480, 32767}, {8388607, 32767}, {-8388608, -32768}, {-8388480, -32768},
    };
    std::vector<std::int32_t> input;
    std::vector<std::int16_t> expected;
    for (const auto& [in, out] : cases) {
        input.push_back(in);
        expected.push_back(out);
    }
    ScratchFolder scratch;
    EXPECT_EQ(encodeSamples(scratch, input, DitherMode::off), expected);
    const test::AudioFacts facts = test::readFacts(scratch.file("song_16bit.wav"));
    EXPECT_EQ(facts.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(facts.sampleRate, RATE);
}

TEST(Wav16Encoder, EveryModeGivesTheSameBytesOnEveryRun) {
    ScratchFolder scratch;
    const std::string render = scratch.file("render.wav");
    test::writeRender(render);
    for (const DitherMode mode : {DitherMode::off, DitherMode::gentle, DitherMode::shaped}) {
        encodeWAV16(render, scratch.file("a.wav"), mode);
        encodeWAV16(render, scratch.file("b.wav"), mode);
        EXPECT_EQ(test::readBytes(scratch.file("a.wav")), test::readBytes(scratch.file("b.wav")));
    }
    // The dither is really there: gentle differs from plain rounding.
    encodeWAV16(render, scratch.file("off.wav"), DitherMode::off);
    encodeWAV16(render, scratch.file("gentle.wav"), DitherMode::gentle);
    EXPECT_NE(test::readBytes(scratch.file("off.wav")), test::readBytes(scratch.file("gentle.wav")));
}

TEST(Wav16Encoder, GentleDitherIsTriangularOfOneStep) {
    // On digital silence the output is round(u1 - u2) with u1, u2 uniform on [0, 1): only -1, 0
    // and 1, and |u1 - u2| >= 0.5 with probability 2 * (0.5 * 0.5 * 0.5) = 1/4.
    ScratchFolder scratch;
    const std::vector<std::int16_t> out = encodeSamples(scratch, std::vector<std::int32_t>(16384, 0), DitherMode::gentle);
    long nonZero = 0;
    long positive = 0;
    for (const std::int16_t value : out) {
        ASSERT_LE(std::abs(value), 1);
        nonZero += value != 0;
        positive += value > 0;
    }
    EXPECT_NEAR(static_cast<double>(nonZero) / static_cast<double>(out.size()), 0.25, 0.02);
    EXPECT_NEAR(static_cast<double>(positive) / static_cast<double>(nonZero), 0.5, 0.05);
    EXPECT_EQ(encodeSamples(scratch, std::vector<std::int32_t>(64, 0), DitherMode::off),
              std::vector<std::int16_t>(64, 0));
}

// Power of the requantisation noise between 20 Hz and 4 kHz: a Hann-windowed DFT, straight from
// its definition, of the 16-bit output less the exact input (both in 16-bit steps).
double lowBandNoisePower(const std::vector<std::int32_t>& input, const std::vector<std::int16_t>& output) {
    const std::size_t n = input.size();
    std::vector<double> noise(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double window = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n));
        noise[i] = window * (static_cast<double>(output[i]) - static_cast<double>(input[i]) / 256.0);
    }
    double power = 0.0;
    for (std::size_t k = 1; static_cast<double>(k) * RATE / static_cast<double>(n) < 4000.0; ++k) {
        if (static_cast<double>(k) * RATE / static_cast<double>(n) < 20.0) continue;
        std::complex<double> sum = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            sum += noise[i] * std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>((k * i) % n) / static_cast<double>(n));
        }
        power += std::norm(sum);
    }
    return power;
}

TEST(Wav16Encoder, ShapedDitherIsQuieterThanGentleBelowFourKilohertz) {
    // A quiet 1 kHz tone with detail below the 16-bit step.
    std::vector<std::int32_t> input(8192);
    for (std::size_t i = 0; i < input.size(); ++i) {
        input[i] = static_cast<std::int32_t>(
            std::lround(20000.0 * std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(i) / RATE)));
    }
    ScratchFolder scratch;
    const double gentle = lowBandNoisePower(input, encodeSamples(scratch, input, DitherMode::gentle));
    const double shaped = lowBandNoisePower(input, encodeSamples(scratch, input, DitherMode::shaped));
    // The shaping filter takes about 12 to 19 dB off this band; at least 6 dB must show.
    EXPECT_LT(shaped, gentle / 4.0);
}

TEST(Wav16Encoder, ShapedDitherStaysNearTheSignalAtFullScale) {
    std::vector<std::int32_t> input(4096);
    for (std::size_t i = 0; i < input.size(); ++i) {
        input[i] = static_cast<std::int32_t>(
            std::lround(8388607.0 * std::sin(2.0 * std::numbers::pi * 997.0 * static_cast<double>(i) / RATE)));
    }
    ScratchFolder scratch;
    const std::vector<std::int16_t> out = encodeSamples(scratch, input, DitherMode::shaped);
    for (std::size_t i = 0; i < input.size(); ++i) {
        const double wanted = static_cast<double>(input[i]) / 256.0;
        if (std::abs(wanted) > 32760.0) continue;  // may be clipped there
        // Feedback of at most 1.5 steps through |c1| + |c2| + |c3| = 2.714, plus 1.5 steps of its own.
        ASSERT_LE(std::abs(static_cast<double>(out[i]) - wanted), 1.5 + 1.5 * 2.714) << "at " << i;
    }
}

TEST(Wav16Encoder, AnUnreadableRenderFailsWithLibsndfilesWordsAndLeavesTheOldFile) {
    ScratchFolder scratch;
    const std::string source = scratch.file("render.wav");
    test::writeBytes(source, "RIFF but not a wave");
    const std::string destination = scratch.file("song.wav");
    test::writeBytes(destination, "previous");
    try {
        encodeWAV16(source, destination, DitherMode::gentle);
        FAIL() << "no failure";
    } catch (const ExportError& error) {
        EXPECT_EQ(error.code(), 1);
        EXPECT_FALSE(error.description().empty());
        EXPECT_NE(error.description(), WAV16_ENCODER_FAILED);
    }
    EXPECT_EQ(test::readBytes(destination), "previous");
    EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"render.wav", "song.wav"}));
}

TEST(Wav16Encoder, StereoKeepsItsChannelsApart) {
    ScratchFolder scratch;
    const std::string source = scratch.file("render.wav");
    test::writeWav24(source, 48000, 2, 3, [](long i, int c) { return static_cast<std::int32_t>((c == 0 ? 256 : -512) * (i + 1)); });
    encodeWAV16(source, scratch.file("out.wav"), DitherMode::off);
    EXPECT_EQ(test::readWav16(scratch.file("out.wav")), (std::vector<std::int16_t>{1, -2, 2, -4, 3, -6}));
    EXPECT_EQ(test::readFacts(scratch.file("out.wav")).sampleRate, 48000);
}

}  // namespace wav16_encoder_test
}  // namespace velmar::exporting
