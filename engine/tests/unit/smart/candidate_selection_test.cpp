// Smart candidate selection and the low-end guard: the variants, the score with hand-worked
// numbers, the validation passages of constructed songs, the stereo widths, and the guard's
// decisions, including its fallback on a bass-heavy song; the runner of passage renders.
#include "smart/candidate_selection.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "cli/command_line.h"
#include "core/engine_error.h"
#include "render/render_checkpoints.h"
#include "render/render_pool.h"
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
              std::vector<std::string>{"Low-end shaping was left off because no suitable passage could be verified."});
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
    // 3 s: selection leaves it alone, while the guard takes the whole song as its one passage and
    // decides on its renders, as on the 8 s song, instead of finding no passage to verify.
    const Json defaults = cli::option_defaults("master");
    const Json analysis = sections({{0.0, -10.0}});
    const AudioBuffer song = bass_song(3.0);
    const std::vector<ValidationSection> passages = smart_validation_sections(song, RATE, analysis);
    ASSERT_EQ(passages.size(), 1u);
    EXPECT_EQ(passages[0].start_sec, 0.0);
    EXPECT_EQ(passages[0].duration_sec, 3.0);

    const Json strong{{"compression", 0.3}, {"impact_low_attack", -1.0}, {"impact_low_sustain", 1.0}};
    EXPECT_EQ(select_smart_candidate(song, RATE, analysis, strong, defaults), strong);
    const Json guarded = guard_smart_low_end(song, RATE, analysis, strong, defaults);
    EXPECT_EQ(guarded.at("impact_low_sustain").get<double>(), 0.0);
    EXPECT_EQ(guarded.at("impact_low_attack").get<double>(), 0.0);
    EXPECT_EQ(detail_texts(guarded),
              std::vector<std::string>{"Smart reduced low-band Attack and Body after comparing rendered passages for "
                                       "sustained bass rise and gain movement."});
}

TEST(PassageCheckpoints, ALaterStepResumesFromAnEarlierStepsStoreAndGetsTheSameAudio) {
    const Json defaults = cli::option_defaults("master");
    const AudioBuffer audio = bass_song(8.0);
    const SmartSong song(audio, RATE);
    ContextWindow window = smart_context_window(song, RATE, 2.0, 6.0);
    window.audio = as_stereo(std::move(window.audio));
    const std::shared_ptr<PassageCheckpoints> earlier =
        song.passage_checkpoints(window.first_frame, window.audio.frames(), RATE);
    // One store per window of the song, kept by its copies; another window has its own.
    EXPECT_EQ(SmartSong(song).passage_checkpoints(window.first_frame, window.audio.frames(), RATE), earlier);
    EXPECT_NE(song.passage_checkpoints(window.first_frame + 1, window.audio.frames(), RATE), earlier);

    const Json suggestion{{"compression", 0.3}, {"impact_low_sustain", 0.4}};
    const MasterPlan first_plan = smart_full_chain_plan(suggestion, guard_analysis(), defaults);
    render_measured_stretch(window, RATE, first_plan, earlier.get());
    earlier->stop_recording();

    // Other dynamics: the later store finds the earlier step's checkpoint after the first
    // segment, keeps its own, and the render matches one from the start bit for bit.
    Json other = suggestion;
    other["impact_low_sustain"] = 0.0;
    const MasterPlan other_plan = smart_full_chain_plan(other, guard_analysis(), defaults);
    const std::array<std::string, CHECKPOINT_LEVELS> fingerprints = cumulative_fingerprints(other_plan);
    PassageCheckpoints later(earlier);
    ASSERT_TRUE(later.get(1, fingerprints[0]).has_value());
    EXPECT_FALSE(later.get(2, fingerprints[1]).has_value());
    const AudioBuffer resumed = render_measured_stretch(window, RATE, other_plan, &later).audio;
    const AudioBuffer fresh = render_measured_stretch(window, RATE, other_plan).audio;
    EXPECT_EQ(resumed.channels, fresh.channels);
    EXPECT_TRUE(later.get(2, fingerprints[1]).has_value());
    EXPECT_FALSE(earlier->get(2, fingerprints[1]).has_value());

    // A skipped level is never kept; the others are.
    PassageCheckpoints skipping;
    skipping.skip_level(2);
    for (int level = 1; level <= CHECKPOINT_LEVELS; ++level) skipping.put(level, "same", fresh, ChainGains{});
    EXPECT_TRUE(skipping.get(1, "same").has_value());
    EXPECT_FALSE(skipping.get(2, "same").has_value());
    EXPECT_EQ(skipping.get(3, "same")->audio.channels, fresh.channels);
}

