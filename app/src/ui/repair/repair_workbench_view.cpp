#include "ui/repair/repair_workbench_view.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "document/app_model.h"
#include "ui/kit/glyph_view.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/mini_slider.h"
#include "ui/kit/pills.h"
#include "ui/kit/spinner.h"
#include "ui/kit/text.h"
#include "ui/kit/theme_state.h"
#include "ui/main/refresher.h"
#include "ui/repair/repair_model_binding.h"
#include "ui/repair/repair_panel_rules.h"
#include "ui/repair/repair_workbench_rules.h"

namespace velmar::ui::repair {

using kit::kitFont;
using kit::TextLabel;
using kit::Theme;
using kit::VelmarActionButtonStyle;
using kit::VelmarButton;
using kit::VelmarChipKind;
using model::RepairFinding;
using model::RepairTool;

namespace {

constexpr double FINDING_PAD = 10.0;
constexpr double FINDING_GAP = 4.0;

QString workbench_text(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

VelmarButton* workbench_button(const QString& title, QWidget* parent, VelmarChipKind kind = VelmarChipKind::quiet) {
    return new VelmarButton(title, VelmarActionButtonStyle{kind, true}, parent);
}

// The separator between the list and the inspector.
class WorkbenchRule final : public QWidget {
public:
    explicit WorkbenchRule(QWidget* parent) : QWidget(parent) {
        setFixedSize(1, 188);
        kit::repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::hairline.resolve());
    }
};

}  // namespace

// ---- A finding row ----

RepairFindingRow::RepairFindingRow(const RepairFinding& finding, QWidget* parent)
    : KitButtonBase(parent), finding_(finding) {
    setObjectName(QStringLiteral("repairFindingRow"));
    setButtonStyle(kit::PlainButtonStyle{});
    setAccessibleName(repairFindingAccessibleLabel(finding_));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RepairFindingRow::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    refreshLook();
    update();
}

QString RepairFindingRow::timesText() const { return repairFindingTimesText(finding_.start, finding_.end); }

QSizeF RepairFindingRow::contentSize() const {
    const double title = QFontMetricsF(kitFont(Theme::Typography::control)).height();
    const double times = QFontMetricsF(kitFont(11, QFont::Normal)).height();
    return {230.0, std::ceil(2 * FINDING_PAD + title + FINDING_GAP + times)};
}

void RepairFindingRow::paintContent(QPainter& painter, const QRectF& rect) {
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    if (selected_) {
        painter.setPen(QPen(Theme::accent.withAlpha(0.55).toQColor(), 1.0));
        painter.setBrush(Theme::accent.withAlpha(0.18).toQColor());
        painter.drawRoundedRect(shape, 9, 9);
    }
    const QFont titleFont = kitFont(Theme::Typography::control);
    const QFont timesFont = kitFont(11, QFont::Normal);
    const double titleHeight = QFontMetricsF(titleFont).height();
    const double timesHeight = QFontMetricsF(timesFont).height();
    const double mark = 11.0;
    const QRectF text(rect.left() + FINDING_PAD, rect.top() + FINDING_PAD,
                      std::max(0.0, rect.width() - 2 * FINDING_PAD - mark - 4), titleHeight);
    painter.setFont(titleFont);
    painter.setPen(Theme::textPrimary.resolve());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, workbench_text(model::title(finding_.tool)));
    kit::drawTabularText(painter, QRectF(text.left(), text.bottom() + FINDING_GAP, text.width(), timesHeight),
                         timesText(), timesFont);
    const QRectF markRect(rect.right() - FINDING_PAD - mark, rect.center().y() - mark / 2, mark, mark);
    kit::Glyphs::paint(painter, markRect, selected_ ? QStringLiteral("waveform") : QStringLiteral("chevron.right"),
                       selected_ ? Theme::accent.toQColor() : Theme::textDim.resolve());
}

// ---- The block ----

