#include "ui/review/review_workspace_view.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

#include "document/app_model.h"
#include "ui/kit/buttons.h"
#include "ui/kit/glyph_view.h"
#include "ui/kit/motion.h"
#include "ui/kit/panel_headers.h"
#include "ui/kit/pills.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/review/review_rules.h"
#include "ui/tools/tool_layouts.h"

namespace velmar::ui::review {

using tools::ReviewPage;

namespace {

constexpr ReviewPage WORKSPACE_PAGES[] = {ReviewPage::overview, ReviewPage::song, ReviewPage::sound, ReviewPage::codec,
                                          ReviewPage::delivery};

// One overview row: number, title over detail, chevron, on a rounded card the whole of which is
// the hit area.
class ReviewOverviewRow final : public QAbstractButton {
public:
    ReviewOverviewRow(const QString& number, const QString& title, const QString& detail, bool primary, QWidget* parent)
        : QAbstractButton(parent), primary_(primary) {
        setAccessibleName(title);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        kit::repaintOnThemeChange(this);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(20, 20, 20, 20);
        row->setSpacing(18);
        QFont numberFont = kit::kitFont(18, QFont::Medium);
        numberFont.setStyleHint(QFont::SansSerif);
        auto* numberLabel = new kit::TextLabel(number, numberFont, primary ? kit::AdaptiveColor{Theme::accent, Theme::accent}
                                                                           : Theme::textDim, this);
        row->addWidget(numberLabel);
        auto* words = new QVBoxLayout;
        words->setSpacing(5);
        words->addWidget(new kit::TextLabel(title, kit::kitFont(15, QFont::DemiBold), Theme::textPrimary, this));
        auto* detailLabel = new kit::TextLabel(detail, kit::kitFont(12, QFont::Normal), Theme::textSecondary, this);
        detailLabel->setWrapping(true);
        words->addWidget(detailLabel);
        row->addLayout(words, 1);
        row->addWidget(new kit::GlyphView(QStringLiteral("chevron.right"), 12, Theme::textSecondary, this));
        for (QWidget* child : findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        if (primary_) {
            painter.fillPath(shape, Theme::accent.withAlpha(0.08).toQColor());
            painter.setPen(QPen(Theme::accent.withAlpha(0.35).toQColor(), 1));
        } else {
            painter.fillPath(shape, Theme::moduleFill.resolve());
            painter.setPen(QPen(Theme::stroke.resolve(), 1));
        }
        painter.drawPath(shape);
    }

private:
    bool primary_;
};

}  // namespace

ReviewWorkspaceView::ReviewWorkspaceView(document::AppModel& model, tools::ToolWindowStore* toolWindows,
                                         std::optional<tools::ToolWindow> detachedTool, ReviewPage page,
                                         ReviewWorkspacePages pages, std::function<void()> onClose,
                                         std::function<void()> onExport, QWidget* parent)
    : QWidget(parent),
      model_(model),
      toolWindows_(toolWindows),
      detachedTool_(detachedTool),
      page_(page),
      pages_(std::move(pages)),
      onClose_(std::move(onClose)),
      onExport_(std::move(onExport)) {
    setObjectName(QStringLiteral("reviewWorkspace"));
    setFocusPolicy(Qt::StrongFocus);
    kit::repaintOnThemeChange(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* actions = new QWidget(this);
    actions_ = new QHBoxLayout(actions);
    actions_->setContentsMargins(0, 0, 0, 0);
    actions_->setSpacing(8);
    exportChip_ = new kit::VelmarChip(QStringLiteral("Export\u2026"), QStringLiteral("square.and.arrow.up"),
                                      kit::VelmarChipKind::primary, false, true, std::nullopt, false, actions);
    exportChip_->setObjectName(QStringLiteral("reviewExport"));
    connect(exportChip_, &QAbstractButton::clicked, this, [this] {
        if (onExport_) onExport_();
    });
    actions_->addWidget(exportChip_);
    auto* close = new kit::VelmarIconButton(QStringLiteral("Close Review"), QStringLiteral("xmark"), actions);
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (onClose_) onClose_();
    });
    actions_->addWidget(close);
    column->addWidget(new kit::ToolPanelHeader(QStringLiteral("Review your master"), QStringLiteral("checkmark.seal"),
                                               std::nullopt, actions, this));
    rebuildDetach();

