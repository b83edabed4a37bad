#pragma once
// The guide's seven sections, in sidebar order, with their fixed texts and symbols. The raw value
// is how a section is handed from the sheet to the guide's own window.
#include <array>
#include <optional>
#include <string_view>

namespace velmar::ui::help {

enum class HelpSection { start, controls, stems, restore, compare, export_, shortcuts };

inline constexpr std::array<HelpSection, 7> allHelpSections{HelpSection::start,   HelpSection::controls,
                                                            HelpSection::stems,   HelpSection::restore,
                                                            HelpSection::compare, HelpSection::export_,
                                                            HelpSection::shortcuts};

struct HelpSectionInfo {
    std::string_view rawValue;
    std::string_view title;
    std::string_view icon;
    std::string_view eyebrow;
    std::string_view subtitle;
};

const HelpSectionInfo& helpSectionInfo(HelpSection section);
// Exactly a raw value ("export"); anything else, another capitalisation included, is none.
std::optional<HelpSection> helpSectionFromRaw(std::string_view raw);

}  // namespace velmar::ui::help
