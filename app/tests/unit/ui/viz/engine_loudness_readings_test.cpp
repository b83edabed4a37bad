// The live engine's loudness readings as the meter sees them: availability follows playback of a
// song on the null backend and is announced only when it changes; the reset clears the readings.
#include "ui/viz/loudness_readings.h"

#include <gtest/gtest.h>

#include "playback/engine/realtime_engine.h"
#include "playback/engine_test_support.h"
#include "playback/monitoring/monitoring_controls.h"
#include "playback/wav_fixture.h"

namespace velmar::ui::viz {
namespace engine_loudness_readings_test {

TEST(EngineLoudnessReadings, AvailabilityFollowsPlaybackAndResetClears) {
    playback::RealtimeEngine engine(playback::testing::nullOptions(48000));
    EngineLoudnessReadings readings(engine);
    int availabilityChanges = 0;
    int peaks = 0;
    QObject::connect(&readings, &LoudnessReadings::playbackLoudnessAvailableChanged, [&] { ++availabilityChanges; });
    QObject::connect(&readings, &LoudnessReadings::truePeakDBChanged, [&] { ++peaks; });
    EXPECT_FALSE(readings.playbackLoudnessAvailable());

    playback::testing::TempAudioFolder folder;
    bool finished = false;
    engine.loadAudioIntoEngine(folder.constant("song.wav", 0.5f, 0.5f, 96000, 48000), std::nullopt, false,
                               [&](bool) { finished = true; });
    ASSERT_TRUE(playback::testing::waitFor([&] { return finished; }));
    EXPECT_FALSE(readings.playbackLoudnessAvailable());

    engine.play();
    ASSERT_TRUE(playback::testing::waitFor([&] { return readings.playbackLoudnessAvailable() && peaks > 0; }, 5000));
    EXPECT_EQ(availabilityChanges, 1);
    EXPECT_EQ(readings.truePeakDB(), engine.monitoring().liveTruePeakDB());
    EXPECT_FALSE(readings.playingReference());

    readings.resetPlaybackLoudness();
    EXPECT_EQ(engine.monitoring().liveTruePeakDB(), -96.0f);

    engine.pause();
    ASSERT_TRUE(playback::testing::waitFor([&] { return !readings.playbackLoudnessAvailable(); }, 5000));
    EXPECT_EQ(availabilityChanges, 2);
}

}  // namespace engine_loudness_readings_test
}  // namespace velmar::ui::viz
