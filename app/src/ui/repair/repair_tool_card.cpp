#include "ui/repair/repair_tool_card.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <set>

#include "document/app_model.h"
#include "ui/kit/buttons.h"
#include "ui/kit/glyph_view.h"
#include "ui/kit/knob.h"
#include "ui/kit/knob_value_scale.h"
#include "ui/kit/popover.h"
#include "ui/kit/text.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/main/main_window_state.h"
#include "ui/main/property_binding.h"
#include "ui/main/refresher.h"
#include "ui/repair/advanced_tool_controls.h"
#include "ui/repair/repair_controls.h"
#include "ui/repair/repair_model_binding.h"

namespace velmar::ui::repair {

using kit::kitFont;
using kit::TextLabel;
using kit::Theme;
using model::RepairTool;

namespace {

QString repair_card_text(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The 5 × 5 dot before the title.
class RepairCardDot final : public QWidget {
public:
    explicit RepairCardDot(QWidget* parent) : QWidget(parent) {
        setFixedSize(5, 5);
        kit::repaintOnThemeChange(this);
    }
    void setColor(const kit::AdaptiveColor& color) {
        if (color == color_) return;
        color_ = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_.resolve());
        painter.drawEllipse(QRectF(rect()));
    }

private:
    kit::AdaptiveColor color_ = Theme::textDim;
};

RepairButtonLook repair_card_segment_look(const QString& title, bool active) {
    RepairButtonLook look;
    look.title = title;
    look.titleSize = 8.5;
    look.ink = active ? Theme::textPrimary : Theme::textSecondary;
    if (active) {
        look.fill = RepairButtonLook::Fill::horizontalGradient;
        look.fillFrom = look.fillTo = repairFixed(Theme::accent.withAlpha(0.2));
    }
    look.height = 22;
    look.padX = 6;
    look.stretch = true;
    look.selected = active;
    return look;
}

}  // namespace

RepairToolCard::RepairToolCard(document::AppModel& model, main::MainWindowState& state, RepairTool tool,
                               QWidget* parent)
    : QWidget(parent), model_(model), state_(state), tool_(tool) {
    setObjectName(QStringLiteral("repairToolCard"));
    setAttribute(Qt::WA_NoSystemBackground);
    kit::repaintOnThemeChange(this);
    refresher_ = std::make_unique<main::Refresher>([this] { refresh(); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    auto* header = new QWidget(this);
    header->setFixedHeight(26);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(7);
    dot_ = new RepairCardDot(header);
    title_ = new TextLabel(QString(), kitFont(10, QFont::Black), Theme::textPrimary, header);
    title_->setTracking(0.45);
    title_->setMinimumScale(0.8);
    RepairButtonLook advancedLook;
    advancedLook.symbol = QStringLiteral("slider.horizontal.3");
    advancedLook.height = 26;
    advancedLook.padX = 7.5;
    advancedLook.radius = 7;
    advanced_ = new RepairButton(advancedLook, header);
    advanced_->setObjectName(QStringLiteral("repairAdvancedButton"));
    changes_ = new kit::ListenChip(false, true, true, false, std::nullopt, header);
    changes_->setObjectName(QStringLiteral("repairChangesChip"));
    kit::tip(changes_, QStringLiteral(
                           "Changes auditions only the change made by this tool. Monitoring only, never applied."));
    headerRow->addWidget(dot_, 0, Qt::AlignVCenter);
    headerRow->addWidget(title_, 0, Qt::AlignVCenter);
    headerRow->addStretch(1);
    headerRow->addWidget(advanced_, 0, Qt::AlignVCenter);
    headerRow->addWidget(changes_, 0, Qt::AlignVCenter);
    column->addWidget(header);

    auto* work = new QHBoxLayout();
    work->setSpacing(14);
    knob_ = new kit::Knob(QStringLiteral("AMOUNT"), 0.0, QStringLiteral("0%"), 62, this);
    knob_->setObjectName(QStringLiteral("repairAmountKnob"));
    knob_->setResetValue(0.0);
    knob_->setEntry(kit::KnobValueScale::linear(0, 100, "%", 0));
    work->addWidget(knob_, 0, Qt::AlignVCenter);

    auto* controls = new QVBoxLayout();
    controls->setSpacing(8);
    description_ = new TextLabel(QString(), kitFont(11, QFont::Medium), Theme::textSecondary, this);
    description_->setWrapping(true);
    hint_ = new TextLabel(QString(), kitFont(9, QFont::Medium), Theme::textDim, this);
    hint_->setWrapping(true);
    controls->addWidget(description_);
    controls->addWidget(hint_);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    RepairButtonLook wide;
    wide.height = 32;
    wide.radius = 8;
    wide.stretch = true;
    wide.titleSize = 11;
    preview_ = new RepairButton(wide, this);
    preview_->setObjectName(QStringLiteral("repairPreviewButton"));
    apply_ = new RepairButton(wide, this);
    apply_->setObjectName(QStringLiteral("repairApplyButton"));
    buttons->addWidget(preview_, 1);
    buttons->addWidget(apply_, 1);
    controls->addLayout(buttons);

    segments_ = new RepairTrack(Theme::sink(0.25), repairFixed(Theme::accent.withAlpha(0.25)), this);
    segments_->setObjectName(QStringLiteral("repairMonitorSegments"));
    kit::tip(segments_,
             QStringLiteral("Original and Repaired are level matched. Removed auditions only this tool's change."));
    auto* segmentRow = new QHBoxLayout(segments_);
    segmentRow->setContentsMargins(2, 2, 2, 2);
    segmentRow->setSpacing(2);
    original_ = new RepairButton(repair_card_segment_look(QStringLiteral("Original"), false), segments_);
    repaired_ = new RepairButton(repair_card_segment_look(QStringLiteral("Repaired"), true), segments_);
    changesSegment_ = new RepairButton(repair_card_segment_look(QStringLiteral("Changes"), false), segments_);
    for (RepairButton* segment : {original_, repaired_, changesSegment_}) segmentRow->addWidget(segment, 1);
    controls->addWidget(segments_);

    removedRow_ = new QWidget(this);
    auto* removedLine = new QHBoxLayout(removedRow_);
    removedLine->setContentsMargins(0, 0, 0, 0);
    removedLine->setSpacing(4);
    auto* minus = new kit::GlyphView(QStringLiteral("minus.circle"), 10, Theme::textSecondary, removedRow_);
    removed_ = new TextLabel(QString(), kitFont(9, QFont::DemiBold), Theme::textSecondary, removedRow_);
    removed_->setObjectName(QStringLiteral("repairRemovedLevel"));
    removed_->setTabularDigits(true);
    removedLine->addWidget(minus);
    removedLine->addWidget(removed_, 1);
    controls->addWidget(removedRow_);

    matched_ = new TextLabel(QString(), kitFont(9, QFont::Medium), Theme::textSecondary, this);
    matched_->setObjectName(QStringLiteral("repairLevelMatched"));
    matched_->setTabularDigits(true);
    controls->addWidget(matched_);

    RepairButtonLook cancelLook;
    cancelLook.symbol = QStringLiteral("xmark");
    cancelLook.symbolSize = 9;
    cancelLook.title = QStringLiteral("Cancel");
    cancelLook.titleSize = 9.5;
    cancelLook.ink = Theme::Semantic::warningInk;
    cancelLook.fill = RepairButtonLook::Fill::solid;
    cancelLook.fillFrom = repairFixed(Theme::meterWarn.withAlpha(0.1));
    cancelLook.border = repairFixed(Theme::meterWarn.withAlpha(0.35));
    cancelLook.height = 24;
    cancelLook.stretch = true;
    cancel_ = new RepairButton(cancelLook, this);
    cancel_->setObjectName(QStringLiteral("repairCancelButton"));
    kit::tip(cancel_, QStringLiteral("Stop this render. The working audio remains unchanged."));
    controls->addWidget(cancel_);
    work->addLayout(controls, 1);
    column->addLayout(work);

    // Calls on the model; the card adds no undo step around them.
    connect(changes_, &QAbstractButton::clicked, this, [this] { model_.toggleRepairDelta(tool_); });
    connect(preview_, &QAbstractButton::clicked, this, [this] { model_.previewRepair(tool_); });
    connect(apply_, &QAbstractButton::clicked, this, [this] { model_.applyRepair(tool_); });
    connect(cancel_, &QAbstractButton::clicked, this, [this] { model_.cancelRepairApply(); });
    connect(original_, &QAbstractButton::clicked, this, [this] { model_.setRepairPreviewMonitor(tool_, true, false); });
    connect(repaired_, &QAbstractButton::clicked, this, [this] { model_.setRepairPreviewMonitor(tool_, false, false); });
    connect(changesSegment_, &QAbstractButton::clicked, this,
            [this] { model_.setRepairPreviewMonitor(tool_, false, true); });
    connect(advanced_, &QAbstractButton::clicked, this, [this] {
        std::set<RepairTool> expanded = state_.expandedRepairControls();
        if (!expanded.erase(tool_)) expanded.insert(tool_);
        state_.setExpandedRepairControls(expanded);
    });

    watchRepairModel(model_, this, [this] { refresher_->request(); });
    connect(&state_, &main::MainWindowState::changed, this, [this](main::StateMember member) {
        if (member == main::StateMember::expandedRepairControls) refresher_->request();
    });
    setTool(tool);
}

RepairToolCard::~RepairToolCard() {
    if (popover_) popover_->deleteLater();
}

void RepairToolCard::setTool(RepairTool tool) {
    const bool first = knob_->findChild<main::PropertyBinding*>() == nullptr;
    if (!first && tool == tool_) return;
    if (!first && popover_) followPopover(false);
    tool_ = tool;
    if (auto* old = knob_->findChild<main::PropertyBinding*>()) delete old;
    document::AppModel* model = &model_;
    // Alignment takes no amount: an edit of its knob is no step of the undo history.
    main::PropertyBinding::bind(knob_, repairAmountBinding(model_, tool_), [model, tool] {
        if (tool != RepairTool::alignment) model->checkpoint();
    });
    title_->setText(repair_card_text(model::title(tool_)));
    description_->setText(repair_card_text(model::repairDescription(tool_)));
    hint_->setText(repairScopeHint(tool_));
    advanced_->setVisible(repairToolHasAdvancedControls(tool_));
    refresh();
}

void RepairToolCard::flush() {
    refresher_->flush();
    if (controls_) controls_->flush();
}

RepairCardInputs RepairToolCard::inputs() const { return repairCardInputs(model_, tool_); }

RepairButton* RepairToolCard::monitorSegment(RepairMonitorSegment segment) const {
    switch (segment) {
    case RepairMonitorSegment::original: return original_;
    case RepairMonitorSegment::repaired: return repaired_;
    case RepairMonitorSegment::changes: return changesSegment_;
    }
    return nullptr;
}

QWidget* RepairToolCard::monitorSegments() const { return segments_; }

kit::Popover* RepairToolCard::advancedPopover() const { return popover_ && popover_->isOpen() ? popover_.data() : nullptr; }

kit::AdaptiveColor RepairToolCard::dotColor() const { return repairCardDot(inputs()); }
kit::AdaptiveColor RepairToolCard::borderColor() const { return repairCardBorder(inputs()); }

void RepairToolCard::refresh() {
    const RepairCardInputs in = inputs();
    const kit::AdaptiveColor accent = repairToolAccent(tool_);
    static_cast<RepairCardDot*>(dot_)->setColor(repairCardDot(in));
    changes_->setOn(in.changesOn);
    knob_->setDisplay(QString::fromStdString(model_.repairAmountDisplay(tool_)));

    const bool expanded = state_.expandedRepairControls().count(tool_) > 0 && repairToolHasAdvancedControls(tool_);
    RepairButtonLook advancedLook = advanced_->look();
    advancedLook.ink = expanded ? accent : Theme::textSecondary;
    advancedLook.fill = RepairButtonLook::Fill::solid;
    advancedLook.fillFrom = expanded ? repairFaded(accent, 0.12) : Theme::lift(0.04);
    advancedLook.selected = expanded;
    advanced_->setLook(advancedLook);
    const QString toolTitle = repair_card_text(model::title(tool_));
    advanced_->setAccessibleName(QStringLiteral("Advanced controls for ") + toolTitle);
    advanced_->setAccessibleDescription(expanded ? QStringLiteral("Expanded") : QStringLiteral("Collapsed"));
    kit::tip(advanced_, expanded ? QStringLiteral("Hide advanced controls") : QStringLiteral("Show advanced controls"));

    const std::optional<QString> reason = repairDisabledReason(in);
    const bool previewOn = repairPreviewEnabled(in);
    const RepairPreviewLabel label = repairPreviewLabel(in);
    RepairButtonLook preview = preview_->look();
    preview.spinner = label.spinner;
    preview.symbol = label.symbol;
    preview.title = label.text;
    const bool lit = in.playing || in.usable;
    preview.ink = lit ? accent : Theme::textDim;
    preview.fill = RepairButtonLook::Fill::solid;
    preview.fillFrom = in.playing ? repairFaded(accent, 0.16) : Theme::lift(0.05);
    preview.border = lit ? repairFaded(accent, 0.45) : Theme::stroke;
    preview_->setLook(preview);
    preview_->setEnabled(previewOn);
    preview_->setDisabledReason(reason);
    kit::tip(preview_, repairPreviewTooltip(in));
    preview_->setAccessibleDescription(reason.value_or(QString()));

    RepairButtonLook apply = apply_->look();
    apply.spinner = in.applyingThis;
    apply.title = in.applyingThis ? QStringLiteral("Applying\u2026") : QStringLiteral("Apply");
    apply.ink = in.usable ? Theme::selectedAccentInk : Theme::textSecondary;
    if (in.usable) {
        apply.fill = RepairButtonLook::Fill::horizontalGradient;
        apply.fillFrom = accent;
        apply.fillTo = repairFaded(accent, 0.75);
    } else {
        apply.fill = RepairButtonLook::Fill::solid;
        apply.fillFrom = Theme::lift(0.08);
    }
    apply_->setLook(apply);
    apply_->setEnabled(repairApplyEnabled(in));
    apply_->setDisabledReason(reason);
    apply_->setAccessibleName(repairApplyAccessibleName(in));
    kit::tip(apply_, repairApplyTooltip(in));
    apply_->setAccessibleDescription(reason.value_or(QString()));

    const RepairMonitorLine line = repairMonitorLine(in);
    segments_->setVisible(line == RepairMonitorLine::segments);
    original_->setLook(repair_card_segment_look(QStringLiteral("Original"),
                                                repairMonitorSegmentActive(RepairMonitorSegment::original, in)));
    repaired_->setLook(repair_card_segment_look(QStringLiteral("Repaired"),
                                                repairMonitorSegmentActive(RepairMonitorSegment::repaired, in)));
    changesSegment_->setLook(repair_card_segment_look(QStringLiteral("Changes"),
                                                      repairMonitorSegmentActive(RepairMonitorSegment::changes, in)));
    removedRow_->setVisible(line == RepairMonitorLine::removedLevel);
    if (in.removedDB) removed_->setText(repairRemovedLevelText(*in.removedDB));
    removed_->setColor(repairAmountIsSet(in.amount) ? accent : Theme::textSecondary);
    const std::optional<QString> matched = repairLevelMatchedText(in);
    matched_->setVisible(matched.has_value());
    if (matched) matched_->setText(*matched);
    cancel_->setVisible(in.applyingThis);

    followPopover(expanded && isVisible());
    update();
}

void RepairToolCard::followPopover(bool expanded) {
    if (!expanded) {
        if (popover_) {
            kit::Popover* closing = popover_;
            popover_ = nullptr;
            controls_ = nullptr;
            closing->disconnect(this);
            closing->dismiss();
            closing->deleteLater();
        }
        return;
    }
    if (popover_) return;
    auto* content = new QWidget();
    content->setFixedWidth(280 + 36);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(18, 18, 18, 18);
    stack->setSpacing(12);
    auto* titleRow = new QHBoxLayout();
    titleRow->addWidget(new TextLabel(repair_card_text(model::title(tool_)), kitFont(11, QFont::Black),
                                      Theme::textPrimary, content));
    titleRow->addStretch(1);
    RepairButtonLook closeLook;
    closeLook.symbol = QStringLiteral("xmark");
    closeLook.symbolSize = 9;
    closeLook.height = 18;
    closeLook.padX = 3;
    auto* close = new RepairButton(closeLook, content);
    close->setObjectName(QStringLiteral("repairAdvancedClose"));
    close->setAccessibleName(QStringLiteral("Close advanced controls"));
    titleRow->addWidget(close);
    stack->addLayout(titleRow);
    auto* caption = new TextLabel(QStringLiteral("ADVANCED CONTROLS"), kitFont(8, QFont::Black), Theme::textDim, content);
    caption->setTracking(0.6);
    stack->addWidget(caption);
    controls_ = new AdvancedToolControls(model_, tool_, repairToolAccent(tool_), content);
    stack->addWidget(controls_);
    popover_ = new kit::Popover(advanced_, content, nullptr);
    popover_->setObjectName(QStringLiteral("repairAdvancedPopover"));
    const RepairTool tool = tool_;
    const auto collapse = [this, tool] {
        std::set<RepairTool> expandedSet = state_.expandedRepairControls();
        expandedSet.erase(tool);
        state_.setExpandedRepairControls(expandedSet);
    };
    connect(close, &QAbstractButton::clicked, this, collapse);
    connect(popover_, &kit::Popover::dismissed, this, collapse);
    popover_->open();
}

void RepairToolCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A tool still in the expanded set shows its popover again.
    refresher_->request();
}

void RepairToolCard::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    followPopover(false);
}

void RepairToolCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect()).adjusted(1, 1, -1, -3);
    QPainterPath path;
    path.addRoundedRect(shape, 14, 14);
    painter.save();
    painter.translate(0, 2);
    painter.fillPath(path, Theme::shadowSoft.resolve());
    painter.restore();
    const kit::AdaptiveColor fill{{0.082, 0.077, 0.115, 1}, {0.988, 0.984, 0.996, 1}};
    painter.fillPath(path, fill.resolve());
    painter.setPen(QPen(repairCardBorder(inputs()).resolve(), 1.0));
    painter.drawPath(path);
}

}  // namespace velmar::ui::repair
