// The engine log: whole lines on standard error, even when several threads log at once.
#include "io/log.h"

#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace velmar::io {
namespace log_test {

TEST(EngineLog, JoinsValuesWithBlanksOnOneLine) {
    ::testing::internal::CaptureStderr();
    log("Resampled", 44100, "->", 48000, "Hz");
    const std::string text = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(text, "Resampled 44100 -> 48000 Hz\n");
}

TEST(EngineLog, LinesFromManyThreadsNeverRunIntoEachOther) {
    constexpr int THREADS = 8;
    constexpr int LINES = 300;
    ::testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < LINES; ++i) log_line("thread " + std::to_string(t) + " line " + std::to_string(i));
        });
    }
    for (std::thread& thread : threads) thread.join();
    std::istringstream in(::testing::internal::GetCapturedStderr());
    std::map<std::string, int> seen;
    int count = 0;
    for (std::string line; std::getline(in, line); ++count) ++seen[line];
    EXPECT_EQ(count, THREADS * LINES);
    for (int t = 0; t < THREADS; ++t) {
        for (int i = 0; i < LINES; ++i) {
            const std::string expected = "thread " + std::to_string(t) + " line " + std::to_string(i);
            ASSERT_EQ(seen[expected], 1) << expected;
        }
    }
}

}  // namespace log_test
}  // namespace velmar::io
