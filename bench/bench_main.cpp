// Times each heavy stage on a generated 4-minute stereo song and prints x real time
// (audio seconds processed per wall-clock second). Figures, not pass/fail.
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "demo_song.h"
#include "dsp/butterworth.h"
#include "dsp/iir_filter.h"
#include "dsp/resample.h"
#include "dsp/tonal_eq.h"

namespace {

struct Stage {
    std::string name;
    std::function<void(const velmar::AudioBuffer&, int)> run;
};

void report(const std::string& name, double audio_sec, double wall_sec) {
    std::printf("%-40s %8.3f s  %10.1f x real time\n", name.c_str(), wall_sec, audio_sec / wall_sec);
}

// A broad tonal EQ in linear phase; with `narrow`, plus a 20 Hz peak at q 100, which makes
// the kernel 2097153 taps long (partitioned convolution).
std::vector<velmar::dsp::EqBand> linear_eq_bands(bool narrow) {
    std::vector<velmar::dsp::EqBand> bands(3);
    bands[0].kind = "lowshelf", bands[0].freq = 100.0, bands[0].gain = 2.0;
    bands[1].kind = "peak", bands[1].freq = 1000.0, bands[1].gain = -1.5, bands[1].q = 1.0;
    bands[2].kind = "highshelf", bands[2].freq = 8000.0, bands[2].gain = 1.0;
    if (narrow) {
        bands.push_back({});
        bands.back().kind = "peak", bands.back().freq = 20.0, bands.back().gain = -3.0, bands.back().q = 100.0;
    }
    for (auto& b : bands) b.linear_phase = true;
    return bands;
}

}  // namespace

int main(int argc, char** argv) {
    const double duration_sec = argc > 1 ? std::stod(argv[1]) : 240.0;
    const int rate = 44100;
    const auto t0 = std::chrono::steady_clock::now();
    const auto song = velmar::demo::make_demo_song({duration_sec, rate, 1});
    const auto t1 = std::chrono::steady_clock::now();
    report("demo song synthesis", duration_sec, std::chrono::duration<double>(t1 - t0).count());

    std::vector<Stage> stages;
    stages.push_back({"stereo sosfilt (4th-order Butterworth)", [](const velmar::AudioBuffer& x, int fs) {
                          const auto sos = velmar::dsp::butter_sos(4, velmar::dsp::ButterType::lowpass, 180.0 / (fs / 2.0));
                          const auto y = velmar::dsp::_sosfilt_stereo(sos, x);
                          (void)y;
                      }});
    stages.push_back({"linear-phase tonal EQ (8193 taps)", [](const velmar::AudioBuffer& x, int fs) {
                          const auto y = velmar::dsp::apply_eq(x, fs, linear_eq_bands(false));
                          (void)y;
                      }});
    stages.push_back({"linear-phase tonal EQ (2097153 taps)", [](const velmar::AudioBuffer& x, int fs) {
                          const auto y = velmar::dsp::apply_eq(x, fs, linear_eq_bands(true));
                          (void)y;
                      }});
    stages.push_back({"resample 44.1 -> 48 kHz", [](const velmar::AudioBuffer& x, int) {
                          const auto y = velmar::dsp::_resample_poly_stereo(x, 160, 147);
                          (void)y;
                      }});
    for (const auto& stage : stages) {
        const auto a = std::chrono::steady_clock::now();
        stage.run(song, rate);
        const auto b = std::chrono::steady_clock::now();
        report(stage.name, duration_sec, std::chrono::duration<double>(b - a).count());
    }
    return 0;
}
