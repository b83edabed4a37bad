#include "ui/studio/character/air_module.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "document/app_model.h"
#include "playback/engine/realtime_engine.h"
#include "playback/monitoring/monitoring_controls.h"
#include "ui/kit/buttons.h"
#include "ui/kit/knob.h"
#include "ui/kit/knob_value_scale.h"
#include "ui/kit/meter_chrome.h"
#include "ui/kit/meter_chrome_header.h"
#include "ui/kit/surfaces.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/studio/chips/processor_bypass_chip.h"
#include "ui/main/property_binding.h"
#include "ui/studio/character/character_rules.h"
#include "ui/studio/character/cleanup_module.h"
#include "ui/studio/character/module_header.h"
#include "ui/viz/on_screen_watch.h"

namespace velmar::ui::studio::character {

using kit::Theme;

namespace {

const QString kAirTitle = QStringLiteral("Air");
constexpr double AIR_DEFAULT_DEPTH_POSITION = 0.4782608695652174;  // 6.0 dB

kit::MeterState airMeterState(const AirFlutterReading& reading) {
    switch (reading.kind) {
    case AirFlutterReading::Kind::bypassed: return kit::MeterState::bypassed();
    case AirFlutterReading::Kind::off: return kit::MeterState::off();
    case AirFlutterReading::Kind::none: return kit::MeterState::none();
    case AirFlutterReading::Kind::zero: return kit::MeterState::zero();
    case AirFlutterReading::Kind::value: return kit::MeterState::value(reading.text);
    }
    return kit::MeterState::none();
}

QColor airReadingColor(const AirFlutterInputs& in, const AirFlutterReading& reading) {
    if (reading.kind != AirFlutterReading::Kind::zero && reading.kind != AirFlutterReading::Kind::value)
        return Theme::textDim.resolve();
    switch (AirFlutterMeter::readoutColor(in.enabled, in.bypassed, in.isPlaying, in.reductionDB, in.ceilingDB)) {
    case AirReadoutTone::warn: return Theme::meterWarn.toQColor();
    case AirReadoutTone::accent: return Theme::accent.toQColor();
    case AirReadoutTone::dim: break;
    }
    return Theme::textDim.resolve();
}

}  // namespace

// ---- The ribbon ----

AirFlutterRibbon::AirFlutterRibbon(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("airFlutterRibbon"));
    setAccessibleName(QStringLiteral("Air flutter"));
    setFixedHeight(18);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    kit::repaintOnThemeChange(this);
}

void AirFlutterRibbon::setInputs(const AirFlutterInputs& inputs) {
    const AirFlutterReading reading =
        airFlutterReading(inputs.enabled, inputs.bypassed, inputs.isPlaying, inputs.reductionDB);
    setAccessibleDescription(reading.accessibleValue);
    const bool same = inputs.enabled == inputs_.enabled && inputs.bypassed == inputs_.bypassed &&
                      inputs.isPlaying == inputs_.isPlaying && inputs.reductionDB == inputs_.reductionDB &&
                      inputs.ceilingDB == inputs_.ceilingDB;
    inputs_ = inputs;
    if (!same) update();
}

int AirFlutterRibbon::litCount() const {
    return airLitPips(inputs_.active(), inputs_.reductionDB, inputs_.ceilingDB, AIR_PIP_COUNT);
}

bool AirFlutterRibbon::hot() const { return airRibbonHot(inputs_.active(), inputs_.reductionDB, inputs_.ceilingDB); }

