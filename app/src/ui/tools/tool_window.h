#pragma once
// The twelve tools that can show in a window of their own beside the main window: identifier
// (the key of the window's remembered frame), title, symbol, sizes, whether the tool needs an
// open song and whether its window belongs to the open session.
#include <QSize>

#include <array>
#include <optional>
#include <string_view>

namespace velmar::ui::tools {

enum class ToolWindow {
    headphones, meters, stemEQ, repair, help, review, comparisons, referenceVersions, album, translation, notes,
    history
};

struct ToolWindowInfo {
    ToolWindow tool;
    std::string_view identifier;
    std::string_view title;
    std::string_view icon;
    QSize defaultSize;
    QSize minimumSize;
    bool needsSource;
};

// Every tool in catalogue order.
const std::array<ToolWindowInfo, 12>& toolWindows();
const ToolWindowInfo& toolWindowInfo(ToolWindow tool);
// The tool with this exact identifier; none for any other text.
std::optional<ToolWindow> toolWindowFromIdentifier(std::string_view identifier);
// Session-bound tools show the open session's content and close when it changes; the others
// (headphones, meters, help, album) outlive it.
bool isSessionBound(ToolWindow tool);

}  // namespace velmar::ui::tools
