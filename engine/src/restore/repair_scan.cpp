#include "restore/repair_scan.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "dsp/percentile.h"
#include "dsp/spectral.h"
#include "dsp/running_filters.h"

namespace velmar::restore {
namespace {

// Flat tops: a frame peak above max(CLIP_MIN_PEAK, CLIP_PEAK_SHARE x the chunk's peak) that
// moved by less than REPAIR_SCAN_CLIP_FLAT_STEP from the previous frame.
constexpr double CLIP_MIN_PEAK = 0.25;
constexpr double CLIP_PEAK_SHARE = 0.999;
constexpr double REPAIR_SCAN_CLIP_FLAT_STEP = 1e-5;
constexpr std::size_t CLIP_MIN_RUN = 2;
constexpr double CLIP_CONFIDENCE = 0.95;
constexpr double CLIP_AMOUNT = 0.4;

// Clicks: residual against a 5-frame running median, scored against its own running median
// (about 3 ms) or a floor tied to the chunk's RMS.
constexpr std::size_t CLICK_MEDIAN_FRAMES = 5;
constexpr std::size_t CLICK_MIN_BASELINE_FRAMES = 9;
constexpr double CLICK_BASELINE_SEC = 0.003;
constexpr double CLICK_MIN_FLOOR = 0.002;
constexpr double CLICK_RMS_FLOOR_SHARE = 0.025;
constexpr double CLICK_SCORE = 12.0;
constexpr double CLICK_MAX_SEC = 0.004;
constexpr double CLICK_EDGE_SEC = 0.025;
constexpr double CLICK_PAD_SEC = 0.02;
constexpr double CLICK_BASE_CONFIDENCE = 0.65;
constexpr double CLICK_MAX_CONFIDENCE = 0.95;
constexpr double CLICK_AMOUNT = 0.3;

// Dropouts: digital zeros after audible material.
constexpr double DROPOUT_SILENT_PEAK = 1e-9;
constexpr std::size_t DROPOUT_MIN_FRAMES = 2;
constexpr double DROPOUT_MAX_SEC = 0.025;
constexpr double DROPOUT_EDGE_SEC = 0.03;
constexpr double DROPOUT_LEAD_SEC = 0.01;
constexpr double DROPOUT_LEAD_MEAN_PEAK = 0.003;
constexpr double DROPOUT_CONFIDENCE = 0.85;
constexpr double DROPOUT_AMOUNT = 0.8;

// Spectrum: Welch segments of up to 2 s.
constexpr double WELCH_SEGMENT_SEC = 2.0;

// Hum: a harmonic counts when its peak (bins within 1.5 Hz) stands 20 times above the median
// of its surroundings (bins 3 to 8 Hz away); three of the first six make a family.
constexpr int HUM_BASES_HZ[] = {50, 60};
constexpr int HUM_HARMONICS = 6;
constexpr double HUM_PEAK_HALF_WIDTH_HZ = 1.5;
constexpr double HUM_SIDE_INNER_HZ = 3.0;
constexpr double HUM_SIDE_OUTER_HZ = 8.0;
constexpr double HUM_PEAK_RATIO = 20.0;
constexpr double HUM_POWER_FLOOR = 1e-20;
constexpr int HUM_MIN_HARMONICS = 3;
constexpr double HUM_CONFIDENCE = 0.8;
constexpr double HUM_AMOUNT = 0.35;

// Noise: a flat top band in a quiet (but not silent) chunk.
constexpr double NOISE_LOW_HZ = 5000.0;
constexpr double NOISE_LOW_SHARE = 0.3;
constexpr double NOISE_HIGH_SHARE = 0.48;
constexpr double NOISE_MIN_RMS = 0.0005;
constexpr double NOISE_MAX_RMS = 0.035;
constexpr double NOISE_POWER_FLOOR = 1e-30;
constexpr double NOISE_FLATNESS = 0.65;
constexpr double NOISE_CONFIDENCE = 0.55;
constexpr double NOISE_AMOUNT = 0.2;

struct RawEvent {
    const char* tool;
    std::string detail;
    std::size_t start_frame;
    std::size_t end_frame;
    double confidence;
    double amount;
};

class EventList {
public:
    explicit EventList(std::size_t max_events) : max_events_(max_events) {}

