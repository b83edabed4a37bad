// The master road against independent meters: libebur128 reads the written file's loudness
// and true peak; the report's loudness must agree with it and the master must land on its
// target under its ceiling.
#include <gtest/gtest.h>
#include <ebur128.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "commands/master_command.h"
#include "demo_song.h"
#include "dsp/true_peak.h"
#include "io/audio_file.h"

namespace velmar::master {
namespace master_reference_test {

using text::Json;
namespace fs = std::filesystem;

struct Measured {
    double lufs = 0.0;
    double true_peak_dbtp = 0.0;
};

Measured libebur128_measure(const std::string& path) {
    const io::LoadedAudio loaded = io::load_audio(path);
    const std::size_t n = loaded.audio.frames();
    std::vector<double> interleaved(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        interleaved[2 * i] = loaded.audio[0][i];
        interleaved[2 * i + 1] = loaded.audio[1][i];
    }
    ebur128_state* st = ebur128_init(2, static_cast<unsigned>(loaded.sample_rate), EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    EXPECT_EQ(ebur128_add_frames_double(st, interleaved.data(), n), EBUR128_SUCCESS);
    Measured m;
    EXPECT_EQ(ebur128_loudness_global(st, &m.lufs), EBUR128_SUCCESS);
    double peak = 0.0;
    for (unsigned c = 0; c < 2; ++c) {
        double p = 0.0;
        EXPECT_EQ(ebur128_true_peak(st, c, &p), EBUR128_SUCCESS);
        peak = std::max(peak, p);
    }
    m.true_peak_dbtp = 20.0 * std::log10(peak);
    ebur128_destroy(&st);
    return m;
}

class MasterReference : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("velmar_master_ref_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        song_ = (dir_ / "song.wav").string();
        io::save_audio(song_, demo::make_demo_song({20.0, 44100, 1}), 44100);
    }
    void TearDown() override { fs::remove_all(dir_); }

    Json record(const std::string& output) const {
        Json r = cli::option_defaults("master");
        r["cmd"] = "master";
        r["input"] = song_;
        r["output"] = output;
        return r;
    }

    fs::path dir_;
    std::string song_;
};

TEST_F(MasterReference, ReportedLoudnessAgreesWithLibebur128AndTheCeilingHolds) {
    const std::string out = (dir_ / "out.wav").string();
    const Json report = master_core(record(out));
    const Measured measured = libebur128_measure(out);
    EXPECT_NEAR(report["after"]["lufs"].get<double>(), measured.lufs, 0.1);
    const double ceiling = report["plan"]["ceiling_db"].get<double>();
    EXPECT_LE(report["after"]["true_peak_db"].get<double>(), ceiling);
    // The written file read back: the engine's export-precision meter may exceed the ceiling
    // only by the 24-bit rounding of the samples (below 1e-5 dB); libebur128's 4x interpolator
    // reads the same peaks through another filter, within 0.1 dB.
    const io::LoadedAudio written = io::load_audio(out);
    EXPECT_LE(dsp::true_peak_db(written.audio, written.sample_rate, 8, "export"), ceiling + 1e-5);
    EXPECT_LE(measured.true_peak_dbtp, ceiling + 0.1);
}

TEST_F(MasterReference, WithoutPushTheTargetIsMetWithinOneLu) {
    for (const double target : {-14.0, -16.0}) {
        const std::string out = (dir_ / "target.wav").string();
        Json r = record(out);
        r["target_lufs"] = target;
        const Json report = master_core(r);
        EXPECT_EQ(report["plan"]["target_lufs"], target);
        EXPECT_NEAR(libebur128_measure(out).lufs, target, 1.0) << target;
    }
}

// Three generated songs of three crest factors (3 s each): noise with a faint chord, a chord
// over noise, and the chord over noise with decaying kicks every half second standing above it.
AudioBuffer crest_song(double kick, double chord, double noise_level) {
    constexpr double RATE = 44100.0;
    AudioBuffer x(2, static_cast<std::size_t>(3 * RATE));
    std::uint32_t noise = 12345;
    for (std::size_t i = 0; i < x.frames(); ++i) {
        const double t = static_cast<double>(i) / RATE;
        const double since = std::fmod(t, 0.5);
        const double thump = std::exp(-since / 0.06) * std::sin(2.0 * M_PI * (55.0 + 90.0 * std::exp(-since / 0.02)) * since);
        double tones = 0.0;
        for (const double f : {110.0, 220.0, 277.2, 329.6, 440.0, 880.0, 1760.0}) tones += std::sin(2.0 * M_PI * f * t);
        for (std::size_t c = 0; c < 2; ++c) {
            noise = noise * 1664525u + 1013904223u;
            const double white = static_cast<double>(noise) / 4294967295.0 * 2.0 - 1.0;
            x[c][i] = kick * thump + chord * tones + noise_level * white;
        }
    }
    return x;
}

AudioBuffer crest_song(int which) {
    if (which == 0) return crest_song(0.0, 0.005, 0.25);
    if (which == 1) return crest_song(0.0, 0.03, 0.15);
    return crest_song(0.25, 0.03, 0.1);
}

double crest_factor_db(const AudioBuffer& x) {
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

struct LoudTarget {
    const char* target;  // the target id, which sets the ceiling
    double lufs;
};

// Each song mastered to each target lands within 0.3 LU by libebur128 with no true peak over
// the ceiling; the loud ones get there only because the makeup is corrected after the limiter.
class MasterReachesTarget : public MasterReference, public ::testing::WithParamInterface<int> {};

TEST_P(MasterReachesTarget, WithinThreeTenthsOfALuUnderTheCeiling) {
    const AudioBuffer song = crest_song(GetParam());
    const std::string input = (dir_ / "crest.wav").string();
    io::save_audio(input, song, 44100);
    std::printf("song %d: crest factor %.1f dB\n", GetParam(), crest_factor_db(song));

    constexpr LoudTarget TARGETS[] = {{"apple", -16.0}, {"streaming", -14.0}, {"streaming", -11.0}, {"cd", -9.0},
                                      {"club", -7.0}};
    std::string analysis;  // the song's analysis, measured once and reused by every target
    for (const LoudTarget& t : TARGETS) {
        const std::string out = (dir_ / "loud.wav").string();
        Json r = record(out);
        r["input"] = input;
        r["target"] = t.target;
        r["target_lufs"] = t.lufs;
        r["analysis_json"] = analysis;
        const Json report = master_core(r);
        if (analysis.empty()) analysis = report["before"].dump();
        const Measured measured = libebur128_measure(out);
        const double ceiling = report["plan"]["ceiling_db"].get<double>();
        const io::LoadedAudio written = io::load_audio(out);
        const double engine_peak = dsp::true_peak_db(written.audio, written.sample_rate, 8, "export");
        std::printf("  %6.1f LUFS target, %4.1f dBTP ceiling: %7.2f LUFS, %6.2f dBTP (libebur128), %6.2f dBTP, makeup %.2f dB\n",
                    t.lufs, ceiling, measured.lufs, measured.true_peak_dbtp, engine_peak,
                    report["makeup_gain_db"].get<double>());
        EXPECT_NEAR(report["after"]["lufs"].get<double>(), measured.lufs, 0.1);
        EXPECT_LE(engine_peak, ceiling + 1e-5);
        EXPECT_LE(measured.true_peak_dbtp, ceiling + 0.1);
        // Held by the stricter reading, the sparse song's -7 LUFS is out of reach (its last
        // 2.9 dB of makeup gain 0.06 LU): there, and only there, the note says why.
        const bool out_of_reach = GetParam() == 2 && t.lufs == -7.0;
        if (!out_of_reach) {
            EXPECT_NEAR(measured.lufs, t.lufs, 0.3) << t.target << " " << t.lufs;
        }
        bool noted = false;
        for (const Json& note : report["plan"]["notes"]) {
            const std::string text = note.get<std::string>();
            if (text.find("short of the") == std::string::npos) continue;
            noted = true;
            EXPECT_NE(text.find("the limiter reached its drive limit at -0.3 dBTP"), std::string::npos) << text;
        }
        EXPECT_EQ(noted, out_of_reach && measured.lufs < t.lufs - 0.3) << t.target << " " << t.lufs;
    }
}

INSTANTIATE_TEST_SUITE_P(ThreeCrestFactors, MasterReachesTarget, ::testing::Values(0, 1, 2));

// Kicks far above a faint rest cannot reach -7 LUFS under a -0.3 dBTP ceiling: the makeup
// reaches its +18 dB cap first. The master keeps what it reached and its notes say by how much
// it fell short, and why.
TEST_F(MasterReference, ATargetTheMakeupCapCannotReachIsNotedWithItsShortfall) {
    const std::string input = (dir_ / "kicks.wav").string();
    io::save_audio(input, crest_song(0.8, 0.02, 0.02), 44100);
    const std::string out = (dir_ / "kicks_out.wav").string();
    Json r = record(out);
    r["input"] = input;
    r["target"] = "club";
    const Json report = master_core(r);
    const double measured = libebur128_measure(out).lufs;
    ASSERT_LT(measured, -7.5);
    const std::string last = report["plan"]["notes"].back().get<std::string>();
    EXPECT_EQ(report["makeup_gain_db"].get<double>(), 18.0);
    const std::string lead = "LU short of the -7.0 LUFS target: the makeup gain stops at +18.0 dB.";
    ASSERT_NE(last.find(lead), std::string::npos) << last;
    // "Loudness reached L LUFS, S LU short of ...": S is the target less what the master reached.
    const std::size_t comma = last.find(", ");
    const double shortfall = std::stod(last.substr(comma + 2));
    EXPECT_NEAR(shortfall, -7.0 - measured, 0.15) << last;
}

// A push drives the limiter harder, not the master past its target: it lands on the target
// with more limiting than without.
TEST_F(MasterReference, APushIsHeldOnTheTarget) {
    const std::string out = (dir_ / "pushed.wav").string();
    Json r = record(out);
    r["input"] = song_;
    const Json plain = master_core(r);
    r["limiter_push_db"] = 3.0;
    const Json pushed = master_core(r);
    EXPECT_NEAR(libebur128_measure(out).lufs, -14.0, 0.3);
    EXPECT_GT(pushed["limiter_gain_reduction_db"].get<double>(), plain["limiter_gain_reduction_db"].get<double>());
}

TEST_F(MasterReference, TheSongsSpanThreeCrestFactors) {
    const double dense = crest_factor_db(crest_song(0));
    const double moderate = crest_factor_db(crest_song(1));
    const double sparse = crest_factor_db(crest_song(2));
    EXPECT_LT(dense + 2.0, moderate);
    EXPECT_LT(moderate + 2.0, sparse);
}

}  // namespace
}  // namespace velmar::master
