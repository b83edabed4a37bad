// The analysis document as the engine prints it: strict reading of required and optional
// parts at every depth, what re-encoding keeps and drops, and equality of plan records.
#include "model/reports/analysis.h"

#include <regex>
#include <string>

#include <gtest/gtest.h>

namespace velmar::model {
namespace analysis_test {

const std::string BALANCE = R"({"sub": 1, "low": 2, "low_mid": 3, "mid": 4, "high_mid": 5, "presence": 6, "air": 7})";
const std::string SCALARS =
    R"("sample_rate": 48000, "duration_sec": 12.5, "channels": 1, "lufs": -14.2, "sample_peak_db": -1.0, )"
    R"("true_peak_db": -0.8, "crest_factor_db": 11.0, "correlation": 1.0, )";

std::string withScalars(const std::string& rest) { return "{" + SCALARS + rest + "}"; }

std::string band(const std::string& id, const std::string& extra = "") {
    return R"({"id": ")" + id + R"(", "type": "bell", "freq": 300, "gain": -1.5, "enabled": true)" + extra + "}";
}

TEST(AnalysisDocument, ScalarsAndBalanceAloneDecodeWithEveryOtherPartAbsent) {
    const std::string text = withScalars(R"("spectral_balance": )" + BALANCE);
    const Analysis a = decode<Analysis>(text);
    EXPECT_EQ(a.sampleRate, 48000);
    EXPECT_EQ(a.durationSec, 12.5);
    EXPECT_EQ(a.channels, 1);
    EXPECT_EQ(a.spectralBalance.lowMid, 3.0);
    EXPECT_EQ(a.spectralBalance.air, 7.0);
    EXPECT_FALSE(a.bandCorrelations || a.decisionFocus || a.decisionSections || a.suggestion || a.aiAdvisory ||
                 a.musicContext || a.tonalPlan || a.toneTarget);
    const Json written = parseJson(encode(a));
    std::vector<std::string> keys;
    for (const auto& [key, value] : written.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"sample_rate", "duration_sec", "channels", "lufs", "sample_peak_db",
                                              "true_peak_db", "crest_factor_db", "correlation", "spectral_balance"}));
}

TEST(AnalysisDocument, EmptySectionListStaysAnEmptyList) {
    const Analysis a = decode<Analysis>(withScalars(R"("spectral_balance": )" + BALANCE + R"(, "decision_sections": [])"));
    ASSERT_TRUE(a.decisionSections.has_value());
    EXPECT_TRUE(a.decisionSections->empty());
    EXPECT_NE(encode(a).find("\"decision_sections\":[]"), std::string::npos);
}

TEST(AnalysisDocument, NullSuggestionIsAbsentNullLufsFailsTheDocument) {
    const Analysis a = decode<Analysis>(withScalars(R"("spectral_balance": )" + BALANCE + R"(, "suggestion": null)"));
    EXPECT_FALSE(a.suggestion.has_value());
    const std::string nullLufs = std::regex_replace(withScalars(R"("spectral_balance": )" + BALANCE),
                                                    std::regex(R"("lufs": -14.2)"), R"("lufs": null)");
    EXPECT_THROW(decode<Analysis>(nullLufs), DecodeError);
}

TEST(AnalysisDocument, UnlistedKeysAreReadAndDroppedOnReencoding) {
    const std::string eightKeys = R"({"sub": 1, "low": 2, "low_mid": 3, "mid": 4, "high_mid": 5, "presence": 6, )"
                                  R"("air": 7, "ultra": 8})";
    const Analysis a = decode<Analysis>(withScalars(R"("rms_db": -17.5, "_processing_revision": 2, )"
                                                    R"("spectral_balance": )" + eightKeys));
    const std::string written = encode(a);
    EXPECT_EQ(written.find("ultra"), std::string::npos);
    EXPECT_EQ(written.find("rms_db"), std::string::npos);
    EXPECT_EQ(written.find("_processing_revision"), std::string::npos);
}

TEST(AnalysisDocument, PlanWithoutRoutingInAnyBandWritesNoRouting) {
    const std::string plan = R"("tonal_plan": {"schema": 1, "preset": "warm", "bands": [)" + band("ls") + ", " +
                             band("lm", R"(, "q": 0.9, "scope": "mid")") + "]}";
    const Analysis a = decode<Analysis>(withScalars(R"("spectral_balance": )" + BALANCE + ", " + plan));
    ASSERT_TRUE(a.tonalPlan.has_value());
    for (const TonalPlanBand& b : a.tonalPlan->bands) EXPECT_FALSE(b.scopeRouting.has_value());
    EXPECT_EQ(a.tonalPlan->bands[1].scope, "mid");
    EXPECT_EQ(encode(a).find("scope_routing"), std::string::npos);
}

