#pragma once
// The main window's small vocabulary: the Studio tabs, the Character and Dynamics sub-tabs, the two
// workspace modes and resonance modes, the section resets, the stem editor tabs and the Quick Find
// destinations. Each raw word is also the stored and posted form: a word converts to a case only
// on an exact, case-sensitive match (model::fromWord), and model::allCases lists the cases in order.
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "model/records/enum_words.h"
#include "ui/tools/tool_window.h"

namespace velmar::ui::main {

enum class ProcessingTab { stems, direction, tone, stereo, character, color, dynamics, loudness };
enum class CharacterTab { cleanup, resonance, clarity, air };
enum class WorkspaceMode { guided, studio };
enum class ResonanceMode { adaptive, fixedCuts };
enum class DynamicsSubtab { lowEnd, temporal, compression, impact };
enum class StemEditorTab { eq, compression, resonance, saturation, repair };
enum class AppResetTarget {
    tone, loudness, stereo, character, colorSingle, colorMultiband, dynamics, impact, stemTrims, allRepairs
};
enum class QuickFindDestination {
    tone, monoBass, stereo, cleanup, smoothness, fixedCuts, clarity, air, saturation, oversample, depth, lowEnd,
    compression, temporal, impact, loudness, headphones, review, translation, notes, history
};

// The tabs of the Studio tab bar: all eight in a stem session, else the seven without Stems.
std::vector<ProcessingTab> visibleProcessingTabs(bool isStemSession);

// The hover text of a Character sub-tab.
std::string_view characterTabTooltip(CharacterTab tab);

// The alert of a section reset: its title and its message.
std::string_view resetTitle(AppResetTarget target);
std::string_view resetMessage(AppResetTarget target);

// The Studio tab holding a Studio destination; none for the five tool destinations.
std::optional<ProcessingTab> quickFindTab(QuickFindDestination destination);
// The tool window a tool destination opens; none for the Studio destinations.
std::optional<tools::ToolWindow> quickFindToolWindow(QuickFindDestination destination);

}  // namespace velmar::ui::main

template <>
struct velmar::model::EnumWords<velmar::ui::main::ProcessingTab> {
    static constexpr std::array<std::string_view, 8> words{"Stems", "Direction", "Tone", "Stereo",
                                                           "Character", "Color", "Dynamics", "Loudness"};
    static constexpr bool json = false;
};
template <>
struct velmar::model::EnumWords<velmar::ui::main::CharacterTab> {
    static constexpr std::array<std::string_view, 4> words{"Cleanup", "Resonance", "Clarity", "Air"};
    static constexpr bool json = false;
};
template <>
struct velmar::model::EnumWords<velmar::ui::main::WorkspaceMode> {
    static constexpr std::array<std::string_view, 2> words{"Guided", "Studio"};
    static constexpr bool json = false;
};
template <>
struct velmar::model::EnumWords<velmar::ui::main::ResonanceMode> {
    static constexpr std::array<std::string_view, 2> words{"Adaptive", "Fixed Cuts"};
    static constexpr bool json = false;
};
template <>
struct velmar::model::EnumWords<velmar::ui::main::DynamicsSubtab> {
    static constexpr std::array<std::string_view, 4> words{"Low-End", "Transient/Sustain", "Compression", "Impact"};
    static constexpr bool json = false;
};
template <>
struct velmar::model::EnumWords<velmar::ui::main::StemEditorTab> {
    static constexpr std::array<std::string_view, 5> words{"EQ", "Compression", "Resonance", "Saturation", "Repair"};
    static constexpr bool json = false;
};
template <>
struct velmar::model::EnumWords<velmar::ui::main::AppResetTarget> {
    static constexpr std::array<std::string_view, 10> words{"tone",           "loudness", "stereo", "character",
                                                            "colorSingle",    "colorMultiband", "dynamics",
                                                            "impact",         "stemTrims", "allRepairs"};
    static constexpr bool json = false;
};
template <>
struct velmar::model::EnumWords<velmar::ui::main::QuickFindDestination> {
    static constexpr std::array<std::string_view, 21> words{
        "tone",   "monoBass", "stereo",      "cleanup",  "smoothness", "fixedCuts",  "clarity",
        "air",    "saturation", "oversample", "depth",   "lowEnd",     "compression", "temporal",
        "impact", "loudness", "headphones",  "review",   "translation", "notes",     "history"};
    static constexpr bool json = false;
};
