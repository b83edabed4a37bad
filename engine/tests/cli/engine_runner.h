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

// Starts `program` (looked up in PATH when it has no slash) with argv = {argv0 (program when
// empty), args...}, standard input from /dev/null, in `working_directory` when one is given,
// and waits for it.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& argv0 = {}, const std::string& working_directory = {});

// run_program on the velmar-engine under test.
RunResult run_engine(const std::vector<std::string>& args, const std::string& working_directory = {});

// A fresh private folder under /tmp, removed with its contents on destruction.
struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return path + "/" + name; }
};

}  // namespace velmar::test
