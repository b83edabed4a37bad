#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/engine_runner.h"
#include "demo_song.h"
#include "io/audio_file.h"
#include "text/json_text.h"

namespace velmar::test {
namespace analyze_cli_test {

using text::Json;

const std::string NO_SIGNAL =
    "ValueError: The selected audio contains no audible signal. Check that the source file was exported with "
    "audio, then try again.";

std::vector<std::string> keys_of(const Json& record) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : record.items()) keys.push_back(key);
    return keys;
}

// A short demo song as a 24-bit WAV in `dir`.
std::string write_demo_song(const TempDir& dir, double duration_sec = 6.0) {
    const std::string path = dir.file("song.wav");
    io::save_audio(path, demo::make_demo_song({duration_sec, 44100, 1}), 44100);
    return path;
}

// Two channels of `frames` frames at 44.1 kHz, zero except `value` at frame `at`, as 32-bit float.
std::string write_near_silence(const TempDir& dir, const std::string& name, std::size_t frames, double value,
                               std::size_t at) {
    AudioBuffer audio(2, frames);
    audio[0][at] = value;
    const std::string path = dir.file(name);
    io::save_audio(path, audio, 44100, io::SampleFormat::FLOAT);
    return path;
}

TEST(AnalyzeCommand, PrintsTheWholeDocumentOnOneLine) {
    const TempDir dir;
    const std::string song = write_demo_song(dir);
    const RunResult result = run_engine({"analyze", song, "--intent", "competitive", "--processing-revision", "2"});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    ASSERT_FALSE(result.out.empty());
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1);
    EXPECT_EQ(result.out.back(), '\n');

    const Json document = text::parse_json(result.out);
    EXPECT_EQ(keys_of(document),
              (std::vector<std::string>{"sample_rate", "duration_sec", "channels", "lufs", "sample_peak_db",
                                        "true_peak_db", "crest_factor_db", "rms_db", "correlation",
                                        "spectral_balance", "loudness_range", "decision_focus", "decision_sections",
                                        "_processing_revision", "_source_trim_start", "_source_trim_end",
                                        "tonal_plan", "suggestion"}));
    EXPECT_EQ(document["sample_rate"], 44100);
    EXPECT_EQ(document["channels"], 2);
    EXPECT_EQ(document["duration_sec"], 6.0);
    EXPECT_EQ(document["_processing_revision"], 2);
    EXPECT_TRUE(document["_processing_revision"].is_number_integer());
    EXPECT_EQ(result.out.find("\"_source_trim_start\": 0.0, \"_source_trim_end\": 0.0, \"tonal_plan\": {\"schema\": 1, "),
              result.out.find("\"_source_trim_start\""));
    EXPECT_EQ(document["suggestion"]["intent"], "competitive");
    // The tonal plan follows the suggestion's style.
    EXPECT_EQ(document["tonal_plan"]["preset"], document["suggestion"]["preset"]);
    EXPECT_EQ(document["tonal_plan"]["bands"].size(), 8u);
}

TEST(AnalyzeCommand, SameRunTwiceIsByteIdentical) {
    const TempDir dir;
    // Ten seconds: long enough to be cut into several pieces and refined by the Smart steps.
    const std::string song = write_demo_song(dir, 10.0);
    const RunResult first = run_engine({"analyze", song});
    const RunResult second = run_engine({"analyze", song});
    ASSERT_EQ(first.exit_status, 0) << first.err;
    ASSERT_EQ(second.exit_status, 0) << second.err;
    EXPECT_EQ(first.out, second.out);
}

// Trim and silence figures are the analyze pipeline's unit tests; here: the trim options reach
// the pipeline, and a refusal ends as a failure line with nothing printed.
TEST(AnalyzeCommand, TrimOptionsReachThePipeline) {
    const TempDir dir;
    const std::string song = write_demo_song(dir);
    const RunResult result = run_engine({"analyze", song, "--trim-start", "1.5", "--trim-end=0.25"});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const Json document = text::parse_json(result.out);
    EXPECT_EQ(document["_source_trim_start"], 1.5);
    EXPECT_EQ(document["_source_trim_end"], 0.25);
}

TEST(AnalyzeCommand, SilenceIsRefused) {
    const TempDir dir;
    const RunResult result = run_engine({"analyze", write_near_silence(dir, "zero.wav", 44100, 0.0, 0)});
    EXPECT_EQ(result.exit_status, 1) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.last_err_line(), NO_SIGNAL);
}

}  // namespace
}  // namespace velmar::test
