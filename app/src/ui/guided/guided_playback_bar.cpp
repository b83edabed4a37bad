#include "ui/guided/guided_playback_bar.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QShortcut>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

#include "document/app_model.h"
#include "model/documents/mastering_state.h"
#include "playback/engine/realtime_engine.h"
#include "playback/monitoring/translation_check.h"
#include "ui/guided/guided_listening_columns.h"
#include "ui/guided/guided_playback_readout.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/kit_accessibility.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/time_text.h"
#include "ui/kit/tooltips.h"
#include "ui/main/headphone_reference_control.h"
#include "ui/tools/tool_window_store.h"

namespace velmar::ui::guided {

using kit::Theme;

namespace {

constexpr int GUIDED_BAR_COLUMN_SPACING = 16;

QColor guidedBarAlpha(QColor colour, double alpha) {
    colour.setAlphaF(colour.alphaF() * alpha);
    return colour;
}

}  // namespace

// ---- Play ----

class GuidedPlaybackBar::PlayButton final : public kit::KitButtonBase {
public:
    explicit PlayButton(QWidget* parent) : kit::KitButtonBase(parent) {
        setObjectName(QStringLiteral("guidedPlayButton"));
        setButtonStyle(kit::PlainButtonStyle{});
        setRingRoom(0);
        setPlaying(false);
    }
    void setPlaying(bool playing) {
        playing_ = playing;
        setAccessibleName(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
        update();
    }
    bool playing() const { return playing_; }
    QString symbol() const { return playing_ ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"); }

protected:
    QSizeF contentSize() const override { return {44, 44}; }
    std::optional<double> rectRingRadius() const override { return 22.0; }
    void paintContent(QPainter& painter, const QRectF& rect) override {
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle = rect.adjusted(0.5, 0.5, -0.5, -0.5);
        QColor shadow = Theme::selectedAccentShadow.resolve();
        shadow.setAlphaF(shadow.alphaF() * 0.45);
        for (int i = 1; i <= 3; ++i) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(guidedBarAlpha(shadow, 1.0 / 3.0));
            painter.drawEllipse(circle.translated(0, 2).adjusted(-i, -i, i, i));
        }
        QLinearGradient fill(circle.topLeft(), circle.topRight());
        fill.setColorAt(0, Theme::accentStart.toQColor());
        fill.setColorAt(0.5, Theme::accentMid.toQColor());
        fill.setColorAt(1, Theme::accentEnd.toQColor());
        painter.setBrush(fill);
        painter.setPen(QPen(Theme::selectedAccentStroke.resolve(), 1));
        painter.drawEllipse(circle);
        QRectF glyph(rect.center().x() - 7.5, rect.center().y() - 7.5, 15, 15);
        if (!playing_) glyph.translate(1, 0);
        kit::Glyphs::paint(painter, glyph, symbol(), Theme::selectedAccentInk.resolve());
    }

private:
    bool playing_ = false;
};

// ---- Time: the only part that follows the playhead ----

class GuidedPlaybackBar::TimeDisplay final : public QWidget {
public:
    TimeDisplay(playback::RealtimeEngine& player, QWidget* parent) : QWidget(parent), player_(player) {
        setObjectName(QStringLiteral("guidedPlaybackTime"));
        setFixedSize(112, 20);
        setAccessibleName(QStringLiteral("Playback position"));
        kit::repaintOnThemeChange(this);
        connect(&player_, &playback::RealtimeEngine::progressChanged, this, [this] { follow(); });
        connect(&player_, &playback::RealtimeEngine::durationChanged, this, [this] { follow(); });
        connect(&player_, &playback::RealtimeEngine::playingReferenceChanged, this, [this] { follow(); });
        follow();
    }
    void follow() {
        // Hidden in a window on show (the Studio workspace over Guided), the time waits for the
        // display to show again: the position moves on every display tick.
        if (!isVisible() && window()->isVisible()) {
            stale_ = true;
            return;
        }
        stale_ = false;
        const double total = player_.transportDuration();
        const QString elapsed = GuidedPlaybackBar::time(player_.progress() * total);
        const QString all = GuidedPlaybackBar::time(total);
        if (elapsed == elapsed_ && all == total_) return;
        elapsed_ = elapsed;
        total_ = all;
        kit::setKitAccessibleValue(this, elapsed_ + QStringLiteral(" of ") + total_);
        setAccessibleName(QStringLiteral("Playback position"));
        update();
    }
    QString elapsed_;
    QString total_;

protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        if (stale_) follow();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QFont font = kit::kitFont(12, QFont::Medium);
        painter.setFont(font);
        const double first = kit::tabularWidth(elapsed_, font);
        painter.setPen(Theme::textPrimary.resolve());
        kit::drawTabularText(painter, QRectF(0, 0, first, height()), elapsed_, font);
        painter.setPen(Theme::textSecondary.resolve());
        const QString rest = QStringLiteral("/ ") + total_;
        kit::drawTabularText(painter, QRectF(first + 5, 0, width() - first - 5, height()), rest, font);
    }

private:
    playback::RealtimeEngine& player_;
    bool stale_ = false;
};

// ---- Sources ----

class GuidedPlaybackBar::SourceButton final : public kit::KitButtonBase {
public:
    SourceButton(const QString& title, QWidget* parent) : kit::KitButtonBase(parent), title_(title) {
        setObjectName(QStringLiteral("guidedSource") + title);
        setAccessibleName(title);
        setButtonStyle(kit::QuietChipButtonStyle{});
        setRingRoom(0);
    }
    void setSelected(bool selected) {
        if (selected == selected_) return;
        selected_ = selected;
        update();
    }
    bool accessibleSelected() const override { return selected_; }
    const QString& title() const { return title_; }

protected:
    QSizeF contentSize() const override { return {94, 36}; }
    std::optional<double> rectRingRadius() const override { return 8.0; }
    void paintContent(QPainter& painter, const QRectF& rect) override {
        painter.setFont(kit::kitFont(12, QFont::DemiBold));
        painter.setPen(selected_ ? Theme::textPrimary.resolve() : Theme::textSecondary.resolve());
        painter.drawText(rect, Qt::AlignCenter, title_);
    }

private:
    QString title_;
    bool selected_ = false;
};

// The buttons 3 apart on the module fill; behind the selected one a plain accent highlight.
class GuidedPlaybackBar::SourceSwitch final : public QWidget {
public:
    explicit SourceSwitch(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("guidedSourceChoices"));
        kit::repaintOnThemeChange(this);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(4, 4, 4, 4);
        row->setSpacing(3);
        for (const QString& title : {QStringLiteral("Original"), QStringLiteral("Mastered"), QStringLiteral("Reference")}) {
            auto* button = new SourceButton(title, this);
            row->addWidget(button);
            buttons.push_back(button);
        }
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void select(int index) {
        for (int i = 0; i < int(buttons.size()); ++i) buttons[size_t(i)]->setSelected(i == index);
        selected_ = index;
        update();
    }
    std::vector<SourceButton*> buttons;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath well;
        well.addRoundedRect(QRectF(rect()), 11, 11);
        painter.fillPath(well, Theme::moduleFill.resolve());
        if (selected_ >= 0 && selected_ < int(buttons.size()) && !buttons[size_t(selected_)]->isHidden()) {
            const QRectF place = QRectF(buttons[size_t(selected_)]->geometry());
            QPainterPath highlight;
            highlight.addRoundedRect(place, 8, 8);
            painter.fillPath(highlight, guidedBarAlpha(Theme::accent.toQColor(), 0.2));
            painter.setPen(QPen(guidedBarAlpha(Theme::accent.toQColor(), 0.45), 1));
            painter.drawPath(highlight);
        }
    }

private:
    int selected_ = -1;
};

