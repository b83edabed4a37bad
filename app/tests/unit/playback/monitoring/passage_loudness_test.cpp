// Passage loudness against the BS.1770 calibration point, libebur128 and the failure table; the
// song envelope against hand-derived fade values.
#include "playback/monitoring/passage_loudness.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "playback/loading/song_loading.h"
#include "unit/playback/wav_fixture.h"

namespace velmar::playback {
namespace passage_loudness_test {

using testing::TempAudioFolder;

constexpr double PI = 3.14159265358979323846;

std::vector<float> sine(int frames, int channels, double rate, double hz, double amplitude) {
    std::vector<float> out(static_cast<size_t>(frames) * channels);
    for (int k = 0; k < frames; ++k) {
        const float v = static_cast<float>(amplitude * std::sin(2.0 * PI * hz * k / rate));
        for (int c = 0; c < channels; ++c) out[static_cast<size_t>(k) * channels + c] = v;
    }
    return out;
}

// Stereo noise whose level changes every second over 30 dB, so both gates have work to do.
std::vector<float> steppedNoise(int frames, double rate, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    for (int k = 0; k < frames; ++k) {
        const int second = static_cast<int>(k / rate);
        const double level = std::pow(10.0, -(second % 7) * 5.0 / 20.0) * 0.1;
        out[2 * static_cast<size_t>(k)] = static_cast<float>(level * normal(random));
        out[2 * static_cast<size_t>(k) + 1] = static_cast<float>(0.7 * level * normal(random));
    }
    return out;
}

double libebur128Loudness(const std::vector<float>& interleaved, int channels, int rate) {
    ebur128_state* state = ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(rate),
                                        EBUR128_MODE_I);
    ebur128_add_frames_float(state, interleaved.data(), interleaved.size() / channels);
    double loudness = 0.0;
    ebur128_loudness_global(state, &loudness);
    ebur128_destroy(&state);
    return loudness;
}

PassageMeasurementError failureOf(const std::string& path, double start, double duration,
                                  std::optional<PassageSourceEnvelope> envelope = std::nullopt) {
    try {
        PassageLoudness::measure(path, start, duration, envelope);
    } catch (const PassageMeasurementFailure& failure) {
        return failure.error();
    }
    ADD_FAILURE() << "measured without failing";
    return PassageMeasurementError::changed;
}

TEST(PassageLoudness, FullScaleSineReadsZeroLufsInStereoAndMono) {
    TempAudioFolder folder;
    const int rate = 48000;
    const auto stereo = folder.write("stereo.wav", sine(5 * rate, 2, rate, 997.0, 1.0), 2, rate);
    const auto mono = folder.write("mono.wav", sine(5 * rate, 1, rate, 997.0, 1.0), 1, rate);
    // One channel of a full-scale sine reads -3.01 LUFS; two channels add 3.01 dB.
    EXPECT_NEAR(PassageLoudness::measure(stereo, 1.0, 3.0), 0.0, 0.05);
    EXPECT_NEAR(PassageLoudness::measure(mono, 1.0, 3.0), 0.0, 0.05);
}

TEST(PassageLoudness, MonoCountsItsChannelTwice) {
    TempAudioFolder folder;
    const int rate = 44100;
    const auto samples = steppedNoise(8 * rate, rate, 3);
    std::vector<float> leftOnly(samples.size()), monoSamples(samples.size() / 2);
    for (size_t k = 0; k < monoSamples.size(); ++k) {
        leftOnly[2 * k] = samples[2 * k];
        monoSamples[k] = samples[2 * k];
    }
    const double once = PassageLoudness::measure(folder.write("left.wav", leftOnly, 2, rate), 0.5, 6.0);
    const double twice = PassageLoudness::measure(folder.write("mono.wav", monoSamples, 1, rate), 0.5, 6.0);
    EXPECT_NEAR(twice - once, 10.0 * std::log10(2.0), 1e-6);
}

TEST(PassageLoudness, AgreesWithLibebur128OnGeneratedMaterial) {
    TempAudioFolder folder;
    for (int rate : {44100, 48000, 96000}) {
        const int seconds = 20;
        const auto samples = steppedNoise(seconds * rate, rate, static_cast<unsigned>(rate));
        const auto path = folder.write("noise.wav", samples, 2, rate);
        // From the start there is no pre-roll, so both meters see the same samples from rest.
        EXPECT_NEAR(PassageLoudness::measure(path, 0.0, 14.0),
                    libebur128Loudness(std::vector<float>(samples.begin(), samples.begin() + 14 * rate * 2), 2, rate),
                    0.1)
            << rate;
        // Later in the song the pre-roll settles the filters; libebur128 starts cold on the excerpt.
        const auto excerpt = std::vector<float>(samples.begin() + 5 * rate * 2, samples.begin() + 17 * rate * 2);
        EXPECT_NEAR(PassageLoudness::measure(path, 5.0, 12.0), libebur128Loudness(excerpt, 2, rate), 0.1) << rate;
    }
}

TEST(PassageLoudness, TheLastBlockEndsExactlyAtThePassageEnd) {
    // 10 s at 48 kHz: blocks of 19,200 samples every 4,800, the 97th ending on the last sample.
    // A full-scale tone only in the passage's last 100 ms lies in that block alone, as a quarter
    // of it: the passage reads 10 log10(1/4) = -6.02 LU below the tone.
    TempAudioFolder folder;
    const int rate = 48000;
    std::vector<float> samples(12 * rate * 2, 0.0f);
    const auto burst = sine(rate / 10, 2, rate, 997.0, 1.0);
    std::copy(burst.begin(), burst.end(), samples.begin() + (11 * rate - rate / 10) * 2);
    const auto path = folder.write("burst.wav", samples, 2, rate);
    EXPECT_NEAR(PassageLoudness::measure(path, 1.0, 10.0), -6.02, 0.1);
    // One hop earlier the passage ends before the tone: nothing passes the gates.
    EXPECT_EQ(failureOf(path, 0.9, 10.0), PassageMeasurementError::silent);
}

TEST(PassageLoudness, LengthsAndFilesOutsideTheRulesAreUnavailable) {
    TempAudioFolder folder;
    const int rate = 8000;
    const auto minute = folder.write("minute.wav", sine(61 * rate, 2, rate, 440.0, 0.5), 2, rate);
    EXPECT_NO_THROW(PassageLoudness::measure(minute, 0.0, 3.0));
    EXPECT_NO_THROW(PassageLoudness::measure(minute, 1.0, 60.0));
    EXPECT_NO_THROW(PassageLoudness::measure(minute, 1.001, 60.0));  // within 2 ms of the end

    const auto threeChannels = folder.write("three.wav", sine(5 * rate, 3, rate, 440.0, 0.5), 3, rate);
    const auto lowRate = folder.write("low.wav", sine(5 * 7000, 2, 7000, 440.0, 0.5), 2, 7000);
    std::vector<float> withNaN = sine(5 * rate, 2, rate, 440.0, 0.5);
    withNaN[2 * (rate / 2)] = std::numeric_limits<float>::quiet_NaN();  // in the pre-roll of a start at 0.8 s
    const auto nanFile = folder.write("nan.wav", withNaN, 2, rate);

    struct Case {
        const char* what;
        std::string path;
        double start, duration;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases = {
        {"2.99 s", minute, 0.0, 2.99},
        {"60.01 s", minute, 0.0, 60.01},
        {"negative start", minute, -0.1, 3.0},
        {"start not finite", minute, nan, 3.0},
        {"duration not finite", minute, 0.0, nan},
        {"ends 3 ms after the file", minute, 1.003, 60.0},
        {"three channels", threeChannels, 0.0, 3.0},
        {"7 kHz", lowRate, 0.0, 3.0},
        {"NaN in the pre-roll", nanFile, 0.8, 3.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failureOf(c.path, c.start, c.duration), PassageMeasurementError::unavailable) << c.what;
    }
}

TEST(PassageLoudness, SilenceAndAnEnvelopeThatMutesThePassageAreSilent) {
    TempAudioFolder folder;
    const int rate = 48000;
    const auto silence = folder.write("silence.wav", std::vector<float>(6 * rate * 2, 0.0f), 2, rate);
    EXPECT_EQ(failureOf(silence, 0.0, 5.0), PassageMeasurementError::silent);

    // The song is trimmed to its first two seconds: a passage after that is heard as nothing.
    const auto tone = folder.write("tone.wav", sine(10 * rate, 2, rate, 997.0, 0.5), 2, rate);
    PassageSourceEnvelope trimmed;
    trimmed.duration = 10.0;
    trimmed.trimEnd = 8.0;
    trimmed.fadeOut = 0.5;
    EXPECT_EQ(failureOf(tone, 4.0, 5.0, trimmed), PassageMeasurementError::silent);
    PassageSourceEnvelope plain;
    plain.duration = 10.0;
    EXPECT_NEAR(PassageLoudness::measure(tone, 4.0, 5.0, plain), 20.0 * std::log10(0.5), 0.05);
}

TEST(PassageLoudness, ReaderErrorsAndCancellationPassThrough) {
    TempAudioFolder folder;
    EXPECT_THROW(PassageLoudness::measure(folder.path() + "/missing.wav", 0.0, 3.0), AudioFileReadError);
    const int rate = 8000;
    const auto tone = folder.write("tone.wav", sine(5 * rate, 2, rate, 440.0, 0.5), 2, rate);
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(PassageLoudness::measure(tone, 0.0, 3.0, std::nullopt, stop.get_token()),
                 PassageMeasurementCancelled);
}

TEST(PassageMeasurementError, DescriptionsAreTheUsersTexts) {
    EXPECT_EQ(passageMeasurementDescription(PassageMeasurementError::unavailable),
              "Choose at least three seconds of audio within both recordings.");
    EXPECT_EQ(passageMeasurementDescription(PassageMeasurementError::silent),
              "This passage is too quiet or the level difference is too large. Choose another passage.");
    EXPECT_EQ(passageMeasurementDescription(PassageMeasurementError::changed),
              "The song or settings changed. Measure again when ready.");
}

TEST(PassageSourceEnvelope, FadesTrimsAndShapes) {
    // 10 s song at 1000 Hz, trimmed by 1 s at each end: trimmed samples 0..7999.
    PassageSourceEnvelope e;
    e.duration = 10.0;
    e.trimStart = 1.0;
    e.trimEnd = 1.0;
    e.fadeIn = 0.101;   // 101 samples: the fade runs over trimmed samples 0..100
    e.fadeOut = 0.201;  // 201 samples: trimmed samples 7799..7999
    const double r = 1000.0;
    struct Case {
        double t;
        float expected;
    };
    const float halfPower = static_cast<float>(std::sin(PI / 4.0));  // the middle of a shape-0 fade
    const std::vector<Case> cases = {
        {0.5, 0.0f},            // before the trimmed start
        {1.0, 0.0f},            // first fade-in sample
        {1.05, halfPower},      // x = 50/100
        {1.1, 1.0f},            // last fade-in sample
        {5.0, 1.0f},            // between the fades
        {8.899, halfPower},     // y = 100/200
        {8.999, 0.0f},          // last sample of the trimmed song
        {9.5, 0.0f},            // after it
    };
    for (const Case& c : cases) EXPECT_NEAR(e.gain(c.t, r), c.expected, 2e-6) << c.t;

    // Shape 0.5 raises the fade-in curve to the power 2: later rise. -0.5 on the fade-out: power 2 as well.
    e.inShape = 0.5;
    EXPECT_NEAR(e.gain(1.05, r), halfPower * halfPower, 2e-6);
    e.outShape = -0.5;
    EXPECT_NEAR(e.gain(8.899, r), halfPower * halfPower, 2e-6);

    PassageSourceEnvelope none;
    none.duration = 10.0;
    none.trimStart = 2.0;
    for (double t : {0.0, 1.99, 2.0, 9.99, 12.0}) EXPECT_EQ(none.gain(t, r), 1.0f) << t;
}

}  // namespace
}  // namespace velmar::playback
