#include <iostream>
#include <vector>

#include "cli/failure_report.h"
#include "cli/handlers.h"
#include "cli/option_table.h"
#include "cli/serve_setup.h"
#include "render/render_cache.h"

namespace velmar::cli {
namespace {

master::RequestValueKind request_kind(const ArgumentSpec& argument) {
    switch (argument.kind) {
        case ArgumentKind::Float:
            return master::RequestValueKind::Number;
        case ArgumentKind::Int:
            // A 0/1 switch is an on/off option: JSON's true and false are its values too.
            if (argument.choices == std::vector<text::Json>{text::Json(0), text::Json(1)}) {
                return master::RequestValueKind::Switch;
            }
            return master::RequestValueKind::Integer;
        case ArgumentKind::Flag:
        case ArgumentKind::OnOff:
            // One rule for every on/off option of a request: true and false, or 1 and 0, as the
            // 0/1 switches take them.
            return master::RequestValueKind::Switch;
        case ArgumentKind::Positional:
        case ArgumentKind::Text:
            break;
    }
    return master::RequestValueKind::Text;
}

}  // namespace

master::WorkerSetup serve_setup() {
    master::WorkerSetup setup;
    for (const ArgumentSpec& argument : master_arguments()) {
        setup.options.push_back({argument.dest, argument.default_value, request_kind(argument)});
    }
    setup.describe_failure = [](const std::exception_ptr& failure) {
        const FailureDescription description = describe_failure(failure);
        return master::WorkerFailure{description.message, failure_line(description)};
    };
    setup.render_cache_budget = master::worker_memory_budget();
    setup.decoded_input_budget = master::decoded_input_cache_budget();
    return setup;
}

// The render worker: master requests as JSON lines on standard input, one reply line each on
// standard output. Request fields are the master options by destination name.
void cmd_serve(const text::Json&) { master::serve(std::cin, std::cout, serve_setup()); }

}  // namespace velmar::cli
