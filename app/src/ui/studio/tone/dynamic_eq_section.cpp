#include "ui/studio/tone/dynamic_eq_section.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShowEvent>

#include <algorithm>
#include <cmath>

#include "ui/kit/buttons.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/height_reveal.h"
#include "ui/kit/knob.h"
#include "ui/kit/knob_value_scale.h"
#include "ui/kit/motion.h"
#include "ui/kit/opacity_fade.h"
#include "ui/kit/panel_headers.h"
#include "ui/kit/pills.h"
#include "ui/kit/text.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/studio/tone/eq_card.h"
#include "ui/studio/tone/eq_card_rules.h"
#include "ui/studio/tone/eq_node_palette.h"
#include "ui/viz/cached_layer.h"
#include "ui/viz/frame_flush.h"
#include "ui/viz/on_screen_watch.h"

namespace velmar::ui::tone {

using kit::ColorScheme;
using kit::Theme;
using model::DynamicEQBandMode;
using model::DynamicEQDirection;
using model::DynamicEQResponse;
using model::DynamicEQRouting;
namespace Bands = model::DynamicEQBands;

namespace {

constexpr double METER_INTERVAL_SEC = 0.033;
constexpr double FIXED_OPACITY = 0.38;
constexpr double DIMMED_TILE_OPACITY = 0.42;
// The section's fill. It is opaque in both schemes, and the meters lie wholly inside it (the
// section's padding keeps them clear of its rounded corners and border).
constexpr const kit::AdaptiveColor& SECTION_FILL = Theme::moduleFill;

kit::TextLabel* dyn_eq_section_label(const QString& text, QWidget* parent) {
    auto* label = new kit::TextLabel(text, kit::kitFont(Theme::Typography::control), Theme::textDim, parent);
    label->setTracking(0.55);
    return label;
}

// The bands' colours and inks, those of the tonal nodes at the same places, built once: the
// meters hand them on with every live list.
const EQNodePalette& dyn_eq_palette(int band) {
    static const std::array<EQNodePalette, DYN_EQ_BAND_COUNT> palettes = [] {
        std::array<EQNodePalette, DYN_EQ_BAND_COUNT> out{};
        for (int i = 0; i < DYN_EQ_BAND_COUNT; ++i) out[std::size_t(i)] = eqNodePalette(dynEqNodeId(i));
        return out;
    }();
    return palettes[std::size_t(dynEqClampBand(band))];
}

kit::Rgba dyn_eq_color(int band) { return dyn_eq_palette(band).color; }

// The colour `t` of the way from `a` to `b` (premultiplied, so a clear end does not darken the blend).
QColor dyn_eq_blend(const QColor& a, const QColor& b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    const double aa = a.alphaF(), ba = b.alphaF();
    const double alpha = aa + (ba - aa) * t;
    if (alpha <= 0.0) return QColor(0, 0, 0, 0);
    auto channel = [&](double ca, double cb) {
        return std::clamp((ca * aa + (cb * ba - ca * aa) * t) / alpha, 0.0, 1.0);
    };
    return QColor::fromRgbF(float(channel(a.redF(), b.redF())), float(channel(a.greenF(), b.greenF())),
                            float(channel(a.blueF(), b.blueF())), float(alpha));
}
kit::AdaptiveColor dyn_eq_ink(int band) { return dyn_eq_palette(band).ink; }

void dyn_eq_capsule(QPainter& p, const QRectF& r, const QColor& fill, const QColor& stroke) {
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = r.height() / 2;
    QPainterPath shape;
    shape.addRoundedRect(r, radius, radius);
    p.fillPath(shape, fill);
    if (stroke.alpha() > 0) {
        p.setPen(QPen(stroke, 1));
        p.setBrush(Qt::NoBrush);
        const QRectF inner = r.adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(inner, inner.height() / 2, inner.height() / 2);
    }
}

void dyn_eq_stroke_inside(QPainter& p, const QRectF& r, double radius, const QColor& color) {
    p.setPen(QPen(color, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
}

// A small circle of a band colour.
class DynEqDot final : public QWidget {
public:
    DynEqDot(double size, QWidget* parent) : QWidget(parent), size_(size) {
        setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    }
    void setColor(kit::Rgba color) {
        color_ = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color_.toQColor());
        p.drawEllipse(QRectF(0, 0, size_, size_));
    }

private:
    double size_;
    kit::Rgba color_;
};

// A glyph drawn in a fixed frame.
class DynEqGlyph final : public QWidget {
public:
    explicit DynEqGlyph(QWidget* parent) : QWidget(parent) { setFixedSize(12, 12); }
    void setGlyph(const QString& name, std::function<QColor(ColorScheme)> color) {
        name_ = name;
        color_ = std::move(color);
        update();
    }
    const QString& name() const { return name_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (color_) kit::Glyphs::paint(p, QRectF(2, 2, 8, 8), name_, color_(kit::ThemeState::instance().scheme()));
    }

private:
    QString name_;
    std::function<QColor(ColorScheme)> color_;
};

QGraphicsOpacityEffect* dyn_eq_fade(QWidget* widget) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    return effect;
}

void dyn_eq_set_opacity(QWidget* widget, double opacity) {
    if (opacity >= 1.0) {
        if (widget->graphicsEffect()) widget->setGraphicsEffect(nullptr);
        return;
    }
    dyn_eq_fade(widget)->setOpacity(opacity);
}

double dyn_eq_opacity(const QWidget* widget) {
    const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(widget->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

QString dyn_eq_band_name_lower(int band) {
    const std::string_view name = Bands::NAMES[std::size_t(dynEqClampBand(band))];
    return QString::fromUtf8(name.data(), qsizetype(name.size())).toLower();
}

}  // namespace

// ---- Meters ----

// What the empty track is drawn from: its width, the scheme and its opacity.
struct DynEqTrackKey {
    int width = 0;
    ColorScheme scheme = ColorScheme::dark;
    double opacity = 1.0;
    bool operator==(const DynEqTrackKey&) const = default;
};

struct DynEqBandGRMeter::Track {
    viz::CachedLayer<DynEqTrackKey> layer;
};

DynEqBandGRMeter::DynEqBandGRMeter(QWidget* parent) : QWidget(parent), track_(std::make_unique<Track>()) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(18);
    // The meter sets the section's fill beneath it down itself: a live frame then repaints the
    // meter alone, not the card and the section under it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    look_ = dynEqMeterLook(0, 0, 0, 4, false);
}

DynEqBandGRMeter::~DynEqBandGRMeter() = default;

void DynEqBandGRMeter::setValues(const QString& name, kit::Rgba color, kit::AdaptiveColor ink, double rangeDB,
                                 double amount, bool dimmed, double gr, double hold) {
    if (name != name_) {
        // The texts that follow the name only: the values arrive up to 30 times a second.
        setAccessibleName(name + QStringLiteral(" gain reduction"));
        kit::tip(this, QStringLiteral("Live signed gain change on ") + name +
                           QStringLiteral(". Negative cuts; positive lifts. Depth is the setting; this is the actual "
                                          "correction."));
        name_ = name;
    }
    const DynEqMeterLook look = dynEqMeterLook(amount, gr, hold, rangeDB, dimmed, look_);
    if (look.accessibleValue != look_.accessibleValue) setAccessibleDescription(look.accessibleValue);
    // Only what a new value changes is repainted, with the display tick's frames: the capsule when
    // its bar or tick moves (by a hundredth of a point or more), the readout when its text does.
    const double w = width();
    const auto near = [](double a, double b) { return std::abs(a - b) < 0.01; };
    const bool colours = !(color == color_) || !(ink == ink_);
    // A change of colour, state or opacity repaints the capsule's whole length; a bar or tick that
    // only moves repaints the columns about its end before and after: the rest of the capsule
    // looks the same, and setting down the whole length cost the six meters most of their frame.
    const bool wholeCapsule = colours || look.active != look_.active || look.working != look_.working ||
                              look.showsBar() != look_.showsBar() || look.showsTick() != look_.showsTick() ||
                              !near(look.barOpacity, look_.barOpacity) || !near(look.tickOpacity, look_.tickOpacity) ||
                              !near(look.capsuleOpacity, look_.capsuleOpacity) || !near(look.meterOpacity, look_.meterOpacity);
    QRegion area;
    if (wholeCapsule) {
        area += QRect(0, 0, width(), 6);
    } else {
        if (look.showsBar() && !near(look.barWidth(w), look_.barWidth(w)))
            area += dynEqMovedColumns(look_.barWidth(w), look.barWidth(w), DYN_EQ_BAR_REACH, width());
        if (look.showsTick() && !near(look.tickX(w), look_.tickX(w)))
            area += dynEqMovedColumns(look_.tickX(w), look.tickX(w), DYN_EQ_TICK_REACH, width());
    }
    const bool readout = colours || look.text != look_.text || look.working != look_.working ||
                         !near(look.meterOpacity, look_.meterOpacity);
    color_ = color;
    ink_ = ink;
    look_ = look;
    if (readout) area += QRect(0, 6, width(), height() - 6);
    if (!area.isEmpty()) viz::updateWithNextFrame(this, area);
}

QRectF DynEqBandGRMeter::capsuleRect() const { return QRectF(0, 0, width(), 4); }

void DynEqBandGRMeter::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = kit::ThemeState::instance().scheme();
    p.fillRect(rect(), SECTION_FILL.resolve(scheme));
    const QRectF r = capsuleRect();
    const double w = r.width();
    // A live value repaints the capsule's rows or the readout's alone (setValues), and what lies
    // wholly outside the repaint is left out: six meters at some twenty frames a second, where
    // the text laid down clipped away cost as much as the rest of the meter. The capsule's glow
    // stays within its 6 rows; the readout's line is centred in the rows below them, and counts
    // from its own top should the font's line be taller than they are.
    const QRegion& area = event->region();
    const QFont font = kit::kitFont(8.5, QFont::Medium);
    // The readout's font is one pixel size of the kit's families: its line is measured once.
    static const double lineHeight = QFontMetricsF(font).height();
    const QRectF textBox(0, 6, width(), height() - 6);
    const double lineTop = textBox.top() + std::min(0.0, (textBox.height() - lineHeight) / 2);
    const bool paintsCapsule = area.intersects(QRect(0, 0, width(), 6));
    const bool paintsText =
        area.intersects(QRectF(0, std::floor(lineTop), width(), height() - std::floor(lineTop)).toAlignedRect());
    if (paintsCapsule) paintCapsule(p, scheme, r, w);
    if (!paintsText) return;
    p.setOpacity(look_.meterOpacity);
    p.setFont(font);
    p.setPen((look_.working ? ink_ : Theme::textDim).resolve(scheme));
    kit::drawKeptText(p, textBox, Qt::AlignHCenter | Qt::AlignVCenter, look_.text);
}

void DynEqBandGRMeter::paintCapsule(QPainter& p, ColorScheme scheme, const QRectF& r, double w) {
    const double opacity = look_.meterOpacity * look_.capsuleOpacity;
    // The track changes only with the width, the scheme and the opacity; the six meters repaint
    // with every live value, and its two rounded shapes cost more than setting down its picture.
    // Drawn at its opacity into the picture, so the picture is set down as it is.
    const QImage& track = track_->layer.image({width(), scheme, opacity}, QSize(width(), int(std::ceil(r.height()))),
                                              devicePixelRatioF(), [&](QPainter& q) {
                                                  q.setOpacity(opacity);
                                                  dyn_eq_capsule(q, r, Theme::sink(0.28).resolve(scheme),
                                                                 Theme::lift(0.075).resolve(scheme));
                                              });
    p.drawImage(QPointF(0, 0), track);
    p.setOpacity(opacity);
    if (look_.showsBar()) {
        const QRectF bar(0, 0, look_.barWidth(w), r.height());
        if (look_.working) {
            // The glow: the colour spread softly around the bar.
            QColor glow = color_.withAlpha(0.55 * 0.35).toQColor();
            dyn_eq_capsule(p, bar.adjusted(-1.5, -1.5, 1.5, 1.5), glow, Qt::transparent);
        }
        dyn_eq_capsule(p, bar, color_.withAlpha(look_.barOpacity).toQColor(), Qt::transparent);
    }
    if (look_.showsTick()) {
        QColor white(Qt::white);
        white.setAlphaF(float(look_.tickOpacity));
        dyn_eq_capsule(p, QRectF(look_.tickX(w), 0, 1.5, r.height()), white, Qt::transparent);
    }
}

DynEqGRMeterRow::DynEqGRMeterRow(playback::MonitoringControls& player, QWidget* parent)
    : QWidget(parent),
      player_(player),
      throttle_(kit::uiScheduler(), METER_INTERVAL_SEC, [this](const std::vector<float>& values) { receive(values); }) {
    setObjectName(QStringLiteral("dynEqGRMeterRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    for (int i = 0; i < DYN_EQ_BAND_COUNT; ++i) {
        meters_[std::size_t(i)] = new DynEqBandGRMeter(this);
        row->addWidget(meters_[std::size_t(i)], 1);
    }
    connect(&player_, &playback::MonitoringControls::dynEqGRLiveStream, this,
            [this](QList<float> values) { take(std::vector<float>(values.begin(), values.end())); });
    // Off screen the row takes no values; back on screen it starts again from the engine's.
    screen_ = new viz::OnScreenWatch(this);
    connect(screen_, &viz::OnScreenWatch::changed, this, [this](bool onScreen) {
        if (!onScreen) return;
        hold_.start(player_.dynEqGRLive());
        push();
    });
    push();
}

DynEqGRMeterRow::~DynEqGRMeterRow() = default;

void DynEqGRMeterRow::setSettings(std::array<double, DYN_EQ_BAND_COUNT> amounts, std::vector<double> ranges,
                                  std::optional<int> soloBand) {
    amounts_ = amounts;
    ranges_ = std::move(ranges);
    solo_ = soloBand;
    push();
}

void DynEqGRMeterRow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;
    hold_.start(player_.dynEqGRLive());
    push();
}

void DynEqGRMeterRow::take(const std::vector<float>& values) {
    // The watch's answer as last worked out: it works it out again on the turn after any show,
    // hide, move or resize, and asking afresh for every value cost more than the meters' paint.
    if (!screen_->onScreen()) return;
    throttle_.offer(values);
}

void DynEqGRMeterRow::receive(const std::vector<float>& values) {
    if (!screen_->onScreen()) return;
    hold_.receive(values);
    push();
}

void DynEqGRMeterRow::push() {
    static const QStringList names = dynEqTileNames();
    for (int i = 0; i < DYN_EQ_BAND_COUNT; ++i) {
        const bool dimmed = solo_.has_value() && *solo_ != i;
        meters_[std::size_t(i)]->setValues(names[i], dyn_eq_color(i), dyn_eq_ink(i), dynEqEntry(ranges_, i, 4.0),
                                           amounts_[std::size_t(i)], dimmed, hold_.liveAt(i), hold_.holdAt(i));
    }
}

// ---- Band editor ----

DynamicEQBandEditor::DynamicEQBandEditor(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("dynEqBandEditor"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 14, 12, 14);
    column->setSpacing(14);

    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    top->addWidget(dyn_eq_section_label(QStringLiteral("ACTION"), this));
    action_ = kit::PillSelector::forEnum<DynamicEQDirection>(
        {{DynamicEQDirection::cut, QStringLiteral("Cut")}, {DynamicEQDirection::boost, QStringLiteral("Lift")}},
        DynamicEQDirection::cut, 3, {}, this);
    action_->setMaximumWidth(170);
    connect(action_, &kit::PillSelector::selectionChanged, this, [this](const QVariant& v) {
        chooseAction(static_cast<DynamicEQDirection>(v.toLongLong()));
    });
    top->addWidget(action_, 1);
    top->addWidget(dyn_eq_section_label(QStringLiteral("TARGET"), this));
    target_ = kit::PillSelector::forEnum<DynamicEQRouting>({{DynamicEQRouting::stereo, QStringLiteral("Stereo")},
                                                            {DynamicEQRouting::mid, QStringLiteral("Mid")},
                                                            {DynamicEQRouting::side, QStringLiteral("Side")}},
                                                           DynamicEQRouting::stereo, 3, {}, this);
    target_->setMaximumWidth(255);
    connect(target_, &kit::PillSelector::selectionChanged, this, [this](const QVariant& v) {
        chooseTarget(static_cast<DynamicEQRouting>(v.toLongLong()));
    });
    top->addWidget(target_, 1);
    top->addStretch(0);
    note_ = new kit::TextLabel(QString(), kit::kitFont(Theme::Typography::supporting), Theme::textDim, this);
    note_->setWrapping(true);
    note_->setMaximumLines(2);
    top->addWidget(note_);
    column->addLayout(top);

    auto* detector = new QHBoxLayout;
    detector->setSpacing(0);
    auto* info = new QWidget(this);
    info->setFixedWidth(132 + 12);
    auto* infoColumn = new QVBoxLayout(info);
    infoColumn->setContentsMargins(0, 0, 12, 0);
    infoColumn->setSpacing(5);
    auto* caption = dyn_eq_section_label(QStringLiteral("DETECTOR"), info);
    caption->setContentsMargins(14, 0, 0, 0);
    infoColumn->addWidget(caption);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    auto* dotBox = new QVBoxLayout;
    dotBox->setContentsMargins(0, 4, 0, 0);
    dot_ = new DynEqDot(8, info);
    dotBox->addWidget(dot_);
    dotBox->addStretch(1);
    nameRow->addLayout(dotBox);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    name_ = new kit::TextLabel(QString(), kit::kitFont(13, QFont::Black), Theme::textPrimary, info);
    name_->setTracking(0.35);
    range_label_ = new kit::TextLabel(QString(), kit::kitFont(10.5, QFont::Medium), Theme::textDim, info);
    range_label_->setTabularDigits(true);
    names->addWidget(name_);
    names->addWidget(range_label_);
    nameRow->addLayout(names, 1);
    infoColumn->addLayout(nameRow);
    infoColumn->addStretch(1);
    detector->addWidget(info);

    const auto divider = [this, detector] {
        auto* line = new QWidget(this);
        line->setFixedWidth(1);
        line->setAutoFillBackground(false);
        line->setAttribute(Qt::WA_StyledBackground, false);
        line->setObjectName(QStringLiteral("dynEqDivider"));
        auto* box = new QVBoxLayout;
        box->setContentsMargins(0, 8, 0, 8);
        box->addWidget(line);
        detector->addLayout(box);
    };
    const auto knob = [this, detector](const QString& title) {
        auto* k = new kit::Knob(title, 0.5, QString(), 52, this);
        k->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        connect(k, &kit::Knob::editStarted, this, [this] {
            if (onBeginEdit) onBeginEdit();
        });
        detector->addWidget(k, 1);
        return k;
    };
    divider();
    sensitivity_ = knob(QStringLiteral("SENSITIVITY"));
    sensitivity_->setResetValue(0.5);
    sensitivity_->setEntry(kit::KnobValueScale::linear(0, 100, "%", 0));
    connect(sensitivity_, &kit::Knob::valueEdited, this, [this](double position) {
        if (!write) return;
        const int b = band_;
        write([b, position](DynamicEQValues& v) { v.sensitivity = dynEqWithEntry(v.sensitivity, b, position, 0.5); });
    });
    divider();
    range_ = knob(QStringLiteral("RANGE"));
    range_->setResetValue(3.0 / 11.0);
    range_->setEntry(kit::KnobValueScale::linear(1, 12, "dB", 1));
    connect(range_, &kit::Knob::valueEdited, this, [this](double position) {
        if (!write) return;
        const int b = band_;
        write([b, position](DynamicEQValues& v) {
            v.rangeDB = dynEqWithEntry(v.rangeDB, b, dynEqRangeFromPosition(position), 4.0);
        });
    });
    divider();
    freq_ = knob(QStringLiteral("FREQ"));
    connect(freq_, &kit::Knob::valueEdited, this, [this](double position) {
        if (!write) return;
        const int b = band_;
        write([b, position](DynamicEQValues& v) {
            v.freq = dynEqWithEntry(v.freq, b, dynEqFreqFromPosition(b, position), Bands::DEFAULT_FREQS[std::size_t(b)]);
        });
    });
    divider();
    response_ = knob(QStringLiteral("RESPONSE"));
    response_->setResetValue(0.5);
    connect(response_, &kit::Knob::valueEdited, this, [this](double position) {
        if (!write) return;
        const int b = band_;
        write([b, position](DynamicEQValues& v) {
            v.response = dynEqWithEntry(v.response, b, dynEqResponseFromPosition(position), DynamicEQResponse::balanced);
        });
    });
    divider();
    auto* modeColumn = new QVBoxLayout;
    modeColumn->setSpacing(7);
    modes_ = new EQModeTrack({QStringLiteral("Dynamic"), QStringLiteral("Balance"), QStringLiteral("Fixed")},
                             {QStringLiteral("Dynamic engages only when this band's energy rises above its own detector "
                                             "floor. Action chooses a cut or lift."),
                              QStringLiteral("Balance engages when this band rises more than its neighbours relative "
                                             "to their recent levels. Action chooses a cut or lift."),
                              QStringLiteral("Fixed drops the detector and applies a constant correction of Depth × "
                                             "Range.")},
                             false, this);
    modes_->setOnSelect([this](int index) { chooseMode(static_cast<DynamicEQBandMode>(index)); });
    modeColumn->addStretch(1);
    modeColumn->addWidget(modes_, 0, Qt::AlignHCenter);
    modeLabel_ = new kit::TextLabel(QString(), kit::kitFont(11, QFont::DemiBold), Theme::textPrimary, this);
    auto* modeCaption = new kit::TextLabel(QStringLiteral("MODE"), kit::kitFont(8, QFont::DemiBold), Theme::textDim, this);
    modeCaption->setTracking(1.1);
    modeColumn->addWidget(modeLabel_, 0, Qt::AlignHCenter);
    modeColumn->addWidget(modeCaption, 0, Qt::AlignHCenter);
    modeColumn->addStretch(1);
    auto* modeBox = new QWidget(this);
    modeBox->setLayout(modeColumn);
    kit::tip(modeBox, QStringLiteral("Dynamic follows this band's own level. Balance compares its movement with "
                                     "neighbouring bands. Fixed applies a constant correction of Depth × Range."));
    detector->addWidget(modeBox, 1);
    column->addLayout(detector);
    relook();
}

void DynamicEQBandEditor::setBand(int band, const DynamicEQValues& values) {
    // The editor shows no band's amount, the solo, the delta listen nor Adaptive Balance: values
    // that differ only there (a tile's knob drag, every step) leave it as it is.
    const auto shown = [](DynamicEQValues v) {
        v.amounts = {};
        v.soloBand.reset();
        v.deltaListen = false;
        v.adaptiveBalanceOn = false;
        return v;
    };
    const int b = dynEqClampBand(band);
    if (looked_ && b == band_ && shown(values) == shown(values_)) {
        values_ = values;
        return;
    }
    looked_ = true;
    band_ = b;
    values_ = values;
    relook();
}

QString DynamicEQBandEditor::noteText() const { return note_->text(); }

double DynamicEQBandEditor::detectorKnobOpacity() const { return dyn_eq_opacity(sensitivity_); }

void DynamicEQBandEditor::editPrecision(const std::function<void(model::PrecisionSettings&, std::size_t band)>& edit) {
    if (onBeginEdit) onBeginEdit();
    if (!write) return;
    const std::size_t b = std::size_t(band_);
    // Lists shorter than six are padded before the band's entry is written.
    write([b, edit](DynamicEQValues& v) {
        model::PrecisionSettings precision = v.precision.sanitized();
        edit(precision, b);
        v.precision = precision;
    });
}

void DynamicEQBandEditor::chooseAction(DynamicEQDirection direction) {
    editPrecision([direction](model::PrecisionSettings& p, std::size_t b) { p.directions[b] = direction; });
}

void DynamicEQBandEditor::chooseTarget(DynamicEQRouting routing) {
    editPrecision([routing](model::PrecisionSettings& p, std::size_t b) { p.routing[b] = routing; });
}

void DynamicEQBandEditor::chooseMode(DynamicEQBandMode mode) {
    if (onBeginEdit) onBeginEdit();
    if (!write) return;
    const int b = band_;
    write([b, mode](DynamicEQValues& v) { v.mode = dynEqWithEntry(v.mode, b, mode, DynamicEQBandMode::dynamic); });
}

void DynamicEQBandEditor::relook() {
    const int b = band_;
    const kit::Rgba color = dyn_eq_color(b);
    const QColor tint = color.toQColor();
    const DynamicEQBandMode mode = dynEqEntry(values_.mode, b, DynamicEQBandMode::dynamic);
    const bool fixed = mode == DynamicEQBandMode::fixed;
    const model::PrecisionSettings precision = values_.precision.sanitized();
    const DynamicEQDirection direction = precision.directions[std::size_t(b)];

    static_cast<DynEqDot*>(dot_)->setColor(color);
    name_->setText(dynEqTileNames()[b]);
    name_->setColor(dyn_eq_ink(b));
    range_label_->setText(dynEqTileRanges()[b]);
    action_->setSelection(kit::PillSelector::toVariant(direction));
    target_->setSelection(kit::PillSelector::toVariant(precision.routing[std::size_t(b)]));
    note_->setText(dynEqActionNote(direction));

    const double sensitivity = dynEqEntry(values_.sensitivity, b, 0.5);
    const double rangeDB = dynEqEntry(values_.rangeDB, b, 4.0);
    const double hz = dynEqEntry(values_.freq, b, Bands::DEFAULT_FREQS[std::size_t(b)]);
    const DynamicEQResponse response = dynEqEntry(values_.response, b, DynamicEQResponse::balanced);
    for (kit::Knob* k : {sensitivity_, range_, freq_, response_}) k->setTint(tint);
    if (!sensitivity_->dragging()) sensitivity_->setValue(sensitivity);
    sensitivity_->setDisplay(fixed ? QStringLiteral("—") : dynEqSensitivityText(sensitivity));
    kit::tip(sensitivity_, fixed ? QStringLiteral("Sensitivity does not apply while this band is Fixed.")
                                 : QStringLiteral("Sensitivity for the ") + dyn_eq_band_name_lower(b) +
                                       QStringLiteral(" band. Higher values make the detector react to subtler level "
                                                      "rises in this band; lower values wait for stronger peaks. "
                                                      "Double-click to reset to 50%."));
    if (!range_->dragging()) range_->setValue(dynEqRangePosition(rangeDB));
    range_->setDisplay(dynEqRangeText(rangeDB));
    kit::tip(range_, QStringLiteral("How far this band's energy is controlled when the adaptive detector triggers."));
    const auto [lo, hi] = Bands::FREQ_RANGES[std::size_t(b)];
    freq_->setEntry(kit::KnobValueScale::logarithmic(lo, hi, "Hz", 0));
    freq_->setResetValue(dynEqFreqPosition(b, Bands::DEFAULT_FREQS[std::size_t(b)]));
    if (!freq_->dragging()) freq_->setValue(dynEqFreqPosition(b, hz));
    freq_->setDisplay(formatFreq(hz));
    kit::tip(freq_, QStringLiteral("Moves this band's detector inside its range."));
    if (!response_->dragging()) response_->setValue(dynEqResponsePosition(response));
    response_->setDisplay(fixed ? QStringLiteral("—") : dynEqCapitalised(model::word(response)));
    kit::tip(response_, fixed ? QStringLiteral("Response does not apply while this band is Fixed.")
                              : QStringLiteral("How fast this band reacts. Smooth is slower, Fast is quicker."));
    for (kit::Knob* k : {sensitivity_, response_}) {
        dyn_eq_set_opacity(k, fixed ? FIXED_OPACITY : 1.0);
        k->setAttribute(Qt::WA_TransparentForMouseEvents, fixed);
    }
    modes_->setCurrent(int(mode));
    modeLabel_->setText(dynEqCapitalised(model::word(mode)));
    update();
}

void DynamicEQBandEditor::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = kit::ThemeState::instance().scheme();
    const kit::Rgba color = dyn_eq_color(band_);
    const QRectF r = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(r, 14, 14);
    p.fillPath(shape, Theme::sink(0.16).resolve(scheme));
    p.fillPath(shape, color.withAlpha(0.07).toQColor());
    dyn_eq_stroke_inside(p, r, 14, color.withAlpha(0.28).toQColor());
    QPainterPath bar;
    bar.addRoundedRect(QRectF(6, 12, 3, std::max(0.0, r.height() - 24)), 1.5, 1.5);
    p.fillPath(bar, color.toQColor());
    // The dividers between the detector's controls.
    for (const QWidget* line : findChildren<QWidget*>(QStringLiteral("dynEqDivider"))) {
        p.fillRect(QRectF(line->mapTo(this, QPoint(0, 0)), QSizeF(line->size())), Theme::stroke.resolve(scheme));
    }
}

