#include "cli/handlers.h"
#include "cli/print_document.h"
#include "commands/master_command.h"
#include "io/audio_file.h"

namespace velmar::cli {

// Masters INPUT (or the stem set of --stems) to OUTPUT and prints the master report; a report
// holding a non-finite number is printed with the bare tokens.
void cmd_master(const text::Json& record) {
    // A song too long for this machine's memory is refused at once, not after minutes of work.
    const auto stems = record.find("stems_json");
    const bool from_stems = stems != record.end() && stems->is_string() && !stems->get_ref<const std::string&>().empty();
    if (!from_stems && record.at("cmd") == "master") io::check_song_fits_master(record.at("input").get<std::string>());
    print_document(record.at("cmd").get<std::string>(), master::master_core(record));
}

}  // namespace velmar::cli
