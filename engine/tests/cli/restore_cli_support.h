#pragma once
// Shared steps of the restoration commands' end-to-end tests: writing inputs, running a
// command on them and reading its one-line document.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/engine_child.h"
#include "cli/engine_runner.h"
#include "io/audio_file.h"
#include "text/json_text.h"

namespace velmar::test {

// `audio` as a 32-bit float WAV named `name` in `dir`.
inline std::string write_wav(const TempDir& dir, const std::string& name, const AudioBuffer& audio, int rate) {
    const std::string path = dir.file(name);
    io::save_audio(path, audio, rate, io::SampleFormat::FLOAT);
    return path;
}

// Runs the engine and parses its document, checking exit status 0, one line, nothing else.
inline text::Json run_document(const std::vector<std::string>& args) {
    const RunResult result = run_engine(args);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1) << result.out;
    if (result.exit_status != 0 || result.out.empty()) return text::Json::object();
    return text::parse_json(result.out);
}

inline std::vector<std::string> keys_of(const text::Json& record) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : record.items()) keys.push_back(key);
    return keys;
}

// A failed run: status 1, nothing on standard output, `line` last on standard error (or, with
// `prefix_only`, a last line that starts with it).
inline void expect_failure(const RunResult& result, const std::string& line, bool prefix_only = false) {
    EXPECT_EQ(result.exit_status, 1) << result.err;
    EXPECT_EQ(result.out, "");
    if (prefix_only) {
        EXPECT_EQ(result.last_err_line().rfind(line, 0), 0u) << result.last_err_line();
    } else {
        EXPECT_EQ(result.last_err_line(), line);
    }
}

// The failures every restoration command shares: a missing file, a file without frames and a
// missing INPUT argument.
inline void expect_input_failures(const std::string& command) {
    const TempDir dir;
    expect_failure(run_engine({command, dir.file("missing.wav")}), "LibsndfileError: Error opening", true);
    const std::string empty = dir.file("empty.wav");
    write_bytes(empty, wav_bytes(44100, 2, 16, 1, ""));  // a header with an empty data chunk
    expect_failure(run_engine({command, empty}), "ValueError: The audio file '" + empty + "' contains no audio frames.");
    const RunResult no_input = run_engine({command});
    EXPECT_EQ(no_input.exit_status, 2);
    EXPECT_EQ(no_input.out, "");
}

}  // namespace velmar::test
