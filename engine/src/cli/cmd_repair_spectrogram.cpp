#include "cli/handlers.h"
#include "cli/print_document.h"
#include "commands/repair_spectrogram_command.h"

namespace velmar::cli {

// Prints the log-frequency spectrogram of a region of INPUT (--start, --end, --n-freq, --n-time).
void cmd_repair_spectrogram(const text::Json& record) {
    print_document("repair-spectrogram", master::run_repair_spectrogram(record));
}

}  // namespace velmar::cli
