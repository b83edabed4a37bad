#include "ui/repair/uncompress_panel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

#include "document/app_model.h"
#include "ui/kit/motion.h"
#include "ui/kit/pills.h"
#include "ui/kit/spinner.h"
#include "ui/kit/text.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/repair/repair_controls.h"
#include "ui/repair/repair_panel_rules.h"
#include "ui/repair/repair_tab_parts.h"
#include "ui/repair/source_tab_rules.h"

namespace velmar::ui::repair {

using kit::kitFont;
using kit::TextLabel;
using kit::Theme;
using model::RepairTool;

namespace {

const QStringList& uncompress_info_lines() {
    static const QStringList lines{
        QStringLiteral("Restores macro-dynamics to a mix that arrived over-compressed: the level contrast between "
                       "sections, not individual transients (that is Impact, in Dynamics)."),
        QStringLiteral("Loudness range is the measure, not crest factor: slow compression leaves sample peaks alone "
                       "while pulling the body down, so crest actually rises on a squashed master and would read as "
                       "dynamic."),
        QStringLiteral("This is not a true de-compressor. Compression can be inverted in principle, but the original "
                       "settings cannot be recovered from the audio, and inverting a guess amplifies its own error. "
                       "This is a bounded expander instead, gentle by construction, so it cannot overshoot into "
                       "sounding gated."),
        QStringLiteral("Whole-track by design: expanding one section and not its neighbours would leave a level step "
                       "at each edge."),
        QStringLiteral("It only ever turns material down, so the peak never rises. The track gets quieter overall "
                       "and the mastering chain downstream sets the final level."),
        QStringLiteral("Runs before every other stage, like the other repair tools. Fix clipping first: Uncompress "
                       "cannot restore what a clipped peak destroyed."),
    };
    return lines;
}

// `color` with its opacity in each scheme scaled by `factor`.
kit::AdaptiveColor uncompress_scaled(kit::AdaptiveColor color, double factor) {
    color.dark.a *= factor;
    color.light.a *= factor;
    return color;
}

constexpr double SCALE_TRACK_HEIGHT = 34.0;
constexpr double SCALE_AXIS_HEIGHT = 12.0;

void uncompress_marker(QPainter& painter, double valueLU, double width, const QString& label,
                       const QColor& color, bool strong) {
    const double left = uncompressMarkerOffset(valueLU, width);
    const QFont font = kitFont(strong ? 10 : 9, QFont::Black);
    painter.setFont(font);
    painter.setPen(color);
    const QFontMetricsF metrics(font);
    const QRectF text(left, 0, 84, metrics.height());
    painter.drawText(text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip, label);
    const double barW = strong ? 3 : 2;
    const double barH = strong ? 12 : 10;
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(QRectF(left + 42 - barW / 2, metrics.height() + 2, barW, barH), barW / 2, barW / 2);
}

}  // namespace

LoudnessRangeScale::LoudnessRangeScale(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("loudnessRangeScale"));
    setMinimumHeight(int(SCALE_TRACK_HEIGHT + SCALE_AXIS_HEIGHT + 4));
    kit::repaintOnThemeChange(this);
}

void LoudnessRangeScale::setValues(double currentLU, std::optional<double> previousLU) {
    if (currentLU == current_ && previousLU == previous_) return;
    current_ = currentLU;
    previous_ = previousLU;
    update();
}

void LoudnessRangeScale::setDimmed(bool dimmed) {
    if (dimmed == dimmed_) return;
    dimmed_ = dimmed;
    update();
}

