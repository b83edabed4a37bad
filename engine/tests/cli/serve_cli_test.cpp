// velmar-engine serve end to end: a scripted session against one worker, its replies compared
// with one-shot master runs of the same settings, where each render resumed, the error replies
// and the shutdown.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/engine_runner.h"
#include "cli/serve_worker.h"
#include "demo_song.h"
#include "io/audio_file.h"
#include "text/json_text.h"

namespace velmar::test {
namespace serve_cli_test {

using text::Json;

std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

Json request(const std::string& song, const std::string& output, int id, const Json& extra = Json::object()) {
    Json r = {{"input", song}, {"output", output}, {"id", id}};
    for (const auto& [key, value] : extra.items()) r[key] = value;
    return r;
}

// The report with the fields that name the request's own files and id taken out.
Json without_names(Json report) {
    report.erase("id");
    report.erase("output");
    return report;
}

std::string resumed_level(const std::string& errors) {
    if (errors.find("Answered from the last render") != std::string::npos) return "finished";
    const std::string mark = "Render resumed after segment ";
    const auto at = errors.find(mark);
    return at == std::string::npos ? "none" : errors.substr(at + mark.size(), 1);
}

TEST(ServeCommand, ScriptedSession) {
    const TempDir dir;
    const std::string song = dir.file("song.wav");
    io::save_audio(song, demo::make_demo_song({4.0, 44100, 1}), 44100);

    ServeWorker worker;
    ASSERT_EQ(worker.reply(), std::optional<std::string>(R"({"ready": true})"));

    struct Step {
        const char* what;
        Json extra;           // settings beside input, output and id
        std::vector<std::string> one_shot;  // the same settings as master options
        const char* resumed;  // the segment the render resumed after, "none", or "finished" (no render)
    };
    const std::vector<Step> steps = {
        {"first render", Json::object(), {}, "none"},
        {"the same render again", Json::object(), {}, "finished"},
        {"only the loudness target", Json{{"target_lufs", -10.5}}, {"--target-lufs", "-10.5"}, "3"},
        {"a switch as a boolean, an integer as a whole float",
         Json{{"loudness_enabled", false}, {"bitdepth", 16.0}}, {"--loudness-enabled", "0", "--bitdepth", "16"}, "3"},
        {"the width", Json{{"width_pct", 130.0}}, {"--width-pct", "130.0"}, "2"},
        {"the compression", Json{{"compression", 0.8}}, {"--compression", "0.8"}, "1"},
        {"the DC removal (segment 1)", Json{{"dc_remove", false}}, {"--no-dc-remove"}, "none"},
        {"trims (another source)", Json{{"trim_start", 0.5}, {"trim_end", 0.25}},
         {"--trim-start", "0.5", "--trim-end", "0.25"}, "none"},
    };
    std::optional<Json> first_report;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE(step.what);
        const std::string out = dir.file("worker" + std::to_string(i) + ".wav");
        worker.send(text::dump_json(request(song, out, static_cast<int>(i) + 1, step.extra), text::NonFinitePolicy::Write));
        const std::optional<std::string> line = worker.reply();
        ASSERT_TRUE(line);
        const Json reply = text::parse_json(*line);
        ASSERT_FALSE(reply.contains("error")) << *line;
        EXPECT_EQ(reply.back(), static_cast<int>(i) + 1);  // `id` comes last
        EXPECT_EQ(reply.at("output"), out);
        EXPECT_EQ(resumed_level(worker.new_errors()), step.resumed);

        const std::string one_shot_out = dir.file("one_shot" + std::to_string(i) + ".wav");
        std::vector<std::string> args = {"master", song, one_shot_out};
        args.insert(args.end(), step.one_shot.begin(), step.one_shot.end());
        const RunResult one_shot = run_engine(args);
        ASSERT_EQ(one_shot.exit_status, 0) << one_shot.err;
        if (std::string(step.resumed) == "none" || std::string(step.resumed) == "3" ||
            std::string(step.resumed) == "finished") {
            // A full render, a resume after segment 3 and the last render's answer give exactly
            // what a one-shot run gives.
            EXPECT_EQ(without_names(reply), without_names(text::parse_json(one_shot.out)));
            EXPECT_EQ(bytes_of(out), bytes_of(one_shot_out));
        } else {
            // Levels 1 and 2 are kept in single precision: close to the one-shot render.
            const AudioBuffer a = io::load_audio(out).audio;
            const AudioBuffer b = io::load_audio(one_shot_out).audio;
            ASSERT_EQ(a.frames(), b.frames());
            double largest = 0.0;
            for (std::size_t c = 0; c < a.channel_count(); ++c) {
                for (std::size_t n = 0; n < a.frames(); ++n) largest = std::max(largest, std::abs(a[c][n] - b[c][n]));
            }
            EXPECT_LT(largest, 1e-6);  // a few steps of the 24-bit file
            EXPECT_NEAR(reply.at("after").at("lufs").get<double>(),
                        text::parse_json(one_shot.out).at("after").at("lufs").get<double>(), 0.01);
        }
        if (i == 0) first_report = reply;
        if (i == 1) {
            EXPECT_EQ(without_names(reply), without_names(*first_report));
            EXPECT_EQ(bytes_of(out), bytes_of(dir.file("worker0.wav")));
        }
    }

