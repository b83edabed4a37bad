#pragma once
// The sub-command handlers of the command layer, one file each (cmd_<name>.cpp). Each takes the
// option record, calls its pipeline and prints its document through print_document
// (cli/print_document.h).
#include "text/json_text.h"

namespace velmar::cli {

void cmd_presets(const text::Json& record);
void cmd_encode(const text::Json& record);
void cmd_review_master(const text::Json& record);
void cmd_verify_export(const text::Json& record);
void cmd_analyze(const text::Json& record);
void cmd_master(const text::Json& record);
void cmd_repair(const text::Json& record);
void cmd_repair_learn_noise(const text::Json& record);
void cmd_repair_suggest_clip(const text::Json& record);
void scan_repair(const text::Json& record);
void cmd_repair_measure_dynamics(const text::Json& record);
void cmd_repair_analyze_alignment(const text::Json& record);
void cmd_repair_source_check(const text::Json& record);
void cmd_artifact_scan(const text::Json& record);
void cmd_repair_spectrogram(const text::Json& record);
void cmd_resonances(const text::Json& record);
void cmd_stem_sum(const text::Json& record);
void cmd_serve(const text::Json& record);

}  // namespace velmar::cli
