#include "ui/studio/studio_quick_controls.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QSettings>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "document/app_model.h"
#include "ui/kit/buttons.h"
#include "ui/kit/env_scope.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/mini_slider.h"
#include "ui/kit/popover.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/main/main_window_state.h"
#include "ui/main/refresher.h"

namespace velmar::ui::studio {

using kit::Theme;

namespace {

const QString NO_GUIDANCE = QStringLiteral("Control tips");

}  // namespace

// ---- Guidance line ----

StudioGuidanceLine::StudioGuidanceLine(kit::StudioGuidance* guidance, QString introduction, QWidget* parent)
    : QAbstractButton(parent), introduction_(std::move(introduction)) {
    setObjectName(QStringLiteral("studioGuidanceLine"));
    setAccessibleName(QStringLiteral("Read control guidance"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedHeight(HEIGHT);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    kit::repaintOnThemeChange(this);
    connect(this, &QAbstractButton::clicked, this, [this] { present(); });
    setGuidance(guidance);
}

void StudioGuidanceLine::setGuidance(kit::StudioGuidance* guidance) {
    if (guidance_ == guidance) return;
    if (guidance_) disconnect(guidance_, nullptr, this, nullptr);
    guidance_ = guidance;
    if (guidance_) connect(guidance_, &kit::StudioGuidance::textChanged, this, [this] { guidanceChanged(); });
    guidanceChanged();
}

QString StudioGuidanceLine::shownText() const {
    if (guidance_ && guidance_->text()) return *guidance_->text();
    return NO_GUIDANCE;
}

kit::Popover* StudioGuidanceLine::popover() const { return popover_; }

std::optional<QString> StudioGuidanceLine::presentedTip() const {
    if (!popover_ || !popover_->isOpen() || !popoverText_) return std::nullopt;
    return popoverText_->text();
}

void StudioGuidanceLine::guidanceChanged() {
    // Withdrawn guidance stays readable after the pointer left its control.
    if (guidance_ && guidance_->text()) lastGuidance_ = *guidance_->text();
    const bool published = guidance_ && guidance_->text();
    setAccessibleDescription(published ? *guidance_->text() : QStringLiteral("Hover or focus a control for tips"));
    update();
}

void StudioGuidanceLine::present() {
    QString text = introduction_;
    if (guidance_ && guidance_->text())
        text = *guidance_->text();
    else if (lastGuidance_)
        text = *lastGuidance_;
    // Every click presents afresh, also with the same text.
    if (popover_) popover_->dismiss();
    delete popover_;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    popoverText_ = new kit::TextLabel(text, kit::kitFont(Theme::Typography::supporting), Theme::textPrimary, content);
    popoverText_->setObjectName(QStringLiteral("studioGuidanceTip"));
    popoverText_->setWrapping(true);
    column->addWidget(popoverText_);
    content->setFixedWidth(POPOVER_WIDTH);
    popover_ = new kit::Popover(this, content, this);
    popover_->setFill(Theme::overlayFill);
    connect(popover_, &kit::Popover::dismissed, this, [this] {
        if (popover_) popover_->deleteLater();
    });
    popover_->open();
}

void StudioGuidanceLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = Theme::textDim.resolve();
    const QFont font = kit::kitFont(10, QFont::Normal);
    const double glyph = 11.0;
    const QRectF glyphRect(0, (height() - glyph) / 2.0, glyph, glyph);
    kit::Glyphs::paint(painter, glyphRect, QStringLiteral("info.circle"), ink);
    painter.setFont(font);
    painter.setPen(ink);
    const QRectF textRect(glyph + 6, 0, std::max(0.0, width() - glyph - 6), height());
    const QString elided = QFontMetricsF(font).elidedText(shownText(), Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, elided);
    if (hasFocus()) {
        painter.setPen(QPen(Theme::accent.toQColor(), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 5, 5);
    }
}

// ---- Tile ----

StudioQuickControlTile::StudioQuickControlTile(document::AppModel& model, StudioControl control, QWidget* parent)
    : QWidget(parent), model_(model), control_(control) {
    setObjectName(QStringLiteral("studioQuickControl_") + studioControlID(control));
    setMinimumWidth(StudioQuickControls::TILE_MINIMUM_WIDTH);
    setAttribute(Qt::WA_Hover);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(6);
    title_ = new kit::TextLabel(studioControlTitle(control), kit::kitFont(Theme::Typography::supporting),
                                Theme::textPrimary, this);
    header->addWidget(title_);
    badge_ = new kit::TextLabel(QString(), kit::kitFont(9, QFont::Normal), Theme::textDim, this);
    badge_->setObjectName(QStringLiteral("studioQuickControlBadge"));
    header->addWidget(badge_);
    header->addStretch(1);
    value_ = new kit::TextLabel(QString(), kit::kitFont(Theme::Typography::supporting), Theme::textSecondary, this);
    value_->setObjectName(QStringLiteral("studioQuickControlValue"));
    value_->setTabularDigits(true);
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value_->setFixedWidth(66);
    header->addWidget(value_);
    column->addLayout(header);
    slider_ = new kit::MiniSlider(0.0, this);
    slider_->setAccessibleName(studioControlTitle(control));
    slider_->setValueText([this](double) { return valueText(); });
    slider_->installEventFilter(this);
    column->addWidget(slider_);
    kit::repaintOnThemeChange(this);

    // The slider announces each gesture once before its first change: a drag checkpoints once at
    // its start, a key step before its own change.
    connect(slider_, &kit::MiniSlider::editStarted, this, [this] {
        model_.checkpoint();
        editing_ = slider_->dragging();
    });
    connect(slider_, &kit::MiniSlider::valueEdited, this, [this](double position) {
        writeStudioControl(control_, model_.settings(), studioControlRaw(control_, position));
        refresh();
    });
    connect(slider_, &kit::MiniSlider::editFinished, this, [this] { editing_ = false; });
    refresh();
}

StudioQuickControlTile::~StudioQuickControlTile() {
    // Unpinned, collapsed or the workspace gone: the line keeps nothing this tile said.
    if (publishedTo_) {
        publishedTo_->clear(guidanceID_, false);
        publishedTo_->clear(guidanceID_, true);
    }
}

kit::StudioGuidance* StudioQuickControlTile::guidance() const { return kit::StudioGuidance::of(this); }

QString StudioQuickControlTile::valueText() const {
    return studioControlDisplay(control_, studioControlValue(control_, model_.liveSettings()));
}

QString StudioQuickControlTile::badgeText() const {
    const model::LiveSettings settings = model_.liveSettings();
    if (studioControlEnabled(control_, settings)) return {};
    if (control_ == StudioControl::color && settings.saturatorMultiband) return QStringLiteral("Single Band");
    return QStringLiteral("Bypassed");
}

std::optional<double> StudioQuickControlTile::smartRaw() const {
    return studioControlSmartRaw(control_, model_.smartRecommendationState(), model_.smartAnalysisBlockedSections());
}

QString StudioQuickControlTile::tipText() const {
    QString text = studioControlGuidance(control_);
    if (const std::optional<double> smart = smartRaw())
        text += QStringLiteral(" Smart: ") + studioControlDisplay(control_, *smart) + QLatin1Char('.');
    return text;
}

std::optional<QString> StudioQuickControlTile::restoreSmartTitle() const {
    const std::optional<double> smart = smartRaw();
    if (!smart) return std::nullopt;
    return QStringLiteral("Restore Smart: ") + studioControlDisplay(control_, *smart);
}

void StudioQuickControlTile::restoreSmart() {
    const std::optional<double> smart = smartRaw();
    if (!smart) return;
    model_.checkpoint();
    // The recommended value as it is: a frequency the slider's whole-hertz steps cannot reach too.
    writeStudioControl(control_, model_.settings(), *smart);
    refresh();
}

std::optional<QRectF> StudioQuickControlTile::smartMarkRect() const {
    const std::optional<double> smart = smartRaw();
    if (!smart) return std::nullopt;
    const QRect s = slider_->geometry();
    const double p = studioControlNormalized(control_, *smart);
    return QRectF(s.x() + 7.0 + p * std::max(s.width() - 14.0, 0.0), s.y() + s.height() - 2.0, 1.0, 4.0);
}

void StudioQuickControlTile::refresh() {
    const model::LiveSettings settings = model_.liveSettings();
    const double raw = studioControlValue(control_, settings);
    if (!slider_->dragging()) slider_->setValue(studioControlNormalized(control_, raw));
    value_->setText(studioControlDisplay(control_, raw));
    const QString badge = badgeText();
    badge_->setText(badge);
    badge_->setVisible(!badge.isEmpty());
    kit::tip(this, tipText());
    update();
}

void StudioQuickControlTile::publish(bool focused) {
    kit::StudioGuidance* target = guidance();
    if (!target) return;
    publishedTo_ = target;
    target->show(studioControlGuidance(control_), guidanceID_, focused);
}

void StudioQuickControlTile::withdraw(bool focused) {
    if (publishedTo_) publishedTo_->clear(guidanceID_, focused);
}

void StudioQuickControlTile::enterEvent(QEnterEvent* event) {
    publish(false);
    QWidget::enterEvent(event);
}

void StudioQuickControlTile::leaveEvent(QEvent* event) {
    withdraw(false);
    QWidget::leaveEvent(event);
}

bool StudioQuickControlTile::eventFilter(QObject* watched, QEvent* event) {
    if (watched == slider_) {
        if (event->type() == QEvent::FocusIn) publish(true);
        if (event->type() == QEvent::FocusOut) withdraw(true);
    }
    return QWidget::eventFilter(watched, event);
}

void StudioQuickControlTile::contextMenuEvent(QContextMenuEvent* event) {
    const std::optional<QString> title = restoreSmartTitle();
    if (!title) return;
    QMenu menu(this);
    menu.addAction(*title, this, [this] { restoreSmart(); });
    menu.exec(event->globalPos());
}

void StudioQuickControlTile::paintEvent(QPaintEvent*) {
    const std::optional<QRectF> mark = smartMarkRect();
    if (!mark) return;
    QPainter painter(this);
    painter.fillRect(*mark, Theme::textSecondary.resolve());
}

// ---- Row ----

// A plain header button: an optional leading symbol, the title and an optional trailing symbol,
// 6 points apart, in the supporting type; a rounded ring while it has the keyboard focus.
class StudioQuickControls::HeaderButton final : public QAbstractButton {
public:
    HeaderButton(QString title, QString leading, QString trailing, QWidget* parent)
        : QAbstractButton(parent), title_(std::move(title)), leading_(std::move(leading)), trailing_(std::move(trailing)) {
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(title_);
        kit::repaintOnThemeChange(this);
    }
    void setTrailing(const QString& trailing) {
        trailing_ = trailing;
        update();
    }
    QString trailing() const { return trailing_; }
    QString leading() const { return leading_; }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(kit::kitFont(Theme::Typography::supporting));
        double width = metrics.horizontalAdvance(title_) + 8;
        if (!leading_.isEmpty()) width += GLYPH + 6;
        if (!trailing_.isEmpty()) width += GLYPH + 6;
        return {int(std::ceil(width)), 24};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor ink = (underMouse() ? Theme::textPrimary : Theme::textSecondary).resolve();
        double x = 4;
        const double glyphTop = (height() - GLYPH) / 2.0;
        if (!leading_.isEmpty()) {
            kit::Glyphs::paint(painter, QRectF(x, glyphTop, GLYPH, GLYPH), leading_, ink);
            x += GLYPH + 6;
        }
        const QFont font = kit::kitFont(Theme::Typography::supporting);
        painter.setFont(font);
        painter.setPen(ink);
        const double textWidth = QFontMetricsF(font).horizontalAdvance(title_);
        painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, title_);
        x += textWidth + 6;
        if (!trailing_.isEmpty()) kit::Glyphs::paint(painter, QRectF(x, glyphTop, GLYPH, GLYPH), trailing_, ink);
        if (hasFocus()) {
            painter.setPen(QPen(Theme::accent.toQColor(), 1.5));
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
        }
    }

private:
    static constexpr double GLYPH = 11.0;
    QString title_;
    QString leading_;
    QString trailing_;
};

StudioQuickControls::StudioQuickControls(document::AppModel& model, main::MainWindowState& state,
                                         QSettings& preferences, QWidget* parent)
    : QWidget(parent), model_(model), state_(state), preferences_(preferences) {
    setObjectName(QStringLiteral("studioQuickControls"));
    setAccessibleName(QStringLiteral("Quick controls"));
    kit::repaintOnThemeChange(this);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(8);
    expandButton_ = new HeaderButton(QStringLiteral("Quick controls"), QStringLiteral("pin"), QStringLiteral("chevron.down"), this);
    expandButton_->setObjectName(QStringLiteral("studioQuickControlsExpand"));
    header->addWidget(expandButton_);
    pinned_ = new kit::TextLabel(QString(), kit::kitFont(10, QFont::Normal), Theme::textDim, this);
    pinned_->setObjectName(QStringLiteral("studioQuickControlsPinned"));
    header->addWidget(pinned_);
    header->addSpacing(6 - header->spacing());
    separator_ = new QWidget(this);
    separator_->setFixedSize(1, 14);
    header->addWidget(separator_);
    header->addSpacing(6 - header->spacing());
    line_ = new StudioGuidanceLine(nullptr, introduction(), this);
    header->addWidget(line_, 1);
    customizeButton_ = new HeaderButton(QStringLiteral("Customize"), QStringLiteral("slider.horizontal.3"), QString(), this);
    customizeButton_->setObjectName(QStringLiteral("studioQuickControlsCustomize"));
    customizeButton_->setAccessibleName(QStringLiteral("Customize quick controls"));
    header->addWidget(customizeButton_);
    column->addLayout(header);
    grid_ = new QWidget(this);
    grid_->setObjectName(QStringLiteral("studioQuickControlsGrid"));
    gridLayout_ = new QGridLayout(grid_);
    gridLayout_->setContentsMargins(0, 0, 0, 0);
    gridLayout_->setHorizontalSpacing(20);
    gridLayout_->setVerticalSpacing(12);
    column->addWidget(grid_);
    hint_ = new kit::TextLabel(hintText(), kit::kitFont(Theme::Typography::supporting), Theme::textSecondary, this);
    hint_->setObjectName(QStringLiteral("studioQuickControlsHint"));
    hint_->setAlignment(Qt::AlignCenter);
    column->addWidget(hint_);

    connect(expandButton_, &QAbstractButton::clicked, this, [this] { setExpanded(!expanded()); });
    connect(customizeButton_, &QAbstractButton::clicked, this,
            [this] { state_.setStudioQuickCustomizing(!state_.studioQuickCustomizing()); });
    connect(&state_, &main::MainWindowState::changed, this, [this](main::StateMember member) {
        if (member == main::StateMember::studioQuickCustomizing) syncPopover();
    });
    refresher_ = std::make_unique<main::Refresher>([this] { refreshTiles(); });
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, [this] { refresher_->request(); });
    connect(&model_, &document::AppModel::documentChanged, this, [this] { refresher_->request(); });
    kit::EnvScope::watch(this, kit::EnvKey::velmarWidthTier, [this] { rebuild(); });
    reveal_ = std::make_unique<kit::Animator>([this](double amount) { applyReveal(amount); }, expanded() ? 1.0 : 0.0);
    rebuild();
    syncPopover();
}

