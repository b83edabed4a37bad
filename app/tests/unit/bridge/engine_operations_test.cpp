// The diagnosis, encoding and export-measurement operations: argument texts, what the real
// engine prints decoding into each report, strict decoding, and the export measurement's
// container check and temporary WAV.
#include <sndfile.h>

#include <filesystem>
#include <limits>
#include <fstream>
#include <stop_token>

#include <gtest/gtest.h>

#include "bridge/audio_decode.h"
#include "bridge/engine_error.h"
#include "bridge/engine_runner.h"
#include "bridge/export_container.h"
#include "unit/bridge/test_support.h"
#include "unit/comma_locale.h"

namespace velmar::bridge {
namespace engine_operations_test {

using model::ExportFormat;
using test::ScopedEnv;

class RealEngineOperations : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new test::ScratchFolder();
        song = folder->file("song.wav");
        test::makeDemoSong(song, 6);
        mp3 = folder->file("song.mp3");
        ASSERT_EQ(test::runProgram("/usr/bin/ffmpeg", {"-nostdin", "-loglevel", "error", "-i", song, "-c:a",
                                                       "libmp3lame", "-b:a", "192k", mp3}),
                  0);
    }
    static void TearDownTestSuite() { delete folder; }
    static inline test::ScratchFolder* folder = nullptr;
    static inline std::string song;
    static inline std::string mp3;

    test::ScratchFolder scratch;
    PrivateTempFolder temp = PrivateTempFolder::under(scratch.path());
    EngineRunner runner{test::enginePath(), temp};
};

TEST_F(RealEngineOperations, EveryDiagnosisDecodesFromTheEnginesOutput) {
    const model::ClipThresholdSuggestion clip = runner.suggestClipThreshold(song, 1.0, 4.0);
    EXPECT_NEAR(clip.startSec, 1.0, 1e-9);
    EXPECT_NEAR(clip.endSec, 4.0, 1e-9);
    const model::DynamicsReport dynamics = runner.measureDynamics(song);
    EXPECT_TRUE(dynamics.verdict == "Heavily compressed" || dynamics.verdict == "Fairly compressed" ||
                dynamics.verdict == "Healthy dynamics")
        << dynamics.verdict;
    const model::AlignmentReport alignment = runner.analyzeAlignment(song);
    EXPECT_TRUE(alignment.stereo);
    EXPECT_FALSE(alignment.polarityInverted);
    const model::SourceCheckReport source = runner.sourceCheck(song);
    EXPECT_EQ(source.sampleRate, 44100);
    EXPECT_EQ(source.dcOffset.size(), 2u);
    const model::ArtifactReport artifacts = runner.scanArtifacts(song);
    EXPECT_NEAR(artifacts.durationSec, 6.0, 0.01);
    EXPECT_FALSE(artifacts.summaries.empty());
}

TEST_F(RealEngineOperations, ExportsAreMeasuredInPlaceOrThroughARemovedTemporaryWav) {
    const std::string flac = scratch.file("song.flac");
    runner.encodeFLAC(song, flac);
    const model::ExportQualityMeasurement measured = runner.measureExport(flac, ExportFormat::flacHigh, -1.0);
    EXPECT_EQ(measured.channels, 2);
    EXPECT_EQ(measured.frames, 6 * 44100);
    EXPECT_TRUE(std::filesystem::exists(flac));  // measured in place, never removed

    const model::ExportQualityMeasurement lossy = runner.measureExport(mp3, ExportFormat::mp3High, -1.0);
    EXPECT_NEAR(lossy.durationSec, 6.0, 0.1);
    EXPECT_TRUE(std::filesystem::exists(mp3));
    EXPECT_TRUE(test::ScratchFolder::entriesOf(temp.path()).empty());  // the decoded WAV is gone
}

TEST_F(RealEngineOperations, TemporaryWavIsRemovedWhenTheMeasurementFailsOrIsCancelled) {
    // A fake engine that fails: the decoded WAV still goes.
    EngineRunner failing{test::fakeEnginePath(), temp};
    ScopedEnv exitStatus("VELMAR_FAKE_EXIT", "1");
    EXPECT_THROW(failing.measureExport(mp3, ExportFormat::mp3High, -1.0), EngineError);
    EXPECT_TRUE(test::ScratchFolder::entriesOf(temp.path()).empty());
    // Cancelled before the run: nothing runs, nothing stays.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(runner.measureExport(mp3, ExportFormat::mp3High, -1.0, {}, stop.get_token()), OperationCancelled);
    EXPECT_TRUE(test::ScratchFolder::entriesOf(temp.path()).empty());
    // A failing measurement of a WAV export never removes the export.
    const std::string wav = scratch.file("export.wav");
    std::filesystem::copy_file(song, wav);
    EXPECT_THROW(failing.measureExport(wav, ExportFormat::wav24, -1.0), EngineError);
    EXPECT_TRUE(std::filesystem::exists(wav));
}

