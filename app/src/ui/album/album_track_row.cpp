#include "ui/album/album_track_row.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "ui/album/album_rules.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/text.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"

namespace velmar::ui::album {

using kit::Theme;

// ---- Round button ----

AlbumRoundButton::AlbumRoundButton(const QString& symbol, double symbolSize, QWidget* parent)
    : KitButtonBase(parent), symbol_(symbol), symbolSize_(symbolSize) {
    setButtonStyle(kit::PlainButtonStyle{});
}

void AlbumRoundButton::setLook(const QString& symbol, const kit::AdaptiveColor& ink,
                               std::optional<kit::AdaptiveColor> fill) {
    if (symbol_ == symbol && ink_ == ink && fill_ == fill) return;
    symbol_ = symbol;
    ink_ = ink;
    fill_ = fill;
    update();
}

void AlbumRoundButton::setAccessibleState(const QString& value, bool selected) {
    value_ = value;
    selected_ = selected;
}

void AlbumRoundButton::paintContent(QPainter& painter, const QRectF& rect) {
    if (fill_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill_->resolve());
        painter.drawEllipse(rect);
    }
    const QPointF centre = rect.center();
    kit::Glyphs::paint(painter,
                       QRectF(centre.x() - symbolSize_ / 2, centre.y() - symbolSize_ / 2, symbolSize_, symbolSize_),
                       symbol_, ink_.resolve());
}

// ---- Notes badge ----

AlbumNotesBadge::AlbumNotesBadge(QWidget* parent) : QWidget(parent) { kit::repaintOnThemeChange(this); }

void AlbumNotesBadge::setCount(size_t count) {
    const QString text = albumNotesBadgeText(count);
    if (text == text_) return;
    text_ = text;
    updateGeometry();
    update();
}

QSize AlbumNotesBadge::sizeHint() const {
    const QFontMetricsF metrics(kit::kitFont(8.5, QFont::Black));
    return {int(std::ceil(metrics.horizontalAdvance(text_))) + 14, int(std::ceil(metrics.height())) + 8};
}

void AlbumNotesBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = shape.height() / 2;
    painter.setPen(QPen(Theme::meterWarn.withAlpha(0.28).toQColor(), 1.0));
    painter.setBrush(Theme::meterWarn.withAlpha(0.1).toQColor());
    painter.drawRoundedRect(shape, radius, radius);
    painter.setFont(kit::kitFont(8.5, QFont::Black));
    painter.setPen(Theme::Semantic::warningInk.resolve());
    painter.drawText(rect(), Qt::AlignCenter, text_);
}

// ---- Row ----

AlbumTrackRow::AlbumTrackRow(const model::Uuid& id, Actions actions, QWidget* parent)
    : QWidget(parent), id_(id), actions_(std::move(actions)) {
    kit::repaintOnThemeChange(this);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(16 + 8, 8 + 2, 16 + 8, 8 + 2);
    line->setSpacing(10);

    number_ = new kit::TextLabel(QString(), kit::kitFont(12, QFont::Black), Theme::textDim, this);
    number_->setTabularDigits(true);
    number_->setAlignment(Qt::AlignCenter);
    number_->setFixedWidth(26);
    line->addWidget(number_);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    title_ = new QLineEdit(this);
    title_->setObjectName(QStringLiteral("albumTrackTitle"));
    title_->setFrame(false);
    title_->setPlaceholderText(QStringLiteral("Title"));
    title_->setFont(kit::kitFont(13, QFont::DemiBold));
    title_->setAttribute(Qt::WA_MacShowFocusRect, false);
    applyTitleColours();
    connect(title_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (actions_.setTitle) actions_.setTitle(id_, text);
    });
    column->addWidget(title_);
    status_ = new kit::TextLabel(QString(), kit::kitFont(10, QFont::Medium), Theme::textDim, this);
    column->addWidget(status_);
    line->addLayout(column, 1);

    star_ = new AlbumRoundButton(QStringLiteral("star"), 12, this);
    star_->setAccessibleName(QStringLiteral("Album cohesion anchor"));
    connect(star_, &QAbstractButton::clicked, this, [this] {
        if (actions_.toggleAnchor) actions_.toggleAnchor(id_);
    });
    line->addWidget(star_);
    notes_ = new AlbumNotesBadge(this);
    line->addWidget(notes_);
    edit_ = new AlbumRoundButton(QStringLiteral("scissors"), 12, this);
    edit_->setAccessibleName(QStringLiteral("Trim and fades"));
    connect(edit_, &QAbstractButton::clicked, this, [this] {
        if (actions_.openEditor) actions_.openEditor(id_);
    });
    line->addWidget(edit_);
    remove_ = new AlbumRoundButton(QStringLiteral("minus.circle.fill"), 15, this);
    remove_->setAccessibleName(QStringLiteral("Remove track"));
    remove_->setLook(QStringLiteral("minus.circle.fill"), Theme::textDim, std::nullopt);
    connect(remove_, &QAbstractButton::clicked, this, [this] {
        if (actions_.remove) actions_.remove(id_);
    });
    line->addWidget(remove_);
}

