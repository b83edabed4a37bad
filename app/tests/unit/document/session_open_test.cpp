// Opening a saved session on the model: what a save writes opens again equal and clean, the
// document read refuses what is not a safe regular document (leaving the open document as it
// was), moved files go through the resolver, companion files are found only by plain names in
// the package, and versions A–D: their slots, texts and the versions rebuilt from a package.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <QUrl>

#include <gtest/gtest.h>

#include "document/app_model.h"
#include "document/session/session_open.h"
#include "unit/document/workflow_fixture.h"
#include "model/documents/pending_import.h"
#include "model/documents/session_files.h"
#include "model/records/file_url.h"
#include "model/records/json_io.h"
#include "model/records/record.h"
#include "model/source/repair_workbench.h"
#include "settings/eq_scope_routing.h"

namespace velmar::document {
namespace session_open_test {

using workflow_fixture::WorkflowTest;
using workflow_fixture::writeSong;

class OpenModel final : public AppModel {
public:
    explicit OpenModel(AppModelServices services) : AppModel(std::move(services)) {}
    using AppModel::restoreSessionExtras;
    using AppModel::updateSessionDirtyState;
    int sourceReloads = 0;

protected:
    void reloadAfterRepairSourceChange(const std::string&) override { ++sourceReloads; }
};

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The settings as they sound: a band without its scope fields reads as the stereo, minimum-phase
// band it is once the live chain has normalised it.
model::CustomPresetSettings heard(model::CustomPresetSettings s) {
    s.eqBands = settings::normalizedEQScopeRouting(s.eqBands);
    return s;
}

// Answers every question with `answer` and records what was asked.
struct Resolver {
    model::MissingFileResolution answer = model::MissingFileResolution::cancel();
    std::vector<std::pair<model::SessionFileRole, std::string>> asked;
    model::MissingFileResolver fn() {
        return [this](model::SessionFileRole role, const QString& path) {
            asked.emplace_back(role, path.toStdString());
            return answer;
        };
    }
};

model::SessionLoadError::Kind loadErrorOf(const std::function<void()>& open) {
    try {
        open();
    } catch (const model::SessionLoadError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "no SessionLoadError";
    return model::SessionLoadError::Kind::userCancelled;
}

class SessionOpenTest : public WorkflowTest {
protected:
    void SetUp() override {
        WorkflowTest::SetUp();
        std::filesystem::create_directories(scratch.file("work"));
        std::filesystem::create_directories(scratch.file("sessions"));
        songPath = work("My Song.wav");
        writeSong(songPath, 0.3);
    }
    void TearDown() override {
        opened.reset();
        saver.reset();
        WorkflowTest::TearDown();
    }
    OpenModel& fresh(std::unique_ptr<OpenModel>& slot) {
        slot = std::make_unique<OpenModel>(services(bridge::test::fakeEnginePath()));
        return *slot;
    }
    // A model holding the song, loaded as a session open loads it.
    OpenModel& withSong() {
        OpenModel& m = fresh(saver);
        m.load(songPath, std::nullopt, std::nullopt, false);
        settle();
        return m;
    }
    std::string work(const std::string& name) const { return scratch.file("work/" + name); }
    std::string sessions(const std::string& name) const { return scratch.file("sessions/" + name); }
    model::Json document(const std::string& package) const { return model::parseJson(readBytes(package + "/session.json")); }
    void rewrite(const std::string& package, const model::Json& doc) const { writeBytes(package + "/session.json", doc.dump()); }
    // A saved package of the song with default settings.
    std::string savedPackage(const std::string& name = "My Session.velmar") {
        OpenModel& m = withSong();
        const std::string package = sessions(name);
        m.saveSession(package);
        return package;
    }

    std::string songPath;
    std::unique_ptr<OpenModel> saver;
    std::unique_ptr<OpenModel> opened;
    Resolver resolver;
};

// ---- Save, then open ----

TEST_F(SessionOpenTest, ASavedSongSessionOpensWithEverythingItSaved) {
    OpenModel& m = withSong();
    const std::string reference = work("Reference.wav");
    writeSong(reference, 0.2);
    m.loadReference(reference);
    const std::string repaired = work("velmar_repair_1.wav");
    const std::string profile = work("velmar_noise_profile_1.json");
    writeBytes(repaired, "repaired audio");
    writeBytes(profile, "{\"bins\":[1,2]}");
    m.setRepairedSourceURL(repaired);
    m.setDeNoiseProfileURL(profile);
    m.settings().setDeNoiseProfileLearned(true);
    m.settings().setLimiterPushDB(2.5);
    m.settings().setWidthLowPct(120.0);
    m.settings().setDrive(0.3);
    m.settings().setDeClickAmt(0.4);
    m.settings().setDeHumHarmonics(5.0);
    m.setExportMetadata(model::ExportMetadata{"Title", "Artist", "", "", "", "", ""});
    const model::Uuid note = model::Uuid::random();
    m.settings().setListeningNotes({{note, 12.5, "snare too loud", false}});
    clock.runDue();
    const model::CustomPresetSettings savedSettings = m.currentCustomPresetSettings();
    const std::string package = sessions("My Session.velmar");
    m.saveSession(package);
    // Reopening the package the model already plays changes nothing it stores.
    const auto savedFingerprint = model::parseJson(*m.currentSessionFingerprintData());

    OpenModel& o = fresh(opened);
    o.setStatus("before");
    o.loadSession(package, resolver.fn());
    EXPECT_EQ(o.status(), "Opened session: My Session (with repairs).");
    settle();
    EXPECT_TRUE(resolver.asked.empty());
    EXPECT_EQ(o.inputURL(), songPath);
    EXPECT_EQ(o.referenceURL(), reference);
    EXPECT_EQ(heard(o.currentCustomPresetSettings()), heard(savedSettings));
    EXPECT_EQ(o.settings().limiterPushDB(), 2.5);
    EXPECT_EQ(o.settings().widthLowPct(), 120.0);
    EXPECT_EQ(o.settings().drive(), 0.3);
    EXPECT_EQ(o.settings().deClickAmt(), 0.4);
    EXPECT_EQ(o.settings().deHumHarmonics(), 5.0);
    EXPECT_EQ(o.exportMetadata().title, "Title");
    ASSERT_EQ(o.settings().listeningNotes().size(), 1u);
    EXPECT_EQ(o.settings().listeningNotes()[0].id, note);
    // Companion files become private copies in the model's own temporary folder (where repair
    // files are pruned and purged), never the package's own.
    ASSERT_TRUE(o.repairedSourceURL());
    EXPECT_EQ(std::filesystem::path(*o.repairedSourceURL()).parent_path(), std::filesystem::path(o.renderFolder()));
    EXPECT_EQ(std::filesystem::path(*o.repairedSourceURL()).filename().string().rfind("velmar_repair_", 0), 0u);
    EXPECT_EQ(readBytes(*o.repairedSourceURL()), "repaired audio");
    EXPECT_EQ(o.sourceReloads, 1);
    ASSERT_TRUE(o.deNoiseProfileURL());
    EXPECT_EQ(std::filesystem::path(*o.deNoiseProfileURL()).parent_path(), std::filesystem::path(o.renderFolder()));
    EXPECT_EQ(std::filesystem::path(*o.deNoiseProfileURL()).filename().string().rfind("velmar_noise_profile_", 0), 0u);
    EXPECT_EQ(readBytes(*o.deNoiseProfileURL()), "{\"bins\":[1,2]}");
    EXPECT_TRUE(o.settings().deNoiseProfileLearned());

    EXPECT_EQ(o.currentSessionURL(), package);
    EXPECT_FALSE(o.isSessionDirty());
    const auto openedFingerprint = model::parseJson(*o.currentSessionFingerprintData());
    EXPECT_EQ(model::fromJson<model::CustomPresetSettings>(openedFingerprint.at("settings")).widthLowPct, 120.0);
    for (const char* key : {"limiterPushDB", "exportMetadata", "listeningNotes", "referencePath", "audioPath",
                            "deHumHarmonics", "repairTuning", "referenceCues"}) {
        EXPECT_EQ(openedFingerprint.at(key), savedFingerprint.at(key)) << key;
    }

    // The same session opened a second time: the same settings, not dirty.
    o.loadSession(package, resolver.fn());
    settle();
    EXPECT_EQ(heard(o.currentCustomPresetSettings()), heard(savedSettings));
    EXPECT_FALSE(o.isSessionDirty());
}

TEST_F(SessionOpenTest, ARecoveryCopyStaysDirtyUntilSaved) {
    const std::string package = savedPackage();
    OpenModel& o = fresh(opened);
    // A copy's package is always "Session.velmar": the status names the work as its record does.
    model::SessionRecoveryCandidate candidate;
    candidate.package = package;
    candidate.record.name = "Demo Song";
    o.loadSession(package, resolver.fn(), candidate);
    EXPECT_TRUE(o.isSessionDirty());
    EXPECT_FALSE(o.currentSessionURL());
    EXPECT_EQ(o.status(), "Recovered Demo Song. Save Session to keep this recovered work.");
    o.updateSessionDirtyState();
    EXPECT_TRUE(o.isSessionDirty());
}

// ---- What is refused before anything changes ----

TEST_F(SessionOpenTest, UnsafeOrOversizedDocumentsLeaveTheOpenDocumentAsItWas) {
    const std::string package = savedPackage();
    OpenModel& o = fresh(opened);
    const std::string other = work("Other.wav");
    writeSong(other, 0.1);
    o.load(other, std::nullopt, std::nullopt, false);
    settle();
    o.setStatus("untouched");

    const std::string empty = sessions("Empty.velmar");
    std::filesystem::create_directories(empty + "/Audio");
    const std::string linked = sessions("Linked.velmar");
    std::filesystem::create_directories(linked);
    std::filesystem::create_symlink(package + "/session.json", linked + "/session.json");
    const std::string exact = sessions("exact.velmar");
    const std::string over = sessions("over.velmar");
    // Exactly the limit is read (and then fails to decode: blanks are no document).
    writeBytes(exact, std::string(16777216, ' '));
    writeBytes(over, std::string(16777217, ' '));

    EXPECT_EQ(loadErrorOf([&] { o.loadSession(empty, resolver.fn()); }), model::SessionLoadError::Kind::unsafeDocument);
    EXPECT_EQ(loadErrorOf([&] { o.loadSession(linked, resolver.fn()); }), model::SessionLoadError::Kind::unsafeDocument);
    EXPECT_EQ(loadErrorOf([&] { o.loadSession(over, resolver.fn()); }), model::SessionLoadError::Kind::documentTooLarge);
    EXPECT_THROW(o.loadSession(exact, resolver.fn()), model::DecodeError);
    EXPECT_EQ(o.inputURL(), other);
    EXPECT_EQ(o.status(), "untouched");
}

TEST_F(SessionOpenTest, ADocumentOfExactlyTheLimitIsReadAndDecoded) {
    const std::string package = savedPackage();
    std::string text = readBytes(package + "/session.json");
    ASSERT_LT(text.size(), 16777216u);
    text.append(16777216 - text.size(), ' ');  // trailing blanks: still the same JSON document
    const std::string legacy = sessions("Legacy.velmarsession");
    writeBytes(legacy, text);
    EXPECT_EQ(AppModel::readSessionDocument(legacy).audioPath, songPath);
    writeBytes(legacy, text + " ");
    EXPECT_EQ(loadErrorOf([&] { AppModel::readSessionDocument(legacy); }), model::SessionLoadError::Kind::documentTooLarge);
}

TEST_F(SessionOpenTest, RelativeSongPathsAndCancelledQuestionsChangeNothing) {
    const std::string package = savedPackage();
    OpenModel& o = fresh(opened);
    o.setStatus("untouched");
    model::Json doc = document(package);
    doc["audioPath"] = "My Song.wav";
    rewrite(package, doc);
    EXPECT_EQ(loadErrorOf([&] { o.loadSession(package, resolver.fn()); }), model::SessionLoadError::Kind::unsafeDocument);
    EXPECT_TRUE(resolver.asked.empty());

    doc["audioPath"] = work("Gone.wav");
    rewrite(package, doc);
    for (const auto& answer : {model::MissingFileResolution::cancel(), model::MissingFileResolution::skip()}) {
        resolver.answer = answer;
        EXPECT_EQ(loadErrorOf([&] { o.loadSession(package, resolver.fn()); }), model::SessionLoadError::Kind::userCancelled);
    }
    ASSERT_EQ(resolver.asked.size(), 2u);
    EXPECT_EQ(resolver.asked[0], std::make_pair(model::SessionFileRole::song, work("Gone.wav")));
    EXPECT_FALSE(o.inputURL());
    EXPECT_EQ(o.status(), "untouched");
}

// ---- Moved files ----

TEST_F(SessionOpenTest, AMovedSongLocatedByTheUserIsSavedAgainAtOnce) {
    const std::string package = savedPackage();
    const std::string moved = work("Moved Song.wav");
    std::filesystem::rename(songPath, moved);
    resolver.answer = model::MissingFileResolution::relocated(QUrl::fromLocalFile(QString::fromStdString(moved)));
    OpenModel& o = fresh(opened);
    o.loadSession(package, resolver.fn());
    EXPECT_EQ(o.inputURL(), moved);
    EXPECT_EQ(o.status(), "Opened session: My Session. Updated a moved file's location.");
    EXPECT_EQ(document(package).at("audioPath").get<std::string>(), moved);
    EXPECT_FALSE(o.isSessionDirty());
}

TEST_F(SessionOpenTest, ASkippedReferenceOpensWithoutItAndIsNotSaved) {
    OpenModel& m = withSong();
    const std::string reference = work("Reference.wav");
    writeSong(reference, 0.2);
    m.loadReference(reference);
    const std::string package = sessions("Ref.velmar");
    m.saveSession(package);
    std::filesystem::remove(reference);
    const std::string before = readBytes(package + "/session.json");

    resolver.answer = model::MissingFileResolution::skip();
    OpenModel& o = fresh(opened);
    o.loadSession(package, resolver.fn());
    ASSERT_EQ(resolver.asked.size(), 1u);
    EXPECT_EQ(resolver.asked[0].first, model::SessionFileRole::reference);
    EXPECT_FALSE(o.referenceURL());
    EXPECT_EQ(o.status(), "Opened session: Ref.");
    EXPECT_EQ(readBytes(package + "/session.json"), before);

    resolver.answer = model::MissingFileResolution::cancel();
    OpenModel& c = fresh(saver);
    c.setStatus("untouched");
    EXPECT_EQ(loadErrorOf([&] { c.loadSession(package, resolver.fn()); }), model::SessionLoadError::Kind::userCancelled);
    EXPECT_EQ(c.status(), "untouched");
}

// ---- Companion files ----

TEST(SessionSidecar, OnlyOnePlainComponentFindsAFile) {
    struct Case {
        std::string name;
        std::optional<std::string> found;
    };
    const std::vector<Case> cases{
        {"noise-profile.json", "/pkg/Audio/noise-profile.json"},
        {"  repaired.wav\n", "/pkg/Audio/repaired.wav"},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {".", std::nullopt},
        {"..", std::nullopt},
        {"../session.json", std::nullopt},
        {"sub/file.wav", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"back\\slash.wav", std::nullopt},
        {std::string("nul\0.wav", 8), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(sessionSidecarURL("/pkg/Audio", c.name), c.found) << c.name;
}

TEST_F(SessionOpenTest, NoiseProfilesAreFoundOnlyByPlainNamesAndWithinTheirSize) {
    const std::string package = savedPackage();
    const std::string audio = package + "/Audio";
    writeBytes(audio + "/small.json", std::string(200000, 'x'));
    writeBytes(audio + "/large.json", std::string(200001, 'x'));
    writeBytes(package + "/outside.json", "{}");
    std::filesystem::create_symlink(audio + "/small.json", audio + "/link.json");
    struct Case {
        std::string name;
        bool learned;
    };
    for (const Case& c : {Case{"small.json", true}, Case{"large.json", false}, Case{"../outside.json", false},
                          Case{".", false}, Case{"link.json", false}, Case{"missing.json", false}}) {
        model::Json doc = document(package);
        doc["noiseProfileFileName"] = c.name;
        doc["deNoiseProfileLearned"] = true;
        rewrite(package, doc);
        OpenModel& o = fresh(opened);
        o.loadSession(package, resolver.fn());
        EXPECT_EQ(o.settings().deNoiseProfileLearned(), c.learned) << c.name;
        EXPECT_EQ(o.deNoiseProfileURL().has_value(), c.learned) << c.name;
        opened.reset();
    }
}

TEST_F(SessionOpenTest, HumHarmonicsOpenWhole) {
    const std::string package = savedPackage();
    for (const auto& [stored, expected] : std::vector<std::pair<double, double>>{{0.4, 1.0}, {12.6, 12.0}, {2.5, 3.0}, {7.0, 7.0}}) {
        model::Json doc = document(package);
        doc["deHumHarmonics"] = stored;
        rewrite(package, doc);
        OpenModel& o = fresh(opened);
        o.loadSession(package, resolver.fn());
        EXPECT_EQ(o.settings().deHumHarmonics(), expected) << stored;
        opened.reset();
    }
}

TEST_F(SessionOpenTest, AMissingRepairedAudioFileIsReportedAndDropped) {
    const std::string package = savedPackage();
    model::VelmarSession doc = AppModel::readSessionDocument(package);
    doc.repairedAudioFileName = "repaired.wav";  // no such file in the package
    OpenModel& o = fresh(opened);
    o.load(songPath, std::nullopt, std::nullopt, false);
    o.setRepairedSourceURL(work("velmar_repair_earlier.wav"));
    o.restoreSessionExtras(doc, package);
    EXPECT_FALSE(o.repairedSourceURL());
    EXPECT_EQ(o.status(), "Session opened, but the saved repair audio file was missing.");
}

TEST_F(SessionOpenTest, NotesAndRegionsPassTheSameRulesAsASave) {
    const std::string package = savedPackage();
    model::Json doc = document(package);
    const model::Uuid id = model::Uuid::random();
    model::Json notes = model::Json::array();
    notes.push_back({{"id", id.text()}, {"seconds", 30.0}, {"text", std::string(600, 'n')}, {"resolved", false}});
    notes.push_back({{"id", id.text()}, {"seconds", 10.0}, {"text", "same id"}, {"resolved", false}});
    notes.push_back({{"id", model::Uuid::random().text()}, {"seconds", 604801.0}, {"text", "past a week"}, {"resolved", false}});
    notes.push_back({{"id", model::Uuid::random().text()}, {"seconds", 5.0}, {"text", "first"}, {"resolved", true}});
    for (int i = 0; i < 600; ++i) {
        notes.push_back({{"id", model::Uuid::random().text()}, {"seconds", 100.0 + i}, {"text", "x"}, {"resolved", false}});
    }
    doc["listeningNotes"] = notes;
    rewrite(package, doc);
    OpenModel& o = fresh(opened);
    o.loadSession(package, resolver.fn());
    const auto kept = o.settings().listeningNotes();
    // Only the first 500 saved notes are looked at: the repeated id and the note past a week are
    // dropped from among them, and no later note takes their places.
    ASSERT_EQ(kept.size(), 498u);
    EXPECT_EQ(kept.back().seconds, 100.0 + 495);
    EXPECT_EQ(kept[0].text, "first");
    EXPECT_EQ(kept[1].id, id);
    EXPECT_EQ(kept[1].text, std::string(500, 'n'));
}

// ---- Versions A–D ----

class SnapshotTest : public SessionOpenTest {};

TEST_F(SnapshotTest, SlotsAreCappedAtFourAndLetteredAgain) {
    OpenModel& m = withSong();
    m.saveSnapshot(std::nullopt);
    EXPECT_EQ(m.status(), "Saved snapshot: A.");
    m.saveSnapshot(std::string("  My mix  "));
    EXPECT_EQ(m.status(), "Saved snapshot: B.");
    m.saveSnapshot(std::string("Version 12"));
    m.saveSnapshot(std::string("   "));
    ASSERT_EQ(m.snapshots().size(), 4u);
    EXPECT_EQ(m.snapshots()[1].name, "My mix");
    EXPECT_EQ(m.snapshots()[2].name, "C");  // an automatic name follows its slot
    EXPECT_EQ(m.snapshots()[3].name, "D");
    const model::Uuid formerB = m.snapshots()[1].id;

    m.saveSnapshot(std::nullopt);
    EXPECT_EQ(m.status(), "Saved D. Versions are capped at 4. Removed the oldest.");
    ASSERT_EQ(m.snapshots().size(), 4u);
    EXPECT_EQ(m.snapshots()[0].id, formerB);
    EXPECT_EQ(m.snapshots()[0].name, "My mix");
    EXPECT_EQ(m.snapshotSlotLabel(m.snapshots()[0]), "A");
    EXPECT_EQ(m.snapshots()[1].name, "B");
    EXPECT_EQ(m.snapshots()[3].name, "D");

    // Deleting B: the rest move up and automatic names follow.
    const model::MasterSnapshot b = m.snapshots()[1];
    m.deleteSnapshot(b);
    EXPECT_EQ(m.status(), "Deleted snapshot: B.");
    ASSERT_EQ(m.snapshots().size(), 3u);
    EXPECT_EQ(m.snapshots()[1].name, "B");
    EXPECT_EQ(m.snapshots()[2].name, "C");
}

TEST_F(SnapshotTest, RenamingTrimsAndKeepsEightyCharacters) {
    OpenModel& m = withSong();
    m.saveSnapshot(std::nullopt);
    m.saveSnapshot(std::nullopt);
    const std::string hundred(100, 'r');
    m.renameSnapshot(m.snapshots()[1], "  " + hundred + "  ");
    EXPECT_EQ(m.snapshots()[1].name, std::string(80, 'r'));
    m.renameSnapshot(m.snapshots()[1], " \n ");
    EXPECT_EQ(m.snapshots()[1].name, "B");

    struct Case {
        std::string name;
        std::optional<std::string> custom;
    };
    for (const Case& c : {Case{" C ", std::nullopt}, Case{"Version 3", std::nullopt}, Case{" Version 42 ", std::nullopt}, Case{"Version", "Version"},
                          Case{"Version 3b", "Version 3b"}, Case{"  Loud  ", "Loud"}, Case{"E", "E"}}) {
        model::MasterSnapshot s;
        s.name = c.name;
        EXPECT_EQ(AppModel::snapshotCustomName(s), c.custom) << c.name;
    }
}

TEST_F(SnapshotTest, LoadingAVersionAppliesItOnTheOriginalSide) {
    OpenModel& m = withSong();
    m.settings().setLimiterPushDB(1.0);
    clock.runDue();
    m.saveSnapshot(std::nullopt);
    m.saveSnapshot(std::nullopt);
    m.settings().setLimiterPushDB(3.0);
    clock.runDue();
    m.saveSnapshot(std::nullopt);
    m.settings().setLimiterPushDB(5.0);
    clock.runDue();
    const model::MasterSnapshot a = m.snapshots()[0];
    m.loadSnapshot(a);
    EXPECT_EQ(m.settings().limiterPushDB(), 1.0);
    EXPECT_EQ(m.status(), "Loaded snapshot: A.");
    EXPECT_TRUE(m.isSnapshotCurrent(a));
    EXPECT_FALSE(m.realtimePlayer().playingMastered());
    EXPECT_FALSE(m.realtimePlayer().playingReference());
    m.deleteSnapshot(m.snapshots()[1]);
    EXPECT_EQ(m.loadedSnapshotID(), a.id);
    m.deleteSnapshot(a);
    EXPECT_FALSE(m.loadedSnapshotID());
}

// Loading a version is one step of the history: undo returns to the settings it replaced and
// redo brings the version's settings back; either way the version no longer counts as loaded,
// since the settings are not known to be the version's any more once the history moved.
TEST_F(SnapshotTest, UndoAndRedoOfALoadedVersion) {
    OpenModel& m = withSong();
    m.settings().setLimiterPushDB(1.0);
    clock.runDue();
    m.saveSnapshot(std::nullopt);
    m.checkpoint();
    m.settings().setLimiterPushDB(5.0);
    clock.runDue();
    const model::MasterSnapshot a = m.snapshots()[0];
    m.loadSnapshot(a);
    ASSERT_EQ(m.settings().limiterPushDB(), 1.0);
    ASSERT_TRUE(m.isSnapshotCurrent(a));
    EXPECT_TRUE(m.canUndo());
    EXPECT_FALSE(m.canRedo());

    m.undo();
    EXPECT_EQ(m.settings().limiterPushDB(), 5.0);
    EXPECT_FALSE(m.loadedSnapshotID());
    EXPECT_FALSE(m.isSnapshotCurrent(a));
    EXPECT_TRUE(m.canRedo());
    EXPECT_EQ(m.status(), "Undid last change.");

    m.redo();
    EXPECT_EQ(m.settings().limiterPushDB(), 1.0);
    EXPECT_FALSE(m.loadedSnapshotID());
    EXPECT_FALSE(m.canRedo());
    EXPECT_EQ(m.status(), "Redid last change.");
    // The version itself is untouched by the history.
    ASSERT_EQ(m.snapshots().size(), 1u);
    EXPECT_EQ(m.snapshots()[0].state.limiterPushDB, 1.0);

    // One more undo goes back past the load to the edit before it.
    m.undo();
    m.undo();
    EXPECT_EQ(m.settings().limiterPushDB(), 1.0);
    EXPECT_FALSE(m.canUndo());
}

// A version recalled while the settings already equal it records no new history step; the next
// edit must still end its "Current" mark, though its checkpoint has nothing new to record either.
TEST_F(SnapshotTest, AnEditAfterRecallingTheSameSettingsEndsTheCurrentMark) {
    OpenModel& m = withSong();
    m.settings().setLimiterPushDB(1.0);
    clock.runDue();
    m.saveSnapshot(std::nullopt);
    const model::MasterSnapshot a = m.snapshots()[0];
    m.loadSnapshot(a);
    ASSERT_TRUE(m.isSnapshotCurrent(a));
    m.checkpoint();
    m.settings().setLimiterPushDB(4.0);
    clock.runDue();
    EXPECT_FALSE(m.isSnapshotCurrent(a));
    EXPECT_FALSE(m.loadedSnapshotID());
}

TEST(SnapshotDigest, NamesTheLoudnessAndTheActiveStages) {
    model::MasterSnapshot s;
    s.state.target.lufs = -14.7;
    s.state.soothe = 0.0;
    s.state.drive = 0.355;
    s.state.compression = 0.01;
    s.state.resonanceNotches.resize(2);
    EXPECT_EQ(AppModel::snapshotDigest(s), "-14 LUFS \u00B7 Color 35% \u00B7 Cuts 2");
    s.state.soothe = 0.5;
    s.state.compression = 0.2;
    s.state.resonanceNotches.clear();
    EXPECT_EQ(AppModel::snapshotDigest(s), "-14 LUFS \u00B7 Smooth 50% \u00B7 Color 35% \u00B7 Comp 20%");
    // Fractions whose product with 100 falls a hair short of the whole number still read it.
    s.state.soothe = 0.0;
    s.state.compression = 0.0;
    s.state.drive = 0.29;
    EXPECT_EQ(AppModel::snapshotDigest(s), "-14 LUFS \u00B7 Color 29%");
    s.state.drive = 0.57;
    EXPECT_EQ(AppModel::snapshotDigest(s), "-14 LUFS \u00B7 Color 57%");
    s.state.drive = 0.2899;
    EXPECT_EQ(AppModel::snapshotDigest(s), "-14 LUFS \u00B7 Color 28%");
}

TEST_F(SnapshotTest, VersionsSurviveASaveAndAreRebuiltFromThePackage) {
    OpenModel& m = withSong();
    const std::string repaired = work("velmar_repair_v.wav");
    writeBytes(repaired, "version audio");
    m.setRepairedSourceURL(repaired);
    m.settings().setLimiterPushDB(1.5);
    clock.runDue();
    m.saveSnapshot(std::nullopt);
    m.saveSnapshot(std::string("Loud"));
    m.setRepairedSourceURL(std::nullopt);
    m.loadSnapshot(m.snapshots()[1]);
    const model::Uuid loud = m.snapshots()[1].id;
    const std::string package = sessions("Versions.velmar");
    m.saveSession(package);
    // After the save the live versions read the package's copies.
    ASSERT_EQ(m.snapshots().size(), 2u);
    ASSERT_TRUE(m.snapshots()[0].state.repairedSourcePath);
    EXPECT_EQ(std::filesystem::path(*m.snapshots()[0].state.repairedSourcePath).parent_path().string(), package + "/Audio");

    OpenModel& o = fresh(opened);
    o.loadSession(package, resolver.fn());
    ASSERT_EQ(o.snapshots().size(), 2u);
    EXPECT_EQ(o.snapshots()[1].id, loud);
    EXPECT_EQ(o.snapshots()[1].name, "Loud");
    EXPECT_EQ(o.loadedSnapshotID(), loud);
    EXPECT_EQ(o.snapshots()[0].state.limiterPushDB, 1.5);
    ASSERT_TRUE(o.snapshots()[0].state.repairedSourcePath);
    EXPECT_EQ(readBytes(*o.snapshots()[0].state.repairedSourcePath), "version audio");
    EXPECT_EQ(o.status(), "Opened session: Versions (with repairs).");
    EXPECT_FALSE(o.isSessionDirty());

    // A stored path inside a version is never used: only the package's file of its name.
    model::Json doc = document(package);
    doc["versionSlots"][0]["snapshot"]["state"]["repairedSourcePath"] = repaired;
    doc["versionSlots"][0].erase("repairedSourceFileName");
    rewrite(package, doc);
    o.loadSession(package, resolver.fn());
    ASSERT_EQ(o.snapshots().size(), 2u);
    EXPECT_FALSE(o.snapshots()[0].state.repairedSourcePath);
}

TEST_F(SnapshotTest, FiveStoredRecordsRestoreFourAndImplausibleOnesAreLeftOut) {
    OpenModel& m = withSong();
    for (int i = 0; i < 3; ++i) m.saveSnapshot(std::nullopt);
    const std::string package = sessions("Slots.velmar");
    m.saveSession(package);
    const model::Json good = document(package).at("versionSlots").at(0);
    const auto slots = [&](const std::vector<model::Json>& list) {
        model::Json doc = document(package);
        doc["versionSlots"] = list;
        rewrite(package, doc);
    };
    const auto withId = [](model::Json slot) {
        slot["snapshot"]["id"] = model::Uuid::random().text();
        return slot;
    };

    slots({withId(good), withId(good), withId(good), withId(good), withId(good)});
    OpenModel& o = fresh(opened);
    o.loadSession(package, resolver.fn());
    EXPECT_EQ(o.snapshots().size(), 4u);
    EXPECT_EQ(o.status(), "Opened session: Slots.");

    model::Json unrestorable = withId(good);
    unrestorable["repairedSourceFileName"] = "missing.wav";
    slots({withId(good), unrestorable, withId(good)});
    o.loadSession(package, resolver.fn());
    EXPECT_EQ(o.snapshots().size(), 2u);
    EXPECT_EQ(o.status(), "Opened session: Slots. 1 saved version could not be restored.");

    // Each of these drops its version.
    const model::SavedMasterVersion base = model::fromJson<model::SavedMasterVersion>(good);
    const std::vector<std::pair<std::string, std::function<void(model::MasteringState&)>>> faults{
        {"100000.5", [](model::MasteringState& s) { s.limiterPushDB = 100000.5; }},
        {"infinity", [](model::MasteringState& s) { s.widthPct = std::numeric_limits<double>::infinity(); }},
        {"NaN", [](model::MasteringState& s) { s.drive = std::numeric_limits<double>::quiet_NaN(); }},
        {"9 EQ bands", [](model::MasteringState& s) { s.eqBands.resize(9, s.eqBands.front()); }},
        {"2 saturator bands", [](model::MasteringState& s) { s.saturatorBands.resize(2); }},
        {"5 dynamic EQ entries", [](model::MasteringState& s) { s.dynEqQ.resize(5); }},
        {"13 stems", [](model::MasteringState& s) { s.stems.resize(13); }},
        {"5 notches", [](model::MasteringState& s) { s.resonanceNotches.resize(5); }},
        {"unknown target", [](model::MasteringState& s) { s.target.id = "no-such-target"; }},
        {"learned profile without file", [](model::MasteringState& s) { s.deNoiseProfileLearned = true; }},
    };
    const auto ignore = [](model::SessionFileRole, const QString&) { return model::MissingFileResolution::skip(); };
    for (const auto& [what, fault] : faults) {
        model::SavedMasterVersion bad = base;
        fault(bad.snapshot.state);
        EXPECT_TRUE(o.restoredVersionSlots({bad}, package, ignore).empty()) << what;
    }
    model::SavedMasterVersion edge = base;
    edge.snapshot.state.limiterPushDB = 100000.0;
    EXPECT_EQ(o.restoredVersionSlots({edge}, package, ignore).size(), 1u);
    model::SavedMasterVersion history = base;
    history.repairHistorySourceFileNames[-1] = base.repairedSourceFileName.value_or("x.wav");
    EXPECT_TRUE(o.restoredVersionSlots({history}, package, ignore).empty());
}

}  // namespace session_open_test
}  // namespace velmar::document

namespace velmar::document {
namespace session_open_test {

// ---- Stem sessions ----

class RecordingPrompter final : public Prompter {
public:
    void alert(const std::string& title, const std::string& message) override { alerts.emplace_back(title, message); }
    std::vector<std::pair<std::string, std::string>> alerts;
};

// What the fake engine prints for every sum of the four stems.
constexpr const char* kFourStemReport =
    R"({"count":4,"sample_rate":48000,"duration_sec":0.1,"names":["a","b","c","d"],"padded":[],"alignment":[],)"
    R"("duplicates":[],"stems":[{"name":"a","gain_db":0,"peak_db":-1,"rms_db":-12},)"
    R"({"name":"b","gain_db":0,"peak_db":-6,"rms_db":-18},{"name":"c","gain_db":0,"peak_db":-3,"rms_db":-15},)"
    R"({"name":"d","gain_db":0,"peak_db":-4,"rms_db":-16}],"summed_peak_db":0.5,"headroom_trim_db":-1.5})";

class StemOpenTest : public SessionOpenTest {
protected:
    void SetUp() override {
        SessionOpenTest::SetUp();
        const std::string sum = scratch.file("prepared_sum.wav");
        writeSong(sum, 0.5);
        envs.push_back(std::make_unique<bridge::test::ScopedEnv>("VELMAR_FAKE_COPY_FROM", sum));
        envs.push_back(std::make_unique<bridge::test::ScopedEnv>("VELMAR_FAKE_STDOUT", std::string(kFourStemReport)));
        for (const char* name : {"Kick", "Snare", "Bass", "Keys"}) {
            const std::string path = work(std::string(name) + ".wav");
            writeSong(path, 0.2);
            stemFiles.push_back(path);
        }
    }
    OpenModel& stemModel(std::unique_ptr<OpenModel>& slot, std::optional<uint64_t> freeBytes = std::nullopt) {
        AppModelServices s = services(bridge::test::fakeEnginePath());
        s.prompter = &prompter;
        if (freeBytes) s.playerOptions.systemMemory = [bytes = *freeBytes] { return playback::SystemMemory{bytes, 2 * bytes}; };
        slot = std::make_unique<OpenModel>(std::move(s));
        return *slot;
    }
    bool live(AppModel& m) {
        return waitUntil([&] {
            const auto mix = m.realtimePlayer().stemMix();
            return !m.isSummingStems() && mix && mix->count() == 4 && m.inputURL() == m.stemSumURL() &&
                   m.currentSessionURL().has_value();
        });
    }
    // A saved four-stem session, the second stem at +2 dB.
    std::string savedStemPackage() {
        OpenModel& m = stemModel(saver);
        std::vector<model::Stem> stems;
        for (const auto& path : stemFiles) stems.push_back(AppModel::newStem(path));
        m.beginStemSession(stems, std::string("Band"), std::nullopt, std::nullopt, false);
        EXPECT_TRUE(waitUntil([&] { return !m.isSummingStems() && m.inputURL() == m.stemSumURL(); }));
        auto live = m.stems();
        if (live.size() != stemFiles.size()) {
            ADD_FAILURE() << "the stem session did not start: " << m.errorMessage().value_or(m.status());
            return {};
        }
        live[1].gainDB = 2.0;
        m.setStems(live);
        m.saveSnapshot(std::nullopt);  // a version that uses every stem
        const std::string package = sessions("Band.velmar");
        m.saveSession(package);
        saver.reset();
        settle();
        return package;
    }

    RecordingPrompter prompter;
    std::vector<std::unique_ptr<bridge::test::ScopedEnv>> envs;
    std::vector<std::string> stemFiles;
};

TEST_F(StemOpenTest, AFourStemSessionOpensAgainCleanWithItsStems) {
    const std::string package = savedStemPackage();
    OpenModel& o = stemModel(opened);
    o.loadSession(package, resolver.fn());
    ASSERT_TRUE(live(o));
    settle();
    ASSERT_EQ(o.stems().size(), 4u);
    EXPECT_EQ(o.stems()[1].gainDB, 2.0);
    EXPECT_EQ(o.stems()[3].sourceURL.toLocalFile().toStdString(), stemFiles[3]);
    EXPECT_EQ(o.stemSessionName(), "Band");
    ASSERT_EQ(o.snapshots().size(), 1u);
    EXPECT_EQ(o.snapshots()[0].state.stems.size(), 4u);
    EXPECT_EQ(o.status(), "Opened session: Band. Live monitoring ready.");
    EXPECT_FALSE(o.isSessionDirty());
    EXPECT_TRUE(resolver.asked.empty());
}

TEST_F(StemOpenTest, StoredStemValuesAreBroughtIntoRangeAndMissingRepairsCounted) {
    const std::string package = savedStemPackage();
    model::Json doc = document(package);
    model::Json& first = doc["stems"][0];
    first["gainDB"] = 30.0;
    first["saturationCharacter"] = "fuzz";
    first["resonance"] = 0.5;
    first.erase("resonanceMaxReductionDB");
    model::Json bands = model::Json::array();
    for (int i = 0; i < 9; ++i) bands.push_back(first["eq"][0]);
    first["eq"] = bands;
    doc["stems"][1]["repairedFileName"] = "stem2.repaired.wav";  // not in the package
    doc["stems"][2]["repairedFileName"] = "stem3.repaired.wav";
    rewrite(package, doc);

    OpenModel& o = stemModel(opened);
    o.loadSession(package, resolver.fn());
    ASSERT_TRUE(live(o));
    const model::Stem stem = o.stems()[0];
    EXPECT_EQ(stem.gainDB, 24.0);
    EXPECT_EQ(stem.eq.size(), 7u);
    EXPECT_EQ(stem.saturationCharacter, "tape");
    EXPECT_EQ(stem.resonanceMaxReductionDB, 4.5);
    EXPECT_EQ(o.status(), "Opened session: Band. 2 repaired stems were missing their saved audio and opened unrepaired.");
}

TEST_F(StemOpenTest, AMovedStemIsAskedOnceAndSavedAgain) {
    const std::string package = savedStemPackage();
    const std::string moved = work("Moved Snare.wav");
    std::filesystem::rename(stemFiles[1], moved);
    resolver.answer = model::MissingFileResolution::skip();
    OpenModel& o = stemModel(opened);
    EXPECT_EQ(loadErrorOf([&] { o.loadSession(package, resolver.fn()); }), model::SessionLoadError::Kind::userCancelled);
    EXPECT_TRUE(o.stems().empty());

    resolver.asked.clear();
    resolver.answer = model::MissingFileResolution::relocated(QUrl::fromLocalFile(QString::fromStdString(moved)));
    o.loadSession(package, resolver.fn());
    ASSERT_TRUE(live(o));
    // The version naming the same stem is not asked about again.
    ASSERT_EQ(resolver.asked.size(), 1u);
    EXPECT_EQ(resolver.asked[0], std::make_pair(model::SessionFileRole::stem, stemFiles[1]));
    ASSERT_EQ(o.snapshots().size(), 1u);
    EXPECT_EQ(o.snapshots()[0].state.stems[1].sourceURL.toLocalFile().toStdString(), moved);
    EXPECT_EQ(o.status(), "Opened session: Band. Updated a moved stem's location.");
    EXPECT_EQ(document(package).at("stems").at(1).at("sourcePath").get<std::string>(), moved);
}

TEST_F(StemOpenTest, AStemNamedInBytesThatAreNotUtf8SavesAndOpensAsItsOwnFile) {
    const std::string odd = work("Sn\xe4re.wav");
    std::filesystem::rename(stemFiles[1], odd);
    stemFiles[1] = odd;
    const std::string package = savedStemPackage();
    const std::string stored = document(package).at("stems").at(1).at("sourcePath").get<std::string>();
    EXPECT_EQ(stored.rfind("file:///", 0), 0u) << stored;
    EXPECT_TRUE(stored.ends_with("/work/Sn%E4re.wav")) << stored;

    OpenModel& o = stemModel(opened);
    o.loadSession(package, resolver.fn());
    ASSERT_TRUE(live(o));
    EXPECT_TRUE(resolver.asked.empty());
    EXPECT_EQ(model::localFilePath(o.stems()[1].sourceURL), odd);
    EXPECT_EQ(o.stems()[1].name, "Sn\uFFFDre");  // shown as text, the stray byte replaced
    EXPECT_EQ(model::localFilePath(o.snapshots().at(0).state.stems.at(1).sourceURL), odd);
    EXPECT_EQ(o.status(), "Opened session: Band. Live monitoring ready.");
}

TEST_F(StemOpenTest, StemsThatWouldNotFitInMemoryAreRefused) {
    const std::string package = savedStemPackage();
    OpenModel& o = stemModel(opened, uint64_t{1000});
    o.setStatus("untouched");
    EXPECT_EQ(loadErrorOf([&] { o.loadSession(package, resolver.fn()); }), model::SessionLoadError::Kind::userCancelled);
    ASSERT_EQ(prompter.alerts.size(), 1u);
    EXPECT_EQ(prompter.alerts[0].first, "Not enough memory for these stems");
    EXPECT_FALSE(o.isSummingStems());
    EXPECT_TRUE(o.stems().empty());
}

}  // namespace session_open_test
}  // namespace velmar::document

namespace velmar::document {
namespace session_open_test {

// ---- Hostile paths: a FIFO would block its reader for good, a device never ends ----

// One node of each kind a user could name instead of a song, and the sentence it gives.
struct HostileNode {
    const char* kind;
    std::string path;
    std::string sentence;  // what the window says about it
    bool missing = false;  // nothing to read there: a session asks where the file went
};

class HostilePathTest : public StemOpenTest {
protected:
    void SetUp() override {
        StemOpenTest::SetUp();
        const std::string fifo = work("pipe.wav");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const std::string folder = work("folder.wav");
        std::filesystem::create_directories(folder);
        const std::string dangling = work("dangling.wav");
        std::filesystem::create_symlink(work("gone.wav"), dangling);
        const std::string empty = work("empty.wav");
        writeBytes(empty, "");
        // A name that is not UTF-8 (Latin-1 é) on a FIFO: refused from its type all the same.
        const std::string latinFifo = work("caf\xe9 pipe.wav");
        ASSERT_EQ(::mkfifo(latinFifo.c_str(), 0600), 0);
        nodes = {
            {"fifo named in Latin-1", latinFifo, "\u201ccaf\xe9 pipe.wav\u201d is not a regular file (a pipe, socket or device), so it cannot be read as audio."},
            {"fifo", fifo, "\u201cpipe.wav\u201d is not a regular file (a pipe, socket or device), so it cannot be read as audio."},
            {"device", "/dev/zero", "\u201czero\u201d is not a regular file (a pipe, socket or device), so it cannot be read as audio."},
            {"folder", folder, "\u201cfolder.wav\u201d is a folder, not an audio file."},
            {"dangling link", dangling, "\u201cdangling.wav\u201d could not be found. It may have been moved, renamed, or deleted.", true},
            {"empty file", empty, "\u201cempty.wav\u201d is empty: it holds no audio."},
        };
        // A socket's address must fit in 108 bytes; a deep scratch folder leaves it out.
        const std::string socketPath = work("socket.wav");
        sockaddr_un address {};
        if (socketPath.size() < sizeof(address.sun_path)) {
            socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
            if (::bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
                nodes.push_back({"socket", socketPath,
                                 "\u201csocket.wav\u201d is not a regular file (a pipe, socket or device), so it cannot be read as audio."});
            }
        }
    }
    void TearDown() override {
        if (socketFd >= 0) ::close(socketFd);
        StemOpenTest::TearDown();
    }
    std::string runtimeErrorOf(const std::function<void()>& open) {
        try {
            open();
        } catch (const model::SessionLoadError& error) {
            return std::string("SessionLoadError ") + error.what();
        } catch (const std::exception& error) {
            return error.what();
        }
        return "opened";
    }

    std::vector<HostileNode> nodes;
    int socketFd = -1;
};

TEST_F(HostilePathTest, ASongThatIsNoRegularFileIsRefusedAndTheOpenSongStays) {
    OpenModel& m = withSong();
    for (const HostileNode& node : nodes) {
        model::PendingImport pending;
        pending.urls = {model::fileURL(node.path)};
        m.setPendingImport(pending);
        m.completeImport(false);
        EXPECT_EQ(m.errorMessage(), node.sentence) << node.kind;
        EXPECT_EQ(m.inputURL(), songPath) << node.kind;
        // The drop road and the stems' road say the same.
        m.setErrorMessage(std::nullopt);
        m.load(node.path, std::nullopt, std::nullopt, true);
        EXPECT_EQ(m.errorMessage(), node.sentence) << node.kind;
        EXPECT_FALSE(m.isInitialProcessing()) << node.kind;
    }
    settle();
    EXPECT_EQ(m.inputURL(), songPath);
    // A reference picked for the open song: refused before the player or the engine sees it,
    // and the reference there stays.
    const std::string reference = work("Reference.wav");
    writeSong(reference, 0.2);
    m.loadReference(reference);
    ASSERT_TRUE(m.realtimePlayer().referencePlayer());
    for (const HostileNode& node : nodes) {
        // A missing or empty reference is named, and its readers say what is wrong.
        if (node.missing || node.sentence.ends_with("is empty: it holds no audio.")) continue;
        m.setErrorMessage(std::nullopt);
        m.loadReference(node.path);
        EXPECT_EQ(m.errorMessage(), "The reference track was not loaded: " + node.sentence) << node.kind;
        EXPECT_EQ(m.referenceURL(), reference) << node.kind;
        EXPECT_TRUE(m.realtimePlayer().referencePlayer()) << node.kind;
    }
    settle();
}

TEST_F(HostilePathTest, ASessionsSongReferenceOrStemThatIsNoRegularFileNeverReachesAReader) {
    const std::string package = savedPackage();
    const std::string stemPackage = savedStemPackage();
    for (const HostileNode& node : nodes) {
        SCOPED_TRACE(node.kind);
        // The song: the session does not open (a missing one is asked for, and cancelled).
        model::Json doc = document(package);
        doc.erase("referencePath");
        doc["audioPath"] = model::storedPathText(node.path);
        rewrite(package, doc);
        OpenModel& o = fresh(opened);
        resolver = Resolver{};
        const std::string song = runtimeErrorOf([&] { o.loadSession(package, resolver.fn()); });
        if (node.missing) {
            EXPECT_EQ(song, "SessionLoadError " + std::string(model::SessionLoadError(model::SessionLoadError::Kind::userCancelled).what()));
            ASSERT_EQ(resolver.asked.size(), 1u);
            EXPECT_EQ(resolver.asked[0].first, model::SessionFileRole::song);
        } else {
            EXPECT_EQ(song, "The session's song cannot be opened. " + node.sentence);
        }
        EXPECT_FALSE(o.inputURL());

        // The reference: the session opens without it, and says why (a missing one is asked for).
        doc["audioPath"] = songPath;
        doc["referencePath"] = model::storedPathText(node.path);
        rewrite(package, doc);
        resolver = Resolver{};
        resolver.answer = model::MissingFileResolution::skip();
        o.loadSession(package, resolver.fn());
        EXPECT_EQ(o.inputURL(), songPath);
        EXPECT_FALSE(o.realtimePlayer().referencePlayer());
        if (node.missing) {
            EXPECT_EQ(resolver.asked.size(), 1u);
            EXPECT_FALSE(o.errorMessage());
        } else {
            EXPECT_EQ(o.errorMessage(), "The reference track was not loaded: " + node.sentence);
        }

        // A stem: the session does not open, and names the stem.
        model::Json stemDoc = document(stemPackage);
        stemDoc["stems"][0]["sourcePath"] = model::storedPathText(node.path);
        rewrite(stemPackage, stemDoc);
        OpenModel& s = stemModel(opened);
        resolver = Resolver{};
        const std::string stem = runtimeErrorOf([&] { s.loadSession(stemPackage, resolver.fn()); });
        if (node.missing) {
            EXPECT_EQ(resolver.asked.size(), 1u);
        } else {
            EXPECT_EQ(stem, "The stem \u201cKick\u201d cannot be opened. " + node.sentence);
        }
        EXPECT_TRUE(s.stems().empty());
        settle();
    }
}

// ---- A song that is a regular file but no audio ----

TEST_F(SessionOpenTest, ASongThePlayerCannotReadClosesAgainAndAsksNothing) {
    const std::string package = savedPackage();
    const std::string damaged = work("damaged.wav");
    writeBytes(damaged, std::string(4096, 'x'));
    model::Json doc = document(package);
    doc["audioPath"] = damaged;
    rewrite(package, doc);
    OpenModel& o = fresh(opened);
    o.loadSession(package, resolver.fn());
    ASSERT_TRUE(waitUntil([&] { return !o.inputURL(); }));
    // Nothing says "Saved", nothing plays, nothing asks to be saved on quit.
    EXPECT_FALSE(o.currentSessionURL());
    EXPECT_FALSE(o.isSessionDirty());
    ASSERT_TRUE(o.errorMessage());
    EXPECT_EQ(o.errorMessage()->rfind("\u201cdamaged.wav\u201d could not be opened as audio: ", 0), 0u) << *o.errorMessage();
    EXPECT_EQ(o.status(), "Could not open \u201cdamaged.wav\u201d.");
    // The package is as it was.
    EXPECT_EQ(document(package).at("audioPath").get<std::string>(), damaged);
}

// ---- A file name that is not UTF-8 ----

TEST(FileURL, APathThatIsNotUtf8KeepsItsBytes) {
    for (const std::string& path : {std::string("/music/caf\xe9 take 2.wav"), std::string("/music/\xff\xfe%41 #?.wav"),
                                   std::string("/music/plain.wav"), std::string("/m\xc3\xbcsic/\xe6\x97\xa5.flac")}) {
        const QUrl url = model::fileURL(path);
        EXPECT_TRUE(url.isLocalFile());
        EXPECT_EQ(model::localFilePath(url), path);
        // Through text, as a drop or a second start hands it over.
        EXPECT_EQ(model::localFilePath(QUrl::fromEncoded(url.toEncoded())), path);
    }
    // A URL made the usual way from text reads back as that text.
    EXPECT_EQ(model::localFilePath(QUrl::fromLocalFile(QStringLiteral("/a b/c%d.wav"))), "/a b/c%d.wav");
}

TEST_F(SessionOpenTest, ASongNamedInBytesThatAreNotUtf8ReachesTheEngineAsItsOwnFile) {
    const std::string odd = work("caf\xe9.wav");
    writeSong(odd, 0.3);
    OpenModel& m = fresh(opened);
    model::PendingImport pending;
    pending.urls = {model::fileURL(odd)};
    m.setPendingImport(pending);
    m.completeImport(false);
    ASSERT_EQ(m.inputURL(), odd);
    // The engine's documents are JSON: it reads such a name through a plain link to the file.
    const std::string given = m.engine()->decodeCache().resolvedPath(odd, bridge::EngineRunner::nativeExtensions());
    EXPECT_NE(given, odd);
    EXPECT_EQ(std::filesystem::read_symlink(given).string(), odd);
    EXPECT_EQ(QString::fromUtf8(given.c_str()).toStdString(), given);
    EXPECT_EQ(m.engine()->decodeCache().resolvedPath(odd, bridge::EngineRunner::nativeExtensions()), given);
    settle();
    EXPECT_FALSE(m.errorMessage());
    EXPECT_GT(m.realtimePlayer().duration(), 0.0);
}

TEST(StoredPath, OnlyAPathThatIsNotUtf8IsStoredAsItsFileURL) {
    struct Case {
        std::string path;
        std::string stored;
    };
    const std::vector<Case> cases = {
        {"/music/plain.wav", "/music/plain.wav"},
        {"/m\xc3\xbcsic/\xe6\x97\xa5 #1%.flac", "/m\xc3\xbcsic/\xe6\x97\xa5 #1%.flac"},  // UTF-8 stays text
        {"/music/caf\xe9.wav", "file:///music/caf%E9.wav"},                      // Latin-1 é
        {"/music/\xff\xfe%41 #?.wav", "file:///music/%FF%FE%2541%20%23%3F.wav"},
        {"/music/\xc3(.wav", "file:///music/%C3%28.wav"},                         // a cut sequence
        {"/music/\xed\xa0\x80.wav", "file:///music/%ED%A0%80.wav"},              // an encoded surrogate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(model::storedPathText(c.path), c.stored);
        EXPECT_EQ(model::storedPathBytes(c.stored), c.path);
    }
    // What documents held before reads as it always did.
    EXPECT_EQ(model::storedPathBytes("/music/file:///x.wav"), "/music/file:///x.wav");
    EXPECT_EQ(model::storedPathBytes("relative.wav"), "relative.wav");
}

TEST_F(SessionOpenTest, ASongAndReferenceNamedInBytesThatAreNotUtf8SaveAndOpenAsTheirOwnFiles) {
    const std::string song = work("caf\xe9.wav");
    const std::string reference = work("r\xe9" "f\xff.wav");
    writeSong(song, 0.3);
    writeSong(reference, 0.2);
    OpenModel& m = fresh(saver);
    m.load(song, std::nullopt, reference, false);
    settle();
    ASSERT_TRUE(m.currentSessionFingerprintData());
    const std::string package = sessions("Caf\xc3\xa9.velmar");
    m.saveSession(package);
    EXPECT_EQ(m.status(), "Saved session: Caf\xc3\xa9.");
    const model::Json doc = document(package);
    const std::string storedSong = doc.at("audioPath").get<std::string>();
    EXPECT_EQ(storedSong.rfind("file:///", 0), 0u) << storedSong;
    EXPECT_TRUE(storedSong.ends_with("/work/caf%E9.wav")) << storedSong;
    const std::string storedReference = doc.at("referencePath").get<std::string>();
    EXPECT_TRUE(storedReference.ends_with("/work/r%E9f%FF.wav")) << storedReference;

    OpenModel& o = fresh(opened);
    o.loadSession(package, resolver.fn());
    settle();
    EXPECT_TRUE(resolver.asked.empty());
    EXPECT_EQ(o.inputURL(), song);
    EXPECT_EQ(o.referenceURL(), reference);
    EXPECT_TRUE(o.realtimePlayer().referencePlayer());
    EXPECT_GT(o.realtimePlayer().duration(), 0.0);
    EXPECT_FALSE(o.errorMessage());
    EXPECT_FALSE(o.isSessionDirty());
    // The engine reads the song through a plain link to those bytes.
    const std::string given = o.engine()->decodeCache().resolvedPath(song, bridge::EngineRunner::nativeExtensions());
    EXPECT_EQ(std::filesystem::read_symlink(given).string(), song);
}

// ---- What a session could not give back ----

TEST_F(SessionOpenTest, MissingRepairAudioStaysOnTheStatusLineAndTheNextSaveSaysItIsGone) {
    const std::string package = savedPackage();
    for (const std::string& name : std::vector<std::string>{"repaired.wav", "../x.wav", "link.wav", "fifo.wav"}) {
        SCOPED_TRACE(name);
        model::Json doc = document(package);
        doc["repairedAudioFileName"] = name;
        rewrite(package, doc);
        const std::string media = package + "/Audio/";
        std::filesystem::remove(media + "link.wav");
        std::filesystem::remove(media + "fifo.wav");
        if (name == "link.wav") {
            std::filesystem::create_symlink(songPath, media + "link.wav");
        } else if (name == "fifo.wav") {
            ASSERT_EQ(::mkfifo((media + "fifo.wav").c_str(), 0600), 0);
        }
        OpenModel& o = fresh(opened);
        o.loadSession(package, resolver.fn());
        EXPECT_EQ(o.status(), "Session opened, but the saved repair audio file was missing.");
        EXPECT_FALSE(o.repairedSourceURL());
        EXPECT_FALSE(o.isSessionDirty());
        clock.advanceMs(10000.0);
        EXPECT_EQ(o.status(), "Session opened, but the saved repair audio file was missing.");

        const std::string copy = sessions("Copy.velmar");
        o.saveSession(copy);
        EXPECT_EQ(o.status(), "Saved session: Copy. Not saved, as the session was opened without it: the repaired audio.");
        EXPECT_FALSE(document(copy).contains("repairedAudioFileName"));
        // Said once: the next save is a routine one.
        o.saveSession(copy);
        EXPECT_EQ(o.status(), "Saved session: Copy.");
        std::filesystem::remove_all(copy);
        opened.reset();
    }
}

TEST_F(SessionOpenTest, ARepairHistoryThatCannotComeBackIsNamedByTheNextSave) {
    const std::string package = savedPackage();
    model::SavedRepairWorkbench workbench;
    model::RepairOperation step;
    step.id = model::Uuid::random();
    step.tool = model::RepairTool::deClick;
    step.amount = 0.5;
    step.start = 0.05;
    step.end = 0.2;
    workbench.operations = {step};
    workbench.baselineFileName = "repair-baseline.wav";
    model::Json doc = document(package);
    doc["repairWorkbench"] = model::toJson(workbench);
    rewrite(package, doc);
    const std::string baseline = package + "/Audio/repair-baseline.wav";
    // The baseline there as a file, missing, a FIFO: only the first brings the history back.
    for (const std::string kind : {"file", "missing", "fifo"}) {
        SCOPED_TRACE(kind);
        std::filesystem::remove(baseline);
        if (kind == "file") std::filesystem::copy_file(songPath, baseline);
        if (kind == "fifo") {
            ASSERT_EQ(::mkfifo(baseline.c_str(), 0600), 0);
        }
        OpenModel& o = fresh(opened);
        o.loadSession(package, resolver.fn());
        settle();  // the baseline is copied off the main thread
        EXPECT_EQ(o.repairHistory().size(), kind == "file" ? 1u : 0u);
        EXPECT_FALSE(o.isSessionDirty());  // the history it held all along changes nothing
        const std::string copy = sessions("Copy.velmar");
        o.saveSession(copy);
        if (kind == "file") {
            EXPECT_EQ(o.status(), "Saved session: Copy.");
            EXPECT_EQ(document(copy).at("repairWorkbench").at("operations").size(), 1u);
        } else {
            EXPECT_EQ(o.status(), "Saved session: Copy. Not saved, as the session was opened without it: the repair history.");
            EXPECT_TRUE(document(copy).at("repairWorkbench").at("operations").empty());
        }
        std::filesystem::remove_all(copy);
        settle();
        opened.reset();
    }
}

}  // namespace session_open_test
}  // namespace velmar::document
