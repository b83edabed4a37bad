// The worker loop's protocol (ready line, replies, error replies, shutdown), its decoded-input
// slot and what a repeated request renders again. Renders end to end are in the cli tests.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <istream>
#include <iterator>
#include <streambuf>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "cli/failure_report.h"
#include "cli/serve_setup.h"
#include "core/engine_error.h"
#include "demo_song.h"
#include "io/audio_file.h"
#include "render/render_chain.h"
#include "text/json_text.h"
#include "worker/decoded_input_slot.h"
#include "worker/serve_loop.h"

namespace velmar::master {
namespace serve_loop_test {

using text::Json;

WorkerSetup small_setup() {
    WorkerSetup setup;
    setup.options = {
        {"input", nullptr, RequestValueKind::Text},
        {"output", nullptr, RequestValueKind::Text},
        {"target", "streaming", RequestValueKind::Text},
        {"target_lufs", nullptr, RequestValueKind::Number},
        {"bitdepth", 24, RequestValueKind::Integer},
        {"dc_remove", true, RequestValueKind::Boolean},
    };
    setup.describe_failure = [](const std::exception_ptr& failure) {
        const cli::FailureDescription d = cli::describe_failure(failure);
        return WorkerFailure{d.message, cli::failure_line(d)};
    };
    setup.render_cache_budget = 1 << 20;
    setup.decoded_input_budget = 1 << 20;
    return setup;
}

std::vector<std::string> session(const std::string& input, const WorkerSetup& setup = small_setup()) {
    std::istringstream in(input);
    std::ostringstream out;
    serve(in, out, setup);
    std::vector<std::string> lines;
    std::istringstream replies(out.str());
    for (std::string line; std::getline(replies, line);) lines.push_back(line);
    EXPECT_TRUE(out.str().empty() || out.str().back() == '\n');
    return lines;
}

TEST(ServeLoop, ReadyFirstAndNothingElseWithoutRequests) {
    EXPECT_EQ(session(""), std::vector<std::string>{R"({"ready": true})"});
    EXPECT_EQ(session("\n   \n\t\r\n"), std::vector<std::string>{R"({"ready": true})"});
}

TEST(ServeLoop, ShutdownEndsTheLoopWithoutAReply) {
    const std::vector<std::string> lines = session(
        "{\"cmd\": \"shutdown\"}\n"
        "{\"id\": 1}\n");
    EXPECT_EQ(lines, std::vector<std::string>{R"({"ready": true})"});

    // Any other command value is no shutdown: the object is a request like any other.
    const std::vector<std::string> other = session("{\"cmd\": \"stop\", \"id\": 2}\n{\"cmd\": 5, \"id\": 3}\n");
    ASSERT_EQ(other.size(), 3u);
    EXPECT_EQ(Json::parse(other[1]).at("error"), "request missing input/output");
    EXPECT_EQ(Json::parse(other[2]).at("id"), 3);
}

TEST(ServeLoop, EveryBadLineIsAnsweredAndTheLoopGoesOn) {
    const std::vector<std::string> lines = session(
        "{\"id\": 1, \"input\": \"a.wav\"\n"                      // not JSON
        "[1, 2]\n"                                                 // JSON, not an object
        "\"text\"\n"
        "{\"id\": \"x\", \"input\": \"a.wav\"}\n"                  // no output
        "{\"id\": [1], \"input\": \"\", \"output\": \"b.wav\"}\n"  // empty input
        "{\"input\": \"a.wav\", \"output\": \"b.wav\", \"bitdepth\": 24.5, \"id\": 4}\n"
        "{\"id\": 5, \"input\": 3, \"output\": \"b.wav\"}\n");
    ASSERT_EQ(lines.size(), 8u);
    const Json bad_json = Json::parse(lines[1]);
    EXPECT_EQ(bad_json.size(), 1u);
    EXPECT_EQ(bad_json.at("error").get<std::string>().rfind("bad request json: ", 0), 0u) << lines[1];
    EXPECT_GT(bad_json.at("error").get<std::string>().size(), std::string("bad request json: ").size());

    for (std::size_t i : {2u, 3u}) {
        const Json reply = Json::parse(lines[i]);
        EXPECT_EQ(reply.size(), 1u) << lines[i];
        EXPECT_FALSE(reply.at("error").get<std::string>().empty());
    }

    EXPECT_EQ(lines[4], R"({"id": "x", "error": "request missing input/output", )"
                        R"("trace": "ValueError: request missing input/output\n"})");
    EXPECT_EQ(Json::parse(lines[5]).at("id"), Json::array({1}));
    EXPECT_EQ(Json::parse(lines[5]).at("error"), "request missing input/output");

    const Json wrong_int = Json::parse(lines[6]);
    EXPECT_EQ(wrong_int.at("id"), 4);
    EXPECT_EQ(wrong_int.at("error"), "request value 'bitdepth' must be an integer");
    EXPECT_EQ(wrong_int.at("trace"), "TypeError: request value 'bitdepth' must be an integer\n");
    EXPECT_EQ(Json::parse(lines[7]).at("error"), "request value 'input' must be a string");
}

TEST(ServeLoop, AFailedRenderIsRepliedWithItsIdAndTheWorkerStaysUsable) {
    const std::string missing = "/nonexistent-velmar-dir/song.wav";
    const std::vector<std::string> lines = session(
        "{\"input\": \"" + missing + "\", \"output\": \"/tmp/x.wav\", \"id\": {\"n\": 1}}\n"
        "{\"input\": \"" + missing + "\", \"output\": \"/tmp/x.wav\"}\n");
    ASSERT_EQ(lines.size(), 3u);
    const Json first = Json::parse(lines[1]);
    EXPECT_EQ(first.at("id"), Json::parse(R"({"n": 1})"));
    const std::string trace = first.at("trace").get<std::string>();
    EXPECT_FALSE(first.at("error").get<std::string>().empty());
    EXPECT_NE(trace.find(first.at("error").get<std::string>()), std::string::npos);
    EXPECT_EQ(trace.back(), '\n');
    EXPECT_TRUE(Json::parse(lines[2]).at("id").is_null());
    EXPECT_EQ(Json::parse(lines[2]).at("error"), first.at("error"));
}

TEST(ServeLoop, TheTraceKeepsTheLast800Characters) {
    WorkerSetup setup = small_setup();
    // 900 characters, each two bytes in UTF-8, then "END\n": the trace is 796 of them and "END\n".
    std::string diagnostic;
    for (int i = 0; i < 900; ++i) diagnostic += "\xc3\xa9";
    diagnostic += "END\n";
    setup.describe_failure = [diagnostic](const std::exception_ptr&) { return WorkerFailure{"boom", diagnostic}; };
    const std::vector<std::string> lines = session("{\"id\": 9}\n", setup);
    ASSERT_EQ(lines.size(), 2u);
    const Json reply = Json::parse(lines[1]);
    EXPECT_EQ(reply.at("error"), "boom");
    std::string expected;
    for (int i = 0; i < 796; ++i) expected += "\xc3\xa9";
    expected += "END\n";
    EXPECT_EQ(reply.at("trace").get<std::string>(), expected);
    // The reply line itself is ASCII: the characters are escaped.
    EXPECT_NE(lines[1].find("\\u00e9END\\n"), std::string::npos);
}

TEST(ServeLoop, RequestValueTypes) {
    const RequestOption number{"x", 1.5, RequestValueKind::Number};
    const RequestOption absent_number{"x", nullptr, RequestValueKind::Number};
    const RequestOption integer{"x", 24, RequestValueKind::Integer};
    const RequestOption string_option{"x", "a", RequestValueKind::Text};
    const RequestOption boolean{"x", false, RequestValueKind::Boolean};
    const RequestOption on_off{"x", 1, RequestValueKind::Switch};
    struct Case {
        const RequestOption* option;
        Json value;
        bool accepted;
    };
    const Case cases[] = {
        {&number, 2, true},           {&number, -0.5, true},        {&number, "1.0", false},
        {&number, true, false},       {&number, nullptr, false},    {&absent_number, nullptr, true},
        {&absent_number, 3.0, true},  {&integer, 16, true},         {&integer, 16.0, true},
        {&integer, 16.5, false},      {&integer, -0.0, true},       {&integer, 1e300, false},
        {&integer, 9223372036854775808.0, false},                   {&integer, -9223372036854775808.0, true},
        {&integer, std::numeric_limits<double>::infinity(), false}, {&on_off, false, true},
        {&on_off, true, true},        {&on_off, 0, true},           {&on_off, 1.0, true},
        {&on_off, "1", false},        {&on_off, 0.5, false},        {&on_off, nullptr, false},
        {&integer, "16", false},      {&integer, false, false},     {&string_option, "", true},
        {&string_option, 1, false},   {&string_option, Json::array(), false}, {&boolean, true, true},
        {&boolean, 1, false},         {&boolean, "true", false},    {&number, std::numeric_limits<double>::quiet_NaN(), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(request_value_error(*c.option, c.value).empty(), c.accepted) << c.value.dump();
    }
    EXPECT_EQ(request_value_error(number, "1"), "request value 'x' must be a number");
    EXPECT_EQ(request_value_error(string_option, 1), "request value 'x' must be a string");
    EXPECT_EQ(request_value_error(boolean, 0), "request value 'x' must be true or false");
    EXPECT_EQ(request_value_error(on_off, "on"), "request value 'x' must be an integer or true or false");
}

TEST(ServeLoop, ALineOverTheLimitIsAnsweredAndSkippedToItsEnd) {
    WorkerSetup setup = small_setup();
    setup.max_line_bytes = 64;
    const std::string at_limit = "{\"id\": 1, \"pad\": \"" + std::string(64 - 20, 'a') + "\"}";
    ASSERT_EQ(at_limit.size(), 64u);
    const std::string over = "{\"id\": 2, \"pad\": \"" + std::string(1000, 'b') + "\"}";
    const std::vector<std::string> lines =
        session(at_limit + "\n" + over + "\n{\"id\": 3}\n" + over, setup);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(Json::parse(lines[1]).at("id"), 1);
    EXPECT_EQ(Json::parse(lines[1]).at("error"), "request missing input/output");
    EXPECT_EQ(lines[2], R"({"error": "bad request: a request line is longer than 64 bytes"})");
    EXPECT_EQ(Json::parse(lines[3]).at("id"), 3);
    EXPECT_EQ(lines[4], lines[2]);  // the last line, without its newline, too
    EXPECT_EQ(MAX_REQUEST_LINE_BYTES, 64u * 1024 * 1024);
}

TEST(ServeLoop, IdsComeBackAsGivenAndAnIdThatIsNotUtf8IsRefused) {
    struct Case {
        std::string id_text;  // as the request writes it
        std::string echoed;   // as the reply must write it
    };
    const Case cases[] = {
        {"7", "7"},
        {"-12", "-12"},
        {"9223372036854775807", "9223372036854775807"},
        {"18446744073709551615", "18446744073709551615"},
        // Integers beyond 64 bits come back digit for digit, not as the nearest double.
        {"18446744073709551616", "18446744073709551616"},
        {"-9223372036854775809", "-9223372036854775809"},
        {"123456789012345678901234567890123456789", "123456789012345678901234567890123456789"},
        {"[1, {\"n\": -100000000000000000000001}]", "[1, {\"n\": -100000000000000000000001}]"},
        {"2.5", "2.5"},
        {"1e400", "Infinity"},  // a float beyond the doubles is one
        {"\"caf\u00e9\"", "\"caf\\u00e9\""},
        {"[1, {\"k\": true}]", "[1, {\"k\": true}]"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> lines = session("{\"id\": " + c.id_text + "}\n");
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1].rfind("{\"id\": " + c.echoed + ", \"error\": ", 0), 0u) << lines[1];
    }
    // Beside the id, a large integer is a number like any other: a number option takes it,
    // an integer option refuses it as beyond the 64-bit integers.
    const std::vector<std::string> large = session(
        "{\"id\": 1, \"target_lufs\": 100000000000000000000000}\n"
        "{\"id\": 2, \"bitdepth\": 100000000000000000000000}\n");
    ASSERT_EQ(large.size(), 3u);
    EXPECT_EQ(Json::parse(large[1]).at("error"), "request missing input/output");
    EXPECT_EQ(Json::parse(large[2]).at("error"), "request value 'bitdepth' must be an integer");

    // \udcff reads as the raw byte 0xFF: no UTF-8 text, in the id or anywhere inside it.
    for (const std::string id_text : {"\"\\udcff\"", "[\"ok\", \"\\udc80\"]", "{\"\\udcfe\": 1}"}) {
        const std::vector<std::string> lines = session("{\"id\": " + id_text + ", \"input\": \"a.wav\"}\n");
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1], R"({"id": null, "error": "bad request: 'id' is not valid UTF-8"})") << id_text;
    }
}

