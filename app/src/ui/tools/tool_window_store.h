#pragma once
// The one registry of detached tool windows: opens each tool's window at most once (through the
// shell's window factory), raises it when asked again, tracks which windows can be seen, closes
// the session's windows when the session changes, runs each tool's teardown when its window
// closes, and carries a tool's state across the move from inline to detached. Main thread only.
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "document/smart/smart_comparison.h"
#include "ui/tools/tool_window.h"

namespace velmar::document {
class AppModel;
}

namespace velmar::ui::tools {

// The page the Review window shows.
enum class ReviewPage { overview, song, sound, codec, delivery };

class ToolWindowStore final : public QObject {
    Q_OBJECT
public:
    // Builds the window of a tool (not yet shown). The window calls didClose() when it closes and
    // updateVisibility() when it is minimised, restored, shown or hidden.
    using WindowFactory = std::function<QWidget*(ToolWindow, ToolWindowStore&)>;

    // Rendered Smart comparison candidates handed over from the inline view; the store owns
    // their files while they sit here.
    struct ComparisonSnapshot {
        std::vector<std::string> candidateFiles;
        std::optional<QByteArray> fingerprint;
        // The candidates themselves (their files are deleted with `candidateFiles`).
        std::vector<document::SmartComparisonCandidate> candidates;
    };
    // The rendered export-quality preview handed over from the inline preview.
    struct QualitySnapshot {
        std::string file;
        std::optional<QByteArray> fingerprint;
        int rate = 0;
        double position = 0.0;
    };

    explicit ToolWindowStore(document::AppModel& model, QObject* parent = nullptr);
    ~ToolWindowStore() override;

    void setWindowFactory(WindowFactory factory) { factory_ = std::move(factory); }
    // What the owner of a tool does when its window closes (stop its audition, its preview…);
    // runs before the tool leaves openTools.
    void setTeardown(ToolWindow tool, std::function<void()> teardown);
    // Runs before the Repair Workbench's window is first built (the owner switches repair mode on
    // and begins its session when it is off).
    void setPrepareRepair(std::function<void()> prepare) { prepareRepair_ = std::move(prepare); }

    document::AppModel& model() const { return model_; }

    bool canShow(ToolWindow tool) const;
    // Opens the tool's window, or unminimises, raises and activates it when open; nothing when
    // the tool may not be opened now.
    void show(ToolWindow tool, std::optional<ReviewPage> page = std::nullopt);
    // Closes the tool's window as its close button would; nothing without a window.
    void close(ToolWindow tool);
    // Closes every window and drops all hand-over state (main window close, quit).
    void closeAll();
    // Closes the session-bound windows and drops the snapshots.
    void sessionChanged();
    // The detach control's first half: the tool is being moved, the session generation is
    // captured, `beforeOpen` runs, and 0.3 s later finishTransfer runs.
    void beginTransfer(ToolWindow tool, const std::function<void()>& beforeOpen,
                       std::optional<ReviewPage> page = std::nullopt);
    // Second half: opens the window unless the tool is session-bound and the session changed
    // since `generation`; the tool stops being transferred 0.5 s after it opened.
    void finishTransfer(ToolWindow tool, uint64_t generation, std::optional<ReviewPage> page);

    const std::set<ToolWindow>& openTools() const { return openTools_; }
    const std::set<ToolWindow>& visibleTools() const { return visibleTools_; }
    const std::set<ToolWindow>& transferringTools() const { return transferringTools_; }
    ReviewPage reviewPage() const { return reviewPage_; }
    QWidget* window(ToolWindow tool) const;

    const std::optional<ComparisonSnapshot>& comparisonSnapshot() const { return comparisonSnapshot_; }
    void setComparisonSnapshot(std::optional<ComparisonSnapshot> snapshot);
    const std::optional<QualitySnapshot>& qualitySnapshot() const { return qualitySnapshot_; }
    void setQualitySnapshot(std::optional<QualitySnapshot> snapshot);
    std::optional<std::string> helpSectionSnapshot;
    std::optional<std::string> headphonePageSnapshot;

    // Called by the tool's window.
    void updateVisibility(ToolWindow tool);
    void didClose(ToolWindow tool);

Q_SIGNALS:
    void openToolsChanged();
    void visibleToolsChanged();
    void reviewPageChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void discardSnapshots();
    // Runs the tool's teardown, then drops it from the sets (its window is already unrecorded).
    void forget(ToolWindow tool);
    std::optional<ToolWindow> toolOf(const QObject* object) const;

    document::AppModel& model_;
    WindowFactory factory_;
    std::array<std::function<void()>, 12> teardown_;
    std::function<void()> prepareRepair_;
    std::map<ToolWindow, QPointer<QWidget>> windows_;
    std::set<ToolWindow> openTools_;
    std::set<ToolWindow> visibleTools_;
    std::set<ToolWindow> transferringTools_;
    ReviewPage reviewPage_ = ReviewPage::overview;
    std::optional<ComparisonSnapshot> comparisonSnapshot_;
    std::optional<QualitySnapshot> qualitySnapshot_;
};

}  // namespace velmar::ui::tools
