#include "ui/tools/tool_window.h"

namespace velmar::ui::tools {

const std::array<ToolWindowInfo, 12>& toolWindows() {
    static const std::array<ToolWindowInfo, 12> tools = {{
        {ToolWindow::headphones, "headphones", "Headphone Monitoring", "headphones", {740, 790}, {680, 580}, false},
        {ToolWindow::meters, "meters", "Meters & Analyzers", "waveform.path.ecg", {940, 850}, {720, 560}, true},
        {ToolWindow::stemEQ, "stemEQ", "Stem EQ", "waveform.badge.magnifyingglass", {1100, 760}, {880, 600}, true},
        {ToolWindow::repair, "repair", "Repair Workbench", "bandage", {1240, 880}, {1080, 680}, true},
        {ToolWindow::help, "help", "Velmar Guide", "questionmark.circle", {1040, 740}, {850, 560}, false},
        {ToolWindow::review, "review", "Review your master", "checkmark.seal", {880, 800}, {800, 520}, true},
        {ToolWindow::comparisons, "comparisons", "Compare strengths", "square.on.square", {840, 730}, {800, 520}, true},
        {ToolWindow::referenceVersions, "referenceVersions", "Reference & Versions", "square.stack.3d.up", {980, 740},
         {880, 580}, true},
        {ToolWindow::album, "album", "Album / Batch Master", "music.note.list", {1200, 800}, {1080, 680}, false},
        {ToolWindow::translation, "translation", "Translation Check", "speaker.wave.2", {780, 620}, {700, 540}, true},
        {ToolWindow::notes, "notes", "Listening Notes", "bookmark", {800, 650}, {720, 520}, true},
        {ToolWindow::history, "history", "Change History", "clock.arrow.circlepath", {800, 650}, {720, 520}, true},
    }};
    return tools;
}

const ToolWindowInfo& toolWindowInfo(ToolWindow tool) { return toolWindows()[static_cast<size_t>(tool)]; }

std::optional<ToolWindow> toolWindowFromIdentifier(std::string_view identifier) {
    for (const ToolWindowInfo& info : toolWindows()) {
        if (info.identifier == identifier) return info.tool;
    }
    return std::nullopt;
}

bool isSessionBound(ToolWindow tool) {
    switch (tool) {
    case ToolWindow::headphones:
    case ToolWindow::meters:
    case ToolWindow::help:
    case ToolWindow::album:
        return false;
    default:
        return true;
    }
}

}  // namespace velmar::ui::tools
