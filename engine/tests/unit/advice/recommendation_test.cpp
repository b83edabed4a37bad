#include "advice/recommendation.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/engine_error.h"
#include "advice/control_defaults.h"
#include "advice/presets.h"
#include "advice/style_blend.h"
#include "unit/advice/analysis_fixtures.h"

namespace velmar::master {
namespace recommendation_test {

using testing::load_analysis_fixture;

std::vector<std::string> observation_tags(const text::Json& suggestion) {
    std::vector<std::string> tags;
    for (const text::Json& o : suggestion["observations"]) {
        tags.push_back(o["tag"].get<std::string>());
    }
    return tags;
}

std::string detail_of(const text::Json& suggestion, const std::string& tag) {
    for (const text::Json& o : suggestion["observations"]) {
        if (o["tag"] == tag) {
            return o["detail"].get<std::string>();
        }
    }
    return "<no " + tag + ">";
}

TEST(Recommendation, FlatSongScoresNaturalAndUniversalOnly) {
    const text::Json song = load_analysis_fixture("flat_song");
    for (const auto& [id, score] : style_scores(song, "balanced")) {
        if (id == "acoustic") {
            EXPECT_NEAR(score, 1.7, 1e-12);
        } else if (id == "universal") {
            EXPECT_NEAR(score, 1.05, 1e-12);
        } else {
            EXPECT_LE(score, 0.0) << id;
        }
    }
}

TEST(Recommendation, FlatSongAcrossIntents) {
    // Flat song: spread 0, crest 10 (no dynamics need), best score 1.7 (counts as 1), not loud:
    // intensity 0.28 + 0.08 = 0.36 before the intent's scale and bias. Limiter push 0.18 (crest
    // 10 is not very dynamic) x the intent's push scale. Compression: acoustic's 0.13 (see the
    // control defaults test) x the intent's compression scale. Confidence 0.48 + 0.18 x the
    // margin between the two best style scores.
    struct Case {
        const char* intent;
        double intensity;
        double push_db;
        double compression;
    };
    const Case cases[] = {
        {"balanced", 0.36, 0.2, 0.13},
        {"transparent", 0.22, 0.0, 0.09},   // 0.36 x 0.82 - 0.08 = 0.2152; no push; 0.13 x 0.72
        {"competitive", 0.48, 0.2, 0.15},   // 0.36 x 1.12 + 0.08 = 0.4832; 0.18 x 1.3; 0.13 x 1.15
    };
    const text::Json song = load_analysis_fixture("flat_song");
    for (const Case& c : cases) {
        const text::Json s = recommend(song, c.intent);
        EXPECT_EQ(s["preset"], "acoustic") << c.intent;
        EXPECT_EQ(s["preset_label"], "Acoustic / Natural");
        EXPECT_EQ(s["alternative"], "universal");
        EXPECT_EQ(s["target"], "cd");
        EXPECT_EQ(s["intent"], c.intent);
        double best = 0.0, second = 0.0;
        for (const auto& [id, score] : style_scores(song, c.intent)) {
            if (id == "acoustic") best = score;
            if (id == "universal") second = score;
        }
        EXPECT_EQ(s["confidence"], std::nearbyint(100.0 * (0.48 + 0.18 * (best - second))) / 100.0) << c.intent;
        EXPECT_EQ(s["intensity"], c.intensity) << c.intent;
        EXPECT_EQ(s["limiter_push_db"], c.push_db) << c.intent;
        EXPECT_EQ(s["compression"], c.compression) << c.intent;
        EXPECT_EQ(s["input_gain_db"], 0.0);
        EXPECT_EQ(s["brightness"], 0.0);
        EXPECT_FALSE(s.contains("blend_with"));
        EXPECT_EQ(observation_tags(s), (std::vector<std::string>{"Balanced foundation", "Mastering moves", "Intent"}));
    }
    // Balanced: margin 1.7 - 1.05 = 0.65, confidence 0.597.
    EXPECT_EQ(recommend(song, "balanced")["confidence"], 0.6);
}

TEST(Recommendation, SuggestionKeysComeInRecordOrder) {
    std::vector<std::string> head = {"preset",     "preset_label", "target",     "intent",
                                     "intent_label", "intensity",  "brightness", "confidence",
                                     "alternative", "input_gain_db", "style_curve"};
    for (const char* fixture : {"flat_song", "loud_flat", "quiet_dynamic", "bright_spiky"}) {
        for (const char* intent : {"transparent", "balanced", "competitive"}) {
            const text::Json s = recommend(load_analysis_fixture(fixture), intent);
            std::vector<std::string> expected = head;
            expected.insert(expected.end(), CONTROL_KEYS.begin(), CONTROL_KEYS.end());
            expected.push_back("limiter_push_db");
            expected.push_back("observations");
            if (s.contains("blend_with")) {
                expected.push_back("blend_with");
                expected.push_back("blend_weight");
            }
            std::vector<std::string> keys;
            for (auto it = s.begin(); it != s.end(); ++it) {
                keys.push_back(it.key());
            }
            EXPECT_EQ(keys, expected) << fixture << " " << intent;
            std::vector<std::string> curve_keys;
            for (auto it = s["style_curve"].begin(); it != s["style_curve"].end(); ++it) {
                curve_keys.push_back(it.key());
            }
            EXPECT_EQ(curve_keys, (std::vector<std::string>{"sub", "low", "low_mid", "mid", "high_mid", "presence", "air"}));
        }
    }
}

TEST(Recommendation, ObservationTextsForALoudCompressedMaster) {
    const text::Json s = recommend(load_analysis_fixture("loud_flat"), "balanced");
    const text::Json expected = text::Json::array({
        {{"tag", "Already compressed"}, {"detail", "Crest factor 6 dB: using a light touch to preserve punch."}},
        {{"tag", "Near clipping"}, {"detail", "Peaks at +0.6 dBTP: limiting will create safe headroom."}},
        {{"tag", "Already loud"}, {"detail", "Source is -7 LUFS: little extra loudness is needed."}},
        {{"tag", "Input gain trimmed"}, {"detail", "Lowering input by 4.1 dB so the chain has clean headroom."}},
        {{"tag", "Mastering moves"},
         {"detail", "Adjusted input, tone, stereo, character, dynamics and loudness to fit the track."}},
        {{"tag", "Intent"}, {"detail", "Balanced: measured, all-purpose mastering appetite."}},
    });
    EXPECT_EQ(s["observations"], expected);
    EXPECT_EQ(s["input_gain_db"], -4.1);  // hot peak: down to -4.2 dBFS
}

TEST(Recommendation, ObservationTextsForAQuietDynamicSong) {
    const text::Json s = recommend(load_analysis_fixture("quiet_dynamic"), "balanced");
    EXPECT_EQ(observation_tags(s), (std::vector<std::string>{"Very dynamic", "Input gain lifted", "Mastering moves", "Intent"}));
    EXPECT_EQ(detail_of(s, "Very dynamic"), "Crest factor 16 dB: firmer compression will add consistency.");
    EXPECT_EQ(detail_of(s, "Input gain lifted"), "Raising input by 3.0 dB so the chain is not under-fed.");
    EXPECT_EQ(s["input_gain_db"], 3.0);  // -20.13 LUFS: 0.72 x 4.13 = 2.97
}

TEST(Recommendation, IntentsOrderIntensityPushAndDynamics) {
    for (const char* fixture : {"loud_flat", "quiet_dynamic", "flat_song", "bright_spiky"}) {
        const text::Json song = load_analysis_fixture(fixture);
        const text::Json t = recommend(song, "transparent");
        const text::Json b = recommend(song, "balanced");
        const text::Json c = recommend(song, "competitive");
        EXPECT_LT(t["intensity"].get<double>(), b["intensity"].get<double>()) << fixture;
        EXPECT_LT(b["intensity"].get<double>(), c["intensity"].get<double>()) << fixture;
        EXPECT_EQ(t["limiter_push_db"], 0.0) << fixture;
        EXPECT_LE(b["limiter_push_db"].get<double>(), c["limiter_push_db"].get<double>()) << fixture;
        EXPECT_LE(t["compression_2"].get<double>(), 0.16) << fixture;
        EXPECT_EQ(t["intent_label"], "Transparent");
        EXPECT_EQ(c["intent_label"], "Competitive");
        EXPECT_EQ(detail_of(t, "Intent"), "Transparent: preserving dynamics with a lighter processing appetite.");
        EXPECT_EQ(detail_of(c, "Intent"), "Competitive: denser, louder delivery where the source can take it.");
    }

    // The quiet, dynamic song keeps its style under every intent, so the dynamics scale too.
    const text::Json song = load_analysis_fixture("quiet_dynamic");
    const text::Json t = recommend(song, "transparent");
    const text::Json b = recommend(song, "balanced");
    const text::Json c = recommend(song, "competitive");
    ASSERT_EQ(t["preset"], b["preset"]);
    ASSERT_EQ(b["preset"], c["preset"]);
    EXPECT_EQ(t["limiter_push_db"], 0.0);
    EXPECT_EQ(b["limiter_push_db"], 0.3);  // 0.18 + 0.22 x very_dynamic 0.689
    EXPECT_EQ(c["limiter_push_db"], 0.4);  // x 1.3
    for (const char* key : {"compression", "compression_2", "drive"}) {
        EXPECT_LE(t[key].get<double>(), b[key].get<double>()) << key;
        EXPECT_LE(b[key].get<double>(), c[key].get<double>()) << key;
    }
    EXPECT_LT(t["compression"].get<double>(), b["compression"].get<double>());
    EXPECT_LT(b["compression"].get<double>(), c["compression"].get<double>());

    // An already-loud master gets no extra limiter drive under any intent.
    const text::Json loud = load_analysis_fixture("loud_flat");
    for (const char* intent : {"transparent", "balanced", "competitive"}) {
        EXPECT_EQ(recommend(loud, intent)["limiter_push_db"], 0.0) << intent;
    }
}

TEST(Recommendation, IntentTextNamingNoIntentCountsAsBalanced) {
    const text::Json song = load_analysis_fixture("quiet_dynamic");
    const text::Json balanced = recommend(song, "balanced");
    for (const char* text : {"", "aggressive", "BALANCED ", "default", "max"}) {
        EXPECT_EQ(recommend(song, text), balanced) << '"' << text << '"';
    }
    EXPECT_EQ(recommend(song), balanced);
    EXPECT_EQ(recommend(song, " Loud ")["intent"], "competitive");
    EXPECT_EQ(recommend(song, "PRESERVE")["intent"], "transparent");
}

TEST(Recommendation, CloseNeutralStylesBlendControlsAndCurve) {
    const text::Json s = recommend(load_analysis_fixture("bright_spiky"), "transparent");
    ASSERT_TRUE(s.contains("blend_with"));
    EXPECT_EQ(s["preset"], "warm");
    EXPECT_EQ(s["blend_with"], "acoustic");
    EXPECT_EQ(s["alternative"], "acoustic");
    // The primary style keeps the larger share; the note shows both shares as whole percents.
    const double weight = s["blend_weight"].get<double>();
    EXPECT_GT(weight, 0.5);
    EXPECT_LT(weight, SOFT_BLEND_FULL_WEIGHT);
    const auto percent = [](double share) { return std::to_string(static_cast<int>(std::nearbyint(100.0 * share))); };
    EXPECT_EQ(detail_of(s, "Style blend"), "Warm leaning Acoustic / Natural (" + percent(weight) + "% / " +
                                               percent(1.0 - weight) + "%) \u2014 close style scores.");

    // Each curve band lies between the two styles' curves, at 3 decimals.
    const StyleCurve& warm = preset_or_universal("warm").curve;
    const StyleCurve& acoustic = preset_or_universal("acoustic").curve;
    for (std::size_t i = 0; i < STYLE_CURVE_BANDS.size(); ++i) {
        const double v = s["style_curve"][std::string(STYLE_CURVE_BANDS[i])].get<double>();
        EXPECT_NEAR(v, weight * warm[i] + (1 - weight) * acoustic[i], 0.0006) << STYLE_CURVE_BANDS[i];
    }
    EXPECT_NE(s["style_curve"], blend_style_curves("warm", "", 1.0));

    // The blend observation text is written with the em dash escaped.
    const std::string text = text::dump_json(s["observations"], text::NonFinitePolicy::Refuse);
    EXPECT_NE(text.find("%) \\u2014 close style scores."), std::string::npos) << text;
}

TEST(Recommendation, GuardsHandWeakSpecialistAndAssertiveWinsToNeutralStyles) {
    struct Case {
        const char* name;
        text::Json analysis;
        const char* intent;
        const char* top_scorer;
        const char* expected_preset;
    };
    const auto song = [](double lufs, double crest, double corr, std::array<double, 7> bands) {
        text::Json balance = text::Json::object();
        for (std::size_t i = 0; i < STYLE_CURVE_BANDS.size(); ++i) {
            balance[std::string(STYLE_CURVE_BANDS[i])] = bands[i];
        }
        return text::Json{{"lufs", lufs},       {"sample_peak_db", -1.0},         {"true_peak_db", -0.8},
                        {"correlation", corr}, {"crest_factor_db", crest}, {"spectral_balance", balance}};
    };
    const Case cases[] = {
        {"edm_club yields", load_analysis_fixture("loud_flat"), "competitive", "edm_club", "bright_pop"},
        {"podcast yields", song(-19.0, 10.0, 1.0, {-2.5, 2.5, -3.0, 2.5, 1.0, 4.0, -4.0}), "balanced", "podcast", "acoustic"},
        {"bass_boost yields", song(-12.0, 11.0, 0.05, {-5.0, -5.0, 4.0, 0.0, -5.0, 0.5, -4.5}), "balanced", "bass_boost", "warm"},
        // A specialist runner-up within 0.45 of the winner may take over too.
        {"edm_club yields to a close specialist", song(-10.0, 11.0, 0.05, {3.0, 0.5, -2.0, 1.5, 0.5, 3.5, -4.5}), "balanced",
         "edm_club", "bass_boost"},
        {"punchy yields", song(-17.0, 12.5, 0.1, {-3.0, 4.0, 3.5, -2.0, -4.5, -3.5, 1.5}), "balanced", "punchy", "universal"},
        {"vintage yields", song(-21.0, 10.5, 0.95, {-1.0, 1.5, 3.0, -4.0, 4.0, -5.0, -1.5}), "balanced", "vintage", "open"},
    };
    for (const Case& c : cases) {
        const text::Json& decision = c.analysis.contains("decision_focus") ? c.analysis["decision_focus"] : c.analysis;
        const auto scores = style_scores(decision, c.intent);
        const auto top = std::max_element(scores.begin(), scores.end(),
                                          [](const auto& a, const auto& b) { return a.second < b.second; });
        ASSERT_EQ(top->first, c.top_scorer) << c.name;

        const text::Json s = recommend(c.analysis, c.intent);
        EXPECT_EQ(s["preset"], c.expected_preset) << c.name;
        EXPECT_EQ(s["alternative"], c.top_scorer) << c.name;  // the replaced style
        // The replacement scores below the replaced style, so the margin counts as 0: 0.48.
        EXPECT_EQ(s["confidence"], 0.48) << c.name;
        EXPECT_FALSE(s.contains("blend_with")) << c.name;
    }
}

TEST(Recommendation, AtMostTwoPrimaryToolsOnePerGroup) {
    const std::set<std::string> top = {"de-ess (sibilance)", "soothe (spiky harshness)", "tonal top cut (steady brightness)"};
    const std::set<std::string> mud = {"de-mud (steady low-mid)", "dynamic EQ low-mid (spiky mud)"};
    for (const char* fixture : {"bright_spiky", "quiet_dynamic", "loud_flat"}) {
        for (const char* intent : {"transparent", "balanced", "competitive"}) {
            const text::Json s = recommend(load_analysis_fixture(fixture), intent);
            int count = 0;
            int top_count = 0;
            int mud_count = 0;
            for (const text::Json& o : s["observations"]) {
                if (o["tag"] != "Primary tool") {
                    continue;
                }
                ++count;
                const std::string detail = o["detail"].get<std::string>();
                ASSERT_EQ(detail.rfind("Primary: ", 0), 0u) << detail;
                const std::string label = detail.substr(9, detail.find('.') - 9);
                top_count += top.count(label);
                mud_count += mud.count(label);
            }
            EXPECT_LE(count, 2) << fixture << " " << intent;
            EXPECT_LE(top_count, 1);
            EXPECT_LE(mud_count, 1);
        }
    }
    const text::Json s = recommend(load_analysis_fixture("bright_spiky"), "balanced");
    EXPECT_EQ(detail_of(s, "Primary tool"),
              "Primary: de-ess (sibilance). Reduced overlapping soothe, harshness, dyneq_high, dyneq_high_mid "
              "so one tool leads.");
}

TEST(Recommendation, DecisionFocusFallsBackToTheWholeRecord) {
    text::Json song = load_analysis_fixture("flat_song");
    const text::Json plain = recommend(song);
    song["decision_focus"] = text::Json::object();
    song["decision_sections"] = nullptr;
    EXPECT_EQ(recommend(song), plain);
}

TEST(Recommendation, MissingRequiredKeysFailWithKeyError) {
    struct Case {
        const char* drop;
        bool from_focus;
        const char* message;
    };
    const Case cases[] = {
        {"true_peak_db", false, "'true_peak_db'"},
        {"lufs", true, "'lufs'"},
        {"spectral_balance", true, "'spectral_balance'"},
        {"crest_factor_db", true, "'crest_factor_db'"},
        {"correlation", true, "'correlation'"},
    };
    for (const Case& c : cases) {
        text::Json song = load_analysis_fixture("quiet_dynamic");
        (c.from_focus ? song["decision_focus"] : song).erase(c.drop);
        try {
            recommend(song);
            ADD_FAILURE() << "no failure without " << c.drop;
        } catch (const EngineError& e) {
            EXPECT_EQ(e.kind(), "KeyError");
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

}  // namespace
}  // namespace velmar::master
