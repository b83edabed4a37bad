#pragma once
// The engine's description of a stem session: one JSON text that `stem-sum` and `master`
// (and the worker's `stems_json`) read, carrying each stem's file, trim gain and name and each
// processing group only when it acts.
#include <optional>
#include <string>
#include <vector>

#include "model/source/stem.h"

namespace velmar::model {

struct StemSession {
    // A compact JSON array, keys sorted, one object per stem in list order; nothing when it
    // cannot be written (a number that is not finite, a name that is not UTF-8).
    static std::optional<std::string> json(const std::vector<Stem>& stems);
    // The suppressor threshold of a resonance mode: gentle 9, balanced 6, deep 3.5, others 6.
    static double resonanceThreshold(const std::string& mode);
};

}  // namespace velmar::model
