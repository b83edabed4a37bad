// The live engine's readings as the waveform views see them: a song loaded on the null backend
// announces its length, a seek its position, through the forwarded change signals.
#include "ui/viz/engine_player_readings.h"

#include <gtest/gtest.h>

#include <memory>

#include "playback/engine/realtime_engine.h"
#include "playback/engine_test_support.h"
#include "playback/wav_fixture.h"
#include "scheduling/manual_scheduler.h"

namespace velmar::ui::viz {
namespace engine_player_readings_test {

TEST(EnginePlayerReadings, FollowTheEnginesLengthAndPosition) {
    auto clock = std::make_shared<scheduling::ManualScheduler>();
    playback::RealtimeEngineOptions options = playback::testing::nullOptions(48000);
    options.clock = clock;
    playback::RealtimeEngine engine(options);
    EnginePlayerReadings readings(engine);
    int positions = 0;
    int lengths = 0;
    QObject::connect(&readings, &PlayerReadings::progressChanged, [&] { ++positions; });
    QObject::connect(&readings, &PlayerReadings::durationChanged, [&] { ++lengths; });
    EXPECT_EQ(readings.duration(), 0.0);

    playback::testing::TempAudioFolder folder;
    bool finished = false;
    engine.loadAudioIntoEngine(folder.constant("song.wav", 0.25f, 0.25f, 96000, 48000), std::nullopt, false,
                               [&](bool) { finished = true; });
    ASSERT_TRUE(playback::testing::waitFor([&] { return finished; }));
    EXPECT_EQ(readings.duration(), 2.0);
    EXPECT_GE(lengths, 1);

    engine.seek(0.25);  // paused: the position moves at once
    EXPECT_EQ(readings.progress(), 0.25);
    EXPECT_GE(positions, 1);
    EXPECT_FALSE(readings.isPlaying());
    EXPECT_EQ(readings.outputPeakDB(), engine.monitoring().outputPeakDB());
}

}  // namespace engine_player_readings_test
}  // namespace velmar::ui::viz
