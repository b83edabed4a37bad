#include "bridge/master_worker.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QString>
#include <QUtf8StringView>

#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <system_error>
#include <thread>

#include "bridge/child_environment.h"

namespace velmar::bridge {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* SERVE_COMMAND = "serve";
constexpr const char* READY_MARK = "\"ready\"";
constexpr const char* SHUTDOWN_REQUEST = "{\"cmd\":\"shutdown\"}\n";
// How long a failed request waits for the rest of a finished worker's standard error, so
// that its last words make it into the message.
constexpr auto ERROR_TAIL_SETTLE = std::chrono::milliseconds(200);

bool masterWorkerIsUtf8(const std::string& bytes) {
    return QUtf8StringView(bytes.data(), static_cast<qsizetype>(bytes.size())).isValidUtf8();
}

// Terminated, then killed after the delay when still running, and reaped in every case.
// Holds only the process, never the worker.
void endLater(std::shared_ptr<ChildProcess> process) {
    std::thread([process = std::move(process)] {
        std::this_thread::sleep_for(std::chrono::milliseconds(MasterWorker::KILL_DELAY_MS));
        if (process->isRunning()) process->kill();
        process->wait();
    }).detach();
}

}  // namespace

// The last bytes of one worker's standard error, filled by its drain thread.
struct MasterWorker::ErrorTail {
    std::mutex lock;
    std::condition_variable ended;
    std::string bytes;
    bool done = false;  // the drain has seen the end of the pipe

    void append(const char* data, std::size_t size) {
        std::lock_guard guard(lock);
        bytes.append(data, size);
        if (bytes.size() > ERROR_TAIL_BYTES) bytes.erase(0, bytes.size() - ERROR_TAIL_BYTES);
    }
    void finish() {
        {
            std::lock_guard guard(lock);
            done = true;
        }
        ended.notify_all();
    }
};

void MasterWorker::startErrDrain(int fd, const std::shared_ptr<ErrorTail>& tail) {
    std::thread([fd, weak = std::weak_ptr<ErrorTail>(tail)] {
        std::array<char, 4096> buffer;
        for (;;) {
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            const std::shared_ptr<ErrorTail> target = weak.lock();
            if (!target) break;
            if (n <= 0) {
                target->finish();
                break;
            }
            target->append(buffer.data(), static_cast<std::size_t>(n));
        }
        ::close(fd);
    }).detach();
}

MasterWorker::MasterWorker(std::string executablePath, std::string engineDir, std::vector<std::string> leadingArgs,
                           std::string tempFolder)
    : errTail_(std::make_shared<ErrorTail>()),
      executablePath_(std::move(executablePath)),
      engineDir_(std::move(engineDir)),
      leadingArgs_(std::move(leadingArgs)),
      tempFolder_(std::move(tempFolder)) {}

MasterWorker::~MasterWorker() { shutdown(); }

double MasterWorker::effectiveTimeout(double timeoutSec) {
    if (!std::isfinite(timeoutSec)) return DEFAULT_TIMEOUT_SEC;
    if (timeoutSec < 0.0) return 0.0;
    return std::min(timeoutSec, MAX_TIMEOUT_SEC);
}

std::optional<int> MasterWorker::workerPid() {
    std::lock_guard guard(lock_);
    if (!proc_) return std::nullopt;
    return proc_->pid();
}

void MasterWorker::cancel() {
    std::lock_guard guard(cancelLock_);
    cancelled_ = true;
    // Killed rather than asked: a worker deep in a render would finish it first. The request's
    // own teardown reaps it.
    if (current_) current_->kill();
}

void MasterWorker::publish(const std::shared_ptr<ChildProcess>& process) {
    std::lock_guard guard(cancelLock_);
    current_ = process;
    // A cancel that came while the worker was starting ends it now.
    if (process && cancelled_) process->kill();
}

std::string MasterWorker::render(const std::string& requestJSON, double timeoutSec, std::stop_token stop) {
    std::lock_guard guard(lock_);
    {
        std::lock_guard cancelGuard(cancelLock_);
        cancelled_ = false;
    }
    const auto cancelled = [this] {
        std::lock_guard cancelGuard(cancelLock_);
        return cancelled_;
    };
    // Runs at once when the stop came before the request: nothing is started then.
    const std::stop_callback onStop(stop, [this] { cancel(); });
    if (cancelled()) throw WorkerError("worker cancelled");
    try {
        return request(requestJSON, timeoutSec);
    } catch (const WorkerError&) {
        if (cancelled()) throw WorkerError("worker cancelled");
        throw;
    }
}