    // Bad requests, each answered while the worker goes on.
    worker.send(R"({"id": 20, "input": )");
    const Json bad_json = text::parse_json(worker.reply().value_or("{}"));
    ASSERT_EQ(bad_json.size(), 1u);
    EXPECT_EQ(bad_json.at("error").get<std::string>().rfind("bad request json: ", 0), 0u);

    worker.send("[1, 2, 3]");
    const Json not_object = text::parse_json(worker.reply().value_or("{}"));
    EXPECT_EQ(not_object.size(), 1u);
    EXPECT_TRUE(not_object.contains("error"));

    worker.send("   ");  // blank: no reply
    worker.send(text::dump_json(Json{{"id", 21}, {"input", song}}, text::NonFinitePolicy::Write));
    EXPECT_EQ(worker.reply(), std::optional<std::string>(R"({"id": 21, "error": "request missing input/output", )"
                                                          R"("trace": "ValueError: request missing input/output\n"})"));

    worker.send(text::dump_json(request(song, dir.file("typed.wav"), 22, Json{{"target_lufs", "loud"}}),
                                text::NonFinitePolicy::Write));
    const Json typed = text::parse_json(worker.reply().value_or("{}"));
    EXPECT_EQ(typed.at("id"), 22);
    EXPECT_EQ(typed.at("error"), "request value 'target_lufs' must be a number");
    EXPECT_FALSE(std::ifstream(dir.file("typed.wav")).good());

    worker.send(text::dump_json(request(song, dir.file("bogus.wav"), 26, Json{{"target", "bogus"}}),
                                text::NonFinitePolicy::Write));
    const Json bogus = text::parse_json(worker.reply().value_or("{}"));
    EXPECT_EQ(bogus.at("id"), 26);
    EXPECT_EQ(bogus.at("error"), "unknown target 'bogus'; expected one of: streaming, apple, youtube, cd, club, ultra");
    EXPECT_FALSE(std::ifstream(dir.file("bogus.wav")).good());

    // Still serving: the first settings again give the first render's file.
    const std::string again = dir.file("again.wav");
    worker.send(text::dump_json(request(song, again, 23), text::NonFinitePolicy::Write));
    const Json again_reply = text::parse_json(worker.reply().value_or("{}"));
    EXPECT_EQ(without_names(again_reply), without_names(*first_report));
    EXPECT_EQ(bytes_of(again), bytes_of(dir.file("worker0.wav")));
    worker.new_errors();

    // A touched input is decoded again and renders from the start.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1'700'000'000, 42}};
    ASSERT_EQ(::utimensat(AT_FDCWD, song.c_str(), times, 0), 0);
    const std::string touched = dir.file("touched.wav");
    worker.send(text::dump_json(request(song, touched, 24), text::NonFinitePolicy::Write));
    const Json touched_reply = text::parse_json(worker.reply().value_or("{}"));
    EXPECT_EQ(without_names(touched_reply), without_names(*first_report));
    EXPECT_EQ(resumed_level(worker.new_errors()), "none");

