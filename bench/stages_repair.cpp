// The repair command end to end on the whole song (decode, repair, write): De-noise over the
// whole file as a 24-bit whole-file render and as a main-source float render, with the heap the
// run holds at its peak beyond what it started with (sampled every 2 ms).
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "commands/repair_command.h"
#include "io/audio_file.h"
#include "io/temp_file.h"
#include "heap_watch.h"
#include "stage.h"

namespace velmar::bench {
namespace {

struct Files {
    io::TempFile input = io::TempFile::in_temp_folder("velmar_bench_repair_in_", ".wav");
    io::TempFile output = io::TempFile::in_temp_folder("velmar_bench_repair_out_", ".wav");
    bool written = false;
};

void repair_stage(const std::shared_ptr<Files>& files, const AudioBuffer& song, int rate, bool main_repair) {
    if (!files->written) {
        io::save_audio(files->input.path(), song, rate);
        files->written = true;
    }
    master::RepairSettings settings;
    settings.input = files->input.path();
    settings.output = files->output.path();
    settings.parameters.de_noise_amt = 0.8;
    settings.main_repair = main_repair;
    const double seconds = static_cast<double>(song.frames()) / rate;
    HeapWatch watch;
    const auto a = std::chrono::steady_clock::now();
    master::run_repair(settings);
    const auto b = std::chrono::steady_clock::now();
    const double wall = std::chrono::duration<double>(b - a).count();
    std::printf("  repair alone %.3f s, %.1f x real time\n", wall, seconds / wall);
}

}  // namespace

void add_repair_stages(std::vector<Stage>& stages) {
    auto files = std::make_shared<Files>();
    stages.push_back({"repair --de-noise 0.8 (whole file, 24-bit)", [files](const AudioBuffer& song, int rate) {
                          repair_stage(files, song, rate, false);
                      }});
    stages.push_back({"repair --de-noise 0.8 --main-repair (float)", [files](const AudioBuffer& song, int rate) {
                          repair_stage(files, song, rate, true);
                      }});
}

}  // namespace velmar::bench