class FakeEngineOperations : public ::testing::Test {
protected:
    test::ScratchFolder scratch;
    PrivateTempFolder temp = PrivateTempFolder::under(scratch.path());
    EngineRunner runner{test::fakeEnginePath(), temp};
    std::string reportPath = scratch.file("report.txt");
    std::string wav = scratch.file("in.wav");

    void SetUp() override {
        test::writeAudio(wav, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 2, 22050,
                         [](long i, int) { return test::quietSine(i, 44100); });
    }
};

TEST_F(FakeEngineOperations, NumbersAreFixedPointWhateverTheLocale) {
    velmar::test::CommaLocale comma;
    ScopedEnv report("VELMAR_FAKE_REPORT", reportPath);
    ScopedEnv out("VELMAR_FAKE_STDOUT", "{}");
    EXPECT_THROW(runner.suggestClipThreshold(wav, 1.23456, 7.0), EngineError);
    EXPECT_EQ(test::readReport(reportPath).args,
              (std::vector<std::string>{"repair-suggest-clip", wav, "--start", "1.2346", "--end", "7.0000"}));
    EXPECT_THROW(runner.measureExport(wav, ExportFormat::wav24, -1.0), EngineError);
    EXPECT_EQ(test::readReport(reportPath).args,
              (std::vector<std::string>{"verify-export", wav, "--ceiling-db", "-1.00"}));
}

TEST_F(FakeEngineOperations, AReportFollowedByAFailureIsNotDecoded) {
    ScopedEnv out("VELMAR_FAKE_STDOUT", R"({"stereo": true, "correlation": 1, "polarity_inverted": false,
      "delay_samples": 0, "delay_ms": 0, "correlation_if_fixed": 1, "correlation_gain": 0, "peak_confidence": 1})");
    EXPECT_NO_THROW(runner.analyzeAlignment(wav));
    ScopedEnv exitStatus("VELMAR_FAKE_EXIT", "1");
    try {
        runner.analyzeAlignment(wav);
        ADD_FAILURE() << "expected a failure";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), EngineError::Kind::processFailed);
    }
}

TEST_F(FakeEngineOperations, AnIncompleteReportIsBadJsonCarryingTheOutput) {
    const std::string printed = R"({"loudness_range": 6.5, "short_term_spread_db": 9.25, "suggested_amount": 0.1})";
    ScopedEnv out("VELMAR_FAKE_STDOUT", printed);
    try {
        runner.measureDynamics(wav);
        ADD_FAILURE() << "expected a failure";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), EngineError::Kind::badJSON);
        EXPECT_EQ(error.value(), printed);
    }
}

TEST_F(FakeEngineOperations, AMismatchedContainerFailsBeforeAnythingRuns) {
    ScopedEnv report("VELMAR_FAKE_REPORT", reportPath);
    struct Case {
        ExportFormat format;
        const char* message;
    };
    const Case cases[] = {
        {ExportFormat::mp3High,
         "The finished file has an invalid High Quality MP3 header. The previous export was left intact."},
        {ExportFormat::flacHigh,
         "The finished file has an invalid FLAC (Lossless) header. The previous export was left intact."},
        {ExportFormat::aacHigh,
         "The finished file has an invalid High Quality AAC header. The previous export was left intact."},
    };
    for (const Case& c : cases) {
        try {
            runner.measureExport(wav, c.format, -1.0);
            ADD_FAILURE() << c.message;
        } catch (const ExportContainerError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(reportPath));  // the engine never started
    EXPECT_TRUE(test::ScratchFolder::entriesOf(temp.path()).empty());
    EXPECT_NO_THROW(ExportQualityAssessment::validateContainer(wav, ExportFormat::wav16));
    EXPECT_THROW(ExportQualityAssessment::validateContainer(scratch.file("missing.wav"), ExportFormat::wav24),
                 std::system_error);
}

TEST_F(FakeEngineOperations, ADecodeAtHandIsMeasuredInsteadOfTheLossyFile) {
    ScopedEnv report("VELMAR_FAKE_REPORT", reportPath);
    ScopedEnv out("VELMAR_FAKE_STDOUT", "{}");
    // The file itself only has to be a lossy container: the engine hears the decode.
    const std::string mp3 = scratch.file("export.mp3");
    std::ofstream(mp3, std::ios::binary) << "ID3" << std::string(64, '\0');
    EXPECT_THROW(runner.measureDecodedExport(mp3, wav, ExportFormat::mp3High, -1.0), EngineError);
    EXPECT_EQ(test::readReport(reportPath).args,
              (std::vector<std::string>{"verify-export", wav, "--ceiling-db", "-1.00"}));
    EXPECT_TRUE(std::filesystem::exists(wav));  // the decode stays its caller's
    EXPECT_TRUE(test::ScratchFolder::entriesOf(temp.path()).empty());  // nothing was decoded again

    // The container is still checked first; then nothing runs.
    std::filesystem::remove(reportPath);
    try {
        runner.measureDecodedExport(wav, wav, ExportFormat::aacHigh, -1.0);
        ADD_FAILURE() << "expected a container error";
    } catch (const ExportContainerError& error) {
        EXPECT_STREQ(error.what(),
                     "The finished file has an invalid High Quality AAC header. The previous export was left intact.");
    }
    EXPECT_FALSE(std::filesystem::exists(reportPath));
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(runner.measureDecodedExport(mp3, wav, ExportFormat::mp3High, -1.0, {}, stop.get_token()),
                 OperationCancelled);
    EXPECT_FALSE(std::filesystem::exists(reportPath));
}

TEST_F(RealEngineOperations, StemsAreSummedAndTheRepairScanDecodes) {
    const model::RepairScanReport scan = runner.scanRepairs(song);
    EXPECT_NEAR(scan.duration, 6.0, 0.01);

    model::Stem first;
    first.url = QUrl::fromLocalFile(QString::fromStdString(song));
    first.name = "Mix";
    model::Stem second = first;
    second.name = "Copy";
    second.gainDB = -6.0;
    const std::string summed = scratch.file("sum.wav");
    const model::StemReport report = runner.stemSum({first, second}, summed);
    EXPECT_EQ(report.count, 2);
    EXPECT_EQ(report.names, (std::vector<std::string>{"Mix", "Copy"}));
    EXPECT_TRUE(std::filesystem::exists(summed));
}

TEST_F(FakeEngineOperations, StemsThatCannotBeDescribedRunNothing) {
    ScopedEnv report("VELMAR_FAKE_REPORT", reportPath);
    model::Stem stem;
    stem.url = QUrl::fromLocalFile(QString::fromStdString(wav));
    stem.gainDB = std::numeric_limits<double>::quiet_NaN();
    try {
        runner.stemSum({stem, stem}, scratch.file("sum.wav"));
        ADD_FAILURE() << "expected a failure";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), EngineError::Kind::badJSON);
        EXPECT_EQ(error.errorDescription(), "Could not parse engine output: could not encode stems");
    }
    EXPECT_FALSE(std::filesystem::exists(reportPath));
}

