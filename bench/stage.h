#pragma once
// One benchmark stage: a name and a function run once on the whole song.
#include <functional>
#include <string>
#include <vector>

#include "core/audio_buffer.h"

namespace velmar::bench {

struct Stage {
    std::string name;
    std::function<void(const AudioBuffer& song, int sample_rate_hz)> run;
};

// Each area of the engine adds its heavy stages in its own file.
void add_io_stages(std::vector<Stage>& stages);
void add_dsp_stages(std::vector<Stage>& stages);
void add_export_review_stages(std::vector<Stage>& stages);
void add_analysis_stages(std::vector<Stage>& stages);
void add_cleanup_stages(std::vector<Stage>& stages);
void add_dyneq_stages(std::vector<Stage>& stages);
void add_restore_stages(std::vector<Stage>& stages);
void add_restore_scan_stages(std::vector<Stage>& stages);
void add_colour_stages(std::vector<Stage>& stages);
void add_stem_stages(std::vector<Stage>& stages);
void add_master_stages(std::vector<Stage>& stages);
void add_repair_stages(std::vector<Stage>& stages);

}  // namespace velmar::bench
