// The codec preview through the model: a run on the fake engine (renders by its worker, `analyze`
// printed from the environment) with the real MP3 and AAC encoders or scripted ones, staleness,
// stopping and failing runs, the source a run leaves behind, and the audition on the null backend
// (loudness match, start position, pause and resume, the playback owner, failures).
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "playback/output/playback_coordinator.h"
#include "unit/comma_locale.h"
#include "unit/document/workflow_fixture.h"

namespace velmar::document {
namespace codec_preview_test {

using namespace workflow_fixture;
using bridge::test::ScopedEnv;
using bridge::test::ScratchFolder;
using Owner = playback::PlaybackCoordinator::Owner;

// The engine's report of a 0.1 s stereo master at 44.1 kHz (what the fake worker answers).
const std::string CODEC_REPORT = fakeMasterReport("0.1", "-20.0", "-14.0");

// What `analyze` prints for every preview file.
const std::string CODEC_ANALYSIS =
    R"({"sample_rate": 44100, "duration_sec": 0.1, "channels": 2, "lufs": -9.25, "sample_peak_db": -1.0, )"
    R"("true_peak_db": -0.875, "crest_factor_db": 12.0, "correlation": 0.9, "spectral_balance": )"
    R"({"sub": 0, "low": 0, "low_mid": 0, "mid": 0, "high_mid": 0, "presence": 0, "air": 0}})";

class RefusingStream final : public playback::AudioOutputStream {
public:
    RefusingStream(const playback::AudioStreamConfig& config, playback::AudioRenderer& renderer)
        : AudioOutputStream(config, renderer) {}
    bool start() override { return false; }
    void stop() override {}
    bool isRunning() const override { return false; }
    playback::AudioBackendKind kind() const override { return playback::AudioBackendKind::null; }
};

// The model with its encode and its audition stream replaceable.
class CodecModel final : public AppModel {
public:
    using AppModel::AppModel;
    CodecPreviewEncode encode;  // none: the exports' own
    bool refuseStreams = false;

protected:
    CodecPreviewEncode codecPreviewEncoder() const override {
        return encode ? encode : AppModel::codecPreviewEncoder();
    }
    playback::MonitoredPlayerOptions codecAuditionPlayerOptions() const override {
        playback::MonitoredPlayerOptions options = AppModel::codecAuditionPlayerOptions();
        if (refuseStreams) {
            options.openStream = [](const playback::AudioStreamConfig& config, playback::AudioRenderer& renderer,
                                    std::optional<uint32_t>) -> std::unique_ptr<playback::AudioOutputStream> {
                return std::make_unique<RefusingStream>(config, renderer);
            };
        }
        return options;
    }
};

std::vector<std::vector<std::string>> runLog(const std::string& path) {
    std::vector<std::vector<std::string>> runs;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> args;
        size_t start = 0;
        for (size_t at; (at = line.find('\x1f', start)) != std::string::npos; start = at + 1) {
            args.push_back(line.substr(start, at - start));
        }
        args.push_back(line.substr(start));
        runs.push_back(args);
    }
    return runs;
}

// A stereo 32-bit float WAV at 48 kHz, `seconds` long, at a steady level.
void writePreview(const std::string& path, double seconds) {
    bridge::test::writeAudio(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 2, static_cast<long>(seconds * 48000),
                             [](long i, int) { return static_cast<float>(0.2 * std::sin(0.03 * i)); });
}

// The real encodes of one short master, made once per program; copying them stands in for the
// encoders in the tests that are not about the encode itself.
CodecPreviewEncode copiedEncode(const std::string& master) {
    static const ScratchFolder folder;
    static const std::string mp3File = folder.file("prebuilt.mp3");
    static const std::string aacFile = folder.file("prebuilt.m4a");
    if (!std::filesystem::exists(aacFile)) {
        exportCodecPreviewEncode()(model::ExportFormat::mp3High, master, mp3File, -1.0f, {});
        exportCodecPreviewEncode()(model::ExportFormat::aacHigh, master, aacFile, -1.0f, {});
    }
    return [](model::ExportFormat format, const std::string&, const std::string& destination, float, std::stop_token) {
        std::filesystem::copy_file(format == model::ExportFormat::mp3High ? mp3File : aacFile, destination,
                                   std::filesystem::copy_options::overwrite_existing);
    };
}

class CodecPreviewTest : public WorkflowTest {
protected:
    void SetUp() override {
        WorkflowTest::SetUp();
        bridge::test::writeAudio(scratch.file("rendered.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 2, 4410,
                                 [](long i, int) { return static_cast<float>(0.25 * std::sin(0.05 * i)); });
        playback::PlaybackCoordinator::shared().setOwner(std::nullopt);
    }
    void TearDown() override {
        codec.reset();
        WorkflowTest::TearDown();
        playback::PlaybackCoordinator::shared().setOwner(std::nullopt);
    }
    CodecModel& loaded() {
        codec = std::make_unique<CodecModel>(services(bridge::test::fakeEnginePath()));
        song = scratch.file("song.wav");
        writeSong(song, 0.5);
        codec->load(song, std::nullopt, std::nullopt, false);
        settle();
        // The live engine decodes on threads of its own, which settle() does not wait for.
        EXPECT_TRUE(waitUntil([this] { return codec->realtimePlayer().hasData(); }));
        return *codec;
    }
    // The model with the copied encodes.
    CodecModel& quick() {
        CodecModel& m = loaded();
        m.encode = copiedEncode(scratch.file("rendered.wav"));
        return m;
    }
    bool finished() { return waitUntil([this] { return !codec->codecPreviewRunning(); }); }
    std::string tempFolder() const { return codec->engine()->tempFolder().path(); }
    std::vector<std::string> previewFiles() const { return ScratchFolder::entriesOf(tempFolder(), "velmar_codec_"); }
    std::vector<std::string> exportRenders() const { return ScratchFolder::entriesOf(tempFolder(), "velmar_export_"); }
    // Results over two preview WAVs (lengths in seconds) of the given loudness, current now.
    void installResults(double mp3Seconds, double aacSeconds, double mp3LUFS, double aacLUFS) {
        mp3 = scratch.file("preview-mp3.wav");
        aac = scratch.file("preview-aac.wav");
        writePreview(mp3, mp3Seconds);
        writePreview(aac, aacSeconds);
        CodecPreviewResult first{model::Uuid::random(), model::ExportFormat::mp3High, -1.2, mp3LUFS, -1.0, mp3};
        CodecPreviewResult second{model::Uuid::random(), model::ExportFormat::aacHigh, -1.1, aacLUFS, -1.0, aac};
        codec->setCodecPreviewResults({first, second});
        codec->setCodecPreviewFingerprint(codec->currentRenderFingerprintData());
        codec->setCodecPreviewRate(0);
        ASSERT_TRUE(codec->codecPreviewIsCurrent());
    }
    // A seek while playing lands after its fade, on the model's clock.
    void seek(double seconds) {
        codec->codecPreviewState().player->setCurrentTime(seconds);
        clock.advanceMs(30);
    }
    bool playing(const std::string& url) {
        return waitUntil([&] { return codec->codecPreviewPlayingURL() == url || codec->codecPreviewError(); });
    }

    std::unique_ptr<CodecModel> codec;
    std::string song, mp3, aac;
    std::string runLogFile = scratch.file("runs.log");
    ScopedEnv runs{"VELMAR_FAKE_RUN_LOG", runLogFile};
    ScopedEnv reply{"VELMAR_FAKE_WORKER_REPLY", CODEC_REPORT + "\\n"};
    ScopedEnv copy{"VELMAR_FAKE_WORKER_COPY_FROM", scratch.file("rendered.wav")};
    ScopedEnv analysis{"VELMAR_FAKE_STDOUT", CODEC_ANALYSIS};
};

// ---- Runs ----

TEST_F(CodecPreviewTest, ARunEncodesMP3ThenAACMeasuresEachDecodeAndDropsItsFreshSource) {
    CodecModel& m = loaded();
    const test::CommaLocale comma;  // the command lines must not follow it
    const auto published = std::make_shared<std::vector<size_t>>();
    QObject::connect(&m, &AppModel::documentChanged, [&m, published](DocProp p) {
        if (p == DocProp::codecPreviewResults) published->push_back(m.codecPreviewResults().size());
    });
    m.runCodecPreview();
    EXPECT_TRUE(m.codecPreviewRunning());
    const model::Uuid generation = m.codecPreviewState().generation;
    m.runCodecPreview();  // a second request while running changes nothing
    EXPECT_EQ(m.codecPreviewState().generation, generation);
    EXPECT_TRUE(m.codecPreviewRunning());
    ASSERT_TRUE(finished());
    ASSERT_FALSE(m.codecPreviewError()) << *m.codecPreviewError();

    const auto results = m.codecPreviewResults();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].format, model::ExportFormat::mp3High);
    EXPECT_EQ(results[1].format, model::ExportFormat::aacHigh);
    EXPECT_EQ(*published, (std::vector<size_t>{1, 2}));  // the MP3 is published before the AAC
    for (const auto& result : results) {
        EXPECT_EQ(result.truePeakDB, -0.875);
        EXPECT_EQ(result.lufs, -9.25);
        EXPECT_EQ(result.ceilingDB, m.settings().target().ceilingDBTP);
        const std::filesystem::path file(result.previewURL);
        EXPECT_EQ(file.parent_path().string(), tempFolder());
        EXPECT_EQ(file.filename().string().rfind("velmar_codec_", 0), 0u);
        EXPECT_GT(std::filesystem::file_size(file), 0u);
    }
    EXPECT_EQ(std::filesystem::path(results[0].previewURL).extension(), ".mp3");
    EXPECT_EQ(std::filesystem::path(results[1].previewURL).extension(), ".m4a");
    EXPECT_TRUE(m.codecPreviewIsCurrent());