RepairWorkbenchView::RepairWorkbenchView(document::AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("repairWorkbench"));
    refresher_ = std::make_unique<main::Refresher>([this] { refresh(); });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(12);
    const QFont small = kitFont(11, QFont::Normal);

    // 1. The header.
    auto* header = new QHBoxLayout();
    header->setSpacing(6);
    header->addWidget(new kit::GlyphView(QStringLiteral("waveform.badge.magnifyingglass"), 11, Theme::textDim, this), 0,
                      Qt::AlignVCenter);
    auto* title = new TextLabel(REPAIR_WORKBENCH_TITLE, kitFont(Theme::Typography::control), Theme::textDim, this);
    title->setTracking(0.55);
    header->addWidget(title, 0, Qt::AlignVCenter);
    header->addStretch(1);
    spinner_ = new kit::Spinner(16.0, this);
    cancel_ = workbench_button(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("repairScanCancel"));
    scan_ = workbench_button(repairScanButtonLabel(false), this);
    scan_->setObjectName(QStringLiteral("repairScan"));
    header->addWidget(spinner_, 0, Qt::AlignVCenter);
    header->addWidget(cancel_, 0, Qt::AlignVCenter);
    header->addWidget(scan_, 0, Qt::AlignVCenter);
    column->addLayout(header);
    connect(cancel_, &QAbstractButton::clicked, this, [this] { model_.cancelRestorationScan(); });
    connect(scan_, &QAbstractButton::clicked, this, [this] { model_.scanForRestoration(); });

    // 2. The Spectral Selection switch.
    auto* switchRow = new QHBoxLayout();
    switchRow->setSpacing(12);
    chip_ = new kit::VelmarOptionChip(QStringLiteral("Spectral Selection"), QStringLiteral("rectangle.dashed"), false,
                                      true, this);
    chip_->setObjectName(QStringLiteral("repairSpectralSelection"));
    switchRow->addWidget(chip_, 0, Qt::AlignVCenter);
    switchRow->addWidget(new TextLabel(REPAIR_SPECTRAL_HINT, small, Theme::textSecondary, this), 0, Qt::AlignVCenter);
    switchRow->addStretch(1);
    column->addLayout(switchRow);
    connect(chip_, &QAbstractButton::clicked, this, [this] {
        settings::SettingsStore& s = model_.settings();
        const bool on = !s.repairTuning().spectralSelection;
        s.editRepairTuning([on](model::RepairTuning& t) { t.spectralSelection = on; });
        // The rectangle is drawn on the spectrogram: show it.
        if (on && !s.repairShowSpectrogram()) s.setRepairShowSpectrogram(true);
    });

    // 3. The spectral controls.
    spectralRow_ = new QWidget(this);
    auto* spectral = new QHBoxLayout(spectralRow_);
    spectral->setContentsMargins(0, 0, 0, 0);
    spectral->setSpacing(14);
    modes_ = new kit::PillSelector({{QVariant(false), QStringLiteral("Attenuate")}, {QVariant(true), QStringLiteral("Reconstruct")}},
                                   QVariant(false), 3, {}, spectralRow_);
    modes_->setFixedWidth(230);
    modes_->setAccessibleName(QStringLiteral("Spectral repair mode"));
    band_ = new TextLabel(QString(), small, Theme::textPrimary, spectralRow_);
    band_->setTabularDigits(true);
    amount_ = new kit::MiniSlider(0.0, spectralRow_);
    amount_->setMaximumWidth(180);
    amount_->setAccessibleName(QStringLiteral("Spectral amount"));
    amountText_ = new TextLabel(QString(), kitFont(Theme::Typography::supporting), Theme::textPrimary, spectralRow_);
    spectralPreview_ = workbench_button(QStringLiteral("Preview"), spectralRow_);
    spectralApply_ = workbench_button(QStringLiteral("Apply"), spectralRow_);
    for (QWidget* item : {static_cast<QWidget*>(modes_), static_cast<QWidget*>(band_), static_cast<QWidget*>(amount_),
                          static_cast<QWidget*>(amountText_), static_cast<QWidget*>(spectralPreview_),
                          static_cast<QWidget*>(spectralApply_)}) {
        spectral->addWidget(item, item == amount_ ? 1 : 0, Qt::AlignVCenter);
    }
    spectral->addStretch(0);
    column->addWidget(spectralRow_);
    connect(modes_, &kit::PillSelector::selectionChanged, this, [this](const QVariant& value) {
        const bool replace = value.toBool();
        model_.settings().editRepairTuning([replace](model::RepairTuning& t) { t.spectralReplace = replace; });
    });
    // One undo step per gesture, taken as it begins.
    connect(amount_, &kit::MiniSlider::editStarted, this, [this] { model_.checkpoint(); });
    connect(amount_, &kit::MiniSlider::valueEdited, this,
            [this](double value) { model_.setRepairAmount(RepairTool::spectral, value); });
    connect(spectralPreview_, &QAbstractButton::clicked, this, [this] { model_.previewRepair(RepairTool::spectral); });
    connect(spectralApply_, &QAbstractButton::clicked, this, [this] { model_.applyRepair(RepairTool::spectral); });

    // 4. What the running preview plays.
    monitorRow_ = new QWidget(this);
    auto* monitor = new QHBoxLayout(monitorRow_);
    monitor->setContentsMargins(0, 0, 0, 0);
    monitor->setSpacing(12);
    for (const QString& name : {QStringLiteral("Original"), QStringLiteral("Repaired"), QStringLiteral("Removed"),
                                QStringLiteral("Stop")}) {
        VelmarButton* button = workbench_button(name, monitorRow_);
        monitors_.push_back(button);
        monitor->addWidget(button);
    }
    monitor->addStretch(1);
    column->addWidget(monitorRow_);
    connect(monitors_[0], &QAbstractButton::clicked, this,
            [this] { model_.setRepairPreviewMonitor(RepairTool::spectral, true, false); });
    connect(monitors_[1], &QAbstractButton::clicked, this,
            [this] { model_.setRepairPreviewMonitor(RepairTool::spectral, false, false); });
    connect(monitors_[2], &QAbstractButton::clicked, this,
            [this] { model_.setRepairPreviewMonitor(RepairTool::spectral, false, true); });
    connect(monitors_[3], &QAbstractButton::clicked, this, [this] { model_.stopRepairPreview(false); });

    // 5. The reconstruction note.
    reconstructNote_ = new TextLabel(REPAIR_RECONSTRUCT_NOTE, kitFont(10, QFont::Normal), Theme::textSecondary, this);
    reconstructNote_->setWrapping(true);
    column->addWidget(reconstructNote_);

    // 6. The results.
    audioChanged_ = new TextLabel(REPAIR_AUDIO_CHANGED, small, Theme::Semantic::warningInk, this);
    audioChanged_->setWrapping(true);
    column->addWidget(audioChanged_);
    empty_ = new TextLabel(REPAIR_NO_FINDINGS, small, Theme::textSecondary, this);
    empty_->setWrapping(true);
    column->addWidget(empty_);

    area_ = new QWidget(this);
    area_->setObjectName(QStringLiteral("repairFindingsArea"));
    auto* areaRow = new QHBoxLayout(area_);
    areaRow->setContentsMargins(0, 8, 0, 8);
    areaRow->setSpacing(20);
    auto* list = new QWidget(area_);
    list->setFixedWidth(250);
    auto* listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(8);
    count_ = new TextLabel(QString(), kitFont(Theme::Typography::control), Theme::textSecondary, list);
    listColumn->addWidget(count_);
    scroll_ = new QScrollArea(list);
    scroll_->setFixedHeight(162);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* rowsBox = new QWidget(scroll_);
    rowsBox->setAutoFillBackground(false);
    rowsColumn_ = new QVBoxLayout(rowsBox);
    rowsColumn_->setContentsMargins(0, 0, 0, 0);
    rowsColumn_->setSpacing(4);
    rowsColumn_->addStretch(1);
    scroll_->setWidget(rowsBox);
    scroll_->viewport()->setAutoFillBackground(false);
    listColumn->addWidget(scroll_);
    areaRow->addWidget(list, 0, Qt::AlignTop);
    areaRow->addWidget(new WorkbenchRule(area_), 0, Qt::AlignTop);

    auto* inspector = new QWidget(area_);
    inspector->setMinimumHeight(188);
    auto* inspectorStack = new QVBoxLayout(inspector);
    inspectorStack->setContentsMargins(0, 0, 0, 0);
    inspectorChosen_ = new QWidget(inspector);
    auto* chosen = new QVBoxLayout(inspectorChosen_);
    chosen->setContentsMargins(0, 0, 0, 0);
    chosen->setSpacing(12);
    auto* titleLine = new QHBoxLayout();
    inspectTitle_ = new TextLabel(QString(), kitFont(17, QFont::DemiBold), Theme::textPrimary, inspectorChosen_);
    inspectConfidence_ = new TextLabel(QString(), kitFont(Theme::Typography::control), Theme::textSecondary, inspectorChosen_);
    titleLine->addWidget(inspectTitle_, 0, Qt::AlignVCenter);
    titleLine->addStretch(1);
    titleLine->addWidget(inspectConfidence_, 0, Qt::AlignVCenter);
    chosen->addLayout(titleLine);
    inspectDetail_ = new TextLabel(QString(), kitFont(Theme::Typography::supporting), Theme::textSecondary, inspectorChosen_);
    inspectDetail_->setWrapping(true);
    chosen->addWidget(inspectDetail_);
    auto* passageLine = new QHBoxLayout();
    passageLine->setSpacing(16);
    auto* passageLabel = new QHBoxLayout();
    passageLabel->setSpacing(4);
    passageLabel->addWidget(new kit::GlyphView(QStringLiteral("selection.pin.in.out"), 11, Theme::textSecondary, inspectorChosen_),
                            0, Qt::AlignVCenter);
    inspectTimes_ = new TextLabel(QString(), small, Theme::textSecondary, inspectorChosen_);
    inspectTimes_->setTabularDigits(true);
    passageLabel->addWidget(inspectTimes_, 0, Qt::AlignVCenter);
    passageLine->addLayout(passageLabel);
    inspectSuggested_ = new TextLabel(QString(), small, Theme::textSecondary, inspectorChosen_);
    inspectSuggested_->setTabularDigits(true);
    passageLine->addWidget(inspectSuggested_, 0, Qt::AlignVCenter);
    passageLine->addStretch(1);
    chosen->addLayout(passageLine);
    chosen->addWidget(new TextLabel(QStringLiteral("Audition the highlighted passage before applying. Undo remains available."),
                                    small, Theme::textDim, inspectorChosen_));
    chosen->addStretch(1);
    chosen->addSpacing(8);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    inspectPreview_ = new kit::VelmarChip(QStringLiteral("Preview"), QStringLiteral("play.fill"), VelmarChipKind::quiet,
                                          true, true, std::nullopt, true, inspectorChosen_);
    inspectPreview_->setButtonStyle(VelmarActionButtonStyle{VelmarChipKind::quiet, true});
    inspectPreview_->setMinimumWidth(92);
    inspectStop_ = new kit::VelmarChip(QStringLiteral("Stop preview"), QStringLiteral("stop.fill"), VelmarChipKind::quiet,
                                       true, true, std::nullopt, true, inspectorChosen_);
    inspectStop_->setButtonStyle(VelmarActionButtonStyle{VelmarChipKind::quiet, true});
    inspectStop_->setMinimumWidth(92);
    inspectApply_ = workbench_button(QStringLiteral("Apply repair"), inspectorChosen_, VelmarChipKind::primary);
    inspectSkip_ = workbench_button(QStringLiteral("Skip"), inspectorChosen_);
    buttons->addWidget(inspectPreview_);
    buttons->addWidget(inspectStop_);
    buttons->addWidget(inspectApply_);
    buttons->addStretch(1);
    buttons->addWidget(inspectSkip_);
    chosen->addLayout(buttons);
    inspectorStack->addWidget(inspectorChosen_);

    inspectorNone_ = new QWidget(inspector);
    auto* none = new QVBoxLayout(inspectorNone_);
    none->setContentsMargins(0, 0, 0, 0);
    none->setSpacing(10);
    none->addWidget(new kit::GlyphView(QStringLiteral("waveform.badge.magnifyingglass"), 24, repairFixed(Theme::accent), inspectorNone_));
    none->addWidget(new TextLabel(QStringLiteral("Choose a passage"), kitFont(17, QFont::DemiBold), Theme::textPrimary,
                                  inspectorNone_));
    auto* choose = new TextLabel(QStringLiteral("Select an issue to highlight it in the waveform. Preview its suggested "
                                                "repair, then apply or skip it."),
                                 kitFont(Theme::Typography::supporting), Theme::textSecondary, inspectorNone_);
    choose->setWrapping(true);
    none->addWidget(choose);
    none->addStretch(1);
    inspectorStack->addWidget(inspectorNone_);
    areaRow->addWidget(inspector, 1, Qt::AlignTop);
    column->addWidget(area_);
    connect(inspectPreview_, &QAbstractButton::clicked, this, [this] {
        if (const auto f = selectedFinding()) model_.reviewRestorationFinding(*f, true);
    });
    connect(inspectStop_, &QAbstractButton::clicked, this, [this] { model_.stopRepairPreview(false); });
    connect(inspectApply_, &QAbstractButton::clicked, this, [this] {
        if (const auto f = selectedFinding()) model_.applyRestorationFinding(*f);
    });
    connect(inspectSkip_, &QAbstractButton::clicked, this, [this] {
        if (const auto f = selectedFinding()) skip(*f);
    });

    capped_ = new TextLabel(REPAIR_SCAN_CAPPED, kitFont(10, QFont::Normal), Theme::textDim, this);
    capped_->setWrapping(true);
    column->addWidget(capped_);
    // Given more height than it needs, the block keeps to the top.
    column->addStretch(1);

    watchRepairModel(model_, this, [this] { refresher_->request(); });
    refresh();
}

