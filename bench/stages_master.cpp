// The whole master road as the application runs it: `velmar-engine master` on the song
// written as a 24-bit WAV, once with the default chain and once with every stage on, each in
// its own process so its peak memory can be read. For comparison, ffmpeg's two-pass loudness
// normalisation (a measuring pass, then a render pass) on the same file when ffmpeg is there.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "child_run.h"
#include "io/audio_file.h"
#include "stage.h"

namespace velmar::bench {
namespace {

void print_run(const char* name, double audio_sec, const ChildRun& run) {
    add_table_row(name, run.ok, run.wall_sec, run.cpu_sec, run.peak_bytes);
    if (!run.ok) {
        std::printf("  %-42s failed\n", name);
        return;
    }
    std::printf("  %-42s %8.3f s  %10.1f x real time  peak %7.1f MiB\n", name, run.wall_sec, audio_sec / run.wall_sec,
                static_cast<double>(run.peak_bytes) / 1048576.0);
}

const std::vector<std::string> EVERY_STAGE = {
    "--compression-2", "0.4", "--bass-control-amount", "0.5", "--drive", "0.4", "--analog-depth", "0.5",
    "--dyneq-low", "0.5", "--dyneq-low-mid", "0.5", "--dyneq-mid", "0.5", "--dyneq-presence", "0.5",
    "--dyneq-high-mid", "0.5", "--dyneq-high", "0.5", "--soothe", "0.5", "--air", "0.5", "--clarity-amount", "0.5",
    "--de-mud", "0.4", "--de-ess", "0.4", "--sub-rumble", "0.4", "--click-pop", "0.4", "--harshness", "0.4",
    "--width-pct", "120", "--width-high-pct", "130", "--bass-mono", "100", "--impact-low-attack", "0.4",
    "--impact-high-sustain", "-0.3", "--resonance-notches", "3150:8:3:mid", "--limiter-push-db", "1",
    "--fade-in", "1", "--fade-out", "3",
    "--precision-json", R"({"temporal": {"enabled": true, "transient": {"bassDB": 1.0}}, "stereo": {"recoverEnabled": true}})"};

void master_stage(const AudioBuffer& song, int rate) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("velmar_bench_master_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string input = (dir / "song.wav").string();
    const std::string output = (dir / "master.wav").string();
    io::save_audio(input, song, rate);
    const double audio_sec = static_cast<double>(song.frames()) / rate;

    const ChildRun plain = run_program({VELMAR_ENGINE_PATH, "master", input, output});
    print_run("master, default chain", audio_sec, plain);
    std::vector<std::string> every = {VELMAR_ENGINE_PATH, "master", input, output};
    every.insert(every.end(), EVERY_STAGE.begin(), EVERY_STAGE.end());
    print_run("master, every stage on", audio_sec, run_program(every));

    const std::string null_out = "/dev/null";
    const ChildRun measure = run_program({"ffmpeg", "-nostdin", "-hide_banner", "-i", input, "-af",
                                        "loudnorm=I=-14:TP=-1:LRA=11:print_format=json", "-f", "null", "-"});
    const ChildRun render = run_program({"ffmpeg", "-nostdin", "-hide_banner", "-y", "-i", input, "-af",
                                       "loudnorm=I=-14:TP=-1:LRA=11", "-ar", std::to_string(rate), "-c:a", "pcm_s24le",
                                       (dir / "ffmpeg.wav").string()});
    if (measure.ok && render.ok && plain.ok) {
        const double ffmpeg_sec = measure.wall_sec + render.wall_sec;
        std::printf("  %-42s %8.3f s  (master default = %.2f x this; goal <= 0.3)\n", "ffmpeg loudnorm, two passes",
                    ffmpeg_sec, plain.wall_sec / ffmpeg_sec);
    } else {
        std::printf("  %-42s not available\n", "ffmpeg loudnorm, two passes");
    }
    std::filesystem::remove_all(dir);
    // The stage row shows the default master's own figures, and the stage is not repeated.
    if (plain.ok) report_instead(plain.wall_sec, plain.cpu_sec, plain.peak_bytes);
}

}  // namespace

void add_master_stages(std::vector<Stage>& stages) {
    stages.push_back({"master command (default chain; lines above)", master_stage});
}

}  // namespace velmar::bench