    // One `analyze` per format, of the decoded file, with locale-free fixed arguments.
    std::vector<std::vector<std::string>> analyses;
    for (const auto& run : runLog(runLogFile)) {
        if (!run.empty() && run[0] == "analyze") analyses.push_back(run);
    }
    ASSERT_EQ(analyses.size(), 2u);
    for (const auto& args : analyses) {
        ASSERT_EQ(args.size(), 10u);
        EXPECT_EQ(std::filesystem::path(args[1]).extension(), ".wav");
        EXPECT_EQ(std::filesystem::path(args[1]).parent_path().string(), tempFolder());
        EXPECT_EQ(std::vector<std::string>(args.begin() + 2, args.end()),
                  (std::vector<std::string>{"--intent", "balanced", "--processing-revision", "3", "--trim-start",
                                            "0.000", "--trim-end", "0.000"}));
    }
    // The source rendered for the run is gone; the previews stay until the next run or stop.
    EXPECT_TRUE(exportRenders().empty());
    EXPECT_EQ(previewFiles().size(), 2u);
    m.stopCodecPreview();
    EXPECT_TRUE(previewFiles().empty());
    EXPECT_TRUE(m.codecPreviewResults().empty());
}

TEST_F(CodecPreviewTest, AReusedMasterIsKeptAndAStoppedRenderStartsAgain) {
    CodecModel& m = quick();
    m.verifyMaster();
    ASSERT_TRUE(waitUntil([&] { return !m.isWorking(); }));
    ASSERT_TRUE(m.isExportCurrent());
    const std::string master = *m.masteredURL();
    m.runCodecPreview();
    ASSERT_TRUE(finished());
    EXPECT_EQ(m.codecPreviewResults().size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(master));
    EXPECT_EQ(*m.masteredURL(), master);

    // A render under way is stopped by the fresh source and started again after the run.
    m.settings().setInputGainDB(m.settings().inputGainDB() + 1.0);
    m.verifyMaster();
    ASSERT_TRUE(m.isPreparingExportMaster());
    const uint64_t before = m.renderGen();
    m.runCodecPreview();
    ASSERT_TRUE(finished());
    ASSERT_TRUE(waitUntil([&] { return !m.isWorking(); }));
    EXPECT_GE(m.renderGen(), before + 2);  // the run's render, then the model's again
    EXPECT_TRUE(m.isExportCurrent());
    EXPECT_TRUE(exportRenders().empty());
}