RepairWorkbenchView::~RepairWorkbenchView() = default;

void RepairWorkbenchView::flush() { refresher_->flush(); }

std::optional<RepairFinding> RepairWorkbenchView::selectedFinding() const {
    if (!selectedFindingID_ || !repairScanIsCurrent(model_.repairScanSource(), model_.effectiveInputURL())) return std::nullopt;
    for (const RepairFinding& finding : model_.repairFindings()) {
        if (finding.id() == *selectedFindingID_) return finding;
    }
    return std::nullopt;
}

void RepairWorkbenchView::selectFinding(const RepairFinding& finding) {
    selectedFindingID_ = finding.id();
    model_.reviewRestorationFinding(finding, false);
    refresher_->request();
}

void RepairWorkbenchView::skip(const RepairFinding& finding) {
    const std::vector<RepairFinding>& findings = model_.repairFindings();
    const bool listed = std::any_of(findings.begin(), findings.end(),
                                    [&](const RepairFinding& f) { return f.id() == finding.id(); });
    if (!listed) {
        model_.stopRepairPreview(false);
        return;
    }
    // The model removes it, stops the preview and reviews the one in its place (or the new last).
    const std::optional<RepairFinding> next = model_.skipRestorationFinding(finding);
    selectedFindingID_ = next ? std::optional<std::string>(next->id()) : std::nullopt;
    refresher_->request();
}

