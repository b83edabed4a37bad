// Export measurement and full-song review stages: each first writes its input files (timed as
// a separate stage), then measures them from disk as the commands do.
#include <memory>

#include "io/audio_file.h"
#include "io/temp_file.h"
#include "review/export_measurement.h"
#include "review/master_review.h"
#include "analysis/temporal_damage.h"
#include "stage.h"

namespace velmar::bench {

void add_export_review_stages(std::vector<Stage>& stages) {
    auto song_file = std::make_shared<io::TempFile>(io::TempFile::in_temp_folder("velmar_bench_", ".wav"));
    auto render_file = std::make_shared<io::TempFile>(io::TempFile::in_temp_folder("velmar_bench_", ".wav"));
    stages.push_back({"(setup) song and half-level render as WAV", [song_file, render_file](const AudioBuffer& audio, int r) {
                          io::save_audio(song_file->path(), audio, r);
                          AudioBuffer half = audio;
                          for (auto& channel : half.channels)
                              for (double& v : channel) v *= 0.5;
                          io::save_audio(render_file->path(), half, r);
                      }});
    stages.push_back({"verify-export measurement, 24-bit WAV", [song_file](const AudioBuffer&, int) {
                          master::measure_export_file(song_file->path(), -1.0);
                      }});
    stages.push_back({"review-master, song against its render", [song_file, render_file](const AudioBuffer&, int) {
                          master::review_master(song_file->path(), render_file->path(), 0.0, 0.0, 0.0, 0.0,
                                                master::smart_temporal_damage);
                      }});
}

}  // namespace velmar::bench