StudioQuickControls::~StudioQuickControls() {
    if (popover_) delete popover_;
}

kit::Popover* StudioQuickControls::customizePopover() const { return popover_; }

void StudioQuickControls::setGuidance(kit::StudioGuidance* guidance) {
    guidance_ = guidance;
    line_->setGuidance(guidance);
}

QString StudioQuickControls::selection() const {
    return preferences_.value(QString::fromLatin1(SELECTION_KEY), QString::fromLatin1(StudioQuickSelection::DEFAULT_TEXT))
        .toString();
}

bool StudioQuickControls::expanded() const {
    return preferences_.value(QString::fromLatin1(EXPANDED_KEY), false).toBool();
}

void StudioQuickControls::setExpanded(bool expanded) {
    if (expanded == this->expanded()) return;
    preferences_.setValue(QString::fromLatin1(EXPANDED_KEY), expanded);
    // The header shows the new state at once; the grid's height follows the motion, and a closing
    // grid keeps its tiles until it has shut.
    closing_ = !expanded;
    rebuild();
    applyReveal(reveal_->value());
    reveal_->animateTo(expanded ? 1.0 : 0.0, kit::Motion::micro);
}

double StudioQuickControls::reveal() const { return reveal_->value(); }

void StudioQuickControls::applyReveal(double amount) {
    if (amount <= 0.0 && closing_) {
        closing_ = false;
        grid_->setMaximumHeight(QWIDGETSIZE_MAX);
        rebuild();
        return;
    }
    const int full = std::max(grid_->sizeHint().height(), 0);
    grid_->setMaximumHeight(amount >= 1.0 ? QWIDGETSIZE_MAX : int(std::lround(std::clamp(amount, 0.0, 1.0) * full)));
    updateGeometry();
}

