// The delivery review offscreen over a fake model: the row and button texts, where an audition
// starts, the audition's tokens (a superseded extraction's file deleted, a late player stopped
// after a session change), the cache of extracted files, the failure texts, the coordinator's
// owner and handler, and what the page shows and enables for each state of the model.
#include <QApplication>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <zip.h>

#include <cstdlib>

#include "document/app_model.h"
#include "playback/output/playback_coordinator.h"
#include "shell/app_delegate.h"
#include "support/offline_model.h"
#include "ui/export/export_completion_view.h"
#include "ui/main/app_bus.h"
#include "ui/main/sheet_host.h"
#include "ui/review/app_model_delivery_review.h"
#include "ui/review/review_workspace_view.h"
#include "ui/tools/tool_layouts.h"
#include "ui/tools/tool_window_store.h"
#include "unit/playback/wav_fixture.h"
#include "unit/shell/shell_fakes.h"
#include "ui/kit/buttons.h"
#include "ui/kit/text.h"
#include "ui/review/delivery_audition.h"
#include "ui/review/delivery_review_view.h"
#include "ui/review/full_song_review_view.h"
#include "shell/main_window.h"
#include "ui/main/content_view.h"
#include "view_test.h"

namespace velmar::ui::review {
namespace delivery_review_test {

using Owner = playback::PlaybackCoordinator::Owner;
using testing::ViewTest;

// What a player was last told, kept past its deletion (a late player is let go at once).
struct PlayerTrace {
    bool stopped = false;
    bool playing = false;
};

class FakePlayer final : public DeliveryAuditionPlayer {
public:
    explicit FakePlayer(double duration, bool starts = true) : duration_(duration), starts_(starts) {}

    double duration() const override { return duration_; }
    double currentTime() const override { return time_; }
    void setCurrentTime(double seconds) override { time_ = seconds; }
    bool play() override {
        playing_ = starts_;
        if (trace) *trace = {stopped_, playing_};
        return starts_;
    }
    void stop() override {
        stopped_ = true;
        playing_ = false;
        if (trace) *trace = {stopped_, playing_};
        onFinish = nullptr;
        onError = nullptr;
    }
    double duration_;
    bool starts_;
    double time_ = 0.0;
    bool playing_ = false;
    bool stopped_ = false;
    std::shared_ptr<PlayerTrace> trace;  // when set, told each play and stop
};

class FakeModel final : public DeliveryReviewModel {
public:
    std::vector<exporting::FinishedExportReview> finishedExportReviews() const override { return reviews; }
    bool hasSong() const override { return song; }
    bool isExporting() const override { return exporting; }
    std::optional<model::MasterReport> report() const override { return render; }
    bool isExportCurrent() const override { return current; }
    std::uint64_t sessionGeneration() const override { return session; }
    bool masterPlaying() const override { return playing; }
    bool monoCheckEnabled() const override { return mono; }
    bool gainMatchEnabled() const override { return gain; }
    void pauseMaster() override {
        calls.push_back("pause");
        playing = false;
    }
    void playMaster() override {
        calls.push_back("play");
        playing = true;
    }
    void setMonoCheck(bool on) override { mono = on; }
    void setGainMatch(bool on) override { gain = on; }
    void extract(const std::string& entry, const std::string& archive, Extracted done) override {
        extractions.push_back(archive + "|" + entry);
        pendingExtractions.push_back(std::move(done));
    }
    void makePlayer(const std::string& path, Made done) override {
        madeFor.push_back(path);
        pendingPlayers.push_back(std::move(done));
    }
    void newSession() {
        ++session;
        Q_EMIT sessionChanged();
    }

    std::vector<exporting::FinishedExportReview> reviews;
    bool song = true;
    bool exporting = false;
    std::optional<model::MasterReport> render;
    bool current = false;
    std::uint64_t session = 1;
    bool playing = false;
    bool mono = false;
    bool gain = false;
    std::vector<std::string> calls;
    std::vector<std::string> extractions;
    std::vector<Extracted> pendingExtractions;
    std::vector<std::string> madeFor;
    std::vector<Made> pendingPlayers;
};

model::ExportQualityHotspot hotspotAt(double seconds, const char* kind = "click") {
    model::ExportQualityHotspot h;
    h.kind = kind;
    h.timeSec = seconds;
    h.detail = "A click in the left channel";
    return h;
}

exporting::FinishedExportReview zipReview(const std::string& zip, const std::string& entry) {
    exporting::FinishedExportReview r;
    r.name = std::filesystem::path(entry).filename().string();
    r.archiveURL = zip;
    r.archiveEntryName = entry;
    r.assessment.hotspots = {hotspotAt(10.0), hotspotAt(30.0)};
    r.assessment.measurement.sampleRate = 48000;
    r.assessment.measurement.channels = 2;
    r.assessment.measurement.lufs = -9.04;
    r.assessment.measurement.truePeakDB = -1.02;
    return r;
}

exporting::FinishedExportReview fileReview(const std::string& path) {
    exporting::FinishedExportReview r = zipReview("", "x");
    r.archiveURL.reset();
    r.archiveEntryName.reset();
    r.name = "song.wav";
    r.fileURL = path;
    return r;
}

class DeliveryReviewTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        resetCoordinator();
        folder = std::filesystem::temp_directory_path() /
                 ("velmar-delivery-review-test-" + model::Uuid::random().text());
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        resetCoordinator();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        ViewTest::TearDown();
    }
    static void resetCoordinator() {
        auto& coordinator = playback::PlaybackCoordinator::shared();
        coordinator.setOwner(std::nullopt);
        coordinator.stops.clear();
    }
    // A file standing for an extracted copy.
    std::string extractedCopy(const std::string& name) {
        const std::string path = (folder / name).string();
        std::ofstream(path) << "RIFF";
        return path;
    }
    // Hands the oldest pending player request a fake player.
    FakePlayer* givePlayer(FakeModel& m, double duration, bool starts = true,
                           std::shared_ptr<PlayerTrace> trace = nullptr) {
        auto player = std::make_unique<FakePlayer>(duration, starts);
        player->trace = std::move(trace);
        FakePlayer* raw = player.get();
        auto done = std::move(m.pendingPlayers.front());
        m.pendingPlayers.erase(m.pendingPlayers.begin());
        done(std::move(player), {});
        return raw;
    }
    void finishExtraction(FakeModel& m, std::optional<std::string> path) {
        auto done = std::move(m.pendingExtractions.front());
        m.pendingExtractions.erase(m.pendingExtractions.begin());
        done(std::move(path));
    }

