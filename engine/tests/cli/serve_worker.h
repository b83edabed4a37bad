#pragma once
// One `velmar-engine serve` child for the worker tests: requests written to its input pipe,
// replies read line by line from its output pipe, standard error collected in a file read piece
// by piece.
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>

namespace velmar::test {

class ServeWorker {
public:
    ServeWorker();
    ~ServeWorker();  // kills and reaps a worker that is still running
    ServeWorker(const ServeWorker&) = delete;
    ServeWorker& operator=(const ServeWorker&) = delete;

    pid_t pid() const { return pid_; }
    // Writes `line` and a newline to the worker's input.
    void send(const std::string& line);
    void close_input();

    // The next reply line, absent at the end of the output or after `timeout_sec`.
    std::optional<std::string> reply(double timeout_sec = 120.0);

    // Standard error written since the last call.
    std::string new_errors();

    // The worker's resident memory in bytes, as the kernel reports it now (0 once it has ended).
    std::size_t resident_bytes() const;

    // The exit status once the worker has ended (-1 when a signal ended it).
    int wait();

private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    int err_fd_ = -1;
    std::size_t err_read_ = 0;
    std::string pending_;
};

}  // namespace velmar::test
