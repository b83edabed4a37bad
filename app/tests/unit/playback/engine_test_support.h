#pragma once
// Shared pieces of the engine tests: one QCoreApplication for the test program, an engine on the
// null backend, an event loop that waits for a condition, and a renderer that feeds an engine's
// callback a chosen AudioData through the offline driver.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "playback/realtime_engine.h"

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
    while (!done() && timer.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Lets queued work settle for `ms` milliseconds.
inline void settle(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

inline RealtimeEngineOptions nullOptions(double rate = 48000.0) {
    RealtimeEngineOptions options;
    options.backend = AudioBackendKind::null;
    options.outputSampleRate = rate;
    options.systemMemory = [] { return SystemMemory{uint64_t{1} << 40, uint64_t{1} << 41}; };
    return options;
}

// Feeds `box` to the engine's callback.
class BoxRenderer : public AudioRenderer {
public:
    BoxRenderer(RealtimeEngine& engine, AudioDataPtr box) : engine_(engine), box_(std::move(box)) {}
    void render(AudioBufferList& buffers, uint32_t frameCount) noexcept override {
        engine_.fillBuffer(frameCount, buffers, *box_);
    }

private:
    RealtimeEngine& engine_;
    AudioDataPtr box_;
};

}  // namespace velmar::playback::testing