    std::filesystem::path folder;
};

TEST(DeliveryReviewText, TimesLoudnessAndFormats) {
    struct Case {
        double seconds;
        const char* text;
    };
    const Case times[] = {{59.9, "0:59"}, {75.0, "1:15"}, {3600.0, "60:00"}, {-3.0, "0:00"}, {0.0, "0:00"},
                          {60.0, "1:00"}, {3725.4, "62:05"}, {std::nan(""), "0:00"}, {INFINITY, "0:00"}};
    for (const Case& c : times) EXPECT_EQ(timeLabel(c.seconds).toStdString(), c.text) << c.seconds;
    EXPECT_EQ(deliveryReviewLoudnessText(std::nullopt).toStdString(), "-120.0 LUFS");
    EXPECT_EQ(deliveryReviewLoudnessText(-9.04).toStdString(), "-9.0 LUFS");
    EXPECT_EQ(deliveryReviewPeakText(-1.05).toStdString(), "-1.1 dBTP");  // -1.05 is stored below -1.05
    EXPECT_EQ(deliveryReviewFormatText(48000, 2).toStdString(), "48 kHz \u00b7 2 ch");
    EXPECT_EQ(deliveryReviewFormatText(44100, 2).toStdString(), "44 kHz \u00b7 2 ch");
    EXPECT_EQ(deliveryReviewFormatText(96000, 1).toStdString(), "96 kHz \u00b7 1 ch");
    EXPECT_EQ(deliveryReviewMomentsText(0).toStdString(), "No timed findings");
    EXPECT_EQ(deliveryReviewMomentsText(1).toStdString(), "1 moments to review");
    EXPECT_EQ(deliveryReviewMomentsText(3).toStdString(), "3 moments to review");
    EXPECT_EQ(deliveryReviewRenderText(true, -9.0).toStdString(), "Current render  -9.0 LUFS");
    EXPECT_EQ(deliveryReviewRenderText(false, -9.0).toStdString(), "Last render  -9.0 LUFS");
}

