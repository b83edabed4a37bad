#include "ui/studio/stems/stem_saturation_section.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "document/app_model.h"
#include "ui/kit/knob.h"
#include "ui/kit/pills.h"
#include "ui/kit/text.h"
#include "ui/kit/tooltips.h"
#include "ui/studio/stems/stem_editor_chips.h"
#include "ui/studio/stems/stem_editor_rules.h"
#include "ui/studio/stems/stem_knob_binding.h"
#include "ui/studio/stems/stems_card.h"

namespace velmar::ui::studio::stems {

using kit::Theme;

namespace {

constexpr double SATURATION_KNOB_SIZE = 64.0;
constexpr int SATURATION_BLOCK_WIDTH = 760;

kit::AdaptiveColor saturationPositive(double alpha) {
    return {Theme::positive.dark.withAlpha(alpha), Theme::positive.light.withAlpha(alpha)};
}

StemChipLook saturationChipLook(bool on, const QString& symbol, const QString& label) {
    StemChipLook look;
    look.symbol = symbol;
    look.symbolSize = 10.0;
    look.label = label;
    look.font = kit::kitFont(Theme::Typography::control);
    look.ink = on ? Theme::selectedAccentInk : Theme::textPrimary;
    look.gradient = on;
    look.fill = on ? std::nullopt : std::optional<kit::AdaptiveColor>(Theme::lift(0.05));
    look.border = on ? Theme::selectedAccentStroke : Theme::idleChipStroke;
    look.padX = 9;
    look.padY = 4;
    return look;
}

// A block at most `width` wide, centred in the row it is put in.
QHBoxLayout* centredBlock(QWidget* block, int width) {
    block->setMaximumWidth(width);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    row->addWidget(block, 100);
    row->addStretch(1);
    return row;
}

}  // namespace

StemSaturationSection::StemSaturationSection(document::AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("stemSaturationSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    header->addWidget(new StemSectionTitle(QStringLiteral("SATURATION"), QStringLiteral("flame"), this));
    info_ = new kit::InfoDot(QStringLiteral("PER-STEM SATURATION"), saturationHelpLines(QString()), this);
    header->addWidget(info_);
    header->addStretch(1);
    drive2x_ = new StemEditorChip(this);
    drive2x_->setObjectName(QStringLiteral("stemSaturationDrive2x"));
    kit::tip(drive2x_, QStringLiteral("Doubles this stem circuit's nonlinear drive for more obvious saturation. Mix, trim, "
                                      "Auto Gain, and oversampling are unchanged."));
    connect(drive2x_, &QAbstractButton::clicked, this, [this] { toggle(&model::Stem::saturationDrive2x, false); });
    header->addWidget(drive2x_);
    autoGain_ = new StemEditorChip(this);
    autoGain_->setObjectName(QStringLiteral("stemSaturationAutoGain"));
    kit::tip(autoGain_, QStringLiteral("Compensates the level the circuit costs, so an A/B compares tone rather than "
                                       "loudness. At full drive that is about 1 dB on Tape and 8 dB on Hot. Trim still "
                                       "applies on top."));
    connect(autoGain_, &QAbstractButton::clicked, this, [this] { toggle(&model::Stem::saturationAutoGain, true); });
    header->addWidget(autoGain_);
    badge_ = new StemEditorChip(this);
    badge_->setObjectName(QStringLiteral("stemSaturationBadge"));
    badge_->setBadge(true);
    header->addWidget(badge_);
    column->addLayout(header);

    auto* characterBlock = new QWidget(this);
    auto* character = new QVBoxLayout(characterBlock);
    character->setContentsMargins(0, 0, 0, 0);
    character->setSpacing(7);
    auto* caption = new kit::TextLabel(QStringLiteral("CHARACTER"), kit::kitFont(Theme::Typography::control),
                                       Theme::textDim, characterBlock);
    caption->setTracking(0.55);
    caption->setAlignment(Qt::AlignHCenter);
    character->addWidget(caption, 0, Qt::AlignHCenter);
    std::vector<kit::PillSelector::Option> options;
    for (const auto& [value, label] : saturationCharacters()) options.push_back({QString::fromStdString(value), label});
    character_ = new kit::PillSelector(options, QStringLiteral("tape"), 3,
                                       [](const QVariant& value) -> std::optional<QString> {
                                           return saturationCharacterTooltip(value.toString().toStdString());
                                       },
                                       characterBlock);
    character_->setObjectName(QStringLiteral("stemSaturationCharacter"));
    connect(character_, &kit::PillSelector::selectionChanged, this, [this](const QVariant& value) {
        model_.checkpoint();
        model_.stemBinding(index_, &model::Stem::saturationCharacter, std::string("tape")).set(value.toString().toStdString());
    });
    character->addWidget(character_);
    summary_ = new kit::TextLabel(QString(), kit::kitFont(10, QFont::Medium), Theme::textDim, characterBlock);
    summary_->setAlignment(Qt::AlignHCenter);
    character->addWidget(summary_);
    column->addLayout(centredBlock(characterBlock, SATURATION_BLOCK_WIDTH));

    auto* knobBlock = new QWidget(this);
    auto* knobs = new QHBoxLayout(knobBlock);
    knobs->setContentsMargins(0, 0, 0, 0);
    knobs->setSpacing(34);
    drive_ = new kit::Knob(QStringLiteral("DRIVE"), 0.0, QStringLiteral("OFF"), SATURATION_KNOB_SIZE, knobBlock);
    mix_ = new kit::Knob(QStringLiteral("MIX"), 1.0, QStringLiteral("100%"), SATURATION_KNOB_SIZE, knobBlock);
    trim_ = new kit::Knob(QStringLiteral("TRIM"), 0.5, QStringLiteral("+0.0 dB"), SATURATION_KNOB_SIZE, knobBlock);
    drive_->setResetValue(0.0);
    mix_->setResetValue(1.0);
    trim_->setResetValue(0.5);
    drive_->setEntry(kit::KnobValueScale::linear(0.0, 100.0, "%", 0));
    mix_->setEntry(kit::KnobValueScale::linear(0.0, 100.0, "%", 0));
    trim_->setEntry(kit::KnobValueScale::linear(-12.0, 12.0, "dB", 1));
    kit::tip(drive_, QStringLiteral("How hard this stem is driven into the circuit. Double-click to switch it off."));
    kit::tip(mix_, QStringLiteral("Blend between the shaped signal and the dry one. Parallel saturation keeps transients "
                                  "intact while adding density underneath."));
    kit::tip(trim_, QStringLiteral("Your own offset, applied on top of Auto Gain. Use it to place the stem in the "
                                   "balance, not to undo the drive - Auto Gain already covers the level the circuit "
                                   "costs."));
    for (kit::Knob* knob : {drive_, mix_, trim_}) knobs->addWidget(knob, 1, Qt::AlignHCenter);
    bindStemKnob(drive_, model_, [this] { return model_.stemBinding(index_, &model::Stem::saturation, 0.0, 100.0); });
    bindStemKnob(mix_, model_, [this] { return model_.stemBinding(index_, &model::Stem::saturationMix, 1.0, 100.0); });
    // TRIM is not quantised: the position maps straight to −12…+12 dB.
    bindStemKnob(
        trim_, model_, [this] { return model_.stemBinding(index_, &model::Stem::saturationTrimDB, 0.0); },
        saturationTrimFromPosition);
    column->addLayout(centredBlock(knobBlock, SATURATION_BLOCK_WIDTH));

    auto* note = new kit::TextLabel(
        QStringLiteral("Runs after this stem's compressor, so it colours a controlled signal rather than giving the "
                       "compressor something to chase. Playback and export run the same circuit."),
        kit::kitFont(Theme::Typography::supporting), Theme::textDim, this);
    note->setWrapping(true);
    note->setAlignment(Qt::AlignHCenter);
    column->addLayout(centredBlock(note, 900));
}

void StemSaturationSection::toggle(bool model::Stem::*field, bool fallback) {
    // A click records its undo step even when the stem has gone and nothing is written.
    model_.checkpoint();
    const auto binding = model_.stemBinding(index_, field, fallback);
    const auto stems = model_.stems();
    if (index_ >= 0 && size_t(index_) < stems.size()) binding.set(!binding.get());
}

void StemSaturationSection::display(int index, const model::Stem& stem) {
    index_ = index;
    const QString name = QString::fromStdString(stem.name);
    if (name != shownName_) {
        // The info dot's text names the stem: a new dot for a new name.
        shownName_ = name;
        auto* dot = new kit::InfoDot(QStringLiteral("PER-STEM SATURATION"), saturationHelpLines(name), this);
        if (auto* header = qobject_cast<QBoxLayout*>(layout()->itemAt(0)->layout())) {
            delete header->replaceWidget(info_, dot);  // the item that held the old dot
            info_->hide();
            info_->deleteLater();
            info_ = dot;
        }
    }
    drive2x_->setLook(saturationChipLook(stem.saturationDrive2x, QStringLiteral("bolt.fill"), QStringLiteral("2× Drive")));
    autoGain_->setLook(saturationChipLook(
        stem.saturationAutoGain,
        stem.saturationAutoGain ? QStringLiteral("arrow.up.arrow.down.circle.fill") : QStringLiteral("arrow.up.arrow.down.circle"),
        stem.saturationAutoGain ? QStringLiteral("Auto Gain") : QStringLiteral("Auto Gain Off")));
    const bool active = stemSaturationActive(stem.saturation);
    StemChipLook badge;
    badge.label = saturationBadgeText(stem.saturation);
    badge.font = kit::kitFont(8.5, QFont::Black);
    badge.tracking = 0.8;
    badge.ink = active ? Theme::positive : Theme::textDim;
    badge.fill = active ? saturationPositive(0.1) : Theme::lift(0.04);
    badge.border = active ? saturationPositive(0.28) : Theme::stroke;
    badge.padX = 8;
    badge.padY = 4;
    badge_->setLook(badge);

    character_->setSelection(QString::fromStdString(stem.saturationCharacter));
    summary_->setText(saturationCharacterSummary(stem.saturationCharacter));
    drive_->setValue(model_.stemBinding(index, &model::Stem::saturation, 0.0, 100.0).get());
    drive_->setDisplay(saturationDriveText(stem.saturation));
    mix_->setValue(model_.stemBinding(index, &model::Stem::saturationMix, 1.0, 100.0).get());
    mix_->setDisplay(stemWholePercent(stem.saturationMix));
    trim_->setValue(saturationTrimPosition(stem.saturationTrimDB));
    trim_->setDisplay(saturationTrimText(stem.saturationTrimDB));
}

}  // namespace velmar::ui::studio::stems
