#include "ui/main/main_screen_chrome.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "document/app_model.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/main/content_controller.h"
#include "ui/tools/workspace_tools_menu.h"

namespace velmar::ui::main {

using kit::Theme;

namespace {

// The header's bar: 20 across, 12 down, a faint fill and a hairline along the bottom.
class MainScreenChromeHeaderBar final : public QWidget {
public:
    explicit MainScreenChromeHeaderBar(QWidget* parent) : QWidget(parent) { kit::repaintOnThemeChange(this); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::sink(0.12).resolve());
        painter.fillRect(QRect(0, height() - 1, width(), 1), Theme::hairline.resolve());
    }
};

}  // namespace

MainScreenChrome::MainScreenChrome(document::AppModel& model, ContentController& controller, WindowChromeHooks hooks,
                                   QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("mainScreenChrome"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    kit::repaintOnThemeChange(this);
    headerModel_ = new AppModelWindowHeader(model, controller, std::move(hooks), this);
    statusModel_ = new AppModelStatusBar(model, this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new MainScreenChromeHeaderBar(this);
    auto* barRow = new QVBoxLayout(bar);
    barRow->setContentsMargins(20, 4, 20, 4);
    header_ = new WindowHeader(*headerModel_, controller.state(), bar);
    barRow->addWidget(header_);
    column->addWidget(bar);

    cardArea_ = new QWidget(this);
    cardArea_->setObjectName(QStringLiteral("waveformCardArea"));
    auto* card = new QVBoxLayout(cardArea_);
    card->setContentsMargins(20, 16, 20, 16);
    card->setSpacing(12);
    badge_ = new FileBadge(cardArea_);
    // Tools menu: at the trailing end of the strip above the waveform, across from the file badge.
    auto* strip = new QHBoxLayout;
    strip->setContentsMargins(0, 0, 0, 0);
    strip->addWidget(badge_, 0, Qt::AlignLeft | Qt::AlignVCenter);
    strip->addStretch(1);
    if (controller.toolWindows() != nullptr) {
        strip->addWidget(new tools::WorkspaceToolsMenu(controller.toolWindows(), cardArea_), 0, Qt::AlignVCenter);
    }
    card->addLayout(strip);
    card->addStretch(1);
    column->addWidget(cardArea_, 1);

    statusBar_ = new StatusBar(*statusModel_, this);
    column->addWidget(statusBar_);

    const auto followFile = [this] {
        badge_->setFileName(model_.inputURL() ? std::optional<QString>(QString::fromStdString(model_.fileName()))
                                              : std::nullopt);
    };
    connect(headerModel_, &WindowHeaderModel::stateChanged, this, followFile);
    followFile();
}

void MainScreenChrome::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient background(0, 0, 0, height());
    background.setColorAt(0, Theme::bgTop.resolve());
    background.setColorAt(1, Theme::bg.resolve());
    painter.fillRect(rect(), background);
}

}  // namespace velmar::ui::main