void StudioQuickControls::toggle(StudioControl control) {
    preferences_.setValue(QString::fromLatin1(SELECTION_KEY), StudioQuickSelection::toggled(control, selection()));
    rebuild();
    syncToggles();
}

int StudioQuickControls::columns() const {
    const std::size_t pinned = StudioQuickSelection::decode(selection()).size();
    if (pinned == 0) return 1;
    const int maximum =
        kit::EnvScope::widthTier(this) == Theme::Layout::WidthTier::compact ? COMPACT_COLUMNS : MAXIMUM_COLUMNS;
    return std::min(int(pinned), maximum);
}

QString StudioQuickControls::pinnedText() const {
    return QString::asprintf("%lld", static_cast<long long>(StudioQuickSelection::decode(selection()).size())) +
           QStringLiteral(" pinned");
}

bool StudioQuickControls::showsHint() const { return expanded() && StudioQuickSelection::decode(selection()).empty(); }

void StudioQuickControls::rebuild() {
    const bool open = expanded();
    expandButton_->setAccessibleName(open ? QStringLiteral("Hide quick controls") : QStringLiteral("Show quick controls"));
    static_cast<HeaderButton*>(expandButton_)->setTrailing(open ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"));
    pinned_->setText(pinnedText());
    pinned_->setVisible(!open);
    layout()->setContentsMargins(12, open ? 10 : 6, 12, open ? 10 : 6);

    const bool showsTiles = open || closing_;
    const std::vector<StudioControl> wanted =
        showsTiles ? StudioQuickSelection::decode(selection()) : std::vector<StudioControl>{};
    const int cols = columns();
    if (wanted != shown_ || cols != shownColumns_) {
        // Tiles are identified by their control: one that stays pinned keeps its state.
        std::vector<StudioQuickControlTile*> kept;
        for (StudioQuickControlTile* tile : tiles_) {
            gridLayout_->removeWidget(tile);
            if (std::find(wanted.begin(), wanted.end(), tile->control()) == wanted.end())
                delete tile;
            else
                kept.push_back(tile);
        }
        tiles_.clear();
        for (int c = 0; c < gridLayout_->columnCount(); ++c) gridLayout_->setColumnStretch(c, 0);
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            const auto found = std::find_if(kept.begin(), kept.end(),
                                            [&](StudioQuickControlTile* t) { return t->control() == wanted[i]; });
            StudioQuickControlTile* tile = found != kept.end() ? *found : new StudioQuickControlTile(model_, wanted[i], grid_);
            gridLayout_->addWidget(tile, int(i) / cols, int(i) % cols);
            tile->show();
            tiles_.push_back(tile);
        }
        for (int c = 0; c < cols; ++c) gridLayout_->setColumnStretch(c, 1);
        shown_ = wanted;
        shownColumns_ = cols;
    }
    grid_->setVisible(showsTiles && !wanted.empty());
    hint_->setVisible(showsHint());
    updateGeometry();
    update();
}

