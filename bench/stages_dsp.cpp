// DSP building-block stages on the whole song.
#include <cstdio>

#include "dsp/butterworth.h"
#include "dsp/iir_filter.h"
#include "dsp/loudness_meter.h"
#include "dsp/resample.h"
#include "dsp/tonal_eq.h"
#include "dsp/true_peak.h"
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
                          const auto y = dsp::_sosfilt_stereo(sos, x);
                          (void)y;
                      }});
    stages.push_back({"linear-phase tonal EQ (8193 taps)", [](const AudioBuffer& x, int fs) {
                          const auto y = dsp::apply_eq(x, fs, linear_eq_bands(false));
                          (void)y;
                      }});
    stages.push_back({"linear-phase tonal EQ (2097153 taps)", [](const AudioBuffer& x, int fs) {
                          const auto y = dsp::apply_eq(x, fs, linear_eq_bands(true));
                          (void)y;
                      }});
    stages.push_back({"resample 44.1 -> 48 kHz", [](const AudioBuffer& x, int) {
                          const auto y = dsp::_resample_poly_stereo(x, 160, 147);
                          (void)y;
                      }});
    stages.push_back({"integrated loudness (whole song)", [](const AudioBuffer& x, int fs) {
                          std::printf("  %.2f LUFS\n", dsp::integrated_loudness(x, fs));
                      }});
    stages.push_back({"true peak, export precision (whole song)", [](const AudioBuffer& x, int fs) {
                          std::printf("  %.2f dBTP\n", dsp::true_peak_db(x, fs));
                      }});
}

}  // namespace velmar::bench