TEST(GuardSmartLowEnd, AfterSelectionOnTheSameSongDecidesAsOnAFreshOne) {
    // The guard resumes from the renders selection left with the song; its decisions must be
    // those it makes rendering everything itself.
    const Json defaults = cli::option_defaults("master");
    const AudioBuffer audio = bass_song(8.0);
    for (const Json& suggestion : {Json{{"compression", 0.3}, {"impact_low_attack", -1.0}, {"impact_low_sustain", 1.0}},
                                   Json{{"compression", 0.3}, {"impact_low_attack", 0.2}, {"impact_low_sustain", 0.05}}}) {
        const SmartSong shared(audio, RATE);
        const Json selected = select_smart_candidate(shared, RATE, guard_analysis(), suggestion, defaults);
        const Json guarded = guard_smart_low_end(shared, RATE, guard_analysis(), selected, defaults);
        EXPECT_EQ(guarded, guard_smart_low_end(SmartSong(audio, RATE), RATE, guard_analysis(), selected, defaults))
            << suggestion;
    }
}

// The passage task runner: index order on one lane, dependencies kept on many, failures, a run
// nested in a pool whose workers would otherwise all be waiting.
TEST(RunPassageTasks, OneLaneRunsInIndexOrderAndManyLanesKeepEveryDependency) {
    // Dependencies point to earlier tasks, so on one lane the lowest ready task is always the next.
    std::vector<std::size_t> order;
    std::vector<PassageTask> tasks;
    const std::vector<std::vector<std::size_t>> after = {{}, {}, {0}, {1, 2}, {}, {3}, {0, 4}};
    for (std::size_t i = 0; i < after.size(); ++i) tasks.push_back({[&order, i] { order.push_back(i); }, after[i]});
    run_passage_tasks(tasks, 1);
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6}));

    // A wider graph on four lanes: every task finds the tasks it waits for finished.
    constexpr std::size_t COUNT = 60;
    std::vector<std::atomic<bool>> done(COUNT);
    std::atomic<int> missed{0};
    std::atomic<int> runs{0};
    tasks.clear();
    for (std::size_t i = 0; i < COUNT; ++i) {
        std::vector<std::size_t> waits;
        if (i >= 1) waits.push_back(i / 2);
        if (i >= 7) waits.push_back(i - 7);
        tasks.push_back({[&, i, waits] {
                             for (const std::size_t w : waits) {
                                 if (!done[w].load()) ++missed;
                             }
                             std::this_thread::sleep_for(std::chrono::microseconds(200));
                             ++runs;
                             done[i].store(true);
                         },
                         waits});
    }
    run_passage_tasks(tasks, 4);
    EXPECT_EQ(missed.load(), 0);
    EXPECT_EQ(runs.load(), static_cast<int>(COUNT));

    // Task 0 is the calling thread's (its renders hand their band work to the pools).
    std::thread::id first_thread;
    run_passage_tasks({{[&] { first_thread = std::this_thread::get_id(); }, {}}, {[] {}, {}}, {[] {}, {}}}, 3);
    EXPECT_EQ(first_thread, std::this_thread::get_id());
}

TEST(RunPassageTasks, FailuresLetEveryTaskRunAndTheLowestIsRethrown) {
    std::atomic<int> ran{0};
    std::vector<PassageTask> tasks = {
        {[&] { ++ran; }, {}},
        {[&] {
             ++ran;
             throw std::runtime_error("task 1");
         },
         {}},
        {[&] { ++ran; }, {1}},
        {[&] {
             ++ran;
             throw std::runtime_error("task 3");
         },
         {}},
    };
    try {
        run_passage_tasks(tasks, 3);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "task 1");
    }
    EXPECT_EQ(ran.load(), 4);

    // A task may only wait for an earlier one; nothing runs otherwise.
    ran = 0;
    const std::vector<PassageTask> backwards = {{[&] { ++ran; }, {1}}, {[&] { ++ran; }, {}}};
    EXPECT_THROW(run_passage_tasks(backwards, 2), EngineError);
    EXPECT_EQ(ran.load(), 0);
}

TEST(RunPassageTasks, InsideABusyRenderPoolTheLanesStillFinishEveryTask) {
    // Every render worker runs a graph of its own: their lanes run one after another on that
    // worker, so a lane must never wait for work no other lane can take.
    std::vector<std::function<void()>> outer;
    std::vector<std::vector<std::size_t>> orders(RENDER_POOL_WORKERS);
    for (std::size_t k = 0; k < RENDER_POOL_WORKERS; ++k) {
        outer.emplace_back([&orders, k] {
            std::vector<PassageTask> tasks;
            for (std::size_t i = 0; i < 5; ++i) {
                std::vector<std::size_t> waits;
                if (i > 0) waits.push_back(i - 1);
                tasks.push_back({[&orders, k, i] { orders[k].push_back(i); }, waits});
            }
            run_passage_tasks(tasks, 4);
        });
    }
    render_pool().run_all(outer);
    for (const auto& order : orders) EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
}


