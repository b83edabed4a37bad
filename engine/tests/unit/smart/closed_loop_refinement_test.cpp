// Closed-loop refinement: the two rule passes with hand-worked numbers and their exact notes,
// the context window, the stripped-down plan, and the driver's cases that leave the suggestion
// alone; a very dynamic song under each intent.
#include "smart/closed_loop_refinement.h"

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "smart/smart_passages.h"

namespace velmar::master {
namespace closed_loop_refinement_test {

using text::Json;

constexpr int RATE = 8000;

std::vector<std::string> details(const Refinement& refined) {
    std::vector<std::string> out;
    for (const ObservationText& note : refined.notes) {
        EXPECT_EQ(note.tag, "Closed-loop refine");
        out.push_back(note.detail);
    }
    return out;
}

TEST(ClosedLoopFocusPass, PullsInputWhenFocusPeaksComeCloseToClipping) {
    // -0.5 dBFS after the chain: trim = min(3, max(0.5, -0.5 + 2.5)) = 2.0 dB.
    const Refinement refined = refine_from_focus_metrics(Json{{"input_gain_db", 1.0}}, 10.0, -3.0, 9.0, -0.5);
    EXPECT_EQ(refined.suggestion.at("input_gain_db").get<double>(), -1.0);
    EXPECT_EQ(details(refined),
              std::vector<std::string>{"Pulled input 2.0 dB so focus peaks stay clear of clipping."});
}

TEST(ClosedLoopFocusPass, RaisedInputIsLimitedByTheWholeFilePeak) {
    struct Case {
        double open_gain;
        double whole_file_peak;
        double expected_gain;
        const char* note;
    };
    // After peak -12, source peak -10: headroom min(3, 7.5) = 3 dB over the open gain. A whole
    // file peak above -2.2 limits the gain to -4.2 - P, otherwise to -2.2 - P.
    const Case cases[] = {
        {-5.0, -1.0, -3.2, "Raised input 1.8 dB so the chain is not under-fed."},
        {0.0, -3.0, 0.8, "Raised input 0.8 dB so the chain is not under-fed."},
        {0.0, -20.0, 3.0, "Raised input 3.0 dB so the chain is not under-fed."},
    };
    for (const Case& c : cases) {
        const Refinement refined =
            refine_from_focus_metrics(Json{{"input_gain_db", c.open_gain}}, 10.0, -10.0, 9.0, -12.0, 3.0, 0.12,
                                      c.whole_file_peak);
        EXPECT_NEAR(refined.suggestion.at("input_gain_db").get<double>(), c.expected_gain, 1e-12) << c.whole_file_peak;
        EXPECT_EQ(details(refined), std::vector<std::string>{c.note});
    }
    // A limit below the open gain leaves it where it was: no raise, no note.
    const Refinement held = refine_from_focus_metrics(Json{{"input_gain_db", 0.0}}, 10.0, -10.0, 9.0, -12.0, 3.0, 0.12, -1.0);
    EXPECT_TRUE(held.notes.empty());
    EXPECT_EQ(held.suggestion, (Json{{"input_gain_db", 0.0}}));
}

TEST(ClosedLoopFocusPass, SmallOpenGainIsWrittenBackAsZeroAndAbsentKeysStayAbsent) {
    const Refinement small = refine_from_focus_metrics(Json{{"input_gain_db", 0.3}}, 10.0, -3.0, 9.0, -3.0);
    EXPECT_TRUE(small.notes.empty());
    EXPECT_EQ(small.suggestion.at("input_gain_db").get<double>(), 0.0);

    const Refinement untouched = refine_from_focus_metrics(Json{{"preset", "warm"}}, 10.0, -3.0, 9.0, -3.0);
    EXPECT_EQ(untouched.suggestion, (Json{{"preset", "warm"}}));
}

TEST(ClosedLoopFocusPass, CompressionFollowsTheCrestAfterTheChain) {
    // Still very dynamic: after crest 15 is a full ramp above 11, bump = 0.04 + 0.03 = 0.07.
    const Refinement raised = refine_from_focus_metrics(Json{{"compression", 0.3}}, 14.0, -3.0, 15.0, -3.0);
    EXPECT_EQ(raised.suggestion.at("compression").get<double>(), 0.37);
    EXPECT_EQ(details(raised), std::vector<std::string>{
                                   "Raised compression by 0.07; focus still very dynamic after the first pass."});
    // The cap holds the bump: 0.05 allowed.
    const Refinement capped = refine_from_focus_metrics(Json{{"compression", 0.3}}, 14.0, -3.0, 15.0, -3.0, 3.0, 0.05);
    EXPECT_EQ(capped.suggestion.at("compression").get<double>(), 0.35);
    // Over-squashed: after crest 5 is half a ramp below 6.5, cut = 0.04 + 0.02 = 0.06.
    const Refinement eased = refine_from_focus_metrics(Json{{"compression", 0.4}}, 14.0, -3.0, 5.0, -3.0);
    EXPECT_EQ(eased.suggestion.at("compression").get<double>(), 0.34);
    EXPECT_EQ(details(eased), std::vector<std::string>{"Eased compression by 0.06; focus was being over-squashed."});
    // Already at 0.55: no raise however dynamic.
    EXPECT_TRUE(refine_from_focus_metrics(Json{{"compression", 0.55}}, 14.0, -3.0, 15.0, -3.0).notes.empty());
}

TEST(ClosedLoopLoudnessPass, TooMuchLimitingEasesPushOrPullsInput) {
    // Balanced: largest GR 5.5, push cap 0.25. GR 8.5 is 3 dB over: cut = min(0.25, 0.22) = 0.22.
    const Refinement eased = refine_from_loudness_metrics(Json{{"limiter_push_db", 0.5}}, -14.0, std::nullopt, 8.5);
    EXPECT_EQ(eased.suggestion.at("limiter_push_db").get<double>(), 0.3);
    EXPECT_EQ(details(eased), std::vector<std::string>{"Eased limiter push by 0.2 dB; focus GR was 8.5 dB."});
    // No push to ease: GR 7.5 is 2 dB over, trim = 0.4 + 0.25 x 0.5 = 0.525 dB.
    const Refinement pulled = refine_from_loudness_metrics(Json{{"input_gain_db", 0.0}}, -14.0, std::nullopt, 7.5);
    EXPECT_EQ(pulled.suggestion.at("input_gain_db").get<double>(), -0.5);
    EXPECT_EQ(details(pulled),
              std::vector<std::string>{"Pulled input 0.5 dB after loudness; focus GR was 7.5 dB."});
    // A non-finite reduction counts as none.
    EXPECT_TRUE(refine_from_loudness_metrics(Json::object(), -14.0, std::nullopt, NAN).notes.empty());
}

TEST(ClosedLoopLoudnessPass, CompetitiveRaisesPushUnlessTheFocusIsAlreadyLoud) {
    // GR 0.2: bump = min(0.4, 0.12 + 0.1 x 0.8) = 0.2.
    const Refinement raised =
        refine_from_loudness_metrics(Json{{"limiter_push_db", 0.0}}, -9.0, std::nullopt, 0.2, "competitive");
    EXPECT_EQ(raised.suggestion.at("limiter_push_db").get<double>(), 0.2);
    EXPECT_EQ(details(raised), std::vector<std::string>{
                                   "Raised limiter push by 0.2 dB for denser delivery (focus GR was only 0.2 dB)."});
    // Trusted loudness 0.3 LU under the target with GR under 0.5: no bump.
    const Refinement loud =
        refine_from_loudness_metrics(Json{{"limiter_push_db", 0.0}}, -9.0, -9.3, 0.2, "competitive", std::nullopt,
                                     std::nullopt, true);
    EXPECT_TRUE(loud.notes.empty());
    // Balanced and trusted, 4.8 LU short: bump = min(0.25, 0.1 + 0.06) = 0.16 -> 0.2.
    const Refinement balanced =
        refine_from_loudness_metrics(Json{{"limiter_push_db", 0.0}}, -14.0, -18.8, 0.5, "balanced", std::nullopt,
                                     std::nullopt, true);
    EXPECT_EQ(balanced.suggestion.at("limiter_push_db").get<double>(), 0.2);
    EXPECT_EQ(details(balanced),
              std::vector<std::string>{"Raised limiter push by 0.2 dB; focus sat 4.8 LU under the target."});
    // The same focus untrusted (shorter than 6 s): balanced never raises.
    EXPECT_TRUE(refine_from_loudness_metrics(Json{{"limiter_push_db", 0.0}}, -14.0, -18.8, 0.5).notes.empty());
}

TEST(ClosedLoopLoudnessPass, OpenPushIsCappedAndTransparentNeverRaises) {
    for (const char* intent : {"transparent", "balanced", "competitive"}) {
        const Refinement capped = refine_from_loudness_metrics(Json{{"limiter_push_db", 1.2}}, -14.0, -14.0, 1.0, intent);
        EXPECT_EQ(capped.suggestion.at("limiter_push_db").get<double>(), 0.8) << intent;
    }
    const Refinement transparent = refine_from_loudness_metrics(Json{{"limiter_push_db", 0.2}}, -14.0, -20.0, 0.0,
                                                                "transparent", 0.4, std::nullopt, true);
    EXPECT_EQ(transparent.suggestion, (Json{{"limiter_push_db", 0.2}}));
}

TEST(SmartContextWindow, KeepsNineSecondsOfContextBeforeTheMeasuredStretch) {
    AudioBuffer song(2, 30 * RATE);
    for (std::size_t i = 0; i < song.frames(); ++i) song[0][i] = song[1][i] = static_cast<double>(i);
    const ContextWindow late = smart_context_window(song, RATE, 12.5, 6.0);
    EXPECT_EQ(late.offset, static_cast<std::size_t>(9 * RATE));
    EXPECT_EQ(late.audio.frames(), static_cast<std::size_t>(15 * RATE));
    EXPECT_EQ(late.audio[0][0], 3.5 * RATE);
    const ContextWindow early = smart_context_window(song, RATE, 2.0, 6.0);
    EXPECT_EQ(early.offset, static_cast<std::size_t>(2 * RATE));
    EXPECT_EQ(early.audio[0][0], 0.0);
    const ContextWindow end = smart_context_window(song, RATE, 27.0, 6.0);  // cut at the song's end
    EXPECT_EQ(end.measured_frames(), static_cast<std::size_t>(3 * RATE));
}

TEST(MinimalDynamicsSimPlan, HoldsOnlyGainCompressionAndLoudness) {
    const Json suggestion{{"input_gain_db", -2.0}, {"compression", 0.4}, {"comp_mode", "punchy"},
                          {"compression_2", 0.1}, {"target", "club"}, {"limiter_push_db", 0.3},
                          {"limiter_release_style", "auto"}, {"de_mud", 0.5}};
    const Json analysis{{"_processing_revision", 2}, {"true_peak_db", -3.0}, {"crest_factor_db", 12.0}};
    const MasterPlan plan = minimal_dynamics_sim_plan(suggestion, analysis, true);
    EXPECT_EQ(plan.processing_revision, 2);
    EXPECT_EQ(plan.input_gain_db.value, -2.0);
    EXPECT_EQ(plan.comp_amount, 0.4);
    EXPECT_EQ(plan.comp_mode, "punchy");
    EXPECT_EQ(plan.comp_amount_2, 0.1);
    EXPECT_EQ(plan.comp_mode_2, CompressionCharacter::glue);
    EXPECT_EQ(plan.cleanup.de_mud, 0.0);
    EXPECT_EQ(plan.source_peak_db.value, -3.0);  // no sample peak: the true peak
    EXPECT_EQ(plan.source_rms_db.value, -15.0);  // no RMS: peak - crest
    EXPECT_EQ(plan.target_lufs.value, -7.0);
    EXPECT_EQ(plan.ceiling_db, -0.3);
    EXPECT_EQ(plan.limiter_push_db, 0.3);
    EXPECT_EQ(plan.limiter_release, "clean");
    EXPECT_TRUE(plan.stages.loudness);
    EXPECT_TRUE(plan.eq.empty());
    EXPECT_TRUE(plan.dc_remove);
    EXPECT_EQ(plan.dyneq.amount, (DynamicEqBands<double>{}));
    EXPECT_EQ(plan.width, 1.0);
    const MasterPlan unknown = minimal_dynamics_sim_plan(Json{{"target", "vinyl"}}, Json::object(), false);
    EXPECT_EQ(unknown.target_lufs.value, -14.0);
    EXPECT_EQ(unknown.source_rms_db.value, -20.0);  // -6 - 14
    EXPECT_EQ(unknown.processing_revision, 1);
    EXPECT_FALSE(unknown.stages.loudness);
}

// A very dynamic song: short bursts of a 200 Hz tone every half second over a quiet bed.
AudioBuffer bursts(double seconds) {
    AudioBuffer out(2, static_cast<std::size_t>(seconds * RATE));
    for (std::size_t i = 0; i < out.frames(); ++i) {
        const double t = static_cast<double>(i) / RATE;
        const double phase = std::fmod(t, 0.5);
        const double level = phase < 0.03 ? 0.7 : 0.02;
        out[0][i] = out[1][i] = level * std::sin(2.0 * std::numbers::pi * 200.0 * t);
    }
    return out;
}

Json dynamic_analysis(double start, double duration) {
    return Json{{"decision_sections", Json::array({Json{{"start_sec", start}, {"duration_sec", duration}, {"score_db", -10.0}}})},
                {"sample_peak_db", -3.1}, {"rms_db", -25.0}};
}

TEST(ClosedLoopRefineSuggestion, LeavesTheSuggestionAloneWhenItCannotRun) {
    const Json suggestion{{"compression", 0.3}, {"input_gain_db", 0.3}, {"observations", Json::array()}};
    EXPECT_EQ(closed_loop_refine_suggestion(bursts(3.9), RATE, dynamic_analysis(0.0, 3.9), suggestion), suggestion);
    EXPECT_EQ(closed_loop_refine_suggestion(bursts(12.0), RATE, Json::object(), suggestion), suggestion);
    // The loudest section starts 1.5 s before the end: under 2 s left to measure.
    EXPECT_EQ(closed_loop_refine_suggestion(bursts(12.0), RATE, dynamic_analysis(10.5, 6.0), suggestion), suggestion);
}

TEST(ClosedLoopRefineSuggestion, TransparentNeverRaisesWhereBalancedDoes) {
    const AudioBuffer song = bursts(12.0);
    const Json suggestion{{"compression", 0.2}, {"compression_2", 0.0}, {"limiter_push_db", 0.0},
                          {"input_gain_db", 0.0}, {"target", "streaming"}, {"observations", Json::array()}};
    const Json balanced = closed_loop_refine_suggestion(song, RATE, dynamic_analysis(2.0, 8.0), suggestion, "balanced");
    EXPECT_GT(balanced.at("compression").get<double>(), 0.2);
    bool noted = false;
    for (const Json& entry : balanced.at("observations")) {
        noted = noted || entry.at("detail").get<std::string>().rfind("Raised compression by ", 0) == 0;
    }
    EXPECT_TRUE(noted);

    const Json transparent =
        closed_loop_refine_suggestion(song, RATE, dynamic_analysis(2.0, 8.0), suggestion, "transparent");
    EXPECT_LE(transparent.at("compression").get<double>(), 0.2);
    EXPECT_LE(transparent.value("limiter_push_db", 0.0), 0.0);
    for (const Json& entry : transparent.at("observations")) {
        EXPECT_EQ(entry.at("tag"), "Closed-loop refine");
        EXPECT_EQ(entry.at("detail").get<std::string>().find("Raised compression"), std::string::npos);
        EXPECT_EQ(entry.at("detail").get<std::string>().find("Raised limiter push"), std::string::npos);
    }
}

}  // namespace
}  // namespace velmar::master
