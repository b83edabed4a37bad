#include "cli/entry.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/dispatch.h"
#include "cli/failure_report.h"

namespace velmar::cli {
namespace {

void write_text(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

}  // namespace

int run_engine(int argc, char** argv) {
    try {
        const std::string program = program_name(argc > 0 ? argv[0] : nullptr);
        const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
        const ParseOutcome parsed = parse_command_line(args, program);
        switch (parsed.status) {
            case ParseOutcome::Status::Help:
                write_text(stdout, parsed.text);
                return 0;
            case ParseOutcome::Status::Error:
                write_text(stderr, parsed.text);
                return 2;
            case ParseOutcome::Status::Record:
                break;
        }
        run_command(parsed.record);
        return 0;
    } catch (...) {
        report_failure(std::current_exception());
        return 1;
    }
}

}  // namespace velmar::cli