// ---- Monitoring ----

class GuidedPlaybackBar::GainMatchChip final : public kit::KitButtonBase {
public:
    explicit GainMatchChip(QWidget* parent) : kit::KitButtonBase(parent) {
        setObjectName(QStringLiteral("guidedGainMatch"));
        setAccessibleName(QStringLiteral("Gain Match"));
        setButtonStyle(kit::QuietChipButtonStyle{});
        setRingRoom(0);
        kit::tip(this, QStringLiteral("Match playback loudness to hear changes fairly. Uses an estimate until Review "
                                      "or Export measures the current master. This does not change export "
                                      "loudness."));
    }
    void setOn(bool on) {
        if (on == on_) return;
        on_ = on;
        updateGeometry();
        update();
    }
    bool on() const { return on_; }
    QString accessibleValue() const override { return on_ ? QStringLiteral("On") : QStringLiteral("Off"); }
    bool accessibleSelected() const override { return on_; }

protected:
    QSizeF contentSize() const override {
        const QFontMetricsF metrics(kit::kitFont(12, QFont::DemiBold));
        const double width = 12 + 14 + 6 + metrics.horizontalAdvance(QStringLiteral("Gain Match")) + 12;
        return {std::max(88.0, std::ceil(width)), 44};
    }
    std::optional<double> rectRingRadius() const override { return 22.0; }
    void paintContent(QPainter& painter, const QRectF& rect) override {
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF shape = rect.adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath capsule;
        capsule.addRoundedRect(shape, shape.height() / 2, shape.height() / 2);
        const QColor accent = Theme::accent.toQColor();
        painter.fillPath(capsule, on_ ? guidedBarAlpha(accent, 0.18) : Theme::chipFill.resolve());
        painter.setPen(QPen(on_ ? guidedBarAlpha(accent, 0.55) : Theme::idleChipStroke.resolve(), 1));
        painter.drawPath(capsule);
        const QString symbol = on_ ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle");
        const QRectF glyph(rect.left() + 12, rect.center().y() - 7, 14, 14);
        kit::Glyphs::paint(painter, glyph, symbol, Theme::textPrimary.resolve());
        painter.setFont(kit::kitFont(12, QFont::DemiBold));
        painter.setPen(Theme::textPrimary.resolve());
        painter.drawText(QRectF(glyph.right() + 6, rect.top(), rect.right() - glyph.right() - 6, rect.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Gain Match"));
    }

private:
    bool on_ = false;
};

class GuidedPlaybackBar::MenuButton final : public kit::KitButtonBase {
public:
    explicit MenuButton(QWidget* parent) : kit::KitButtonBase(parent) {
        setObjectName(QStringLiteral("guidedListeningMenu"));
        setAccessibleName(QStringLiteral("More listening options"));
        setButtonStyle(kit::QuietChipButtonStyle{});
        setRingRoom(0);
    }
    void setMonoCheck(bool on) { mono_ = on; }
    QString accessibleValue() const override {
        return mono_ ? QStringLiteral("Mono check on") : QStringLiteral("Stereo playback");
    }

protected:
    QSizeF contentSize() const override { return {44, 44}; }
    std::optional<double> rectRingRadius() const override { return 11.0; }
    void paintContent(QPainter& painter, const QRectF& rect) override {
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF shape = rect.adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath square;
        square.addRoundedRect(shape, 11, 11);
        painter.fillPath(square, Theme::chipFill.resolve());
        painter.setPen(QPen(Theme::idleChipStroke.resolve(), 1));
        painter.drawPath(square);
        kit::Glyphs::paint(painter, QRectF(rect.center().x() - 6.5, rect.center().y() - 6.5, 13, 13),
                           QStringLiteral("ellipsis"), Theme::textPrimary.resolve());
    }

private:
    bool mono_ = false;
};

// ---- The bar ----

GuidedPlaybackBar::GuidedPlaybackBar(document::AppModel& model, tools::ToolWindowStore* toolWindows, Options options,
                                     QWidget* parent)
    : QWidget(parent), model_(model), toolWindows_(toolWindows), options_(options) {
    setObjectName(options_.compact ? QStringLiteral("guidedPinnedPlaybackBar") : QStringLiteral("guidedPlaybackBar"));
    setAccessibleName(options_.compact ? QStringLiteral("Pinned playback") : QStringLiteral("Playback"));
    kit::repaintOnThemeChange(this);
    playback::RealtimeEngine& player = model_.realtimePlayer();

    auto* column = new QVBoxLayout(this);
    const int pad = padding();
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(12);
    controls_ = new QWidget(this);
    controls_->setObjectName(QStringLiteral("guidedPlaybackControls"));
    column->addWidget(controls_);

    transport_ = new QWidget(controls_);
    auto* transport = new QHBoxLayout(transport_);
    transport->setContentsMargins(0, 0, 0, 0);
    transport->setSpacing(12);
    play_ = new PlayButton(transport_);
    transport->addWidget(play_);
    time_ = new TimeDisplay(player, transport_);
    transport->addWidget(time_);
    transport_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(play_, &QAbstractButton::clicked, this, [this] {
        playback::RealtimeEngine& p = model_.realtimePlayer();
        if (p.isPlaying()) {
            p.pause();
        } else {
            p.play();
        }
    });

    sources_ = new SourceSwitch(controls_);
    kit::tip(sources_, QStringLiteral("Switch at the same song position. Original bypasses mastering; Mastered plays "
                                      "the current master. Enable Gain Match to compare at similar loudness."));
    connect(sources_->buttons[0], &QAbstractButton::clicked, this, [this] { model_.realtimePlayer().switchTo(false); });
    connect(sources_->buttons[1], &QAbstractButton::clicked, this, [this] { model_.realtimePlayer().switchTo(true); });
    connect(sources_->buttons[2], &QAbstractButton::clicked, this, [this] { model_.realtimePlayer().switchToReference(); });

    monitoring_ = new QWidget(controls_);
    auto* monitoring = new QHBoxLayout(monitoring_);
    monitoring->setContentsMargins(0, 0, 0, 0);
    monitoring->setSpacing(8);
    gainMatch_ = new GainMatchChip(monitoring_);
    monitoring->addWidget(gainMatch_);
    connect(gainMatch_, &QAbstractButton::clicked, this, [this] {
        playback::MonitoringControls& m = model_.realtimePlayer().monitoring();
        m.setGainMatchEnabled(!m.gainMatchEnabled());
    });
    auto* headphones = new main::HeadphoneReferenceControl(main::HeadphoneReferenceControl::Presentation::listeningBar,
                                                           model_, toolWindows_, monitoring_);
    headphones->setObjectName(QStringLiteral("guidedHeadphonePill"));
    headphones_ = headphones;
    monitoring->addWidget(headphones_, 0, Qt::AlignVCenter);
    menu_ = new MenuButton(monitoring_);
    monitoring->addWidget(menu_);
    connect(menu_, &QAbstractButton::clicked, this, [this] { showMenu(); });
    monitoring_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    if (!options_.compact) {
        readout_ = new GuidedPlaybackReadout(player, this);
        column->addWidget(readout_);
    }

    if (options_.enablesKeyboardShortcut) {
        space_ = new QShortcut(QKeySequence(Qt::Key_Space), this);
        space_->setContext(Qt::WindowShortcut);
        connect(space_, &QShortcut::activated, this, [this] { spacePressed(); });
    }

    const auto again = [this] { refresh(); };
    connect(&player, &playback::RealtimeEngine::isPlayingChanged, this, again);
    connect(&player, &playback::RealtimeEngine::playingMasteredChanged, this, again);
    connect(&player, &playback::RealtimeEngine::playingReferenceChanged, this, again);
    connect(&player, &playback::RealtimeEngine::masteredReadyChanged, this, again);
    connect(&player.monitoring(), &playback::MonitoringControls::gainMatchEnabledChanged, this, again);
    connect(&player.monitoring(), &playback::MonitoringControls::monoCheckEnabledChanged, this, again);
    connect(&model_, &document::AppModel::documentChanged, this, again);
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, again);
    arrange(true);
    refresh();
}

GuidedPlaybackBar::~GuidedPlaybackBar() = default;

QString GuidedPlaybackBar::time(double seconds) { return kit::minutesSecondsText(seconds); }

bool GuidedPlaybackBar::disabled() const {
    return !model_.inputURL() || model_.isAnalyzing() || model_.isInitialProcessing() || model_.isSummingStems() ||
           model_.repairPreviewActive();
}

kit::KitButtonBase* GuidedPlaybackBar::playButton() const { return play_; }
QWidget* GuidedPlaybackBar::timeDisplay() const { return time_; }
QWidget* GuidedPlaybackBar::sourceChoices() const { return sources_; }
kit::KitButtonBase* GuidedPlaybackBar::gainMatchChip() const { return gainMatch_; }
kit::KitButtonBase* GuidedPlaybackBar::menuButton() const { return menu_; }

QString GuidedPlaybackBar::elapsedText() const { return time_->elapsed_; }
QString GuidedPlaybackBar::totalText() const { return time_->total_; }

kit::KitButtonBase* GuidedPlaybackBar::sourceButton(const QString& title) const {
    for (SourceButton* button : sources_->buttons) {
        if (button->title() == title && !button->isHidden()) return button;
    }
    return nullptr;
}

int GuidedPlaybackBar::sourceButtonCount() const {
    return int(std::count_if(sources_->buttons.begin(), sources_->buttons.end(),
                             [](const SourceButton* b) { return !b->isHidden(); }));
}

void GuidedPlaybackBar::refresh() {
    playback::RealtimeEngine& player = model_.realtimePlayer();
    const bool off = disabled();
    play_->setPlaying(player.isPlaying());
    play_->setEnabled(!off);
    sources_->setEnabled(!off);
    const bool reference = player.referencePlayer() != nullptr;
    if (sources_->buttons[2]->isHidden() == reference) {
        sources_->buttons[2]->setVisible(reference);
        sources_->updateGeometry();
        chooseArrangement();
    }
    sources_->buttons[1]->setEnabled(player.masteredReady() || player.renderedMasterPlayer() != nullptr);
    const int selected = player.playingReference() ? 2 : player.playingMastered() ? 1 : 0;
    sources_->select(selected);
    gainMatch_->setOn(player.monitoring().gainMatchEnabled());
    menu_->setMonoCheck(player.monitoring().monoCheckEnabled());
    time_->follow();
    if (readout_) readout_->refresh();
}

void GuidedPlaybackBar::spacePressed() {
    // A text field keeps its space.
    QWidget* focus = QApplication::focusWidget();
    if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
        qobject_cast<QAbstractSpinBox*>(focus)) {
        return;
    }
    if (play_->isEnabled()) play_->click();
}

