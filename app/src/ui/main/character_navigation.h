#pragma once
// What moving between the Character card's sub-tabs and Resonance modes ends, and where a
// select-character-tab notification leads. Plain values only, so the controller that performs a
// switch and the tests read the same rules.
#include <optional>
#include <string_view>

#include "model/processing/setting_enums.h"
#include "ui/main/workspace_enums.h"

namespace velmar::ui::main {

// What a switch stops: the running delta audition, the soloed Smoothness band.
struct CharacterSwitchEnds {
    bool audition = false;
    bool solo = false;
    friend bool operator==(const CharacterSwitchEnds&, const CharacterSwitchEnds&) = default;
};

// Leaving a tab ends only an audition of its own tools (a notch audition counts as Resonance's);
// leaving Resonance also ends the band solo. Leaving Cleanup, or staying, ends nothing.
CharacterSwitchEnds characterTabSwitchEnds(CharacterTab leaving, CharacterTab target, model::AuditionTarget running,
                                           bool notchListening);
// A real mode change ends a Resonance audition and always the band solo; staying ends nothing.
CharacterSwitchEnds resonanceModeSwitchEnds(ResonanceMode current, ResonanceMode target, model::AuditionTarget running,
                                            bool notchListening);

// Where a select-character-tab notification leads: "Smoothness" and "Cuts" choose that mode and
// then Resonance; a tab's own word ("Cleanup", "Resonance", "Clarity", "Air", exact case) that tab;
// any other text nothing.
struct CharacterNotificationTarget {
    CharacterTab tab = CharacterTab::cleanup;
    std::optional<ResonanceMode> mode;
    friend bool operator==(const CharacterNotificationTarget&, const CharacterNotificationTarget&) = default;
};
std::optional<CharacterNotificationTarget> characterNotificationTarget(std::string_view text);

}  // namespace velmar::ui::main
