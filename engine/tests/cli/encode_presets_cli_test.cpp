#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/engine_runner.h"

namespace velmar::test {
namespace encode_presets_cli_test {

struct FlacFacts {
    SF_INFO info{};
    std::vector<double> samples;  // interleaved
};

FlacFacts read_with_libsndfile(const std::string& path) {
    FlacFacts facts;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &facts.info);
    if (file == nullptr) {
        ADD_FAILURE() << "libsndfile cannot open " << path << ": " << sf_strerror(nullptr);
        return facts;
    }
    facts.samples.resize(static_cast<std::size_t>(facts.info.frames * facts.info.channels));
    sf_readf_double(file, facts.samples.data(), facts.info.frames);
    sf_close(file);
    return facts;
}

TEST(EncodeCommand, MonoMp3BecomesStereo24BitFlac) {
    const TempDir dir;
    const RunResult made = run_program("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                                  "sine=frequency=440:duration=1:sample_rate=44100", "-ac", "1",
                                                  dir.file("in.mp3")});
    ASSERT_EQ(made.exit_status, 0) << made.err;

    const RunResult result = run_engine({"encode", "in.mp3", "out.flac", "--format", "flac"}, dir.path);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out, "{\"output\": \"out.flac\", \"format\": \"flac\", \"sample_rate\": 44100, \"channels\": 2}\n");

    const FlacFacts facts = read_with_libsndfile(dir.file("out.flac"));
    EXPECT_EQ(facts.info.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
    EXPECT_EQ(facts.info.channels, 2);
    EXPECT_EQ(facts.info.samplerate, 44100);
    ASSERT_GT(facts.info.frames, 40000);
    double peak = 0.0;
    for (std::size_t frame = 0; frame < static_cast<std::size_t>(facts.info.frames); ++frame) {
        EXPECT_EQ(facts.samples[2 * frame], facts.samples[2 * frame + 1]) << frame;
        peak = std::max(peak, std::abs(facts.samples[2 * frame]));
        if (::testing::Test::HasFailure()) break;
    }
    EXPECT_GT(peak, 0.05);
}

TEST(EncodeCommand, WritesFlacWhateverTheExtension) {
    const TempDir dir;
    const RunResult made = run_program("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                                  "sine=frequency=1000:duration=0.5:sample_rate=48000", "-ac", "2",
                                                  "-c:a", "pcm_s16le", dir.file("in.wav")});
    ASSERT_EQ(made.exit_status, 0) << made.err;
    const RunResult result = run_engine({"encode", dir.file("in.wav"), dir.file("out.wav"), "--format=flac"});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(nlohmann::ordered_json::parse(result.out).at("sample_rate"), 48000);
    EXPECT_EQ(read_with_libsndfile(dir.file("out.wav")).info.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
}

TEST(EncodeCommand, UnreadableInputsFailWithTheirKind) {
    const TempDir dir;
    std::ofstream(dir.file("notes.wav")) << "this is text, not audio\n";
    std::filesystem::create_directory(dir.file("folder.wav"));
    struct Case {
        std::string input;
        std::string kind;
    };
    const std::vector<Case> cases = {
        {dir.file("missing.wav"), "LibsndfileError: "},
        {dir.file("folder.wav"), "IsADirectoryError: "},
        {dir.file("notes.wav"), "LibsndfileError: "},
    };
    for (const Case& c : cases) {
        const RunResult result = run_engine({"encode", c.input, dir.file("out.flac"), "--format", "flac"});
        SCOPED_TRACE(c.input);
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.last_err_line().rfind(c.kind, 0), 0u) << result.err;
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.flac")));
    }
}

TEST(PresetsCommand, PrintsTheTwelvePresetsOnOneLine) {
    // The presets' contents are their unit tests; here: status 0, one line, twelve entries.
    const RunResult result = run_engine({"presets"});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, "");
    ASSERT_FALSE(result.out.empty());
    EXPECT_EQ(result.out.back(), '\n');
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1);
    const nlohmann::ordered_json presets = nlohmann::ordered_json::parse(result.out);
    ASSERT_TRUE(presets.is_array());
    EXPECT_EQ(presets.size(), 12u);
}

}  // namespace
}  // namespace velmar::test
