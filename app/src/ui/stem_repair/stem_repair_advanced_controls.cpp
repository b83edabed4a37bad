#include "ui/stem_repair/stem_repair_advanced_controls.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/kit/buttons.h"
#include "ui/kit/glyph_view.h"
#include "ui/kit/mini_slider.h"
#include "ui/kit/pills.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/stem_repair/stem_repair_rules.h"

namespace velmar::ui::stems {

using kit::kitFont;
using kit::TextLabel;
using kit::Theme;
using model::StemRepairOptions;
using model::StemRepairTool;

const QString StemRepairAdvancedControls::UPGRADE_NOTE =
    QStringLiteral("Changing an advanced option upgrades this saved pass to the new processing.");

namespace {

QFont advancedCaptionFont() { return kitFont(10, QFont::Normal); }

}  // namespace

StemRepairAdvancedControls::StemRepairAdvancedControls(StemRepairTool tool, document::StemRepairBinding repair,
                                                       std::function<void()> learnNoise,
                                                       std::function<void()> detectClipping, QWidget* parent)
    : QWidget(parent), tool_(tool), repair_(std::move(repair)) {
    setFixedWidth(WIDTH);
    setAutoFillBackground(false);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(18, 18, 18, 18);
    column_->setSpacing(14);
    column_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    const auto title = model::stemRepairToolTitle(tool);
    column_->addWidget(new TextLabel(QString::fromUtf8(title.data(), qsizetype(title.size())), kitFont(13, QFont::DemiBold),
                                     Theme::textPrimary, this));
    upgradeNote_ = new TextLabel(UPGRADE_NOTE, advancedCaptionFont(), Theme::textSecondary, this);
    upgradeNote_->setWrapping(true);
    column_->addWidget(upgradeNote_);
    using O = StemRepairOptions;
    switch (tool) {
    case StemRepairTool::deClick:
        addSlider(QStringLiteral("Sensitivity"), 0, 1, [](const O& o) { return o.tuning.clickSensitivity; },
                  [](O& o, double v) { o.tuning.clickSensitivity = v; });
        addSlider(QStringLiteral("Repair strength"), 0, 1, [](const O& o) { return o.tuning.clickStrength; },
                  [](O& o, double v) { o.tuning.clickStrength = v; });
        addSlider(QStringLiteral("Frequency bias"), 0, 1, [](const O& o) { return o.clickBias; },
                  [](O& o, double v) { o.clickBias = v; });
        break;
    case StemRepairTool::deCrackle:
        addSlider(QStringLiteral("Frequency bias"), 0, 1, [](const O& o) { return o.crackleBias; },
                  [](O& o, double v) { o.crackleBias = v; });
        break;
    case StemRepairTool::dePlosive:
        addNote(QStringLiteral("Select the exposed breath thump. Musical low-frequency attacks are protected by the detector."));
        break;
    case StemRepairTool::deHum:
        addHumRows();
        break;
    case StemRepairTool::deClip:
        addSlider(QStringLiteral("Threshold (dBFS)"), -12, 0, [](const O& o) { return o.clipThresholdDB; },
                  [](O& o, double v) { o.clipThresholdDB = v; });
        addToggle(QStringLiteral("Tonal reconstruction"), [](const O& o) { return o.tuning.clipIterative; },
                  [](O& o, bool v) { o.tuning.clipIterative = v; });
        if (detectClipping) addAction(QStringLiteral("Detect Clipping Threshold"), detectClipping);
        break;
    case StemRepairTool::deNoise:
        addToggle(QStringLiteral("Adaptive tracking"), [](const O& o) { return o.tuning.noiseAdaptive; },
                  [](O& o, bool v) { o.tuning.noiseAdaptive = v; });
        addToggle(QStringLiteral("Multiple resolutions"), [](const O& o) { return o.tuning.noiseMultires; },
                  [](O& o, bool v) { o.tuning.noiseMultires = v; });
        addSlider(QStringLiteral("Maximum reduction (dB)"), 0, 36, [](const O& o) { return o.tuning.noiseMaxDB; },
                  [](O& o, double v) { o.tuning.noiseMaxDB = v; });
        addSlider(QStringLiteral("Sensitivity"), 0, 1, [](const O& o) { return o.tuning.noiseSensitivity; },
                  [](O& o, double v) { o.tuning.noiseSensitivity = v; });
        addSlider(QStringLiteral("Preserve music"), 0, 1, [](const O& o) { return o.tuning.noisePreserve; },
                  [](O& o, double v) { o.tuning.noisePreserve = v; });
        if (learnNoise) addAction(QStringLiteral("Learn Noise from Selection"), learnNoise);
        addProfileLine();
        addNote(QStringLiteral("Learn from noise alone, then choose the passage to repair. The profile travels with the saved session."));
        break;
    case StemRepairTool::deEss:
        addSlider(QStringLiteral("Frequency (Hz)"), 2000, 12000, [](const O& o) { return o.essHz; },
                  [](O& o, double v) { o.essHz = v; });
        addSlider(QStringLiteral("Maximum reduction (dB)"), 0, 18, [](const O& o) { return o.essMaxDB; },
                  [](O& o, double v) { o.essMaxDB = v; });
        break;
    case StemRepairTool::deReverb:
        addToggle(QStringLiteral("Link stereo channels"), [](const O& o) { return o.reverbLinked; },
                  [](O& o, bool v) { o.reverbLinked = v; });
        addSlider(QStringLiteral("Maximum reduction (dB)"), 0, 18, [](const O& o) { return o.reverbMaxDB; },
                  [](O& o, double v) { o.reverbMaxDB = v; });
        addSlider(QStringLiteral("Preserve sustain"), 0, 1, [](const O& o) { return o.reverbPreserve; },
                  [](O& o, double v) { o.reverbPreserve = v; });
        addNote(QStringLiteral("Audition unwanted tails first. Intentional ambience and musical decay can also change."));
        break;
    case StemRepairTool::spectral:
        addSpectralChoice();
        addSlider(QStringLiteral("Low frequency (Hz)"), 20, 20000, [](const O& o) { return o.tuning.spectralLow; },
                  [](O& o, double v) { o.tuning.spectralLow = v; });
        addSlider(QStringLiteral("High frequency (Hz)"), 20, 20000, [](const O& o) { return o.tuning.spectralHigh; },
                  [](O& o, double v) { o.tuning.spectralHigh = v; });
        addNote(QStringLiteral("Drag a rectangle on the spectrum. Reconstruction is limited to 0.5 seconds; longer patches use attenuation."));
        break;
    case StemRepairTool::dropout:
        addNote(QStringLiteral("Reconstructs digital gaps up to 25 ms when the surrounding waveform supports a stable prediction."));
        break;
    }
    refresh();
}

void StemRepairAdvancedControls::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::bg.resolve());
}

