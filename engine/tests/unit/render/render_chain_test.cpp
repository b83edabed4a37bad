// The render chain as a whole: what it gives back, the loudness it lands on, resuming from
// checkpoints and the per-stem path. The plans are written as records and read as a render's
// caller would have them typed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include "core/engine_error.h"
#include "dsp/loudness_meter.h"
#include "dsp/true_peak.h"
#include "io/audio_file.h"
#include "plan/master_plan.h"
#include "render/render_cache.h"
#include "render/render_chain.h"
#include "render/render_segments.h"
#include "render/stem_path.h"
#include "unit/render/render_test_support.h"

namespace velmar::master {
namespace render_chain_test {

using test::neutral_plan;
using test::same_samples;
using test::stereo_noise;
using test::stereo_sine;
using text::Json;

constexpr int RATE = 44100;

RenderOutcome render(const AudioBuffer& x, const Json& plan, RenderCheckpointStore* store = nullptr,
                     const RenderOptions& options = {}) {
    return process(x, RATE, read_master_plan(plan), store, nullptr, options);
}

Json loud_plan(double target_lufs) {
    Json plan = neutral_plan();
    plan["loudness_enabled"] = true;
    plan["target_lufs"] = target_lufs;
    plan["ceiling_db"] = -1.0;
    return plan;
}

TEST(Process, NeutralPlanGivesTheSourceBack) {
    const AudioBuffer x = stereo_noise(0.5, 1.0, RATE, 1);
    const RenderOutcome y = render(x, neutral_plan());
    EXPECT_TRUE(same_samples(y.audio, x));
    EXPECT_EQ(y.makeup_db, 0.0);
    EXPECT_EQ(y.limiter_gr_db, 0.0);
    EXPECT_FALSE(y.measured_lufs.has_value());
    EXPECT_EQ(y.dyneq_gr_db, (std::array<double, DYNEQ_NODE_COUNT>{}));
    EXPECT_FALSE(y.bass_control_gr_db.has_value());
    EXPECT_EQ(y.resumed_after_segment, 0);
    EXPECT_TRUE(y.notes.empty());
}

TEST(Process, FadesApplyWithLoudnessOff) {
    const AudioBuffer x = stereo_noise(0.5, 1.0, RATE, 2);
    Json plan = neutral_plan();
    plan["fade_in"] = 0.25;
    const AudioBuffer y = render(x, plan).audio;
    EXPECT_EQ(y[0][0], 0.0);
    EXPECT_EQ(y[1][0], 0.0);
    const std::size_t after_fade = static_cast<std::size_t>(0.25 * RATE) + 1;
    EXPECT_EQ(y[0][after_fade], x[0][after_fade]);
    EXPECT_EQ(y[0].back(), x[0].back());
}

TEST(Process, LandsOnTheTargetUnderTheCeiling) {
    // A stereo 997 Hz sine at -20 dBFS in both channels reads -20 LUFS (BS.1770: such a sine
    // at -23 dBFS is the -23 LUFS reference), so the makeup to -14 LUFS is +6 dB and the
    // result peaks at about -14 dBFS: far below the ceiling, the limiter stays idle.
    const AudioBuffer x = stereo_sine(std::pow(10.0, -20.0 / 20.0), 997.0, 3.0, RATE);
    const RenderOutcome y = render(x, loud_plan(-14.0));
    ASSERT_TRUE(y.measured_lufs.has_value());
    EXPECT_NEAR(*y.measured_lufs, -20.0, 0.1);
    EXPECT_NEAR(y.makeup_db, 6.0, 0.1);
    EXPECT_EQ(y.limiter_gr_db, 0.0);
    EXPECT_NEAR(y.audio[0][1000] / x[0][1000], std::pow(10.0, y.makeup_db / 20.0), 0.01);
}

TEST(Process, LimiterHoldsTheCeilingWhenPushed) {
    const AudioBuffer x = stereo_noise(0.5, 2.0, RATE, 4);
    Json plan = loud_plan(-6.0);
    plan["limiter_push_db"] = 3.0;
    const RenderOutcome y = render(x, plan);
    EXPECT_GT(y.limiter_gr_db, 0.0);
    const double ceiling = std::pow(10.0, -1.0 / 20.0);
    for (const auto& channel : y.audio.channels) {
        for (double v : channel) ASSERT_LE(std::abs(v), ceiling);
    }
    EXPECT_EQ(y.notes, std::vector<std::string>{"Limiter push +3.0 dB."});
}

TEST(Process, QuietSourceGetsAtMost18Db) {
    const AudioBuffer x = stereo_sine(0.001, 997.0, 2.0, RATE);  // about -60 LUFS
    EXPECT_EQ(render(x, loud_plan(-14.0)).makeup_db, 18.0);
}

TEST(Process, AdaptiveArchitectureOnlyForTheExactWord) {
    const AudioBuffer x = stereo_noise(0.5, 1.0, RATE, 5);
    Json classic = loud_plan(-8.0);
    Json other_case = classic;
    other_case["limiter_architecture"] = "Adaptive";
    Json adaptive = classic;
    adaptive["limiter_architecture"] = "adaptive";
    const AudioBuffer a = render(x, classic).audio;
    EXPECT_TRUE(same_samples(render(x, other_case).audio, a));
    EXPECT_FALSE(same_samples(render(x, adaptive).audio, a));
}

// Noise with a 30 ms burst of a 100 Hz sine every quarter second standing 12 dB above it.
AudioBuffer punchy_source(unsigned seed) {
    AudioBuffer x = stereo_noise(0.1, 2.0, RATE, seed);
    for (std::size_t i = 0; i < x.frames(); ++i) {
        const std::size_t at = i % (RATE / 4);
        if (at >= RATE * 3 / 100) continue;
        const double burst = 0.4 * std::sin(2.0 * M_PI * 100.0 * static_cast<double>(at) / RATE);
        x[0][i] += burst;
        x[1][i] += burst;
    }
    return x;
}

// The loudness a master lands on once the true-peak ceiling stage after the chain has trimmed it.
double delivered_lufs(const AudioBuffer& y, double ceiling_db) {
    const double trim_db = std::min(0.0, ceiling_db - dsp::true_peak_db(y, RATE, 8, "export"));
    return dsp::integrated_loudness(y, RATE) + trim_db;
}

// With the target to reach, a render that lands within 0.3 LU of it comes out bit for bit as
// without; one that falls short is made up again and limited anew; one that its push carried
// above is lowered onto the target after the limiter, so the push only limits harder.
TEST(Process, ReachingTheTargetCorrectsAShortfallAndHoldsAPushOnTheTarget) {
    enum class Outcome { kept, corrected, lowered };
    struct Case {
        const char* name;
        AudioBuffer source;
        double target_lufs, push_db;
        const char* architecture;
        Outcome outcome;
    };
    const Case cases[] = {
        {"idle limiter", stereo_sine(0.1, 997.0, 3.0, RATE), -14.0, 0.0, "classic", Outcome::kept},
        {"pushed above", stereo_noise(0.2, 2.0, RATE, 6), -14.0, 4.0, "classic", Outcome::lowered},
        {"pushed above, adaptive", stereo_noise(0.2, 2.0, RATE, 6), -14.0, 4.0, "adaptive", Outcome::lowered},
        {"loud target", punchy_source(7), -8.0, 0.0, "classic", Outcome::corrected},
        {"loud target, adaptive", punchy_source(8), -9.0, 0.0, "adaptive", Outcome::corrected},
    };
    RenderOptions reach;
    reach.reach_target = true;
    for (const Case& c : cases) {
        Json plain_plan = loud_plan(c.target_lufs);
        plain_plan["limiter_push_db"] = c.push_db;
        plain_plan["limiter_architecture"] = c.architecture;
        const RenderOutcome plain = render(c.source, plain_plan);
        const RenderOutcome reached = render(c.source, plain_plan, nullptr, reach);
        const double plain_lufs = dsp::integrated_loudness(plain.audio, RATE);
        if (c.outcome == Outcome::kept) {
            EXPECT_TRUE(same_samples(reached.audio, plain.audio)) << c.name;
            EXPECT_EQ(reached.makeup_db, plain.makeup_db) << c.name;
            EXPECT_EQ(reached.notes, plain.notes) << c.name;
            EXPECT_NEAR(plain_lufs, c.target_lufs, 0.3) << c.name;
            continue;
        }
        EXPECT_NEAR(delivered_lufs(reached.audio, -1.0), c.target_lufs, 0.3) << c.name;
        if (c.outcome == Outcome::lowered) {
            EXPECT_GT(plain_lufs, c.target_lufs + 0.3) << c.name;  // above without the hold
            EXPECT_EQ(reached.makeup_db, plain.makeup_db) << c.name;
            EXPECT_EQ(reached.limiter_gr_db, plain.limiter_gr_db) << c.name;
            ASSERT_EQ(reached.notes.size(), 2u) << c.name;
            EXPECT_EQ(reached.notes[0], plain.notes[0]) << c.name;
            EXPECT_EQ(reached.notes[1].rfind("Limited master lowered by ", 0), 0u) << reached.notes[1];
            // The same limited song, one gain lower: its peaks sit below the ceiling by as much.
            const double ratio = reached.audio[0][RATE] / plain.audio[0][RATE];
            EXPECT_NEAR(20.0 * std::log10(ratio), c.target_lufs - plain_lufs, 0.05) << c.name;
            continue;
        }
        EXPECT_LT(plain_lufs, c.target_lufs - 0.3) << c.name;  // short without the correction
        EXPECT_GT(reached.makeup_db, plain.makeup_db) << c.name;
        EXPECT_GT(reached.limiter_gr_db, plain.limiter_gr_db) << c.name;
        const double ceiling = std::pow(10.0, -1.0 / 20.0);
        for (const auto& channel : reached.audio.channels) {
            for (double v : channel) ASSERT_LE(std::abs(v), ceiling) << c.name;
        }
    }
}

// The push shapes the dynamics, not the level: at the same target a harder push limits more,
// and both masters land on the target.
TEST(Process, APushHeldOnTheTargetLimitsHarder) {
    RenderOptions reach;
    reach.reach_target = true;
    // Four uniform noises summed: close to Gaussian.
    AudioBuffer x = stereo_noise(0.1, 2.0, RATE, 11);
    for (unsigned seed = 12; seed < 15; ++seed) {
        const AudioBuffer more = stereo_noise(0.1, 2.0, RATE, seed);
        for (std::size_t c = 0; c < 2; ++c) {
            for (std::size_t i = 0; i < x.frames(); ++i) x[c][i] += more[c][i];
        }
    }
    Json plan = loud_plan(-8.0);
    const RenderOutcome gentle = render(x, plan, nullptr, reach);
    plan["limiter_push_db"] = 4.0;
    const RenderOutcome pushed = render(x, plan, nullptr, reach);
    EXPECT_NEAR(delivered_lufs(gentle.audio, -1.0), -8.0, 0.3);
    EXPECT_NEAR(delivered_lufs(pushed.audio, -1.0), -8.0, 0.3);
    EXPECT_EQ(gentle.limiter_gr_db, 0.0);
    EXPECT_GT(pushed.limiter_gr_db, 1.0);
}

// An input gain that trims the song for headroom is given back before the makeup's cap: a
// source 14 dB under the target, trimmed by 8 dB, needs 22 dB of makeup and gets it.
TEST(Process, ALoweringInputGainDoesNotPutTheTargetOutOfReach) {
    RenderOptions reach;
    reach.reach_target = true;
    const AudioBuffer x = stereo_sine(std::pow(10.0, -25.0 / 20.0), 997.0, 3.0, RATE);  // -25 LUFS
    Json plan = loud_plan(-11.0);
    plan["input_gain_db"] = -8.0;
    const RenderOutcome reached = render(x, plan, nullptr, reach);
    EXPECT_NEAR(reached.makeup_db, 22.0, 0.1);
    EXPECT_NEAR(delivered_lufs(reached.audio, -1.0), -11.0, 0.3);
    // Without the target to reach the cap stays +18 dB.
    EXPECT_EQ(render(x, plan).makeup_db, 18.0);
    // A raising input gain leaves the cap where it is.
    plan["input_gain_db"] = 4.0;
    plan["target_lufs"] = 2.0;
    EXPECT_EQ(render(x, plan, nullptr, reach).makeup_db, 18.0);
}

// A target the limiter cannot hold at its ceiling however hard it is driven: the note names the
// limiter's drive limit at the plan's ceiling and what the last makeup bought.
TEST(Process, ATargetPastTheLimitersDriveLimitIsNotedWithTheCeiling) {
    RenderOptions reach;
    reach.reach_target = true;
    Json plan = loud_plan(-3.0);
    plan["ceiling_db"] = -0.3;
    const RenderOutcome reached = render(punchy_source(12), plan, nullptr, reach);
    ASSERT_FALSE(reached.notes.empty());
    const std::string& note = reached.notes.back();
    EXPECT_EQ(note.rfind("Loudness reached ", 0), 0u) << note;
    EXPECT_NE(note.find("LU short of the -3.0 LUFS target: the limiter reached its drive limit at -0.3 dBTP (its last "),
              std::string::npos)
        << note;
}

// A song shorter than one loudness block cannot be measured (-23 LUFS is assumed), so the
// correction runs on an unmeasured render: with the adaptive limiter that run is written at
// once, and its true peak is read from the written audio.
TEST(RenderChain, ReachingTheTargetOnASongShorterThanALoudnessBlock) {
    RenderOptions reach;
    reach.reach_target = true;
    for (const char* architecture : {"classic", "adaptive"}) {
        Json plan = loud_plan(-9.0);
        plan["limiter_architecture"] = architecture;
        const RenderOutcome reached = render(stereo_noise(0.2, 0.3, RATE, 9), plan, nullptr, reach);
        ASSERT_EQ(reached.audio.frames(), static_cast<std::size_t>(0.3 * RATE)) << architecture;
        const double ceiling = std::pow(10.0, -1.0 / 20.0);
        for (const auto& channel : reached.audio.channels) {
            for (double v : channel) ASSERT_LE(std::abs(v), ceiling) << architecture;
        }
    }
}

// A checkpoint store that keeps what it is given, at full width.
class MemoryStore : public RenderCheckpointStore {
public:
    std::map<int, std::pair<std::string, RenderCheckpoint>> levels;
    std::vector<int> puts;
    std::vector<int> hits;

