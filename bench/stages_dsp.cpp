// DSP building-block stages on the whole song.
#include <cstdio>

#include "dsp/butterworth.h"
#include "dsp/iir_filter.h"
#include "dsp/loudness_meter.h"
#include "dsp/resample.h"
#include "dsp/true_peak.h"
#include "stage.h"

namespace velmar::bench {

void add_dsp_stages(std::vector<Stage>& stages) {
    stages.push_back({"stereo sosfilt (4th-order Butterworth)", [](const AudioBuffer& x, int fs) {
                          const auto sos = dsp::butter_sos(4, dsp::ButterType::lowpass, 180.0 / (fs / 2.0));
                          const auto y = dsp::_sosfilt_stereo(sos, x);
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
