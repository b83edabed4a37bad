// The repair pipeline's pieces: the option record to repair parameters, time to frames, the
// removed level, and the clip-only preview's level handling on generated files.
#include "commands/repair_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "io/audio_file.h"

namespace velmar::master {
namespace repair_command_test {

constexpr int RATE = 44100;

RepairSettings settings_of(std::vector<std::string> options) {
    std::vector<std::string> args = {"repair", "in.wav", "out.wav"};
    args.insert(args.end(), options.begin(), options.end());
    const cli::ParseOutcome outcome = cli::parse_command_line(args, "velmar-engine");
    EXPECT_EQ(outcome.status, cli::ParseOutcome::Status::Record) << outcome.text;
    return repair_settings_from_record(outcome.record);
}

// A private folder under the temporary folder, removed at the end.
struct Folder {
    std::filesystem::path path;
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmar_repair_XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::string file(const std::string& name) const { return (path / name).string(); }
};

TEST(RepairCommandSettings, AmountsAreClampedExceptTheUnboundedOnes) {
    const RepairSettings s = settings_of({"--de-click", "1.7", "--de-hum", "-0.5", "--spectral", "1.7", "--dropout", "-2",
                                          "--mouth-click", "3", "--uncompress", "2", "--delta", " De-Hum "});
    EXPECT_EQ(s.parameters.de_click_amt, 1.0);
    EXPECT_EQ(s.parameters.de_hum_amt, 0.0);
    EXPECT_EQ(s.parameters.uncompress_amt, 1.0);
    EXPECT_EQ(s.parameters.spectral_amt, 1.7);
    EXPECT_EQ(s.parameters.dropout_amt, -2.0);
    EXPECT_EQ(s.parameters.mouth_click_amt, 3.0);
    EXPECT_EQ(s.parameters.delta_tool, " De-Hum ");
    EXPECT_EQ(s.delta, " De-Hum ");
    EXPECT_FALSE(s.parameters.uncompress_thr.has_value());
    EXPECT_FALSE(s.parameters.click_sensitivity.has_value());
    EXPECT_FALSE(s.repair_start_sec.has_value());
}

TEST(RepairCommandSettings, StemSettingsReachTheToolsOnlyWithStemRepair) {
    const RepairSettings plain = settings_of({"--stem-ess-hz", "7000", "--stem-ess-max-db", "3", "--stem-reverb-unlinked"});
    EXPECT_EQ(plain.parameters.stem_ess_hz, 5200.0);
    EXPECT_FALSE(plain.parameters.stem_ess_max_db.has_value());
    EXPECT_TRUE(plain.parameters.stem_reverb_linked);
    EXPECT_FALSE(plain.parameters.stem_repair);
    const RepairSettings stem = settings_of({"--stem-repair", "--stem-ess-hz", "7000", "--stem-reverb-unlinked"});
    EXPECT_TRUE(stem.parameters.stem_repair);
    EXPECT_EQ(stem.parameters.stem_ess_hz, 7000.0);
    EXPECT_EQ(stem.parameters.stem_ess_max_db, 6.0);
    EXPECT_FALSE(stem.parameters.stem_reverb_linked);
    EXPECT_EQ(stem.parameters.stem_reverb_max_db, 6.0);
    EXPECT_EQ(stem.parameters.stem_reverb_preserve, 0.9);
    const RepairSettings empty_delta = settings_of({});
    EXPECT_FALSE(empty_delta.parameters.delta_tool.has_value());
}

TEST(RepairCommandFrames, TimesAreClampedBeforeTheyBecomeFrames) {
    EXPECT_EQ(frame_at(0.025, RATE, 1000000), 1102u);  // 1102.5 truncated
    EXPECT_EQ(frame_at(-4.0, RATE, 1000), 0u);
    EXPECT_EQ(frame_at(1e300, RATE, 1000), 1000u);
    EXPECT_EQ(frame_at(1.0, RATE, 1000), 1000u);
    EXPECT_EQ(frame_at(0.01, RATE, 1000), 441u);
}

TEST(RepairCommandLevels, RemovedEnergyIsTheResidualRms) {
    const std::size_t n = 44100;
    AudioBuffer before(2, n), after(2, n);
    for (std::size_t i = 0; i < n; ++i) before[0][i] = before[1][i] = 0.5 * std::sin(2.0 * M_PI * 441.0 * i / RATE);
    // Everything removed: the RMS of a 0.5 sine, 0.5 / sqrt(2).
    EXPECT_NEAR(*removed_energy_db(before, 0, after, 0, n, false), 20.0 * std::log10(0.5 / std::sqrt(2.0)), 1e-9);
    // Delta mode reads the residual from `after` itself.
    EXPECT_NEAR(*removed_energy_db(after, 0, before, 0, n, true), 20.0 * std::log10(0.5 / std::sqrt(2.0)), 1e-9);
    EXPECT_EQ(removed_energy_db(before, 0, before, 0, n, false), -120.0);
    EXPECT_FALSE(removed_energy_db(before, 0, after, 0, 0, false).has_value());
    // Offsets: `before` from frame 100 against a copy that starts 100 frames later.
    AudioBuffer later(2, n - 100);
    for (std::size_t c = 0; c < 2; ++c) std::copy(before[c].begin() + 100, before[c].end(), later[c].begin());
    EXPECT_EQ(removed_energy_db(before, 100, later, 0, 1000, false), -120.0);
    EXPECT_GT(*removed_energy_db(before, 30, later, 0, 1000, false), -20.0);  // 70 frames apart
}

TEST(RepairCommandPreview, PreviewGainIsCappedByTheWindowsPercentileAndLimited) {
    const Folder folder;
    AudioBuffer audio(2, 3 * RATE);
    // A steady -6 dBFS sine: its 99.9th percentile is about 0.5.
    for (std::size_t i = 0; i < audio.frames(); ++i) audio[0][i] = audio[1][i] = 0.5 * std::sin(0.031 * i);
    const std::string input = folder.file("in.wav");
    io::save_audio(input, audio, RATE, io::SampleFormat::FLOAT);
    RepairSettings s = settings_of({"--clip-only", "--start", "1", "--end", "2", "--preview-gain-db", "12"});
    s.input = input;
    s.output = folder.file("out.wav");
    const text::Json doc = run_repair(s);
    // cap = 0.8913 / (p + 1e-9) with p just under 0.5: a little over +5 dB, not +12.
    EXPECT_NEAR(doc["preview_gain_db"].get<double>(), 20.0 * std::log10(0.8912509381337456 / 0.5), 0.01);
    const AudioBuffer clip = io::load_audio(s.output).audio;
    for (const double v : clip[0]) ASSERT_LE(std::abs(v), 0.999 + 1e-6);
    // A cut passes unchanged.
    s.preview_gain_db = -6.0;
    EXPECT_DOUBLE_EQ(run_repair(s)["preview_gain_db"].get<double>(), -6.0);
}

TEST(RepairCommandPreview, LoudnessMatchIsIgnoredInDeltaModeAndLimitedTo12Db) {
    const Folder folder;
    AudioBuffer audio(2, 3 * RATE);
    for (std::size_t i = 0; i < audio.frames(); ++i) audio[0][i] = audio[1][i] = 0.3 * std::sin(0.05 * i);
    const std::string input = folder.file("in.wav");
    io::save_audio(input, audio, RATE, io::SampleFormat::FLOAT);
    // Uncompress with a threshold far above the audio pulls it down by its full 9 dB range.
    RepairSettings s = settings_of({"--clip-only", "--start", "1", "--end", "2", "--match-loudness", "--uncompress", "1",
                                    "--uncompress-threshold", "20"});
    s.input = input;
    s.output = folder.file("out.wav");
    const double match = run_repair(s)["loudness_match_db"].get<double>();
    EXPECT_GT(match, 5.0);
    EXPECT_LE(match, 12.0);
    s.parameters.delta_tool = "uncompress";
    s.delta = "uncompress";
    EXPECT_EQ(run_repair(s)["loudness_match_db"], 0.0);
}

}  // namespace
}  // namespace velmar::master