    void bind_input(const Json&, std::size_t) override {}
    std::optional<RenderCheckpoint> get(int level, const std::string& fingerprint) override {
        const auto it = levels.find(level);
        if (it == levels.end() || it->second.first != fingerprint) return std::nullopt;
        hits.push_back(level);
        return it->second.second;
    }
    void put(int level, const std::string& fingerprint, const AudioBuffer& audio, const ChainGains& gains) override {
        puts.push_back(level);
        levels[level] = {fingerprint, RenderCheckpoint{audio, gains}};
    }
};

Json busy_plan() {
    Json plan = loud_plan(-12.0);
    plan["dyneq_presence"] = 0.8;
    plan["bass_control_amount"] = 0.6;
    plan["comp_amount"] = 0.5;
    plan["width"] = 1.2;
    return plan;
}

TEST(Checkpoints, ResumedRenderEqualsFullRender) {
    const AudioBuffer x = stereo_noise(0.5, 1.5, RATE, 6);
    const RenderOutcome full = render(x, busy_plan());
    ASSERT_TRUE(full.bass_control_gr_db.has_value());

    MemoryStore store;
    EXPECT_TRUE(same_samples(render(x, busy_plan(), &store).audio, full.audio));
    EXPECT_EQ(store.puts, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(store.hits.empty());

    // Same plan again: resumes at level 3, stores nothing, reports the same gains.
    const RenderOutcome resumed = render(x, busy_plan(), &store);
    EXPECT_TRUE(same_samples(resumed.audio, full.audio));
    EXPECT_EQ(store.hits, std::vector<int>{3});
    EXPECT_EQ(resumed.resumed_after_segment, 3);
    EXPECT_EQ(store.puts.size(), 3u);
    EXPECT_EQ(resumed.dyneq_gr_db, full.dyneq_gr_db);
    EXPECT_EQ(resumed.bass_control_gr_db, full.bass_control_gr_db);
    EXPECT_EQ(resumed.limiter_gr_db, full.limiter_gr_db);
    EXPECT_EQ(resumed.makeup_db, full.makeup_db);

    // Only the width changed: segment 3 again from checkpoint 2.
    Json wider = busy_plan();
    wider["width"] = 1.4;
    const RenderOutcome expected = render(x, wider);
    store.hits.clear();
    const RenderOutcome wider_resumed = render(x, wider, &store);
    EXPECT_TRUE(same_samples(wider_resumed.audio, expected.audio));
    EXPECT_EQ(store.hits, std::vector<int>{2});
    EXPECT_EQ(wider_resumed.resumed_after_segment, 2);
    EXPECT_EQ(wider_resumed.bass_control_gr_db, expected.bass_control_gr_db);
}

// A source the caller keeps renders as one handed over, from the start and resumed from each
// level, and is left as it was.
TEST(Checkpoints, AKeptSourceRendersAsAHandedOverOne) {
    const AudioBuffer x = stereo_noise(0.5, 1.5, RATE, 7);
    const AudioBuffer before = x;
    RenderOptions options;
    options.reach_target = true;
    Json wider = busy_plan();
    wider["width"] = 1.4;
    MemoryStore handed, kept;
    for (const Json& plan : {busy_plan(), busy_plan(), wider}) {
        const RenderOutcome want = process(x, RATE, read_master_plan(plan), &handed, nullptr, options);
        const RenderOutcome got = process_kept(x, RATE, read_master_plan(plan), &kept, nullptr, options);
        EXPECT_TRUE(same_samples(got.audio, want.audio));
        EXPECT_EQ(got.resumed_after_segment, want.resumed_after_segment);
        EXPECT_EQ(got.makeup_db, want.makeup_db);
        EXPECT_EQ(got.limiter_gr_db, want.limiter_gr_db);
    }
    EXPECT_EQ(kept.hits, (std::vector<int>{3, 2}));
    EXPECT_TRUE(same_samples(x, before));
    const RenderOutcome cold = process_kept(x, RATE, read_master_plan(busy_plan()), nullptr, nullptr, options);
    EXPECT_TRUE(same_samples(cold.audio, process(x, RATE, read_master_plan(busy_plan()), nullptr, nullptr, options).audio));
}

// The loudness the stage takes its makeup from is kept with checkpoint 3: a render resumed
// there from the same first measured frame takes it (a value planted in the checkpoint shows
// it is not measured again) and lands where a cold render does; one that measures from
// another frame, or takes a fixed makeup, measures or keeps nothing of it.
TEST(Checkpoints, TheStageInputLoudnessGoesWithCheckpoint3) {
    const AudioBuffer x = stereo_noise(0.3, 1.5, RATE, 8);
    RenderOptions options;
    options.reach_target = true;
    MemoryStore store;
    const RenderOutcome cold = process(x, RATE, read_master_plan(loud_plan(-14.0)), &store, nullptr, options);
    ASSERT_TRUE(store.levels.count(3));
    const RenderCheckpoint& third = store.levels[3].second;
    ASSERT_TRUE(third.gains.stage_input_loudness.has_value());
    EXPECT_EQ(third.gains.stage_input_loudness->start_frame, 0u);
    const double direct = dsp::integrated_loudness(third.audio, RATE, 0);
    EXPECT_EQ(third.gains.stage_input_loudness->lufs, direct);
    EXPECT_EQ(cold.measured_lufs, direct);

    // Another target: resumed after segment 3 with the kept loudness, as a cold render.
    const RenderOutcome want = process(x, RATE, read_master_plan(loud_plan(-10.0)), nullptr, nullptr, options);
    const RenderOutcome resumed = process(x, RATE, read_master_plan(loud_plan(-10.0)), &store, nullptr, options);
    EXPECT_EQ(resumed.resumed_after_segment, 3);
    EXPECT_TRUE(same_samples(resumed.audio, want.audio));
    EXPECT_EQ(resumed.measured_lufs, want.measured_lufs);
    EXPECT_EQ(resumed.makeup_db, want.makeup_db);
    EXPECT_EQ(resumed.limiter_gr_db, want.limiter_gr_db);

    store.levels[3].second.gains.stage_input_loudness->lufs = -30.0;
    EXPECT_EQ(process(x, RATE, read_master_plan(loud_plan(-12.0)), &store, nullptr, options).measured_lufs, -30.0);

    // Measured from another frame: the kept value is not that frame's.
    RenderOptions later = options;
    later.measure_start_frame = RATE / 2;
    const RenderOutcome from_later = process(x, RATE, read_master_plan(loud_plan(-12.0)), &store, nullptr, later);
    EXPECT_EQ(from_later.resumed_after_segment, 3);
    EXPECT_EQ(from_later.measured_lufs, dsp::integrated_loudness(third.audio, RATE, RATE / 2));

    // A fixed makeup measures nothing, so nothing is kept.
    MemoryStore fixed_store;
    RenderOptions fixed;
    fixed.fixed_makeup_db = 3.0;
    process(x, RATE, read_master_plan(loud_plan(-14.0)), &fixed_store, nullptr, fixed);
    ASSERT_TRUE(fixed_store.levels.count(3));
    EXPECT_FALSE(fixed_store.levels[3].second.gains.stage_input_loudness.has_value());
}

// A render resumed after segment 3 takes the loudness stage's first gain as the checkpoint is
// copied out (the worker's cache in the same pass as the copy, any other store after it), and
// writes what a cold render writes: from the kept loudness toward another target, with a push,
// and at a fixed makeup, which the stage knows without measuring.
TEST(Checkpoints, AResumeThatTakesTheStageGainAsItCopiesWritesTheColdRender) {
    const AudioBuffer x = stereo_noise(0.3, 1.5, RATE, 9);
    RenderOptions toward;
    toward.reach_target = true;
    RenderOptions fixed;
    fixed.fixed_makeup_db = 4.5;
    struct Case {
        const char* name;
        double target;
        double push;
        RenderOptions options;
    };
    const Case cases[] = {{"another target", -10.0, 0.0, toward},
                          {"with a push", -12.0, 2.0, toward},
                          {"fixed makeup", -14.0, 0.0, fixed}};
    for (const Case& c : cases) {
        Json plan = loud_plan(c.target);
        plan["limiter_push_db"] = c.push;
        const RenderOutcome want = render(x, plan, nullptr, c.options);
        RenderCache cache(std::int64_t{1} << 30);
        cache.bind_input(Json("song"), x.frames());
        MemoryStore memory;
        for (RenderCheckpointStore* store : {static_cast<RenderCheckpointStore*>(&cache),
                                             static_cast<RenderCheckpointStore*>(&memory)}) {
            // Checkpoint 3 from a render at another target, then the asked one resumed there.
            render(x, loud_plan(-14.0), store, c.options);
            const RenderOutcome got = render(x, plan, store, c.options);
            const char* which = store == &cache ? "cache" : "memory";
            EXPECT_EQ(got.resumed_after_segment, 3) << c.name << " " << which;
            EXPECT_TRUE(same_samples(got.audio, want.audio)) << c.name << " " << which;
            EXPECT_EQ(got.makeup_db, want.makeup_db) << c.name << " " << which;
            EXPECT_EQ(got.limiter_gr_db, want.limiter_gr_db) << c.name << " " << which;
            EXPECT_EQ(got.measured_lufs, want.measured_lufs) << c.name << " " << which;
        }
        // The checkpoint is left as it was stored: a third render resumed there lands the same.
        EXPECT_TRUE(same_samples(render(x, plan, &cache, c.options).audio, want.audio)) << c.name;
    }
}

TEST(StemNames, CleanedFileNames) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Lead/Vox", "Lead_Vox.wav"}, {"  Drums  ", "Drums.wav"}, {"", "stem.wav"},     {"   ", "stem.wav"},
        {"a:b*c", "a_b_c.wav"},       {"Bass \xc3\xa9", "Bass __.wav"}, {"../x", ".._x.wav"}, {"Keys-2_b.1", "Keys-2_b.1.wav"}};
    for (const auto& [name, file] : cases) EXPECT_EQ(stem_file_name(name), file) << name;
}

TEST(StemSettings, CarriedFromSpecsAndReport) {
    std::vector<RenderStem> stems(2);
    stems[0].name = "Drums";
    stems[1].name = "Bass";
    const Json specs = Json::parse(R"([
        {"path": "d.wav", "name": "Drums", "gain_db": 3.0, "eq": null, "comp_amount": null, "comp_mix": 4,
         "resonance": 0.5},
        {"path": "b.wav", "comp_mode": "punchy"}])");
    const Json report = Json::parse(R"({"stems": [{"name": "Drums", "peak_db": -3.0, "rms_db": null},
                                                 {"name": "Drums", "peak_db": -9.0, "rms_db": -20.0}]})");
    carry_stem_settings(stems, specs, report);
    const Json& drums = stems[0].settings;
    EXPECT_FALSE(drums.contains("path"));
    EXPECT_FALSE(drums.contains("gain_db"));
    EXPECT_FALSE(drums.contains("name"));
    EXPECT_EQ(drums["eq"], Json::array());
    EXPECT_EQ(drums["comp_amount"], 0.0);
    EXPECT_EQ(drums["comp_mode"], "glue");
    EXPECT_EQ(drums["comp_mix"], 1.0);
    EXPECT_EQ(drums["resonance"], 0.5);
    EXPECT_EQ(drums["peak_db"], -3.0);
    EXPECT_EQ(drums["rms_db"], -17.0);  // peak - 14 when the report has none
    const Json& bass = stems[1].settings;
    EXPECT_EQ(bass["comp_mode"], "punchy");
    EXPECT_EQ(bass["peak_db"], -6.0);
    EXPECT_EQ(bass["rms_db"], -20.0);
}