struct SlotFolder {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("velmar-slot-" + std::to_string(::getpid()));
    SlotFolder() { std::filesystem::create_directories(dir); }
    ~SlotFolder() { std::filesystem::remove_all(dir); }
    std::string write(const std::string& name, std::size_t frames, double value) {
        AudioBuffer x(2, frames);
        for (auto& channel : x.channels) std::fill(channel.begin(), channel.end(), value);
        const std::string path = (dir / name).string();
        io::save_audio(path, x, 8000, io::SampleFormat::FLOAT);
        return path;
    }
};

void set_mtime(const std::string& path, long seconds, long nanoseconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(DecodedInputSlot, ReusedUntilTheFileChanges) {
    SlotFolder folder;
    const std::string path = folder.write("a.wav", 100, 0.25);
    set_mtime(path, 1700000000, 1);
    DecodedInputSlot slot(100 * 2 * 8);
    AudioBuffer scratch;
    int rate = 0;
    EXPECT_EQ(slot.load(path, rate, scratch)[0][5], 0.25);
    EXPECT_EQ(rate, 8000);
    EXPECT_TRUE(slot.holds_audio());
    slot.load(path, rate, scratch);
    EXPECT_EQ(slot.decode_count(), 1u);

    // Replaced by other samples with the same size, one nanosecond later.
    folder.write("a.wav", 100, 0.5);
    set_mtime(path, 1700000000, 2);
    EXPECT_EQ(slot.load(path, rate, scratch)[1][7], 0.5);
    EXPECT_EQ(slot.decode_count(), 2u);

    // Another file.
    const std::string other = folder.write("b.wav", 50, -0.125);
    EXPECT_EQ(slot.load(other, rate, scratch).frames(), 50u);
    EXPECT_EQ(slot.decode_count(), 3u);
    slot.load(other, rate, scratch);
    EXPECT_EQ(slot.decode_count(), 3u);
}

TEST(DecodedInputSlot, AnInputOverTheBudgetIsDecodedEveryTime) {
    SlotFolder folder;
    const std::string path = folder.write("a.wav", 101, 0.25);
    DecodedInputSlot slot(100 * 2 * 8);
    AudioBuffer scratch;
    int rate = 0;
    const AudioBuffer& first = slot.load(path, rate, scratch);
    EXPECT_EQ(&first, &scratch);
    EXPECT_EQ(first.frames(), 101u);
    EXPECT_FALSE(slot.holds_audio());
    slot.load(path, rate, scratch);
    EXPECT_EQ(slot.decode_count(), 2u);
}

TEST(DecodedInputSlot, AFailedDecodeLeavesTheSlotEmpty) {
    SlotFolder folder;
    const std::string path = folder.write("a.wav", 10, 0.25);
    DecodedInputSlot slot(1 << 20);
    AudioBuffer scratch;
    int rate = 0;
    slot.load(path, rate, scratch);
    EXPECT_TRUE(slot.holds_audio());
    std::filesystem::remove(path);
    EXPECT_ANY_THROW(slot.load(path, rate, scratch));
    EXPECT_FALSE(slot.holds_audio());
}

// Hands the worker one request at a time; before each, the render work done so far is noted
// and the step given for that request runs (a change to the files).
class StepwiseRequests : public std::streambuf {
public:
    struct Step {
        Json request;
        std::function<void()> before;
    };
    explicit StepwiseRequests(std::vector<Step> steps) : steps_(std::move(steps)) {}
    // The work done by each request: the counts after it less the counts before it.
    std::vector<RenderWorkCounts> work;

protected:
    int_type underflow() override {
        const RenderWorkCounts now = render_work_counts();
        if (next_ > 0) work.push_back({now.segments - last_.segments, now.loudness_stages - last_.loudness_stages});
        last_ = now;
        if (next_ >= steps_.size()) return traits_type::eof();
        Step& step = steps_[next_++];
        if (step.before) step.before();
        last_ = render_work_counts();
        current_ = text::dump_json(step.request, text::NonFinitePolicy::Write) + "\n";
        setg(current_.data(), current_.data(), current_.data() + current_.size());
        return traits_type::to_int_type(current_[0]);
    }

private:
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    std::string current_;
    RenderWorkCounts last_;
};

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The replies after the ready line, read; each request's work in `work`.
std::vector<Json> stepwise_session(std::vector<StepwiseRequests::Step> steps, std::vector<RenderWorkCounts>& work) {
    StepwiseRequests source(std::move(steps));
    std::istream in(&source);
    std::ostringstream out;
    serve(in, out, cli::serve_setup());
    work = source.work;
    std::vector<Json> replies;
    std::istringstream lines(out.str());
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) replies.push_back(Json::parse(line));
    return replies;
}