TEST(DeliveryAuditionStart, PreRollAndTheEnd) {
    struct Case {
        double duration, position, start;
    };
    const Case cases[] = {
        {20.0, 0.8, 0.0},     {20.0, 1.5, 0.0},      {20.0, 10.0, 8.5},   {20.0, 21.48, 19.98},
        {20.0, 21.5, 19.99},  {20.0, 100.0, 19.99},  {20.0, -4.0, 0.0},   {0.005, 3.0, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(deliveryAuditionStart(c.duration, c.position), c.start, 1e-9) << c.position;
    }
    EXPECT_EQ(deliveryAuditionStart(20.0, std::nan("")), 0.0);
}

TEST_F(DeliveryReviewTest, AFileOnDiskPlaysFromBeforeTheFindingAndOwnsPlayback) {
    FakeModel m;
    DeliveryAudition audition(m);
    audition.appear();
    int transportStops = 0;
    auto& coordinator = playback::PlaybackCoordinator::shared();
    coordinator.stops[Owner::transport] = [&] { ++transportStops; };
    coordinator.setOwner(Owner::transport);

    audition.auditionHotspot(hotspotAt(10.0), fileReview("/music/song.wav"));
    EXPECT_EQ(transportStops, 1);
    EXPECT_EQ(coordinator.owner(), Owner::deliveryReview);
    EXPECT_TRUE(audition.preparingOutput());
    ASSERT_EQ(m.madeFor, std::vector<std::string>{"/music/song.wav"});
    EXPECT_TRUE(m.extractions.empty());
    FakePlayer* player = givePlayer(m, 20.0);
    EXPECT_EQ(audition.audition(), player);
    EXPECT_FALSE(audition.preparingOutput());
    EXPECT_DOUBLE_EQ(player->time_, 8.5);
    EXPECT_TRUE(player->playing_);

    // The end of the file gives up ownership; a later claim runs no handler of the page.
    player->onFinish();
    EXPECT_EQ(coordinator.owner(), std::nullopt);
    coordinator.claim(Owner::transport);
    EXPECT_FALSE(player->stopped_);

    // Another player's claim stops an audition that plays.
    audition.auditionHotspot(hotspotAt(0.8), fileReview("/music/song.wav"));
    EXPECT_TRUE(player->stopped_);
    FakePlayer* second = givePlayer(m, 20.0);
    EXPECT_DOUBLE_EQ(second->time_, 0.0);
    coordinator.claim(Owner::qualityPreview);
    EXPECT_TRUE(second->stopped_);
    EXPECT_EQ(audition.audition(), nullptr);
}

TEST_F(DeliveryReviewTest, ZipEntriesAreExtractedOnceAndCached) {
    FakeModel m;
    DeliveryAudition audition(m);
    audition.appear();
    const auto review = zipReview("/out/song.zip", "song_exports/song.WAV");
    audition.auditionHotspot(review.assessment.hotspots[0], review);
    ASSERT_EQ(m.extractions, std::vector<std::string>{"/out/song.zip|song_exports/song.WAV"});
    EXPECT_EQ(audition.extractingID(), std::optional<std::string>("click-10.0"));
    const std::string copy = extractedCopy("velmar_delivery_review_A.wav");
    finishExtraction(m, copy);
    EXPECT_EQ(audition.extractingID(), std::nullopt);
    ASSERT_EQ(m.madeFor, std::vector<std::string>{copy});
    givePlayer(m, 60.0);

    // Another finding of the same entry plays the kept copy at once.
    audition.auditionHotspot(review.assessment.hotspots[1], review);
    EXPECT_EQ(m.extractions.size(), 1u);
    ASSERT_EQ(m.madeFor.size(), 2u);
    EXPECT_EQ(m.madeFor[1], copy);
    FakePlayer* player = givePlayer(m, 60.0);
    EXPECT_DOUBLE_EQ(player->time_, 28.5);

    // A copy deleted by hand is taken out again.
    std::filesystem::remove(copy);
    audition.auditionHotspot(review.assessment.hotspots[0], review);
    EXPECT_EQ(m.extractions.size(), 2u);
    const std::string again = extractedCopy("velmar_delivery_review_B.wav");
    finishExtraction(m, again);
    EXPECT_EQ(audition.extractedFiles().at("/out/song.zip|song_exports/song.WAV"), again);

    // Leaving the page deletes every copy and leaves a handler that does nothing.
    givePlayer(m, 60.0);
    audition.disappear();
    EXPECT_FALSE(std::filesystem::exists(again));
    EXPECT_TRUE(audition.extractedFiles().empty());
    EXPECT_EQ(audition.audition(), nullptr);
    auto& coordinator = playback::PlaybackCoordinator::shared();
    ASSERT_TRUE(coordinator.stops.count(Owner::deliveryReview));
    coordinator.stops[Owner::deliveryReview]();
}

TEST_F(DeliveryReviewTest, ASecondFindingDuringAnExtractionDeletesTheFirstFile) {
    FakeModel m;
    DeliveryAudition audition(m);
    const auto first = zipReview("/out/song.zip", "song_exports/song.wav");
    const auto second = zipReview("/out/song.zip", "song_exports/song.flac");
    audition.auditionHotspot(first.assessment.hotspots[0], first);
    audition.auditionHotspot(second.assessment.hotspots[1], second);
    EXPECT_EQ(audition.extractingID(), std::optional<std::string>("click-30.0"));
    ASSERT_EQ(m.pendingExtractions.size(), 2u);
    const std::string late = extractedCopy("late.wav");
    finishExtraction(m, late);
    EXPECT_FALSE(std::filesystem::exists(late));
    EXPECT_TRUE(m.madeFor.empty());
    EXPECT_EQ(audition.extractingID(), std::optional<std::string>("click-30.0"));
    const std::string current = extractedCopy("current.flac");
    finishExtraction(m, current);
    EXPECT_EQ(m.madeFor, std::vector<std::string>{current});
    EXPECT_EQ(audition.extractedFiles().size(), 1u);
    EXPECT_EQ(audition.playError(), std::nullopt);
}

TEST_F(DeliveryReviewTest, AnotherSongWhilePreparingStopsTheLatePlayerAndDeletesCopies) {
    FakeModel m;
    DeliveryAudition audition(m);
    const auto review = zipReview("/out/song.zip", "song_exports/song.wav");
    audition.auditionHotspot(review.assessment.hotspots[0], review);
    const std::string copy = extractedCopy("copy.wav");
    finishExtraction(m, copy);
    ASSERT_EQ(m.pendingPlayers.size(), 1u);
    m.newSession();
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_FALSE(audition.preparingOutput());
    // The late player may be deleted as soon as it is stopped: its trace tells, never the pointer.
    auto trace = std::make_shared<PlayerTrace>();
    givePlayer(m, 20.0, true, trace);
    EXPECT_TRUE(trace->stopped);
    EXPECT_FALSE(trace->playing);
    EXPECT_EQ(audition.audition(), nullptr);
    EXPECT_EQ(audition.playError(), std::nullopt);

    // A late failed extraction of an older session says nothing either.
    audition.auditionHotspot(review.assessment.hotspots[0], review);
    m.newSession();
    finishExtraction(m, std::nullopt);
    EXPECT_EQ(audition.playError(), std::nullopt);
}

TEST_F(DeliveryReviewTest, FailureTexts) {
    FakeModel m;
    DeliveryAudition audition(m);
    auto& coordinator = playback::PlaybackCoordinator::shared();
    const auto review = zipReview("/out/song.zip", "song_exports/song.wav");
    audition.auditionHotspot(review.assessment.hotspots[0], review);
    finishExtraction(m, std::nullopt);
    EXPECT_EQ(audition.playError(), std::optional<std::string>("Could not open this file from the finished ZIP."));
    EXPECT_EQ(audition.extractingID(), std::nullopt);

    audition.auditionHotspot(hotspotAt(3.0), fileReview("/gone.wav"));
    auto done = std::move(m.pendingPlayers.front());
    m.pendingPlayers.clear();
    done(nullptr, "The file is gone.");
    EXPECT_EQ(audition.playError(),
              std::optional<std::string>("Could not prepare this finished file for listening: The file is gone."));
    EXPECT_FALSE(audition.preparingOutput());
    EXPECT_EQ(coordinator.owner(), std::nullopt);

    audition.auditionHotspot(hotspotAt(3.0), fileReview("/song.wav"));
    FakePlayer* silent = givePlayer(m, 20.0, false);
    EXPECT_TRUE(silent->stopped_);
    EXPECT_EQ(audition.audition(), nullptr);
    EXPECT_EQ(audition.playError(), std::optional<std::string>("Could not prepare this finished file for listening: "
                                                                "The audio output could not start."));
    EXPECT_EQ(coordinator.owner(), std::nullopt);

    // A player that starts clears the last failure; its runtime error stops it with its message.
    audition.auditionHotspot(hotspotAt(3.0), fileReview("/song.wav"));
    FakePlayer* player = givePlayer(m, 20.0);
    EXPECT_EQ(audition.playError(), std::nullopt);
    player->onError("The output device went away.");
    EXPECT_EQ(audition.playError(), std::optional<std::string>("The output device went away."));
    EXPECT_TRUE(player->stopped_);
    EXPECT_EQ(coordinator.owner(), std::nullopt);

    // A package without an entry name: nothing happens.
    auto nameless = review;
    nameless.archiveEntryName.reset();
    audition.auditionHotspot(nameless.assessment.hotspots[0], nameless);
    EXPECT_EQ(m.extractions.size(), 1u);
    EXPECT_EQ(m.madeFor.size(), 3u);
}

// ---- The page ----

// Rebuilds the page now and lets the replaced widgets go.
void settle(DeliveryReviewView& view) {
    view.refresh();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

template <class T>
T* named(QWidget& view, const char* name) {
    return view.findChild<T*>(QString::fromLatin1(name));
}

std::vector<QString> labelTexts(QWidget& view, const char* name) {
    std::vector<QString> texts;
    for (auto* label : view.findChildren<kit::TextLabel*>(QString::fromLatin1(name))) {
        if (label->isVisibleTo(&view)) texts.push_back(label->text());
    }
    return texts;
}

TEST_F(DeliveryReviewTest, ButtonsFollowTheSongAndTheExport) {
    FakeModel m;
    m.song = false;
    auto* headphones = new kit::VelmarButton(QStringLiteral("Headphones"), kit::PlainButtonStyle{});
    DeliveryReviewView view(m, {}, false, headphones);
    show(view, view.sizeHint());
    EXPECT_EQ(view.width(), 740);
    EXPECT_EQ(view.height(), 600);
    const char* controls[] = {"DeliveryReviewMaster", "DeliveryReviewMono", "DeliveryReviewGainMatch",
                              "DeliveryReviewQualityPreview", "DeliveryReviewCodecPreview"};
    for (const char* name : controls) EXPECT_FALSE(named<QWidget>(view, name)->isEnabled()) << name;
    EXPECT_FALSE(headphones->isEnabled());
    EXPECT_TRUE(named<QWidget>(view, "DeliveryReviewBack")->isEnabled());

    m.song = true;
    m.exporting = true;
    settle(view);
    for (const char* name : controls) EXPECT_FALSE(named<QWidget>(view, name)->isEnabled()) << name;
    m.exporting = false;
    settle(view);
    for (const char* name : controls) EXPECT_TRUE(named<QWidget>(view, name)->isEnabled()) << name;
    EXPECT_TRUE(headphones->isEnabled());
}

TEST_F(DeliveryReviewTest, RenderLineAndStaleNote) {
    FakeModel m;
    DeliveryReviewView view(m, {}, true);
    show(view, QSize(900, 600));
    EXPECT_EQ(named<QWidget>(view, "DeliveryReviewRenderLine"), nullptr);
    EXPECT_EQ(named<QWidget>(view, "DeliveryReviewStaleNote"), nullptr);
    model::MasterReport report;
    report.after.lufs = -9.0;
    report.after.truePeakDB = -1.04;
    m.render = report;
    m.current = true;
    settle(view);
    EXPECT_EQ(labelTexts(view, "DeliveryReviewRenderLine"), std::vector<QString>{QStringLiteral("Current render  -9.0 LUFS")});
    EXPECT_EQ(labelTexts(view, "DeliveryReviewRenderPeak"), std::vector<QString>{QStringLiteral("-1.0 dBTP")});
    EXPECT_TRUE(labelTexts(view, "DeliveryReviewStaleNote").empty());
    m.current = false;
    settle(view);
    EXPECT_EQ(labelTexts(view, "DeliveryReviewRenderLine"), std::vector<QString>{QStringLiteral("Last render  -9.0 LUFS")});
    EXPECT_EQ(labelTexts(view, "DeliveryReviewStaleNote"),
              std::vector<QString>{QString::fromUtf8(DELIVERY_REVIEW_STALE_TEXT)});
}

TEST_F(DeliveryReviewTest, FinishedFilesCard) {
    FakeModel m;
    DeliveryReviewView view(m, {}, false);
    show(view, view.sizeHint());
    EXPECT_EQ(labelTexts(view, "DeliveryReviewEmpty"), std::vector<QString>{QString::fromUtf8(DELIVERY_REVIEW_EMPTY_TEXT)});
    EXPECT_EQ(labelTexts(view, "DeliveryReviewFootnote").size(), 1u);
    EXPECT_TRUE(view.findChildren<QWidget*>(QStringLiteral("DeliveryReviewFileRow")).empty());

    auto wav = fileReview("/music/song.wav");
    wav.assessment.hotspots.clear();
    wav.assessment.measurement.lufs.reset();
    wav.assessment.warnings = {"Peak above -1 dBTP."};
    auto stray = zipReview("/out/song.zip", "song_exports/song.mp3");
    stray.archiveURL.reset();  // neither a file nor a package: nothing to play
    m.reviews = {wav, zipReview("/out/song.zip", "song_exports/song.flac"), stray};
    settle(view);
    EXPECT_EQ(view.findChildren<QWidget*>(QStringLiteral("DeliveryReviewFileRow")).size(), 3u);
    EXPECT_TRUE(labelTexts(view, "DeliveryReviewEmpty").empty());
    EXPECT_EQ(labelTexts(view, "DeliveryReviewMoments"),
              (std::vector<QString>{QStringLiteral("No timed findings"), QStringLiteral("2 moments to review"),
                                    QStringLiteral("2 moments to review")}));
    EXPECT_EQ(labelTexts(view, "DeliveryReviewFileLoudness")[0], QStringLiteral("-120.0 LUFS"));
    EXPECT_EQ(labelTexts(view, "DeliveryReviewFileLoudness")[1], QStringLiteral("-9.0 LUFS"));
    EXPECT_EQ(labelTexts(view, "DeliveryReviewFileFormat")[0], QString::fromUtf8("48 kHz \u00b7 2 ch"));
    EXPECT_EQ(labelTexts(view, "DeliveryReviewWarning"), std::vector<QString>{QStringLiteral("Peak above -1 dBTP.")});
    const auto hotspots = view.findChildren<DeliveryHotspotButton*>(QStringLiteral("DeliveryReviewHotspot"));
    ASSERT_EQ(hotspots.size(), 4u);
    EXPECT_EQ(hotspots[0]->text(), QStringLiteral("0:10"));
    EXPECT_EQ(hotspots[1]->text(), QStringLiteral("0:30"));
    EXPECT_TRUE(hotspots[0]->isEnabled());
    EXPECT_FALSE(hotspots[2]->isEnabled());
    EXPECT_EQ(hotspots[0]->symbol(), QStringLiteral("play.fill"));

    // A click extracts: that button shows the hourglass until the copy is there.
    hotspots[0]->click();
    settle(view);
    const auto busy = view.findChildren<DeliveryHotspotButton*>(QStringLiteral("DeliveryReviewHotspot"));
    EXPECT_EQ(busy[0]->symbol(), QStringLiteral("hourglass"));
    EXPECT_EQ(busy[1]->symbol(), QStringLiteral("play.fill"));
    finishExtraction(m, std::nullopt);
    settle(view);
    EXPECT_EQ(labelTexts(view, "DeliveryReviewPlayError"),
              std::vector<QString>{QStringLiteral("Could not open this file from the finished ZIP.")});
}

TEST_F(DeliveryReviewTest, PlayMasterStopsTheAuditionFirst) {
    FakeModel m;
    m.reviews = {fileReview("/music/song.wav")};
    DeliveryReviewView view(m, {}, false);
    show(view, view.sizeHint());
    view.audition().auditionHotspot(hotspotAt(10.0), m.reviews[0]);
    FakePlayer* player = givePlayer(m, 20.0);
    settle(view);
    EXPECT_TRUE(named<QWidget>(view, "DeliveryReviewPreparing") == nullptr);
    auto* master = named<kit::VelmarButton>(view, "DeliveryReviewMaster");
    EXPECT_EQ(master->text(), QStringLiteral("Play master"));
    master->click();
    EXPECT_TRUE(player->stopped_);
    EXPECT_EQ(m.calls, std::vector<std::string>{"play"});
    EXPECT_EQ(playback::PlaybackCoordinator::shared().owner(), std::nullopt);
    settle(view);
    master = named<kit::VelmarButton>(view, "DeliveryReviewMaster");
    EXPECT_EQ(master->text(), QStringLiteral("Pause master"));
    master->click();
    EXPECT_EQ(m.calls, (std::vector<std::string>{"play", "pause"}));

    // Mono and gain match flip and leave an audition playing.
    view.audition().auditionHotspot(hotspotAt(10.0), m.reviews[0]);
    FakePlayer* again = givePlayer(m, 20.0);
    settle(view);
    named<QAbstractButton>(view, "DeliveryReviewMono")->click();
    named<QAbstractButton>(view, "DeliveryReviewGainMatch")->click();
    EXPECT_TRUE(m.mono);
    EXPECT_TRUE(m.gain);
    EXPECT_FALSE(again->stopped_);
    settle(view);
    EXPECT_EQ(named<kit::VelmarButton>(view, "DeliveryReviewMono")->text(), QStringLiteral("Mono on"));
    EXPECT_EQ(named<kit::VelmarButton>(view, "DeliveryReviewGainMatch")->text(), QStringLiteral("Gain matched"));
}

TEST_F(DeliveryReviewTest, PreviewAndBackActions) {
    FakeModel m;
    std::vector<std::string> called;
    DeliveryReviewActions actions;
    actions.onClose = [&] { called.push_back("close"); };
    actions.onQualityPreview = [&] { called.push_back("quality"); };
    actions.onCodecPreview = [&] { called.push_back("codec"); };
    DeliveryReviewView view(m, actions, false);
    show(view, view.sizeHint());
    EXPECT_EQ(named<kit::VelmarChip>(view, "DeliveryReviewBack")->title(), QStringLiteral("Back to Review"));
    named<QAbstractButton>(view, "DeliveryReviewQualityPreview")->click();
    named<QAbstractButton>(view, "DeliveryReviewCodecPreview")->click();
    named<QAbstractButton>(view, "DeliveryReviewBack")->click();
    EXPECT_EQ(called, (std::vector<std::string>{"quality", "codec", "close"}));
}

// ---- Where the page shows in the application ----

class DeliveryReviewShellTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
    }
    void TearDown() override {
        delegate.reset();
        playback::PlaybackCoordinator::shared().stops.clear();
        playback::PlaybackCoordinator::shared().setOwner(std::nullopt);
        ViewTest::TearDown();
    }
    shell::ShellServices services() {
        shell::ShellServices s;
        s.preferences = prefs.get();
        s.prompter = &prompter;
        s.filePanels = &panels;
        s.systemTheme = &system;
        s.recoveryRoot = dir.filePath("recovery").toStdString();
        s.makeModel = [this]() -> std::unique_ptr<document::AppModel> {
            return std::make_unique<document::AppModel>(test::offlineModelServices(prefs.get(), &scheduler(), dir.path()));
        };
        s.mainScreenFrame = [] { return std::optional<QRectF>(QRectF(0, 0, 1440, 875)); };
        s.windowScreenFrame = [](const QWidget&) { return std::optional<QRectF>(QRectF(0, 0, 1440, 875)); };
        s.saveSession = [](document::AppModel&, const std::string&) {};
        s.toolScreens = [] {
            return std::vector<shell::ToolScreen>{{QStringLiteral("main"), {0, 0, 1920, 1200}, {0, 0, 1920, 1200}}};
        };
        s.makeOutputDeviceProvider = [] { return nullptr; };
        s.personalizationFile = dir.filePath("SmartPreferences.json");
        s.quitApplication = [] {};
        return s;
    }
    static void settleAll() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }
    static exporting::ExportCompletion receiptWithMoments() {
        exporting::ExportCompletion receipt;
        receipt.destination = "/music/Song.zip";
        receipt.files = {zipReview("/music/Song.zip", "Song_exports/Song.wav")};
        return receipt;
    }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    shell::shell_fakes::ScriptedPrompter prompter;
    shell::shell_fakes::ScriptedPanels panels;
    shell::shell_fakes::FakeSystemTheme system;
    std::unique_ptr<shell::AppDelegate> delegate;
};

