#include "bridge/input_file_check.h"

#include <sys/stat.h>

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

}  // namespace

std::optional<InputFileProblem> inputFileProblem(const std::string& path) {
    // A path holding a NUL would name a different file to the system than to us.
    if (path.empty() || path.find('\0') != std::string::npos) return InputFileProblem::missing;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return errno == ENOENT || errno == ENOTDIR || errno == ELOOP || errno == ENAMETOOLONG
                   ? InputFileProblem::missing
                   : InputFileProblem::unreadable;
    }
    if (S_ISDIR(info.st_mode)) return InputFileProblem::folder;
    if (!S_ISREG(info.st_mode)) return InputFileProblem::notRegular;
    if (info.st_size <= 0) return InputFileProblem::empty;
    return std::nullopt;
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

}  // namespace velmar::bridge
