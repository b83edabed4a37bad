#include "cli/print_document.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/option_table.h"
#include "core/engine_error.h"

namespace velmar::cli {

void print_document(std::string_view command, const text::Json& document, int indent) {
    const CommandSpec* spec = find_command(command);
    const text::NonFinitePolicy policy = spec != nullptr ? spec->policy : text::NonFinitePolicy::Refuse;
    const std::string text = text::dump_json(document, policy, indent) + "\n";
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    if (std::fflush(stdout) != 0 || !written) {
        throw EngineError("OSError", std::string("cannot write the result: ") + std::strerror(errno));
    }
}

}  // namespace velmar::cli
