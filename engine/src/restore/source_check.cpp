#include "restore/source_check.h"

#include <algorithm>
#include <cmath>

#include "dsp/percentile.h"
#include "dsp/running_window.h"
#include "dsp/spectral.h"
#include "dsp/true_peak.h"
#include "restore/audio_frames.h"
#include "restore/loudest_window.h"

namespace velmar::restore {
namespace {

constexpr std::size_t SMOOTHING_BINS = 5;
constexpr double DENSITY_FLOOR = 1e-30;
constexpr double SOURCE_CHECK_REFERENCE_LOW_HZ = 1000.0;
constexpr double SOURCE_CHECK_REFERENCE_HIGH_HZ = 5000.0;
constexpr double CLIFF_NEAR_HZ = 300.0;
constexpr double CLIFF_FAR_HZ = 2500.0;
constexpr int PEAK_OVERSAMPLE = 4;
constexpr double PEAK_KAISER_BETA = 5.0;
constexpr double PEAK_FLOOR = 1e-9;

std::vector<double> mono_of(const AudioBuffer& x, FrameRange range) {
    std::vector<double> mono(range.count);
    const double channels = static_cast<double>(x.channel_count());
    for (std::size_t i = 0; i < range.count; ++i) {
        double sum = 0.0;
        for (const auto& channel : x.channels) sum += channel[range.start + i];
        mono[i] = sum / channels;
    }
    return mono;
}

struct Bandwidth {
    double cutoff_hz;
    double cliff_db;
};

Bandwidth measure_bandwidth(const AudioBuffer& x, int fs) {
    const std::vector<double> mono = mono_of(x, loudest_window(x, fs, SOURCE_SPECTRUM_SEC));
    const dsp::WelchPsd psd = dsp::welch_psd(mono, fs, std::min(SOURCE_SPECTRUM_SEGMENT, mono.size()));
    const std::size_t bins = psd.density.size();
    std::vector<double> level = dsp::centred_moving_average(psd.density, SMOOTHING_BINS);
    for (double& value : level) value = 10.0 * std::log10(std::max(value, DENSITY_FLOOR));

    std::vector<double> reference_band;
    for (std::size_t k = 0; k < bins; ++k) {
        const double f = psd.frequency_hz(k);
        if (f >= SOURCE_CHECK_REFERENCE_LOW_HZ && f <= SOURCE_CHECK_REFERENCE_HIGH_HZ) reference_band.push_back(level[k]);
    }
    const double reference = reference_band.empty() ? *std::max_element(level.begin(), level.end())
                                                    : dsp::percentile(reference_band, 50.0);
    std::ptrdiff_t alive = -1;
    for (std::size_t k = 0; k < bins; ++k) {
        if (psd.frequency_hz(k) > ALIVE_MIN_HZ && level[k] > reference - ALIVE_RANGE_DB) alive = static_cast<std::ptrdiff_t>(k);
    }
    if (alive < 0) return {fs / 2.0, 0.0};
    const double cutoff = psd.frequency_hz(static_cast<std::size_t>(alive));
    std::vector<double> above;
    for (std::size_t k = static_cast<std::size_t>(alive) + 1; k < bins; ++k) {
        const double f = psd.frequency_hz(k);
        if (f > cutoff + CLIFF_NEAR_HZ && f < cutoff + CLIFF_FAR_HZ) above.push_back(level[k]);
    }
    const double cliff = above.empty() ? 0.0 : level[static_cast<std::size_t>(alive)] - dsp::percentile(above, 50.0);
    return {cutoff, cliff};
}

}  // namespace

SourceQuality analyze_source_quality(const AudioBuffer& x, int fs) {
    require_audio_frames(x);
    SourceQuality report;
    report.sample_rate = fs;
    const std::size_t frames = x.frames();

    const Bandwidth bandwidth = measure_bandwidth(x, fs);
    report.spectral_cutoff_hz = bandwidth.cutoff_hz;
    report.spectral_cliff_db = bandwidth.cliff_db;
    report.lossy_source_likely =
        bandwidth.cutoff_hz < std::min(LOSSY_MAX_CUTOFF_HZ, fs / 2.0 - LOSSY_NYQUIST_MARGIN_HZ) &&
        bandwidth.cliff_db > LOSSY_MIN_CLIFF_DB;

    for (std::size_t i = 0; i < frames; ++i) {
        double peak = 0.0;
        for (const auto& channel : x.channels) peak = std::max(peak, std::abs(channel[i]));
        if (peak >= CLIPPED_SAMPLE) ++report.clipped_samples;
    }
    report.clipped_percent = 100.0 * static_cast<double>(report.clipped_samples) / static_cast<double>(std::max<std::size_t>(1, frames));

    if (frames > SOURCE_PEAK_MIN_FRAMES) {
        const std::vector<double> mono = mono_of(x, loudest_window(x, fs, SOURCE_PEAK_SEC));
        const double peak = dsp::chunked_polyphase_peak(mono, PEAK_OVERSAMPLE, PEAK_KAISER_BETA);
        report.true_peak_db = 20.0 * std::log10(std::max(peak, PEAK_FLOOR));
    }

    for (const auto& channel : x.channels) {
        double sum = 0.0;
        for (const double v : channel) sum += v;
        report.dc_offset.push_back(sum / static_cast<double>(frames));
    }
    return report;
}

}  // namespace velmar::restore
