#include "ui/headphones/listening_space_drawing.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "ui/kit/number_text.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"

namespace velmar::ui::headphones {

using kit::Theme;
using velmar::headphones::HeadphoneSpeakerSetup;

namespace {

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0) * color.alphaF()));
    return color;
}

QPointF quadraticPoint(QPointF start, QPointF control, QPointF end, double t) {
    const double u = 1.0 - t;
    return u * u * start + 2.0 * t * u * control + t * t * end;
}

}  // namespace

// ---- Texts ----

QString ListeningSpaceInputs::title() const {
    if (importedName) return QString::fromStdString(*importedName);
    if (!roomSelected()) return QStringLiteral("Direct headphones");
    return QString::fromStdString(roomName);
}

QString ListeningSpaceInputs::detail() const {
    if (roomSelected()) return kit::printfText("Room blend \u00B7 %.0f%%", roomMix * 100.0);
    if (crossfeed > 0) return kit::printfText("Crossfeed \u00B7 %.0f%%", crossfeed * 100.0);
    return QStringLiteral("Dry stereo listening");
}

QString ListeningSpaceInputs::status() const {
    if (!enabled) return QStringLiteral("Bypassed");
    if (reconfiguring) return QStringLiteral("Preparing");
    if (playing) return QStringLiteral("Listening");
    return QStringLiteral("Ready");
}

double ListeningSpaceInputs::speakerAngle() const {
    if (importedName) return 30.0;
    if (roomMeasured) return roomSpeakerAngle;
    switch (speakerSetup) {
    case HeadphoneSpeakerSetup::close:
        return roomSpeakerAngle - 4.0;
    case HeadphoneSpeakerSetup::wide:
        return roomSpeakerAngle + 8.0;
    case HeadphoneSpeakerSetup::reference:
        break;
    }
    return roomSpeakerAngle;
}

QString ListeningSpaceInputs::accessibleValue() const {
    return title() + QStringLiteral(". ") + detail() + QStringLiteral(". ") + status() + QStringLiteral(".");
}

// ---- Frame values ----

ListeningSpaceDrawing ListeningSpaceDrawing::make(const ListeningSpaceInputs& inputs, bool animating, double timeSec) {
    ListeningSpaceDrawing frame;
    const bool roomHeard = inputs.roomSelected() && inputs.roomMix > 0.001;
    frame.room = roomHeard;
    frame.imported = inputs.importedName.has_value();
    frame.angle = inputs.speakerAngle();
    frame.blend = roomHeard ? inputs.roomMix : inputs.crossfeed;
    frame.enabled = inputs.enabled;
    frame.moving = animating;
    if (animating) {
        const double cycle = std::fmod(timeSec, LISTENING_PULSE_CYCLE_SEC);
        frame.phase = (cycle < 0 ? cycle + LISTENING_PULSE_CYCLE_SEC : cycle) / LISTENING_PULSE_CYCLE_SEC;
    }
    return frame;
}

double ListeningSpaceDrawing::spread() const {
    if (!room || imported) return 0.32;
    return std::clamp(angle / 125.0, 0.17, 0.34);
}

double ListeningSpaceDrawing::heightFraction() const { return room ? 0.2 : 0.38; }

QPointF ListeningSpaceDrawing::speaker(QSizeF size, bool left) const {
    const double g = spread();
    return {(left ? 0.5 - g : 0.5 + g) * size.width(), heightFraction() * size.height()};
}

double ListeningSpaceDrawing::ringOpacity() const {
    return room ? intensity() * (0.07 + 0.08 * blend) : intensity() * 0.12;
}

std::array<QSizeF, 3> ListeningSpaceDrawing::ringSizes() {
    std::array<QSizeF, 3> sizes;
    const double radii[3] = {54, 82, 110};
    for (int i = 0; i < 3; ++i) sizes[size_t(i)] = QSizeF(1.65 * radii[i], 0.56 * radii[i]);
    return sizes;
}

double ListeningSpaceDrawing::farPathOpacity() const { return intensity() * (0.06 + 0.16 * blend); }

QPointF ListeningSpaceDrawing::directControl(QSizeF size, QPointF speaker) {
    return {speaker.x(), 0.68 * size.height() + 2.0};
}

