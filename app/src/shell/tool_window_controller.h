#pragma once
// The window of one detached tool: a top-level window titled "<tool> — Velmar" at the tool's
// remembered frame (fitted onto the screens connected now), hosting the tool's content on the
// window background. Escape closes it; the main menu's shortcuts work in it. When it closes it
// remembers its frame, lets its content go and tells the registry, which runs the tool's teardown.
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

#include "shell/tool_window.h"
#include "ui/tools/tool_window_store.h"

class QAction;
class QSettings;

namespace velmar::shell {

class FilePanels;

// Where tool windows keep their frames: "VelmarTool.<identifier>" holds "x y width height" relative
// to the screen named by "VelmarTool.<identifier>.screen".
class ToolFrameStore {
public:
    // `screens`: the connected screens, the primary first (none: the system's).
    ToolFrameStore(QSettings& preferences, std::function<std::vector<ToolScreen>()> screens = {});
    // The system's screens, the primary first.
    static std::vector<ToolScreen> systemScreens();
    static QString frameKey(ToolWindow tool);
    static QString screenKey(ToolWindow tool);
    // The frame `window` should open with, from what is stored and the screens connected now.
    QRectF placedFrame(ToolWindow tool) const;
    void remember(ToolWindow tool, const QWidget& window);

private:
    QSettings& preferences_;
    std::function<std::vector<ToolScreen>()> screens_;
};

// The root of every tool window: the tool's view filling the window on the window background.
class ToolWindowContent final : public QWidget {
    Q_OBJECT
public:
    // `panels`: the application's file panels, for the tools that choose files (none: the
    // toolkit's own).
    ToolWindowContent(ToolWindow tool, ui::tools::ToolWindowStore& store, QWidget* parent = nullptr,
                      FilePanels* panels = nullptr);
    ToolWindow tool() const { return tool_; }
    // The tool's own view inside.
    QWidget* toolView() const { return view_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ToolWindow tool_;
    QWidget* view_ = nullptr;
};

class ToolWindowController final : public QWidget {
    Q_OBJECT
public:
    // `shortcuts`: the main menu's actions with a key, so that their keys work here too.
    ToolWindowController(ToolWindow tool, ui::tools::ToolWindowStore& store, QSettings& preferences,
                         const QList<QAction*>& shortcuts = {},
                         std::function<std::vector<ToolScreen>()> screens = {}, FilePanels* panels = nullptr);
    ToolWindow tool() const { return tool_; }
    ToolWindowContent* content() const { return content_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rememberFrame();
    ToolWindow tool_;
    QPointer<ui::tools::ToolWindowStore> store_;
    ToolFrameStore frames_;
    ToolWindowContent* content_ = nullptr;
    bool placed_ = false;
};

}  // namespace velmar::shell