StemRepairOptions StemRepairAdvancedControls::options() const { return stemRepairShownOptions(repair_.get()); }

void StemRepairAdvancedControls::writeOptions(const std::function<void(StemRepairOptions&)>& edit) {
    const model::StemRepair current = repair_.get();
    StemRepairOptions next = stemRepairShownOptions(current);
    edit(next);
    repair_.set(withStemRepairOptions(current, next));
    refresh();
}

void StemRepairAdvancedControls::refresh() {
    const model::StemRepair current = repair_.get();
    upgradeNote_->setVisible(!current.options.has_value());
    for (const auto& pull : pulls_) pull();
}

void StemRepairAdvancedControls::addSlider(const QString& label, double lower, double upper,
                                           std::function<double(const StemRepairOptions&)> get,
                                           std::function<void(StemRepairOptions&, double)> set) {
    auto* row = new QWidget(this);
    auto* stack = new QVBoxLayout(row);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(5);
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    auto* name = new TextLabel(label, kitFont(11, QFont::DemiBold), Theme::textPrimary, row);
    auto* value = new TextLabel(QString(), kitFont(11, QFont::DemiBold), Theme::textPrimary, row);
    value->setTabularDigits(true);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(name);
    line->addStretch(1);
    line->addWidget(value);
    stack->addLayout(line);
    auto* slider = new kit::MiniSlider(0.0, row);
    slider->setAccessibleName(label);
    stack->addWidget(slider);
    column_->addWidget(row);
    sliders_.push_back({label, slider, value});
    const double span = upper - lower;
    connect(slider, &kit::MiniSlider::valueEdited, this, [this, lower, span, set](double n) {
        writeOptions([&](StemRepairOptions& o) { set(o, lower + n * span); });
    });
    pulls_.push_back([this, slider, value, lower, span, get] {
        const double v = get(options());
        slider->setValue(span > 0 ? (v - lower) / span : 0.0);
        value->setText(stemRepairOptionValueText(v, QLocale()));
    });
}

void StemRepairAdvancedControls::addToggle(const QString& label, std::function<bool(const StemRepairOptions&)> get,
                                           std::function<void(StemRepairOptions&, bool)> set) {
    auto* box = new QCheckBox(label, this);
    column_->addWidget(box);
    toggles_.emplace_back(label, box);
    connect(box, &QCheckBox::toggled, this, [this, set](bool on) {
        writeOptions([&](StemRepairOptions& o) { set(o, on); });
    });
    pulls_.push_back([this, box, get] {
        const QSignalBlocker block(box);
        box->setChecked(get(options()));
    });
}

void StemRepairAdvancedControls::addNote(const QString& text) {
    auto* note = new TextLabel(text, advancedCaptionFont(), Theme::textSecondary, this);
    note->setWrapping(true);
    column_->addWidget(note);
}

