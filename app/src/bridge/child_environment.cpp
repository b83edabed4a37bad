#include "bridge/child_environment.h"

#include <array>
#include <cstring>
#include <string_view>

extern char** environ;

namespace velmar::bridge {
namespace {

constexpr std::array<std::string_view, 5> FILTERED_PREFIXES = {"DYLD_", "LD_", "PYTHON", "_PYI_", "PYINSTALLER_"};

bool isFiltered(std::string_view name) {
    for (std::string_view prefix : FILTERED_PREFIXES) {
        if (name.substr(0, prefix.size()) == prefix) return true;
    }
    return false;
}

}  // namespace

Environment ChildProcessSecurity::environment(const Environment& from) {
    Environment out;
    for (const auto& [name, value] : from) {
        if (!isFiltered(name)) out.emplace(name, value);
    }
    return out;
}

std::mutex& environmentLock() {
    static std::mutex lock;
    return lock;
}

Environment currentEnvironment() {
    const std::lock_guard<std::mutex> held(environmentLock());
    Environment out;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos || equals == 0) continue;
        out.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return out;
}

Environment childEnvironment(const std::string& tempFolder) {
    Environment out = ChildProcessSecurity::environment(currentEnvironment());
    out.insert_or_assign(RESET_ENVIRONMENT_VARIABLE, std::string("1"));
    if (!tempFolder.empty()) out["TMPDIR"] = tempFolder;
    return out;
}

}  // namespace velmar::bridge
