#include "ui/studio/color/analog_depth_meter.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

#include "playback/engine/realtime_engine.h"
#include "ui/kit/kit_accessibility.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/viz/on_screen_watch.h"

namespace velmar::ui::studio::color {

using kit::Theme;

namespace {

constexpr kit::AdaptiveColor kDensityColor{Theme::accent, Theme::accent};

void trail_fill_rounded(QPainter& p, const QRectF& r, double radius, const QColor& color) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, color);
}

}  // namespace

ActivityHeatTrail::ActivityHeatTrail(std::function<QColor()> color, QWidget* parent,
                                     std::shared_ptr<playback::DisplayClockInterface> clock)
    : QWidget(parent),
      color_(std::move(color)),
      ticks_(HEAT_TRAIL_STEP_SECONDS,
             [this](double) {
                 trail_.step();
                 repaintOnBeat();
             },
             clock),
      repaints_(HEAT_TRAIL_REPAINT_SECONDS,
                [this](double) {
                    // A beat with nothing new ends the pacing until the trail changes again.
                    if (!dirty_) {
                        repaints_.stop();
                        return;
                    }
                    dirty_ = false;
                    update();
                },
                std::move(clock)) {
    setFixedHeight(25);
    setMinimumWidth(10);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Reduce motion stops the scrolling at once and restarts it from zeros.
    connect(&kit::ThemeState::instance(), &kit::ThemeState::changed, this, [this] { updateKey(); });
}

void ActivityHeatTrail::setLevel(double level) {
    trail_.setLevel(level);
    repaintOnBeat();
}

void ActivityHeatTrail::repaintOnBeat() {
    // A trail nobody sees repaints nothing: each beat's update() still made the window's repaint
    // machinery mark it and clip it away again.
    if (!onScreen_) return;
    dirty_ = true;
    repaints_.start();
}

void ActivityHeatTrail::setOnScreen(bool onScreen) {
    if (onScreen == onScreen_) return;
    onScreen_ = onScreen;
    if (onScreen) {
        update();
        return;
    }
    dirty_ = false;
    repaints_.stop();
}

void ActivityHeatTrail::setActive(bool active) {
    // Each reading sets it again; only a change moves the trail.
    if (active == active_) return;
    active_ = active;
    updateKey();
}

void ActivityHeatTrail::updateKey() {
    if (trail_.setState(active_, kit::ThemeState::instance().reduceMotion()))
        ticks_.start();
    else
        ticks_.stop();
    update();
}

void ActivityHeatTrail::paintGround(QPainter& p, QSize size) {
    p.setRenderHint(QPainter::Antialiasing);
    const double w = size.width(), h = size.height();
    trail_fill_rounded(p, QRectF(0, 0, w, h), 8.0, Theme::sink(0.28).resolve());
    // The tracks lie two points apart, so no pixel of one touches another's bar: drawn before
    // every bar they give the pixels drawn track, bar, track, bar give.
    const QColor track = Theme::ink(0.045).resolve();
    for (int i = 0; i < HEAT_TRAIL_BARS; ++i) {
        const HeatTrailBar bar = heatTrailBar(i, 0.0, w, h);
        trail_fill_rounded(p, QRectF(bar.x, bar.y, bar.width, bar.trackHeight), 2.0, track);
    }
}

void ActivityHeatTrail::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    // Opaque over a card, its ground (the sink and the tracks) is drawn from a kept picture
    // before this: about a hundred antialiased shapes a frame, three trails at thirty frames a
    // second, are then a few dozen bars.
    const bool grounded = testAttribute(Qt::WA_OpaquePaintEvent);
    if (!grounded) paintGround(p, size());
    const std::vector<double> values = trail_.displayValues();
    const QColor lane = color_ ? color_() : Theme::textDim.resolve();
    for (int i = 0; i < int(values.size()); ++i) {
        const HeatTrailBar bar = heatTrailBar(i, values[size_t(i)], w, h);
        if (bar.barHeight <= 0.0) continue;
        QColor c = lane;
        c.setAlphaF(float(c.alphaF() * bar.opacity));
        trail_fill_rounded(p, QRectF(bar.x, bar.y + bar.trackHeight - bar.barHeight, bar.width, bar.barHeight), 2.0, c);
    }
}

