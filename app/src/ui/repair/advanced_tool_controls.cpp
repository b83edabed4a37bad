#include "ui/repair/advanced_tool_controls.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "document/app_model.h"
#include "ui/kit/glyph_view.h"
#include "ui/kit/mini_slider.h"
#include "ui/kit/state_panel.h"
#include "ui/kit/text.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/main/refresher.h"
#include "ui/repair/repair_controls.h"
#include "ui/repair/repair_panel_rules.h"

namespace velmar::ui::repair {

using kit::kitFont;
using kit::TextLabel;
using kit::Theme;
using model::DeHumBaseMode;
using model::RepairTool;

namespace {

// A label on a rounded module fill (the bias character).
class AdvancedControlsBiasChip final : public QWidget {
public:
    AdvancedControlsBiasChip(TextLabel* label, QWidget* parent) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(4, 4, 4, 4);
        label->setParent(this);
        label->setAlignment(Qt::AlignCenter);
        row->addWidget(label);
        kit::repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 5, 5);
        painter.fillPath(path, Theme::moduleFill.resolve());
    }
};

RepairButtonLook advanced_controls_base_look(const QString& title, bool selected, const kit::AdaptiveColor& accent) {
    RepairButtonLook look;
    look.title = title;
    look.titleSize = 8;
    look.ink = selected ? Theme::selectedAccentInk : Theme::textDim;
    look.fill = RepairButtonLook::Fill::solid;
    look.fillFrom = selected ? repairFaded(accent, 0.75) : Theme::lift(0.04);
    look.radius = 5;
    look.height = 20;
    look.padX = 2;
    look.stretch = true;
    look.selected = selected;
    return look;
}

}  // namespace

AdvancedToolControls::AdvancedToolControls(document::AppModel& model, RepairTool tool, const kit::AdaptiveColor& accent,
                                           QWidget* parent)
    : QWidget(parent), model_(model), tool_(tool), accent_(accent) {
    setObjectName(QStringLiteral("advancedToolControls"));
    refresher_ = std::make_unique<main::Refresher>([this] { refresh(); });
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(12);
    build();
    connect(&model_, &document::AppModel::documentChanged, this, [this] { refresher_->request(); });
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, [this] { refresher_->request(); });
    refresh();
}

AdvancedToolControls::~AdvancedToolControls() = default;

void AdvancedToolControls::flush() { refresher_->flush(); }

kit::MiniSlider* AdvancedToolControls::slider(const QString& objectName) const {
    return findChild<kit::MiniSlider*>(objectName);
}

RepairButton* AdvancedToolControls::baseButton(DeHumBaseMode mode) const {
    const auto index = size_t(mode);
    return index < bases_.size() ? bases_[index] : nullptr;
}

TextLabel* AdvancedToolControls::header(const QString& text) {
    auto* label = new TextLabel(text, kitFont(8, QFont::Black), Theme::textDim, this);
    label->setTracking(0.45);
    column_->addWidget(label);
    return label;
}

QWidget* AdvancedToolControls::valueSlider(const QString& objectName, double lower, double upper, int decimals,
                                           const QString& unit,
                                           std::function<double()> get, std::function<void(double)> set, double step) {
    auto* box = new QWidget(this);
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(3);
    auto* slider = new kit::MiniSlider(0.0, box);
    slider->setObjectName(objectName);
    TextLabel* readout = nullptr;
    if (decimals >= 0) {
        readout = new TextLabel(QString(), kitFont(10, QFont::Bold), Theme::textSecondary, box);
        readout->setTabularDigits(true);
        readout->setAlignment(Qt::AlignCenter);
    }
    stack->addWidget(slider);
    if (readout) stack->addWidget(readout);
    const auto pull = [slider, readout, get, lower, upper, decimals, unit] {
        const double value = get();
        slider->setValue(upper > lower ? (value - lower) / (upper - lower) : 0.0);
        if (readout) readout->setText(repairFigure(value, decimals, unit));
    };
    pulls_.push_back(pull);
    document::AppModel* model = &model_;
    // One undo step per drag (or key step), at its start.
    connect(slider, &kit::MiniSlider::editStarted, this, [model] { model->checkpoint(); });
    connect(slider, &kit::MiniSlider::valueEdited, this, [set, pull, lower, upper, step](double position) {
        double value = lower + position * (upper - lower);
        if (step > 0) value = lower + std::round((value - lower) / step) * step;
        set(std::clamp(value, lower, upper));
        pull();
    });
    column_->addWidget(box);
    return box;
}

