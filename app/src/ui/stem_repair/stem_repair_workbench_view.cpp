#include "ui/stem_repair/stem_repair_workbench_view.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "document/app_model.h"
#include "ui/kit/buttons.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/main/refresher.h"
#include "ui/stem_repair/stem_repair_rules.h"
#include "ui/stem_repair/stem_spectral_selection_overlay.h"
#include "ui/viz/repair_spectrogram_view.h"

namespace velmar::ui::stems {

using kit::kitFont;
using kit::TextLabel;
using kit::Theme;
using kit::VelmarChip;
using kit::VelmarChipKind;

const QString StemRepairWorkbenchView::SPECTRUM_CAPTION =
    QStringLiteral("Select a passage on the waveform and refresh to zoom in. Drag a rectangle here to target its frequencies.");

namespace {

VelmarChip* quietChip(const QString& title, const std::optional<QString>& symbol, QWidget* parent) {
    return new VelmarChip(title, symbol, VelmarChipKind::quiet, true, true, std::nullopt, true, parent);
}

QFont benchCaptionFont() { return kitFont(10, QFont::Normal); }

}  // namespace

StemFindingRow::StemFindingRow(document::AppModel& model, model::Stem stem, model::RepairFinding finding, QWidget* parent)
    : QWidget(parent), finding_(std::move(finding)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    line_ = new TextLabel(stemFindingLine(finding_, QLocale()), kitFont(11, QFont::DemiBold), Theme::textPrimary, this);
    auto* detail = new TextLabel(QString::fromStdString(finding_.detail), benchCaptionFont(), Theme::textSecondary, this);
    detail->setWrapping(true);
    texts->addWidget(line_);
    texts->addWidget(detail);
    row->addLayout(texts, 1);
    select_ = quietChip(QStringLiteral("Select"), std::nullopt, this);
    preview_ = quietChip(QStringLiteral("Preview"), std::nullopt, this);
    skip_ = quietChip(QStringLiteral("Skip"), std::nullopt, this);
    for (auto* button : {select_, preview_, skip_}) row->addWidget(button, 0, Qt::AlignVCenter);
    auto* m = &model;
    connect(select_, &QAbstractButton::clicked, this, [m, stem, this] { m->reviewStemFinding(finding_, stem, false); });
    connect(preview_, &QAbstractButton::clicked, this, [m, stem, this] { m->reviewStemFinding(finding_, stem, true); });
    connect(skip_, &QAbstractButton::clicked, this, [m, stem, this] {
        const model::RepairFinding skipped = finding_;
        m->skipStemFinding(skipped, stem);
    });
}

StemRepairWorkbenchView::StemRepairWorkbenchView(document::AppModel& model, model::Stem stem, QWidget* parent)
    : QWidget(parent), model_(model), stem_(std::move(stem)) {
    setObjectName(QStringLiteral("stemRepairWorkbench"));
    auto* card = new QVBoxLayout(this);
    card->setContentsMargins(14, 14, 14, 14);
    card->setSpacing(12);

    actions_ = new QWidget(this);
    auto* actionRow = new QHBoxLayout(actions_);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(8);
    scan_ = quietChip(QStringLiteral("Scan Stem"), QStringLiteral("waveform.and.magnifyingglass"), actions_);
    spectrumToggle_ = quietChip(stemSpectrumToggleTitle(false), QStringLiteral("rectangle.dashed"), actions_);
    refreshSpectrum_ = quietChip(QStringLiteral("Refresh Spectrum"), std::nullopt, actions_);
    actionRow->addWidget(scan_);
    actionRow->addWidget(spectrumToggle_);
    actionRow->addWidget(refreshSpectrum_);
    actionRow->addStretch(1);
    actionRow->addWidget(new TextLabel(QStringLiteral("Review before applying"), benchCaptionFont(), Theme::textSecondary, actions_));
    card->addWidget(actions_);
    connect(scan_, &QAbstractButton::clicked, this, [this] { model_.scanStemRepairs(stem_); });
    connect(spectrumToggle_, &QAbstractButton::clicked, this, [this] { toggleSpectrum(); });
    connect(refreshSpectrum_, &QAbstractButton::clicked, this, [this] { model_.loadStemRepairSpectrogram(stem_); });

    spectrumSection_ = new QWidget(this);
    auto* spectrumColumn = new QVBoxLayout(spectrumSection_);
    spectrumColumn->setContentsMargins(0, 0, 0, 0);
    spectrumColumn->setSpacing(6);
    spectrogram_ = new viz::RepairSpectrogramView(spectrumSection_);
    spectrogram_->setFixedHeight(SPECTRUM_HEIGHT);
    spectrumColumn->addWidget(spectrogram_);
    spectrogram_->installEventFilter(this);
    auto* caption = new TextLabel(SPECTRUM_CAPTION, benchCaptionFont(), Theme::textSecondary, spectrumSection_);
    caption->setWrapping(true);
    spectrumColumn->addWidget(caption);
    card->addWidget(spectrumSection_);

    findingsSection_ = new QWidget(this);
    auto* findingsColumn = new QVBoxLayout(findingsSection_);
    findingsColumn->setContentsMargins(0, 0, 0, 0);
    findingsColumn->setSpacing(8);
    noFindings_ = new TextLabel(NO_STEM_FINDINGS_TEXT, benchCaptionFont(), Theme::textSecondary, findingsSection_);
    findingsColumn->addWidget(noFindings_);
    findingsHeader_ = makeFindingsHeader(false);
    findingsColumn->addWidget(findingsHeader_, 0, Qt::AlignLeft);
    findingsScroll_ = new QScrollArea(findingsSection_);
    findingsScroll_->setWidgetResizable(true);
    findingsScroll_->setFrameShape(QFrame::NoFrame);
    findingsScroll_->setMaximumHeight(FINDINGS_MAX_HEIGHT);
    auto* rowsHolder = new QWidget;
    rowsColumn_ = new QVBoxLayout(rowsHolder);
    rowsColumn_->setContentsMargins(0, 0, 0, 0);
    rowsColumn_->setSpacing(10);
    rowsColumn_->addStretch(1);
    findingsScroll_->setWidget(rowsHolder);
    findingsColumn->addWidget(findingsScroll_);
    card->addWidget(findingsSection_);

    kit::repaintOnThemeChange(this);
    refresher_ = std::make_unique<main::Refresher>([this] { refresh(); });
    connect(&model_, &document::AppModel::documentChanged, this, [this](document::DocProp prop) {
        switch (prop) {
        case document::DocProp::stems:
        case document::DocProp::stemRepairBusy:
        case document::DocProp::stemRepairFindings:
        case document::DocProp::stemRepairScanSources:
        case document::DocProp::stemRepairSpectrograms:
        case document::DocProp::stemRepairDraft: refresher_->request(); break;
        default: break;
        }
    });
    refresh();
}

StemRepairWorkbenchView::~StemRepairWorkbenchView() = default;

void StemRepairWorkbenchView::setStem(const model::Stem& stem) {
    stem_ = stem;
    if (overlay_) overlay_->setStem(stem);
    refresher_->request();
}

void StemRepairWorkbenchView::flush() { refresher_->flush(); }

bool StemRepairWorkbenchView::busy() const { return model_.stemRepairBusy().count(stem_.id) != 0; }

void StemRepairWorkbenchView::toggleSpectrum() {
    spectrum_ = !spectrum_;
    // Showing the section again reloads the spectrogram; hiding it keeps the model's.
    if (spectrum_) model_.loadStemRepairSpectrogram(stem_);
    refresh();
}

kit::VelmarChip* StemRepairWorkbenchView::makeFindingsHeader(bool expanded) {
    auto* header = quietChip(stemFindingsTitle(0), expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                             findingsSection_);
    connect(header, &QAbstractButton::clicked, this, [this] { setFindingsExpanded(!expanded_); });
    return header;
}

void StemRepairWorkbenchView::setFindingsExpanded(bool expanded) {
    if (expanded != expanded_) {
        // The header's chevron points down while the group is open.
        auto* header = makeFindingsHeader(expanded);
        delete findingsSection_->layout()->replaceWidget(findingsHeader_, header);
        findingsHeader_->deleteLater();
        findingsHeader_ = header;
    }
    expanded_ = expanded;
    refresh();
}

void StemRepairWorkbenchView::refresh() {
    const bool working = busy();
    actions_->setEnabled(!working);
    spectrumToggle_->setTitle(stemSpectrumToggleTitle(spectrum_));
    refreshSpectrum_->setVisible(spectrum_);
    spectrumSection_->setVisible(spectrum_);

    const auto& spectrograms = model_.stemRepairSpectrograms();
    const auto found = spectrograms.find(stem_.id);
    std::optional<model::RepairSpectrogram> spectrogram;
    if (found != spectrograms.end()) spectrogram = found->second;
    if (spectrogram_->spectrogram() != spectrogram) spectrogram_->setSpectrogram(spectrogram);
    spectrogram_->setLoading(working);
    if (spectrogram) {
        if (!overlay_) {
            overlay_ = new StemSpectralSelectionOverlay(model_, stem_, *spectrogram, spectrogram_);
            overlay_->setGeometry(spectrogram_->rect());
            overlay_->show();
        } else if (overlay_->spectrum().regionStart != spectrogram->regionStart ||
                   overlay_->spectrum().regionEnd != spectrogram->regionEnd || overlay_->spectrum().fMin != spectrogram->fMin ||
                   overlay_->spectrum().fMax != spectrogram->fMax) {
            overlay_->setSpectrum(*spectrogram);
        }
        overlay_->setEnabled(!working);
        overlay_->update();
    } else if (overlay_) {
        delete overlay_;
        overlay_ = nullptr;
    }

    // Only a scan of the file the stem plays now is shown.
    const auto& sources = model_.stemRepairScanSources();
    const auto& findings = model_.stemRepairFindings();
    const auto source = sources.find(stem_.id);
    const auto list = findings.find(stem_.id);
    const bool current = source != sources.end() && list != findings.end() &&
                         source->second == stem_.url.toLocalFile().toStdString();
    findingsSection_->setVisible(current);
    if (!current) {
        rebuildRows({});
        return;
    }
    const bool none = list->second.empty();
    noFindings_->setVisible(none);
    findingsHeader_->setVisible(!none);
    findingsHeader_->setTitle(stemFindingsTitle(list->second.size()));
    findingsScroll_->setVisible(!none && expanded_);
    rebuildRows(expanded_ ? list->second : std::vector<model::RepairFinding>{});
    for (auto* row : rows_) row->setEnabled(!working);
    // As tall as its rows, up to the list's limit; longer lists scroll.
    if (QWidget* holder = findingsScroll_->widget()) {
        holder->adjustSize();
        findingsScroll_->setFixedHeight(std::min(holder->sizeHint().height(), FINDINGS_MAX_HEIGHT));
    }
}

void StemRepairWorkbenchView::rebuildRows(const std::vector<model::RepairFinding>& findings) {
    std::vector<std::string> ids;
    ids.reserve(findings.size());
    for (const auto& finding : findings) ids.push_back(finding.id());
    if (ids == shownIDs_) return;
    shownIDs_ = ids;
    for (auto* row : rows_) row->deleteLater();
    rows_.clear();
    int at = 0;
    for (const auto& finding : findings) {
        auto* row = new StemFindingRow(model_, stem_, finding);
        rowsColumn_->insertWidget(at++, row);
        rows_.push_back(row);
    }
}

bool StemRepairWorkbenchView::eventFilter(QObject* watched, QEvent* event) {
    // The overlay fills the spectrogram's area at every size.
    if (watched == spectrogram_ && event->type() == QEvent::Resize && overlay_) overlay_->setGeometry(spectrogram_->rect());
    return QWidget::eventFilter(watched, event);
}

void StemRepairWorkbenchView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.fillPath(card, Theme::lift(0.03).resolve());
    painter.setPen(QPen(Theme::stroke.resolve(), 1.0));
    painter.drawPath(card);
}

}  // namespace velmar::ui::stems
