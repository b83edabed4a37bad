#include "bridge/engine_runner.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <QUtf8StringView>

#include <array>
#include <filesystem>
#include <system_error>

#include "bridge/child_environment.h"
#include "bridge/child_process.h"
#include "bridge/engine_error.h"

namespace velmar::bridge {
namespace {

constexpr const char* STDERR_LOG_PREFIX = "velmar_engine_stderr_";
constexpr const char* STDERR_LOG_SUFFIX = ".log";
// Where an installed engine sits relative to the application's program.
constexpr const char* INSTALLED_ENGINE_FOLDER = "../libexec/velmar";

bool entryExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

std::string parentFolder(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

// The real executable of this process.
std::string ownProgram() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || self.empty()) throw EngineError::engineNotFound("?");
    return self.string();
}

// Whitespace and line breaks trimmed at both ends (Unicode white space).
std::string trimmed(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed().toStdString();
}

bool isUtf8(const std::string& bytes) {
    return QUtf8StringView(bytes.data(), static_cast<qsizetype>(bytes.size())).isValidUtf8();
}

// The whole log file from its start; an unreadable file counts as empty.
std::string readLog(int fd) {
    if (::lseek(fd, 0, SEEK_SET) != 0) return {};
    try {
        return readToEnd(fd);
    } catch (const std::system_error&) {
        return {};
    }
}

// The signal that ended the engine before it finished: one that ended the process, or one its
// own handler caught (SIGHUP, SIGINT, SIGTERM: it removes its temporaries and exits with
// 128 + the signal). 0 when it exited by itself.
int stoppingSignal(const ExitStatus& status) {
    if (status.signalled) return status.code;
    const int signal = status.code - 128;
    return signal == SIGHUP || signal == SIGINT || signal == SIGTERM ? signal : 0;
}

}  // namespace

std::string outputText(const std::string& bytes) { return isUtf8(bytes) ? bytes : std::string(); }

const std::set<std::string>& EngineRunner::nativeExtensions() {
    static const std::set<std::string> extensions = {"wav", "aif", "aiff", "flac", "ogg"};
    return extensions;
}

std::string EngineRunner::locateEngine(const std::string& programPath) {
    const std::filesystem::path ownFolder = std::filesystem::path(programPath).parent_path();
    const std::array<std::string, 2> candidates = {
        ownFolder.string(),
        (ownFolder / INSTALLED_ENGINE_FOLDER).lexically_normal().string(),
    };
    for (const std::string& folder : candidates) {
        const std::string program = folder + "/" + ENGINE_PROGRAM;
        if (entryExists(program)) return program;
    }
    throw EngineError::engineNotFound(candidates.front());
}

EngineRunner::EngineRunner() : EngineRunner(locateEngine(ownProgram()), PrivateTempFolder::forThisInstance()) {}

EngineRunner::EngineRunner(const std::string& executablePath, PrivateTempFolder tempFolder)
    : engineDir_(parentFolder(executablePath)),
      executablePath_(executablePath),
      tempFolder_(std::move(tempFolder)) {
    if (!entryExists(executablePath_)) throw EngineError::engineNotFound(engineDir_);
    decodeCache_ = std::make_shared<DecodedInputCache>(tempFolder_);
    masterWorker_ = std::make_shared<MasterWorker>(executablePath_, engineDir_, leadingArgs_, tempFolder_.path());
}

EngineRunner EngineRunner::inBackground() const {
    EngineRunner copy = *this;
    copy.background_ = true;
    return copy;
}

std::string EngineRunner::run(const std::vector<std::string>& args, const RegisterProcess& registerProcess) const {
    PrivateTempFile log = tempFolder_.createFile(STDERR_LOG_PREFIX, STDERR_LOG_SUFFIX);

    ChildProcessSpec spec;
    spec.program = executablePath_;
    spec.arguments = leadingArgs_;
    spec.arguments.insert(spec.arguments.end(), args.begin(), args.end());
    spec.environment = childEnvironment(tempFolder_.path());
    spec.workingFolder = engineDir_;
    spec.scheduling = background_                                 ? SchedulingClass::background
                      : !args.empty() && args.front() == "master" ? SchedulingClass::userInitiated
                                                                  : SchedulingClass::utility;
    spec.standardInput = ChildStream::nullDevice();
    spec.standardOutput = ChildStream::pipe();
    spec.standardError = ChildStream::file(log.fd());

    const std::shared_ptr<ChildProcess> child = ChildProcess::start(spec);
    // Whatever leaves this call early (a throwing callback, a read error), the child is ended
    // and reaped before the call returns.
    struct EndOnExit {
        ChildProcess& child;
        bool done = false;
        ~EndOnExit() {
            if (!done) {
                child.kill();
                child.wait();
            }
        }
    } endOnExit{*child};

    if (registerProcess) registerProcess(child);
    std::string output = child->readStandardOutputToEnd();
    const ExitStatus status = child->wait();
    endOnExit.done = true;

    if (status.success()) return output;
    const std::string logText = readLog(log.fd());
    throw EngineError::processFailed(isUtf8(logText) ? trimmed(logText) : std::string("unknown"),
                                     stoppingSignal(status));
}

std::vector<model::Preset> EngineRunner::presets() const {
    const std::string output = run({"presets"});
    try {
        return model::decode<std::vector<model::Preset>>(output);
    } catch (const model::DecodeError&) {
        throw EngineError::badJSON(outputText(output));
    }
}

}  // namespace velmar::bridge
