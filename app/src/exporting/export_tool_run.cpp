#include "exporting/export_tool_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <QUtf8StringView>
#include <cerrno>
#include <memory>
#include <system_error>

#include "bridge/child_process.h"
#include "bridge/private_temp_folder.h"

namespace velmar::exporting {
namespace {

constexpr std::string_view TOOL_STDERR_PREFIX = "velmar_tool_stderr_";
constexpr std::string_view TOOL_STDERR_SUFFIX = ".log";

struct ToolRunFd {
    int fd = -1;
    ~ToolRunFd() {
        if (fd >= 0) ::close(fd);
    }
};

// A file for the program's standard error that has no name from the start of the run.
int unlinkedErrorFile(const bridge::PrivateTempFolder& folder) {
    bridge::PrivateTempFile file = folder.createFile(TOOL_STDERR_PREFIX, TOOL_STDERR_SUFFIX);
    const int fd = ::fcntl(file.fd(), F_DUPFD_CLOEXEC, 3);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), file.path());
    return fd;  // `file` removes the name and closes its own descriptor
}

}  // namespace

ExportToolOutcome runExportTool(const std::string& program, const std::vector<std::string>& arguments,
                                const bridge::Environment& extraEnvironment,
                                const bridge::RegisterProcess& registerProcess) {
    const bridge::PrivateTempFolder folder = bridge::PrivateTempFolder::forThisInstance();
    const ToolRunFd errorFile{unlinkedErrorFile(folder)};

    bridge::ChildProcessSpec spec;
    spec.program = program;
    spec.arguments = arguments;
    spec.environment = bridge::childEnvironment(folder.path());
    for (const auto& [name, value] : extraEnvironment) spec.environment.insert_or_assign(name, value);
    spec.workingFolder = folder.path();
    spec.scheduling = bridge::SchedulingClass::utility;
    spec.standardInput = bridge::ChildStream::nullDevice();
    spec.standardOutput = bridge::ChildStream::nullDevice();
    spec.standardError = bridge::ChildStream::file(errorFile.fd);

    const std::shared_ptr<bridge::ChildProcess> child = bridge::ChildProcess::start(spec);
    if (registerProcess) {
        try {
            registerProcess(child);
        } catch (...) {
            child->kill();
            child->wait();
            throw;
        }
    }
    const bridge::ExitStatus status = child->wait();

    ExportToolOutcome outcome;
    outcome.code = status.signalled ? 128 + status.code : status.code;
    if (::lseek(errorFile.fd, 0, SEEK_SET) < 0) throw std::system_error(errno, std::generic_category(), program);
    outcome.standardError = bridge::readToEnd(errorFile.fd);
    return outcome;
}

ExportError exportToolError(const ExportToolOutcome& outcome, const std::string& fallback) {
    const std::string& text = outcome.standardError;
    const bool utf8 = QUtf8StringView(text.data(), static_cast<qsizetype>(text.size())).isValidUtf8();
    return ExportError(outcome.code, utf8 ? text : fallback);
}

}  // namespace velmar::exporting