void AirFlutterRibbon::paintEvent(QPaintEvent*) {
    ++paints_;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), h / 2.0, h / 2.0);
    p.fillPath(capsule, Theme::sink(0.28).resolve());
    p.strokePath(capsule, QPen(Theme::ink(0.06).resolve(), 1.0));
    const int n = AIR_PIP_COUNT;
    const int lit = litCount();
    const bool isHot = hot();
    const double s = (w - 12.0 - 2.0 * (n - 1)) / n;
    for (int i = 0; i < n; ++i) {
        QColor c;
        if (i < lit) {
            c = (isHot && i >= AIR_WARN_FROM_PIP) ? Theme::meterWarn.toQColor() : Theme::accent.toQColor();
        } else {
            c = Theme::ink(i % 4 == 0 ? 0.09 : 0.045).resolve();
        }
        QPainterPath seg;
        seg.addRoundedRect(QRectF(6.0 + i * (s + 2.0), 4.0, std::max(s, 1.6), h - 8.0), 1.6, 1.6);
        p.fillPath(seg, c);
    }
}

// ---- The meter ----

AirFlutterMeterView::AirFlutterMeterView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("airFlutterMeter"));
    kit::tip(this, QStringLiteral("How much flutter Air is catching above 6 kHz. Smooth decay and hiss stay near zero; "
                                  "roughness lights the ribbon. Holds back after a hit so hats survive."));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    header_ = new kit::MeterChromeHeader(QStringLiteral("FLUTTER"), QStringLiteral("Live \u00b7 6\u201320 kHz"),
                                         kit::MeterState::off(), QStringLiteral("dB"), Theme::textDim.resolve(),
                                         QStringLiteral("Bypassed"), 22, this);
    column->addWidget(header_);
    ribbon_ = new AirFlutterRibbon(this);
    column->addWidget(ribbon_);
    auto* scale = new QHBoxLayout;
    scale->setContentsMargins(0, 0, 0, 0);
    const QFont small = kit::kitFont(9, QFont::DemiBold);
    auto* zero = new kit::TextLabel(QStringLiteral("0"), small, Theme::textDim, this);
    zero->setTabularDigits(true);
    scale->addWidget(zero);
    scale->addStretch(1);
    scale->addSpacing(8);
    scaleMax_ = new kit::TextLabel(airScaleMaxText(6.0f), small, Theme::textDim, this);
    scaleMax_->setTabularDigits(true);
    scale->addWidget(scaleMax_);
    column->addLayout(scale);
    setInputs({});
}

void AirFlutterMeterView::setInputs(const AirFlutterInputs& inputs) {
    ribbon_->setInputs(inputs);
    const AirFlutterReading r = reading();
    header_->setReading(airMeterState(r));
    header_->readout()->setColor(airReadingColor(inputs, r));
    const QString scale = airScaleMaxText(inputs.ceilingDB);
    if (scaleMax_->text() != scale) scaleMax_->setText(scale);
}

AirFlutterReading AirFlutterMeterView::reading() const {
    const AirFlutterInputs& in = ribbon_->inputs();
    return airFlutterReading(in.enabled, in.bypassed, in.isPlaying, in.reductionDB);
}

QString AirFlutterMeterView::scaleText() const { return scaleMax_->text(); }

// ---- The panel ----

