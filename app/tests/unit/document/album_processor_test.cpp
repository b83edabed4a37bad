// The album queue: a fresh queue, adding and removing songs, reordering, the envelope edits and
// what each edit leaves of the analyses and the plan, the job gates, the change rule, and the
// application model owning one queue that no session operation touches.
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "document/album/album_processor.h"
#include "document/app_model.h"
#include "model/records/enum_words.h"
#include "scheduling/manual_scheduler.h"
#include "support/offline_model.h"

namespace album_processor_test {

using namespace velmar;
using document::AlbumEnvelopeField;
using document::AlbumProcessor;
using document::AlbumProp;
using document::AlbumTrack;
using Status = document::AlbumTrack::Status;

// Counts the notifications of each field.
struct Heard {
    explicit Heard(AlbumProcessor& album) {
        QObject::connect(&album, &AlbumProcessor::changed, [this](AlbumProp prop) { ++counts[prop]; });
    }
    int of(AlbumProp prop) const {
        const auto it = counts.find(prop);
        return it == counts.end() ? 0 : it->second;
    }
    int total() const {
        int sum = 0;
        for (const auto& [prop, count] : counts) sum += count;
        return sum;
    }
    void clear() { counts.clear(); }
    std::map<AlbumProp, int> counts;
};

std::vector<std::string> titles(const AlbumProcessor& album) {
    std::vector<std::string> out;
    for (const AlbumTrack& t : album.tracks()) out.push_back(t.title);
    return out;
}

// A queue of `names` ("/music/<name>.wav") as the album driver leaves it after a complete plan:
// every track measured, planned and ready, with warnings and a proposed loudness, a cache and a
// plan entry each, the plan ready and the last batch completed.
void fillPlannedQueue(AlbumProcessor& album, const std::vector<std::string>& names) {
    std::vector<std::string> urls;
    for (const std::string& name : names) urls.push_back("/music/" + name + ".wav");
    album.addFiles(urls);
    album.modifyTracks([](std::vector<AlbumTrack>& list) {
        double lufs = -12.0;
        for (AlbumTrack& t : list) {
            t.status = Status::ready();
            t.measuredLUFS = lufs;
            t.sourceTruePeakDB = -1.0;
            t.contextLabel = "Ballad";
            t.renderedLUFS = -9.0;
            t.proposedLUFS = -10.0;
            t.warnings = {"Loud intro"};
            t.fadeOut = 2.0;
            lufs -= 1.0;
        }
    });
    for (const AlbumTrack& t : album.tracks()) {
        album.analysisCache()[t.id] = document::AlbumAnalysisSnapshot{model::Analysis{}, "{\"lufs\": -12}"};
        album.plannedRequests()[t.id] = bridge::MasterRenderRequest{};
    }
    album.setPreflightReady(true);
    album.setCompleted(true);
}

TEST(AlbumProcessorTest, AFreshQueueHasTheStartValues) {
    const AlbumProcessor album;
    EXPECT_TRUE(album.tracks().empty());
    EXPECT_EQ(album.album(), "");
    EXPECT_EQ(album.artist(), "");
    EXPECT_EQ(album.year(), "");
    EXPECT_EQ(album.genre(), "");
    EXPECT_EQ(album.processing(), model::AlbumProcessingMode::smartPerTrack);
    EXPECT_EQ(album.loudness(), model::AlbumLoudnessMode::albumRelative);
    EXPECT_EQ(album.targetID(), "cd");
    EXPECT_EQ(album.format(), model::ExportFormat::wav24);
    EXPECT_EQ(album.sampleRate(), model::ExportSampleRate::source);
    EXPECT_EQ(album.anchorTrackID(), std::nullopt);
    EXPECT_EQ(album.cohesion(), 0.6);
    EXPECT_FALSE(album.isRunning());
    EXPECT_FALSE(album.isAnalyzing());
    EXPECT_EQ(album.progress(), 0.0);
    EXPECT_EQ(album.stage(), "");
    EXPECT_FALSE(album.completed());
    EXPECT_EQ(album.destinationFolder(), std::nullopt);
    EXPECT_FALSE(album.preflightReady());
    EXPECT_EQ(album.resolvedAnchorTrackID(), std::nullopt);
    EXPECT_EQ(album.albumProfileLabel(), std::nullopt);
    EXPECT_EQ(album.sourceLoudnessSpread(), std::nullopt);
    EXPECT_EQ(album.plannedLoudnessSpread(), std::nullopt);
    EXPECT_TRUE(album.cohesionNotes().empty());
    EXPECT_TRUE(album.analysisCache().empty());
    EXPECT_TRUE(album.plannedRequests().empty());
    EXPECT_FALSE(album.canAnalyze());
    EXPECT_FALSE(album.canRun());
}

TEST(AlbumProcessorTest, TheModesHaveTheirWordsInOrderAndNoOthers) {
    const auto processing = model::allCases<model::AlbumProcessingMode>();
    ASSERT_EQ(processing.size(), 3u);
    EXPECT_EQ(model::word(processing[0]), "smartPerTrack");
    EXPECT_EQ(model::word(processing[1]), "smartAlbumCohesion");
    EXPECT_EQ(model::word(processing[2]), "currentSettings");
    const auto loudness = model::allCases<model::AlbumLoudnessMode>();
    ASSERT_EQ(loudness.size(), 2u);
    EXPECT_EQ(model::word(loudness[0]), "perTrack");
    EXPECT_EQ(model::word(loudness[1]), "albumRelative");
    EXPECT_EQ(model::fromWord<model::AlbumProcessingMode>("smartAlbumCohesion"),
              model::AlbumProcessingMode::smartAlbumCohesion);
    EXPECT_EQ(model::fromWord<model::AlbumProcessingMode>("smartpertrack"), std::nullopt);
    EXPECT_EQ(model::fromWord<model::AlbumLoudnessMode>("album"), std::nullopt);
}

TEST(AlbumProcessorTest, AddingAppendsFreshQueuedTracksInOrder) {
    AlbumProcessor album;
    Heard heard(album);
    album.addFiles({"/music/Opening Night.wav", "/music/b-sides/02 Rain.final.flac", "/music/Untitled"});
    ASSERT_EQ(album.tracks().size(), 3u);
    EXPECT_EQ(titles(album), (std::vector<std::string>{"Opening Night", "02 Rain.final", "Untitled"}));
    EXPECT_EQ(album.tracks()[1].url, "/music/b-sides/02 Rain.final.flac");
    for (const AlbumTrack& t : album.tracks()) {
        EXPECT_EQ(t.status, Status::queued());
        EXPECT_EQ(t.measuredLUFS, std::nullopt);
        EXPECT_EQ(t.proposedLUFS, std::nullopt);
        EXPECT_EQ(t.contextLabel, std::nullopt);
        EXPECT_TRUE(t.intentTags.empty());
        EXPECT_TRUE(t.warnings.empty());
        EXPECT_EQ(t.fadeIn + t.fadeOut + t.fadeInShape + t.fadeOutShape + t.trimStart + t.trimEnd, 0.0);
    }
    const std::set<model::Uuid> ids{album.tracks()[0].id, album.tracks()[1].id, album.tracks()[2].id};
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids.count(model::Uuid{}), 0u);
    // One notification per appended track (the plan's reset of three queued tracks adds its own).
    EXPECT_GE(heard.of(AlbumProp::tracks), 3);
    EXPECT_TRUE(album.canAnalyze());
    EXPECT_FALSE(album.canRun());
}

