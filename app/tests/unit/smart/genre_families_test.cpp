// Genre families: their stored words and labels, and the Sound Context's canonical form.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "model/records/record.h"
#include "model/reports/smart_genre_guidance.h"
#include "smart/genre_families.h"

namespace velmar::smart {
namespace genre_families_test {

using model::MusicGenreFamily;
using F = MusicGenreFamily;

TEST(GenreFamilies, EachFamilyHasItsStoredWordAndLabelInDeclarationOrder) {
    struct Row {
        F family;
        const char* word;
        const char* label;
    };
    const Row rows[] = {
        {F::electronicDance, "electronic_dance", "Electronic / Dance"},
        {F::acousticFolk, "acoustic_folk", "Acoustic / Folk"},
        {F::jazz, "jazz", "Jazz"},
        {F::classicalOrchestral, "classical_orchestral", "Classical / Orchestral"},
        {F::vocalPop, "vocal_pop", "Vocal Pop"},
        {F::rhythmicContemporary, "rhythmic_contemporary", "Rhythmic Contemporary"},
        {F::hipHopRNB, "hip_hop_rnb", "Hip-Hop / R&B"},
        {F::rockMetal, "rock_metal", "Rock / Metal"},
        {F::ambientCinematic, "ambient_cinematic", "Ambient / Cinematic"},
        {F::unknown, "unknown", "Hybrid / Other"},
    };
    ASSERT_EQ(ALL_FAMILIES.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        EXPECT_EQ(ALL_FAMILIES[i], row.family) << row.word;
        EXPECT_EQ(label(row.family), row.label);
        const std::string quoted = std::string("\"") + row.word + "\"";
        EXPECT_EQ(model::encode(row.family), quoted);
        EXPECT_EQ(model::decode<F>(quoted), row.family) << row.word;
    }
}

TEST(GenreFamilies, WordsOutsideTheListDoNotDecode) {
    // The case names are not stored words; words are exact, letter case included.
    for (const char* text : {R"("jazzy")", R"("hipHopRNB")", R"("rockMetal")", R"("Jazz")", R"("")", "3"}) {
        EXPECT_THROW(model::decode<F>(text), model::DecodeError) << text;
    }
}

TEST(GenreFamilies, SelectableCasesAreTheNineFamiliesWithoutUnknown) {
    const auto selectable = selectableCases();
    const std::vector<F> expected = {F::electronicDance,      F::acousticFolk, F::jazz,
                                     F::classicalOrchestral,  F::vocalPop,     F::rhythmicContemporary,
                                     F::hipHopRNB,            F::rockMetal,    F::ambientCinematic};
    EXPECT_EQ(std::vector<F>(selectable.begin(), selectable.end()), expected);
}

TEST(SoundContext, GuidanceStoresFamiliesUnderTheirWordsAndReadsThemBack) {
    const SmartGenreGuidance guidance{F::rockMetal, F::hipHopRNB, 0.6};
    const std::string text = model::encode(guidance);
    EXPECT_EQ(text, R"({"primary":"rock_metal","secondary":"hip_hop_rnb","primaryWeight":0.6})");
    EXPECT_EQ(model::decode<SmartGenreGuidance>(text), guidance);

    const SmartGenreGuidance alone{F::rockMetal, std::nullopt, 0.5};
    EXPECT_EQ(model::encode(alone), R"({"primary":"rock_metal","primaryWeight":0.5})");
    EXPECT_THROW(model::decode<SmartGenreGuidance>(R"({"primary":"jazzy","primaryWeight":0.5})"), model::DecodeError);
    EXPECT_THROW(model::decode<SmartGenreGuidance>(R"({"primary":"jazz"})"), model::DecodeError);
}

TEST(SoundContext, NormalizedSummaryAndSelectedFamilies) {
    struct Case {
        SmartGenreGuidance stored;
        SmartGenreGuidance canonical;
        const char* summary;
        std::vector<F> selected;
    };
    const Case cases[] = {
        // Auto Detect.
        {{std::nullopt, std::nullopt, 0.5}, {std::nullopt, std::nullopt, 0.5}, "Auto Detect", {}},
        // `unknown` as the primary is Auto Detect, yet the stored text and list still show it.
        {{F::unknown, std::nullopt, 0.7}, {std::nullopt, std::nullopt, 0.5}, "Hybrid / Other", {F::unknown}},
        {{F::unknown, F::jazz, 0.7}, {std::nullopt, std::nullopt, 0.5}, "Hybrid / Other + Jazz", {F::unknown, F::jazz}},
        // A secondary without a primary is shown in the list only.
        {{std::nullopt, F::jazz, 0.7}, {std::nullopt, std::nullopt, 0.5}, "Auto Detect", {F::jazz}},
        // The same family twice blends with nothing.
        {{F::rockMetal, F::rockMetal, 0.6},
         {F::rockMetal, std::nullopt, 0.6},
         "Rock / Metal + Rock / Metal",
         {F::rockMetal, F::rockMetal}},
        {{F::jazz, F::unknown, 0.6}, {F::jazz, std::nullopt, 0.6}, "Jazz + Hybrid / Other", {F::jazz, F::unknown}},
        // The weight is limited to 0.2...0.8.
        {{F::vocalPop, F::hipHopRNB, 0.95},
         {F::vocalPop, F::hipHopRNB, 0.8},
         "Vocal Pop + Hip-Hop / R&B",
         {F::vocalPop, F::hipHopRNB}},
        {{F::acousticFolk, std::nullopt, 0.05},
         {F::acousticFolk, std::nullopt, 0.2},
         "Acoustic / Folk",
         {F::acousticFolk}},
        {{F::jazz, F::ambientCinematic, 0.35},
         {F::jazz, F::ambientCinematic, 0.35},
         "Jazz + Ambient / Cinematic",
         {F::jazz, F::ambientCinematic}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normalized(c.stored), c.canonical) << c.summary;
        EXPECT_EQ(summary(c.stored), c.summary);
        EXPECT_EQ(selectedFamilies(c.stored), c.selected) << c.summary;
    }
}

}  // namespace genre_families_test
}  // namespace velmar::smart