QCheckBox* AdvancedToolControls::toggle(const QString& text, std::function<bool()> get, std::function<void(bool)> set) {
    auto* box = new QCheckBox(text, this);
    box->setFont(kitFont(10, QFont::Normal));
    pulls_.push_back([box, get] {
        const QSignalBlocker quiet(box);
        box->setChecked(get());
    });
    // Options write without an undo step.
    connect(box, &QCheckBox::toggled, this, [set](bool on) { set(on); });
    column_->addWidget(box);
    return box;
}

void AdvancedToolControls::biasGroup(bool declick) {
    settings::SettingsStore& s = model_.settings();
    header(QStringLiteral("FREQ BIAS"));
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(5);
    line->addWidget(new TextLabel(QStringLiteral("LO"), kitFont(8, QFont::Black), Theme::textDim, row));
    auto* slider = new kit::MiniSlider(0.0, row);
    slider->setObjectName(declick ? QStringLiteral("deClickFreqBias") : QStringLiteral("deCrackleFreqBias"));
    slider->setTint(accent_.dark);
    line->addWidget(slider, 1);
    line->addWidget(new TextLabel(QStringLiteral("HI"), kitFont(8, QFont::Black), Theme::textDim, row));
    column_->addWidget(row);
    biasLabel_ = new TextLabel(QString(), kitFont(9, QFont::DemiBold), Theme::textSecondary, nullptr);
    biasLabel_->setObjectName(QStringLiteral("repairFreqBiasLabel"));
    auto* chip = new AdvancedControlsBiasChip(biasLabel_, this);
    kit::tip(chip, repairFreqBiasTooltip(tool_));
    column_->addWidget(chip);
    const auto get = [&s, declick] { return declick ? s.deClickFreqBias() : s.deCrackleFreqBias(); };
    pulls_.push_back([this, slider, get] {
        slider->setValue(get());
        biasLabel_->setText(repairFreqBiasLabel(tool_, get()));
    });
    document::AppModel* model = &model_;
    connect(slider, &kit::MiniSlider::editStarted, this, [model] { model->checkpoint(); });
    connect(slider, &kit::MiniSlider::valueEdited, this, [&s, declick](double value) {
        if (declick) {
            s.setDeClickFreqBias(value);
        } else {
            s.setDeCrackleFreqBias(value);
        }
    });
}

void AdvancedToolControls::baseButtons() {
    settings::SettingsStore& s = model_.settings();
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(3);
    kit::tip(row, QStringLiteral(
                      "Auto checks for persistent hum and supporting harmonics near 50 or 60 Hz; uncertain material "
                      "is left unchanged. Use a fixed frequency or Custom for short selections or hum with few "
                      "harmonics."));
    const std::pair<DeHumBaseMode, QString> modes[] = {{DeHumBaseMode::adaptive, QStringLiteral("Auto")},
                                                        {DeHumBaseMode::hz50, QStringLiteral("50 Hz")},
                                                        {DeHumBaseMode::hz60, QStringLiteral("60 Hz")},
                                                        {DeHumBaseMode::custom, QStringLiteral("Custom")}};
    document::AppModel* model = &model_;
    for (const auto& [mode, title] : modes) {
        auto* button = new RepairButton(advanced_controls_base_look(title, false, accent_), row);
        bases_.push_back(button);
        line->addWidget(button, 1);
        const DeHumBaseMode chosen = mode;
        connect(button, &QAbstractButton::clicked, this, [model, chosen] {
            if (model->settings().deHumBaseMode() == chosen) return;
            model->checkpoint();
            model->settings().setDeHumBaseMode(chosen);
        });
    }
    pulls_.push_back([this, &s, modes] {
        for (size_t i = 0; i < bases_.size(); ++i) {
            bases_[i]->setLook(advanced_controls_base_look(modes[i].second, s.deHumBaseMode() == modes[i].first, accent_));
        }
    });
    column_->addWidget(row);
}

