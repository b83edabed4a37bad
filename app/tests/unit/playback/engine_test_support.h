#pragma once
// Shared pieces of the engine tests: one QCoreApplication for the test program, an engine on the
// null backend, an event loop that waits for a condition, a renderer that feeds an engine's
// callback a chosen AudioData, and rendering a stretch of it through the offline driver.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "playback/engine/realtime_engine.h"
// Relative: some ThreadSanitizer programs build this header without the tests folder on their path.
#include "../../support/live_chain.h"
#include "../../support/event_wait.h"

namespace velmar::playback::testing {

class QtApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (QCoreApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "velmar_app_playback_tests";
            static char* argv[] = {name, nullptr};
            application_ = std::make_unique<QCoreApplication>(argc, argv);
        }
    }
    void TearDown() override { application_.reset(); }

private:
    std::unique_ptr<QCoreApplication> application_;
};

// Runs the event loop until `done` holds or `timeoutMs` passed; returns `done()`.
inline bool waitFor(const std::function<bool()>& done, int timeoutMs = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) velmar::test::processEventsOrWait();
    return done();
}

// Runs the event loop, handing `take` each drain of the buffer meters, until it returns true;
// false once the render thread has played nothing for `stallMs`. A stall, not a slow render, is
// the failure: under ThreadSanitizer on a loaded machine the whole chain renders far below real
// time, and a deadline for the whole stretch failed a render that was slow but alive.
inline bool drainWhilePlaying(RealtimeEngine& engine, const std::function<bool(const MeterTotals&)>& take,
                              int stallMs = 20000) {
    RealtimeState* state = engine.realtimeState();
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    for (;;) {
        const MeterTotals totals = velmar_realtime_drain_meters(state);
        if (totals.frameCount > 0) sinceProgress.restart();
        if (take(totals)) return true;
        if (sinceProgress.elapsed() >= stallMs) return false;
        velmar::test::processEventsOrWait();
    }
}

// Waits until the render thread has played `frames` more frames (counted by the buffer meters).
inline bool playFrames(RealtimeEngine& engine, uint64_t frames) {
    velmar_realtime_drain_meters(engine.realtimeState());
    uint64_t played = 0;
    return drainWhilePlaying(engine, [&](const MeterTotals& totals) {
        played += totals.frameCount;
        return played >= frames;
    });
}

// Lets queued work settle for `ms` milliseconds.
inline void settle(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) velmar::test::processEventsOrWait();
}

inline RealtimeEngineOptions nullOptions(double rate = 48000.0) {
    RealtimeEngineOptions options;
    options.backend = AudioBackendKind::null;
    options.outputSampleRate = rate;
    options.systemMemory = [] { return SystemMemory{uint64_t{1} << 40, uint64_t{1} << 41}; };
    return options;
}

// Both channels of a rendered stretch.
struct Rendered {
    std::vector<float> left, right;
};

// Renders `frames` frames of `box` through the offline driver in buffers of at most 512,
// appending them to `out`; `between`, when given, runs before each buffer with the number of
// frames this call has rendered so far.
inline void renderInto(RealtimeEngine& engine, const AudioDataPtr& box, int64_t frames, Rendered& out,
                       const std::function<void(int64_t)>& between = {}) {
    BoxRenderer renderer(engine, box);
    OfflineAudioDriver driver(renderer, 512);
    for (int64_t done = 0; done < frames;) {
        if (between) between(done);
        const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(512, frames - done));
        driver.renderBuffer(n);
        out.left.insert(out.left.end(), driver.left().begin(), driver.left().begin() + n);
        out.right.insert(out.right.end(), driver.right().begin(), driver.right().begin() + n);
        done += n;
    }
}

inline Rendered renderFrames(RealtimeEngine& engine, const AudioDataPtr& box, int64_t frames,
                             const std::function<void(int64_t)>& between = {}) {
    Rendered out;
    renderInto(engine, box, frames, out, between);
    return out;
}

}  // namespace velmar::playback::testing
