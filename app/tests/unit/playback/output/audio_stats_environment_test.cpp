// The statistics switch as the process sees it: a program of its own, which CTest starts with
// VELMAR_AUDIOSTATS set and VELMAR_AUDIOSTATS_EXPECT saying what should appear ("lines" or
// "none"), since the switch is read once per process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "playback/output/audio_stats.h"
#include "unit/playback/engine_test_support.h"

namespace velmar::playback {
namespace audio_stats_environment_test {

TEST(AudioStatsEnvironment, TheSwitchDecidesWhetherLinesAppearOnStandardError) {
    const char* expect = std::getenv("VELMAR_AUDIOSTATS_EXPECT");
    ASSERT_NE(expect, nullptr) << "run by CTest with VELMAR_AUDIOSTATS set";

    // Standard error goes to a file for the length of the test.
    char path[] = "/tmp/velmar-audiostats-XXXXXX";
    const int capture = mkstemp(path);
    ASSERT_GE(capture, 0);
    fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    dup2(capture, STDERR_FILENO);

    {
        RealtimeEngine engine(testing::nullOptions());
        velmar_realtime_set_should_play(engine.realtimeState(), true);
        const AudioDataPtr box = AudioData::make(std::vector<float>(48000, 0.1f), 48000.0);
        testing::BoxRenderer renderer(engine, box);
        OfflineAudioDriver driver(renderer, 512);
        for (int k = 0; k < 800; ++k) driver.renderBuffer();
        AudioStats::shared().flush();
    }

    fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    close(capture);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(path);

    const std::string output = text.str();
    std::vector<std::string> lines;
    std::istringstream reader(output);
    for (std::string line; std::getline(reader, line);) {
        if (line.rfind("AUDIOSTATS", 0) == 0) lines.push_back(line);
    }
    if (std::string(expect) == "lines") {
        ASSERT_EQ(lines.size(), 2u) << output;
        const std::regex shape(R"(AUDIOSTATS buffer=512 frames \(10\.67 ms budget\)  mean=\d+\.\d{3} ms .*)");
        for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, shape)) << line;
    } else {
        EXPECT_TRUE(lines.empty()) << output;
    }
}

}  // namespace
}  // namespace velmar::playback