Json without_id_and_output(Json report) {
    report.erase("id");
    report.erase("output");
    return report;
}

TEST(ServeLoop, ARepeatIsAnsweredFromTheLastRenderAndALoudnessChangeResumesAfterSegmentThree) {
    SlotFolder folder;
    constexpr int RATE = 16000;
    const std::string song = (folder.dir / "song.wav").string();
    io::save_audio(song, demo::make_demo_song({3.0, RATE, 1}), RATE);
    const auto out = [&](const char* name) { return (folder.dir / name).string(); };
    const auto request = [&](int id, const char* target, const char* output) {
        return Json{{"id", id}, {"input", song}, {"output", out(output)}, {"target", target}};
    };

    std::vector<RenderWorkCounts> work;
    const std::vector<Json> replies = stepwise_session(
        {
            {request(1, "streaming", "a.wav"), {}},
            // Another output in another folder: a copy of the same file.
            {request(2, "streaming", "other/b.wav"), [&] { std::filesystem::create_directories(out("other")); }},
            {request(3, "streaming", "other/b.wav"), {}},  // the file itself: nothing written
            {request(4, "cd", "c.wav"), {}},               // another target: the loudness stage only
            {request(5, "cd", "d.wav"), {}},               // beside the last: the same file
            // The file the last render left is replaced: the request renders again.
            {request(6, "cd", "e.wav"),
             [&] {
                 std::ofstream(out("x.wav")) << "x";
                 std::filesystem::rename(out("x.wav"), out("d.wav"));
             }},
            // Another song under the same name: everything renders again.
            {request(7, "cd", "f.wav"),
             [&] { io::save_audio(song, demo::make_demo_song({3.0, RATE, 2}), RATE); }},
            // Another container: the file is written anew.
            {request(8, "cd", "g.flac"), {}},
        },
        work);
    ASSERT_EQ(replies.size(), 8u);
    for (const Json& reply : replies) ASSERT_FALSE(reply.contains("error")) << reply.dump();
    ASSERT_EQ(work.size(), 8u);
    struct Expected {
        std::uint64_t segments;
        std::uint64_t loudness_stages;
    };
    const Expected expected[] = {{3, 1}, {0, 0}, {0, 0}, {0, 1}, {0, 0}, {0, 1}, {3, 1}, {0, 1}};
    for (std::size_t i = 0; i < work.size(); ++i) {
        EXPECT_EQ(work[i].segments, expected[i].segments) << "request " << i + 1;
        EXPECT_EQ(work[i].loudness_stages, expected[i].loudness_stages) << "request " << i + 1;
    }
    for (std::size_t i = 0; i < replies.size(); ++i) EXPECT_EQ(replies[i].at("id"), static_cast<int>(i + 1));
    EXPECT_EQ(replies[1].at("output"), out("other/b.wav"));
    EXPECT_EQ(without_id_and_output(replies[1]), without_id_and_output(replies[0]));
    EXPECT_EQ(without_id_and_output(replies[4]), without_id_and_output(replies[3]));

    // Each answer is what a worker that renders the request first gives.
    const std::string song_one = (folder.dir / "song_one.wav").string();
    io::save_audio(song_one, demo::make_demo_song({3.0, RATE, 1}), RATE);
    std::vector<RenderWorkCounts> cold_work;
    const std::vector<Json> cold = stepwise_session(
        {{Json{{"id", 1}, {"input", song_one}, {"output", out("cold_streaming.wav")}, {"target", "streaming"}}, {}}},
        cold_work);
    const std::vector<Json> cold_cd = stepwise_session(
        {{Json{{"id", 1}, {"input", song_one}, {"output", out("cold_cd.wav")}, {"target", "cd"}}, {}}}, cold_work);
    ASSERT_EQ(cold.size(), 1u);
    ASSERT_EQ(cold_cd.size(), 1u);
    const auto same_source = [&](Json report) {
        report = without_id_and_output(std::move(report));
        report.erase("input");
        return report;
    };
    EXPECT_EQ(same_source(replies[1]), same_source(cold[0]));
    EXPECT_EQ(same_source(replies[3]), same_source(cold_cd[0]));
    EXPECT_EQ(same_source(replies[5]), same_source(cold_cd[0]));
    const std::string streaming_bytes = file_bytes(out("cold_streaming.wav"));
    const std::string cd_bytes = file_bytes(out("cold_cd.wav"));
    EXPECT_GT(streaming_bytes.size(), 44u);
    EXPECT_EQ(file_bytes(out("a.wav")), streaming_bytes);
    EXPECT_EQ(file_bytes(out("other/b.wav")), streaming_bytes);
    EXPECT_EQ(file_bytes(out("c.wav")), cd_bytes);
    EXPECT_EQ(file_bytes(out("e.wav")), cd_bytes);
    EXPECT_NE(file_bytes(out("f.wav")), cd_bytes);
    EXPECT_EQ(file_bytes(out("g.flac")).substr(0, 4), "fLaC");
}

}  // namespace
}  // namespace velmar::master
