// Restoration tool stages on the whole song: the STFT noise reducers and De-clip (the song
// driven 12 dB into a hard clip first), with the heap the stage holds at its peak beyond what
// it started with (sampled every 2 ms), so that a whole-song spectrogram would show.
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "restore/advanced_denoise.h"
#include "restore/de_click.h"
#include "restore/de_clip.h"
#include "restore/de_noise.h"
#include "restore/mix_dereverb.h"
#include "heap_watch.h"
#include "stage.h"

namespace velmar::bench {
namespace {

// The song 12 dB hotter, hard-clipped at 0.99: flat tops for De-clip.
AudioBuffer clipped_copy(const AudioBuffer& song) {
    AudioBuffer x = song;
    for (auto& channel : x.channels) {
        for (double& v : channel) v = std::clamp(v * 3.9810717055349722, -0.99, 0.99);
    }
    return x;
}

void declip_stage(const AudioBuffer& song, int rate, bool enhanced) {
    const AudioBuffer x = clipped_copy(song);
    std::size_t clipped = 0;
    for (const auto& channel : x.channels) clipped += static_cast<std::size_t>(std::count_if(
                                               channel.begin(), channel.end(), [](double v) { return std::abs(v) >= 0.99; }));
    HeapWatch watch;
    const auto a = std::chrono::steady_clock::now();
    restore::DeClipSettings settings;
    settings.threshold_db = -0.1;
    settings.enhanced = enhanced;
    settings.iterative = enhanced;
    const AudioBuffer y = restore::de_clip(x, rate, 1.0, settings);
    note(y);
    const auto b = std::chrono::steady_clock::now();
    std::printf("  %zu clipped samples; de-clip alone %.3f s\n", clipped, std::chrono::duration<double>(b - a).count());
}

}  // namespace

void add_restore_stages(std::vector<Stage>& stages) {
    stages.push_back({"de-noise basic (2048, own floor)", [](const AudioBuffer& x, int fs) {
                          HeapWatch watch;
                          note(restore::de_noise(x, fs, 0.8));
                      }});
    stages.push_back({"de-noise advanced (1024, repair defaults)", [](const AudioBuffer& x, int fs) {
                          HeapWatch watch;
                          note(restore::denoise(x, fs, 0.8, std::nullopt, {false, 0.5, 18.0, 0.75, false}));
                      }});
    stages.push_back({"de-noise advanced (adaptive, multires)", [](const AudioBuffer& x, int fs) {
                          HeapWatch watch;
                          note(restore::denoise(x, fs, 0.8));
                      }});
    stages.push_back({"de-clip (+12 dB into 0.99, spline, incl. copy)", [](const AudioBuffer& x, int fs) {
                          declip_stage(x, fs, false);
                      }});
    stages.push_back({"de-clip enhanced iterative (incl. copy)", [](const AudioBuffer& x, int fs) {
                          declip_stage(x, fs, true);
                      }});
    stages.push_back({"de-click", [](const AudioBuffer& x, int fs) {
                          HeapWatch watch;
                          note(restore::de_click(x, fs, 0.8));
                      }});
    stages.push_back({"room tail (mix de-reverb)", [](const AudioBuffer& x, int fs) {
                          HeapWatch watch;
                          note(restore::mix_dereverb(x, fs, 0.8));
                      }});
}

}  // namespace velmar::bench