    // Frames relative to the chunk at `offset`; a start before the chunk counts from its start.
    void add(const char* tool, std::size_t offset, std::ptrdiff_t start, std::ptrdiff_t end, double confidence,
             std::string detail, double amount) {
        if (events_.size() >= max_events_ || end <= start) return;
        const auto first = static_cast<std::size_t>(std::max<std::ptrdiff_t>(start, 0));
        events_.push_back({tool, std::move(detail), offset + first, offset + static_cast<std::size_t>(end),
                           std::clamp(confidence, 0.0, 1.0), amount});
    }
    const std::vector<RawEvent>& events() const { return events_; }
    bool full() const { return events_.size() >= max_events_; }

private:
    std::size_t max_events_;
    std::vector<RawEvent> events_;
};

// Calls visit(a, b) for every run [a, b) of consecutive frames with flag(i) true.
template <class Flag, class Visit>
void for_each_run(std::size_t n, Flag flag, Visit visit) {
    std::size_t i = 0;
    while (i < n) {
        if (!flag(i)) {
            ++i;
            continue;
        }
        const std::size_t a = i;
        while (i < n && flag(i)) ++i;
        visit(a, i);
    }
}

struct ChunkView {
    const AudioBuffer& audio;
    std::size_t offset;
    std::size_t frames;

    double sample(std::size_t channel, std::size_t i) const { return audio[channel][offset + i]; }
    std::span<const double> channel(std::size_t c) const { return {audio[c].data() + offset, frames}; }
};

void detect_flat_tops(std::span<const double> peak, std::size_t offset, EventList& events) {
    const double chunk_peak = *std::max_element(peak.begin(), peak.end());
    const double threshold = std::max(CLIP_MIN_PEAK, CLIP_PEAK_SHARE * chunk_peak);
    const auto flat = [&](std::size_t i) {
        const double step = i == 0 ? 0.0 : std::abs(peak[i] - peak[i - 1]);
        return peak[i] > threshold && step < REPAIR_SCAN_CLIP_FLAT_STEP;
    };
    for_each_run(peak.size(), flat, [&](std::size_t a, std::size_t b) {
        if (b - a < CLIP_MIN_RUN) return;
        events.add("deClip", offset, static_cast<std::ptrdiff_t>(a) - 1, static_cast<std::ptrdiff_t>(b) + 1,
                   CLIP_CONFIDENCE, CLIP_DETAIL, CLIP_AMOUNT);
    });
}

void detect_clicks(const ChunkView& chunk, int rate, EventList& events) {
    const std::size_t n = chunk.frames;
    const std::size_t channels = chunk.audio.channel_count();
    const double scale = 1.0 / static_cast<double>(channels);
    std::vector<double> mono(n);
    double sum_squares = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        double sum = 0.0;
        for (std::size_t c = 0; c < channels; ++c) sum += chunk.sample(c, i);
        mono[i] = sum * scale;
        sum_squares += mono[i] * mono[i];
    }
    const std::vector<double> smooth = dsp::running_median(mono, CLICK_MEDIAN_FRAMES);
    std::vector<double>& residual = mono;  // mono is not needed once the median is taken
    for (std::size_t i = 0; i < n; ++i) residual[i] = std::abs(mono[i] - smooth[i]);
    const auto baseline_frames = std::max<std::size_t>(
        CLICK_MIN_BASELINE_FRAMES, static_cast<std::size_t>(std::floor(CLICK_BASELINE_SEC * rate)) | 1u);
    const std::vector<double> baseline = dsp::running_median(residual, baseline_frames);
    const double rms = std::sqrt(sum_squares / static_cast<double>(n));
    const double floor_value = std::max(CLICK_MIN_FLOOR, CLICK_RMS_FLOOR_SHARE * rms);
    std::vector<double> score(n);
    for (std::size_t i = 0; i < n; ++i) score[i] = residual[i] / std::max(baseline[i], floor_value);

