// Masters of bright songs, their encodes and their checks, read by meters outside the engine:
// ffmpeg's ebur128 true-peak meter and the definition of an 8x windowed-sinc reconstruction
// (+-64 frames, Kaiser beta 8). Both must find every file within its ceiling, and the engine's
// own reports must never read a file lower than the reconstruction does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/engine_runner.h"
#include "core/audio_buffer.h"
#include "demo_song.h"
#include "io/audio_file.h"

namespace velmar::test {
namespace master_ceiling_cli_test {

constexpr int RATE = 44100;
// The 16-bit rounding of a file at the ceiling can lift an interpolated peak by a few 1e-5 of
// full scale: 0.001 dB covers it (24-bit rounding is 256 times smaller).
constexpr double ROUNDING_DB = 0.001;
// How far the reconstruction reference may read above the ceiling.
constexpr double RECONSTRUCTION_MARGIN_DB = 0.1;

// A bright song: kicks, a chord of band-limited sawtooth partials up to 95 % of Nyquist and a
// hi-hat of sixty partials of random phase between 12 and 21 kHz, struck every eighth note.
AudioBuffer bright_song(double seconds) {
    const auto n = static_cast<std::size_t>(seconds * RATE);
    AudioBuffer x(2, n);
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    struct Partial {
        double hz, phase, level;
    };
    std::vector<Partial> hat;
    for (int k = 0; k < 60; ++k) hat.push_back({12000.0 + 9000.0 * unit(gen), 2.0 * M_PI * unit(gen), 0.012});
    std::vector<Partial> saw;
    for (const double root : {110.0, 138.6, 164.8}) {
        for (int h = 1; root * h < 0.95 * RATE / 2; ++h) saw.push_back({root * h, 0.0, 0.06 / h});
    }
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / RATE;
        const double beat = std::fmod(t, 0.5), eighth = std::fmod(t, 0.25);
        double v = 0.45 * std::exp(-beat / 0.08) * std::sin(2.0 * M_PI * (50.0 + 120.0 * std::exp(-beat / 0.015)) * beat);
        for (const Partial& p : saw) v += p.level * std::sin(2.0 * M_PI * p.hz * t);
        double h = 0.0;
        for (const Partial& p : hat) h += p.level * std::sin(2.0 * M_PI * p.hz * t + p.phase);
        v += std::exp(-eighth / 0.04) * h;
        x[0][i] = v;
        x[1][i] = 0.9 * v;
    }
    return x;
}

// The standard meter is ffmpeg's; without ffmpeg on PATH the test has nothing to compare with.
bool ffmpeg_available() {
    try {
        return run_program("ffmpeg", {"-hide_banner", "-version"}).exit_status == 0;
    } catch (const std::exception&) {
        return false;
    }
}

double ffmpeg_true_peak_dbtp(const std::string& path) {
    const RunResult run = run_program("ffmpeg", {"-nostats", "-hide_banner", "-i", path, "-af",
                                                 "ebur128=peak=true:metadata=1,ametadata=mode=print:key=lavfi.r128.true_peak",
                                                 "-f", "null", "-"});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    // Each frame prints the running true peak (linear) as "lavfi.r128.true_peak=V".
    const std::string key = "lavfi.r128.true_peak=";
    double peak = 0.0;
    for (std::size_t at = run.err.find(key); at != std::string::npos; at = run.err.find(key, at + 1)) {
        peak = std::max(peak, std::stod(run.err.substr(at + key.size())));
    }
    EXPECT_GT(peak, 0.0) << run.err;
    return 20.0 * std::log10(peak);
}

// The largest value of the 8x windowed-sinc reconstruction, from its definition: the
// position k + q/8 weighs frame k - 63 + j by sinc(d) w(d), d its distance, w a Kaiser window
// (beta 8) over +-64 frames.
double windowed_sinc_peak_dbtp(const std::string& path) {
    constexpr int R = 64;
    const auto i0 = [](double v) {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 60; ++k) {
            term *= (v / (2.0 * k)) * (v / (2.0 * k));
            sum += term;
        }
        return sum;
    };
    double weight[8][2 * R];
    for (int q = 1; q < 8; ++q) {
        for (int j = 0; j < 2 * R; ++j) {
            const double d = static_cast<double>(j - R + 1) - q / 8.0;
            weight[q][j] = std::sin(M_PI * d) / (M_PI * d) * i0(8.0 * std::sqrt(1.0 - (d / R) * (d / R))) / i0(8.0);
        }
    }
    const io::LoadedAudio loaded = io::load_audio(path);
    double peak = 0.0;
    for (const auto& channel : loaded.audio.channels) {
        // Frames outside the file count as zero: R of them on either side.
        std::vector<double> padded(channel.size() + 2 * R, 0.0);
        std::copy(channel.begin(), channel.end(), padded.begin() + R);
        for (std::size_t k = 0; k < channel.size(); ++k) {
            peak = std::max(peak, std::abs(channel[k]));
            const double* frames = padded.data() + k + 1;  // frame k - R + 1
            for (int q = 1; q < 8; ++q) {
                double acc = 0.0;
                for (int j = 0; j < 2 * R; ++j) acc += frames[j] * weight[q][j];
                peak = std::max(peak, std::abs(acc));
            }
        }
    }
    return 20.0 * std::log10(peak);
}

