// The chain loudness probe measured again: the figures of a measurement are those of its settings
// and song alone, whatever the probe measured before or stopped half-way. The live chain's reset
// lets its EQ coefficients glide on from where they stood, so a chain that had measured other
// settings would start the next measurement on the way from those.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "model/processing/eq_band.h"
#include "playback/engine/chain_loudness_probe.h"
#include "unit/playback/engine_test_support.h"

namespace velmar::playback {
namespace chain_loudness_probe_test {

constexpr double kRate = 48000.0;
constexpr double kTargetLUFS = -14.0;

// The live chain at rest but for one EQ band of `gainDB` at 1 kHz, loudness on.
void setUp(RealtimeEngine& chain, const AudioDataPtr& song, double gainDB) {
    chain.adoptOfflineAudio(song);
    live::LiveDSPProperties& d = chain.dsp();
    d.dsp_enabled = true;
    testing::restDynamics(d, kRate);
    model::EQBandParam band;
    band.type = model::EQBandType::bell;
    band.freq = 1000.0;
    band.gain = gainDB;
    band.enabled = true;
    chain.configureLiveEQ({band}, 1.0f, kRate);
}

std::optional<ChainLoudnessEstimate> measure(ChainLoudnessProbe& probe, const AudioDataPtr& song, double gainDB) {
    setUp(probe.chain(), song, gainDB);
    bool done = false;
    std::optional<ChainLoudnessEstimate> result;
    probe.start(song, kTargetLUFS, 0.0, [&](std::optional<ChainLoudnessEstimate> estimate) {
        result = estimate;
        done = true;
    });
    EXPECT_TRUE(testing::waitFor([&] { return done; }, 120000));
    return result;
}

TEST(ChainLoudnessProbe, AMeasurementAfterAnotherHasTheFiguresOfAFreshProbe) {
    const AudioDataPtr song = testing::musicLikeSong(1.0, kRate);
    ChainLoudnessProbe fresh(testing::nullOptions());
    const std::optional<ChainLoudnessEstimate> alone = measure(fresh, song, -9.0);
    ChainLoudnessProbe reused(testing::nullOptions());
    ASSERT_TRUE(measure(reused, song, 9.0).has_value());
    const std::optional<ChainLoudnessEstimate> after = measure(reused, song, -9.0);
    ASSERT_TRUE(alone.has_value());
    ASSERT_TRUE(after.has_value());
    // Exact: the same settings on the same song give the same figures on every run.
    EXPECT_EQ(after->preLimiterLUFS, alone->preLimiterLUFS);
    EXPECT_EQ(after->makeupDB, alone->makeupDB);
    EXPECT_EQ(after->outputLUFS, alone->outputLUFS);
    EXPECT_EQ(after->ceilingLoweringDB, alone->ceilingLoweringDB);
    EXPECT_EQ(after->postLimiterDB, alone->postLimiterDB);
}

}  // namespace chain_loudness_probe_test
}  // namespace velmar::playback