std::string MasterWorker::request(const std::string& requestJSON, double timeoutSec) {
    if (!proc_ || !proc_->isRunning()) {
        teardown();
        spawn(timeoutSec);
    }
    if (proc_->standardInputFd() < 0) {
        teardown();
        throw WorkerError("worker stdin unavailable");
    }
    const std::error_code written = proc_->writeStandardInput(requestJSON + "\n");
    if (written) {
        teardown();
        throw WorkerError("worker write failed: " + written.message());
    }
    if (std::optional<std::string> line = readLine(timeoutSec)) return *line;
    const std::string tail = errorTailText();
    teardown();
    throw WorkerError("worker gave no response (timeout or exit)" + (tail.empty() ? "" : ": " + tail));
}

void MasterWorker::shutdown() {
    std::lock_guard guard(lock_);
    if (proc_ && proc_->standardInputFd() >= 0 && proc_->isRunning()) {
        proc_->writeStandardInput(SHUTDOWN_REQUEST);  // a worker already gone is no failure here
    }
    teardown();
}

void MasterWorker::spawn(double timeoutSec) {
    ChildProcessSpec spec;
    spec.program = executablePath_;
    spec.arguments = leadingArgs_;
    spec.arguments.push_back(SERVE_COMMAND);
    spec.environment = childEnvironment(tempFolder_);
    spec.workingFolder = engineDir_;
    spec.scheduling = SchedulingClass::userInitiated;
    spec.standardInput = ChildStream::pipe();
    spec.standardOutput = ChildStream::pipe();
    spec.standardError = ChildStream::pipe();
    std::shared_ptr<ChildProcess> process;
    try {
        process = ChildProcess::start(spec);
    } catch (const std::system_error& error) {
        throw WorkerError(std::string("worker failed to launch: ") + error.what());
    }
    proc_ = process;
    publish(process);
    residual_.clear();
    errTail_ = std::make_shared<ErrorTail>();
    // The drain reads its own copy of the error pipe, so closing the process's copy never
    // pulls a descriptor from under it.
    const int errorFd = ::fcntl(process->standardErrorFd(), F_DUPFD_CLOEXEC, 3);
    if (errorFd >= 0) {
        startErrDrain(errorFd, errTail_);
    } else {
        errTail_->finish();
    }

    const std::optional<std::string> first = readLine(timeoutSec);
    if (first && masterWorkerIsUtf8(*first) && first->find(READY_MARK) != std::string::npos) return;
    const std::string tail = errorTailText();
    teardown();
    throw WorkerError("worker never became ready" + (tail.empty() ? "" : ": " + tail));
}

std::optional<std::string> MasterWorker::readLine(double timeoutSec) {
    if (std::optional<std::string> line = takeLineFromResidual()) return line;
    if (!proc_ || proc_->standardOutputFd() < 0) return std::nullopt;
    const int fd = proc_->standardOutputFd();
    const auto limit = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(effectiveTimeout(timeoutSec)));
    const Clock::time_point deadline = Clock::now() + limit;
    std::array<char, READ_CHUNK_BYTES> buffer;
    for (;;) {
        const auto remaining = deadline - Clock::now();
        if (remaining <= Clock::duration::zero()) return std::nullopt;
        // The deadline is looked at again at least once a second.
        const double remainingMs = std::chrono::duration<double, std::milli>(remaining).count();
        const int waitMs = static_cast<int>(std::clamp(std::ceil(remainingMs), 1.0, 1000.0));
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, waitMs);
        if (polled < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (polled == 0) continue;
        if ((ready.revents & (POLLERR | POLLNVAL)) != 0) return std::nullopt;
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) return std::nullopt;
        if (residual_.size() + static_cast<std::size_t>(n) > MAX_REPLY_BYTES) return std::nullopt;
        residual_.append(buffer.data(), static_cast<std::size_t>(n));
        if (std::optional<std::string> line = takeLineFromResidual()) return line;
    }
}

std::optional<std::string> MasterWorker::takeLineFromResidual() {
    const std::size_t end = residual_.find('\n');
    if (end == std::string::npos) return std::nullopt;
    std::string line = residual_.substr(0, end);
    residual_.erase(0, end + 1);
    return line;
}

void MasterWorker::teardown() {
    if (proc_) {
        proc_->closeStandardInput();
        if (proc_->isRunning()) {
            proc_->terminate();
            endLater(proc_);
        }
        proc_->closeStandardOutput();
    }
    proc_.reset();
    publish(nullptr);
    residual_.clear();
}

std::string MasterWorker::errorTailText() {
    const std::shared_ptr<ErrorTail> tail = errTail_;
    std::string bytes;
    {
        std::unique_lock guard(tail->lock);
        tail->ended.wait_for(guard, ERROR_TAIL_SETTLE, [&tail] { return tail->done; });
        bytes = tail->bytes;
    }
    if (!masterWorkerIsUtf8(bytes)) return {};
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).trimmed().toStdString();
}

}  // namespace velmar::bridge
