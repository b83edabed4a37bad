// The stage rules of the render chain: compression thresholds and switches, makeup and
// limiter release, segment switches and the checkpoint fingerprints.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/engine_error.h"
#include "dsp/loudness_meter.h"
#include "dsp/true_peak.h"
#include "processors/stereo_detail.h"
#include "processors/stereo_width.h"
#include "render/loudness_stage.h"
#include "render/render_checkpoints.h"
#include "render/render_segments.h"
#include "unit/render/render_test_support.h"

namespace velmar::master {
namespace render_stages_test {

using test::neutral_plan;
using test::same_samples;
using test::stereo_noise;
using text::Json;

constexpr int RATE = 44100;

TEST(CompressionThreshold, FollowsReferenceOffsetsAndAmount) {
    // reference - 18 dB, amount 0.5: -18 + offset + 12 - 10.
    EXPECT_EQ(compression_threshold_db(-18.0, 0, 0.5), -18.5);
    EXPECT_EQ(compression_threshold_db(-18.0, 1, 0.5), -22.0);
    EXPECT_EQ(compression_threshold_db(-18.0, 2, 0.5), -31.0);
    // The reference is held inside -60..0 dB first.
    EXPECT_EQ(compression_threshold_db(-75.0, 0, 0.5), -60.5);
    EXPECT_EQ(compression_threshold_db(3.0, 2, 0.0), -3.0);
}

TEST(CompressionSwitches, InactiveStagesNeverSplitTheAudio) {
    const AudioBuffer x = stereo_noise(0.5, 0.5, RATE, 7);
    struct Case {
        double amount, mix, amount_2, impact;
    };
    // Amount 0.01 (it must exceed 0.01), a mix of 0.0005, impact within +-0.001.
    for (const Case c : {Case{0.01, 1.0, 0.0, 0.0}, Case{0.5, 0.0005, 0.0, 0.0}, Case{0.0, 1.0, 0.01, 0.001},
                         Case{0.0, 1.0, 0.0, -0.001}}) {
        Json plan = neutral_plan();
        plan["comp_amount"] = c.amount;
        plan["comp_mix"] = c.mix;
        plan["comp_amount_2"] = c.amount_2;
        plan["impact_mid_attack"] = c.impact;
        EXPECT_TRUE(same_samples(compress_and_shape(x, RATE, read_master_plan(plan)), x)) << c.amount << " " << c.mix;
    }
    // Just above the switch the bands are split and summed again: the samples change.
    Json plan = neutral_plan();
    plan["comp_amount"] = 0.02;
    EXPECT_FALSE(same_samples(compress_and_shape(x, RATE, read_master_plan(plan)), x));
}

TEST(CompressionSwitches, ImpactAloneKeepsTheSplitAudioLength) {
    const AudioBuffer x = stereo_noise(0.5, 0.3, RATE, 8);
    Json plan = neutral_plan();
    plan["impact_low_attack"] = 0.5;
    const AudioBuffer y = compress_and_shape(x, RATE, read_master_plan(plan));
    ASSERT_EQ(y.channel_count(), 2u);
    EXPECT_EQ(y.frames(), x.frames());
}

TEST(LoudnessRules, MakeupIsClampedToMinus12To18) {
    EXPECT_EQ(makeup_gain_db(-14.0, -40.0), 18.0);  // not +26
    EXPECT_EQ(makeup_gain_db(-14.0, -std::numeric_limits<double>::infinity()), 18.0);  // silence
    EXPECT_EQ(makeup_gain_db(-14.0, -10.0), -4.0);
    EXPECT_EQ(makeup_gain_db(-14.0, 5.0), -12.0);
    EXPECT_EQ(makeup_gain_db(-16.0, -20.0), 4.0);
}

// The rules the render's loudness stage and the live chain's probe share, each on both sides of
// its threshold (a target of -14 LUFS throughout).
TEST(LoudnessRules, TheTargetLawsThresholdsHoldOnEachSide) {
    // The cap gives back a lowering input gain, up to 24 dB of it; a raising one takes nothing.
    EXPECT_EQ(laws::target_makeup_cap_db(0.0), 18.0);
    EXPECT_EQ(laws::target_makeup_cap_db(3.0), 18.0);
    EXPECT_EQ(laws::target_makeup_cap_db(-6.0), 24.0);
    EXPECT_EQ(laws::target_makeup_cap_db(-30.0), 42.0);
    EXPECT_EQ(laws::first_makeup_db(-14.0, -40.0, 24.0), 24.0);
    EXPECT_EQ(laws::first_makeup_db(-14.0, -30.0, 24.0), 16.0);
    EXPECT_EQ(laws::first_makeup_db(-14.0, 5.0, 24.0), -12.0);
    // Corrections are called for beyond 0.3 LU short, not within it nor above the target.
    EXPECT_TRUE(laws::calls_for_correction(-14.0, -14.35));
    EXPECT_FALSE(laws::calls_for_correction(-14.0, -14.25));
    EXPECT_FALSE(laws::calls_for_correction(-14.0, -13.0));
    EXPECT_FALSE(laws::calls_for_correction(-14.0, -std::numeric_limits<double>::infinity()));
    // Once correcting: within 0.1 LU always reached; within 0.3 LU only from the third on.
    EXPECT_TRUE(laws::correction_reached(0, 0.05));
    EXPECT_FALSE(laws::correction_reached(1, 0.2));
    EXPECT_TRUE(laws::correction_reached(2, 0.2));
    EXPECT_FALSE(laws::correction_reached(3, 0.35));
    // A dB must buy 0.1 LU while more than 0.3 LU short, 0.25 LU closer in.
    EXPECT_EQ(laws::least_correction_slope(0.4), 0.1);
    EXPECT_EQ(laws::least_correction_slope(0.2), 0.25);
    EXPECT_EQ(laws::capped_step_db(17.0, 3.0, 18.0), 1.0);
    EXPECT_EQ(laws::capped_step_db(10.0, 3.0, 18.0), 3.0);
    EXPECT_TRUE(laws::step_too_small(0.005));
    EXPECT_FALSE(laws::step_too_small(0.02));
    // A master more than 0.1 LU above its target is lowered onto it; closer, or below, is left.
    EXPECT_TRUE(laws::lowered_onto_target(-14.0, -13.85));
    EXPECT_FALSE(laws::lowered_onto_target(-14.0, -13.95));
    EXPECT_FALSE(laws::lowered_onto_target(-14.0, -14.5));
    EXPECT_FALSE(laws::lowered_onto_target(-14.0, std::numeric_limits<double>::quiet_NaN()));
}

TEST(LoudnessRules, LimiterReleaseByCharacter) {
    EXPECT_EQ(limiter_release_ms("punchy"), 65.0);
    EXPECT_EQ(limiter_release_ms("smooth"), 150.0);
    EXPECT_EQ(limiter_release_ms("clean"), 90.0);
    EXPECT_EQ(limiter_release_ms("fast"), 90.0);
    EXPECT_EQ(limiter_release_ms("Punchy"), 90.0);
}

TEST(LoudnessRules, TooShortToMeasureAssumesMinus23) {
    const AudioBuffer x = stereo_noise(0.5, 0.1, RATE, 3);  // shorter than one 400 ms block
    EXPECT_EQ(measured_loudness_lufs(x, RATE, 0), UNMEASURABLE_LUFS);
    const AudioBuffer longer = stereo_noise(0.5, 1.0, RATE, 3);
    EXPECT_EQ(measured_loudness_lufs(longer, RATE, longer.frames() - 100), UNMEASURABLE_LUFS);
}

TEST(LoudnessStage, OffLeavesAudioAndRecordsZeros) {
    std::vector<std::string> notes;
    AudioBuffer x = stereo_noise(0.9, 0.5, RATE, 4);
    const AudioBuffer before = x;
    Json plan = neutral_plan();
    plan["limiter_push_db"] = 2.0;
    const LoudnessOutcome outcome = run_loudness_stage(x, RATE, read_master_plan(plan), notes);
    EXPECT_TRUE(same_samples(x, before));
    EXPECT_EQ(outcome.makeup_db, 0.0);
    EXPECT_EQ(outcome.limiter_gr_db, 0.0);
    EXPECT_TRUE(notes.empty());
}

TEST(LoudnessStage, PushIsNotedAndNotPartOfTheMakeup) {
    std::vector<std::string> notes;
    AudioBuffer x(2, RATE);  // one second of silence measures -infinity
    Json plan = neutral_plan();
    plan["loudness_enabled"] = true;
    plan["target_lufs"] = -14.0;
    plan["ceiling_db"] = -1.0;
    plan["limiter_push_db"] = 1.5;
    const LoudnessOutcome outcome = run_loudness_stage(x, RATE, read_master_plan(plan), notes);
    EXPECT_EQ(outcome.makeup_db, 18.0);
    EXPECT_EQ(outcome.limiter_gr_db, 0.0);
    EXPECT_EQ(notes, std::vector<std::string>{"Limiter push +1.5 dB."});
    for (const auto& channel : x.channels) {
        for (double v : channel) ASSERT_EQ(v, 0.0);
    }
}

TEST(LoudnessStage, FixedSmartMakeupReplacesTheMeasurement) {
    std::vector<std::string> notes;
    AudioBuffer x = stereo_noise(0.01, 1.0, RATE, 5);
    Json plan = neutral_plan();
    plan["loudness_enabled"] = true;
    plan["target_lufs"] = -14.0;
    plan["ceiling_db"] = -1.0;
    RenderOptions options;
    options.fixed_makeup_db = 2.345;
    const LoudnessOutcome outcome = run_loudness_stage(x, RATE, read_master_plan(plan), notes, options);
    EXPECT_EQ(outcome.makeup_db, 2.35);  // 2 decimals
    EXPECT_FALSE(outcome.measured_lufs.has_value());
    options.fixed_makeup_db = 40.0;  // clamped like a measured makeup
    EXPECT_EQ(run_loudness_stage(x, RATE, read_master_plan(plan), notes, options).makeup_db, MAKEUP_MAX_DB);
}

// The gain the stage first takes (the makeup and the push, as a ratio) is known without the
// input from a fixed makeup or a loudness given; an input made up by it already gives what the
// stage gives making it up itself, and one made up by another gain is refused.
TEST(LoudnessStage, TheFirstGainIsKnownFromAFixedMakeupOrAGivenLoudness) {
    const auto ratio = [](double db) { return std::pow(10.0, db / 20.0); };
    const auto plan_of = [](bool on, double target, double push) {
        Json plan = neutral_plan();
        plan["loudness_enabled"] = on;
        plan["target_lufs"] = target;
        plan["ceiling_db"] = -1.0;
        plan["limiter_push_db"] = push;
        return read_master_plan(plan);
    };
    RenderOptions toward;
    toward.reach_target = true;
    const auto fixed_at = [](double db) {
        RenderOptions options;
        options.fixed_makeup_db = db;
        return options;
    };
    struct Case {
        const char* name;
        bool on;
        double target, push;
        RenderOptions options;
        std::optional<double> input_lufs, gain;
    };
    const Case cases[] = {
        {"stage off", false, -14.0, 0.0, toward, -20.0, std::nullopt},
        {"measured, no loudness given", true, -14.0, 0.0, toward, std::nullopt, std::nullopt},
        {"given loudness", true, -14.0, 0.0, toward, -20.0, ratio(6.0)},
        {"given loudness and a push", true, -14.0, 1.5, toward, -20.0, ratio(7.5)},
        {"a quiet source, held to +18 dB", true, -9.0, 0.0, toward, -40.0, ratio(18.0)},
        {"a loud source, held to -12 dB", true, -14.0, 0.0, toward, 0.0, ratio(-12.0)},
        {"fixed makeup", true, -14.0, 0.0, fixed_at(2.5), std::nullopt, ratio(2.5)},
        {"fixed makeup, clamped", true, -14.0, 1.0, fixed_at(40.0), -20.0, ratio(19.0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(loudness_stage_first_gain(plan_of(c.on, c.target, c.push), c.options, c.input_lufs), c.gain)
            << c.name;
    }

    const MasterPlan plan = plan_of(true, -12.0, 1.0);
    const AudioBuffer source = stereo_noise(0.05, 1.0, RATE, 11);
    const double gain = *loudness_stage_first_gain(plan, toward, -20.0);
    AudioBuffer own = source, made_up = source;
    for (auto& channel : made_up.channels) {
        for (double& v : channel) v *= gain;
    }
    AudioBuffer other = made_up;
    std::vector<std::string> own_notes, made_up_notes, other_notes;
    const LoudnessOutcome want = run_loudness_stage(own, RATE, plan, own_notes, toward, -20.0);
    const LoudnessOutcome got = run_loudness_stage(made_up, RATE, plan, made_up_notes, toward, -20.0, gain);
    EXPECT_TRUE(same_samples(made_up, own));
    EXPECT_EQ(got.makeup_db, want.makeup_db);
    EXPECT_EQ(got.limiter_gr_db, want.limiter_gr_db);
    EXPECT_EQ(made_up_notes, own_notes);
    EXPECT_THROW(run_loudness_stage(other, RATE, plan, other_notes, toward, -20.0, std::nextafter(gain, 2.0 * gain)),
                 std::logic_error);
}

TEST(LoudnessStage, MeasuresFromTheRequestedFrame) {
    std::vector<std::string> notes;
    // One second of a 997 Hz sine at -30 dBFS, then two at -20 dBFS (-30 and -20 LUFS, as the
    // -23 dBFS sine is the -23 LUFS reference). From the start the gated mean lies between the
    // two levels; from the second second on it is the loud part's -20 LUFS alone.
    AudioBuffer x = test::stereo_sine(std::pow(10.0, -20.0 / 20.0), 997.0, 3.0, RATE);
    for (auto& channel : x.channels) {
        for (std::size_t i = 0; i < static_cast<std::size_t>(RATE); ++i) channel[i] *= std::pow(10.0, -10.0 / 20.0);
    }
    Json plan = neutral_plan();
    plan["loudness_enabled"] = true;
    plan["target_lufs"] = -14.0;
    plan["ceiling_db"] = -1.0;
    RenderOptions options;
    options.measure_start_frame = static_cast<std::size_t>(RATE);
    AudioBuffer later = x;
    const LoudnessOutcome from_second = run_loudness_stage(later, RATE, read_master_plan(plan), notes, options);
    ASSERT_TRUE(from_second.measured_lufs.has_value());
    EXPECT_NEAR(*from_second.measured_lufs, -20.0, 0.1);
    EXPECT_NEAR(from_second.makeup_db, 6.0, 0.1);
    AudioBuffer whole = x;
    const LoudnessOutcome from_start = run_loudness_stage(whole, RATE, read_master_plan(plan), notes);
    ASSERT_TRUE(from_start.measured_lufs.has_value());
    EXPECT_LT(*from_start.measured_lufs, -21.0);
    EXPECT_GT(*from_start.measured_lufs, -29.0);
}

// The stage's reading of its output is the reading a fresh measurement of that output gives, so
// the ceiling after it may take it instead of measuring again; only the classic limiter toward
// the target reads its last run.
TEST(LoudnessStage, ReadingOfTheOutputIsTheOutputsOwn) {
    Json plan = neutral_plan();
    plan["loudness_enabled"] = true;
    plan["target_lufs"] = -9.0;
    plan["ceiling_db"] = -1.0;
    RenderOptions toward;
    toward.reach_target = true;
    std::vector<std::string> notes;
    // Quiet noise with clicks every 50 ms: the makeup takes the clicks far over the ceiling.
    const auto clicked_noise = [](double seconds = 1.0) {
        AudioBuffer noise = stereo_noise(0.1, seconds, RATE, 9);
        for (std::size_t i = 0; i < noise.frames(); i += RATE / 20) noise[i % 2][i] = 0.9;
        return noise;
    };
    AudioBuffer x = clicked_noise();
    const LoudnessOutcome outcome = run_loudness_stage(x, RATE, read_master_plan(plan), notes, toward);
    ASSERT_TRUE(outcome.output_peaks.has_value());
    ASSERT_GT(outcome.limiter_gr_db, 0.0);
    const dsp::TruePeakReadings fresh = dsp::true_peak_readings(x, RATE, FINAL_LIMITER_OVERSAMPLE);
    EXPECT_EQ(outcome.output_peaks->export_dbtp, fresh.export_dbtp);
    EXPECT_EQ(outcome.output_peaks->reconstruction_dbtp, fresh.reconstruction_dbtp);
    // Its loudness too, as the after-metrics measure it.
    ASSERT_TRUE(outcome.output_lufs.has_value());
    EXPECT_EQ(*outcome.output_lufs, dsp::integrated_loudness(x, RATE));

    // Measured from a later frame, the run's loudness is not the whole output's (a low target:
    // no corrections, a run at once).
    Json low = plan;
    low["target_lufs"] = -30.0;
    RenderOptions later = toward;
    later.measure_start_frame = RATE / 20;
    AudioBuffer from_later = clicked_noise(0.5);
    const LoudnessOutcome later_outcome = run_loudness_stage(from_later, RATE, read_master_plan(low), notes, later);
    EXPECT_TRUE(later_outcome.output_peaks.has_value());
    EXPECT_FALSE(later_outcome.output_lufs.has_value());
    // A push that carries the limited song above its target has it lowered afterwards: the run's
    // loudness is no longer the output's.
    Json pushed = low;
    pushed["limiter_push_db"] = 6.0;
    std::vector<std::string> pushed_notes;
    AudioBuffer lowered = clicked_noise(0.5);
    const LoudnessOutcome lowered_outcome =
        run_loudness_stage(lowered, RATE, read_master_plan(pushed), pushed_notes, toward);
    ASSERT_EQ(pushed_notes.size(), 2u);
    EXPECT_EQ(pushed_notes[1].rfind("Limited master lowered by ", 0), 0u) << pushed_notes[1];
    EXPECT_FALSE(lowered_outcome.output_lufs.has_value());

    AudioBuffer once = clicked_noise();
    const LoudnessOutcome once_outcome = run_loudness_stage(once, RATE, read_master_plan(plan), notes);
    EXPECT_FALSE(once_outcome.output_peaks.has_value());
    EXPECT_FALSE(once_outcome.output_lufs.has_value());
    plan["limiter_architecture"] = "adaptive";
    AudioBuffer adaptive = clicked_noise();
    const LoudnessOutcome adaptive_outcome = run_loudness_stage(adaptive, RATE, read_master_plan(plan), notes, toward);
    EXPECT_FALSE(adaptive_outcome.output_peaks.has_value());
    EXPECT_FALSE(adaptive_outcome.output_lufs.has_value());
}

// A stage asked to leave its limiter reduction to the caller gives the same song and, once
// settled, the reduction it gives when it takes it itself: toward the target with corrections,
// with none, and not at all where a shortfall note quotes it.
TEST(LoudnessStage, ADeferredLimiterReductionSettlesToTheStagesOwn) {
    AudioBuffer clicked = stereo_noise(0.1, 0.5, RATE, 9);
    for (std::size_t i = 0; i < clicked.frames(); i += RATE / 20) clicked[i % 2][i] = 0.9;
    struct Case {
        const char* name;
        double target;
        double push;
        bool deferred;
    };
    // The push carries the master above its target: lowered onto it, never corrected.
    for (const Case c : {Case{"corrected", -9.0, 0.0, true}, Case{"pushed, lowered", -24.0, 9.0, true},
                         Case{"short of the target", 0.0, 0.0, false}}) {
        Json plan = neutral_plan();
        plan["loudness_enabled"] = true;
        plan["target_lufs"] = c.target;
        plan["ceiling_db"] = -1.0;
        plan["limiter_push_db"] = c.push;
        RenderOptions own;
        own.reach_target = true;
        RenderOptions deferring = own;
        deferring.defer_limiter_reduction = true;
        std::vector<std::string> own_notes, deferring_notes;
        AudioBuffer a = clicked, b = clicked;
        const LoudnessOutcome want = run_loudness_stage(a, RATE, read_master_plan(plan), own_notes, own);
        const LoudnessOutcome got = run_loudness_stage(b, RATE, read_master_plan(plan), deferring_notes, deferring);
        ASSERT_GT(want.limiter_gr_db, 0.0) << c.name;
        EXPECT_TRUE(same_samples(a, b)) << c.name;
        EXPECT_EQ(got.makeup_db, want.makeup_db) << c.name;
        EXPECT_EQ(deferring_notes, own_notes) << c.name;
        EXPECT_FALSE(want.pending_limiter_reduction) << c.name;
        EXPECT_EQ(got.pending_limiter_reduction != nullptr, c.deferred) << c.name;
        if (got.pending_limiter_reduction) {
            EXPECT_EQ(got.limiter_gr_db, 0.0) << c.name;
            EXPECT_EQ(settled_limiter_gr_db(*got.pending_limiter_reduction), want.limiter_gr_db) << c.name;
        } else {
            EXPECT_EQ(got.limiter_gr_db, want.limiter_gr_db) << c.name;
        }
        const std::string last_note = own_notes.empty() ? std::string() : own_notes.back();
        if (std::string(c.name) == "short of the target") {
            EXPECT_EQ(last_note.rfind("Loudness reached ", 0), 0u) << last_note;
        }
        if (c.push > 0.0) {
            EXPECT_EQ(last_note.rfind("Limited master lowered by ", 0), 0u) << last_note;
        }
    }
}

// A fade shorter than one frame changes nothing, one a frame long or more does.
TEST(LoudnessStage, FadesChangeTheSongFromOneFrameOn) {
    struct Case {
        const char* key;
        double frames;
        bool changes;
    };
    for (const Case c : {Case{"fade_in", 0.0, false}, Case{"fade_in", 0.5, false}, Case{"fade_in", 1.5, true},
                         Case{"fade_out", 0.5, false}, Case{"fade_out", 1.5, true}}) {
        Json plan = neutral_plan();
        plan[c.key] = c.frames / RATE;
        EXPECT_EQ(fades_change(1000, RATE, read_master_plan(plan)), c.changes) << c.key << " " << c.frames;
    }
    Json plan = neutral_plan();
    plan["fade_in"] = 1.0;
    EXPECT_FALSE(fades_change(0, RATE, read_master_plan(plan)));
}

TEST(Segments, PostEqBandsWaitForSegmentThree) {
    const AudioBuffer x = stereo_noise(0.3, 0.5, RATE, 9);
    Json plan = neutral_plan();
    plan["eq"] = Json::array({Json{{"kind", "peak"}, {"freq", 1000.0}, {"gain", 6.0}, {"q", 1.0},
                                   {"scope", "stereo"}, {"placement", "post"}, {"linear_phase", false}}});
    ChainGains gains;
    EXPECT_TRUE(same_samples(run_segment_1(x, RATE, read_master_plan(plan), gains), x));
    EXPECT_FALSE(same_samples(run_segment_3(x, RATE, read_master_plan(plan)), x));
    plan["eq"][0]["placement"] = "pre";
    EXPECT_FALSE(same_samples(run_segment_1(x, RATE, read_master_plan(plan), gains), x));
    EXPECT_TRUE(same_samples(run_segment_3(x, RATE, read_master_plan(plan)), x));
}

TEST(Segments, WidthAndStereoDetailWorkedInPlaceMatchTheirComposition) {
    // Longer than one block of the stereo stage, so its block edges are crossed.
    const AudioBuffer x = stereo_noise(0.3, 1.7, RATE, 12);
    struct Case {
        double width, width_low, width_high;
        bool recover, stereoize;
    };
    for (const Case c : {Case{0.8, 0.5, 1.3, true, true}, Case{1.0, 1.0, 1.0, false, true},
                         Case{0.7, 1.0, 1.0, true, false}, Case{1.2, 0.9, 1.4, false, false}}) {
        Json plan = neutral_plan();
        plan["width"] = c.width;
        plan["width_low"] = c.width_low;
        plan["width_high"] = c.width_high;
        plan["processing_revision"] = 2;
        plan["precision"] = {{"temporal", Json::object()},
                             {"stereo", {{"recoverEnabled", c.recover}, {"stereoizeEnabled", c.stereoize},
                                         {"recover", 0.4}, {"stereoize", 0.3}}}};
        const dsp::StereoWidths widths = {c.width, c.width_low, 1.0, 1.0, c.width_high};
        const dsp::StereoDetailSettings detail{.recover_enabled = c.recover, .stereoize_enabled = c.stereoize,
                                               .recover = 0.4, .stereoize = 0.3};
        const AudioBuffer widened = dsp::multiband_widen(x, c.width, RATE, {c.width_low, 1.0, 1.0, c.width_high}, 2);
        const AudioBuffer expected = dsp::stereo_detail(widened, x, RATE, widths, detail);
        EXPECT_FALSE(same_samples(expected, x));
        EXPECT_TRUE(same_samples(run_segment_3(x, RATE, read_master_plan(plan)), expected))
            << c.width << " " << c.recover << " " << c.stereoize;
    }
    // A width within the identity tolerance skips the width stage, yet recovery still runs on
    // the small loss and reads the image from before it: the unchanged block.
    Json plan = neutral_plan();
    plan["width"] = 0.999;
    plan["processing_revision"] = 2;
    plan["precision"] = {{"temporal", Json::object()},
                         {"stereo", {{"recoverEnabled", true}, {"stereoizeEnabled", false}, {"recover", 0.4}}}};
    const dsp::StereoDetailSettings recover_only{.recover_enabled = true, .recover = 0.4};
    const AudioBuffer expected = dsp::stereo_detail(x, x, RATE, {0.999, 1.0, 1.0, 1.0, 1.0}, recover_only);
    EXPECT_FALSE(same_samples(expected, x));
    EXPECT_TRUE(same_samples(run_segment_3(x, RATE, read_master_plan(plan)), expected));
}

TEST(Segments, MultibandSaturatorWithoutBandsFallsBackToColour) {
    const AudioBuffer x = stereo_noise(0.3, 0.5, RATE, 10);
    Json single = neutral_plan();
    single["drive"] = 0.4;
    Json multiband = single;
    multiband["saturator_multiband"] = true;
    multiband["saturator_bands"] = Json::array();
    const AudioBuffer coloured = run_segment_3(x, RATE, read_master_plan(single));
    EXPECT_FALSE(same_samples(coloured, x));
    EXPECT_TRUE(same_samples(run_segment_3(x, RATE, read_master_plan(multiband)), coloured));
}

TEST(Segments, SuppressorOrderOnlyForTheExactWord) {
    // A proud 1 kHz tone over noise: something for the suppressor to take down.
    AudioBuffer x = stereo_noise(0.05, 0.5, RATE, 11);
    const AudioBuffer tone = test::stereo_sine(0.5, 1000.0, 0.5, RATE);
    for (std::size_t c = 0; c < 2; ++c) {
        for (std::size_t i = 0; i < x.frames(); ++i) x[c][i] += tone[c][i];
    }
    Json plan = neutral_plan();
    plan["comp_amount"] = 0.8;
    plan["resonance"] = 0.8;
    ChainGains gains;
    const AudioBuffer before = run_segment_2(x, RATE, read_master_plan(plan), gains);
    plan["stem_chain_order"] = "SuppressorAfterCompressor";
    EXPECT_TRUE(same_samples(run_segment_2(x, RATE, read_master_plan(plan), gains), before));
    plan["stem_chain_order"] = "suppressorAfterCompressor";
    EXPECT_FALSE(same_samples(run_segment_2(x, RATE, read_master_plan(plan), gains), before));
}

TEST(Fingerprints, EachLevelExtendsTheOneBelow) {
    Json plan = neutral_plan();
    const auto f = cumulative_fingerprints(read_master_plan(plan));
    EXPECT_EQ(f[1].rfind(f[0] + FINGERPRINT_SEPARATOR, 0), 0u);
    EXPECT_EQ(f[2].rfind(f[1] + FINGERPRINT_SEPARATOR, 0), 0u);
}

TEST(Fingerprints, AChangeMovesTheFirstLevelThatReadsIt) {
    const Json base = neutral_plan();
    const auto f = cumulative_fingerprints(read_master_plan(base));
    struct Case {
        const char* key;
        Json value;
        int first_changed;  // 0-based level
    };
    for (const Case& c : {Case{"width", 1.2, 2}, Case{"comp_amount", 0.4, 1}, Case{"soothe_stereo", "mid", 1},
                          Case{"eq", Json::array({Json{{"kind", "peak"}}}), 0}, Case{"target_lufs", -9.0, 3}}) {
        Json plan = base;
        plan[c.key] = c.value;
        const auto g = cumulative_fingerprints(read_master_plan(plan));
        for (int level = 0; level < CHECKPOINT_LEVELS; ++level) {
            EXPECT_EQ(g[level] == f[level], level < c.first_changed) << c.key << " level " << level + 1;
        }
    }
}

TEST(Fingerprints, ObjectKeyOrderDoesNotMatter) {
    EXPECT_EQ(sorted_json_text(Json::parse(R"({"b": 1, "a": [2.0, {"d": null, "c": true}]})")),
              R"({"a": [2.0, {"c": true, "d": null}], "b": 1})");
}

}  // namespace
}  // namespace velmar::master
