// velmar-engine master end to end: the written file, the report's shape, determinism, output
// rates, stem sets and what a failed render leaves behind.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/engine_runner.h"
#include "demo_song.h"
#include "io/audio_file.h"
#include "text/json_text.h"

namespace velmar::test {
namespace master_cli_test {

using text::Json;

std::vector<std::string> keys_of(const Json& record) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : record.items()) keys.push_back(key);
    return keys;
}

std::string write_demo_song(const TempDir& dir, double duration_sec = 6.0, int rate = 44100) {
    const std::string path = dir.file("song.wav");
    io::save_audio(path, demo::make_demo_song({duration_sec, rate, 1}), rate);
    return path;
}

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct FileFormat {
    int format = 0;
    int rate = 0;
    int channels = 0;
};

FileFormat format_of(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return {};
    sf_close(file);
    return {info.format, info.samplerate, info.channels};
}

TEST(MasterCommand, WritesA24BitWavAndPrintsTheReport) {
    const TempDir dir;
    const std::string song = write_demo_song(dir);
    const std::string out = dir.file("out.wav");
    const RunResult result = run_engine({"master", song, out});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1);

    const FileFormat format = format_of(out);
    EXPECT_EQ(format.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    EXPECT_EQ(format.rate, 44100);
    EXPECT_EQ(format.channels, 2);

    const Json report = text::parse_json(result.out);
    EXPECT_EQ(keys_of(report),
              (std::vector<std::string>{"input", "output", "target", "intensity", "preset", "sample_rate", "before",
                                        "after", "plan", "limiter_gain_reduction_db", "makeup_gain_db",
                                        "dyneq_gain_reduction_db", "bass_control_gain_reduction_db", "stems"}));
    EXPECT_EQ(report["input"], song);
    EXPECT_EQ(report["output"], out);
    EXPECT_EQ(report["target"], "streaming");
    EXPECT_EQ(report["intensity"], 0.5);
    EXPECT_EQ(report["preset"], "universal");
    EXPECT_EQ(report["sample_rate"], 44100);
    EXPECT_TRUE(report["stems"].is_null());
    EXPECT_EQ(keys_of(report["after"]),
              (std::vector<std::string>{"sample_rate", "duration_sec", "channels", "lufs", "sample_peak_db",
                                        "true_peak_db", "crest_factor_db", "rms_db", "correlation",
                                        "spectral_balance"}));
    EXPECT_EQ(report["dyneq_gain_reduction_db"].size(), 6u);
    for (const auto& [key, value] : report["plan"].items()) EXPECT_NE(key.front(), '_') << key;
    EXPECT_TRUE(report["plan"]["notes"].is_array());
    // The analysis of this run was fresh: the analysis record, with no suggestion.
    EXPECT_TRUE(report["before"].contains("decision_focus"));
    EXPECT_FALSE(report["before"].contains("suggestion"));
    EXPECT_NE(result.err.find("Analyzed: "), std::string::npos);
    EXPECT_NE(result.err.find("Mastered: "), std::string::npos);
}

TEST(MasterCommand, SameRunTwiceGivesTheSameBytes) {
    const TempDir dir;
    const std::string song = write_demo_song(dir, 4.0);
    const std::vector<std::string> options = {"--compression-2", "0.4", "--bass-control-amount", "0.5",
                                              "--width-pct", "120", "--drive", "0.3", "--fade-out", "1"};
    std::vector<std::string> first_args = {"master", song, dir.file("a.wav")};
    std::vector<std::string> second_args = {"master", song, dir.file("b.wav")};
    first_args.insert(first_args.end(), options.begin(), options.end());
    second_args.insert(second_args.end(), options.begin(), options.end());
    const RunResult first = run_engine(first_args);
    const RunResult second = run_engine(second_args);
    ASSERT_EQ(first.exit_status, 0) << first.err;
    ASSERT_EQ(second.exit_status, 0) << second.err;
    EXPECT_EQ(file_bytes(dir.file("a.wav")), file_bytes(dir.file("b.wav")));
    Json a = text::parse_json(first.out);
    Json b = text::parse_json(second.out);
    a.erase("output");
    b.erase("output");
    EXPECT_EQ(text::dump_json(a, text::NonFinitePolicy::Write), text::dump_json(b, text::NonFinitePolicy::Write));
}

