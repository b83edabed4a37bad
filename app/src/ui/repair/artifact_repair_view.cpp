#include "ui/repair/artifact_repair_view.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "document/app_model.h"
#include "ui/kit/pills.h"
#include "ui/kit/state_panel.h"
#include "ui/kit/text.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/main/refresher.h"
#include "ui/repair/artifact_view_rules.h"
#include "ui/repair/repair_controls.h"
#include "ui/repair/repair_model_binding.h"
#include "ui/repair/repair_panel_rules.h"
#include "ui/repair/repair_tab_parts.h"

namespace velmar::ui::repair {

using kit::kitFont;
using kit::TextLabel;
using kit::Theme;

namespace {

const QStringList& artifact_info_lines() {
    static const QStringList lines{
        QStringLiteral("Maps measurable pitch flutter, softened transients, resonant ringing, unstable stereo, "
                       "granular texture and clipping across the track."),
        QStringLiteral("It does not guess which generator made the song. The same artifacts can occur in stems, "
                       "codecs and conventional mixes. Mapping uses a compact analyzing panel and does not change "
                       "playback."),
        QStringLiteral("Apply Polish adjusts Velmar's live Air, Smoothness and Stereo tools. It never bakes source "
                       "repair automatically. Whole Track fallback is stated when no passage is reliable enough."),
    };
    return lines;
}

QColor artifact_with_opacity(const kit::AdaptiveColor& color, double opacity) {
    QColor resolved = color.resolve();
    resolved.setAlphaF(float(resolved.alphaF() * opacity));
    return resolved;
}

}  // namespace

// ---- The map ----

ArtifactTimelineMap::ArtifactTimelineMap(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("artifactTimelineMap"));
    setMinimumHeight(188);
    kit::repaintOnThemeChange(this);
}

void ArtifactTimelineMap::setReport(const model::ArtifactReport& report) {
    report_ = report;
    update();
}

void ArtifactTimelineMap::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double W = width();
    const double H = height();
    const auto& kinds = artifactKindOrder();
    const double h = H / double(kinds.size());
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, W, H), 10, 10);
    painter.save();
    painter.setClipPath(shape);
    painter.fillRect(rect(), Theme::sink(0.3).resolve());
    painter.setPen(QPen(artifact_with_opacity(Theme::stroke, 0.55), 1.0));
    for (std::size_t i = 1; i < kinds.size(); ++i)
        painter.drawLine(QPointF(ARTIFACT_MAP_LABEL_WIDTH, double(i) * h), QPointF(W, double(i) * h));
    for (const ArtifactMapBar& bar : artifactMapBars(report_, kinds, W)) {
        const kit::AdaptiveColor color = artifactKindColor(bar.kind);
        const QRectF box(bar.x, bar.lane * h + 5, bar.width, h - 10);
        painter.setPen(Qt::NoPen);
        painter.setBrush(artifact_with_opacity(color, bar.fillOpacity));
        painter.drawRoundedRect(box, 4, 4);
        painter.setPen(QPen(artifact_with_opacity(color, bar.outlineOpacity), 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
    QFont font = kitFont(8, QFont::Black);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.25);
    painter.setFont(font);
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const double top = double(i) * h;
        painter.setPen(Qt::NoPen);
        painter.setBrush(artifactKindColor(kinds[i]).resolve());
        painter.drawEllipse(QRectF(10, top + h / 2 - 3, 6, 6));
        painter.setPen(Theme::textSecondary.resolve());
        painter.drawText(QRectF(22, top, 70, h), Qt::AlignLeft | Qt::AlignVCenter, artifactLaneLabel(kinds[i]));
    }
    painter.restore();
    painter.setPen(QPen(Theme::stroke.resolve(), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

// ---- The badge ----

ArtifactScoreBadge::ArtifactScoreBadge(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("artifactScoreBadge"));
    setFixedHeight(24);
    kit::repaintOnThemeChange(this);
}

void ArtifactScoreBadge::setScore(double score) {
    score_ = score;
    verdict_ = artifactScoreVerdict(score).text;
    setAccessibleName(verdict_);
    updateGeometry();
    update();
}

QSize ArtifactScoreBadge::sizeHint() const {
    QFont font = kitFont(8, QFont::Black);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.45);
    return {int(9 + 6 + 6 + QFontMetricsF(font).horizontalAdvance(verdict_) + 9 + 1), 24};
}

void ArtifactScoreBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(Theme::stroke.resolve(), 1.0));
    painter.setBrush(Theme::sink(0.22).resolve());
    painter.drawRoundedRect(shape, shape.height() / 2, shape.height() / 2);
    const ArtifactVerdict verdict = artifactScoreVerdict(score_);
    painter.setPen(Qt::NoPen);
    painter.setBrush(verdict.dot.resolve());
    painter.drawEllipse(QRectF(9, height() / 2.0 - 3, 6, 6));
    QFont font = kitFont(8, QFont::Black);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.45);
    painter.setFont(font);
    painter.setPen(Theme::textSecondary.resolve());
    painter.drawText(QRectF(21, 0, width() - 21, height()), Qt::AlignLeft | Qt::AlignVCenter, verdict.text);
}

