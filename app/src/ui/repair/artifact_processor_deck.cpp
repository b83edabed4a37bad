// The Artifacts tab's processor deck: the repair scope bar and the De-Warble and Transient
// Reconstruction cards.
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "document/app_model.h"
#include "ui/kit/buttons.h"
#include "ui/kit/knob.h"
#include "ui/kit/mini_slider.h"
#include "ui/kit/pills.h"
#include "ui/kit/state_panel.h"
#include "ui/kit/text.h"
#include "ui/kit/tooltips.h"
#include "ui/main/property_binding.h"
#include "ui/repair/artifact_repair_view.h"
#include "ui/repair/artifact_view_rules.h"
#include "ui/repair/repair_controls.h"
#include "ui/repair/repair_model_binding.h"
#include "ui/repair/repair_panel_rules.h"
#include "ui/repair/repair_tab_parts.h"

namespace velmar::ui::repair {

using kit::kitFont;
using kit::TextLabel;
using kit::Theme;
using model::RepairTool;

namespace {

// What differs between the two processors.
struct ArtifactProcessorTraits {
    kit::Rgba accent;
    QString symbol;
    QString title;
    QString subtitle;
    QString infoTip;
    QString deltaTip;
    QString knobTitle;
    QString sliderTitles[2];
    double lower[2];
    double upper[2];
    QStringList infoLines;
};

const ArtifactProcessorTraits& artifact_traits(RepairTool tool) {
    static const ArtifactProcessorTraits deWarble{
        {0.98, 0.34, 0.66, 1},
        QStringLiteral("waveform.path.ecg"),
        QStringLiteral("DE-WARBLE"),
        QStringLiteral("Stabilize coherent pitch drift without tuning the performance."),
        QStringLiteral("How De-Warble detects and corrects pitch drift."),
        QStringLiteral("Hear only the pitch/time correction."),
        QStringLiteral("CORRECTION"),
        {QStringLiteral("MAX CORRECTION"), QStringLiteral("PRESERVE EXPRESSION")},
        {5, 0},
        {80, 1},
        {QStringLiteral("De-Warble corrects slow, coherent pitch drift shared across the whole signal. It is "
                        "stabilization, not creative pitch correction."),
         QStringLiteral("Correction sets how much measured drift is removed. Max Correction limits the largest "
                        "permitted move; Preserve Expression protects intentional vibrato and musical pitch "
                        "movement."),
         QStringLiteral("Velmar applies one stereo-linked time correction so the left and right channels cannot "
                        "wander apart. Low-confidence passages are left alone."),
         QStringLiteral("Use Recommendation selects the strongest measured passage. If no passage is reliable "
                        "enough, Velmar clearly switches the scope to Whole Track instead of guessing. Preview "
                        "before Apply; Delta plays only the correction being removed.")},
    };
    static const ArtifactProcessorTraits transient{
        {0.98, 0.72, 0.24, 1},
        QStringLiteral("bolt.waveform.fill"),
        QStringLiteral("TRANSIENT RECONSTRUCTION"),
        QStringLiteral("Recover flattened attacks without raising the sustain."),
        QStringLiteral("How Transient Reconstruction restores attack detail."),
        QStringLiteral("Hear only the reconstructed attack material."),
        QStringLiteral("RECOVERY"),
        {QStringLiteral("MAXIMUM LIFT"), QStringLiteral("FREQUENCY FOCUS")},
        {0.5, 30},
        {8, 5000},
        {QStringLiteral("Recovers short attack detail softened by encoding, clipping, or aggressive limiting. The "
                        "detector looks for a rounded or flattened onset with low peak contrast, so clean, punchy "
                        "hits are largely left alone. This cannot recreate information that is completely gone."),
         QStringLiteral("Recovery controls the amount. Maximum Lift caps added peak detail, while Frequency Focus "
                        "keeps low-frequency movement from falsely triggering the detector. The float working file "
                        "keeps restored peaks above 0 dBFS for the mastering limiter instead of clipping them here."),
         QStringLiteral("The reconstruction uses a short, forward-only window with stereo-linked detection, "
                        "avoiding pre-ringing and image movement. Preview attenuates both sides together when "
                        "needed to leave headroom."),
         QStringLiteral("Use Recommendation selects the strongest measured passage. If no passage is reliable "
                        "enough, Velmar clearly switches the scope to Whole Track instead of guessing. Preview "
                        "before Apply; Delta plays only the attack material being added.")},
    };
    return tool == RepairTool::deWarble ? deWarble : transient;
}

double artifact_slider_value(const settings::SettingsStore& s, RepairTool tool, int index) {
    if (tool == RepairTool::deWarble) return index == 0 ? s.deWarbleMaxCents() : s.deWarblePreserve();
    return index == 0 ? s.transientMaxLiftDB() : s.transientFocusHz();
}

void artifact_set_slider(settings::SettingsStore& s, RepairTool tool, int index, double value) {
    if (tool == RepairTool::deWarble) {
        if (index == 0) s.setDeWarbleMaxCents(value);
        else s.setDeWarblePreserve(value);
    } else {
        if (index == 0) s.setTransientMaxLiftDB(value);
        else s.setTransientFocusHz(value);
    }
}

QString artifact_slider_readout(RepairTool tool, int index, double value) {
    if (tool == RepairTool::deWarble) return index == 0 ? artifactCentsText(value) : artifactPercentText(value);
    return index == 0 ? artifactLiftText(value) : artifactFocusText(value);
}

ArtifactProcessorInputs artifact_inputs(const document::AppModel& model, RepairTool tool) {
    ArtifactProcessorInputs in;
    in.tool = tool;
    in.amount = model.repairAmount(tool);
    in.scopeChosen = repairHasSelection(model);
    in.wholeTrack = model.repairSelectionIsWholeTrack();
    in.usable = in.scopeChosen && model.canUseRepairTool(tool);
    in.busy = model.isRepairPreviewBusy(tool);
    in.playing = model.isRepairPreviewPlaying(tool);
    return in;
}

}  // namespace

ArtifactProcessorCard::ArtifactProcessorCard(document::AppModel& model, RepairTool tool, QWidget* parent)
    : QWidget(parent), model_(model), tool_(tool) {
    const ArtifactProcessorTraits& traits = artifact_traits(tool);
    const kit::AdaptiveColor accent = repairFixed(traits.accent);
    setObjectName(QStringLiteral("artifactProcessor.") + QString::fromUtf8(model::word(tool).data()));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    frame_ = new RepairTabCard(this);
    frame_->setMinimumHeight(250);
    outer->addWidget(frame_);
    auto* column = new QVBoxLayout(frame_);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);

    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    header->addWidget(new RepairTabDot(accent, 8, frame_), 0, Qt::AlignVCenter);
    auto* words = new QVBoxLayout();
    words->setSpacing(2);
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(6);
    titleRow->addWidget(repairTabSectionLabel(traits.title, frame_));
    auto* info = new kit::InfoDot(traits.title, traits.infoLines, frame_);
    kit::tip(info, traits.infoTip);
    titleRow->addWidget(info);
    titleRow->addStretch(1);
    words->addLayout(titleRow);
    auto* subtitle = new TextLabel(traits.subtitle, kitFont(10, QFont::DemiBold), Theme::textSecondary, frame_);
    subtitle->setWrapping(true);
    words->addWidget(subtitle);
    header->addLayout(words, 1);
    delta_ = new kit::ListenChip(false, true, true, false, std::nullopt, frame_);
    kit::tip(delta_, traits.deltaTip);
    header->addWidget(delta_, 0, Qt::AlignVCenter);
    column->addLayout(header);