TEST_F(DeliveryReviewShellTest, ReviewNotesOpenTheSheetOrTheReviewWindowsDeliveryPage) {
    delegate = std::make_unique<shell::AppDelegate>(services());
    ASSERT_TRUE(delegate->applicationDidFinishLaunching());
    document::AppModel& model = *delegate->model();
    tools::ToolWindowStore& store = *delegate->toolWindows();
    model.setInputURL("/music/Song.wav");
    model.setFinishedExportReviews(receiptWithMoments().files);

    // Without the Review window: the main window's sheet holds the page, not a stand-in.
    model.setExportCompletion(receiptWithMoments());
    settleAll();
    auto* receipt = delegate->findChild<exports::ExportCompletionPresentation*>();
    ASSERT_NE(receipt, nullptr);
    ASSERT_NE(receipt->view(), nullptr);
    receipt->view()->findChild<QAbstractButton*>(QStringLiteral("exportCompletionReview"))->click();
    settleAll();
    QWidget* sheet = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == QStringLiteral("reviewWorkspaceSheet") && top->isVisible()) sheet = top;
    }
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->findChild<main::PlaceholderSheet*>(), nullptr);
    auto* workspace = sheet->findChild<ReviewWorkspaceView*>();
    ASSERT_NE(workspace, nullptr);
    EXPECT_EQ(workspace->page(), tools::ReviewPage::delivery);
    auto* page = sheet->findChild<DeliveryReviewView*>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->findChildren<QWidget*>(QStringLiteral("DeliveryReviewFileRow")).size(), 1u);
    EXPECT_NE(page->findChild<QWidget*>(QStringLiteral("DeliveryReviewHeadphones")), nullptr);
    // Its back chip returns to the workspace's overview.
    page->findChild<QAbstractButton*>(QStringLiteral("DeliveryReviewBack"))->click();
    settleAll();
    EXPECT_EQ(workspace->page(), tools::ReviewPage::overview);
    EXPECT_EQ(sheet->findChild<DeliveryReviewView*>(), nullptr);
    sheet->close();
    settleAll();

    // With the Review window open: its Delivery page.
    store.show(tools::ToolWindow::review);
    settleAll();
    model.setExportCompletion(receiptWithMoments());
    settleAll();
    receipt->view()->findChild<QAbstractButton*>(QStringLiteral("exportCompletionReview"))->click();
    settleAll();
    EXPECT_EQ(store.reviewPage(), tools::ReviewPage::delivery);
    QWidget* window = store.window(tools::ToolWindow::review);
    ASSERT_NE(window, nullptr);
    auto* detached = window->findChild<DeliveryReviewView*>();
    ASSERT_NE(detached, nullptr);
    // Its back chip returns to the workspace's overview, where the page goes and lets go of its handler.
    detached->findChild<QAbstractButton*>(QStringLiteral("DeliveryReviewBack"))->click();
    settleAll();
    auto* windowWorkspace = window->findChild<ReviewWorkspaceView*>();
    ASSERT_NE(windowWorkspace, nullptr);
    EXPECT_EQ(windowWorkspace->page(), tools::ReviewPage::overview);
    EXPECT_EQ(window->findChild<DeliveryReviewView*>(), nullptr);
}

