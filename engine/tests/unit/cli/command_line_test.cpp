#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace velmar::cli {
namespace command_line_test {

using text::Json;
using Status = ParseOutcome::Status;

ParseOutcome parse(const std::vector<std::string>& args) { return parse_command_line(args, "velmar-engine"); }

Json record_of(const std::vector<std::string>& args) {
    const ParseOutcome outcome = parse(args);
    EXPECT_EQ(outcome.status, Status::Record) << outcome.text;
    return outcome.record;
}

std::string last_line(const std::string& text) {
    std::string body = text;
    if (!body.empty() && body.back() == '\n') body.pop_back();
    const auto newline = body.rfind('\n');
    return newline == std::string::npos ? body : body.substr(newline + 1);
}

TEST(CommandLineRecord, AnalyzeDefaultsWithTypesAndOrder) {
    const Json record = record_of({"analyze", "song.wav"});
    EXPECT_EQ(record.dump(), R"({"cmd":"analyze","input":"song.wav","intent":"balanced","processing_revision":1,)"
                             R"("trim_start":0.0,"trim_end":0.0,"intensity":0.5,"smart_verify":false})");
    EXPECT_TRUE(record.at("processing_revision").is_number_integer());
    EXPECT_TRUE(record.at("trim_start").is_number_float());
}

TEST(CommandLineRecord, MasterRecordCarriesEveryOptionInDeclarationOrder) {
    const Json record = record_of({"master", "in.wav", "out.wav"});
    // cmd, 2 positionals, 110 options, smart_verify.
    ASSERT_EQ(record.size(), 114u);
    auto key = record.items().begin();
    EXPECT_EQ(key.key(), "cmd");
    ++key;
    EXPECT_EQ(key.key(), "processing_revision");
    ++key;
    EXPECT_EQ(key.key(), "input");
    EXPECT_EQ(record.at("stems_json"), "");
    EXPECT_EQ(record.at("stereo_stem_eq"), false);
    EXPECT_EQ(record.at("dc_remove"), true);
    EXPECT_EQ(record.at("true_peak_lock"), true);
    EXPECT_EQ(record.at("bitdepth"), 24);
    EXPECT_EQ(record.at("compression"), 0.35);
    EXPECT_EQ(record.at("dyneq_type"), "low_shelf,bell,bell,bell,bell,high_shelf");
    EXPECT_EQ(record.at("smart_verify"), false);
    EXPECT_EQ(std::prev(record.end()).key(), "smart_verify");
}

TEST(CommandLineRecord, AbsentValuesAreNull) {
    EXPECT_TRUE(record_of({"verify-export", "a.flac"}).at("ceiling_db").is_null());
    const Json repair = record_of({"repair", "a.wav", "b.wav"});
    for (const char* dest : {"uncompress_threshold", "repair_start", "repair_end", "click_sensitivity"}) {
        EXPECT_TRUE(repair.at(dest).is_null()) << dest;
    }
    EXPECT_EQ(repair.size(), 57u + 5u);  // cmd, input, output, intensity, smart_verify
    EXPECT_EQ(record_of({"verify-export", "a.flac", "--ceiling-db", "-1"}).at("ceiling_db"), -1.0);
}

TEST(CommandLineRecord, IntensityIsClippedForMasterAndFixedElsewhere) {
    struct Case {
        std::vector<std::string> args;
        double intensity;
    };
    const std::vector<Case> cases = {
        {{"master", "a", "b", "--intensity", "1.7"}, 1.0},
        {{"master", "a", "b", "--intensity", "-0.2"}, 0.0},
        {{"master", "a", "b", "--intensity=0.25"}, 0.25},
        {{"smart-verify", "a", "b", "--intensity", "3"}, 1.0},
        {{"master", "a", "b"}, 0.5},
        {{"analyze", "a"}, 0.5},
        {{"presets"}, 0.5},
    };
    for (const Case& c : cases) {
        const Json record = record_of(c.args);
        ASSERT_TRUE(record.at("intensity").is_number_float()) << c.args.front();
        EXPECT_EQ(record.at("intensity").get<double>(), c.intensity) << c.args.back();
        EXPECT_FALSE(std::signbit(record.at("intensity").get<double>()));
    }
    EXPECT_EQ(record_of({"smart-verify", "a", "b"}).at("smart_verify"), true);
}

TEST(CommandLineRecord, LastOccurrenceWins) {
    struct Case {
        std::vector<std::string> extra;
        std::string dest;
        Json expected;
    };
    const std::vector<Case> cases = {
        {{"--true-peak-lock", "--no-true-peak-lock"}, "true_peak_lock", false},
        {{"--no-true-peak-lock", "--true-peak-lock"}, "true_peak_lock", true},
        {{"--no-true-peak-lock"}, "true_peak_lock", false},
        {{"--dc-remove", "--no-dc-remove"}, "dc_remove", false},
        {{"--no-dc-remove", "--dc-remove", "--no-dc-remove", "--dc-remove"}, "dc_remove", true},
        {{"--bitdepth", "16", "--bitdepth=24"}, "bitdepth", 24},
        {{"--target", "cd", "--target", "club"}, "target", "club"},
        {{"--stereo-stem-eq", "--stereo-stem-eq"}, "stereo_stem_eq", true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"master", "a", "b"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        EXPECT_EQ(record_of(args).at(c.dest), c.expected) << c.extra.front();
    }
}

TEST(CommandLineRecord, OptionsMayStandBeforeBetweenAndAfterPositionals) {
    const Json record = record_of({"master", "--target", "cd", "in.wav", "--bitdepth", "16", "out.wav", "--preset",
                                   "warm"});
    EXPECT_EQ(record.at("input"), "in.wav");
    EXPECT_EQ(record.at("output"), "out.wav");
    EXPECT_EQ(record.at("target"), "cd");
    EXPECT_EQ(record.at("bitdepth"), 16);
    EXPECT_EQ(record.at("preset"), "warm");
}

TEST(CommandLineRecord, ValuesKeepTheirTextAndType) {
    const Json record = record_of({"master", "presets", "out.wav", "--trim-start", "-0.5", "--trim-end=-1e-3",
                                   "--eq-json", R"([{"kind":"bell","gain":-2},{"kind":"low_shelf"}])",
                                   "--saturator-trim-db", "-3,0,2", "--soothe-mid-only", "5", "--precision-json=",
                                   "--target-lufs", " -10 "});
    EXPECT_EQ(record.at("input"), "presets");  // a command name is an ordinary positional here
    EXPECT_EQ(record.at("trim_start"), -0.5);
    EXPECT_EQ(record.at("trim_end"), -0.001);
    EXPECT_EQ(record.at("eq_json"), R"([{"kind":"bell","gain":-2},{"kind":"low_shelf"}])");
    EXPECT_EQ(record.at("saturator_trim_db"), "-3,0,2");
    EXPECT_EQ(record.at("soothe_mid_only"), 5);
    EXPECT_EQ(record.at("precision_json"), "");
    EXPECT_EQ(record.at("target_lufs"), -10.0);
    EXPECT_TRUE(record.at("target_lufs").is_number_float());
    EXPECT_EQ(record_of({"stem-sum", "out.wav", "--stems", "[]"}).at("stems_json"), "[]");
}

TEST(CommandLineRecord, ValuesBeginningWithADash) {
    struct Case {
        std::vector<std::string> args;
        std::string dest;
        Json expected;
    };
    const std::vector<Case> cases = {
        {{"repair", "a", "b", "--delta", "-"}, "delta", "-"},
        {{"repair", "a", "b", "--noise-profile", "-x y"}, "noise_profile", "-x y"},
        {{"repair", "a", "b", "--delta=--clip-only"}, "delta", "--clip-only"},
        {{"repair", "a", "b", "--start", "-3"}, "start", -3.0},
        {{"repair", "a", "b", "--end", "-.5"}, "end", -0.5},
        {{"repair", "a", "b", "--de-clip-threshold", "-1e-1"}, "de_clip_threshold", -0.1},
        {{"master", "a", "b", "--saturator-trim-db", "-3,0,2"}, "saturator_trim_db", "-3,0,2"},
        {{"master", "-5", "b"}, "input", "-5"},
        {{"master", "--", "-x", "--eq-json"}, "output", "--eq-json"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(record_of(c.args).at(c.dest), c.expected) << c.args.back();
    }
    // A help request ahead of the missing value still asks for help.
    EXPECT_EQ(parse({"master", "a", "b", "-h", "--eq-json", "--x"}).status, Status::Help);
}

TEST(CommandLineRecord, ArgumentErrorsEndWithTheirReason) {
    struct Case {
        std::vector<std::string> args;
        std::string last_line;
    };
    const std::vector<Case> cases = {
        {{}, "velmar-engine: error: the following arguments are required: cmd"},
        {{"analyze", "x.wav", "--processing-revision", "4"},
         "velmar-engine analyze: error: argument --processing-revision: invalid choice: 4 (choose from 1, 2, 3)"},
        {{"analyze", "x.wav", "--intent", "loud"},
         "velmar-engine analyze: error: argument --intent: invalid choice: 'loud' (choose from 'transparent', "
         "'balanced', 'competitive')"},
        {{"encode", "a.wav", "b.flac", "--format", "mp3"},
         "velmar-engine encode: error: argument --format: invalid choice: 'mp3' (choose from 'flac')"},
        {{"encode", "a.wav", "b.flac"}, "velmar-engine encode: error: the following arguments are required: --format"},
        {{"master", "a", "b", "--bitdepth", "24.0"},
         "velmar-engine master: error: argument --bitdepth: invalid int value: '24.0'"},
        {{"master", "a", "b", "--bitdepth", "32"},
         "velmar-engine master: error: argument --bitdepth: invalid choice: 32 (choose from 16, 24)"},
        {{"repair", "a", "b", "--bitdepth", "32"},
         "velmar-engine repair: error: argument --bitdepth: invalid choice: 32 (choose from 16, 24)"},
        {{"master", "a", "b", "--color-drive-2x", "2"},
         "velmar-engine master: error: argument --color-drive-2x: invalid choice: 2 (choose from 0, 1)"},
        {{"master", "a", "b", "--saturator-oversample", "3"},
         "velmar-engine master: error: argument --saturator-oversample: invalid choice: 3 (choose from 1, 2, 4)"},
        {{"master", "a", "b", "--bitdepth", "x", "--bitdepth", "16"},
         "velmar-engine master: error: argument --bitdepth: invalid int value: 'x'"},
        {{"master", "a", "b", "--trim-start", "nan"},
         "velmar-engine master: error: argument --trim-start: non-finite value not allowed: 'nan'"},
        {{"master", "a", "b", "--trim-start", "0x10"},
         "velmar-engine master: error: argument --trim-start: invalid float value: '0x10'"},
        {{"master", "a", "b", "--trim-start="},
         "velmar-engine master: error: argument --trim-start: invalid float value: ''"},
        {{"master", "a", "b", "--trim-start=-inf"},
         "velmar-engine master: error: argument --trim-start: non-finite value not allowed: '-inf'"},
        {{"master", "a", "b", "--trim-start", "0x1p3"},
         "velmar-engine master: error: argument --trim-start: invalid float value: '0x1p3'"},
        {{"mastr", "a", "b"}, "velmar-engine: error: argument cmd: invalid choice: 'mastr' (choose from 'presets', "
                              "'analyze', 'verify-export', 'review-master', 'resonances', 'master', 'smart-verify', "
                              "'serve', 'encode', 'repair', 'repair-scan', 'repair-learn-noise', "
                              "'repair-suggest-clip', 'repair-measure-dynamics', 'repair-analyze-alignment', "
                              "'stem-sum', 'repair-source-check', 'artifact-scan', 'repair-spectrogram')"},
        {{"master", "a", "b", "--intens", "0.3"}, "velmar-engine master: error: unrecognized arguments: --intens 0.3"},
        {{"stem-sum", "out.wav"}, "velmar-engine stem-sum: error: the following arguments are required: --stems"},
        {{"master", "a", "b", "--no-true-peak-lock=yes"},
         "velmar-engine master: error: argument --no-true-peak-lock: ignored explicit argument"},
        {{"repair", "a", "b", "--delta", "--clip-only"},
         "velmar-engine repair: error: argument --delta: expected one argument"},
        {{"master", "a", "b", "--trim-st", "1"}, "velmar-engine master: error: unrecognized arguments: --trim-st 1"},
        {{"master", "a", "b", "--trim-start"},
         "velmar-engine master: error: argument --trim-start: expected one argument"},
        {{"master", "a"}, "velmar-engine master: error: the following arguments are required: output"},
        {{"stem-sum"}, "velmar-engine stem-sum: error: the following arguments are required: output, --stems"},
        {{"master", "a", "b", "--clip-only"}, "velmar-engine master: error: unrecognized arguments: --clip-only"},
        {{"repair", "a", "b", "--clip-only=true"},
         "velmar-engine repair: error: argument --clip-only: ignored explicit argument"},
        {{"master", "a", "b", "++"}, "velmar-engine master: error: unrecognized arguments: ++"},
        {{"presets", "extra"}, "velmar-engine presets: error: unrecognized arguments: extra"},
        // An option where a value is due is never taken as that value.
        {{"master", "a", "b", "--eq-json", "--no-dc-remove"},
         "velmar-engine master: error: argument --eq-json: expected one argument"},
        {{"master", "a", "b", "--target-lufs", "--intensity", "0.3"},
         "velmar-engine master: error: argument --target-lufs: expected one argument"},
        {{"repair", "a", "b", "--delta", "-h"}, "velmar-engine repair: error: argument --delta: expected one argument"},
        {{"analyze", "a", "--intent", "--"}, "velmar-engine analyze: error: argument --intent: expected one argument"},
        {{"stem-sum", "--stems", "--x", "out"},
         "velmar-engine stem-sum: error: argument --stems: expected one argument"},
    };
    for (const Case& c : cases) {
        const ParseOutcome outcome = parse(c.args);
        EXPECT_EQ(outcome.status, Status::Error);
        EXPECT_EQ(last_line(outcome.text), c.last_line);
        EXPECT_EQ(outcome.text.rfind("usage: velmar-engine", 0), 0u) << outcome.text;
    }
}

TEST(CommandLineRecord, HelpIsRequestedBeforeAnyOtherCheck) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"-h"}, {"--help"}, {"master", "-h"}, {"master", "a", "b", "--help"}}) {
        const ParseOutcome outcome = parse(args);
        EXPECT_EQ(outcome.status, Status::Help);
    }
    const ParseOutcome master_help = parse({"master", "--help"});
    EXPECT_EQ(master_help.text.rfind("usage: velmar-engine master [-h]", 0), 0u);
    EXPECT_NE(master_help.text.find("--dc-remove, --no-dc-remove"), std::string::npos);
    EXPECT_NE(parse({"-h"}).text.find("Automatic mastering engine"), std::string::npos);
}

