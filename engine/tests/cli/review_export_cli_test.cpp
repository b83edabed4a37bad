// review-master and verify-export end to end: the options reach the measurement, one document
// line on success, the refusals' failure lines, and that the temporary decode never outlives a run.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/engine_runner.h"
#include "demo_song.h"
#include "io/audio_file.h"
#include "support/scoped_env.h"

namespace velmar::test {
namespace review_export_cli_test {

using Json = nlohmann::ordered_json;

// Sets an environment variable for the scope (the engine inherits it), restoring it after.
using test_support::ScopedEnv;

AudioBuffer scaled(AudioBuffer x, double gain) {
    for (auto& channel : x.channels)
        for (double& v : channel) v *= gain;
    return x;
}

std::vector<std::string> entries_of(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    return names;
}

void expect_review_failure(const RunResult& result, const std::string& line) {
    EXPECT_EQ(result.exit_status, 1) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.last_err_line(), line);
}

// ---- review-master ----

// The figures of the review are its unit tests; here: the options reach it, the document is
// printed once on one line, and refusals end as failure lines.
TEST(ReviewMasterCommand, PrintsOneDocumentLine) {
    const TempDir dir;
    const AudioBuffer song = demo::make_demo_song({6.0, 44100, 1});
    io::save_audio(dir.file("source.wav"), song, 44100, io::SampleFormat::FLOAT);
    io::save_audio(dir.file("render.wav"), scaled(song, 0.5), 44100, io::SampleFormat::FLOAT);
    const RunResult result = run_engine({"review-master", dir.file("source.wav"), dir.file("render.wav")});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    ASSERT_FALSE(result.out.empty());
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1);
    EXPECT_EQ(result.out.back(), '\n');
    const Json doc = Json::parse(result.out);
    std::vector<std::string> keys;
    for (const auto& item : doc.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"duration_sec", "reviewed_frames", "sample_rate", "windows", "findings",
                                              "attack_loss_db", "pumping_db", "bass_movement_db"}));
}

TEST(ReviewMasterCommand, OptionsReachTheReviewAndRefusalsFail) {
    const TempDir dir;
    const AudioBuffer song = demo::make_demo_song({2.0, 44100, 1});
    io::save_audio(dir.file("source.wav"), song, 44100);
    AudioBuffer longer = song;
    for (auto& channel : longer.channels) channel.resize(channel.size() + 132, 0.0);  // 3 ms
    io::save_audio(dir.file("longer.wav"), longer, 44100);

    const std::string source = dir.file("source.wav");
    expect_review_failure(run_engine({"review-master", source, dir.file("longer.wav")}),
                   "ValueError: Source and reviewed render lengths do not match");
    for (const std::vector<std::string>& option :
         std::vector<std::vector<std::string>>{{"--trim-start", "-0.5"}, {"--trim-end=-1"}, {"--fade-in", "-1"},
                                               {"--fade-out", "-0.1"}}) {
        std::vector<std::string> args = {"review-master", source, source};
        args.insert(args.end(), option.begin(), option.end());
        expect_review_failure(run_engine(args), "ValueError: Invalid review trim or fades");
    }
}

// ---- verify-export ----

// A 10 s stereo tone at a quarter of 44.1 kHz sampled at 45 degrees: true peak about 0 dBTP.
void write_hot_tone(const std::string& path) {
    const int rate = 44100;
    AudioBuffer x(2, 10 * static_cast<std::size_t>(rate));
    for (std::size_t i = 0; i < x.frames(); ++i)
        x[0][i] = x[1][i] = 0.99 * std::sin(std::numbers::pi / 2.0 * static_cast<double>(i) + std::numbers::pi / 4.0);
    io::save_audio(path, x, rate, io::SampleFormat::PCM_24);
}

std::vector<Json> true_peak_hotspots(const Json& doc) {
    std::vector<Json> found;
    for (const Json& spot : doc["hotspots"])
        if (spot["kind"] == "true_peak") found.push_back(spot);
    return found;
}

