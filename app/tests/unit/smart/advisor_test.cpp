// The on-device refinement: the advisor model's bounded nudges, the music-context rules, the
// guards that hold the result to the engine's own suggestion, and the advisory that says which
// layer decided. Fixture advisor models are written here; personalization lives in a temporary
// folder.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <QSettings>
#include <QTemporaryDir>

#include "model/records/json_io.h"
#include "smart/advisor.h"
#include "smart/genre_probabilities.h"
#include "smart/recommendation_policy.h"
#include "support/vnn_writer.h"

namespace velmar::smart {
namespace advisor_test {

using model::Suggestion;
using Source = model::SmartAIAdvisorySource;

Suggestion engineSuggestion() {
    Suggestion s;
    s.preset = "universal";
    s.target = "streaming";
    s.soothe = 0.2;
    s.drive = 0.1;
    s.widthPct = 100.0;
    s.bassMono = 80.0;
    s.compression = 0.3;
    return s;
}

model::Analysis analysisWith(std::optional<Suggestion> suggestion) {
    model::Analysis a;
    a.sampleRate = 44100;
    a.durationSec = 180.0;
    a.channels = 2;
    a.lufs = -14.0;
    a.samplePeakDB = -1.0;
    a.truePeakDB = -0.8;
    a.crestFactorDB = 9.0;
    a.correlation = 0.6;
    a.suggestion = std::move(suggestion);
    return a;
}

// A music context whose trust in its scores is exactly `music`: four or more excerpts and full
// agreement make the excerpt and agreement terms 1, and no speech or noise leaves music alone.
model::MusicContext contextOf(double music) {
    model::MusicContext c;
    c.music = music;
    c.sectionAgreement = 1.0;
    c.sectionsAnalyzed = 4;
    return c;
}

// ---- merge with the advisor model ----

struct ModelMergeCase {
    const char* name;
    SmartAIAdjustment adjustment;
    double bassMono;  // the engine's
    bool applied;
    double aiConfidence, soothe, drive, width, bassMonoAfter;
    std::optional<double> low, lowMid, highMid, high;
};

TEST(SmartAIRecommendationPolicyModel, ConfidenceGatesAndScalesTheNudges) {
    const SmartAIAdjustment big{1.2, 0.5, -0.5, 10.0, -10.0, 10.0, 10.0, 20.0};
    const SmartAIAdjustment half{0.825, 0.1, 0.08, 2.0, 2.0, 2.0, 2.0, -12.0};
    const ModelMergeCase cases[] = {
        // Below the gate only the confidence is written.
        {"below", {0.6, 0.1, 0.08, 4, 5, 7, 8, 12}, 80.0, false, 0.6, 0.2, 0.1, 100.0, 80.0, {}, {}, {}, {}},
        // At the gate k = 0: applied, the four band deltas written as 0, nothing moves.
        {"gate", {0.65, 0.1, 0.08, 4, 5, 7, 8, 12}, 80.0, true, 0.65, 0.2, 0.1, 100.0, 80.0, 0.0, 0.0, 0.0, 0.0},
        // Above 1: merged with k = 1, every delta at its own limit.
        {"full", big, 80.0, true, 1.0, 0.3, 0.02, 104.0, 92.0, 4.0, -5.0, 7.0, 8.0},
        // Halfway between gate and 1: k = 0.5.
        {"half", half, 80.0, true, 0.825, 0.25, 0.14, 101.0, 74.0, 1.0, 1.0, 1.0, 1.0},
        // Mono bass off stays off.
        {"mono off", big, 0.0, true, 1.0, 0.3, 0.02, 104.0, 0.0, 4.0, -5.0, 7.0, 8.0},
    };
    for (const ModelMergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Suggestion s = engineSuggestion();
        s.bassMono = c.bassMono;
        const SmartAIMerge m = SmartAIRecommendationPolicy::merge(s, c.adjustment);
        EXPECT_EQ(m.applied, c.applied);
        EXPECT_NEAR(*m.suggestion.aiConfidence, c.aiConfidence, 1e-12);
        EXPECT_NEAR(*m.suggestion.soothe, c.soothe, 1e-12);
        EXPECT_NEAR(*m.suggestion.drive, c.drive, 1e-12);
        EXPECT_NEAR(*m.suggestion.widthPct, c.width, 1e-12);
        EXPECT_NEAR(*m.suggestion.bassMono, c.bassMonoAfter, 1e-12);
        const std::pair<std::optional<double>, std::optional<double>> deltas[] = {
            {m.suggestion.aiLowWidthDelta, c.low}, {m.suggestion.aiLowMidWidthDelta, c.lowMid},
            {m.suggestion.aiHighMidWidthDelta, c.highMid}, {m.suggestion.aiHighWidthDelta, c.high}};
        for (const auto& [got, want] : deltas) {
            ASSERT_EQ(got.has_value(), want.has_value());
            if (want) {
                EXPECT_NEAR(*got, *want, 1e-12);
            }
        }
        // Fields the model does not name pass through.
        EXPECT_EQ(m.suggestion.compression, 0.3);
        EXPECT_EQ(m.suggestion.preset, "universal");
    }
}

TEST(SmartAIRecommendationPolicyModel, ResultsStayInsideTheirRangesAndAbsentFieldsStayAbsent) {
    Suggestion s;
    s.soothe = 0.5;
    s.widthPct = 123.0;
    s.bassMono = 120.0;
    const SmartAIMerge m = SmartAIRecommendationPolicy::merge(s, {1.0, 0.1, 0.08, 0, 0, 0, 4.0, 12.0});
    EXPECT_EQ(*m.suggestion.soothe, 0.55);
    EXPECT_EQ(*m.suggestion.widthPct, 124.0);
    EXPECT_EQ(*m.suggestion.bassMono, 125.0);
    EXPECT_FALSE(m.suggestion.drive.has_value());
}

TEST(SmartAIRecommendationPolicyModel, NormalizedResponsesAreExactlyFour) {
    using R = model::DynamicEQResponse;
    using List = std::vector<R>;
    const std::pair<std::optional<List>, List> cases[] = {
        {std::nullopt, {R::balanced, R::balanced, R::balanced, R::balanced}},
        {List{R::fast}, {R::fast, R::balanced, R::balanced, R::balanced}},
        {List{R::smooth, R::fast, R::smooth, R::fast, R::smooth, R::smooth}, {R::smooth, R::fast, R::smooth, R::fast}},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(SmartAIRecommendationPolicy::normalizedResponses(in), want);
}

// ---- the guards ----

TEST(SmartAIRecommendationPolicyGuard, RefinedImpactKeepsTheEnginesSignAndSize) {
    struct Case {
        std::optional<double> engine, refined, want;
    };
    const Case cases[] = {
        {-0.2, 0.1, 0.0},   {-0.2, -0.5, -0.2}, {-0.2, -0.1, -0.1}, {0.3, 0.5, 0.3},
        {0.3, -0.1, 0.0},   {0.3, std::nullopt, 0.3}, {std::nullopt, 0.4, 0.4}, {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        Suggestion engine, refined;
        engine.impactLowAttack = c.engine;
        engine.impactLowSustain = c.engine;
        refined.impactLowAttack = c.refined;
        refined.impactLowSustain = c.refined;
        const Suggestion out = SmartAIRecommendationPolicy::guarded(refined, engine);
        EXPECT_EQ(out.impactLowAttack, c.want);
        EXPECT_EQ(out.impactLowSustain, c.want);
    }
}

TEST(SmartAIRecommendationPolicyGuard, ALevelerTheEngineLeftOffStaysOff) {
    const std::pair<double, double> cases[] = {{0.03, 0.0}, {0.05, 0.2}, {0.2, 0.2}};
    for (const auto& [engine, want] : cases) {
        Suggestion e, refined;
        e.bassControlAmount = engine;
        refined.bassControlAmount = 0.2;
        EXPECT_EQ(SmartAIRecommendationPolicy::guarded(refined, e).bassControlAmount, want) << engine;
    }
}

// ---- merge with the music context ----

TEST(SmartAIRecommendationPolicyMusic, BelowItsGateNothingChanges) {
    const Suggestion s = engineSuggestion();
    const SmartAIMerge m = SmartAIRecommendationPolicy::merge(s, contextOf(0.3), model::analysisFocus(analysisWith(s)), {});
    EXPECT_FALSE(m.applied);
    EXPECT_EQ(m.suggestion, s);
}

TEST(SmartAIRecommendationPolicyMusic, WithNoRuleFiringAirAndColourAreStillWritten) {
    Suggestion s = engineSuggestion();
    s.soothe.reset();
    s.drive.reset();
    s.air = 0.2;
    const model::AnalysisFocus focus = model::analysisFocus(analysisWith(s));
    const model::MusicContext context = contextOf(0.5);
    // The fixture's premise: no family is strong enough to drive a rule.
    for (const auto& [family, p] : genreProbabilities(context, &focus, model::SmartGenreGuidance{})) {
        if (family != MusicGenreFamily::unknown) {
            ASSERT_LT(p, 0.18) << model::word(family);
        }
    }

    const SmartAIMerge m = SmartAIRecommendationPolicy::merge(s, context, focus, {});
    EXPECT_FALSE(m.applied);
    Suggestion want = s;
    want.air = 0.0;
    want.colorMix = 0.0;
    want.colorDrive2x = false;
    want.saturatorAutoGain = true;
    want.saturatorOversample = 2;
    want.saturatorMultiband = false;
    want.limiterArchitecture = "classic";
    EXPECT_EQ(m.suggestion, want);
}

TEST(SmartAIRecommendationPolicyMusic, LimiterArchitectureFollowsTargetEnergyAndCrest) {
    struct Case {
        const char* target;
        double electronic, crest;
        const char* want;
    };
    const Case cases[] = {
        {"club", 0.3, 9.0, "adaptive"},       {"ultra", 0.3, 9.0, "adaptive"}, {"loud_master", 0.3, 9.0, "adaptive"},
        {"streaming", 0.3, 9.0, "classic"},   {"club", 0.3, 10.0, "classic"},  {"club", 0.0, 9.0, "classic"},
    };
    for (const Case& c : cases) {
        Suggestion s = engineSuggestion();
        s.target = c.target;
        model::Analysis a = analysisWith(s);
        a.crestFactorDB = c.crest;
        model::MusicContext context = contextOf(0.5);
        context.electronic = c.electronic;
        const SmartAIMerge m = SmartAIRecommendationPolicy::merge(s, context, model::analysisFocus(a), {});
        EXPECT_EQ(m.suggestion.limiterArchitecture, std::optional<std::string>(c.want)) << c.target << " " << c.crest;
    }
}

TEST(SmartAIRecommendationPolicyMusic, PercussiveSongsGetPunchyCompressionAndFastLowResponse) {
    Suggestion s = engineSuggestion();
    s.impactMidAttack = 0.1;
    model::MusicContext context = contextOf(0.8);
    context.percussion = 0.3;
    const SmartAIMerge m = SmartAIRecommendationPolicy::merge(s, context, model::analysisFocus(analysisWith(s)), {});
    EXPECT_TRUE(m.applied);
    EXPECT_EQ(m.suggestion.compressionMode, std::optional<std::string>("punchy"));
    // conf 0.8 x agreement 1, step 0.025 x 0.8 = 0.02, three quarters of it added.
    EXPECT_NEAR(*m.suggestion.impactMidAttack, 0.115, 1e-12);
    ASSERT_TRUE(m.suggestion.dynEqResponse.has_value());
    EXPECT_EQ(m.suggestion.dynEqResponse->size(), 4u);
    EXPECT_EQ((*m.suggestion.dynEqResponse)[0], model::DynamicEQResponse::fast);
    EXPECT_EQ((*m.suggestion.dynEqResponse)[1], model::DynamicEQResponse::balanced);
    // Smoothing 0.2 is reshaped: 9 x 0.2 + 2.5 dB deep, a fast response for a rhythmic song.
    EXPECT_EQ(m.suggestion.sootheResponse, std::optional<std::string>("fast"));
    EXPECT_NEAR(*m.suggestion.sootheMaxReductionDB, 4.3, 1e-12);
    EXPECT_EQ(m.suggestion.sootheHighHz, 16000.0);
    EXPECT_EQ(m.suggestion.sootheStereo, std::optional<std::string>("linked"));
    // Drive 0.1 colours fully at two-times oversampling.
    EXPECT_EQ(m.suggestion.colorMix, 1.0);
    EXPECT_EQ(m.suggestion.saturatorOversample, 2);
}

// ---- the advisor ----

// A folder of fixture models and a personalization file, both temporary.
class AdvisorFixture : public ::testing::Test {
protected:
    QTemporaryDir dir_;
    std::string models() const { return dir_.filePath("models").toStdString(); }
    QString preferencesPath() const { return dir_.filePath("prefs.ini"); }
    QString dataPath() const { return dir_.filePath("data/SmartPreferences.json"); }

    void SetUp() override { ASSERT_TRUE(QDir(dir_.path()).mkpath("models")); }

    // An advisor model giving `values` under `outputName` whatever the features.
    void installModel(const std::string& outputName, const std::vector<float>& values, std::int64_t inputs = 35) {
        nn::vnn_writer::VnnFile file;
        file.inputName = "features";
        file.inputShape = {1, inputs};
        file.outputName = outputName;
        file.outputShape = {1, static_cast<std::int64_t>(values.size())};
        std::vector<float> weights(static_cast<std::size_t>(inputs) * values.size(), 0.0f);
        weights.insert(weights.end(), values.begin(), values.end());
        file.layer({{"type", "Dense"}, {"units", values.size()}}, weights);
        nn::vnn_writer::write(models() + "/VelmarMasteringAdvisor.vnn", file);
    }

    SmartAIAdvisor advisor(bool personalization) const {
        QSettings preferences(preferencesPath(), QSettings::IniFormat);
        preferences.setValue(SmartPersonalizationStore::ENABLED_KEY, personalization);
        preferences.sync();
        return SmartAIAdvisor(nn::ModelLocator({models()}), SmartPersonalizationStore(preferences, dataPath()));
    }
};

TEST_F(AdvisorFixture, ShippedStateOnlyTheGuardsAct) {
    Suggestion s = engineSuggestion();
    s.bassControlAmount = 0.03;
    s.impactLowAttack = -0.2;
    const model::Analysis in = analysisWith(s);
    const model::Analysis out = advisor(false).enhance(in, std::nullopt, {});
    Suggestion want = s;
    want.bassControlAmount = 0.0;
    EXPECT_EQ(out.suggestion, want);
    EXPECT_EQ(out.aiAdvisory, (model::SmartAIAdvisory{Source::rulesOnly, 2, std::nullopt, false}));
    EXPECT_FALSE(out.musicContext.has_value());
    EXPECT_FALSE(out.toneTarget.has_value());
}

const char* const ALL_OUTPUTS =
    "confidence,smoothness_delta,color_delta,low_width_delta,low_mid_width_delta,high_mid_width_delta,high_width_delta,"
    "bass_mono_delta";

TEST_F(AdvisorFixture, FixtureModelsDecideByTheirConfidence) {
    struct Case {
        const char* name;
        std::string outputName;
        std::vector<float> values;
        std::optional<double> confidence;  // none: no prediction
        bool applied;
    };
    const Case cases[] = {
        {"0.6", ALL_OUTPUTS, {0.6f, 0.1f, 0.08f, 4, 5, 7, 8, 12}, 0.6, false},
        {"0.65", ALL_OUTPUTS, {0.65f, 0.1f, 0.08f, 4, 5, 7, 8, 12}, 0.65, true},
        {"1.2", ALL_OUTPUTS, {1.2f, 0.5f, -0.5f, 10, -10, 10, 10, 20}, 1.2, true},
        {"confidence only", "confidence", {0.9f}, 0.9, true},
        {"no confidence", "smoothness_delta,color_delta", {0.1f, 0.1f}, std::nullopt, false},
        {"two-element confidence", "confidence", {0.9f, 0.9f}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        installModel(c.outputName, c.values);
        const model::Analysis out = advisor(false).enhance(analysisWith(engineSuggestion()), std::nullopt, {});
        if (!c.confidence) {
            EXPECT_EQ(out.aiAdvisory, (model::SmartAIAdvisory{Source::rulesOnly, 2, std::nullopt, false}));
            EXPECT_EQ(out.suggestion, engineSuggestion());
            continue;
        }
        EXPECT_EQ(out.aiAdvisory, (model::SmartAIAdvisory{Source::onDeviceModel, 2, c.confidence, c.applied}));
        EXPECT_EQ(out.suggestion->aiConfidence, std::min(*c.confidence, 1.0));
        // Below the gate and at it nothing but the advisor's own fields moves.
        if (*c.confidence <= 0.65) {
            Suggestion want = engineSuggestion();
            want.aiConfidence = c.confidence;
            if (c.applied) want.aiLowWidthDelta = want.aiLowMidWidthDelta = want.aiHighMidWidthDelta = want.aiHighWidthDelta = 0.0;
            EXPECT_EQ(out.suggestion, want);
        }
    }
    // At k = 1 the merge moved the controls; the advisory above kept the raw 1.2.
    installModel(ALL_OUTPUTS, {1.2f, 0.5f, -0.5f, 10, -10, 10, 10, 20});
    const model::Analysis full = advisor(false).enhance(analysisWith(engineSuggestion()), std::nullopt, {});
    EXPECT_NEAR(*full.suggestion->soothe, 0.3, 1e-12);
    EXPECT_NEAR(*full.suggestion->widthPct, 104.0, 1e-12);
}

TEST_F(AdvisorFixture, AModelForAnotherInputIsNoModel) {
    installModel("confidence", {0.9f}, 34);
    EXPECT_EQ(advisor(false).prediction(SmartAIAnalysisFeatures(std::vector<double>(35, 0.0))), std::nullopt);
}

TEST_F(AdvisorFixture, MusicContextConfidenceJoinsTheModels) {
    // A low-trust context changes nothing but lends its confidence.
    const model::Analysis weak = advisor(false).enhance(analysisWith(engineSuggestion()), contextOf(0.3), {});
    EXPECT_EQ(weak.suggestion, engineSuggestion());
    EXPECT_EQ(weak.aiAdvisory, (model::SmartAIAdvisory{Source::musicContextModel, 2, 0.3, false}));
    EXPECT_EQ(weak.musicContext, contextOf(0.3));

    installModel("confidence", {0.6f});
    const model::Analysis both = advisor(false).enhance(analysisWith(engineSuggestion()), contextOf(0.3), {});
    EXPECT_EQ(both.aiAdvisory, (model::SmartAIAdvisory{Source::onDeviceModel, 2, 0.6, false}));
}

TEST_F(AdvisorFixture, WithoutASuggestionOnlyTheAdvisoryAndToneTargetAreSet) {
    model::MusicContext context = contextOf(0.9);
    context.electronic = 0.8;
    context.dance = 0.6;
    context.percussion = 0.5;
    const model::Analysis out = advisor(false).enhance(analysisWith(std::nullopt), context, {});
    EXPECT_FALSE(out.suggestion.has_value());
    EXPECT_EQ(out.aiAdvisory, (model::SmartAIAdvisory{Source::musicContextModel, 2, 0.9, false}));
    ASSERT_TRUE(out.toneTarget.has_value());
    // An electronic song's target lifts the sub band and dips the low mids.
    EXPECT_GT(out.toneTarget->sub, 0.0);
    EXPECT_LT(out.toneTarget->lowMid, 0.0);
}

TEST_F(AdvisorFixture, PersonalizationCannotSwitchOnALevelerTheEngineLeftOff) {
    for (const double engine : {0.03, 0.2}) {
        Suggestion s = engineSuggestion();
        s.bassControlAmount = engine;
        const model::Analysis in = analysisWith(s);
        // Five examples of this very song, each raising the Leveler by 0.1.
        const SmartAIAnalysisFeatures features(model::analysisFocus(in), std::nullopt, {});
        std::vector<SmartPreferenceExample> examples(5);
        for (SmartPreferenceExample& e : examples) {
            e.featureSignature = SmartPersonalizationStore::normalizedSignature(features);
            e.controlDeltas = {{"bassControl", 0.1}};
        }
        const SmartAIAdvisor on = advisor(true);
        {
            QSettings preferences(preferencesPath(), QSettings::IniFormat);
            ASSERT_TRUE(SmartPersonalizationStore(preferences, dataPath()).saveUnlocked(examples));
        }
        const model::Analysis out = on.enhance(in, std::nullopt, {});
        // Five neighbours at distance 0: strength 1, limited to 0.82; the applied step is 0.06.
        EXPECT_EQ(out.aiAdvisory, (model::SmartAIAdvisory{Source::localPersonalization, 2, 0.82, true}));
        EXPECT_NEAR(*out.suggestion->bassControlAmount, engine == 0.03 ? 0.0 : 0.26, 1e-12);
    }
}

TEST(SmartAIAdvisorText, UnknownKeysSurviveTheRefinement) {
    const std::string engine =
        R"({"sample_rate":44100,"duration_sec":180,"channels":2,"lufs":-14,"sample_peak_db":-1,"true_peak_db":-0.8,)"
        R"("crest_factor_db":9,"correlation":0.6,"spectral_balance":{"sub":0,"low":0,"low_mid":0,"mid":0,)"
        R"("high_mid":0,"presence":0,"air":0},"engine_extra":{"kept":[1,2.5,"x"]},)"
        R"("suggestion":{"preset":"universal","preset_label":"Universal","target":"streaming","intensity":0.5,)"
        R"("brightness":0,"bass_control_amount":0.03,"future_knob":{"a":0.125,"b":"text"},"observations":[]}})";
    const model::Analysis decoded = model::decode<model::Analysis>(engine);
    model::Analysis refined = decoded;
    refined.suggestion->bassControlAmount = 0.0;
    refined.aiAdvisory = model::SmartAIAdvisory{Source::rulesOnly, 2, std::nullopt, false};

    const model::Json out = model::parseJson(SmartAIAdvisor::refinedText(engine, refined));
    EXPECT_EQ(out["engine_extra"].dump(), R"({"kept":[1,2.5,"x"]})");
    EXPECT_EQ(out["suggestion"]["future_knob"].dump(), R"({"a":0.125,"b":"text"})");
    EXPECT_EQ(out["suggestion"]["bass_control_amount"], 0.0);
    EXPECT_EQ(out["ai_advisory"]["source"], "rules_only");
    // And the refined text still reads as the refined analysis.
    EXPECT_EQ(model::decode<model::Analysis>(SmartAIAdvisor::refinedText(engine, refined)), refined);
}

}  // namespace advisor_test
}  // namespace velmar::smart
