#include "advice/control_defaults.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/engine_error.h"
#include "advice/presets.h"
#include "unit/advice/analysis_fixtures.h"

namespace velmar::master {
namespace control_defaults_test {

text::Json record_with(double lufs, double crest, double correlation, const std::array<double, 7>& bands) {
    text::Json balance = text::Json::object();
    for (std::size_t i = 0; i < STYLE_CURVE_BANDS.size(); ++i) {
        balance[std::string(STYLE_CURVE_BANDS[i])] = bands[i];
    }
    return text::Json{{"lufs", lufs}, {"crest_factor_db", crest}, {"correlation", correlation}, {"spectral_balance", balance}};
}

text::Json flat_record() { return record_with(-14.0, 10.0, 0.5, {0, 0, 0, 0, 0, 0, 0}); }

// Records spread over loudness, dynamics, stereo and tonal shapes, with and without the
// optional evidence, to exercise every clamp and floor.
std::vector<text::Json> record_grid() {
    const std::array<std::array<double, 7>, 6> shapes = {{
        {0, 0, 0, 0, 0, 0, 0},
        {4.5, 3.5, 1.0, -1.5, -2.5, -2.5, -2.5},   // heavy, dark
        {-4.0, -3.0, -1.0, 0.5, 2.5, 3.5, 1.5},    // thin, bright
        {-1.0, 1.5, 5.0, 1.0, -2.0, -2.0, -2.5},   // muddy
        {3.0, 1.0, -3.0, -2.0, -0.5, 1.0, 0.5},    // scooped, sub heavy
        {-6.0, -4.0, 0.0, 3.0, 4.0, 6.0, -3.0},    // voice-like
    }};
    const text::Json dynamics_sets[] = {
        nullptr,
        text::Json{{"sub", 8.0}, {"low", 9.0}, {"low_mid", 9.5}, {"mid", 10.0}, {"high_mid", 10.5}, {"presence", 11.0}, {"air", 11.0}},
        text::Json{{"sub", 26.0}, {"low", 30.0}, {"low_mid", 24.0}, {"mid", 22.0}, {"high_mid", 27.0}, {"presence", 29.0}, {"air", nullptr}},
    };
    std::vector<text::Json> records;
    for (const auto& shape : shapes) {
        for (double lufs : {-26.0, -14.0, -9.0, -5.0}) {
            for (double crest : {4.0, 8.5, 13.0, 22.0}) {
                for (double correlation : {-0.3, 0.2, 0.6, 0.98}) {
                    for (const text::Json& dynamics : dynamics_sets) {
                        text::Json r = record_with(lufs, crest, correlation, shape);
                        if (!dynamics.is_null()) {
                            r["band_dynamics"] = dynamics;
                            r["band_correlations"] = {{"low", correlation - 0.25}};
                            r["loudness_range"] = crest;  // some spread of values, 4..22 LU
                            r["onset_rate"] = crest / 5.0;
                            r["low_end_variation_db"] = crest / 3.0;
                            r["sample_peak_db"] = lufs + crest - 1.0;
                            r["true_peak_db"] = lufs + crest;
                        }
                        records.push_back(std::move(r));
                    }
                }
            }
        }
    }
    return records;
}

TEST(ControlDefaults, KeysComeInRecordOrderWithTheirTypes) {
    const text::Json controls = recommended_control_defaults(flat_record(), "universal");
    std::vector<std::string> keys;
    for (auto it = controls.begin(); it != controls.end(); ++it) {
        keys.push_back(it.key());
    }
    ASSERT_EQ(keys.size(), CONTROL_KEYS.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i], CONTROL_KEYS[i]);
    }
    for (const char* whole_float : {"width_pct", "bass_mono", "bass_control_freq", "bass_control_max_reduction_db"}) {
        EXPECT_TRUE(controls[whole_float].is_number_float()) << whole_float;
    }
    EXPECT_EQ(controls["analog_drive_2x"], false);
    EXPECT_EQ(controls["dc_remove"], true);
    EXPECT_EQ(controls["true_peak_safety_lock"], true);
    EXPECT_EQ(controls["comp_mode_2"], "glue");
    EXPECT_EQ(controls["dyneq_freq"], text::Json({100.0, 300.0, 1500.0, 3000.0, 5000.0, 10000.0}));
    EXPECT_TRUE(controls["dyneq_freq"][0].is_number_float());
    EXPECT_EQ(controls["dyneq_mode"], text::Json({"dynamic", "dynamic", "dynamic", "dynamic", "dynamic", "dynamic"}));
    for (const char* list : {"dyneq_sensitivity", "dyneq_range_db", "dyneq_response", "dyneq_q", "dyneq_type"}) {
        EXPECT_EQ(controls[list].size(), 6u) << list;
    }
}