TEST(AlbumProcessorTest, AQueuedSongNamedAnotherWayIsNotAddedAgain) {
    AlbumProcessor album;
    album.addFiles({"/music/One.wav"});
    const model::Uuid first = album.tracks()[0].id;
    album.addFiles({"/music/./One.wav", "/music/live/../One.wav", "/music/Two.wav"});
    EXPECT_EQ(titles(album), (std::vector<std::string>{"One", "Two"}));
    EXPECT_EQ(album.tracks()[0].id, first);
    EXPECT_EQ(album.tracks()[0].url, "/music/One.wav");
}

TEST(AlbumProcessorTest, TheSameNewSongTwiceInOneCallIsAddedTwice) {
    AlbumProcessor album;
    album.addFiles({"/music/Twin.wav", "/music/./Twin.wav"});
    ASSERT_EQ(album.tracks().size(), 2u);
    EXPECT_NE(album.tracks()[0].id, album.tracks()[1].id);
    EXPECT_EQ(album.tracks()[1].url, "/music/./Twin.wav");
    EXPECT_EQ(album.tracks()[1].title, "Twin");
}

TEST(AlbumProcessorTest, AddingNothingStillDropsThePlanAndKeepsTheMeasurements) {
    AlbumProcessor album;
    fillPlannedQueue(album, {"A", "B"});
    album.addFiles({});
    EXPECT_FALSE(album.preflightReady());
    EXPECT_FALSE(album.completed());
    EXPECT_TRUE(album.plannedRequests().empty());
    EXPECT_EQ(album.analysisCache().size(), 2u);
    for (const AlbumTrack& t : album.tracks()) {
        EXPECT_EQ(t.status, Status::queued());
        EXPECT_EQ(t.proposedLUFS, std::nullopt);
        EXPECT_TRUE(t.warnings.empty());
        // Measurements, context, results and envelope stay.
        EXPECT_TRUE(t.measuredLUFS.has_value());
        EXPECT_EQ(t.sourceTruePeakDB, -1.0);
        EXPECT_EQ(t.contextLabel, "Ballad");
        EXPECT_EQ(t.renderedLUFS, -9.0);
        EXPECT_EQ(t.fadeOut, 2.0);
    }
    EXPECT_EQ(album.tracks()[0].measuredLUFS, -12.0);
    EXPECT_EQ(album.tracks()[1].measuredLUFS, -13.0);
}

