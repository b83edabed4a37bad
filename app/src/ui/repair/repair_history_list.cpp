#include "ui/repair/repair_history_list.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "document/app_model.h"
#include "ui/kit/buttons.h"
#include "ui/kit/glyph_view.h"
#include "ui/kit/text.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/main/main_window_state.h"
#include "ui/main/refresher.h"
#include "ui/main/workspace_enums.h"
#include "ui/repair/repair_controls.h"
#include "ui/repair/repair_history_actions.h"
#include "ui/repair/repair_history_rules.h"
#include "ui/repair/repair_model_binding.h"
#include "ui/repair/repair_panel_rules.h"

namespace velmar::ui::repair {

using kit::kitFont;
using kit::TextLabel;
using kit::Theme;

namespace {

// A filled circle of the tool's accent.
class RepairHistoryDot final : public QWidget {
public:
    RepairHistoryDot(const kit::AdaptiveColor& color, QWidget* parent) : QWidget(parent), color_(color) {
        setFixedSize(7, 7);
        kit::repaintOnThemeChange(this);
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
    kit::AdaptiveColor color_;
};

// The count on its capsule.
class RepairHistoryCount final : public QWidget {
public:
    RepairHistoryCount(TextLabel* label, QWidget* parent) : QWidget(parent) {
        auto* box = new QHBoxLayout(this);
        box->setContentsMargins(6, 1, 6, 1);
        label->setParent(this);
        box->addWidget(label);
        kit::repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::lift(0.06).resolve());
        const QRectF shape = QRectF(rect());
        painter.drawRoundedRect(shape, shape.height() / 2, shape.height() / 2);
    }
};

RepairButtonLook repair_history_revert_look(bool latest) {
    RepairButtonLook look;
    look.symbol = QStringLiteral("arrow.uturn.backward");
    look.symbolSize = 9;
    look.title = repairHistoryRevertLabel(latest);
    look.titleSize = 9;
    look.titleWeight = QFont::Black;
    look.ink = Theme::textSecondary;
    look.fill = RepairButtonLook::Fill::solid;
    look.fillFrom = look.fillTo = Theme::lift(0.05);
    look.border = Theme::stroke;
    look.height = 22;
    look.padX = 8;
    look.spacing = 4;
    return look;
}

RepairButtonLook repair_history_clear_look() {
    RepairButtonLook look;
    look.title = QStringLiteral("Clear All");
    look.titleSize = 10;
    look.titleWeight = QFont::Black;
    look.ink = Theme::Semantic::warningInk;
    look.fill = RepairButtonLook::Fill::solid;
    look.fillFrom = look.fillTo = repairFixed(Theme::meterWarn.withAlpha(0.12));
    look.border = repairFixed(Theme::meterWarn.withAlpha(0.4));
    look.height = 24;
    look.padX = 10;
    return look;
}

TextLabel* repair_history_label(const QString& text, double size, const kit::AdaptiveColor& color, QWidget* parent) {
    auto* label = new TextLabel(text, kitFont(size, QFont::DemiBold), color, parent);
    label->setTabularDigits(true);
    return label;
}

}  // namespace

// ---- A row ----

RepairHistoryRow::RepairHistoryRow(document::AppModel& model, main::MainWindowState* state,
                                   const model::RepairHistoryEntry& entry, bool latest, bool interactive,
                                   QWidget* parent)
    : QWidget(parent), model_(model), entry_(entry) {
    setObjectName(QStringLiteral("repairHistoryRow"));
    kit::repaintOnThemeChange(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 7, 10, 7);
    row->setSpacing(10);
    const kit::AdaptiveColor accent = repairToolAccent(entry.tool);
    row->addWidget(new RepairHistoryDot(accent, this), 0, Qt::AlignVCenter);
    const std::string_view title = model::title(entry.tool);
    auto* name = new TextLabel(QString::fromUtf8(title.data(), qsizetype(title.size())), kitFont(10, QFont::Black),
                               Theme::textPrimary, this);
    name->setFixedWidth(82);
    labels_.push_back(name);
    labels_.push_back(repair_history_label(repairHistoryRegionText(entry.regionStart, entry.regionEnd), 10,
                                           Theme::textSecondary, this));
    labels_.push_back(repair_history_label(repairHistoryAmountText(entry.amount), 10, Theme::textDim, this));
    labels_.push_back(repair_history_label(repairHistoryTimeText(entry.date, QLocale()), 9.5,
                                           repairFaded(Theme::textDim, 0.8), this));
    labels_.push_back(repair_history_label(QString(), 10, repairFaded(accent, 0.9), this));
    for (TextLabel* label : labels_) row->addWidget(label, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addSpacing(8);
    if (interactive) {
        if (entry.operation) {
            actions_ = new RepairHistoryActions(model_, state, entry, this);
            row->addWidget(actions_, 0, Qt::AlignVCenter);
        }
        revert_ = new RepairButton(repair_history_revert_look(latest), this);
        revert_->setObjectName(QStringLiteral("repairHistoryRevert"));
        kit::tip(revert_, repairHistoryRevertTip(latest));
        row->addWidget(revert_, 0, Qt::AlignVCenter);
        connect(revert_, &QAbstractButton::clicked, this, [this] { model_.revertRepairsToHistory(entry_); });
    }
    setEntry(entry, latest);
}

void RepairHistoryRow::setEntry(const model::RepairHistoryEntry& entry, bool latest) {
    entry_ = entry;
    labels_[1]->setText(repairHistoryRegionText(entry.regionStart, entry.regionEnd));
    labels_[2]->setText(repairHistoryAmountText(entry.amount));
    labels_[3]->setText(repairHistoryTimeText(entry.date, QLocale()));
    const std::optional<QString> removed = repairHistoryRemovedText(entry.removedDB);
    labels_[4]->setText(removed.value_or(QString()));
    labels_[4]->setVisible(removed.has_value());
    if (revert_ && revert_->title() != repairHistoryRevertLabel(latest)) {
        revert_->setLook(repair_history_revert_look(latest));
        kit::tip(revert_, repairHistoryRevertTip(latest));
    }
    if (actions_) actions_->setEntry(entry);
    refresh();
}

QStringList RepairHistoryRow::texts() const {
    QStringList texts;
    for (const TextLabel* label : labels_) {
        if (!label->isHidden()) texts << label->text();
    }
    return texts;
}

void RepairHistoryRow::refresh() {
    if (revert_) revert_->setEnabled(!model_.isRepairing());
    if (actions_) actions_->refresh();
}

void RepairHistoryRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::lift(0.03).resolve());
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

// ---- The section ----

RepairHistoryList::RepairHistoryList(document::AppModel& model, main::MainWindowState* state, bool interactive,
                                     QWidget* parent)
    : QWidget(parent), model_(model), state_(state), interactive_(interactive) {
    setObjectName(QStringLiteral("repairHistorySection"));
    refresher_ = std::make_unique<main::Refresher>([this] { refresh(); });
    kit::repaintOnThemeChange(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    auto* header = new QHBoxLayout();
    header->setSpacing(6);
    header->addWidget(new kit::GlyphView(QStringLiteral("clock.arrow.circlepath"), 10, Theme::textSecondary, this), 0,
                      Qt::AlignVCenter);
    auto* title = new TextLabel(REPAIR_HISTORY_TITLE, kitFont(Theme::Typography::control), Theme::textDim, this);
    title->setTracking(0.55);
    header->addWidget(title, 0, Qt::AlignVCenter);
    count_ = new TextLabel(QString(), kitFont(9, QFont::Black), Theme::textDim);
    count_->setObjectName(QStringLiteral("repairHistoryCount"));
    header->addWidget(new RepairHistoryCount(count_, this), 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addSpacing(8);
    if (interactive_) {
        clearAll_ = new RepairButton(repair_history_clear_look(), this);
        clearAll_->setObjectName(QStringLiteral("repairHistoryClearAll"));
        kit::tip(clearAll_, REPAIR_CLEAR_ALL_TIP);
        header->addWidget(clearAll_, 0, Qt::AlignVCenter);
        // Nothing is reverted here: the window's confirmation asks first.
        connect(clearAll_, &QAbstractButton::clicked, this, [this] {
            if (state_) state_->setPendingAppReset(main::AppResetTarget::allRepairs);
        });
    }
    column->addLayout(header);

    rowsBox_ = new QWidget(this);
    auto* rows = new QVBoxLayout(rowsBox_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    column->addWidget(rowsBox_);

    watchRepairModel(model_, this, [this] { refresher_->request(); });
    if (interactive_ && state_) {
        // The window's sheet closes by clearing the state (Update Repair, Cancel, Escape).
        connect(state_, &main::MainWindowState::changed, this, [this](main::StateMember member) {
            if (member != main::StateMember::editingRepairOperation || state_->editingRepairOperation() || !editing_) {
                return;
            }
            focusReturn_ = editing_;
            editing_.reset();
            returnFocusToEdit(true);
        });
    }
    refresh();
}

RepairHistoryList::~RepairHistoryList() = default;

void RepairHistoryList::flush() { refresher_->flush(); }

QString RepairHistoryList::countText() const { return count_->text(); }

void RepairHistoryList::refresh() {
    const std::vector<model::RepairHistoryEntry>& history = model_.repairHistory();
    count_->setText(QString::number(qulonglong(history.size())));
    if (clearAll_) clearAll_->setVisible(!history.empty());
    // The same repairs (a replay keeps their ids, an edit changes their fields): the rows stay,
    // so a focused button keeps its focus and the window does not jump.
    bool sameRows = built_ && rows_.size() == history.size();
    for (size_t i = 0; sameRows && i < history.size(); ++i) {
        const RepairHistoryRow* row = rows_[history.size() - 1 - i];
        sameRows = row->entry().id == history[i].id &&
                   (!interactive_ || (row->actions() != nullptr) == history[i].operation.has_value());
    }
    if (sameRows && history != shown_) {
        shown_ = history;
        for (size_t i = 0; i < history.size(); ++i) rows_[history.size() - 1 - i]->setEntry(history[i], i + 1 == history.size());
    } else if (!built_ || history != shown_) {
        built_ = true;
        shown_ = history;
        for (RepairHistoryRow* row : rows_) {
            row->hide();
            row->deleteLater();
        }
        rows_.clear();
        auto* layout = static_cast<QVBoxLayout*>(rowsBox_->layout());
        // Newest first; the latest is the history's last entry.
        for (size_t i = history.size(); i-- > 0;) {
            auto* row = new RepairHistoryRow(model_, state_, history[i], i + 1 == history.size(), interactive_, rowsBox_);
            layout->addWidget(row);
            rows_.push_back(row);
            if (RepairHistoryActions* actions = row->actions()) {
                const model::Uuid id = history[i].operation->id;
                connect(actions->editButton(), &QAbstractButton::clicked, this, [this, id] { editing_ = id; });
                connect(actions, &RepairHistoryActions::dialogClosed, this, [this, id] {
                    editing_.reset();
                    focusReturn_ = id;
                    returnFocusToEdit(true);
                });
            }
        }
    }
    for (RepairHistoryRow* row : rows_) row->refresh();
    if (focusReturn_) returnFocusToEdit(false);
}

void RepairHistoryList::returnFocusToEdit(bool closing) {
    RepairHistoryActions* actions = nullptr;
    for (RepairHistoryRow* row : rows_) {
        const model::RepairHistoryEntry& entry = row->entry();
        if (row->actions() && entry.operation && entry.operation->id == *focusReturn_) actions = row->actions();
    }
    const QWidget* focused = QApplication::focusWidget();
    if (!actions || (!closing && focused && !isAncestorOf(focused))) {
        focusReturn_.reset();
        return;
    }
    // While the rebuild runs the Edit is off and cannot hold the focus; it gets it when it is back.
    kit::VelmarButton* edit = actions->editButton();
    if (!edit->isEnabled()) return;
    edit->setFocus(Qt::OtherFocusReason);
    if (!model_.isRepairing()) focusReturn_.reset();
}

void RepairHistoryList::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::sink(0.2).resolve());
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
    painter.setPen(QPen(Theme::hairline.resolve(), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(shape, 11.5, 11.5);
}

}  // namespace velmar::ui::repair
