#pragma once
// Delivery loudness targets: an integrated-loudness goal and a true-peak ceiling with the
// texts that present them. Six are built in; the id is what the engine receives as --target.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "model/records/record.h"

namespace velmar::model {

struct MasterTarget {
    std::string id;            // identity; the render option --target
    std::string label;         // display name
    double lufs = 0.0;         // integrated-loudness goal
    double ceilingDBTP = 0.0;  // true-peak ceiling
    std::string tooltip;

    // The built-in target whose id is exactly `id` (case matters, no trimming); none otherwise.
    static std::optional<MasterTarget> withID(std::string_view id);

    static constexpr auto fields() {
        using R = MasterTarget;
        return FieldList{
            stored("id", &R::id),
            stored("label", &R::label),
            stored("lufs", &R::lufs),
            stored("ceilingDBTP", &R::ceilingDBTP),
            stored("tooltip", &R::tooltip),
        };
    }
    VELMAR_RECORD_EQUALITY(MasterTarget)
};

// The six built-in targets in the order the choices are offered: streaming, apple, youtube,
// cd, club, ultra. A new document starts with the first.
const std::vector<MasterTarget>& kTargets();

// The five fields in order; 0 and -0 hash alike, so equal targets hash equally.
std::size_t hashValue(const MasterTarget& target);

// Codecs compiled once, in master_target.cpp.
VELMAR_RECORD_EXTERN(MasterTarget)

}  // namespace velmar::model

template <>
struct std::hash<velmar::model::MasterTarget> {
    std::size_t operator()(const velmar::model::MasterTarget& target) const {
        return velmar::model::hashValue(target);
    }
};
