#include "ui/main/main_screen_chrome.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "document/app_model.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/main/content_controller.h"
#include "ui/main/listening_consoles.h"
#include "ui/main/refresher.h"
#include "ui/main/waveform_card.h"
#include "ui/main/waveform_card_binding.h"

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
    : QWidget(parent), model_(model), controller_(controller), hooks_(hooks) {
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

    // The card and the console scroll when the window is too short for both.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("waveformCardScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    cardArea_ = new QWidget;
    cardArea_->setObjectName(QStringLiteral("waveformCardArea"));
    cardArea_->setAutoFillBackground(false);
    auto* card = new QVBoxLayout(cardArea_);
    card->setContentsMargins(20, 16, 20, 16);
    card->setSpacing(14);
    badge_ = new FileBadge(cardArea_);
    card->addWidget(badge_, 0, Qt::AlignLeft);
    card->addStretch(1);
    scroll->setWidget(cardArea_);
    column->addWidget(scroll, 1);

    statusBar_ = new StatusBar(*statusModel_, this);
    column->addWidget(statusBar_);

    const auto followFile = [this] {
        badge_->setFileName(model_.inputURL() ? std::optional<QString>(QString::fromStdString(model_.fileName()))
                                              : std::nullopt);
    };
    connect(headerModel_, &WindowHeaderModel::stateChanged, this, followFile);
    followFile();
}

void MainScreenChrome::showEvent(QShowEvent* event) {
    buildListening();
    QWidget::showEvent(event);
}

void MainScreenChrome::buildListening() {
    if (card_) return;
    cardModel_ = new AppModelWaveformCard(model_, controller_, hooks_.openAudio,
                                          hooks_.outputDevices ? hooks_.outputDevices() : nullptr, this);
    auto* column = static_cast<QVBoxLayout*>(cardArea_->layout());
    // The card carries its own file badge.
    badge_->hide();
    card_ = new WaveformCard(*cardModel_, cardModel_->parts(), cardArea_);
    console_ = new StudioListeningConsole(*cardModel_, cardModel_->parts(), cardArea_);
    column->insertWidget(1, card_);
    column->insertWidget(2, console_);
    // One look per turn, after the console has taken the new values.
    placeRefresher_ = std::make_shared<Refresher>([this] {
        console_->flush();
        card_->setVisible(!console_->consoleWaveform());
    });
    connect(cardModel_, &WaveformCardModel::stateChanged, this, [this] { placeRefresher_->request(); });
    // Built while the screen shows: shown now, not on the layout's next turn.
    console_->show();
    card_->setVisible(!console_->consoleWaveform());
}

void MainScreenChrome::flush() {
    if (!card_) return;
    card_->flush();
    console_->flush();
    card_->setVisible(!console_->consoleWaveform());
}

void MainScreenChrome::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient background(0, 0, 0, height());
    background.setColorAt(0, Theme::bgTop.resolve());
    background.setColorAt(1, Theme::bg.resolve());
    painter.fillRect(rect(), background);
}

}  // namespace velmar::ui::main