// The full-song review reaches the user as the review workspace's Full song page, in the main
// window's sheet and in the Review window, never as a sheet of its own or a stand-in; for a song
// not analysed the page offers its start, refused, and says why, and its back chip returns to the
// workspace's overview. While the page is shown its handler stops the review's player; closing the
// Review window runs it.
TEST_F(DeliveryReviewShellTest, TheFullSongReviewShowsInItsSheetAndInTheReviewWindowsFullSongPage) {
    delegate = std::make_unique<shell::AppDelegate>(services());
    ASSERT_TRUE(delegate->applicationDidFinishLaunching());
    document::AppModel& model = *delegate->model();
    tools::ToolWindowStore& store = *delegate->toolWindows();
    main::ContentController& controller = delegate->window()->contentView()->controller();
    model.setInputURL("/music/Song.wav");  // not analysed: a review is refused

    controller.presentReview(tools::ReviewPage::song);
    settleAll();
    QWidget* sheet = nullptr;
    int reviewSheets = 0;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        if (top->objectName() == QStringLiteral("reviewWorkspaceSheet")) sheet = top;
        reviewSheets += qobject_cast<QDialog*>(top) != nullptr;
    }
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(reviewSheets, 1);
    EXPECT_EQ(sheet->findChild<main::PlaceholderSheet*>(), nullptr);
    auto* workspace = sheet->findChild<ReviewWorkspaceView*>();
    ASSERT_NE(workspace, nullptr);
    EXPECT_EQ(workspace->page(), tools::ReviewPage::song);
    EXPECT_EQ(workspace->size(), QSize(800, 400));  // no baseline yet
    EXPECT_EQ(sheet->height(), 400);
    auto* page = sheet->findChild<FullSongReviewView*>();
    ASSERT_NE(page, nullptr);
    EXPECT_NE(page->findChild<QWidget*>(QStringLiteral("FullSongReviewNotStarted")), nullptr);
    EXPECT_FALSE(page->findChild<QAbstractButton*>(QStringLiteral("FullSongReviewStart"))->isEnabled());
    auto* error = page->findChild<kit::TextLabel*>(QStringLiteral("FullSongReviewError"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), QString::fromUtf8(document::FullSongReviewController::NEEDS_ANALYSIS));
    page->findChild<QAbstractButton*>(QStringLiteral("FullSongReviewBack"))->click();
    settleAll();
    EXPECT_EQ(workspace->page(), tools::ReviewPage::overview);
    EXPECT_EQ(sheet->findChild<FullSongReviewView*>(), nullptr);
    EXPECT_EQ(sheet->height(), 680);  // the sheet follows the page's height down and up
    ASSERT_TRUE(sheet->isVisible());
    // A closed sheet is deleted later: it is watched, never read after it is gone.
    const QPointer<QWidget> closing = sheet;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(workspace, &escape);
    settleAll();
    EXPECT_TRUE(closing.isNull() || !closing->isVisible());

    store.show(tools::ToolWindow::review);
    settleAll();
    controller.presentReview(tools::ReviewPage::song);
    settleAll();
    EXPECT_EQ(store.reviewPage(), tools::ReviewPage::song);
    QWidget* window = store.window(tools::ToolWindow::review);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->findChild<FullSongReviewView*>(), nullptr);
    EXPECT_EQ(window->findChild<tools::ToolPlaceholderView*>(), nullptr);
    // The page holds the review owner's handler: a claim by another player runs it.
    playback::PlaybackCoordinator& coordinator = playback::PlaybackCoordinator::shared();
    int stops = 0;
    const auto held = coordinator.stops.at(Owner::fullSongReview);
    ASSERT_TRUE(held);
    coordinator.stops[Owner::fullSongReview] = [&stops, held] {
        ++stops;
        held();
    };
    coordinator.setOwner(Owner::fullSongReview);
    coordinator.claim(Owner::transport);
    EXPECT_EQ(stops, 1);
    // Closing the window stops listening and lets go of the slot and of the handler.
    coordinator.setOwner(Owner::fullSongReview);
    store.close(tools::ToolWindow::review);
    settleAll();
    EXPECT_NE(coordinator.owner(), Owner::fullSongReview);
    EXPECT_FALSE(model.fullSongReview().isPlaying());
    coordinator.stops.at(Owner::fullSongReview)();
    EXPECT_EQ(stops, 1);
    coordinator.setOwner(std::nullopt);
}

