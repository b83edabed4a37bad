// Dynamic EQ, clarity and precision stages on the whole song, with the render chain's
// settings where it has them.
#include <cstdio>
#include <vector>

#include "processors/dynamic_eq_four_band.h"
#include "processors/spectral_clarity.h"
#include "processors/stereo_detail.h"
#include "processors/temporal_process.h"
#include "stage.h"

namespace velmar::bench {

namespace {

dsp::DynamicEqSettings six_bands(const char* mode, int revision) {
    dsp::DynamicEqSettings s;
    s.amounts = {0.6, 0.5, 0.4, 0.5, 0.6, 0.5};
    s.modes.assign(6, mode);
    s.directions = {"cut", "cut", "boost", "cut", "cut", "boost"};
    s.routing = {"stereo", "mid", "stereo", "side", "stereo", "stereo"};
    s.processing_revision = revision;
    return s;
}

void print_reductions(const dsp::DynamicEqResult& r) {
    std::printf("  reductions dB:");
    for (double v : r.reduction_db) std::printf(" %.2f", v);
    std::printf("\n");
}

}  // namespace

void add_dyneq_stages(std::vector<Stage>& stages) {
    stages.push_back({"dynamic EQ, six bands dynamic (rev 3 shelves)", [](const AudioBuffer& x, int fs) {
                          print_reductions(dsp::dynamic_eq_four_band(x, fs, six_bands("dynamic", 3)));
                      }});
    stages.push_back({"dynamic EQ, six bands balance (rev 1)", [](const AudioBuffer& x, int fs) {
                          print_reductions(dsp::dynamic_eq_four_band(x, fs, six_bands("balance", 1)));
                      }});
    stages.push_back({"clarity, amount 0.6 (rev 1)", [](const AudioBuffer& x, int fs) {
                          note(dsp::spectral_clarity(x, fs, {.amount = 0.6}));
                      }});
    stages.push_back({"clarity, amount 0.6 + Match EQ (rev 2)", [](const AudioBuffer& x, int fs) {
                          std::vector<double> curve(64);
                          for (std::size_t i = 0; i < curve.size(); ++i) curve[i] = (static_cast<double>(i) - 32.0) / 8.0;
                          note(dsp::spectral_clarity(x, fs, {.amount = 0.6, .match_curve = curve, .processing_revision = 2}));
                      }});
    stages.push_back({"precision temporal (shelves, colour, width)", [](const AudioBuffer& x, int fs) {
                          dsp::TemporalSettings s;
                          s.enabled = true;
                          s.transient = {.bass_db = 2.0, .treble_db = 1.0, .color = 0.3, .width = 0.8};
                          s.sustain = {.bass_db = -1.0, .treble_db = 0.5, .color = 0.1, .width = 1.2};
                          note(dsp::temporal_process(x, fs, s));
                      }});
    stages.push_back({"precision stereo detail (recover + stereoize)", [](const AudioBuffer& x, int fs) {
                          note(dsp::stereo_detail(x, x, fs, {0.7, 0.5, 0.8, 1.0, 1.2},
                                                            {.recover_enabled = true, .stereoize_enabled = true}));
                      }});
}

}  // namespace velmar::bench
