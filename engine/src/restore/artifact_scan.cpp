#include "restore/artifact_scan.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "dsp/percentile.h"
#include "dsp/spectral.h"
#include "dsp/running_filters.h"

namespace velmar::restore {
namespace {

constexpr double RMS_FLOOR = 1e-12;
constexpr double MAGNITUDE_FLOOR = 1e-12;
constexpr std::size_t MIN_FFT = 512;
constexpr std::size_t MAX_FFT = 2048;
constexpr std::size_t MIN_HOP = 128;
constexpr std::size_t MIN_ANALYSIS_FRAMES = 2;
constexpr std::size_t BASELINE_BINS = 17;

// Band edges, Hz.
constexpr double TOP_LIMIT_HZ = 20000.0;
constexpr double TOP16_LIMIT_HZ = 16000.0;
constexpr double TOP_SHARE = 0.46;
constexpr double RESONANCE_LOW_HZ = 180.0;
constexpr double HIGH_BAND_LOW_HZ = 6000.0;
constexpr double REFERENCE_LOW_HZ = 1000.0;
constexpr double REFERENCE_HIGH_HZ = 5000.0;
constexpr double REFERENCE_HIGH_SHARE = 0.4;
constexpr double STEREO_LOW_HZ = 20.0;
constexpr double TRANSIENT_LOW_HZ = 60.0;

// Measures: clamp((raw - offset) / span, 0, 1).
constexpr double RESONANCE_PERCENTILE = 98.0;
constexpr double RESONANCE_OFFSET_DB = 5.0;
constexpr double RESONANCE_SPAN_DB = 9.0;
constexpr double RESONANCE_DEFAULT_HZ = 2000.0;
constexpr double HIGH_LEVEL_EMPTY_DB = -180.0;
constexpr double REFERENCE_LEVEL_EMPTY_DB = -120.0;
constexpr double PRESENCE_OFFSET_DB = 38.0;
constexpr double PRESENCE_SPAN_DB = 24.0;
constexpr double FLUTTER_OFFSET_DB = 2.6;
constexpr double FLUTTER_SPAN_DB = 5.2;
constexpr double GRANULAR_HOP_OFFSET = 1.5;
constexpr double GRANULAR_HOP_SPAN = 10.0;
constexpr double GRANULAR_FLATNESS_OFFSET = 0.1;
constexpr double GRANULAR_FLATNESS_SPAN = 0.38;
constexpr double STEREO_MIN_LEVEL_DB = -48.0;
constexpr std::size_t STEREO_MIN_BLOCK = 256;
constexpr double STEREO_NEGATIVE_BLOCK = -0.05;
constexpr double STEREO_CORRELATION_OFFSET = 0.02;
constexpr double STEREO_CORRELATION_SPAN = 0.45;
constexpr double STEREO_NEGATIVE_WEIGHT = 0.9;
constexpr double STEREO_VOLATILITY_OFFSET = 0.34;
constexpr double STEREO_VOLATILITY_SPAN = 0.42;
constexpr double CLIP_LEVEL = 0.9995;
constexpr double CLIP_FLAT_STEP = 2e-5;
constexpr double CLIP_WEIGHT = 180.0;
constexpr double CREST_PERCENTILE = 99.8;
constexpr double CREST_REFERENCE_DB = 9.0;
constexpr double CREST_SPAN_DB = 4.5;
constexpr double FLUX_PERCENTILE = 90.0;
constexpr double FLUX_OFFSET = 0.035;
constexpr double FLUX_SPAN = 0.11;

// Scores.
constexpr double PEAK_WEIGHT = 0.72;
constexpr double ROBUST_PERCENTILE = 85.0;
constexpr double AFFECTED_BASE = 0.72;
constexpr double AFFECTED_WEIGHT = 0.55;
constexpr double OVERALL_PEAK_WEIGHT = 0.72;
constexpr double OVERALL_MEAN_WEIGHT = 0.28;

double unit_clamp(double x) { return std::clamp(x, 0.0, 1.0); }
double ramp(double raw, double offset, double span) { return unit_clamp((raw - offset) / span); }

double median_of(std::vector<double>& values) { return dsp::percentile(values, 50.0); }

constexpr std::array<ArtifactKind, ARTIFACT_KIND_COUNT> KINDS = {
    ArtifactKind::flutter,  ArtifactKind::resonance, ArtifactKind::stereo,
    ArtifactKind::granular, ArtifactKind::clipping,  ArtifactKind::transient};

std::size_t index_of(ArtifactKind kind) { return static_cast<std::size_t>(kind); }

// The one-sided magnitudes of the window's analysis frames, frame-major, floored at 1e-12.
struct WindowSpectrum {
    std::size_t frames = 0;
    std::size_t bins = 0;
    std::vector<double> magnitude;
    std::vector<double> level_db;
    const double* magnitudes(std::size_t f) const { return magnitude.data() + f * bins; }
    const double* levels(std::size_t f) const { return level_db.data() + f * bins; }
};

// Buffers of one window's measurement, kept from window to window so that a scan touches
// fresh memory only once.
struct WindowScratch {
    std::vector<double> mono;
    std::vector<double> work;
    WindowSpectrum spectrum;
};

void window_spectrum(std::span<const double> mono, std::size_t fft_size, std::size_t hop, WindowSpectrum& spectrum) {
    spectrum.bins = fft_size / 2 + 1;
    spectrum.frames = dsp::stft_frame_count(mono.size(), fft_size, hop, dsp::StftFraming::uncentred);
    spectrum.magnitude.resize(spectrum.frames * spectrum.bins);
    spectrum.level_db.resize(spectrum.frames * spectrum.bins);
    dsp::stft_frames(mono, fft_size, hop, fft_size, dsp::StftFraming::uncentred,
                     [&](std::size_t k, std::span<const std::complex<double>> values) {
                         double* magnitude = spectrum.magnitude.data() + k * spectrum.bins;
                         double* level = spectrum.level_db.data() + k * spectrum.bins;
                         for (std::size_t b = 0; b < spectrum.bins; ++b) {
                             magnitude[b] = std::max(std::abs(values[b]), MAGNITUDE_FLOOR);
                             level[b] = 20.0 * std::log10(magnitude[b]);
                         }
                     });
}

// Bins b with lo <= b * fs / fft_size <= hi, as [first, last) (empty when none).
struct BinRange {
    std::size_t first = 0;
    std::size_t last = 0;
    bool empty() const { return last <= first; }
    std::size_t size() const { return empty() ? 0 : last - first; }
};

BinRange bins_between(const std::vector<double>& frequency, double lo, double hi) {
    BinRange range{frequency.size(), frequency.size()};
    for (std::size_t b = 0; b < frequency.size(); ++b) {
        if (frequency[b] >= lo && frequency[b] <= hi) {
            if (range.first == frequency.size()) range.first = b;
            range.last = b + 1;
        }
    }
    if (range.first == frequency.size()) return {};
    return range;
}

struct StereoMeasure {
    double correlation = 1.0;
    double stereo = 0.0;
};

StereoMeasure measure_stereo(const AudioBuffer& x, std::size_t start, std::size_t length, std::size_t window_frames) {
    const std::size_t block = std::max(STEREO_MIN_BLOCK, window_frames / 10);
    const std::size_t blocks = length / block;
    if (blocks == 0) return {};
    std::vector<double> correlations(blocks);
    for (std::size_t k = 0; k < blocks; ++k) {
        double lr = 0.0, ll = 0.0, rr = 0.0;
        for (std::size_t i = start + k * block; i < start + (k + 1) * block; ++i) {
            const double l = x[0][i];
            const double r = x[1][i];
            lr += l * r;
            ll += l * l;
            rr += r * r;
        }
        correlations[k] = lr / (std::sqrt(ll * rr) + 1e-12);
    }
    double mean = 0.0;
    std::size_t negative = 0;
    for (const double c : correlations) {
        mean += c;
        if (c < STEREO_NEGATIVE_BLOCK) ++negative;
    }
    mean /= static_cast<double>(blocks);
    double variance = 0.0;
    for (const double c : correlations) variance += (c - mean) * (c - mean);
    const double volatility = std::sqrt(variance / static_cast<double>(blocks));
    const double negative_share = static_cast<double>(negative) / static_cast<double>(blocks);
    StereoMeasure measure;
    measure.correlation = median_of(correlations);
    measure.stereo = unit_clamp(std::max({(-measure.correlation - STEREO_CORRELATION_OFFSET) / STEREO_CORRELATION_SPAN,
                                          STEREO_NEGATIVE_WEIGHT * negative_share,
                                          (volatility - STEREO_VOLATILITY_OFFSET) / STEREO_VOLATILITY_SPAN}));
    return measure;
}

double measure_clipping(const AudioBuffer& x, std::size_t start, std::size_t length) {
    std::size_t flat = 0;
    double previous = 0.0;
    for (std::size_t i = start; i < start + length; ++i) {
        double a = 0.0;
        for (const auto& channel : x.channels) a = std::max(a, std::abs(channel[i]));
        if (i == start) previous = a;
        if (a >= CLIP_LEVEL && std::abs(a - previous) < CLIP_FLAT_STEP) ++flat;
        previous = a;
    }
    return unit_clamp(CLIP_WEIGHT * static_cast<double>(flat) / static_cast<double>(length));
}

double measure_transient(std::span<const double> mono, double rms, const WindowSpectrum& spectrum,
                         std::vector<double>& magnitude) {
    magnitude.resize(mono.size());
    for (std::size_t i = 0; i < mono.size(); ++i) magnitude[i] = std::abs(mono[i]);
    const double crest = 20.0 * std::log10((dsp::percentile(magnitude, CREST_PERCENTILE) + 1e-12) / (rms + 1e-12));

    const std::size_t bins = spectrum.bins;
    std::vector<double> previous(bins), current(bins);
    std::vector<double> fluxes;
    for (std::size_t f = 0; f < spectrum.frames; ++f) {
        const double* m = spectrum.magnitudes(f);
        double sum = 0.0;
        for (std::size_t b = 0; b < bins; ++b) sum += m[b];
        const double denominator = std::max(sum, 1e-12);
        std::swap(previous, current);
        for (std::size_t b = 0; b < bins; ++b) current[b] = m[b] / denominator;
        if (f == 0) continue;
        double rise = 0.0;
        for (std::size_t b = 0; b < bins; ++b) {
            const double up = std::max(0.0, current[b] - previous[b]);
            rise += up * up;
        }
        fluxes.push_back(std::sqrt(rise));
    }
    const double flux_strength = fluxes.empty() ? 0.0 : dsp::percentile(fluxes, FLUX_PERCENTILE);
    return unit_clamp((CREST_REFERENCE_DB - crest) / CREST_SPAN_DB) * ramp(flux_strength, FLUX_OFFSET, FLUX_SPAN);
}

std::array<double, ARTIFACT_KIND_COUNT> final_scores(const std::vector<ArtifactSummary>& summaries) {
    std::array<double, ARTIFACT_KIND_COUNT> scores{};
    for (const ArtifactSummary& summary : summaries) scores[index_of(summary.kind)] = summary.score;
    return scores;
}

}  // namespace

ArtifactKindInfo artifact_kind_info(ArtifactKind kind, double fs) {
    const double hi = std::min(TOP_LIMIT_HZ, TOP_SHARE * fs);
    const double hi16 = std::min(TOP16_LIMIT_HZ, TOP_SHARE * fs);
    switch (kind) {
        case ArtifactKind::flutter:
            return {"flutter", "High-frequency flutter", HIGH_BAND_LOW_HZ, hi,
                    "Unstable metallic movement in the top octave."};
        case ArtifactKind::resonance:
            return {"resonance", "Moving resonance", RESONANCE_LOW_HZ, hi16,
                    "A narrow frequency repeatedly stands above its neighbours."};
        case ArtifactKind::stereo:
            return {"stereo", "Stereo instability", STEREO_LOW_HZ, hi,
                    "The channel relationship becomes negative or changes unusually quickly."};
        case ArtifactKind::granular:
            return {"granular", "Granular texture", HIGH_BAND_LOW_HZ, hi,
                    "Fine high-band energy hops between bins like codec birdies or musical noise."};
        case ArtifactKind::clipping:
            return {"clipping", "Clipped peaks", STEREO_LOW_HZ, hi,
                    "Repeated flat-topped samples indicate lost peak shape."};
        case ArtifactKind::transient:
            return {"transient", "Softened transients", TRANSIENT_LOW_HZ, hi16,
                    "Onsets are present but their attack contrast is unusually flattened."};
    }
    return {"", "", 0.0, 0.0, ""};
}

ArtifactRecommendation artifact_recommendation(const std::array<double, ARTIFACT_KIND_COUNT>& scores) {
    const auto score = [&](ArtifactKind kind) { return unit_clamp(scores[index_of(kind)]); };
    const double f = score(ArtifactKind::flutter);
    const double r = score(ArtifactKind::resonance);
    const double s = score(ArtifactKind::stereo);
    const double g = score(ArtifactKind::granular);
    const double c = score(ArtifactKind::clipping);
    const double t = score(ArtifactKind::transient);
    ArtifactRecommendation rec;
    rec.air = std::clamp(0.3 * f + 0.12 * g, 0.0, 0.36);
    rec.air_selectivity = std::clamp(0.46 + 0.28 * f, 0.35, 0.78);
    rec.air_max_reduction_db = 2.5 + 3.5 * f;
    rec.smoothness = std::clamp(0.34 * r, 0.0, 0.38);
    rec.smoothness_max_reduction_db = 2.5 + 4.0 * r;
    rec.smoothness_low_hz = 180.0;
    rec.smoothness_high_hz = 16000.0;
    rec.smoothness_selectivity = std::clamp(0.48 + 0.24 * r, 0.4, 0.76);
    rec.high_mid_width_delta = -10.0 * s;
    rec.high_width_delta = -14.0 * s;
    rec.suggest_de_noise = g > 0.58;
    rec.suggest_de_clip = c > 0.35;
    rec.suggest_de_warble = f > 0.34;
    rec.de_warble_amount = std::clamp(0.18 + 0.48 * f, 0.0, 0.66);
    rec.suggest_transient_reconstruct = t > 0.34;
    rec.transient_reconstruct_amount = std::clamp(0.14 + 0.42 * t, 0.0, 0.56);
    return rec;
}

namespace {

std::optional<ArtifactRow> measure_window(const AudioBuffer& x, double fs, std::size_t start, std::size_t window_frames,
                                          WindowScratch& scratch) {
    const std::size_t frames = x.frames();
    if (start >= frames || x.channel_count() == 0) return std::nullopt;
    const std::size_t length = std::min(window_frames, frames - start);
    const std::size_t channels = x.channel_count();

    std::vector<double>& mono = scratch.mono;
    mono.resize(length);
    double sum_squares = 0.0;
    for (std::size_t i = 0; i < length; ++i) {
        double sum = 0.0;
        for (std::size_t c = 0; c < channels; ++c) sum += x[c][start + i];
        mono[i] = sum / static_cast<double>(channels);
        sum_squares += mono[i] * mono[i];
    }
    const double rms = std::sqrt(sum_squares / static_cast<double>(length) + 1e-12);
    const double level_db = 20.0 * std::log10(std::max(rms, RMS_FLOOR));
    if (level_db < ARTIFACT_MIN_LEVEL_DB) return std::nullopt;

    const std::size_t fft_size = std::min(MAX_FFT, std::max(MIN_FFT, std::bit_floor(length)));
    const std::size_t hop = std::max(MIN_HOP, fft_size / 4);
    window_spectrum(mono, fft_size, hop, scratch.spectrum);
    const WindowSpectrum& spectrum = scratch.spectrum;
    if (spectrum.frames < MIN_ANALYSIS_FRAMES) return std::nullopt;
    const std::size_t bins = spectrum.bins;
    std::vector<double> frequency(bins);
    for (std::size_t b = 0; b < bins; ++b) frequency[b] = static_cast<double>(b) * fs / static_cast<double>(fft_size);

    ArtifactRow row;
    row.start_sec = static_cast<double>(start) / fs;
    row.end_sec = static_cast<double>(std::min(frames, start + window_frames)) / fs;
    row.level_db = level_db;
    auto& measures = row.measures;

    // The typical level of each bin over the frames, and its 17-bin median neighbourhood.
    std::vector<double> typical(bins);
    std::vector<double> column(spectrum.frames);
    for (std::size_t b = 0; b < bins; ++b) {
        for (std::size_t f = 0; f < spectrum.frames; ++f) column[f] = spectrum.levels(f)[b];
        typical[b] = median_of(column);
    }
    const std::vector<double> baseline = dsp::running_median(typical, BASELINE_BINS);

    const double hi = std::min(TOP_LIMIT_HZ, TOP_SHARE * fs);
    const double hi16 = std::min(TOP16_LIMIT_HZ, TOP_SHARE * fs);
    const BinRange resonance_bins = bins_between(frequency, RESONANCE_LOW_HZ, hi16);
    if (resonance_bins.empty()) {
        row.resonance_hz = RESONANCE_DEFAULT_HZ;
    } else {
        std::vector<double> prominence;
        double largest = -INFINITY;
        for (std::size_t b = resonance_bins.first; b < resonance_bins.last; ++b) {
            const double p = typical[b] - baseline[b];
            prominence.push_back(p);
            if (p > largest) {
                largest = p;
                row.resonance_hz = frequency[b];
            }
        }
        measures[index_of(ArtifactKind::resonance)] =
            ramp(dsp::percentile(prominence, RESONANCE_PERCENTILE), RESONANCE_OFFSET_DB, RESONANCE_SPAN_DB);
    }

    const BinRange high = bins_between(frequency, HIGH_BAND_LOW_HZ, hi);
    const BinRange reference = bins_between(frequency, REFERENCE_LOW_HZ, std::min(REFERENCE_HIGH_HZ, REFERENCE_HIGH_SHARE * fs));
    const auto band_median = [&](BinRange range, double empty_db) {
        if (range.empty()) return empty_db;
        std::vector<double> values(typical.begin() + static_cast<std::ptrdiff_t>(range.first),
                                   typical.begin() + static_cast<std::ptrdiff_t>(range.last));
        return median_of(values);
    };
    const double presence =
        ramp(band_median(high, HIGH_LEVEL_EMPTY_DB) - band_median(reference, REFERENCE_LEVEL_EMPTY_DB),
             -PRESENCE_OFFSET_DB, PRESENCE_SPAN_DB);

    if (!high.empty()) {
        std::vector<double> changes;
        changes.reserve(high.size() * (spectrum.frames - 1));
        for (std::size_t f = 1; f < spectrum.frames; ++f) {
            const double* now = spectrum.levels(f);
            const double* before = spectrum.levels(f - 1);
            for (std::size_t b = high.first; b < high.last; ++b) changes.push_back(std::abs(now[b] - before[b]));
        }
        measures[index_of(ArtifactKind::flutter)] = ramp(median_of(changes), FLUTTER_OFFSET_DB, FLUTTER_SPAN_DB) * presence;

        std::vector<double> hops, flatness(spectrum.frames);
        std::size_t previous_peak = 0;
        for (std::size_t f = 0; f < spectrum.frames; ++f) {
            const double* m = spectrum.magnitudes(f);
            const double* level = spectrum.levels(f);
            std::size_t peak = high.first;
            double level_sum = 0.0, sum = 0.0;
            for (std::size_t b = high.first; b < high.last; ++b) {
                if (m[b] > m[peak]) peak = b;
                level_sum += level[b];
                sum += m[b];
            }
            // The geometric mean from the levels already taken: exp(mean ln m) = 10^(mean dB / 20).
            const double count = static_cast<double>(high.size());
            flatness[f] = std::pow(10.0, level_sum / count / 20.0) / std::max(sum / count, 1e-12);
            if (f > 0) hops.push_back(std::abs(static_cast<double>(peak) - static_cast<double>(previous_peak)));
            previous_peak = peak;
        }
        const double hop_raw = hops.empty() ? 0.0 : median_of(hops);
        measures[index_of(ArtifactKind::granular)] =
            ramp(hop_raw, GRANULAR_HOP_OFFSET, GRANULAR_HOP_SPAN) *
            ramp(median_of(flatness), GRANULAR_FLATNESS_OFFSET, GRANULAR_FLATNESS_SPAN) * presence;
    }

    if (channels == 2 && level_db > STEREO_MIN_LEVEL_DB) {
        const StereoMeasure stereo = measure_stereo(x, start, length, window_frames);
        row.correlation = stereo.correlation;
        measures[index_of(ArtifactKind::stereo)] = stereo.stereo;
    }
    measures[index_of(ArtifactKind::clipping)] = measure_clipping(x, start, length);
    measures[index_of(ArtifactKind::transient)] = measure_transient(mono, rms, spectrum, scratch.work);
    return row;
}

}  // namespace

std::optional<ArtifactRow> measure_artifact_window(const AudioBuffer& x, double fs, std::size_t start,
                                                   std::size_t window_frames) {
    WindowScratch scratch;
    return measure_window(x, fs, start, window_frames, scratch);
}

ArtifactWindows artifact_windows(std::size_t frames, double fs) {
    ArtifactWindows windows;
    if (frames == 0) return windows;
    const auto nominal = static_cast<std::size_t>(std::nearbyint(ARTIFACT_WINDOW_SEC * fs));
    windows.window_frames = std::min(frames, std::max(MIN_ARTIFACT_WINDOW_FRAMES, nominal));
    const double duration = static_cast<double>(frames) / std::max(1.0, fs);
    const auto spread = static_cast<std::size_t>(std::ceil(duration / ARTIFACT_WINDOW_SPACING_SEC));
    const std::size_t count = std::min(MAX_ARTIFACT_WINDOWS, std::max<std::size_t>(1, spread));
    const double last_start = static_cast<double>(frames - windows.window_frames);
    const double step = count > 1 ? last_start / static_cast<double>(count - 1) : 0.0;
    for (std::size_t k = 0; k < count; ++k) {
        const double position = k + 1 == count && count > 1 ? last_start : static_cast<double>(k) * step;
        const auto start = static_cast<std::size_t>(position);
        if (windows.starts.empty() || windows.starts.back() != start) windows.starts.push_back(start);
    }
    return windows;
}

ArtifactScores score_artifact_rows(const std::vector<ArtifactRow>& rows) {
    ArtifactScores result;
    std::vector<ArtifactFinding>& findings = result.findings;
    for (const ArtifactKind kind : KINDS) {
        const std::size_t k = index_of(kind);
        ArtifactSummary summary{kind, 0.0, 0.0};
        if (!rows.empty()) {
            std::vector<double> values;
            std::size_t affected = 0;
            for (const ArtifactRow& row : rows) {
                values.push_back(row.measures[k]);
                if (row.measures[k] >= ARTIFACT_FLAG) ++affected;
            }
            const double peak = *std::max_element(values.begin(), values.end());
            const double share = static_cast<double>(affected) / static_cast<double>(rows.size());
            const double robust = dsp::percentile(values, ROBUST_PERCENTILE);
            summary.score = unit_clamp(std::max(PEAK_WEIGHT * peak, robust) * (AFFECTED_BASE + AFFECTED_WEIGHT * share));
            summary.affected_percent = 100.0 * share;
        }
        result.summaries.push_back(summary);

        std::optional<std::size_t> last;  // this kind's latest finding
        for (const ArtifactRow& row : rows) {
            const double value = row.measures[k];
            if (!(value >= ARTIFACT_FLAG)) continue;
            if (last && row.start_sec <= findings[*last].end_sec + ARTIFACT_FINDING_GAP_SEC) {
                ArtifactFinding& finding = findings[*last];
                finding.end_sec = std::max(finding.end_sec, row.end_sec);
                if (value > finding.score) {
                    finding.score = value;
                    if (kind == ArtifactKind::resonance) finding.frequency_hz = row.resonance_hz;
                }
                if (kind == ArtifactKind::stereo) finding.correlation = std::min(*finding.correlation, row.correlation);
                continue;
            }
            ArtifactFinding finding{kind, row.start_sec, row.end_sec, value, value, std::nullopt, std::nullopt};
            if (kind == ArtifactKind::resonance) finding.frequency_hz = row.resonance_hz;
            if (kind == ArtifactKind::stereo) finding.correlation = row.correlation;
            findings.push_back(finding);
            last = findings.size() - 1;
        }
    }

    std::stable_sort(findings.begin(), findings.end(), [](const ArtifactFinding& a, const ArtifactFinding& b) {
        if (a.score != b.score) return a.score > b.score;
        return a.start_sec < b.start_sec;
    });
    if (findings.size() > MAX_ARTIFACT_FINDINGS) findings.resize(MAX_ARTIFACT_FINDINGS);
    std::stable_sort(findings.begin(), findings.end(),
                     [](const ArtifactFinding& a, const ArtifactFinding& b) { return a.start_sec < b.start_sec; });

    const std::array<double, ARTIFACT_KIND_COUNT> scores = final_scores(result.summaries);
    const double top = *std::max_element(scores.begin(), scores.end());
    double mean = 0.0;
    for (const double s : scores) mean += s;
    mean /= static_cast<double>(scores.size());
    result.overall_score = unit_clamp(OVERALL_PEAK_WEIGHT * top + OVERALL_MEAN_WEIGHT * mean);
    return result;
}

ArtifactReport analyze_generative_artifacts(const AudioBuffer& x, double fs) {
    ArtifactReport report;
    const std::size_t frames = x.frames();
    report.duration_sec = static_cast<double>(frames) / std::max(1.0, fs);
    double largest = 0.0;
    for (const auto& channel : x.channels) {
        for (const double v : channel) largest = std::max(largest, std::abs(v));
    }
    if (frames < MIN_ARTIFACT_FRAMES || !(largest > ARTIFACT_SILENT_PEAK)) {
        report.recommendation = artifact_recommendation({});
        return report;
    }

    const ArtifactWindows windows = artifact_windows(frames, fs);
    std::vector<ArtifactRow> rows;
    WindowScratch scratch;
    for (const std::size_t start : windows.starts) {
        if (auto row = measure_window(x, fs, start, windows.window_frames, scratch)) rows.push_back(*row);
    }
    ArtifactScores scores = score_artifact_rows(rows);
    report.summaries = std::move(scores.summaries);
    report.findings = std::move(scores.findings);
    report.overall_score = scores.overall_score;
    report.recommendation = artifact_recommendation(final_scores(report.summaries));
    return report;
}

}  // namespace velmar::restore
