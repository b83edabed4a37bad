#include "ui/viz/spectrum_trace.h"

#include <algorithm>

namespace velmar::ui::viz {

void SpectrumTraceSlots::write(const std::vector<float>& values, float referenceDB) {
    const int n = static_cast<int>(values.size());
    if (n <= 1) {
        for (auto& slot : line_) slot.clear();
        for (auto& slot : fill_) slot.clear();
        current_ = previous_ = count_ = 0;
        return;
    }
    if (count_ == n + 1) {
        previous_ = current_;
        current_ = (current_ + 1) % SLOTS;
        fillSlot(current_, values, referenceDB);
        return;
    }
    count_ = n + 1;
    current_ = previous_ = 0;
    for (int slot = 0; slot < SLOTS; ++slot) fillSlot(slot, values, referenceDB);
}

void SpectrumTraceSlots::fillSlot(int slot, const std::vector<float>& values, float referenceDB) {
    const int n = static_cast<int>(values.size());
    const float floor = referenceDB - AUDIBLE_SPAN_DB;
    const float c = static_cast<float>(std::max(n - 1, 1));
    int last = -1;
    for (int j = n - 1; j >= 0; --j)
        if (values[size_t(j)] > floor) {
            last = j;
            break;
        }
    int first = -1;
    for (int j = 0; j < n; ++j)
        if (values[size_t(j)] > floor) {
            first = j;
            break;
        }
    if (last < 0) last = 0;
    if (first < 0 || first > last) first = last;
    std::vector<SpectrumPoint>& line = line_[size_t(slot)];
    std::vector<SpectrumPoint>& fill = fill_[size_t(slot)];
    line.resize(size_t(n + 1));
    fill.resize(size_t(2 * (n + 1)));
    const SpectrumPoint lastBase{float(last) / c, 1.0f};
    for (int j = 0; j < n; ++j) {
        SpectrumPoint p;
        if (j > last) p = lastBase;
        else if (j < first) p = {float(first) / c, 1.0f};
        else p = {float(j) / c, std::clamp((referenceDB - values[size_t(j)]) / RANGE_DB, 0.0f, 1.0f)};
        line[size_t(j)] = p;
        fill[size_t(2 * j)] = p;
        fill[size_t(2 * j + 1)] = {p.x, 1.0f};
    }
    line[size_t(n)] = lastBase;
    fill[size_t(2 * n)] = lastBase;
    fill[size_t(2 * n + 1)] = lastBase;
}

namespace {
void spectrum_trace_blend(const std::vector<SpectrumPoint>& previous, const std::vector<SpectrumPoint>& current,
                          float t, std::vector<SpectrumPoint>& out) {
    out.resize(current.size());
    for (size_t i = 0; i < current.size(); ++i) {
        const SpectrumPoint a = i < previous.size() ? previous[i] : current[i];
        out[i] = {a.x + (current[i].x - a.x) * t, a.y + (current[i].y - a.y) * t};
    }
}
}  // namespace

std::vector<SpectrumPoint> SpectrumTraceSlots::blendedLine(float eased) const {
    std::vector<SpectrumPoint> out;
    blendedLineInto(eased, out);
    return out;
}

std::vector<SpectrumPoint> SpectrumTraceSlots::blendedFill(float eased) const {
    std::vector<SpectrumPoint> out;
    blendedFillInto(eased, out);
    return out;
}

void SpectrumTraceSlots::blendedLineInto(float eased, std::vector<SpectrumPoint>& out) const {
    spectrum_trace_blend(line_[size_t(previous_)], line_[size_t(current_)], eased, out);
}

void SpectrumTraceSlots::blendedFillInto(float eased, std::vector<SpectrumPoint>& out) const {
    spectrum_trace_blend(fill_[size_t(previous_)], fill_[size_t(current_)], eased, out);
}

bool SpectrumTrace::update(const std::vector<float>& pre, const std::vector<float>& post, double at) {
    if (!std::isnan(lastReferenceDB_) && pre == lastPre_ && post == lastPost_) return false;
    const float reference = std::isnan(lastReferenceDB_) ? FIRST_REFERENCE_DB : lastReferenceDB_;
    pre_.write(pre, reference);
    post_.write(post, reference);
    lastPre_ = pre;
    lastPost_ = post;
    frameInterval_ = std::clamp(at - updatedAt_, MIN_FRAME_INTERVAL, MAX_FRAME_INTERVAL);
    updatedAt_ = at;
    return true;
}

bool SpectrumTrace::updatePresentation(playback::EQAnalyzerMode mode, float referenceDB, bool active, double now) {
    const bool referenceChanged = !(referenceDB == lastReferenceDB_);
    const bool changed = mode != mode_ || active != active_ || referenceChanged;
    if (referenceChanged) {
        pre_.write(lastPre_, referenceDB);
        post_.write(lastPost_, referenceDB);
        lastReferenceDB_ = referenceDB;
        updatedAt_ = now;
    }
    mode_ = mode;
    active_ = active;
    return changed;
}

bool SpectrumTrace::acceptTick(double t, double now, bool viewDrawable) {
    if (!viewDrawable || stale(now)) return false;
    if (!(t <= lastScheduledFrame_ || t - lastScheduledFrame_ >= MIN_TICK_SPACING_SECONDS)) return false;
    lastScheduledFrame_ = t;
    return true;
}

double SpectrumTrace::interpolation(double now) const {
    return std::clamp((now - updatedAt_) / frameInterval_, 0.0, 1.0);
}

}  // namespace velmar::ui::viz