    auto* controls = new QHBoxLayout();
    controls->setSpacing(18);
    knob_ = new kit::Knob(traits.knobTitle, 0.0, QStringLiteral("0%"), 70, frame_);
    knob_->setResetValue(0.0);
    knob_->setEntry(kit::KnobValueScale::linear(0, 100, "%", 0));
    document::AppModel* m = &model_;
    main::PropertyBinding::bind(knob_, repairAmountBinding(model_, tool), [m] { m->checkpoint(); });
    controls->addWidget(knob_, 0, Qt::AlignVCenter);
    sliderBox_ = new QWidget(frame_);
    auto* sliders = new QVBoxLayout(sliderBox_);
    sliders->setContentsMargins(0, 0, 0, 0);
    sliders->setSpacing(10);
    controls->addWidget(sliderBox_, 1, Qt::AlignVCenter);
    column->addLayout(controls);
    addSlider(0, traits.sliderTitles[0]);
    addSlider(1, traits.sliderTitles[1]);

    bannerSlot_ = new kit::VelmarStatePanel(kit::VelmarWorkspaceState::wholeTrackFallback, std::nullopt, std::nullopt,
                                            kit::VelmarStatePanelStyle::banner, std::nullopt, {},
                                            [this] {
                                                if (model_.settings().artifactWholeTrackFallbackTool())
                                                    model_.settings().setArtifactWholeTrackFallbackTool(std::nullopt);
                                            },
                                            std::nullopt, frame_);
    column->addWidget(bannerSlot_);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(7);
    RepairButtonLook recommend;
    recommend.title = QStringLiteral("Use Recommendation");
    recommend.titleSize = 9;
    recommend.ink = accent;
    recommend.fill = RepairButtonLook::Fill::solid;
    recommend.fillFrom = repairFixed(traits.accent.withAlpha(0.11));
    recommend.border = repairFixed(traits.accent.withAlpha(0.32));
    recommend.height = 30;
    recommend_ = new RepairButton(recommend, frame_);
    RepairButtonLook preview;
    preview.symbol = QStringLiteral("play.fill");
    preview.title = QStringLiteral("Preview");
    preview.fill = RepairButtonLook::Fill::solid;
    preview.fillFrom = Theme::lift(0.055);
    preview.height = 30;
    preview.stretch = true;
    preview_ = new RepairButton(preview, frame_);
    RepairButtonLook apply;
    apply.title = QStringLiteral("Apply to Selection");
    apply.height = 30;
    apply.stretch = true;
    apply_ = new RepairButton(apply, frame_);
    apply_->setFixedWidth(126);
    buttons->addWidget(recommend_);
    buttons->addWidget(preview_, 1);
    buttons->addWidget(apply_);
    column->addLayout(buttons);
    footer_ = new TextLabel(QString(), kitFont(9, QFont::DemiBold), Theme::textDim, frame_);
    column->addWidget(footer_);
    column->addStretch(1);

