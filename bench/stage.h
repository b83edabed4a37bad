#pragma once
// One benchmark stage: a name and a function run once on the whole song.
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/audio_buffer.h"
#include "text/json_text.h"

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
void add_command_stages(std::vector<Stage>& stages);
void add_stem_stages(std::vector<Stage>& stages);
void add_master_stages(std::vector<Stage>& stages);
void add_serve_stages(std::vector<Stage>& stages);
void add_repair_stages(std::vector<Stage>& stages);
// Whole commands whose table rows come after master and serve: verify-export, repair, ffmpeg.
void add_late_command_stages(std::vector<Stage>& stages);

// `velmar-bench SECONDS --threads [ROUNDS]`: master and analyze of the song as engine processes
// pinned to the first 1, 2, 4 and 8 allowed processors, `rounds` rounds alternating with ffmpeg's
// two-pass loudnorm, printed as medians with the speed-up over one processor, the ratio to
// loudnorm and the load averages before and after. Returns 1 when a run failed.
int run_thread_scaling(const AudioBuffer& song, int rate, int rounds);

// What a stage produced, folded into the stage's digest when the bench runs with --digest
// (so a speed change can be checked for bit-identical results); free otherwise.
void note(const AudioBuffer& audio);
void note(std::span<const double> values);
void note(const std::vector<double>& values);
void note(double value);
void note(const text::Json& document);

// A stage that runs another program reports that program's wall time, processor time and
// peak memory instead of its own.
void report_instead(double wall_sec, double cpu_sec, std::size_t peak_bytes);

// Adds a line to the command table printed once at the end of the run, in the order added (from
// any stage's child process). `ok` false prints the line as failed; `missing_reason`, when not
// empty, prints it instead of figures (a program that is not there).
void add_table_row(const std::string& name, bool ok, double wall_sec, double cpu_sec, std::size_t peak_bytes,
                   const std::string& missing_reason = {});

}  // namespace velmar::bench
