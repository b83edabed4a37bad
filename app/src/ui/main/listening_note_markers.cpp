#include "ui/main/listening_note_markers.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

#include "ui/kit/glyphs.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/time_text.h"
#include "ui/kit/tooltips.h"

namespace velmar::ui::main {

using kit::Theme;

ListeningNoteMarker::ListeningNoteMarker(QWidget* parent) : kit::KitButtonBase(parent) {
    setObjectName(QStringLiteral("listeningNoteMarker"));
    setButtonStyle(kit::PlainButtonStyle{});
    setRingRoom(0);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(SIZE, SIZE);
}

void ListeningNoteMarker::setNote(const model::ListeningNote& note) {
    if (note == note_ && !accessibleName().isEmpty()) return;
    note_ = note;
    setAccessibleName(ListeningNoteMarkers::accessibleText(note_));
    const QString help = ListeningNoteMarkers::helpText(note_);
    if (!tip_) {
        tip_ = kit::tip(this, help);
    } else {
        tip_->setText(help);
    }
    update();
}

QString ListeningNoteMarker::symbol() const {
    return note_.resolved ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("bookmark.fill");
}

void ListeningNoteMarker::paintContent(QPainter& painter, const QRectF& rect) {
    painter.setRenderHint(QPainter::Antialiasing);
    QColor well = Theme::bg.resolve();
    well.setAlphaF(well.alphaF() * 0.95);
    painter.setPen(Qt::NoPen);
    painter.setBrush(well);
    painter.drawEllipse(rect);
    const QColor ink = note_.resolved ? Theme::positive.resolve() : Theme::accent.toQColor();
    // The symbol at 11 points in the middle of the well.
    const QRectF glyph(rect.center().x() - 5.5, rect.center().y() - 5.5, 11, 11);
    kit::Glyphs::paint(painter, glyph, symbol(), ink);
}

// ---------------------------------------------------------------------------------------------

ListeningNoteMarkers::ListeningNoteMarkers(ListeningNoteMarkersModel* model, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("listeningNoteMarkers"));
    setAttribute(Qt::WA_NoSystemBackground);
    setModel(model);
    refresh();
}

void ListeningNoteMarkers::setModel(ListeningNoteMarkersModel* model) {
    if (model == model_) return;
    if (connection_) disconnect(connection_);
    model_ = model;
    if (model_) connection_ = connect(model_, &ListeningNoteMarkersModel::changed, this, [this] { refresh(); });
    refresh();
}

void ListeningNoteMarkers::setWindow(Window window) {
    window_ = window;
    refresh();
}

void ListeningNoteMarkers::setTakesInput(bool takes) {
    if (takes == takesInput_) return;
    takesInput_ = takes;
    refresh();
}

double ListeningNoteMarkers::markerX(double fraction, Window window, double width) {
    const double span = std::max(window.upper - window.lower, 0.000001);
    const double x = (fraction - window.lower) / span * width;
    const double half = ListeningNoteMarker::SIZE / 2.0;
    return std::min(std::max(width - half, half), std::max(x, half));
}

std::vector<ListeningNoteMarkers::Placed> ListeningNoteMarkers::place(const std::vector<model::ListeningNote>& notes,
                                                                      double duration, bool referencePlaying,
                                                                      Window window, double width) {
    std::vector<Placed> out;
    if (referencePlaying || !(duration > 0.0)) return out;
    for (const model::ListeningNote& note : notes) {
        const double f = note.seconds / duration;
        if (!(f >= window.lower && f <= window.upper)) continue;
        out.push_back({note, markerX(f, window, width)});
    }
    return out;
}

QString ListeningNoteMarkers::helpText(const model::ListeningNote& note) {
    return kit::minutesSecondsText(note.seconds) + QStringLiteral(" \u00B7 ") + QString::fromStdString(note.text);
}

QString ListeningNoteMarkers::accessibleText(const model::ListeningNote& note) {
    return (note.resolved ? QStringLiteral("Resolved note") : QStringLiteral("Listening note")) + QStringLiteral(" at ") +
           kit::minutesSecondsText(note.seconds) + QStringLiteral(": ") + QString::fromStdString(note.text);
}

std::vector<ListeningNoteMarker*> ListeningNoteMarkers::markers() const {
    std::vector<ListeningNoteMarker*> shown;
    for (ListeningNoteMarker* marker : pool_) {
        if (!marker->isHidden()) shown.push_back(marker);
    }
    return shown;
}

void ListeningNoteMarkers::refresh() {
    const std::vector<Placed> placed =
        model_ ? place(model_->notes(), model_->duration(), model_->referencePlaying(), window_, width())
               : std::vector<Placed>{};
    while (pool_.size() < placed.size()) {
        auto* marker = new ListeningNoteMarker(this);
        connect(marker, &QAbstractButton::clicked, this, [this, marker] {
            if (model_) model_->activate(marker->note());
        });
        pool_.push_back(marker);
    }
    QRegion shape;
    for (size_t i = 0; i < pool_.size(); ++i) {
        ListeningNoteMarker* marker = pool_[i];
        if (i >= placed.size()) {
            marker->hide();
            continue;
        }
        marker->setNote(placed[i].note);
        const int left = int(std::lround(placed[i].x - ListeningNoteMarker::SIZE / 2.0));
        marker->move(left, 0);
        marker->show();
        // Later notes on top.
        marker->raise();
        shape += marker->geometry();
    }
    // Only the markers take the pointer; everywhere else it reaches the waveform below.
    setAttribute(Qt::WA_TransparentForMouseEvents, shape.isEmpty() || !takesInput_);
    // Without a marker the shape is one pixel outside the layer (an empty region would clear the
    // mask and give the layer its whole rectangle): it draws nothing, and so takes no paint event
    // of the playhead's strips under it.
    setMask(shape.isEmpty() ? QRegion(-1, -1, 1, 1) : shape);
}

void ListeningNoteMarkers::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    refresh();
}

}  // namespace velmar::ui::main
