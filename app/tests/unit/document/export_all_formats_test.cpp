// The all-formats ZIP export and the processed-stems export through the model. The fake engine
// renders; each format's encode-and-verify step is replaced by a recording stand-in that writes
// a small file and hands back a chosen verdict, so the order, the texts, the progress, the
// package and its failures show without encoders. The processed stems go through the real engine.
#include <zip.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "exporting/export_error.h"
#include "unit/document/workflow_fixture.h"

namespace velmar::document {
namespace export_all_formats_test {

using namespace workflow_fixture;
using bridge::test::ScopedEnv;
using bridge::test::ScratchFolder;
using model::ExportFormat;

// The engine's report of a short stereo master at 44.1 kHz.
const std::string REPORT = fakeMasterReport("0.1", "-20.0", "-14.0");

const std::vector<ExportFormat> FIVE = {ExportFormat::wav24, ExportFormat::wav16, ExportFormat::flacHigh,
                                        ExportFormat::mp3High, ExportFormat::aacHigh};

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The entry names of a ZIP, in archive order.
std::vector<std::string> zipNames(const std::string& path) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    std::vector<std::string> names;
    if (archive == nullptr) return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        names.emplace_back(zip_get_name(archive, static_cast<zip_uint64_t>(i), 0));
    }
    zip_discard(archive);
    return names;
}

// What the stand-in step is told to do, and what it saw (it runs off the main thread).
struct FakeStep {
    std::mutex lock;
    std::vector<ExportFormat> seen;
    std::vector<std::string> sources;
    std::vector<std::string> destinations;
    std::optional<ExportFormat> failing;
    std::vector<std::string> wav16Warnings;
};

class PackageModel final : public AppModel {
public:
    PackageModel(AppModelServices services, std::shared_ptr<FakeStep> step)
        : AppModel(std::move(services)), step_(std::move(step)) {}

protected:
    AllFormatsEncodeStep allFormatsEncodeStep() const override {
        return [step = step_](ExportFormat format, const std::string& source, const std::string& destination,
                              const model::Analysis&, double, model::DitherMode, const model::ExportMetadata&,
                              const bridge::EngineRunner*, const bridge::RegisterProcess&, std::stop_token) {
            std::lock_guard<std::mutex> hold(step->lock);
            step->seen.push_back(format);
            step->sources.push_back(source);
            step->destinations.push_back(destination);
            if (step->failing == format) {
                throw exporting::ExportError(30, "The finished file did not pass verification: no valid audio was "
                                                 "decoded. The previous export was left intact.");
            }
            std::ofstream(destination, std::ios::binary) << exporting::formatLabel(format);
            bridge::ExportQualityAssessment assessment;
            if (format == ExportFormat::wav16) assessment.warnings = step->wav16Warnings;
            return assessment;
        };
    }
    void afterExportPersonalization() override {}

private:
    std::shared_ptr<FakeStep> step_;
};

