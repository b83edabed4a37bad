#include "ui/studio/color/color_module.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "document/app_model.h"
#include "playback/engine/realtime_engine.h"
#include "playback/monitoring/monitoring_controls.h"
#include "ui/kit/opacity_fade.h"
#include "ui/kit/buttons.h"
#include "ui/kit/kit_accessibility.h"
#include "ui/kit/knob.h"
#include "ui/kit/knob_value_scale.h"
#include "ui/kit/pills.h"
#include "ui/kit/processor_options_button.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/tooltips.h"
#include "ui/studio/chips/processor_bypass_chip.h"
#include "ui/main/refresher.h"
#include "ui/studio/color/analog_depth_meter.h"
#include "ui/studio/color/multiband_saturator_rules.h"
#include "ui/studio/color/multiband_saturator_view.h"
#include "ui/viz/card_ground.h"
#include "ui/viz/on_screen_watch.h"

namespace velmar::ui::studio::color {

using kit::Theme;

namespace {

constexpr double BYPASSED_OPACITY = 0.42;
const QString kTitle = QStringLiteral("Saturation");

kit::TextLabel* color_section_label(const QString& text, QWidget* parent) {
    auto* label = new kit::TextLabel(text, kit::kitFont(Theme::Typography::control), Theme::textDim, parent);
    label->setTracking(0.55);
    return label;
}

}  // namespace

// ---- The density meter ----

ColorAddedMeter::ColorAddedMeter(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("colorAddedMeter"));
    setMinimumHeight(62);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(color_section_label(QStringLiteral("DENSITY"), this));
    row->addStretch(1);
    row->addSpacing(6);
    const QFont valueFont = kit::kitFont(14, QFont::DemiBold);
    value_ = new kit::TextLabel(QStringLiteral("Off"), valueFont, Theme::textDim, this);
    value_->setTabularDigits(true);
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // As wide as "100.0%", so the slot does not change width with the value.
    value_->setFixedWidth(int(std::ceil(kit::tabularWidth(QStringLiteral("100.0%"), valueFont))) + 2);
    row->addWidget(value_);
    column->addLayout(row);
    trail_ = new ActivityHeatTrail([] { return Theme::accent.toQColor(); }, this);
    column->addWidget(trail_);
    kit::tip(this, QStringLiteral(
                       "Live harmonic density is the nonlinear correction's RMS as a percentage of the delay-aligned dry "
                       "signal. The amber trace in the spectrum resolves that same correction by frequency. This heat "
                       "trail shows recent overall activity; Delta solos the residual."));
    setAccessibleName(QStringLiteral("Color density"));
    setValues(false, 0.0, false);
}

void ColorAddedMeter::setValues(bool enabled, double ratio, bool playing) {
    const ColorDensityReadout r = colorDensityReadout(enabled, playing, ratio);
    accent_ = r.accent;
    value_->setText(r.text);
    // The label repaints on every colour it is given: only a change is passed on.
    const kit::AdaptiveColor ink = r.accent ? kit::AdaptiveColor{Theme::accent, Theme::accent} : Theme::textDim;
    if (!(value_->color() == ink)) value_->setColor(ink);
    trail_->setLevel(r.level);
    trail_->setActive(enabled && playing);
    // Thirty readings a second: the accessible value is looked up and announced only when it changes.
    if (accessibleValue_ != r.accessibleValue) {
        accessibleValue_ = r.accessibleValue;
        kit::setKitAccessibleValue(this, r.accessibleValue);
    }
}

void ColorAddedMeter::setTrailValues(bool enabled, double ratio, bool playing) {
    trail_->setLevel(colorDensityReadout(enabled, playing, ratio).level);
    trail_->setActive(enabled && playing);
}

QString ColorAddedMeter::readout() const { return value_->text(); }

void ColorAddedMeter::paintTile(QPainter& p, QSize size) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Theme::stroke.resolve(), 1.0));
    p.setBrush(Theme::sink(0.18).resolve());
    p.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

void ColorAddedMeter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintTile(p, size());
}

ColorAddedLiveMeter::ColorAddedLiveMeter(playback::RealtimeEngine& engine, QWidget* parent)
    : QWidget(parent), engine_(engine) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    meter_ = new ColorAddedMeter(this);
    column->addWidget(meter_);
    // Off screen the readout leaves the engine's readings; the trail keeps taking them, unpainted.
    screen_ = viz::OnScreenWatch::gate(this, [this] { refresh(); });
    connect(screen_, &viz::OnScreenWatch::changed, this, [this](bool onScreen) { meter_->trail().setOnScreen(onScreen); });
    meter_->trail().setOnScreen(screen_->onScreen());
    connect(&engine_, &playback::RealtimeEngine::isPlayingChanged, this, [this] { refresh(); });
    connect(&engine_.monitoring(), &playback::MonitoringControls::colorAddedRatioChanged, this, [this] { reading(); });
    refresh();
}