    std::vector<kit::PillSelector::Option> options;
    for (ReviewPage each : WORKSPACE_PAGES) {
        options.push_back({QVariant(int(each)), QString::fromLatin1(reviewPageTitle(each))});
    }
    auto* selectorRow = new QHBoxLayout;
    selectorRow->setContentsMargins(20, 14, 20, 14);
    selector_ = new kit::PillSelector(std::move(options), QVariant(int(page_)), 3, {}, this);
    connect(selector_, &kit::PillSelector::selectionChanged, this,
            [this](const QVariant& value) { setPage(ReviewPage(value.toInt())); });
    selectorRow->addWidget(selector_, 1);
    column->addLayout(selectorRow);
    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setObjectName(QStringLiteral("reviewDivider"));
    column->addWidget(divider);

    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll_, 1);

    connect(&model_, &document::AppModel::documentChanged, this, [this] {
        refreshHeader();
        refreshSize();
    });
    connect(&model_.fullSongReview(), &document::FullSongReviewController::changed, this, [this] {
        refreshHeader();
        refreshSize();
    });
    // Only the Review window follows the registry's page; a sheet keeps its own.
    if (detachedTool_ == tools::ToolWindow::review && toolWindows_) {
        connect(toolWindows_, &tools::ToolWindowStore::reviewPageChanged, this, [this] {
            if (toolWindows_) setPage(toolWindows_->reviewPage());
        });
    }
    showPage();
}

ReviewWorkspaceView::~ReviewWorkspaceView() {
    // The page goes first, while the workspace is whole: what it stops notifies the model.
    disconnect(&model_, nullptr, this, nullptr);
    disconnect(&model_.fullSongReview(), nullptr, this, nullptr);
    delete scroll_->takeWidget();
}

void ReviewWorkspaceView::rebuildDetach() {
    if (detach_) {
        detach_->deleteLater();
        detach_ = nullptr;
    }
    // Only a sheet with a registry can move into the Review window.
    if (detached() || !toolWindows_) return;
    detach_ = new tools::DetachToolButton(toolWindows_, detachedTool_, tools::ToolWindow::review, onClose_, page_,
                                          actions_->parentWidget());
    actions_->insertWidget(1, detach_);
}

void ReviewWorkspaceView::setPage(ReviewPage page) {
    if (page == page_ && content_) return;
    page_ = page;
    selector_->setSelection(QVariant(int(page_)));
    rebuildDetach();
    showPage();
}

void ReviewWorkspaceView::openFromOverview(ReviewPage page) { setPage(page); }

int ReviewWorkspaceView::panelHeight() const {
    return reviewPanelHeight(page_, model_.fullSongReview().baseline().has_value(),
                             !model_.codecPreviewResults().empty());
}

QString ReviewWorkspaceView::headingTitle() const { return headingTitle_ ? headingTitle_->text() : QString(); }

void ReviewWorkspaceView::showPage() {
    // The previous page goes now, so what it stops when it leaves stops before the next starts.
    if (QWidget* old = scroll_->takeWidget()) delete old;
    headingTitle_ = nullptr;
    headingLine_ = nullptr;
    // Queued: the control that asks belongs to the page the switch removes.
    QPointer<ReviewWorkspaceView> guard(this);
    auto later = [guard](ReviewPage target) {
        return [guard, target] {
            if (!guard) return;
            QMetaObject::invokeMethod(guard.data(), [guard, target] {
                if (guard) guard->setPage(target);
            }, Qt::QueuedConnection);
        };
    };
    auto back = later(ReviewPage::overview);
    QWidget* made = nullptr;
    switch (page_) {
    case ReviewPage::overview: made = makeOverview(); break;
    case ReviewPage::song:
        if (pages_.song) made = pages_.song(back, nullptr);
        break;
    case ReviewPage::sound:
        if (pages_.sound) made = pages_.sound(back, nullptr);
        break;
    case ReviewPage::codec:
        if (pages_.codec) made = pages_.codec(back, nullptr);
        break;
    case ReviewPage::delivery:
        if (pages_.delivery) {
            made = pages_.delivery(back, later(ReviewPage::sound), later(ReviewPage::codec), nullptr);
        }
        break;
    }
    if (!made) made = new QWidget;
    made->setAutoFillBackground(false);
    content_ = made;
    scroll_->setWidget(made);
    refreshHeader();
    refreshSize();
}

