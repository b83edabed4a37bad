// Audio file stages: one scratch file each in the temporary folder, removed at the end.
#include <memory>

#include "io/audio_file.h"
#include "io/temp_file.h"
#include "stage.h"

namespace velmar::bench {

void add_io_stages(std::vector<Stage>& stages) {
    auto wav_file = std::make_shared<io::TempFile>(io::TempFile::in_temp_folder("velmar_bench_", ".wav"));
    auto flac_file = std::make_shared<io::TempFile>(io::TempFile::in_temp_folder("velmar_bench_", ".flac"));
    stages.push_back({"save_audio 24-bit WAV", [wav_file](const AudioBuffer& audio, int r) {
                          io::save_audio(wav_file->path(), audio, r);
                      }});
    stages.push_back({"load_audio 24-bit WAV", [wav_file](const AudioBuffer&, int) {
                          io::load_audio(wav_file->path());
                      }});
    stages.push_back({"save_audio 24-bit FLAC", [flac_file](const AudioBuffer& audio, int r) {
                          io::save_audio(flac_file->path(), audio, r);
                      }});
    stages.push_back({"load_audio 24-bit FLAC", [flac_file](const AudioBuffer&, int) {
                          io::load_audio(flac_file->path());
                      }});
}

}  // namespace velmar::bench
