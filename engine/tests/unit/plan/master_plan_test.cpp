#include "plan/master_plan.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/command_line.h"
#include "core/engine_error.h"
#include "plan/chain_plan.h"

namespace velmar::master {
namespace master_plan_test {

using text::Json;

Json flat_balance() {
    return Json{{"sub", 0.0},      {"low", 0.0},      {"low_mid", 0.0}, {"mid", 0.0},
                {"high_mid", 0.0}, {"presence", 0.0}, {"air", 0.0}};
}

// A whole-song record whose decision focus has crest 12 dB and correlation 0.5 (no image note).
Json analysis_record() {
    const Json focus = Json{{"lufs", -12.0},
                            {"crest_factor_db", 12.0},
                            {"correlation", 0.5},
                            {"spectral_balance", flat_balance()}};
    return Json{{"lufs", -14.0},          {"sample_peak_db", -1.5}, {"true_peak_db", -1.2},
                {"crest_factor_db", 14.5}, {"rms_db", -16.0},        {"correlation", 0.6},
                {"spectral_balance", flat_balance()}, {"decision_focus", focus}};
}

// The master option record as the command line builds it with no option given.
Json default_options(double intensity = 0.5) {
    Json options = cli::option_defaults("master");
    options["intensity"] = intensity;
    return options;
}

std::string dumped(const Json& value) { return text::dump_json(value, text::NonFinitePolicy::Write); }

std::string failure_of(const Json& analysis, const Json& options) {
    try {
        build_master_plan(analysis, options);
    } catch (const EngineError& error) {
        return error.kind() + ": " + error.message();
    }
    return "(no failure)";
}

const std::string DEFAULT_PRECISION =
    R"({"directions": ["cut", "cut", "cut", "cut", "cut", "cut"], )"
    R"("routing": ["stereo", "stereo", "stereo", "stereo", "stereo", "stereo"], )"
    R"("temporal": {"enabled": false, "sensitivity": 0.5, )"
    R"("transient": {"bassDB": 0.0, "trebleDB": 0.0, "color": 0.0, "width": 1.0}, )"
    R"("sustain": {"bassDB": 0.0, "trebleDB": 0.0, "color": 0.0, "width": 1.0}}, )"
    R"("stereo": {"recoverEnabled": false, "stereoizeEnabled": false, "recover": 0.2, "stereoize": 0.2}, )"
    R"("matchCurve": [0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, )"
    R"(0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, )"
    R"(0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, )"
    R"(0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0]})";

// Every key at full strength (s = 1), each value derived by hand from the plan's rules: clamps,
// fallbacks of the lists, the live EQ mapping and every descriptive note.
TEST(BuildMasterPlan, EveryKeyInOrderAtFullStrength) {
    Json o = default_options(1.0);
    o["target"] = "cd";
    o["target_lufs"] = -10.0;
    o["preset"] = "warm";
    o["compression"] = 1.4;
    o["compression_2"] = 0.333;
    o["comp_mode_2"] = "glue";
    o["comp_mode"] = "punchy";
    o["processing_revision"] = 2;
    o["width_pct"] = 130.0;
    o["width_low_pct"] = 80.0;
    o["width_low_mid_pct"] = 100.5;
    o["width_high_pct"] = 150.0;
    o["bass_mono"] = 120.0;
    o["bass_control_amount"] = 1.5;
    o["bass_control_freq"] = 20.0;
    o["bass_control_max_reduction_db"] = 9.0;
    o["bass_control_response"] = "tight";
    o["drive"] = 0.4;
    o["drive_character"] = "warm";
    o["saturator_multiband"] = 1;
    o["saturator_drive"] = "0.5,,0.7";
    o["saturator_mix"] = "1.5, 0.25";
    o["saturator_character"] = "tube,bogus,hot";
    o["saturator_trim_db"] = "-20,3,x";
    o["saturator_bypass"] = "1,0,1.0";
    o["saturator_drive_2x"] = " 2 ";
    o["saturator_xover"] = "150,0";
    o["saturator_linear_phase"] = 1;
    o["saturator_oversample"] = 4;
    o["saturator_auto_gain"] = 0;
    o["color_drive_2x"] = 1;
    o["analog_depth"] = 0.3;
    o["analog_weight"] = 1.2;
    o["analog_dimension"] = -0.1;
    o["analog_era"] = "tape";
    o["dyneq_low"] = 0.5;
    o["dyneq_low_mid"] = 0.005;
    o["dyneq_presence"] = 1.3;
    o["dyneq_high"] = 0.2;
    o["dyneq_sensitivity"] = "0.8,0.5,0.5,0.505,0.5,0.2";
    o["dyneq_range_db"] = "2,8,9,10";
    o["dyneq_response"] = "fast, balanced,smooth,slow,balanced,balanced";
    o["dyneq_q"] = "0.1,0.7,0.7,0.7,0.7,200";
    o["dyneq_type"] = "bell,bell,shelf,bell,bell,high_shelf";
    o["dyneq_freq"] = "10,300,1500,3000,5000,30000";
    o["dyneq_mode"] = "fixed,balance,dynamic,x,fixed";
    o["impact_low_attack"] = 0.5;
    o["impact_mid_attack"] = 0.005;
    o["impact_mid_sustain"] = -0.008;
    o["impact_high_sustain"] = -1.5;
    o["clarity_amount"] = 0.6;
    o["clarity_tilt"] = -2.0;
    o["clarity_max_boost_db"] = 5.0;
    o["clarity_max_cut_db"] = 2.0;
    o["clarity_low_hz"] = 9000.0;
    o["clarity_high_hz"] = 5000.0;
    o["soothe"] = 0.25;
    o["soothe_mode"] = "deep";
    o["soothe_response"] = "fast";
    o["soothe_max_reduction_db"] = 0.5;
    o["soothe_low_hz"] = 6000.0;
    o["soothe_high_hz"] = 7000.0;
    o["soothe_selectivity"] = 0.7;
    o["soothe_mid_only"] = 5;
    o["soothe_stereo"] = " Side ";
    o["air"] = 0.3;
    o["air_max_reduction_db"] = 20.0;
    o["limiter_architecture"] = "adaptive";
    o["stem_chain_order"] = "suppressorAfterCompressor";
    o["resonance_notches"] = "15600:12:3.4:mid, 200:30:15,10:2:3,abc:1:2,5000:2:0";
    o["de_mud"] = 0.125;
    o["de_ess"] = 0.375;
    o["sub_rumble"] = 0.2;
    o["harshness"] = 0.3;
    o["fade_in"] = 1.5;
    o["fade_out"] = 2.0;
    o["fade_in_shape"] = 0.5;
    o["fade_out_shape"] = -0.5;
    o["input_gain_db"] = -2.25;
    o["limiter_push_db"] = 7.0;
    o["limiter_release"] = "punchy";
    o["color_mix"] = 1.5;
    o["eq_json"] =
        R"([{"id": "hp", "type": "highpass", "freq": 10, "gain": 0, "q": 3, "enabled": true, "placement": "post"},)"
        R"( {"type": "bell", "freq": 1000, "gain": 30, "enabled": true, "scope": "MID", "linear_phase": true},)"
        R"( {"type": "lowShelf", "freq": 100, "gain": 2, "enabled": false},)"
        R"( {"type": "notch", "freq": 100, "gain": 2, "enabled": true},)"
        R"( {"type": "highShelf", "freq": 30000, "gain": -3, "q": 0.05, "enabled": true, "placement": "post",)"
        R"( "linear_phase": true}])";

    const std::string expected =
        R"({"eq": [)"
        R"({"kind": "highpass", "freq": 20.0, "gain": 0.0, "q": 0.707, "scope": "stereo", "placement": "pre", "linear_phase": false}, )"
        R"({"kind": "peak", "freq": 1000.0, "gain": 24.0, "q": 1.414, "scope": "mid", "placement": "pre", "linear_phase": true}, )"
        R"({"kind": "highshelf", "freq": 22000.0, "gain": -3.0, "q": 0.1, "scope": "stereo", "placement": "post", "linear_phase": false}], )"
        R"("notes": ["Tonal EQ deferred to live UI settings (engine corrective curve skipped).", )"
        R"("Crest 12.0 dB -> multiband compression depth 1.00.", "Targeting -9 LUFS, -0.3 dBTP ceiling.", )"
        R"("Applied live Tonal EQ settings to export.", "Input gain -2.2 dB before processing.", )"
        R"("DC offset removal enabled.", "Sub rumble cleanup 20%: filtered inaudible low-frequency buildup.", )"
        R"("Harshness tame 30%: controlled upper-mid glare.", "True Peak Safety Lock enabled after fades.", )"
        R"("Dynamic resonance suppression 25% (Deep): tamed harsh peaks.", )"
        R"("De-mud 12%: dynamically cleaned low-mid buildup.", )"
        R"("De-ess 38%: controlled sharp presence and sibilance.", )"
        R"("Bass mono below 120 Hz for a tight, centered low end.", )"
        R"("Drive 40% (Warm): added oversampled harmonic warmth.", )"
        R"("Dynamic EQ: low 50% (sens 0.80, range 2.0 dB, fast), presence 100% (range 9.0 dB), high 20% (sens 0.20, range 10.0 dB).", )"
        R"("Impact shaping active on: low, high.", "Stereo width set to 130%.", )"
        R"("Multiband stereo image: low-end 80%, high-end 150%."], )"
        R"("preset": "warm", "preset_label": "Warm", "comp_amount": 1.0, "comp_amount_2": 0.33, "comp_mode_2": "glue", )"
        R"("source_peak_db": -1.5, "source_rms_db": -16.0, "width": 1.3, "target_lufs": -10.0, "ceiling_db": -0.3, )"
        R"~("target_label": "CD / Loud (-9 LUFS)", "comp_mode": "punchy", "processing_revision": 2, )~"
        R"("user_width_pct": 130.0, "width_low": 0.8, "width_low_mid": 1.005, "width_high_mid": 1.0, "width_high": 1.5, )"
        R"("bass_mono": 120.0, "bass_control_amount": 1.0, "bass_control_freq": 30.0, )"
        R"("bass_control_max_reduction_db": 8.0, "bass_control_response": "tight", "drive": 0.4, )"
        R"("saturator_multiband": true, "saturator_bands": [)"
        R"({"drive": 0.5, "mix": 1.0, "character": "tube", "trim_db": -12.0, "bypass": true, "drive_2x": true}, )"
        R"({"drive": 0.7, "mix": 0.25, "character": "tape", "trim_db": 3.0, "bypass": false, "drive_2x": false}, )"
        R"({"drive": 0.0, "mix": 1.0, "character": "hot", "trim_db": 0.0, "bypass": false, "drive_2x": false}], )"
        R"("saturator_xover1": 150.0, "saturator_xover2": 3000.0, "saturator_linear_phase": true, )"
        R"("saturator_oversample": 4, "saturator_auto_gain": false, "drive_character": "warm", "color_drive_2x": true, )"
        R"("analog_depth": 0.3, "analog_weight": 1.0, "analog_dimension": 0.0, "analog_motion": 0.45, )"
        R"("analog_era": "tape", "analog_drive_2x": false, "dyneq_low": 0.5, "dyneq_low_mid": 0.005, )"
        R"("dyneq_mid": 0.0, "dyneq_presence": 1.0, "dyneq_high_mid": 0.0, "dyneq_high": 0.2, )"
        R"("dyneq_sensitivity": [0.8, 0.5, 0.5, 0.505, 0.5, 0.2], "dyneq_range_db": [2.0, 8.0, 4.0, 9.0, 4.0, 10.0], )"
        R"("dyneq_response": ["fast", "balanced", "smooth", "balanced", "balanced", "balanced"], )"
        R"("dyneq_q": [0.3, 0.7, 0.7, 0.7, 0.7, 100.0], )"
        R"("dyneq_type": ["bell", "bell", "bell", "bell", "bell", "high_shelf"], )"
        R"("dyneq_freq": [20.0, 300.0, 1500.0, 3000.0, 5000.0, 20000.0], )"
        R"("precision": )" + DEFAULT_PRECISION + R"(, )"
        R"("dyneq_mode": ["dynamic", "dynamic", "dynamic", "dynamic", "dynamic", "dynamic"], )"
        R"("impact_low_attack": 0.5, "impact_low_sustain": 0.0, "impact_mid_attack": 0.005, )"
        R"("impact_mid_sustain": -0.008, "impact_high_attack": 0.0, "impact_high_sustain": -1.0, )"
        R"("clarity_amount": 0.6, "clarity_tilt": -1.0, "clarity_max_boost_db": 3.0, "clarity_max_cut_db": 2.0, )"
        R"("clarity_low_hz": 9000.0, "clarity_high_hz": 11250.0, "soothe": 0.25, "soothe_mode": "deep", )"
        R"("soothe_response": "fast", "soothe_max_reduction_db": 1.0, "soothe_low_hz": 6000.0, )"
        R"("soothe_high_hz": 9000.0, "soothe_selectivity": 0.7, "soothe_mid_only": true, "soothe_stereo": "side", )"
        R"("air": 0.3, "air_selectivity": 0.5, "air_max_reduction_db": 12.0, "limiter_architecture": "adaptive", )"
        R"("stem_chain_order": "suppressorAfterCompressor", "processed_stems_dir": "", )"
        R"("resonance_notches": [{"freq_hz": 15600.0, "q": 12.0, "depth_db": 3.4, "field": "mid"}, )"
        R"({"freq_hz": 200.0, "q": 20.0, "depth_db": 12.0, "field": "both"}], )"
        R"("de_mud": 0.125, "de_ess": 0.375, "sub_rumble": 0.2, "click_pop": 0.0, "harshness": 0.3, )"
        R"("dc_remove": true, "true_peak_lock": true, "fade_in": 1.5, "fade_out": 2.0, "fade_in_shape": 0.5, )"
        R"("fade_out_shape": -0.5, "input_gain_db": -2.25, "limiter_push_db": 6.0, "limiter_release": "punchy", )"
        R"("tone_enabled": true, "stereo_enabled": true, "character_enabled": true, "color_enabled": true, )"
        R"("color_mix": 1.0, "dynamics_enabled": true, "loudness_enabled": true})";
    EXPECT_EQ(dumped(build_master_plan(analysis_record(), o)), expected);
}

TEST(BuildMasterPlan, DefaultOptionsGiveTheChainPlanAndNeutralValues) {
    const Json options = default_options(0.5);
    const Json plan = build_master_plan(analysis_record(), options);
    ASSERT_EQ(plan.size(), 104u);
    // Without --eq-json the chain plan's own corrective EQ and notes stand unchanged.
    const Json chain = plan_chain(analysis_record(), "streaming", 0.5, "universal", 0.35, 0.0, "punchy", false);
    EXPECT_EQ(dumped(plan["eq"]), dumped(chain["eq"]));
    Json notes = chain["notes"];
    notes.push_back("DC offset removal enabled.");
    notes.push_back("True Peak Safety Lock enabled after fades.");
    EXPECT_EQ(dumped(plan["notes"]), dumped(notes));
    EXPECT_EQ(plan["comp_amount"], 0.35);
    EXPECT_EQ(dumped(plan["width"]), "1.0");
    EXPECT_EQ(dumped(plan["target_lufs"]), "-14.0");
    EXPECT_EQ(dumped(plan["processing_revision"]), "1");
    EXPECT_EQ(dumped(plan["saturator_xover1"]), "200.0");
    EXPECT_EQ(dumped(plan["saturator_xover2"]), "3000.0");
    EXPECT_EQ(dumped(plan["saturator_bands"][0]),
              R"({"drive": 0.0, "mix": 1.0, "character": "tape", "trim_db": 0.0, "bypass": false, "drive_2x": false})");
    EXPECT_EQ(plan["soothe_stereo"], "linked");
    EXPECT_EQ(dumped(plan["soothe_high_hz"]), "16000.0");
    EXPECT_EQ(dumped(plan["clarity_high_hz"]), "20000.0");
    EXPECT_EQ(dumped(plan["precision"]), DEFAULT_PRECISION);
    EXPECT_EQ(dumped(plan["resonance_notches"]), "[]");
    EXPECT_EQ(dumped(plan["dyneq_freq"]), "[100.0, 300.0, 1500.0, 3000.0, 5000.0, 10000.0]");
}

TEST(BuildMasterPlan, StrengthScalesTowardNeutral) {
    Json options = default_options(0.5);
    options["width_pct"] = 140.0;
    options["drive"] = 0.8;
    options["compression"] = 0.8;  // not scaled
    options["compression_2"] = 0.8;
    options["air"] = 0.8;          // not scaled
    options["impact_low_attack"] = -0.8;
    const double s = std::pow(0.5, 0.8);
    const Json plan = build_master_plan(analysis_record(), options);
    // round((100 + 40 x 0.5743) / 100, 3) = round(1.2297, 3)
    EXPECT_EQ(dumped(plan["width"]), "1.23");
    EXPECT_EQ(dumped(plan["user_width_pct"]), "140.0");
    EXPECT_DOUBLE_EQ(plan["drive"].get<double>(), 0.8 * s);
    EXPECT_DOUBLE_EQ(plan["impact_low_attack"].get<double>(), -0.8 * s);
    EXPECT_EQ(plan["comp_amount"], 0.8);
    EXPECT_EQ(plan["comp_amount_2"], 0.46);  // 0.8 x 0.5743 = 0.4595
    EXPECT_EQ(plan["air"], 0.8);

    options["intensity"] = 0.0;
    options["width_low_pct"] = 40.0;
    options["bass_control_amount"] = 1.0;
    const Json none = build_master_plan(analysis_record(), options);
    for (const char* key : {"drive", "bass_control_amount", "comp_amount_2"}) {
        EXPECT_EQ(dumped(none[key]), "0.0") << key;
    }
    EXPECT_EQ(dumped(none["impact_low_attack"]), "-0.0");  // -0.8 x 0 keeps its sign
    for (const char* key : {"width", "width_low", "width_low_mid", "width_high_mid", "width_high"}) {
        EXPECT_EQ(dumped(none[key]), "1.0") << key;
    }
    // The notes name the options as given even when the strength leaves nothing of them.
    EXPECT_EQ(none["notes"].back(), "Multiband stereo image: low-end 40%.");
}

TEST(BuildMasterPlan, StageSwitchesZeroTheirValuesInOrder) {
    Json options = default_options(0.5);
    for (const char* key : {"tone_enabled", "stereo_enabled", "character_enabled", "color_enabled",
                            "dynamics_enabled", "loudness_enabled"}) {
        options[key] = 0;
    }
    options["eq_json"] = R"([{"type": "bell", "freq": 500, "gain": 2, "enabled": true}])";
    std::string curve = "[";
    for (int i = 0; i < 64; ++i) curve += i ? ", 1.5" : "1.5";
    curve += "]";
    options["precision_json"] = R"({"matchCurve": )" + curve +
                                R"(, "stereo": {"recoverEnabled": true, "stereoizeEnabled": true, "recover": 0.3},)"
                                R"( "temporal": {"enabled": true, "sensitivity": 0.7}})";
    options["width_pct"] = 140.0;
    options["width_high_pct"] = 120.0;
    options["bass_mono"] = 120.0;
    options["compression"] = 0.5;
    options["compression_2"] = 0.5;
    for (const char* key : {"dyneq_low", "dyneq_high", "bass_control_amount", "impact_low_attack", "impact_high_sustain",
                            "clarity_amount", "soothe", "air", "de_mud", "de_ess", "sub_rumble", "click_pop",
                            "harshness", "drive", "analog_depth"}) {
        options[key] = 0.5;
    }
    options["saturator_multiband"] = 1;
    options["limiter_push_db"] = 3.0;

    const Json plan = build_master_plan(analysis_record(), options);
    EXPECT_EQ(dumped(plan["eq"]), "[]");
    for (const char* key : {"dyneq_low", "dyneq_high", "bass_mono", "clarity_amount", "soothe", "air", "de_mud",
                            "de_ess", "sub_rumble", "click_pop", "harshness", "comp_amount", "comp_amount_2",
                            "bass_control_amount", "impact_low_attack", "impact_high_sustain", "limiter_push_db",
                            "drive"}) {
        EXPECT_EQ(dumped(plan[key]), "0.0") << key;
    }
    for (const char* key : {"width", "width_low", "width_low_mid", "width_high_mid", "width_high"}) {
        EXPECT_EQ(dumped(plan[key]), "1.0") << key;
    }
    for (const char* key : {"dc_remove", "true_peak_lock", "saturator_multiband", "tone_enabled", "color_enabled"}) {
        EXPECT_EQ(plan[key], false) << key;
    }
    // Analog depth belongs to no switched stage.
    EXPECT_DOUBLE_EQ(plan["analog_depth"].get<double>(), 0.5 * std::pow(0.5, 0.8));
    EXPECT_EQ(dumped(plan["user_width_pct"]), "140.0");
    // The precision parts of the switched stages are off; their other values stay.
    const Json& precision = plan["precision"];
    EXPECT_EQ(precision["matchCurve"], Json(std::vector<double>(64, 0.0)));
    EXPECT_EQ(precision["stereo"]["recoverEnabled"], false);
    EXPECT_EQ(precision["stereo"]["stereoizeEnabled"], false);
    EXPECT_EQ(precision["stereo"]["recover"], 0.3);
    EXPECT_EQ(precision["temporal"]["enabled"], false);
    EXPECT_EQ(precision["temporal"]["sensitivity"], 0.7);

    EXPECT_EQ(dumped(plan["notes"]),
              dumped(Json::array({"Tonal EQ deferred to live UI settings (engine corrective curve skipped).",
                                  "Crest 12.0 dB -> multiband compression depth 0.50.",
                                  "Targeting -14 LUFS, -1.0 dBTP ceiling.", "Applied live Tonal EQ settings to export.",
                                  "Tonal EQ bypassed.", "Stereo processing bypassed.", "Character processing bypassed.",
                                  "Dynamics processing bypassed.", "Loudness processing bypassed.",
                                  "Bass mono below 120 Hz for a tight, centered low end.", "Stereo width set to 140%.",
                                  "Multiband stereo image: high-end 120%."})));
}

TEST(BuildMasterPlan, ColorOffLeavesAnalogDepth) {
    Json options = default_options(1.0);
    options["color_enabled"] = 0;
    options["saturator_multiband"] = 1;
    options["drive"] = 0.5;
    options["analog_depth"] = 0.4;
    const Json plan = build_master_plan(analysis_record(), options);
    EXPECT_EQ(plan["drive"], 0.0);
    EXPECT_EQ(plan["saturator_multiband"], false);
    EXPECT_EQ(plan["analog_depth"], 0.4);
    // Color off adds no note of its own, and without drive there is no drive note.
    for (const Json& note : plan["notes"]) {
        EXPECT_EQ(note.get<std::string>().rfind("Drive", 0), std::string::npos) << note;
    }
}

TEST(BuildMasterPlan, LiveEqTextDecidesBetweenLiveAndCorrectiveEq) {
    Json options = default_options(0.5);
    const Json corrective = build_master_plan(analysis_record(), options);
    ASSERT_FALSE(corrective["eq"].empty());

    // An empty array: no tonal EQ at all, and the live EQ note.
    options["eq_json"] = "[]";
    const Json empty = build_master_plan(analysis_record(), options);
    EXPECT_EQ(dumped(empty["eq"]), "[]");
    EXPECT_EQ(empty["notes"][0], "Tonal EQ deferred to live UI settings (engine corrective curve skipped).");
    EXPECT_EQ(empty["notes"][3], "Applied live Tonal EQ settings to export.");

    // An object, text that is no JSON and an empty text all mean no live EQ.
    for (const char* text : {R"({"type": "bell"})", "[{", ""}) {
        options["eq_json"] = text;
        const Json plan = build_master_plan(analysis_record(), options);
        EXPECT_EQ(dumped(plan["eq"]), dumped(corrective["eq"])) << text;
        EXPECT_EQ(dumped(plan["notes"]), dumped(corrective["notes"])) << text;
    }
}

TEST(BuildMasterPlan, TargetLoudnessOverrideOnlyBelowZero) {
    Json options = default_options(0.5);
    options["target"] = "cd";
    const struct {
        double override_lufs;
        std::string expected;
    } cases[] = {{-10.0, "-10.0"}, {0.0, "-9.0"}, {3.0, "-9.0"}};
    for (const auto& c : cases) {
        options["target_lufs"] = c.override_lufs;
        const Json plan = build_master_plan(analysis_record(), options);
        EXPECT_EQ(dumped(plan["target_lufs"]), c.expected) << c.override_lufs;
        EXPECT_EQ(dumped(plan["ceiling_db"]), "-0.3");
        // The targeting note names the named target.
        EXPECT_EQ(plan["notes"][2], "Targeting -9 LUFS, -0.3 dBTP ceiling.");
    }
}

TEST(BuildMasterPlan, WorkerValuesKeepTheirTypes) {
    // Worker requests carry values as JSON gave them: not converted, not range-checked.
    Json options = default_options(0.5);
    options["width_pct"] = 140;
    options["bass_mono"] = 80;
    options["fade_in"] = 2;
    options["compression"] = nullptr;  // automatic depth from the crest factor
    options["processing_revision"] = 2.7;
    options["drive"] = "0.5";
    options["soothe_mid_only"] = true;
    const Json plan = build_master_plan(analysis_record(), options);
    EXPECT_EQ(dumped(plan["user_width_pct"]), "140");
    EXPECT_EQ(dumped(plan["bass_mono"]), "80");
    EXPECT_EQ(dumped(plan["fade_in"]), "2");
    EXPECT_EQ(dumped(plan["processing_revision"]), "2");
    EXPECT_DOUBLE_EQ(plan["drive"].get<double>(), 0.5 * std::pow(0.5, 0.8));
    EXPECT_EQ(plan["soothe_stereo"], "mid");
    // (12 - 10) / 12 x 0.5^0.8 = 0.0957 -> 0.1
    EXPECT_EQ(plan["comp_amount"], 0.1);

    const struct {
        Json given;
        std::string expected;
    } revisions[] = {{9, "3"}, {0, "1"}, {-4.5, "1"}, {3.99, "3"}, {std::nan(""), "1"}};
    for (const auto& c : revisions) {
        options["processing_revision"] = c.given;
        EXPECT_EQ(dumped(build_master_plan(analysis_record(), options)["processing_revision"]), c.expected)
            << dumped(c.given);
    }
}

TEST(BuildMasterPlan, ReadingFailures) {
    const Json analysis = analysis_record();
    const auto with = [](const char* key, Json value) {
        Json options = default_options(0.5);
        options[key] = std::move(value);
        return options;
    };
    EXPECT_EQ(failure_of(analysis, with("precision_json", "[]")), "ValueError: precision settings must be an object");
    EXPECT_EQ(failure_of(analysis, with("precision_json", "{")).rfind("JSONDecodeError: ", 0), 0u);
    EXPECT_EQ(failure_of(analysis, with("eq_json", R"([{"type": "bell", "freq": null, "enabled": true}])"))
                  .rfind("TypeError: ", 0),
              0u);
    EXPECT_EQ(failure_of(analysis, with("eq_json", R"([{"type": "bell", "gain": "loud", "enabled": true}])")),
              "ValueError: could not convert string to float: 'loud'");
    EXPECT_EQ(failure_of(analysis, with("drive", "much")), "ValueError: could not convert string to float: 'much'");
    EXPECT_EQ(failure_of(analysis, with("drive", Json::array())).rfind("TypeError: 'drive'", 0), 0u);

    Json missing_option = default_options(0.5);
    missing_option.erase("soothe_low_hz");
    EXPECT_EQ(failure_of(analysis, missing_option), "KeyError: 'soothe_low_hz'");

    Json missing_key = analysis;
    missing_key["decision_focus"].erase("correlation");
    EXPECT_EQ(failure_of(missing_key, default_options(0.5)), "KeyError: 'correlation'");
}

// The typed plan holds the words as enumerations and the values as given beside their number.
TEST(PlanMaster, WordsAndGivenNumbersAreTyped) {
    Json options = default_options(1.0);
    options["dyneq_response"] = "fast, smooth ,balanced,fast,smooth,slow";
    options["dyneq_type"] = "high_shelf,bell,low_shelf,bell,bell,bell";
    options["dyneq_mode"] = "fixed,balance,dynamic,dynamic,dynamic,dynamic";
    options["limiter_architecture"] = "adaptive";
    options["soothe_stereo"] = " SIDE ";
    options["soothe_response"] = "fast";
    options["comp_mode_2"] = "glue";
    options["width_pct"] = 140;
    options["fade_in"] = 2.5;
    options["saturator_oversample"] = 4;
    const MasterPlan plan = plan_master(analysis_record(), options);
    // "slow" is no response word: that item falls back to balanced.
    const DynamicEqBands<ResponseSpeed> responses = {ResponseSpeed::fast,     ResponseSpeed::smooth,
                                                     ResponseSpeed::balanced, ResponseSpeed::fast,
                                                     ResponseSpeed::smooth,   ResponseSpeed::balanced};
    EXPECT_EQ(plan.dyneq.response, responses);
    const DynamicEqBands<DynamicEqShape> shapes = {DynamicEqShape::high_shelf, DynamicEqShape::bell,
                                                   DynamicEqShape::low_shelf,  DynamicEqShape::bell,
                                                   DynamicEqShape::bell,       DynamicEqShape::bell};
    EXPECT_EQ(plan.dyneq.shape, shapes);
    EXPECT_EQ(plan.dyneq.mode[0], DynamicEqMode::fixed);
    EXPECT_EQ(plan.dyneq.mode[1], DynamicEqMode::balance);
    EXPECT_EQ(plan.limiter_architecture, LimiterArchitecture::adaptive);
    EXPECT_EQ(plan.soothe.stereo, SootheStereo::side);
    EXPECT_EQ(plan.soothe.response, ResponseSpeed::fast);
    EXPECT_EQ(plan.comp_mode_2, CompressionCharacter::glue);
    EXPECT_EQ(plan.user_width_pct, (GivenNumber{140.0, 140}));
    EXPECT_EQ(plan.fades.fade_in, (GivenNumber{2.5, std::nullopt}));
    EXPECT_EQ(plan.saturator.oversample, (GivenNumber{4.0, 4}));

    const Json record = master_plan_json(plan);
    EXPECT_EQ(dumped(record["dyneq_response"]), R"(["fast", "smooth", "balanced", "fast", "smooth", "balanced"])");
    EXPECT_EQ(dumped(record["dyneq_type"]), R"(["high_shelf", "bell", "low_shelf", "bell", "bell", "bell"])");
    EXPECT_EQ(record["limiter_architecture"], "adaptive");
    EXPECT_EQ(record["soothe_stereo"], "side");
    EXPECT_EQ(record["comp_mode_2"], "glue");
    EXPECT_EQ(dumped(record["user_width_pct"]), "140");
    EXPECT_EQ(dumped(record["fade_in"]), "2.5");
    EXPECT_EQ(dumped(record["saturator_oversample"]), "4");
}

// The writer prints what the typed plan holds, whoever set it: a plan changed after it was built
// is written with the change, in the same key order.
TEST(PlanMaster, WriterFollowsTheTypedValues) {
    MasterPlan plan = plan_master(analysis_record(), default_options(0.5));
    const Json before = master_plan_json(plan);
    plan.limiter_architecture = LimiterArchitecture::adaptive;
    plan.eq = {dsp::EqBand{"peak", 1000.0, -2.5, 1.4, true, "side", "post", false}};
    plan.bass_mono_hz = GivenNumber{90.0, 90};
    plan.resonance_notches = {dsp::ResonanceNotch{2500.0, 8.0, 3.0, 0.0, 0.0, "mid"}};
    const Json after = master_plan_json(plan);
    ASSERT_EQ(after.size(), before.size());
    auto b = before.begin();
    for (auto a = after.begin(); a != after.end(); ++a, ++b) EXPECT_EQ(a.key(), b.key());
    EXPECT_EQ(after["limiter_architecture"], "adaptive");
    EXPECT_EQ(dumped(after["eq"]),
              R"([{"kind": "peak", "freq": 1000.0, "gain": -2.5, "q": 1.4, "scope": "side", "placement": "post", )"
              R"("linear_phase": false}])");
    EXPECT_EQ(dumped(after["bass_mono"]), "90");
    EXPECT_EQ(dumped(after["resonance_notches"]), R"([{"freq_hz": 2500.0, "q": 8.0, "depth_db": 3.0, "field": "mid"}])");
}

// Reading a written plan back gives the same plan: the record written again is the same text.
TEST(ReadMasterPlan, WrittenPlansReadBackUnchanged) {
    for (const double intensity : {0.0, 0.5, 1.0}) {
        Json options = default_options(intensity);
        options["limiter_architecture"] = "adaptive";
        const Json written = build_master_plan(analysis_record(), options);
        EXPECT_EQ(dumped(master_plan_json(read_master_plan(written))), dumped(written)) << intensity;
    }
}

// An empty record takes the values a render uses when the keys are missing, not the builder's.
TEST(ReadMasterPlan, MissingKeysTakeTheRenderDefaults) {
    const MasterPlan plan = read_master_plan(Json::object());
    EXPECT_TRUE(plan.eq.empty());
    EXPECT_EQ(plan.processing_revision, 1);
    EXPECT_TRUE(plan.dc_remove);
    EXPECT_EQ(plan.source_rms_db.value, -20.0);
    EXPECT_EQ(plan.bass_control.freq_hz, 120.0);
    EXPECT_FALSE(plan.bass_control.max_reduction_db.has_value());
    EXPECT_EQ(plan.analog.weight, 0.55);
    EXPECT_EQ(plan.analog.era, "console");
    EXPECT_EQ(plan.soothe.low_hz, 200.0);
    EXPECT_EQ(plan.soothe.high_hz, 12000.0);
    EXPECT_EQ(plan.soothe.stereo, SootheStereo::linked);
    EXPECT_EQ(plan.saturator.oversample.value, 2.0);
    EXPECT_TRUE(plan.saturator.auto_gain);
    EXPECT_EQ(plan.limiter_release, "clean");
    EXPECT_EQ(plan.stem_chain_order, "suppressorBeforeCompressor");
    EXPECT_TRUE(plan.stages.loudness);
    const DynamicEqBands<double> freqs = {100.0, 300.0, 1500.0, 3000.0, 5000.0, 10000.0};
    EXPECT_EQ(plan.dyneq.freq_hz, freqs);
    EXPECT_EQ(plan.dyneq.shape[0], DynamicEqShape::low_shelf);
    EXPECT_EQ(plan.dyneq.shape[5], DynamicEqShape::high_shelf);
    EXPECT_EQ(plan.dyneq.mode[2], DynamicEqMode::dynamic);
    EXPECT_EQ(plan.stem.comp_mix, 1.0);
    EXPECT_EQ(plan.stem.resonance_max_reduction_db, 3.0);
    EXPECT_EQ(read_master_plan(Json{{"soothe_mid_only", true}}).soothe.stereo, SootheStereo::mid);
}

// A default plan is the plan of an empty record: what Smart's simulation plans and the stems'
// reduced plans start from renders as a record without those keys did.
TEST(ReadMasterPlan, DefaultPlanIsTheEmptyRecordsPlan) {
    const MasterPlan defaults;
    const MasterPlan empty = read_master_plan(Json::object());
    EXPECT_EQ(dumped(master_plan_json(defaults)), dumped(master_plan_json(empty)));
    EXPECT_TRUE(defaults.stem == empty.stem);
    EXPECT_TRUE(defaults == empty);
    MasterPlan changed = defaults;
    changed.stem.resonance = 0.5;  // not in the JSON form, yet another plan
    EXPECT_FALSE(changed == defaults);
    changed = defaults;
    changed.dyneq.q[3] = 0.8;
    EXPECT_FALSE(changed == defaults);
}

// Four dynamic EQ values are the low, low-mid, presence and high nodes; a stem plan's own keys
// are read into the stem part.
TEST(ReadMasterPlan, FourNodeListsAndStemKeys) {
    const Json record = Json{{"dyneq_q", Json{1.0, 2.0, 3.0, 4.0}},
                             {"dyneq_mode", Json{"fixed", "balance", "dynamic", "fixed"}},
                             {"resonance", 0.4},
                             {"saturation_character", "tube"},
                             {"comp_mix", 1.7}};
    const MasterPlan plan = read_master_plan(record);
    const DynamicEqBands<double> qs = {1.0, 2.0, 0.7, 3.0, 0.7, 4.0};
    EXPECT_EQ(plan.dyneq.q, qs);
    EXPECT_EQ(plan.dyneq.mode[0], DynamicEqMode::fixed);
    EXPECT_EQ(plan.dyneq.mode[1], DynamicEqMode::balance);
    EXPECT_EQ(plan.dyneq.mode[2], DynamicEqMode::dynamic);
    EXPECT_EQ(plan.dyneq.mode[5], DynamicEqMode::fixed);
    EXPECT_EQ(plan.stem.resonance, 0.4);
    EXPECT_EQ(plan.stem.saturation_character, "tube");
    EXPECT_EQ(plan.stem.comp_mix, 1.0);
}

// The words keep the render chain's reading: exact words for the limiter and the second
// compression stage, any case for the others, an unknown word the default.
TEST(ReadMasterPlan, WordsAsTheChainReadsThem) {
    const MasterPlan plan = read_master_plan(Json{{"limiter_architecture", "Adaptive"},
                                                  {"comp_mode_2", "Punchy"},
                                                  {"soothe_stereo", " Side "},
                                                  {"dyneq_type", Json{"HIGH_SHELF", "notch"}}});
    EXPECT_EQ(plan.limiter_architecture, LimiterArchitecture::classic);
    EXPECT_EQ(plan.comp_mode_2, CompressionCharacter::glue);
    EXPECT_EQ(plan.soothe.stereo, SootheStereo::side);
    EXPECT_EQ(plan.dyneq.shape[0], DynamicEqShape::high_shelf);
    EXPECT_EQ(plan.dyneq.shape[1], DynamicEqShape::bell);
    EXPECT_EQ(plan.dyneq.shape[5], DynamicEqShape::high_shelf);
    EXPECT_EQ(read_master_plan(Json{{"limiter_architecture", "adaptive"}}).limiter_architecture,
              LimiterArchitecture::adaptive);
}

TEST(ReadMasterPlan, WrongKindsFail) {
    struct Case {
        Json record;
        std::string kind;
    };
    const std::vector<Case> cases = {{Json{{"width", "wide"}}, "TypeError"},
                                     {Json{{"fade_in", Json::array()}}, "TypeError"},
                                     {Json{{"eq", 3}}, "TypeError"},
                                     {Json{{"limiter_architecture", 2}}, "TypeError"}};
    for (const Case& c : cases) {
        std::string kind = "(no failure)";
        try {
            read_master_plan(c.record);
        } catch (const EngineError& error) {
            kind = error.kind();
        }
        EXPECT_EQ(kind, c.kind) << dumped(c.record);
    }
}

}  // namespace
}  // namespace velmar::master
