#pragma once
// velmar-engine as a child the test controls: started without waiting, with its own
// environment overrides, standard output on a pipe (so "/proc/self/fd/1" is a FIFO in the
// engine) and standard error in a file; signalled and waited for by the test.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmar::test {

class EngineChild {
public:
    // Starts the engine under test with `args`, the test's environment with `environment`
    // applied on top, in `working_directory` when one is given.
    EngineChild(const std::vector<std::string>& args, const std::map<std::string, std::string>& environment,
                const std::string& working_directory = {});
    ~EngineChild();  // kills and reaps a child that is still running
    EngineChild(const EngineChild&) = delete;
    EngineChild& operator=(const EngineChild&) = delete;

    pid_t pid() const { return pid_; }
    void send(int signal_number) const;

    struct Ending {
        std::optional<int> exit_status;  // set when it exited
        std::optional<int> signal;       // set when a signal ended it
        bool timed_out = false;          // killed by wait() after its time ran out
        std::string out;
        std::string err;
        std::string last_err_line() const;
    };
    // Waits for the end (killing the engine after `timeout_sec`, so that a hanging run fails
    // the test instead of stalling it) and collects both streams.
    Ending wait(double timeout_sec = 120.0);

private:
    pid_t pid_ = -1;
    int out_read_ = -1;
    int err_fd_ = -1;
};

// True while a process with this id exists and is not a zombie.
bool process_alive(pid_t pid);

// Waits up to `seconds` for `pid` to be gone; true when it is.
bool wait_until_gone(pid_t pid, double seconds);

// Names in `folder` (sorted), and those that start with `prefix`.
std::vector<std::string> entries_of(const std::string& folder);
std::vector<std::string> entries_starting_with(const std::string& folder, const std::string& prefix);

// The bytes of a file (empty when it cannot be read).
std::string file_bytes(const std::string& path);
void write_bytes(const std::string& path, const std::string& bytes);

// A canonical PCM or float WAV built byte by byte (independent of libsndfile), whose header
// states `rate_hz`, `channels`, `bits` and `format_tag` (1 PCM, 3 IEEE float) and whose data
// chunk holds `data` as given.
std::string wav_bytes(std::uint32_t rate_hz, std::uint16_t channels, std::uint16_t bits, std::uint16_t format_tag,
                      const std::string& data);

// Interleaved little-endian 16-bit samples of a sine at `frequency_hz`, amplitude 0.25 of full
// scale, the same in every channel.
std::string sine_pcm16(std::uint32_t rate_hz, std::uint16_t channels, std::size_t frames, double frequency_hz);

}  // namespace velmar::test
