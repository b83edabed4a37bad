// velmar-engine serve under a long mixed session: 1,000 good and bad requests in one worker.
// Every good reply and its file equal a one-shot `master` run of the same request, every bad
// request gets its error reply and leaves the last good file as it was, and the worker's
// resident memory stops growing once its caches are full.
//
// The session runs in blocks of ten requests on one song with one set of early-stage settings;
// blocks alternate between two songs, so each block opens with a render from the start (a new
// source empties the checkpoints) and its other good requests change only the loudness stage
// or the fades, which resume after segment 3. Resumes from the single-precision levels 1 and 2
// are close to, not equal to, a one-shot render and are checked in serve_cli_test.cpp.
//
// Also here: a song too long to master in the machine's memory is refused from its header, by
// a one-shot run and by the worker alike.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "cli/engine_child.h"
#include "cli/engine_runner.h"
#include "cli/serve_worker.h"
#include "cli/tested_programs.h"
#include "demo_song.h"
#include "io/audio_file.h"
#include "text/json_text.h"

namespace velmar::test {
namespace serve_soak_cli_test {

using text::Json;

constexpr std::size_t REQUESTS = 1000;
constexpr std::size_t BLOCK = 10;
constexpr int RATE = 22050;
constexpr double SONG_SEC = 0.5;

// One group of settings: as request fields and as master options.
struct Settings {
    Json fields;
    std::vector<std::string> options;
};

const std::vector<Settings>& early_settings() {
    static const std::vector<Settings> table = {
        {Json::object(), {}},
        {Json{{"compression", 0.7}, {"comp_mode", "punchy"}}, {"--compression", "0.7", "--comp-mode", "punchy"}},
        {Json{{"width_pct", 125.0}, {"drive", 0.3}, {"preset", "warm"}},
         {"--width-pct", "125.0", "--drive", "0.3", "--preset", "warm"}},
    };
    return table;
}

const std::vector<Settings>& late_settings() {
    static const std::vector<Settings> table = {
        {Json::object(), {}},
        {Json{{"target_lufs", -10.5}}, {"--target-lufs", "-10.5"}},
        {Json{{"fade_out", 0.4}, {"fade_out_shape", 0.5}}, {"--fade-out", "0.4", "--fade-out-shape", "0.5"}},
    };
    return table;
}

// What a one-shot run of one good request gave.
struct Expected {
    Json report;
    std::string file;
};

struct GoodKey {
    std::size_t song;
    std::size_t early;
    std::size_t late;
    bool operator<(const GoodKey& other) const {
        return std::tie(song, early, late) < std::tie(other.song, other.early, other.late);
    }
};

Json with_fields(Json request, const Json& fields) {
    for (const auto& [key, value] : fields.items()) request[key] = value;
    return request;
}

Json without_output(Json report) {
    report.erase("output");
    return report;
}

std::string line_of(const Json& request) { return text::dump_json(request, text::NonFinitePolicy::Write); }

// A bad request of kind `kind` for the block's song and settings: its line, the error the reply
// must carry (exactly, or as its start when `prefix`), and whether the reply names the id.
struct BadRequest {
    std::string line;
    std::string error;
    bool prefix = false;
    bool has_id = true;
};

TEST(ServeSoak, ThousandMixedRequestsMatchOneShotRunsWithFlatMemory) {
    const TempDir dir;
    const std::vector<std::string> songs = {dir.file("song a.wav"), dir.file("song-b.wav")};
    io::save_audio(songs[0], demo::make_demo_song({SONG_SEC, RATE, 11}), RATE);
    io::save_audio(songs[1], demo::make_demo_song({SONG_SEC, RATE, 12}), RATE);
    const std::string output = dir.file("out.wav");

    // The one-shot runs, three at a time, each to a file of its own.
    std::map<GoodKey, Expected> expected;
    std::vector<GoodKey> keys;
    for (std::size_t s = 0; s < songs.size(); ++s)
        for (std::size_t e = 0; e < early_settings().size(); ++e)
            for (std::size_t l = 0; l < late_settings().size(); ++l) keys.push_back({s, e, l});
    constexpr std::size_t AT_ONCE = 3;
    for (std::size_t first = 0; first < keys.size(); first += AT_ONCE) {
        std::vector<std::unique_ptr<EngineChild>> runs;
        for (std::size_t k = first; k < std::min(keys.size(), first + AT_ONCE); ++k) {
            const GoodKey& key = keys[k];
            std::vector<std::string> args = {"master", songs[key.song], dir.file("one_shot" + std::to_string(k) + ".wav")};
            for (const auto* part : {&early_settings()[key.early].options, &late_settings()[key.late].options})
                args.insert(args.end(), part->begin(), part->end());
            runs.push_back(std::make_unique<EngineChild>(args, std::map<std::string, std::string>{}));
        }
        for (std::size_t k = first; k < std::min(keys.size(), first + AT_ONCE); ++k) {
            const EngineChild::Ending ending = runs[k - first]->wait();
            ASSERT_EQ(ending.exit_status, std::optional<int>(0)) << ending.err;
            const std::string file = dir.file("one_shot" + std::to_string(k) + ".wav");
            expected[keys[k]] = {without_output(text::parse_json(ending.out)), file_bytes(file)};
            ASSERT_EQ(std::remove(file.c_str()), 0);
        }
    }

    ServeWorker worker;
    ASSERT_EQ(worker.reply(), std::optional<std::string>(R"({"ready": true})"));

    // Positions of the bad requests within a block (the block's first request is good).
    const std::vector<std::size_t> bad_positions = {2, 5, 7, 8};
    std::size_t bad_count = 0;
    std::size_t good_count = 0;
    std::optional<std::string> last_good_file;
    std::vector<std::size_t> resident;
    resident.reserve(REQUESTS);
    for (std::size_t i = 0; i < REQUESTS; ++i) {
        const std::size_t block = i / BLOCK;
        const std::size_t position = i % BLOCK;
        const std::size_t song = block % songs.size();
        const std::size_t early = (block / songs.size()) % early_settings().size();
        const Json id = static_cast<std::int64_t>(i);
        const Json base = with_fields(Json{{"id", id}, {"input", songs[song]}, {"output", output}},
                                      early_settings()[early].fields);
        SCOPED_TRACE("request " + std::to_string(i));

        if (std::find(bad_positions.begin(), bad_positions.end(), position) != bad_positions.end()) {
            const std::size_t kind = bad_count++ % 9;
            BadRequest bad;
            switch (kind) {
                case 0:
                    bad = {line_of(base).substr(0, 20), "bad request json: ", true, false};
                    break;
                case 1:
                    bad = {"[" + line_of(base) + "]", "bad request: a request is a JSON object", false, false};
                    break;
                case 2:
                    bad = {line_of(with_fields(base, Json{{"width_pct", "wide"}})),
                           "request value 'width_pct' must be a number"};
                    break;
                case 3: {
                    Json request = base;
                    request.erase("output");
                    bad = {line_of(request), "request missing input/output"};
                    break;
                }
                case 4:
                    bad = {line_of(with_fields(base, Json{{"input", dir.file("missing.wav")}})), "Error opening '", true};
                    break;
                case 5:
                    bad = {line_of(with_fields(base, Json{{"output", songs[song] + "/out.wav"}})),
                           "[Errno 20] Not a directory: '", true};
                    break;
                case 6:
                    bad = {line_of(with_fields(base, Json{{"output", dir.file("out.xyz")}})),
                           "Cannot write audio files of type '.xyz' ('" + dir.file("out.xyz") +
                               "'): use .wav, .aif, .aiff, .flac or .ogg."};
                    break;
                case 7:
                    bad = {line_of(with_fields(base, Json{{"bitdepth", 24.5}})), "request value 'bitdepth' must be an integer"};
                    break;
                default:
                    bad = {line_of(with_fields(base, Json{{"stems_json", "[{\"path\": "}})), "", true};
                    break;
            }
            worker.send(bad.line);
            const std::optional<std::string> line = worker.reply();
            ASSERT_TRUE(line) << "no reply to " << bad.line;
            const Json reply = text::parse_json(*line);
            ASSERT_TRUE(reply.contains("error")) << *line;
            const std::string error = reply.at("error").get<std::string>();
            if (bad.prefix) {
                EXPECT_EQ(error.rfind(bad.error, 0), 0u) << error;
            } else {
                EXPECT_EQ(error, bad.error);
            }
            if (bad.has_id) {
                EXPECT_EQ(reply.at("id"), id);
            } else {
                EXPECT_FALSE(reply.contains("id"));
            }
            // Nothing is lost: the last good file is still there, unchanged.
            if (last_good_file) {
                EXPECT_TRUE(file_bytes(output) == *last_good_file);
            }
            EXPECT_TRUE(entries_starting_with(dir.path, "out.xyz").empty());
        } else {
            const std::size_t late = (position * 7 + block) % late_settings().size();
            worker.send(line_of(with_fields(base, late_settings()[late].fields)));
            const std::optional<std::string> line = worker.reply();
            ASSERT_TRUE(line);
            Json reply = text::parse_json(*line);
            ASSERT_FALSE(reply.contains("error")) << *line;
            EXPECT_EQ(reply.back(), id);  // the id comes last
            EXPECT_EQ(reply.at("output"), output);
            reply.erase("id");
            reply = without_output(std::move(reply));
            const Expected& want = expected.at({song, early, late});
            EXPECT_EQ(reply, want.report) << "song " << song << ", early " << early << ", late " << late;
            const std::string written = file_bytes(output);
            EXPECT_TRUE(written == want.file) << "song " << song << ", early " << early << ", late " << late;
            last_good_file = written;
            ++good_count;
        }
        if (::testing::Test::HasFailure()) break;
        resident.push_back(worker.resident_bytes());
    }
    EXPECT_EQ(good_count, REQUESTS - REQUESTS / BLOCK * bad_positions.size());
    worker.send(R"({"cmd": "shutdown"})");
    EXPECT_EQ(worker.wait(), 0);

    // Once both songs and every settings group have been through the caches (the first 60
    // requests), resident memory stays within a few pages of what it reached by request 200.
    ASSERT_EQ(resident.size(), REQUESTS);
    // AddressSanitizer keeps freed memory in quarantine and maps shadow memory as the heap moves,
    // so resident size says nothing about the engine's own allocations there.
    if (!programs_sanitized()) {
        const std::size_t warm = *std::max_element(resident.begin() + 100, resident.begin() + 200);
        const std::size_t late = *std::max_element(resident.begin() + 200, resident.end());
        constexpr std::size_t SLACK = 4u << 20;
        EXPECT_LE(late, warm + SLACK) << "resident after request 200: " << resident[199]
                                      << ", after the last: " << resident.back();
    }
}

// A WAV header stating 4,000,000,000 one-byte mono frames at 8 kHz (139 hours; 64 GB as
// samples), in a sparse file of the stated size.
std::string huge_song(const TempDir& dir) {
    const auto put = [](std::string& out, std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    constexpr std::uint64_t DATA = 4'000'000'000ull;
    std::string header = "RIFF";
    put(header, 36 + DATA, 4);
    header += "WAVEfmt ";
    put(header, 16, 4);
    put(header, 1, 2);     // PCM
    put(header, 1, 2);     // mono
    put(header, 8000, 4);  // rate
    put(header, 8000, 4);  // bytes per second
    put(header, 1, 2);     // block align
    put(header, 8, 2);     // bits
    header += "data";
    put(header, DATA, 4);
    const std::string path = dir.file("huge.wav");
    write_bytes(path, header);
    EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(header.size() + DATA)), 0);
    return path;
}

TEST(MasterMemory, ASongTooLongForTheMachineIsRefusedBeforeDecoding) {
    const TempDir dir;
    const std::string song = huge_song(dir);
    const std::string expected = "MemoryError: The audio file '" + song + "' is too long to master on this machine: ";

    const RunResult one_shot = run_engine({"master", song, dir.file("out.wav")});
    EXPECT_EQ(one_shot.exit_status, 1);
    EXPECT_EQ(one_shot.out, "");
    EXPECT_EQ(one_shot.last_err_line().rfind(expected, 0), 0u) << one_shot.err;

    ServeWorker worker;
    ASSERT_TRUE(worker.reply());
    worker.send(line_of(Json{{"id", 1}, {"input", song}, {"output", dir.file("out.wav")}}));
    const Json reply = text::parse_json(worker.reply().value_or("{}"));
    EXPECT_EQ(reply.at("id"), 1);
    const std::string error = reply.value("error", "");
    EXPECT_EQ(("MemoryError: " + error).rfind(expected, 0), 0u) << error;
    worker.close_input();
    EXPECT_EQ(worker.wait(), 0);
    EXPECT_EQ(entries_of(dir.path), (std::vector<std::string>{"huge.wav"}));
}

}  // namespace
}  // namespace velmar::test
