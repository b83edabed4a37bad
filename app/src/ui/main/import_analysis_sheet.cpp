#include "ui/main/import_analysis_sheet.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QShortcut>
#include <QVBoxLayout>

#include <cmath>

#include "document/app_model.h"
#include "ui/kit/buttons.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"

namespace velmar::ui::main {

using kit::Theme;

namespace {

constexpr double IMPORT_CARD_PAD_X = 14.0;
constexpr double IMPORT_CARD_PAD_Y = 13.0;
constexpr double IMPORT_CARD_ICON = 22.0;
constexpr double IMPORT_CARD_GAP = 12.0;
constexpr double IMPORT_CARD_WIDTH = ImportAnalysisSheet::WIDTH - 2 * 22.0;

QFont importCardTitleFont() { return kit::kitFont(14, QFont::Bold); }
QFont importCardBadgeFont() {
    QFont font = kit::kitFont(9, QFont::Black);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    return font;
}
QFont importCardDetailFont() { return kit::kitFont(11.5, QFont::Normal); }

}  // namespace

QString importSmartDetail(model::PendingImport::Kind kind) {
    if (kind == model::PendingImport::Kind::stems) {
        return QStringLiteral("Measure the summed stems and set the master chain to suit them. You can still adjust "
                              "everything afterwards.");
    }
    return QStringLiteral("Measure the track and set the controls to suit it. You can still adjust everything "
                          "afterwards.");
}

QString importSkipDetail() {
    return QStringLiteral("Load with every control neutral and dial it in by hand. Smart Analysis stays available in "
                          "the Direction tab.");
}

// ---- Answer card ----

ImportAnswerCard::ImportAnswerCard(QString icon, QString title, std::optional<QString> badge, QString detail,
                                   bool highlighted, QWidget* parent)
    : KitButtonBase(parent),
      icon_(std::move(icon)),
      title_(std::move(title)),
      badge_(std::move(badge)),
      detail_(std::move(detail)),
      highlighted_(highlighted) {
    setText(title_);
    setAccessibleName(title_);
    setAccessibleDescription(detail_);
    setButtonStyle(kit::PlainButtonStyle{});
    setRingRoom(0);
    setCursor(Qt::PointingHandCursor);
    setFixedWidth(int(IMPORT_CARD_WIDTH));
}

double ImportAnswerCard::detailHeight(double width) const {
    const QFontMetricsF metrics(importCardDetailFont());
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, width, 10000), Qt::TextWordWrap | Qt::AlignLeft, detail_);
    return std::ceil(bounds.height());
}

int ImportAnswerCard::detailLines() const {
    const QFontMetricsF metrics(importCardDetailFont());
    const double width = IMPORT_CARD_WIDTH - 2 * IMPORT_CARD_PAD_X - IMPORT_CARD_ICON - IMPORT_CARD_GAP;
    return int(std::lround(detailHeight(width) / metrics.lineSpacing()));
}

QSizeF ImportAnswerCard::contentSize() const {
    const double textWidth = IMPORT_CARD_WIDTH - 2 * IMPORT_CARD_PAD_X - IMPORT_CARD_ICON - IMPORT_CARD_GAP;
    const QFontMetricsF title(importCardTitleFont());
    return {IMPORT_CARD_WIDTH, 2 * IMPORT_CARD_PAD_Y + title.height() + 4 + detailHeight(textWidth)};
}