// The Review window's "Export…": off while an export runs; pressed, it closes the window and
// asks for the export options through the application's command.
TEST_F(DeliveryReviewShellTest, TheReviewWindowsExportIsOffWhileExportingAndClosesItForTheExportOptions) {
    delegate = std::make_unique<shell::AppDelegate>(services());
    ASSERT_TRUE(delegate->applicationDidFinishLaunching());
    document::AppModel& model = *delegate->model();
    tools::ToolWindowStore& store = *delegate->toolWindows();
    model.setInputURL("/music/Song.wav");
    store.show(tools::ToolWindow::review);
    settleAll();
    QWidget* window = store.window(tools::ToolWindow::review);
    ASSERT_NE(window, nullptr);
    auto* workspace = window->findChild<ReviewWorkspaceView*>();
    ASSERT_NE(workspace, nullptr);
    EXPECT_FALSE(workspace->showsDetachButton());
    model.setIsExporting(true);
    settleAll();
    EXPECT_FALSE(workspace->exportChip()->isEnabled());
    model.setIsExporting(false);
    settleAll();
    ASSERT_TRUE(workspace->exportChip()->isEnabled());

    QStringList commands;
    const QMetaObject::Connection seen =
        QObject::connect(&main::AppBus::shared(), &main::AppBus::posted, [&commands](const QString& name, const QVariant& object) {
            if (name == QLatin1String(main::bus::exportCommand)) commands.append(object.toString());
        });
    workspace->exportChip()->click();
    settleAll();
    QObject::disconnect(seen);
    EXPECT_EQ(commands, QStringList{QStringLiteral("options")});
    EXPECT_FALSE(store.openTools().contains(tools::ToolWindow::review));
}