// ---- Band tile ----

class DynEqBandTile final : public QWidget {
public:
    DynEqBandTile(DynamicEQSection& section, int band, QWidget* parent) : QWidget(parent), section_(section), band_(band) {
        setObjectName(QStringLiteral("dynEqTile%1").arg(band));
        const QStringList names = dynEqTileNames();
        setAccessibleName(names[band]);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(8);
        auto* header = new QHBoxLayout;
        header->setSpacing(6);
        auto* dot = new DynEqDot(7, this);
        dot->setColor(dyn_eq_color(band));
        header->addWidget(dot);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto* name = new kit::TextLabel(names[band], kit::kitFont(9, QFont::Black), Theme::textPrimary, this);
        name->setTracking(0.4);
        auto* range = new kit::TextLabel(dynEqTileRanges()[band], kit::kitFont(8, QFont::Medium), Theme::textDim, this);
        texts->addWidget(name);
        texts->addWidget(range);
        header->addLayout(texts, 1);
        header->addSpacing(2);
        glyph_ = new DynEqGlyph(this);
        header->addWidget(glyph_);
        column->addLayout(header);

        knob_ = new kit::Knob(QStringLiteral("DEPTH"), 0, QStringLiteral("OFF"), 56, this);
        knob_->setTint(dyn_eq_color(band).toQColor());
        knob_->setResetValue(0.0);
        knob_->setEntry(kit::KnobValueScale::squaredPercent());
        connect(knob_, &kit::Knob::editStarted, this, [this] {
            section_.selectBand(band_);  // with the tab fade
            if (section_.actions_.onBeginEdit) section_.actions_.onBeginEdit();
        });
        connect(knob_, &kit::Knob::valueEdited, this, [this](double position) {
            const int b = band_;
            section_.write([b, position](DynamicEQValues& v) {
                v.amounts[std::size_t(b)] = dynEqAmountFromPosition(position);
            });
        });
        column->addWidget(knob_, 0, Qt::AlignHCenter);

        solo_ = new EQPaintedButton(QSizeF(60, 26), {}, this);
        solo_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        solo_->setAccessibleName(names[band] + QStringLiteral(" solo"));
        kit::tip(solo_, QStringLiteral("Audition this detector band by itself. Solo is monitoring-only and is never "
                                       "exported."));
        connect(solo_, &QAbstractButton::clicked, this, [this] { section_.toggleSolo(band_); });
        column->addWidget(solo_);
        kit::tip(this, dynEqHelps()[band] +
                           QStringLiteral(" Depth is independent of the Tonal EQ node above. OFF means no dynamic "
                                          "correction in this region. Double-click the knob to turn it off."));
    }