TEST_F(CodecPreviewTest, ASettingChangedDuringARunLeavesItsResultsStaleAndInert) {
    CodecModel& m = quick();
    m.runCodecPreview();
    m.settings().setInputGainDB(m.settings().inputGainDB() + 2.0);
    EXPECT_FALSE(m.codecPreviewIsCurrent());
    ASSERT_TRUE(finished());
    ASSERT_EQ(m.codecPreviewResults().size(), 2u);
    EXPECT_FALSE(m.codecPreviewIsCurrent());
    m.toggleCodecPreview(m.codecPreviewResults()[0].previewURL);
    EXPECT_FALSE(m.codecPreviewLoadingURL());
    EXPECT_FALSE(m.codecPreviewState().player);
    EXPECT_NE(playback::PlaybackCoordinator::shared().owner(), Owner::codec);
}

TEST_F(CodecPreviewTest, TheExportRateChangedAndBackMakesResultsStaleThenCurrent) {
    CodecModel& m = quick();
    m.runCodecPreview();
    ASSERT_TRUE(finished());
    ASSERT_TRUE(m.codecPreviewIsCurrent());
    m.settings().setExportSampleRate(model::ExportSampleRate::hz48000);
    EXPECT_FALSE(m.codecPreviewIsCurrent());
    m.settings().setExportSampleRate(model::ExportSampleRate::source);
    EXPECT_TRUE(m.codecPreviewIsCurrent());
}

