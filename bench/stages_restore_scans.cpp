// The restoration scans and diagnostics (repair scan, spectrogram, artifact scan, source check,
// Uncompress and the dynamics report) on the whole song, without file I/O.
#include "commands/repair_measure_dynamics_command.h"
#include "restore/artifact_scan.h"
#include "restore/repair_scan.h"
#include "restore/repair_spectrogram.h"
#include "restore/source_check.h"
#include "restore/uncompress.h"
#include "stage.h"

namespace velmar::bench {

void add_restore_scan_stages(std::vector<Stage>& stages) {
    stages.push_back({"repair scan", [](const AudioBuffer& x, int fs) {
                          const auto report = restore::scan(x, fs);
                          (void)report;
                      }});
    stages.push_back({"repair spectrogram (whole song)", [](const AudioBuffer& x, int fs) {
                          const auto grid = restore::region_spectrogram(x, 0, x.frames(), fs);
                          (void)grid;
                      }});
    stages.push_back({"generative artifact scan", [](const AudioBuffer& x, int fs) {
                          const auto report = restore::analyze_generative_artifacts(x, fs);
                          (void)report;
                      }});
    stages.push_back({"source check", [](const AudioBuffer& x, int fs) {
                          const auto report = restore::analyze_source_quality(x, fs);
                          (void)report;
                      }});
    stages.push_back({"uncompress (threshold measured)", [](const AudioBuffer& x, int fs) {
                          note(restore::uncompress(x, fs, 1.0));
                      }});
    stages.push_back({"dynamics report (with a full Uncompress pass)", [](const AudioBuffer& x, int fs) {
                          note(master::dynamics_report(x, fs));
                      }});
}

}  // namespace velmar::bench