// ---- The view ----

ArtifactRepairView::ArtifactRepairView(document::AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("artifactRepairView"));
    refresher_ = std::make_unique<main::Refresher>([this] { refresh(); });
    autoStart_ = std::make_unique<RepairAutoStart>(RepairAutoStart::Probe{
        [this] { return model_.effectiveInputURL(); }, [this] { return model_.artifactAnalysisIsCurrent(); },
        [this] { return model_.settings().isScanningArtifacts(); },
        // The model keeps the once-per-source rule across views and counts a restart mid-run.
        [this] { model_.scanArtifactsAutomatically(); }});

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* header = new QHBoxLayout();
    header->setSpacing(10);
    auto* words = new QVBoxLayout();
    words->setSpacing(3);
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(6);
    titleRow->addWidget(repairTabSectionLabel(QStringLiteral("ARTIFACT REPAIR"), this));
    titleRow->addWidget(new kit::InfoDot(QStringLiteral("ARTIFACT REPAIR"), artifact_info_lines(), this));
    titleRow->addStretch(1);
    words->addLayout(titleRow);
    words->addWidget(new TextLabel(
        QStringLiteral("Find where synthetic texture becomes audible, then apply only the polish you want."),
        kitFont(11, QFont::DemiBold), Theme::textSecondary, this));
    header->addLayout(words, 1);
    header->addSpacing(12);
    RepairButtonLook scan;
    scan.symbol = QStringLiteral("waveform.badge.magnifyingglass");
    scan.title = QStringLiteral("Scan Track");
    scan.ink = Theme::textPrimary;
    scan.fill = RepairButtonLook::Fill::solid;
    scan.fillFrom = Theme::lift(0.055);
    scan.border = Theme::stroke;
    scan.padX = 12;
    scan.height = 30;
    scan_ = new RepairButton(scan, this);
    scan_->setObjectName(QStringLiteral("artifactScanButton"));
    header->addWidget(scan_, 0, Qt::AlignVCenter);
    column->addLayout(header);

    scanning_ = new kit::VelmarStatePanel(
        kit::VelmarWorkspaceState::analyzing, QStringLiteral("Mapping artifact patterns"),
        QStringLiteral("Reading representative moments across the full track without touching playback."),
        kit::VelmarStatePanelStyle::panel, std::nullopt, {}, {}, 210.0, this);
    column->addWidget(scanning_);
    empty_ = new kit::VelmarStatePanel(
        kit::VelmarWorkspaceState::playToAnalyze, QStringLiteral("Map repairable artifacts across this track"),
        QStringLiteral("The scan is diagnostic. Nothing changes until you choose what to apply."),
        kit::VelmarStatePanelStyle::panel, QStringLiteral("Scan Track"), [this] { model_.scanArtifacts(); }, {}, 210.0,
        this);
    column->addWidget(empty_);

    report_ = new QWidget(this);
    auto* report = new QVBoxLayout(report_);
    report->setContentsMargins(0, 0, 0, 0);
    report->setSpacing(12);
    auto* top = new QHBoxLayout();
    top->setSpacing(12);
    auto* left = new QVBoxLayout();
    left->setSpacing(10);

    auto* mapCard = new RepairTabCard(report_);
    auto* mapColumn = new QVBoxLayout(mapCard);
    mapColumn->setContentsMargins(14, 14, 14, 14);
    mapColumn->setSpacing(10);
    auto* mapHeader = new QHBoxLayout();
    mapHeader->addWidget(repairTabSectionLabel(QStringLiteral("ISSUE MAP"), mapCard));
    mapHeader->addStretch(1);
    badge_ = new ArtifactScoreBadge(mapCard);
    mapHeader->addWidget(badge_);
    mapColumn->addLayout(mapHeader);
    map_ = new ArtifactTimelineMap(mapCard);
    mapColumn->addWidget(map_);
    auto* axis = new QHBoxLayout();
    auto* zero = new TextLabel(QStringLiteral("0:00"), kitFont(9, QFont::Bold), Theme::textDim, mapCard);
    zero->setTabularDigits(true);
    duration_ = new TextLabel(QString(), kitFont(9, QFont::Bold), Theme::textDim, mapCard);
    duration_->setObjectName(QStringLiteral("artifactMapDuration"));
    duration_->setTabularDigits(true);
    axis->addWidget(zero);
    axis->addStretch(1);
    axis->addWidget(duration_);
    mapColumn->addLayout(axis);
    left->addWidget(mapCard);

    auto* momentsCard = new RepairTabCard(report_);
    auto* momentsColumn = new QVBoxLayout(momentsCard);
    momentsColumn->setContentsMargins(12, 12, 12, 12);
    momentsColumn->setSpacing(7);
    momentsTitle_ = repairTabSectionLabel(QString(), momentsCard);
    momentsTitle_->setObjectName(QStringLiteral("artifactMomentsTitle"));
    momentsColumn->addWidget(momentsTitle_);
    moments_ = new QWidget(momentsCard);
    auto* momentRows = new QVBoxLayout(moments_);
    momentRows->setContentsMargins(0, 0, 0, 0);
    momentRows->setSpacing(7);
    momentsColumn->addWidget(moments_);
    noMoments_ = new kit::VelmarStatePanel(
        kit::VelmarWorkspaceState::noIssue, std::nullopt,
        QStringLiteral("No recurring artifact pattern crossed Velmar's conservative reporting threshold."),
        kit::VelmarStatePanelStyle::banner, std::nullopt, {}, {}, std::nullopt, momentsCard);
    momentsColumn->addWidget(noMoments_);
    left->addWidget(momentsCard);
    top->addLayout(left, 1);

    polish_ = new ArtifactPolishCard(model_, report_);
    polish_->setFixedWidth(350);
    top->addWidget(polish_, 0, Qt::AlignTop);
    report->addLayout(top);
    deck_ = new ArtifactProcessorDeck(model_, report_);
    report->addWidget(deck_);
    column->addWidget(report_);
    column->addStretch(1);

    connect(scan_, &QAbstractButton::clicked, this, [this] { model_.scanArtifacts(); });
    watchRepairModel(model_, this, [this] { refresher_->request(); });
    refresh();
}

