#include "ui/review/full_song_review_view.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <utility>

#include "document/app_model.h"
#include "playback/output/playback_coordinator.h"
#include "settings/settings_store.h"
#include "ui/kit/buttons.h"
#include "ui/kit/glyph_view.h"
#include "ui/kit/panel_headers.h"
#include "ui/kit/spinner.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/review/full_song_review_geometry.h"

namespace velmar::ui::review {

using kit::kitFont;
using kit::TextLabel;
using kit::Theme;
using ReviewCoordinatorOwner = playback::PlaybackCoordinator::Owner;

namespace {

constexpr int SONG_REVIEW_MARGIN = 22;
constexpr double SONG_REVIEW_CARD_RADIUS = 14.0;
// The current master's curve: a blue that reads on either scheme.
constexpr kit::AdaptiveColor SONG_REVIEW_CURVE{{0.36, 0.76, 0.92, 1}, {0.08, 0.39, 0.57, 1}};

QString songReviewFigure(double value, const char* format) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return QString::fromLatin1(text);
}

// A card on the module fill, rounded 14, with an optional 1-point border.
class SongReviewCard final : public QWidget {
public:
    SongReviewCard(QWidget* parent, std::optional<QColor> border = std::nullopt) : QWidget(parent), border_(border) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Theme::moduleFill.resolve());
        if (border_) {
            painter.setPen(QPen(*border_, 1.0));
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), SONG_REVIEW_CARD_RADIUS,
                                    SONG_REVIEW_CARD_RADIUS);
        } else {
            painter.setPen(Qt::NoPen);
            painter.drawRoundedRect(QRectF(rect()), SONG_REVIEW_CARD_RADIUS, SONG_REVIEW_CARD_RADIUS);
        }
    }

private:
    std::optional<QColor> border_;
};

// A moment's row: filled with the accent while it is the one auditioned last.
class SongReviewMomentRow final : public QWidget {
public:
    SongReviewMomentRow(bool selected, QWidget* parent) : QWidget(parent), selected_(selected) {}

protected:
    void paintEvent(QPaintEvent*) override {
        if (!selected_) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::accent.withAlpha(0.18).toQColor());
        painter.drawRoundedRect(QRectF(rect()), 9.0, 9.0);
    }

private:
    bool selected_;
};

// The verdict's icon tile: 42 × 42, rounded 12.
class SongReviewTile final : public QWidget {
public:
    SongReviewTile(QColor fill, QWidget* parent) : QWidget(parent), fill_(fill) { setFixedSize(42, 42); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill_);
        painter.drawRoundedRect(QRectF(rect()), 12.0, 12.0);
    }

private:
    QColor fill_;
};

QVBoxLayout* songReviewColumn(QWidget* widget, int padding, int spacing) {
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(spacing);
    return column;
}

