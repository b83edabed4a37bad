// Built with ThreadSanitizer: the whole live chain at once. The null backend's own render thread
// plays every song stage on with twelve fully processed stems, under each processing revision and
// at two rates, while the main thread at the same time changes the dynamics, colour and other
// settings, publishes saturator and linear-phase EQ kernels, changes stem gains, stem EQ and the
// resonance listen, reads the analyzer rings, drains the meters, seeks and requests chain resets;
// then it swaps in a stereo stem-EQ mix with its audition modes, follows a new rate and withdraws
// the mix. Any data race ends the program.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "unit/playback/whole_chain_run.h"

namespace velmar::playback {
namespace whole_chain_tsan_test {

using testing::kStems;
using testing::nullOptions;
using testing::processedStems;

std::vector<AudioDataPtr> stemBoxes(int count, int rate) {
    std::vector<AudioDataPtr> boxes;
    for (int k = 0; k < count; ++k) boxes.push_back(testing::stemBox(k, rate));
    return boxes;
}

// Linear-phase or mixed bands, so that every publication designs new kernels.
std::vector<model::EQBandParam> linearBands(int round) {
    std::vector<model::EQBandParam> bands = model::defaultEQBands();
    for (size_t b = 0; b < bands.size(); ++b) {
        bands[b].gain = (round % 2 == 0 ? 2.0 : -2.0) + 0.5 * static_cast<double>(b);
        bands[b].enabled = true;
    }
    bands[0].phaseMode = round % 2 == 0 ? model::EQPhaseMode::linear : model::EQPhaseMode::mixed;
    return bands;
}

// What the render thread has played since the last look, read from the buffer meters.
struct Played {
    uint64_t frames = 0;
    float peak = 0.0f;
    bool finite = true;
};

// Waits until the render thread has played `frames` more frames.
bool play(RealtimeEngine& engine, uint64_t frames, Played& seen) {
    uint64_t played = 0;
    return testing::drainWhilePlaying(engine, [&](const MeterTotals& totals) {
        played += totals.frameCount;
        seen.frames += totals.frameCount;
        seen.finite = seen.finite && std::isfinite(totals.outputPeak) && std::isfinite(totals.sumSquares);
        if (std::isfinite(totals.outputPeak)) seen.peak = std::max(seen.peak, totals.outputPeak);
        return played >= frames;
    });
}

// The transport's jump back to the start of the song.
void jumpToStart(RealtimeEngine& engine) {
    RealtimeState* const state = engine.realtimeState();
    velmar_realtime_set_frame_position(state, 0);
    velmar_realtime_set_render_position(state, 0.0);
    velmar_realtime_note_transport_seek(state);
}

// The spectrum pump's and the scope's reads of the rings the render thread writes.
float readRings(const RealtimeEngine& engine) {
    float sum = 0.0f;
    const live::StemPath& path = engine.stemPath();
    for (int s = 0; s < 2; ++s) {
        if (path.analyzerTotal(s) == 0) continue;
        const int32_t write = path.analyzerWrite(s);
        for (int k = 0; k < live::StemPath::ANALYZER_RING; ++k) {
            sum += path.analyzerLeft(s)[(write + k) % live::StemPath::ANALYZER_RING].load(std::memory_order_relaxed);
        }
    }
    RealtimeState* const state = engine.realtimeState();
    const live::LiveMeterTaps& taps = engine.meterTaps();
    const int64_t index = velmar_realtime_get_analyzer_write_index(state);
    const int64_t scope = velmar_realtime_get_scope_write_index(state);
    for (int64_t back = 1; back <= 256; ++back) {
        const auto slot = static_cast<size_t>((index - back + 8 * live::LiveMeterTaps::ANALYZER_LENGTH) %
                                              live::LiveMeterTaps::ANALYZER_LENGTH);
        sum += taps.analyzerRing(live::LiveMeterTaps::POST_L).load(slot);
        const auto scopeSlot = static_cast<size_t>((scope - back + 8 * live::LiveMeterTaps::SCOPE_LENGTH) %
                                                   live::LiveMeterTaps::SCOPE_LENGTH);
        sum += taps.scopeMid().load(scopeSlot);
    }
    return sum;
}

// One round of the main thread's changes while the render thread plays.
// With `stereoEQ` the stems are a stereo stem-EQ mix: its snapshot keeps stable slots and its
// gains belong to the audition.
void changeEverything(RealtimeEngine& engine, const std::vector<model::Stem>& stems, int round, double rate,
                      bool stereoEQ = false) {
    live::LiveDSPProperties& d = engine.dsp();
    // Dynamics and colour.
    d.dsp_thresh = -30.0f - 2.0f * static_cast<float>(round % 4);
    d.dsp_compRMS = round % 4 < 2;
    d.dsp_impactMidAttack = 0.25f * static_cast<float>(round % 3);
    d.dsp_limiterArchitectureAdaptive = round % 2 == 0;
    d.dsp_drive = 0.3f + 0.1f * static_cast<float>(round % 4);
    d.dsp_satMultiband = round % 3 != 0;
    d.dsp_satLinearPhase = round % 4 != 1;
    d.dsp_analogDepth = round % 5 == 4 ? 0.0f : 1.0f;
    // Other settings: width, de-ess and a listened resonance notch.
    d.dsp_width = 0.8f + 0.1f * static_cast<float>(round % 3);
    d.dsp_deEss = round % 2 == 0 ? 0.6f : 0.3f;
    if (round % 3 == 1) {
        live::LiveResonanceNotch heard;
        heard.id = "heard";
        heard.freqHz = 1800.0;
        heard.depthDB = 5.0;
        heard.field = 2;
        d.dsp_resonanceListen = heard;
    } else {
        d.dsp_resonanceListen.reset();
    }
    testing::publishMastered(engine);
    // Kernels: the saturator's split and the tonal EQ's linear-phase pair.
    engine.publishSaturatorKernels(150.0 + 37.0 * round, 2000.0 + 211.0 * (round % 4));
    engine.configureLiveEQ(linearBands(round), 0.5f + 0.1f * static_cast<float>(round % 4), rate);
    // Stems: gains, the EQ snapshot with a resonance listen, the analysed stems.
    const size_t count = stems.size();
    if (!stereoEQ) engine.updateStemGains(std::vector<double>(count, -3.0 - 0.5 * (round % 3)), -6.0);
    std::set<model::Uuid> listening;
    if (round % 3 == 2) listening.insert(stems[count - 1].id);
    engine.updateStemEQ(stems, rate, std::vector<double>(count, -18.0), listening, stereoEQ);
    engine.setRenderAnalyzedStemMask(round % 2 == 0 ? 0b11u : 0b1u);
    EXPECT_TRUE(std::isfinite(readRings(engine)));
    engine.monitoring().updateMeters();
}

TEST(EngineTsan, WholeChainWithEveryMainThreadChangeAtOnce) {
    RealtimeEngineOptions options = nullOptions(48000.0);
    options.bufferFrames = 256;
    RealtimeEngine engine(options);
    const std::vector<model::Stem> stems = processedStems();
    live::LiveDSPProperties& d = engine.dsp();
    testing::toneAndCleanupStagesOn(d);
    testing::dynamicsAndColourStagesOn(d, 48000.0);
    d.dsp_satMultiband = true;
    d.dsp_satLinearPhase = true;
    velmar_realtime_set_analyzer_enabled(engine.realtimeState(), true);
    velmar_realtime_set_scope_enabled(engine.realtimeState(), true);
    velmar_realtime_set_should_play(engine.realtimeState(), true);

    int round = 0;
    for (const int rate : {48000, 44100}) {
        // A new output rate arrives as new audio with a new stream; the stems follow while it plays.
        engine.rebuildSourceNode(rate, testing::musicLikeSong(1.0, rate));
        d.dsp_limRelC = static_cast<float>(std::exp(-1.0 / (0.09 * rate)));
        testing::publishMastered(engine);
        ASSERT_TRUE(engine.startLiveEngineIfNeeded());
        engine.installStemBoxes(stemBoxes(kStems, rate), std::vector<float>(kStems, -3.0f), -6.0, false);
        for (const int revision : {1, 2, 3}) {
            d.dsp_processingRevision = revision;
            // Revision 1 is heard about 2,200 frames after a start or reset, revisions 2 and 3
            // about 10,000 after. Revision 1 plays long enough to be heard before its reset, with
            // some 1,900 frames to spare: where the start falls depends on when the render thread
            // takes the changes, and a few hundred frames of sound were once too few to pass on a
            // loaded machine. The first rate has no resets and runs revision 3 on until the chain
            // is heard, so that the stages after the EQ also work on sound; at the second every
            // stretch has a reset.
            // Revision 1's direct-form linear-phase EQ is the costliest frame of the chain (two
            // full-length kernels a frame), so only its first two rounds, the ones before the
            // reset that must be heard, are long; the third takes the reset and plays three
            // buffers past it, like every other round.
            const bool resets = rate != 48000;
            const bool untilHeard = rate == 48000 && revision == 3;
            Played played;
            for (int k = 0; k < (untilHeard ? 30 : 3); ++k, ++round) {
                const uint64_t frames = revision == 1 && k < 2 ? 2048 : 768;
                changeEverything(engine, stems, round, rate);
                if (resets && k == 2) velmar_realtime_request_dsp_reset(engine.realtimeState());
                if (k % 3 == 1) jumpToStart(engine);
                ASSERT_TRUE(play(engine, frames, played)) << rate << " Hz, revision " << revision;
                if (untilHeard && played.peak > 0.05f) break;
            }
            EXPECT_TRUE(played.finite) << rate << " Hz, revision " << revision;
            // The chain was heard where it can be: one that plays silence would hide most of its work.
            if (revision == 1 || untilHeard) {
                EXPECT_GT(played.peak, 0.05f) << rate << " Hz, revision " << revision;
            }
        }
    }

    // A stereo stem-EQ mix of four stems with its audition modes, then a new rate while it plays.
    const std::vector<model::Stem> stereoStems = processedStems(4);
    engine.installStemBoxes(stemBoxes(4, 44100), {}, 0.0, true);
    engine.updateStemEQ(stereoStems, 44100.0, {}, {}, true);
    Played played;
    for (const auto& [solo, delta] : std::vector<std::pair<std::optional<int>, bool>>{
             {2, false}, {std::nullopt, true}, {std::nullopt, false}}) {
        engine.updateStereoStemEQAudition(solo, delta);
        changeEverything(engine, stereoStems, round++, 44100.0, true);
        if (delta) velmar_realtime_request_dsp_reset(engine.realtimeState());
        ASSERT_TRUE(play(engine, 512, played));
    }
    engine.rebuildSourceNode(48000.0, testing::musicLikeSong(1.0, 48000.0));
    ASSERT_TRUE(engine.startLiveEngineIfNeeded());
    ASSERT_TRUE(engine.reconfigureStereoStemEQSampleRate(48000.0));
    ASSERT_TRUE(play(engine, 512, played));
    EXPECT_EQ(engine.stemMix()->boxes()[0]->sr, 48000.0);

    // The mix withdrawn while playing, past its delayed release, and a new one published.
    engine.clearStemMix();
    ASSERT_TRUE(play(engine, 512, played));
    testing::settle(120);
    ASSERT_TRUE(play(engine, 512, played));
    EXPECT_EQ(engine.stemMix(), nullptr);
    engine.installStemBoxes(stemBoxes(kStems, 48000), std::vector<float>(kStems, -3.0f), -6.0, false);
    changeEverything(engine, stems, round++, 48000.0);
    ASSERT_TRUE(play(engine, 512, played));
    EXPECT_TRUE(played.finite);
    engine.stopAudioEngine();
}

}  // namespace
}  // namespace velmar::playback
