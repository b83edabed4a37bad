#include "ui/repair/diagnose_panel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "document/app_model.h"
#include "ui/kit/pills.h"
#include "ui/kit/spinner.h"
#include "ui/kit/state_panel.h"
#include "ui/kit/text.h"
#include "ui/kit/tooltips.h"
#include "ui/repair/repair_controls.h"
#include "ui/repair/repair_tab_parts.h"
#include "ui/repair/source_tab_rules.h"

namespace velmar::ui::repair {

using kit::kitFont;
using kit::TextLabel;
using kit::Theme;

namespace {

const QStringList& diagnose_info_lines() {
    static const QStringList lines{
        QStringLiteral("Reports what the file actually is before anything is done to it: how far its bandwidth "
                       "extends, whether it clips, and where its true peak sits."),
        QStringLiteral("Bandwidth is the tell for a source that has been through a lossy codec. It only says so when "
                       "the evidence is unambiguous, because where energy ends is mostly content: measured across "
                       "real masters, genuine WAVs ended anywhere from 18 to 24 kHz, and one professionally mastered "
                       "file fell more steeply past 20 kHz than a 256 kbps AAC did. The cutoff is always shown so you "
                       "can judge borderline material yourself."),
        QStringLiteral("Alignment finds the two channel faults that width and Mono Bass cannot fix: a polarity flip, "
                       "which makes the track collapse when summed to mono, and an L/R timing offset, which combs "
                       "the centre."),
        QStringLiteral("Both are detected by cross-correlation with a phase transform, which weights all frequencies "
                       "equally instead of locking onto whichever band is loudest. It is proposed, never applied on "
                       "its own, because a deliberately wide mix can read low correlation without being broken."),
        QStringLiteral("Correcting alignment runs before every other repair, since everything downstream is better "
                       "off seeing correctly phased audio."),
    };
    return lines;
}

}  // namespace

DiagnosePanel::DiagnosePanel(document::AppModel& model, main::MainWindowState& state, QWidget* parent)
    : RepairReadoutTab(model, state, model::RepairTool::alignment,
                       {[&model] { return model.effectiveInputURL(); },
                        [&model] { return model.sourceAnalysisIsCurrent(); },
                        [&model] { return model.settings().isCheckingSource(); }, [&model] { model.analyzeSource(); }},
                       parent) {
    setObjectName(QStringLiteral("sourcePanel"));
    QWidget* card = readoutCard();
    QVBoxLayout* column = readoutColumn();
    auto* header = new QHBoxLayout();
    header->setSpacing(6);
    auto* title = new TextLabel(QStringLiteral("DIAGNOSE"), kitFont(8, QFont::Black), Theme::textDim, card);
    title->setTracking(0.7);
    header->addWidget(title);
    header->addWidget(new kit::InfoDot(QStringLiteral("DIAGNOSE"), diagnose_info_lines(), card));
    header->addStretch(1);
    analysing_ = new QWidget(card);
    auto* busy = new QHBoxLayout(analysing_);
    busy->setContentsMargins(0, 0, 0, 0);
    busy->setSpacing(5);
    busy->addWidget(new kit::Spinner(11.0, analysing_));
    busy->addWidget(new TextLabel(QStringLiteral("Analysing\u2026"), kitFont(10, QFont::Black), Theme::textSecondary,
                                  analysing_));
    header->addWidget(analysing_);
    column->addLayout(header);

    run_ = new RepairRegionPill(QStringLiteral("Run Diagnosis"), QStringLiteral("waveform.badge.magnifyingglass"), card);
    run_->setObjectName(QStringLiteral("diagnoseRun"));
    kit::tip(run_, QStringLiteral("Diagnose the source: bandwidth, clipping, true peak and channel alignment."));
    column->addWidget(run_, 0, Qt::AlignLeft);

    diagnosis_ = new QWidget(card);
    auto* body = new QVBoxLayout(diagnosis_);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(12);
    auto* stats = new QHBoxLayout();
    stats->setSpacing(22);
    const QString labels[] = {QStringLiteral("BANDWIDTH"), QStringLiteral("TRUE PEAK"), QStringLiteral("CLIPPED"),
                              QStringLiteral("CORRELATION")};
    for (int i = 0; i < 4; ++i) {
        stats_[i] = new RepairTabStat(labels[i], diagnosis_);
        stats->addWidget(stats_[i], 0, Qt::AlignTop);
    }
    stats->addStretch(1);
    body->addLayout(stats);
    lossy_ = new TextLabel(QString(), kitFont(11, QFont::DemiBold), repairFixed(Theme::meterWarn), diagnosis_);
    lossy_->setObjectName(QStringLiteral("diagnoseLossyNote"));
    lossy_->setWrapping(true);
    body->addWidget(lossy_);
    body->addWidget(new RepairTabDivider(diagnosis_));
    body->addWidget(repairTabSectionLabel(QStringLiteral("PHASE"), diagnosis_));
    bannerSlot_ = new QWidget(diagnosis_);
    new QVBoxLayout(bannerSlot_);
    bannerSlot_->layout()->setContentsMargins(0, 0, 0, 0);
    body->addWidget(bannerSlot_);
    fault_ = new QWidget(diagnosis_);
    auto* fault = new QVBoxLayout(fault_);
    fault->setContentsMargins(0, 0, 0, 0);
    fault->setSpacing(8);
    headline_ = new TextLabel(QString(), kitFont(14, QFont::Black), Theme::Semantic::warningInk, fault_);
    headline_->setObjectName(QStringLiteral("diagnoseFaultHeadline"));
    headline_->setWrapping(true);
    detail_ = new TextLabel(QString(), kitFont(11, QFont::DemiBold), Theme::textSecondary, fault_);
    detail_->setWrapping(true);
    fault->addWidget(headline_);
    fault->addWidget(detail_);
    body->addWidget(fault_);
    body->addSpacing(6);
    auto* actions = new QHBoxLayout();
    actions->setSpacing(8);
    useCorrection_ = new RepairRegionPill(QStringLiteral("Use Correction"), QStringLiteral("wand.and.stars"), diagnosis_);
    useCorrection_->setObjectName(QStringLiteral("diagnoseUseCorrection"));
    kit::tip(useCorrection_, QStringLiteral("Arm the detected correction. Preview it before applying."));
    clear_ = new RepairRegionPill(QStringLiteral("Clear"), QStringLiteral("xmark"), diagnosis_);
    clear_->setObjectName(QStringLiteral("diagnoseClear"));
    kit::tip(clear_, QStringLiteral("Disarm the correction without applying it."));
    reanalyse_ = new RepairRegionPill(QStringLiteral("Re-analyse"), QStringLiteral("arrow.clockwise"), diagnosis_);
    reanalyse_->setObjectName(QStringLiteral("diagnoseReanalyse"));
    kit::tip(reanalyse_, QStringLiteral("Diagnose the current working source again."));
    actions->addWidget(useCorrection_);
    actions->addWidget(clear_);
    actions->addWidget(reanalyse_);
    actions->addStretch(1);
    body->addLayout(actions);
    column->addWidget(diagnosis_);
    column->addStretch(1);

    connect(run_, &QAbstractButton::clicked, this, [this] { model_.analyzeSource(); });
    connect(reanalyse_, &QAbstractButton::clicked, this, [this] { model_.analyzeSource(); });
    connect(useCorrection_, &QAbstractButton::clicked, this, [this] { model_.armDetectedAlignment(); });
    connect(clear_, &QAbstractButton::clicked, this, [this] { model_.clearArmedAlignment(); });
    refreshNow();
}

void DiagnosePanel::refresh() {
    const settings::SettingsStore& s = model_.settings();
    const bool checking = s.isCheckingSource();
    const auto& quality = s.sourceCheckReport();
    const auto& alignment = s.alignmentReport();
    const bool current = model_.sourceAnalysisIsCurrent() && quality && alignment;
    analysing_->setVisible(checking);
    diagnosis_->setVisible(current);
    run_->setVisible(!current && !checking);
    if (!current) return;

    stats_[0]->setValue(diagnoseKilohertzText(quality->spectralCutoffHz),
                        diagnoseBandwidthColor(quality->lossySourceLikely));
    stats_[1]->setValue(diagnoseTruePeakText(quality->truePeakDB), diagnoseTruePeakColor(quality->truePeakDB));
    stats_[2]->setValue(diagnoseClippedText(quality->clippedSamples, quality->clippedPercent),
                        diagnoseClippedColor(quality->clippedSamples));
    stats_[3]->setValue(diagnoseCorrelationText(alignment->correlation),
                        diagnoseCorrelationColor(alignment->correlation));
    lossy_->setVisible(quality->lossySourceLikely);
    if (quality->lossySourceLikely) lossy_->setText(diagnoseLossyNote(quality->spectralCutoffHz));

    const bool fault = diagnoseAlignmentFault(model_.sourceAnalysisIsCurrent(), alignment);
    fault_->setVisible(fault);
    if (fault) {
        headline_->setText(diagnoseFaultHeadline(*alignment));
        detail_->setText(diagnoseFaultDetail(*alignment));
    }
    std::optional<QString> key;
    if (!alignment->stereo) key = QStringLiteral("mono");
    else if (!fault) key = diagnoseAlignedText(alignment->correlation);
    if (key != bannerKey_) {
        bannerKey_ = key;
        delete banner_;
        banner_ = nullptr;
        if (key) {
            const bool mono = !alignment->stereo;
            banner_ = new kit::VelmarStatePanel(
                kit::VelmarWorkspaceState::noIssue,
                mono ? std::optional<QString>(QStringLiteral("Nothing to align")) : std::nullopt,
                mono ? QStringLiteral("This file is mono.") : *key, kit::VelmarStatePanelStyle::banner, std::nullopt,
                {}, {}, std::nullopt, bannerSlot_);
            bannerSlot_->layout()->addWidget(banner_);
        }
    }
    bannerSlot_->setVisible(banner_ != nullptr);
    useCorrection_->setVisible(fault);
    clear_->setVisible(diagnoseCorrectionArmed(s.alignFlipPolarity(), s.alignDelaySamples()));
}

}  // namespace velmar::ui::repair