TEST(MasterCommand, ResamplesToTheRequestedRate) {
    const TempDir dir;
    const std::string song = write_demo_song(dir, 3.0);
    const std::string out = dir.file("out.wav");
    const RunResult result = run_engine({"master", song, out, "--output-sample-rate", "48000", "--bitdepth", "16"});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const FileFormat format = format_of(out);
    EXPECT_EQ(format.rate, 48000);
    EXPECT_EQ(format.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const Json report = text::parse_json(result.out);
    EXPECT_EQ(report["sample_rate"], 48000);
    EXPECT_EQ(report["after"]["sample_rate"], 48000);
    EXPECT_NE(result.err.find("Resampled 44100 -> 48000 Hz"), std::string::npos);

    // The song's own rate resamples nothing and logs nothing.
    const RunResult same = run_engine({"master", song, out, "--output-sample-rate", "44100"});
    ASSERT_EQ(same.exit_status, 0) << same.err;
    EXPECT_EQ(same.err.find("Resampled"), std::string::npos);
    EXPECT_EQ(format_of(out).rate, 44100);
}

TEST(MasterCommand, RefusesOutputRatesOutsideTheRange) {
    const TempDir dir;
    const std::string song = write_demo_song(dir, 1.0);
    for (const char* rate : {"7999", "384001", "-48000"}) {
        const RunResult result = run_engine({"master", song, dir.file("out.wav"), "--output-sample-rate", rate});
        EXPECT_EQ(result.exit_status, 1) << rate;
        EXPECT_EQ(result.last_err_line().rfind("ValueError: The output sample rate must be between 8000 and 384000 Hz", 0),
                  0u)
            << result.last_err_line();
        EXPECT_TRUE(result.out.empty());
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.wav")));
    }
}

// Four stems of the demo song's voices at 44.1 kHz, each a different seed, as stem specs.
Json write_stems(const TempDir& dir, double seconds, const Json& extra = Json::object()) {
    Json specs = Json::array();
    const char* names[] = {"Drums", "Bass", "Keys", "Vox"};
    for (int i = 0; i < 4; ++i) {
        const std::string path = dir.file(std::string(names[i]) + ".wav");
        AudioBuffer audio = demo::make_demo_song({seconds, 44100, static_cast<std::uint32_t>(i + 3)});
        for (auto& channel : audio.channels) {
            for (double& v : channel) v *= 0.5;
        }
        io::save_audio(path, audio, 44100);
        Json spec = {{"path", path}, {"name", names[i]}};
        for (const auto& [key, value] : extra.items()) spec[key] = value;
        specs.push_back(spec);
    }
    return specs;
}

TEST(MasterCommand, MastersAStemSet) {
    const TempDir dir;
    Json specs = write_stems(dir, 3.0);
    specs[1]["comp_amount"] = 0.5;
    specs[1]["eq"] = Json::array({Json{{"kind", "peak"}, {"freq", 200.0}, {"gain", -3.0}, {"q", 1.0}}});
    const std::string out = dir.file("out.wav");
    const RunResult result = run_engine({"master", dir.file("absent.wav"), out, "--stems",
                                         text::dump_json(specs, text::NonFinitePolicy::Write)});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const Json report = text::parse_json(result.out);
    ASSERT_TRUE(report["stems"].is_object());
    EXPECT_EQ(report["stems"]["count"], 4);
    EXPECT_EQ(report["stems"]["names"], Json::array({"Drums", "Bass", "Keys", "Vox"}));
    const Json& notes = report["plan"]["notes"];
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes[0], "Summed 4 stems: Drums, Bass, Keys, Vox.");
    EXPECT_NE(std::find(notes.begin(), notes.end(), Json("Per-stem processing on: Bass.")), notes.end());
    EXPECT_EQ(format_of(out).rate, 44100);
}