void ColorAddedLiveMeter::setProducing(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    refresh();
}

void ColorAddedLiveMeter::refresh() {
    ++refreshes_;
    meter_->setValues(enabled_, engine_.monitoring().colorAddedRatio(), engine_.isPlaying());
}

void ColorAddedLiveMeter::reading() {
    if (screen_->onScreen())
        refresh();
    else
        meter_->setTrailValues(enabled_, engine_.monitoring().colorAddedRatio(), engine_.isPlaying());
}

// ---- The module ----

ColorModule::ColorModule(document::AppModel& model, SmartRaw colorSmartRaw, QWidget* parent)
    : QWidget(parent), model_(model), colorSmartRaw_(std::move(colorSmartRaw)) {
    setObjectName(QStringLiteral("colorModule"));
    setAccessibleName(QStringLiteral("Saturation"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(13);
    const settings::SettingsStore& store = model_.settings();

    // Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    auto* title = color_section_label(QStringLiteral("SATURATION"), this);
    title->setMinimumHeight(36);
    title->setAccessibleDescription(QStringLiteral("Drive, mix, and character for this band"));
    kit::tip(title, QStringLiteral("Drive, mix, and character for this band"));
    header->addWidget(title);
    header->addStretch(1);
    header->addSpacing(8);
    listen_ = new kit::ListenChip(false, false, false, false, std::nullopt, this);
    listen_->setObjectName(QStringLiteral("colorListen"));
    kit::tip(listen_, QStringLiteral("Hear only the harmonics Color is adding. Monitoring only; never exported."));
    connect(listen_, &QAbstractButton::clicked, this, [this] { model_.toggleRealtimeDelta(model::AuditionTarget::color); });
    header->addWidget(listen_);
    options_ = new kit::ProcessorOptionsButton(
        kTitle, colorOversampleSummary(store.saturatorOversample()), QStringLiteral("oversample"),
        [this]() -> QWidget* {
            auto* content = new QWidget;
            auto* col = new QVBoxLayout(content);
            col->setContentsMargins(0, 0, 0, 0);
            col->setSpacing(12);
            col->addWidget(buildOversampleSelector(content), 0, Qt::AlignLeft);
            col->addWidget(buildDriveChip(content), 0, Qt::AlignLeft);
            return content;
        },
        this);
    header->addWidget(options_);
    bypass_ = main::processorBypassChip(model_, kTitle, store.colorEnabled(), [this] { toggleBypass(); }, this);
    bypass_->setObjectName(QStringLiteral("colorBypass"));
    header->addWidget(bypass_);
    column->addLayout(header);

    // Body.
    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("colorBody"));
    auto* bodyColumn = new QVBoxLayout(body_);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    single_ = new QWidget(body_);
    auto* singleColumn = new QVBoxLayout(single_);
    singleColumn->setContentsMargins(0, 0, 0, 0);
    singleColumn->setSpacing(13);
    std::vector<kit::PillSelector::Option> options;
    for (const char* c : {"tape", "tube", "transformer", "warm", "hot"})
        options.push_back({QVariant(QString::fromLatin1(c)), characterLabel(c)});
    characters_ = new kit::PillSelector(
        std::move(options), QVariant(QString::fromStdString(store.driveCharacter())), 3,
        [](const QVariant& v) -> std::optional<QString> { return colorCharacterTip(v.toString().toStdString()); },
        single_);
    characters_->setObjectName(QStringLiteral("colorCharacter"));
    connect(characters_, &kit::PillSelector::selectionChanged, this, [this](const QVariant& v) {
        model_.checkpoint();
        model_.settings().setDriveCharacter(v.toString().toStdString());
        refresher_->request();
    });
    singleColumn->addWidget(characters_);

    auto* knobRow = new QHBoxLayout;
    knobRow->setSpacing(14);
    auto* colorKnob = new kit::Knob(QStringLiteral("COLOR"), 0.0, QStringLiteral("OFF"), 80, single_);
    colorKnob->setResetValue(0.0);
    colorKnob->setEntry(kit::KnobValueScale::squaredPercent());
    kit::tip(colorKnob, QStringLiteral("Adds analog-style density in the mids and presence. Subs stay clean and harsh highs "
                                       "stay mostly dry."));
    auto* mixKnob = new kit::Knob(QStringLiteral("MIX"), 1.0, QStringLiteral("100%"), 64, single_);
    mixKnob->setDialSlotHeight(80);
    mixKnob->setMinimumWidth(80);
    mixKnob->setResetValue(1.0);
    mixKnob->setEntry(kit::KnobValueScale::linear(0, 100, "%", 0));
    kit::tip(mixKnob, QStringLiteral("Dry/wet for Color. Drive decides how much harmonic content is generated, Mix how "
                                     "much of it you keep."));
    knobs_ = {colorKnob, mixKnob};
    for (kit::Knob* knob : knobs_) {
        connect(knob, &kit::Knob::editStarted, this, [this] { model_.checkpoint(); });
        knobRow->addWidget(knob, 1, Qt::AlignTop | Qt::AlignHCenter);
    }
    // A knob's readout follows in the step's own turn, so the step and its readout paint in the
    // frame the step came in: a refresh on the next turn would repaint the knob in a window pass
    // of its own, one more pass for every frame of a drag.
    connect(colorKnob, &kit::Knob::valueEdited, this, [this](double pos) {
        const double stored = pos * pos;
        if (stored != model_.settings().drive()) model_.settings().setDrive(stored);
        refresher_->flush();
    });
    connect(mixKnob, &kit::Knob::valueEdited, this, [this](double pos) {
        model_.settings().setColorMix(pos);
        refresher_->flush();
    });
    singleColumn->addLayout(knobRow);
    meter_ = new ColorAddedLiveMeter(model_.realtimePlayer(), single_);
    singleColumn->addWidget(meter_);
    bodyColumn->addWidget(single_);
    column->addWidget(body_);
    column->addStretch(1);
    // Bypassing dims the body with the micro motion (the chip's toggle animates what follows it).
    dim_ = std::make_unique<kit::OpacityFade>(body_);
    singleFade_ = std::make_unique<kit::OpacityFade>(single_);
    // On the card the knobs paint opaquely over a kept picture of its fill: a drag step then
    // repaints the knob alone, not the card and the workspace under it.
    for (kit::Knob* knob : knobs_) viz::CardGround::onCard(knob);
    // The density trail too: its thirty frames a second then repaint the trail alone.
    viz::CardGround::onCard(&meter_->meter().trail(), &meter_->meter(), ColorAddedMeter::paintTile,
                            ActivityHeatTrail::paintGround);

    refresher_ = std::make_unique<main::Refresher>([this] { refresh(); });
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, [this](settings::Prop prop) {
        switch (prop) {
        case settings::Prop::colorEnabled:
        case settings::Prop::drive:
        case settings::Prop::colorMix:
        case settings::Prop::driveCharacter:
        case settings::Prop::colorDrive2x:
        case settings::Prop::saturatorOversample:
        case settings::Prop::saturatorMultiband:
        case settings::Prop::colorDeltaListen:
            refresher_->request();
            break;
        default: break;
        }
    });
    connect(&model_, &document::AppModel::documentChanged, this, [this](document::DocProp) { refresher_->request(); });
    refresh();
}