    // `motion` carries a change of selection; the first look is shown at once.
    void relook(double amount, bool selected, bool soloed, bool dimmed, const kit::MotionToken& motion) {
        // The section looks every tile again on each edit (a knob drag's every step): only what
        // changed is set again, so an unchanged tile, its glyph and its Solo button repaint nothing.
        const bool first = !looked_;
        if (first) {
            selection_.jumpTo(selected ? 1.0 : 0.0);
        } else if (selected != selected_) {
            selection_.animateTo(selected ? 1.0 : 0.0, motion);
        }
        const bool selectionChanged = first || selected != selected_;
        const bool soloChanged = first || soloed != soloed_;
        looked_ = true;
        selected_ = selected;
        soloed_ = soloed;
        knob_->setDisplay(dynEqDepthText(amount));
        if (!knob_->dragging()) knob_->setValue(dynEqDepthPosition(amount));
        const kit::Rgba color = dyn_eq_color(band_);
        if (selectionChanged) {
            glyph_->setGlyph(selected ? QStringLiteral("slider.horizontal.3") : QStringLiteral("chevron.right"),
                             [selected, color](ColorScheme scheme) {
                                 return selected ? color.withAlpha(0.9).toQColor() : Theme::textDim.resolve(scheme);
                             });
        }
        if (soloChanged) {
            solo_->setAccessibleValueText(soloed ? QStringLiteral("Listening") : QStringLiteral("Off"));
            solo_->setSelectedTrait(soloed);
            solo_->setLook(QSizeF(60, 26), [soloed](QPainter& p, const QRectF& r, ColorScheme scheme) {
                const QColor fill = soloed ? Theme::accent.withAlpha(0.18).toQColor() : Theme::lift(0.055).resolve(scheme);
                dyn_eq_capsule(p, r, fill, Qt::transparent);
                p.setFont(kit::kitFont(9, QFont::Black));
                p.setPen((soloed ? Theme::textPrimary : Theme::textDim).resolve(scheme));
                p.drawText(r, Qt::AlignCenter, QStringLiteral("Solo"));
            });
        }
        dyn_eq_set_opacity(this, dimmed ? DIMMED_TILE_OPACITY : 1.0);
        if (first) update();
    }

