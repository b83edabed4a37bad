// The loudness stage on generated songs that are hard on it: a gated song of high crest
// (loud for a fifth of the time, at 8 % level for the rest) and a dense loud song. The master
// lands within 0.3 LU of its target by libebur128, or its note gives the true reason and its
// number; more makeup never makes a passage of the limited song quieter.
#include <gtest/gtest.h>
#include <ebur128.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "commands/master_command.h"
#include "core/audio_buffer.h"
#include "dsp/loudness_meter.h"
#include "io/audio_file.h"
#include "plan/master_plan.h"
#include "render/loudness_stage.h"

namespace velmar::master {
namespace master_fidelity_reference_test {

using text::Json;
namespace fs = std::filesystem;
constexpr int RATE = 44100;

// A kick every half second, a chord of six harmonics on five notes and noise; gated: full level
// for the first `open` seconds of every `period`, `quiet` (8 %) of it for the rest.
AudioBuffer gated_song(double seconds, double period, double open, double kick_level, double noise_level,
                       double quiet = 0.08) {
    const auto n = static_cast<std::size_t>(seconds * RATE);
    AudioBuffer x(2, n);
    std::uint32_t noise = 2024;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / RATE;
        const double beat = std::fmod(t, 0.5);
        const double kick = std::exp(-beat / 0.08) * std::sin(2.0 * M_PI * (50.0 + 120.0 * std::exp(-beat / 0.015)) * beat);
        double chord = 0.0;
        for (const double f : {110.0, 164.8, 220.0, 277.2, 329.6}) {
            for (int k = 1; k <= 6; ++k) chord += std::sin(2.0 * M_PI * f * k * t) / k;
        }
        const double gate = std::fmod(t, period) < open ? 1.0 : quiet;
        for (std::size_t c = 0; c < 2; ++c) {
            noise = noise * 1664525u + 1013904223u;
            const double white = static_cast<double>(noise) / 4294967295.0 * 2.0 - 1.0;
            x[c][i] = gate * (kick_level * kick + 0.04 * chord + noise_level * white);
        }
    }
    return x;
}

constexpr double GATE_PERIOD_SEC = 4.0, GATE_OPEN_SEC = 0.8;
// Made once for the program: each target masters the same song and measures it at the cap.
const AudioBuffer& high_crest_song() {
    static const AudioBuffer song = gated_song(8.0, GATE_PERIOD_SEC, GATE_OPEN_SEC, 0.5, 0.05);
    return song;
}
// Ungated, with the noise up and the kick down: dense.
AudioBuffer dense_song() { return gated_song(6.0, 1.0, 1.0, 0.08, 0.3); }

double crest_db(const AudioBuffer& x) {
    double peak = 0.0, power = 0.0;
    for (const auto& channel : x.channels) {
        for (const double v : channel) {
            peak = std::max(peak, std::abs(v));
            power += v * v;
        }
    }
    power /= static_cast<double>(x.frames() * x.channel_count());
    return 20.0 * std::log10(peak) - 10.0 * std::log10(power);
}

double libebur128_lufs(const std::string& path) {
    const io::LoadedAudio loaded = io::load_audio(path);
    const std::size_t n = loaded.audio.frames();
    std::vector<double> interleaved(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        interleaved[2 * i] = loaded.audio[0][i];
        interleaved[2 * i + 1] = loaded.audio[1][i];
    }
    ebur128_state* st = ebur128_init(2, static_cast<unsigned>(loaded.sample_rate), EBUR128_MODE_I);
    EXPECT_EQ(ebur128_add_frames_double(st, interleaved.data(), n), EBUR128_SUCCESS);
    double lufs = 0.0;
    EXPECT_EQ(ebur128_loudness_global(st, &lufs), EBUR128_SUCCESS);
    ebur128_destroy(&st);
    return lufs;
}

// "Loudness reached L LUFS, S LU short of the T LUFS target: <reason>" as the last note, or none.
struct Shortfall {
    bool noted = false;
    double shortfall = 0.0;
    std::string reason;
};
Shortfall shortfall_note(const Json& report) {
    Shortfall s;
    for (const Json& note : report["plan"]["notes"]) {
        const std::string text = note.get<std::string>();
        if (text.rfind("Loudness reached ", 0) != 0) continue;
        s.noted = true;
        s.shortfall = std::stod(text.substr(text.find(", ") + 2));
        s.reason = text.substr(text.find("target: ") + 8);
    }
    return s;
}

class LoudTargets : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("velmar_fidelity_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Masters `song` to `target`; returns the report and the written file's loudness.
    std::pair<Json, double> master(const AudioBuffer& song, const char* target, const char* architecture = "classic") {
        const std::string input = (dir_ / "in.wav").string(), output = (dir_ / "out.wav").string();
        io::save_audio(input, song, RATE);
        Json r = cli::option_defaults("master");
        r["cmd"] = "master";
        r["input"] = input;
        r["output"] = output;
        r["target"] = target;
        r["limiter_architecture"] = architecture;
        Json report = master_core(r);
        return {report, libebur128_lufs(output)};
    }

    fs::path dir_;
};

// The final limiter as the plan picks it: each architecture, each release, the first and the
// newest processing revision (the app's).
struct LimiterRow {
    const char* name;
    LimiterArchitecture architecture;
    const char* release;
    std::int64_t revision;
};
constexpr LimiterRow LIMITER_ROWS[] = {
    {"classic clean r1", LimiterArchitecture::classic, "clean", 1},
    {"classic punchy r3", LimiterArchitecture::classic, "punchy", 3},
    {"classic smooth r3", LimiterArchitecture::classic, "smooth", 3},
    {"adaptive clean r3", LimiterArchitecture::adaptive, "clean", 3},
};

// `song` through the loudness stage of `row` at a fixed makeup, under -0.3 dBTP.
AudioBuffer limited_at(const AudioBuffer& song, const LimiterRow& row, double makeup) {
    MasterPlan plan;
    plan.target_lufs.value = -9.0;
    plan.ceiling_db = -0.3;
    plan.limiter_architecture = row.architecture;
    plan.limiter_release = row.release;
    plan.processing_revision = row.revision;
    AudioBuffer x = song;
    std::vector<std::string> notes;
    RenderOptions options;
    options.fixed_makeup_db = makeup;
    run_loudness_stage(x, RATE, plan, notes, options);
    return x;
}

// The limiter alone, at fixed makeups from 8 to 18 dB: the loud passages and the quiet ones,
// each measured on its own, never get quieter as the makeup rises. The integrated loudness of
// the whole does fall (by several LU between two makeups): the limiter holds the loud
// passages near the ceiling while the quiet ones rise dB for dB, until they pass the relative
// gate and join the mean. Wherever it falls, more blocks passed the gates.
TEST_F(LoudTargets, MoreMakeupNeverMakesAPassageOfTheGatedSongQuieter) {
    // One gate period is enough to show the fall.
    const AudioBuffer song = gated_song(GATE_PERIOD_SEC, GATE_PERIOD_SEC, GATE_OPEN_SEC, 0.5, 0.05);
    ASSERT_GT(crest_db(song), 19.0);
    for (const LimiterRow& row : LIMITER_ROWS) {
        // Held near 10 dB of reduction, the adaptive limiter's loud passages stay level within
        // thousandths of a LU (its band trims move with the drive); the classic one's rise.
        const double slack = row.architecture == LimiterArchitecture::adaptive ? 0.01 : 0.0;
        double last_loud = -1e9, last_quiet = -1e9, last_whole = -1e9;
        std::size_t last_blocks = 0;
        bool fell = false;
        for (double makeup = 8.0; makeup <= 18.0; makeup += 2.0) {
            const AudioBuffer x = limited_at(song, row, makeup);
            AudioBuffer loud(2, 0), quiet(2, 0);
            for (std::size_t i = 0; i < x.frames(); ++i) {
                const bool open = std::fmod(static_cast<double>(i) / RATE, GATE_PERIOD_SEC) < GATE_OPEN_SEC;
                AudioBuffer& to = open ? loud : quiet;
                for (std::size_t c = 0; c < 2; ++c) to[c].push_back(x[c][i]);
            }
            const double loud_lufs = dsp::integrated_loudness(loud, RATE);
            const double quiet_lufs = dsp::integrated_loudness(quiet, RATE);
            const dsp::GatedLoudness whole = dsp::gated_integrated_loudness(x, RATE);
            std::printf("%s, makeup %4.1f dB: loud %6.2f, quiet %6.2f, whole %6.2f LUFS (%zu blocks)\n", row.name,
                        makeup, loud_lufs, quiet_lufs, whole.lufs, whole.gated_blocks);
            EXPECT_GE(loud_lufs, last_loud - slack) << row.name << " at " << makeup;
            EXPECT_GE(quiet_lufs, last_quiet - slack) << row.name << " at " << makeup;
            if (whole.lufs < last_whole) {
                fell = true;
                EXPECT_GT(whole.gated_blocks, last_blocks) << row.name << " at " << makeup;
            }
            last_loud = loud_lufs;
            last_quiet = quiet_lufs;
            last_whole = whole.lufs;
            last_blocks = whole.gated_blocks;
        }
        EXPECT_TRUE(fell) << row.name;  // the song shows the gate's fall
    }
}

// Gated in a rhythm instead (50 ms open every 250 ms, 8 % level between): every 400 ms
// loudness block holds loud bursts, so the gates keep every block at every makeup and the
// integrated loudness is the limiter's output alone. It never falls as the makeup rises.
TEST_F(LoudTargets, MoreMakeupNeverMakesARhythmicallyGatedSongQuieter) {
    const AudioBuffer song = gated_song(2.0, 0.25, 0.05, 0.5, 0.05);
    ASSERT_GT(crest_db(song), 15.0);
    for (const LimiterRow& row : LIMITER_ROWS) {
        double last = -1e9;
        std::size_t blocks = 0;
        for (double makeup = 8.0; makeup <= 18.0; makeup += 2.0) {
            const dsp::GatedLoudness whole = dsp::gated_integrated_loudness(limited_at(song, row, makeup), RATE);
            std::printf("%s, makeup %4.1f dB: %6.2f LUFS (%zu blocks)\n", row.name, makeup, whole.lufs,
                        whole.gated_blocks);
            if (blocks == 0) blocks = whole.gated_blocks;
            EXPECT_EQ(whole.gated_blocks, blocks) << row.name << " at " << makeup;  // as the song is built
            EXPECT_GE(whole.lufs, last) << row.name << " at " << makeup;
            last = whole.lufs;
        }
    }
}

// At cd (-9 LUFS) the gated song lands within 0.3 LU, or the note says that more makeup lifts
// quiet passages above the loudness gate; at club (-7), out of reach, the note says so too,
// and the master is the loudest the loop found, not the quieter one past the gate.
TEST_F(LoudTargets, GatedHighCrestSongReachesItsTargetOrNamesTheGate) {
    for (const auto& [target, lufs] : {std::pair{"cd", -9.0}, std::pair{"club", -7.0}}) {
        const auto [report, measured] = master(high_crest_song(), target);
        const Shortfall s = shortfall_note(report);
        std::printf("%s: %.2f LUFS, makeup %.2f dB, note: %s\n", target, measured,
                    report["makeup_gain_db"].get<double>(), s.reason.c_str());
        if (std::abs(measured - lufs) <= 0.3) {
            EXPECT_FALSE(s.noted) << target;
            continue;
        }
        ASSERT_TRUE(s.noted) << target;
        EXPECT_NE(s.reason.find("quiet passages rise above the loudness gate"), std::string::npos) << s.reason;
        EXPECT_NEAR(s.shortfall, lufs - measured, 0.15) << target;
        // The gate is the reason all the way up: at the makeup cap, past the fall, the song is
        // quieter than the master the loop kept.
        const double at_cap = dsp::integrated_loudness(limited_at(high_crest_song(), LIMITER_ROWS[0], 18.0), RATE);
        EXPECT_LT(at_cap, measured) << target;
    }
}

// Gated once a second (0.2 s open): the loop runs past the gate's fall and searches back below
// it, through makeups whose limiter runs began lower than they needed. The master it keeps is
// limited to its -0.3 dBTP ceiling, not below it by a lowering found at another makeup.
TEST_F(LoudTargets, AGatedSongSearchedBelowItsFallSitsAtItsCeiling) {
    const auto [report, measured] = master(gated_song(10.0, 1.0, 0.2, 0.5, 0.05), "cd");
    const Shortfall s = shortfall_note(report);
    std::printf("cd: %.2f LUFS, makeup %.2f dB, true peak %.2f dBTP, note: %s\n", measured,
                report["makeup_gain_db"].get<double>(), report["after"]["true_peak_db"].get<double>(), s.reason.c_str());
    ASSERT_GT(report["limiter_gain_reduction_db"].get<double>(), 0.0);
    EXPECT_GE(report["after"]["true_peak_db"].get<double>(), -0.33);
    if (s.noted) {
        EXPECT_NEAR(s.shortfall, -9.0 - measured, 0.15);
    }
}

// A dense song (crest under 10 dB) at cd, club and ultra: within 0.3 LU, or the note names the gain
// reduction the limiter would need, more than it already applies; limited, it sits at its
// -0.3 dBTP ceiling. The adaptive limiter at club as well: its bands' detectors read this
// bright song's peaks lower than the ceiling's reading does, which the loop must count (the
// final trim once took 0.4 dB off a master the loop had called on target, with no note).
TEST_F(LoudTargets, DenseSongReachesItsTargetOrNamesTheGainReductionItWouldNeed) {
    const AudioBuffer song = dense_song();
    ASSERT_LE(crest_db(song), 10.0);
    struct Case {
        const char* target;
        double lufs;
        const char* architecture;
    };
    for (const auto& [target, lufs, architecture] :
         {Case{"cd", -9.0, "classic"}, Case{"club", -7.0, "classic"}, Case{"ultra", -5.0, "classic"},
          Case{"club", -7.0, "adaptive"}}) {
        const auto [report, measured] = master(song, target, architecture);
        const Shortfall s = shortfall_note(report);
        std::printf("%s %s: %.2f LUFS, makeup %.2f dB, reduction %.2f dB, note: %s\n", target, architecture,
                    measured, report["makeup_gain_db"].get<double>(), report["limiter_gain_reduction_db"].get<double>(),
                    s.reason.c_str());
        // Pushed into the limiter, the master is left at its ceiling: no lowering that one
        // correction's run found is kept for the next run's.
        if (report["limiter_gain_reduction_db"].get<double>() > 0.0) {
            EXPECT_GE(report["after"]["true_peak_db"].get<double>(), -0.33) << target;
        }
        if (std::abs(measured - lufs) <= 0.3) {
            EXPECT_FALSE(s.noted) << target;
            continue;
        }
        ASSERT_TRUE(s.noted) << target;
        // Either the bound alone or, where more makeup bought almost nothing, the drive limit
        // at the ceiling first and then the bound.
        const std::string wall = "the limiter reached its drive limit at -0.3 dBTP (its last ";
        const std::string lead = "the limiter would need more than ";
        const std::size_t bound = s.reason.find(lead);
        ASSERT_TRUE(bound == 0 || (s.reason.rfind(wall, 0) == 0 && bound != std::string::npos)) << s.reason;
        const double needed = std::stod(s.reason.substr(bound + lead.size()));
        EXPECT_GT(needed, report["limiter_gain_reduction_db"].get<double>());
        EXPECT_NEAR(s.shortfall, lufs - measured, 0.15) << target;
        if (s.reason.find("more makeup than the +18.0 dB cap allows.") != std::string::npos) {
            // Bounded by what the makeup the cap leaves could give the limiter.
            const double left = 18.0 - report["makeup_gain_db"].get<double>();
            EXPECT_LE(needed, report["limiter_gain_reduction_db"].get<double>() + left + 0.05) << s.reason;
        }
    }
}

}  // namespace master_fidelity_reference_test
}  // namespace velmar::master