class ExportAllFormatsTest : public WorkflowTest {
protected:
    void SetUp() override {
        WorkflowTest::SetUp();
        bridge::test::writeAudio(scratch.file("rendered24.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 2, 4410,
                                 [](long i, int) { return static_cast<float>(0.25 * std::sin(0.05 * i)); });
        std::filesystem::create_directories(scratch.file("out"));
    }
    void TearDown() override {
        packageModel.reset();
        WorkflowTest::TearDown();
    }
    PackageModel& loaded() {
        packageModel = std::make_unique<PackageModel>(services(bridge::test::fakeEnginePath()), step);
        const std::string song = scratch.file("Song.wav");
        writeSong(song, 0.5);
        packageModel->load(song, std::nullopt, std::nullopt, false);
        settle();
        return *packageModel;
    }
    // Runs the main thread and the model's clock (for the glides) until the export has ended.
    bool exported(AppModel& m) {
        return waitUntil([&] {
            if (m.isExporting()) clock.advanceMs(10);
            return !m.isExporting();
        });
    }
    template <class T>
    std::shared_ptr<std::vector<T>> record(AppModel& m, DocProp prop, T (AppModel::*get)() const) {
        auto values = std::make_shared<std::vector<T>>();
        QObject::connect(&m, &AppModel::documentChanged, [&m, values, prop, get](DocProp p) {
            if (p == prop) values->push_back((m.*get)());
        });
        return values;
    }
    std::vector<std::string> packageFolders() const {
        return ScratchFolder::entriesOf(packageModel->renderFolder(), "velmar_export_package_");
    }
    std::vector<std::string> workFiles() const { return ScratchFolder::entriesOf(scratch.file("out"), "._velmar_"); }

    std::shared_ptr<FakeStep> step = std::make_shared<FakeStep>();
    std::unique_ptr<PackageModel> packageModel;
    std::string zip = scratch.file("out/Song_master_exports.zip");
    ScopedEnv reply{"VELMAR_FAKE_WORKER_REPLY", REPORT + "\\n"};
    ScopedEnv copy{"VELMAR_FAKE_WORKER_COPY_FROM", scratch.file("rendered24.wav")};
};

TEST_F(ExportAllFormatsTest, FiveFormatsAreCheckedInOrderAndPackedAsOneZip) {
    PackageModel& m = loaded();
    step->wav16Warnings = {"Loudness moved by 0.6 LU.", "True peak above the ceiling."};
    const auto stages = record(m, DocProp::exportStage, &AppModel::exportStage);
    const auto statuses = record(m, DocProp::status, &AppModel::status);
    const auto progress = record(m, DocProp::exportProgress, &AppModel::exportProgress);
    m.exportAll(zip, "Song_master", FIVE);
    EXPECT_TRUE(m.isExporting());
    EXPECT_EQ(m.exportFormatLabel(), "5 formats ZIP");
    EXPECT_EQ(m.exportFileName(), "Song_master_exports.zip");
    EXPECT_EQ(m.exportProgress(), 0.08);
    EXPECT_EQ(m.status(), "Rendering final master for export\u2026");
    ASSERT_TRUE(exported(m));
    ASSERT_FALSE(m.errorMessage()) << *m.errorMessage();

    // One render, installed, every format made from it, strictly in order.
    EXPECT_EQ(step->seen, FIVE);
    ASSERT_TRUE(m.masteredURL());
    for (const std::string& source : step->sources) EXPECT_EQ(source, *m.masteredURL());
    EXPECT_TRUE(m.isExportCurrent());

    // Stage and status of the second format; the ZIP step; the end.
    EXPECT_NE(std::find(stages->begin(), stages->end(), "Encoding and checking 16-bit WAV (2/5)\u2026"), stages->end());
    EXPECT_NE(std::find(statuses->begin(), statuses->end(), "Encoding and checking 16-bit WAV\u2026"), statuses->end());
    const auto zipStage = std::find(stages->begin(), stages->end(), "Creating ZIP package\u2026");
    ASSERT_NE(zipStage, stages->end());
    EXPECT_EQ(stages->back(), "Export complete.");
    EXPECT_EQ(m.status(),
              "Exported and checked all formats: Song_master_exports.zip");
    // 0.70 + 0.042 per format reached exactly, then 0.92 for the ZIP and 1 at the end; never falling.
    for (int i = 0; i <= 5; ++i) {
        const double expected = 0.70 + 0.042 * i;
        EXPECT_NE(std::find_if(progress->begin(), progress->end(),
                               [expected](double v) { return std::abs(v - expected) < 1e-9; }),
                  progress->end())
            << expected;
    }
    EXPECT_NE(std::find(progress->begin(), progress->end(), 0.92), progress->end());
    for (std::size_t i = 1; i < progress->size(); ++i) EXPECT_GE((*progress)[i], (*progress)[i - 1]) << i;
    EXPECT_EQ(m.exportProgress(), 1.0);

    // The archive: the top folder, then one entry per format in format order.
    const std::vector<std::string> expectedNames = {
        "Song_master_exports/",
        "Song_master_exports/Song_master_24bit.wav",
        "Song_master_exports/Song_master_16bit.wav",
        "Song_master_exports/Song_master_lossless.flac",
        "Song_master_exports/Song_master_320.mp3",
        "Song_master_exports/Song_master_256.m4a",
    };
    EXPECT_EQ(zipNames(zip), expectedNames);
    const auto reviews = m.finishedExportReviews();
    ASSERT_EQ(reviews.size(), 5u);
    for (std::size_t i = 0; i < reviews.size(); ++i) {
        EXPECT_EQ(reviews[i].archiveEntryName, std::optional<std::string>(expectedNames[i + 1]));
        EXPECT_EQ(reviews[i].name, std::filesystem::path(expectedNames[i + 1]).filename().string());
        EXPECT_FALSE(reviews[i].fileURL);
        EXPECT_EQ(reviews[i].archiveURL, std::optional<std::string>(zip));
        EXPECT_EQ(reviews[i].format, std::optional<ExportFormat>(FIVE[i]));
    }
    ASSERT_TRUE(m.exportCompletion());
    EXPECT_EQ(m.exportCompletion()->destination, zip);
    EXPECT_EQ(m.exportQualityWarning(),
              std::optional<std::string>("16-bit WAV: Loudness moved by 0.6 LU. \u00b7 16-bit WAV: True peak above "
                                         "the ceiling."));
    // The package folder went; nothing was left beside the ZIP.
    settle();
    EXPECT_TRUE(packageFolders().empty());
    EXPECT_TRUE(workFiles().empty());
}

TEST_F(ExportAllFormatsTest, TheGlideAfterEachFormatTakes420210Or180Milliseconds) {
    struct Case {
        std::vector<ExportFormat> formats;
        int steps;  // 40 ms steps of the glide after the first format
    };
    const std::vector<Case> cases = {
        {{ExportFormat::wav24}, 10},
        {{ExportFormat::wav24, ExportFormat::mp3High}, 5},
        {{ExportFormat::wav24, ExportFormat::mp3High, ExportFormat::flacHigh}, 4},
    };
    PackageModel& m = loaded();
    for (const Case& c : cases) {
        const double from = 0.70;
        const double to = 0.70 + 0.21 / static_cast<double>(c.formats.size());
        std::vector<std::pair<double, double>> glide;  // (time, value) strictly between the two stages
        const auto connection = QObject::connect(&m, &AppModel::documentChanged, [&](DocProp p) {
            const double v = m.exportProgress();
            if (p == DocProp::exportProgress && v > from + 1e-9 && v <= to + 1e-9) glide.emplace_back(clock.nowMs(), v);
        });
        m.exportAll(zip, "Song_master", c.formats);
        ASSERT_TRUE(exported(m));
        QObject::disconnect(connection);
        ASSERT_FALSE(m.errorMessage()) << *m.errorMessage();
        ASSERT_EQ(glide.size(), static_cast<std::size_t>(c.steps)) << c.formats.size();
        EXPECT_NEAR(glide.back().second, to, 1e-12);
        for (std::size_t i = 1; i < glide.size(); ++i) EXPECT_EQ(glide[i].first - glide[i - 1].first, 40.0) << i;
    }
}

// The next format is encoded while the progress glides toward it: with the model's clock held
// the glide after the first format cannot move, yet the second format's step starts and lands.
// What the user sees waits for the glide: the first format's stage stays, the second's outcome
// is held, and the third format is not started before the second's stage has been shown.
TEST_F(ExportAllFormatsTest, TheNextFormatIsEncodedWhileTheGlideRuns) {
    PackageModel& m = loaded();
    const std::vector<ExportFormat> three = {ExportFormat::wav24, ExportFormat::mp3High, ExportFormat::aacHigh};
    m.exportAll(zip, "Song_master", three);
    const auto seen = [&] {
        std::lock_guard<std::mutex> hold(step->lock);
        return step->seen.size();
    };
    ASSERT_TRUE(waitUntil([&] { return seen() == 2; }, 5000));
    settle();
    EXPECT_EQ(seen(), 2u);
    EXPECT_EQ(m.exportStage(), "Encoding and checking 24-bit WAV (1/3)\u2026");
    EXPECT_EQ(m.status(), "Encoding and checking 24-bit WAV\u2026");
    EXPECT_LT(m.exportProgress(), 0.77 - 1e-9);
    ASSERT_TRUE(exported(m));
    ASSERT_FALSE(m.errorMessage()) << *m.errorMessage();
    EXPECT_EQ(step->seen, three);
    EXPECT_EQ(zipNames(zip), (std::vector<std::string>{"Song_master_exports/", "Song_master_exports/Song_master_24bit.wav",
                                                       "Song_master_exports/Song_master_320.mp3",
                                                       "Song_master_exports/Song_master_256.m4a"}));
}

// The archive is packed beside the glide after the last format but placed only after its own
// stage: a cancel while that glide still runs finds it packed and leaves neither the archive
// nor its work file.
TEST_F(ExportAllFormatsTest, ACancelDuringTheLastGlideDropsThePackedArchive) {
    PackageModel& m = loaded();
    m.exportAll(zip, "Song_master", {ExportFormat::wav24, ExportFormat::flacHigh});
    // The packed archive waits beside the destination under its work name (libzip's own work
    // file beside it has a further suffix).
    const auto packed = [&] {
        for (const std::string& name : workFiles()) {
            if (name.ends_with(".zip")) return true;
        }
        return false;
    };
    // The clock runs through the first glide only, until the last format's stage is shown.
    const std::string lastStage = "Encoding and checking FLAC (Lossless) (2/2)\u2026";
    ASSERT_TRUE(waitUntil(
        [&] {
            if (m.exportStage() != lastStage) clock.advanceMs(10);
            return packed();
        },
        5000));
    settle();
    EXPECT_EQ(m.exportStage(), lastStage);
    EXPECT_FALSE(std::filesystem::exists(zip));
    m.cancelExport();
    // The glide's next tick finds the export ended and lets the run go.
    clock.advanceMs(40);
    settle();
    EXPECT_EQ(m.status(), "Export cancelled.");
    EXPECT_FALSE(m.exportCompletion());
    EXPECT_FALSE(std::filesystem::exists(zip));
    EXPECT_TRUE(workFiles().empty());
    EXPECT_TRUE(packageFolders().empty());
}

TEST_F(ExportAllFormatsTest, AFailingMp3EndsTheExportAndKeepsTheOldZip) {
    PackageModel& m = loaded();
    step->failing = ExportFormat::mp3High;
    std::ofstream(zip, std::ios::binary) << "the previous package";
    m.exportAll(zip, "Song_master", FIVE);
    ASSERT_TRUE(exported(m));
    EXPECT_EQ(m.errorMessage(),
              std::optional<std::string>("Export failed: High Quality MP3 export failed: The finished file did not "
                                         "pass verification: no valid audio was decoded. The previous export was "
                                         "left intact."));
    EXPECT_EQ((std::vector<ExportFormat>(step->seen)),
              (std::vector<ExportFormat>{ExportFormat::wav24, ExportFormat::wav16, ExportFormat::flacHigh,
                                         ExportFormat::mp3High}));
    EXPECT_EQ(m.status(), "Encoding and checking High Quality MP3\u2026");
    EXPECT_EQ(m.exportProgress(), 0.0);
    EXPECT_EQ(m.exportStage(), "");
    EXPECT_FALSE(m.exportCompletion());
    EXPECT_EQ(readBytes(zip), "the previous package");
    settle();
    EXPECT_TRUE(packageFolders().empty());
    EXPECT_TRUE(workFiles().empty());
    // The render stays installed as the master.
    ASSERT_TRUE(m.masteredURL());
    EXPECT_TRUE(std::filesystem::exists(*m.masteredURL()));
    EXPECT_TRUE(m.isExportCurrent());
}

TEST_F(ExportAllFormatsTest, ACancelDuringTheZipStepPlacesNothing) {
    PackageModel& m = loaded();
    QObject::connect(&m, &AppModel::documentChanged, [&](DocProp p) {
        if (p == DocProp::status && m.status() == "Creating ZIP package\u2026") m.cancelExport();
    });
    m.exportAll(zip, "Song_master", {ExportFormat::wav24, ExportFormat::flacHigh});
    ASSERT_TRUE(exported(m));
    settle();
    EXPECT_EQ(step->seen.size(), 2u);
    EXPECT_EQ(m.status(), "Export cancelled.");
    EXPECT_FALSE(m.errorMessage());
    EXPECT_FALSE(m.exportCompletion());
    EXPECT_FALSE(std::filesystem::exists(zip));
    EXPECT_TRUE(workFiles().empty());
    EXPECT_TRUE(packageFolders().empty());
}

TEST_F(ExportAllFormatsTest, NoFormatsNoSongOrARunningExportDoNothing) {
    PackageModel& m = loaded();
    const std::string status = m.status();
    m.exportAll(zip, "Song_master", {});
    EXPECT_FALSE(m.isExporting());
    EXPECT_EQ(m.exportFormatLabel(), "");
    EXPECT_EQ(m.status(), status);

    m.exportAll(zip, "Song_master", FIVE);
    ASSERT_TRUE(m.isExporting());
    m.exportAll(scratch.file("out/other.zip"), "Other", {ExportFormat::wav24});
    EXPECT_EQ(m.exportFileName(), "Song_master_exports.zip");
    EXPECT_EQ(m.exportFormatLabel(), "5 formats ZIP");
    m.cancelExport();
    settle();

    packageModel = std::make_unique<PackageModel>(services(bridge::test::fakeEnginePath()), step);
    packageModel->exportAll(zip, "Song_master", FIVE);
    EXPECT_FALSE(packageModel->isExporting());
    EXPECT_EQ(packageModel->status(), "Drop a track to begin.");
    settle();
    EXPECT_FALSE(std::filesystem::exists(zip));
}

TEST_F(ExportAllFormatsTest, ATypedNameCannotLeaveTheArchivesFolder) {
    PackageModel& m = loaded();
    m.exportAll(zip, "A/../B_master", {ExportFormat::wav24, ExportFormat::mp3High});
    ASSERT_TRUE(exported(m));
    ASSERT_FALSE(m.errorMessage()) << *m.errorMessage();
    EXPECT_EQ(zipNames(zip), (std::vector<std::string>{"A_.._B_master_exports/",
                                                       "A_.._B_master_exports/A_.._B_master_24bit.wav",
                                                       "A_.._B_master_exports/A_.._B_master_320.mp3"}));
    // Every file was made inside the package's own folder.
    for (const std::string& destination : step->destinations) {
        EXPECT_EQ(std::filesystem::path(destination).parent_path().filename().string(), "A_.._B_master_exports");
    }
}

// ---- Processed stems ------------------------------------------------------------------------

TEST_F(ExportAllFormatsTest, WithoutStemsTheProcessedStemsExportDoesNothing) {
    PackageModel& m = loaded();
    m.exportProcessedStems(scratch.file("out"));
    EXPECT_FALSE(m.isExporting());
    EXPECT_FALSE(m.pendingProcessedStemsDirectory());
    settle();
    EXPECT_TRUE(ScratchFolder::entriesOf(scratch.file("out")).empty());
}

// The folder receives the master, named by the session's name made safe, and every stem: the
// processed one as its processing left it, the other as it went into the sum.
TEST_F(ExportAllFormatsTest, TheRealEngineWritesTheMasterAndEveryStem) {
    ScopedEnv noReply("VELMAR_FAKE_WORKER_REPLY", std::nullopt);
    ScopedEnv noCopy("VELMAR_FAKE_WORKER_COPY_FROM", std::nullopt);
    packageModel = std::make_unique<PackageModel>(services(bridge::test::enginePath()), step);
    PackageModel& m = *packageModel;
    std::vector<model::Stem> stems;
    const std::vector<std::string> names = {"Kick/Snare", "Vox?"};
    for (int i = 0; i < 2; ++i) {
        const std::string path = scratch.file("stems/stem" + std::to_string(i) + ".wav");
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        bridge::test::writeAudio(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 44100, [i](long n, int) {
            return static_cast<float>(0.2 * std::sin(2.0 * M_PI * (110.0 * (i + 1)) * n / 44100.0));
        });
        model::Stem stem = AppModel::newStem(path);
        stem.name = names[static_cast<std::size_t>(i)];
        if (i == 0) stem.compression = 0.4;  // the other has no processing of its own
        stems.push_back(stem);
    }
    m.beginStemSession(stems, std::string("../Song"), std::nullopt, std::nullopt, false);
    ASSERT_TRUE(waitUntil([&] { return !m.isSummingStems() && m.realtimePlayer().hasData() && m.inputURL(); }, 60000));
    const std::string folder = scratch.file("processed");
    std::filesystem::create_directories(folder);
    m.exportProcessedStems(folder);
    ASSERT_TRUE(m.isExporting());
    EXPECT_EQ(m.pendingProcessedStemsDirectory(), std::optional<std::string>(folder));
    ASSERT_TRUE(waitUntil([&] { return !m.isExporting(); }, 60000));
    ASSERT_FALSE(m.errorMessage()) << *m.errorMessage();
    EXPECT_EQ(ScratchFolder::entriesOf(folder),
              (std::vector<std::string>{"Kick_Snare.wav", "Vox_.wav", "_Song_master.wav"}));
    EXPECT_FALSE(std::filesystem::exists(scratch.file("Song_master.wav")));  // nothing beside the folder
    EXPECT_EQ(readBytes(folder + "/_Song_master.wav"), readBytes(*m.masteredURL()));
    EXPECT_EQ(bridge::test::readFacts(folder + "/Vox_.wav").channels, 2);
    EXPECT_EQ(bridge::test::readFacts(folder + "/Vox_.wav").frames, 44100);
    EXPECT_FALSE(m.pendingProcessedStemsDirectory());
}

// A 192 kHz song through the real engine and encoders: every format placed and checked in the
// archive, the lossless files at the song's rate, the MP3 at 48 kHz and the AAC at 96 kHz.
TEST_F(ExportAllFormatsTest, AGenerated192kHzSongExportsEveryFormatIntoTheArchive) {
    ScopedEnv noReply("VELMAR_FAKE_WORKER_REPLY", std::nullopt);
    ScopedEnv noCopy("VELMAR_FAKE_WORKER_COPY_FROM", std::nullopt);
    WorkflowModel& m = makeOnRealEngine();
    const std::string song = scratch.file("High.wav");
    bridge::test::writeAudio(song, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 192000, 2, 96000, [](long n, int c) {
        return static_cast<float>(0.3 * std::sin(2.0 * M_PI * (c == 0 ? 440.0 : 660.0) * n / 192000.0));
    });
    m.load(song, std::nullopt, std::nullopt, false);
    ASSERT_TRUE(waitUntil([&] { return m.realtimePlayer().hasData(); }, 60000));
    m.exportAll(zip, "High_master", FIVE);
    ASSERT_TRUE(waitUntil(
        [&] {
            if (m.isExporting()) clock.advanceMs(10);
            return !m.isExporting();
        },
        120000));
    ASSERT_FALSE(m.errorMessage()) << *m.errorMessage();
    EXPECT_EQ(zipNames(zip), (std::vector<std::string>{"High_master_exports/", "High_master_exports/High_master_24bit.wav",
                                                       "High_master_exports/High_master_16bit.wav",
                                                       "High_master_exports/High_master_lossless.flac",
                                                       "High_master_exports/High_master_320.mp3",
                                                       "High_master_exports/High_master_256.m4a"}));
    const auto reviews = m.finishedExportReviews();
    ASSERT_EQ(reviews.size(), 5u);
    const int rates[] = {192000, 192000, 192000, 48000, 96000};
    for (std::size_t i = 0; i < reviews.size(); ++i) {
        EXPECT_EQ(reviews[i].assessment.measurement.sampleRate, rates[i]) << reviews[i].name;
    }
}

}  // namespace export_all_formats_test
}  // namespace velmar::document