QHBoxLayout* songReviewRow(int spacing) {
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

TextLabel* songReviewLine(const QString& text, const QFont& font, const kit::AdaptiveColor& color, QWidget* parent,
                          const char* name = nullptr, bool wrap = false) {
    auto* label = new TextLabel(text, font, color, parent);
    label->setWrapping(wrap);
    if (name != nullptr) label->setObjectName(QString::fromLatin1(name));
    return label;
}

TextLabel* songReviewSection(const QString& text, QWidget* parent) {
    auto* label = new TextLabel(text, kitFont(10, QFont::Bold), Theme::textSecondary, parent);
    label->setTracking(0.8);
    return label;
}

kit::VelmarButton* songReviewButton(const QString& title, kit::VelmarChipKind kind, const char* name, QWidget* parent) {
    auto* button = new kit::VelmarButton(title, kit::VelmarActionButtonStyle{kind, false}, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

std::optional<model::MasterReviewEvidence::Finding> songReviewFinding(const model::MasterReviewEvidence& evidence,
                                                                      const std::optional<std::string>& id) {
    if (!id) return std::nullopt;
    for (const auto& finding : evidence.findings) {
        if (document::masterReviewFindingID(finding) == *id) return finding;
    }
    return std::nullopt;
}

}  // namespace

// ---- The plot ----

FullSongReviewPlot::FullSongReviewPlot(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FullSongReviewPlot"));
    setFixedHeight(FULL_SONG_REVIEW_PLOT_HEIGHT);
    setAccessibleName(QStringLiteral("Attack contrast loss over the full song"));
    kit::repaintOnThemeChange(this);
}

void FullSongReviewPlot::show(const document::ReviewedMaster& current,
                              const std::optional<document::ReviewedMaster>& refinement,
                              std::optional<model::MasterReviewEvidence::Finding> highlighted) {
    current_ = current.evidence;
    refinement_.reset();
    if (refinement) refinement_ = refinement->evidence;
    highlighted_ = std::move(highlighted);
    scale_ = fullSongReviewScale(current_.attackLossDB,
                                 refinement_ ? std::optional<double>(refinement_->attackLossDB) : std::nullopt);
    setAccessibleDescription(highlighted_ ? QStringLiteral("Highlighted passage at ") +
                                                fullSongReviewTime(highlighted_->timeSec)
                                          : QStringLiteral("Choose a listening moment to highlight its position"));
    update();
}

void FullSongReviewPlot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();
    const QColor accent = Theme::accent.toQColor();
    if (highlighted_) {
        const ReviewHighlight band =
            fullSongReviewHighlight(w, current_.durationSec, highlighted_->timeSec, highlighted_->durationSec);
        painter.fillRect(QRectF(band.x, 0, band.width, h), Theme::accent.withAlpha(0.18).toQColor());
        painter.setPen(QPen(accent, 1.0));
        painter.drawLine(QPointF(band.x, 0), QPointF(band.x, h));
    }
    QColor grid = Theme::stroke.resolve();
    grid.setAlphaF(grid.alphaF() * 0.5);
    painter.setPen(QPen(grid, 1.0));
    for (int i = 0; i <= 3; ++i) painter.drawLine(QPointF(0, h * i / 3.0), QPointF(w, h * i / 3.0));
    auto stroke = [&](const model::MasterReviewEvidence& evidence, const QColor& color) {
        const std::vector<QPointF> points = fullSongReviewCurve(evidence.windows, w, h, current_.durationSec, scale_);
        if (points.empty()) return;
        QPen pen(color, 1.7);
        pen.setJoinStyle(Qt::RoundJoin);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(points.data(), int(points.size()));
    };
    stroke(current_, SONG_REVIEW_CURVE.resolve());
    if (refinement_) stroke(*refinement_, accent);
}

// ---- The page ----

FullSongReviewView::FullSongReviewView(document::AppModel& model, FullSongReviewActions actions, bool detached,
                                       QWidget* parent)
    : QWidget(parent), model_(&model), actions_(std::move(actions)), detached_(detached) {
    setObjectName(QStringLiteral("FullSongReviewView"));
    setAccessibleName(QString::fromLatin1(FULL_SONG_REVIEW_TITLE));
    setFocusPolicy(Qt::StrongFocus);
    kit::repaintOnThemeChange(this);
    if (!detached_) setFixedWidth(FULL_SONG_REVIEW_INLINE_WIDTH);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(SONG_REVIEW_MARGIN, SONG_REVIEW_MARGIN, SONG_REVIEW_MARGIN, SONG_REVIEW_MARGIN);
    page->setSpacing(16);

    auto* header = songReviewRow(10);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(3);
    auto* titleLine = songReviewRow(8);
    titleLine->addWidget(new kit::GlyphView(QStringLiteral("waveform.badge.magnifyingglass"),
                                            Theme::Typography::dialogTitle.sizePt, Theme::textPrimary, this));
    titleLine->addWidget(songReviewLine(QString::fromLatin1(FULL_SONG_REVIEW_TITLE),
                                        kitFont(Theme::Typography::dialogTitle), Theme::textPrimary, this,
                                        "FullSongReviewTitle"));
    titleLine->addStretch(1);
    titles->addLayout(titleLine);
    titles->addWidget(songReviewLine(QStringLiteral("Listen, compare, and choose your final master."),
                                     kitFont(11, QFont::Normal), Theme::textSecondary, this));
    header->addLayout(titles, 1);
    auto* back = new kit::VelmarChip(actions_.closeTitle, QStringLiteral("arrow.left"), kit::VelmarChipKind::quiet, false,
                                     true, std::nullopt, false, this);
    back->setObjectName(QStringLiteral("FullSongReviewBack"));
    connect(back, &QAbstractButton::clicked, this, [this] { close(); });
    header->addWidget(back, 0, Qt::AlignTop);
    page->addLayout(header);

    auto* body = new QWidget(this);
    body_ = new QVBoxLayout(body);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(0);
    page->addWidget(body, 1);

    document::FullSongReviewController& review = model.fullSongReview();
    seenSession_ = model.sessionGeneration();
    seenCurrent_ = review.isCurrent(model);
    seenWorking_ = review.working();
    connect(&review, &document::FullSongReviewController::changed, this, [this] { observe(); });
    connect(&model, &document::AppModel::documentChanged, this, [this] { observe(); });
    connect(&model, &document::AppModel::sessionGenerationChanged, this, [this] { observe(); });
    connect(&model.settings(), &settings::SettingsStore::propertyChanged, this, [this] { observe(); });
    refresh();
}

FullSongReviewView::~FullSongReviewView() {
    if (appeared_) disappear();
}

QSize FullSongReviewView::sizeHint() const {
    const bool result = model_ && model_->fullSongReview().baseline();
    return {detached_ ? QWidget::sizeHint().width() : FULL_SONG_REVIEW_INLINE_WIDTH,
            result ? FULL_SONG_REVIEW_RESULT_HEIGHT : FULL_SONG_REVIEW_EMPTY_HEIGHT};
}

void FullSongReviewView::close() {
    if (model_) {
        document::FullSongReviewController& review = model_->fullSongReview();
        if (review.working()) {
            review.cancel();
        } else {
            review.stopPlayback();
        }
    }
    if (actions_.onClose) actions_.onClose();
}

void FullSongReviewView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FullSongReviewView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!appeared_) appear();
}

