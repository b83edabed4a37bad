#include "ui/studio/loudness/live_output_meter.h"

#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <utility>

#include "playback/monitoring/monitoring_controls.h"
#include "ui/kit/meter_chrome.h"
#include "ui/kit/meter_chrome_header.h"
#include "ui/kit/tooltips.h"
#include "ui/studio/loudness/loudness_look.h"
#include "ui/viz/on_screen_watch.h"

namespace velmar::ui::studio::loudness {

using kit::Theme;

namespace {
constexpr int METER_BAR_HEIGHT = 18;

kit::MeterState meter_reading_state(float holdDB) {
    const std::optional<QString> reading = meterReading(holdDB);
    return reading ? kit::MeterState::value(*reading) : kit::MeterState::none();
}
}  // namespace

const kit::AdaptiveColor& meterToneColor(MeterTone tone) {
    static const kit::AdaptiveColor warn = both(Theme::meterWarn);
    static const kit::AdaptiveColor danger = both(Theme::meterDanger);
    switch (tone) {
    case MeterTone::positive: return Theme::positive;
    case MeterTone::warn: return warn;
    case MeterTone::danger: break;
    }
    return danger;
}

LiveOutputMeter::LiveOutputMeter(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("liveOutputMeterBody"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(15, 15, 15, 15);
    column->setSpacing(10);
    header_ = new kit::MeterChromeHeader(QStringLiteral("FINAL OUTPUT"), QStringLiteral("Live"), meter_reading_state(hold_),
                                         QStringLiteral("dBFS"), meterToneColor(tone()).resolve(),
                                         QStringLiteral("\u221212.0"), 22.0, this);
    column->addWidget(header_);
    bar_ = new kit::LiveMeterBar(peak_, hold_, -60.0f, 0.0f, -3.0f, -0.5f, QStringLiteral("Output level"),
                                 [](float level) { return meterSpokenLevel(level); }, this);
    bar_->setFixedHeight(METER_BAR_HEIGHT);
    column->addWidget(bar_);
    column->addWidget(new kit::MeterScale({{QStringLiteral("-60"), 0.0},
                                           {QStringLiteral("-24"), 0.6},
                                           {QStringLiteral("-12"), 0.8},
                                           {QStringLiteral("-6"), 0.9},
                                           {QStringLiteral("-3"), 0.95},
                                           {QStringLiteral("0"), 1.0}},
                                          this));
    column->addStretch(1);
    kit::tip(this, QStringLiteral("Live output peak level. The white hold marker shows the maximum peak since playback "
                                  "started. Above \u22120.5 dBTP may clip on some platforms."));
}

void LiveOutputMeter::bind(playback::MonitoringControls& monitoring) {
    auto read = [this, &monitoring] { setReadings(monitoring.outputPeakDB(), monitoring.outputPeakHoldDB()); };
    // Off screen the meter leaves the readings; back, it shows the latest (the hold is the engine's).
    viz::OnScreenWatch* screen = viz::OnScreenWatch::gate(this, read);
    // The Loudness tab at the top of its cards shows this card's header at the foot of the
    // workspace with the bar below it, out of sight: a level there, its spoken value and its
    // repaint, thirty times a second, would be for nothing.
    barScreen_ = viz::OnScreenWatch::gate(bar_, [this] { bar_->setLevels(peak_, hold_); });
    const auto reading = [screen, read] {
        if (screen->onScreen()) read();
    };
    connect(&monitoring, &playback::MonitoringControls::outputPeakDBChanged, this, reading);
    connect(&monitoring, &playback::MonitoringControls::outputPeakHoldDBChanged, this, reading);
    read();
}

void LiveOutputMeter::setReadings(float peakDB, float holdDB) {
    const bool toneChanged = meterTone(holdDB) != meterTone(hold_) || meterGlows(holdDB) != meterGlows(hold_);
    peak_ = peakDB;
    hold_ = holdDB;
    // The peak comes thirty times a second, the hold's reading changes far more seldom: the
    // header's readout repaints and announces its value on every state it is given, so only a new
    // one is passed on.
    kit::MeterState reading = meter_reading_state(hold_);
    if (!(reading == header_->readout()->state())) header_->setReading(std::move(reading));
    header_->readout()->setColor(meterToneColor(tone()).resolve());
    if (!barScreen_ || barScreen_->onScreen()) bar_->setLevels(peak_, hold_);
    // Only the card's colours depend on the hold's band; the bar and the reading repaint themselves.
    if (toneChanged) update();
}

double LiveOutputMeter::tintOpacity() const { return meterGlows(hold_) ? 0.05 : 0.018; }
double LiveOutputMeter::outlineOpacity() const { return meterGlows(hold_) ? 0.28 : 0.11; }
double LiveOutputMeter::glowOpacity() const { return meterGlows(hold_) ? 0.32 : 0.0; }

void LiveOutputMeter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = meterToneColor(tone()).resolve();
    // The reading keeps a resolved colour: a scheme change repaints the card, which gives it anew.
    header_->readout()->setColor(color);
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient gradient(shape.topLeft(), shape.bottomRight());
    gradient.setColorAt(0.0, Theme::lift(0.06).resolve());
    QColor tint = color;
    tint.setAlphaF(tintOpacity());
    gradient.setColorAt(0.5, tint);
    gradient.setColorAt(1.0, Theme::sink(0.16).resolve());
    QColor outline = color;
    outline.setAlphaF(outlineOpacity());
    painter.setBrush(gradient);
    painter.setPen(QPen(outline, 1.0));
    painter.drawRoundedRect(shape, 15.0, 15.0);
    if (glowOpacity() > 0.0) {
        // The bar's glow: soft rings of its colour fading outwards.
        const QRectF bar = QRectF(bar_->geometry());
        painter.setPen(Qt::NoPen);
        for (int ring = 1; ring <= 4; ++ring) {
            QColor glow = color;
            glow.setAlphaF(glowOpacity() * 0.12);
            painter.setBrush(glow);
            const double grow = 2.5 * ring;
            painter.drawRoundedRect(bar.adjusted(-grow, -grow / 2, grow, grow / 2), 9.0 + grow, 9.0 + grow);
        }
    }
}

}  // namespace velmar::ui::studio::loudness
