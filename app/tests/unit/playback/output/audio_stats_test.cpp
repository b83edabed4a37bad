// The timing statistics: the switch's values, the line's text, one line per 400 buffers, and
// lines that reach the writer thread without any call from the render side.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "playback/output/audio_stats.h"

namespace velmar::playback {
namespace audio_stats_test {

TEST(AudioStats, OnlyTheValueOneSwitchesStatisticsOn) {
    EXPECT_TRUE(AudioStats::enabledByValue("1"));
    EXPECT_FALSE(AudioStats::enabledByValue("true"));
    EXPECT_FALSE(AudioStats::enabledByValue("0"));
    EXPECT_FALSE(AudioStats::enabledByValue(""));
    EXPECT_FALSE(AudioStats::enabledByValue(nullptr));
}

TEST(AudioStats, OneLinePer400BuffersWithTheBudgetOfTheLast) {
    std::vector<std::string> lines;
    {
        AudioStats stats(true, [&lines](const std::string& line) { lines.push_back(line); });
        for (int k = 0; k < 1000; ++k) stats.record(stats.stamp(), 512, 48000.0);
        stats.flush();
        ASSERT_EQ(lines.size(), 2u);
    }
    const std::regex shape(
        R"(AUDIOSTATS buffer=512 frames \(10\.67 ms budget\)  mean=\d+\.\d{3} ms \(\d+\.\d%\)  worst=\d+\.\d{3} ms \(\d+\.\d%\)\n)");
    for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, shape)) << line;
    EXPECT_EQ(AudioStats::formatLine(256, 44100.0, 1.5, 2.9),
              "AUDIOSTATS buffer=256 frames (5.80 ms budget)  mean=1.500 ms (25.8%)  worst=2.900 ms (50.0%)\n");
}

TEST(AudioStats, DisabledStatisticsTakeNoTimeAndWriteNothing) {
    std::vector<std::string> lines;
    AudioStats stats(false, [&lines](const std::string& line) { lines.push_back(line); });
    EXPECT_EQ(stats.stamp(), 0u);
    for (int k = 0; k < 800; ++k) stats.record(stats.stamp(), 512, 48000.0);
    stats.flush();
    EXPECT_TRUE(lines.empty());
}

TEST(AudioStats, TheWriterThreadDeliversFinishedWindowsByItself) {
    std::mutex lock;
    std::vector<std::string> lines;
    AudioStats stats(true, [&](const std::string& line) {
        std::lock_guard<std::mutex> guard(lock);
        lines.push_back(line);
    });
    std::thread render([&] {
        for (int k = 0; k < 1200; ++k) stats.record(stats.stamp(), 256, 44100.0);
    });
    render.join();
    for (int k = 0; k < 400; ++k) {
        {
            std::lock_guard<std::mutex> guard(lock);
            if (lines.size() == 3) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::lock_guard<std::mutex> guard(lock);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("AUDIOSTATS buffer=256 frames (5.80 ms budget)  mean=", 0), 0u);
}

}  // namespace
}  // namespace velmar::playback
