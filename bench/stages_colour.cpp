// Colour and saturation stages on the whole song: single-band colour as the render chain runs
// it (2x and 4x, both table revisions), the three-band saturator (the resampler form of
// revisions 1 and 2 and the revision 3 causal circuit, minimum and linear phase), stem
// saturation, analog depth, bass control and the transient shaper.
#include <vector>

#include "processors/analog_depth.h"
#include "processors/bass_control.h"
#include "processors/multiband_saturator.h"
#include "processors/single_band_color.h"
#include "processors/stem_saturation.h"
#include "processors/transient_shaper.h"
#include "stage.h"

namespace velmar::bench {

namespace {

const std::vector<dsp::SaturatorBand> BANDS = {{.drive = 0.4, .character = "tube"},
                                               {.drive = 0.3, .character = "tape", .trim_db = -1.0},
                                               {.drive = 0.5, .character = "transformer"}};

void add_colour(std::vector<Stage>& stages, const char* name, int oversample, int revision) {
    stages.push_back({name, [oversample, revision](const AudioBuffer& x, int fs) {
                          note(dsp::single_band_color(
                              x, fs, {.drive = 0.6, .oversample = oversample, .processing_revision = revision}));
                      }});
}

void add_multiband(std::vector<Stage>& stages, const char* name, bool linear, int oversample, int revision) {
    stages.push_back({name, [linear, oversample, revision](const AudioBuffer& x, int fs) {
                          note(dsp::saturate_multiband(
                              x, fs, BANDS,
                              {.linear_phase = linear, .oversample = oversample, .processing_revision = revision}));
                      }});
}

}  // namespace

void add_colour_stages(std::vector<Stage>& stages) {
    add_colour(stages, "colour 2x (revision 1, 63-tap half-band)", 2, 1);
    add_colour(stages, "colour 4x (revision 1)", 4, 1);
    add_colour(stages, "colour 2x (revision 3, 127-tap half-band)", 2, 3);
    add_colour(stages, "colour 4x (revision 3)", 4, 3);
    add_multiband(stages, "3-band saturator 2x (revision 1, LR4)", false, 2, 1);
    add_multiband(stages, "3-band saturator 4x (revision 1, LR4)", false, 4, 1);
    add_multiband(stages, "3-band saturator 2x (revision 3, LR4)", false, 2, 3);
    add_multiband(stages, "3-band saturator 4x (revision 3, LR4)", false, 4, 3);
    add_multiband(stages, "3-band saturator 2x (revision 1, linear)", true, 2, 1);
    add_multiband(stages, "3-band saturator 4x (revision 2, linear)", true, 4, 2);
    add_multiband(stages, "3-band saturator 2x (revision 3, linear)", true, 2, 3);
    add_multiband(stages, "3-band saturator 4x (revision 3, linear)", true, 4, 3);
    stages.push_back({"stem saturation (2x)", [](const AudioBuffer& x, int fs) {
                          note(dsp::saturate_stem(x, fs, {.drive = 0.5, .character = "tube"}));
                      }});
    stages.push_back({"analog depth", [](const AudioBuffer& x, int fs) {
                          note(dsp::analog_depth(x, fs, {.amount = 0.6}));
                      }});
    stages.push_back({"bass control", [](const AudioBuffer& x, int fs) {
                          const auto r = dsp::bass_control(x, fs, {.amount = 0.6});
                          note(r.audio);
                          note(r.reduction_db);
                      }});
    stages.push_back({"transient shaper", [](const AudioBuffer& x, int fs) {
                          note(dsp::transient_shape(x, fs, {.attack_amt = 0.5, .sustain_amt = -0.3}));
                      }});
}

}  // namespace velmar::bench
