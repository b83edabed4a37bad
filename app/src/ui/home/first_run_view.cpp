#include "ui/home/first_run_view.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QVBoxLayout>

#include <cmath>

#include "ui/kit/buttons.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"

namespace velmar::ui::home {

using kit::Theme;

namespace {

constexpr double FIRST_RUN_WIDE_CAPSULE = 20.0;
constexpr double FIRST_RUN_CAPSULE = 7.0;
constexpr double FIRST_RUN_CAPSULE_GAP = 7.0;

QLinearGradient firstRunAccent(const QRectF& rect) {
    QLinearGradient gradient(rect.left(), 0, rect.right(), 0);
    gradient.setColorAt(0, Theme::accentStart.toQColor());
    gradient.setColorAt(0.5, Theme::accentMid.toQColor());
    gradient.setColorAt(1, Theme::accentEnd.toQColor());
    return gradient;
}

// The page's symbol on its tinted circle, the symbol filled with the accent gradient.
class FirstRunIcon final : public QWidget {
public:
    explicit FirstRunIcon(QWidget* parent) : QWidget(parent) { setFixedSize(96, 96); }
    void setSymbol(const QString& symbol) {
        symbol_ = symbol;
        update();
    }
    const QString& symbol() const { return symbol_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor tint = Theme::accent.toQColor();
        tint.setAlphaF(0.12f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawEllipse(QRectF(rect()));
        const qreal ratio = devicePixelRatioF();
        const int side = 40;
        QImage mask(int(side * ratio), int(side * ratio), QImage::Format_ARGB32_Premultiplied);
        mask.setDevicePixelRatio(ratio);
        mask.fill(Qt::transparent);
        {
            QPainter glyph(&mask);
            glyph.setRenderHint(QPainter::Antialiasing);
            kit::Glyphs::paint(glyph, QRectF(0, 0, side, side), symbol_, Qt::white);
            glyph.setCompositionMode(QPainter::CompositionMode_SourceIn);
            glyph.fillRect(QRectF(0, 0, side, side), firstRunAccent(QRectF(0, 0, side, side)));
        }
        painter.drawImage(QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side), mask);
    }

private:
    QString symbol_;
};

}  // namespace

const std::array<FirstRunView::Page, 4>& FirstRunView::pages() {
    static const std::array<Page, 4> list{{
        {"waveform.badge.plus", "Welcome to Velmar",
         "Velmar masters your track automatically, then lets you fine-tune every part by ear. Drop in a mix and it "
         "analyzes, masters, and plays it back on its own."},
        {"sparkles", "Smart Analysis does the first pass",
         "Velmar measures loudness, tone, dynamics, and stereo image from your track and sets the controls for you. "
         "It asks first: every time you open a track or a set of stems, choose Smart Analysis or Skip Analysis. "
         "Skipping loads everything neutral, and Smart Analysis is still there on the Direction tab whenever you want "
         "it."},
        {"slider.horizontal.3", "Refine by section",
         "Work across Direction, Tone, Stereo, Character, Color, Dynamics, and Loudness. Small moves usually sound the "
         "most expensive. The info icons on each card explain how the controls work together."},
        {"square.and.arrow.up", "Compare, then deliver",
         "A/B against the original with Gain Match for a fair, loudness-matched comparison. Export to WAV, MP3, AAC, "
         "or FLAC with your choice of sample rate and metadata, or master a whole album at once."},
    }};
    return list;
}

FirstRunView::FirstRunView(std::function<void()> onFinish, QWidget* parent)
    : QWidget(parent),
      onFinish_(std::move(onFinish)),
      indicatorPosition_([this](double) {
          if (indicator_) indicator_->update();
      }),
      pageOpacity_(
          [this](double value) {
              for (QWidget* part : {icon_, static_cast<QWidget*>(title_), static_cast<QWidget*>(body_)}) {
                  if (!part) continue;
                  if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(part->graphicsEffect())) {
                      effect->setOpacity(value);
                      effect->setEnabled(value < 1.0);
                  }
              }
          },
          1.0) {
    setObjectName(QStringLiteral("firstRunView"));
    setFixedSize(WIDTH, HEIGHT);
    kit::repaintOnThemeChange(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(0);
    column->addStretch(1);
    auto* icon = new FirstRunIcon(this);
    icon_ = icon;
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(24);
    title_ = new kit::TextLabel(QString(), kit::kitFont(22, QFont::Black), Theme::textPrimary, this);
    title_->setObjectName(QStringLiteral("firstRunTitle"));
    title_->setAlignment(Qt::AlignHCenter);
    column->addWidget(title_, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    body_ = new kit::TextLabel(QString(), kit::kitFont(13, QFont::Normal), Theme::textSecondary, this);
    body_->setObjectName(QStringLiteral("firstRunBody"));
    body_->setWrapping(true);
    body_->setAlignment(Qt::AlignHCenter);
    body_->setFixedWidth(420);
    column->addWidget(body_, 0, Qt::AlignHCenter);
    for (QWidget* part : {icon_, static_cast<QWidget*>(title_), static_cast<QWidget*>(body_)}) {
        auto* effect = new QGraphicsOpacityEffect(part);
        effect->setEnabled(false);
        part->setGraphicsEffect(effect);
    }
    column->addStretch(1);

    class Indicator final : public QWidget {
    public:
        Indicator(const FirstRunView& view, QWidget* parent) : QWidget(parent), view_(view) {
            setAttribute(Qt::WA_TransparentForMouseEvents);
            const int count = int(pages().size());
            setFixedSize(int(FIRST_RUN_WIDE_CAPSULE + (count - 1) * (FIRST_RUN_CAPSULE + FIRST_RUN_CAPSULE_GAP)),
                         int(FIRST_RUN_CAPSULE));
        }

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            double x = 0;
            for (int page = 0; page < int(pages().size()); ++page) {
                const double capsule = view_.capsuleWidth(page);
                const QRectF shape(x, 0, capsule, FIRST_RUN_CAPSULE);
                QPainterPath path;
                path.addRoundedRect(shape, FIRST_RUN_CAPSULE / 2, FIRST_RUN_CAPSULE / 2);
                // The wide capsule takes the gradient; the fill blends as it narrows.
                const double wide = (capsule - FIRST_RUN_CAPSULE) / (FIRST_RUN_WIDE_CAPSULE - FIRST_RUN_CAPSULE);
                painter.fillPath(path, Theme::lift(0.16).resolve());
                if (wide > 0) {
                    painter.setOpacity(std::clamp(wide, 0.0, 1.0));
                    painter.fillPath(path, firstRunAccent(shape));
                    painter.setOpacity(1.0);
                }
                x += capsule + FIRST_RUN_CAPSULE_GAP;
            }
        }

    private:
        const FirstRunView& view_;
    };
    indicator_ = new Indicator(*this, this);
    indicator_->setObjectName(QStringLiteral("firstRunIndicator"));
    column->addWidget(indicator_, 0, Qt::AlignHCenter);
    column->addSpacing(20);

    auto* buttons = new QHBoxLayout();
    skip_ = new kit::VelmarChip(QStringLiteral("Skip"), std::nullopt, kit::VelmarChipKind::quiet, false, true,
                                std::nullopt, false, this);
    skip_->setObjectName(QStringLiteral("firstRunSkip"));
    primary_ = new kit::VelmarChip(QStringLiteral("Next"), std::nullopt, kit::VelmarChipKind::primary, false, true,
                                   std::nullopt, false, this);
    primary_->setObjectName(QStringLiteral("firstRunPrimary"));
    // Return reaches it through the sheet; neither chip takes the keyboard focus.
    primary_->setKeyboardFocusable(false);
    buttons->addWidget(skip_);
    buttons->addStretch(1);
    buttons->addWidget(primary_);
    column->addLayout(buttons);
    connect(skip_, &QAbstractButton::clicked, this, [this] { skip(); });
    connect(primary_, &QAbstractButton::clicked, this, [this] { advance(); });
    // Return is the primary chip's: the default action of the sheet.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, this, [this] { advance(); });
    }
    setFocusPolicy(Qt::StrongFocus);
    showPage();
}