void LoudnessRangeScale::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A re-measure keeps the reading on screen, dimmed until the new one lands.
    painter.setOpacity(dimmed_ ? 0.45 : 1.0);
    const double w = width();
    // The zones: 0–3, 3–5 and 5–10 LU, their boundaries exactly at 0.3 and 0.5 of the width.
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(0, 13, w, 8), 4, 4);
    painter.save();
    painter.setClipPath(capsule);
    painter.fillRect(QRectF(0, 13, 0.3 * w - 2, 8), repairFixed(Theme::meterWarn.withAlpha(0.32)).resolve());
    painter.fillRect(QRectF(0.3 * w, 13, 0.2 * w - 2, 8), repairFixed(Theme::accent.withAlpha(0.3)).resolve());
    painter.fillRect(QRectF(0.5 * w, 13, 0.5 * w, 8), repairFaded(Theme::positive, 0.28).resolve());
    painter.restore();
    painter.fillRect(QRectF(0.39 * w, 25, 0.5 * w, 3), Theme::lift(0.16).resolve());
    if (uncompressShowsPrevious(previous_, current_))
        uncompress_marker(painter, *previous_, w, uncompressPreviousLabel(*previous_), Theme::textDim.resolve(), false);
    uncompress_marker(painter, current_, w, uncompressLoudnessText(current_), uncompressZoneColor(current_).resolve(),
                      true);
    const QRectF axis(0, SCALE_TRACK_HEIGHT + 2, w, SCALE_AXIS_HEIGHT);
    painter.setPen(Theme::textDim.resolve());
    painter.setFont(kitFont(8, QFont::Black));
    painter.drawText(axis, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("0"));
    painter.drawText(axis, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("10 LU"));
    painter.setFont(kitFont(8, QFont::DemiBold));
    painter.setPen(uncompress_scaled(Theme::textDim, 0.85).resolve());
    painter.drawText(axis, Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("typical finished masters"));
}

LevelPlot::LevelPlot(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("levelPlot"));
    setMinimumHeight(56);
    kit::repaintOnThemeChange(this);
}

void LevelPlot::setSeries(std::vector<double> series, std::optional<std::vector<double>> previous, double p10DB,
                          double p95DB, const kit::AdaptiveColor& tint) {
    series_ = std::move(series);
    previous_ = std::move(previous);
    p10_ = p10DB;
    p95_ = p95DB;
    tint_ = tint;
    update();
}

