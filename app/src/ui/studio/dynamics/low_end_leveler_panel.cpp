#include "ui/studio/dynamics/low_end_leveler_panel.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

#include "document/app_model.h"
#include "playback/engine/realtime_engine.h"
#include "ui/kit/buttons.h"
#include "ui/kit/env_scope.h"
#include "ui/kit/kit_accessibility.h"
#include "ui/kit/knob.h"
#include "ui/kit/knob_value_scale.h"
#include "ui/kit/meter_chrome_header.h"
#include "ui/kit/pills.h"
#include "ui/kit/surfaces.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/studio/chips/processor_bypass_chip.h"
#include "ui/main/property_binding.h"
#include "ui/main/refresher.h"
#include "ui/viz/frame_flush.h"
#include "ui/viz/low_end_focus_scale.h"
#include "ui/viz/on_screen_watch.h"

namespace velmar::ui::studio::dynamics {

using kit::Theme;

namespace {

constexpr double KNOB_SIZE = 80.0;
constexpr int CARD_HEIGHT = 268;
const QString kLevelerName = QStringLiteral("Low-End Leveler");
const QString kLowBandImpactName = QStringLiteral("Impact");

QColor leveler_tint(bool warn) { return warn ? Theme::meterWarn.toQColor() : Theme::accent.toQColor(); }

kit::TextLabel* leveler_label(const QString& text, QWidget* parent) {
    auto* label = new kit::TextLabel(text, kit::kitFont(Theme::Typography::control), Theme::textDim, parent);
    label->setTracking(0.55);
    return label;
}

kit::TextLabel* leveler_caption(const QString& text, QWidget* parent) {
    auto* label = new kit::TextLabel(text, kit::kitFont(Theme::Typography::supporting), Theme::textDim, parent);
    label->setWrapping(true);
    label->setMaximumLines(2);
    return label;
}

// A title over a caption: the heads of the leveler card and the low-band strip.
QWidget* leveler_titled(const QString& title, const QString& caption, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    column->addWidget(leveler_label(title, box));
    column->addWidget(leveler_caption(caption, box));
    return box;
}

// The 7 pt capsule bar under the meter's reading.
class BassMeterBar final : public QWidget {
public:
    explicit BassMeterBar(BassReductionMeter& meter) : QWidget(&meter), meter_(meter) {
        setFixedHeight(7);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(QStringLiteral("Low-end gain reduction"));
        kit::repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(rect());
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::sink(0.28).resolve());
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        const double w = r.width() * bassMeterBarFraction(meter_.barValue(), meter_.scale());
        if (w <= 0.0) return;
        p.setBrush(leveler_tint(meter_.tintWarn()));
        p.drawRoundedRect(QRectF(0, 0, w, r.height()), r.height() / 2, r.height() / 2);
    }

private:
    BassReductionMeter& meter_;
};

}  // namespace

// ---- The meter ----

