// Whole commands as a user runs them: `velmar-engine analyze` on the song written as a 24-bit
// WAV, beside one ffmpeg loudnorm analysis pass over the same file for scale. The row shows
// the engine process's own wall time and peak resident memory.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "io/audio_file.h"
#include "io/temp_file.h"
#include "stage.h"

extern char** environ;

namespace velmar::bench {
namespace {

struct ChildRun {
    bool ok = false;
    double wall_sec = 0.0;
    double cpu_sec = 0.0;
    std::size_t peak_bytes = 0;
};

// Runs a program with its output discarded; wall time and peak resident memory of the child.
ChildRun run_program(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ChildRun run;
    pid_t pid = 0;
    const auto a = std::chrono::steady_clock::now();
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    const auto b = std::chrono::steady_clock::now();
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.wall_sec = std::chrono::duration<double>(b - a).count();
    run.cpu_sec = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    run.peak_bytes = static_cast<std::size_t>(usage.ru_maxrss) * 1024;
    return run;
}

}  // namespace

void add_command_stages(std::vector<Stage>& stages) {
    auto wav_file = std::make_shared<io::TempFile>(io::TempFile::in_temp_folder("velmar_bench_", ".wav"));
    stages.push_back({"analyze command (engine process, 24-bit WAV)", [wav_file](const AudioBuffer& audio, int r) {
                          io::save_audio(wav_file->path(), audio, r);
                          const ChildRun ffmpeg = run_program({"/usr/bin/ffmpeg", "-nostdin", "-hide_banner", "-i",
                                                               wav_file->path(), "-af",
                                                               "loudnorm=print_format=json", "-f", "null", "-"});
                          const ChildRun engine = run_program({VELMAR_ENGINE_PATH, "analyze", wav_file->path()});
                          if (!engine.ok) throw std::runtime_error("velmar-engine analyze failed");
                          const double decoded_mb =
                              static_cast<double>(audio.frames() * audio.channel_count() * sizeof(double)) / 1048576.0;
                          std::printf("  decoded song %.0f MB; peak %.2f x song + %.0f MB\n", decoded_mb,
                                      static_cast<double>(engine.peak_bytes) / 1048576.0 / decoded_mb,
                                      static_cast<double>(engine.peak_bytes) / 1048576.0 - decoded_mb);
                          if (ffmpeg.ok) {
                              std::printf("  ffmpeg loudnorm analysis pass %.3f s (%.2f cpu s), %.0f MB peak; analyze = "
                                          "%.2f x its wall time\n",
                                          ffmpeg.wall_sec, ffmpeg.cpu_sec, static_cast<double>(ffmpeg.peak_bytes) / 1048576.0,
                                          engine.wall_sec / ffmpeg.wall_sec);
                          } else {
                              std::printf("  ffmpeg loudnorm pass not available\n");
                          }
                          report_instead(engine.wall_sec, engine.cpu_sec, engine.peak_bytes);
                      }});
}

}  // namespace velmar::bench
