#include "ui/tools/workspace_tools_menu.h"

#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "document/app_model.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/tools/tool_window_store.h"

namespace velmar::ui::tools {

using kit::Theme;

namespace {

struct WorkspaceToolsMenuSection {
    const char* header;
    std::vector<ToolWindow> tools;
};

const std::vector<WorkspaceToolsMenuSection>& workspaceToolsMenuSections() {
    static const std::vector<WorkspaceToolsMenuSection> sections = {
        {"Listening",
         {ToolWindow::meters, ToolWindow::headphones, ToolWindow::translation, ToolWindow::notes,
          ToolWindow::referenceVersions}},
        {"Editing", {ToolWindow::repair, ToolWindow::stemEQ, ToolWindow::history}},
        {"Finishing", {ToolWindow::review, ToolWindow::comparisons, ToolWindow::album}},
    };
    return sections;
}

QString workspaceToolsMenuText(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

constexpr double WORKSPACE_TOOLS_MENU_ICON = 13.0;

}  // namespace

void fillWorkspaceToolMenu(QMenu& menu, ToolWindowStore& store) {
    menu.clear();
    const bool mastered = store.model().isAuditioningMastered();
    for (const WorkspaceToolsMenuSection& section : workspaceToolsMenuSections()) {
        menu.addSection(QString::fromLatin1(section.header));
        for (ToolWindow tool : section.tools) {
            const ToolWindowInfo& info = toolWindowInfo(tool);
            const bool open = store.openTools().count(tool) != 0;
            // "&&": a plain ampersand, not a mnemonic.
            QString title = workspaceToolsMenuText(info.title).replace(QLatin1Char('&'), QStringLiteral("&&"));
            if (open) title += QStringLiteral(" · Open");
            const QString icon = open ? QStringLiteral("checkmark") : workspaceToolsMenuText(info.icon);
            QAction* action = menu.addAction(
                QIcon(kit::Glyphs::pixmap(icon, int(WORKSPACE_TOOLS_MENU_ICON * 2), Theme::textSecondary.resolve(), 2.0)), title);
            action->setData(workspaceToolsMenuText(info.identifier));
            action->setEnabled(store.canShow(tool) && (tool != ToolWindow::repair || mastered));
            QPointer<ToolWindowStore> guard(&store);
            QObject::connect(action, &QAction::triggered, &store, [guard, tool] {
                if (guard) guard->show(tool);
            });
        }
    }
}

WorkspaceToolsMenu::WorkspaceToolsMenu(ToolWindowStore* store, QWidget* parent) : QWidget(parent), store_(store) {
    kit::repaintOnThemeChange(this);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Open a tool window"));
    kit::tip(this, QStringLiteral("Listening, editing and finishing tools. Open windows share your current session."));
    menu_ = new QMenu(this);
    if (store_) fillWorkspaceToolMenu(*menu_, *store_);
    // Only where a registry exists.
    setVisible(store_ != nullptr);
}

QSize WorkspaceToolsMenu::sizeHint() const {
    const QFontMetrics metrics(kit::kitFont(Theme::Typography::control));
    const int text = metrics.horizontalAdvance(QStringLiteral("Tools"));
    return {12 + 13 + 6 + text + 12, 7 + std::max(metrics.height(), 13) + 7};
}

void WorkspaceToolsMenu::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    capsule.addRoundedRect(shape, shape.height() / 2, shape.height() / 2);
    painter.fillPath(capsule, Theme::chipFill.resolve());
    painter.setPen(QPen(Theme::idleChipStroke.resolve(), 1.0));
    painter.drawPath(capsule);
    const QColor ink = Theme::textSecondary.resolve();
    const QRectF icon(12, (height() - 13) / 2.0, 13, 13);
    kit::Glyphs::paint(painter, icon, QStringLiteral("square.grid.2x2"), ink);
    painter.setPen(ink);
    painter.setFont(kit::kitFont(Theme::Typography::control));
    painter.drawText(QRectF(icon.right() + 6, 0, width() - icon.right() - 6, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     QStringLiteral("Tools"));
}

void WorkspaceToolsMenu::open() {
    if (!store_) return;
    fillWorkspaceToolMenu(*menu_, *store_);
    menu_->popup(mapToGlobal(QPoint(0, height())));
}

void WorkspaceToolsMenu::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) open();
}

void WorkspaceToolsMenu::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        open();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace velmar::ui::tools