BassReductionMeter::BassReductionMeter(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("bassReductionMeter"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    header_ = new kit::MeterChromeHeader(QStringLiteral("GAIN REDUCTION"), QStringLiteral("Play to measure"), state_,
                                         QStringLiteral("dB"), Theme::textDim.resolve(), QStringLiteral("\u221212.0"),
                                         26, this);
    column->addWidget(header_);
    barView_ = new BassMeterBar(*this);
    column->addWidget(barView_);
    kit::repaintOnThemeChange(this);
    setInputs(true, 0.0, false, 0.0f, 3.0f, false);
}

QString BassReductionMeter::kindLabel() const {
    return playing_ ? QStringLiteral("Live") : QStringLiteral("Play to measure");
}

QColor BassReductionMeter::readingColor() const {
    if (!bassMeterReadingColoured(state_)) return Theme::textDim.resolve();
    switch (role_) {
    case BassMeterRole::danger: return Theme::meterDanger.toQColor();
    case BassMeterRole::warn: return Theme::meterWarn.toQColor();
    case BassMeterRole::tint: break;
    }
    return leveler_tint(tintWarn_);
}

void BassReductionMeter::setInputs(bool enabled, double strength, bool playing, float g, float maxReductionDB,
                                   bool tintWarn) {
    const kit::MeterState state = bassMeterState(enabled, strength, playing, g);
    const float bar = bassMeterBarValue(state, g);
    const float scale = bassMeterScale(maxReductionDB);
    const BassMeterRole role = bassMeterRole(g);
    const bool barChanged = bar != bar_ || scale != scale_ || tintWarn != tintWarn_;
    const bool readingChanged = !(state == state_) || role != role_ || tintWarn != tintWarn_ || playing != playing_;
    state_ = state;
    bar_ = bar;
    scale_ = scale;
    role_ = role;
    tintWarn_ = tintWarn;
    playing_ = playing;
    if (readingChanged) {
        header_->setKindLabel(kindLabel());
        header_->setReading(state_);
        header_->readout()->setColor(readingColor());
    }
    if (barChanged || readingChanged) {
        kit::setKitAccessibleValue(barView_, barAccessibleValue());
        viz::updateWithNextFrame(barView_, barView_->rect());
    }
}

// ---- The history plot ----

class BassHistoryCanvas final : public QWidget {
public:
    explicit BassHistoryCanvas(BassReductionHistoryPlot& plot) : QWidget(&plot), plot_(plot) {
        setMinimumHeight(100);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        kit::repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        ++plot_.paints_;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double W = width();
        const double H = height();
        p.setPen(QPen(Theme::ink(0.065).resolve(), 1.0));
        for (double y : {H / 4, H / 2, 3 * H / 4}) p.drawLine(QPointF(0, y), QPointF(W, y));
        const std::vector<QPointF> points = bassHistoryPoints(plot_.history(), plot_.scaleTop_, W, H);
        if (points.empty()) {
            p.setPen(Theme::textDim.resolve());
            p.setFont(kit::kitFont(Theme::Typography::supporting));
            p.drawText(rect(), Qt::AlignCenter, plot_.overlayText());
            return;
        }
        QPainterPath line;
        line.moveTo(points.front());
        for (size_t i = 1; i < points.size(); ++i) line.lineTo(points[i]);
        QPainterPath area = line;
        area.lineTo(points.back().x(), 0);
        area.lineTo(points.front().x(), 0);
        area.closeSubpath();
        const QColor tint = leveler_tint(plot_.tintWarn_);
        QLinearGradient fill(QPointF(0, H), QPointF(0, 0));
        QColor bottom = tint, top = tint;
        bottom.setAlphaF(0.28f);
        top.setAlphaF(0.03f);
        fill.setColorAt(0, bottom);
        fill.setColorAt(1, top);
        p.fillPath(area, fill);
        QColor stroke = tint;
        stroke.setAlphaF(0.95f);
        p.strokePath(line, QPen(stroke, 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }

private:
    BassReductionHistoryPlot& plot_;
};

namespace {

// The plot row's well: a sunken rounded rectangle the canvas and its scale sit in.
class HistoryWell final : public QWidget {
public:
    explicit HistoryWell(QWidget* parent) : QWidget(parent) { kit::repaintOnThemeChange(this); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::sink(0.28).resolve());
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

}  // namespace

BassReductionHistoryPlot::BassReductionHistoryPlot(HistorySource source, QWidget* parent)
    : QWidget(parent), source_(std::move(source)) {
    setObjectName(QStringLiteral("bassReductionHistory"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* head = new QHBoxLayout;
    head->addWidget(leveler_label(QStringLiteral("REDUCTION HISTORY"), this));
    head->addStretch(1);
    status_ = new kit::TextLabel(QString(), kit::kitFont(10, QFont::Medium), Theme::textDim, this);
    head->addWidget(status_);
    column->addLayout(head);

    auto* well = new HistoryWell(this);
    auto* row = new QHBoxLayout(well);
    row->setContentsMargins(9, 9, 9, 9);
    row->setSpacing(8);
    canvas_ = new BassHistoryCanvas(*this);
    row->addWidget(canvas_, 1);
    auto* scale = new QWidget(well);
    scale->setFixedWidth(43);
    auto* scaleColumn = new QVBoxLayout(scale);
    scaleColumn->setContentsMargins(0, 0, 0, 0);
    for (size_t i = 0; i < labels_.size(); ++i) {
        labels_[i] = new kit::TextLabel(QString(), kit::kitFont(9, QFont::Medium), Theme::textDim, scale);
        labels_[i]->setTabularDigits(true);
        labels_[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (i > 0) scaleColumn->addStretch(1);
        scaleColumn->addWidget(labels_[i], 0, Qt::AlignRight);
    }
    row->addWidget(scale);
    column->addWidget(well, 1);
    update_texts();
}

QString BassReductionHistoryPlot::statusText() const { return bassHistoryStatus(playing_, hasData()); }

QString BassReductionHistoryPlot::overlayText() const {
    return hasData() ? QString() : QStringLiteral("Play Mastered to measure");
}

void BassReductionHistoryPlot::setInputs(float maxReductionDB, bool playing, bool tintWarn) {
    const bool changed = maxReductionDB != maxReductionDB_ || tintWarn != tintWarn_ || playing != playing_;
    maxReductionDB_ = maxReductionDB;
    playing_ = playing;
    tintWarn_ = tintWarn;
    if (changed) historyChanged();
}

void BassReductionHistoryPlot::historyChanged() {
    update_texts();
    viz::updateWithNextFrame(canvas_, canvas_->rect());
}

void BassReductionHistoryPlot::update_texts() {
    const std::vector<float>& history = source_();
    scaleTop_ = bassHistoryScaleTop(history, maxReductionDB_);
    status_->setText(statusText());
    const std::array<QString, 3> labels = scaleLabels();
    for (size_t i = 0; i < labels.size(); ++i) labels_[i]->setText(labels[i]);
    canvas_->setAccessibleName(bassHistoryAccessibleLabel(scaleTop_));
    kit::setKitAccessibleValue(canvas_, bassHistoryAccessibleValue(history));
}

// ---- The range strip ----

LevelerRangeStrip::LevelerRangeStrip(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("levelerRangeStrip"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    kit::repaintOnThemeChange(this);
    setInputs(120.0, false);
}

QString LevelerRangeStrip::valueText() const {
    return QStringLiteral("Below ~") + QString::number(levelerRangeWholeHz(hz_)) + QStringLiteral(" Hz");
}

QRectF LevelerRangeStrip::fillRect(double width, double fraction) { return {0, 0, fraction * width, 7}; }

QRectF LevelerRangeStrip::markerRect(double width, double fraction) {
    return {std::max(fraction * width - 1.0, 0.0), 0, 2, 7};
}

void LevelerRangeStrip::setInputs(double crossoverHz, bool tintWarn) {
    if (crossoverHz == hz_ && tintWarn == tintWarn_ && !accessibleName().isEmpty()) return;
    hz_ = crossoverHz;
    tintWarn_ = tintWarn;
    setAccessibleName(QStringLiteral("Approximate leveling range, below ") + QString::number(levelerRangeWholeHz(hz_)) +
                      QStringLiteral(" hertz"));
    update();
}

void LevelerRangeStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont labelFont = kit::kitFont(Theme::Typography::control);
    p.setFont(labelFont);
    p.setPen(Theme::textDim.resolve());
    const double W = width();
    p.drawText(QRectF(0, 0, W, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("APPROXIMATE RANGE"));
    QFont valueFont = kit::kitFont(10, QFont::DemiBold);
    p.setFont(valueFont);
    p.setPen(Theme::textSecondary.resolve());
    p.drawText(QRectF(0, 0, W, 16), Qt::AlignRight | Qt::AlignVCenter, valueText());
    const double top = 21.0;
    p.translate(0, top);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::sink(0.28).resolve());
    p.drawRoundedRect(QRectF(0, 0, W, 7), 3.5, 3.5);
    const double f = fraction();
    const QColor tint = leveler_tint(tintWarn_);
    const QRectF fill = fillRect(W, f);
    if (fill.width() > 0) {
        QLinearGradient gradient(fill.topLeft(), fill.topRight());
        QColor a = tint, b = tint;
        a.setAlphaF(0.75f);
        b.setAlphaF(0.2f);
        gradient.setColorAt(0, a);
        gradient.setColorAt(1, b);
        p.setBrush(gradient);
        p.drawRoundedRect(fill, 3.5, 3.5);
    }
    p.setBrush(tint);
    p.drawRoundedRect(markerRect(W, f), 1, 1);
}

// ---- The Impact knob ----

kit::Knob* impactKnob(const QString& label, double setting, QWidget* parent) {
    auto* knob = new kit::Knob(label, impactPosition(setting), impactDisplay(setting), KNOB_SIZE, parent);
    knob->setResetValue(0.5);
    knob->setEntry(kit::KnobValueScale::linear(-100.0, 100.0, "%", 0));
    return knob;
}

// ---- The panel ----

LowEndLevelerPanel::LowEndLevelerPanel(document::AppModel& model, SmartRaw strengthSmartRaw,
                                       ImpactReference impactReference, QWidget* parent)
    : QWidget(parent),
      model_(model),
      strengthSmartRaw_(std::move(strengthSmartRaw)),
      impactReference_(std::move(impactReference)) {
    setObjectName(QStringLiteral("lowEndLevelerPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(buildFocusStrip());
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    row->addWidget(buildLevelerCard(), 1, Qt::AlignTop);
    row->addWidget(buildMeterCard(), 1, Qt::AlignTop);
    column->addLayout(row);

    refresher_ = std::make_unique<main::Refresher>([this] { refresh(); });
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, [this](settings::Prop prop) {
        switch (prop) {
        case settings::Prop::lowEndLevelerEnabled:
        case settings::Prop::bassControlAmount:
        case settings::Prop::bassControlMaxReductionDB:
        case settings::Prop::bassControlFreq:
        case settings::Prop::bassControlResponse:
        case settings::Prop::bassControlDeltaListen:
        case settings::Prop::impactEnabled:
        case settings::Prop::impactLowAttack:
        case settings::Prop::impactLowSustain:
        case settings::Prop::compressionMode:
        case settings::Prop::analysis:
            refresher_->request();
            break;
        default: break;
        }
    });
    connect(&model_, &document::AppModel::documentChanged, this, [this](document::DocProp prop) {
        if (prop == document::DocProp::smartRecommendationState ||
            prop == document::DocProp::smartAnalysisBlockedSections) {
            refresher_->request();
        }
    });
    // Only the meter card follows the engine's readings.
    playback::RealtimeEngine& engine = model_.realtimePlayer();
    playback::MonitoringControls& monitoring = engine.monitoring();
    connect(&engine, &playback::RealtimeEngine::isPlayingChanged, this, [this] { refreshMeters(); });
    // Off screen the meter and the history leave the readings; back, they draw the latest.
    viz::OnScreenWatch* meterScreen = viz::OnScreenWatch::gate(meter_, [this] { refreshMeters(); });
    viz::OnScreenWatch* historyScreen = viz::OnScreenWatch::gate(history_, [this] { history_->historyChanged(); });
    connect(&monitoring, &playback::MonitoringControls::bassGRMeterDBChanged, this, [this, meterScreen] {
        if (meterScreen->onScreen()) refreshMeters();
    });
    connect(&monitoring, &playback::MonitoringControls::bassGRHistoryChanged, this, [this, historyScreen] {
        if (historyScreen->onScreen()) history_->historyChanged();
    });
    kit::EnvScope::watch(this, kit::EnvKey::velmarWidthTier, [this] { arrangeSubCards(); });
    refresh();
}

LowEndLevelerPanel::~LowEndLevelerPanel() = default;

void LowEndLevelerPanel::flush() { refresher_->flush(); }

QWidget* LowEndLevelerPanel::buildFocusStrip() {
    settings::SettingsStore& s = model_.settings();
    auto* strip = new kit::ModuleSurface(17.0, Theme::moduleFill, this);
    strip->setObjectName(QStringLiteral("lowEndFocusStrip"));
    kit::tip(strip, QStringLiteral("Attack and Body shape the whole band below 180 Hz. They cannot isolate a kick or bass "
                                   "instrument."));
    auto* column = new QVBoxLayout(strip);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);
    auto* head = new QHBoxLayout;
    head->addWidget(leveler_titled(QStringLiteral("LOW-BAND IMPACT"),
                           QStringLiteral("Shape low-frequency transients and sustain below 180 Hz"), strip),
                    1);
    head->addSpacing(8);
    impactChip_ = main::processorBypassChip(model_, kLowBandImpactName, s.impactEnabled(),
                                            [this] { model_.settings().setImpactEnabled(!model_.settings().impactEnabled()); },
                                            strip);
    head->addWidget(impactChip_, 0, Qt::AlignTop);
    column->addLayout(head);

    subCards_ = new QWidget(strip);
    auto sub_card = [&](const QString& knobTitle, bool sustain, const QString& label, const QString& low,
                        const QString& high, kit::Knob*& knob, kit::TextLabel*& text, viz::LowEndFocusScale*& scale) {
        auto* card = new kit::ModuleSurface(13.0, Theme::chipFill, subCards_);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(14, 14, 14, 14);
        row->setSpacing(18);
        const double value = sustain ? s.impactLowSustain() : s.impactLowAttack();
        knob = impactKnob(knobTitle, value, card);
        auto* holder = new QWidget(card);
        holder->setFixedWidth(100);
        auto* holderRow = new QHBoxLayout(holder);
        holderRow->setContentsMargins(0, 0, 0, 0);
        holderRow->addWidget(knob, 0, Qt::AlignCenter);
        row->addWidget(holder);
        auto* side = new QVBoxLayout;
        side->setSpacing(8);
        side->addWidget(leveler_label(label, card));
        text = new kit::TextLabel(lowBandDescription(sustain, value), kit::kitFont(Theme::Typography::supporting),
                                  Theme::textSecondary, card);
        text->setWrapping(true);
        side->addWidget(text);
        scale = new viz::LowEndFocusScale(value, low, high, card);
        side->addWidget(scale);
        side->addStretch(1);
        row->addLayout(side, 1);
        const settings::Prop prop = sustain ? settings::Prop::impactLowSustain : settings::Prop::impactLowAttack;
        main::PropertyBinding::bind(knob,
                                    {[this, sustain] {
                                         const settings::SettingsStore& st = model_.settings();
                                         return QVariant(impactPosition(sustain ? st.impactLowSustain() : st.impactLowAttack()));
                                     },
                                     [this, sustain](const QVariant& p) {
                                         const double v = std::clamp(impactFromPosition(p.toDouble()), -1.0, 1.0);
                                         if (sustain) model_.settings().setImpactLowSustain(v);
                                         else model_.settings().setImpactLowAttack(v);
                                     },
                                     main::watchSettings(model_.settings(), {prop})},
                                    [this] { model_.checkpoint(); });
        return card;
    };
    attackCard_ = sub_card(QStringLiteral("ATTACK"), false, QStringLiteral("TRANSIENT EDGE"), QStringLiteral("SOFTER"),
                           QStringLiteral("STRONGER"), attack_, attackText_, attackScale_);
    bodyCard_ = sub_card(QStringLiteral("BODY"), true, QStringLiteral("SUSTAINED WEIGHT"), QStringLiteral("LEANER"),
                         QStringLiteral("FULLER"), body_, bodyText_, bodyScale_);
    column->addWidget(subCards_);
    arrangeSubCards();
    column->addWidget(new kit::TextLabel(
        QStringLiteral("Shapes every sound in the low band \u00b7 On/Bypassed switches all Impact bands"),
        kit::kitFont(10, QFont::Medium), Theme::textDim, strip));
    return strip;
}

void LowEndLevelerPanel::arrangeSubCards() {
    const bool stacked = kit::EnvScope::widthTier(this) == Theme::Layout::WidthTier::compact;
    if (stacked_ == stacked) return;
    stacked_ = stacked;
    delete subCards_->layout();
    QBoxLayout* layout = stacked ? static_cast<QBoxLayout*>(new QVBoxLayout(subCards_))
                                 : static_cast<QBoxLayout*>(new QHBoxLayout(subCards_));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(attackCard_, 1);
    layout->addWidget(bodyCard_, 1);
}

QWidget* LowEndLevelerPanel::buildLevelerCard() {
    settings::SettingsStore& s = model_.settings();
    auto* card = new kit::ModuleSurface(17.0, Theme::moduleFill, this);
    card->setObjectName(QStringLiteral("lowEndLevelerCard"));
    card->setMinimumHeight(CARD_HEIGHT);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto* head = new QHBoxLayout;
    head->addWidget(leveler_titled(QStringLiteral("LOW-END LEVELER"),
                           QStringLiteral("Even out low-band movement below the crossover"), card),
                    1);
    levelerChip_ = main::processorBypassChip(model_, kLevelerName, s.lowEndLevelerEnabled(), [this] {
        settings::SettingsStore& st = model_.settings();
        st.setLowEndLevelerEnabled(!st.lowEndLevelerEnabled());
        // The leveler's audition ends with it (its target too, so the chip starts it afresh).
        if (!st.lowEndLevelerEnabled() && st.bassControlDeltaListen()) model_.clearRealtimeDeltaAudition();
    }, card);
    head->addWidget(levelerChip_, 0, Qt::AlignTop);
    column->addLayout(head);

    // Leveling style.
    auto* style = new QVBoxLayout;
    style->setSpacing(8);
    style->addWidget(leveler_label(QStringLiteral("LEVELING STYLE"), card), 0, Qt::AlignHCenter);
    styles_ = new kit::PillSelector(
        {{QVariant(int(model::LowEndResponse::tight)), QStringLiteral("Tight")},
         {QVariant(int(model::LowEndResponse::natural)), QStringLiteral("Natural")},
         {QVariant(int(model::LowEndResponse::smooth)), QStringLiteral("Smooth")}},
        QVariant(int(s.bassControlResponse())), 14,
        [](const QVariant& v) -> std::optional<QString> {
            switch (model::LowEndResponse(v.toInt())) {
            case model::LowEndResponse::tight: return QStringLiteral("Faster tracking for uneven kick and bass peaks.");
            case model::LowEndResponse::natural:
                return QStringLiteral("Original mastering timing with balanced punch preservation.");
            case model::LowEndResponse::smooth:
                return QStringLiteral("Slower, less noticeable movement for sustained bass.");
            }
            return std::nullopt;
        },
        card);
    style->addWidget(styles_, 0, Qt::AlignHCenter);
    column->addLayout(style);
    // The style writes straight through: no undo step of its own.
    connect(styles_, &kit::PillSelector::selectionChanged, this, [this](const QVariant& v) {
        model_.settings().setBassControlResponse(model::LowEndResponse(v.toInt()));
    });

    // The knobs.
    auto* knobs = new QHBoxLayout;
    knobs->setSpacing(14);
    strength_ = new kit::Knob(QStringLiteral("STRENGTH"), s.bassControlAmount(),
                              levelerStrengthText(s.bassControlAmount()), KNOB_SIZE, card);
    strength_->setResetValue(0.0);
    strength_->setEntry(kit::KnobValueScale::linear(0.0, 100.0, "%", 0));
    kit::tip(strength_, QStringLiteral("How strongly above-average bass movement is leveled."));
    maxReduction_ = new kit::Knob(QStringLiteral("MAX REDUCTION"), levelerMaxReductionPosition(s.bassControlMaxReductionDB()),
                                  levelerMaxReductionText(s.bassControlMaxReductionDB()), KNOB_SIZE, card);
    maxReduction_->setResetValue(0.375);
    maxReduction_->setEntry(kit::KnobValueScale::linear(0.0, 8.0, "dB", 1));
    kit::tip(maxReduction_, QStringLiteral("Hard ceiling for low-end gain reduction, independent of Strength."));
    crossover_ = new kit::Knob(QStringLiteral("CROSSOVER"), levelerCrossoverPosition(s.bassControlFreq()),
                               levelerCrossoverText(s.bassControlFreq()), KNOB_SIZE, card);
    crossover_->setResetValue(0.35);
    crossover_->setEntry(kit::KnobValueScale::linear(50.0, 250.0, "Hz", 0));
    kit::tip(crossover_, QStringLiteral("Only frequencies below this point are leveled."));
    for (kit::Knob* knob : {strength_, maxReduction_, crossover_}) knobs->addWidget(knob, 1, Qt::AlignHCenter);
    column->addLayout(knobs);
    const auto checkpoint = [this] { model_.checkpoint(); };
    main::PropertyBinding::bind(strength_,
                                {[this] { return QVariant(model_.settings().bassControlAmount()); },
                                 [this](const QVariant& p) {
                                     settings::SettingsStore& st = model_.settings();
                                     const double amount = std::clamp(p.toDouble(), 0.0, 1.0);
                                     st.setBassControlAmount(amount);
                                     // Nothing left to hear once the leveler is off.
                                     if (!levelerDeltaAvailable(amount) && st.bassControlDeltaListen()) {
                                         model_.clearRealtimeDeltaAudition();
                                     }
                                 },
                                 main::watchSettings(s, {settings::Prop::bassControlAmount})},
                                checkpoint);
    main::PropertyBinding::bind(maxReduction_,
                                {[this] {
                                     return QVariant(levelerMaxReductionPosition(model_.settings().bassControlMaxReductionDB()));
                                 },
                                 [this](const QVariant& p) {
                                     model_.settings().setBassControlMaxReductionDB(levelerMaxReductionFromPosition(p.toDouble()));
                                 },
                                 main::watchSettings(s, {settings::Prop::bassControlMaxReductionDB})},
                                checkpoint);
    main::PropertyBinding::bind(crossover_,
                                {[this] { return QVariant(levelerCrossoverPosition(model_.settings().bassControlFreq())); },
                                 [this](const QVariant& p) {
                                     model_.settings().setBassControlFreq(levelerCrossoverFromPosition(p.toDouble()));
                                 },
                                 main::watchSettings(s, {settings::Prop::bassControlFreq})},
                                checkpoint);

    // Range and Auto Detect.
    auto* actions = new QHBoxLayout;
    actions->setSpacing(14);
    range_ = new LevelerRangeStrip(card);
    actions->addWidget(range_, 1, Qt::AlignVCenter);
    autoDetect_ = new kit::VelmarChip(QStringLiteral("Auto Detect"), QStringLiteral("waveform.badge.magnifyingglass"),
                                      kit::VelmarChipKind::quiet, false, true, std::nullopt, true, card);
    autoDetect_->setObjectName(QStringLiteral("lowEndAutoDetect"));
    kit::tip(autoDetect_, QStringLiteral("Use Smart Analysis' loud-section evidence to set Strength, Max Reduction, "
                                         "Crossover, and Leveling Style."));
    connect(autoDetect_, &QAbstractButton::clicked, this, [this] { model_.autoDetectLowEndLeveler(); });
    actions->addWidget(autoDetect_, 0, Qt::AlignVCenter);
    column->addLayout(actions);
    column->addStretch(1);
    return card;
}

QWidget* LowEndLevelerPanel::buildMeterCard() {
    auto* card = new kit::ModuleSurface(17.0, Theme::moduleFill, this);
    card->setObjectName(QStringLiteral("lowEndMeterCard"));
    card->setFixedHeight(CARD_HEIGHT);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto* head = new QHBoxLayout;
    meter_ = new BassReductionMeter(card);
    head->addWidget(meter_, 1);
    head->addSpacing(8);
    delta_ = new kit::ListenChip(model_.settings().bassControlDeltaListen(),
                                 levelerDeltaAvailable(model_.settings().bassControlAmount()), false, false, std::nullopt,
                                 card);
    kit::tip(delta_, QStringLiteral("Hear only the low-frequency energy being removed. Monitoring only; never exported."));
    connect(delta_, &QAbstractButton::clicked, this, [this] { model_.toggleRealtimeDelta(model::AuditionTarget::bassControl); });
    head->addWidget(delta_, 0, Qt::AlignTop);
    column->addLayout(head);
    playback::MonitoringControls& monitoring = model_.realtimePlayer().monitoring();
    history_ = new BassReductionHistoryPlot(
        [&monitoring]() -> const std::vector<float>& { return monitoring.bassGRHistory(); }, card);
    history_->setMinimumHeight(128);
    column->addWidget(history_, 1);
    return card;
}

void LowEndLevelerPanel::refresh() {
    const settings::SettingsStore& s = model_.settings();
    const double amount = s.bassControlAmount();
    strength_->setValue(amount);
    strength_->setDisplay(levelerStrengthText(amount));
    strength_->setSmartMarker(levelerStrengthMarker(strengthSmartRaw_ ? strengthSmartRaw_() : std::nullopt));
    maxReduction_->setValue(levelerMaxReductionPosition(s.bassControlMaxReductionDB()));
    maxReduction_->setDisplay(levelerMaxReductionText(s.bassControlMaxReductionDB()));
    maxReduction_->setSmartMarker(
        levelerMaxReductionMarker(model_.smartRecommendationState(), model_.smartAnalysisBlockedSections()));
    crossover_->setValue(levelerCrossoverPosition(s.bassControlFreq()));
    crossover_->setDisplay(levelerCrossoverText(s.bassControlFreq()));
    crossover_->setSmartMarker(levelerCrossoverMarker(model_.smartRecommendationState(), model_.smartAnalysisBlockedSections()));
    styles_->setSelection(QVariant(int(s.bassControlResponse())));
    main::setProcessorBypassChipEnabled(*levelerChip_, kLevelerName, s.lowEndLevelerEnabled());
    main::setProcessorBypassChipEnabled(*impactChip_, kLowBandImpactName, s.impactEnabled());
    delta_->setOn(s.bassControlDeltaListen());
    delta_->setEnabled(levelerDeltaAvailable(amount));
    // Without an analysis there is no evidence to read: the kit's disabled look.
    autoDetect_->setEnabled(s.analysis().has_value());
    const bool warn = levelerTintIsWarn(s.compressionMode());
    range_->setInputs(s.bassControlFreq(), warn);
    const double attack = s.impactLowAttack();
    const double body = s.impactLowSustain();
    attack_->setValue(impactPosition(attack));
    attack_->setDisplay(impactDisplay(attack));
    body_->setValue(impactPosition(body));
    body_->setDisplay(impactDisplay(body));
    attack_->setSmartMarker(impactMarker(impactReference_ ? impactReference_(0, false) : std::nullopt));
    body_->setSmartMarker(impactMarker(impactReference_ ? impactReference_(0, true) : std::nullopt));
    attackText_->setText(lowBandDescription(false, attack));
    bodyText_->setText(lowBandDescription(true, body));
    attackScale_->setValue(attack);
    bodyScale_->setValue(body);
    refreshMeters();
}

void LowEndLevelerPanel::refreshMeters() {
    const settings::SettingsStore& s = model_.settings();
    playback::RealtimeEngine& engine = model_.realtimePlayer();
    const playback::MonitoringControls& monitoring = engine.monitoring();
    const bool warn = levelerTintIsWarn(s.compressionMode());
    const float maxDB = float(s.bassControlMaxReductionDB());
    meter_->setInputs(s.lowEndLevelerEnabled(), s.bassControlAmount(), engine.isPlaying(), monitoring.bassGRMeterDB(),
                      maxDB, warn);
    history_->setInputs(maxDB, engine.isPlaying(), warn);
}

}  // namespace velmar::ui::studio::dynamics
