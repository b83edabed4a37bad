#include "cli/handlers.h"
#include "cli/print_document.h"
#include "commands/repair_learn_noise_command.h"

namespace velmar::cli {

// Learns the noise floor of a region of INPUT, writes it to OUTPUT as a noise profile and
// prints where it went.
void cmd_repair_learn_noise(const text::Json& record) {
    print_document("repair-learn-noise",
                   master::run_repair_learn_noise(master::repair_learn_noise_settings_from_record(record)));
}

}  // namespace velmar::cli
