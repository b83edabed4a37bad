// Genre-family probabilities. Expected numbers are worked by hand from the rules; each case says
// how.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "smart/genre_probabilities.h"

namespace velmar::smart {
namespace genre_probabilities_test {

using model::AnalysisFocus;
using model::MusicContext;
using model::MusicNNContext;
using F = model::MusicGenreFamily;

constexpr double TOLERANCE = 1e-12;

MusicContext context(const std::function<void(MusicContext&)>& edit) {
    MusicContext c;
    c.sectionAgreement = 1.0;
    c.sectionsAnalyzed = 1;
    edit(c);
    return c;
}

MusicNNContext secondModel(const std::function<void(MusicNNContext&)>& edit) {
    MusicNNContext nn;
    nn.sectionAgreement = 1.0;
    nn.sectionsAnalyzed = 1;
    nn.strongestTagScore = 0.36;
    edit(nn);
    return nn;
}

// The map with every family not named at 0.
GenreProbabilities full(std::map<F, double> named) {
    GenreProbabilities map;
    for (F family : ALL_FAMILIES) map[family] = 0.0;
    for (const auto& [family, value] : named) map[family] = value;
    return map;
}

void expectMap(const GenreProbabilities& actual, const GenreProbabilities& expected, const std::string& name) {
    ASSERT_EQ(actual.size(), expected.size()) << name;
    double sum = 0.0;
    for (const auto& [family, value] : expected) {
        ASSERT_TRUE(actual.count(family)) << name << ": " << model::word(family);
        EXPECT_NEAR(actual.at(family), value, TOLERANCE) << name << ": " << model::word(family);
        sum += actual.at(family);
    }
    EXPECT_NEAR(sum, 1.0, TOLERANCE) << name;
}

TEST(GenreProbabilities, MapsFromEvidenceSecondModelAndSoundContext) {
    // One family carrying all the evidence and full agreement: margin 1, u at its floor 0.08.
    const MusicContext electronic = context([](MusicContext& c) { c.electronic = 1.0; });
    // Two equal top families at agreement 0.25: margin 0, u = 0.36 + 0.25 x 0.75 = 0.5475, the rest
    // shared equally: (1 - 0.5475) / 2 = 0.22625.
    const MusicContext ambiguous = context([](MusicContext& c) {
        c.jazz = 0.5;
        c.classical = 0.5;
        c.sectionAgreement = 0.25;
    });
    struct Case {
        const char* name;
        MusicContext context;
        std::optional<SmartGenreGuidance> guidance;
        GenreProbabilities expected;
    };
    const Case cases[] = {
        {"no evidence", context([](MusicContext&) {}), std::nullopt, {{F::unknown, 1.0}}},
        // Base {unknown: 1}: clarity 1, guidance weight 0.22; jazz 0.22 x 0.94, unknown 0.78 + 0.22 x 0.06.
        {"no evidence, a primary", context([](MusicContext&) {}), SmartGenreGuidance{F::jazz, std::nullopt, 0.5},
         full({{F::jazz, 0.2068}, {F::unknown, 0.7932}})},
        {"one family", electronic, std::nullopt, full({{F::electronicDance, 0.92}, {F::unknown, 0.08}})},
        {"one family, Auto Detect", electronic, SmartGenreGuidance{F::unknown, F::jazz, 0.7},
         full({{F::electronicDance, 0.92}, {F::unknown, 0.08}})},
        // Clarity 1, weight 0.22: the base x 0.78, jazz 0.22 x 0.7, vocal pop 0.22 x 0.3.
        {"one family, two guided", electronic, SmartGenreGuidance{F::jazz, F::vocalPop, 0.7},
         full({{F::electronicDance, 0.7176}, {F::unknown, 0.0624}, {F::jazz, 0.154}, {F::vocalPop, 0.066}})},
        {"two equal tops", ambiguous, std::nullopt,
         full({{F::jazz, 0.22625}, {F::classicalOrchestral, 0.22625}, {F::unknown, 0.5475}})},
        // Clarity clamp((0.5475 - 0.22625) x 4) = 1; weight 0.22 + 0.11 x 0.75 = 0.3025.
        {"two equal tops, guided", ambiguous, SmartGenreGuidance{F::rockMetal, std::nullopt, 0.5},
         full({{F::jazz, 0.6975 * 0.22625},
               {F::classicalOrchestral, 0.6975 * 0.22625},
               {F::rockMetal, 0.3025 * 0.94},
               {F::unknown, 0.6975 * 0.5475 + 0.3025 * 0.06}})},
        // A strongest tag of 0.06: reliability 0, no blend.
        {"second model silent",
         context([](MusicContext& c) {
             c.electronic = 1.0;
             c.musicNN = secondModel([](MusicNNContext& nn) {
                 nn.jazz = 1.0;
                 nn.strongestTagScore = 0.06;
             });
         }),
         std::nullopt, full({{F::electronicDance, 0.92}, {F::unknown, 0.08}})},
        // Strongest 0.1: reliability (0.04 / 0.3) x 0.72 = 0.096, below 0.12.
        {"second model unreliable",
         context([](MusicContext& c) {
             c.electronic = 1.0;
             c.musicNN = secondModel([](MusicNNContext& nn) {
                 nn.jazz = 1.0;
                 nn.strongestTagScore = 0.1;
             });
         }),
         std::nullopt, full({{F::electronicDance, 0.92}, {F::unknown, 0.08}})},
        // One excerpt, agreement 1, strongest 0.36: r = 0.72, w = 0.244. The second model's own map is
        // {electronic 0.9, unknown 0.1}: 0.756 x 0.92 + 0.244 x 0.9 and 0.756 x 0.08 + 0.244 x 0.1.
        {"second model agrees",
         context([](MusicContext& c) {
             c.electronic = 1.0;
             c.musicNN = secondModel([](MusicNNContext& nn) { nn.electronicDance = 1.0; });
         }),
         std::nullopt, full({{F::electronicDance, 0.91512}, {F::unknown, 0.08488}})},
        // Jazz instead: 0.69552, 0.2196 and 0.08488 + 0.045 x 0.72 for the disagreement, over 1.0324.
        {"second model disagrees",
         context([](MusicContext& c) {
             c.electronic = 1.0;
             c.musicNN = secondModel([](MusicNNContext& nn) { nn.jazz = 1.0; });
         }),
         std::nullopt,
         full({{F::electronicDance, 0.69552 / 1.0324}, {F::jazz, 0.2196 / 1.0324}, {F::unknown, 0.11728 / 1.0324}})},
        // Three excerpts: r = min(0.72 + 0.16, 1) = 0.88, w = 0.276.
        {"second model, three excerpts",
         context([](MusicContext& c) {
             c.electronic = 1.0;
             c.musicNN = secondModel([](MusicNNContext& nn) {
                 nn.electronicDance = 1.0;
                 nn.sectionsAnalyzed = 3;
             });
         }),
         std::nullopt,
         full({{F::electronicDance, 0.724 * 0.92 + 0.276 * 0.9}, {F::unknown, 0.724 * 0.08 + 0.276 * 0.1}})},
        // Five excerpts and a strong tag: r = 1, w at its cap 0.3.
        {"second model, full reliability",
         context([](MusicContext& c) {
             c.electronic = 1.0;
             c.musicNN = secondModel([](MusicNNContext& nn) {
                 nn.electronicDance = 1.0;
                 nn.sectionsAnalyzed = 5;
                 nn.strongestTagScore = 0.9;
             });
         }),
         std::nullopt, full({{F::electronicDance, 0.7 * 0.92 + 0.3 * 0.9}, {F::unknown, 0.7 * 0.08 + 0.3 * 0.1}})},
    };
    for (const Case& c : cases) {
        const GenreProbabilities map = c.guidance ? genreProbabilities(c.context, nullptr, *c.guidance)
                                                  : genreProbabilities(c.context, nullptr);
        expectMap(map, c.expected, c.name);
    }
}

TEST(GenreProbabilities, EvidenceRulesAtTheirEdges) {
    struct Case {
        const char* name;
        MusicContext context;
        std::optional<AnalysisFocus> focus;
        F family;
        double expected;
    };
    const auto focusWith = [](const std::function<void(AnalysisFocus&)>& edit) {
        AnalysisFocus focus;
        edit(focus);
        return focus;
    };
    const MusicContext voiceAndDrums = context([](MusicContext& c) {
        c.percussion = 1.0;
        c.vocals = 0.18;
    });
    const MusicContext sustainedTonal = context([](MusicContext& c) {
        c.tonalInstruments = 1.0;
        c.sustained = 1.0;
    });
    const Case cases[] = {
        // Vocals at 0.18 take the fixed factor 0.426: 0.55 x 1 x 0.426.
        {"vocals 0.18", voiceAndDrums, std::nullopt, F::hipHopRNB, 0.55 * 0.426},
        // Above it the formula: 0.3 + 0.7 x 0.2 = 0.44.
        {"vocals 0.2", context([](MusicContext& c) {
             c.percussion = 1.0;
             c.vocals = 0.2;
         }),
         std::nullopt, F::hipHopRNB, 0.55 * 0.44},
        // Low energy (3 + 1) / 2 = 2 adds min(2 / 5, 0.45) = 0.4; dance 0.5 takes 0.3 x 0.5 away.
        {"low energy and dance", context([](MusicContext& c) {
             c.percussion = 1.0;
             c.vocals = 0.18;
             c.dance = 0.5;
         }),
         focusWith([](AnalysisFocus& f) {
             f.spectralBalance.sub = 3.0;
             f.spectralBalance.low = 1.0;
         }),
         F::hipHopRNB, 0.95 * 0.426 * 0.85},
        // A stored hip-hop score above the rule wins.
        {"hip-hop score", context([](MusicContext& c) { c.hipHop = 0.9; }), std::nullopt, F::hipHopRNB, 0.9},
        {"no focus", sustainedTonal, std::nullopt, F::ambientCinematic, 0.65},
        {"no onset rate", sustainedTonal, focusWith([](AnalysisFocus&) {}), F::ambientCinematic, 0.65},
        {"onset 1", sustainedTonal, focusWith([](AnalysisFocus& f) { f.onsetRate = 1.0; }), F::ambientCinematic, 0.8},
        {"onset 3.75", sustainedTonal, focusWith([](AnalysisFocus& f) { f.onsetRate = 3.75; }), F::ambientCinematic,
         0.25},
        {"onset 10", sustainedTonal, focusWith([](AnalysisFocus& f) { f.onsetRate = 10.0; }), F::ambientCinematic,
         0.25},
        // Guitar missing: 0.42 x tonal; presence (4 + 2) / 2 = 3 adds min(3 / 5, 0.32) = 0.32.
        {"rock from tonal instruments", context([](MusicContext& c) {
             c.percussion = 1.0;
             c.tonalInstruments = 1.0;
         }),
         focusWith([](AnalysisFocus& f) {
             f.spectralBalance.highMid = 4.0;
             f.spectralBalance.presence = 2.0;
         }),
         F::rockMetal, 1.0 * 0.42},
        {"rock from electric guitar", context([](MusicContext& c) {
             c.percussion = 0.5;
             c.electricGuitar = 0.8;
         }),
         std::nullopt, F::rockMetal, 0.68 * 0.5 * 0.8},
        // Electronic 1 with full percussion is 1; rhythmic then keeps 0.55 of its 1 x 0.75.
        {"rhythmic beside electronic", context([](MusicContext& c) {
             c.electronic = 1.0;
             c.percussion = 1.0;
         }),
         std::nullopt, F::rhythmicContemporary, 0.55 * 0.75},
        // 0.08 x 1 + 1 x (0.55 + 0.35) = 0.98.
        {"vocal pop", context([](MusicContext& c) {
             c.percussion = 1.0;
             c.vocals = 1.0;
             c.music = 1.0;
         }),
         std::nullopt, F::vocalPop, 0.98},
        // (0.75 + 0.25 x 0.6) x 0.8.
        {"acoustic folk", context([](MusicContext& c) {
             c.acoustic = 0.8;
             c.tonalInstruments = 0.6;
         }),
         std::nullopt, F::acousticFolk, 0.9 * 0.8},
    };
    for (const Case& c : cases) {
        const auto evidence = genreEvidence(c.context, c.focus ? &*c.focus : nullptr);
        const auto families = selectableCases();
        for (std::size_t i = 0; i < families.size(); ++i) {
            if (families[i] == c.family) {
                EXPECT_NEAR(evidence[i], c.expected, TOLERANCE) << c.name;
            }
        }
    }
}

TEST(GenreProbabilities, SecondModelMapWithOneFamilyKeepsAnUnknownShareFromAgreement) {
    // Margin 1, so u = max(0.22 x (1 - agreement), 0.1).
    struct Case {
        double agreement;
        double unknown;
    };
    for (const Case& c : {Case{1.0, 0.1}, Case{0.6, 0.1}, Case{0.5, 0.11}, Case{0.25, 0.165}}) {
        const MusicNNContext nn = secondModel([&](MusicNNContext& m) {
            m.rockMetal = 0.4;
            m.sectionAgreement = c.agreement;
        });
        expectMap(genreProbabilities(nn), full({{F::rockMetal, 1.0 - c.unknown}, {F::unknown, c.unknown}}),
                  "agreement " + std::to_string(c.agreement));
    }
    expectMap(genreProbabilities(secondModel([](MusicNNContext&) {})), {{F::unknown, 1.0}}, "no evidence");
    // Two equal families at agreement 1: u = 0.3, each (1 - 0.3) / 2.
    expectMap(genreProbabilities(secondModel([](MusicNNContext& m) {
                  m.jazz = 0.2;
                  m.vocalPop = 0.2;
              })),
              full({{F::jazz, 0.35}, {F::vocalPop, 0.35}, {F::unknown, 0.3}}), "two equal");
}

TEST(GenreProbabilities, ConfidenceOfTheContextAndOfTheGenreJudgement) {
    // Excerpt term 0.72, agreement term 1, music term 1 - min(0.5 + 0.5, 0.8) = 0.2.
    EXPECT_NEAR(contextConfidence(context([](MusicContext& c) {
                    c.music = 1.0;
                    c.speech = 0.5;
                    c.noise = 0.5;
                })),
                0.72 * 0.2, TOLERANCE);
    // Four excerpts: min(0.72 + 0.3, 1) = 1; agreement 0.5: 0.55 + 0.225.
    EXPECT_NEAR(contextConfidence(context([](MusicContext& c) {
                    c.music = 0.5;
                    c.sectionsAnalyzed = 4;
                    c.sectionAgreement = 0.5;
                })),
                0.775 * 0.5, TOLERANCE);

    // The ambiguous map (0.5475, 0.22625, 0.22625) at agreement 0.25 with music 1: context confidence
    // 0.72 x 0.6625; 0.55 x 0.5475 + 1.8 x (0.5475 - 0.22625) = 0.879375.
    const MusicContext ambiguous = context([](MusicContext& c) {
        c.music = 1.0;
        c.jazz = 0.5;
        c.classical = 0.5;
        c.sectionAgreement = 0.25;
    });
    EXPECT_NEAR(genreConfidence(ambiguous, nullptr), 0.72 * 0.6625 * 0.25 * 0.879375, TOLERANCE);
    // One clear family at full agreement: 0.72 x (0.55 x 0.92 + 1.8 x 0.84) is above 1.
    EXPECT_EQ(genreConfidence(context([](MusicContext& c) {
                  c.music = 1.0;
                  c.electronic = 1.0;
              }),
                              nullptr),
              1.0);
    EXPECT_EQ(genreConfidence(context([](MusicContext& c) { c.jazz = 1.0; }), nullptr), 0.0);
}

}  // namespace genre_probabilities_test
}  // namespace velmar::smart