TEST_F(FakeEngineOperations, AnUndecodableRepairScanIsTheDecodersOwnError) {
    ScopedEnv out("VELMAR_FAKE_STDOUT", R"({"events": [], "duration": "long", "capped": false})");
    EXPECT_THROW(runner.scanRepairs(wav), model::DecodeError);
}

TEST(ReviewMasterRequest, TrimsAndFadesAreShortestDecimals) {
    velmar::test::CommaLocale comma;
    MasterRenderRequest request;
    request.input = "/in.wav";
    request.output = "/out.wav";
    EXPECT_EQ(EngineRunner::reviewMasterArguments("/resolved.wav", request),
              (std::vector<std::string>{"review-master", "/resolved.wav", "/out.wav", "--trim-start", "0.0",
                                        "--trim-end", "0.0", "--fade-in", "0.0", "--fade-out", "0.0"}));
    request.trimStart = 2.5;
    request.fadeOut = 1e-05;
    const auto args = EngineRunner::reviewMasterArguments("/resolved.wav", request);
    EXPECT_EQ(args[4], "2.5");
    EXPECT_EQ(args[10], "1e-05");
}

TEST_F(RealEngineOperations, TheReviewOfAMasterDecodes) {
    MasterRenderRequest request;
    request.input = song;
    request.output = song;  // the source reviewed against itself
    const model::MasterReviewEvidence review = runner.reviewMaster(request);
    EXPECT_EQ(review.sampleRate, 44100);
    EXPECT_EQ(review.reviewedFrames, 6 * 44100);
    EXPECT_NEAR(review.attackLossDB, 0.0, 1e-9);
}

TEST(ExportContainer, SignaturesOfEachFormat) {
    test::ScratchFolder scratch;
    struct Case {
        std::string bytes;
        ExportFormat format;
        bool valid;
    };
    const Case cases[] = {
        {std::string("RIFF\0\0\0\0WAVE", 12), ExportFormat::wav24, true},
        {std::string("RF64\0\0\0\0WAVE", 12), ExportFormat::wav16, true},
        {std::string("RIFF\0\0\0\0AVI ", 12), ExportFormat::wav24, false},
        {"ID3\x04", ExportFormat::mp3High, true},
        {"\xFF\xE0", ExportFormat::mp3High, true},
        {"\xFF\xDF", ExportFormat::mp3High, false},
        {std::string("\0\0\0\x20" "ftypM4A ", 12), ExportFormat::aacHigh, true},
        {"fLaC", ExportFormat::flacHigh, true},
        {"fLa", ExportFormat::flacHigh, false},
        {"", ExportFormat::wav24, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string path = scratch.file(std::to_string(i) + ".bin");
        std::ofstream(path, std::ios::binary) << cases[i].bytes;
        if (cases[i].valid) {
            EXPECT_NO_THROW(ExportQualityAssessment::validateContainer(path, cases[i].format)) << i;
        } else {
            EXPECT_THROW(ExportQualityAssessment::validateContainer(path, cases[i].format), ExportContainerError) << i;
        }
    }
}

}  // namespace
}  // namespace velmar::bridge