    const double max_len = CLICK_MAX_SEC * rate;
    const double edge = CLICK_EDGE_SEC * rate;
    const auto pad = static_cast<std::ptrdiff_t>(std::floor(CLICK_PAD_SEC * rate));
    for_each_run(n, [&](std::size_t i) { return score[i] > CLICK_SCORE; }, [&](std::size_t a, std::size_t b) {
        if (static_cast<double>(b - a) > max_len || !(static_cast<double>(a) > edge) ||
            !(static_cast<double>(n - b) > edge)) {
            return;
        }
        const double highest = *std::max_element(score.begin() + static_cast<std::ptrdiff_t>(a),
                                                 score.begin() + static_cast<std::ptrdiff_t>(b));
        events.add("deClick", chunk.offset, static_cast<std::ptrdiff_t>(a) - pad, static_cast<std::ptrdiff_t>(b) + pad,
                   std::min(CLICK_MAX_CONFIDENCE, CLICK_BASE_CONFIDENCE + highest / 100.0), CLICK_DETAIL,
                   CLICK_AMOUNT);
    });
}

void detect_dropouts(std::span<const double> peak, std::size_t offset, int rate, EventList& events) {
    const std::size_t n = peak.size();
    const double max_len = DROPOUT_MAX_SEC * rate;
    const double edge = DROPOUT_EDGE_SEC * rate;
    const auto lead = static_cast<std::size_t>(std::floor(DROPOUT_LEAD_SEC * rate));
    for_each_run(n, [&](std::size_t i) { return peak[i] < DROPOUT_SILENT_PEAK; }, [&](std::size_t a, std::size_t b) {
        const std::size_t len = b - a;
        if (len < DROPOUT_MIN_FRAMES || static_cast<double>(len) > max_len || !(static_cast<double>(a) > edge) ||
            !(static_cast<double>(n - b) > edge) || lead == 0 || a < lead) {
            return;
        }
        double sum = 0.0;
        for (std::size_t i = a - lead; i < a; ++i) sum += peak[i];
        if (!(sum / static_cast<double>(lead) > DROPOUT_LEAD_MEAN_PEAK)) return;
        events.add("dropout", offset, static_cast<std::ptrdiff_t>(a), static_cast<std::ptrdiff_t>(b),
                   DROPOUT_CONFIDENCE, DROPOUT_DETAIL, DROPOUT_AMOUNT);
    });
}

// The Welch density of the chunk summed over its channels.
dsp::WelchPsd chunk_spectrum(const ChunkView& chunk, int rate) {
    const auto segment = std::min(chunk.frames, static_cast<std::size_t>(WELCH_SEGMENT_SEC * rate));
    dsp::WelchPsd total = dsp::welch_psd(chunk.channel(0), rate, segment);
    for (std::size_t c = 1; c < chunk.audio.channel_count(); ++c) {
        const dsp::WelchPsd psd = dsp::welch_psd(chunk.channel(c), rate, segment);
        for (std::size_t k = 0; k < total.density.size(); ++k) total.density[k] += psd.density[k];
    }
    return total;
}

// The base frequency (50, then 60 Hz) of a harmonic family in the spectrum, or 0.
int hum_base(const dsp::WelchPsd& psd) {
    const std::size_t bins = psd.density.size();
    for (const int base : HUM_BASES_HZ) {
        int count = 0;
        for (int h = 1; h <= HUM_HARMONICS; ++h) {
            const double target = static_cast<double>(h * base);
            double near_peak = -INFINITY;
            bool any_near = false;
            std::vector<double> side;
            const auto first = static_cast<std::size_t>(std::max(0.0, std::floor((target - HUM_SIDE_OUTER_HZ) / psd.bin_hz)));
            for (std::size_t k = first; k < bins; ++k) {
                const double distance = psd.frequency_hz(k) - target;
                if (distance >= HUM_SIDE_OUTER_HZ) break;
                const double away = std::abs(distance);
                if (away < HUM_PEAK_HALF_WIDTH_HZ) {
                    any_near = true;
                    near_peak = std::max(near_peak, psd.density[k]);
                } else if (away > HUM_SIDE_INNER_HZ && away < HUM_SIDE_OUTER_HZ) {
                    side.push_back(psd.density[k]);
                }
            }
            if (!any_near || side.empty()) continue;
            if (near_peak > HUM_PEAK_RATIO * std::max(dsp::percentile(side, 50.0), HUM_POWER_FLOOR)) ++count;
        }
        if (count >= HUM_MIN_HARMONICS) return base;
    }
    return 0;
}

bool noise_like(const dsp::WelchPsd& psd, const ChunkView& chunk, int rate) {
    const double low = std::min(NOISE_LOW_HZ, NOISE_LOW_SHARE * rate);
    const double high = NOISE_HIGH_SHARE * rate;
    double sum_squares = 0.0;
    for (std::size_t c = 0; c < chunk.audio.channel_count(); ++c) {
        for (const double x : chunk.channel(c)) sum_squares += x * x;
    }
    const double rms = std::sqrt(sum_squares / static_cast<double>(chunk.frames * chunk.audio.channel_count()));
    if (!(rms > NOISE_MIN_RMS && rms < NOISE_MAX_RMS)) return false;
    double log_sum = 0.0, sum = 0.0;
    std::size_t count = 0;
    for (std::size_t k = 0; k < psd.density.size(); ++k) {
        const double f = psd.frequency_hz(k);
        if (!(f > low && f < high)) continue;
        log_sum += std::log(std::max(psd.density[k], NOISE_POWER_FLOOR));
        sum += psd.density[k];
        ++count;
    }
    if (count == 0) return false;
    const double geometric = std::exp(log_sum / static_cast<double>(count));
    const double arithmetic = sum / static_cast<double>(count);
    return geometric / std::max(arithmetic, NOISE_POWER_FLOOR) > NOISE_FLATNESS;
}

void scan_chunk(const ChunkView& chunk, int rate, std::vector<double>& peak, EventList& events) {
    peak.assign(chunk.frames, 0.0);
    for (std::size_t c = 0; c < chunk.audio.channel_count(); ++c) {
        const std::span<const double> samples = chunk.channel(c);
        for (std::size_t i = 0; i < chunk.frames; ++i) peak[i] = std::max(peak[i], std::abs(samples[i]));
    }
    detect_flat_tops(peak, chunk.offset, events);
    detect_clicks(chunk, rate, events);
    detect_dropouts(peak, chunk.offset, rate, events);
    if (events.full()) return;  // nothing more can be added; the spectrum is not needed
    const dsp::WelchPsd psd = chunk_spectrum(chunk, rate);
    if (const int base = hum_base(psd); base != 0) {
        events.add("deHum", chunk.offset, 0, static_cast<std::ptrdiff_t>(chunk.frames), HUM_CONFIDENCE,
                   hum_detail(base), HUM_AMOUNT);
    }
    if (noise_like(psd, chunk, rate)) {
        events.add("deNoise", chunk.offset, 0, static_cast<std::ptrdiff_t>(chunk.frames), NOISE_CONFIDENCE,
                   NOISE_DETAIL, NOISE_AMOUNT);
    }
}

}  // namespace

