// review-master and verify-export end to end: exact documents, the refusals' failure lines,
// the limits on findings and hotspots, and that the temporary decode never outlives a run.
#include <gtest/gtest.h>

#include <sndfile.h>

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
namespace {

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

void expect_failure(const RunResult& result, const std::string& line) {
    EXPECT_EQ(result.exit_status, 1) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.last_err_line(), line);
}

// ---- review-master ----

TEST(ReviewMasterCommand, RenderAtHalfLevelReportsZerosEverywhere) {
    const TempDir dir;
    const AudioBuffer song = demo::make_demo_song({10.0, 44100, 1});
    io::save_audio(dir.file("source.wav"), song, 44100, io::SampleFormat::FLOAT);
    io::save_audio(dir.file("render.wav"), scaled(song, 0.5), 44100, io::SampleFormat::FLOAT);
    const RunResult result = run_engine({"review-master", dir.file("source.wav"), dir.file("render.wav")});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const Json doc = Json::parse(result.out);
    ASSERT_EQ(doc["windows"].size(), 3u);
    for (const Json& row : doc["windows"])
        for (const char* key : {"attack_loss_db", "pumping_db", "bass_movement_db"}) EXPECT_EQ(row[key], 0.0) << key;
    EXPECT_TRUE(doc["findings"].empty());
    const std::string tail = "], \"findings\": [], \"attack_loss_db\": 0.0, \"pumping_db\": 0.0, \"bass_movement_db\": 0.0}\n";
    EXPECT_EQ(result.out.substr(result.out.size() - tail.size()), tail);
    EXPECT_EQ(result.out.rfind("{\"duration_sec\": 10.0, \"reviewed_frames\": 441000, \"sample_rate\": 44100, "
                               "\"windows\": [{\"time_sec\": 0.25, \"duration_sec\": 3.75, \"attack_loss_db\": 0.0, ",
                               0),
              0u)
        << result.out;
}

TEST(ReviewMasterCommand, ShortSongPrintsTheEmptyEvidence) {
    const TempDir dir;
    const AudioBuffer song = demo::make_demo_song({0.5, 44100, 1});
    io::save_audio(dir.file("source.wav"), song, 44100);
    io::save_audio(dir.file("render.wav"), song, 44100);
    const RunResult result = run_engine({"review-master", dir.file("source.wav"), dir.file("render.wav"),
                                         "--fade-in", "0.1", "--fade-out=0.2"});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out,
              "{\"duration_sec\": 0.5, \"reviewed_frames\": 22050, \"sample_rate\": 44100, \"windows\": [], "
              "\"findings\": [], \"attack_loss_db\": 0.0, \"pumping_db\": 0.0, \"bass_movement_db\": 0.0}\n");
}

TEST(ReviewMasterCommand, LengthsAndTrimsAreChecked) {
    const TempDir dir;
    const AudioBuffer song = demo::make_demo_song({2.0, 44100, 1});
    io::save_audio(dir.file("source.wav"), song, 44100);
    AudioBuffer longer = song;
    for (auto& channel : longer.channels) channel.resize(channel.size() + 132, 0.0);  // 3 ms
    io::save_audio(dir.file("longer.wav"), longer, 44100);
    AudioBuffer slightly = song;
    for (auto& channel : slightly.channels) channel.resize(channel.size() + 44, 0.0);  // 1 ms
    io::save_audio(dir.file("slightly.wav"), slightly, 44100);

    expect_failure(run_engine({"review-master", dir.file("source.wav"), dir.file("longer.wav")}),
                   "ValueError: Source and reviewed render lengths do not match");
    EXPECT_EQ(run_engine({"review-master", dir.file("source.wav"), dir.file("slightly.wav")}).exit_status, 0);
    expect_failure(run_engine({"review-master", dir.file("source.wav"), dir.file("source.wav"), "--trim-start",
                               "-0.5"}),
                   "ValueError: Invalid review trim or fades");
}

