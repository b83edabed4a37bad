#pragma once
// The full-song review's test fixtures: a model on the fake engine with an analysed song, the
// engine's scripted answers (a master report, a review's evidence), and a finished review of a
// 2 s song whose refinement was accepted. Shared by the review's tests and its page's tests.
#include <QThreadPool>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "document/review/full_song_review.h"
#include "playback/output/playback_coordinator.h"
#include "unit/document/workflow_fixture.h"

namespace velmar::document {
namespace full_song_review_test {

using namespace workflow_fixture;
using C = FullSongReviewController;

// ---- The review through the fake engine ----

// One window of 3 s at 0 s with these measures, and a finding for each measure above its threshold.
inline std::string evidenceJSON(double attack, double pumping, double bass, bool finding) {
    std::ostringstream out;
    out << R"({"duration_sec": 0.1, "reviewed_frames": 4800, "sample_rate": 48000, "windows": [{"time_sec": 0.0, )"
        << R"("duration_sec": 3.0, "attack_loss_db": )" << attack << R"(, "pumping_db": )" << pumping
        << R"(, "bass_movement_db": )" << bass << "}], \"findings\": [";
    if (finding) {
        out << R"({"kind": "attack_loss_db", "title": "Attack contrast loss", "time_sec": 1.25, "duration_sec": 3.0, )"
            << R"("value_db": )" << attack << "}";
    }
    out << R"(], "attack_loss_db": )" << attack << R"(, "pumping_db": )" << pumping << R"(, "bass_movement_db": )"
        << bass << "}";
    return out.str();
}

// A master report whose render ends at `afterLUFS` with `limiterGR` dB of limiting.
inline std::string masterJSON(const std::string& afterLUFS, const std::string& limiterGR) {
    std::string report = fakeMasterReport("0.1", "-20.0", afterLUFS);
    const std::string key = R"("limiter_gain_reduction_db": 1.0)";
    report.replace(report.find(key), key.size(), R"("limiter_gain_reduction_db": )" + limiterGR);
    return report;
}

class FullSongReviewTest : public WorkflowTest {
protected:
    // A model on the fake engine with a loaded, analysed song and nothing running.
    WorkflowModel& ready() {
        WorkflowModel& m = make();
        song = scratch.file("song.wav");
        writeSong(song, 0.5);
        m.load(song, std::nullopt, std::nullopt, false);
        settle();
        m.settings().setAnalysis(model::Analysis{});
        // The neutral load leaves the compressor off; stage 1 gets its start value back.
        m.settings().setCompression(0.35);
        settle();
        return m;
    }
    // The script of the engine's next starts: one block of actions per start.
    void script(const std::vector<std::vector<std::string>>& blocks) {
        std::string text;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            if (i > 0) text += "--\n";
            for (const std::string& line : blocks[i]) text += line + "\n";
        }
        const std::string file = scratch.file("run-script");
        std::ofstream(file, std::ios::trunc) << text;
        std::filesystem::remove(file + ".count");
        runScript.emplace("VELMAR_FAKE_RUN_SCRIPT", file);
        runLog.emplace("VELMAR_FAKE_RUN_LOG", scratch.file("runs.log"));
    }
    // Writes `text` to a scratch file and names it for a "print" action.
    std::string printing(const std::string& name, const std::string& text) {
        const std::string file = scratch.file(name);
        std::ofstream(file, std::ios::trunc) << text;
        return "print " + file;
    }
    // Writes the song as the render's output (the third argument of "master").
    std::string copying() { return "copy 3 " + song; }
    // Each engine start's arguments.
    std::vector<std::vector<std::string>> runs() const {
        std::vector<std::vector<std::string>> out;
        std::ifstream in(scratch.file("runs.log"));
        for (std::string line; std::getline(in, line);) {
            std::vector<std::string> args;
            std::string arg;
            std::istringstream parts(line);
            while (std::getline(parts, arg, '\x1f')) args.push_back(arg);
            out.push_back(args);
        }
        return out;
    }
    // The review folders in the render folder.
    std::vector<std::string> reviewFolders() const {
        return bridge::test::ScratchFolder::entriesOf(renderFolder(), C::FOLDER_PREFIX);
    }
    // Runs the main thread and the background steps until the review is idle.
    void drain(FullSongReviewController& review) {
        for (int i = 0; i < 40; ++i) {
            settle();
            if (!review.working() && QThreadPool::globalInstance()->activeThreadCount() == 0) break;
        }
        settle();
    }
    static std::optional<std::string> argAfter(const std::vector<std::string>& args, const std::string& option) {
        for (std::size_t i = 0; i + 1 < args.size(); ++i) {
            if (args[i] == option) return args[i + 1];
        }
        return std::nullopt;
    }

    std::string song;
    std::optional<bridge::test::ScopedEnv> runScript;
    std::optional<bridge::test::ScopedEnv> runLog;
};

using ListenOwner = playback::PlaybackCoordinator::Owner;

// A finished review of a 2 s song whose refinement was accepted: the current master at −9.0 LUFS
// with a finding at 1.25 s, the refinement at −9.5 LUFS.
class ReviewListeningTest : public FullSongReviewTest {
protected:
    void SetUp() override {
        FullSongReviewTest::SetUp();
        playback::PlaybackCoordinator::shared().setOwner(std::nullopt);
    }
    void TearDown() override {
        if (model) model->fullSongReview().stopPlayback();
        playback::PlaybackCoordinator::shared().setOwner(std::nullopt);
        FullSongReviewTest::TearDown();
    }
    WorkflowModel& reviewed() {
        WorkflowModel& m = make();
        song = scratch.file("song.wav");
        writeSong(song, 0.5, 96000);
        m.load(song, std::nullopt, std::nullopt, false);
        settle();
        EXPECT_TRUE(waitUntil([&m] { return m.realtimePlayer().hasData(); }));
        m.settings().setAnalysis(model::Analysis{});
        m.settings().setCompression(0.35);
        settle();
        script({{copying(), printing("master.json", masterJSON("-9.0", "1.0"))},
                {printing("review.json", evidenceJSON(3.5, 0.5, 0.5, true))},
                {copying(), printing("refined.json", masterJSON("-9.5", "1.0"))},
                {printing("refined-review.json", evidenceJSON(2.5, 0.5, 0.5, false))}});
        m.fullSongReview().start(m);
        drain(m.fullSongReview());
        EXPECT_TRUE(m.fullSongReview().alternative());
        return m;
    }
    bool playing(FullSongReviewController& review) {
        return waitUntil([&] { return (review.isPlaying() && !review.preparingMonitoring()) || review.error(); });
    }
};

}  // namespace full_song_review_test
}  // namespace velmar::document
