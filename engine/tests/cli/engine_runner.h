#pragma once
// Runs a program with an argument vector (no shell) and captures what it writes.
#include <string>
#include <vector>

namespace velmar::test {

struct RunResult {
    int exit_status = -1;  // -1 when the program did not exit normally
    std::string out;
    std::string err;

    // The last non-empty line of standard error, without its newline.
    std::string last_err_line() const;
};

// Starts `program` with argv = {argv0 (program when empty), args...}, standard input from
// /dev/null, and waits for it.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& argv0 = {});

// run_program on the velmar-engine under test.
RunResult run_engine(const std::vector<std::string>& args);

}  // namespace velmar::test