QPointF ListeningSpaceDrawing::nearEar(QSizeF size, bool left) {
    return {0.5 * size.width() + (left ? -18.0 : 18.0), 0.68 * size.height()};
}

QPointF ListeningSpaceDrawing::pulse(QSizeF size, bool left, int index) const {
    const double t = index == 0 ? phase : std::fmod(phase + 0.5, 1.0);
    const QPointF s = speaker(size, left);
    return quadraticPoint(s, directControl(size, s), nearEar(size, left), t);
}

// ---- Drawing ----

void ListeningSpaceDrawing::draw(QPainter& painter, QSizeF size) const {
    draw(painter, size, QRegion(QRectF(QPointF(0, 0), size).toAlignedRect()));
}

void ListeningSpaceDrawing::draw(QPainter& painter, QSizeF size, const QRegion& exposed) const {
    drawStill(painter, size, exposed);
    drawOverStill(painter, size, exposed);
}

namespace {

// Whether a part within `bounds`, drawn with a pen `penWidth` wide, can touch `exposed`: half the
// pen either side and a pixel for the antialiased edge.
bool reaches(const QRegion& exposed, const QRectF& bounds, double penWidth) {
    const double grow = penWidth / 2.0 + 1.0;
    return exposed.intersects(bounds.adjusted(-grow, -grow, grow, grow).toAlignedRect());
}

QColor speakerColour(bool left) { return (left ? Theme::accentStart : Theme::accentEnd).toQColor(); }

}  // namespace

