#include "ui/studio/stems/stem_compression_section.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "document/app_model.h"
#include "playback/engine/realtime_engine.h"
#include "ui/kit/knob.h"
#include "ui/kit/meter_chrome.h"
#include "ui/kit/meter_chrome_header.h"
#include "ui/kit/number_text.h"
#include "ui/kit/pills.h"
#include "ui/kit/text.h"
#include "ui/kit/tooltips.h"
#include "ui/studio/stems/stem_knob_binding.h"
#include "ui/studio/stems/stems_card.h"

namespace velmar::ui::studio::stems {

using kit::Theme;

namespace {

constexpr double COMPRESSION_KNOB_SIZE = 80.0;
constexpr double GR_INACTIVE_OPACITY = 0.35;

QColor grToneColor(GRTone tone) {
    switch (tone) {
    case GRTone::danger: return Theme::meterDanger.toQColor();
    case GRTone::warn: return Theme::meterWarn.toQColor();
    case GRTone::accent: return Theme::accent.toQColor();
    case GRTone::dim: break;
    }
    return Theme::textDim.resolve();
}

// The line between the controls and the meter, in the scheme's stroke colour.
class CompressionDivider final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::stroke.resolve()); }
};

}  // namespace

// ---- Meter ----

StemGRMeter::StemGRMeter(document::AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("stemGRMeter"));
    setMinimumHeight(150);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    header_ = new kit::MeterChromeHeader(QStringLiteral("GAIN REDUCTION"), QStringLiteral("Live"), reading_,
                                         QStringLiteral("dB"), grToneColor(tone_), QStringLiteral("\u221212.0"), 22, this);
    column->addWidget(header_);
    bar_ = new kit::LiveMeterBar(0.0f, std::nullopt, 0.0f, float(STEM_GR_RANGE_DB), float(STEM_GR_WARN_ABOVE_DB),
                                 float(STEM_GR_DANGER_ABOVE_DB), QString(), [this](float value) {
                                     return active_ ? kit::printfText("%.1f decibels", double(value))
                                                    : QStringLiteral("off");
                                 },
                                 this);
    bar_->setFixedHeight(16);
    bar_->setGraphicsEffect(new QGraphicsOpacityEffect(bar_));
    column->addWidget(bar_);
    column->addWidget(new kit::MeterScale({{QStringLiteral("0"), 0.0},
                                           {QStringLiteral("3"), 0.25},
                                           {QStringLiteral("6"), 0.5},
                                           {QStringLiteral("9"), 0.75},
                                           {QStringLiteral("12"), 1.0}},
                                          this));
    caption_ = new kit::TextLabel(QString(), kit::kitFont(10.5, QFont::Normal), Theme::textDim, this);
    caption_->setWrapping(true);
    column->addWidget(caption_);
    column->addStretch(1);
    // Only the meter follows the engine's 30 updates a second.
    auto& player = model_.realtimePlayer();
    connect(&player.monitoring(), &playback::MonitoringControls::stemGRMeterDBChanged, this, [this] { refreshLive(); });
    connect(&player, &playback::RealtimeEngine::isPlayingChanged, this, [this] { refreshLive(); });
}

void StemGRMeter::display(int index, const model::Stem& stem) {
    index_ = index;
    stem_ = stem;
    bar_->setAccessibleName(QString::fromStdString(stem.name) + QStringLiteral(" compression gain reduction"));
    caption_->setText(compressionGRCaption(stem));
    refreshLive();
}

void StemGRMeter::refreshLive() {
    auto& player = model_.realtimePlayer();
    const double reduction = stemGainReduction(player.monitoring().stemGRMeterDB(), index_);
    active_ = stemCompressionActive(stem_);
    reading_ = compressionGRReading(active_, player.isPlaying(), reduction);
    tone_ = compressionGRTone(active_, reduction);
    header_->setReading(reading_);
    header_->readout()->setColor(grToneColor(tone_));
    shownReduction_ = active_ ? reduction : 0.0;
    bar_->setLevels(float(shownReduction_), std::nullopt);
    // Dimmed while the compressor does nothing; the effect is off otherwise.
    auto* fade = static_cast<QGraphicsOpacityEffect*>(bar_->graphicsEffect());
    fade->setOpacity(GR_INACTIVE_OPACITY);
    fade->setEnabled(!active_);
}

double StemGRMeter::barFraction() const { return compressionGRFraction(active_, shownReduction_); }

