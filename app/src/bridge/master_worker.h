#pragma once
// The client of the engine's long-lived render worker (`velmar-engine serve`).
//
// Repeated renders of one song skip the engine's start and the input's decode: the worker is
// started on the first request, answers one JSON request line with one reply line, and is
// kept running after a reply. Any failure tears it down, so the next request starts a fresh
// worker; a worker that ended on its own is noticed at the next request and replaced.
//
// render() and shutdown() are serialised by one lock and block their caller for the whole
// request (up to twice the time limit when the worker has to start): call them from worker
// threads, never from the GUI thread. cancel() does not wait for that lock: it ends the worker
// from any thread, so a request in flight fails at once and the next one starts a fresh worker. The last part of the worker's standard error is kept
// (4096 bytes) for messages; a reply longer than 8 MiB counts as no reply.
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "bridge/child_process.h"

namespace velmar::bridge {

class MasterWorker {
public:
    // A failed request; the message is also what a user would see (the render path falls
    // back to a one-shot run instead of showing it).
    class WorkerError : public std::runtime_error {
    public:
        explicit WorkerError(const std::string& message) : std::runtime_error(message) {}
        std::string message() const { return what(); }
    };

    static constexpr std::size_t MAX_REPLY_BYTES = 8 * 1024 * 1024;
    static constexpr std::size_t ERROR_TAIL_BYTES = 4096;
    static constexpr std::size_t READ_CHUNK_BYTES = 65536;
    static constexpr double DEFAULT_TIMEOUT_SEC = 90.0;
    static constexpr double MAX_TIMEOUT_SEC = 600.0;
    // How long a terminated worker has to end before it is killed.
    static constexpr int KILL_DELAY_MS = 250;

    // Stores where the engine is and what its children get; starts nothing. `tempFolder` is
    // the worker's TMPDIR (the application's private temporary folder).
    MasterWorker(std::string executablePath, std::string engineDir, std::vector<std::string> leadingArgs,
                 std::string tempFolder);
    // Shuts a running worker down.
    ~MasterWorker();
    MasterWorker(const MasterWorker&) = delete;
    MasterWorker& operator=(const MasterWorker&) = delete;

    // Sends one request (a JSON object without line break) and returns the first reply line
    // without its line feed. `timeoutSec` limits the wait for the ready line of a new worker
    // and, separately, the wait for the reply. A stop requested on `stop` (before or during the
    // request) cancels it as cancel() does. Throws WorkerError.
    std::string render(const std::string& requestJSON, double timeoutSec, std::stop_token stop = {});

    // Asks a running worker to stop ({"cmd":"shutdown"}), then tears it down: input closed,
    // terminated, killed 0.25 s later if still running, and reaped. Never fails. Waits for a
    // request in flight to end first.
    void shutdown();

    // Ends the running worker (killed, reaped later) without waiting for a request in flight;
    // that request throws WorkerError "worker cancelled". A worker that is still starting is
    // ended as soon as it exists. The next render() clears the cancel and starts a fresh
    // worker. Safe from any thread, never blocks on a request.
    void cancel();

    // The time limit actually applied: 90 s for NaN or infinities, 0 for negative values,
    // at most 600 s.
    static double effectiveTimeout(double timeoutSec);

    // The running worker's process id, none when idle (for tests and diagnostics).
    std::optional<int> workerPid();

private:
    struct ErrorTail;

    // One request under `lock_`; render() names a failure that a cancel caused.
    std::string request(const std::string& requestJSON, double timeoutSec);
    void spawn(double timeoutSec);
    std::optional<std::string> readLine(double timeoutSec);
    std::optional<std::string> takeLineFromResidual();
    void teardown();
    // Reads `fd` (owned) on a background thread until its end, keeping the last bytes in
    // `tail`; stops early once the tail is no longer wanted. Keeps the error pipe from filling.
    static void startErrDrain(int fd, const std::shared_ptr<ErrorTail>& tail);
    // The standard-error tail of the current worker as trimmed UTF-8 text ("" when none).
    std::string errorTailText();

    // Publishes the worker to cancel(); sets `current_` and `cancelled_` under `cancelLock_`.
    void publish(const std::shared_ptr<ChildProcess>& process);

    std::mutex lock_;  // taken before any ErrorTail lock and before cancelLock_
    std::mutex cancelLock_;  // guards current_ and cancelled_ only, never held while waiting
    std::shared_ptr<ChildProcess> current_;
    bool cancelled_ = false;
    std::shared_ptr<ChildProcess> proc_;
    std::string residual_;
    std::shared_ptr<ErrorTail> errTail_;
    std::string executablePath_;
    std::string engineDir_;
    std::vector<std::string> leadingArgs_;
    std::string tempFolder_;
};

}  // namespace velmar::bridge
