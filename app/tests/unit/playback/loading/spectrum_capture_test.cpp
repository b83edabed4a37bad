// Spectrum capture of a file passage: white noise gives the level its definition predicts in
// every computed band, the start is kept two seconds before the end, a 4 kHz file is refused and
// a requested stop ends the read.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stop_token>
#include <vector>

#include "bridge/audio_decode.h"
#include "playback/loading/audio_data.h"
#include "playback/loading/song_loading.h"
#include "playback/loading/spectrum_capture.h"
#include "unit/playback/wav_fixture.h"

namespace velmar::playback {
namespace spectrum_capture_test {

using testing::TempAudioFolder;

// Stereo white noise, uniform in -1 ... 1 (variance 1/3). Per channel and block, the expected
// DFT power of a bin is sum(w^2) x 1/3 = 6144 / 3 = 2048 with the peak-1 periodic Hann; the
// packed transform doubles the DFT, so its power is 4 x 2048, and / 16384^2 that is 1 / 32768.
// Two channels add: 1 / 16384 per block, or -42.14 dB.
TEST(SpectrumCapture, WhiteNoiseReadsMinus42DBInEveryComputedBandAndSkippedBandsMinus200) {
    TempAudioFolder folder;
    const int rate = 44100;
    const int frames = 32 * 16384;
    std::mt19937 random(55);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> samples(static_cast<size_t>(frames) * 2);
    for (float& s : samples) s = uniform(random);
    const std::string path = folder.write("noise.wav", samples, 2, rate);

    const model::SpectrumSnapshot snapshot = SpectrumCapture::read(path, 0.0, 60.0);
    ASSERT_EQ(snapshot.levels.size(), 64u);
    EXPECT_DOUBLE_EQ(snapshot.seconds, double(frames) / rate);
    const double expected = 10.0 * std::log10(1.0 / 16384.0);
    for (int i = 0; i < 64; ++i) EXPECT_NEAR(snapshot.levels[static_cast<size_t>(i)], expected, 1.0) << i;

    // At 16 kHz the bands from 0.49 x 16000 = 7840 Hz up are skipped.
    const std::string low = folder.write("noise16k.wav", samples, 2, 16000);
    const model::SpectrumSnapshot lowRate = SpectrumCapture::read(low, 0.0, 60.0);
    for (int i = 0; i < 64; ++i) {
        const double centre = 20.0 * std::pow(1000.0, i / 63.0);
        if (centre >= 7840.0) {
            EXPECT_EQ(lowRate.levels[static_cast<size_t>(i)], -200.0) << i;
        } else {
            EXPECT_NEAR(lowRate.levels[static_cast<size_t>(i)], expected, 1.0) << i;
        }
    }
}

TEST(SpectrumCapture, AStartTooLateIsKeptTwoSecondsBeforeTheEnd) {
    TempAudioFolder folder;
    const std::string path = folder.constant("ten.wav", 0.25f, -0.25f, 10 * 8000, 8000);
    // 30 s from 9 s of a 10 s file: from 8 s, so 2 s are read.
    EXPECT_DOUBLE_EQ(SpectrumCapture::read(path, 9.0, 30.0).seconds, 2.0);
    // A start that is not a number counts as 0; the length is held at 0.1 ... 60 s.
    EXPECT_DOUBLE_EQ(SpectrumCapture::read(path, std::nan(""), 0.01).seconds, 0.1);
    EXPECT_DOUBLE_EQ(SpectrumCapture::read(path, -3.0, 4.0).seconds, 4.0);
}

TEST(SpectrumCapture, AFileBelow8000HzCannotBeCaptured) {
    TempAudioFolder folder;
    const std::string path = folder.constant("low.wav", 0.25f, 0.25f, 4000, 4000);
    try {
        SpectrumCapture::read(path, 0.0, 1.0);
        FAIL() << "a 4 kHz file was captured";
    } catch (const DomainError& error) {
        EXPECT_EQ(error.domain(), "Velmar.SpectrumCapture");
        EXPECT_EQ(error.code(), 1);
        EXPECT_EQ(error.localizedDescription(), "This audio cannot be captured.");
    }
}

TEST(SpectrumCapture, AStopRequestedBeforeABlockEndsTheReadAndAMissingFileIsAReadError) {
    TempAudioFolder folder;
    const std::string path = folder.constant("song.wav", 0.25f, 0.25f, 16000, 16000);
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(SpectrumCapture::read(path, 0.0, 1.0, stop.get_token()), bridge::OperationCancelled);
    EXPECT_THROW(SpectrumCapture::read(folder.path() + "/missing.wav", 0.0, 1.0), AudioFileReadError);
}

}  // namespace spectrum_capture_test
}  // namespace velmar::playback