std::string hum_detail(int base_hz) {
    return "Persistent " + std::to_string(base_hz) + " Hz harmonic family; preview to distinguish musical tones.";
}

ScanReport scan(const AudioBuffer& audio, int rate, std::size_t max_events) {
    ScanReport report;
    const std::size_t frames = audio.frames();
    const double fs = static_cast<double>(rate);
    report.duration = static_cast<double>(frames) / fs;
    EventList events(max_events);
    if (audio.channel_count() > 0) {
        const auto chunk_frames = static_cast<std::size_t>(SCAN_CHUNK_SEC * rate);
        std::vector<double> peak;
        for (std::size_t offset = 0; offset < frames && !events.full(); offset += chunk_frames) {
            const std::size_t n = std::min(chunk_frames, frames - offset);
            if (n < MIN_SCAN_CHUNK_FRAMES) continue;
            scan_chunk({audio, offset, n}, rate, peak, events);
        }
    }
    report.capped = events.events().size() >= max_events;

    std::vector<ScanEvent> sorted;
    sorted.reserve(events.events().size());
    for (const RawEvent& raw : events.events()) {
        sorted.push_back({raw.tool, static_cast<double>(raw.start_frame) / fs,
                          static_cast<double>(std::min(raw.end_frame, frames)) / fs, raw.confidence, raw.detail,
                          raw.amount});
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ScanEvent& a, const ScanEvent& b) { return a.start < b.start; });
    for (ScanEvent& event : sorted) {
        if (!report.events.empty()) {
            ScanEvent& kept = report.events.back();
            if (kept.tool == event.tool && event.start <= kept.end + SCAN_MERGE_GAP_SEC) {
                kept.end = std::max(kept.end, event.end);
                kept.confidence = std::max(kept.confidence, event.confidence);
                continue;
            }
        }
        report.events.push_back(std::move(event));
    }
    return report;
}

}  // namespace velmar::restore
