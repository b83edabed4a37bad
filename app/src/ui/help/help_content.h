#pragma once
// What each page of the guide shows: its blocks in order, the texts given literally. The pages
// read no model data; the view turns each entry into its block.
#include <span>
#include <string_view>
#include <vector>

#include "ui/help/help_section.h"

namespace velmar::ui::help {

enum class HelpEntryKind { step, control, callout, tile };

// One block of a page. A step uses number, title and text; a control title, icon and text; a
// callout icon and text; a shortcut tile its keys (`title`) and what they do (`text`).
struct HelpEntry {
    HelpEntryKind kind;
    std::string_view number;
    std::string_view title;
    std::string_view icon;
    std::string_view text;
};

// Either one entry at full width or a one-column grid of entries.
struct HelpBlock {
    bool isGrid = false;
    HelpEntry entry{};
    std::span<const HelpEntry> grid;
    static HelpBlock makeEntry(HelpEntry entry) { return {false, entry, {}}; }
    static HelpBlock makeGrid(std::span<const HelpEntry> grid) { return {true, {}, grid}; }
};

struct HelpPage {
    // Between the page's blocks and between the rows of its grids.
    int spacing;
    std::vector<HelpBlock> blocks;
};

const HelpPage& helpPage(HelpSection section);

}  // namespace velmar::ui::help
