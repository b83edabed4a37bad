// Cleanup and resonance-control stages on the whole song: the Smoothness band bank and Air.
#include <cstdio>

#include "processors/de_sizzle.h"
#include "processors/smoothness.h"
#include "stage.h"

namespace velmar::bench {

namespace {

// Largest sample change, to show the stage did something.
double largest_change(const AudioBuffer& before, const AudioBuffer& after) {
    double largest = 0.0;
    for (std::size_t c = 0; c < before.channel_count(); ++c) {
        for (std::size_t i = 0; i < before.frames(); ++i) {
            const double d = after[c][i] - before[c][i];
            largest = d > largest ? d : (-d > largest ? -d : largest);
        }
    }
    return largest;
}

}  // namespace

void add_cleanup_stages(std::vector<Stage>& stages) {
    // The chain's balanced Smoothness: 24 bands on the band pool, chunks of 65536 frames.
    stages.push_back({"smoothness (24 bands, balanced, incl. copy)", [](const AudioBuffer& x, int fs) {
                          const auto mode = dsp::soothe_mode_settings("balanced", "balanced");
                          dsp::SootheSettings s;
                          s.threshold_db = mode.threshold_db;
                          s.max_reduction_db = mode.ceiling_db;
                          s.attack_s = mode.attack_s;
                          s.release_s = mode.release_s;
                          const auto y = dsp::soothe(x, fs, 0.6, s);
                          note(y);
                          std::printf("  largest change %.4f\n", largest_change(x, y));
                      }});
    stages.push_back({"smoothness, mid only (incl. copy)", [](const AudioBuffer& x, int fs) {
                          dsp::SootheSettings s;
                          s.stereo = "mid";
                          note(dsp::soothe(x, fs, 0.6, s));
                      }});
    stages.push_back({"air / de-sizzle (12 bands, incl. copy)", [](const AudioBuffer& x, int fs) {
                          const auto y = dsp::de_sizzle(x, fs, 0.5);
                          note(y);
                          std::printf("  largest change %.4f\n", largest_change(x, y));
                      }});
}

}  // namespace velmar::bench
