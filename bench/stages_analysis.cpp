// Source analysis and the whole analyze pipeline on the whole song.
#include "cli/command_line.h"
#include "commands/analyze_command.h"
#include "analysis/section_focus.h"
#include "analysis/source_analysis.h"
#include "stage.h"

namespace velmar::bench {

void add_analysis_stages(std::vector<Stage>& stages) {
    stages.push_back({"section feature frames", [](const AudioBuffer& x, int fs) {
                          const auto features = master::section_feature_frames(x, fs);
                          (void)features;
                      }});
    stages.push_back({"loudest sustained sections", [](const AudioBuffer& x, int fs) {
                          const auto sections = master::loudest_sustained_sections(x, fs);
                          note(sections.focus);
                          note(sections.sections);
                      }});
    stages.push_back({"loudness range", [](const AudioBuffer& x, int fs) {
                          note(master::loudness_range(x, fs));
                      }});
    stages.push_back({"whole-song metrics (true peak 8x)", [](const AudioBuffer& x, int fs) {
                          note(master::analysis_metrics(x, fs, true, 2));
                      }});
    stages.push_back({"analyze (source analysis)", [](const AudioBuffer& x, int fs) {
                          note(master::analyze(x, fs));
                      }});
    stages.push_back({"analyze pipeline (document, no file I/O)", [](const AudioBuffer& x, int fs) {
                          master::AnalyzeSettings settings;
                          settings.master_option_defaults = cli::option_defaults("master");
                          note(master::analysis_document(x, fs, settings));
                      }});
}

}  // namespace velmar::bench