TEST_F(CodecPreviewTest, AStopDuringTheMP3EncodeDeletesItsFileAndPublishesNothing) {
    CodecModel& m = loaded();
    auto started = std::make_shared<std::atomic<bool>>(false);
    auto release = std::make_shared<std::atomic<bool>>(false);
    const CodecPreviewEncode real = exportCodecPreviewEncode();
    m.encode = [started, release, real](model::ExportFormat format, const std::string& source,
                                        const std::string& destination, float ceiling, std::stop_token) {
        started->store(true);
        while (!release->load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        real(format, source, destination, ceiling, {});  // runs to its end whatever happened meanwhile
    };
    m.runCodecPreview();
    ASSERT_TRUE(waitUntil([&] { return started->load(); }));
    m.stopCodecPreview();
    EXPECT_FALSE(m.codecPreviewRunning());  // at once
    release->store(true);
    settle();
    settle();
    EXPECT_TRUE(m.codecPreviewResults().empty());
    EXPECT_FALSE(m.codecPreviewError());
    EXPECT_TRUE(previewFiles().empty());
    EXPECT_TRUE(exportRenders().empty());
}

TEST_F(CodecPreviewTest, AnAACFailureAfterThePublishedMP3LeavesNoResultsNoFilesAndTheError) {
    CodecModel& m = loaded();
    const CodecPreviewEncode real = copiedEncode(scratch.file("rendered.wav"));
    m.encode = [real](model::ExportFormat format, const std::string& source, const std::string& destination,
                      float ceiling, std::stop_token stop) {
        if (format == model::ExportFormat::aacHigh) throw std::runtime_error("The AAC encoder is missing.");
        real(format, source, destination, ceiling, stop);
    };
    std::vector<std::string> mp3Files;
    QObject::connect(&m, &AppModel::documentChanged, [&m, &mp3Files](DocProp p) {
        if (p == DocProp::codecPreviewResults && m.codecPreviewResults().size() == 1) {
            mp3Files.push_back(m.codecPreviewResults()[0].previewURL);
        }
    });
    m.runCodecPreview();
    ASSERT_TRUE(finished());
    ASSERT_EQ(mp3Files.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(mp3Files[0]));
    EXPECT_TRUE(m.codecPreviewResults().empty());
    EXPECT_EQ(m.codecPreviewError(), "The AAC encoder is missing.");
    EXPECT_TRUE(previewFiles().empty());
    EXPECT_TRUE(exportRenders().empty());
}

TEST_F(CodecPreviewTest, AnAnalysisThatDoesNotDecodeFailsTheRunWithTheEngineText) {
    CodecModel& m = quick();
    ScopedEnv garbage{"VELMAR_FAKE_STDOUT", "not json"};
    m.runCodecPreview();
    ASSERT_TRUE(finished());
    EXPECT_EQ(m.codecPreviewError(), "Could not parse engine output: not json");
    EXPECT_TRUE(previewFiles().empty());
}

TEST_F(CodecPreviewTest, NothingRunsWithoutASong) {
    codec = std::make_unique<CodecModel>(services(bridge::test::fakeEnginePath()));
    codec->runCodecPreview();
    EXPECT_FALSE(codec->codecPreviewRunning());
    EXPECT_FALSE(codec->codecPreviewFingerprint());
}

// ---- Audition ----

TEST(CodecPreviewAuditionGain, QuieterPlaysAtUnityLouderIsTurnedDownNeverUp) {
    const auto result = [](const std::string& url, double lufs) {
        CodecPreviewResult r;
        r.previewURL = url;
        r.lufs = lufs;
        return r;
    };
    const std::vector<CodecPreviewResult> pair{result("mp3", -9.0), result("aac", -9.4)};
    // 10^(-0.4 / 20) = 0.954992586...
    EXPECT_NEAR(*codecPreviewAuditionGain(pair, "mp3"), 0.9549926f, 1e-6f);
    EXPECT_EQ(*codecPreviewAuditionGain(pair, "aac"), 1.0f);
    EXPECT_FALSE(codecPreviewAuditionGain(pair, "other"));
    const double nan = std::nan("");
    const std::vector<CodecPreviewResult> unmeasured{result("mp3", nan), result("aac", -9.4), result("x", -6.0)};
    EXPECT_FALSE(codecPreviewAuditionGain(unmeasured, "mp3"));
    EXPECT_EQ(*codecPreviewAuditionGain(unmeasured, "aac"), 1.0f);  // matched against the finite values only
    EXPECT_NEAR(*codecPreviewAuditionGain(unmeasured, "x"), std::pow(10.0f, -3.4f / 20.0f), 1e-6f);
}

TEST(CodecPreviewStartPosition, TheSamePointOrJustBeforeTheEndOfAShorterFile) {
    struct Case {
        double duration, start, expected;
    };
    for (const Case& c : std::vector<Case>{{60.0, 42.0, 42.0}, {30.0, 42.0, 29.99}, {0.005, 3.0, 0.0}, {10.0, 0.0, 0.0}}) {
        EXPECT_DOUBLE_EQ(codecPreviewStartPosition(c.duration, c.start), c.expected) << c.duration << " " << c.start;
    }
}

TEST_F(CodecPreviewTest, TheLouderFileIsMatchedAndTheOtherStartsWhereTheFirstWas) {
    CodecModel& m = loaded();
    installResults(2.0, 1.0, -9.0, -9.4);
    m.toggleCodecPreview(mp3);
    EXPECT_EQ(m.codecPreviewLoadingURL(), mp3);
    EXPECT_EQ(playback::PlaybackCoordinator::shared().owner(), Owner::codec);
    ASSERT_TRUE(playing(mp3));
    ASSERT_FALSE(m.codecPreviewError()) << *m.codecPreviewError();
    EXPECT_FALSE(m.codecPreviewLoadingURL());
    EXPECT_NEAR(m.codecPreviewState().player->auditionGain(), 0.9549926f, 1e-6f);

    // The MP3 is at 1.5 s; the AAC is 1.0 s long, so it starts 0.01 s before its end.
    seek(1.5);
    m.toggleCodecPreview(aac);
    ASSERT_TRUE(playing(aac));
    EXPECT_EQ(m.codecPreviewState().player->auditionGain(), 1.0f);
    EXPECT_NEAR(m.codecPreviewState().player->currentTime(), 0.99, 0.011);

    // And back: the MP3 picks up at the AAC's point, and plays on in real time while the test
    // waits for it (longer on a loaded machine or under the sanitizers).
    seek(0.5);
    const auto toggled = std::chrono::steady_clock::now();
    m.toggleCodecPreview(mp3);
    ASSERT_TRUE(playing(mp3));
    // Read before the time waited, so that the bound holds however long either takes.
    const double pickedUpAt = m.codecPreviewState().player->currentTime();
    const double waitedSec = std::chrono::duration<double>(std::chrono::steady_clock::now() - toggled).count();
    EXPECT_GE(pickedUpAt, 0.5 - 0.05);
    EXPECT_LE(pickedUpAt, 0.5 + waitedSec + 0.05);
}

TEST_F(CodecPreviewTest, TogglingThePlayingFilePausesAndAgainResumesTheSamePlayer) {
    CodecModel& m = loaded();
    installResults(2.0, 2.0, -9.0, -9.0);
    m.toggleCodecPreview(mp3);
    ASSERT_TRUE(playing(mp3));
    const playback::MonitoredAudioPlayer* first = m.codecPreviewState().player.get();
    seek(0.75);
    m.toggleCodecPreview(mp3);
    EXPECT_FALSE(m.codecPreviewPlayingURL());
    EXPECT_FALSE(m.codecPreviewState().player->isPlaying());
    EXPECT_NE(playback::PlaybackCoordinator::shared().owner(), Owner::codec);
    m.toggleCodecPreview(mp3);
    EXPECT_EQ(m.codecPreviewPlayingURL(), mp3);  // no preparation
    EXPECT_FALSE(m.codecPreviewLoadingURL());
    EXPECT_EQ(m.codecPreviewState().player.get(), first);
    EXPECT_NEAR(m.codecPreviewState().player->currentTime(), 0.75, 0.05);
}

TEST_F(CodecPreviewTest, TogglingAFileBeingPreparedAbandonsIt) {
    CodecModel& m = loaded();
    installResults(2.0, 2.0, -9.0, -9.0);
    m.toggleCodecPreview(aac);
    EXPECT_EQ(m.codecPreviewLoadingURL(), aac);
    m.toggleCodecPreview(aac);
    EXPECT_FALSE(m.codecPreviewLoadingURL());
    settle();
    settle();
    EXPECT_FALSE(m.codecPreviewPlayingURL());
    EXPECT_FALSE(m.codecPreviewState().player);
    EXPECT_FALSE(m.codecPreviewError());
}

TEST_F(CodecPreviewTest, TheTransportAndTheAuditionPauseEachOther) {
    CodecModel& m = loaded();
    installResults(2.0, 2.0, -9.0, -9.0);
    m.realtimePlayer().play();
    ASSERT_TRUE(m.realtimePlayer().isPlaying());
    m.toggleCodecPreview(mp3);
    EXPECT_FALSE(m.realtimePlayer().isPlaying());
    ASSERT_TRUE(playing(mp3));
    m.realtimePlayer().play();
    EXPECT_EQ(playback::PlaybackCoordinator::shared().owner(), Owner::transport);
    EXPECT_FALSE(m.codecPreviewPlayingURL());
    EXPECT_FALSE(m.codecPreviewState().player->isPlaying());
    m.realtimePlayer().pause();
}

TEST_F(CodecPreviewTest, AFirstPlayThatFailsAndAResumeThatFailsSayWhat) {
    CodecModel& m = loaded();
    installResults(2.0, 2.0, -9.0, -9.0);
    m.refuseStreams = true;
    m.toggleCodecPreview(mp3);
    ASSERT_TRUE(waitUntil([&] { return m.codecPreviewError().has_value(); }));
    EXPECT_EQ(m.codecPreviewError(),
              "Could not prepare the listening output: The operation couldn\u2019t be completed. (VelmarCodec error 1.)");
    EXPECT_FALSE(m.codecPreviewState().player);
    EXPECT_FALSE(m.codecPreviewPlayingURL());
    EXPECT_FALSE(m.codecPreviewLoadingURL());
    EXPECT_NE(playback::PlaybackCoordinator::shared().owner(), Owner::codec);

    // A player that played once and then cannot start again.
    m.refuseStreams = false;
    m.setCodecPreviewError(std::nullopt);
    m.toggleCodecPreview(aac);
    ASSERT_TRUE(playing(aac));
    m.toggleCodecPreview(aac);
    m.codecPreviewState().player->stop();  // closed: play() refuses
    m.toggleCodecPreview(aac);
    EXPECT_EQ(m.codecPreviewError(), "Could not start the codec preview.");
    EXPECT_FALSE(m.codecPreviewState().player);
    EXPECT_FALSE(m.codecPreviewState().loadedURL);
}

TEST_F(CodecPreviewTest, AFileThatCannotBeOpenedSaysWhy) {
    CodecModel& m = loaded();
    installResults(2.0, 2.0, -9.0, -9.0);
    std::filesystem::remove(mp3);
    m.toggleCodecPreview(mp3);
    ASSERT_TRUE(waitUntil([&] { return m.codecPreviewError().has_value(); }));
    EXPECT_EQ(m.codecPreviewError()->rfind("Could not prepare the listening output: ", 0), 0u);
    EXPECT_FALSE(m.codecPreviewLoadingURL());
}

}  // namespace codec_preview_test
}  // namespace velmar::document