ArtifactRepairView::~ArtifactRepairView() = default;

void ArtifactRepairView::flush() { refresher_->flush(); }

void ArtifactRepairView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresher_->request();
}

QStringList ArtifactRepairView::momentRanges() const {
    QStringList ranges;
    for (const TextLabel* label : momentRanges_) ranges << label->text();
    return ranges;
}

void ArtifactRepairView::refresh() {
    const settings::SettingsStore& s = model_.settings();
    if (isVisible()) autoStart_->check();
    const bool scanning = s.isScanningArtifacts();
    const bool analysisCurrent = model_.artifactAnalysisIsCurrent();
    RepairButtonLook look = scan_->look();
    look.title = artifactScanButtonTitle(analysisCurrent);
    scan_->setLook(look);
    scan_->setEnabled(!scanning);
    kit::tip(scan_, artifactScanButtonTooltip(scanning));
    scan_->setDisabledReason(scanning ? std::optional<QString>(artifactScanButtonHint(scanning)) : std::nullopt);

    const auto& report = s.artifactReport();
    const bool reportShown = !scanning && analysisCurrent && report.has_value();
    scanning_->setVisible(scanning);
    empty_->setVisible(!scanning && !reportShown);
    report_->setVisible(reportShown);
    if (!reportShown) return;
    if (shown_ != report) showReport(*report);
    polish_->refresh(*report);
    deck_->refresh();
}

void ArtifactRepairView::showReport(const model::ArtifactReport& report) {
    shown_ = report;
    map_->setReport(report);
    badge_->setScore(report.overallScore);
    duration_->setText(artifactFormatTime(report.durationSec));
    momentsTitle_->setText(artifactMomentsTitle(!report.findings.empty()));
    qDeleteAll(moments_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    momentRanges_.clear();
    for (std::size_t index : artifactStrongestMoments(report.findings)) {
        const auto& finding = report.findings[index];
        const kit::AdaptiveColor color = artifactKindColor(finding.kind);
        auto* row = new QWidget(moments_);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(9);
        auto* dot = new RepairTabDot(color, 6, row);
        auto* range = new TextLabel(artifactMomentRange(finding.startSec, finding.endSec), kitFont(9, QFont::Black),
                                    Theme::textPrimary, row);
        range->setTabularDigits(true);
        range->setFixedWidth(72);
        auto* label = new TextLabel(QString::fromStdString(finding.label), kitFont(9, QFont::Bold), color, row);
        label->setFixedWidth(104);
        auto* detail = new TextLabel(QString::fromStdString(finding.detail), kitFont(9, QFont::DemiBold),
                                     Theme::textSecondary, row);
        line->addWidget(dot);
        line->addWidget(range);
        line->addWidget(label);
        line->addWidget(detail, 1);
        moments_->layout()->addWidget(row);
        momentRanges_.push_back(range);
    }
    moments_->setVisible(!report.findings.empty());
    noMoments_->setVisible(report.findings.empty());
}

}  // namespace velmar::ui::repair
