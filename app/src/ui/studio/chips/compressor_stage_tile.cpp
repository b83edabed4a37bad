#include "ui/studio/chips/compressor_stage_tile.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

#include "model/records/value_rules.h"
#include "ui/kit/knob.h"
#include "ui/kit/pills.h"
#include "ui/kit/text.h"
#include "ui/kit/tooltips.h"
#include "ui/main/property_binding.h"

namespace velmar::ui::main {

namespace {

constexpr double TILE_KNOB_SIZE = 80.0;
constexpr double TILE_RADIUS = 14.0;

QString tile_mode_line(const std::string& mode) {
    return mode == "punchy" ? QStringLiteral("Fast VCA") : QStringLiteral("Slow bus glue");
}

QString tile_mode_tip(const std::string& mode) {
    return mode == "punchy" ? QStringLiteral("Fast VCA. Holds transients forward")
                            : QStringLiteral("Slow bus glue. Cohesive movement");
}

}  // namespace

QString CompressorStageTile::amountText(double amount) {
    if (!(amount >= 0.01)) return QStringLiteral("OFF");
    return QString::number(model::truncatedPercent(amount)) + QLatin1Char('%');
}

double CompressorStageTile::position(double amount) { return std::sqrt(std::max(amount, 0.0)); }

std::optional<double> CompressorStageTile::smartMarker(std::optional<double> smartAmount) {
    if (!smartAmount || !std::isfinite(*smartAmount)) return std::nullopt;
    const double marker = std::sqrt(std::clamp(*smartAmount, 0.0, 1.0));
    if (!std::isfinite(marker) || marker < 0.0 || marker > 1.0) return std::nullopt;
    return marker;
}

QString CompressorStageTile::tileTip(int stage) {
    if (stage == 1) {
        return QStringLiteral(
            "The main compressor, running on the EQ'd signal before Bass Control's output reaches the limiter.");
    }
    return QStringLiteral(
        "An optional second pass on stage 1's output. Two gentler stages sound more transparent than one doing all "
        "the work, and pairing slow glue with fast punch is something a single stage cannot do.");
}

CompressorStageTile::CompressorStageTile(settings::ControlModel& model, int stage, const QString& title,
                                         const QString& caption, QWidget* parent, SmartAmount smartAmount)
    : kit::ModuleSurface(TILE_RADIUS, kit::Theme::moduleFill, parent),
      model_(model),
      stage_(stage),
      smartAmount_(std::move(smartAmount)),
      refresher_([this] { refresh(); }) {
    using kit::Theme;
    const bool second = stage == 2;
    const settings::Prop amountProp = second ? settings::Prop::compression2 : settings::Prop::compression;
    const settings::Prop modeProp = second ? settings::Prop::compressionMode2 : settings::Prop::compressionMode;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(7);
    title_ = new kit::TextLabel(title, kit::kitFont(Theme::Typography::control), Theme::textDim, this);
    title_->setTracking(0.55);
    kit::tip(title_, caption);
    heading->addWidget(title_);
    heading->addStretch(1);
    column->addLayout(heading);

    auto* controls = new QHBoxLayout;
    controls->setSpacing(14);
    knob_ = new kit::Knob(QStringLiteral("AMOUNT"), position(amount()), amountText(amount()), TILE_KNOB_SIZE, this);
    knob_->setResetValue(0.0);
    knob_->setEntry(kit::KnobValueScale::squaredPercent());
    controls->addWidget(knob_, 0, Qt::AlignVCenter);

    auto* side = new QVBoxLayout;
    side->setSpacing(10);
    modes_ = new kit::PillSelector({{QStringLiteral("punchy"), QStringLiteral("Punchy")},
                                    {QStringLiteral("glue"), QStringLiteral("Glue")}},
                                   QString::fromStdString(mode()), 3, {}, this);
    side->addWidget(modes_);
    modeLabel_ = new kit::TextLabel(QString(), kit::kitFont(Theme::Typography::supporting), Theme::textDim, this);
    modeLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    side->addWidget(modeLabel_);
    controls->addLayout(side, 1);
    column->addLayout(controls);
    column->addStretch(1);

    kit::tip(this, tileTip(stage));

    const settings::SettingsStore& store = model_.settings();
    PropertyBinding::bind(knob_,
                          {[this] { return QVariant(position(amount())); },
                           [this](const QVariant& p) {
                               const double pos = p.toDouble();
                               model_.setCompressionAmount(stage_, pos * pos);
                           },
                           watchSettings(store, {amountProp})},
                          [this] { model_.checkpoint(); });
    PropertyBinding::bind(modes_,
                          {[this] { return QVariant(QString::fromStdString(mode())); },
                           [this](const QVariant& v) { model_.setCompressionMode(stage_, v.toString().toStdString()); },
                           watchSettings(store, {modeProp})},
                          [this] { model_.checkpoint(); });
    // The texts and the Smart marker: one refresh per turn, whatever changed in it.
    watchSettings(store, {amountProp, modeProp})(this, [this] { refresher_.request(); });
    // A drag step's readout follows in the step's own turn, so the step and its readout paint in
    // the frame the step came in: a refresh on the next turn would repaint the knob in a window
    // pass of its own, one more pass for every frame of a drag.
    connect(knob_, &kit::Knob::valueEdited, this, [this] { refresher_.flush(); });
    refresh();
}

double CompressorStageTile::amount() const {
    return stage_ == 2 ? model_.settings().compression2() : model_.settings().compression();
}

std::string CompressorStageTile::mode() const {
    return stage_ == 2 ? model_.settings().compressionMode2() : model_.settings().compressionMode();
}

void CompressorStageTile::refresh() {
    const double a = amount();
    knob_->setValue(position(a));
    knob_->setDisplay(amountText(a));
    knob_->setSmartMarker(smartMarker(smartAmount_ ? smartAmount_() : std::nullopt));
    const std::string m = mode();
    modes_->setSelection(QString::fromStdString(m));
    modeLabel_->setText(tile_mode_line(m));
    kit::tip(modeLabel_, tile_mode_tip(m));
}

CompressorStageTile* compressorStageTile(settings::ControlModel& model, int stage, const QString& title,
                                         const QString& caption, QWidget* parent,
                                         CompressorStageTile::SmartAmount smartAmount) {
    return new CompressorStageTile(model, stage, title, caption, parent, std::move(smartAmount));
}

}  // namespace velmar::ui::main