ColorModule::~ColorModule() = default;

kit::PillSelector* ColorModule::buildOversampleSelector(QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);
    layout->addWidget(color_section_label(QStringLiteral("OVERSAMPLE"), row));
    const settings::SettingsStore& store = model_.settings();
    auto* pills = new kit::PillSelector(
        {{QVariant(2), QStringLiteral("2×")}, {QVariant(4), QStringLiteral("4×")}},
        QVariant(colorOversampleShown(store.saturatorOversample())), 3,
        [](const QVariant& v) -> std::optional<QString> { return colorOversampleTip(v.toInt()); }, row);
    pills->setObjectName(QStringLiteral("colorOversample"));
    pills->setFixedWidth(112);
    connect(pills, &kit::PillSelector::selectionChanged, this, [this, pills](const QVariant& v) {
        model_.checkpoint();
        if (v.toInt() != model_.settings().saturatorOversample()) model_.settings().setSaturatorOversample(v.toInt());
        pills->setSelection(QVariant(colorOversampleShown(model_.settings().saturatorOversample())));
    });
    layout->addWidget(pills);
    row->setEnabled(store.colorEnabled());
    if (!store.colorEnabled()) {
        auto* dim = new QGraphicsOpacityEffect(row);
        dim->setOpacity(BYPASSED_OPACITY);
        row->setGraphicsEffect(dim);
    }
    return pills;
}

