// The learned noise profiles in use: entered when made, released when nothing names them.
#include "document/repair/noise_profile_registry.h"

namespace velmar::document {

void NoiseProfileRegistry::enter(const std::string& path) {
    if (!path.empty()) files_.insert(path);
}

bool NoiseProfileRegistry::holds(const std::string& path) const { return files_.count(path) > 0; }

std::vector<std::string> NoiseProfileRegistry::release(const std::set<std::string>& inUse) {
    std::vector<std::string> unused;
    for (auto it = files_.begin(); it != files_.end();) {
        if (inUse.count(*it) > 0) {
            ++it;
            continue;
        }
        unused.push_back(*it);
        it = files_.erase(it);
    }
    return unused;
}

}  // namespace velmar::document
