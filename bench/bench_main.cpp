// Times each heavy stage on a generated 4-minute stereo song and prints x real time
// (audio seconds processed per wall-clock second). Figures, not pass/fail.
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "demo_song.h"
#include "io/audio_file.h"
#include "io/temp_file.h"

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
    // Audio files: one scratch file in the temporary folder, removed at the end.
    const auto wav_file = velmar::io::TempFile::in_temp_folder("velmar_bench_", ".wav");
    const auto flac_file = velmar::io::TempFile::in_temp_folder("velmar_bench_", ".flac");
    stages.push_back({"save_audio 24-bit WAV", [&](const velmar::AudioBuffer& audio, int r) {
                          velmar::io::save_audio(wav_file.path(), audio, r);
                      }});
    stages.push_back({"load_audio 24-bit WAV", [&](const velmar::AudioBuffer&, int) {
                          velmar::io::load_audio(wav_file.path());
                      }});
    stages.push_back({"save_audio 24-bit FLAC", [&](const velmar::AudioBuffer& audio, int r) {
                          velmar::io::save_audio(flac_file.path(), audio, r);
                      }});
    stages.push_back({"load_audio 24-bit FLAC", [&](const velmar::AudioBuffer&, int) {
                          velmar::io::load_audio(flac_file.path());
                      }});
    for (const auto& stage : stages) {
        const auto a = std::chrono::steady_clock::now();
        stage.run(song, rate);
        const auto b = std::chrono::steady_clock::now();
        report(stage.name, duration_sec, std::chrono::duration<double>(b - a).count());
    }
    return 0;
}
