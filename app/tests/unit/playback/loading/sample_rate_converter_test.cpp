// Whole-song conversion: same object within 0.5 Hz, the domain's codes and texts for refused
// input, a converted sine that matches the same sine generated directly at the new rate, and the
// bits of the converter given the whole song in one call.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <soxr.h>

#include "playback/loading/sample_rate_converter.h"

namespace velmar::playback {
namespace sample_rate_converter_test {

std::vector<float> sine(double frequency, double rate, int64_t frames, double amplitude = 0.5) {
    std::vector<float> out(static_cast<size_t>(frames));
    for (int64_t n = 0; n < frames; ++n) {
        out[static_cast<size_t>(n)] =
            static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(n) / rate));
    }
    return out;
}

void expectCode(const AudioDataPtr& audio, double rate, int code, const char* text) {
    try {
        resample(audio, rate);
        ADD_FAILURE() << "no error for rate " << rate;
    } catch (const DomainError& error) {
        EXPECT_EQ(error.domain(), "Velmar.SampleRateConverter");
        EXPECT_EQ(error.code(), code);
        EXPECT_EQ(error.localizedDescription(), text);
    }
}

TEST(Resample, WithinHalfAHertzReturnsTheSameObject) {
    const AudioDataPtr audio = AudioData::make(sine(440.0, 44100.0, 4410), 44100.0);
    EXPECT_EQ(resample(audio, 44100.4), audio);
    EXPECT_EQ(resample(audio, 44099.5), audio);
    const AudioDataPtr converted = resample(audio, 44101.0);
    EXPECT_NE(converted, audio);
    EXPECT_EQ(converted->sr, 44101.0);
}

TEST(Resample, RefusedInputGivesCodeFour) {
    const char* text = "The audio length or sample rate cannot be converted safely.";
    const AudioDataPtr empty = AudioData::make(std::vector<float>{}, 44100.0);
    expectCode(empty, 44100.0, 4, text);  // also when the rates are equal
    expectCode(empty, 48000.0, 4, text);
    expectCode(nullptr, 48000.0, 4, text);
    const AudioDataPtr audio = AudioData::make(std::vector<float>(100, 0.1f), 44100.0);
    for (double rate : {0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity()}) {
        expectCode(audio, rate, 4, text);
    }
    expectCode(AudioData::make(std::vector<float>(100, 0.1f), 0.0), 0.0, 4, text);
    expectCode(AudioData::make(std::vector<float>(100, 0.1f), -1.0), 48000.0, 4, text);
}

TEST(Resample, AnOutputBeyondOneBufferGivesCodeFive) {
    // 1,000 frames at 1 Hz to 10 MHz: ten thousand million frames.
    const AudioDataPtr audio = AudioData::make(std::vector<float>(1000, 0.1f), 1.0);
    expectCode(audio, 1.0e7, 5, "The converted audio would be too large for the playback buffer.");
}

TEST(Resample, TenSecondsAt44100BecomeTenSecondsAt48000OfTheSameSine) {
    const int64_t frames = 441000;
    const AudioDataPtr audio = AudioData::make(sine(1000.0, 44100.0, frames), sine(1000.0, 44100.0, frames, 0.25), 44100.0);
    const AudioDataPtr converted = resample(audio, 48000.0);
    EXPECT_EQ(converted->sr, 48000.0);
    EXPECT_NEAR(static_cast<double>(converted->total), 480000.0, 2.0);
    EXPECT_FALSE(converted->sharesChannels());
    // Away from the ends the result is the sine sampled at the new rate.
    const std::vector<float> expectedLeft = sine(1000.0, 48000.0, converted->total);
    const std::vector<float> expectedRight = sine(1000.0, 48000.0, converted->total, 0.25);
    double worst = 0.0;
    for (int64_t n = 4800; n < converted->total - 4800; ++n) {
        worst = std::max(worst, std::fabs(double(converted->l[n]) - expectedLeft[static_cast<size_t>(n)]));
        worst = std::max(worst, std::fabs(double(converted->r[n]) - expectedRight[static_cast<size_t>(n)]));
    }
    EXPECT_LT(worst, 1e-4);
}

TEST(Resample, AMonoSongGetsTwoEqualChannels) {
    const AudioDataPtr audio = AudioData::make(sine(500.0, 48000.0, 48000), 48000.0);
    ASSERT_TRUE(audio->sharesChannels());
    const AudioDataPtr converted = resample(audio, 44100.0);
    ASSERT_NEAR(static_cast<double>(converted->total), 44100.0, 2.0);
    for (int64_t n = 0; n < converted->total; ++n) ASSERT_EQ(converted->l[n], converted->r[n]);
}

TEST(Resample, ConversionIsRepeatable) {
    const AudioDataPtr audio = AudioData::make(sine(3000.0, 44100.0, 20000), 44100.0);
    const AudioDataPtr first = resample(audio, 96000.0);
    const AudioDataPtr second = resample(audio, 96000.0);
    ASSERT_EQ(first->total, second->total);
    EXPECT_EQ(*first->leftStorage(), *second->leftStorage());
}

TEST(Resample, GivesTheBitsOfTheWholeSongConvertedInOneCall) {
    // Runs of frames in, as the conversion feeds the converter, give what one call over the whole
    // song gives (the converter's own one-shot form with the same settings): lengths that are and
    // are not a multiple of the run, and one shorter than a run.
    for (const int64_t frames : {int64_t{1000}, int64_t{65536 * 3}, int64_t{65536 * 3 + 17}}) {
        std::vector<float> left = sine(997.0, 44100.0, frames);
        std::vector<float> right = sine(3001.0, 44100.0, frames, 0.25);
        for (int64_t n = 0; n < frames; n += 977) left[static_cast<size_t>(n)] = 0.9f;  // clicks
        const AudioDataPtr converted = resample(AudioData::make(left, right, 44100.0), 48000.0);

        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
        const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
        const size_t capacity = static_cast<size_t>(std::ceil(48000.0 * static_cast<double>(frames) / 44100.0)) + 256;
        std::vector<float> oneLeft(capacity), oneRight(capacity);
        const float* inputs[2] = {left.data(), right.data()};
        float* outputs[2] = {oneLeft.data(), oneRight.data()};
        size_t produced = 0;
        ASSERT_EQ(soxr_oneshot(44100.0, 48000.0, 2, inputs, static_cast<size_t>(frames), nullptr, outputs, capacity,
                               &produced, &io, &quality, &runtime),
                  nullptr);
        oneLeft.resize(produced);
        oneRight.resize(produced);
        ASSERT_EQ(converted->total, static_cast<int64_t>(produced)) << frames;
        EXPECT_EQ(std::vector<float>(converted->l, converted->l + converted->total), oneLeft) << frames;
        EXPECT_EQ(std::vector<float>(converted->r, converted->r + converted->total), oneRight) << frames;
    }
}

}  // namespace
}  // namespace velmar::playback
