// analyze with its Smart steps end to end: every observation the Smart steps add carries one of
// their exact sentences, transparent never raises compression or push, a song under 4 s gets no
// refinement or selection, and the document is the same on every run.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "cli/engine_runner.h"
#include "demo_song.h"
#include "io/audio_file.h"
#include "text/json_text.h"

namespace velmar::test {
namespace smart_analyze_cli_test {

using text::Json;


// The sentence patterns of each Smart tag, numbers as they are written (one or two decimals).
const std::vector<std::pair<std::string, std::string>>& smart_sentences() {
    static const std::vector<std::pair<std::string, std::string>> sentences = {
        {"Closed-loop refine", R"(Pulled input \d+\.\d dB so focus peaks stay clear of clipping\.)"},
        {"Closed-loop refine", R"(Raised input \d+\.\d dB so the chain is not under-fed\.)"},
        {"Closed-loop refine", R"(Raised compression by \d+\.\d\d; focus still very dynamic after the first pass\.)"},
        {"Closed-loop refine", R"(Eased compression by \d+\.\d\d; focus was being over-squashed\.)"},
        {"Closed-loop refine", R"(Eased limiter push by \d+\.\d dB; focus GR was \d+\.\d dB\.)"},
        {"Closed-loop refine", R"(Pulled input \d+\.\d dB after loudness; focus GR was \d+\.\d dB\.)"},
        {"Closed-loop refine",
         R"(Raised limiter push by \d+\.\d dB for denser delivery \(focus GR was only \d+\.\d dB\)\.)"},
        {"Closed-loop refine", R"(Raised limiter push by \d+\.\d dB; focus sat -?\d+\.\d LU under the target\.)"},
        {"Verified on the track",
         R"(Compared dynamics settings through the recommended chain on (loud|quiet|transition)(, (loud|quiet|transition))* passages, checking attacks and level movement\.)"},
        {"Low-end guardrail", R"(Low-end shaping was left off because no suitable passage could be verified\.)"},
        {"Low-end guardrail",
         R"(Smart reduced low-band Attack and Body after comparing rendered passages for sustained bass rise and gain movement\.)"},
        {"Low-end guardrail", R"(Smart left low-band shaping off because it could not verify a safe change\.)"},
    };
    return sentences;
}

// The Smart observations of a document's suggestion; every one must read as its Part wrote it.
std::vector<Json> smart_observations(const Json& document) {
    std::vector<Json> out;
    for (const Json& entry : document.at("suggestion").at("observations")) {
        const std::string tag = entry.at("tag").get<std::string>();
        if (tag != "Closed-loop refine" && tag != "Verified on the track" && tag != "Low-end guardrail") continue;
        const std::string detail = entry.at("detail").get<std::string>();
        bool known = false;
        for (const auto& [known_tag, pattern] : smart_sentences()) {
            known = known || (tag == known_tag && std::regex_match(detail, std::regex(pattern)));
        }
        EXPECT_TRUE(known) << tag << ": " << detail;
        out.push_back(entry);
    }
    return out;
}

Json analyze(const std::string& song, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args{"analyze", song};
    args.insert(args.end(), extra.begin(), extra.end());
    const RunResult r = run_engine(args);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    return text::parse_json(r.out);
}

TEST(SmartAnalyze, DemoSongCarriesTheRefinementInItsExactWords) {
    TempDir dir;
    const std::string song = dir.file("song.wav");
    // Ten seconds is long enough for the closed loop to refine both the balanced and the
    // transparent run (a third of the analysis time of a 30-second song).
    io::save_audio(song, demo::make_demo_song({10.0, 44100, 1}), 44100);
    const RunResult first = run_engine({"analyze", song});
    ASSERT_EQ(first.exit_status, 0) << first.err;
    const Json balanced = text::parse_json(first.out);
    const std::vector<Json> notes = smart_observations(balanced);
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.front().at("tag"), "Closed-loop refine");
    EXPECT_EQ(run_engine({"analyze", song}).out, first.out);

    const Json transparent = analyze(song, {"--intent", "transparent"});
    for (const Json& entry : smart_observations(transparent)) {
        const std::string detail = entry.at("detail").get<std::string>();
        EXPECT_EQ(detail.find("Raised compression"), std::string::npos) << detail;
        EXPECT_EQ(detail.find("Raised limiter push"), std::string::npos) << detail;
    }
}

TEST(SmartAnalyze, SongUnderFourSecondsIsNeitherRefinedNorSelected) {
    TempDir dir;
    const std::string song = dir.file("short.wav");
    io::save_audio(song, demo::make_demo_song({3.5, 44100, 2}), 44100);
    for (const Json& entry : smart_observations(analyze(song, {"--intent", "competitive"}))) {
        EXPECT_EQ(entry.at("tag"), "Low-end guardrail");
    }
}

}  // namespace
}  // namespace velmar::test