void StemRepairAdvancedControls::addAction(const QString& title, const std::function<void()>& action) {
    action_ = new kit::VelmarChip(title, std::nullopt, kit::VelmarChipKind::quiet, true, true, std::nullopt, true, this);
    column_->addWidget(action_, 0, Qt::AlignLeft);
    connect(action_, &QAbstractButton::clicked, this, [action] { action(); });
}

void StemRepairAdvancedControls::addHumRows() {
    choice_ = new kit::PillSelector({{QVariant(0.0), QStringLiteral("Auto")},
                                     {QVariant(50.0), QStringLiteral("50 Hz")},
                                     {QVariant(60.0), QStringLiteral("60 Hz")}},
                                    QVariant(0.0), 3, {}, this);
    choice_->setAccessibleName(QStringLiteral("Mains frequency"));
    column_->addWidget(choice_, 0, Qt::AlignLeft);
    connect(choice_, &kit::PillSelector::selectionChanged, this, [this](const QVariant& hz) {
        // The base frequency belongs to the pass itself, so this choice never creates options.
        model::StemRepair current = repair_.get();
        current.humBaseHz = hz.toDouble();
        repair_.set(current);
        refresh();
    });
    pulls_.push_back([this] {
        const double hz = repair_.get().humBaseHz;
        choice_->setSelection(QVariant(hz == 50.0 || hz == 60.0 ? hz : 0.0));
    });
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    harmonicsLabel_ = new TextLabel(QString(), kitFont(11, QFont::Normal), Theme::textPrimary, row);
    harmonics_ = new QSpinBox(row);
    harmonics_->setRange(1, 12);
    harmonics_->setAccessibleName(QStringLiteral("Harmonics"));
    line->addWidget(harmonicsLabel_);
    line->addStretch(1);
    line->addWidget(harmonics_);
    column_->addWidget(row);
    connect(harmonics_, &QSpinBox::valueChanged, this, [this](int count) {
        writeOptions([count](StemRepairOptions& o) { o.humHarmonics = count; });
    });
    pulls_.push_back([this] {
        const int count = options().humHarmonics;
        const QSignalBlocker block(harmonics_);
        harmonics_->setValue(count);
        harmonicsLabel_->setText(stemRepairHarmonicsLabel(count));
    });
    addToggle(QStringLiteral("Track frequency drift"), [](const StemRepairOptions& o) { return o.tuning.humDynamic; },
              [](StemRepairOptions& o, bool v) { o.tuning.humDynamic = v; });
}

void StemRepairAdvancedControls::addSpectralChoice() {
    choice_ = new kit::PillSelector({{QVariant(false), QStringLiteral("Attenuate")}, {QVariant(true), QStringLiteral("Reconstruct")}},
                                    QVariant(false), 3, {}, this);
    choice_->setAccessibleName(QStringLiteral("Spectral repair method"));
    column_->addWidget(choice_, 0, Qt::AlignLeft);
    connect(choice_, &kit::PillSelector::selectionChanged, this, [this](const QVariant& replace) {
        writeOptions([&](StemRepairOptions& o) { o.tuning.spectralReplace = replace.toBool(); });
    });
    pulls_.push_back([this] { choice_->setSelection(QVariant(options().tuning.spectralReplace)); });
}

void StemRepairAdvancedControls::addProfileLine() {
    profileLine_ = new QWidget(this);
    auto* line = new QHBoxLayout(profileLine_);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    line->addWidget(new kit::GlyphView(QStringLiteral("checkmark.circle"), 12, Theme::textSecondary, profileLine_));
    line->addWidget(new TextLabel(QStringLiteral("Learned floor"), kitFont(11, QFont::DemiBold), Theme::textPrimary, profileLine_));
    line->addStretch(1);
    clearProfile_ = new kit::VelmarChip(QStringLiteral("Clear"), std::nullopt, kit::VelmarChipKind::quiet, true, true,
                                        std::nullopt, true, profileLine_);
    line->addWidget(clearProfile_);
    column_->addWidget(profileLine_);
    connect(clearProfile_, &QAbstractButton::clicked, this,
            [this] { writeOptions([](StemRepairOptions& o) { o.noiseProfile.reset(); }); });
    pulls_.push_back([this] { profileLine_->setVisible(options().noiseProfile.has_value()); });
}

kit::MiniSlider* StemRepairAdvancedControls::slider(const QString& label) const {
    for (const auto& row : sliders_)
        if (row.label == label) return row.slider;
    return nullptr;
}

QString StemRepairAdvancedControls::sliderValueText(const QString& label) const {
    for (const auto& row : sliders_)
        if (row.label == label) return row.value->text();
    return {};
}

QCheckBox* StemRepairAdvancedControls::toggle(const QString& label) const {
    for (const auto& [name, box] : toggles_)
        if (name == label) return box;
    return nullptr;
}

}  // namespace velmar::ui::stems
