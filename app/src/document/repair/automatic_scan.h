#pragma once
// When a scan starts by itself: for the current working source only, when no current report of
// it exists and no scan runs, and at most once per source path, so a scan that failed or a
// report that is dropped does not start again each time the view comes back.
#include <optional>
#include <set>
#include <string>

namespace velmar::document {

inline bool automaticScanDue(const std::optional<std::string>& source, bool reportIsCurrent, bool running,
                             const std::set<std::string>& startedFor) {
    return source && !source->empty() && !reportIsCurrent && !running && startedFor.count(*source) == 0;
}

}  // namespace velmar::document