TEST(ReviewMasterCommand, FindingsAreCappedAndSpacedPerKind) {
    // 80 s of a steady 60 Hz tone whose render level toggles by 4 dB every 100 ms: every
    // window passes both the pumping and the low-band thresholds.
    const TempDir dir;
    const int rate = 16000;
    const std::size_t frames = 80 * static_cast<std::size_t>(rate);
    AudioBuffer source(1, frames);
    AudioBuffer render(1, frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double v = 0.3 * std::sin(2.0 * std::numbers::pi * 60.0 * static_cast<double>(i) / rate);
        source[0][i] = v;
        render[0][i] = ((i / (rate / 10)) % 2 == 0 ? 1.0 : 0.63) * v;
    }
    io::save_audio(dir.file("source.wav"), source, rate, io::SampleFormat::FLOAT);
    io::save_audio(dir.file("render.wav"), render, rate, io::SampleFormat::FLOAT);
    const RunResult result = run_engine({"review-master", dir.file("source.wav"), dir.file("render.wav")});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const Json doc = Json::parse(result.out);
    const Json& findings = doc["findings"];
    EXPECT_EQ(findings.size(), 12u);
    for (std::size_t a = 0; a < findings.size(); ++a) {
        if (a > 0) {
            EXPECT_LE(findings[a - 1]["time_sec"].get<double>(), findings[a]["time_sec"].get<double>());
        }
        for (std::size_t b = a + 1; b < findings.size(); ++b) {
            if (findings[a]["kind"] == findings[b]["kind"]) {
                EXPECT_GE(std::abs(findings[a]["time_sec"].get<double>() - findings[b]["time_sec"].get<double>()), 8.0);
            }
        }
    }
    std::vector<std::string> keys;
    for (const auto& item : findings[0].items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"kind", "title", "time_sec", "duration_sec", "value_db"}));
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

TEST(VerifyExportCommand, TruePeakHotspotsOnlyWithACeilingAtMostFiveOneSecondApart) {
    const TempDir dir;
    write_hot_tone(dir.file("hot.wav"));
    const RunResult plain = run_engine({"verify-export", dir.file("hot.wav")});
    ASSERT_EQ(plain.exit_status, 0) << plain.err;
    const Json plain_doc = Json::parse(plain.out);
    EXPECT_TRUE(true_peak_hotspots(plain_doc).empty());
    EXPECT_GT(plain_doc["true_peak_db"].get<double>(), -0.2);
    EXPECT_EQ(plain_doc["subtype"], "PCM_24");

    const RunResult capped = run_engine({"verify-export", dir.file("hot.wav"), "--ceiling-db", "-1"});
    ASSERT_EQ(capped.exit_status, 0) << capped.err;
    const auto overs = true_peak_hotspots(Json::parse(capped.out));
    ASSERT_EQ(overs.size(), 5u);
    for (std::size_t k = 1; k < overs.size(); ++k)
        EXPECT_GE(overs[k]["time_sec"].get<double>() - overs[k - 1]["time_sec"].get<double>(), 1.0);
    for (const Json& spot : overs) {
        std::vector<std::string> keys;
        for (const auto& item : spot.items()) keys.push_back(item.key());
        EXPECT_EQ(keys, (std::vector<std::string>{"kind", "time_sec", "detail", "value_db"}));
    }
}

TEST(VerifyExportCommand, SilencePrintsNullLoudnessAndFloors) {
    const TempDir dir;
    io::save_audio(dir.file("silence.flac"), AudioBuffer(2, 3 * 48000), 48000, io::SampleFormat::PCM_24);
    const RunResult result = run_engine({"verify-export", dir.file("silence.flac")});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out,
              "{\"sample_rate\": 48000, \"channels\": 2, \"frames\": 144000, \"duration_sec\": 3.0, "
              "\"subtype\": \"PCM_24\", \"lufs\": null, \"sample_peak_db\": -240.0, \"true_peak_db\": -120.0, "
              "\"hotspots\": []}\n");
}

TEST(VerifyExportCommand, AHeaderThatLiesIsRefused) {
    const TempDir dir;
    write_hot_tone(dir.file("real.wav"));
    std::filesystem::copy_file(dir.file("real.wav"), dir.file("claims.mp3"));
    std::filesystem::copy_file(dir.file("real.wav"), dir.file("claims.flac"));
    for (const char* name : {"claims.mp3", "claims.flac"})
        expect_failure(run_engine({"verify-export", dir.file(name)}),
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
    expect_failure(run_engine({"verify-export", work_.file("song.m4a")}),
                   "ValueError: Export contains invalid audio samples.");
    expect_no_leftovers();
}

}  // namespace
}  // namespace velmar::test
