// repair-learn-noise end to end: the printed document, the profile file's exact shape, the
// region, and failures that leave nothing behind.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/engine_runner.h"
#include "io/audio_file.h"

namespace velmar::test {
namespace repair_learn_noise_cli_test {

using Json = nlohmann::ordered_json;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Two seconds: one second of digital silence, then one second of noise.
void write_silence_then_noise(const std::string& path) {
    AudioBuffer audio(2, 88200);
    unsigned state = 99;
    for (auto& channel : audio.channels) {
        for (std::size_t i = 44100; i < 88200; ++i) {
            state = state * 1103515245u + 12345u;
            channel[i] = 0.2 * (static_cast<double>(state >> 8) / 16777216.0 - 0.5);
        }
    }
    io::save_audio(path, audio, 44100, io::SampleFormat::FLOAT);
}

double largest_floor(const Json& profile) {
    double m = 0.0;
    for (const Json& channel : profile["floors"])
        for (const Json& v : channel) m = std::max(m, v.get<double>());
    return m;
}

TEST(RepairLearnNoiseCommand, WritesTheProfileAndPrintsWhereItWent) {
    const TempDir dir;
    write_silence_then_noise(dir.file("in.wav"));
    const RunResult result = run_engine({"repair-learn-noise", "in.wav", "profile.json", "--start", "1"}, dir.path);
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out, "{\"output\": \"profile.json\", \"sample_rate\": 44100, \"bins\": 1025}\n");
    const std::string text = read_file(dir.file("profile.json"));
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find('\n'), std::string::npos);  // one line, no final line break
    EXPECT_EQ(text.rfind("{\"sample_rate\": 44100, \"n_fft\": 2048, \"floors\": [[", 0), 0u);
    const std::string tail = "]], \"start_sec\": 1.0, \"end_sec\": 2.0}";
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    const Json profile = Json::parse(text);
    ASSERT_EQ(profile["floors"].size(), 2u);
    for (const Json& channel : profile["floors"]) {
        ASSERT_EQ(channel.size(), 1025u);
        for (const Json& v : channel) ASSERT_TRUE(v.is_number_float());
    }
    // Noise of 0.2 peak to peak: floors well above zero in the middle of the band.
    EXPECT_GT(profile["floors"][0][500].get<double>(), 1e-4);
}

TEST(RepairLearnNoiseCommand, RegionChoosesWhatIsLearned) {
    const TempDir dir;
    write_silence_then_noise(dir.file("in.wav"));
    struct Case {
        std::vector<std::string> options;
        bool silent;
        double start_sec;
        double end_sec;
    };
    const Case cases[] = {
        {{"--end", "1"}, true, 0.0, 1.0},                     // the silent second
        {{"--start", "1.2", "--end", "1.8"}, false, 1.2, 1.8},
        {{"--start", "10", "--end", "11"}, true, 10.0, 11.0},  // beyond the file: zeros, times as asked
        // The whole file (no end, or an end not after the start): its quietest frames, the
        // silent second, set the floors.
        {{"--start", "1.5", "--end", "1.5"}, true, 0.0, 2.0},
        {{}, true, 0.0, 2.0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"repair-learn-noise", dir.file("in.wav"), dir.file("p.json")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult result = run_engine(args);
        ASSERT_EQ(result.exit_status, 0) << result.err;
        const Json profile = Json::parse(read_file(dir.file("p.json")));
        EXPECT_EQ(largest_floor(profile) == 0.0, c.silent) << result.out;
        EXPECT_DOUBLE_EQ(profile["start_sec"].get<double>(), c.start_sec);
        EXPECT_DOUBLE_EQ(profile["end_sec"].get<double>(), c.end_sec);
    }
}

TEST(RepairLearnNoiseCommand, FailuresPrintNothingAndLeaveFilesAsTheyWere) {
    const TempDir dir;
    write_silence_then_noise(dir.file("in.wav"));
    std::filesystem::create_directory(dir.file("folder"));
    const RunResult folder = run_engine({"repair-learn-noise", dir.file("in.wav"), dir.file("folder")});
    EXPECT_EQ(folder.exit_status, 1);
    EXPECT_EQ(folder.out, "");
    EXPECT_EQ(folder.last_err_line(), "IsADirectoryError: [Errno 21] Is a directory: '" + dir.file("folder") + "'");
    // Under a regular file: refused by the system even for root.
    const RunResult under_file = run_engine({"repair-learn-noise", dir.file("in.wav"), dir.file("in.wav") + "/p.json"});
    EXPECT_EQ(under_file.exit_status, 1);
    EXPECT_EQ(under_file.out, "");
    EXPECT_EQ(under_file.last_err_line().rfind("NotADirectoryError: ", 0), 0u) << under_file.err;
    // An unreadable input leaves an existing profile untouched.
    std::ofstream(dir.file("keep.json")) << "old";
    const RunResult missing = run_engine({"repair-learn-noise", dir.file("missing.wav"), dir.file("keep.json")});
    EXPECT_EQ(missing.exit_status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(read_file(dir.file("keep.json")), "old");
    // No temporary file is left anywhere.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"folder", "in.wav", "keep.json"}));
}

}  // namespace
}  // namespace velmar::test
