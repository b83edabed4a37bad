// Times each heavy stage on a generated 4-minute stereo song and prints x real time
// (audio seconds processed per wall-clock second). Figures, not pass/fail.
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "demo_song.h"
#include "dsp/loudness_meter.h"
#include "dsp/true_peak.h"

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
    stages.push_back({"integrated loudness (whole song)", [](const velmar::AudioBuffer& x, int fs) {
                          std::printf("  %.2f LUFS\n", velmar::dsp::integrated_loudness(x, fs));
                      }});
    stages.push_back({"true peak, export precision (whole song)", [](const velmar::AudioBuffer& x, int fs) {
                          std::printf("  %.2f dBTP\n", velmar::dsp::true_peak_db(x, fs));
                      }});
    for (const auto& stage : stages) {
        const auto a = std::chrono::steady_clock::now();
        stage.run(song, rate);
        const auto b = std::chrono::steady_clock::now();
        report(stage.name, duration_sec, std::chrono::duration<double>(b - a).count());
    }
    return 0;
}
