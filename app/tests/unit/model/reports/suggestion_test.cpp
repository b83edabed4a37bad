// The Smart suggestion, the intent words and the Smart Analysis boundaries.
#include "model/reports/suggestion.h"

#include <string>

#include <gtest/gtest.h>

#include "model/reports/analysis.h"

namespace velmar::model {
namespace suggestion_test {

const std::string REQUIRED_ONLY =
    R"({"preset": "warm", "preset_label": "Warm", "target": "cd", "intensity": 0.4, "brightness": -3.5, )"
    R"("observations": [{"tag": "Intent", "detail": "Balanced."}, {"tag": "Mastering moves", "detail": "Glue."}]})";

std::string analysisWith(const std::string& suggestionExtra) {
    std::string suggestion = REQUIRED_ONLY;
    suggestion.insert(suggestion.size() - 1, suggestionExtra);
    return R"({"sample_rate": 44100, "duration_sec": 1.0, "channels": 2, "lufs": -14.0, "sample_peak_db": -1.0, )"
           R"("true_peak_db": -0.9, "crest_factor_db": 12.0, "correlation": 0.9, "spectral_balance": )"
           R"({"sub": 0, "low": 0, "low_mid": 0, "mid": 0, "high_mid": 0, "presence": 0, "air": 0}, )"
           R"("suggestion": )" + suggestion + "}";
}

TEST(Suggestion, SixRequiredKeysAloneLeaveEveryProposalAbsent) {
    const Suggestion s = decode<Suggestion>(REQUIRED_ONLY);
    EXPECT_EQ(s.preset, "warm");
    EXPECT_EQ(s.observations.size(), 2u);
    EXPECT_EQ(recordKeys<Suggestion>().size(), 79u);
    const Json written = parseJson(encode(s));
    std::vector<std::string> keys;
    for (const auto& [key, value] : written.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"preset", "preset_label", "target", "intensity", "brightness",
                                              "observations"}));
}

TEST(Suggestion, MissingRequiredKeyFailsTheWholeAnalysis) {
    for (const char* key : {"\"preset\"", "\"preset_label\"", "\"target\"", "\"intensity\"", "\"brightness\"",
                            "\"observations\""}) {
        std::string text = analysisWith("");
        const std::size_t at = text.find(key, text.find("\"suggestion\""));
        text.replace(at, std::string(key).size(), "\"renamed\"");
        EXPECT_THROW(decode<Analysis>(text), DecodeError) << key;
    }
}

TEST(Suggestion, ResponseWordsAreCheckedOtherListsTakeAnyText) {
    EXPECT_THROW(decode<Analysis>(analysisWith(R"(, "dyneq_response": ["fast", "medium", "smooth"])")), DecodeError);
    const Analysis a = decode<Analysis>(analysisWith(
        R"(, "dyneq_type": ["bell", "medium"], "dyneq_mode": ["any text"], "dyneq_q": [0.7, 1.2, 2, 3.7], )"
        R"("dyneq_response": ["smooth", "balanced", "fast"], "bass_control_response": "sticky")"));
    const Suggestion& s = *a.suggestion;
    EXPECT_EQ(*s.dynEqType, (std::vector<std::string>{"bell", "medium"}));
    EXPECT_EQ(*s.dynEqQ, (std::vector<double>{0.7, 1.2, 2.0, 3.7}));  // four values stay four
    EXPECT_EQ(*s.dynEqResponse, (std::vector<DynamicEQResponse>{DynamicEQResponse::smooth, DynamicEQResponse::balanced,
                                                                DynamicEQResponse::fast}));
    EXPECT_EQ(s.bassControlResponse, "sticky");
}

TEST(Suggestion, PresenceIsTheThreeKilohertzBandAndHighMidTheFiveKilohertzBand) {
    const Suggestion s = decode<Suggestion>(
        std::string(REQUIRED_ONLY).insert(REQUIRED_ONLY.size() - 1, R"(, "dyneq_presence": 0.3, "dyneq_high_mid": 0.1)"));
    EXPECT_EQ(s.dynEqPresenceAmt, 0.3);
    EXPECT_EQ(s.dynEqHighMidAmt, 0.1);
    EXPECT_EQ(DynamicEQBands::DEFAULT_FREQS[3], 3000.0);
    EXPECT_EQ(DynamicEQBands::DEFAULT_FREQS[4], 5000.0);
}

TEST(SmartIntent, FreeTextIsReadWithoutFailing) {
    const std::vector<std::pair<std::optional<std::string>, SmartIntent>> cases = {
        {"Competitive", SmartIntent::competitive}, {"LOUD", SmartIntent::competitive},
        {"dense", SmartIntent::competitive},       {"club", SmartIntent::competitive},
        {"Natural", SmartIntent::transparent},     {"dynamic", SmartIntent::transparent},
        {"preserve", SmartIntent::transparent},    {"transparent", SmartIntent::transparent},
        {"default", SmartIntent::balanced},        {"", SmartIntent::balanced},
        {std::nullopt, SmartIntent::balanced},     {" loud", SmartIntent::balanced},
        {"Balanced", SmartIntent::balanced},
    };
    for (const auto& [text, intent] : cases) EXPECT_EQ(smartIntentFrom(text), intent) << text.value_or("(none)");
}

TEST(SmartIntent, StoredWordsAreExact) {
    EXPECT_EQ(decode<SmartIntent>("\"competitive\""), SmartIntent::competitive);
    EXPECT_THROW(decode<SmartIntent>("\"Balanced\""), DecodeError);
    EXPECT_EQ(encode(SmartIntent::transparent), "\"transparent\"");
}

TEST(SmartAnalysisPermissions, AllEightKeysAreRequired) {
    EXPECT_EQ(encode(SmartAnalysisPermissions::all()),
              R"({"tone":true,"stereo":true,"character":true,"color":true,"dynamics":true,"loudness":true,)"
              R"("stems":true,"suggestRepairs":true})");
    EXPECT_THROW(decode<SmartAnalysisPermissions>(
                     R"({"tone":true,"stereo":true,"character":true,"color":true,"dynamics":true,"loudness":true,)"
                     R"("suggestRepairs":true})"),
                 DecodeError);
    const SmartAnalysisPermissions none = decode<SmartAnalysisPermissions>(
        R"({"tone":false,"stereo":false,"character":false,"color":false,"dynamics":false,"loudness":false,)"
        R"("stems":false,"suggestRepairs":false})");
    EXPECT_FALSE(none.tone || none.stereo || none.character || none.color || none.dynamics || none.loudness ||
                 none.stems || none.suggestRepairs);
    EXPECT_NE(none, SmartAnalysisPermissions::all());
}

}  // namespace
}  // namespace velmar::model
