#include "ui/history/change_history_view.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "ui/kit/buttons.h"
#include "ui/kit/glyph_view.h"
#include "ui/kit/panel_headers.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"

namespace velmar::ui::history {

using kit::Theme;

namespace {

QString changeHistoryText(const std::string& text) { return QString::fromStdString(text); }

// The step number in its column: monospaced digits, accent on the current row.
class ChangeHistoryNumber final : public QWidget {
public:
    ChangeHistoryNumber(QString text, bool current, QWidget* parent)
        : QWidget(parent), text_(std::move(text)), current_(current) {
        setFixedSize(28, 18);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(current_ ? Theme::accent.toQColor() : Theme::textDim.resolve());
        kit::drawTabularText(painter, QRectF(rect()), text_, kit::kitFont(12, QFont::Medium), Qt::AlignHCenter);
    }

private:
    QString text_;
    bool current_;
};

}  // namespace

HistoryTimeline HistoryTimeline::of(const ChangeHistoryModel& model) {
    HistoryTimeline timeline;
    timeline.states = model.undoStack();
    timeline.currentIndex = timeline.states.size();
    timeline.states.push_back(model.currentMasteringState());
    const std::vector<model::MasteringState> redo = model.redoStack();
    for (auto state = redo.rbegin(); state != redo.rend(); ++state) timeline.states.push_back(*state);
    return timeline;
}

QString historyStepNumber(size_t position) {
    return QStringLiteral("%1").arg(qulonglong(position + 1), 2, 10, QLatin1Char('0'));
}

QString historyStepCount(size_t states) {
    return QString::number(qulonglong(states)) + (states == 1 ? QStringLiteral(" STEP") : QStringLiteral(" STEPS")) +
           QStringLiteral(" · THIS SESSION");
}

// ---- Row ----

ChangeHistoryRow::ChangeHistoryRow(size_t position, const MasteringChangeSummary& summary, bool current,
                                   std::function<void()> restore, QWidget* parent)
    : QWidget(parent), position_(position), summary_(summary), current_(current) {
    setObjectName(QStringLiteral("historyRow%1").arg(historyStepNumber(position)));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(14);
    row->addWidget(new ChangeHistoryNumber(historyStepNumber(position), current, this));
    auto* icon = new kit::GlyphView(changeHistoryText(summary.icon), 16, kit::AdaptiveColor{Theme::accent, Theme::accent}, this);
    icon->setFixedWidth(25);
    row->addWidget(icon);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(5);
    auto* title = new kit::TextLabel(changeHistoryText(summary.title), kit::kitFont(13, QFont::DemiBold),
                                     Theme::textPrimary, this);
    texts->addWidget(title);
    auto* detail = new kit::TextLabel(changeHistoryText(summary.detail), kit::kitFont(11, QFont::Normal),
                                      Theme::textSecondary, this);
    detail->setWrapping(true);
    detail->setMaximumLines(2);
    texts->addWidget(detail);
    row->addLayout(texts, 1);
    row->addSpacing(12);
    if (current) {
        auto* mark = new QWidget(this);
        auto* markRow = new QHBoxLayout(mark);
        markRow->setContentsMargins(0, 0, 0, 0);
        markRow->setSpacing(4);
        markRow->addWidget(new kit::GlyphView(QStringLiteral("checkmark.circle.fill"), 11, Theme::positive, mark));
        markRow->addWidget(new kit::TextLabel(QStringLiteral("Current"), kit::kitFont(11, QFont::DemiBold),
                                              Theme::positive, mark));
        mark->setObjectName(QStringLiteral("historyCurrent"));
        row->addWidget(mark);
    } else {
        restore_ = new kit::VelmarChip(QStringLiteral("Restore"), std::nullopt, kit::VelmarChipKind::quiet, true, true,
                                       std::nullopt, true, this);
        restore_->setAccessibleName(QStringLiteral("Restore step %1: ").arg(qulonglong(position + 1)) +
                                    changeHistoryText(summary.title));
        connect(restore_, &QAbstractButton::clicked, this, [restore = std::move(restore)] {
            if (restore) restore();
        });
        row->addWidget(restore_);
    }
}

void ChangeHistoryRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 13, 13);
    QColor accent = Theme::accent.toQColor();
    if (current_) {
        accent.setAlphaF(0.08f);
        painter.fillPath(shape, accent);
    } else {
        painter.fillPath(shape, Theme::moduleFill.resolve());
    }
    QPainterPath edge;
    edge.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12.5, 12.5);
    if (current_) {
        accent.setAlphaF(0.4f);
        painter.strokePath(edge, QPen(accent, 1));
    } else {
        painter.strokePath(edge, QPen(Theme::stroke.resolve(), 1));
    }
}

// ---- View ----

