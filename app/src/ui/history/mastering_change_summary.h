#pragma once
// What changed between two consecutive states of the undo history, in plain words: a title, a
// detail line and a symbol. Thirteen groups of settings are compared in a fixed order; the first
// group that changed gives the title and symbol, the others are listed in the detail. Pure.
#include <string>

#include "model/documents/mastering_state.h"

namespace velmar::ui::history {

struct MasteringChangeSummary {
    std::string title;
    std::string detail;
    std::string icon;

    // From `previous` (the earlier state) to `current` (the later one).
    static MasteringChangeSummary between(const model::MasteringState& previous, const model::MasteringState& current);
    // The first row of every history: the oldest state kept.
    static MasteringChangeSummary startingPoint();

    friend bool operator==(const MasteringChangeSummary&, const MasteringChangeSummary&) = default;
};

// A preset's name as the history writes it: "universal", "warm" and "open" by their names, any
// other identifier with each word capitalised.
std::string presetDisplayName(const std::string& identifier);

}  // namespace velmar::ui::history