// The hotspot rules are the export meter's unit tests; here: --ceiling-db reaches the meter,
// and a refused file ends as a failure line.
TEST(VerifyExportCommand, CeilingOptionTurnsOnTruePeakHotspots) {
    const TempDir dir;
    write_hot_tone(dir.file("hot.wav"));
    const RunResult plain = run_engine({"verify-export", dir.file("hot.wav")});
    ASSERT_EQ(plain.exit_status, 0) << plain.err;
    EXPECT_EQ(std::count(plain.out.begin(), plain.out.end(), '\n'), 1);
    EXPECT_TRUE(true_peak_hotspots(Json::parse(plain.out)).empty());

    const RunResult capped = run_engine({"verify-export", dir.file("hot.wav"), "--ceiling-db", "-1"});
    ASSERT_EQ(capped.exit_status, 0) << capped.err;
    EXPECT_FALSE(true_peak_hotspots(Json::parse(capped.out)).empty());
}

TEST(VerifyExportCommand, AHeaderThatLiesIsRefused) {
    const TempDir dir;
    write_hot_tone(dir.file("real.wav"));
    std::filesystem::copy_file(dir.file("real.wav"), dir.file("claims.flac"));
    expect_review_failure(run_engine({"verify-export", dir.file("claims.flac")}),
                   "ValueError: Export file header does not match its audio format.");
}

class TemporaryDecode : public ::testing::Test {
protected:
    TemporaryDecode() : tmpdir_("TMPDIR", scratch_.path) {}

    void expect_no_leftovers() { EXPECT_TRUE(entries_of(scratch_.path).empty()); }

    TempDir work_;
    TempDir scratch_;
    ScopedEnv tmpdir_;
};

TEST_F(TemporaryDecode, RemovedAfterASuccessfulMeasurement) {
    write_hot_tone(work_.file("song.wav"));
    for (const char* name : {"song.mp3", "song.m4a"}) {
        const RunResult made = run_program("ffmpeg", {"-v", "error", "-y", "-i", work_.file("song.wav"), "-b:a", "192k",
                                                      work_.file(name)});
        ASSERT_EQ(made.exit_status, 0) << made.err;
        expect_no_leftovers();
        const RunResult result = run_engine({"verify-export", work_.file(name)});
        ASSERT_EQ(result.exit_status, 0) << result.err;
        const Json doc = Json::parse(result.out);
        EXPECT_TRUE(doc["subtype"].is_null()) << name;
        EXPECT_EQ(doc["sample_rate"], 44100);
        expect_no_leftovers();
    }
}

TEST_F(TemporaryDecode, RemovedWhenTheDecoderFails) {
    std::ofstream(work_.file("broken.mp3")) << "ID3 but nothing that decodes";
    const RunResult result = run_engine({"verify-export", work_.file("broken.mp3")});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.last_err_line().rfind("CalledProcessError: Command '['ffmpeg', '-y', '-v', 'error', "
                                           "'-protocol_whitelist', 'file', '-i', 'file:" + work_.file("broken.mp3") + "', ",
                                           0),
              0u)
        << result.err;
    expect_no_leftovers();
}

TEST_F(TemporaryDecode, RemovedWhenTheDecodedAudioIsRefused) {
    // A stand-in decoder that writes a WAV holding a NaN sample: the measurement itself fails.
    const std::string bad = work_.file("bad.wav");
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(bad.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    std::vector<double> samples(2 * 44100, 0.1);
    samples[1001] = std::nan("");
    sf_writef_double(file, samples.data(), 44100);
    sf_close(file);
    const std::string bin = work_.file("bin");
    std::filesystem::create_directory(bin);
    std::ofstream(bin + "/ffmpeg") << "#!/bin/sh\nfor last; do :; done\ncp '" << bad << "' \"$last\"\n";
    std::filesystem::permissions(bin + "/ffmpeg", std::filesystem::perms::owner_all);
    const ScopedEnv path("PATH", bin + ":/usr/bin:/bin");

    std::ofstream(work_.file("song.m4a")) << std::string("\0\0\0\x20" "ftypM4A ", 12);
    expect_review_failure(run_engine({"verify-export", work_.file("song.m4a")}),
                   "ValueError: Export contains invalid audio samples.");
    expect_no_leftovers();
}

}  // namespace
}  // namespace velmar::test