TEST(PassageCheckpoints, AReleasedStoreGivesUpItsOwnCheckpointsButStillReadsTheEarlierOnes) {
    AudioBuffer audio(2, 4);
    audio.channels[0] = {0.1, 0.2, 0.3, 0.4};
    audio.channels[1] = {-0.1, -0.2, -0.3, -0.4};
    const auto earlier = std::make_shared<PassageCheckpoints>();
    earlier->put(1, "first", audio, ChainGains{});
    PassageCheckpoints store(earlier);
    store.put(3, "third", audio, ChainGains{});
    ASSERT_TRUE(store.get(3, "third").has_value());

    store.release();
    EXPECT_FALSE(store.get(3, "third").has_value());
    ASSERT_TRUE(store.get(1, "first").has_value());
    EXPECT_EQ(store.get(1, "first")->audio.channels, audio.channels);
    // Nothing more is taken once released.
    store.put(3, "third", audio, ChainGains{});
    EXPECT_FALSE(store.get(3, "third").has_value());
}

TEST(PassageLanes, OneLaneForAShortSongAndOneMoreForEachMinuteOfStereo) {
    // A lane after the first for each 4 windows of 15 s of stereo: 60 s of a stereo song, 120 s
    // of a mono one, whatever the rate.
    struct Case {
        double seconds;
        std::size_t channels;
        int rate;
        std::size_t lanes;
    };
    for (const Case& c : {Case{0.0, 2, 44100, 1}, Case{30.0, 2, 44100, 1}, Case{59.0, 2, 44100, 1},
                          Case{60.0, 2, 44100, 2}, Case{119.0, 2, 48000, 2}, Case{120.0, 2, 48000, 3},
                          Case{300.0, 2, 44100, 6}, Case{3600.0, 2, 44100, PASSAGE_LANES},
                          Case{119.0, 1, 44100, 1}, Case{120.0, 1, 44100, 2}}) {
        const auto frames = static_cast<std::size_t>(c.seconds * c.rate);
        EXPECT_EQ(passage_lanes(frames, c.channels, c.rate), c.lanes) << c.seconds << " s, " << c.channels << " ch";
    }
    EXPECT_EQ(PASSAGE_LANES, 6u);
}

TEST(LowEndGuardSections, TheFirstSectionAndTheFirstLaterOneThatIsNotLoud) {
    const auto sections = [](const std::vector<std::string>& kinds) {
        std::vector<ValidationSection> out;
        for (std::size_t i = 0; i < kinds.size(); ++i) out.push_back({10.0 * static_cast<double>(i), 6.0, kinds[i]});
        return out;
    };
    const std::vector<std::pair<std::vector<std::string>, std::vector<std::size_t>>> cases{
        {{}, {}},
        {{"loud"}, {0}},
        {{"loud", "loud"}, {0}},
        {{"loud", "transition"}, {0, 1}},
        {{"loud", "loud", "quiet", "transition"}, {0, 2}},
        {{"quiet", "loud", "transition"}, {0, 2}},
    };
    for (const auto& [kinds, expected] : cases) {
        EXPECT_EQ(low_end_guard_section_indices(sections(kinds)), expected) << kinds.size() << " sections";
    }
}


TEST(SelectSmartCandidate, AWindowThatCannotBeReadAgainFailsTheStep) {
    // Four validation windows (see LoudQuietAndTransitionOfAConstructedSong); the later two are
    // read again when their turn comes. A song that cannot be read then fails the step instead
    // of being judged on fewer passages.
    std::vector<double> levels(30, 0.5);
    for (std::size_t s = 12; s < 18; ++s) levels[s] = 0.05;
    for (std::size_t s = 18; s < 30; ++s) levels[s] = 0.3;
    const AudioBuffer audio = tone_song(levels);
    const Json analysis = sections({{2.0, -12.0}, {22.0, -10.0}});
    const Json defaults = cli::option_defaults("master");
    const Json suggestion{{"compression", 0.3}};
    auto reads = std::make_shared<std::atomic<int>>(0);
    const SmartSong failing(audio.frames(), audio.channel_count(), second_powers(audio, RATE),
                            [&audio, reads](std::size_t first, std::size_t end) {
                                if (++*reads > 4) throw std::runtime_error("the file is gone");
                                return SmartSong(audio, RATE).read(first, end);
                            });
    EXPECT_THROW(select_smart_candidate(failing, RATE, analysis, suggestion, defaults), std::runtime_error);
}

}  // namespace
}  // namespace velmar::master