TEST(StemPlan, OnlyForStemsWithSomethingToDo) {
    Json settings = Json::parse(R"({"eq": [], "comp_amount": 0.01, "comp_mix": 1.0, "resonance": 0.005,
                                    "saturation": 0.005, "peak_db": -4.0, "rms_db": -18.0})");
    EXPECT_FALSE(stem_plan(settings).has_value());
    settings["comp_amount"] = 0.5;
    settings["comp_mix"] = 0.0005;
    EXPECT_FALSE(stem_plan(settings).has_value());
    settings["resonance"] = 0.25;
    const std::optional<MasterPlan> plan = stem_plan(settings);
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->stem.resonance, 0.25);
    EXPECT_EQ(plan->stem.resonance_max_reduction_db, 9.0 * 0.25);
    EXPECT_EQ(plan->stem.comp_mix, 0.0005);
    EXPECT_EQ(plan->comp_amount, 0.5);
    EXPECT_EQ(plan->source_peak_db.value, -4.0);
    EXPECT_EQ(plan->source_rms_db.value, -18.0);
    EXPECT_FALSE(plan->dc_remove);
    // Everything else as a plan record without those keys reads.
    MasterPlan expected = read_master_plan(Json::object());
    expected.stem = plan->stem;
    expected.comp_amount = 0.5;
    expected.source_peak_db = plan->source_peak_db;
    expected.source_rms_db = plan->source_rms_db;
    expected.dc_remove = false;
    EXPECT_EQ(*plan, expected);
    // A stem setting of the wrong kind names itself.
    settings["resonance_q"] = "narrow";
    try {
        stem_plan(settings);
        ADD_FAILURE() << "a text resonance_q was taken";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.kind(), "TypeError");
        EXPECT_NE(std::string(e.what()).find("resonance_q"), std::string::npos) << e.what();
    }
}