    connect(delta_, &QAbstractButton::clicked, this, [this] { model_.toggleRepairDelta(tool_); });
    connect(recommend_, &QAbstractButton::clicked, this, [this] { model_.prepareArtifactProcessor(tool_); });
    connect(preview_, &QAbstractButton::clicked, this, [this] { model_.previewRepair(tool_); });
    connect(apply_, &QAbstractButton::clicked, this, [this] { model_.applyRepair(tool_); });
}

void ArtifactProcessorCard::addSlider(int index, const QString& title) {
    const ArtifactProcessorTraits& traits = artifact_traits(tool_);
    auto* box = new QWidget(sliderBox_);
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    auto* head = new QHBoxLayout();
    head->addWidget(new TextLabel(title, kitFont(8, QFont::Black), Theme::textSecondary, box));
    head->addStretch(1);
    readouts_[index] = new TextLabel(QString(), kitFont(8, QFont::Black), Theme::textSecondary, box);
    readouts_[index]->setTabularDigits(true);
    head->addWidget(readouts_[index]);
    stack->addLayout(head);
    sliders_[index] = new kit::MiniSlider(0.0, box);
    sliders_[index]->setTint(traits.accent);
    sliders_[index]->setAccessibleName(title);
    stack->addWidget(sliders_[index]);
    sliderBox_->layout()->addWidget(box);
    const double lower = traits.lower[index];
    const double upper = traits.upper[index];
    connect(sliders_[index], &kit::MiniSlider::editStarted, this, [this] { model_.checkpoint(); });
    connect(sliders_[index], &kit::MiniSlider::valueEdited, this, [this, index, lower, upper](double position) {
        artifact_set_slider(model_.settings(), tool_, index, std::clamp(lower + position * (upper - lower), lower, upper));
        refresh();
    });
}

void ArtifactProcessorCard::refresh() {
    const ArtifactProcessorTraits& traits = artifact_traits(tool_);
    const kit::AdaptiveColor accent = repairFixed(traits.accent);
    const settings::SettingsStore& s = model_.settings();
    const ArtifactProcessorInputs in = artifact_inputs(model_, tool_);
    frame_->setOutline(artifactProcessorOutlineLit(in) ? std::optional(repairFixed(traits.accent.withAlpha(0.46)))
                                                       : std::nullopt);
    delta_->setOn(s.repairDeltaTool() == tool_);
    knob_->setDisplay(QString::fromStdString(model_.repairAmountDisplay(tool_)));
    for (int i = 0; i < 2; ++i) {
        const double value = artifact_slider_value(s, tool_, i);
        const double lower = traits.lower[i];
        const double upper = traits.upper[i];
        sliders_[i]->setValue((value - lower) / (upper - lower));
        readouts_[i]->setText(artifact_slider_readout(tool_, i, value));
    }
    bannerSlot_->setVisible(s.artifactWholeTrackFallbackTool() == tool_);

    const bool usableOrPlaying = in.usable || in.playing;
    RepairButtonLook preview = preview_->look();
    preview.symbol = in.playing ? QStringLiteral("stop.fill") : QStringLiteral("play.fill");
    preview.title = artifactProcessorPreviewTitle(in);
    preview.ink = usableOrPlaying ? Theme::textPrimary : repairFaded(Theme::textDim, 0.42);
    preview_->setLook(preview);
    preview_->setEnabled(artifactProcessorPreviewEnabled(in));
    kit::tip(preview_, artifactProcessorPreviewTooltip(in));
    const auto reason = artifactProcessorDisabledReason(in);
    preview_->setDisabledReason(reason);

    RepairButtonLook apply = apply_->look();
    apply.title = artifactProcessorApplyTitle(in);
    apply.fill = RepairButtonLook::Fill::solid;
    apply.fillFrom = in.usable ? accent : Theme::lift(0.04);
    apply.ink = in.usable ? Theme::selectedAccentInk : Theme::textDim;
    apply_->setLook(apply);
    apply_->setEnabled(artifactProcessorApplyEnabled(in));
    kit::tip(apply_, artifactProcessorApplyTooltip(in));
    apply_->setDisabledReason(reason);

    footer_->setText(artifactProcessorFooter(in.scopeChosen, in.wholeTrack));
    footer_->setColor(in.scopeChosen ? Theme::positive : Theme::textDim);
}

