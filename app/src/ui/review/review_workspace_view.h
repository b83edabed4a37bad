#pragma once
// The one place a finished master is checked before delivery: a header with "Export…", the
// detach button and close, a selector over five pages (an overview, the full-song review, the
// export-quality preview, the codec check and the delivery review) and the page shown below.
// Hosted inline as a sheet (800 wide, its height following the page along the soft motion) or as
// the Review window's content (the window's size). It starts no work and changes no setting: it routes between
// pages and hands leaving and exporting to its host. Main thread only.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "ui/tools/tool_window.h"
#include "ui/tools/tool_window_store.h"

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class Animator;
class PillSelector;
class TextLabel;
class VelmarChip;
}  // namespace velmar::ui::kit

class QScrollArea;
class QHBoxLayout;

namespace velmar::ui::review {

inline constexpr int REVIEW_WORKSPACE_WIDTH = 800;

// What the embedded pages are made of; each page's back control calls `back`. The delivery page
// also switches to the export-quality and codec pages in place.
struct ReviewWorkspacePages {
    using Simple = std::function<QWidget*(std::function<void()> back, QWidget* parent)>;
    using Delivery = std::function<QWidget*(std::function<void()> back, std::function<void()> quality,
                                            std::function<void()> codec, QWidget* parent)>;
    Simple song, sound, codec;
    Delivery delivery;
};

class ReviewWorkspaceView final : public QWidget {
    Q_OBJECT
public:
    ReviewWorkspaceView(document::AppModel& model, tools::ToolWindowStore* toolWindows,
                        std::optional<tools::ToolWindow> detachedTool, tools::ReviewPage page,
                        ReviewWorkspacePages pages, std::function<void()> onClose, std::function<void()> onExport,
                        QWidget* parent = nullptr);
    ~ReviewWorkspaceView() override;

    tools::ReviewPage page() const { return page_; }
    void setPage(tools::ReviewPage page);
    int panelHeight() const;
    QString headingTitle() const;
    kit::VelmarChip* exportChip() const { return exportChip_; }
    kit::PillSelector* pageSelector() const { return selector_; }
    QWidget* pageContent() const { return content_; }
    bool showsDetachButton() const { return detach_ != nullptr; }
    // Activates an overview row (what a click on it does).
    void openFromOverview(tools::ReviewPage page);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool detached() const { return detachedTool_.has_value(); }
    void showPage();
    void refreshHeader();
    void refreshSize();
    void rebuildDetach();
    QWidget* makeOverview();

    document::AppModel& model_;
    QPointer<tools::ToolWindowStore> toolWindows_;
    std::optional<tools::ToolWindow> detachedTool_;
    tools::ReviewPage page_;
    ReviewWorkspacePages pages_;
    std::function<void()> onClose_, onExport_;
    kit::VelmarChip* exportChip_ = nullptr;
    QWidget* detach_ = nullptr;
    QHBoxLayout* actions_ = nullptr;
    kit::PillSelector* selector_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    kit::TextLabel* headingTitle_ = nullptr;
    kit::TextLabel* headingLine_ = nullptr;
    // The inline height on its way to panelHeight(); made at the first size, which it takes at once.
    std::unique_ptr<kit::Animator> height_;
};

}  // namespace velmar::ui::review
