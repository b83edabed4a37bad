#pragma once
// The application's guide: a header, a sidebar of the seven sections with the support button at
// its foot, and one scrolling page for the current section. It is the main window's help sheet
// and the content of the guide's own tool window; detaching the sheet hands the current section
// to the window through the tool-window store.
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ui/help/help_blocks.h"
#include "ui/help/help_section.h"
#include "ui/tools/tool_window.h"

class QScrollArea;
class QVBoxLayout;

namespace velmar::ui::kit {
class Animator;
struct MotionToken;
}
namespace velmar::ui::tools {
class ToolWindowStore;
class DetachToolButton;
}  // namespace velmar::ui::tools

namespace velmar::ui::help {

class SupportButton;

// A sidebar row's button: to assistive technology the current section is the selected one of a
// list, not a checked toggle.
class HelpSidebarButton final : public HelpPressable {
    Q_OBJECT
public:
    explicit HelpSidebarButton(QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }

private:
    bool selected_ = false;
};

// A sidebar row: the section's symbol and title; the accent fill and bar while current.
class HelpSidebarRow final : public QWidget {
    Q_OBJECT
public:
    HelpSidebarRow(HelpSection section, QWidget* parent);
    HelpSection section() const { return section_; }
    void setCurrent(bool current);
    bool isCurrent() const { return current_; }
    HelpSidebarButton* button() const { return button_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    HelpSection section_;
    bool current_ = false;
    HelpSidebarButton* button_ = nullptr;
    std::vector<QWidget*> inks_;
};

class HelpGuideView final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        // The support page (empty: no button) and how it opens (the browser when left empty).
        QUrl supportAddress;
        std::function<void(const QUrl&)> openURL;
    };

    // `toolWindows` may be null; `detachedTool` is `help` in the guide's own window and none in
    // the main window. `onClose` hides the sheet or closes the window.
    HelpGuideView(tools::ToolWindowStore* toolWindows, std::optional<tools::ToolWindow> detachedTool,
                  std::function<void()> onClose, Options options, QWidget* parent = nullptr);
    ~HelpGuideView() override;

    HelpSection section() const { return section_; }
    // What a sidebar row does.
    void selectSection(HelpSection section);
    // The motion of a page switch: the micro ease, or the short fade under reduce motion.
    static kit::MotionToken pageSwitchMotion(bool reduceMotion);

    const std::vector<HelpSidebarRow*>& sidebarRows() const { return rows_; }
    QScrollArea* scrollArea() const { return scroll_; }
    QWidget* page() const { return page_; }
    QVBoxLayout* pageLayout() const { return pageLayout_; }
    tools::DetachToolButton* detachButton() const { return detach_; }
    class QAbstractButton* closeButton() const;
    SupportButton* supportButton() const { return support_; }
    // The hand-over before detaching: the section goes into the store's slot, then the host closes.
    void handOver();
    // In the main window the fixed size of the sheet.
    static constexpr int SHEET_WIDTH = 1040;
    static constexpr int SHEET_HEIGHT = 740;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildSidebar();
    QWidget* buildPageColumn();
    void rebuildPage();

    QPointer<tools::ToolWindowStore> toolWindows_;
    std::optional<tools::ToolWindow> detachedTool_;
    std::function<void()> onClose_;
    Options options_;
    HelpSection section_ = HelpSection::start;
    bool appeared_ = false;
    std::vector<HelpSidebarRow*> rows_;
    QScrollArea* scroll_ = nullptr;
    QWidget* column_ = nullptr;
    QVBoxLayout* columnLayout_ = nullptr;
    QWidget* header_ = nullptr;
    QWidget* page_ = nullptr;
    QVBoxLayout* pageLayout_ = nullptr;
    tools::DetachToolButton* detach_ = nullptr;
    class QAbstractButton* closeButton_ = nullptr;
    SupportButton* support_ = nullptr;
    QObject* sizer_ = nullptr;
    std::unique_ptr<kit::Animator> fade_;
    std::unique_ptr<kit::Animator> scrollMotion_;
};

}  // namespace velmar::ui::help
