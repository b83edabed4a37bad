#pragma once
// Compare strengths: the song mastered three ways, once per Smart intent (Gentle, Balanced,
// Bold), heard at matched level with a linked song position, and the chosen direction adopted.
// The view owns its comparison (SmartComparisonController): opening renders nothing, the
// footer's render button starts the three renders, and closing or leaving discards every
// rendered file unless the comparison moved into its own window (the hand-over parks it in the
// tool-window registry and the window's view takes it back). While shown the view holds the
// coordinator's stop handler of the comparison's player. Main thread only.
#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "document/smart/smart_comparison.h"
#include "ui/tools/tool_window.h"

class QTimer;
class QVBoxLayout;

namespace velmar::document {
class AppModel;
}

namespace velmar::ui::kit {
class Animator;
}
namespace velmar::ui::tools {
class ToolWindowStore;
}

namespace velmar::ui::compare {

inline constexpr const char* SMART_COMPARISON_TITLE = "Compare strengths";
inline constexpr int SMART_COMPARISON_INLINE_WIDTH = 760;
inline constexpr const char* SMART_COMPARISON_STALE =
    "Settings changed. Render comparisons again before listening or choosing a direction.";

// The footer's words: "m:ss" and the progress line.
QString smartComparisonProgress(size_t prepared);

// A direction card's outline: 1.75 points under increased contrast, else 1.
double smartComparisonCardBorderWidth(bool increasedContrast);

class SmartComparisonCard;

class SmartComparisonView final : public QWidget {
    Q_OBJECT
public:
    // `detachedTool`: the tool window this view is shown in (none: the main window's sheet);
    // `toolWindows`: the registry (none: no detach and no hand-over).
    SmartComparisonView(document::AppModel& model, tools::ToolWindowStore* toolWindows,
                        std::optional<tools::ToolWindow> detachedTool, std::function<void()> onClose,
                        QWidget* parent = nullptr);
    // A controller made elsewhere (tests), owned by the view from now on.
    SmartComparisonView(document::AppModel& model, std::unique_ptr<document::SmartComparisonController> controller,
                        tools::ToolWindowStore* toolWindows, std::optional<tools::ToolWindow> detachedTool,
                        std::function<void()> onClose, QWidget* parent = nullptr);
    ~SmartComparisonView() override;

    document::SmartComparisonController& comparison() const { return *comparison_; }
    // The close button and Escape: cancel, then close.
    void closeView();
    // The detach button's hand-over: the candidates and their fingerprint move into the
    // registry, listening stops, the view closes.
    void handOver();
    // Rebuilds now (the coalesced refresh runs this once per turn).
    void refresh();
    // How far a card's outline has turned to the accent for its selection (0 the stroke, 1 the
    // accent); it eases over the micro motion, a plain fade under reduce motion.
    double selectionEmphasis(model::SmartIntent intent) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void build();
    void appear();
    void disappear();
    void observe();
    void scheduleRefresh();
    QWidget* directionCard(model::SmartIntent intent, const document::SmartComparisonCandidate* candidate,
                           bool current);
    QWidget* footer();

    QPointer<document::AppModel> model_;
    std::unique_ptr<document::SmartComparisonController> comparison_;
    QPointer<tools::ToolWindowStore> toolWindows_;
    std::optional<tools::ToolWindow> detachedTool_;
    std::function<void()> onClose_;
    bool appeared_ = false;
    bool refreshQueued_ = false;
    uint64_t seenSession_ = 0;
    bool seenCurrent_ = false;
    QVBoxLayout* body_ = nullptr;
    QTimer* ticker_ = nullptr;
    QPointer<QWidget> detach_;
    // Per intent, in the cards' order: the selection the card last showed, its outline's
    // animation and the card now on screen (rebuilt by every refresh).
    std::array<bool, 3> shownSelected_{};
    std::array<std::unique_ptr<kit::Animator>, 3> emphasis_;
    std::array<QPointer<SmartComparisonCard>, 3> cards_;
};

}  // namespace velmar::ui::compare
