// Smart candidate selection and the low-end guard: the variants, the score with hand-worked
// numbers, the validation passages of constructed songs, the stereo widths, and the guard's
// decisions, including its fallback on a bass-heavy song.
#include "smart/candidate_selection.h"

#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "cli/command_line.h"
#include "smart/low_end_guard.h"

namespace velmar::master {
namespace candidate_selection_test {

using text::Json;

constexpr int RATE = 8000;

std::vector<std::vector<double>> signatures(const std::vector<Json>& variants) {
    std::vector<std::vector<double>> out;
    for (const Json& v : variants) {
        out.push_back({v.value("compression", 0.0), v.value("compression_2", 0.0), v.value("limiter_push_db", 0.0)});
    }
    return out;
}

TEST(SecondPowers, MeanSquareOfEachSecondOverAllChannels) {
    // 10 frames at 4 Hz: seconds of 4, 4 and 2 frames. Left holds 0.5, right 0 then 1 from frame 6.
    AudioBuffer audio(2, 10);
    for (std::size_t i = 0; i < 10; ++i) {
        audio[0][i] = 0.5;
        audio[1][i] = i >= 6 ? 1.0 : 0.0;
    }
    EXPECT_EQ(second_powers(audio, 4), (std::vector<double>{0.125, (4 * 0.25 + 2.0) / 8.0, (2 * 0.25 + 2.0) / 4.0}));
    EXPECT_TRUE(second_powers(AudioBuffer(2, 0), 4).empty());

    // A song read through a reader measures nothing itself and cuts windows with the reader.
    std::vector<std::pair<std::size_t, std::size_t>> asked;
    const SmartSong song(40, 2, {1.0}, [&](std::size_t first, std::size_t end) {
        asked.emplace_back(first, end);
        return AudioBuffer(2, end - first);
    });
    EXPECT_EQ(song.second_power(), (std::vector<double>{1.0}));
    const ContextWindow window = smart_context_window(song, 2, 12.0, 3.0);
    EXPECT_EQ(asked, (std::vector<std::pair<std::size_t, std::size_t>>{{6, 30}}));
    EXPECT_EQ(window.offset, 18u);
    EXPECT_EQ(window.first_frame, 6u);
}

TEST(SmartCandidateVariants, SuggestionFirstAndNoTwoAlike) {
    const std::vector<Json> plain = smart_candidate_variants(Json{{"compression", 0.0}, {"limiter_push_db", 0.0}}, "balanced");
    EXPECT_EQ(signatures(plain), (std::vector<std::vector<double>>{{0.0, 0.0, 0.0}, {0.04, 0.0, 0.0}}));

    const std::vector<Json> full = smart_candidate_variants(
        Json{{"compression", 0.5}, {"compression_2", 0.3}, {"comp_mode_2", "punchy"}, {"limiter_push_db", 0.4}},
        "balanced");
    // Transfer = min(0.035, 0.08): 0.465 and min(0.16, 0.335) = 0.16.
    EXPECT_EQ(signatures(full), (std::vector<std::vector<double>>{{0.5, 0.3, 0.4},
                                                                  {0.46, 0.3, 0.4},
                                                                  {0.54, 0.3, 0.4},
                                                                  {0.465, 0.16, 0.4},
                                                                  {0.5, 0.3, 0.25}}));
    EXPECT_EQ(full[3].at("comp_mode_2"), "glue");
    EXPECT_EQ(full[0].at("comp_mode_2"), "punchy");

    const std::vector<Json> transparent = smart_candidate_variants(Json{{"compression", 0.1}}, "dynamic");
    EXPECT_EQ(signatures(transparent),
              (std::vector<std::vector<double>>{{0.1, 0.0, 0.0}, {0.075, 0.0, 0.0}, {0.125, 0.0, 0.0}}));
}

TEST(ScoreSmartCandidate, AddsEachPenaltyByHand) {
    // Balanced: desired crest = 12 - 1.35 = 10.65; |9 - 10.65| x 0.7 = 1.155.
    EXPECT_NEAR(score_smart_candidate(12.0, 9.0, 0.0, -1.0, -14.0, std::nullopt, "balanced"), 1.155, 1e-12);
    // Preserved dynamics aim at the source crest: 0.7 x 3.
    EXPECT_NEAR(score_smart_candidate(12.0, 9.0, 0.0, -1.0, -14.0, std::nullopt, "balanced", 0.0, true), 2.1, 1e-12);
    // Crest 6 under 6.4: desired clamps to 6.8 -> 0.56, plus 3 x 0.4; GR 7.5 over 5.5 -> 3.2;
    // peak 0.1 -> 51; loudness 1 LU off -> 0.18; attack 2 -> 0.65; pumping 1.75 -> 0.75; cost 0.1.
    const double expected = 0.56 + 1.2 + 3.2 + 51.0 + 0.18 + 0.65 + 0.75 + 0.1;
    EXPECT_NEAR(score_smart_candidate(7.0, 6.0, 7.5, 0.1, -14.0, -13.0, "balanced", 0.1, false, 2.0, 1.75), expected,
                1e-9);
    // Competitive tolerates 6.5 dB of reduction.
    EXPECT_NEAR(score_smart_candidate(12.0, 9.9, 6.5, -1.0, -14.0, std::nullopt, "competitive"), 0.0, 1e-12);
}

AudioBuffer tone_song(const std::vector<double>& levels_per_second) {
    AudioBuffer out(2, levels_per_second.size() * RATE);
    for (std::size_t i = 0; i < out.frames(); ++i) {
        const double level = levels_per_second[i / RATE];
        out[0][i] = out[1][i] = level * std::sin(2.0 * std::numbers::pi * 220.0 * static_cast<double>(i) / RATE);
    }
    return out;
}

Json sections(std::initializer_list<std::pair<double, double>> start_and_score) {
    Json list = Json::array();
    for (const auto& [start, score] : start_and_score) {
        list.push_back(Json{{"start_sec", start}, {"duration_sec", 6.0}, {"score_db", score}});
    }
    return Json{{"decision_sections", list}};
}

TEST(SmartValidationSections, LoudQuietAndTransitionOfAConstructedSong) {
    // 30 s: 0.5 up to second 11, 0.05 (20 dB down) for seconds 12..17, then 0.3.
    std::vector<double> levels(30, 0.5);
    for (std::size_t s = 12; s < 18; ++s) levels[s] = 0.05;
    for (std::size_t s = 18; s < 30; ++s) levels[s] = 0.3;
    const std::vector<ValidationSection> found =
        smart_validation_sections(tone_song(levels), RATE, sections({{2.0, -12.0}, {22.0, -10.0}}));
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[0].kind, "loud");
    EXPECT_EQ(found[0].start_sec, 22.0);  // best score first
    EXPECT_EQ(found[1].kind, "loud");
    EXPECT_EQ(found[1].start_sec, 2.0);
    // Quiet: the six quiet seconds from 12 have the lowest mean power, 20 dB under the loudest.
    EXPECT_EQ(found[2].kind, "quiet");
    EXPECT_EQ(found[2].start_sec, 12.0);
    // Transition: the 20 dB step into the quiet at second 12 beats the 15.6 dB step out of it at
    // 18; it starts half a width before the step, exactly 3 s (half a width) from the quiet one.
    EXPECT_EQ(found[3].kind, "transition");
    EXPECT_EQ(found[3].start_sec, 9.0);
    for (const ValidationSection& s : found) EXPECT_EQ(s.duration_sec, 6.0);
}

TEST(SmartValidationSections, CloseLoudSectionsShortSongsAndNoSections) {
    const std::vector<double> flat(30, 0.5);
    const std::vector<ValidationSection> close =
        smart_validation_sections(tone_song(flat), RATE, sections({{10.0, -10.0}, {12.0, -11.0}}));
    ASSERT_GE(close.size(), 1u);
    EXPECT_EQ(close[0].start_sec, 10.0);
    for (std::size_t i = 1; i < close.size(); ++i) EXPECT_NE(close[i].kind, "loud");

    const std::vector<ValidationSection> short_song =
        smart_validation_sections(tone_song(std::vector<double>(5, 0.5)), RATE, sections({{3.0, -10.0}}));
    ASSERT_EQ(short_song.size(), 1u);
    EXPECT_EQ(short_song[0].start_sec, 0.0);
    EXPECT_EQ(short_song[0].duration_sec, 5.0);

    EXPECT_TRUE(smart_validation_sections(tone_song(flat), RATE, Json::object()).empty());
}

TEST(SmartStereoWidths, FollowTheSuggestionCorrelationAndPreset) {
    // Width 120 %: 104, 109.6, 117.2, 121; correlation 0.9 adds 7 and 11; "open" 5 and 8.
    const Json analysis{{"decision_focus", Json{{"correlation", 0.9}, {"spectral_balance", Json::object()}}}};
    const std::array<double, 4> open = smart_stereo_widths(Json{{"width_pct", 120}, {"preset", "open"}}, analysis);
    EXPECT_EQ(open, (std::array<double, 4>{104.0, 110.0, 129.0, 140.0}));
    // Mono bass at 120 Hz and a narrow low band: low = min(68, 66) = 66; delta +3 on the high band.
    const Json narrow{{"correlation", 0.5}, {"band_correlations", Json{{"low", 0.05}}}};
    const std::array<double, 4> mono = smart_stereo_widths(Json{{"bass_mono", 120}, {"ai_high_width_delta", 3}}, narrow);
    EXPECT_EQ(mono, (std::array<double, 4>{66.0, 96.0, 100.0, 103.0}));
}

// A bass-heavy loop: a 55 Hz bass note plucked twice a second with a long body, a soft hat.
AudioBuffer bass_song(double seconds) {
    AudioBuffer out(2, static_cast<std::size_t>(seconds * RATE));
    for (std::size_t i = 0; i < out.frames(); ++i) {
        const double t = static_cast<double>(i) / RATE;
        const double since = std::fmod(t, 0.5);
        const double body = 0.6 * std::exp(-since * 3.0);
        const double bass = body * std::sin(2.0 * std::numbers::pi * 55.0 * t);
        const double hat = (std::fmod(t, 0.25) < 0.01 ? 0.05 : 0.0) * std::sin(2.0 * std::numbers::pi * 3100.0 * t);
        out[0][i] = bass + hat;
        out[1][i] = bass - hat;
    }
    return out;
}

Json guard_analysis() { return sections({{2.0, -10.0}}); }

std::vector<std::string> detail_texts(const Json& suggestion) {
    std::vector<std::string> out;
    if (!suggestion.contains("observations")) return out;
    for (const Json& entry : suggestion.at("observations")) {
        EXPECT_EQ(entry.at("tag"), "Low-end guardrail");
        out.push_back(entry.at("detail").get<std::string>());
    }
    return out;
}

TEST(GuardSmartLowEnd, SmallShapingIsLeftAloneAndNoPassageTurnsItOff) {
    const Json defaults = cli::option_defaults("master");
    const Json small{{"impact_low_attack", 0.004}, {"impact_low_sustain", -0.006}};
    EXPECT_EQ(guard_smart_low_end(bass_song(8.0), RATE, guard_analysis(), small, defaults), small);

    const Json set{{"impact_low_attack", 0.4}, {"impact_low_sustain", 0.2}};
    const Json off = guard_smart_low_end(bass_song(8.0), RATE, Json::object(), set, defaults);
    EXPECT_EQ(off.at("impact_low_attack").get<double>(), 0.0);
    EXPECT_EQ(off.at("impact_low_sustain").get<double>(), 0.0);
    EXPECT_EQ(detail_texts(off),
              std::vector<std::string>{"Low-band shaping was left off because no suitable passage could be verified."});
}

TEST(GuardSmartLowEnd, StrongSustainOnABassHeavySongIsSwitchedOff) {
    const Json defaults = cli::option_defaults("master");
    const Json set{{"impact_low_attack", -1.0}, {"impact_low_sustain", 1.0}, {"observations", Json::array()}};
    const Json guarded = guard_smart_low_end(bass_song(8.0), RATE, guard_analysis(), set, defaults);
    // Full sustain lifts the long bass bodies well past 0.9 dB, and so does half of it: only
    // switching the low-band shaping off passes.
    EXPECT_EQ(guarded.at("impact_low_sustain").get<double>(), 0.0);
    EXPECT_EQ(guarded.at("impact_low_attack").get<double>(), 0.0);
    EXPECT_EQ(detail_texts(guarded),
              std::vector<std::string>{"Smart reduced low-band Attack and Body after comparing rendered passages for "
                                       "sustained bass rise and gain movement."});
}

TEST(GuardSmartLowEnd, ShortSongStillGuardedOnTheWholeSong) {
    // 3 s: selection leaves it alone, the guard checks the whole song as its passage.
    const Json defaults = cli::option_defaults("master");
    const Json suggestion{{"compression", 0.3}, {"impact_low_attack", 0.0}, {"impact_low_sustain", 0.0}};
    const AudioBuffer song = bass_song(3.0);
    EXPECT_EQ(select_smart_candidate(song, RATE, sections({{0.0, -10.0}}), suggestion, defaults), suggestion);
    const std::vector<ValidationSection> passages = smart_validation_sections(song, RATE, sections({{0.0, -10.0}}));
    ASSERT_EQ(passages.size(), 1u);
    EXPECT_EQ(passages[0].duration_sec, 3.0);
}

}  // namespace
}  // namespace velmar::master
