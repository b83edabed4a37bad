#include "ui/viz/repair_region_rules.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace velmar::ui::viz {

namespace {

constexpr double EDGE_REACH_PT = 16.0;
constexpr double CLICK_PT = 4.0;
constexpr double TINY_SPAN = 0.000001;

long long wholeMs(const std::optional<double>& seconds) {
    if (!seconds || !std::isfinite(*seconds)) return -1;
    return static_cast<long long>(std::trunc(*seconds * 1000.0));
}

long long whole(double value) { return std::isfinite(value) ? static_cast<long long>(std::trunc(value)) : 0; }

}  // namespace

namespace RepairRegionInteraction {

Mode mode(double at, double lower, double upper) {
    const double lo = std::min(lower, upper);
    const double hi = std::max(lower, upper);
    if (at < lo || at > hi) {
        if (std::abs(at - lo) <= EDGE_REACH_PT) return Mode::resizeLeft;
        if (std::abs(at - hi) <= EDGE_REACH_PT) return Mode::resizeRight;
        return Mode::create;
    }
    const double zone = std::min((hi - lo) * 0.25, EDGE_REACH_PT);
    if (at - lo < zone) return Mode::resizeLeft;
    if (hi - at < zone) return Mode::resizeRight;
    return Mode::move;
}

const char* name(Mode mode) {
    switch (mode) {
    case Mode::none: return "none";
    case Mode::create: return "create";
    case Mode::move: return "move";
    case Mode::resizeLeft: return "resizeLeft";
    case Mode::resizeRight: return "resizeRight";
    }
    return "none";
}

}  // namespace RepairRegionInteraction

double RepairRegionAxis::xPos(double seconds, double width) const {
    if (!(duration > 0.0)) return 0.0;
    const double fraction = viewStart < viewEnd ? (seconds - viewStart) / std::max(viewEnd - viewStart, TINY_SPAN)
                                                : seconds / std::max(duration, TINY_SPAN);
    return width * std::clamp(fraction, 0.0, 1.0);
}

double RepairRegionAxis::timeAt(double x, double width) const {
    if (!(width > 0.0)) return 0.0;
    const double t = viewStart < viewEnd ? viewStart + x / width * std::max(viewEnd - viewStart, TINY_SPAN)
                                         : x / width * std::max(duration, TINY_SPAN);
    return std::clamp(t, 0.0, std::max(duration, 0.0));
}

double RepairRegionAxis::minimumLength() const { return std::max(duration * 0.001, 0.05); }

void RepairRegionDrag::follow(const Region& bound) {
    if (!active()) live_ = bound;
}

bool RepairRegionDrag::begin(double x, double width, const RepairRegionAxis& axis, const Region& bound) {
    if (!(axis.duration > 0.0) || !(width > 0.0)) return false;
    using RepairRegionInteraction::Mode;
    const bool hasRegion = bound.start && bound.end;
    if (hasRegion) {
        const double lo = std::min(*bound.start, *bound.end);
        const double hi = std::max(*bound.start, *bound.end);
        mode_ = RepairRegionInteraction::mode(x, axis.xPos(lo, width), axis.xPos(hi, width));
    } else {
        mode_ = Mode::create;
    }
    const double t = axis.timeAt(x, width);
    anchor_ = hasRegion ? Anchor{std::min(*bound.start, *bound.end), std::max(*bound.start, *bound.end), t}
                        : Anchor{t, t, t};
    if (mode_ == Mode::create) live_ = {t, t};
    else live_ = {anchor_->start, anchor_->end};
    return true;
}

void RepairRegionDrag::apply(double x, double width, const RepairRegionAxis& axis) {
    if (!anchor_) return;
    using RepairRegionInteraction::Mode;
    const Anchor& a = *anchor_;
    const double t = axis.timeAt(x, width);
    const double delta = t - a.pressTime;
    const double minLength = axis.minimumLength();
    const double duration = std::max(axis.duration, 0.0);
    switch (mode_) {
    case Mode::none: return;
    case Mode::create: live_ = {std::min(t, a.pressTime), std::max(t, a.pressTime)}; return;
    case Mode::move: {
        const double length = std::min(std::abs(a.end - a.start), duration);
        const double start = std::max(std::min(std::min(a.start, a.end) + delta, std::max(duration - length, 0.0)), 0.0);
        live_ = {start, start + length};
        return;
    }
    case Mode::resizeLeft: live_ = {std::max(std::min(a.start + delta, a.end - minLength), 0.0), a.end}; return;
    case Mode::resizeRight:
        live_ = {a.start, std::min(std::max(a.end + delta, a.start + minLength), axis.duration)};
        return;
    }
}

RepairRegionDrag::Release RepairRegionDrag::end(double x, double moved, double width, const RepairRegionAxis& axis,
                                                const Region& bound) {
    Release release;
    if (moved < CLICK_PT) {
        live_ = bound;
        if (axis.duration > 0.0) release.seekTo = std::clamp(axis.timeAt(x, width), 0.0, axis.duration);
    } else if (live_.start && live_.end) {
        const double low = std::min(*live_.start, *live_.end);
        const double high = std::max(*live_.start, *live_.end);
        const double minLength = axis.minimumLength();
        double newLow = 0.0;
        double newHigh = 0.0;
        if (high - low < minLength) {
            const double centre = (low + high) / 2.0;
            newLow = std::max(std::min(centre - minLength / 2.0, std::max(axis.duration - minLength, 0.0)), 0.0);
            newHigh = newLow + minLength;
        } else {
            newLow = std::max(low, 0.0);
            newHigh = std::max(high, newLow + minLength);
        }
        newHigh = std::min(newHigh, axis.duration);
        live_ = {newLow, newHigh};
        release.commit = live_;
    }
    mode_ = RepairRegionInteraction::Mode::none;
    anchor_.reset();
    return release;
}

bool RepairRegionLog::enabledBy(const char* value) { return value != nullptr; }

bool RepairRegionLog::enabled() {
    // Read once: a later change of the environment does not turn the log on or off.
    static const bool on = enabledBy(std::getenv("VELMAR_REPAIRLOG"));
    return on;
}

void RepairRegionLog::write(const std::function<QString()>& message) {
    if (!enabled()) return;
    const QByteArray line = (QStringLiteral("[REPAIR] ") + message() + QLatin1Char('\n')).toUtf8();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}

QString RepairRegionLog::beginLine(RepairRegionInteraction::Mode mode, double x, const RepairRegionDrag::Region& bound) {
    return QStringLiteral("begin mode=%1 x=%2 sel=%3…%4ms")
        .arg(QLatin1String(RepairRegionInteraction::name(mode)))
        .arg(whole(x))
        .arg(wholeMs(bound.start))
        .arg(wholeMs(bound.end));
}

QString RepairRegionLog::endLine(RepairRegionInteraction::Mode mode, double moved, const RepairRegionDrag::Region& live) {
    return QStringLiteral("end mode=%1 moved=%2 live=%3…%4ms")
        .arg(QLatin1String(RepairRegionInteraction::name(mode)))
        .arg(whole(moved))
        .arg(wholeMs(live.start))
        .arg(wholeMs(live.end));
}

}  // namespace velmar::ui::viz
