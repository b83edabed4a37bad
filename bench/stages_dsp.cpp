// DSP building-block stages on the whole song.
#include <cstdio>

#include "processors/adaptive_limiter.h"
#include "dsp/band_split.h"
#include "dsp/butterworth.h"
#include "processors/compressor.h"
#include "processors/limiter.h"
#include "processors/stereo_width.h"
#include "dsp/iir_filter.h"
#include "dsp/loudness_meter.h"
#include "dsp/resample.h"
#include "processors/tonal_eq.h"
#include "dsp/true_peak.h"
#include "core/worker_pool.h"
#include "stage.h"

namespace velmar::bench {

namespace {

// A broad tonal EQ in linear phase; with `narrow`, plus a 20 Hz peak at q 100, which makes
// the kernel 2097153 taps long (partitioned convolution).
std::vector<dsp::EqBand> linear_eq_bands(bool narrow) {
    std::vector<dsp::EqBand> bands(3);
    bands[0].kind = "lowshelf", bands[0].freq = 100.0, bands[0].gain = 2.0;
    bands[1].kind = "peak", bands[1].freq = 1000.0, bands[1].gain = -1.5, bands[1].q = 1.0;
    bands[2].kind = "highshelf", bands[2].freq = 8000.0, bands[2].gain = 1.0;
    if (narrow) {
        bands.push_back({});
        bands.back().kind = "peak", bands.back().freq = 20.0, bands.back().gain = -3.0, bands.back().q = 100.0;
    }
    for (auto& b : bands) b.linear_phase = true;
    return bands;
}

}  // namespace

void add_dsp_stages(std::vector<Stage>& stages) {
    stages.push_back({"stereo sosfilt (4th-order Butterworth)", [](const AudioBuffer& x, int fs) {
                          const auto sos = dsp::butter_sos(4, dsp::ButterType::lowpass, 180.0 / (fs / 2.0));
                          note(dsp::sosfilt_stereo(sos, x));
                      }});
    stages.push_back({"linear-phase tonal EQ (8193 taps)", [](const AudioBuffer& x, int fs) {
                          note(dsp::apply_eq(x, fs, linear_eq_bands(false)));
                      }});
    stages.push_back({"linear-phase tonal EQ (2097153 taps)", [](const AudioBuffer& x, int fs) {
                          note(dsp::apply_eq(x, fs, linear_eq_bands(true)));
                      }});
    stages.push_back({"resample 44.1 -> 48 kHz", [](const AudioBuffer& x, int) {
                          note(dsp::resample_poly_stereo(x, 160, 147));
                      }});
    stages.push_back({"integrated loudness (whole song)", [](const AudioBuffer& x, int fs) {
                          const double lufs = dsp::integrated_loudness(x, fs);
                          note(lufs);
                          std::printf("  %.2f LUFS\n", lufs);
                      }});
    stages.push_back({"true peak, export precision (whole song)", [](const AudioBuffer& x, int fs) {
                          const double dbtp = dsp::true_peak_db(x, fs);
                          note(dbtp);
                          std::printf("  %.2f dBTP\n", dbtp);
                      }});
    // Dynamics: the render chain's three-band glue compression (split, reference level,
    // three compressors with per-frame thresholds) and both limiters driven 12 dB into the
    // song with the chain's settings (2.5 ms lookahead, 90 ms release, 8x, revision 2).
    stages.push_back({"band split + 3-band compressor (glue)", [](const AudioBuffer& x, int fs) {
                          dsp::ThreeBands bands = dsp::split_bands(x, fs, 180.0, 3500.0);
                          const std::vector<double> reference = dsp::compressor_reference_db(x, fs, -20.0);
                          note(bands.low);
                          note(bands.mid);
                          note(bands.high);
                          note(reference);
                          const double offset_db[] = {-2.5, -6.0, -15.0};
                          const double attack_ms[] = {34.0, 30.0, 24.0}, release_ms[] = {420.0, 380.0, 320.0};
                          AudioBuffer* band[] = {&bands.low, &bands.mid, &bands.high};
                          // The three bands at once on the band pool, each compressed in place.
                          const auto reductions = band_pool().map(3, [&](std::size_t b) {
                              std::vector<double> threshold(reference.size());
                              for (std::size_t i = 0; i < threshold.size(); ++i) {
                                  threshold[i] = reference[i] + offset_db[b] + 12.0 - 20.0 * 0.5;
                              }
                              return dsp::compress_in_place(*band[b], fs, threshold, 1.375,
                                                            {.attack_ms = attack_ms[b],
                                                             .release_ms = release_ms[b],
                                                             .knee_db = 9.0,
                                                             .detector = dsp::CompressorDetector::rms,
                                                             .lookahead_ms = 3.0,
                                                             .sidechain_hpf_hz = 80.0,
                                                             .processing_revision = 2});
                          });
                          for (std::size_t b = 0; b < 3; ++b) {
                              note(*band[b]);
                              note(reductions[b]);
                          }
                      }});
    const auto driven = [](const AudioBuffer& x) {
        AudioBuffer y = x;
        for (auto& ch : y.channels) {
            for (double& v : ch) v *= 3.981071705534973;  // +12 dB
        }
        return y;
    };
    stages.push_back({"limiter (8x, +12 dB drive, incl. copy)", [driven](const AudioBuffer& x, int fs) {
                          const auto r = dsp::limit(driven(x), fs,
                                                    {.lookahead_ms = 2.5, .release_ms = 90.0, .processing_revision = 2});
                          note(r.audio);
                          note(r.average_reduction_db);
                          std::printf("  %.2f dB average reduction\n", r.average_reduction_db);
                      }});
    stages.push_back({"adaptive limiter (+12 dB drive, incl. copy)", [driven](const AudioBuffer& x, int fs) {
                          const auto r = dsp::adaptive_limit(driven(x), fs, {.processing_revision = 2});
                          note(r.audio);
                          note(r.reduction_db);
                          note(std::span<const double>(r.band_reductions_db));
                          std::printf("  %.2f dB reduction\n", r.reduction_db);
                      }});
    stages.push_back({"multiband width (revision 2)", [](const AudioBuffer& x, int fs) {
                          note(dsp::multiband_widen(x, 1.2, fs, {.low = 0.8, .high = 1.3}, 2));
                      }});
}

}  // namespace velmar::bench
