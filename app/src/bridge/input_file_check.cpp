#include "bridge/input_file_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace velmar::bridge {
namespace {

std::string inputFileName(const std::string& path) {
    std::string name = path;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    if (const auto slash = name.find_last_of('/'); slash != std::string::npos && slash + 1 < name.size()) {
        name = name.substr(slash + 1);
    }
    return name;
}

std::optional<InputFileProblem> statusProblem(const struct stat& info) {
    if (S_ISDIR(info.st_mode)) return InputFileProblem::folder;
    if (!S_ISREG(info.st_mode)) return InputFileProblem::notRegular;
    if (info.st_size <= 0) return InputFileProblem::empty;
    return std::nullopt;
}

InputFileProblem errnoProblem(int error) {
    return error == ENOENT || error == ENOTDIR || error == ELOOP || error == ENAMETOOLONG ? InputFileProblem::missing
                                                                                        : InputFileProblem::unreadable;
}

}  // namespace

std::optional<InputFileProblem> inputFileProblem(const std::string& path) {
    // A path holding a NUL would name a different file to the system than to us.
    if (path.empty() || path.find('\0') != std::string::npos) return InputFileProblem::missing;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return errnoProblem(errno);
    return statusProblem(info);
}

std::string inputFileProblemText(InputFileProblem problem, const std::string& path) {
    const std::string name = "\u201c" + inputFileName(path) + "\u201d";
    switch (problem) {
        case InputFileProblem::missing: return name + " could not be found. It may have been moved, renamed, or deleted.";
        case InputFileProblem::folder: return name + " is a folder, not an audio file.";
        case InputFileProblem::notRegular:
            return name + " is not a regular file (a pipe, socket or device), so it cannot be read as audio.";
        case InputFileProblem::empty: return name + " is empty: it holds no audio.";
        case InputFileProblem::unreadable:
            return name + " could not be read. Check its permissions, or copy it somewhere else and try again.";
    }
    return name + " could not be read.";
}

void checkInputFile(const std::string& path) {
    if (const auto problem = inputFileProblem(path)) throw InputFileError(*problem, path);
}

void refuseSpecialFile(const std::string& path) {
    const auto problem = inputFileProblem(path);
    if (problem == InputFileProblem::folder || problem == InputFileProblem::notRegular) throw InputFileError(*problem, path);
}

std::optional<std::string> inputFileProblemText(const std::string& path) {
    if (const auto problem = inputFileProblem(path)) return inputFileProblemText(*problem, path);
    return std::nullopt;
}

int openInputFile(const std::string& path, InputFileProblem* problem) {
    auto refuse = [&](InputFileProblem found) {
        if (problem != nullptr) *problem = found;
        return -1;
    };
    if (const auto found = inputFileProblem(path)) return refuse(*found);
    // O_NONBLOCK: should a FIFO stand there by now, the open returns at once instead of waiting
    // for a writer; O_NOCTTY: a terminal device never becomes this process's terminal.
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return refuse(errnoProblem(errno));
    struct stat info {};
    std::optional<InputFileProblem> found;
    if (::fstat(fd, &info) != 0) found = InputFileProblem::unreadable;
    else found = statusProblem(info);
    if (!found) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) found = InputFileProblem::unreadable;
    }
    if (found) {
        ::close(fd);
        return refuse(*found);
    }
    return fd;
}

SNDFILE* openInputSoundFile(const std::string& path, SF_INFO& info, std::string* problem) {
    if (problem != nullptr) problem->clear();
    InputFileProblem found{};
    const int fd = openInputFile(path, &found);
    if (fd < 0) {
        if (problem != nullptr) *problem = inputFileProblemText(found, path);
        return nullptr;
    }
    info = SF_INFO{};
    // The library owns the descriptor from here: it closes it on failure and on sf_close.
    return sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
}

}  // namespace velmar::bridge
