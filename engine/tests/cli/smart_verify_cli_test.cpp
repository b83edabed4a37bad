// smart-verify end to end: the report's shape for the current settings alone, for allowed
// sections and when no passage qualifies; OUTPUT is never written; bad adaptive JSON fails.
#include <gtest/gtest.h>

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
namespace smart_verify_cli_test {

using text::Json;

std::vector<std::string> keys_of(const Json& record) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : record.items()) keys.push_back(key);
    return keys;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class SmartVerifyCli : public ::testing::Test {
protected:
    void SetUp() override {
        song_ = dir_.file("song.wav");
        io::save_audio(song_, demo::make_demo_song({20.0, 44100, 3}), 44100);
        output_ = dir_.file("out.wav");
    }
    TempDir dir_;
    std::string song_;
    std::string output_;
};

TEST_F(SmartVerifyCli, CurrentSettingsAloneWithoutAllowedSections) {
    {
        std::ofstream keep(output_);
        keep << "keep me";
    }
    const RunResult r = run_engine({"smart-verify", song_, output_, "--preset", "punchy"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const Json report = text::parse_json(r.out);
    EXPECT_EQ(keys_of(report), (std::vector<std::string>{"status", "passages", "tested", "skipped", "title", "patch",
                                                         "values", "confidence", "concerns", "evidence"}));
    EXPECT_EQ(report.at("status"), "checked");
    EXPECT_GE(report.at("passages").get<int>(), 1);
    EXPECT_LE(report.at("passages").get<int>(), 4);
    EXPECT_EQ(report.at("tested"), 1);
    EXPECT_EQ(report.at("skipped"), 0);
    EXPECT_EQ(report.at("title"), "Current settings");
    EXPECT_EQ(report.at("patch"), Json::object());
    EXPECT_EQ(report.at("confidence"), Json::object());
    EXPECT_EQ(keys_of(report.at("values")),
              (std::vector<std::string>{"de_mud", "de_ess", "soothe", "harshness", "air", "width_low", "width_low_mid",
                                        "width_high_mid", "width_high", "bass_control_amount", "impact_low_attack",
                                        "impact_low_sustain", "comp_amount", "comp_amount_2", "limiter_push_db"}));
    ASSERT_EQ(report.at("evidence").size(), report.at("passages").get<std::size_t>());
    for (const Json& passage : report.at("evidence")) {
        EXPECT_EQ(keys_of(passage), (std::vector<std::string>{"start_sec", "kind", "score", "upper_excess", "attack",
                                                              "pumping", "tone", "mono_loss", "peak", "lufs",
                                                              "bass_rise"}));
    }
    for (const Json& concern : report.at("concerns")) {
        const std::string text = concern.get<std::string>();
        EXPECT_TRUE(text == "Listen for softened attacks" || text == "Listen for unwanted level movement" ||
                    text == "Check the image in mono" || text == "True peak exceeded the selected ceiling")
            << text;
    }
    // OUTPUT is left as it was and nothing else appears beside it.
    EXPECT_EQ(read_file(output_), "keep me");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_.path)) ++entries;
    EXPECT_EQ(entries, 2u);
}

TEST_F(SmartVerifyCli, AllowedSectionsAddTheirCandidates) {
    const RunResult r = run_engine({"smart-verify", song_, output_, "--smart-allowed", "dynamics,loudness,unknown",
                                    "--limiter-push-db", "0.6", "--compression", "0.5"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const Json report = text::parse_json(r.out);
    // Lighter compression and less limiter drive at least; gentler low-end control only when the
    // plan has low-end control to soften.
    EXPECT_GE(report.at("tested").get<int>() + 0, 3);
    EXPECT_LE(report.at("tested").get<int>(), 4);
    EXPECT_EQ(report.at("skipped"), 0);
    const std::string title = report.at("title").get<std::string>();
    EXPECT_TRUE(title == "Current settings" || title == "Lighter compression" || title == "Less limiter drive" ||
                title == "Gentler low-end control")
        << title;
    if (title == "Current settings") {
        EXPECT_EQ(report.at("confidence"), Json::object());
    } else {
        ASSERT_EQ(report.at("confidence").size(), 1u);
        const std::string section = report.at("confidence").begin().key();
        EXPECT_TRUE(section == "Dynamics" || section == "Loudness") << section;
    }
    EXPECT_FALSE(std::filesystem::exists(output_));
    // The same run again gives the same bytes.
    EXPECT_EQ(run_engine({"smart-verify", song_, output_, "--smart-allowed", "dynamics,loudness,unknown",
                          "--limiter-push-db", "0.6", "--compression", "0.5"})
                  .out,
              r.out);
}

TEST_F(SmartVerifyCli, FadeOverTheWholeSongLeavesNoPassage) {
    const RunResult r = run_engine({"smart-verify", song_, output_, "--fade-out", "20", "--smart-allowed", "dynamics"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out,
              R"({"status": "unavailable", "passages": 0, "tested": 0, "title": "No suitable passages to check", )"
              R"("patch": {}, "confidence": {}, "concerns": [], "evidence": []})"
              "\n");
    EXPECT_FALSE(std::filesystem::exists(output_));
}

TEST_F(SmartVerifyCli, AdaptivePlanThatIsNotJsonFails) {
    const RunResult r = run_engine({"smart-verify", song_, output_, "--smart-adaptive", "{depths"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.last_err_line().rfind("JSONDecodeError: ", 0), 0u) << r.err;
    EXPECT_FALSE(std::filesystem::exists(output_));
}

}  // namespace
}  // namespace velmar::test
