// The engine log: whole lines on standard error, even when several threads log at once.
#include "io/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "unit/io/io_test_support.h"

namespace velmar::io {
namespace log_test {

using test::ScratchDir;

// Points file descriptor 2 at a file for the life of the object.
class StderrToFile {
public:
    explicit StderrToFile(const std::string& path) {
        std::fflush(stderr);
        saved_ = ::dup(2);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~StderrToFile() {
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
    }
    StderrToFile(const StderrToFile&) = delete;
    StderrToFile& operator=(const StderrToFile&) = delete;

private:
    int saved_ = -1;
};

TEST(EngineLog, JoinsValuesWithBlanksOnOneLine) {
    ScratchDir dir;
    const std::string path = dir.file("log.txt");
    {
        StderrToFile redirect(path);
        log("Resampled", 44100, "->", 48000, "Hz");
    }
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "Resampled 44100 -> 48000 Hz\n");
}

TEST(EngineLog, LinesFromManyThreadsNeverRunIntoEachOther) {
    constexpr int THREADS = 8;
    constexpr int LINES = 300;
    ScratchDir dir;
    const std::string path = dir.file("log.txt");
    {
        StderrToFile redirect(path);
        std::vector<std::thread> threads;
        for (int t = 0; t < THREADS; ++t) {
            threads.emplace_back([t] {
                for (int i = 0; i < LINES; ++i) log_line("thread " + std::to_string(t) + " line " + std::to_string(i));
            });
        }
        for (std::thread& thread : threads) thread.join();
    }
    std::ifstream in(path);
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