TEST(ControlDefaults, FlatRecordGivesTheHandComputedValues) {
    // crest 10: moderate_dynamic = 1.5 / 7; all tonal, stereo and optional evidence 0.
    const text::Json acoustic = recommended_control_defaults(flat_record(), "acoustic");
    EXPECT_EQ(acoustic["compression"], 0.13);  // 0.18 + 0.12 x 0.2143 + 0.22 x (0 - 0.36)
    EXPECT_EQ(acoustic["width_pct"], 100.0);   // 100 + 0.18 x 2 = 100.36
    // Dynamic EQ amounts at their bases 0.05, 0.04, 0.03, 0.03, 0.02, 0.02 (no evidence);
    // sensitivity 0.42 + 0.48 x amount (0.444 .. 0.4296), range 1.6 + 4 x amount (1.8 .. 1.68).
    EXPECT_EQ(acoustic["dyneq_low"], 0.05);
    EXPECT_EQ(acoustic["dyneq_sensitivity"], text::Json({0.44, 0.44, 0.43, 0.43, 0.43, 0.43}));
    EXPECT_EQ(acoustic["dyneq_range_db"], text::Json({1.8, 1.8, 1.7, 1.7, 1.7, 1.7}));
    EXPECT_EQ(acoustic["bass_control_freq"], 120.0);
    EXPECT_EQ(acoustic["soothe_mode"], "gentle");
    EXPECT_EQ(acoustic["limiter_release_style"], "clean");
    EXPECT_EQ(acoustic["analog_era"], "console");
    EXPECT_EQ(acoustic["analog_depth"], 0.08);  // its base: no dynamics, masking or darkness

    const text::Json punchy = recommended_control_defaults(flat_record(), "punchy");
    EXPECT_EQ(punchy["compression"], 0.25);  // 0.18 + 0.0257 + 0.22 x 0.19 = 0.2475
    EXPECT_EQ(punchy["comp_mode"], "punchy");  // preset punchy, crest 10 > 9.5, not loud
    EXPECT_EQ(punchy["compression_2"], 0.0);   // serial need 0.0026 is below 0.045
    EXPECT_EQ(punchy["impact_low_attack"], 0.11);  // 0.45 x 0.25
    EXPECT_EQ(punchy["limiter_release_style"], "punchy");
}

TEST(ControlDefaults, VintageDriveLeadsUniversalByTheStyleBias) {
    // universal: 0.055 - 0.035 = 0.02; vintage: 0.02 + 0.04 + 0.35 x 0.32 = 0.172.
    EXPECT_EQ(recommended_control_defaults(flat_record(), "universal")["drive"], 0.02);
    EXPECT_EQ(recommended_control_defaults(flat_record(), "vintage")["drive"], 0.17);
    EXPECT_EQ(recommended_control_defaults(flat_record(), "vintage")["drive_character"], "tape");
    EXPECT_EQ(recommended_control_defaults(flat_record(), "vintage")["analog_era"], "vintage");
}

TEST(ControlDefaults, UnknownPresetReadsAsUniversal) {
    for (const text::Json& record : {flat_record(), testing::load_analysis_fixture("quiet_dynamic")["decision_focus"]}) {
        EXPECT_EQ(recommended_control_defaults(record, "no_such_style"), recommended_control_defaults(record, "universal"));
        EXPECT_EQ(recommended_control_defaults(record, ""), recommended_control_defaults(record, "universal"));
    }
}