void AdvancedToolControls::measureButtonFor(bool noise) {
    RepairButtonLook look;
    measure_ = new RepairButton(look, this);
    measure_->setObjectName(noise ? QStringLiteral("repairLearnNoise") : QStringLiteral("repairDetectClip"));
    column_->addWidget(measure_);
    document::AppModel* model = &model_;
    connect(measure_, &QAbstractButton::clicked, this, [model, noise] {
        if (noise) {
            model->learnNoiseProfile();
        } else {
            model->suggestClipThreshold();
        }
    });
    pulls_.push_back([this, noise] {
        const settings::SettingsStore& s = model_.settings();
        const bool busy = noise ? s.deNoiseIsLearning() : s.deClipSuggestBusy();
        const RepairMeasureLook state =
            repairMeasureLook(noise ? RepairMeasureButton::learnNoise : RepairMeasureButton::detectClip,
                              model_.effectiveInputURL().has_value(), busy);
        RepairButtonLook look;
        look.symbol = noise ? QStringLiteral("waveform.badge.mic") : QStringLiteral("waveform.badge.magnifyingglass");
        look.symbolSize = noise ? 11 : 9;
        look.title = state.title;
        look.titleSize = noise ? 10 : 9;
        look.spacing = noise ? 6 : 5;
        look.spinner = busy;
        look.stretch = true;
        if (noise) {
            look.ink = repairFixed({1, 1, 1, 1});
            look.fill = RepairButtonLook::Fill::horizontalGradient;
            look.fillFrom = accent_;
            look.fillTo = repairFaded(accent_, 0.75);
            look.radius = 8;
            look.height = 18 + 14;
        } else {
            look.ink = accent_;
            look.fill = RepairButtonLook::Fill::solid;
            look.fillFrom = repairFaded(accent_, 0.12);
            look.border = repairFaded(accent_, 0.28);
            look.radius = 7;
            look.height = 14 + 12;
        }
        measure_->setLook(look);
        measure_->setEnabled(state.enabled);
        kit::tip(measure_, state.tooltip);
        measure_->setDisabledReason(state.reason);
        measure_->setAccessibleDescription(state.reason.value_or(QString()));
    });
}