QMenu* GuidedPlaybackBar::buildMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("guidedListeningOptions"));
    document::AppModel* model = &model_;
    QPointer<tools::ToolWindowStore> windows = toolWindows_;
    playback::RealtimeEngine& player = model_.realtimePlayer();
    const auto icon = [](const char* name) {
        return QIcon(kit::Glyphs::pixmap(QString::fromLatin1(name), 16, kit::Theme::textPrimary.resolve()));
    };
    QAction* draw = menu->addAction(icon("waveform"), QStringLiteral("Draw audition passage"));
    draw->setEnabled(model_.canEditAuditionRegions() && !player.playingReference());
    connect(draw, &QAction::triggered, menu, [model] { model->beginAuditionEditing(std::nullopt); });
    QAction* translation = menu->addAction(icon("speaker.wave.2"), QStringLiteral("Translation Check"));
    connect(translation, &QAction::triggered, menu, [windows] {
        if (windows) windows->show(tools::ToolWindow::translation);
    });
    QAction* add = menu->addAction(icon("bookmark.badge.plus"), QStringLiteral("Add listening note"));
    add->setEnabled(model_.canAddListeningNote());
    connect(add, &QAction::triggered, menu, [model, windows] {
        model->addListeningNote();
        if (windows) windows->show(tools::ToolWindow::notes);
    });
    QAction* notes = menu->addAction(icon("bookmark"), QStringLiteral("Listening Notes"));
    connect(notes, &QAction::triggered, menu, [windows] {
        if (windows) windows->show(tools::ToolWindow::notes);
    });
    QAction* history = menu->addAction(icon("clock.arrow.circlepath"), QStringLiteral("Change History"));
    connect(history, &QAction::triggered, menu, [windows] {
        if (windows) windows->show(tools::ToolWindow::history);
    });
    menu->addSeparator();
    const bool mono = player.monitoring().monoCheckEnabled();
    QAction* monoItem = menu->addAction(icon("speaker.wave.1"),
                                        mono ? QStringLiteral("Mono check \u00B7 On") : QStringLiteral("Mono check \u00B7 Off"));
    connect(monoItem, &QAction::triggered, menu, [model] {
        playback::RealtimeEngine& p = model->realtimePlayer();
        const bool on = p.monitoring().monoCheckEnabled();
        p.translationCheck().end();
        p.monitoring().setMonoCheck(!on);
    });
    QAction* stop = menu->addAction(icon("stop.fill"), QStringLiteral("Stop and return to start"));
    connect(stop, &QAction::triggered, menu, [model] { model->realtimePlayer().stop(); });
    const std::vector<model::MasterSnapshot> versions = model_.snapshots();
    if (!versions.empty()) {
        menu->addSection(QStringLiteral("Saved versions"));
        for (const model::MasterSnapshot& version : versions) {
            const QString title = QStringLiteral("Version ") + QString::fromStdString(model_.snapshotSlotLabel(version)) +
                                  QStringLiteral(" \u00B7 ") + QString::fromStdString(version.name);
            QAction* item = menu->addAction(title);
            connect(item, &QAction::triggered, menu, [model, version] { model->loadSnapshot(version); });
        }
    }
    return menu;
}