AirModule::AirModule(document::AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("airModule"));
    setAccessibleName(kAirTitle);
    settings::SettingsStore& store = model_.settings();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(16);

    bypass_ = main::processorBypassChip(model_, kAirTitle, store.airEnabled(), [this] { toggleBypass(); }, this);
    bypass_->setObjectName(QStringLiteral("airBypass"));
    listen_ = characterListenChip(model_, model::AuditionTarget::air, store.airDeltaListen(), QStringLiteral("airListen"),
                                  QStringLiteral("Hear only what Air is removing. If that sounds like music rather than "
                                                 "shimmer, the amount is too high. Monitoring only; never exported."),
                                  this);
    column->addLayout(characterModuleHeader(QStringLiteral("AIR"),
                                            QStringLiteral("Fluttering roughness above 6 kHz, not ringing peaks"), nullptr,
                                            {bypass_, listen_}, this));

    auto* amount = new kit::Knob(QStringLiteral("AIR"), 0.0, QStringLiteral("OFF"), 80);
    amount->setResetValue(0.0);
    amount->setEntry(kit::KnobValueScale::squaredPercent());
    kit::tip(amount, QStringLiteral("How hard Air pulls fluttering energy above 6 kHz. Leaves smooth cymbal decay and "
                                    "steady hiss alone."));
    auto* depth = new kit::Knob(QStringLiteral("MAX DEPTH"), AIR_DEFAULT_DEPTH_POSITION, QStringLiteral("6.0 dB"), 80);
    depth->setResetValue(AIR_DEFAULT_DEPTH_POSITION);
    depth->setEntry(kit::KnobValueScale::linear(0.5, 12, "dB", 1));
    kit::tip(depth, QStringLiteral("Hard ceiling on how far Air may pull a band, independent of amount."));
    auto* selectivity = new kit::Knob(QStringLiteral("SELECTIVITY"), 0.5, QStringLiteral("50%"), 80);
    selectivity->setResetValue(0.5);
    selectivity->setEntry(kit::KnobValueScale::linear(0, 100, "%", 0));
    kit::tip(selectivity, QStringLiteral("Higher values favour narrow flutter over broader top-end energy."));
    knobs_ = {amount, depth, selectivity};
    const auto checkpoint = [this] { model_.checkpoint(); };
    main::PropertyBinding::bind(
        amount,
        {[this] {
             const double air = model_.settings().air();
             return QVariant(std::isfinite(air) ? std::sqrt(std::clamp(air, 0.0, 1.0)) : 0.0);
         },
         [this](const QVariant& position) {
             settings::SettingsStore& s = model_.settings();
             const double p = position.toDouble();
             const double stored = p * p;
             if (stored != s.air()) s.setAir(stored);
             // Below the floor nothing is left to hear: the audition ends with its target.
             if (s.air() < 0.01 && s.airDeltaListen()) model_.clearRealtimeDeltaAudition();
         },
         main::watchSettings(store, {settings::Prop::air})},
        checkpoint);
    main::PropertyBinding::bind(
        depth,
        {[this] { return QVariant(airMaxDepthPosition(model_.settings().airMaxReductionDB())); },
         [this](const QVariant& position) {
             const double dB = airMaxDepthDB(position.toDouble());
             if (dB != model_.settings().airMaxReductionDB()) model_.settings().setAirMaxReductionDB(dB);
         },
         main::watchSettings(store, {settings::Prop::airMaxReductionDB})},
        checkpoint);
    main::PropertyBinding::bind(
        selectivity,
        {[this] {
             const double v = model_.settings().airSelectivity();
             return QVariant(std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.5);
         },
         [this](const QVariant& position) {
             const double p = position.toDouble();
             if (p != model_.settings().airSelectivity()) model_.settings().setAirSelectivity(p);
         },
         main::watchSettings(store, {settings::Prop::airSelectivity})},
        checkpoint);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(14);
    grid->addWidget(characterKnobTile(amount, QStringLiteral("Flutter amount"), QStringLiteral("Softens rough movement above 6 kHz."), 112, this), 0, 0);
    grid->addWidget(characterKnobTile(depth, QStringLiteral("Cut ceiling"), QStringLiteral("Caps how far Air can reduce roughness."), 112, this), 0, 1);
    grid->addWidget(characterKnobTile(selectivity, QStringLiteral("Targeting"),
                                      QStringLiteral("Favors narrow flutter over broad top-end energy."), 112, this),
                    0, 2);
    auto* meterColumn = new QWidget;
    auto* meterLayout = new QVBoxLayout(meterColumn);
    meterLayout->setContentsMargins(0, 0, 0, 0);
    meterLayout->setSpacing(10);
    meter_ = new AirFlutterMeterView(meterColumn);
    meterLayout->addWidget(meter_);
    auto* note = new kit::TextLabel(QStringLiteral("Live reduction while the track plays."),
                                    kit::kitFont(Theme::Typography::supporting), Theme::textDim, meterColumn);
    note->setWrapping(true);
    meterLayout->addWidget(note);
    grid->addWidget(characterControlTile(meterColumn, 108, this), 0, 3);
    for (int c = 0; c < 4; ++c) grid->setColumnStretch(c, 1);
    column->addLayout(grid);
    column->addStretch(1);

    playback::RealtimeEngine& engine = model_.realtimePlayer();
    // A meter tick touches the meter alone.
    viz::OnScreenWatch* screen = viz::OnScreenWatch::gate(meter_, [this] { refreshMeter(); });
    connect(&engine.monitoring(), &playback::MonitoringControls::airGRMeterDBChanged, this, [this, screen] {
        if (screen->onScreen()) refreshMeter();
    });
    connect(&engine, &playback::RealtimeEngine::isPlayingChanged, this, [this] { refreshMeter(); });
    connect(&store, &settings::SettingsStore::propertyChanged, this, [this](settings::Prop prop) {
        switch (prop) {
        case settings::Prop::air:
        case settings::Prop::airEnabled:
        case settings::Prop::airSelectivity:
        case settings::Prop::airMaxReductionDB:
        case settings::Prop::airDeltaListen:
        case settings::Prop::characterEnabled: refresh(); break;
        default: break;
        }
    });
    connect(&model_, &document::AppModel::documentChanged, this, [this](document::DocProp prop) {
        if (prop == document::DocProp::smartRecommendationState || prop == document::DocProp::smartAnalysisBlockedSections)
            refresh();
    });
    refresh();
}

