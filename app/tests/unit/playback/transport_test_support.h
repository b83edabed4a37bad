#pragma once
// An engine on the null backend driven by a manual transport clock, with a song loaded into the
// live engine, and a recorder of the monitor fade and the jumps as the clock advances.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine_test_support.h"
#include "scheduling/manual_scheduler.h"
#include "wav_fixture.h"

namespace velmar::playback::testing {

// What happened at a time (milliseconds on the manual clock).
struct Stamped {
    double ms;
    double value;
};

class TransportFixture : public ::testing::Test {
protected:
    // A 2 s song at 48 kHz (96,000 frames): fractions k/16 land on whole frames.
    static constexpr int SONG_FRAMES = 96000;
    static constexpr int RATE = 48000;

    void makeEngine(std::shared_ptr<std::atomic<int>> refusedStarts = {}) {
        RealtimeEngineOptions options = nullOptions(RATE);
        options.clock = clock;
        options.refusedStarts = std::move(refusedStarts);
        engine = std::make_unique<RealtimeEngine>(options);
        QObject::connect(engine.get(), &RealtimeEngine::progressChanged,
                         [this] { jumps.push_back({clock->nowMs(), engine->progress()}); });
    }

    // Loads the song into the live engine (a fallback player is made on the file too).
    void loadSong() {
        bool finished = false, installed = false;
        engine->loadAudioIntoEngine(folder.constant("song.wav", 0.25f, 0.25f, SONG_FRAMES, RATE), std::nullopt,
                                    false, [&](bool ok) { installed = ok, finished = true; });
        ASSERT_TRUE(waitFor([&] { return finished; }));
        ASSERT_TRUE(installed);
        ASSERT_EQ(engine->duration(), 2.0);
    }

    // Advances the clock by `ms` in steps of 1/8 ms, noting every change of the monitor fade.
    void advance(double ms) {
        const int steps = static_cast<int>(ms * 8.0 + 0.5);
        for (int k = 0; k < steps; ++k) {
            clock->advanceMs(0.125);
            noteFade();
        }
    }
    void noteFade() {
        const float fade = engine->monitorFade();
        if (fades.empty() || fades.back().value != fade) fades.push_back({clock->nowMs(), fade});
    }

    int64_t framePosition() const { return velmar_realtime_get_frame_position(engine->realtimeState()); }
    uint64_t epoch() const { return velmar_realtime_transport_epoch(engine->realtimeState()); }

    TempAudioFolder folder;
    std::shared_ptr<scheduling::ManualScheduler> clock = std::make_shared<scheduling::ManualScheduler>();
    std::unique_ptr<RealtimeEngine> engine;
    std::vector<Stamped> fades;  // changes of the monitor fade
    std::vector<Stamped> jumps;  // changes of progress
};

// The smoothstep share of the way after step i of 8: c²(3 − 2c), c = i/8, worked by hand.
inline constexpr float RAMP_SHARE[8] = {0.04296875f, 0.15625f, 0.31640625f, 0.5f,
                                        0.68359375f, 0.84375f, 0.95703125f, 1.0f};

}  // namespace velmar::playback::testing
