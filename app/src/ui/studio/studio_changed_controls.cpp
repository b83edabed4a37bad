#include "ui/studio/studio_changed_controls.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "document/app_model.h"
#include "ui/kit/buttons.h"
#include "ui/kit/glyph_view.h"
#include "ui/kit/knob_value_scale.h"
#include "ui/kit/mini_slider.h"
#include "ui/kit/popover.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/main/refresher.h"

namespace velmar::ui::studio {

namespace {

constexpr int MIN_COLUMN = 300;
constexpr int GAP = 16;

QString qs(const std::string& text) { return QString::fromStdString(text); }

kit::TextLabel* label(const QString& words, const kit::Theme::TypeStyle& style, const kit::AdaptiveColor& ink,
                      QWidget* parent) {
    return new kit::TextLabel(words, kit::kitFont(style), ink, parent);
}

}  // namespace

kit::KnobValueScale studioMoveScale(const document::StudioChangedMove& move) {
    if (move.logarithmic) return kit::KnobValueScale::logarithmic(move.lower, move.upper, move.unit, 0);
    if (move.squared) return kit::KnobValueScale::squaredPercent();
    return kit::KnobValueScale::linear(move.lower * move.multiplier, move.upper * move.multiplier, move.unit,
                                       move.unit == "dB" ? 1 : 0);
}

// ---- Row ----

StudioChangedControlRow::StudioChangedControlRow(document::AppModel& model, document::StudioChangedMove move,
                                                 QWidget* parent)
    : QWidget(parent), model_(model), move_(std::move(move)) {
    kit::repaintOnThemeChange(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    title_ = label(QString(), kit::Theme::Typography::control, kit::Theme::textPrimary, this);
    header->addWidget(title_, 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addSpacing(4);
    valueButton_ = new QPushButton(this);
    valueButton_->setFlat(true);
    valueButton_->setFixedWidth(90);
    valueButton_->setFont(kit::kitFont(kit::Theme::Typography::value));
    valueButton_->setStyleSheet(QStringLiteral("QPushButton { text-align: right; border: none; padding: 0; }"));
    valueButton_->setFocusPolicy(Qt::TabFocus);
    header->addWidget(valueButton_);
    resetButton_ = new kit::VelmarChip(QString(),
                                       move_.resetLabel == "Bypass" ? QStringLiteral("power.circle")
                                                                    : QStringLiteral("arrow.counterclockwise"),
                                       kit::VelmarChipKind::quiet, true, true, std::nullopt, false, this);
    resetButton_->setFixedSize(26, 26);
    header->addWidget(resetButton_);
    column->addLayout(header);
    context_ = label(QString(), kit::TypeStyle{10, QFont::Normal}, kit::Theme::textSecondary, this);
    context_->setWrapping(true);
    column->addWidget(context_);
    if (move_.value) {
        slider_ = new kit::MiniSlider(move_.normalized(), this);
        column->addWidget(slider_);
        // The gesture's first write is preceded by the checkpoint; the rest join that one step.
        connect(slider_, &kit::MiniSlider::editStarted, this, [this] {
            model_.checkpoint();
            dragging_ = true;
        });
        connect(slider_, &kit::MiniSlider::valueEdited, this, [this](double position) {
            if (!dragging_) model_.checkpoint();
            move_.setNormalized(position, model_);
        });
        connect(slider_, &kit::MiniSlider::editFinished, this, [this] { dragging_ = false; });
    }
    column->addStretch(1);
    connect(valueButton_, &QPushButton::clicked, this, [this] { beginEditing(); });
    connect(resetButton_, &QAbstractButton::clicked, this, [this] { restore(); });
    refresh();
}

StudioChangedControlRow::~StudioChangedControlRow() {
    if (editor_) delete editor_;
}

void StudioChangedControlRow::setMove(document::StudioChangedMove move) {
    move_ = std::move(move);
    refresh();
}

void StudioChangedControlRow::refresh() {
    const QString title = qs(move_.title);
    title_->setText(title);
    context_->setText(qs(move_.context));
    valueButton_->setText(qs(move_.readout()));
    valueButton_->setEnabled(move_.value.has_value());
    valueButton_->setAccessibleName(QStringLiteral("Enter ") + title);
    const QString resetText = qs(move_.resetLabel) + QStringLiteral(" ") + title;
    resetButton_->setAccessibleName(resetText);
    kit::tip(resetButton_, resetText);
    if (slider_ && !slider_->dragging()) slider_->setValue(move_.normalized());
    if (slider_) {
        slider_->setAccessibleName(title);
        const QString readout = qs(move_.readout());
        slider_->setValueText([readout](double) { return readout; });
    }
}

kit::Popover* StudioChangedControlRow::editor() const { return editor_; }

QString StudioChangedControlRow::hint() const {
    const QString range = qs(studioMoveScale(move_).rangeLabel());
    return (invalid_ ? QStringLiteral("Enter a value within ") : QStringLiteral("Range: ")) + range;
}

void StudioChangedControlRow::beginEditing() {
    if (!move_.value) return;
    draft_ = qs(move_.number());
    invalid_ = false;
    if (editor_) {
        field_->setText(draft_);
        return;
    }
    auto* card = new QWidget;
    card->setFixedWidth(270);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(label(qs(move_.title), kit::Theme::Typography::action, kit::Theme::textPrimary, card));
    field_ = new QLineEdit(draft_, card);
    field_->setPlaceholderText(QStringLiteral("Value"));
    field_->setAccessibleName(qs(move_.title) + QStringLiteral(" value"));
    column->addWidget(field_);
    hint_ = label(hint(), kit::Theme::Typography::supporting, kit::Theme::textSecondary, card);
    hint_->setWrapping(true);
    column->addWidget(hint_);
    auto* apply = new kit::VelmarButton(QStringLiteral("Apply"), kit::VelmarActionButtonStyle{kit::VelmarChipKind::quiet, false},
                                        card);
    column->addWidget(apply, 0, Qt::AlignLeft);
    connect(field_, &QLineEdit::returnPressed, this, [this] { commit(); });
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) { draft_ = text; });
    connect(apply, &QAbstractButton::clicked, this, [this] { commit(); });
    editor_ = new kit::Popover(valueButton_, card, this);
    editor_->setFill(kit::Theme::overlayFill);
    connect(editor_, &kit::Popover::dismissed, this, [this] {
        if (editor_) editor_->deleteLater();
        field_ = nullptr;
        hint_ = nullptr;
    });
    editor_->open();
    field_->setFocus();
    field_->selectAll();
}

bool StudioChangedControlRow::commit() {
    const QString text = field_ ? field_->text() : draft_;
    draft_ = text;
    const std::optional<double> position = studioMoveScale(move_).normalized(text.toStdString());
    if (!position) {
        invalid_ = true;
        if (hint_) {
            hint_->setText(hint());
            hint_->setColor(kit::Theme::Semantic::warningInk);
        }
        return false;
    }
    invalid_ = false;
    model_.checkpoint();
    const document::StudioChangedMove move = move_;
    if (editor_) {
        // Closed from here on: the popover goes with the next event loop pass.
        kit::Popover* editor = editor_;
        editor_ = nullptr;
        field_ = nullptr;
        hint_ = nullptr;
        editor->dismiss();
        editor->deleteLater();
    }
    move.setNormalized(*position, model_);
    return true;
}

void StudioChangedControlRow::restore() {
    model_.checkpoint();
    const document::StudioChangedMove move = move_;
    move.restore(model_);
}

void StudioChangedControlRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(path, kit::Theme::insetWell.resolve());
    painter.setPen(QPen(kit::Theme::hairline.resolve(), 1));
    painter.drawPath(path);
}

