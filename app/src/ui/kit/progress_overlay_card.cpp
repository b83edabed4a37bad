#include "ui/kit/progress_overlay_card.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "ui/kit/buttons.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/kit_accessibility.h"
#include "ui/kit/meter_chrome.h"
#include "ui/kit/motion.h"
#include "ui/kit/text.h"
#include "ui/kit/theme_state.h"

namespace velmar::ui::kit {

namespace {

constexpr double CARD_SYMBOL = 56.0;
constexpr double CARD_RADIUS = 26.0;
constexpr double CARD_SHADOW_RADIUS = 28.0;
constexpr double CARD_SHADOW_Y = 16.0;

QColor card_fill(ColorScheme scheme) {
    return scheme == ColorScheme::light ? QColor::fromRgbF(0.992f, 0.988f, 1.0f) : QColor::fromRgbF(0.082f, 0.077f, 0.115f);
}

// The large symbol, filled with the accent gradient and scaled about its centre. It keeps room
// for its largest scale, so the pulse never moves what lies around it.
class CardSymbol final : public QWidget {
public:
    CardSymbol(QString name, std::function<double()> scale, QWidget* parent)
        : QWidget(parent), name_(std::move(name)), scale_(std::move(scale)) {
        const int side = static_cast<int>(std::ceil(CARD_SYMBOL * ProgressOverlayCard::PULSE_SCALE));
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const int side = static_cast<int>(CARD_SYMBOL);
        QImage glyph(side, side, QImage::Format_ARGB32_Premultiplied);
        glyph.fill(Qt::transparent);
        {
            QPainter shape(&glyph);
            shape.setRenderHint(QPainter::Antialiasing);
            Glyphs::paint(shape, QRectF(0, 0, side, side), name_, Qt::white);
            shape.setCompositionMode(QPainter::CompositionMode_SourceIn);
            QLinearGradient gradient(0, 0, side, 0);
            gradient.setColorAt(0.0, Theme::accentStart.toQColor());
            gradient.setColorAt(0.5, Theme::accentMid.toQColor());
            gradient.setColorAt(1.0, Theme::accentEnd.toQColor());
            shape.fillRect(glyph.rect(), gradient);
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const double scale = scale_();
        painter.translate(width() / 2.0, height() / 2.0);
        painter.scale(scale, scale);
        painter.drawImage(QPointF(-side / 2.0, -side / 2.0), glyph);
    }

private:
    QString name_;
    std::function<double()> scale_;
};

// The card itself: rounded, filled by scheme, with a hairline border inside.
class CardChrome final : public QWidget {
public:
    explicit CardChrome(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF shape(rect());
        painter.setPen(Qt::NoPen);
        painter.setBrush(card_fill(ThemeState::instance().scheme()));
        painter.drawRoundedRect(shape, CARD_RADIUS, CARD_RADIUS);
        painter.setPen(QPen(Theme::stroke.resolve(), 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(shape.adjusted(0.5, 0.5, -0.5, -0.5), CARD_RADIUS - 0.5, CARD_RADIUS - 0.5);
    }
};

// "Cancel" on a light capsule: never takes keyboard focus and draws no focus effect.
class CardCancelButton final : public KitButtonBase {
public:
    explicit CardCancelButton(QWidget* parent) : KitButtonBase(parent) {
        setButtonStyle(PlainButtonStyle{});
        setRingRoom(0);
        setKeyboardFocusable(false);
        setText(ProgressOverlayCard::tr("Cancel"));
        setAccessibleName(text());
    }

protected:
    QSizeF contentSize() const override {
        const QFontMetricsF metrics(kitFont(12, QFont::DemiBold));
        return {std::ceil(metrics.horizontalAdvance(text())) + 28, std::ceil(metrics.height()) + 14};
    }
    void paintContent(QPainter& painter, const QRectF& rect) override {
        const bool light = ThemeState::instance().scheme() == ColorScheme::light;
        const double radius = rect.height() / 2.0;
        painter.setPen(Qt::NoPen);
        painter.setBrush(light ? QColor(Qt::white) : QColor::fromRgbF(1, 1, 1, 0.07f));
        painter.drawRoundedRect(rect, radius, radius);
        painter.setPen(QPen(Theme::stroke.resolve(), 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
        painter.setPen(Theme::textSecondary.resolve());
        painter.setFont(kitFont(12, QFont::DemiBold));
        painter.drawText(rect, Qt::AlignCenter, text());
    }
};

}  // namespace

ProgressOverlayCard::ProgressOverlayCard(const QString& icon, const QString& title, const QString& filename,
                                         const QString& caption, double progress, bool showsCancel,
                                         PulseBinding pulse, std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent), card_(new CardChrome(this)), icon_(icon), progress_(progress), pulse_(std::move(pulse)),
      onCancel_(std::move(onCancel)) {
    setFocusPolicy(Qt::NoFocus);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addStretch(1);
    outer->addWidget(card_, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    auto* stack = new QVBoxLayout(card_);
    stack->setContentsMargins(48, 48, 48, 48);
    stack->setSpacing(28);
    symbol_ = new CardSymbol(icon_, [this] { return symbolScale(); }, card_);
    stack->addWidget(symbol_, 0, Qt::AlignHCenter);

    auto* names = new QVBoxLayout;
    names->setSpacing(6);
    auto* heading = new TextLabel(title, kitFont(24, QFont::Bold), Theme::textPrimary, card_);
    heading->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    names->addWidget(heading, 0, Qt::AlignHCenter);
    auto* file = new TextLabel(filename, kitFont(13, QFont::Normal), Theme::textSecondary, card_);
    file->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    file->setMaximumWidth(440);
    names->addWidget(file, 0, Qt::AlignHCenter);
    stack->addLayout(names);

    auto* captionLabel = new TextLabel(caption, kitFont(12, QFont::Normal), Theme::textDim, card_);
    captionLabel->setWrapping(true);
    captionLabel->setAlignment(Qt::AlignHCenter);
    captionLabel->setMaximumWidth(360);
    stack->addWidget(captionLabel, 0, Qt::AlignHCenter);

    auto* progressBlock = new QVBoxLayout;
    progressBlock->setSpacing(10);
    bar_ = new ProgressBar(progress_, {}, card_);
    bar_->setFixedSize(340, 7);
    progressBlock->addWidget(bar_, 0, Qt::AlignHCenter);
    percent_ = new TextLabel(progressPercentLabel(progress_), kitFont(13, QFont::Bold),
                             AdaptiveColor{Theme::accent, Theme::accent}, card_);
    percent_->setTabularDigits(true);
    percent_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    progressBlock->addWidget(percent_, 0, Qt::AlignHCenter);
    stack->addLayout(progressBlock);

    if (showsCancel) {
        cancel_ = new CardCancelButton(card_);
        connect(cancel_, &QAbstractButton::clicked, this, [this] {
            if (onCancel_) onCancel_();
        });
        stack->addWidget(cancel_, 0, Qt::AlignHCenter);
    }

    setKitAccessibleValue(this, percentText());
    setAccessibleName(title);
    repaintOnThemeChange(this);
    connect(&ThemeState::instance(), &ThemeState::changed, this, &ProgressOverlayCard::followPulse);
}

ProgressOverlayCard::~ProgressOverlayCard() {
    if (pending_ != 0) uiScheduler().cancel(pending_);
}

void ProgressOverlayCard::setProgress(double progress) {
    progress_ = progress;
    bar_->setProgress(progress);
    percent_->setText(percentText());
    setKitAccessibleValue(this, percentText());
}

QString ProgressOverlayCard::percentText() const { return progressPercentLabel(progress_); }

QRectF ProgressOverlayCard::cardRect() const { return QRectF(card_->geometry()); }

bool ProgressOverlayCard::pulseOn() const { return pulse_.get && pulse_.get(); }

double ProgressOverlayCard::symbolScale() const {
    const ThemeState& theme = ThemeState::instance();
    if (theme.reduceMotion() || !pulseOn()) return 1.0;
    if (!theme.animationsEnabled()) return PULSE_SCALE;
    // Out to the full scale and back, each way one ease-in-out of 1.3 s.
    const double period = std::fmod(phaseSec_, 2.0 * PULSE_SEC);
    const double along = period <= PULSE_SEC ? period : 2.0 * PULSE_SEC - period;
    const MotionToken ease{MotionToken::Curve::easeInOut, PULSE_SEC, 0, 0, 0};
    return 1.0 + (PULSE_SCALE - 1.0) * ease.progress(along);
}

void ProgressOverlayCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (pulse_.set) pulse_.set(!ThemeState::instance().reduceMotion());
    // Nothing keeps typing under the card.
    if (QWidget* focused = window()->focusWidget()) focused->clearFocus();
    phaseSec_ = 0.0;
    followPulse();
}

void ProgressOverlayCard::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (pulse_.set) pulse_.set(false);
    followPulse();
}

// The pulse runs while the card is shown, its flag is on, motion is allowed and animations run.
void ProgressOverlayCard::followPulse() {
    const ThemeState& theme = ThemeState::instance();
    const bool run = isVisible() && pulseOn() && !theme.reduceMotion() && theme.animationsEnabled();
    if (run && pending_ == 0) {
        pending_ = uiScheduler().schedule(FRAME_SEC, [this] { step(); });
    } else if (!run && pending_ != 0) {
        uiScheduler().cancel(pending_);
        pending_ = 0;
    }
    symbol_->update();
}

void ProgressOverlayCard::step() {
    pending_ = 0;
    phaseSec_ += FRAME_SEC;
    followPulse();
}

void ProgressOverlayCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The window background hides everything behind the card.
    painter.fillRect(rect(), Theme::bg.resolve());
    // The card's deep shadow: rings fading out over its radius, moved down.
    const QRectF shape = cardRect();
    QColor shadow = Theme::shadowDeep.resolve();
    const double base = shadow.alphaF();
    const int steps = 7;
    painter.setPen(Qt::NoPen);
    for (int i = steps; i >= 1; --i) {
        const double grow = CARD_SHADOW_RADIUS * i / steps * 0.5;
        shadow.setAlphaF(float(base / steps));
        painter.setBrush(shadow);
        painter.drawRoundedRect(shape.translated(0, CARD_SHADOW_Y).adjusted(-grow, -grow, grow, grow), CARD_RADIUS + grow,
                                CARD_RADIUS + grow);
    }
}

}  // namespace velmar::ui::kit