ArtifactProcessorDeck::ArtifactProcessorDeck(document::AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("artifactProcessorDeck"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* bar = new RepairTabCard(this, 0.0, 11.0);
    bar->setFixedHeight(40);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);
    scope_ = new TextLabel(QString(), kitFont(10, QFont::DemiBold), Theme::textDim, bar);
    scope_->setObjectName(QStringLiteral("artifactScopeLabel"));
    row->addWidget(scope_);
    row->addStretch(1);
    selection_ = new RepairButton(
        repairScopeButtonLook(QStringLiteral("Selection"), QStringLiteral("selection.pin.in.out"), false), bar);
    wholeTrack_ = new RepairButton(
        repairScopeButtonLook(QStringLiteral("Whole Track"), QStringLiteral("rectangle.expand.vertical"), false), bar);
    RepairButtonLook clear;
    clear.symbol = QStringLiteral("xmark");
    clear.symbolSize = 9;
    clear.ink = Theme::textSecondary;
    clear.fill = RepairButtonLook::Fill::solid;
    clear.fillFrom = Theme::lift(0.05);
    clear.border = Theme::stroke;
    clear.height = 26;
    clear.padX = 8;
    clear_ = new RepairButton(clear, bar);
    kit::tip(clear_, QStringLiteral("Clear the current repair scope."));
    row->addWidget(selection_);
    row->addWidget(wholeTrack_);
    row->addWidget(clear_);
    column->addWidget(bar);
    auto* cards = new QHBoxLayout();
    cards->setSpacing(12);
    cards_[0] = new ArtifactProcessorCard(model_, RepairTool::deWarble, this);
    cards_[1] = new ArtifactProcessorCard(model_, RepairTool::transientReconstruct, this);
    cards->addWidget(cards_[0], 1, Qt::AlignTop);
    cards->addWidget(cards_[1], 1, Qt::AlignTop);
    column->addLayout(cards);

    connect(selection_, &QAbstractButton::clicked, this, [this] {
        if (model_.repairSelectionIsWholeTrack()) model_.clearRepairSelection(true);
        model_.setStatus(ARTIFACT_SELECTION_STATUS.toStdString());
    });
    connect(wholeTrack_, &QAbstractButton::clicked, this, [this] { model_.selectWholeTrackForRepair(); });
    connect(clear_, &QAbstractButton::clicked, this, [this] { model_.clearRepairSelection(true); });
}

ArtifactProcessorCard* ArtifactProcessorDeck::card(RepairTool tool) const {
    return tool == RepairTool::deWarble ? cards_[0] : cards_[1];
}

void ArtifactProcessorDeck::refresh() {
    const bool chosen = repairHasSelection(model_);
    const bool whole = model_.repairSelectionIsWholeTrack();
    scope_->setText(artifactScopeLabel(chosen, whole));
    scope_->setColor(chosen ? Theme::positive : Theme::textDim);
    selection_->setLook(repairScopeButtonLook(QStringLiteral("Selection"), QStringLiteral("selection.pin.in.out"),
                                              artifactSelectionButtonActive(chosen, whole)));
    wholeTrack_->setLook(repairScopeButtonLook(QStringLiteral("Whole Track"),
                                               QStringLiteral("rectangle.expand.vertical"), chosen && whole));
    clear_->setVisible(chosen);
    for (ArtifactProcessorCard* card : cards_) card->refresh();
}

}  // namespace velmar::ui::repair
