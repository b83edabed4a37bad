#include "smart/nn/model_locator.h"

#include <filesystem>
#include <system_error>

namespace velmar::nn {

ModelLocator ModelLocator::standard() {
    std::vector<std::string> folders;
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error && program.has_parent_path())
        folders.push_back((program.parent_path() / ".." / "share" / "velmar" / "models").lexically_normal().string());
    folders.emplace_back("/usr/share/velmar/models");
    return ModelLocator(std::move(folders));
}

std::optional<std::string> ModelLocator::locate(const std::string& name) const {
    if (name.empty() || name.front() == '.' || name.find('/') != std::string::npos) return std::nullopt;
    for (const std::string& folder : folders_) {
        const std::filesystem::path candidate = std::filesystem::path(folder) / (name + EXTENSION);
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error)) return candidate.string();
    }
    return std::nullopt;
}

}  // namespace velmar::nn
