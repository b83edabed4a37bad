// 500 requests in one worker: once its caches are full, resident memory stops growing. The
// requests alternate between two songs and change settings of every segment, so the decoded
// input is replaced and checkpoints are stored, evicted and resumed from throughout.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "cli/serve_setup.h"
#include "demo_song.h"
#include "io/audio_file.h"
#include "render/render_cache.h"
#include "text/json_text.h"

namespace velmar::master {
namespace serve_memory_test {

using text::Json;

std::size_t resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0;
    std::size_t resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Hands the worker one request line at a time and notes the resident memory each time the
// worker asks for the next one, i.e. after it has replied to the previous request.
class RequestSource : public std::streambuf {
public:
    RequestSource(std::vector<std::string> lines) : lines_(std::move(lines)) {}
    std::vector<std::size_t> resident_after_reply;

protected:
    int_type underflow() override {
        if (next_ > 0) resident_after_reply.push_back(resident_bytes());
        if (next_ >= lines_.size()) return traits_type::eof();
        current_ = lines_[next_++] + "\n";
        setg(current_.data(), current_.data(), current_.data() + current_.size());
        return traits_type::to_int_type(current_[0]);
    }

private:
    std::vector<std::string> lines_;
    std::size_t next_ = 0;
    std::string current_;
};

// Counts the reply lines and the error replies without keeping them.
class ReplySink : public std::streambuf {
public:
    std::size_t lines = 0;
    std::size_t errors = 0;
    std::string first_error;

protected:
    int_type overflow(int_type c) override {
        if (c == traits_type::eof()) return traits_type::not_eof(c);
        if (c != '\n') {
            current_ += static_cast<char>(c);
            return c;
        }
        ++lines;
        if (current_.find("\"error\"") != std::string::npos) {
            if (errors++ == 0) first_error = current_;
        }
        current_.clear();
        return c;
    }

private:
    std::string current_;
};

TEST(ServeMemory, FiveHundredRequestsStayWithinTheBudgets) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("velmar-serve-memory-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The budgets below follow the song's frames, so a lower rate keeps every cache decision
    // while each render does less work; a song's worth of leaked samples per request still
    // grows far past the slack over 400 requests.
    constexpr int RATE = 16000;
    constexpr double SECONDS = 0.5;
    const std::string song_a = (dir / "a.wav").string();
    const std::string song_b = (dir / "b.wav").string();
    io::save_audio(song_a, demo::make_demo_song({SECONDS, RATE, 1}), RATE);
    io::save_audio(song_b, demo::make_demo_song({SECONDS, RATE, 2}), RATE);
    const std::string output = (dir / "out.wav").string();

    const std::size_t frames = static_cast<std::size_t>(SECONDS * RATE);
    WorkerSetup setup = cli::serve_setup();
    // Room for levels 2 and 3 but not all three, and for one decoded song.
    setup.render_cache_budget = RenderCache::level_bytes(2, frames, 2) + RenderCache::level_bytes(3, frames, 2) + 1000;
    setup.decoded_input_budget = frames * 2 * 8 + 1000;

    constexpr std::size_t REQUESTS = 500;
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < REQUESTS; ++i) {
        Json request = {{"id", i}, {"input", i % 5 == 3 ? song_b : song_a}, {"output", output}};
        const double step = static_cast<double>(i % 7);
        switch (i % 5) {
            case 1: request["target_lufs"] = -9.0 - step; break;
            case 2: request["width_pct"] = 100.0 + 5.0 * step; break;
            case 4: request["compression"] = 0.1 * step; break;
            default: break;
        }
        lines.push_back(text::dump_json(request, text::NonFinitePolicy::Write));
    }

    RequestSource source(std::move(lines));
    ReplySink sink;
    std::istream in(&source);
    std::ostream out(&sink);
    serve(in, out, setup);

    EXPECT_EQ(sink.lines, REQUESTS + 1);  // the ready line and one reply per request
    EXPECT_EQ(sink.errors, 0u) << sink.first_error;
    ASSERT_EQ(source.resident_after_reply.size(), REQUESTS);
    // AddressSanitizer keeps freed memory in quarantine and maps shadow memory as the heap moves,
    // so resident size says nothing about the engine's own allocations there.
#if !defined(VELMAR_SANITIZED_TESTS)
    const auto& rss = source.resident_after_reply;
    const std::size_t warm = *std::max_element(rss.begin() + 50, rss.begin() + 100);
    const std::size_t late = *std::max_element(rss.begin() + 100, rss.end());
    constexpr std::size_t SLACK = 4u << 20;
    EXPECT_LE(late, warm + SLACK) << "resident after request 100: " << rss[99] << ", after the last: " << rss.back();
#endif
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace velmar::master