void GuidedPlaybackBar::showMenu() {
    QMenu* menu = buildMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(menu_->mapToGlobal(QPoint(0, menu_->height())));
}

void GuidedPlaybackBar::arrange(bool wide) {
    if (arranged_ && wide == wide_) return;
    arranged_ = true;
    wide_ = wide;
    delete controls_->layout();
    columns_ = nullptr;
    if (wide) {
        columns_ = new GuidedListeningColumns(GUIDED_BAR_COLUMN_SPACING, controls_);
        columns_->addWidget(transport_);
        columns_->addWidget(sources_);
        columns_->addWidget(monitoring_);
    } else {
        auto* rows = new QVBoxLayout(controls_);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(14);
        auto* top = new QHBoxLayout;
        top->setSpacing(0);
        top->addWidget(transport_);
        top->addSpacing(16);
        top->addStretch(1);
        top->addWidget(monitoring_);
        rows->addLayout(top);
        rows->addWidget(sources_, 0, Qt::AlignLeft);
    }
    updateGeometry();
}

void GuidedPlaybackBar::chooseArrangement() {
    if (width() <= 0) return;
    const int wideWidth = 2 * std::max(transport_->sizeHint().width(), monitoring_->sizeHint().width()) +
                          sources_->sizeHint().width() + 2 * GUIDED_BAR_COLUMN_SPACING;
    arrange(width() - 2 * padding() >= wideWidth);
}

QSize GuidedPlaybackBar::sizeHint() const {
    const int wideWidth = 2 * std::max(transport_->sizeHint().width(), monitoring_->sizeHint().width()) +
                          sources_->sizeHint().width() + 2 * GUIDED_BAR_COLUMN_SPACING;
    QSize size = layout()->sizeHint();
    size.setWidth(std::max(size.width(), wideWidth + 2 * padding()));
    return size;
}

QSize GuidedPlaybackBar::minimumSizeHint() const {
    const int narrow = std::max(transport_->sizeHint().width() + 16 + monitoring_->sizeHint().width(),
                                sources_->sizeHint().width());
    return {narrow + 2 * padding(), layout()->minimumSize().height()};
}

void GuidedPlaybackBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    chooseArrangement();
}

void GuidedPlaybackBar::paintEvent(QPaintEvent*) {
    if (options_.embedded) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(shape, 14, 14);
    painter.fillPath(path, Theme::insetWell.resolve());
    painter.setPen(QPen(Theme::hairline.resolve(), 1));
    painter.drawPath(path);
}

}  // namespace velmar::ui::guided