TEST(AnalysisDocument, FailureAnywhereInsideFailsTheWholeDocument) {
    const std::string balanceWithoutAir = R"({"sub": 1, "low": 2, "low_mid": 3, "mid": 4, "high_mid": 5, "presence": 6})";
    const std::string bandWithoutEnabled = R"({"id": "m", "type": "bell", "freq": 1500, "gain": 0})";
    const std::vector<std::string> documents = {
        withScalars(R"("spectral_balance": )" + BALANCE + R"(, "decision_sections": [{"start_sec": 0, )"
                    R"("duration_sec": 5, "score_db": 0, "spectral_balance": )" + balanceWithoutAir + "}]"),
        withScalars(R"("spectral_balance": )" + BALANCE + R"(, "tonal_plan": {"schema": 1, "preset": "warm", )"
                    R"("bands": [)" + bandWithoutEnabled + "]}"),
        withScalars(R"("spectral_balance": )" + BALANCE + R"(, "ai_advisory": {"source": "rules_only", "applied": true})"),
        withScalars(R"("spectral_balance": )" + BALANCE + R"(, "ai_advisory": {"source": "cloud", )"
                    R"("feature_schema": 1, "applied": true})"),
        // An Int field written with a fraction, a string for a number, a number that is not JSON.
        std::regex_replace(withScalars(R"("spectral_balance": )" + BALANCE), std::regex("48000"), "48000.0"),
        std::regex_replace(withScalars(R"("spectral_balance": )" + BALANCE), std::regex("12.5"), "\"12.5\""),
        std::regex_replace(withScalars(R"("spectral_balance": )" + BALANCE), std::regex("-14.2"), "NaN"),
    };
    for (const std::string& text : documents) EXPECT_THROW(decode<Analysis>(text), DecodeError) << text;
}

TEST(AnalysisDocument, AppAddedRecordsDecodeWithTheirOwnKeys) {
    const std::string extras =
        R"("ai_advisory": {"source": "music_context_coreml", "feature_schema": 3, "applied": false}, )"
        R"("music_context": {"music": 0.9, "electronic": 0.1, "dance": 0.2, "acoustic": 0.3, "speech": 0, )"
        R"("noise": 0, "percussion": 0.4, "vocals": 0.5, "tonalInstruments": 0.6, "sustained": 0.7, "jazz": 0, )"
        R"("classical": 0, "hipHop": 0.05, "sectionAgreement": 0.8, "sectionsAnalyzed": 4, "musicNN": )"
        R"({"electronicDance": 0.1, "acousticFolk": 0.2, "jazz": 0, "classicalOrchestral": 0, "vocalPop": 0.3, )"
        R"("rhythmicContemporary": 0.1, "hipHopRNB": 0, "rockMetal": 0, "ambientCinematic": 0, )"
        R"("sectionAgreement": 0.5, "sectionsAnalyzed": 3, "strongestTagScore": 0.9}}, "tone_target": )" + BALANCE;
    const Analysis a = decode<Analysis>(withScalars(R"("spectral_balance": )" + BALANCE + ", " + extras));
    ASSERT_TRUE(a.aiAdvisory && a.musicContext && a.musicContext->musicNN && a.toneTarget);
    EXPECT_EQ(a.aiAdvisory->source, SmartAIAdvisorySource::musicContextModel);
    EXPECT_FALSE(a.aiAdvisory->confidence.has_value());
    EXPECT_EQ(a.musicContext->hipHop, 0.05);
    EXPECT_FALSE(a.musicContext->pop.has_value());
    EXPECT_EQ(a.musicContext->musicNN->sectionsAnalyzed, 3);
    EXPECT_EQ(decode<Analysis>(encode(a)), a);
    EXPECT_NE(encode(a).find("\"source\":\"music_context_coreml\""), std::string::npos);
}

TEST(AnalysisDocument, NonFiniteNumberFailsTheWrite) {
    Analysis a = decode<Analysis>(withScalars(R"("spectral_balance": )" + BALANCE));
    a.spectralBalance.mid = std::numeric_limits<double>::infinity();
    EXPECT_THROW(encode(a), EncodeError);
}

TEST(AnalysisDocument, PlansDifferingOnlyInAbsentVersusPresentQAreNotEqual) {
    TonalPlan a;
    a.schema = 1;
    a.preset = "warm";
    a.bands = {decode<TonalPlanBand>(band("lm"))};
    TonalPlan b = a;
    EXPECT_EQ(a, b);
    b.bands[0].q = 1.41421356237;
    EXPECT_NE(a, b);
}

TEST(AnalysisDocument, OrderedBalanceHasTheDisplayLabelsLowestBandFirst) {
    const SpectralBalance balance = decode<SpectralBalance>(BALANCE);
    const auto ordered = balance.ordered();
    const std::vector<std::string> labels = {"Sub", "Low", "LoMid", "Mid", "HiMid", "Pres", "Air"};
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        EXPECT_EQ(ordered[i].first, labels[i]);
        EXPECT_EQ(ordered[i].second, static_cast<double>(i + 1));
    }
}

TEST(AnalysisDocument, ObservationIdentityIsTagThenDetail) {
    EXPECT_EQ((AnalysisObservation{"Heavy low end", "Bass is loud."}).id(), "Heavy low endBass is loud.");
}

}  // namespace
}  // namespace velmar::model
