#pragma once
// Where the on-device models are installed. A model `<Name>.vnn` is looked for in
// `../share/velmar/models/` beside the running program (found through /proc/self/exe, so a
// relocated install finds its own models), then in `/usr/share/velmar/models/`. Neither holds a
// model by default: an administrator installs them, and every feature that needs one runs without
// it when it is missing.
#include <optional>
#include <string>
#include <vector>

namespace velmar::nn {

class ModelLocator {
public:
    // The three model names the application knows.
    static constexpr const char* MASTERING_ADVISOR = "VelmarMasteringAdvisor";
    static constexpr const char* MUSIC_CONTEXT_CORE = "VelmarMusicContextCore";
    static constexpr const char* MUSIC_NN = "VelmarMusicNN";
    static constexpr const char* EXTENSION = ".vnn";

    // Searches `folders` in order.
    explicit ModelLocator(std::vector<std::string> folders) : folders_(std::move(folders)) {}

    // The installed locations, in search order (the first only when /proc/self/exe resolves).
    static ModelLocator standard();

    // The first `<folder>/<name>.vnn` that is a regular file (links followed), or nothing. A name
    // holding '/' or starting with '.' is never looked up.
    std::optional<std::string> locate(const std::string& name) const;

    const std::vector<std::string>& folders() const { return folders_; }

private:
    std::vector<std::string> folders_;
};

}  // namespace velmar::nn