std::vector<RenderStem> noise_stems(std::size_t count, double seconds) {
    std::vector<RenderStem> stems(count);
    for (std::size_t i = 0; i < count; ++i) {
        stems[i].name = "Stem " + std::to_string(i);
        stems[i].scaled = stereo_noise(0.2, seconds, RATE, 100 + static_cast<unsigned>(i));
        stems[i].settings = Json::parse(R"({"eq": [], "comp_amount": 0.0, "comp_mode": "glue", "comp_mix": 1.0})");
    }
    return stems;
}

TEST(StemPath, StemsWithoutSettingsSumUntouched) {
    std::vector<RenderStem> stems = noise_stems(3, 0.4);
    stems[1].scaled.reset();  // takes no part
    std::vector<std::string> notes;
    const std::optional<AudioBuffer> sum = render_stem_path(stems, RATE, read_master_plan(neutral_plan()), notes);
    ASSERT_TRUE(sum.has_value());
    for (std::size_t i = 0; i < sum->frames(); i += 97) {
        EXPECT_EQ((*sum)[0][i], (*stems[0].scaled)[0][i] + (*stems[2].scaled)[0][i]);
    }
    EXPECT_TRUE(notes.empty());
}

TEST(StemPath, TwelveCompressedStemsFinishAndSumInOrder) {
    std::vector<RenderStem> stems = noise_stems(12, 0.3);
    for (RenderStem& stem : stems) {
        stem.settings["comp_amount"] = 0.6;
        stem.settings["peak_db"] = -14.0;
        stem.settings["rms_db"] = -19.0;
    }
    std::vector<std::string> notes;
    const std::optional<AudioBuffer> sum = render_stem_path(stems, RATE, read_master_plan(neutral_plan()), notes);
    ASSERT_TRUE(sum.has_value());

    // The same stems processed one after the other on this thread, summed in order.
    AudioBuffer expected(2, stems[0].scaled->frames());
    for (const RenderStem& stem : stems) {
        MasterPlan own = *stem_plan(stem.settings);
        own.stem_chain_order = "suppressorBeforeCompressor";
        ChainGains gains;
        const AudioBuffer y = run_segment_2(run_segment_1(*stem.scaled, RATE, own, gains), RATE, own, gains);
        for (std::size_t c = 0; c < 2; ++c) {
            for (std::size_t i = 0; i < y.frames(); ++i) expected[c][i] += y[c][i];
        }
    }
    EXPECT_TRUE(same_samples(*sum, expected));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].rfind("Per-stem processing on: Stem 0, Stem 1,", 0), 0u);
}

