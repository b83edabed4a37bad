// Times each heavy stage on a generated stereo song (4 minutes unless given) and prints
// x real time (audio seconds processed per wall-clock second). Figures, not pass/fail.
// Usage: velmar-bench [SECONDS] [NAME PART]
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/memory_policy.h"
#include "demo_song.h"
#include "stage.h"

namespace {

void report(const std::string& name, double audio_sec, double wall_sec) {
    std::printf("%-44s %8.3f s  %10.1f x real time\n", name.c_str(), wall_sec, audio_sec / wall_sec);
}

}  // namespace

int main(int argc, char** argv) {
    velmar::keep_freed_memory_for_reuse();
    const double duration_sec = argc > 1 ? std::stod(argv[1]) : 240.0;
    const int rate = 44100;
    const auto t0 = std::chrono::steady_clock::now();
    const auto song = velmar::demo::make_demo_song({duration_sec, rate, 1});
    const auto t1 = std::chrono::steady_clock::now();
    report("demo song synthesis", duration_sec, std::chrono::duration<double>(t1 - t0).count());

    std::vector<velmar::bench::Stage> stages;
    velmar::bench::add_io_stages(stages);
    velmar::bench::add_dsp_stages(stages);
    velmar::bench::add_export_review_stages(stages);
    velmar::bench::add_analysis_stages(stages);
    velmar::bench::add_cleanup_stages(stages);
    velmar::bench::add_dyneq_stages(stages);
    velmar::bench::add_restore_stages(stages);
    velmar::bench::add_restore_scan_stages(stages);
    velmar::bench::add_colour_stages(stages);
    velmar::bench::add_stem_stages(stages);
    velmar::bench::add_master_stages(stages);
    // An optional second argument runs only the stages whose name contains it.
    const std::string only = argc > 2 ? argv[2] : "";
    velmar::bench::add_repair_stages(stages);
    for (const auto& stage : stages) {
        if (!only.empty() && stage.name.find(only) == std::string::npos) continue;
        const auto a = std::chrono::steady_clock::now();
        stage.run(song, rate);
        const auto b = std::chrono::steady_clock::now();
        report(stage.name, duration_sec, std::chrono::duration<double>(b - a).count());
    }
    return 0;
}
