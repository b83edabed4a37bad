#include "ui/viz/waveform_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace velmar::ui::viz {

namespace {

constexpr double WAVEFORM_MIN_SPAN = 0.000001;
constexpr double WAVEFORM_HOVER_LABEL_WIDTH = 68.0;

double waveform_clamp01(double value) { return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0); }

bool waveform_has(const std::optional<std::vector<float>>& list) { return list.has_value(); }

}  // namespace

double WaveformWindow::span() const { return std::max(upper - lower, WAVEFORM_MIN_SPAN); }

bool WaveformBarLayout::stereoLanes(const WaveformSamples& samples, bool stereoLayout) {
    if (!stereoLayout) return false;
    const bool detailPair = waveform_has(samples.detailLeft) && waveform_has(samples.detailRight);
    const bool wholePair = waveform_has(samples.left) && waveform_has(samples.right);
    return detailPair || wholePair;
}

std::vector<WaveformLane> WaveformBarLayout::lanes(const WaveformSamples& samples, bool stereoLayout, double width,
                                                   double height) {
    std::vector<WaveformLane> planned;
    if (stereoLanes(samples, stereoLayout)) {
        const double laneHeight = height / 2.0 - 2.0 * LANE_GAP;
        if (samples.detailLeft) planned.push_back({&*samples.detailLeft, LANE_GAP, laneHeight, true});
        else if (samples.left) planned.push_back({&*samples.left, LANE_GAP, laneHeight, false});
        const double bottom = height / 2.0 + LANE_GAP;
        if (samples.detailRight) planned.push_back({&*samples.detailRight, bottom, laneHeight, true});
        else if (samples.right) planned.push_back({&*samples.right, bottom, laneHeight, false});
        else planned.push_back({&samples.samples, bottom, laneHeight, false});
    } else if (samples.detail) {
        planned.push_back({&*samples.detail, 0.0, height, true});
    } else {
        planned.push_back({&samples.samples, 0.0, height, false});
    }
    // Nothing to draw into, or nothing to draw.
    std::erase_if(planned, [width](const WaveformLane& lane) {
        return lane.values->empty() || !(lane.height > 1.0) || !(width > 1.0);
    });
    return planned;
}

int WaveformBarLayout::barCount(double width, size_t values, bool detail) {
    const double fitting = std::trunc(width / (detail ? DETAIL_PITCH : NORMAL_PITCH));
    if (!(fitting >= 1.0)) return 1;
    return static_cast<int>(std::min(fitting, static_cast<double>(values)));
}

WaveformLaneBars WaveformBarLayout::lane(const std::vector<float>& values, double width, double top, double height,
                                         bool detail, std::optional<WaveformWindow> window) {
    WaveformLaneBars out;
    out.detail = detail;
    if (values.empty()) return out;
    const double c = static_cast<double>(values.size());
    const int k = barCount(width, values.size(), detail);
    double start = 0.0;
    double span = c;
    if (!detail && window) {
        start = c * window->lower;
        span = c * window->span();
    }
    out.count = k;
    out.pitch = width / k;
    out.fill = detail ? DETAIL_FILL : NORMAL_FILL;
    out.barWidth = std::max(out.pitch * out.fill, 1.0);
    out.radius = out.pitch * RADIUS_SHARE;
    out.bars.reserve(static_cast<size_t>(k));
    const double perBar = span / k;
    const int64_t last = static_cast<int64_t>(values.size()) - 1;
    for (int i = 0; i < k; ++i) {
        const int64_t lo = std::clamp<int64_t>(static_cast<int64_t>(std::trunc(start + i * perBar)), 0, last);
        const int64_t hi = std::min<int64_t>(
            std::max<int64_t>(static_cast<int64_t>(std::trunc(start + (i + 1) * perBar)), lo + 1), last + 1);
        double v = LEVEL_FLOOR;
        for (int64_t j = lo; j < hi; ++j) {
            const double value = values[static_cast<size_t>(j)];
            if (value > v) v = value;  // negatives and not-a-number never raise it
        }
        const double barHeight = std::max(HEIGHT_SHARE * height * v, MIN_BAR_HEIGHT);
        const double left = out.pitch * (1.0 - out.fill) / 2.0 + i * out.pitch;
        out.bars.emplace_back(left, top + (height - barHeight) / 2.0, out.barWidth, barHeight);
    }
    return out;
}

std::optional<double> WaveformPositions::local(double progress, bool illuminated, std::optional<WaveformWindow> window) {
    if (std::isnan(progress) || progress < 0.0) return std::nullopt;
    if (progress == 0.0 && !illuminated) return std::nullopt;
    const double q = window ? (progress - window->lower) / window->span() : progress;
    if (q >= 0.0 && q <= 1.0) return q;
    return std::nullopt;
}

double WaveformPositions::live(std::optional<double> previewSeconds, double duration, double progress) {
    if (previewSeconds && duration > 0.0) return waveform_clamp01(*previewSeconds / duration);
    return progress;
}

double WaveformPositions::activity(bool illuminated, bool reduceMotion, bool playing, float outputPeakDB) {
    if (!illuminated || reduceMotion || !playing || !std::isfinite(outputPeakDB)) return 0.0;
    return std::clamp((static_cast<double>(outputPeakDB) + 48.0) / 48.0, 0.0, 1.0);
}

double WaveformPositions::dragTarget(double x, double width, std::optional<WaveformWindow> window) {
    const double f = waveform_clamp01(x / width);
    const double target = window ? window->lower + f * window->span() : f;
    return waveform_clamp01(target);
}

double WaveformPositions::timelineAt(double x, double width, WaveformWindow window) {
    if (!std::isfinite(x) || !std::isfinite(width) || !(width > 0.0)) return window.lower;
    const double ratio = waveform_clamp01(x / width);
    return waveform_clamp01(window.lower + (window.upper - window.lower) * ratio);
}

double WaveformPositions::stepTarget(double progress, double duration, double deltaSec) {
    if (!std::isfinite(progress) || !std::isfinite(duration) || !(duration > 0.0)) return 0.0;
    return std::clamp(progress + deltaSec / duration, 0.0, 1.0);
}

double WaveformPositions::hoverLabelX(double hoverX, double width) {
    return std::min(std::max(width - WAVEFORM_HOVER_LABEL_WIDTH, 0.0),
                    std::max(hoverX - WAVEFORM_HOVER_LABEL_WIDTH / 2.0, 0.0));
}

bool WaveformSeekScratch::offer(double target) {
    if (!(std::abs(target - lastTarget) > WaveformPositions::SEEK_THRESHOLD)) return false;
    lastTarget = target;
    return true;
}

QString WaveformTimelinePosition::time(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0.0) return QStringLiteral("0:00");
    // Capped before the conversion, so no duration can overflow the integer.
    const auto s = static_cast<int64_t>(std::trunc(std::min(seconds, MAX_SECONDS)));
    const auto two = [](int64_t value) { return QString::number(value).rightJustified(2, QLatin1Char('0')); };
    if (s < 3600) return QString::number(s / 60) + QLatin1Char(':') + two(s % 60);
    return QString::number(s / 3600) + QLatin1Char(':') + two((s / 60) % 60) + QLatin1Char(':') + two(s % 60);
}

}  // namespace velmar::ui::viz