// ---- List ----

StudioChangedControls::StudioChangedControls(document::AppModel& model, std::function<void()> showAll,
                                             QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("studioChangedControls"));
    kit::repaintOnThemeChange(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(16);
    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(5);
    titles->addWidget(label(QStringLiteral("Changed controls"), kit::Theme::Typography::action,
                            kit::Theme::textPrimary, this));
    titles->addWidget(label(QString::fromUtf8("Non-neutral moves \u00b7 Bypassed tools hidden"),
                            kit::Theme::Typography::supporting, kit::Theme::textSecondary, this));
    header->addLayout(titles);
    header->addStretch(1);
    allControls_ = new kit::VelmarChip(QStringLiteral("All controls"), QStringLiteral("slider.horizontal.3"),
                                       kit::VelmarChipKind::quiet, true, true, std::nullopt, false, this);
    header->addWidget(allControls_, 0, Qt::AlignTop);
    column->addLayout(header);
    connect(allControls_, &QAbstractButton::clicked, this, [showAll = std::move(showAll)] {
        if (showAll) showAll();
    });

    gridHost_ = new QWidget(this);
    grid_ = new QGridLayout(gridHost_);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(GAP);
    grid_->setVerticalSpacing(GAP);
    column->addWidget(gridHost_);

    empty_ = new QWidget(this);
    empty_->setObjectName(QStringLiteral("studioChangedControlsEmpty"));
    auto* empty = new QVBoxLayout(empty_);
    empty->setContentsMargins(0, 26, 0, 26);
    empty->setSpacing(8);
    empty->addWidget(new kit::GlyphView(QStringLiteral("checkmark.circle"), 24, kit::Theme::textDim, empty_), 0,
                     Qt::AlignHCenter);
    auto* none = label(QStringLiteral("No non-neutral moves"), kit::Theme::Typography::control, kit::Theme::textPrimary,
                       empty_);
    none->setAlignment(Qt::AlignHCenter);
    empty->addWidget(none, 0, Qt::AlignHCenter);
    auto* hint = label(QStringLiteral("This section is neutral or bypassed. Open All controls to make an adjustment."),
                       kit::Theme::Typography::supporting, kit::Theme::textSecondary, empty_);
    hint->setAlignment(Qt::AlignHCenter);
    hint->setWrapping(true);
    empty->addWidget(hint);
    column->addWidget(empty_);

    auto* note = label(QStringLiteral("Mix EQ controls. Prepared Stem EQ edits remain in the Stem EQ editor."),
                       kit::Theme::Typography::supporting, kit::Theme::textDim, this);
    note->setObjectName(QStringLiteral("studioChangedControlsToneNote"));
    note->setWrapping(true);
    note_ = note;
    column->addWidget(note_);
    column->addStretch(1);

    // Hidden (the filter off), the list only notes that it is out of date and catches up when shown.
    refresher_ = std::make_unique<main::Refresher>([this] {
        if (!isVisible()) {
            stale_ = true;
            return;
        }
        rebuild();
    });
    connect(&model_.settings(), &settings::SettingsStore::propertyChanged, this, [this] { refresher_->request(); });
    connect(&model_, &document::AppModel::documentChanged, this, [this] { refresher_->request(); });
    rebuild();
}