void FullSongReviewView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Only the page's own hiding counts, not its window being minimised.
    if (!event->spontaneous() && appeared_) disappear();
}

void FullSongReviewView::appear() {
    appeared_ = true;
    if (!model_) return;
    QPointer<document::AppModel> model = model_;
    playback::PlaybackCoordinator::shared().stops[ReviewCoordinatorOwner::fullSongReview] = [model] {
        if (model) model->fullSongReview().stopPlayback();
    };
    document::FullSongReviewController& review = model_->fullSongReview();
    // A review of the present song and settings that runs or finished is shown as it is.
    if (!(review.isCurrent(*model_) && (review.working() || review.baseline()))) review.start(*model_);
    seenSession_ = model_->sessionGeneration();
    seenCurrent_ = review.isCurrent(*model_);
    seenWorking_ = review.working();
    scheduleRefresh();
}

void FullSongReviewView::disappear() {
    appeared_ = false;
    if (model_) {
        document::FullSongReviewController& review = model_->fullSongReview();
        const bool moving = !detached_ && actions_.transferring && actions_.transferring();
        if (moving || !review.working()) {
            review.stopPlayback();
        } else {
            review.cancel();
        }
    }
    playback::PlaybackCoordinator::shared().stops[ReviewCoordinatorOwner::fullSongReview] = [] {};
}

void FullSongReviewView::observe() {
    if (!model_) return;
    document::FullSongReviewController& review = model_->fullSongReview();
    if (appeared_) {
        const uint64_t session = model_->sessionGeneration();
        if (session != seenSession_) {
            seenSession_ = session;
            review.stopPlayback();
            if (actions_.onClose) actions_.onClose();
            return;
        }
        const bool current = review.isCurrent(*model_);
        if (current != seenCurrent_) {
            seenCurrent_ = current;
            if (!current) {
                review.stopPlayback();
                selectedFindingID_.reset();
            }
        }
        const bool working = review.working();
        if (working != seenWorking_) {
            seenWorking_ = working;
            if (working) selectedFindingID_.reset();
        }
    }
    scheduleRefresh();
}

