// The recommended polish card of the Artifacts tab.
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "document/app_model.h"
#include "ui/kit/state_panel.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/view_transition.h"
#include "ui/repair/artifact_issue_toggle.h"
#include "ui/kit/text.h"
#include "ui/kit/tooltips.h"
#include "ui/repair/artifact_repair_view.h"
#include "ui/repair/artifact_view_rules.h"
#include "ui/repair/repair_controls.h"
#include "ui/repair/repair_panel_rules.h"
#include "ui/repair/repair_tab_parts.h"

namespace velmar::ui::repair {

using kit::kitFont;
using kit::TextLabel;
using kit::Theme;
using model::ArtifactRepairDepth;

namespace {

constexpr ArtifactRepairDepth ARTIFACT_DEPTHS[] = {ArtifactRepairDepth::gentle, ArtifactRepairDepth::balanced,
                                                   ArtifactRepairDepth::deep};

ArtifactIssueToggle::Look artifact_toggle_look(const model::ArtifactReport::Summary& summary, bool on) {
    return {QString::fromStdString(summary.label), artifactAffectedText(summary.affectedPercent),
            artifactSeverityWord(summary.score), artifactKindColor(summary.kind), on};
}

RepairButtonLook artifact_gradient_look(const QString& title, const QString& symbol, double height) {
    RepairButtonLook look;
    look.symbol = symbol;
    look.title = title;
    look.titleSize = 11;
    look.ink = Theme::selectedAccentInk;
    look.fill = RepairButtonLook::Fill::horizontalGradient;
    look.fillFrom = repairFixed(Theme::accentStart);
    look.fillTo = repairFixed(Theme::accentEnd);
    look.height = height;
    look.stretch = true;
    return look;
}

}  // namespace

ArtifactPolishCard::ArtifactPolishCard(document::AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("artifactPolishCard"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new RepairTabCard(this);
    outer->addWidget(card);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);
    column->addWidget(repairTabSectionLabel(QStringLiteral("RECOMMENDED POLISH"), card));
    toggles_ = new QWidget(card);
    auto* toggles = new QVBoxLayout(toggles_);
    toggles->setContentsMargins(0, 0, 0, 0);
    toggles->setSpacing(7);
    column->addWidget(toggles_);
    column->addWidget(new RepairTabDivider(card));
    auto* depthTitle = new TextLabel(QStringLiteral("DEPTH"), kitFont(8, QFont::Black), Theme::textDim, card);
    depthTitle->setTracking(0.7);
    column->addWidget(depthTitle);
    auto* depths = new QHBoxLayout();
    depths->setSpacing(4);
    for (ArtifactRepairDepth depth : ARTIFACT_DEPTHS) {
        RepairButtonLook look;
        look.title = artifactDepthTitle(depth);
        look.height = 29;
        look.stretch = true;
        auto* button = new RepairButton(look, card);
        button->setObjectName(QStringLiteral("artifactDepth.") + artifactDepthTitle(depth));
        kit::tip(button, QStringLiteral("Set how assertively the selected artifact recommendations are applied."));
        connect(button, &QAbstractButton::clicked, this, [this, depth] {
            if (model_.settings().artifactRepairDepth() != depth) model_.settings().setArtifactRepairDepth(depth);
        });
        depths_[depth] = button;
        depths->addWidget(button, 1);
    }
    column->addLayout(depths);
    auto* applyRow = new QHBoxLayout();
    applyRow->setSpacing(7);
    apply_ = new RepairButton(artifact_gradient_look(QStringLiteral("Apply Polish Live"),
                                                     QStringLiteral("wand.and.stars"), 34),
                              card);
    apply_->setObjectName(QStringLiteral("artifactApplyPolish"));
    RepairButtonLook undo;
    undo.symbol = QStringLiteral("arrow.uturn.backward");
    undo.title = QStringLiteral("Undo Polish");
    undo.fill = RepairButtonLook::Fill::solid;
    undo.fillFrom = Theme::lift(0.07);
    undo.border = Theme::stroke;
    undo.padX = 13;
    undo.height = 34;
    undo_ = new RepairButton(undo, card);
    undo_->setObjectName(QStringLiteral("artifactUndoPolish"));
    kit::tip(undo_, QStringLiteral("Restore Air, Smoothness, and Stereo to the settings from immediately before "
                                   "Artifact Polish was applied."));
    applyRow->addWidget(apply_, 1);
    applyRow->addWidget(undo_);
    undo_->hide();
    undoFade_ = std::make_unique<kit::ViewTransition>(undo_);
    column->addLayout(applyRow);
    bannerSlot_ = new QWidget(card);
    new QVBoxLayout(bannerSlot_);
    bannerSlot_->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(bannerSlot_);
    clippingNote_ = new TextLabel(ARTIFACT_CLIPPING_NOTE, kitFont(8, QFont::DemiBold), Theme::Semantic::warningInk, card);
    clippingNote_->setObjectName(QStringLiteral("artifactClippingNote"));
    clippingNote_->setWrapping(true);
    column->addWidget(clippingNote_);
    sourceRepair_ = new QWidget(card);
    auto* source = new QVBoxLayout(sourceRepair_);
    source->setContentsMargins(0, 0, 0, 0);
    source->setSpacing(8);
    source->addWidget(new RepairTabDivider(sourceRepair_));
    source->addWidget(repairTabSectionLabel(QStringLiteral("SOURCE REPAIR"), sourceRepair_));
    auto* review = new TextLabel(QStringLiteral("Review first \u2014 these prepare a tool, they do not apply it."),
                                 kitFont(Theme::Typography::supporting), Theme::textDim, sourceRepair_);
    review->setWrapping(true);
    review->setMaximumLines(2);
    source->addWidget(review);
    auto* sourceRow = new QHBoxLayout();
    sourceRow->setSpacing(6);
    sourceRow->addStretch(1);
    source->addLayout(sourceRow);
    column->addWidget(sourceRepair_);

    connect(apply_, &QAbstractButton::clicked, this, [this] { model_.applyArtifactPolish(); });
    connect(undo_, &QAbstractButton::clicked, this, [this] { model_.undoArtifactPolish(); });
}

ArtifactPolishCard::~ArtifactPolishCard() = default;

bool ArtifactPolishCard::undoShown() const { return !undo_->isHidden() && !undoFade_->leaving(); }

ArtifactIssueToggle* ArtifactPolishCard::toggle(const std::string& kind) const {
    for (const auto& [k, button] : toggleOf_)
        if (k == kind) return button;
    return nullptr;
}

QStringList ArtifactPolishCard::sourceActionTitles() const {
    QStringList titles;
    for (const RepairButton* button : sourceActions_) titles << button->title();
    return titles;
}

void ArtifactPolishCard::refresh(const model::ArtifactReport& report) {
    settings::SettingsStore& s = model_.settings();
    const auto summaries = artifactSortedSummaries(report.summaries);
    std::vector<std::string> kinds;
    for (const auto& summary : summaries) kinds.push_back(summary.kind);
    if (kinds != toggleKinds_) {
        for (auto& [kind, button] : toggleOf_) delete button;
        toggleOf_.clear();
        toggleKinds_ = kinds;
        for (const auto& summary : summaries) {
            auto* button = new ArtifactIssueToggle(artifact_toggle_look(summary, false), toggles_);
            button->setObjectName(QStringLiteral("artifactToggle.") + QString::fromStdString(summary.kind));
            const std::string kind = summary.kind;
            connect(button, &QAbstractButton::clicked, this, [this, kind] {
                auto enabled = model_.settings().artifactEnabledKinds();
                if (enabled.count(kind)) enabled.erase(kind);
                else enabled.insert(kind);
                model_.settings().setArtifactEnabledKinds(enabled);
            });
            toggles_->layout()->addWidget(button);
            toggleOf_.emplace_back(kind, button);
        }
    }
    const auto& enabled = s.artifactEnabledKinds();
    for (std::size_t i = 0; i < summaries.size(); ++i)
        toggleOf_[i].second->setLook(artifact_toggle_look(summaries[i], enabled.count(summaries[i].kind) > 0));

    for (const auto& [depth, button] : depths_) {
        const bool selected = s.artifactRepairDepth() == depth;
        RepairButtonLook look = button->look();
        look.ink = selected ? Theme::selectedAccentInk : Theme::textSecondary;
        look.fill = selected ? RepairButtonLook::Fill::horizontalGradient : RepairButtonLook::Fill::solid;
        look.fillFrom = selected ? repairFixed(Theme::accentStart) : Theme::lift(0.035);
        look.fillTo = selected ? repairFixed(Theme::accentEnd) : Theme::lift(0.035);
        look.selected = selected;
        button->setLook(look);
    }

    const bool live = artifactLiveIssueSelected(enabled);
    apply_->setLook(artifact_gradient_look(artifactApplyPolishTitle(enabled), QStringLiteral("wand.and.stars"), 34));
    apply_->setEnabled(live);
    kit::tip(apply_, artifactApplyPolishTooltip(enabled));
    apply_->setDisabledReason(artifactApplyPolishDisabledReason(enabled));
    const auto& undoState = s.artifactPolishUndoState();
    const bool undoable = undoState && model_.currentArtifactPolishSnapshot() == undoState->applied;
    if (undoable != undoWanted_) {
        // Undo Polish slides in from the trailing edge and out again, on the short motion.
        undoWanted_ = undoable;
        const kit::Motion::TransitionPair move =
            kit::Motion::transition(kit::Motion::TransitionKind::headerChip, kit::ThemeState::instance().reduceMotion());
        if (undoable) undoFade_->insert(move.insertion, kit::Motion::micro);
        else undoFade_->remove(move.removal, kit::Motion::micro);
    }

    const auto& summary = s.artifactLastApplySummary();
    if (summary != bannerText_) {
        bannerText_ = summary;
        delete banner_;
        banner_ = nullptr;
        if (summary) {
            const QString text = QString::fromStdString(*summary);
            const ArtifactBannerLook look = artifactResultBanner(text);
            banner_ = new kit::VelmarStatePanel(look.state, look.title, text, kit::VelmarStatePanelStyle::banner,
                                                std::nullopt, {},
                                                [this] { model_.settings().setArtifactLastApplySummary(std::nullopt); },
                                                std::nullopt, bannerSlot_);
            banner_->setObjectName(QStringLiteral("artifactPolishBanner"));
            bannerSlot_->layout()->addWidget(banner_);
        }
    }
    bannerSlot_->setVisible(banner_ != nullptr);
    clippingNote_->setVisible(artifactShowsClippingNote(enabled));

    const std::pair<bool, bool> key{report.recommendation.suggestDeNoise, report.recommendation.suggestDeClip};
    if (key != sourceKey_) {
        sourceKey_ = key;
        for (RepairButton* button : sourceActions_) delete button;
        sourceActions_.clear();
        auto* row = static_cast<QHBoxLayout*>(sourceRepair_->layout()->itemAt(3)->layout());
        int at = 0;
        for (const ArtifactSourceAction& action : artifactSourceActions(key.first, key.second)) {
            RepairButtonLook look;
            look.title = action.title;
            look.titleSize = 9;
            look.ink = Theme::Semantic::warningInk;
            look.fill = RepairButtonLook::Fill::solid;
            look.fillFrom = repairFixed(Theme::meterWarn.withAlpha(0.1));
            look.border = repairFixed(Theme::meterWarn.withAlpha(0.34));
            look.padX = 9;
            look.height = 27;
            auto* button = new RepairButton(look, sourceRepair_);
            kit::tip(button, QStringLiteral("Open Restore with a conservative starting amount. Preview and Apply are "
                                            "still required."));
            const std::string kind = action.kind;
            connect(button, &QAbstractButton::clicked, this, [this, kind] { model_.prepareArtifactSourceRepair(kind); });
            row->insertWidget(at++, button);
            sourceActions_.push_back(button);
        }
    }
    sourceRepair_->setVisible(!sourceActions_.empty());
}

}  // namespace velmar::ui::repair