TEST(ControlDefaults, MissingOptionalEvidenceCountsAsNone) {
    const text::Json bare = recommended_control_defaults(flat_record(), "universal");
    EXPECT_EQ(bare["dyneq_q"], text::Json({0.7, 0.7, 0.7, 0.7, 0.7, 0.7}));
    EXPECT_EQ(bare["dyneq_type"], text::Json({"low_shelf", "bell", "bell", "bell", "bell", "high_shelf"}));
    EXPECT_EQ(bare["bass_control_amount"], 0.0);
    EXPECT_EQ(bare["bass_control_max_reduction_db"], 3.0);
    EXPECT_EQ(bare["bass_control_response"], "natural");

    // Values inside the neutral zones of every ramp change nothing; null band values are no evidence.
    text::Json neutral = flat_record();
    neutral["loudness_range"] = 6.0;
    neutral["onset_rate"] = 1.4;
    neutral["band_dynamics"] = {{"sub", nullptr}, {"air", 9.0}};
    neutral["low_end_variation_db"] = 1.5;
    neutral["sample_peak_db"] = -6.0;
    EXPECT_EQ(recommended_control_defaults(neutral, "universal"), bare);
}

TEST(ControlDefaults, MonoBassFollowsLowDensityPhaseRiskAndStyle) {
    // low 5 dB: low_density = max(above(sub, 2.6, 5.4), 0.65 x 0.423); correlation 0.8.
    struct Case {
        double sub_db;
        double low_correlation;
        const char* preset;
        double expected_hz;
    };
    const Case cases[] = {
        {1.9, 0.6, "universal", 64.0},   // 58 + 22 x 0.275, no phase risk
        {1.9, 0.6, "acoustic", 0.0},     // low band correlates above 0.55, sub below 2 dB
        {1.9, 0.56, "podcast", 0.0},
        {1.9, 0.55, "acoustic", 64.0},   // not above 0.55
        {4.6, 0.6, "acoustic", 66.0},    // sub not below 2 dB
        {1.9, 0.0, "universal", 89.0},   // 64 + 28 x 0.275 + 34 x 0.52
        {4.2, 0.0, "universal", 104.0},  // raised: low_corr < 0.06, density > 0.28
        {5.1, 0.1, "universal", 94.0},   // raised: low_corr < 0.18, density > 0.45
        {4.6, 0.1, "universal", 86.0},   // density 0.37 is not enough for the raise
        {4.6, 0.6, "universal", 66.0},
        {4.6, 0.6, "edm_club", 72.0},    // bass styles raise dense lows to 72 Hz
    };
    for (const Case& c : cases) {
        text::Json record = record_with(-14.0, 10.0, 0.8, {c.sub_db, 5.0, 0, 0, 0, 0, 0});
        record["band_correlations"] = {{"low", c.low_correlation}};
        EXPECT_EQ(recommended_control_defaults(record, c.preset)["bass_mono"], c.expected_hz)
            << c.preset << " sub " << c.sub_db << " low corr " << c.low_correlation;
    }
}

struct ControlRange {
    const char* key;
    double lo;
    double hi;
    double floor;  // values strictly between 0 and this never occur (0 = no gap)
};

