// Stem summing at its largest: twelve whole-song stems (32-bit float WAV in the temporary
// folder) summed by `velmar-engine stem-sum` in a child process; the figures are the whole
// command's (decode, checks, sum and the written file), free of what this process holds.
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_run.h"
#include "demo_song.h"
#include "io/audio_file.h"
#include "io/temp_file.h"
#include "stage.h"
#include "text/json_text.h"

namespace velmar::bench {
namespace {

constexpr std::size_t STEM_COUNT = 12;

// The files are made (empty) by the parent when the stages are listed, so they outlive every
// stage's child and are removed when the run ends; the child that first needs them writes them.
struct StemFiles {
    std::vector<io::TempFile> stems;
    io::TempFile output = io::TempFile::in_temp_folder("velmar_bench_sum_", ".wav");
};

bool written(const std::string& path) {
    std::ifstream probe(path, std::ios::binary | std::ios::ate);
    return probe && probe.tellg() > 0;
}

// Twelve stems: the song itself and eleven other arrangements (other seeds) at a quarter of the
// level, so the sum stays unclipped and each stem is real music.
void write_stems(const StemFiles& files, const AudioBuffer& song, int rate) {
    for (std::size_t k = 0; k < files.stems.size(); ++k) {
        if (written(files.stems[k].path())) continue;
        AudioBuffer stem = k == 0 ? song
                                  : demo::make_demo_song({static_cast<double>(song.frames()) / rate, rate,
                                                          static_cast<std::uint32_t>(k + 1)});
        for (auto& channel : stem.channels)
            for (double& v : channel) v *= 0.25;
        io::save_audio(files.stems[k].path(), stem, rate, io::SampleFormat::FLOAT);
    }
}

}  // namespace

void add_stem_stages(std::vector<Stage>& stages) {
    auto files = std::make_shared<StemFiles>();
    for (std::size_t k = 0; k < STEM_COUNT; ++k)
        files->stems.push_back(io::TempFile::in_temp_folder("velmar_bench_stem_", ".wav"));
    stages.push_back({"stems: write 12 float WAV stems (setup)",
                      [files](const AudioBuffer& song, int rate) { write_stems(*files, song, rate); }});
    stages.push_back({"stem-sum 12 stems (load, check, sum, write)", [files](const AudioBuffer& song, int rate) {
                          write_stems(*files, song, rate);  // when this stage runs alone (--only)
                          text::Json specs = text::Json::array();
                          for (std::size_t k = 0; k < files->stems.size(); ++k) {
                              specs.push_back({{"path", files->stems[k].path()},
                                               {"name", "stem " + std::to_string(k + 1)},
                                               {"gain_db", k % 3 == 0 ? -1.5 : 0.0}});
                          }
                          const ChildRun run = run_program(
                              {VELMAR_ENGINE_PATH, "stem-sum", files->output.path(), "--stems", specs.dump()});
                          if (!run.ok) throw std::runtime_error("velmar-engine stem-sum failed");
                          report_instead(run.wall_sec, run.cpu_sec, run.peak_bytes);
                      }});
}

}  // namespace velmar::bench