void ListeningSpaceDrawing::drawDirectPath(QPainter& painter, QSizeF size, bool left, const QRegion& exposed) const {
    const QColor c = speakerColour(left);
    const double v = intensity();
    const QPointF s = speaker(size, left);
    QPainterPath direct(s);
    direct.quadTo(directControl(size, s), nearEar(size, left));
    if (!reaches(exposed, direct.controlPointRect(), 7)) return;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withAlpha(c, v * 0.08), 7, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(direct);
    painter.setPen(QPen(withAlpha(c, v * 0.8), 1.25, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(direct);
}

void ListeningSpaceDrawing::drawFarPath(QPainter& painter, QSizeF size, bool left, const QRegion& exposed) const {
    if (!farPaths()) return;
    const double w = size.width();
    const double h = size.height();
    const double d = left ? -18.0 : 18.0;
    QPainterPath far(speaker(size, left));
    far.quadTo(QPointF(0.5 * w, 0.12 * h), QPointF(0.5 * w - d, 0.68 * h));
    if (!reaches(exposed, far.controlPointRect(), 0.8)) return;
    QPen dashed(withAlpha(speakerColour(left), farPathOpacity()), 0.8, Qt::CustomDashLine, Qt::FlatCap,
                Qt::MiterJoin);
    dashed.setMiterLimit(10);
    // Qt counts dashes in line widths.
    dashed.setDashPattern({2.0 / 0.8, 4.0 / 0.8});
    dashed.setDashOffset(0);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(dashed);
    painter.drawPath(far);
}

void ListeningSpaceDrawing::drawStill(QPainter& painter, QSizeF size, const QRegion& exposed) const {
    const double w = size.width();
    const double h = size.height();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);

    QPainterPath grid;
    const double lines[5][2] = {{0.12, 0.31}, {0.31, 0.405}, {0.5, 0.5}, {0.69, 0.595}, {0.88, 0.69}};
    for (const auto& line : lines) {
        grid.moveTo(line[0] * w, 0.95 * h);
        grid.lineTo(line[1] * w, 0.07 * h);
    }
    const double arcs[3][2] = {{0.35, 0.5}, {0.63, 0.78}, {0.92, 1.07}};
    for (const auto& arc : arcs) {
        grid.moveTo(0.08 * w, arc[0] * h);
        grid.quadTo(0.5 * w, arc[1] * h, 0.92 * w, arc[0] * h);
    }
    if (reaches(exposed, grid.controlPointRect(), 0.6)) {
        painter.setPen(QPen(Theme::hairline.resolve(), 0.6));
        painter.drawPath(grid);
    }

    const QPointF centre = head(size);
    painter.setPen(QPen(withAlpha(Theme::accent.toQColor(), ringOpacity()), 0.8));
    const auto ring = [&](double rx, double ry) {
        if (reaches(exposed, QRectF(centre.x() - rx, centre.y() - ry, 2 * rx, 2 * ry), 0.8))
            painter.drawEllipse(centre, rx, ry);
    };
    if (room) {
        for (const QSizeF& oval : ringSizes()) ring(oval.width() / 2, oval.height() / 2);
    } else {
        ring(NO_ROOM_RADIUS, NO_ROOM_RADIUS);
    }

    drawDirectPath(painter, size, true, exposed);
    drawFarPath(painter, size, true, exposed);
    // The right direct path comes before the left pulses, speaker and label, which it never
    // touches (they keep to the left of the head, it to the right), so every pixel is as if it
    // came after them.
    drawDirectPath(painter, size, false, exposed);
    painter.restore();
}

void ListeningSpaceDrawing::drawOverStill(QPainter& painter, QSizeF size, const QRegion& exposed) const {
    const double v = intensity();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const bool left : {true, false}) {
        const QColor c = speakerColour(left);
        const double d = left ? -18.0 : 18.0;
        const QPointF s = speaker(size, left);
        // The right far path ends at the left ear, over the left pulses.
        if (!left) drawFarPath(painter, size, false, exposed);

        if (moving) {
            painter.setPen(Qt::NoPen);
            for (int index = 0; index < 2; ++index) {
                const QPointF p = pulse(size, left, index);
                if (!reaches(exposed, QRectF(p.x() - 4.0, p.y() - 4.0, 8.0, 8.0), 0.0)) continue;
                painter.setBrush(withAlpha(c, 0.1));
                painter.drawEllipse(p, 4.0, 4.0);
                painter.setBrush(withAlpha(c, 0.85));
                painter.drawEllipse(p, 1.6, 1.6);
            }
        }

        if (!reaches(exposed, QRectF(s.x() - 9, s.y() - 12, 18, 25), 1.0)) {
            // Neither the dot nor the cabinet reaches the exposed area.
        } else if (!cabinets()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(withAlpha(c, v * 0.65));
            painter.drawEllipse(s, 4.0, 4.0);
        } else {
            const QPen outline(withAlpha(c, v * 0.8), 1);
            painter.setPen(outline);
            painter.setBrush(Theme::moduleFill.resolve());
            painter.drawRoundedRect(QRectF(s.x() - 9, s.y() - 12, 18, 25), 4, 4);
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(s + QPointF(0, 1), 4.0, 4.0);
            painter.setPen(Qt::NoPen);
            painter.setBrush(withAlpha(c, v * 0.65));
            painter.drawEllipse(s + QPointF(0, -7), 1.0, 1.0);
        }

        const QRectF label(s.x() + d - 10, s.y() - 6, 20, 12);
        if (exposed.intersects(label.adjusted(-1, -1, 1, 1).toAlignedRect())) {
            painter.setPen(Theme::textDim.resolve());
            painter.setFont(kit::kitFont(7, QFont::DemiBold));
            painter.drawText(label, Qt::AlignCenter, left ? QStringLiteral("L") : QStringLiteral("R"));
        }
    }
    painter.restore();
}

std::optional<QRegion> ListeningSpaceDrawing::pulseChange(const ListeningSpaceDrawing& before, QSizeF size) const {
    if (!sameStill(before) || moving != before.moving) return std::nullopt;
    QRegion changed;
    if (!moving || phase == before.phase) return changed;
    // A pulse's halo is a 4-point disc; half a point more takes in its antialiased edge.
    constexpr double reach = 4.5;
    for (const ListeningSpaceDrawing* frame : {&before, this})
        for (const bool left : {true, false})
            for (int index = 0; index < 2; ++index) {
                const QPointF p = frame->pulse(size, left, index);
                changed += QRectF(p.x() - reach, p.y() - reach, 2 * reach, 2 * reach).toAlignedRect();
            }
    return changed;
}

}  // namespace velmar::ui::headphones