double FirstRunView::capsuleWidth(int page) const {
    const double distance = std::min(1.0, std::abs(indicatorPosition_.value() - page));
    return FIRST_RUN_WIDE_CAPSULE - (FIRST_RUN_WIDE_CAPSULE - FIRST_RUN_CAPSULE) * distance;
}

void FirstRunView::showPage() {
    const Page& page = pages()[size_t(step_)];
    static_cast<FirstRunIcon*>(icon_)->setSymbol(QString::fromUtf8(page.icon));
    title_->setText(QString::fromUtf8(page.title));
    body_->setText(QString::fromUtf8(page.body));
    const bool last = step_ + 1 == int(pages().size());
    primary_->setTitle(last ? QStringLiteral("Get Started") : QStringLiteral("Next"));
    indicatorPosition_.animateTo(step_, kit::Motion::micro);
}

void FirstRunView::advance() {
    if (step_ + 1 >= int(pages().size())) {
        if (onFinish_) onFinish_();
        return;
    }
    ++step_;
    pageMotion_ = kit::Motion::effective(kit::Motion::soft, kit::ThemeState::instance().reduceMotion());
    pageOpacity_.jumpTo(0.0);
    pageOpacity_.animateTo(1.0, pageMotion_);
    showPage();
}

void FirstRunView::skip() {
    if (onFinish_) onFinish_();
}

void FirstRunView::keyPressEvent(QKeyEvent* event) {
    // Escape skips, as "Skip" does.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        skip();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FirstRunView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::bg.resolve());
}

}  // namespace velmar::ui::home