AnalogDepthActivityMeter::AnalogDepthActivityMeter(QWidget* parent, std::shared_ptr<playback::DisplayClockInterface> clock)
    : QWidget(parent) {
    setObjectName(QStringLiteral("analogDepthActivityMeter"));
    setMinimumHeight(62);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    kit::tip(this, QStringLiteral("Live Circuit Activity. Density measures the complete signal Analog Depth adds or "
                                  "changes against its input. Motion shows the transient rounding actually occurring "
                                  "right now. Both follow the audio, not the knob positions."));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(14);
    auto lane = [&](const QString& title, const kit::AdaptiveColor& color, const QString& widest, kit::TextLabel*& readout,
                    ActivityHeatTrail*& trail) {
        auto* column = new QVBoxLayout;
        column->setSpacing(7);
        auto* text = new QHBoxLayout;
        text->setSpacing(8);
        auto* label = new kit::TextLabel(title, kit::kitFont(Theme::Typography::control), Theme::textDim, this);
        label->setTracking(0.55);
        text->addWidget(label);
        text->addStretch(1);
        const QFont readoutFont = kit::kitFont(14, QFont::DemiBold);
        readout = new kit::TextLabel(QStringLiteral("—"), readoutFont, Theme::textDim, this);
        readout->setTabularDigits(true);
        // As wide as its widest reading, at the right end as before: a reading of another width
        // (3.4% to 12.5%) would otherwise ask the window for a layout pass ten times a second.
        readout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Fixed both ways: Qt skips the layout pass only for a widget whose size cannot change.
        readout->setFixedSize(int(std::ceil(kit::tabularWidth(widest, readoutFont))) + 2, readout->sizeHint().height());
        text->addWidget(readout);
        column->addLayout(text);
        trail = new ActivityHeatTrail([color] { return color.resolve(); }, this, clock);
        column->addWidget(trail);
        row->addLayout(column, 1);
    };
    lane(QStringLiteral("DENSITY"), kDensityColor, QStringLiteral("100.0%"), densityText_, densityTrail_);
    auto* divider = new QWidget(this);
    divider->setObjectName(QStringLiteral("analogDepthMeterDivider"));
    divider->setFixedSize(1, 42);
    divider->setAutoFillBackground(false);
    row->addWidget(divider);
    lane(QStringLiteral("MOTION"), Theme::positive, QStringLiteral("00.00 dB"), motionText_, motionTrail_);
    setValues(false, false, 0.0, 0.0);
    setAccessibleName(QStringLiteral("Analog Depth circuit activity"));
}

void AnalogDepthActivityMeter::setValues(bool enabled, bool playing, double densityRatio, double motionDB) {
    density_ = densityLane(enabled, playing, densityRatio);
    motion_ = motionLane(enabled, playing, motionDB);
    const bool active = enabled && playing;
    // The labels repaint on every colour they are given: only a change is passed on.
    const auto tint = [](kit::TextLabel* label, const kit::AdaptiveColor& ink) {
        if (!(label->color() == ink)) label->setColor(ink);
    };
    densityText_->setText(density_.readout);
    tint(densityText_, density_.level > LANE_TINT_ABOVE ? kDensityColor : Theme::textDim);
    motionText_->setText(motion_.readout);
    tint(motionText_, motion_.level > LANE_TINT_ABOVE ? Theme::positive : Theme::textDim);
    densityTrail_->setLevel(density_.level);
    densityTrail_->setActive(active);
    motionTrail_->setLevel(motion_.level);
    motionTrail_->setActive(active);
    // Thirty readings a second: the accessible value is looked up and announced only when it changes.
    QString value = analogDepthAccessibleValue(enabled, playing, densityRatio, motionDB);
    if (value != accessibleValue_) {
        accessibleValue_ = std::move(value);
        kit::setKitAccessibleValue(this, accessibleValue_);
    }
}

void AnalogDepthActivityMeter::setTrailValues(bool enabled, bool playing, double densityRatio, double motionDB) {
    const bool active = enabled && playing;
    densityTrail_->setLevel(densityLane(enabled, playing, densityRatio).level);
    densityTrail_->setActive(active);
    motionTrail_->setLevel(motionLane(enabled, playing, motionDB).level);
    motionTrail_->setActive(active);
}

QString AnalogDepthActivityMeter::densityReadout() const { return densityText_->text(); }

QString AnalogDepthActivityMeter::motionReadout() const { return motionText_->text(); }

void AnalogDepthActivityMeter::paintEvent(QPaintEvent*) {
    // The divider between the lanes.
    QPainter p(this);
    for (const QObject* child : children()) {
        if (child->objectName() != QLatin1String("analogDepthMeterDivider")) continue;
        p.fillRect(static_cast<const QWidget*>(child)->geometry(), Theme::stroke.resolve());
    }
}

AnalogDepthLiveMeter::AnalogDepthLiveMeter(playback::RealtimeEngine& engine, QWidget* parent)
    : QWidget(parent), engine_(engine) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    meter_ = new AnalogDepthActivityMeter(this);
    column->addWidget(meter_);
    // Off screen the readouts leave the engine's readings; the trails keep taking them, unpainted.
    screen_ = viz::OnScreenWatch::gate(this, [this] { refresh(); });
    const auto trailsShown = [this](bool onScreen) {
        meter_->densityTrail().setOnScreen(onScreen);
        meter_->motionTrail().setOnScreen(onScreen);
    };
    connect(screen_, &viz::OnScreenWatch::changed, this, trailsShown);
    trailsShown(screen_->onScreen());
    connect(&engine_, &playback::RealtimeEngine::isPlayingChanged, this, [this] { refresh(); });
    playback::MonitoringControls& monitoring = engine_.monitoring();
    connect(&monitoring, &playback::MonitoringControls::analogDepthAddedRatioChanged, this, [this] { reading(); });
    connect(&monitoring, &playback::MonitoringControls::analogDepthMotionDBChanged, this, [this] { reading(); });
    refresh();
}

void AnalogDepthLiveMeter::setCircuitLive(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    refresh();
}

void AnalogDepthLiveMeter::refresh() {
    ++refreshes_;
    playback::MonitoringControls& monitoring = engine_.monitoring();
    meter_->setValues(enabled_, engine_.isPlaying(), monitoring.analogDepthAddedRatio(), monitoring.analogDepthMotionDB());
}

void AnalogDepthLiveMeter::reading() {
    if (screen_->onScreen()) {
        refresh();
        return;
    }
    playback::MonitoringControls& monitoring = engine_.monitoring();
    meter_->setTrailValues(enabled_, engine_.isPlaying(), monitoring.analogDepthAddedRatio(),
                           monitoring.analogDepthMotionDB());
}

}  // namespace velmar::ui::studio::color
