#include "ui/stem_repair/stem_repair_tool_grid.h"

#include <QGridLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "document/app_model.h"
#include "ui/kit/knob.h"
#include "ui/kit/popover.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/main/refresher.h"
#include "ui/stem_repair/stem_editor_pieces.h"
#include "ui/stem_repair/stem_repair_advanced_controls.h"
#include "ui/stem_repair/stem_repair_rules.h"

namespace velmar::ui::stems {

using kit::Theme;
using model::StemRepairTool;

namespace {

QString gridText(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

}  // namespace

StemRepairDial::StemRepairDial(document::AppModel& model, model::Stem stem, StemRepairTool tool, QWidget* parent)
    : QWidget(parent), model_(model), stem_(std::move(stem)), tool_(tool) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(7);
    knob_ = new kit::Knob(stemRepairKnobTitle(tool), 0.0, QStringLiteral("OFF"), KNOB_SIZE, this);
    knob_->setResetValue(0.0);
    knob_->setEntry(stemRepairEntryScale());
    knob_->setAccessibleName(stemRepairAmountAccessibleName(tool));
    stack->addWidget(knob_, 0, Qt::AlignHCenter);
    blurb_ = new kit::TextLabel(gridText(model::stemRepairToolBlurb(tool)), kit::kitFont(9.5, QFont::Normal), Theme::textDim, this);
    blurb_->setWrapping(true);
    blurb_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Every dial keeps the same height whatever the length of its description, and its column
    // may be as narrow as the grid needs.
    blurb_->setFixedHeight(28);
    blurb_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    stack->addWidget(blurb_);
    options_ = new StemPlainSymbolButton(QStringLiteral("Options"), QStringLiteral("slider.horizontal.3"), 9, this);
    options_->setAccessibleName(stemRepairOptionsAccessibleName(tool));
    stack->addWidget(options_, 0, Qt::AlignHCenter);
    connect(knob_, &kit::Knob::valueEdited, this, [this](double position) {
        model_.setStemRepair(stemRepairStoredAmount(position), tool_, stem_);
        refresh();
    });
    connect(options_, &QAbstractButton::clicked, this, [this] { setAdvanced(true); });
    refresh();
}

StemRepairDial::~StemRepairDial() {
    if (popover_) popover_->deleteLater();
}

void StemRepairDial::setStem(const model::Stem& stem) {
    stem_ = stem;
    refresh();
}

void StemRepairDial::refresh() {
    const double amount = model_.stemRepair(stem_).amount(tool_);
    knob_->setValue(amount);
    knob_->setDisplay(stemRepairKnobText(amount));
    if (controls_) controls_->refresh();
}

StemRepairAdvancedControls* StemRepairDial::advancedControls() const { return popover_ ? controls_ : nullptr; }

void StemRepairDial::setAdvanced(bool open) {
    if (open == advanced_) return;
    advanced_ = open;
    if (!open) {
        if (popover_) {
            popover_->dismiss();
            popover_->deleteLater();
        }
        popover_ = nullptr;
        controls_ = nullptr;
        return;
    }
    // The popover closes before a measurement starts, so its result is seen on the dial.
    auto learn = [this] {
        const model::Stem stem = stem_;
        setAdvanced(false);
        model_.learnStemNoise(stem);
    };
    auto detect = [this] {
        const model::Stem stem = stem_;
        setAdvanced(false);
        model_.detectStemClipping(stem);
    };
    controls_ = new StemRepairAdvancedControls(tool_, model_.stemRepairBinding(stem_), learn, detect);
    popover_ = new kit::Popover(options_, controls_, window());
    popover_->setFill(Theme::bg);
    connect(popover_, &kit::Popover::dismissed, this, [this] { setAdvanced(false); });
    popover_->open();
}

StemRepairToolGrid::StemRepairToolGrid(document::AppModel& model, model::Stem stem, QWidget* parent)
    : QWidget(parent), model_(model), stem_(std::move(stem)), width_(STEM_REPAIR_GRID_START_WIDTH) {
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(0, 0, 0, 0);
    // The grid follows the width it is given; its columns never hold it wider.
    grid_->setSizeConstraint(QLayout::SetNoConstraint);
    grid_->setHorizontalSpacing(18);
    grid_->setVerticalSpacing(18);
    for (const auto tool : model::allCases<StemRepairTool>()) dials_.push_back(new StemRepairDial(model_, stem_, tool, this));
    layOut();
    refresher_ = std::make_unique<main::Refresher>([this] { refresh(); });
    connect(&model_, &document::AppModel::documentChanged, this, [this](document::DocProp prop) {
        if (prop == document::DocProp::stemRepairDraft || prop == document::DocProp::stems) refresher_->request();
    });
}

StemRepairToolGrid::~StemRepairToolGrid() = default;

void StemRepairToolGrid::setStem(const model::Stem& stem) {
    stem_ = stem;
    for (auto* dial : dials_) dial->setStem(stem);
}

void StemRepairToolGrid::flush() { refresher_->flush(); }

StemRepairDial* StemRepairToolGrid::dial(StemRepairTool tool) const {
    for (auto* dial : dials_)
        if (dial->tool() == tool) return dial;
    return nullptr;
}

void StemRepairToolGrid::refresh() {
    for (auto* dial : dials_) dial->refresh();
}

void StemRepairToolGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    measure(event->size().width());
}

void StemRepairToolGrid::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    measure(width());
}

void StemRepairToolGrid::measure(double width) {
    if (width == width_) return;
    width_ = width;
    layOut();
}

void StemRepairToolGrid::layOut() {
    const int columns = stemRepairGridColumns(width_);
    if (columns == columns_) return;
    columns_ = columns;
    for (auto* dial : dials_) grid_->removeWidget(dial);
    for (int c = 0; c < 5; ++c) {
        grid_->setColumnStretch(c, c < columns ? 1 : 0);
        grid_->setColumnMinimumWidth(c, c < columns ? 10 : 0);
    }
    for (size_t i = 0; i < dials_.size(); ++i)
        grid_->addWidget(dials_[i], int(i) / columns, int(i) % columns, Qt::AlignTop);
}

}  // namespace velmar::ui::stems
