#pragma once
// The "Tools" button of tool windows and workspaces: a menu of every tool in three sections that
// opens the tool's window or brings it forward, marks the open ones and disables the ones that
// cannot open now.
#include <QPointer>
#include <QWidget>

class QMenu;

namespace velmar::ui::tools {

class ToolWindowStore;

// Fills `menu` afresh from the registry's state now.
void fillWorkspaceToolMenu(QMenu& menu, ToolWindowStore& store);

class WorkspaceToolsMenu final : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceToolsMenu(ToolWindowStore* store, QWidget* parent = nullptr);
    // The menu as it would open now (filled on every opening).
    QMenu* menu() const { return menu_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void open();
    QPointer<ToolWindowStore> store_;
    QMenu* menu_ = nullptr;
};

}  // namespace velmar::ui::tools