TEST(ControlDefaults, EveryControlStaysInItsRangeAndOutOfItsGaps) {
    const ControlRange ranges[] = {
        {"compression", 0.0, 0.74, 0.0},        {"compression_2", 0.0, 0.28, 0.05},
        {"bass_control_amount", 0.0, 0.7, 0.05}, {"bass_control_max_reduction_db", 1.5, 5.0, 0.0},
        {"drive", 0.0, 0.34, 0.0},              {"analog_depth", 0.0, 0.24, 0.05},
        {"analog_weight", 0.28, 0.72, 0.0},     {"analog_dimension", 0.12, 0.48, 0.0},
        {"analog_motion", 0.2, 0.66, 0.0},      {"soothe", 0.0, 0.46, 0.0},
        {"de_mud", 0.0, 0.42, 0.0},             {"de_ess", 0.0, 0.42, 0.0},
        {"sub_rumble", 0.0, 0.5, 0.0},          {"click_pop", 0.0, 0.24, 0.07},
        {"harshness", 0.0, 0.4, 0.08},          {"width_pct", 82.0, 124.0, 0.0},
        {"bass_mono", 0.0, 125.0, 0.0},         {"dyneq_low", 0.0, 0.6, 0.0},
        {"dyneq_low_mid", 0.0, 0.6, 0.0},       {"dyneq_mid", 0.0, 0.5, 0.0},
        {"dyneq_presence", 0.0, 0.5, 0.0},      {"dyneq_high_mid", 0.0, 0.5, 0.0},
        {"dyneq_high", 0.0, 0.5, 0.0},          {"impact_low_attack", -0.45, 0.45, 0.0},
        {"impact_low_sustain", -0.45, 0.45, 0.0}, {"impact_mid_attack", -0.45, 0.45, 0.0},
        {"impact_mid_sustain", -0.45, 0.45, 0.0}, {"impact_high_attack", -0.45, 0.45, 0.0},
        {"impact_high_sustain", -0.45, 0.45, 0.0},
    };
    const auto one_of = [](const text::Json& value, std::initializer_list<const char*> allowed) {
        return std::any_of(allowed.begin(), allowed.end(), [&](const char* a) { return value == a; });
    };
    std::size_t checked = 0;
    for (const text::Json& record : record_grid()) {
        for (const Preset& preset : PRESETS) {
            const text::Json c = recommended_control_defaults(record, preset.id);
            for (const ControlRange& r : ranges) {
                const double v = c[r.key].get<double>();
                ASSERT_TRUE(v >= r.lo && v <= r.hi) << r.key << " = " << v << " for " << preset.id << " " << record.dump();
                ASSERT_FALSE(v > 0.0 && v < r.floor) << r.key << " = " << v << " for " << preset.id;
            }
            for (const char* list : {"dyneq_sensitivity", "dyneq_range_db", "dyneq_q"}) {
                for (const text::Json& entry : c[list]) {
                    const double v = entry.get<double>();
                    const bool ok = list[6] == 's' ? (v >= 0.35 && v <= 0.78)
                                    : list[6] == 'r' ? (v >= 1.5 && v <= 4.0)
                                                     : (v >= 0.7 && v <= 3.7);
                    ASSERT_TRUE(ok) << list << " entry " << v;
                }
            }
            if (c["comp_mode"] == "glue") {
                ASSERT_EQ(c["compression_2"], 0.0);
            }
            if (c["bass_control_amount"] == 0.0) {
                ASSERT_EQ(c["bass_control_max_reduction_db"], 3.0);
            }
            const double freq = c["bass_control_freq"].get<double>();
            ASSERT_TRUE(freq == 100.0 || freq == 120.0 || freq == 150.0);
            ASSERT_TRUE(one_of(c["comp_mode"], {"glue", "punchy"}));
            ASSERT_TRUE(one_of(c["bass_control_response"], {"tight", "smooth", "natural"}));
            ASSERT_TRUE(one_of(c["drive_character"], {"transformer", "tape", "tube"}));
            ASSERT_TRUE(one_of(c["analog_era"], {"modern", "tape", "vintage", "console"}));
            ASSERT_TRUE(one_of(c["soothe_mode"], {"deep", "gentle", "balanced"}));
            ASSERT_TRUE(one_of(c["limiter_release_style"], {"punchy", "smooth", "clean"}));
            ++checked;
        }
    }
    EXPECT_GT(checked, 10000u);
}

TEST(ControlDefaults, RequiredKeysFailAsTheAnalyzeRunReportsThem) {
    struct Case {
        const char* drop;
        const char* kind;
        const char* message;
    };
    const Case cases[] = {
        {"spectral_balance", "KeyError", "'spectral_balance'"},
        {"lufs", "KeyError", "'lufs'"},
        {"crest_factor_db", "KeyError", "'crest_factor_db'"},
        {"correlation", "KeyError", "'correlation'"},
    };
    for (const Case& c : cases) {
        text::Json record = flat_record();
        record.erase(c.drop);
        try {
            recommended_control_defaults(record, "universal");
            ADD_FAILURE() << "no failure without " << c.drop;
        } catch (const EngineError& e) {
            EXPECT_EQ(e.kind(), c.kind);
            EXPECT_EQ(e.message(), c.message);
        }
    }
    text::Json text_lufs = flat_record();
    text_lufs["lufs"] = "loud";
    try {
        recommended_control_defaults(text_lufs, "universal");
        ADD_FAILURE() << "a text loudness was accepted";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.kind(), "TypeError");
    }
}

}  // namespace
}  // namespace velmar::master
