#include "ui/viz/loudness_meter_scale.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace velmar::ui::viz {

QString loudnessOneDecimal(double value) {
    if (!std::isfinite(value)) return QString::asprintf("%.1f", value);
    // A reading is formatted on every tick for each number shown: the shortest exact form costs
    // far less than the formatted print. Both round the exact binary value and differ only on a
    // value halfway between two tenths: the print rounds it away from zero, this to the even
    // tenth, which parts them at x.25 alone (x.75 goes to x.8 either way): its 2 becomes a 3.
    char digits[400];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 1);
    const double quarters = std::fabs(value) * 4.0;
    if (quarters == std::floor(quarters) && std::fmod(quarters, 4.0) == 1.0) ++end.ptr[-1];
    const auto length = int(end.ptr - digits);
    if (length == 4 && std::memcmp(digits, "-0.0", 4) == 0) return QStringLiteral("0.0");
    return QString::fromLatin1(digits, length);
}

QString formatLoudnessReading(bool available, float value) {
    if (!available || !std::isfinite(value) || value <= -90.0f) return QStringLiteral("\u2014");
    return loudnessOneDecimal(value);
}

double shownLoudnessValue(bool available, float value) {
    return available && std::isfinite(value) ? double(value) : double(LOUDNESS_NOTHING_DB);
}

bool truePeakOverCeiling(bool available, float value, double ceiling) {
    return available && static_cast<float>(ceiling + 0.05) < value;
}

bool loudnessAboveMarker(double value, double marker) {
    return static_cast<float>(marker + 0.05) < static_cast<float>(value);
}

double loudnessScalePosition(double x, double upper, double width) {
    return width * (x - LOUDNESS_SCALE_FLOOR_DB) / (upper - LOUDNESS_SCALE_FLOOR_DB);
}

double loudnessFillFraction(double value, double upper) {
    if (!std::isfinite(value)) return 0.0;
    return std::clamp((value - LOUDNESS_SCALE_FLOOR_DB) / (upper - LOUDNESS_SCALE_FLOOR_DB), 0.0, 1.0);
}

QString loudnessTickLabel(double tick) {
    const long long whole = static_cast<long long>(tick);
    return (tick > 0 ? QStringLiteral("+") : QString()) + QString::asprintf("%lld", whole);
}

double loudnessTrackHeight(bool hasTicks) {
    return hasTicks ? LoudnessTrackGeometry::HEIGHT_WITH_TICKS : LoudnessTrackGeometry::HEIGHT_PLAIN;
}

LoudnessTrackGeometry loudnessTrackGeometry(const LoudnessTrackFields& f, double width) {
    LoudnessTrackGeometry g;
    g.width = width;
    g.fill = width * loudnessFillFraction(f.value, f.upper);
    const double inset = LoudnessTrackGeometry::MARKER_INSET;
    g.markerX = std::min(std::max(loudnessScalePosition(f.marker, f.upper, width), inset), width - inset);
    g.amberFrom = std::clamp(loudnessScalePosition(f.marker, f.upper, width), 0.0, std::max(width, 0.0));
    g.redFrom = loudnessScalePosition(0.0, f.upper, width);
    if (f.peak && f.held > LOUDNESS_SCALE_FLOOR_DB) {
        const double h = loudnessScalePosition(f.held, f.upper, width);
        g.holdX = std::clamp(h, 1.0, std::max(1.0, width - 1.0));
        g.holdWarns = loudnessAboveMarker(f.held, f.marker);
    }
    for (double t : f.ticks) {
        LoudnessTrackGeometry::Tick tick;
        const double p = loudnessScalePosition(t, f.upper, width);
        tick.x = std::clamp(p, 0.0, std::max(0.0, width - 1.0));
        tick.labelX = p;
        tick.anchor = t == LOUDNESS_SCALE_FLOOR_DB ? Qt::AlignLeft : (t == f.upper ? Qt::AlignRight : Qt::AlignHCenter);
        tick.label = loudnessTickLabel(t);
        g.ticks.push_back(tick);
    }
    return g;
}

double LoudnessHold::decayed(double t) const {
    return heldPeak_ - FALL_DB_PER_SECOND * std::max(0.0, (t - heldAt_) - HOLD_SECONDS);
}

void LoudnessHold::observe(bool available, float reading, double now) {
    if (!available || !std::isfinite(reading) || reading <= -90.0f) {
        reset();
        return;
    }
    const double v = reading;
    if (std::max(decayed(now), v) <= v) {
        heldPeak_ = v;
        heldAt_ = now;
    }
}

double LoudnessHold::displayed(double t, bool available, float current) const {
    if (!available) return LOUDNESS_NOTHING_DB;
    const double now = std::isfinite(current) ? std::max(decayed(t), double(current)) : decayed(t);
    return now;
}

void LoudnessHold::reset() {
    heldPeak_ = LOUDNESS_NOTHING_DB;
    heldAt_ = -1.0e300;
}

double LoudnessBarEase::valueAt(double t) const {
    const double f = (t - startedAt_) / seconds_;
    if (!(f < 1.0)) return to_;
    if (f <= 0.0) return from_;
    return from_ + (to_ - from_) * f;
}

bool LoudnessBarEase::moving(double t) const { return t - startedAt_ < seconds_ && from_ != to_; }

void LoudnessBarEase::jumpTo(double value) {
    from_ = to_ = value;
    startedAt_ = -1.0e300;
    started_ = true;
}

void LoudnessBarEase::setTarget(double value, double now, bool reduceMotion) {
    if (started_ && (value == to_ || (std::isnan(value) && std::isnan(to_)))) return;
    const double shown = valueAt(now);
    if (!started_ || reduceMotion || !std::isfinite(value) || !std::isfinite(shown)) {
        jumpTo(value);
        return;
    }
    from_ = shown;
    to_ = value;
    startedAt_ = now;
}

}  // namespace velmar::ui::viz