kit::VelmarOptionChip* ColorModule::buildDriveChip(QWidget* parent) {
    const settings::SettingsStore& store = model_.settings();
    auto* chip = new kit::VelmarOptionChip(QStringLiteral("2× Drive"), QStringLiteral("bolt.fill"), store.colorDrive2x(),
                                           store.colorEnabled(), parent);
    chip->setObjectName(QStringLiteral("colorDrive2x"));
    kit::tip(chip, QStringLiteral("Doubles Color's internal nonlinear drive for deliberate, more obvious saturation. Mix, "
                                  "output matching, and oversampling are unchanged."));
    connect(chip, &QAbstractButton::clicked, this, [this, chip] {
        if (!model_.settings().colorEnabled()) return;
        model_.checkpoint();
        model_.settings().setColorDrive2x(!model_.settings().colorDrive2x());
        chip->setOn(model_.settings().colorDrive2x());
    });
    return chip;
}

void ColorModule::toggleBypass() {
    settings::SettingsStore& s = model_.settings();
    s.setColorEnabled(!s.colorEnabled());
    if (!s.colorEnabled() && s.colorDeltaListen()) s.setColorDeltaListen(false);
}

double ColorModule::bodyOpacity() const { return dim_->opacity(); }

double ColorModule::modeBodyOpacity() const {
    return multiband_ != nullptr ? multibandFade_->opacity() : singleFade_->opacity();
}

bool ColorModule::bodyEnabled() const { return body_->isEnabled(); }

void ColorModule::setSizing(model::AnalyzerSpace size, double viewport) {
    size_ = size;
    viewport_ = viewport;
    if (multiband_) multiband_->setSizing(size, viewport);
}

void ColorModule::refresh() {
    const settings::SettingsStore& s = model_.settings();
    const bool multiband = s.saturatorMultiband();
    const bool on = s.colorEnabled();
    const bool producing = colorProducing(on, s.drive());

    // The multiband panel is made afresh each time Multiband is chosen, so its selection
    // starts at the mid band again.
    if (multiband && !multiband_) {
        multiband_ = new MultibandSaturatorView(model_, body_);
        multiband_->setSizing(size_, viewport_);
        body_->layout()->addWidget(multiband_);
        multiband_->show();
        multibandFade_ = std::make_unique<kit::OpacityFade>(multiband_);
    } else if (!multiband && multiband_) {
        multibandFade_.reset();
        multiband_->hide();
        multiband_->deleteLater();
        multiband_ = nullptr;
    }
    single_->setVisible(!multiband);
    // The body swaps: the one of the new mode fades in, the first look is shown at once.
    if (shownMultiband_ && *shownMultiband_ != multiband) {
        kit::OpacityFade& fade = multiband ? *multibandFade_ : *singleFade_;
        fade.jumpTo(0.0);
        fade.fadeTo(1.0, kit::Motion::tabFade);
    }
    shownMultiband_ = multiband;
    listen_->setVisible(!multiband);
    options_->setVisible(!multiband);
    // Quick Find looks a destination up by name: in Multiband the panel's own options button
    // stands for Oversample, not this hidden one.
    options_->setObjectName(multiband ? QStringLiteral("colorSingleBandOptions") : options_->identifier());

    kit::Knob& color = *knobs_[0];
    if (!color.dragging()) color.setValue(std::sqrt(std::max(s.drive(), 0.0)));
    color.setDisplay(colorDriveReadout(s.drive()));
    color.setSmartMarker(colorDriveSmartMarker(colorSmartRaw_ ? colorSmartRaw_() : std::nullopt));
    kit::Knob& mix = *knobs_[1];
    if (!mix.dragging()) mix.setValue(s.colorMix());
    mix.setDisplay(wholePercent(s.colorMix()));
    mix.setSmartMarker(colorMixSmartMarker(model_.smartRecommendationState(), model_.smartAnalysisBlockedSections()));
    characters_->setSelection(QVariant(QString::fromStdString(s.driveCharacter())));

    listen_->setOn(s.colorDeltaListen());
    listen_->setEnabled(producing);
    options_->setSummary(colorOversampleSummary(s.saturatorOversample()));
    main::setProcessorBypassChipEnabled(*bypass_, kTitle, on);
    body_->setEnabled(on);
    const double opacity = on ? 1.0 : BYPASSED_OPACITY;
    if (dimShown_) {
        dim_->fadeTo(opacity, kit::Motion::micro);
    } else {
        dim_->jumpTo(opacity);
        dimShown_ = true;
    }
    meter_->setProducing(producing);
}

}  // namespace velmar::ui::studio::color