TEST(AlbumProcessorTest, InvalidatingWithoutKeepingAnalysisEmptiesTheCache) {
    AlbumProcessor album;
    fillPlannedQueue(album, {"A", "B"});
    album.modifyTracks([](std::vector<AlbumTrack>& list) { list[1].status = Status::failed("Unreadable file"); });
    album.invalidatePreflight(false);
    EXPECT_TRUE(album.analysisCache().empty());
    EXPECT_TRUE(album.plannedRequests().empty());
    EXPECT_EQ(album.tracks()[1].status, Status::queued());
    EXPECT_FALSE(album.canRun());
}

TEST(AlbumProcessorTest, RemovingATrackDropsItsCacheAndThePlanAndTheAnchorOnlyWhenItWasIt) {
    AlbumProcessor album;
    fillPlannedQueue(album, {"A", "B", "C"});
    const AlbumTrack a = album.tracks()[0];
    const AlbumTrack b = album.tracks()[1];
    const AlbumTrack c = album.tracks()[2];
    album.setAnchorTrackID(b.id);
    album.setResolvedAnchorTrackID(b.id);

    album.remove(c);
    EXPECT_EQ(titles(album), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(album.anchorTrackID(), b.id);
    EXPECT_EQ(album.analysisCache().count(c.id), 0u);
    EXPECT_EQ(album.analysisCache().count(a.id), 1u);
    EXPECT_TRUE(album.plannedRequests().empty());
    EXPECT_FALSE(album.preflightReady());

    album.remove(b);
    EXPECT_EQ(titles(album), (std::vector<std::string>{"A"}));
    EXPECT_EQ(album.anchorTrackID(), std::nullopt);
    // The plan in effect still names it until the next plan replaces it.
    EXPECT_EQ(album.resolvedAnchorTrackID(), b.id);
    EXPECT_EQ(album.analysisCache().size(), 1u);
}

TEST(AlbumProcessorTest, RemovingATrackNotQueuedChangesNoTrackButDropsThePlan) {
    AlbumProcessor album;
    fillPlannedQueue(album, {"A", "B"});
    AlbumTrack stranger;
    stranger.id = model::Uuid::random();
    album.remove(stranger);
    EXPECT_EQ(titles(album), (std::vector<std::string>{"A", "B"}));
    EXPECT_FALSE(album.preflightReady());
    EXPECT_FALSE(album.completed());
    EXPECT_TRUE(album.plannedRequests().empty());
    EXPECT_EQ(album.analysisCache().size(), 2u);
    EXPECT_EQ(album.tracks()[0].status, Status::queued());
}

TEST(AlbumProcessorTest, MovingReordersLikeAListAndKeepsThePlan) {
    struct Case {
        std::set<size_t> offsets;
        size_t destination;
        std::vector<std::string> expected;
    };
    const std::vector<Case> table{
        {{0}, 2, {"B", "A", "C", "D"}},
        {{0}, 4, {"B", "C", "D", "A"}},
        {{3}, 0, {"D", "A", "B", "C"}},
        {{0, 2}, 4, {"B", "D", "A", "C"}},
        {{1, 3}, 1, {"A", "B", "D", "C"}},
        {{2}, 2, {"A", "B", "C", "D"}},
        {{2}, 3, {"A", "B", "C", "D"}},
        {{1}, 9, {"A", "C", "D", "B"}},  // past the end: to the end
        {{7}, 0, {"A", "B", "C", "D"}},  // no such track
    };
    for (const Case& c : table) {
        AlbumProcessor album;
        fillPlannedQueue(album, {"A", "B", "C", "D"});
        Heard heard(album);
        album.move(c.offsets, c.destination);
        EXPECT_EQ(titles(album), c.expected) << "destination " << c.destination;
        EXPECT_EQ(heard.of(AlbumProp::tracks), 1);
        EXPECT_FALSE(album.completed());
        EXPECT_TRUE(album.preflightReady());
        EXPECT_EQ(album.plannedRequests().size(), 4u);
        EXPECT_EQ(album.analysisCache().size(), 4u);
        for (const AlbumTrack& t : album.tracks()) EXPECT_EQ(t.status, Status::ready());
        EXPECT_TRUE(album.canRun());
    }
}

TEST(AlbumProcessorTest, EnvelopeWritesAreClampedAndTinyMovesIgnored) {
    struct Case {
        const char* name;
        double start;
        double value;
        document::AlbumEnvelopeRange range;
        double stored;
        bool changes;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Case> table{
        {"a move of 0.00005", 2.0, 2.00005, {0, 30}, 2.0, false},
        {"a move of exactly 0.0001 or less", 2.0, 1.99991, {0, 30}, 2.0, false},
        {"a move of 0.0002", 2.0, 2.0002, {0, 30}, 2.0002, true},
        {"above the range", 2.0, 40.0, {0, 30}, 30.0, true},
        {"below the range", 2.0, -3.0, {0.5, 30}, 0.5, true},
        {"not a number, range above 0", 2.0, nan, {1, 5}, 0.0, true},
        {"infinite", 2.0, inf, {0, 30}, 0.0, true},
        {"minus infinity", 2.0, -inf, {-1, 1}, 0.0, true},
        {"not a number when already 0", 0.0, nan, {1, 5}, 0.0, false},
    };
    for (const Case& c : table) {
        AlbumProcessor album;
        fillPlannedQueue(album, {"A", "B"});
        const model::Uuid id = album.tracks()[0].id;
        album.modifyTracks([&](std::vector<AlbumTrack>& list) { list[0].fadeIn = c.start; });
        Heard heard(album);
        album.setEnvelopeValue(id, &AlbumTrack::fadeIn, c.value, c.range, false);
        EXPECT_DOUBLE_EQ(album.envelopeValue(id, &AlbumTrack::fadeIn), c.stored) << c.name;
        EXPECT_EQ(album.completed(), !c.changes) << c.name;
        EXPECT_EQ(heard.total(), c.changes ? 2 : 0) << c.name;  // the track, then `completed`
        // A fade edit keeps the analysis and the plan.
        EXPECT_TRUE(album.preflightReady()) << c.name;
        EXPECT_EQ(album.plannedRequests().size(), 2u) << c.name;
        EXPECT_EQ(album.tracks()[0].status, Status::ready()) << c.name;
    }
}

TEST(AlbumProcessorTest, ATrimEditDropsOnlyThatTracksAnalysisAndPlan) {
    AlbumProcessor album;
    fillPlannedQueue(album, {"A", "B", "C"});
    const model::Uuid a = album.tracks()[0].id;
    const model::Uuid b = album.tracks()[1].id;
    album.setEnvelopeValue(b, &AlbumTrack::trimStart, 1.5, {0, 10}, true);
    EXPECT_EQ(album.envelopeValue(b, &AlbumTrack::trimStart), 1.5);
    EXPECT_FALSE(album.preflightReady());
    EXPECT_FALSE(album.completed());
    EXPECT_FALSE(album.canRun());
    EXPECT_EQ(album.analysisCache().count(b), 0u);
    EXPECT_EQ(album.plannedRequests().count(b), 0u);
    EXPECT_EQ(album.analysisCache().size(), 2u);
    EXPECT_EQ(album.plannedRequests().count(a), 1u);
    const AlbumTrack& edited = album.tracks()[1];
    EXPECT_EQ(edited.status, Status::queued());
    EXPECT_EQ(edited.proposedLUFS, std::nullopt);
    EXPECT_TRUE(edited.warnings.empty());
    EXPECT_EQ(edited.measuredLUFS, -13.0);
    for (const size_t other : {size_t{0}, size_t{2}}) {
        EXPECT_EQ(album.tracks()[other].status, Status::ready());
        EXPECT_EQ(album.tracks()[other].proposedLUFS, -10.0);
        EXPECT_EQ(album.tracks()[other].warnings, std::vector<std::string>{"Loud intro"});
    }
}

TEST(AlbumProcessorTest, ResettingKeepsThePlanUnlessATrimWasRemoved) {
    struct Case {
        const char* name;
        double trimStart;
        double trimEnd;
        bool keepsPlan;
    };
    const std::vector<Case> table{
        {"fades only", 0.0, 0.0, true},
        {"a trim within rounding", 0.00005, 0.0001, true},
        {"a start trim of 0.0002 s", 0.0002, 0.0, false},
        {"an end trim", 0.0, 3.0, false},
    };
    for (const Case& c : table) {
        AlbumProcessor album;
        fillPlannedQueue(album, {"A", "B"});
        const model::Uuid id = album.tracks()[0].id;
        album.modifyTracks([&](std::vector<AlbumTrack>& list) {
            list[0].fadeIn = 1.0;
            list[0].fadeInShape = -0.5;
            list[0].fadeOutShape = 0.5;
            list[0].trimStart = c.trimStart;
            list[0].trimEnd = c.trimEnd;
        });
        Heard heard(album);
        album.resetEnvelope(id);
        const AlbumTrack& t = album.tracks()[0];
        EXPECT_EQ(t.fadeIn + t.fadeOut + t.fadeInShape + t.fadeOutShape + t.trimStart + t.trimEnd, 0.0) << c.name;
        EXPECT_EQ(t.fadeOut, 0.0) << c.name;
        EXPECT_FALSE(album.completed()) << c.name;
        EXPECT_EQ(album.preflightReady(), c.keepsPlan) << c.name;
        EXPECT_EQ(album.analysisCache().count(id), c.keepsPlan ? 1u : 0u) << c.name;
        EXPECT_EQ(album.plannedRequests().count(id), c.keepsPlan ? 1u : 0u) << c.name;
        EXPECT_EQ(t.status, c.keepsPlan ? Status::ready() : Status::queued()) << c.name;
        EXPECT_EQ(album.tracks()[1].status, Status::ready()) << c.name;
        // Six field writes; a removed trim sends the track back to queued with one more.
        EXPECT_EQ(heard.of(AlbumProp::tracks), c.keepsPlan ? 6 : 7) << c.name;
    }
}

TEST(AlbumProcessorTest, AnUnknownTrackReadsAsZeroAndNumberOneAndIsNotEdited) {
    AlbumProcessor album;
    fillPlannedQueue(album, {"A", "B", "C"});
    EXPECT_EQ(album.trackNumber(album.tracks()[2]), 3);
    EXPECT_EQ(album.trackNumber(album.tracks()[0]), 1);
    AlbumTrack stranger;
    stranger.id = model::Uuid::random();
    EXPECT_EQ(album.trackNumber(stranger), 1);
    EXPECT_EQ(album.envelopeValue(stranger.id, &AlbumTrack::fadeOut), 0.0);
    Heard heard(album);
    album.setEnvelopeValue(stranger.id, &AlbumTrack::trimEnd, 4.0, {0, 10}, true);
    album.resetEnvelope(stranger.id);
    EXPECT_EQ(heard.total(), 0);
    EXPECT_TRUE(album.preflightReady());
    EXPECT_TRUE(album.completed());
}

TEST(AlbumProcessorTest, TheJobGatesFollowTheQueueAndTheFlags) {
    struct Case {
        bool tracks;
        bool preflightReady;
        bool isRunning;
        bool isAnalyzing;
        bool canAnalyze;
        bool canRun;
    };
    const std::vector<Case> table{
        {false, false, false, false, false, false}, {false, true, false, false, false, false},
        {true, false, false, false, true, false},   {true, true, false, false, true, true},
        {true, true, true, false, false, false},    {true, true, false, true, false, false},
        {true, false, true, false, false, false},
    };
    for (const Case& c : table) {
        AlbumProcessor album;
        if (c.tracks) album.addFiles({"/music/A.wav"});
        album.setPreflightReady(c.preflightReady);
        album.setIsRunning(c.isRunning);
        album.setIsAnalyzing(c.isAnalyzing);
        EXPECT_EQ(album.canAnalyze(), c.canAnalyze) << c.tracks << c.preflightReady << c.isRunning << c.isAnalyzing;
        EXPECT_EQ(album.canRun(), c.canRun) << c.tracks << c.preflightReady << c.isRunning << c.isAnalyzing;
    }
}

TEST(AlbumProcessorTest, OnlyRealChangesNotifyAndTheCachesNotifyNobody) {
    AlbumProcessor album;
    album.addFiles({"/music/A.wav"});
    Heard heard(album);
    album.setTargetID("cd");
    album.setCohesion(0.6);
    album.setAnchorTrackID(std::nullopt);
    album.setCohesionNotes({});
    album.setTracks(album.tracks());
    album.analysisCache()[album.tracks()[0].id] = document::AlbumAnalysisSnapshot{};
    album.plannedRequests()[album.tracks()[0].id] = bridge::MasterRenderRequest{};
    album.plannedRequests().clear();
    EXPECT_EQ(heard.total(), 0);

    album.setTargetID("streaming");
    album.setCohesionNotes({"Anchored on A"});
    album.setCohesionNotes({"Anchored on A"});
    album.setSourceLoudnessSpread(0.0);
    EXPECT_EQ(heard.of(AlbumProp::targetID), 1);
    EXPECT_EQ(heard.of(AlbumProp::cohesionNotes), 1);
    EXPECT_EQ(heard.of(AlbumProp::sourceLoudnessSpread), 1);

    // Not a number never equals itself, so each write notifies.
    album.setCohesion(std::nan(""));
    album.setCohesion(std::nan(""));
    EXPECT_EQ(heard.of(AlbumProp::cohesion), 2);
}

TEST(AlbumProcessorTest, ATrackListDiffersWhenAnyFieldOrTheFailureReasonDoes) {
    EXPECT_EQ(Status::failed("Unreadable"), Status::failed("Unreadable"));
    EXPECT_NE(Status::failed("Unreadable"), Status::failed("Too short"));
    EXPECT_NE(Status::failed(""), Status::queued());
    EXPECT_NE(Status::ready(), Status::done());

    AlbumProcessor album;
    album.addFiles({"/music/A.wav"});
    album.modifyTracks([](std::vector<AlbumTrack>& list) { list[0].status = Status::failed("Unreadable"); });
    Heard heard(album);
    std::vector<AlbumTrack> list = album.tracks();
    album.setTracks(list);
    EXPECT_EQ(heard.of(AlbumProp::tracks), 0);
    list[0].status = Status::failed("Too short");
    album.setTracks(list);
    EXPECT_EQ(heard.of(AlbumProp::tracks), 1);
    list[0].intentTags = {"dance"};
    album.setTracks(list);
    EXPECT_EQ(heard.of(AlbumProp::tracks), 2);
}

class AlbumProcessorModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureCoreApplication();
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
    }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    scheduling::ManualScheduler clock;
};

TEST_F(AlbumProcessorModelTest, TheModelOwnsOneFreshQueueThatClosingTheDocumentLeavesAlone) {
    document::AppModel model(test::offlineModelServices(prefs.get(), &clock, dir.path()));
    EXPECT_TRUE(model.album().tracks().empty());
    EXPECT_EQ(model.album().targetID(), "cd");
    model.album().addFiles({"/music/A.wav", "/music/B.wav"});
    model.album().setIsRunning(true);
    model.album().setStage("Mastering 1 of 2…");
    model.album().analysisCache()[model.album().tracks()[0].id] = document::AlbumAnalysisSnapshot{};

    model.returnToImportScreen();
    clock.runAll();

    EXPECT_EQ(titles(model.album()), (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(model.album().isRunning());
    EXPECT_EQ(model.album().stage(), "Mastering 1 of 2…");
    EXPECT_EQ(model.album().analysisCache().size(), 1u);
}

}  // namespace album_processor_test
