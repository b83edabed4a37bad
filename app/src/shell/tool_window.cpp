#include "shell/tool_window.h"

namespace velmar::shell {

const std::array<ToolWindowInfo, 12>& toolWindows() {
    static const std::array<ToolWindowInfo, 12> tools = {{
        {ToolWindow::headphones, "headphones", "Headphone Monitoring", false},
        {ToolWindow::meters, "meters", "Meters & Analyzers", true},
        {ToolWindow::stemEQ, "stemEQ", "Stem EQ", true},
        {ToolWindow::repair, "repair", "Repair Workbench", true},
        {ToolWindow::help, "help", "Velmar Guide", false},
        {ToolWindow::review, "review", "Review your master", true},
        {ToolWindow::comparisons, "comparisons", "Compare strengths", true},
        {ToolWindow::referenceVersions, "referenceVersions", "Reference & Versions", true},
        {ToolWindow::album, "album", "Album / Batch Master", false},
        {ToolWindow::translation, "translation", "Translation Check", true},
        {ToolWindow::notes, "notes", "Listening Notes", true},
        {ToolWindow::history, "history", "Change History", true},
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

}  // namespace velmar::shell