double StemGRMeter::barOpacity() const {
    const auto* fade = static_cast<QGraphicsOpacityEffect*>(bar_->graphicsEffect());
    return fade->isEnabled() ? fade->opacity() : 1.0;
}

QString StemGRMeter::caption() const { return caption_->text(); }

// ---- Section ----

StemCompressionSection::StemCompressionSection(document::AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("stemCompressionSection"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(24);

    auto* controls = new QWidget(this);
    controls->setMaximumWidth(590);
    auto* column = new QVBoxLayout(controls);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(new StemSectionTitle(QStringLiteral("COMPRESSION"), QStringLiteral("waveform.path.ecg"), controls));

    auto* character = new QVBoxLayout();
    character->setSpacing(9);
    auto* label = new kit::TextLabel(QStringLiteral("CHARACTER"), kit::kitFont(Theme::Typography::control),
                                     Theme::textDim, controls);
    label->setTracking(0.55);
    character->addWidget(label);
    std::vector<kit::PillSelector::Option> options;
    for (const auto& [value, text] : compressionModes()) options.push_back({QString::fromStdString(value), text});
    mode_ = new kit::PillSelector(options, QStringLiteral("punchy"), 3,
                                  [](const QVariant& value) -> std::optional<QString> {
                                      return compressionModeTooltip(value.toString().toStdString());
                                  },
                                  controls);
    mode_->setObjectName(QStringLiteral("stemCompressionMode"));
    connect(mode_, &kit::PillSelector::selectionChanged, this, [this](const QVariant& value) {
        // One undo step per click, even when the stem has gone meanwhile.
        model_.checkpoint();
        model_.stemBinding(index_, &model::Stem::compressionMode, std::string("punchy")).set(value.toString().toStdString());
    });
    character->addWidget(mode_);
    caption_ = new kit::TextLabel(QString(), kit::kitFont(11, QFont::Normal), Theme::textDim, controls);
    caption_->setWrapping(true);
    character->addWidget(caption_);
    column->addLayout(character);

    auto* knobs = new QHBoxLayout();
    knobs->setSpacing(28);
    knobs->addStretch(1);
    amount_ = new kit::Knob(QStringLiteral("AMOUNT"), 0.0, QStringLiteral("OFF"), COMPRESSION_KNOB_SIZE, controls);
    mix_ = new kit::Knob(QStringLiteral("MIX"), 1.0, QStringLiteral("100%"), COMPRESSION_KNOB_SIZE, controls);
    amount_->setResetValue(0.0);
    mix_->setResetValue(1.0);
    for (kit::Knob* knob : {amount_, mix_}) {
        knob->setEntry(kit::KnobValueScale::linear(0.0, 100.0, "%", 0));
        knobs->addWidget(knob);
    }
    bindStemKnob(amount_, model_, [this] { return model_.stemBinding(index_, &model::Stem::compression, 0.0, 100.0); });
    bindStemKnob(mix_, model_, [this] { return model_.stemBinding(index_, &model::Stem::compressionMix, 1.0, 100.0); });
    kit::tip(mix_, QStringLiteral("Blends this stem's compressed and uncompressed bands. Lower Mix preserves more of the "
                                  "original transient while keeping the density created by Amount."));
    knobs->addStretch(1);
    column->addLayout(knobs);
    row->addWidget(controls, 0, Qt::AlignVCenter);

    auto* divider = new CompressionDivider(this);
    divider->setFixedSize(1, 206);
    row->addWidget(divider, 0, Qt::AlignVCenter);

    meter_ = new StemGRMeter(model_, this);
    row->addWidget(meter_, 1, Qt::AlignVCenter);
}

void StemCompressionSection::display(int index, const model::Stem& stem) {
    index_ = index;
    const QString name = QString::fromStdString(stem.name);
    mode_->setSelection(QString::fromStdString(
        model_.stemBinding(index, &model::Stem::compressionMode, std::string("punchy")).get()));
    caption_->setText(compressionModeCaption(stem.compressionMode));
    amount_->setValue(model_.stemBinding(index, &model::Stem::compression, 0.0, 100.0).get());
    amount_->setDisplay(compressionAmountText(stem.compression));
    kit::tip(amount_, compressionAmountTooltip(name));
    mix_->setValue(model_.stemBinding(index, &model::Stem::compressionMix, 1.0, 100.0).get());
    mix_->setDisplay(stemWholePercent(stem.compressionMix));
    meter_->display(index, stem);
}

}  // namespace velmar::ui::studio::stems