void AdvancedToolControls::build() {
    settings::SettingsStore& s = model_.settings();
    const auto tuning = [&s] { return s.repairTuning(); };
    const auto editTuning = [&s](auto edit) { s.editRepairTuning(edit); };
    switch (tool_) {
    case RepairTool::deClick:
        header(QStringLiteral("SENSITIVITY"));
        valueSlider(QStringLiteral("clickSensitivity"), 0, 1, 2, {}, [tuning] { return tuning().clickSensitivity; },
                    [editTuning](double v) { editTuning([v](model::RepairTuning& t) { t.clickSensitivity = v; }); });
        header(QStringLiteral("REPAIR STRENGTH"));
        valueSlider(QStringLiteral("clickStrength"), 0, 1, 2, {}, [tuning] { return tuning().clickStrength; },
                    [editTuning](double v) { editTuning([v](model::RepairTuning& t) { t.clickStrength = v; }); });
        biasGroup(true);
        break;
    case RepairTool::deCrackle: biasGroup(false); break;
    case RepairTool::deHum: {
        toggle(QStringLiteral("Track frequency drift"), [tuning] { return tuning().humDynamic; },
               [editTuning](bool on) { editTuning([on](model::RepairTuning& t) { t.humDynamic = on; }); });
        header(QStringLiteral("BASE FREQ"));
        baseButtons();
        customHz_ = valueSlider(QStringLiteral("deHumCustomHz"), 40, 70, 1, QStringLiteral(" Hz"), [&s] { return s.deHumCustomHz(); },
                                [&s](double v) { s.setDeHumCustomHz(v); });
        pulls_.push_back([this, &s] { customHz_->setVisible(s.deHumBaseMode() == DeHumBaseMode::custom); });
        harmonics_ = header(QString());
        harmonics_->setObjectName(QStringLiteral("repairHarmonicsHeader"));
        pulls_.push_back([this] { harmonics_->setText(repairHarmonicsHeader(model_.repairHarmonicsCount())); });
        QWidget* harmonics = valueSlider(QStringLiteral("deHumHarmonics"), 1, 12, -1, {},
                                         [this] { return double(model_.repairHarmonicsCount()); },
                                         [&s](double v) { s.setDeHumHarmonics(v); }, 1.0);
        kit::tip(harmonics, QStringLiteral("How many upper harmonic notches are linked to the De-hum macro."));
        break;
    }
    case RepairTool::deClip: {
        QCheckBox* iterative = toggle(
            QStringLiteral("Iterative reconstruction"), [tuning] { return tuning().clipIterative; },
            [editTuning](bool on) { editTuning([on](model::RepairTuning& t) { t.clipIterative = on; }); });
        kit::tip(iterative, QStringLiteral(
                                "Fits a tonal model to surviving samples of confirmed clipped peaks when the context "
                                "supports it. Complex passages retain bounded interpolation. Compare with Original "
                                "before applying."));
        header(QStringLiteral("THRESHOLD"));
        valueSlider(QStringLiteral("deClipThresholdDB"), -6, 0, 2, QStringLiteral(" dBFS"), [&s] { return s.deClipThresholdDB(); },
                    [&s](double v) { s.setDeClipThresholdDB(v); });
        measureButtonFor(false);
        bannerSlot_ = new QWidget(this);
        auto* slot = new QVBoxLayout(bannerSlot_);
        slot->setContentsMargins(0, 0, 0, 0);
        column_->addWidget(bannerSlot_);
        pulls_.push_back([this] {
            const auto found = model_.currentDeClipDetectionResult();
            const int kind = !found ? 0 : (found->clippingDetected ? 1 : 2);
            const QString explanation = kind == 1 ? repairClipDetectedExplanation(found->clipThresholdDB)
                                                  : QStringLiteral("No clipping detected in this scope.");
            if (kind == bannerKind_ && (kind == 0 || (banner_ && banner_->shownExplanation() == explanation))) return;
            bannerKind_ = kind;
            delete banner_;
            banner_ = nullptr;
            bannerSlot_->setVisible(kind != 0);
            if (kind == 0) return;
            document::AppModel* model = &model_;
            banner_ = new kit::VelmarStatePanel(
                kind == 1 ? kit::VelmarWorkspaceState::recoverableError : kit::VelmarWorkspaceState::noIssue,
                kind == 1 ? std::optional<QString>(QStringLiteral("Clipping detected")) : std::nullopt, explanation,
                kit::VelmarStatePanelStyle::banner, std::nullopt, {}, [model] { model->dismissDeClipDetectionResult(); },
                std::nullopt, bannerSlot_);
            banner_->setObjectName(QStringLiteral("repairClipBanner"));
            bannerSlot_->layout()->addWidget(banner_);
        });
        break;
    }
    case RepairTool::deNoise: {
        toggle(QStringLiteral("Adaptive tracking"), [tuning] { return tuning().noiseAdaptive; },
               [editTuning](bool on) { editTuning([on](model::RepairTuning& t) { t.noiseAdaptive = on; }); });
        toggle(QStringLiteral("Multiple resolutions"), [tuning] { return tuning().noiseMultires; },
               [editTuning](bool on) { editTuning([on](model::RepairTuning& t) { t.noiseMultires = on; }); });
        header(QStringLiteral("MAXIMUM REDUCTION"));
        valueSlider(QStringLiteral("noiseMaxDB"), 0, 36, 1, QStringLiteral(" dB"), [tuning] { return tuning().noiseMaxDB; },
                    [editTuning](double v) { editTuning([v](model::RepairTuning& t) { t.noiseMaxDB = v; }); });
        header(QStringLiteral("SENSITIVITY"));
        valueSlider(QStringLiteral("noiseSensitivity"), 0, 1, 2, {}, [tuning] { return tuning().noiseSensitivity; },
                    [editTuning](double v) { editTuning([v](model::RepairTuning& t) { t.noiseSensitivity = v; }); });
        header(QStringLiteral("PRESERVE MUSIC"));
        valueSlider(QStringLiteral("noisePreserve"), 0, 1, 2, {}, [tuning] { return tuning().noisePreserve; },
                    [editTuning](double v) { editTuning([v](model::RepairTuning& t) { t.noisePreserve = v; }); });
        measureButtonFor(true);
        profileReady_ = new QWidget(this);
        auto* ready = new QHBoxLayout(profileReady_);
        ready->setContentsMargins(0, 2, 0, 0);
        ready->setSpacing(5);
        ready->addWidget(new kit::GlyphView(QStringLiteral("checkmark.circle.fill"), 10, Theme::positive, profileReady_));
        ready->addWidget(new TextLabel(QStringLiteral("Profile ready"), kitFont(9, QFont::Black), Theme::positive,
                                       profileReady_));
        ready->addStretch(1);
        RepairButtonLook clearLook;
        clearLook.title = QStringLiteral("Clear");
        clearLook.titleSize = 9;
        clearLook.ink = Theme::textSecondary;
        clearLook.fill = RepairButtonLook::Fill::solid;
        clearLook.fillFrom = Theme::lift(0.06);
        clearLook.padX = 7;
        clearLook.height = 18;
        auto* clear = new RepairButton(clearLook, profileReady_);
        clear->setObjectName(QStringLiteral("repairClearNoiseProfile"));
        ready->addWidget(clear);
        document::AppModel* model = &model_;
        connect(clear, &QAbstractButton::clicked, this, [model] { model->clearNoiseProfile(true); });
        column_->addWidget(profileReady_);
        profileHint_ = new TextLabel(QStringLiteral("Select silence, then Learn"), kitFont(9, QFont::DemiBold),
                                     Theme::textDim, this);
        column_->addWidget(profileHint_);
        pulls_.push_back([this, &s] {
            profileReady_->setVisible(s.deNoiseProfileLearned());
            profileHint_->setVisible(!s.deNoiseProfileLearned());
        });
        break;
    }
    case RepairTool::mouthClick: {
        header(QStringLiteral("SENSITIVITY"));
        valueSlider(QStringLiteral("clickSensitivity"), 0, 1, 2, {}, [tuning] { return tuning().clickSensitivity; },
                    [editTuning](double v) { editTuning([v](model::RepairTuning& t) { t.clickSensitivity = v; }); });
        auto* note = new TextLabel(QStringLiteral("Use only for exposed mouth ticks in a sparse mix passage. In a "
                                                  "dense mix, use De-click or a targeted spectral patch instead."),
                                   kitFont(10, QFont::Normal), Theme::textPrimary, this);
        note->setWrapping(true);
        column_->addWidget(note);
        break;
    }
    default: break;
    }
}

void AdvancedToolControls::refresh() {
    for (const auto& pull : pulls_) pull();
}

}  // namespace velmar::ui::repair