TEST(CommandLineValues, IntsArePlainDecimalIntegers) {
    struct Case {
        std::string text;
        std::int64_t value;
    };
    const std::vector<Case> accepted = {
        {"24", 24}, {"-3", -3}, {"+2", 2}, {" 7 ", 7}, {"007", 7},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
    };
    for (const Case& c : accepted) {
        const auto value = parse_int_value(c.text);
        ASSERT_TRUE(value.has_value()) << c.text;
        EXPECT_EQ(*value, c.value) << c.text;
    }
    for (const std::string text : {"", "24.0", "1e3", "0x10", "9223372036854775808", "-9223372036854775809", "2_4",
                                   "- 3", "+-3", "24a"}) {
        EXPECT_FALSE(parse_int_value(text).has_value()) << text;
    }
}

TEST(CommandLineRecord, FillDefaultsKeepsGivenValuesUntouched) {
    Json request = {{"cmd", "master"}, {"input", "a.wav"}, {"target", "cd"}, {"intensity", 3.0}, {"extra", 1}};
    fill_defaults(request, "master");
    EXPECT_EQ(request.at("target"), "cd");
    EXPECT_EQ(request.at("intensity"), 3.0);  // no clipping for records built from requests
    EXPECT_EQ(request.at("bitdepth"), 24);
    EXPECT_EQ(request.at("extra"), 1);
    EXPECT_EQ(request.at("smart_verify"), false);
    EXPECT_FALSE(request.contains("output"));

    Json bare = Json::object();
    fill_defaults(bare, "smart-verify");
    EXPECT_EQ(bare.at("cmd"), "smart-verify");
    EXPECT_EQ(bare.at("smart_verify"), true);
    EXPECT_EQ(bare.at("smart_allowed"), "");
    EXPECT_THROW(fill_defaults(bare, "nothing"), std::out_of_range);
}

TEST(CommandLineRecord, ProgramNameIsTheFileName) {
    EXPECT_EQ(program_name("/usr/local/bin/velmar-engine"), "velmar-engine");
    EXPECT_EQ(program_name("engine-copy"), "engine-copy");
    EXPECT_EQ(program_name(nullptr), "velmar-engine");
    EXPECT_EQ(last_line(parse_command_line({}, "other-name").text),
              "other-name: error: the following arguments are required: cmd");
}

}  // namespace
}  // namespace velmar::cli