    kit::Knob* knob() const { return knob_; }
    EQPaintedButton* solo() const { return solo_; }
    bool selected() const { return selected_; }
    // How far the selected look is drawn: 0 unselected … 1 selected.
    double selection() const { return selection_.value(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ColorScheme scheme = kit::ThemeState::instance().scheme();
        const kit::Rgba color = dyn_eq_color(band_);
        const QRectF r = QRectF(rect());
        QPainterPath shape;
        shape.addRoundedRect(r, 14, 14);
        const double t = selection_.value();
        p.fillPath(shape, dyn_eq_blend(Theme::lift(0.035).resolve(scheme), color.withAlpha(0.14).toQColor(), t));
        dyn_eq_stroke_inside(p, r, 14, dyn_eq_blend(Theme::stroke.resolve(scheme), color.withAlpha(0.48).toQColor(), t));
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) section_.tapTile(band_);
    }

private:
    DynamicEQSection& section_;
    int band_;
    bool selected_ = false;
    bool soloed_ = false;
    bool looked_ = false;
    kit::Animator selection_{[this](double) { update(); }, 0.0};
    DynEqGlyph* glyph_;
    kit::Knob* knob_;
    EQPaintedButton* solo_;
};

// ---- Section ----

DynamicEQSection::DynamicEQSection(playback::MonitoringControls& player, QWidget* parent)
    : QWidget(parent), player_(player) {
    setObjectName(QStringLiteral("dynamicEQSectionView"));
    setAccessibleName(QStringLiteral("Dynamic EQ"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* titleBox = new QWidget(this);
    auto* title = new QHBoxLayout(titleBox);
    title->setContentsMargins(0, 0, 0, 0);
    title->setSpacing(6);
    title->addWidget(dyn_eq_section_label(QStringLiteral("DYNAMIC EQ"), titleBox));
    auto* badge = new EQPaintedButton(QSizeF(10, 10), {}, titleBox);
    {
        const QString text = QStringLiteral("Cut or lift · Stereo, Mid, Side");
        const QFont font = kit::kitFont(8, QFont::DemiBold);
        const double w = QFontMetricsF(font).horizontalAdvance(text);
        badge->setLook(QSizeF(std::ceil(w + 14 + 2), std::ceil(QFontMetricsF(font).height() + 6)),
                       [text, font](QPainter& p, const QRectF& r, ColorScheme scheme) {
                           QColor fill = Theme::positive.resolve(scheme);
                           fill.setAlphaF(0.12f);
                           QColor stroke = Theme::positive.resolve(scheme);
                           stroke.setAlphaF(0.38f);
                           dyn_eq_capsule(p, r, fill, stroke);
                           p.setFont(font);
                           p.setPen(Theme::positive.resolve(scheme));
                           p.drawText(r, Qt::AlignCenter, text);
                       });
        badge->setFocusPolicy(Qt::NoFocus);
        badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        badge->setAccessibleName(text);
    }
    title->addWidget(badge);
    help_ = new kit::InfoDot(
        QStringLiteral("HOW THE DYNAMIC EQ WORKS"),
        {QStringLiteral("Each tile is detector depth for that region, not on/off for the Tonal EQ node on the curve. A "
                        "Mid node can be boosting while Dynamic EQ Mid sits at OFF."),
         QStringLiteral("Action chooses Cut or Lift for each selected band. Dynamic and Balance follow rising energy; "
                        "Lift boosts when that detector engages and is capped at +3 dB. Fixed applies a constant "
                        "correction. These are parallel band corrections, so the line is a useful approximate display "
                        "of their combined response."),
         QStringLiteral("Target chooses Stereo, Mid (the common center signal), or Side (the channel difference). The "
                        "detector and correction both use that target. The unselected Mid/Side component stays "
                        "unchanged. This targeting is independent of Tonal EQ routing."),
         QStringLiteral("Open Advanced detector for Action, Target, Sensitivity, Range, Freq, Response, and "
                        "Dynamic/Balance/Fixed mode on the selected tile. Negative live readings are cuts; positive "
                        "readings are lifts."),
         QStringLiteral("Sensitivity moves the trigger threshold up to 6 dB either way. It changes when a band engages, "
                        "not how deep the cut goes; Range caps the depth. Freq moves that band's detector inside its "
                        "range, and Response sets how fast it reacts."),
         QStringLiteral("MODE switches between Dynamic (reacts to this band's own level), Balance (reacts to spectral "
                        "movement relative to neighbouring bands), and Fixed (constant correction of Depth × Range). "
                        "Adaptive Balance sets the six bands to Balance from measured spectral movement. Click it "
                        "again to restore your previous Dynamic EQ settings. Smart Analysis still recommends Dynamic."),
         QStringLiteral("This stage runs after the Tonal EQ and before Bass Control and the compressor, so what it "
                        "removes never reaches them."),
         QStringLiteral("Subtle at typical Smart depths is normal. To hear it clearly, use Changes to audition only "
                        "what is removed, Solo a band, or watch the GR meter under that tile while raising "
                        "Sensitivity. GR reads Off when the band is off, 0.0 dB when playing with no reduction.")},
        titleBox);
    title->addWidget(help_);
    kit::tip(titleBox, QStringLiteral("Use Dynamic for rises above a band's own baseline, Balance for rises relative "
                                      "to neighbouring bands, or Fixed for a constant cut."));
    header->addWidget(titleBox);
    header->addSpacing(8);
    header->addStretch(1);
    balance_ = new EQPaintedButton(QSizeF(120, 24), {}, this);
    balance_->setObjectName(QStringLiteral("dynEqAdaptiveBalance"));
    connect(balance_, &QAbstractButton::clicked, this, [this] {
        if (actions_.onAdaptiveBalance) actions_.onAdaptiveBalance();
    });
    header->addWidget(balance_);
    delta_ = new kit::ListenChip(false, true, true, false, std::nullopt, this);
    delta_->setObjectName(QStringLiteral("dynEqDelta"));
    kit::tip(delta_, QStringLiteral("Hear only what is removed. Monitoring only; never exported."));
    connect(delta_, &QAbstractButton::clicked, this, [this] {
        if (actions_.onToggleDelta) actions_.onToggleDelta();
    });
    header->addWidget(delta_);
    reset_ = new EQPaintedButton(QSizeF(40, 22), {}, this);
    reset_->setObjectName(QStringLiteral("dynEqReset"));
    reset_->setAccessibleName(QStringLiteral("Reset"));
    {
        const QFont font = kit::kitFont(10, QFont::Black);
        const double w = QFontMetricsF(font).horizontalAdvance(QStringLiteral("Reset"));
        reset_->setLook(QSizeF(std::ceil(w + 8), 22), [font](QPainter& p, const QRectF& r, ColorScheme scheme) {
            p.setFont(font);
            p.setPen(Theme::textSecondary.resolve(scheme));
            p.drawText(r, Qt::AlignCenter, QStringLiteral("Reset"));
        });
    }
    kit::tip(reset_, QStringLiteral("Reset Dynamic EQ to off."));
    connect(reset_, &QAbstractButton::clicked, this, [this] { askReset(); });
    header->addWidget(reset_);
    column->addLayout(header);

    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(10);
    for (int i = 0; i < DYN_EQ_BAND_COUNT; ++i) {
        tiles_[std::size_t(i)] = new DynEqBandTile(*this, i, this);
        tiles->addWidget(tiles_[std::size_t(i)], 1, Qt::AlignTop);
    }
    column->addLayout(tiles);
    meters_ = new DynEqGRMeterRow(player_, this);
    column->addWidget(meters_);
    disclosure_ = new kit::VelmarDisclosureLabel(QStringLiteral("Advanced detector"), QStringLiteral("slider.horizontal.3"),
                                                 false, dynEqTileNames()[0], false, this);
    kit::tip(disclosure_, QStringLiteral("Sensitivity, Range, frequency, Response, and Dynamic/Fixed for the selected "
                                         "tile."));
    connect(disclosure_, &kit::VelmarDisclosureLabel::clicked, this, [this] { setAdvancedOpen(!advanced_); });
    column->addWidget(disclosure_);
    editor_ = new DynamicEQBandEditor(this);
    editor_->onBeginEdit = [this] {
        if (actions_.onBeginEdit) actions_.onBeginEdit();
    };
    editor_->write = [this](const std::function<void(DynamicEQValues&)>& change) { write(change); };
    column->addWidget(editor_);
    editorReveal_ = std::make_unique<kit::HeightReveal>(editor_, false);
    editorFade_ = std::make_unique<kit::OpacityFade>(editor_);
    refresh();
}

DynamicEQSection::~DynamicEQSection() {
    if (alert_) alert_->deleteLater();
}

void DynamicEQSection::setValues(const DynamicEQValues& values) {
    // The host's refresh hands the same values again after each edit.
    if (valuesShown_ && values == values_) return;
    valuesShown_ = true;
    values_ = values;
    refresh();
}

void DynamicEQSection::setActions(DynamicEQActions actions) {
    // Only whether Adaptive Balance has an action shows; the rest are read when used.
    const bool balanceWas = bool(actions_.onAdaptiveBalance);
    actions_ = std::move(actions);
    if (!valuesShown_ || balanceWas != bool(actions_.onAdaptiveBalance)) refresh();
}

void DynamicEQSection::selectBand(int band) {
    selected_ = dynEqClampBand(band);
    selectionMotion_ = kit::Motion::tabFade;
    refresh();
}

void DynamicEQSection::setAdvancedOpen(bool open) {
    advanced_ = open;
    refresh();
}

QWidget* DynamicEQSection::tile(int band) const { return tiles_[std::size_t(dynEqClampBand(band))]; }
kit::Knob* DynamicEQSection::depthKnob(int band) const { return tiles_[std::size_t(dynEqClampBand(band))]->knob(); }
EQPaintedButton* DynamicEQSection::soloButton(int band) const {
    return tiles_[std::size_t(dynEqClampBand(band))]->solo();
}
double DynamicEQSection::tileOpacity(int band) const { return dyn_eq_opacity(tile(band)); }
double DynamicEQSection::tileSelection(int band) const {
    return tiles_[std::size_t(dynEqClampBand(band))]->selection();
}

void DynamicEQSection::tapTile(int band) {
    band = dynEqClampBand(band);
    if (band == selected_) {
        advanced_ = !advanced_;
    } else {
        selected_ = band;
        advanced_ = true;
    }
    selectionMotion_ = kit::Motion::disclosure;
    refresh();
}

void DynamicEQSection::toggleSolo(int band) {
    selected_ = dynEqClampBand(band);
    selectionMotion_ = kit::Motion::tabFade;
    const std::optional<int> next = values_.soloBand == band ? std::nullopt : std::optional<int>(band);
    // Monitoring only: no undo step.
    values_.soloBand = next;
    if (actions_.setSoloBand) actions_.setSoloBand(next);
    refresh();
}

QString DynamicEQSection::adaptiveBalanceText() const {
    return values_.adaptiveBalanceOn ? QStringLiteral("Balance On") : QStringLiteral("Adaptive Balance");
}

void DynamicEQSection::write(const std::function<void(DynamicEQValues&)>& change) {
    const DynamicEQValues before = values_;
    change(values_);
    // Shown at once; the host's bindings write the model and come back with the same values.
    const DynamicEQValues after = values_;
    for (int i = 0; i < DYN_EQ_BAND_COUNT; ++i) {
        if (after.amounts[std::size_t(i)] != before.amounts[std::size_t(i)] && actions_.setAmount) {
            actions_.setAmount(i, after.amounts[std::size_t(i)]);
        }
    }
    if (after.sensitivity != before.sensitivity && actions_.setSensitivity) actions_.setSensitivity(after.sensitivity);
    if (after.rangeDB != before.rangeDB && actions_.setRangeDB) actions_.setRangeDB(after.rangeDB);
    if (after.response != before.response && actions_.setResponse) actions_.setResponse(after.response);
    if (after.q != before.q && actions_.setQ) actions_.setQ(after.q);
    if (after.type != before.type && actions_.setType) actions_.setType(after.type);
    if (after.precision != before.precision && actions_.setPrecision) actions_.setPrecision(after.precision);
    if (after.mode != before.mode && actions_.setMode) actions_.setMode(after.mode);
    if (after.freq != before.freq && actions_.setFreq) actions_.setFreq(after.freq);
    if (after.soloBand != before.soloBand && actions_.setSoloBand) actions_.setSoloBand(after.soloBand);
    if (after.deltaListen != before.deltaListen && actions_.setDeltaListen) actions_.setDeltaListen(after.deltaListen);
    refresh();
}

void DynamicEQSection::resetDynamicEQ() {
    if (actions_.onBeginEdit) actions_.onBeginEdit();
    write([](DynamicEQValues& v) {
        v.amounts.fill(0.0);
        v.sensitivity.assign(Bands::DEFAULT_SENSITIVITY.begin(), Bands::DEFAULT_SENSITIVITY.end());
        v.rangeDB.assign(Bands::DEFAULT_RANGE_DB.begin(), Bands::DEFAULT_RANGE_DB.end());
        v.response.assign(Bands::DEFAULT_RESPONSE.begin(), Bands::DEFAULT_RESPONSE.end());
        v.q.assign(Bands::DEFAULT_Q.begin(), Bands::DEFAULT_Q.end());
        v.type.assign(Bands::DEFAULT_TYPES.begin(), Bands::DEFAULT_TYPES.end());
        v.precision.directions.assign(Bands::BAND_COUNT, DynamicEQDirection::cut);
        v.precision.routing.assign(Bands::BAND_COUNT, DynamicEQRouting::stereo);
        v.mode.assign(Bands::DEFAULT_MODE.begin(), Bands::DEFAULT_MODE.end());
        v.freq.assign(Bands::DEFAULT_FREQS.begin(), Bands::DEFAULT_FREQS.end());
        v.soloBand.reset();
        v.deltaListen = false;
    });
}

void DynamicEQSection::askReset() {
    if (alert_) return;
    auto* alert = new QMessageBox(this);
    alert->setObjectName(QStringLiteral("dynEqResetAlert"));
    alert->setIcon(QMessageBox::Warning);
    alert->setText(QStringLiteral("Reset Dynamic EQ?"));
    QPushButton* cancel = alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton* reset = alert->addButton(QStringLiteral("Reset Dynamic EQ"), QMessageBox::DestructiveRole);
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(cancel);
    alert->setWindowModality(Qt::WindowModal);
    alert_ = alert;
    connect(alert, &QMessageBox::finished, this, [this, alert, reset] {
        if (alert_ == alert) alert_ = nullptr;
        alert->deleteLater();
        if (alert->clickedButton() == reset) resetDynamicEQ();
    });
    alert->open();
}

void DynamicEQSection::refresh() {
    const bool on = values_.adaptiveBalanceOn;
    balance_->setVisible(bool(actions_.onAdaptiveBalance));
    const QString text = adaptiveBalanceText();
    const QString glyph = on ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("waveform.path.ecg");
    const QFont font = kit::kitFont(10, QFont::Black);
    const double textW = QFontMetricsF(font).horizontalAdvance(text);
    balance_->setAccessibleName(on ? QStringLiteral("Turn off Adaptive Balance") : QStringLiteral("Turn on Adaptive Balance"));
    balance_->setAccessibleValueText(on ? QStringLiteral("On") : QStringLiteral("Off"));
    balance_->setLook(QSizeF(std::ceil(10 + 12 + 5 + textW + 10), std::ceil(QFontMetricsF(font).height() + 12)),
                      text + (on ? QStringLiteral("|on") : QStringLiteral("|off")), [=](QPainter& p, const QRectF& r, ColorScheme) {
                          dyn_eq_capsule(p, r, Theme::accent.withAlpha(on ? 0.22 : 0.10).toQColor(),
                                         Theme::accent.withAlpha(on ? 0.75 : 0.35).toQColor());
                          const QColor ink = Theme::accent.toQColor();
                          kit::Glyphs::paint(p, QRectF(r.left() + 10, r.center().y() - 6, 12, 12), glyph, ink);
                          p.setFont(font);
                          p.setPen(ink);
                          p.drawText(QRectF(r.left() + 10 + 12 + 5, r.top(), textW + 2, r.height()),
                                     Qt::AlignLeft | Qt::AlignVCenter, text);
                      });
    kit::tip(balance_, on ? QStringLiteral("Turn Adaptive Balance off and restore the Dynamic EQ settings you had before "
                                           "enabling it.")
                          : QStringLiteral("Set gentle, cut-only Dynamic EQ from changing spectral excess in the analyzed "
                                           "track. Click again to restore your previous Dynamic EQ settings."));
    delta_->setOn(values_.deltaListen);

    for (int i = 0; i < DYN_EQ_BAND_COUNT; ++i) {
        const bool soloed = values_.soloBand == i;
        const bool dimmed = values_.soloBand.has_value() && !soloed;
        tiles_[std::size_t(i)]->relook(values_.amounts[std::size_t(i)], i == selected_, soloed, dimmed,
                                       selectionMotion_);
    }
    meters_->setSettings(values_.amounts, values_.rangeDB, values_.soloBand);
    disclosure_->setExpanded(advanced_);
    disclosure_->setDetail(dynEqTileNames()[dynEqClampBand(selected_)]);
    editor_->setBand(selected_, values_);
    // Another band's editor replaces the shown one by fading in over it.
    if (advanced_ && editorReveal_->open() && selected_ != editorBand_) {
        editorFade_->jumpTo(0.0);
        editorFade_->fadeTo(1.0, kit::Motion::tabFade);
    }
    editorBand_ = selected_;
    editorReveal_->setOpen(advanced_, kit::Motion::disclosure);
}

void DynamicEQSection::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = kit::ThemeState::instance().scheme();
    const QRectF r = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(r, 15, 15);
    p.fillPath(shape, SECTION_FILL.resolve(scheme));
    dyn_eq_stroke_inside(p, r, 15, Theme::stroke.resolve(scheme));
}

}  // namespace velmar::ui::tone
