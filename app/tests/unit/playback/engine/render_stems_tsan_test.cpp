// Built with ThreadSanitizer: the null backend's render thread plays twelve fully processed stems
// while the main thread republishes gains and the stem-EQ snapshot, toggles a resonance listen,
// reads the stem analyzer rings as the spectrum pump does, requests chain resets, switches to a
// stereo stem-EQ mix with its audition modes and withdraws the mix. Any data race ends the program.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "unit/playback/engine_test_support.h"

namespace velmar::playback {
namespace render_stems_tsan_test {

using testing::nullOptions;
using testing::settle;

AudioDataPtr stemBox(int k) {
    const size_t frames = 48000 * 2;
    std::vector<float> left(frames), right(frames);
    for (size_t n = 0; n < frames; ++n) {
        const double t = static_cast<double>(n) / 48000.0;
        const double v = 0.2 * std::sin(2.0 * 3.14159265 * (60.0 + 90.0 * k) * t) +
                         0.2 * std::sin(2.0 * 3.14159265 * (900.0 + 410.0 * k) * t);
        left[n] = static_cast<float>(v);
        right[n] = static_cast<float>(0.7 * v);
    }
    return AudioData::make(std::move(left), std::move(right), 48000.0);
}

std::vector<model::Stem> processedStems(int count, double amount) {
    std::vector<model::Stem> stems(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        model::Stem& s = stems[static_cast<size_t>(k)];
        s.id = model::Uuid::random();
        s.compression = amount;
        s.compressionMode = k % 2 == 0 ? "glue" : "punchy";
        s.resonance = 0.7;
        s.saturation = 0.4;
        model::EQBandParam band;
        band.freq = 300.0 + 200.0 * k;
        band.gain = 4.0 * amount;
        s.eq = {band};
    }
    return stems;
}

TEST(EngineTsan, TwelveStemsWithMainThreadUpdates) {
    std::vector<AudioDataPtr> boxes;
    for (int k = 0; k < 12; ++k) boxes.push_back(stemBox(k));
    RealtimeEngine engine(nullOptions(48000.0));
    // Decoded audio goes straight in: the file loaders hand over through Qt's event queue, which
    // this uninstrumented Qt does not show the sanitizer.
    engine.rebuildSourceNode(48000.0, boxes[0]);
    engine.installStemBoxes(boxes, std::vector<float>(12, -3.0f), -6.0, false);
    engine.setRenderAnalyzedStemMask(0b11);
    engine.dsp().dsp_enabled = true;
    live::LiveDSPProperties heard = engine.dsp();
    heard.playingMastered = true;
    live::publishDSPParameters(engine.realtimeState(), heard);
    velmar_realtime_set_should_play(engine.realtimeState(), true);
    ASSERT_TRUE(engine.startLiveEngineIfNeeded());

    std::vector<float> copy(live::StemPath::ANALYZER_RING);
    for (int round = 0; round < 10; ++round) {
        const std::vector<model::Stem> controls = processedStems(12, 0.1 * round);
        std::set<model::Uuid> listening;
        if (round % 3 == 1) listening.insert(controls[2].id);
        engine.updateStemEQ(controls, 48000.0, std::vector<double>(12, -18.0), listening, false);
        engine.updateStemGains(std::vector<double>(12, -0.5 * round), -6.0);
        if (round % 4 == 3) velmar_realtime_request_dsp_reset(engine.realtimeState());
        // The spectrum pump's read of stem 1's ring.
        const live::StemPath& path = engine.stemPath();
        if (path.analyzerTotal(1) > 0) {
            const int32_t write = path.analyzerWrite(1);
            for (int k = 0; k < live::StemPath::ANALYZER_RING; ++k) {
                copy[static_cast<size_t>(k)] =
                    path.analyzerLeft(1)[(write + k) % live::StemPath::ANALYZER_RING].load(std::memory_order_relaxed);
            }
        }
        settle(40);
    }

    engine.installStemBoxes({boxes[0], boxes[1], boxes[2], boxes[3]}, {}, 0.0, true);
    engine.updateStemEQ(processedStems(4, 0.5), 48000.0, {}, {}, true);
    settle(40);
    engine.updateStereoStemEQAudition(2, false);
    settle(40);
    engine.updateStereoStemEQAudition(std::nullopt, true);
    settle(40);
    engine.clearStemMix();
    settle(120);  // past the delayed release
    engine.stopAudioEngine();
    EXPECT_EQ(engine.stemMix(), nullptr);
}

}  // namespace
}  // namespace velmar::playback