void FullSongReviewView::scheduleRefresh() {
    if (refreshQueued_) return;
    refreshQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            refreshQueued_ = false;
            refresh();
        },
        Qt::QueuedConnection);
}

void FullSongReviewView::refresh() {
    if (!model_) return;
    while (QLayoutItem* item = body_->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    const document::FullSongReviewController& review = model_->fullSongReview();
    QWidget* shown = review.working() ? runningBody() : !review.baseline() ? emptyBody() : resultBody();
    shown->setParent(body_->parentWidget());
    body_->addWidget(shown, 1);
    shown->show();
    if (review.error()) {
        auto* error = songReviewLine(QString::fromStdString(*review.error()), kitFont(12, QFont::Normal),
                                     Theme::Semantic::warningInk, body_->parentWidget(), "FullSongReviewError", true);
        body_->addSpacing(16);
        body_->addWidget(error);
        error->show();
    }
    setFixedHeight(review.baseline() ? FULL_SONG_REVIEW_RESULT_HEIGHT : FULL_SONG_REVIEW_EMPTY_HEIGHT);
    updateGeometry();
    update();
}

QWidget* FullSongReviewView::runningBody() {
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("FullSongReviewRunning"));
    auto* column = songReviewColumn(body, 0, 10);
    auto* card = new SongReviewCard(body);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(10);
    row->addWidget(new kit::Spinner(14.0, card));
    row->addWidget(songReviewLine(QString::fromStdString(model_->fullSongReview().stage()), kitFont(13, QFont::Medium),
                                  Theme::textPrimary, card, "FullSongReviewStage"),
                   1);
    auto* cancel = songReviewButton(QStringLiteral("Cancel"), kit::VelmarChipKind::quiet, "FullSongReviewCancel", card);
    QPointer<document::AppModel> model = model_;
    connect(cancel, &QAbstractButton::clicked, this, [model] {
        if (model) model->fullSongReview().cancel();
    });
    row->addWidget(cancel);
    column->addWidget(card);
    column->addWidget(songReviewLine(
        QStringLiteral("You can keep listening while the review runs. Your active settings are preserved."),
        kitFont(12, QFont::Normal), Theme::textSecondary, body, nullptr, true));
    column->addStretch(1);
    return body;
}

QWidget* FullSongReviewView::emptyBody() {
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("FullSongReviewNotStarted"));
    auto* column = songReviewColumn(body, 0, 12);
    column->addWidget(songReviewLine(QStringLiteral("Review the complete current master, then compare any verified "
                                                    "refinement at matched loudness."),
                                     kitFont(13, QFont::Normal), Theme::textSecondary, body, nullptr, true));
    auto* start = songReviewButton(QStringLiteral("Review full song"), kit::VelmarChipKind::primary,
                                   "FullSongReviewStart", body);
    start->setEnabled(model_->canReviewFullSong());
    QPointer<document::AppModel> model = model_;
    connect(start, &QAbstractButton::clicked, this, [model] {
        if (model) model->fullSongReview().start(*model);
    });
    column->addWidget(start, 0, Qt::AlignLeft);
    column->addStretch(1);
    return body;
}