void AlbumTrackRow::applyTitleColours() {
    QPalette palette = title_->palette();
    const QColor text = Theme::textPrimary.resolve();
    const QColor placeholder = Theme::textDim.resolve();
    if (palette.color(QPalette::Text) == text && palette.color(QPalette::PlaceholderText) == placeholder) return;
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::PlaceholderText, placeholder);
    palette.setColor(QPalette::Base, Qt::transparent);
    title_->setPalette(palette);
}

void AlbumTrackRow::showTrack(const document::AlbumTrack& track, const document::AlbumProcessor& album) {
    using Case = document::AlbumTrackStatus::Case;
    number_->setText(QString::asprintf("%02d", album.trackNumber(track)));
    const QString title = QString::fromStdString(track.title);
    if (title_->text() != title) title_->setText(title);
    title_->setEnabled(!album.isRunning());
    status_->setText(albumStatusText(track));
    switch (track.status.kind) {
    case Case::queued: status_->setColor(Theme::textDim); break;
    case Case::analyzing:
    case Case::mastering: status_->setColor({Theme::accent, Theme::accent}); break;
    case Case::ready:
    case Case::done: status_->setColor(Theme::positive); break;
    case Case::failed: status_->setColor({Theme::meterWarn, Theme::meterWarn}); break;
    }

    const AlbumAnchorLook anchor = albumAnchorLook(album, track.id);
    star_->setVisible(anchor.shown);
    star_->setLook(anchor.symbol(), anchor.chosen ? kit::AdaptiveColor{Theme::accent, Theme::accent} : Theme::textDim,
                   Theme::lift(0.04));
    star_->setAccessibleState(anchor.inEffect ? QStringLiteral("Selected") : QStringLiteral("Off"), anchor.inEffect);
    kit::tip(star_, anchor.tip());

    notes_->setVisible(!track.warnings.empty());
    notes_->setCount(track.warnings.size());
    if (!track.warnings.empty()) kit::tip(notes_, albumNotesTip(track.warnings));

    const bool edits = albumTrackHasEdits(track);
    const kit::AdaptiveColor accent{Theme::accent, Theme::accent};
    const kit::AdaptiveColor accentFill{Theme::accent.withAlpha(0.1), Theme::accent.withAlpha(0.1)};
    edit_->setLook(edits ? QStringLiteral("scissors.badge.ellipsis") : QStringLiteral("scissors"),
                   edits ? accent : Theme::textDim, edits ? accentFill : Theme::lift(0.04));
    kit::tip(edit_, edits ? QStringLiteral("Edit this track's active trim and fades.")
                          : QStringLiteral("Open per-track trim and fade controls."));
    // While a job runs the row offers no edits at all.
    edit_->setVisible(!album.isRunning());
    remove_->setVisible(!album.isRunning());
}

void AlbumTrackRow::paintEvent(QPaintEvent*) {
    applyTitleColours();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(8, 2, -8, -2), 10, 10);
    painter.fillPath(shape, Theme::lift(0.03).resolve());
}

void AlbumTrackRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressAt_ = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void AlbumTrackRow::mouseMoveEvent(QMouseEvent* event) {
    if (pressAt_ && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - *pressAt_).manhattanLength() >= QApplication::startDragDistance()) {
        pressAt_.reset();
        if (actions_.startDrag) actions_.startDrag(id_);
        return;
    }
    QWidget::mouseMoveEvent(event);
}

// ---- Drop area ----

AlbumTrackDropArea::AlbumTrackDropArea(Actions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
    setAcceptDrops(true);
}

namespace {

bool albumDropCarriesAudio(const QMimeData* mime) {
    if (mime == nullptr || !mime->hasUrls()) return false;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile() && albumAcceptsAudioFile(url.toLocalFile())) return true;
    return false;
}

}  // namespace

void AlbumTrackDropArea::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* mime = event->mimeData();
    if (mime->hasFormat(QString::fromLatin1(ALBUM_ROW_MIME)) || albumDropCarriesAudio(mime)) event->acceptProposedAction();
}

void AlbumTrackDropArea::dragMoveEvent(QDragMoveEvent* event) {
    const QMimeData* mime = event->mimeData();
    if (mime->hasFormat(QString::fromLatin1(ALBUM_ROW_MIME)) || albumDropCarriesAudio(mime)) event->acceptProposedAction();
}

void AlbumTrackDropArea::dropEvent(QDropEvent* event) {
    const QMimeData* mime = event->mimeData();
    if (mime->hasFormat(QString::fromLatin1(ALBUM_ROW_MIME))) {
        bool ok = false;
        const qulonglong from = QString::fromLatin1(mime->data(QString::fromLatin1(ALBUM_ROW_MIME))).toULongLong(&ok);
        if (ok && actions_.moveRow && actions_.destinationAt) {
            actions_.moveRow(size_t(from), actions_.destinationAt(mapToGlobal(event->position().toPoint())));
        }
        event->acceptProposedAction();
        return;
    }
    if (actions_.dropFiles && actions_.dropFiles(mime->urls())) event->acceptProposedAction();
}

}  // namespace velmar::ui::album