void ImportAnswerCard::paintContent(QPainter& painter, const QRectF& rect) {
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect, 13, 13);
    QColor accent = Theme::accent.toQColor();
    if (highlighted_) {
        accent.setAlphaF(0.075f);
        painter.fillPath(shape, accent);
    } else {
        painter.fillPath(shape, Theme::lift(0.04).resolve());
    }
    QPainterPath edge;
    edge.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 12.5, 12.5);
    if (highlighted_) {
        accent.setAlphaF(0.42f);
        painter.strokePath(edge, QPen(accent, 1));
    } else {
        painter.strokePath(edge, QPen(Theme::stroke.resolve(), 1));
    }
    const QRectF inner = rect.adjusted(IMPORT_CARD_PAD_X, IMPORT_CARD_PAD_Y, -IMPORT_CARD_PAD_X, -IMPORT_CARD_PAD_Y);
    const QColor iconInk = highlighted_ ? Theme::accent.toQColor() : Theme::textSecondary.resolve();
    kit::Glyphs::paint(painter, QRectF(inner.left() + 3.5, inner.top() + 1 + 3.5, 15, 15), icon_, iconInk);
    const double left = inner.left() + IMPORT_CARD_ICON + IMPORT_CARD_GAP;
    const double width = inner.right() - left;
    const QFont titleFont = importCardTitleFont();
    const QFontMetricsF titleMetrics(titleFont);
    painter.setFont(titleFont);
    painter.setPen(Theme::textPrimary.resolve());
    const double titleWidth = titleMetrics.horizontalAdvance(title_);
    painter.drawText(QRectF(left, inner.top(), width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, title_);
    if (badge_) {
        const QFont badgeFont = importCardBadgeFont();
        const QFontMetricsF badgeMetrics(badgeFont);
        const QString badge = badgeText();
        const QRectF capsule(left + titleWidth + 8, inner.top() + (titleMetrics.height() - badgeMetrics.height() - 4) / 2,
                             badgeMetrics.horizontalAdvance(badge) + 12, badgeMetrics.height() + 4);
        QPainterPath pill;
        pill.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        QColor tint = Theme::accent.toQColor();
        tint.setAlphaF(0.14f);
        painter.fillPath(pill, tint);
        painter.setFont(badgeFont);
        painter.setPen(Theme::accent.toQColor());
        painter.drawText(capsule, Qt::AlignCenter, badge);
    }
    painter.setFont(importCardDetailFont());
    painter.setPen(Theme::textSecondary.resolve());
    painter.drawText(QRectF(left, inner.top() + titleMetrics.height() + 4, width, inner.height()),
                     Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, detail_);
}

// ---- Sheet ----

ImportAnalysisSheet::ImportAnalysisSheet(const model::PendingImport& request, std::function<void(bool)> onChoose,
                                         std::function<void()> onCancel, QWidget* parent)
    : QDialog(parent),
      request_(request),
      onChoose_(std::move(onChoose)),
      onCancel_(std::move(onCancel)),
      entrance_([this](double progress) { placeAnswers(progress); }, 0.0) {
    setWindowTitle(QString::fromStdString(request.title()));
    setAccessibleName(QString::fromStdString(request.title()));
    setObjectName(QStringLiteral("importAnalysisSheet"));
    kit::repaintOnThemeChange(this);
    setFixedWidth(WIDTH);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(18);
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto* header = new QVBoxLayout();
    header->setSpacing(7);
    auto* title = new kit::TextLabel(QString::fromStdString(request.title()), kit::kitFont(20, QFont::Black),
                                     Theme::textPrimary, this);
    title->setObjectName(QStringLiteral("importQuestionTitle"));
    header->addWidget(title);
    subject_ = new kit::TextLabel(QString::fromStdString(request.subject()), kit::kitFont(12, QFont::Medium),
                                  Theme::textSecondary, this);
    subject_->setObjectName(QStringLiteral("importQuestionSubject"));
    // A long file name keeps its beginning and its extension.
    subject_->setElideMode(Qt::ElideMiddle);
    subject_->setMinimumScale(1.0);
    subject_->setFixedWidth(int(IMPORT_CARD_WIDTH));
    header->addWidget(subject_);
    column->addLayout(header);

    answers_ = new QWidget(this);
    answers_->setObjectName(QStringLiteral("importAnswers"));
    auto* stack = new QVBoxLayout(answers_);
    stack->setSpacing(10);
    smart_ = new ImportAnswerCard(QStringLiteral("wand.and.stars"), QStringLiteral("Smart Analysis"),
                                  QStringLiteral("Recommended"), importSmartDetail(request.kind), true, answers_);
    smart_->setObjectName(QStringLiteral("smartAnalysisCard"));
    skip_ = new ImportAnswerCard(QStringLiteral("slider.horizontal.3"), QStringLiteral("Skip Analysis"), std::nullopt,
                                 importSkipDetail(), false, answers_);
    skip_->setObjectName(QStringLiteral("skipAnalysisCard"));
    stack->addWidget(smart_, 0, Qt::AlignHCenter);
    stack->addWidget(skip_, 0, Qt::AlignHCenter);
    answersOpacity_ = new QGraphicsOpacityEffect(answers_);
    answers_->setGraphicsEffect(answersOpacity_);
    placeAnswers(0.0);
    column->addWidget(answers_);

    auto* footer = new QHBoxLayout();
    footer->addStretch(1);
    cancel_ = new kit::VelmarChip(QStringLiteral("Cancel"), std::nullopt, kit::VelmarChipKind::quiet, false, true,
                                  std::nullopt, true, this);
    cancel_->setObjectName(QStringLiteral("importCancel"));
    footer->addWidget(cancel_);
    column->addLayout(footer);
    connect(smart_, &QAbstractButton::clicked, this, [this] { choose(true); });
    connect(skip_, &QAbstractButton::clicked, this, [this] { choose(false); });
    connect(cancel_, &QAbstractButton::clicked, this, [this] { cancel(); });
    // Return answers with the recommended choice; Skip Analysis has no key.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, this, [this] { choose(true); });
    }
}

