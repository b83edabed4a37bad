// The advisor features: the 35 values of one analysed song and their scaled signature.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "smart/advisor_features.h"
#include "smart/personalization_store.h"

namespace velmar::smart {
namespace advisor_features_test {

using model::AnalysisFocus;
using model::MusicContext;
using F = model::MusicGenreFamily;

AnalysisFocus plainFocus() {
    AnalysisFocus focus;
    focus.sampleRate = 44100;
    focus.durationSec = 30.0;
    focus.channels = 2;
    focus.lufs = -14.0;
    focus.samplePeakDB = -1.0;
    focus.truePeakDB = -0.8;
    focus.crestFactorDB = 9.0;
    focus.correlation = 0.6;
    focus.spectralBalance = {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0};
    return focus;
}

TEST(SmartAIAnalysisFeatures, PlainFocusWithoutContextFillsTheDefaults) {
    const SmartAIAnalysisFeatures features(plainFocus(), std::nullopt, {});
    const std::vector<double> expected = {
        -14.0, -1.0, -0.8, 9.0, 0.6,                 // levels
        1.0,   2.0,  3.0,  4.0, 5.0, 6.0, 7.0,       // spectral balance
        0.6,   0.6,  0.6,  0.6,                      // band correlations: the overall one
        0.0,   0.0,                                  // loudness range, onset rate
        0.0,   0.0,  0.0,  0.0, 0.0, 0.0, 0.0,       // band dynamics
        0.0,   0.0,  0.0,  0.0, 0.0, 0.0, 0.0, 0.0, 0.0,  // nine families
        1.0};                                        // unknown
    EXPECT_EQ(features.values, expected);
}

TEST(SmartAIAnalysisFeatures, OptionalMeasurementsTakeTheirPositions) {
    AnalysisFocus focus = plainFocus();
    focus.bandCorrelations = model::BandCorrelations{0.9, 0.5, -0.2, 0.1};
    focus.loudnessRange = 6.5;
    focus.onsetRate = 2.25;
    focus.bandDynamics = model::SpectralBalance{11, 12, 13, 14, 15, 16, 17};
    const SmartAIAnalysisFeatures features(focus, std::nullopt, {});
    ASSERT_EQ(features.values.size(), 35u);
    EXPECT_EQ(std::vector<double>(features.values.begin() + 12, features.values.begin() + 25),
              (std::vector<double>{0.9, 0.5, -0.2, 0.1, 6.5, 2.25, 11, 12, 13, 14, 15, 16, 17}));

    // The low-end variation is not a feature.
    AnalysisFocus varied = focus;
    varied.lowEndVariationDB = 7.5;
    EXPECT_EQ(SmartAIAnalysisFeatures(varied, std::nullopt, {}).values, features.values);
}

TEST(SmartAIAnalysisFeatures, GenrePositionsFollowTheGuidedMapInDeclarationOrder) {
    MusicContext context;
    context.electronic = 1.0;
    context.sectionAgreement = 1.0;
    context.sectionsAnalyzed = 1;
    // Unguided {electronic 0.92, unknown 0.08}; jazz as the primary: weight 0.22 (clarity 1), so
    // electronic 0.78 x 0.92, jazz 0.22 x 0.94, unknown 0.78 x 0.08 + 0.22 x 0.06.
    const model::SmartGenreGuidance jazz{F::jazz, std::nullopt, 0.5};
    const SmartAIAnalysisFeatures features(plainFocus(), context, jazz);
    const std::vector<double> genres(features.values.begin() + 25, features.values.end());
    const std::vector<double> expected = {0.7176, 0, 0.2068, 0, 0, 0, 0, 0, 0, 0.0756};
    ASSERT_EQ(genres.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(genres[i], expected[i], 1e-12) << i;

    // A context without evidence gives {unknown: 1}: the families it lacks read 0.
    const SmartAIAnalysisFeatures silent(plainFocus(), MusicContext{}, {});
    EXPECT_EQ(std::vector<double>(silent.values.begin() + 25, silent.values.end()),
              (std::vector<double>{0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
}

TEST(SmartAIAnalysisFeatures, FeatureFocusIsTheDecisionFocusOrTheWholeSong) {
    model::Analysis analysis;
    analysis.sampleRate = 48000;
    analysis.durationSec = 200.0;
    analysis.channels = 2;
    analysis.lufs = -9.0;
    analysis.samplePeakDB = -0.3;
    analysis.truePeakDB = 0.2;
    analysis.crestFactorDB = 7.0;
    analysis.correlation = 0.4;
    analysis.bandCorrelations = model::BandCorrelations{1, 0.8, 0.3, 0.2};
    analysis.spectralBalance = {7, 6, 5, 4, 3, 2, 1};

    AnalysisFocus whole;
    whole.sampleRate = 48000;
    whole.durationSec = 200.0;
    whole.channels = 2;
    whole.lufs = -9.0;
    whole.samplePeakDB = -0.3;
    whole.truePeakDB = 0.2;
    whole.crestFactorDB = 7.0;
    whole.correlation = 0.4;
    whole.bandCorrelations = model::BandCorrelations{1, 0.8, 0.3, 0.2};
    whole.spectralBalance = {7, 6, 5, 4, 3, 2, 1};
    EXPECT_EQ(model::analysisFocus(analysis), whole);

    AnalysisFocus decision = plainFocus();
    decision.onsetRate = 3.0;
    analysis.decisionFocus = decision;
    EXPECT_EQ(model::analysisFocus(analysis), decision);
}

TEST(SmartAIAnalysisFeatures, SignatureDividesEachValueByItsScale) {
    AnalysisFocus focus = plainFocus();
    focus.correlation = 0.2;
    focus.loudnessRange = 8.0;
    focus.onsetRate = 1.5;
    const std::vector<double> signature =
        SmartPersonalizationStore::normalizedSignature(SmartAIAnalysisFeatures(focus, std::nullopt, {}));
    ASSERT_EQ(signature.size(), 35u);
    EXPECT_DOUBLE_EQ(signature[0], -3.5);   // lufs / 4
    EXPECT_DOUBLE_EQ(signature[3], 3.0);    // crest factor / 3
    EXPECT_DOUBLE_EQ(signature[4], 0.5);    // correlation / 0.4
    EXPECT_DOUBLE_EQ(signature[11], 7.0 / 3.0);  // air / 3
    EXPECT_DOUBLE_EQ(signature[15], 0.5);   // the high band's correlation, from the overall one
    EXPECT_DOUBLE_EQ(signature[16], 2.0);   // loudness range / 4
    EXPECT_DOUBLE_EQ(signature[17], 0.5);   // onset rate / 3
    EXPECT_DOUBLE_EQ(signature[34], 1.0 / 0.35);  // unknown 1

    // A probability of 0.35 scales to 1; lists of another length are scaled over the shorter one.
    std::vector<double> values(35, 0.0);
    values[27] = 0.35;
    EXPECT_DOUBLE_EQ(SmartPersonalizationStore::normalizedSignature(SmartAIAnalysisFeatures(values))[27], 1.0);
    EXPECT_EQ(SmartPersonalizationStore::normalizedSignature(SmartAIAnalysisFeatures({8.0, 8.0, 6.0, 6.0})),
              (std::vector<double>{2.0, 2.0, 1.5, 2.0}));
    const SmartAIAnalysisFeatures longer(std::vector<double>(40, 1.0));
    EXPECT_EQ(SmartPersonalizationStore::normalizedSignature(longer).size(), 35u);
}

}  // namespace advisor_features_test
}  // namespace velmar::smart
