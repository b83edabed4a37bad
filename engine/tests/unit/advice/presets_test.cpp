#include "advice/presets.h"

#include <string>

#include <gtest/gtest.h>

#include "core/engine_error.h"
#include "advice/targets.h"

namespace velmar::master {
namespace presets_test {

TEST(Targets, TableValuesInChoiceOrder) {
    struct Expected {
        const char* id;
        double lufs;
        double ceiling;
        const char* label;
    };
    const Expected expected[] = {
        {"streaming", -14.0, -1.0, "Streaming (-14 LUFS)"}, {"apple", -16.0, -1.0, "Apple Music (-16 LUFS)"},
        {"youtube", -13.0, -1.0, "YouTube (-13 LUFS)"},     {"cd", -9.0, -0.3, "CD / Loud (-9 LUFS)"},
        {"club", -7.0, -0.3, "Club (-7 LUFS)"},             {"ultra", -5.0, -0.3, "Ultra (-5 LUFS)"},
    };
    ASSERT_EQ(TARGETS.size(), std::size(expected));
    for (std::size_t i = 0; i < TARGETS.size(); ++i) {
        EXPECT_EQ(TARGETS[i].id, expected[i].id);
        EXPECT_EQ(TARGETS[i].lufs, expected[i].lufs);
        EXPECT_EQ(TARGETS[i].ceiling, expected[i].ceiling);
        EXPECT_EQ(TARGETS[i].label, expected[i].label);
        EXPECT_EQ(&target_by_id(expected[i].id), &TARGETS[i]);
    }
    EXPECT_EQ(target_ids(), (std::vector<std::string>{"streaming", "apple", "youtube", "cd", "club", "ultra"}));
}

TEST(Targets, UnknownIdFailsWithQuotedIdOrFallsBackToStreaming) {
    EXPECT_EQ(find_target("loud"), nullptr);
    try {
        target_by_id("loud");
        ADD_FAILURE() << "failure expected";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.kind(), "KeyError");
        EXPECT_EQ(e.message(), "unknown target 'loud'; expected one of: streaming, apple, youtube, cd, club, ultra");
    }
    EXPECT_EQ(target_or_streaming("loud").id, "streaming");
    EXPECT_EQ(target_or_streaming("club").lufs, -7.0);
}

TEST(Presets, TwelveInTableOrderWithUniversalFallback) {
    EXPECT_EQ(preset_ids(),
              (std::vector<std::string>{"universal", "warm", "open", "punchy", "bass_boost", "bright_pop",
                                        "edm_club", "vintage", "acoustic", "lofi", "podcast", "loud_master"}));
    EXPECT_EQ(find_preset("Universal"), nullptr);
    EXPECT_EQ(preset_or_universal("no_such_style").id, "universal");
    EXPECT_EQ(preset_or_universal("").id, "universal");
    EXPECT_EQ(preset_or_universal("lofi").label, "Lo-Fi");
    for (const Preset& p : PRESETS) {
        EXPECT_NE(find_target(p.target), nullptr) << p.id;
        EXPECT_TRUE(p.comp_mode == "glue" || p.comp_mode == "punchy") << p.id;
        EXPECT_TRUE(p.drive_character == "transformer" || p.drive_character == "tape" ||
                    p.drive_character == "tube")
            << p.id;
    }
}

TEST(Presets, StyleCurvesAndCompressionMultipliers) {
    const Preset& vintage = *find_preset("vintage");
    EXPECT_EQ(vintage.curve, (StyleCurve{0.5, 2.0, 1.5, 0.5, -1.0, -1.5, -2.0}));
    EXPECT_EQ(vintage.comp_mult, 1.1);
    const Preset& podcast = *find_preset("podcast");
    EXPECT_EQ(podcast.curve, (StyleCurve{-2.5, -1.0, -0.5, 1.0, 1.5, 2.0, 0.5}));
    EXPECT_EQ(podcast.comp_mult, 1.5);
    EXPECT_EQ(find_preset("acoustic")->comp_mult, 0.6);

    EXPECT_EQ(style_curve_band_index("sub"), 0u);
    EXPECT_EQ(style_curve_band_index("air"), 6u);
    EXPECT_EQ(style_curve_band_index("treble"), STYLE_CURVE_BANDS.size());
    EXPECT_EQ(text::dump_json(style_curve_to_json(find_preset("universal")->curve), text::NonFinitePolicy::Refuse),
              "{\"sub\": -1.0, \"low\": 1.5, \"low_mid\": 0.0, \"mid\": -1.0, \"high_mid\": 0.5, "
              "\"presence\": 1.5, \"air\": 2.0}");
}

TEST(Presets, DocumentKeysTypesAndText) {
    const text::Json doc = presets_document();
    ASSERT_TRUE(doc.is_array());
    ASSERT_EQ(doc.size(), 12u);
    const std::vector<std::string> keys = {
        "id",         "label",  "description", "intensity",   "target",    "bass_mono",
        "drive",      "soothe", "de_mud",      "de_ess",      "width_pct", "compression",
        "comp_mode",  "impact_attack", "impact_sustain", "drive_character"};
    for (std::size_t i = 0; i < doc.size(); ++i) {
        std::vector<std::string> seen;
        for (const auto& [key, value] : doc[i].items()) {
            seen.push_back(key);
            const bool whole = key == "bass_mono" || key == "width_pct";
            if (value.is_number()) {
                EXPECT_EQ(value.is_number_integer(), whole) << key;
            }
        }
        EXPECT_EQ(seen, keys);
        EXPECT_EQ(doc[i]["id"], std::string(PRESETS[i].id));
    }

    const std::string text = text::dump_json(doc, text::NonFinitePolicy::Write);
    const std::string universal =
        "{\"id\": \"universal\", \"label\": \"Universal\", \"description\": \"Balanced, transparent finish "
        "that flatters almost anything.\", \"intensity\": 0.5, \"target\": \"streaming\", \"bass_mono\": 0, "
        "\"drive\": 0.0, \"soothe\": 0.12, \"de_mud\": 0.1, \"de_ess\": 0.08, \"width_pct\": 103, "
        "\"compression\": 0.35, \"comp_mode\": \"glue\", \"impact_attack\": 0.0, \"impact_sustain\": 0.0, "
        "\"drive_character\": \"transformer\"}";
    const std::string loud_master =
        "{\"id\": \"loud_master\", \"label\": \"Loud & Proud\", \"description\": \"Balanced tone pushed for "
        "maximum competitive loudness.\", \"intensity\": 0.75, \"target\": \"cd\", \"bass_mono\": 100, "
        "\"drive\": 0.14, \"soothe\": 0.2, \"de_mud\": 0.14, \"de_ess\": 0.14, \"width_pct\": 104, "
        "\"compression\": 0.6, \"comp_mode\": \"punchy\", \"impact_attack\": 0.2, \"impact_sustain\": -0.1, "
        "\"drive_character\": \"tube\"}";
    EXPECT_EQ(text.substr(0, 1 + universal.size() + 2), "[" + universal + ", ");
    EXPECT_EQ(text.substr(text.size() - loud_master.size() - 1), loud_master + "]");
    EXPECT_NE(text.find("{\"id\": \"edm_club\", \"label\": \"EDM / Club\", "), std::string::npos);
    EXPECT_NE(text.find("\"target\": \"club\", \"bass_mono\": 130, \"drive\": 0.18, \"soothe\": 0.26, "
                        "\"de_mud\": 0.12, \"de_ess\": 0.14, \"width_pct\": 116,"),
              std::string::npos);
    EXPECT_NE(text.find("\"label\": \"Open / Airy\""), std::string::npos);
    EXPECT_EQ(text.find("curve"), std::string::npos);
    EXPECT_EQ(text.find("comp_mult"), std::string::npos);
}

}  // namespace
}  // namespace velmar::master
