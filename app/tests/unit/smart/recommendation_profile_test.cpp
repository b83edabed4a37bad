// Explaining a recommendation: the genre intent's families, headline and traits, and the five
// explanation lines with their evidence, their confidence and what the Smart check adds. Expected
// confidences are worked out by hand from the fixture's measurements.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "smart/genre_probabilities.h"
#include "smart/recommendation_profile.h"
#include "unit/comma_locale.h"

namespace velmar::smart {
namespace recommendation_profile_test {

using model::SmartSection;

const std::string START = " Starting-point estimate; tonal preference still needs listening.";

model::MusicContext contextOf(double music, double agreement = 1.0) {
    model::MusicContext c;
    c.music = music;
    c.sectionAgreement = agreement;
    c.sectionsAnalyzed = 4;
    return c;
}

// A song measured at the streaming target with a 1 dB tonal spread, correlation 0.72, crest 9.5
// and nothing to clean up: every line lands below the 0.65 cap.
model::Analysis quietSong() {
    model::Analysis a;
    a.lufs = -14.0;
    a.truePeakDB = -1.0;
    a.crestFactorDB = 9.5;
    a.correlation = 0.72;
    a.spectralBalance = {0.5, 0.0, 0.0, 0.0, -0.5, 0.0, 0.0};
    model::Suggestion s;
    s.target = "streaming";
    a.suggestion = s;
    return a;
}

std::vector<SmartSection> order(const std::vector<SmartRecommendationInsight>& lines) {
    std::vector<SmartSection> out;
    for (const auto& line : lines) out.push_back(line.section);
    return out;
}

const SmartRecommendationInsight& line(const std::vector<SmartRecommendationInsight>& lines, SmartSection section) {
    for (const auto& l : lines)
        if (l.section == section) return l;
    throw std::runtime_error("no line");
}

// ---- genre intent ----

TEST(GenreIntentProfile, HeadlineFromTheTopTwoFamilies) {
    using F = MusicGenreFamily;
    const std::pair<std::vector<GenreProfileEntry>, std::string> cases[] = {
        {{}, "Hybrid / Other"},
        {{{F::rockMetal, 0.30}, {F::jazz, 0.27}}, "Hybrid / uncertain"},
        {{{F::rockMetal, 0.30}, {F::jazz, 0.22}}, "Rock / Metal hybrid"},
        {{{F::rockMetal, 0.40}, {F::jazz, 0.22}}, "Rock / Metal"},
        {{{F::jazz, 0.23}}, "Hybrid / uncertain"},
        {{{F::jazz, 0.24}}, "Jazz"},
    };
    for (const auto& [families, want] : cases) {
        GenreIntentProfile p;
        p.families = families;
        EXPECT_EQ(p.headline(), want);
    }
    EXPECT_EQ((GenreProfileEntry{F::rockMetal, 0.3}).id(), "rock_metal");
}

TEST(SmartRecommendationProfilerGenre, NoneWithoutContextOrWithoutAFamily) {
    model::Analysis a = quietSong();
    EXPECT_EQ(SmartRecommendationProfiler::genreIntent(a, {}), std::nullopt);
    a.musicContext = contextOf(0.5);
    const model::AnalysisFocus focus = model::analysisFocus(a);
    for (const auto& [family, p] : genreProbabilities(*a.musicContext, &focus, model::SmartGenreGuidance{})) {
        if (family != MusicGenreFamily::unknown) {
            ASSERT_LT(p, 0.06);
        }
    }
    EXPECT_EQ(SmartRecommendationProfiler::genreIntent(a, {}), std::nullopt);
}

TEST(SmartRecommendationProfilerGenre, TraitsInOrderAtMostThree) {
    struct Case {
        const char* name;
        double vocals, tonal, percussion, crest, correlation;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"vocals exclude instruments", 0.40, 0.50, 0.0, 9.0, 0.6, {"Vocal-led"}},
        {"balanced", 0.0, 0.0, 0.0, 9.0, 0.6, {"Balanced production"}},
        {"four found, three kept", 0.40, 0.0, 0.5, 6.0, 0.3, {"Vocal-led", "Transient-led", "Dense"}},
        {"dynamic and centred", 0.0, 0.0, 0.0, 12.0, 0.9, {"Dynamic", "Centered image"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model::Analysis a = quietSong();
        a.crestFactorDB = c.crest;
        a.correlation = c.correlation;
        model::MusicContext context = contextOf(0.8);
        context.electronic = 0.5;  // a family to rank, not a trait
        context.vocals = c.vocals;
        context.tonalInstruments = c.tonal;
        context.percussion = c.percussion;
        a.musicContext = context;
        const std::optional<GenreIntentProfile> p = SmartRecommendationProfiler::genreIntent(a, {});
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->traits, c.want);
        EXPECT_LE(p->families.size(), 3u);
        EXPECT_GE(p->confidence, 0.0);
        EXPECT_LE(p->confidence, 1.0);
        EXPECT_FALSE(p->usesGuidance);
    }
}

TEST(SmartRecommendationProfilerGenre, NamingUnknownStillCountsAsGuidance) {
    model::Analysis a = quietSong();
    model::MusicContext context = contextOf(0.8);
    context.electronic = 0.5;
    a.musicContext = context;
    model::SmartGenreGuidance guidance;
    guidance.primary = MusicGenreFamily::unknown;
    EXPECT_TRUE(SmartRecommendationProfiler::genreIntent(a, guidance)->usesGuidance);
}

// ---- insights ----

TEST(SmartRecommendationProfilerInsights, NoneWithoutASuggestion) {
    model::Analysis a = quietSong();
    a.suggestion.reset();
    EXPECT_TRUE(SmartRecommendationProfiler::insights(a, std::nullopt, nullptr).empty());
}

TEST(SmartRecommendationProfilerInsights, FallbackTermsWithoutAContext) {
    const auto lines = SmartRecommendationProfiler::insights(quietSong(), std::nullopt, nullptr);
    // tone 0.34 + 1/10 + 0.18 x 0.65; loudness 0 + 0.48; stereo 0.16 x 0.65 + 0.35;
    // dynamics 0.16 x 0.65 + 0.32; character 0.3 + 0.072.
    const std::pair<SmartSection, double> want[] = {{SmartSection::tone, 0.557},     {SmartSection::loudness, 0.48},
                                                    {SmartSection::stereo, 0.454},   {SmartSection::dynamics, 0.424},
                                                    {SmartSection::character, 0.372}};
    ASSERT_EQ(lines.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(lines[i].section, want[i].first) << i;
        EXPECT_NEAR(lines[i].confidence, want[i].second, 1e-12) << i;
        EXPECT_EQ(lines[i].evidence.substr(lines[i].evidence.size() - START.size()), START);
    }
    EXPECT_EQ(line(lines, SmartSection::tone).evidence, "The measured tonal spread is 1.0 dB across the analysis bands." + START);
    EXPECT_EQ(line(lines, SmartSection::tone).recommendation,
              "The balance is already close; only a restrained tonal move is justified.");
    EXPECT_EQ(line(lines, SmartSection::stereo).evidence, "Correlation is 0.72." + START);
    EXPECT_EQ(line(lines, SmartSection::dynamics).evidence, "Crest factor is 9.5 dB." + START);
    EXPECT_EQ(line(lines, SmartSection::character).recommendation, "Cleanup remains minimal.");
    EXPECT_EQ(line(lines, SmartSection::loudness).evidence, "The source measures -14.0 LUFS and -1.0 dBTP." + START);
    EXPECT_EQ(line(lines, SmartSection::loudness).recommendation,
              "The -14 LUFS target is checked against crest factor and true-peak headroom.");
}

TEST(SmartRecommendationProfilerInsights, ContextTermsReplaceTheFallbacks) {
    model::Analysis a = quietSong();
    a.musicContext = contextOf(0.5, 0.8);  // trust 0.5 x (0.55 + 0.45 x 0.8) = 0.455
    const auto lines = SmartRecommendationProfiler::insights(a, std::nullopt, nullptr);
    EXPECT_NEAR(line(lines, SmartSection::stereo).confidence, 0.16 * 0.8 + 0.35, 1e-12);
    EXPECT_NEAR(line(lines, SmartSection::character).confidence, 0.3 + 0.16 * 0.455, 1e-12);
}

TEST(SmartRecommendationProfilerInsights, FragmentsAppearOnlyWithTheirMeasurements) {
    model::Analysis a = quietSong();
    model::AnalysisFocus focus;
    focus.lufs = -20.0;
    focus.truePeakDB = -0.2;
    focus.crestFactorDB = 9.5;
    focus.correlation = 0.72;
    focus.bandCorrelations = model::BandCorrelations{0.9, 0.8, 0.7, 0.6};
    focus.loudnessRange = 6.0;
    focus.lowEndVariationDB = 1.25;
    a.decisionFocus = focus;
    a.suggestion->target = "no_such_target";
    a.suggestion->compression = 0.2;
    // The filter and the switched-off band are larger, yet the bell's 2.54 dB is the strongest.
    model::TonalPlan plan;
    const auto band = [](const char* id, const char* type, double gain, bool enabled) {
        model::TonalPlanBand b;
        b.id = id;
        b.type = type;
        b.gain = gain;
        b.enabled = enabled;
        return b;
    };
    plan.bands = {band("hp", "highpass", 6.0, true), band("b1", "bell", -2.54, true), band("b2", "bell", 5.0, false)};
    a.tonalPlan = plan;
    const auto lines = SmartRecommendationProfiler::insights(a, std::nullopt, nullptr);
    EXPECT_EQ(line(lines, SmartSection::tone).recommendation, "The strongest broad EQ correction is 2.5 dB.");
    EXPECT_EQ(line(lines, SmartSection::stereo).evidence, "Correlation is 0.72 with 0.30 band variation." + START);
    EXPECT_EQ(line(lines, SmartSection::dynamics).evidence,
              "Crest factor is 9.5 dB; loudness range 6.0 LU; low-band movement 1.2 dB." + START);
    EXPECT_EQ(line(lines, SmartSection::dynamics).recommendation, "Compression is restrained to preserve the source's movement.");
    EXPECT_EQ(line(lines, SmartSection::loudness).recommendation,
              "The -9 LUFS target is checked against crest factor and true-peak headroom.");
    // Given a target it wins over the suggestion's: |-16 + 20| / 24 + 0.48, plus 0.12 near the ceiling.
    const auto given = SmartRecommendationProfiler::insights(a, -16.0, nullptr);
    EXPECT_EQ(line(given, SmartSection::loudness).recommendation,
              "The -16 LUFS target is checked against crest factor and true-peak headroom.");
    EXPECT_NEAR(line(given, SmartSection::loudness).confidence, 0.65, 1e-12);  // 0.7667, capped
}

TEST(SmartRecommendationProfilerInsights, DynamicsAdviceFollowsLevelerAndImpact) {
    struct Case {
        std::optional<double> leveler, attack, sustain, compression;
        const char* want;
    };
    const Case cases[] = {
        {0.2, 0.05, {}, {}, "The Leveler evens uneven bass; Low-Band Impact shapes attack and body."},
        {0.01, 0.05, {}, {}, "Low-Band Impact shapes attack and body; the Leveler stays off."},
        {{}, 0.01, -0.05, {}, "Low-Band Impact shapes attack and body; the Leveler stays off."},
        {0.2, {}, {}, {}, "The Leveler evens low-band movement; transient shaping stays restrained."},
        {{}, {}, {}, 0.07, "The envelope is being preserved; little compression is warranted."},
        {{}, {}, {}, 0.08, "Compression is restrained to preserve the source's movement."},
    };
    for (const Case& c : cases) {
        model::Analysis a = quietSong();
        a.suggestion->bassControlAmount = c.leveler;
        a.suggestion->impactLowAttack = c.attack;
        a.suggestion->impactLowSustain = c.sustain;
        a.suggestion->compression = c.compression;
        EXPECT_EQ(line(SmartRecommendationProfiler::insights(a, std::nullopt, nullptr), SmartSection::dynamics).recommendation,
                  c.want);
    }
}

model::SmartVerificationReport toneReport(std::int64_t passages, double confidence) {
    model::SmartVerificationReport r;
    r.status = "checked";
    r.passages = passages;
    r.tested = 2;
    r.title = "Brighter Top Octave";
    r.patch = {{"air", 0.1}};
    r.confidence = {{"Tone", confidence}};
    return r;
}

TEST(SmartRecommendationProfilerInsights, AMeasuredSectionTakesTheChecksConfidenceAndAdvice) {
    const model::SmartVerificationReport report = toneReport(2, 0.8);
    const auto lines = SmartRecommendationProfiler::insights(quietSong(), std::nullopt, &report);
    const SmartRecommendationInsight& tone = line(lines, SmartSection::tone);
    EXPECT_EQ(tone.confidence, 0.8);
    EXPECT_EQ(tone.recommendation, "Optional: brighter top octave. Use applies this tested alternative; Undo restores it.");
    EXPECT_EQ(tone.evidence, "The measured tonal spread is 1.0 dB across the analysis bands. A tested alternative improved the "
                             "measured tradeoff across checked passages.");
    EXPECT_EQ(lines.front().section, SmartSection::tone);
    for (const auto& l : lines) {
        if (l.section == SmartSection::tone) continue;
        EXPECT_LE(l.confidence, 0.65);
        EXPECT_EQ(l.evidence.substr(l.evidence.size() - START.size()), START);
    }
}

TEST(MeasuredConfidence, OnlyAFullCheckCounts) {
    struct Case {
        const char* name;
        model::SmartVerificationReport report;
        std::optional<double> want;
    };
    model::SmartVerificationReport unavailable = toneReport(2, 0.8);
    unavailable.status = "unavailable";
    model::SmartVerificationReport oneTested = toneReport(2, 0.8);
    oneTested.tested = 1;
    model::SmartVerificationReport twoPatches = toneReport(2, 0.8);
    twoPatches.patch["width"] = 2.0;
    model::SmartVerificationReport noPassage = toneReport(0, 0.8);
    const Case cases[] = {
        {"one passage caps at 0.65", toneReport(1, 0.8), 0.65},
        {"more passages cap at 0.85", toneReport(3, 0.95), 0.85},
        {"below zero", toneReport(3, -0.2), 0.0},
        {"not checked", unavailable, std::nullopt},
        {"one candidate", oneTested, std::nullopt},
        {"two patch entries", twoPatches, std::nullopt},
        {"no passage", noPassage, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(measuredConfidence(c.report, "Tone"), c.want) << c.name;
    EXPECT_EQ(measuredConfidence(toneReport(2, 0.8), "Stereo"), std::nullopt);
}

TEST(SmartRecommendationProfilerInsights, EqualConfidencesKeepTheSectionOrder) {
    // Every line's estimate lies above the cap, so all five read 0.65.
    model::Analysis a = quietSong();
    a.spectralBalance = {5.0, 0.0, 0.0, 0.0, 0.0, 0.0, -5.0};
    a.correlation = 0.0;
    a.crestFactorDB = 20.0;
    a.lufs = -40.0;
    a.suggestion->soothe = 0.5;
    const auto lines = SmartRecommendationProfiler::insights(a, std::nullopt, nullptr);
    EXPECT_EQ(order(lines), (std::vector<SmartSection>{SmartSection::tone, SmartSection::stereo, SmartSection::dynamics,
                                                       SmartSection::character, SmartSection::loudness}));
    for (const auto& l : lines) EXPECT_EQ(l.confidence, 0.65);
}

TEST(SmartRecommendationProfilerInsights, DecimalPointsUnderACommaLocale) {
    test::CommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no comma-decimal locale installed";
    const auto lines = SmartRecommendationProfiler::insights(quietSong(), std::nullopt, nullptr);
    EXPECT_EQ(line(lines, SmartSection::stereo).evidence, "Correlation is 0.72." + START);
    EXPECT_EQ(line(lines, SmartSection::loudness).evidence, "The source measures -14.0 LUFS and -1.0 dBTP." + START);
}

}  // namespace recommendation_profile_test
}  // namespace velmar::smart