QString RepairWorkbenchView::resultsMessage() const {
    if (!audioChanged_->isHidden()) return audioChanged_->text();
    if (!empty_->isHidden()) return empty_->text();
    return {};
}

QString RepairWorkbenchView::inspectorTitle() const {
    return inspectorChosen_->isHidden() ? QStringLiteral("Choose a passage") : inspectTitle_->text();
}

void RepairWorkbenchView::rebuildRows(const std::vector<RepairFinding>& findings) {
    std::vector<std::string> ids;
    ids.reserve(findings.size());
    for (const RepairFinding& f : findings) ids.push_back(f.id());
    if (ids == rowIDs_) return;
    rowIDs_ = ids;
    for (RepairFindingRow* row : rows_) {
        row->hide();
        row->deleteLater();
    }
    rows_.clear();
    for (const RepairFinding& f : findings) {
        auto* row = new RepairFindingRow(f, scroll_->widget());
        rowsColumn_->insertWidget(rowsColumn_->count() - 1, row);
        rows_.push_back(row);
        connect(row, &QAbstractButton::clicked, this, [this, row] { selectFinding(row->finding()); });
    }
}

void RepairWorkbenchView::refresh() {
    const std::optional<std::string> source = model_.effectiveInputURL();
    const bool scanning = model_.isScanningRepairs();
    // A new working source or a new scan: the inspector starts over.
    if (lastSource_ && *lastSource_ != source) selectedFindingID_.reset();
    if (scanning && !lastScanning_) selectedFindingID_.reset();
    lastSource_ = source;
    lastScanning_ = scanning;

    const bool repairing = model_.isRepairing();
    const std::optional<std::string>& scanSource = model_.repairScanSource();
    spinner_->setVisible(scanning);
    cancel_->setVisible(scanning);
    scan_->setVisible(!scanning);
    const QString scanLabel = repairScanButtonLabel(scanSource.has_value());
    if (scan_->text() != scanLabel) {
        scan_->setText(scanLabel);
        scan_->setAccessibleName(scanLabel);
        scan_->updateGeometry();
    }
    scan_->setEnabled(source.has_value() && !repairing);

    const model::RepairTuning& tuning = model_.settings().repairTuning();
    chip_->setOn(tuning.spectralSelection);
    spectralRow_->setVisible(tuning.spectralSelection);
    monitorRow_->setVisible(tuning.spectralSelection);
    reconstructNote_->setVisible(tuning.spectralSelection && tuning.spectralReplace);
    modes_->setSelection(QVariant(tuning.spectralReplace));
    band_->setText(repairSpectralBandText(tuning.spectralLow, tuning.spectralHigh));
    if (!amount_->dragging()) amount_->setValue(tuning.spectralAmount);
    amountText_->setText(repairSpectralAmountText(tuning.spectralAmount));
    const bool spectralUsable = model_.canUseRepairTool(RepairTool::spectral);
    spectralPreview_->setEnabled(spectralUsable);
    spectralApply_->setEnabled(spectralUsable);
    const bool previewActive = model_.repairPreviewActive();
    for (VelmarButton* button : monitors_) button->setEnabled(previewActive);

    const std::vector<RepairFinding>& findings = model_.repairFindings();
    const RepairScanResults results = repairScanResults(scanSource, source, findings.empty());
    audioChanged_->setVisible(results == RepairScanResults::audioChanged);
    empty_->setVisible(results == RepairScanResults::empty);
    area_->setVisible(results == RepairScanResults::findings);
    capped_->setVisible(results == RepairScanResults::findings && model_.repairScanCapped());
    if (results == RepairScanResults::findings) {
        rebuildRows(findings);
        count_->setText(repairFindingsCountText(findings.size()));
        area_->setEnabled(!repairing && !scanning);
    }
    const std::optional<RepairFinding> selected = selectedFinding();
    for (RepairFindingRow* row : rows_) row->setSelected(selected && row->finding().id() == selected->id());
    inspectorChosen_->setVisible(selected.has_value());
    inspectorNone_->setVisible(!selected.has_value());
    if (selected) {
        inspectTitle_->setText(workbench_text(model::title(selected->tool)));
        inspectConfidence_->setText(repairFindingConfidenceText(selected->confidence));
        inspectDetail_->setText(QString::fromStdString(selected->detail));
        inspectTimes_->setText(repairFindingTimesText(selected->start, selected->end));
        inspectSuggested_->setText(repairFindingSuggestedText(selected->amount));
        const bool stop = repairInspectorShowsStop(previewActive, model_.settings().repairPreviewTool(), selected->tool);
        inspectStop_->setVisible(stop);
        inspectPreview_->setVisible(!stop);
    }
}

}  // namespace velmar::ui::repair