void ImportAnalysisSheet::placeAnswers(double progress) {
    // The cards rise into place: the space above them shrinks as the space below grows, so the
    // sheet keeps its height.
    const int rise = int(std::lround(ENTRANCE_RISE * (1.0 - progress)));
    if (answers_) answers_->layout()->setContentsMargins(0, rise, 0, int(ENTRANCE_RISE) - rise);
    if (answersOpacity_) {
        answersOpacity_->setOpacity(progress);
        answersOpacity_->setEnabled(progress < 1.0);
    }
}

void ImportAnalysisSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (entrance_.value() > 0.0 || entrance_.running()) return;
    entrance_.animateTo(1.0, kit::MotionToken{kit::MotionToken::Curve::easeOut, ENTRANCE_SEC, 0, 0, 0});
}

void ImportAnalysisSheet::choose(bool smartAnalysis) {
    if (answered_) return;
    answered_ = true;
    QDialog::accept();
    if (onChoose_) onChoose_(smartAnalysis);
}

void ImportAnalysisSheet::cancel() {
    if (answered_) return;
    answered_ = true;
    QDialog::reject();
    if (onCancel_) onCancel_();
}

void ImportAnalysisSheet::dismissQuietly() {
    if (answered_ && !isVisible()) return;
    answered_ = true;
    QDialog::done(QDialog::Rejected);
}

void ImportAnalysisSheet::reject() { cancel(); }

void ImportAnalysisSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // From the top-leading corner outwards, 900 points.
    QRadialGradient background(QPointF(0, 0), 900);
    background.setColorAt(0, Theme::bgTop.resolve());
    background.setColorAt(1, Theme::bg.resolve());
    painter.fillRect(rect(), background);
}

ImportAnalysisSheetModifier::ImportAnalysisSheetModifier(document::AppModel& model, QWidget* host)
    : QObject(host), model_(model), host_(host) {
    connect(&model_, &document::AppModel::documentChanged, this, [this](document::DocProp prop) {
        if (prop == document::DocProp::pendingImport) follow();
    });
    follow();
}

ImportAnalysisSheetModifier::~ImportAnalysisSheetModifier() {
    if (sheet_) {
        sheet_->dismissQuietly();
        sheet_->deleteLater();
    }
}

void ImportAnalysisSheetModifier::follow() {
    const std::optional<model::PendingImport> pending = model_.pendingImport();
    bool went = false;
    // The guarded pointer is read once, so every use below is of the same live sheet.
    if (ImportAnalysisSheet* const shown = sheet_.data();
        shown && (!pending || pending->id != shown->request().id)) {
        // Answered, dropped or replaced: this sheet goes (later: it may be inside its own click).
        shown->dismissQuietly();
        shown->deleteLater();
        sheet_ = nullptr;
        went = true;
    }
    // A replacement asks at once; a new question waits while another sheet is on screen.
    if (!pending || sheet_ || (!went && otherSheet_ && otherSheet_())) {
        if (went) Q_EMIT closed();
        return;
    }
    QPointer<ImportAnalysisSheetModifier> guard(this);
    sheet_ = new ImportAnalysisSheet(
        *pending,
        [guard](bool smart) {
            if (guard) guard->model_.completeImport(smart);
        },
        [guard] {
            if (guard) guard->model_.setPendingImport(std::nullopt);
        },
        host_ ? host_->window() : nullptr);
    sheet_->open();
}

}  // namespace velmar::ui::main