void AirModule::toggleBypass() {
    settings::SettingsStore& s = model_.settings();
    s.setAirEnabled(!s.airEnabled());
    // A bypassed Air has nothing to audition; its target goes too, so the next Listen press starts.
    if (!s.airEnabled() && s.airDeltaListen()) model_.clearRealtimeDeltaAudition();
}

void AirModule::refreshMeter() {
    const settings::SettingsStore& s = model_.settings();
    playback::RealtimeEngine& engine = model_.realtimePlayer();
    AirFlutterInputs in;
    in.enabled = s.air() >= 0.01;
    in.bypassed = !s.airEnabled();
    in.isPlaying = engine.isPlaying();
    in.reductionDB = engine.monitoring().airGRMeterDB();
    in.ceilingDB = float(s.airMaxReductionDB());
    meter_->setInputs(in);
}

void AirModule::refresh() {
    ++refreshes_;
    const settings::SettingsStore& s = model_.settings();
    const auto& recommendation = model_.smartRecommendationState();
    const bool blocked = model_.smartAnalysisBlockedSections().count(model::SmartSection::character) > 0;
    // The bindings move the dials; this shows their words and the Smart marks.
    kit::Knob& amount = knob(Dial::amount);
    const double air = s.air();
    amount.setDisplay(squaredPercentReadout(air));
    kit::Knob& depth = knob(Dial::maxDepth);
    depth.setDisplay(airMaxDepthReadout(s.airMaxReductionDB()));
    kit::Knob& selectivity = knob(Dial::selectivity);
    selectivity.setDisplay(airSelectivityReadout(s.airSelectivity()));
    if (recommendation && !blocked) {
        amount.setSmartMarker(recommendation->air ? squaredSmartMarker(std::clamp(
                                                        std::isnan(*recommendation->air) ? 0.0 : *recommendation->air, 0.0, 1.0))
                                                  : std::nullopt);
        depth.setSmartMarker(airMaxDepthSmartMarker(recommendation->airMaxReductionDB));
        selectivity.setSmartMarker(directSmartMarker(recommendation->airSelectivity));
    } else {
        amount.setSmartMarker(std::nullopt);
        depth.setSmartMarker(std::nullopt);
        selectivity.setSmartMarker(std::nullopt);
    }
    main::setProcessorBypassChipEnabled(*bypass_, kAirTitle, s.airEnabled());
    listen_->setOn(s.airDeltaListen());
    // Nothing to hear while Air is off, bypassed, or the whole Character section is off.
    listen_->setEnabled(air >= 0.01 && s.airEnabled() && s.characterEnabled());
    refreshMeter();
}

}  // namespace velmar::ui::studio::character
