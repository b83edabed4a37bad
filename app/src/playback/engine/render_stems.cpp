// The stem section of the render callback: per-buffer preparation from the acquired mix and the
// snapshot copy, one frame of the summed stems, and the stem meter reports. Render thread only:
// nothing here allocates, frees, locks or waits; the mix is read through the buffer's pointer and
// never referenced or released here.
#include <algorithm>
#include <cmath>

#include "playback/engine/realtime_engine.h"
#include "playback/engine/render_context.h"

namespace velmar::playback {

void RealtimeEngine::prepareStemSection(RenderContext& context) noexcept {
    live::StemBufferInput input;
    input.snapshot = &renderStemEQ_;
    input.stemCount = context.stemCount;
    input.sampleRate = context.sr;
    input.analyzedMask = renderAnalyzedStemMask_.load(std::memory_order_relaxed);
    input.energyCoefficient = context.block->driveEnergyCoeff;
    input.gainStep = context.block->driveCompAlpha;
    if (const StemMix* mix = context.mix) {
        input.headroom = static_cast<float>(mix->headroom());
        input.stereoEQ = mix->stereoEQ();
        input.auditionMode = mix->auditionMode();
        for (int s = 0; s < context.stemCount; ++s) {
            const AudioData& box = *mix->boxes()[static_cast<size_t>(s)];
            input.stems[static_cast<size_t>(s)] = {box.l, box.r, box.total, mix->gains()[static_cast<size_t>(s)]};
        }
    }
    stemPath_.prepare(input);
}

live::StemPath::Frame RealtimeEngine::stemSectionOutput(int64_t index, bool inRange, const AudioData& box) noexcept {
    const bool songValid = inRange && index >= 0 && index < box.total;
    return stemPath_.process(index, inRange, songValid ? box.l[index] : 0.0f, songValid ? box.r[index] : 0.0f);
}

void RealtimeEngine::reportStemMeters(live::MeterBufferContext& meters) noexcept {
    // The stem groups go out with the other stage reports, in their order, at the end of the buffer.
    const live::StemBufferReport& report = stemPath_.finishBuffer();
    live::StemMeterAccumulators& stems = meters.stems;
    for (int s = 0; s < report.stemCount; ++s) {
        const size_t si = static_cast<size_t>(s);
        stems.noteGain(s, report.smallestGain[si]);
        stems.noteLevel(s, report.peak[si]);
        stems.noteResonance(s, report.resonanceDB[si]);
        if (s >= live::StemMeterAccumulators::MAX_STEMS) continue;
        for (int k = 0; k < live::STEM_RESONANCE_BANDS && k < live::StemMeterAccumulators::BANDS; ++k) {
            stems.bandReductionDB[si][static_cast<size_t>(k)] =
                report.bandDB[si * live::STEM_RESONANCE_BANDS + static_cast<size_t>(k)];
        }
    }
}

}  // namespace velmar::playback
