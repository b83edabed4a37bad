#pragma once
// What the master audibly does, in plain words: each active shaping move of the current settings
// (a low-end cut, wider stereo, analog depth…) with the Studio tab where it is adjusted. Pure
// over the settings; the Guided processing details list it.
#include <string>
#include <vector>

#include "model/processing/live_settings.h"
#include "ui/main/workspace_enums.h"

namespace velmar::document {
class AppModel;
}

namespace velmar::ui::guided {

struct GuidedAudibleMove {
    std::string id;  // stable key ("low-cut", "wider"…)
    std::string title;
    std::string detail;
    std::string icon;  // a glyph name
    main::ProcessingTab tab = main::ProcessingTab::tone;

    friend bool operator==(const GuidedAudibleMove&, const GuidedAudibleMove&) = default;
};

struct GuidedAudibleStory {
    // In the order tone, character, dynamics, stereo, colour, analog depth; each group only while
    // its section is on (analog depth has its own switch). Every threshold is strict; each move
    // at most once, so at most 11. Empty when nothing audible is set.
    static std::vector<GuidedAudibleMove> moves(const model::LiveSettings& settings);
    static std::vector<GuidedAudibleMove> moves(const document::AppModel& model);
};

}  // namespace velmar::ui::guided