void LevelPlot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 0, -1, 0);
    painter.setPen(QPen(uncompress_scaled(Theme::stroke, 0.7).resolve(), 1.0));
    painter.setBrush(Theme::sink(0.22).resolve());
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.translate(box.topLeft());
    const double W = box.width();
    const double H = box.height();
    const double y95 = levelPlotY(p95_, p10_, p95_, H);
    const double y10 = levelPlotY(p10_, p10_, p95_, H);
    const QColor tint = tint_.resolve();
    QColor band = tint;
    band.setAlphaF(0.1 * tint.alphaF());
    painter.fillRect(QRectF(0, y95, W, std::max(y10 - y95, 0.0)), band);
    QColor guide = tint;
    guide.setAlphaF(0.45 * tint.alphaF());
    QPen dashed(guide, 1.0, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    dashed.setDashPattern({3.0, 3.0});
    painter.setPen(dashed);
    painter.drawLine(QPointF(0, y95), QPointF(W, y95));
    painter.drawLine(QPointF(0, y10), QPointF(W, y10));
    const auto polyline = [&](const std::vector<double>& levels) {
        const auto points = levelPlotPoints(levels, p10_, p95_, W, H);
        QPainterPath path;
        if (points.empty()) return path;
        path.moveTo(points.front());
        for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(points[i]);
        return path;
    };
    painter.setBrush(Qt::NoBrush);
    if (uncompressShowsPreviousCurve(previous_)) {
        painter.setPen(QPen(uncompress_scaled(Theme::textDim, 0.55).resolve(), 1.2));
        painter.drawPath(polyline(*previous_));
    }
    painter.setPen(QPen(tint, 1.8, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    painter.drawPath(polyline(series_));
}

UncompressPanel::UncompressPanel(document::AppModel& model, main::MainWindowState& state, QWidget* parent)
    : RepairReadoutTab(model, state, RepairTool::unCompress,
                       {[&model] { return model.effectiveInputURL(); },
                        [&model] { return model.dynamicsReportIsCurrent(); },
                        [&model] { return model.settings().isMeasuringDynamics(); },
                        [&model] { model.measureDynamics(); }},
                       parent) {
    setObjectName(QStringLiteral("uncompressPanel"));
    QWidget* card = readoutCard();
    QVBoxLayout* column = readoutColumn();
    auto* header = new QHBoxLayout();
    header->setSpacing(6);
    header->addWidget(repairTabSectionLabel(QStringLiteral("SOURCE DYNAMICS"), card));
    header->addWidget(new kit::InfoDot(QStringLiteral("UNCOMPRESS"), uncompress_info_lines(), card));
    header->addStretch(1);
    column->addLayout(header);

    measuring_ = new QWidget(card);
    auto* busy = new QHBoxLayout(measuring_);
    busy->setContentsMargins(0, 0, 0, 0);
    busy->setSpacing(7);
    busy->addWidget(new kit::Spinner(14.0, measuring_));
    busy->addWidget(new TextLabel(QStringLiteral("Measuring\u2026"), kitFont(11, QFont::DemiBold),
                                  Theme::textSecondary, measuring_));
    busy->addStretch(1);
    column->addWidget(measuring_);
    measure_ = new RepairRegionPill(QStringLiteral("Measure"), QStringLiteral("waveform.path.ecg"), card);
    measure_->setObjectName(QStringLiteral("uncompressMeasure"));
    kit::tip(measure_, QStringLiteral("Measure how much this source moves between sections."));
    column->addWidget(measure_, 0, Qt::AlignLeft);

    report_ = new QWidget(card);
    auto* body = new QVBoxLayout(report_);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(12);
    auto* verdictRow = new QHBoxLayout();
    verdictRow->setSpacing(22);
    auto* words = new QVBoxLayout();
    words->setSpacing(4);
    verdict_ = new TextLabel(QString(), kitFont(17, QFont::Black), Theme::textPrimary, report_);
    verdict_->setObjectName(QStringLiteral("uncompressVerdict"));
    verdict_->setWrapping(true);
    subLine_ = new TextLabel(QString(), kitFont(10, QFont::DemiBold), Theme::textSecondary, report_);
    subLine_->setObjectName(QStringLiteral("uncompressSubLine"));
    subLine_->setWrapping(true);
    words->addWidget(verdict_);
    words->addWidget(subLine_);
    verdictRow->addLayout(words, 1);
    verdictRow->addSpacing(8);
    range_ = new RepairTabStat(QStringLiteral("LOUDNESS RANGE"), report_);
    spread_ = new RepairTabStat(QStringLiteral("SECTION SPREAD"), report_);
    verdictRow->addWidget(range_, 0, Qt::AlignTop);
    verdictRow->addWidget(spread_, 0, Qt::AlignTop);
    body->addLayout(verdictRow);
    auto* scaleColumn = new QVBoxLayout();
    scaleColumn->setContentsMargins(0, 2, 0, 0);
    scaleColumn->setSpacing(7);
    scaleColumn->addWidget(repairTabSectionLabel(QStringLiteral("RANGE"), report_));
    scale_ = new LoudnessRangeScale(report_);
    scaleColumn->addWidget(scale_);
    body->addLayout(scaleColumn);

    plotRow_ = new QWidget(report_);
    auto* plotColumn = new QVBoxLayout(plotRow_);
    plotColumn->setContentsMargins(0, 0, 0, 0);
    plotColumn->setSpacing(6);
    auto* plotHeader = new QHBoxLayout();
    plotHeader->setSpacing(6);
    auto* plotTitle = new TextLabel(QStringLiteral("LEVEL OVER TIME"), kitFont(8, QFont::Black), Theme::textDim,
                                    plotRow_);
    plotTitle->setTracking(0.7);
    plotHeader->addWidget(plotTitle);
    plotHeader->addStretch(1);
    before_ = new TextLabel(QStringLiteral("\u2014 before"), kitFont(8, QFont::Black), Theme::textDim, plotRow_);
    plotHeader->addWidget(before_);
    plotColumn->addLayout(plotHeader);
    plot_ = new LevelPlot(plotRow_);
    plotColumn->addWidget(plot_, 1);
    auto* caption = new TextLabel(
        QStringLiteral("Dashed lines mark the quiet and loud ends the spread is measured between."),
        kitFont(8, QFont::DemiBold), uncompress_scaled(Theme::textDim, 0.85), plotRow_);
    caption->setWrapping(true);
    plotColumn->addWidget(caption);
    body->addWidget(plotRow_, 1);
    body->addSpacing(6);

    auto* actions = new QHBoxLayout();
    actions->setSpacing(8);
    useSuggested_ = new RepairRegionPill(QStringLiteral("Use Suggested"), QStringLiteral("wand.and.stars"), report_);
    useSuggested_->setObjectName(QStringLiteral("uncompressUseSuggested"));
    kit::tip(useSuggested_, QStringLiteral("Set the file-calibrated amount intended to reach healthy macro-dynamics "
                                           "in one safe pass when possible."));
    remeasure_ = new RepairButton(repairRegionPillLook(QStringLiteral("Re-measure"), QStringLiteral("arrow.clockwise")),
                                  report_);
    remeasure_->setObjectName(QStringLiteral("uncompressRemeasure"));
    actions->addWidget(useSuggested_);
    actions->addWidget(remeasure_);
    actions->addStretch(1);
    body->addLayout(actions);
    column->addWidget(report_, 1);
    column->addStretch(0);

    connect(measure_, &QAbstractButton::clicked, this, [this] { model_.measureDynamics(); });
    connect(remeasure_, &QAbstractButton::clicked, this, [this] { model_.measureDynamics(); });
    connect(useSuggested_, &QAbstractButton::clicked, this, [this] {
        const auto& report = model_.dynamicsReport();
        if (!report) return;
        model_.checkpoint();
        model_.setRepairAmount(RepairTool::unCompress, report->suggestedAmount);
    });
    remeasureInk_ = std::make_unique<kit::Animator>([this](double progress) { paintRemeasureInk(progress); });
    refreshNow();
}

UncompressPanel::~UncompressPanel() = default;

double UncompressPanel::remeasureInkProgress() const { return remeasureInk_->value(); }

void UncompressPanel::paintRemeasureInk(double progress) {
    RepairButtonLook look = remeasure_->look();
    look.ink = repairBlend(Theme::textSecondary, Theme::positive, progress);
    remeasure_->setLook(look);
}

void UncompressPanel::refresh() {
    const settings::SettingsStore& s = model_.settings();
    const bool measuring = s.isMeasuringDynamics();
    const auto& report = model_.dynamicsReport();
    const bool current = model_.dynamicsReportIsCurrent() && report.has_value();
    report_->setVisible(current);
    measuring_->setVisible(!current && measuring);
    measure_->setVisible(!current && !measuring);
    if (!current) return;

    const auto& history = model_.repairHistory();
    const bool uncompressed = std::any_of(history.begin(), history.end(),
                                          [](const auto& entry) { return entry.tool == RepairTool::unCompress; });
    const kit::AdaptiveColor tint = uncompressZoneColor(report->loudnessRange);
    verdict_->setText(QString::fromStdString(report->verdict));
    verdict_->setColor(tint);
    subLine_->setText(uncompressSubLine(report->loudnessRange, report->suggestedAmount, uncompressed));
    range_->setValue(uncompressLoudnessText(report->loudnessRange), Theme::textPrimary);
    spread_->setValue(uncompressSpreadText(report->shortTermSpreadDB), Theme::textPrimary);
    scale_->setValues(report->loudnessRange, model_.dynamicsPreviousLRA());
    scale_->setDimmed(measuring);
    const bool plot = uncompressShowsPlot(*report);
    plotRow_->setVisible(plot);
    if (plot) {
        plot_->setSeries(*report->timeline, model_.dynamicsPreviousTimeline(), *report->p10DB, *report->p95DB, tint);
        before_->setVisible(model_.dynamicsPreviousTimeline().has_value());
    }
    useSuggested_->setVisible(uncompressOffersSuggested(report->suggestedAmount, uncompressed));
    const RemeasureLook look = uncompressRemeasureLook(measuring, s.dynamicsMeasureJustLanded());
    RepairButtonLook button = repairRegionPillLook(look.title, look.symbol);
    button.spinner = look.spinner;
    button.ink = repairBlend(Theme::textSecondary, Theme::positive, remeasureInk_->value());
    remeasure_->setLook(button);
    // "Measured" turns the pill green and the return to "Re-measure" turns it back, on the short motion.
    const double ink = !look.spinner && s.dynamicsMeasureJustLanded() ? 1.0 : 0.0;
    if (ink != remeasureInk_->target()) remeasureInk_->animateTo(ink, kit::Motion::micro);
    remeasure_->setEnabled(look.enabled);
    remeasure_->setDisabledReason(look.enabled ? std::nullopt : std::optional<QString>(look.tooltip));
    kit::tip(remeasure_, look.tooltip);
}

}  // namespace velmar::ui::repair
