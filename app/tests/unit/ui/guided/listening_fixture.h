#pragma once
// The listening views' fixture: a real model without an engine on the manual clock, the null
// backend, temporary preferences, and a short song that loads into the player.
#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <sndfile.h>

#include "document/app_model.h"
#include "support/offline_model.h"
#include "playback/engine/realtime_engine.h"
#include "unit/bridge/test_support.h"
#include "view_test.h"
#include "support/event_wait.h"

namespace velmar::ui::listening_fixture {

class ListeningViewTest : public testing::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        document::AppModelServices services = test::offlineModelServices(prefs.get(), &scheduler(), dir.path());
        // The test songs' own rate: nothing to convert.
        services.playerOptions.outputSampleRate = 8000.0;
        model = std::make_unique<document::AppModel>(std::move(services));
    }
    void TearDown() override {
        views.clear();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        model.reset();
        ViewTest::TearDown();
    }
    // A `seconds` long silent song (mono, 8 kHz: small), loaded without analysis.
    void loadSong(int seconds = 200) {
        const std::string path = dir.filePath("Song.wav").toStdString();
        bridge::test::writeAudio(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, long(seconds) * 8000,
                                 [](long, int) { return 0.0f; });
        model->load(path, std::nullopt, std::nullopt, false);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!(model->realtimePlayer().duration() > 0.0) && std::chrono::steady_clock::now() < deadline) {
            velmar::test::processEventsOrWait();
            scheduler().runDue();
        }
        ASSERT_GT(model->realtimePlayer().duration(), 0.0);
        settle();
    }
    // Runs the main thread until `done` or the time limit.
    bool waitUntil(const std::function<bool()>& done, int limitMs = 3000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            velmar::test::processEventsOrWait();
            scheduler().runDue();
        }
        return true;
    }
    void settle() {
        for (int i = 0; i < 3; ++i) {
            scheduler().runDue();
            QCoreApplication::processEvents();
        }
    }
    template <class View>
    View& keep(std::unique_ptr<View> view) {
        View& v = *view;
        views.push_back(std::move(view));
        return v;
    }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    std::unique_ptr<document::AppModel> model;
    std::vector<std::unique_ptr<QWidget>> views;
};

}  // namespace velmar::ui::listening_fixture
