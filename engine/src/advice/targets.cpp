#include "advice/targets.h"

#include "core/engine_error.h"

namespace velmar::master {

const Target* find_target(std::string_view id) noexcept {
    for (const Target& target : TARGETS) {
        if (target.id == id) return &target;
    }
    return nullptr;
}

const Target& target_by_id(std::string_view id) {
    if (const Target* target = find_target(id)) return *target;
    std::string expected;
    for (const Target& target : TARGETS) expected += (expected.empty() ? "" : ", ") + std::string(target.id);
    throw EngineError("KeyError", "unknown target '" + std::string(id) + "'; expected one of: " + expected);
}

const Target& target_or_streaming(std::string_view id) noexcept {
    const Target* target = find_target(id);
    return target ? *target : TARGETS.front();
}

std::vector<std::string> target_ids() {
    std::vector<std::string> ids;
    ids.reserve(TARGETS.size());
    for (const Target& target : TARGETS) ids.emplace_back(target.id);
    return ids;
}

}  // namespace velmar::master
