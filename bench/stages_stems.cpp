// Stem summing at its largest: twelve whole-song stems (32-bit float WAV in the temporary
// folder) summed by `velmar-engine stem-sum` in a child process, whose peak resident memory
// the kernel reports at exit; so the figure is the whole command's (decode, checks, sum and
// the written file), free of what this process already holds.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "demo_song.h"
#include "io/audio_file.h"
#include "io/temp_file.h"
#include "stage.h"
#include "text/json_text.h"

extern char** environ;

namespace velmar::bench {
namespace {

constexpr std::size_t STEM_COUNT = 12;

struct StemFiles {
    std::vector<io::TempFile> stems;
    io::TempFile output = io::TempFile::in_temp_folder("velmar_bench_sum_", ".wav");
};

// Runs the engine with `args`; prints its peak resident memory; false when it failed.
bool run_engine_measured(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::string program = VELMAR_ENGINE_PATH;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::printf("  could not start %s\n", program.c_str());
        return false;
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    std::printf("%-44s %8.1f MiB peak resident memory\n", "stem-sum 12 stems (child)",
                static_cast<double>(usage.ru_maxrss) / 1024.0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

void add_stem_stages(std::vector<Stage>& stages) {
    auto files = std::make_shared<StemFiles>();
    // Twelve stems: the song itself and eleven other arrangements (other seeds) at a quarter
    // of the level, so the sum stays unclipped and each stem is real music.
    stages.push_back({"stems: write 12 float WAV stems (setup)", [files](const AudioBuffer& song, int rate) {
                          for (std::size_t k = 0; k < STEM_COUNT; ++k) {
                              AudioBuffer stem =
                                  k == 0 ? song
                                         : demo::make_demo_song({static_cast<double>(song.frames()) / rate, rate,
                                                                 static_cast<std::uint32_t>(k + 1)});
                              for (auto& channel : stem.channels)
                                  for (double& v : channel) v *= 0.25;
                              files->stems.push_back(io::TempFile::in_temp_folder("velmar_bench_stem_", ".wav"));
                              io::save_audio(files->stems.back().path(), stem, rate, io::SampleFormat::FLOAT);
                          }
                      }});
    stages.push_back({"stem-sum 12 stems (load, check, sum, write)", [files](const AudioBuffer&, int) {
                          text::Json specs = text::Json::array();
                          for (std::size_t k = 0; k < files->stems.size(); ++k) {
                              specs.push_back({{"path", files->stems[k].path()},
                                               {"name", "stem " + std::to_string(k + 1)},
                                               {"gain_db", k % 3 == 0 ? -1.5 : 0.0}});
                          }
                          if (!run_engine_measured({"stem-sum", files->output.path(), "--stems", specs.dump()})) {
                              std::printf("  stem-sum failed\n");
                          }
                          files->stems.clear();  // removes the stem files
                      }});
}

}  // namespace velmar::bench
