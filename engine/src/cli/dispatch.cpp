#include "cli/dispatch.h"

#include <string>
#include <vector>

#include "cli/handlers.h"
#include "cli/option_table.h"
#include "core/engine_error.h"

namespace velmar::cli {
namespace {

struct HandlerEntry {
    std::string_view command;
    Handler handler;
};

// Register a new handler here (and declare it in handlers.h); commands missing from this list
// fail as not available.
const std::vector<HandlerEntry> HANDLERS = {
    {"presets", &cmd_presets},
    {"encode", &cmd_encode},
    {"verify-export", &cmd_verify_export},
    {"review-master", &cmd_review_master},
    {"analyze", &cmd_analyze},
    {"master", &cmd_master},
    {"smart-verify", &cmd_master},
    {"repair", &cmd_repair},
    {"repair-learn-noise", &cmd_repair_learn_noise},
    {"repair-suggest-clip", &cmd_repair_suggest_clip},
    {"repair-scan", &scan_repair},
    {"repair-measure-dynamics", &cmd_repair_measure_dynamics},
    {"repair-analyze-alignment", &cmd_repair_analyze_alignment},
    {"repair-source-check", &cmd_repair_source_check},
    {"artifact-scan", &cmd_artifact_scan},
    {"repair-spectrogram", &cmd_repair_spectrogram},
    {"resonances", &cmd_resonances},
    {"stem-sum", &cmd_stem_sum},
    {"serve", &cmd_serve},
};

}  // namespace

Handler find_handler(std::string_view command) {
    for (const HandlerEntry& entry : HANDLERS) {
        if (entry.command == command) return entry.handler;
    }
    return nullptr;
}

void run_command(const text::Json& record) {
    const std::string command = record.at("cmd").get<std::string>();
    const Handler handler = find_handler(command);
    if (handler == nullptr) {
        throw value_error("The '" + command + "' command is not available in this build.");
    }
    handler(record);
}

}  // namespace velmar::cli
