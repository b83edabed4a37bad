#pragma once
// The listening-space illustration as plain values: what the card says (title, detail, status)
// and one frame of the drawing (head, two virtual speakers, their paths, the room rings, the
// travelling pulses), with the geometry as pure functions of the frame's values and its size so
// that tests read it by numbers. `draw` paints one frame; it reads no engine state.
#include <QPointF>
#include <QRegion>
#include <QSizeF>
#include <QString>

#include <array>
#include <optional>
#include <string>

#include "headphones/binaural_room_response.h"

class QPainter;

namespace velmar::ui::headphones {

// What the card reads off the live engine at one instant.
struct ListeningSpaceInputs {
    std::optional<std::string> importedName;  // present while an imported response is in use
    std::string roomID = "off";
    std::string roomName = "Off";
    double roomSpeakerAngle = 0.0;  // degrees
    bool roomMeasured = false;
    velmar::headphones::HeadphoneSpeakerSetup speakerSetup = velmar::headphones::HeadphoneSpeakerSetup::reference;
    bool enabled = false;
    bool playing = false;
    bool reconfiguring = false;
    double roomMix = 1.0;
    double crossfeed = 0.35;

    bool roomSelected() const { return importedName.has_value() || roomID != "off"; }
    QString title() const;
    QString detail() const;
    // "Bypassed", "Preparing", "Listening" or "Ready", the first that holds.
    QString status() const;
    // 30 for an imported response; else the room's angle, offset by the speaker setup (−4, 0, +8)
    // unless the room is measured.
    double speakerAngle() const;
    // "<title>. <detail>. <status>."
    QString accessibleValue() const;
};

// The pulses travel one trip in this many seconds.
inline constexpr double LISTENING_PULSE_CYCLE_SEC = 3.0;
// The phase drawn while nothing moves.
inline constexpr double LISTENING_REST_PHASE = 0.35;
// The drawing's schedule runs at most this often.
inline constexpr double LISTENING_FRAME_SEC = 1.0 / 30.0;

struct ListeningSpaceDrawing {
    bool room = false;
    bool imported = false;
    double angle = 0.0;  // degrees
    double blend = 0.0;  // 0 … 1
    bool enabled = false;
    bool moving = false;
    double phase = LISTENING_REST_PHASE;  // 0 … 1

    // The frame for `inputs`; `timeSec` (seconds since a fixed instant) sets the phase while moving.
    static ListeningSpaceDrawing make(const ListeningSpaceInputs& inputs, bool animating, double timeSec);

    // The intensity of every speaker colour: 1 when enabled, 0.45 when bypassed.
    double intensity() const { return enabled ? 1.0 : 0.45; }
    // Half the distance between the speakers as a fraction of the width.
    double spread() const;
    // The speakers' height as a fraction of the height.
    double heightFraction() const;
    QPointF speaker(QSizeF size, bool left) const;
    static QPointF head(QSizeF size) { return {0.5 * size.width(), 0.68 * size.height()}; }
    // Three rings around the head with a room, one circle without.
    int ringCount() const { return room ? 3 : 1; }
    double ringOpacity() const;
    // The rings' sizes (width, height) in points; the circle's radius is 28.
    static std::array<QSizeF, 3> ringSizes();
    static constexpr double NO_ROOM_RADIUS = 28.0;
    bool farPaths() const { return blend > 0.001; }
    double farPathOpacity() const;
    // Cabinets for a modelled or measured room, dots otherwise.
    bool cabinets() const { return room && !imported; }
    // The control point of a speaker's direct path and a point on it at parameter t.
    static QPointF directControl(QSizeF size, QPointF speaker);
    static QPointF nearEar(QSizeF size, bool left);
    QPointF pulse(QSizeF size, bool left, int index) const;

    void draw(QPainter& painter, QSizeF size) const;
    // The same frame where it reaches `exposed` only: a part wholly outside it (by the bounds of
    // its outline, pen and antialiased edge) is left out, which leaves every pixel inside as the
    // whole drawing paints it.
    void draw(QPainter& painter, QSizeF size, const QRegion& exposed) const;
    // The frame in two steps, `draw` being the one and then the other: first what lies under
    // every pulse and changes only with the settings and the size (the grid, the rings, both
    // direct paths, the left far path), which a view keeps as a picture; then what comes over it
    // (the pulses, the speakers and their letters, the right far path, which crosses the left
    // pulses), left out where it cannot reach `exposed`.
    void drawStill(QPainter& painter, QSizeF size, const QRegion& exposed) const;
    void drawOverStill(QPainter& painter, QSizeF size, const QRegion& exposed) const;
    // Whether `drawStill` paints the same for `other` (only the motion and the phase may differ).
    bool sameStill(const ListeningSpaceDrawing& other) const {
        return room == other.room && imported == other.imported && angle == other.angle && blend == other.blend &&
               enabled == other.enabled;
    }

    // What differs on a drawing of `size` from `before` to this frame when only the pulses moved
    // (every other value equal): the discs of both frames' pulses with their antialiased edges,
    // empty when nothing moved. None when anything else changed: then the whole drawing does.
    std::optional<QRegion> pulseChange(const ListeningSpaceDrawing& before, QSizeF size) const;

private:
    void drawDirectPath(QPainter& painter, QSizeF size, bool left, const QRegion& exposed) const;
    void drawFarPath(QPainter& painter, QSizeF size, bool left, const QRegion& exposed) const;
};

}  // namespace velmar::ui::headphones