QWidget* FullSongReviewView::resultBody() {
    const document::FullSongReviewController& review = model_->fullSongReview();
    const document::ReviewedMaster& baseline = *review.baseline();
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("FullSongReviewResult"));
    auto* column = songReviewColumn(body, 0, 12);

    auto* scroll = new QScrollArea(body);
    scroll->setObjectName(QStringLiteral("FullSongReviewScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto* items = songReviewColumn(content, 0, 14);
    // Room for the scroll bar, so that it never covers a card's edge.
    items->setContentsMargins(0, 0, 12, 0);
    items->addWidget(resultHeader(baseline));
    items->addWidget(auditionRow(baseline, false));
    if (review.alternative()) {
        items->addWidget(auditionRow(*review.alternative(), true));
        if (review.refinement()) {
            auto* card = new SongReviewCard(content);
            card->setObjectName(QStringLiteral("FullSongReviewChanges"));
            auto* lines = songReviewColumn(card, 14, 6);
            lines->addWidget(songReviewSection(QStringLiteral("PROPOSED CHANGES"), card));
            for (const std::string& change : review.refinement()->changes) {
                auto* line = songReviewLine(QString::fromStdString(change), kitFont(12, QFont::Medium),
                                            Theme::textPrimary, card, "FullSongReviewChange");
                line->setTabularDigits(true);
                lines->addWidget(line);
            }
            items->addWidget(card);
        }
    }
    items->addWidget(evidenceGraph(baseline));
    if (!baseline.evidence.findings.empty()) items->addWidget(findings(baseline));
    items->addWidget(reviewMethod());
    items->addStretch(1);
    for (int i = 0; i < items->count(); ++i) {
        if (QWidget* item = items->itemAt(i)->widget()) item->setParent(content);
    }
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    if (review.preparingMonitoring()) {
        auto* preparing = new QWidget(body);
        preparing->setObjectName(QStringLiteral("FullSongReviewPreparing"));
        auto* line = new QHBoxLayout(preparing);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(new kit::Spinner(12.0, preparing));
        line->addWidget(songReviewLine(QStringLiteral("Preparing monitoring\u2026"), kitFont(12, QFont::Normal),
                                       Theme::textSecondary, preparing));
        line->addStretch(1);
        auto* cancel = songReviewButton(QStringLiteral("Cancel"), kit::VelmarChipKind::quiet,
                                        "FullSongReviewPreparingCancel", preparing);
        QPointer<document::AppModel> model = model_;
        connect(cancel, &QAbstractButton::clicked, this, [model] {
            if (model) model->fullSongReview().stopPlayback();
        });
        line->addWidget(cancel);
        column->addWidget(preparing);
    }
    column->addWidget(actionBar());
    return body;
}

QWidget* FullSongReviewView::resultHeader(const document::ReviewedMaster& master) {
    const document::FullSongReviewController& review = model_->fullSongReview();
    const bool current = review.isCurrent(*model_);
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("FullSongReviewVerdict"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    QColor tint = current ? Theme::positive.resolve() : Theme::meterWarn.toQColor();
    tint.setAlphaF(0.1f);
    auto* tile = new SongReviewTile(tint, header);
    auto* tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    tileLayout->addWidget(new kit::GlyphView(current ? QStringLiteral("checkmark.circle")
                                                     : QStringLiteral("arrow.clockwise.circle"),
                                             20, current ? Theme::positive : Theme::Semantic::warningInk, tile),
                          0, Qt::AlignCenter);
    row->addWidget(tile, 0, Qt::AlignTop);
    QString title;
    QString explanation;
    if (!current) {
        title = QStringLiteral("Review needs updating");
        explanation = QStringLiteral("Settings or source changed. Review again before comparing.");
    } else if (!review.alternative()) {
        title = QStringLiteral("Your current master is kept");
        explanation = QStringLiteral("Listen to the checked master and any marked passages.");
    } else {
        title = QStringLiteral("A refinement is ready to compare");
        explanation = QStringLiteral("Compare both at matched loudness before choosing.");
    }
    auto* texts = new QVBoxLayout();
    texts->setSpacing(3);
    texts->addWidget(songReviewLine(title, kitFont(18, QFont::DemiBold), Theme::textPrimary, header,
                                    "FullSongReviewVerdictTitle"));
    texts->addWidget(songReviewLine(explanation, kitFont(Theme::Typography::supporting), Theme::textSecondary, header,
                                    "FullSongReviewVerdictText", true));
    row->addLayout(texts, 1);
    auto* length = songReviewLine(fullSongReviewTime(master.evidence.durationSec) + QStringLiteral(" checked"),
                                  kitFont(Theme::Typography::supporting), Theme::textSecondary, header,
                                  "FullSongReviewLength");
    length->setTabularDigits(true);
    row->addWidget(length, 0, Qt::AlignTop);
    return header;
}

QWidget* FullSongReviewView::auditionRow(const document::ReviewedMaster& master, bool alternate) {
    const document::FullSongReviewController& review = model_->fullSongReview();
    auto* card = new SongReviewCard(this, alternate ? Theme::accent.withAlpha(0.55).toQColor() : Theme::hairline.resolve());
    card->setObjectName(alternate ? QStringLiteral("FullSongReviewRefinement") : QStringLiteral("FullSongReviewCurrent"));
    auto* column = songReviewColumn(card, 16, 12);
    auto* top = songReviewRow(8);
    top->addWidget(new kit::GlyphView(alternate ? QStringLiteral("sparkles") : QStringLiteral("waveform"), 13,
                                      Theme::textPrimary, card));
    top->addWidget(songReviewLine(alternate ? QStringLiteral("Refinement") : QStringLiteral("Current master"),
                                  kitFont(13, QFont::DemiBold), Theme::textPrimary, card));
    top->addStretch(1);
    const bool pausing = review.isPlaying() && review.listeningToAlternative() == alternate;
    auto* listen = new kit::VelmarButton(pausing ? QStringLiteral("Pause") : QStringLiteral("Listen"),
                                         kit::VelmarActionButtonStyle{kit::VelmarChipKind::quiet, false}, card);
    listen->setObjectName(QStringLiteral("FullSongReviewListen"));
    listen->setMinimumWidth(70);
    listen->setEnabled(review.isCurrent(*model_) && !review.preparingMonitoring());
    QPointer<document::AppModel> model = model_;
    connect(listen, &QAbstractButton::clicked, this, [model, alternate] {
        if (model) model->fullSongReview().listen(alternate, *model, std::nullopt);
    });
    top->addWidget(listen);
    column->addLayout(top);
    auto* metrics = songReviewRow(16);
    const auto& report = master.report;
    const std::pair<QString, std::pair<double, QString>> figures[] = {
        {QStringLiteral("Loudness"), {report.after.lufs, QStringLiteral("LUFS")}},
        {QStringLiteral("True peak"), {report.after.truePeakDB, QStringLiteral("dBTP")}},
        {QStringLiteral("Limiter reduction"), {report.limiterGainReductionDB, QStringLiteral("dB")}},
    };
    bool first = true;
    for (const auto& [label, figure] : figures) {
        if (!first) {
            auto* divider = new QFrame(card);
            divider->setFixedWidth(1);
            divider->setAutoFillBackground(true);
            QPalette palette = divider->palette();
            palette.setColor(QPalette::Window, Theme::hairline.resolve());
            divider->setPalette(palette);
            metrics->addWidget(divider);
        }
        first = false;
        metrics->addWidget(reviewMetric(label, songReviewFigure(figure.first, "%.1f"), figure.second, card), 1);
    }
    column->addLayout(metrics);
    return card;
}

QWidget* FullSongReviewView::reviewMetric(const QString& label, const QString& value, const QString& unit,
                                          QWidget* parent) {
    auto* metric = new QWidget(parent);
    metric->setObjectName(QStringLiteral("FullSongReviewMetric"));
    metric->setAccessibleName(label + QStringLiteral(" ") + value + QStringLiteral(" ") + unit);
    auto* column = songReviewColumn(metric, 0, 3);
    column->addWidget(songReviewLine(label, kitFont(Theme::Typography::control), Theme::textSecondary, metric));
    auto* line = songReviewRow(4);
    auto* figure = songReviewLine(value, kitFont(19, QFont::DemiBold), Theme::textPrimary, metric, "FullSongReviewValue");
    figure->setTabularDigits(true);
    line->addWidget(figure, 0, Qt::AlignBaseline);
    line->addWidget(songReviewLine(unit, kitFont(10, QFont::Normal), Theme::textSecondary, metric), 0, Qt::AlignBaseline);
    line->addStretch(1);
    column->addLayout(line);
    return metric;
}

QWidget* FullSongReviewView::evidenceGraph(const document::ReviewedMaster& master) {
    const document::FullSongReviewController& review = model_->fullSongReview();
    auto* card = new SongReviewCard(this);
    card->setObjectName(QStringLiteral("FullSongReviewGraph"));
    auto* column = songReviewColumn(card, 14, 8);
    auto* heading = songReviewRow(8);
    heading->addWidget(songReviewSection(QStringLiteral("ATTACK CONTRAST LOSS"), card));
    heading->addStretch(1);
    heading->addWidget(songReviewLine(review.alternative() ? QStringLiteral("Current \u00b7 Refinement")
                                                           : QStringLiteral("Current master"),
                                      kitFont(10, QFont::Normal), Theme::textSecondary, card));
    column->addLayout(heading);
    const double scale = fullSongReviewScale(
        master.evidence.attackLossDB,
        review.alternative() ? std::optional<double>(review.alternative()->evidence.attackLossDB) : std::nullopt);
    auto* graph = songReviewRow(8);
    auto* axis = new QWidget(card);
    axis->setFixedWidth(30);
    axis->setFixedHeight(FULL_SONG_REVIEW_PLOT_HEIGHT);
    auto* axisColumn = songReviewColumn(axis, 0, 0);
    axisColumn->addWidget(songReviewLine(fullSongReviewScaleText(scale), kitFont(9, QFont::Normal), Theme::textDim,
                                         axis, "FullSongReviewScale"));
    axisColumn->addStretch(1);
    axisColumn->addWidget(songReviewLine(QStringLiteral("0"), kitFont(9, QFont::Normal), Theme::textDim, axis));
    graph->addWidget(axis);
    auto* plot = new FullSongReviewPlot(card);
    plot->show(master, review.alternative(), songReviewFinding(master.evidence, selectedFindingID_));
    graph->addWidget(plot, 1);
    column->addLayout(graph);
    auto* times = songReviewRow(0);
    for (const QString& text : {QStringLiteral("0:00"), fullSongReviewTime(master.evidence.durationSec)}) {
        auto* label = songReviewLine(text, kitFont(9, QFont::Normal), Theme::textDim, card);
        label->setTabularDigits(true);
        times->addWidget(label);
        if (times->count() == 1) times->addStretch(1);
    }
    column->addLayout(times);
    return card;
}

QWidget* FullSongReviewView::findings(const document::ReviewedMaster& master) {
    const document::FullSongReviewController& review = model_->fullSongReview();
    auto* section = new QWidget(this);
    section->setObjectName(QStringLiteral("FullSongReviewMoments"));
    auto* column = songReviewColumn(section, 0, 9);
    column->addWidget(songReviewSection(QStringLiteral("MOMENTS TO COMPARE"), section));
    const bool enabled = review.isCurrent(*model_) && !review.preparingMonitoring();
    for (const auto& finding : master.evidence.findings) {
        const std::string id = document::masterReviewFindingID(finding);
        const bool selected = selectedFindingID_ == id;
        auto* row = new SongReviewMomentRow(selected, section);
        row->setObjectName(QStringLiteral("FullSongReviewMoment"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(8, 8, 8, 8);
        line->setSpacing(10);
        const QString time = fullSongReviewTime(finding.timeSec);
        auto* button = songReviewButton(time, kit::VelmarChipKind::quiet, "FullSongReviewMomentTime", row);
        button->setAccessibleName(QStringLiteral("Listen at ") + time + QStringLiteral(", ") +
                                  QString::fromStdString(finding.title));
        button->setCheckable(true);
        button->setChecked(selected);
        button->setEnabled(enabled);
        const double from = fullSongReviewMomentStart(finding.timeSec);
        connect(button, &QAbstractButton::clicked, this, [this, id, from] {
            if (!model_) return;
            selectedFindingID_ = id;
            document::FullSongReviewController& controller = model_->fullSongReview();
            controller.listen(controller.listeningToAlternative(), *model_, from);
            scheduleRefresh();
        });
        line->addWidget(button);
        line->addWidget(songReviewLine(QString::fromStdString(finding.title), kitFont(12, QFont::Normal),
                                       Theme::textPrimary, row, "FullSongReviewMomentTitle"),
                        1);
        auto* value = songReviewLine(songReviewFigure(finding.valueDB, "%.1f dB"), kitFont(11, QFont::Normal),
                                     Theme::textSecondary, row);
        value->setTabularDigits(true);
        line->addWidget(value);
        column->addWidget(row);
    }
    return section;
}

QWidget* FullSongReviewView::reviewMethod() {
    auto* section = new QWidget(this);
    section->setObjectName(QStringLiteral("FullSongReviewMethod"));
    auto* column = songReviewColumn(section, 0, 8);
    auto* toggle = new kit::VelmarDisclosureLabel(QStringLiteral("How this was checked"), QStringLiteral("info.circle"),
                                                  showingMethod_, std::nullopt, true, section);
    toggle->setObjectName(QStringLiteral("FullSongReviewMethodToggle"));
    connect(toggle, &kit::VelmarDisclosureLabel::clicked, this, [this] {
        showingMethod_ = !showingMethod_;
        scheduleRefresh();
    });
    column->addWidget(toggle);
    if (showingMethod_) {
        for (const QString& text :
             {QString::fromStdString(model_->fullSongReview().outcome()),
              QStringLiteral("Full export processing is measured throughout the song. These are envelope measurements "
                             "and listening prompts, not an automatic judgment of sound quality."),
              QStringLiteral("Deliberate fades and silence are excluded from flags. Times refer to the trimmed render. "
                             "Auditions use your current headphone monitoring; exports stay unchanged. Settings change "
                             "only when you choose a refinement.")}) {
            column->addWidget(songReviewLine(text, kitFont(Theme::Typography::supporting), Theme::textSecondary,
                                             section, "FullSongReviewMethodText", true));
        }
    }
    return section;
}

QWidget* FullSongReviewView::actionBar() {
    const document::FullSongReviewController& review = model_->fullSongReview();
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("FullSongReviewActions"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    QPointer<document::AppModel> model = model_;
    auto* again = songReviewButton(QStringLiteral("Review again"), kit::VelmarChipKind::quiet, "FullSongReviewAgain", bar);
    again->setEnabled(model_->canReviewFullSong());
    connect(again, &QAbstractButton::clicked, this, [model] {
        if (model) model->fullSongReview().start(*model);
    });
    row->addWidget(again);
    auto* stop = songReviewButton(QStringLiteral("Stop"), kit::VelmarChipKind::quiet, "FullSongReviewStop", bar);
    stop->setEnabled(review.isPlaying() || review.preparingMonitoring());
    connect(stop, &QAbstractButton::clicked, this, [model] {
        if (model) model->fullSongReview().stopPlayback();
    });
    row->addWidget(stop);
    row->addStretch(1);
    if (!review.alternative()) {
        auto* keep = songReviewButton(QStringLiteral("Keep current"), kit::VelmarChipKind::primary, "FullSongReviewKeep", bar);
        connect(keep, &QAbstractButton::clicked, this, [this] { close(); });
        row->addWidget(keep);
    } else {
        auto* use = songReviewButton(QStringLiteral("Use refinement"), kit::VelmarChipKind::primary, "FullSongReviewUse", bar);
        use->setEnabled(review.isCurrent(*model_) && model_->canReviewFullSong() && !review.preparingMonitoring());
        connect(use, &QAbstractButton::clicked, this, [this] {
            if (model_ && model_->fullSongReview().apply(*model_) && actions_.onClose) actions_.onClose();
        });
        row->addWidget(use);
    }
    return bar;
}

void FullSongReviewView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::bg.resolve());
}

}  // namespace velmar::ui::review
