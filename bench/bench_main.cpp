// Times each heavy stage on a generated 4-minute stereo song and prints x real time
// (audio seconds processed per wall-clock second). Figures, not pass/fail.
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "demo_song.h"
#include "dsp/adaptive_limiter.h"
#include "dsp/band_split.h"
#include "dsp/compressor.h"
#include "dsp/limiter.h"
#include "dsp/stereo_width.h"

namespace {

struct Stage {
    std::string name;
    std::function<void(const velmar::AudioBuffer&, int)> run;
};

void report(const std::string& name, double audio_sec, double wall_sec) {
    std::printf("%-40s %8.3f s  %10.1f x real time\n", name.c_str(), wall_sec, audio_sec / wall_sec);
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
    // Dynamics: the three-band glue compression of the render chain, and both limiters
    // driven 12 dB into the song with the chain's settings.
    stages.push_back({"band split + 3-band compressor (glue)", [](const velmar::AudioBuffer& x, int fs) {
        using namespace velmar::dsp;
        const ThreeBands bands = split_bands(x, fs, 180.0, 3500.0);
        const std::vector<double> reference = compressor_reference_db(x, fs, -20.0);
        const double offsets[] = {-2.5, -6.0, -15.0};
        const double attack[] = {34.0, 30.0, 24.0}, release[] = {420.0, 380.0, 320.0};
        const velmar::AudioBuffer* band[] = {&bands.low, &bands.mid, &bands.high};
        for (int b = 0; b < 3; ++b) {
            std::vector<double> threshold(reference);
            for (double& t : threshold) t += offsets[b] + 12.0 - 20.0 * 0.5;
            compress(*band[b], fs, threshold, 1.375,
                     {.attack_ms = attack[b], .release_ms = release[b], .knee_db = 9.0,
                      .detector = CompressorDetector::rms, .lookahead_ms = 3.0, .sidechain_hpf_hz = 80.0,
                      .processing_revision = 2});
        }
    }});
    const auto driven = [](const velmar::AudioBuffer& x) {
        velmar::AudioBuffer y = x;
        for (auto& ch : y.channels) {
            for (double& v : ch) v *= 3.981071705534973;  // +12 dB
        }
        return y;
    };
    stages.push_back({"limiter (8x, 2.5 ms, +12 dB drive)", [driven](const velmar::AudioBuffer& x, int fs) {
        velmar::dsp::limit(driven(x), fs, {.lookahead_ms = 2.5, .release_ms = 90.0, .processing_revision = 2});
    }});
    stages.push_back({"adaptive limiter (4 bands, +12 dB)", [driven](const velmar::AudioBuffer& x, int fs) {
        velmar::dsp::adaptive_limit(driven(x), fs, {.processing_revision = 2});
    }});
    stages.push_back({"multiband width (revision 2)", [](const velmar::AudioBuffer& x, int fs) {
        velmar::dsp::multiband_widen(x, 1.2, fs, {.low = 0.8, .high = 1.3}, 2);
    }});
    for (const auto& stage : stages) {
        const auto a = std::chrono::steady_clock::now();
        stage.run(song, rate);
        const auto b = std::chrono::steady_clock::now();
        report(stage.name, duration_sec, std::chrono::duration<double>(b - a).count());
    }
    return 0;
}
