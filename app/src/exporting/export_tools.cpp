#include "exporting/export_tools.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "bridge/audio_decode.h"

namespace velmar::exporting {
namespace {

bool isExecutableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string runningProgramFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : program.parent_path().string();
}

}  // namespace

std::optional<std::string> lameExecutableURL(const std::string& programFolder,
                                             const std::vector<std::string>& systemPaths) {
    if (!programFolder.empty()) {
        const std::string bundled = programFolder + "/" + BUNDLED_LAME_NAME;
        if (isExecutableFile(bundled)) return bundled;
    }
    for (const std::string& path : systemPaths) {
        if (isExecutableFile(path)) return path;
    }
    return std::nullopt;
}

std::optional<std::string> lameExecutableURL() {
    try {
        return lameExecutableURL(runningProgramFolder(), SYSTEM_LAME_PATHS);
    } catch (...) {
        return std::nullopt;
    }
}

ExportTools ExportTools::installed() { return {lameExecutableURL(), bridge::AudioDecode::decoderProgram()}; }

}  // namespace velmar::exporting