void StudioQuickControls::refreshTiles() {
    for (StudioQuickControlTile* tile : tiles_) tile->refresh();
}

void StudioQuickControls::flush() {
    refresher_->flush();
}

void StudioQuickControls::syncPopover() {
    const bool wanted = state_.studioQuickCustomizing();
    if (wanted && !popover_) {
        auto* content = new QWidget;
        content->setObjectName(QStringLiteral("studioQuickControlsCustomizeContent"));
        content->setFixedWidth(270);
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(18, 18, 18, 18);
        column->setSpacing(12);
        column->addWidget(new kit::TextLabel(QStringLiteral("Your quick controls"), kit::kitFont(Theme::Typography::action),
                                             Theme::textPrimary, content));
        column->addWidget(new kit::TextLabel(QStringLiteral("Choose up to four controls."),
                                             kit::kitFont(Theme::Typography::supporting), Theme::textSecondary, content));
        toggles_.clear();
        for (StudioControl control : kStudioControls) {
            auto* box = new QCheckBox(studioControlTitle(control), content);
            box->setAccessibleName(studioControlTitle(control));
            // The toggle's own new state is not consulted: the stored list decides.
            connect(box, &QCheckBox::clicked, this, [this, control] { toggle(control); });
            column->addWidget(box);
            toggles_.push_back(box);
        }
        popover_ = new kit::Popover(customizeButton_, content, this);
        popover_->setPlacement(kit::Popover::Placement::besideTrailing);
        popover_->setFill(Theme::overlayFill);
        connect(popover_, &kit::Popover::dismissed, this, [this] { state_.setStudioQuickCustomizing(false); });
        syncToggles();
        popover_->open();
    } else if (!wanted && popover_) {
        popover_->dismiss();
        popover_->deleteLater();
        popover_ = nullptr;
        toggles_.clear();
    }
}

void StudioQuickControls::syncToggles() {
    const std::vector<StudioControl> pinned = StudioQuickSelection::decode(selection());
    const bool full = int(pinned.size()) >= StudioQuickSelection::MAXIMUM;
    for (std::size_t i = 0; i < toggles_.size(); ++i) {
        const bool on = std::find(pinned.begin(), pinned.end(), kStudioControls[i]) != pinned.end();
        toggles_[i]->setChecked(on);
        // Unpin one before pinning another.
        toggles_[i]->setEnabled(on || !full);
    }
}

void StudioQuickControls::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
}

void StudioQuickControls::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath well;
    well.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(well, Theme::insetWell.resolve());
    painter.fillRect(separator_->geometry(), Theme::hairline.resolve());
}

}  // namespace velmar::ui::studio