QWidget* ReviewWorkspaceView::makeOverview() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("reviewOverview"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(26, 26, 26, 26);
    column->setSpacing(20);
    auto* heading = new QVBoxLayout;
    heading->setSpacing(6);
    headingTitle_ = new kit::TextLabel(QString(), kit::kitFont(23, QFont::Bold), Theme::textPrimary, page);
    headingLine_ = new kit::TextLabel(QString(), kit::kitFont(13, QFont::Normal), Theme::textSecondary, page);
    headingLine_->setWrapping(true);
    heading->addWidget(headingTitle_);
    heading->addWidget(headingLine_);
    column->addLayout(heading);
    struct Row {
        ReviewPage page;
        const char *number, *title, *detail;
        bool primary;
    };
    const Row rows[] = {
        {ReviewPage::song, "01", "Review the full song",
         "Measure the complete master and compare any suggested refinement.", true},
        {ReviewPage::sound, "02", "Listen at export quality",
         "Audition the exact mastering process used for export, before encoding.", false},
        {ReviewPage::codec, "03", "Check compressed formats", "Compare MP3 and AAC encoding against the rendered master.",
         false},
        {ReviewPage::delivery, "04", "Inspect delivery checks",
         "See measured loudness, peaks, and checks for exported files.", false},
    };
    for (const Row& row : rows) {
        auto* button = new ReviewOverviewRow(QString::fromLatin1(row.number), QString::fromLatin1(row.title),
                                             QString::fromLatin1(row.detail), row.primary, page);
        button->setObjectName(QStringLiteral("reviewRow_") + QString::fromLatin1(reviewPageTitle(row.page)));
        const ReviewPage target = row.page;
        // Queued: the row belongs to the page the switch removes.
        connect(button, &QAbstractButton::clicked, this, [this, target] {
            QMetaObject::invokeMethod(this, [this, target] { setPage(target); }, Qt::QueuedConnection);
        });
        column->addWidget(button);
    }
    auto* footnote = new kit::TextLabel(
        QStringLiteral("Review is optional. Each check uses your current settings; only an explicit Use action applies a "
                       "refinement."),
        kit::kitFont(11, QFont::Normal), Theme::textSecondary, page);
    footnote->setWrapping(true);
    column->addWidget(footnote);
    column->addStretch(1);
    return page;
}

void ReviewWorkspaceView::refreshHeader() {
    exportChip_->setEnabled(!model_.isExporting());
    if (!headingTitle_) return;
    const bool measured = reviewMasterMeasured(model_.isExportCurrent(), model_.report().has_value(),
                                               model_.currentFullSongReviewReport().has_value());
    headingTitle_->setText(measured ? QStringLiteral("Current master measured")
                                    : QStringLiteral("Ready for a final listen"));
    headingLine_->setText(
        measured ? QStringLiteral("The latest render matches your settings. Listen and check your delivery format "
                                  "before exporting.")
                 : QStringLiteral("Final loudness and peak are not measured for these settings yet. Start with a "
                                  "full-song review."));
}

void ReviewWorkspaceView::refreshSize() {
    if (detached()) return;
    const int target = panelHeight();
    if (!height_) {
        setFixedSize(REVIEW_WORKSPACE_WIDTH, target);
        height_ = std::make_unique<kit::Animator>(
            [this](double value) { setFixedSize(REVIEW_WORKSPACE_WIDTH, int(std::lround(value))); }, double(target));
        return;
    }
    height_->animateTo(double(target), kit::Motion::soft);
}

void ReviewWorkspaceView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        if (onClose_) onClose_();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ReviewWorkspaceView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::bg.resolve());
    if (QWidget* divider = findChild<QWidget*>(QStringLiteral("reviewDivider"))) {
        painter.fillRect(divider->geometry(), Theme::stroke.resolve());
    }
}

}  // namespace velmar::ui::review