double verified_true_peak_dbtp(const std::string& path, double ceiling) {
    const RunResult run = run_engine({"verify-export", path, "--ceiling-db", std::to_string(ceiling)});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    return nlohmann::json::parse(run.out)["true_peak_db"].get<double>();
}

struct Song {
    const char* name;
    AudioBuffer (*make)();
};

AudioBuffer bright() { return bright_song(2.5); }
AudioBuffer demo_song() { return demo::make_demo_song({5.0, RATE, 1}); }

class MasterCeiling : public ::testing::TestWithParam<Song> {};

// Mastered to -9 LUFS under -0.3 dBTP as 24- and 16-bit WAV, and each encoded to FLAC:
// ffmpeg reads every file within the ceiling, the reconstruction within 0.1 dB of it; the
// report calls the master at the ceiling and verify-export reads no file lower than the
// reconstruction. The source itself, far over, is read over by verify-export as well.
TEST_P(MasterCeiling, StandardMetersFindEveryDeliveryWithinTheCeiling) {
    if (!ffmpeg_available()) {
        GTEST_SKIP() << "ffmpeg is not installed: its ebur128 true-peak meter is the standard read here";
    }
    const TempDir dir;
    const std::string source = dir.file("song.wav");
    io::save_audio(source, GetParam().make(), RATE, io::SampleFormat::PCM_24);
    constexpr double CEILING = -0.3;

    const RunResult master24 = run_engine({"master", source, dir.file("m24.wav"), "--target", "cd"});
    ASSERT_EQ(master24.exit_status, 0) << master24.err;
    const nlohmann::json report = nlohmann::json::parse(master24.out);
    ASSERT_EQ(report["plan"]["ceiling_db"].get<double>(), CEILING);
    EXPECT_LE(report["after"]["true_peak_db"].get<double>(), CEILING);
    const RunResult master16 = run_engine({"master", source, dir.file("m16.wav"), "--target", "cd", "--bitdepth", "16"});
    ASSERT_EQ(master16.exit_status, 0) << master16.err;
    for (const char* bits : {"24", "16"}) {
        const std::string wav = dir.file(std::string("m") + bits + ".wav");
        const std::string flac = dir.file(std::string("m") + bits + ".flac");
        const RunResult encoded = run_engine({"encode", wav, flac, "--format", "flac"});
        ASSERT_EQ(encoded.exit_status, 0) << encoded.err;
    }

    for (const char* file : {"m24.wav", "m16.wav", "m24.flac", "m16.flac"}) {
        const std::string path = dir.file(file);
        const double reconstruction = windowed_sinc_peak_dbtp(path);
        EXPECT_LE(ffmpeg_true_peak_dbtp(path), CEILING + ROUNDING_DB) << file;
        EXPECT_LE(reconstruction, CEILING + RECONSTRUCTION_MARGIN_DB) << file;
        const double verified = verified_true_peak_dbtp(path, CEILING);
        EXPECT_LE(verified, CEILING + ROUNDING_DB) << file;
        EXPECT_GE(verified, reconstruction - 0.05) << file;
    }
    const double source_reconstruction = windowed_sinc_peak_dbtp(source);
    EXPECT_GE(verified_true_peak_dbtp(source, CEILING), source_reconstruction - 0.05);
}

INSTANTIATE_TEST_SUITE_P(BrightAndDemo, MasterCeiling,
                         ::testing::Values(Song{"bright", bright}, Song{"demo", demo_song}),
                         [](const ::testing::TestParamInfo<Song>& info) { return std::string(info.param.name); });

}  // namespace master_ceiling_cli_test
}  // namespace velmar::test
