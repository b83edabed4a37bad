// The chain reset, judged against a second engine: an engine with every live stage on plays long
// enough that every filter memory, envelope, delay line, glide and gain computer has left its
// start value; then it jumps and its chain is reset. From there on its output must equal, sample
// for sample, that of an engine with the same settings that heard only silence before the same
// jump and reset. Any running state the reset forgets (or a setting it wrongly clears) makes the
// two differ.
//
// The second engine is not simply a new one: the reset leaves the gliding designs alone (the live
// EQ and air-bank coefficients keep gliding to their published values) and starts some blends at
// their targets (the air amount, the colour quality blend) where a new engine glides from its
// built values. So the second engine first plays silence until those glides have landed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "support/live_chain.h"
#include "unit/playback/engine_test_support.h"

namespace velmar::playback {
namespace render_reset_test {

constexpr double kRate = 48000.0;
constexpr uint32_t kFrames = 512;

void everyStageOn(RealtimeEngine& engine, int revision) {
    live::LiveDSPProperties& d = engine.dsp();
    testing::toneAndCleanupStagesOn(d);
    testing::dynamicsAndColourStagesOn(d, kRate);
    d.dsp_processingRevision = revision;
    d.dynEqMode[3] = 2;
    d.dsp_ceiling = 0.7f;
    std::vector<model::EQBandParam> bands = model::defaultEQBands();
    for (auto& band : bands) {
        band.gain = 3.0;
        band.enabled = true;
    }
    bands[2].scope = model::EQScopeMode::mid;
    bands[4].placement = model::EQBandPlacement::post;
    bands[0].phaseMode = model::EQPhaseMode::linear;
    engine.configureLiveEQ(bands, 0.8f, kRate);
    testing::publishMastered(engine);
    velmar_realtime_set_should_play(engine.realtimeState(), true);
}

void jumpTo(RealtimeEngine& engine, int64_t frame) {
    RealtimeState* state = engine.realtimeState();
    velmar_realtime_set_render_position(state, static_cast<double>(frame));
    velmar_realtime_set_frame_position(state, frame);
    velmar_realtime_note_transport_seek(state);
}

std::vector<float> play(OfflineAudioDriver& driver, int buffers) {
    std::vector<float> out;
    for (int k = 0; k < buffers; ++k) {
        driver.renderBuffer();
        out.insert(out.end(), driver.left().begin(), driver.left().end());
        out.insert(out.end(), driver.right().begin(), driver.right().end());
    }
    return out;
}

size_t firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
    for (size_t k = 0; k < std::min(a.size(), b.size()); ++k)
        if (std::memcmp(&a[k], &b[k], sizeof(float)) != 0) return k;
    return a.size() == b.size() ? a.size() : std::min(a.size(), b.size());
}

class ChainReset : public ::testing::TestWithParam<int> {};

TEST_P(ChainReset, AfterAResetThePastNoLongerMatters) {
    const int revision = GetParam();
    const AudioDataPtr song = testing::musicLikeSong(6.0, kRate);
    const int64_t jump = 96000;

    RealtimeEngine used(testing::nullOptions(kRate));
    everyStageOn(used, revision);
    testing::BoxRenderer usedRenderer(used, song);
    OfflineAudioDriver usedDriver(usedRenderer, kFrames);
    const std::vector<float> before = play(usedDriver, 200);  // about two seconds into every state
    jumpTo(used, jump);
    velmar_realtime_request_dsp_reset(used.realtimeState());
    velmar_realtime_request_dsp_reset(used.realtimeState());  // two requests give one reset
    const std::vector<float> afterReset = play(usedDriver, 150);

    RealtimeEngine quiet(testing::nullOptions(kRate));
    everyStageOn(quiet, revision);
    testing::BoxRenderer quietRenderer(quiet, song);
    OfflineAudioDriver quietDriver(quietRenderer, kFrames);
    jumpTo(quiet, static_cast<int64_t>(song->total) + 48000);  // past the end: silence in
    const std::vector<float> silence = play(quietDriver, 100);  // about a second: the glides land
    jumpTo(quiet, jump);
    velmar_realtime_request_dsp_reset(quiet.realtimeState());
    const std::vector<float> afterQuiet = play(quietDriver, 150);

    // The song is loud enough that the used chain really had state to lose; the other heard none.
    float peak = 0.0f, quietPeak = 0.0f;
    for (float v : before) peak = std::max(peak, std::fabs(v));
    for (float v : silence) quietPeak = std::max(quietPeak, std::fabs(v));
    ASSERT_GT(peak, 0.05f);
    ASSERT_LT(quietPeak, 1e-4f);  // below -80 dBFS
    const size_t at = firstDifference(afterReset, afterQuiet);
    EXPECT_EQ(at, afterReset.size()) << "first difference at sample " << at << " (buffer " << at / (2 * kFrames)
                                     << "): " << afterReset[at] << " vs " << afterQuiet[at];
}

INSTANTIATE_TEST_SUITE_P(EachRevision, ChainReset, ::testing::Values(1, 2, 3));

}  // namespace
}  // namespace velmar::playback