    // The shutdown and a request after it go in one write, below the size a pipe takes at once:
    // written one by one, the second would find the worker already gone whenever the test
    // is slower than the worker (a loaded machine), and the write would fail.
    const std::string after_shutdown =
        std::string(R"({"cmd": "shutdown"})") + "\n" +
        text::dump_json(request(song, dir.file("never.wav"), 25), text::NonFinitePolicy::Write);
    ASSERT_LT(after_shutdown.size() + 1, std::size_t{PIPE_BUF});
    worker.send(after_shutdown);
    EXPECT_EQ(worker.reply(10.0), std::nullopt);
    EXPECT_EQ(worker.wait(), 0);
    EXPECT_FALSE(std::ifstream(dir.file("never.wav")).good());
}

TEST(ServeCommand, AHugeLineIsRefusedAndItsMemoryGivenBack) {
    ServeWorker worker;
    ASSERT_EQ(worker.reply(), std::optional<std::string>(R"({"ready": true})"));
    worker.send(R"({"id": 1})");
    ASSERT_TRUE(worker.reply());
    const std::size_t before = worker.resident_bytes();

    // Over the 64 MiB limit: refused without being held.
    worker.send(R"({"id": 2, "pad": ")" + std::string(std::size_t{80} << 20, 'x') + R"("})");
    EXPECT_EQ(worker.reply(), std::optional<std::string>(
                                  R"({"error": "bad request: a request line is longer than 67108864 bytes"})"));
    EXPECT_LT(worker.resident_bytes(), before + (std::size_t{32} << 20));

    // Under it: answered, and by the time the reply comes the line's memory is given back.
    worker.send(R"({"id": 3, "pad": ")" + std::string(std::size_t{60} << 20, 'y') + R"("})");
    const Json under = text::parse_json(worker.reply().value_or("{}"));
    EXPECT_EQ(under.at("id"), 3);
    EXPECT_EQ(under.at("error"), "request missing input/output");
    EXPECT_LT(worker.resident_bytes(), before + (std::size_t{32} << 20));

    // Eight million small values parse into some 130 MB of nodes, whose freeing takes a while.
    std::string values = R"({"id": 4, "pad": [0)";
    for (int i = 1; i < (8 << 20); ++i) values += ",0";
    worker.send(values + "]}");
    EXPECT_EQ(text::parse_json(worker.reply().value_or("{}")).at("id"), 4);
    EXPECT_LT(worker.resident_bytes(), before + (std::size_t{32} << 20));

    worker.close_input();
    EXPECT_EQ(worker.wait(), 0);
}

TEST(ServeCommand, EndOfInputEndsTheWorker) {
    const RunResult result = run_engine({"serve"});  // standard input is /dev/null
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, "{\"ready\": true}\n");
}

TEST(ServeCommand, ChangedStemSettingsRenderFromTheStart) {
    const TempDir dir;
    Json specs = Json::array();
    const char* names[] = {"Drums", "Bass"};
    for (int i = 0; i < 2; ++i) {
        const std::string path = dir.file(std::string(names[i]) + ".wav");
        io::save_audio(path, demo::make_demo_song({2.0, 44100, static_cast<std::uint32_t>(i + 3)}), 44100);
        specs.push_back(Json{{"path", path}, {"name", names[i]}, {"comp_amount", 0.4}});
    }
    const auto stem_request = [&](int id, const Json& stem_specs, const Json& extra) {
        Json r = request(dir.file("absent.wav"), dir.file("out" + std::to_string(id) + ".wav"), id, extra);
        r["stems_json"] = text::dump_json(stem_specs, text::NonFinitePolicy::Write);
        return text::dump_json(r, text::NonFinitePolicy::Write);
    };
    Json other_eq = specs;
    other_eq[1]["eq"] = Json::array({Json{{"kind", "peak"}, {"freq", 200.0}, {"gain", -3.0}, {"q", 1.0}}});

    struct Step {
        const char* what;
        Json specs;
        Json extra;
        const char* resumed;
    };
    const std::vector<Step> steps = {
        {"first render", specs, Json::object(), "none"},
        {"the same again", specs, Json::object(), "3"},
        {"one stem's EQ", other_eq, Json::object(), "none"},
        {"the stem chain order", other_eq, Json{{"stem_chain_order", "suppressorAfterCompressor"}}, "none"},
        {"the same order again", other_eq, Json{{"stem_chain_order", "suppressorAfterCompressor"}}, "3"},
    };
    ServeWorker worker;
    ASSERT_TRUE(worker.reply());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].what);
        worker.send(stem_request(static_cast<int>(i), steps[i].specs, steps[i].extra));
        const Json reply = text::parse_json(worker.reply().value_or("{}"));
        ASSERT_FALSE(reply.contains("error")) << reply.dump();
        EXPECT_EQ(reply.at("stems").at("count"), 2);
        EXPECT_EQ(resumed_level(worker.new_errors()), steps[i].resumed);
    }
    worker.close_input();
    EXPECT_EQ(worker.wait(), 0);
}

}  // namespace
}  // namespace velmar::test
