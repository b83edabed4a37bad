// repair end to end: the three roads (whole-file PCM render, clip-only preview, main and stem
// float renders), their documents, the region arithmetic, delta renders and failures.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cli/restore_cli_support.h"
#include "io/sound_file_reader.h"

namespace velmar::test {
namespace repair_cli_test {

constexpr int RATE = 44100;

std::size_t at(double sec) { return static_cast<std::size_t>(sec * RATE); }

// A 330 Hz tone with a click every 100 ms.
AudioBuffer clicky(double seconds, double level = 0.3) {
    const std::size_t n = at(seconds);
    AudioBuffer audio(2, n);
    for (std::size_t i = 0; i < n; ++i) {
        const double v = level * std::sin(2.0 * M_PI * 330.0 * static_cast<double>(i) / RATE);
        audio[0][i] = v;
        audio[1][i] = 0.5 * v;
    }
    for (std::size_t i = 1000; i < n; i += 4410) audio[0][i] += 0.6, audio[1][i] -= 0.5;
    return audio;
}

std::string write_pcm24(const TempDir& dir, const std::string& name, const AudioBuffer& audio) {
    const std::string path = dir.file(name);
    io::save_audio(path, audio, RATE, io::SampleFormat::PCM_24);
    return path;
}

AudioBuffer read(const std::string& path) { return io::load_audio(path).audio; }

std::optional<std::string> subtype_of(const std::string& path) { return io::SoundFileReader(path).subtype_name(); }

const std::vector<std::string> WHOLE_FILE_KEYS = {"output", "sample_rate", "start_sec", "end_sec", "removed_db", "delta",
                                                  "clip_only"};
const std::vector<std::string> CLIP_KEYS = {"output",    "sample_rate",     "start_sec",         "end_sec",
                                            "clip_start_sec", "clip_duration_sec", "removed_db", "preview_gain_db",
                                            "loudness_match_db", "delta", "clip_only"};

TEST(RepairCommand, NoToolGivesBackA24BitInputBitForBit) {
    const TempDir dir;
    const std::string input = write_pcm24(dir, "in.wav", clicky(2.0));
    const std::string output = dir.file("out.wav");
    const RunResult result = run_engine({"repair", input, output, "--start", "0.5", "--end", "1.5"});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out, "{\"output\": \"" + output +
                              "\", \"sample_rate\": 44100, \"start_sec\": 0.5, \"end_sec\": 1.5, \"removed_db\": -120.0, "
                              "\"delta\": null, \"clip_only\": false}\n");
    EXPECT_EQ(read(output).channels, read(input).channels);
    EXPECT_EQ(subtype_of(output), "PCM_24");
}

TEST(RepairCommand, EmptyRegionReportsNullAndDeltaOfItIsSilence) {
    const TempDir dir;
    const std::string input = write_pcm24(dir, "in.wav", clicky(1.0));
    const text::Json doc = run_document({"repair", input, dir.file("out.wav"), "--start", "0.8", "--end", "0.3",
                                         "--de-click", "1", "--bitdepth", "16"});
    EXPECT_TRUE(doc["removed_db"].is_null());
    EXPECT_EQ(doc["start_sec"], 0.8);
    EXPECT_EQ(subtype_of(dir.file("out.wav")), "PCM_16");
    const text::Json delta = run_document({"repair", input, dir.file("delta.wav"), "--start", "0.8", "--end", "0.3",
                                           "--de-click", "1", "--delta", "de-click"});
    EXPECT_TRUE(delta["removed_db"].is_null());
    EXPECT_EQ(delta["delta"], "de-click");
    const AudioBuffer written = read(dir.file("delta.wav"));
    EXPECT_EQ(written.channels, AudioBuffer(2, at(1.0)).channels);
}

TEST(RepairCommand, WholeFileToolChangesOnlyTheRegion) {
    const TempDir dir;
    const std::string input = write_pcm24(dir, "in.wav", clicky(3.0));
    const std::string output = dir.file("out.wav");
    const text::Json doc = run_document({"repair", input, output, "--start", "1", "--end", "2", "--de-click", "1"});
    EXPECT_EQ(keys_of(doc), WHOLE_FILE_KEYS);
    ASSERT_TRUE(doc["removed_db"].is_number_float());
    EXPECT_GT(doc["removed_db"].get<double>(), -60.0);
    const AudioBuffer x = read(input), y = read(output);
    double inside = 0.0;
    for (std::size_t c = 0; c < 2; ++c) {
        for (std::size_t i = 0; i < x.frames(); ++i) {
            if (i < at(1.0) || i >= at(2.0)) {
                ASSERT_EQ(y[c][i], x[c][i]) << i;
            } else {
                inside = std::max(inside, std::abs(y[c][i] - x[c][i]));
            }
        }
    }
    EXPECT_GT(inside, 0.3);  // the clicks inside are gone
}

// Each tool option reaches its tool: a fitting defect changes inside the region only.
TEST(RepairCommand, EachToolOptionRepairsOnlyTheRegion) {
    const TempDir dir;
    struct Case {
        std::vector<std::string> options;
        std::function<double(std::size_t)> signal;  // the defect at frame i
        double seconds;
    };
    const auto t = [](std::size_t i) { return static_cast<double>(i) / RATE; };
    const std::vector<Case> cases = {
        {{"--de-hum", "1"}, [&](std::size_t i) { return 0.2 * std::sin(2.0 * M_PI * 60.0 * t(i)) + 0.1 * std::sin(2.0 * M_PI * 700.0 * t(i)); }, 3.0},
        {{"--de-clip", "1", "--de-clip-threshold", "-3.2"},
         [&](std::size_t i) { return std::clamp(0.9 * std::sin(2.0 * M_PI * 200.0 * t(i)), -0.7, 0.7); }, 3.0},
        {{"--de-ess", "1"},
         [&](std::size_t i) {
             const double burst = (i / 11025) % 2 == 1 ? 0.3 * std::sin(2.0 * M_PI * 7100.0 * t(i)) * std::sin(1.3 * i) : 0.0;
             return 0.2 * std::sin(2.0 * M_PI * 300.0 * t(i)) + burst;
         },
         3.0},
        {{"--de-warble", "1"},
         [&](std::size_t i) {
             const double phase = 2.0 * M_PI * 220.0 * t(i) - 220.0 * 0.0173 / 3.0 * std::cos(2.0 * M_PI * 3.0 * t(i));
             return 0.3 * std::sin(phase) + 0.15 * std::sin(2.0 * phase) + 0.1 * std::sin(3.0 * phase);
         },
         6.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.front());
        AudioBuffer audio(2, at(c.seconds));
        for (std::size_t i = 0; i < audio.frames(); ++i) audio[0][i] = audio[1][i] = c.signal(i);
        const std::string input = write_pcm24(dir, "in.wav", audio);
        std::vector<std::string> args = {"repair", input, dir.file("out.wav"), "--start", "1.5", "--end", "2.5"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const text::Json doc = run_document(args);
        ASSERT_TRUE(doc["removed_db"].is_number_float());
        EXPECT_GT(doc["removed_db"].get<double>(), -100.0);
        const AudioBuffer x = read(input), y = read(dir.file("out.wav"));
        for (std::size_t i = 0; i < x.frames(); ++i) {
            if (i >= at(1.5) && i < at(2.5)) continue;
            ASSERT_EQ(y[0][i], x[0][i]) << i;
            ASSERT_EQ(y[1][i], x[1][i]) << i;
        }
    }
}

TEST(RepairCommand, ClipOnlyCutsTheRegionToTheLongestClip) {
    const TempDir dir;
    AudioBuffer audio(2, at(90.0));
    for (std::size_t i = 0; i < audio.frames(); ++i) audio[0][i] = audio[1][i] = 0.1 * std::sin(0.05 * static_cast<double>(i));
    const std::string input = dir.file("long.wav");
    io::save_audio(input, audio, RATE, io::SampleFormat::PCM_16);
    const std::string output = dir.file("clip.wav");
    const text::Json doc = run_document({"repair", input, output, "--start", "10", "--end", "70", "--clip-only"});
    EXPECT_EQ(keys_of(doc), CLIP_KEYS);
    EXPECT_EQ(doc["start_sec"], 10.0);
    EXPECT_EQ(doc["end_sec"], 30.0);
    EXPECT_EQ(doc["clip_start_sec"], 9.25);
    EXPECT_EQ(doc["clip_duration_sec"], 20.8);
    EXPECT_EQ(doc["removed_db"], -120.0);
    EXPECT_EQ(doc["preview_gain_db"], 0.0);
    EXPECT_EQ(doc["clip_only"], true);
    const AudioBuffer clip = read(output);
    ASSERT_EQ(clip.frames(), 917280u);  // 0.75 s pre-roll + 20 s + 0.05 s
    const AudioBuffer whole = read(input);
    for (std::size_t i = 0; i < clip.frames(); i += 997) ASSERT_EQ(clip[0][i], whole[0][407925 + i]) << i;
}

// With De-noise the preview repairs the whole requested region, exactly as the whole-file
// render does, before it cuts its (shorter) clip.
TEST(RepairCommand, ClipOnlyDeNoiseRepairsTheWholeRegionFirst) {
    const TempDir dir;
    AudioBuffer noisy = clicky(4.0, 0.2);
    unsigned state = 7;
    for (auto& channel : noisy.channels) {
        for (double& v : channel) {
            state = state * 1103515245u + 12345u;
            v += 0.02 * (static_cast<double>(state >> 8) / 16777216.0 - 0.5);
        }
    }
    const std::string input = write_pcm24(dir, "noisy.wav", noisy);
    const text::Json clip_doc = run_document({"repair", input, dir.file("clip.wav"), "--start", "1", "--end", "3.5",
                                              "--clip-only", "--max-clip", "1", "--preroll", "0.25", "--de-noise", "0.8"});
    EXPECT_EQ(clip_doc["end_sec"], 2.0);
    EXPECT_EQ(clip_doc["clip_start_sec"], 0.75);
    run_document({"repair", input, dir.file("whole.wav"), "--start", "1", "--end", "3.5", "--de-noise", "0.8"});
    const AudioBuffer clip = read(dir.file("clip.wav")), whole = read(dir.file("whole.wav"));
    ASSERT_EQ(clip.frames(), at(1.3));
    for (std::size_t c = 0; c < 2; ++c) {
        for (std::size_t i = 0; i < clip.frames(); ++i) ASSERT_EQ(clip[c][i], whole[c][at(0.75) + i]) << i;
    }
}

TEST(RepairCommand, ClipOnlyWithANegativeLongestClipHasAnEmptyRegion) {
    const TempDir dir;
    const std::string input = write_pcm24(dir, "in.wav", clicky(2.0));
    const text::Json doc = run_document({"repair", input, dir.file("clip.wav"), "--start", "1", "--end", "1.5",
                                         "--clip-only", "--max-clip", "-3", "--de-click", "1"});
    EXPECT_EQ(doc["start_sec"], 1.0);
    EXPECT_EQ(doc["end_sec"], 1.0);
    EXPECT_TRUE(doc["removed_db"].is_null());
    EXPECT_EQ(doc["clip_start_sec"], 0.25);
    EXPECT_EQ(doc["clip_duration_sec"], 0.8);
}

TEST(RepairCommand, MainRepairCountsTheAlignmentAsRemoved) {
    const TempDir dir;
    AudioBuffer sine(2, at(1.0));
    for (std::size_t i = 0; i < sine.frames(); ++i) {
        sine[0][i] = sine[1][i] = 0.5 * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(i) / RATE);
    }
    const std::string input = write_wav(dir, "sine.wav", sine, RATE);
    const std::string output = dir.file("out.wav");
    const text::Json doc = run_document({"repair", input, output, "--main-repair", "--align-flip"});
    EXPECT_EQ(keys_of(doc), CLIP_KEYS);
    // Left unchanged, right flipped: the difference is twice the right channel, RMS 0.5 overall.
    EXPECT_NEAR(doc["removed_db"].get<double>(), 20.0 * std::log10(0.5), 1e-6);
    EXPECT_EQ(doc["start_sec"], 0.0);
    EXPECT_EQ(doc["end_sec"], 1.0);
    EXPECT_EQ(doc["clip_start_sec"], 0.0);
    EXPECT_EQ(doc["clip_duration_sec"], 1.0);
    EXPECT_EQ(doc["clip_only"], false);
    EXPECT_EQ(subtype_of(output), "FLOAT");
    const AudioBuffer y = read(output);
    for (std::size_t i = 0; i < y.frames(); i += 37) ASSERT_EQ(y[1][i], -y[0][i]) << i;
    // The other roads measure against the aligned input: nothing was removed.
    const text::Json plain = run_document({"repair", input, dir.file("plain.wav"), "--align-flip"});
    EXPECT_EQ(plain["removed_db"], -120.0);
}

TEST(RepairCommand, MainRepairClipKeepsTheAuditionBelowMinusOneDb) {
    const TempDir dir;
    AudioBuffer loud(2, at(2.0));
    for (std::size_t i = 0; i < loud.frames(); ++i) {
        loud[0][i] = loud[1][i] = std::sin(2.0 * M_PI * 250.0 * static_cast<double>(i) / RATE);
    }
    loud[0][at(1.0)] = loud[1][at(1.0)] = 1.0;  // peaks at exactly 0 dBFS
    const std::string input = write_wav(dir, "loud.wav", loud, RATE);
    const text::Json doc = run_document({"repair", input, dir.file("clip.wav"), "--main-repair", "--clip-only", "--start",
                                         "0.5", "--end", "1.5", "--preroll", "0.2"});
    EXPECT_NEAR(doc["preview_gain_db"].get<double>(), -1.0, 1e-9);
    EXPECT_EQ(doc["clip_start_sec"], 0.3);
    EXPECT_EQ(doc["clip_duration_sec"], 1.25);
    EXPECT_EQ(doc["clip_only"], true);
    const AudioBuffer clip = read(dir.file("clip.wav"));
    double peak = 0.0;
    for (const double v : clip[0]) peak = std::max(peak, std::abs(v));
    EXPECT_LE(peak, 0.8912509381337456 + 1e-6);
}

TEST(RepairCommand, DeltaWritesOnlyTheResidualWithItsSign) {
    const TempDir dir;
    // Blunted hits: a clipped 2 kHz tone starting at once, twice a second.
    AudioBuffer hits(2, at(3.0));
    for (std::size_t h = 0; h < 6; ++h) {
        for (std::size_t i = 0; i < at(0.1); ++i) {
            const double v = std::clamp(3.0 * std::sin(2.0 * M_PI * 2000.0 * static_cast<double>(i) / RATE), -1.0, 1.0);
            hits[0][at(0.1) + h * at(0.5) + i] = hits[1][at(0.1) + h * at(0.5) + i] = 0.4 * v;
        }
    }
    const std::string input = write_wav(dir, "hits.wav", hits, RATE);
    const std::vector<std::string> common = {"--main-repair", "--start", "0.5", "--end", "2.5", "--transient-reconstruct", "1"};
    std::vector<std::string> normal = {"repair", input, dir.file("normal.wav")};
    normal.insert(normal.end(), common.begin(), common.end());
    run_document(normal);
    std::vector<std::string> delta = {"repair", input, dir.file("delta.wav"), "--delta", "Transient-Reconstruct "};
    delta.insert(delta.end(), common.begin(), common.end());
    const text::Json doc = run_document(delta);
    EXPECT_EQ(doc["delta"], "Transient-Reconstruct ");
    ASSERT_TRUE(doc["removed_db"].is_number_float());
    const AudioBuffer x = read(input), y = read(dir.file("normal.wav")), d = read(dir.file("delta.wav"));
    double largest = 0.0;
    for (std::size_t i = 0; i < x.frames(); ++i) {
        if (i < at(0.5) || i >= at(2.5)) {
            ASSERT_EQ(d[0][i], 0.0) << i;
            continue;
        }
        // What the tool added: the repaired render minus the input (32-bit float files).
        ASSERT_NEAR(d[0][i], y[0][i] - x[0][i], 2e-7) << i;
        largest = std::max(largest, std::abs(d[0][i]));
    }
    EXPECT_GT(largest, 0.01);
}

TEST(RepairCommand, StemRepairRendersFloatAndScopeFromRepairStart) {
    const TempDir dir;
    const std::string input = write_wav(dir, "in.wav", clicky(2.0), RATE);
    const text::Json doc = run_document({"repair", input, dir.file("out.wav"), "--stem-repair", "--repair-start", "0.25",
                                         "--repair-end", "1e300", "--de-ess", "0.5"});
    EXPECT_EQ(doc["start_sec"], 0.25);
    EXPECT_EQ(doc["end_sec"], 2.0);
    EXPECT_EQ(subtype_of(dir.file("out.wav")), "FLOAT");
}

TEST(RepairCommand, FailuresLeaveNothingBehind) {
    const TempDir dir;
    const std::string input = write_pcm24(dir, "in.wav", clicky(1.0));
    const std::string output = dir.file("out.wav");
    const RunResult bad_depth = run_engine({"repair", input, output, "--bitdepth", "20"});
    EXPECT_EQ(bad_depth.exit_status, 2);
    EXPECT_EQ(bad_depth.out, "");
    // A bad noise profile fails before any audio is read, even with De-noise off.
    write_bytes(dir.file("profile.json"), "{\"floors\": []}");
    expect_failure(run_engine({"repair", dir.file("missing.wav"), output, "--noise-profile", dir.file("profile.json")}),
                   "ValueError: Noise profile must contain one or two channels.");
    expect_failure(run_engine({"repair", input, output, "--noise-profile", dir.file("nothing.json")}),
                   "FileNotFoundError:", true);
    expect_failure(run_engine({"repair", dir.file("missing.wav"), output}), "LibsndfileError: Error opening", true);
    EXPECT_FALSE(std::filesystem::exists(output));
}

}  // namespace
}  // namespace velmar::test
