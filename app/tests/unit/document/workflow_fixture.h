#pragma once
// The document workflow's test model and fixture: the model with its protected steps opened and
// the neighbours' hooks counted, temporary preferences, a manual clock, the null audio backend,
// and an engine runner on the fake engine (or on a missing program) in a scratch folder.
#include <QCoreApplication>
#include <QSettings>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <sndfile.h>

#include "bridge/engine_runner.h"
#include "bridge/private_temp_folder.h"
#include "document/app_model.h"
#include "document/core/export_work_folders.h"
#include "scheduling/manual_scheduler.h"
#include "unit/bridge/test_support.h"
#include "support/event_wait.h"

namespace velmar::document::workflow_fixture {

struct Hooks {
    int repairPreviewStops = 0;
    int stemSessionClears = 0;
    std::vector<std::string> stemLoads;
    int restoredApplies = 0;
    int exportLearnings = 0;
};

class WorkflowModel final : public AppModel {
public:
    WorkflowModel(AppModelServices services, std::shared_ptr<Hooks> hooks)
        : AppModel(std::move(services)), hooks_(std::move(hooks)) {}
    using AppModel::cancelSessionWork;
    using AppModel::resetForNewSession;
    using AppModel::cancelReviewAndSmartCheck;
    using AppModel::markSessionClean;

protected:
    void stopRepairPreview(bool) override { ++hooks_->repairPreviewStops; }
    void clearStemSession() override { ++hooks_->stemSessionClears; }
    void loadStems(const std::vector<std::string>& urls, bool) override { hooks_->stemLoads = urls; }
    void applyCustomPresetSettings(const model::CustomPresetSettings&) override { ++hooks_->restoredApplies; }
    void afterExportPersonalization() override { ++hooks_->exportLearnings; }

private:
    std::shared_ptr<Hooks> hooks_;
};

// Records the guided style each analysis run was given, and registers a running analysis.
class FakeSmartAnalysis final : public SmartAnalysisRun {
public:
    void analyzeAudio(AppModel& model, const std::optional<model::CustomPresetSettings>&,
                      const std::optional<std::string>& style, const std::optional<model::MasterTarget>&) override {
        styles.push_back(style);
        token = std::make_shared<scheduling::TaskControl>();
        model.work().task(WorkTask::analysisTask) = token;
        model.work().process(WorkProcess::analysisProcessHandle) = std::make_shared<bridge::RenderProcessHandle>();
        model.setIsAnalyzing(true);
    }
    std::vector<std::optional<std::string>> styles;
    scheduling::TaskHandle token;
};

// The engine's report of a stereo master at 44.1 kHz for the streaming target, as the fake engine
// prints it: `durationSec` long, from `beforeLUFS` to `afterLUFS` (numbers as the engine writes them).
inline std::string fakeMasterReport(const std::string& durationSec, const std::string& beforeLUFS,
                                    const std::string& afterLUFS) {
    return R"({"input": "/in.wav", "output": "/out.wav", "target": "streaming", "intensity": 1.0, "preset": "universal", )"
           R"("sample_rate": 44100, "before": {"sample_rate": 44100, "duration_sec": )" + durationSec +
           R"(, "channels": 2, "lufs": )" + beforeLUFS +
           R"(, "sample_peak_db": -3.0, "true_peak_db": -2.9, "crest_factor_db": 14.0, "correlation": 0.8, )"
           R"("spectral_balance": {"sub": 1, "low": 2, "low_mid": 3, "mid": 4, "high_mid": 5, "presence": 6, "air": 7}}, )"
           R"("after": {"sample_rate": 44100, "duration_sec": )" + durationSec +
           R"(, "channels": 2, "lufs": )" + afterLUFS +
           R"(, "sample_peak_db": -1.2, "true_peak_db": -1.0, "crest_factor_db": 9.0, "correlation": 0.8, )"
           R"("spectral_balance": {"sub": 1, "low": 2, "low_mid": 3, "mid": 4, "high_mid": 5, "presence": 6, "air": 7}}, )"
           R"("plan": {"eq": [], "notes": [], "comp_amount": 0.0, "width": 1.0, "target_lufs": -14.0, "ceiling_db": -1.0, )"
           R"x("target_label": "Streaming (-14 LUFS)"}, "limiter_gain_reduction_db": 1.0, "makeup_gain_db": 6.0, )x"
           R"("dyneq_gain_reduction_db": [0, 0, 0, 0, 0, 0], "bass_control_gain_reduction_db": 0.0, "stems": null})";
}

// A stereo 16-bit WAV of `frames` frames, left = amplitude * sin, right = half of it.
inline void writeSong(const std::string& path, double amplitude, int frames = 4800) {
    bridge::test::writeAudio(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, frames, [amplitude](long i, int c) {
        const double v = amplitude * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(i) / 48000.0);
        return static_cast<float>(c == 0 ? v : v / 2.0);
    });
}

class WorkflowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QCoreApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "velmar_app_document_tests";
            static char* argv[] = {name, nullptr};
            static QCoreApplication application(argc, argv);
        }
        prefs = std::make_unique<QSettings>(scratch.file("prefs.ini").c_str(), QSettings::IniFormat);
    }
    void TearDown() override {
        model.reset();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }

    AppModelServices services(const std::string& engineProgram) {
        AppModelServices s;
        s.preferences = prefs.get();
        s.scheduler = &clock;
        s.playerOptions.backend = playback::AudioBackendKind::null;
        s.playerOptions.outputSampleRate = 48000.0;
        s.purgeFolder = scratch.file("purge");
        s.exportWorkFolders = workFolders();
        s.anotherInstanceIsRunning = [] { return false; };
        s.processorCores = 4;
        s.smartAnalysis = smart;
        const std::string temp = scratch.path();
        s.makeEngine = [engineProgram, temp]() -> std::shared_ptr<const bridge::EngineRunner> {
            return std::make_shared<const bridge::EngineRunner>(engineProgram, bridge::PrivateTempFolder::under(temp));
        };
        return s;
    }
    // A model on the fake engine; `missingEngine` builds one whose engine cannot be found.
    WorkflowModel& make(bool missingEngine = false) {
        const std::string program =
            missingEngine ? scratch.file("nowhere/velmar-engine") : bridge::test::fakeEnginePath();
        model = std::make_unique<WorkflowModel>(services(program), hooks);
        return *model;
    }
    WorkflowModel& makeOnRealEngine() {
        model = std::make_unique<WorkflowModel>(services(bridge::test::enginePath()), hooks);
        return *model;
    }
    std::string renderFolder() const { return model->renderFolder(); }
    // The list of folders the model's exports make work files in.
    std::string workFolders() const { return scratch.file("ExportWorkFolders"); }

    // Lets background work finish and its results land on the main thread.
    void settle() {
        for (int i = 0; i < 4; ++i) {
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
        }
        clock.runDue();
    }
    // Runs the main thread until `done` or the time limit.
    bool waitUntil(const std::function<bool()>& done, int limitMs = 20000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            velmar::test::processEventsOrWait();
            clock.runDue();
        }
        return true;
    }

    bridge::test::ScratchFolder scratch;
    bridge::test::ScopedEnv noReport{"VELMAR_FAKE_STDOUT", std::nullopt};
    // The user's caches folder (the stem repair folder, which removing a stem prunes) is the scratch one.
    bridge::test::ScopedEnv cacheHome{"XDG_CACHE_HOME", scratch.file("cache")};
    std::unique_ptr<QSettings> prefs;
    scheduling::ManualScheduler clock;
    std::shared_ptr<Hooks> hooks = std::make_shared<Hooks>();
    std::shared_ptr<FakeSmartAnalysis> smart = std::make_shared<FakeSmartAnalysis>();
    std::unique_ptr<WorkflowModel> model;
};

}  // namespace velmar::document::workflow_fixture
