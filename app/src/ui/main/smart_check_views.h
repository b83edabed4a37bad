#pragma once
// The Smart check's views as the shell hands them to the workspaces that place them: the Smart
// check library sits beside theirs, so they reach it only through these factories. A factory left
// empty places nothing.
#include <functional>

class QWidget;

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::tools {
class ToolWindowStore;
}

namespace velmar::ui::main {

// How a host places the Smart check panel.
struct SmartCheckPlacement {
    // Only the result summary and its actions: no card, divider or automatic-review row.
    bool embedded = false;
    // The card without fill and border, on a small inset.
    bool flat = false;
    // Opens the full-song review page.
    std::function<void()> openFullSong;
};

struct SmartCheckViewFactories {
    // The panel over the model's Smart check, made a child of `parent`.
    std::function<QWidget*(document::AppModel& model, const SmartCheckPlacement& placement, QWidget* parent)> panel;
    // The switch that runs the full-song review after Smart Analysis, on its own.
    std::function<QWidget*(document::AppModel& model, QWidget* parent)> automaticReviewToggle;
    // The Reference & Versions strip the Direction card shows under its check (the store may be null).
    std::function<QWidget*(document::AppModel& model, tools::ToolWindowStore* store, QWidget* parent)> referenceSummary;
};

}  // namespace velmar::ui::main
