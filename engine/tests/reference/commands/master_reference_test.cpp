// The master road against independent meters: libebur128 reads the written file's loudness
// and true peak; the report's loudness must agree with it and the master must land on its
// target under its ceiling.
#include <gtest/gtest.h>
#include <ebur128.h>
#include <unistd.h>

#include <cmath>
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

}  // namespace
}  // namespace velmar::master
