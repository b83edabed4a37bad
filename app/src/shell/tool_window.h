#pragma once
// The twelve tools that can show beside the main window: identifier, title and whether the tool
// needs an open song. Their windows come with the tool-window store; the menu lists them now.
#include <array>
#include <optional>
#include <string_view>

namespace velmar::shell {

enum class ToolWindow {
    headphones, meters, stemEQ, repair, help, review, comparisons, referenceVersions, album, translation, notes,
    history
};

struct ToolWindowInfo {
    ToolWindow tool;
    std::string_view identifier;
    std::string_view title;
    bool needsSource;
};

// Every tool in menu order.
const std::array<ToolWindowInfo, 12>& toolWindows();
const ToolWindowInfo& toolWindowInfo(ToolWindow tool);
// The tool with this exact identifier; none for any other text.
std::optional<ToolWindow> toolWindowFromIdentifier(std::string_view identifier);

}  // namespace velmar::shell