TEST(MasterCommand, AFailedRenderLeavesTheOutputAlone) {
    const TempDir dir;
    Json specs = write_stems(dir, 2.0, Json{{"comp_amount", 0.5}});
    const std::string blocker = dir.file("not_a_folder");
    std::ofstream(blocker) << "x";
    const std::string out = dir.file("out.wav");
    std::ofstream(out) << "previous master";
    // Writing the processed stems fails inside the render, after the stems have been processed.
    const RunResult result =
        run_engine({"master", dir.file("absent.wav"), out, "--stems", text::dump_json(specs, text::NonFinitePolicy::Write),
                    "--processed-stems-dir", blocker + "/stems"});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_TRUE(result.out.empty());
    EXPECT_EQ(result.last_err_line().rfind("NotADirectoryError", 0), 0u) << result.last_err_line();
    EXPECT_EQ(file_bytes(out), "previous master");

    const std::string fresh = dir.file("fresh.wav");
    run_engine({"master", dir.file("absent.wav"), fresh, "--stems", text::dump_json(specs, text::NonFinitePolicy::Write),
                "--processed-stems-dir", blocker + "/stems"});
    EXPECT_FALSE(std::filesystem::exists(fresh));
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
        EXPECT_EQ(entry.path().filename().string().find("velmar_"), std::string::npos) << entry.path();
    }
}

TEST(MasterCommand, NonFiniteMasterIsAnErrorNotSilence) {
    const TempDir dir;
    const std::string song = write_demo_song(dir, 2.0);
    const std::string out = dir.file("out.wav");
    // 10^(7000/20) overflows: every sample of the chain becomes non-finite.
    const RunResult result = run_engine({"master", song, out, "--input-gain-db", "7000"});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.last_err_line().rfind("ValueError: ", 0), 0u) << result.last_err_line();
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(MasterCommand, ReusesTheAnalysisOfTheSameSelectionOnly) {
    const TempDir dir;
    const std::string song = write_demo_song(dir, 4.0);
    const RunResult analysis = run_engine({"analyze", song, "--trim-start", "1.0"});
    ASSERT_EQ(analysis.exit_status, 0) << analysis.err;
    const std::string document = analysis.out.substr(0, analysis.out.size() - 1);
    struct Case {
        std::string trim_start;
        std::string analysis_json;
        bool reused;
    };
    for (const Case& c : {Case{"1.0005", document, true}, Case{"1.002", document, false}, Case{"0", "{}", false},
                          Case{"0", "[1, 2]", false}, Case{"0", "not json", false}}) {
        const RunResult result = run_engine({"master", song, dir.file("out.wav"), "--trim-start", c.trim_start,
                                             "--analysis-json", c.analysis_json});
        ASSERT_EQ(result.exit_status, 0) << result.err;
        const Json before = text::parse_json(result.out)["before"];
        EXPECT_EQ(before.contains("suggestion"), c.reused) << c.trim_start << " " << c.analysis_json;
        if (c.reused) {
            EXPECT_EQ(before, text::parse_json(document));
        }
    }
}

TEST(MasterCommand, StereoStemEqWithFlatTargetsMastersTheSongItself) {
    const TempDir dir;
    const std::string song = write_demo_song(dir, 3.0);
    Json specs = Json::array();
    for (const char* name : {"Vocals", "Drums", "Bass", "Other"}) specs.push_back(Json{{"path", song}, {"name", name}});
    const std::string stems_json = text::dump_json(specs, text::NonFinitePolicy::Write);
    const RunResult plain = run_engine({"master", song, dir.file("plain.wav")});
    const RunResult stem_eq =
        run_engine({"master", song, dir.file("stem_eq.wav"), "--stereo-stem-eq", "--stems", stems_json});
    ASSERT_EQ(plain.exit_status, 0) << plain.err;
    ASSERT_EQ(stem_eq.exit_status, 0) << stem_eq.err;
    EXPECT_EQ(file_bytes(dir.file("plain.wav")), file_bytes(dir.file("stem_eq.wav")));
    EXPECT_TRUE(text::parse_json(stem_eq.out)["stems"].is_null());

    // Targets at another rate than the song are refused before anything is written.
    const std::string other_rate = dir.file("other_rate.wav");
    io::save_audio(other_rate, demo::make_demo_song({3.0, 48000, 1}), 48000);
    for (Json& spec : specs) spec["path"] = other_rate;
    const RunResult refused = run_engine({"master", song, dir.file("refused.wav"), "--stereo-stem-eq", "--stems",
                                          text::dump_json(specs, text::NonFinitePolicy::Write)});
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_EQ(refused.last_err_line(), "ValueError: Stem EQ targets must match the original sample rate and length");
    EXPECT_FALSE(std::filesystem::exists(dir.file("refused.wav")));
}

}  // namespace
}  // namespace velmar::test
