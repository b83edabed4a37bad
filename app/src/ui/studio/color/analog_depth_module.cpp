#include "ui/studio/color/analog_depth_module.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "document/app_model.h"
#include "ui/kit/opacity_fade.h"
#include "ui/kit/buttons.h"
#include "ui/kit/knob.h"
#include "ui/kit/knob_value_scale.h"
#include "ui/kit/pills.h"
#include "ui/kit/popover.h"
#include "ui/kit/processor_options_button.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/tooltips.h"
#include "ui/studio/chips/processor_bypass_chip.h"
#include "ui/main/refresher.h"
#include "ui/studio/color/analog_depth_meter.h"
#include "ui/studio/color/analog_depth_rules.h"
#include "ui/viz/card_ground.h"

namespace velmar::ui::studio::color {

using kit::Theme;

namespace {

constexpr double DEPTH_DIAL = 80.0;
constexpr double LINEAR_DIAL = 64.0;

struct DepthKnobInfo {
    const char* title;
    double reset;
    const char* tooltip;
};

constexpr std::array<DepthKnobInfo, 4> kDepthKnobs = {{
    {"DEPTH", 0.0,
     "Overall amount for the circuit after Color. The first 35% stays mastering-subtle; above that it opens "
     "progressively so maximum is clearly audible. Zero is an exact bypass."},
    {"WEIGHT", 0.55,
     "Controls transformer-like density from roughly 35 Hz to 1.25 kHz. Deep subs and presence remain primarily on "
     "the dry path."},
    {"DIMENSION", 0.35,
     "Adds mastering-scale low/mid channel interaction after Color. High-frequency localization and mono "
     "compatibility are protected."},
    {"MOTION", 0.45,
     "Controls the linked envelope memory and transient rounding. The Motion lane below shows the reduction actually "
     "occurring in dB."},
}};

const QString kDriveTooltip = QStringLiteral(
    "Extends Analog Depth's transformer drive, transient movement, and dimensional interaction. It does not add "
    "modeled noise, wow, or flutter, and automatic output matching remains active.");

double depth_knob_value(const settings::SettingsStore& s, int index) {
    switch (index) {
    case 0: return s.analogDepth();
    case 1: return s.analogWeight();
    case 2: return s.analogDimension();
    default: return s.analogMotion();
    }
}

}  // namespace

AnalogDepthModule::AnalogDepthModule(document::AppModel& model, SmartRaw depthSmartRaw, QWidget* parent)
    : QWidget(parent), model_(model), depthSmartRaw_(std::move(depthSmartRaw)) {
    setObjectName(QStringLiteral("analogDepthModule"));
    setAccessibleName(QStringLiteral("Analog Depth"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(13);

    // Header: title, options, bypass chip.
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    auto* title = new kit::TextLabel(QStringLiteral("ANALOG DEPTH"), kit::kitFont(Theme::Typography::control),
                                     Theme::textDim, this);
    title->setTracking(0.55);
    title->setMinimumHeight(36);
    title->setAccessibleDescription(QStringLiteral("Weight, transients, and width after Color"));
    kit::tip(title, QStringLiteral("Weight, transients, and width after Color"));
    header->addWidget(title);
    header->addStretch(1);
    settings::SettingsStore& store = model_.settings();
    options_ = new kit::ProcessorOptionsButton(
        QStringLiteral("Analog Depth"), std::nullopt, std::nullopt,
        [this]() -> QWidget* {
            auto* content = new QWidget;
            auto* row = new QHBoxLayout(content);
            row->setContentsMargins(0, 0, 0, 0);
            row->addWidget(buildDriveChip(content));
            row->addStretch(1);
            return content;
        },
        this);
    header->addWidget(options_);
    bypass_ = main::processorBypassChip(
        model_, QStringLiteral("Analog Depth"), store.analogDepthEnabled(),
        [this] { model_.settings().setAnalogDepthEnabled(!model_.settings().analogDepthEnabled()); }, this);
    header->addWidget(bypass_);
    column->addLayout(header);

    // Body: eras, knobs, meter.
    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("analogDepthBody"));
    auto* bodyColumn = new QVBoxLayout(body_);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(13);
    std::vector<std::pair<model::AnalogDepthEra, QString>> eras;
    for (model::AnalogDepthEra era : kAnalogDepthEras) eras.emplace_back(era, analogDepthEraLabel(era));
    eras_ = kit::PillSelector::forEnum<model::AnalogDepthEra>(
        eras, store.analogDepthEra(), 3,
        [](model::AnalogDepthEra era) -> std::optional<QString> { return analogDepthEraTooltip(era); }, body_);
    eras_->setObjectName(QStringLiteral("analogDepthEra"));
    connect(eras_, &kit::PillSelector::selectionChanged, this, [this](const QVariant& value) {
        // Every choice is an undo step, the current era included.
        model_.checkpoint();
        const auto era = static_cast<model::AnalogDepthEra>(value.toLongLong());
        if (era != model_.settings().analogDepthEra()) model_.settings().setAnalogDepthEra(era);
    });
    bodyColumn->addWidget(eras_, 0, Qt::AlignHCenter);

    auto* knobRow = new QHBoxLayout;
    knobRow->setSpacing(14);
    for (int i = 0; i < 4; ++i) {
        const DepthKnobInfo& info = kDepthKnobs[size_t(i)];
        const double value = depth_knob_value(store, i);
        const double position = i == 0 ? analogDepthPosition(value) : value;
        const QString display = i == 0 ? analogDepthReadout(value) : analogPercentReadout(value);
        auto* knob = new kit::Knob(QString::fromUtf8(info.title), position, display, i == 0 ? DEPTH_DIAL : LINEAR_DIAL,
                                   body_);
        if (i != 0) knob->setMinimumWidth(int(DEPTH_DIAL));
        knob->setResetValue(info.reset);
        knob->setEntry(i == 0 ? kit::KnobValueScale::squaredPercent() : kit::KnobValueScale::linear(0, 100, "%", 0));
        kit::tip(knob, QString::fromUtf8(info.tooltip));
        connect(knob, &kit::Knob::editStarted, this, [this] { model_.checkpoint(); });
        // The knob's readout follows in the step's own turn, so the step and its readout paint in
        // the frame the step came in (a refresh on the next turn would be a window pass of its own).
        connect(knob, &kit::Knob::valueEdited, this, [this, i](double pos) {
            settings::SettingsStore& s = model_.settings();
            switch (i) {
            case 0: {
                const double stored = analogDepthFromPosition(pos);
                if (stored != s.analogDepth()) s.setAnalogDepth(stored);
                break;
            }
            case 1: s.setAnalogWeight(pos); break;
            case 2: s.setAnalogDimension(pos); break;
            default: s.setAnalogMotion(pos); break;
            }
            refresher_->flush();
        });
        knobs_[size_t(i)] = knob;
        knobRow->addWidget(knob, 1, Qt::AlignTop | Qt::AlignHCenter);
    }
    bodyColumn->addLayout(knobRow);
    meter_ = new AnalogDepthLiveMeter(model_.realtimePlayer(), body_);
    bodyColumn->addWidget(meter_);
    column->addWidget(body_);
    column->addStretch(1);
    // Bypassing dims the body with the micro motion (the chip's toggle animates what follows it).
    dim_ = std::make_unique<kit::OpacityFade>(body_);
    // On the card the knobs paint opaquely over a kept picture of its fill: a drag step then
    // repaints the knob alone, not the card and the workspace under it.
    for (kit::Knob* knob : knobs_) viz::CardGround::onCard(knob);
    // The activity trails too: their thirty frames a second then repaint the trails alone.
    for (ActivityHeatTrail* trail : {&meter_->meter().densityTrail(), &meter_->meter().motionTrail()})
        viz::CardGround::onCard(trail, nullptr, nullptr, ActivityHeatTrail::paintGround);

    refresher_ = std::make_unique<main::Refresher>([this] { refresh(); });
    connect(&store, &settings::SettingsStore::propertyChanged, this, [this](settings::Prop prop) {
        switch (prop) {
        case settings::Prop::analogDepthEnabled:
        case settings::Prop::analogDepth:
        case settings::Prop::analogWeight:
        case settings::Prop::analogDimension:
        case settings::Prop::analogMotion:
        case settings::Prop::analogDepthEra:
        case settings::Prop::analogDepthDrive2x:
            refresher_->request();
            break;
        default: break;
        }
    });
    connect(&model_, &document::AppModel::documentChanged, this, [this](document::DocProp) { refresher_->request(); });
    refresh();
}

AnalogDepthModule::~AnalogDepthModule() = default;

kit::VelmarOptionChip* AnalogDepthModule::buildDriveChip(QWidget* parent) {
    const settings::SettingsStore& store = model_.settings();
    auto* chip = new kit::VelmarOptionChip(QStringLiteral("2× Drive"), QStringLiteral("bolt.fill"),
                                           store.analogDepthDrive2x(), store.analogDepthEnabled(), parent);
    chip->setObjectName(QStringLiteral("analogDepthDrive2x"));
    kit::tip(chip, kDriveTooltip);
    connect(chip, &QAbstractButton::clicked, this, [this] { toggleDrive(); });
    return chip;
}

void AnalogDepthModule::toggleDrive() {
    if (!model_.settings().analogDepthEnabled()) return;
    model_.checkpoint();
    model_.settings().setAnalogDepthDrive2x(!model_.settings().analogDepthDrive2x());
}

double AnalogDepthModule::bodyOpacity() const { return dim_->opacity(); }

void AnalogDepthModule::refresh() {
    const settings::SettingsStore& store = model_.settings();
    for (int i = 0; i < 4; ++i) {
        kit::Knob& k = *knobs_[size_t(i)];
        const double value = depth_knob_value(store, i);
        if (!k.dragging()) k.setValue(i == 0 ? analogDepthPosition(value) : value);
        k.setDisplay(i == 0 ? analogDepthReadout(value) : analogPercentReadout(value));
    }
    const auto& recommendation = model_.smartRecommendationState();
    const auto& blocked = model_.smartAnalysisBlockedSections();
    knobs_[0]->setSmartMarker(analogDepthSmartMarker(depthSmartRaw_ ? depthSmartRaw_() : std::nullopt));
    knobs_[1]->setSmartMarker(analogLinearSmartMarker(AnalogLinearKnob::weight, recommendation, blocked));
    knobs_[2]->setSmartMarker(analogLinearSmartMarker(AnalogLinearKnob::dimension, recommendation, blocked));
    knobs_[3]->setSmartMarker(analogLinearSmartMarker(AnalogLinearKnob::motion, recommendation, blocked));
    eras_->setSelection(kit::PillSelector::toVariant(store.analogDepthEra()));
    const bool on = store.analogDepthEnabled();
    main::setProcessorBypassChipEnabled(*bypass_, QStringLiteral("Analog Depth"), on);
    kit::tip(bypass_, analogDepthBypassTooltip(on));
    options_->setSummary(store.analogDepthDrive2x() ? std::optional<QString>(QStringLiteral("2× Drive")) : std::nullopt);
    body_->setEnabled(on);
    const double opacity = on ? 1.0 : ANALOG_DEPTH_BYPASSED_OPACITY;
    if (dimShown_) {
        dim_->fadeTo(opacity, kit::Motion::micro);
    } else {
        dim_->jumpTo(opacity);
        dimShown_ = true;
    }
    meter_->setCircuitLive(analogDepthMeterEnabled(on, store.analogDepth()));
}

}  // namespace velmar::ui::studio::color