TEST(StemPath, CollidingNamesGetTheirOwnFiles) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("velmar_stems_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::vector<RenderStem> stems = noise_stems(3, 0.3);
    stems[0].name = "Drums";
    stems[1].name = "Drums";
    stems[2].name = "Lead/Vox";
    for (RenderStem& stem : stems) stem.settings["comp_amount"] = 0.5;
    Json plan = neutral_plan();
    plan["processed_stems_dir"] = dir.string();
    std::vector<std::string> notes;
    render_stem_path(stems, RATE, read_master_plan(plan), notes);
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "Drums.wav"));
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "Drums_2.wav"));
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "Lead_Vox.wav"));
    const io::LoadedAudio first = io::load_audio((dir / "Drums.wav").string());
    const io::LoadedAudio second = io::load_audio((dir / "Drums_2.wav").string());
    EXPECT_NE(first.audio[0][500], second.audio[0][500]);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0], "Wrote processed stems: Drums, Drums, Lead/Vox.");
    EXPECT_EQ(notes[1], "Per-stem processing on: Drums, Drums, Lead/Vox.");
    std::filesystem::remove_all(dir);
}

TEST(StemPath, AStemWithoutProcessingIsWrittenAsItsSummingInput) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("velmar_plain_stems_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::vector<RenderStem> stems = noise_stems(2, 0.3);
    stems[0].name = "Drums";
    stems[0].settings["comp_amount"] = 0.5;
    stems[1].name = "Bass";  // no processing of its own
    Json plan = neutral_plan();
    plan["processed_stems_dir"] = dir.string();
    std::vector<std::string> notes;
    render_stem_path(stems, RATE, read_master_plan(plan), notes);
    ASSERT_TRUE(std::filesystem::is_regular_file(dir / "Drums.wav"));
    ASSERT_TRUE(std::filesystem::is_regular_file(dir / "Bass.wav"));
    const io::LoadedAudio bass = io::load_audio((dir / "Bass.wav").string());
    ASSERT_EQ(bass.audio.frames(), stems[1].scaled->frames());
    double worst = 0.0;
    for (std::size_t c = 0; c < 2; ++c) {
        for (std::size_t i = 0; i < bass.audio.frames(); ++i) {
            worst = std::max(worst, std::abs(bass.audio[c][i] - (*stems[1].scaled)[c][i]));
        }
    }
    EXPECT_LE(worst, 1.0 / 8388608.0);  // one step of 24-bit PCM
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0], "Wrote processed stems: Drums, Bass.");
    EXPECT_EQ(notes[1], "Per-stem processing on: Drums.");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace velmar::master
