// verify-export's integrated loudness and true peak of lossy exports against libebur128
// (EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK) on the same decoded audio: within 0.1 LU and
// 0.3 dB. The exports are an MP3 and an AAC (.m4a) made by the ffmpeg program from a short
// render of the demo song boosted so that its true peaks exceed -1 dBTP.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "demo_song.h"
#include "io/audio_file.h"
#include "review/export_measurement.h"
#include "reference/reference_signals.h"
#include "unit/io/io_test_support.h"

namespace velmar::master {
namespace export_measurement_reference_test {

using io::test::ScratchDir;

constexpr int RATE = 44100;

class LossyExports : public ::testing::TestWithParam<const char*> {};

TEST_P(LossyExports, LoudnessAndTruePeakAgreeWithLibebur128) {
    const ScratchDir dir;
    AudioBuffer song = demo::make_demo_song({20.0, RATE, 1});
    double peak = 0.0;
    for (const auto& channel : song.channels)
        for (const double v : channel) peak = std::max(peak, std::abs(v));
    const double boost = 0.98 / peak;  // sample peaks at -0.18 dBFS
    for (auto& channel : song.channels)
        for (double& v : channel) v *= boost;
    io::save_audio(dir.file("render.wav"), song, RATE, io::SampleFormat::FLOAT);

    const std::string extension = GetParam();
    const std::string encoder = extension == ".mp3" ? "libmp3lame" : "aac";
    const std::string exported = dir.file(std::string("export") + extension);
    ASSERT_TRUE(io::test::shell("ffmpeg -nostdin -v error -y -i '" + dir.file("render.wav") + "' -c:a " + encoder +
                                " -b:a 192k '" + exported + "'"));

    // The reference decodes the export itself and measures the decoded samples with libebur128.
    ASSERT_TRUE(io::test::shell("ffmpeg -nostdin -v error -y -i '" + exported + "' -acodec pcm_f32le '" +
                                dir.file("decoded.wav") + "'"));
    const io::test::SndfileContents decoded = io::test::read_sndfile(dir.file("decoded.wav"));
    const auto channels = static_cast<std::size_t>(decoded.info.channels);
    AudioBuffer audio(channels, static_cast<std::size_t>(decoded.info.frames));
    for (std::size_t i = 0; i < audio.frames(); ++i)
        for (std::size_t c = 0; c < channels; ++c) audio[c][i] = decoded.interleaved[i * channels + c];
    const auto expected = reference::ebur128_measure(audio, static_cast<unsigned long>(decoded.info.samplerate));

    const text::Json doc = measure_export_file(exported, std::nullopt);
    EXPECT_EQ(doc["frames"], decoded.info.frames);
    EXPECT_TRUE(doc["subtype"].is_null());
    ASSERT_TRUE(doc["lufs"].is_number_float());
    EXPECT_NEAR(doc["lufs"].get<double>(), expected.lufs, 0.1) << extension;
    EXPECT_NEAR(doc["true_peak_db"].get<double>(), expected.true_peak_dbtp, 0.3) << extension;
    // The premise: the export's true peaks exceed -1 dBTP.
    EXPECT_GT(expected.true_peak_dbtp, -1.0);
    EXPECT_GT(doc["true_peak_db"].get<double>(), -1.0);
}

INSTANTIATE_TEST_SUITE_P(Formats, LossyExports, ::testing::Values(".mp3", ".m4a"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param + 1);
                         });

}  // namespace
}  // namespace velmar::master