StudioChangedControls::~StudioChangedControls() = default;

void StudioChangedControls::setProcessor(model::StudioProcessor processor) {
    if (processor == processor_) return;
    processor_ = processor;
    rebuild();
}

void StudioChangedControls::flush() { refresher_->flush(); }

std::vector<StudioChangedControlRow*> StudioChangedControls::rows() const {
    std::vector<StudioChangedControlRow*> out;
    for (const std::string& id : order_) out.push_back(rows_.at(id));
    return out;
}

StudioChangedControlRow* StudioChangedControls::row(const std::string& id) const {
    const auto found = rows_.find(id);
    return found == rows_.end() ? nullptr : found->second;
}

void StudioChangedControls::rebuild() {
    stale_ = false;
    const std::vector<document::StudioChangedMove> moves = document::StudioChangedCatalog::moves(processor_, model_);
    std::map<std::string, StudioChangedControlRow*> kept;
    order_.clear();
    for (const document::StudioChangedMove& move : moves) {
        // A row keeps its identity while its control stays listed: its popover, draft and drag live on.
        auto found = rows_.find(move.id);
        StudioChangedControlRow* row = nullptr;
        // The reset symbol and the slider are built with the row: a control that changes them gets a new row.
        if (found != rows_.end() && (found->second->move().resetLabel != move.resetLabel ||
                                     found->second->move().value.has_value() != move.value.has_value())) {
            found->second->deleteLater();
            rows_.erase(found);
            found = rows_.end();
        }
        if (found != rows_.end()) {
            row = found->second;
            rows_.erase(found);
            row->setMove(move);
        } else {
            row = new StudioChangedControlRow(model_, move, gridHost_);
            row->setObjectName(QStringLiteral("studioChangedRow-") + qs(move.id));
        }
        kept.emplace(move.id, row);
        order_.push_back(move.id);
    }
    for (auto& [id, row] : rows_) row->deleteLater();
    rows_ = std::move(kept);
    columns_ = 0;
    arrange();
    gridHost_->setVisible(!order_.empty());
    empty_->setVisible(order_.empty());
    note_->setVisible(processor_ == model::StudioProcessor::tone);
    // Nothing may change while the song is analysed or first mastered.
    setEnabled(!model_.isAnalyzing() && !model_.isInitialProcessing());
}

void StudioChangedControls::arrange() {
    const int available = std::max(MIN_COLUMN, width() - 36);
    const int columns = std::max(1, (available + GAP) / (MIN_COLUMN + GAP));
    if (columns == columns_) return;
    columns_ = columns;
    while (grid_->count() > 0) delete grid_->takeAt(0);
    for (int c = 0; c < 4; ++c) grid_->setColumnStretch(c, 0);
    for (int c = 0; c < columns; ++c) grid_->setColumnStretch(c, 1);
    int index = 0;
    for (const std::string& id : order_) {
        StudioChangedControlRow* row = rows_.at(id);
        grid_->addWidget(row, index / columns, index % columns);
        row->show();
        ++index;
    }
}

void StudioChangedControls::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (stale_) rebuild();
}

void StudioChangedControls::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

void StudioChangedControls::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    painter.fillPath(path, kit::Theme::moduleFill.resolve());
    painter.setPen(QPen(kit::Theme::stroke.resolve(), 1));
    painter.drawPath(path);
}

}  // namespace velmar::ui::studio