// The model's form of the page end to end: a finding of a WAV that exists only inside a ZIP is
// taken out into the instance's private folder and heard through a monitored player on the null
// output; leaving the page deletes the copy.
TEST_F(DeliveryReviewShellTest, AFindingInsideAZipPlaysThroughTheModel) {
    const char* previous = std::getenv("VELMAR_AUDIO_BACKEND");
    const std::optional<std::string> kept = previous ? std::optional<std::string>(previous) : std::nullopt;
    ::setenv("VELMAR_AUDIO_BACKEND", "null", 1);
    {
        document::AppModel model(test::offlineModelServices(prefs.get(), &scheduler(), dir.path()));
        playback::testing::TempAudioFolder audio;
        const std::string wav = audio.constant("Song.wav", 0.25f, 0.25f, 48000 * 3, 48000);
        const std::string zipPath = audio.path() + "/Song.zip";
        int error = 0;
        zip_t* zip = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(zip, nullptr);
        zip_source_t* source = zip_source_file(zip, wav.c_str(), 0, -1);
        ASSERT_GE(zip_file_add(zip, "Song_exports/Song.wav", source, ZIP_FL_ENC_UTF_8), 0);
        ASSERT_EQ(zip_close(zip), 0);

        AppModelDeliveryReview adapter(model);
        DeliveryAudition audition(adapter);
        audition.appear();
        auto review = zipReview(zipPath, "Song_exports/Song.wav");
        review.assessment.hotspots = {hotspotAt(2.0)};
        audition.auditionHotspot(review.assessment.hotspots[0], review);
        EXPECT_EQ(audition.extractingID(), std::optional<std::string>("click-2.0"));

        // The extraction, the player's making and its preparation each end on the event loop.
        QEventLoop loop;
        QObject::connect(&audition, &DeliveryAudition::changed, &loop, [&] {
            if (audition.audition() != nullptr || audition.playError()) loop.quit();
        });
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
        ASSERT_EQ(audition.playError(), std::nullopt);
        ASSERT_NE(audition.audition(), nullptr);
        // It plays on from the pre-roll (the null output moves it along), within the file.
        const double at = audition.audition()->currentTime();
        EXPECT_GE(at, 0.5 - 1e-6);
        EXPECT_LE(at, 3.0);
        EXPECT_EQ(playback::PlaybackCoordinator::shared().owner(), Owner::deliveryReview);
        ASSERT_EQ(audition.extractedFiles().size(), 1u);
        const std::string copy = audition.extractedFiles().begin()->second;
        EXPECT_EQ(std::filesystem::path(copy).filename().string().rfind("velmar_delivery_review_", 0), 0u);
        EXPECT_EQ(std::filesystem::path(copy).extension(), ".wav");
        EXPECT_EQ(std::filesystem::file_size(copy), std::filesystem::file_size(wav));

        audition.disappear();
        EXPECT_FALSE(std::filesystem::exists(copy));
        EXPECT_EQ(audition.audition(), nullptr);
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (kept) {
        ::setenv("VELMAR_AUDIO_BACKEND", kept->c_str(), 1);
    } else {
        ::unsetenv("VELMAR_AUDIO_BACKEND");
    }
}

}  // namespace delivery_review_test
}  // namespace velmar::ui::review
