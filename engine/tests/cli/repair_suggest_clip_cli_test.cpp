// repair-suggest-clip end to end: the clip suggestion document for flat-topped and clean audio,
// the region's start and end, and failures.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/engine_runner.h"
#include "io/audio_file.h"

namespace velmar::test {
namespace repair_suggest_clip_cli_test {

using Json = nlohmann::ordered_json;

// A +-level square wave (no zero samples), both channels, as a 32-bit float WAV.
void write_square(const std::string& path, double level, double seconds) {
    const auto n = static_cast<std::size_t>(seconds * 44100);
    AudioBuffer audio(2, n);
    for (std::size_t i = 0; i < n; ++i) audio[0][i] = audio[1][i] = (i / 50) % 2 == 0 ? level : -level;
    io::save_audio(path, audio, 44100, io::SampleFormat::FLOAT);
}

TEST(RepairSuggestClipCommand, SquareWaveGetsAThresholdJustBelowItsLevel) {
    const TempDir dir;
    write_square(dir.file("square.wav"), 0.9, 1.0);
    const RunResult result = run_engine({"repair-suggest-clip", dir.file("square.wav")});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    // Every sample sits on the flat top; the threshold is 0.995 x the stored level (0.9 as a
    // 32-bit float): 20 log10(0.8955) = -0.9587 dBFS.
    const double stored = static_cast<double>(0.9f);
    const Json doc = Json::parse(result.out);
    EXPECT_DOUBLE_EQ(doc["clip_threshold_db"].get<double>(), 20.0 * std::log10(0.995 * stored));
    EXPECT_NEAR(doc["clip_threshold_db"].get<double>(), -0.96, 0.005);
    const std::string value = doc["clip_threshold_db"].dump();
    EXPECT_EQ(result.out, "{\"clip_threshold_db\": " + value +
                              ", \"clipping_detected\": true, \"candidate_samples\": 88200, \"candidate_percent\": 100.0, "
                              "\"start_sec\": 0.0, \"end_sec\": 1.0}\n");
}

TEST(RepairSuggestClipCommand, NoiseHasNoFlatTop) {
    const TempDir dir;
    // Gaussian noise (Box-Muller): its largest samples stand alone.
    AudioBuffer noise(2, 44100);
    unsigned state = 12345;
    auto uniform = [&state] {
        state = state * 1103515245u + 12345u;
        return (static_cast<double>(state >> 8) + 0.5) / 16777216.0;
    };
    for (auto& channel : noise.channels) {
        for (double& v : channel) v = 0.1 * std::sqrt(-2.0 * std::log(uniform())) * std::cos(2.0 * M_PI * uniform());
    }
    io::save_audio(dir.file("noise.wav"), noise, 44100, io::SampleFormat::FLOAT);
    const RunResult result = run_engine({"repair-suggest-clip", dir.file("noise.wav"), "--end", "0.5"});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const Json doc = Json::parse(result.out);
    EXPECT_EQ(doc["clip_threshold_db"], -0.13);
    EXPECT_EQ(doc["clipping_detected"], false);
    EXPECT_LT(doc["candidate_samples"].get<int>(), 4);
    EXPECT_EQ(doc["start_sec"], 0.0);
    EXPECT_EQ(doc["end_sec"], 0.5);
}

TEST(RepairSuggestClipCommand, RegionChoosesTheFramesAndIsReportedAsAsked) {
    const TempDir dir;
    // Quiet noise with a flat top at 0.8 between 0.6 s and 0.7 s.
    AudioBuffer audio(2, 44100);
    for (std::size_t i = 0; i < 44100; ++i) audio[0][i] = audio[1][i] = 0.05 * std::sin(0.37 * i) * std::sin(0.011 * i);
    for (std::size_t i = 26460; i < 30870; ++i) audio[0][i] = audio[1][i] = 0.8;
    io::save_audio(dir.file("in.wav"), audio, 44100, io::SampleFormat::FLOAT);
    struct Case {
        std::vector<std::string> options;
        bool detected;
        double start_sec;
        double end_sec;
    };
    const Case cases[] = {
        {{"--start", "0.25", "--end", "0.5"}, false, 0.25, 0.5},
        {{"--start=0.55"}, true, 0.55, 1.0},
        {{"--start", "0.5", "--end", "5"}, true, 0.5, 5.0},   // the end is not clamped in the report
        {{"--start", "0.5", "--end", "0.2"}, true, 0.0, 1.0},  // end before start: the whole file
        {{"--start", "3", "--end", "4"}, false, 3.0, 4.0},     // beyond the file: nothing to analyse
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"repair-suggest-clip", dir.file("in.wav")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult result = run_engine(args);
        ASSERT_EQ(result.exit_status, 0) << result.err;
        const Json doc = Json::parse(result.out);
        EXPECT_EQ(doc["clipping_detected"], c.detected) << c.options[1];
        EXPECT_DOUBLE_EQ(doc["start_sec"].get<double>(), c.start_sec) << c.options[1];
        EXPECT_DOUBLE_EQ(doc["end_sec"].get<double>(), c.end_sec) << c.options[1];
    }
}

TEST(RepairSuggestClipCommand, UnreadableInputFails) {
    const TempDir dir;
    const RunResult result = run_engine({"repair-suggest-clip", dir.file("missing.wav")});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.last_err_line().rfind("LibsndfileError: ", 0), 0u) << result.err;
    const RunResult no_input = run_engine({"repair-suggest-clip"});
    EXPECT_EQ(no_input.exit_status, 2);
}

}  // namespace
}  // namespace velmar::test
