#include "ui/viz/repair_minimap_rules.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace velmar::ui::viz {

std::vector<float> RepairMinimapRules::downsample(const std::vector<float>& peaks, int n) {
    const std::size_t c = peaks.size();
    if (n <= 0 || c <= static_cast<std::size_t>(n)) return peaks;
    std::vector<float> out(static_cast<std::size_t>(n), 0.0f);
    const double ratio = static_cast<double>(c) / n;
    for (int i = 0; i < n; ++i) {
        const auto lo = static_cast<std::size_t>(ratio * i);
        const std::size_t hi = std::max(std::min(c, static_cast<std::size_t>(ratio * (i + 1))), lo + 1);
        float peak = 0.0f;
        for (std::size_t k = lo; k < hi && k < c; ++k) peak = std::max(peak, peaks[k]);
        out[static_cast<std::size_t>(i)] = peak;
    }
    return out;
}

std::optional<RepairMinimapDrag::Window> RepairMinimapDrag::begin(double a, double width, Window window) {
    const double w = std::max(width, 1.0);
    const double s = std::clamp(window.start, 0.0, 1.0);
    const double e = std::clamp(window.end, 0.0, 1.0);
    const double grab = RepairMinimapRules::GRAB_PT / w;
    const double toStart = std::abs(a - s);
    const double toEnd = std::abs(a - e);
    if (toStart <= grab || toEnd <= grab) {
        mode_ = toStart <= toEnd ? Mode::resizeLeft : Mode::resizeRight;
        anchor_ = Anchor{s, e, a};
        return std::nullopt;
    }
    mode_ = Mode::pan;
    if (s <= a && a <= e) {
        anchor_ = Anchor{s, e, a};
        return std::nullopt;
    }
    // Away from the window: it jumps to centre on the press, and the drag pans on from there.
    const double span = e - s;
    const double start = std::min(std::max(a - span / 2.0, 0.0), 1.0 - span);
    anchor_ = Anchor{start, start + span, a};
    return Window{start, start + span};
}

std::optional<RepairMinimapDrag::Window> RepairMinimapDrag::apply(double x, double minSpan) const {
    if (!anchor_) return std::nullopt;
    const Anchor& a = *anchor_;
    switch (mode_) {
    case Mode::none: return std::nullopt;
    case Mode::pan: {
        const double span = a.end - a.start;
        const double start = std::min(std::max(a.start + (x - a.pressFrac), 0.0), 1.0 - span);
        return Window{start, start + span};
    }
    case Mode::resizeLeft: return Window{std::min(std::max(x, 0.0), a.end - minSpan), a.end};
    case Mode::resizeRight: return Window{a.start, std::max(std::min(x, 1.0), a.start + minSpan)};
    }
    return std::nullopt;
}

void RepairMinimapDrag::end() {
    mode_ = Mode::none;
    anchor_.reset();
}

}  // namespace velmar::ui::viz