ChangeHistoryView::ChangeHistoryView(ChangeHistoryModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("changeHistoryView"));
    kit::repaintOnThemeChange(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    close_ = new kit::VelmarIconButton(QStringLiteral("Close Change History"), QStringLiteral("xmark"));
    close_->setObjectName(QStringLiteral("closeChangeHistory"));
    connect(close_, &QAbstractButton::clicked, this, [this] { model_.closeHistoryWindow(); });
    column->addWidget(new kit::ToolPanelHeader(QStringLiteral("Change History"), QStringLiteral("clock.arrow.circlepath"),
                                               std::nullopt, close_, this));

    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("changeHistoryBody"));
    auto* stack = new QVBoxLayout(body_);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(18);

    auto* intro = new QHBoxLayout();
    auto* introTexts = new QVBoxLayout();
    introTexts->setSpacing(6);
    introTexts->addWidget(new kit::TextLabel(QStringLiteral("Your sound, step by step."),
                                             kit::kitFont(22, QFont::DemiBold), Theme::textPrimary, body_));
    auto* explanation = new kit::TextLabel(
        QStringLiteral("Restore a step to hear it. Later steps stay available until you make a new edit."),
        kit::kitFont(Theme::Typography::supporting), Theme::textSecondary, body_);
    explanation->setWrapping(true);
    introTexts->addWidget(explanation);
    intro->addLayout(introTexts, 1);
    returnToLatest_ = new kit::VelmarChip(QStringLiteral("Return to latest"), QStringLiteral("arrow.uturn.forward"),
                                          kit::VelmarChipKind::primary, false, true, std::nullopt, false, body_);
    returnToLatest_->setObjectName(QStringLiteral("returnToLatest"));
    returnToLatest_->setKeyboardFocusable(false);
    connect(returnToLatest_, &QAbstractButton::clicked, this,
            [this] { model_.moveToHistoryStep(int64_t(lastPosition_)); });
    intro->addWidget(returnToLatest_);
    stack->addLayout(intro);

    auto* counterRow = new QHBoxLayout();
    counterRow->setSpacing(10);
    counter_ = new kit::TextLabel(QString(), kit::kitFont(Theme::Typography::control), Theme::textDim, body_);
    counter_->setObjectName(QStringLiteral("historyCounter"));
    counter_->setTracking(0.55);
    counterRow->addWidget(counter_);
    counterRow->addStretch(1);
    counterRow->addWidget(new kit::TextLabel(QStringLiteral("Save a version to keep a favorite."),
                                             kit::kitFont(Theme::Typography::supporting), Theme::textSecondary, body_));
    versions_ = new kit::VelmarChip(QStringLiteral("Versions"), QStringLiteral("square.stack.3d.up"),
                                    kit::VelmarChipKind::quiet, true, true, std::nullopt, true, body_);
    versions_->setObjectName(QStringLiteral("historyVersions"));
    connect(versions_, &QAbstractButton::clicked, this, [this] { model_.showVersions(); });
    counterRow->addWidget(versions_);
    stack->addLayout(counterRow);

    scroll_ = new QScrollArea(body_);
    scroll_->setObjectName(QStringLiteral("historyList"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->viewport()->setAutoFillBackground(false);
    listContent_ = new QWidget(scroll_);
    listContent_->setAutoFillBackground(false);
    listColumn_ = new QVBoxLayout(listContent_);
    listColumn_->setContentsMargins(0, 0, 0, 0);
    listColumn_->setSpacing(8);
    listColumn_->addStretch(1);
    scroll_->setWidget(listContent_);
    stack->addWidget(scroll_, 1);

    auto* footnote = new kit::TextLabel(QStringLiteral("History follows Undo/Redo and resets when a session is "
                                                       "reopened. Saved versions remain in the session."),
                                        kit::kitFont(11, QFont::Normal), Theme::textSecondary, body_);
    footnote->setWrapping(true);
    stack->addWidget(footnote);
    column->addWidget(body_, 1);

    QPointer<ChangeHistoryView> guard(this);
    model_.observe(this, [guard] {
        if (guard) guard->refresh();
    });
    refresh();
}

void ChangeHistoryView::refresh() {
    const HistoryTimeline timeline = HistoryTimeline::of(model_);
    currentIndex_ = timeline.currentIndex;
    lastPosition_ = timeline.states.size() - 1;
    for (ChangeHistoryRow* row : rows_) {
        listColumn_->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    rows_.clear();
    for (size_t position = 0; position < timeline.states.size(); ++position) {
        const MasteringChangeSummary summary =
            position == 0 ? MasteringChangeSummary::startingPoint()
                          : MasteringChangeSummary::between(timeline.states[position - 1], timeline.states[position]);
        QPointer<ChangeHistoryView> guard(this);
        auto* row = new ChangeHistoryRow(
            position, summary, position == currentIndex_,
            [guard, position] {
                if (guard) guard->model_.moveToHistoryStep(int64_t(position));
            },
            listContent_);
        listColumn_->insertWidget(int(position), row);
        rows_.push_back(row);
    }
    returnToLatest_->setVisible(currentIndex_ < lastPosition_);
    counter_->setText(historyStepCount(timeline.states.size()));
    body_->setEnabled(!model_.historyBusy());
}

void ChangeHistoryView::centreCurrent() {
    if (currentIndex_ >= rows_.size()) return;
    listContent_->layout()->activate();
    const ChangeHistoryRow* row = rows_[currentIndex_];
    const int middle = row->geometry().center().y();
    scroll_->verticalScrollBar()->setValue(middle - scroll_->viewport()->height() / 2);
}

void ChangeHistoryView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Once per appearance, without animation; later changes leave the list where it is.
    centreCurrent();
}

void ChangeHistoryView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::bg.resolve());
}

}  // namespace velmar::ui::history
