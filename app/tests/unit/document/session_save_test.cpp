// Session save on the model: the session and recovery fingerprints and the dirty state they
// decide (through the real settings pass on a manual clock), the write plan read back from the
// written package, the status line, re-pointing at the package's copies, versions' files, legacy
// side files, and the refusals that leave the model and an earlier package as they were.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QDir>
#include <QUrl>

#include <gtest/gtest.h>

#include "document/app_model.h"
#include "unit/document/stereo_stem_eq_fixture.h"
#include "unit/document/workflow_fixture.h"
#include "model/documents/session_files.h"
#include "model/documents/smart_recommendation_state.h"
#include "model/records/json_io.h"
#include "model/records/record.h"

namespace velmar::document {
namespace session_save_test {

using workflow_fixture::WorkflowTest;

struct SaveHooks {
    int checkpoints = 0;
    int sourceReloads = 0;
};

// The model with the session steps opened and the recovery controller's requests counted.
class SessionModel final : public AppModel {
public:
    SessionModel(AppModelServices services, std::shared_ptr<SaveHooks> hooks)
        : AppModel(std::move(services)), hooks_(std::move(hooks)) {}
    using AppModel::markSessionClean;
    using AppModel::updateSessionDirtyState;

protected:
    void requestRecoveryCheckpoint() override { ++hooks_->checkpoints; }
    void reloadAfterRepairSourceChange(const std::string&) override { ++hooks_->sourceReloads; }

private:
    std::shared_ptr<SaveHooks> hooks_;
};

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> entriesOf(const std::string& folder) {
    const auto names = bridge::test::ScratchFolder::entriesOf(folder);
    return {names.begin(), names.end()};
}

// A stem made of one file, playing that file.
model::Stem stemOf(const std::string& path, const std::string& name) {
    model::Stem stem;
    stem.id = model::Uuid::random();
    stem.name = name;
    stem.sourceURL = QUrl::fromLocalFile(QString::fromStdString(path));
    stem.url = stem.sourceURL;
    return stem;
}

class SessionSaveTest : public WorkflowTest {
protected:
    SessionModel& makeSession() {
        session = std::make_unique<SessionModel>(services(bridge::test::fakeEnginePath()), saveHooks);
        std::filesystem::create_directories(scratch.file("work"));
        std::filesystem::create_directories(scratch.file("sessions"));
        return *session;
    }
    // A model holding a song (no audio is decoded: only the document state matters here).
    SessionModel& makeWithSong() {
        SessionModel& m = makeSession();
        songPath = scratch.file("work/My Song.wav");
        writeBytes(songPath, "song");
        m.setInputURL(songPath);
        clock.runDue();
        return m;
    }
    void TearDown() override {
        session.reset();
        WorkflowTest::TearDown();
    }
    model::VelmarSession savedDocument(const std::string& package) const {
        return model::decode<model::VelmarSession>(readBytes(package + "/session.json"));
    }
    std::string work(const std::string& name) const { return scratch.file("work/" + name); }
    std::string sessions(const std::string& name) const { return scratch.file("sessions/" + name); }

    std::shared_ptr<SaveHooks> saveHooks = std::make_shared<SaveHooks>();
    std::unique_ptr<SessionModel> session;
    std::string songPath;
};

// ---- Fingerprints and dirty state ----

TEST_F(SessionSaveTest, WithoutASongTheSessionIsNeverDirtyAndNoCheckpointIsAsked) {
    SessionModel& m = makeSession();
    m.markSessionClean();
    const int checkpoints = saveHooks->checkpoints;
    m.settings().setLimiterPushDB(3.0);
    clock.runDue();
    m.setIsSessionDirty(true);
    m.updateSessionDirtyState();
    EXPECT_FALSE(m.isSessionDirty());
    EXPECT_EQ(saveHooks->checkpoints, checkpoints);
}

TEST_F(SessionSaveTest, TheSmallestStepDirtiesAndTheWayBackCleans) {
    SessionModel& m = makeWithSong();
    m.settings().setLimiterPushDB(1.0);
    clock.runDue();
    m.markSessionClean();
    const auto renderBefore = m.currentRenderFingerprintData();
    ASSERT_TRUE(renderBefore);

    // 1.000 → 1.001 dB: no quantising here, while the render fingerprint (tenths) stays equal.
    m.settings().setLimiterPushDB(1.001);
    clock.runDue();
    EXPECT_TRUE(m.isSessionDirty());
    EXPECT_EQ(m.currentRenderFingerprintData(), renderBefore);
    m.settings().setLimiterPushDB(1.0);
    clock.runDue();
    EXPECT_FALSE(m.isSessionDirty());

    // One ulp of another control, through the settings pass.
    const double width = m.settings().widthLowPct();
    m.settings().setWidthLowPct(std::nextafter(width, 200.0));
    clock.runDue();
    EXPECT_TRUE(m.isSessionDirty());
    m.settings().setWidthLowPct(width);
    clock.runDue();
    EXPECT_FALSE(m.isSessionDirty());
    EXPECT_GT(saveHooks->checkpoints, 0);
}

// A song opened and saved as it started, or in a style: one step and its undo bring the saved
// values back (the undo installs the tonal EQ normalized), so the session is clean again.
TEST_F(SessionSaveTest, UndoBackToTheSavedValuesLeavesTheSessionClean) {
    for (const char* style : {"", "lofi"}) {
        SCOPED_TRACE(style);
        SessionModel& m = makeWithSong();
        if (*style != '\0') m.selectPreset(style);
        clock.runDue();
        m.markSessionClean();
        m.checkpoint();
        m.settings().setExportSampleRate(model::ExportSampleRate::hz48000);
        clock.runDue();
        EXPECT_TRUE(m.isSessionDirty());
        m.undo();
        clock.runDue();
        EXPECT_EQ(m.settings().exportSampleRate(), model::ExportSampleRate::source);
        EXPECT_FALSE(m.isSessionDirty());
        m.redo();
        clock.runDue();
        EXPECT_TRUE(m.isSessionDirty());
        m.undo();
        clock.runDue();
        EXPECT_FALSE(m.isSessionDirty());
    }
}

// Every member a session always holds reaches the fingerprint: a change of that one value alone
// changes its own member (the fingerprint, compared byte for byte, decides the dirty state).
TEST_F(SessionSaveTest, EachMemberAloneDirtiesTheSession) {
    SessionModel& m = makeWithSong();
    settings::SettingsStore& s = m.settings();
    model::RepairHistoryEntry repair;
    repair.operation = model::RepairOperation{};
    model::MasterSnapshot version;
    version.name = "A";
    model::AuditionRegion passage;
    passage.name = "Chorus";
    passage.start = 0.0;
    passage.end = 0.3;
    model::ListeningNote note;
    note.text = "bright";
    const std::vector<std::pair<std::string, std::function<void()>>> changes = {
        {"settings", [&] { s.setWidthPct(s.widthPct() + 1.0); }},
        {"limiterPushDB", [&] { s.setLimiterPushDB(1.5); }},
        {"limiterReleaseStyle", [&] { s.setLimiterReleaseStyle(model::LimiterReleaseStyle::smooth); }},
        {"ditherMode", [&] { s.setDitherMode(s.ditherMode() == model::DitherMode::off ? model::DitherMode::shaped : model::DitherMode::off); }},
        {"exportSampleRate", [&] { s.setExportSampleRate(model::ExportSampleRate::hz88200); }},
        {"exportMetadata", [&] { auto d = m.exportMetadata(); d.title = "Night"; m.setExportMetadata(d); }},
        {"artifactRepairDepth", [&] { s.setArtifactRepairDepth(model::ArtifactRepairDepth::deep); }},
        {"alignFlipPolarity", [&] { s.setAlignFlipPolarity(!s.alignFlipPolarity()); }},
        {"alignDelaySamples", [&] { s.setAlignDelaySamples(s.alignDelaySamples() + 3.0); }},
        {"resonanceScanLength", [&] { s.setResonanceScanLength(s.resonanceScanLength() == model::ResonanceScanLength::track ? model::ResonanceScanLength::section : model::ResonanceScanLength::track); }},
        {"resonanceScanHearing", [&] { s.setResonanceScanHearing(s.resonanceScanHearing() == model::ResonanceScanHearing::source ? model::ResonanceScanHearing::afterTone : model::ResonanceScanHearing::source); }},
        {"referenceMatchProfile", [&] { s.setReferenceMatchProfile(model::ReferenceMatchProfile{{}, s.referenceMatchProfile().amount + 0.25}); }},
        {"referenceProfileMatched", [&] { s.setReferenceProfileMatched(!s.referenceProfileMatched()); }},
        {"smartAnalysisPermissions", [&] { auto p = m.smartAnalysisPermissions(); p.tone = !p.tone; m.setSmartAnalysisPermissions(p); }},
        {"smartGenreGuidance", [&] { auto g = m.smartGenreGuidance(); g.primaryWeight = 0.3; m.setSmartGenreGuidance(g); }},
        {"deClickAmt", [&] { s.setDeClickAmt(s.deClickAmt() + 0.1); }},
        {"deCrackleAmt", [&] { s.setDeCrackleAmt(s.deCrackleAmt() + 0.1); }},
        {"deHumAmt", [&] { s.setDeHumAmt(s.deHumAmt() + 0.1); }},
        {"deClipAmt", [&] { s.setDeClipAmt(s.deClipAmt() + 0.1); }},
        {"deNoiseAmt", [&] { s.setDeNoiseAmt(s.deNoiseAmt() + 0.1); }},
        {"repairTuning", [&] { auto t = s.repairTuning(); t.clickSensitivity = 0.75; s.setRepairTuning(t); }},
        {"repairOperations", [&] { m.setRepairHistory({repair}); }},
        {"deWarbleAmt", [&] { s.setDeWarbleAmt(s.deWarbleAmt() + 0.1); }},
        {"transientReconstructAmt", [&] { s.setTransientReconstructAmt(s.transientReconstructAmt() + 0.1); }},
        {"deWarbleMaxCents", [&] { s.setDeWarbleMaxCents(s.deWarbleMaxCents() + 1.0); }},
        {"deWarblePreserve", [&] { s.setDeWarblePreserve(s.deWarblePreserve() - 0.1); }},
        {"transientMaxLiftDB", [&] { s.setTransientMaxLiftDB(s.transientMaxLiftDB() + 1.0); }},
        {"transientFocusHz", [&] { s.setTransientFocusHz(s.transientFocusHz() + 100.0); }},
        {"unCompressAmt", [&] { s.setUnCompressAmt(s.unCompressAmt() + 0.1); }},
        {"deClipThresholdDB", [&] { s.setDeClipThresholdDB(s.deClipThresholdDB() - 0.5); }},
        {"deHumBaseMode", [&] { s.setDeHumBaseMode(model::DeHumBaseMode::hz60); }},
        {"deHumCustomHz", [&] { s.setDeHumCustomHz(s.deHumCustomHz() + 1.0); }},
        {"deHumHarmonics", [&] { s.setDeHumHarmonics(s.deHumHarmonics() + 1.0); }},
        {"deClickFreqBias", [&] { s.setDeClickFreqBias(s.deClickFreqBias() + 0.1); }},
        {"deCrackleFreqBias", [&] { s.setDeCrackleFreqBias(s.deCrackleFreqBias() + 0.1); }},
        {"deNoiseProfileLearned", [&] { s.setDeNoiseProfileLearned(!s.deNoiseProfileLearned()); }},
        {"versions", [&] { m.setSnapshots({version}); }},
        {"auditionRegions", [&] { s.setAuditionRegions({passage}); }},
        {"referenceCues", [&] { auto c = s.referenceCues(); c.enabled = !c.enabled; s.setReferenceCues(c); }},
        {"listeningNotes", [&] { s.setListeningNotes({note}); }},
    };
    m.markSessionClean();
    const std::string clean = *m.currentSessionFingerprintData();
    model::Json before = model::parseJson(clean);
    for (const auto& [key, change] : changes) {
        SCOPED_TRACE(key);
        change();
        const std::optional<std::string> bytes = m.currentSessionFingerprintData();
        ASSERT_TRUE(bytes);
        model::Json after = model::parseJson(*bytes);
        ASSERT_TRUE(before.contains(key));
        EXPECT_NE(after.at(key), before.at(key));
        before = std::move(after);
    }
    m.updateSessionDirtyState();
    EXPECT_TRUE(m.isSessionDirty());
}

TEST_F(SessionSaveTest, RecoveryOnlyStateLeavesTheSessionCleanButChangesTheRecoveryFingerprint) {
    SessionModel& m = makeWithSong();
    m.markSessionClean();
    const auto sessionBytes = m.currentSessionFingerprintData();
    const auto recovery = m.currentRecoveryFingerprintData();
    ASSERT_TRUE(sessionBytes && recovery);

    m.setChainLoudnessDeltaDB(-1.25);
    m.updateSessionDirtyState();
    EXPECT_FALSE(m.isSessionDirty());
    EXPECT_EQ(m.currentSessionFingerprintData(), sessionBytes);
    const auto afterDelta = m.currentRecoveryFingerprintData();
    EXPECT_NE(afterDelta, recovery);

    m.setAnalysisRawJSON(std::string("{\"lufs\": -9.5}"));
    m.updateSessionDirtyState();
    EXPECT_FALSE(m.isSessionDirty());
    EXPECT_NE(m.currentRecoveryFingerprintData(), afterDelta);

    // The recovery fingerprint carries the session fingerprint whole, and the rest as given.
    const model::Json parsed = model::parseJson(*m.currentRecoveryFingerprintData());
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(parsed.at("controls").get<std::string>())).toStdString(),
              *sessionBytes);
    EXPECT_EQ(parsed.at("analysis").get<std::string>(), "{\"lufs\": -9.5}");
    EXPECT_EQ(parsed.at("measuredChainDelta").get<double>(), -1.25);
}

TEST_F(SessionSaveTest, AReplacedRepairedSourceOfAnotherSizeDirties) {
    SessionModel& m = makeWithSong();
    const std::string repaired = work("velmar_repair.wav");
    writeBytes(repaired, "12345678");
    m.setRepairedSourceURL(repaired);
    m.markSessionClean();
    writeBytes(repaired, "87654321");  // same size: nothing a session stores has changed
    m.updateSessionDirtyState();
    EXPECT_FALSE(m.isSessionDirty());
    writeBytes(repaired, "123456789");
    m.updateSessionDirtyState();
    EXPECT_TRUE(m.isSessionDirty());

    const model::Json fingerprint = model::parseJson(*m.currentSessionFingerprintData());
    EXPECT_EQ(fingerprint.at("repairedByteCount").get<int>(), 9);
    EXPECT_TRUE(fingerprint.at("hasRepairedSource").get<bool>());
    m.setRepairedSourceURL(std::nullopt);
    const model::Json without = model::parseJson(*m.currentSessionFingerprintData());
    EXPECT_FALSE(without.at("hasRepairedSource").get<bool>());
    EXPECT_EQ(without.at("repairedByteCount").get<int>(), 0);
}

TEST_F(SessionSaveTest, APendingRecoverySaveOrAnUnwritableValueCountsAsDirty) {
    SessionModel& m = makeWithSong();
    m.markSessionClean();
    m.setCurrentSessionNeedsRecoverySave(true);
    m.updateSessionDirtyState();
    EXPECT_TRUE(m.isSessionDirty());
    m.markSessionClean();
    EXPECT_FALSE(m.isSessionDirty());
    EXPECT_FALSE(m.currentSessionNeedsRecoverySave());

    m.setChainLoudnessDeltaDB(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(m.currentSessionFingerprintData());
    EXPECT_FALSE(m.currentRecoveryFingerprintData());
    m.settings().setDeClickAmt(std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(m.currentSessionFingerprintData());
    m.updateSessionDirtyState();
    EXPECT_TRUE(m.isSessionDirty());
}

TEST_F(SessionSaveTest, TheFingerprintHoldsEveryMemberOfTheSession) {
    SessionModel& m = makeWithSong();
    // The 52 members with the optional ones absent here left out (reference, pre-match EQ,
    // match snapshot, selection, stem name and signature, stereo stem EQ, loaded version).
    const std::set<std::string> expected{
        "audioPath", "settings", "limiterPushDB", "limiterReleaseStyle", "ditherMode", "exportSampleRate",
        "exportMetadata", "artifactRepairDepth", "alignFlipPolarity", "alignDelaySamples", "resonanceScanLength",
        "resonanceScanHearing", "referenceMatchProfile", "referenceProfileMatched", "smartAnalysisPermissions",
        "smartGenreGuidance", "deClickAmt", "deCrackleAmt", "deHumAmt", "deClipAmt", "deNoiseAmt", "repairTuning",
        "repairOperations", "deWarbleAmt", "transientReconstructAmt", "deWarbleMaxCents", "deWarblePreserve",
        "transientMaxLiftDB", "transientFocusHz", "unCompressAmt", "deClipThresholdDB", "deHumBaseMode",
        "deHumCustomHz", "deHumHarmonics", "deClickFreqBias", "deCrackleFreqBias", "deNoiseProfileLearned",
        "hasRepairedSource", "repairedByteCount", "versions", "auditionRegions", "referenceCues", "listeningNotes"};
    const model::Json fingerprint = model::parseJson(*m.currentSessionFingerprintData());
    std::set<std::string> keys;
    for (const auto& item : fingerprint.items()) keys.insert(item.key());
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(fingerprint.at("audioPath").get<std::string>(), songPath);
    EXPECT_EQ(fingerprint.at("limiterReleaseStyle").get<std::string>(), "clean");
    EXPECT_EQ(fingerprint.at("deHumBaseMode").get<std::string>(), "adaptive");

    // Each optional member, once the model holds it, is in the fingerprint and changes it.
    writeBytes(work("vocals.wav"), "v");
    writeBytes(work("drums.wav"), "d");
    model::StereoStemEQState stereo;
    stereo.sources = {stemOf(work("vocals.wav"), "Vocals"), stemOf(work("drums.wav"), "Drums")};
    const std::vector<std::pair<std::string, std::function<void()>>> optional = {
        {"referencePath", [&] { m.settings().setReferenceURL(work("ref.wav")); }},
        {"repairSelectionStart", [&] { m.settings().setRepairSelectionStart(1.5); }},
        {"repairSelectionEnd", [&] { m.settings().setRepairSelectionEnd(2.5); }},
        {"stemSessionName", [&] { m.setStemSessionName(std::string("Mix")); }},
        {"eqBandsBeforeReferenceMatch", [&] { m.settings().setEqBandsBeforeReferenceMatch(model::defaultEQBands()); }},
        {"referenceMatchSnapshot", [&] { m.setReferenceMatchSnapshot(model::ReferenceMatchSnapshot{}); }},
        {"stereoStemEQ", [&] { m.settings().setStereoStemEQ(stereo); }},
        {"loadedVersionID", [&] { m.setLoadedSnapshotID(model::Uuid::random()); }},
    };
    for (const auto& [key, set] : optional) {
        const std::optional<std::string> before = m.currentSessionFingerprintData();
        set();
        const std::optional<std::string> after = m.currentSessionFingerprintData();
        ASSERT_TRUE(after) << key;
        EXPECT_NE(after, before) << key;
        EXPECT_TRUE(model::parseJson(*after).contains(key)) << key;
    }

    // Stems are signed one by one; a stem's gain is part of what a session restores.
    writeBytes(work("a.wav"), "a");
    m.setStems({stemOf(work("a.wav"), "A"), stemOf(work("a.wav"), "B")});
    m.markSessionClean();
    EXPECT_EQ(model::parseJson(*m.currentSessionFingerprintData()).at("stemSignature").size(), 2u);
    auto stems = m.stems();
    stems[1].gainDB = 0.5;
    m.setStems(stems);
    m.updateSessionDirtyState();
    EXPECT_TRUE(m.isSessionDirty());
}

// ---- Saving ----

TEST_F(SessionSaveTest, SaveThenReadBackThePackage) {
    SessionModel& m = makeWithSong();
    const std::string repaired = work("velmar_repair_1.wav");
    const std::string profile = work("velmar_noise_profile_1.json");
    writeBytes(repaired, "repaired audio");
    writeBytes(profile, "{\"bins\":[]}");
    m.setRepairedSourceURL(repaired);
    m.setDeNoiseProfileURL(profile);
    m.settings().setDeNoiseProfileLearned(true);
    m.settings().setLimiterPushDB(2.5);
    m.settings().setDeClickAmt(0.4);
    m.setAnalysisRawJSON(std::string("{\"engine\": \"text\"}"));
    const model::Uuid late = model::Uuid::random();
    const model::Uuid early = model::Uuid::random();
    m.settings().setListeningNotes({{late, 20.0, "late", false}, {early, 5.0, "early", true},
                                    {model::Uuid::random(), 700000.0, "beyond a week", false}});
    m.settings().setReferenceCues({700000.0, 3.0, true});
    clock.runDue();
    m.setChainLoudnessDeltaDB(-0.75);  // after the settings pass, which forgets a measured delta

    const std::string package = sessions("My Session.velmar");
    m.saveSession(package);

    EXPECT_EQ(entriesOf(package), (std::set<std::string>{"Audio", "session.json"}));
    EXPECT_EQ(entriesOf(package + "/Audio"), (std::set<std::string>{"noise-profile.json", "repaired.wav"}));
    EXPECT_EQ(readBytes(package + "/Audio/repaired.wav"), "repaired audio");
    EXPECT_EQ(readBytes(package + "/Audio/noise-profile.json"), "{\"bins\":[]}");

    const model::VelmarSession saved = savedDocument(package);
    EXPECT_EQ(saved.version, 5);
    EXPECT_EQ(saved.audioPath, songPath);
    EXPECT_EQ(saved.settings, m.currentCustomPresetSettings());
    EXPECT_EQ(saved.limiterPushDB, 2.5);
    EXPECT_EQ(saved.deClickAmt, 0.4);
    EXPECT_EQ(saved.deNoiseProfileLearned, true);
    EXPECT_EQ(saved.repairedAudioFileName, "repaired.wav");
    EXPECT_EQ(saved.noiseProfileFileName, "noise-profile.json");
    EXPECT_EQ(saved.chainLoudnessDeltaDB, -0.75);
    EXPECT_EQ(saved.analysisJSON, "{\"engine\": \"text\"}");
    EXPECT_FALSE(saved.stems);
    EXPECT_FALSE(saved.stemHeadroomDB);
    EXPECT_FALSE(saved.adaptiveBalancePreviousDynamicEQ);
    ASSERT_TRUE(saved.listeningNotes);
    ASSERT_EQ(saved.listeningNotes->size(), 2u);
    EXPECT_EQ((*saved.listeningNotes)[0].id, early);
    EXPECT_EQ((*saved.listeningNotes)[1].id, late);
    EXPECT_EQ(saved.referenceCues, (model::ReferenceCuePair{0.0, 0.0, false}));
    ASSERT_TRUE(saved.repairWorkbench);
    ASSERT_TRUE(saved.versionSlots);
    EXPECT_TRUE(saved.versionSlots->empty());

    // The model now reads the package's copy, is clean, and says so for 3.2 s.
    EXPECT_EQ(m.repairedSourceURL(), package + "/Audio/repaired.wav");
    EXPECT_EQ(saveHooks->sourceReloads, 1);
    EXPECT_EQ(m.currentSessionURL(), package);
    EXPECT_FALSE(m.isSessionDirty());
    EXPECT_EQ(m.cleanSessionFingerprint(), m.currentSessionFingerprintData());
    EXPECT_EQ(m.status(), "Saved session: My Session (including repairs).");
    clock.advanceMs(3199);
    EXPECT_EQ(m.status(), "Saved session: My Session (including repairs).");
    clock.advanceMs(1);
    EXPECT_EQ(m.status(), "");

    // A second save clones from the package copies into a new package.
    m.saveSession(package);
    EXPECT_EQ(readBytes(package + "/Audio/repaired.wav"), "repaired audio");
}

TEST_F(SessionSaveTest, AStemSessionSavesItsRepairedStemsAndReportsTheCount) {
    SessionModel& m = makeWithSong();
    std::vector<model::Stem> stems;
    for (int i = 0; i < 4; ++i) {
        model::Stem stem;
        stem.id = model::Uuid::random();
        stem.name = "Stem " + std::to_string(i + 1);
        const std::string source = work("stem" + std::to_string(i + 1) + ".wav");
        writeBytes(source, "source " + std::to_string(i + 1));
        stem.sourceURL = QUrl::fromLocalFile(QString::fromStdString(source));
        stem.url = stem.sourceURL;
        stems.push_back(stem);
    }
    const std::string repairedStem = work("velmar_stem_repair_3.wav");
    writeBytes(repairedStem, "repaired stem 3");
    stems[2].url = QUrl::fromLocalFile(QString::fromStdString(repairedStem));
    stems[1].gainDB = -3.5;
    m.setStems(stems);
    m.setStemSessionName(std::string("Band Mix"));
    m.setStemHeadroomDB(-2.0);

    const std::string package = sessions("Band.velmar");
    m.saveSession(package);
    EXPECT_EQ(entriesOf(package + "/Audio"), (std::set<std::string>{"stem3.repaired.wav"}));
    const model::VelmarSession saved = savedDocument(package);
    ASSERT_TRUE(saved.stems);
    ASSERT_EQ(saved.stems->size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ((*saved.stems)[i].sourcePath, work("stem" + std::to_string(i + 1) + ".wav"));
        EXPECT_EQ((*saved.stems)[i].name, "Stem " + std::to_string(i + 1));
        EXPECT_EQ((*saved.stems)[i].repairedFileName.has_value(), i == 2) << i;
    }
    EXPECT_EQ((*saved.stems)[1].gainDB, -3.5);
    EXPECT_EQ((*saved.stems)[2].repairedFileName, "stem3.repaired.wav");
    EXPECT_EQ(saved.stemSessionName, "Band Mix");
    EXPECT_EQ(saved.stemHeadroomDB, -2.0);
    EXPECT_FALSE(saved.repairedAudioFileName);

    EXPECT_EQ(m.stems()[2].url.toLocalFile().toStdString(), package + "/Audio/stem3.repaired.wav");
    EXPECT_EQ(m.stems()[0].url, stems[0].url);
    EXPECT_EQ(m.status(), "Saved session: Band (including repairs). 4 stems.");
    EXPECT_FALSE(m.isSessionDirty());
}

TEST_F(SessionSaveTest, EveryMemberOfTheDocumentIsFilledFromTheModel) {
    SessionModel& m = makeWithSong();
    writeBytes(work("repaired.wav"), "r");
    writeBytes(work("profile.json"), "{}");
    writeBytes(work("a.wav"), "a");
    writeBytes(work("vocals.wav"), "v");
    writeBytes(work("drums.wav"), "d");
    m.setRepairedSourceURL(work("repaired.wav"));
    m.setDeNoiseProfileURL(work("profile.json"));
    m.settings().setDeNoiseProfileLearned(true);
    m.settings().setReferenceURL(work("ref.wav"));
    m.settings().setRepairSelectionStart(1.0);
    m.settings().setRepairSelectionEnd(2.0);
    m.settings().setEqBandsBeforeReferenceMatch(model::defaultEQBands());
    m.setReferenceMatchSnapshot(model::ReferenceMatchSnapshot{});
    m.setAnalysisRawJSON(std::string("{}"));
    m.setAnalyzedStemSignature(std::vector<std::string>{"a|b|c"});
    m.setStems({stemOf(work("a.wav"), "A"), stemOf(work("a.wav"), "B")});
    m.setStemSessionName(std::string("Mix"));
    m.setLoadedSnapshotID(model::Uuid::random());
    // A prepared stem EQ (its four targets named in order, seven bands each), so it is bound
    // to the package's copies after the save.
    for (const char* name : {"bass.wav", "other.wav"}) writeBytes(work(name), name);
    const model::StereoStemEQState stereo = stereo_stem_eq_fixture::preparedState(
        {work("vocals.wav"), work("drums.wav"), work("bass.wav"), work("other.wav")});
    m.settings().setStereoStemEQ(stereo);
    // Held by the model but not saved while Adaptive Balance is off.
    m.settings().setAdaptiveBalancePreviousDynamicEQ(model::DynamicEQProfile{});
    clock.runDue();

    const model::SessionWritePlan plan = m.captureSessionWritePlan();
    const model::Json document = model::parseJson(plan.document);
    std::set<std::string> keys;
    for (const auto& item : document.items()) keys.insert(item.key());
    std::set<std::string> expected;
    for (const std::string_view key : model::recordKeys<model::VelmarSession>()) expected.insert(std::string(key));
    // No Smart baseline exists in this model, and Adaptive Balance is off.
    expected.erase("smartRecommendationJSON");
    expected.erase("adaptiveBalancePreviousDynamicEQ");
    EXPECT_EQ(keys, expected);
    EXPECT_FALSE(document.at("settings").contains("adaptiveBalancePreviousDynamicEQ"));

    std::set<std::string> media;
    for (const auto& entry : plan.media) media.insert(entry.name);
    EXPECT_EQ(media, (std::set<std::string>{"repaired.wav", "noise-profile.json", "stem-eq-1.wav", "stem-eq-2.wav",
                                            "stem-eq-3.wav", "stem-eq-4.wav"}));

    // The stem EQ sources name their package files; after the save the live state plays them.
    const std::string package = sessions("Stereo.velmar");
    m.saveSession(package);
    const model::VelmarSession saved = savedDocument(package);
    ASSERT_TRUE(saved.stereoStemEQ);
    ASSERT_EQ(saved.stereoStemEQ->sources.size(), 4u);
    EXPECT_EQ(saved.stereoStemEQ->sources[1].url.fileName().toStdString(), "stem-eq-2.wav");
    EXPECT_EQ(saved.stereoStemEQ->sources[1].sourceURL, saved.stereoStemEQ->sources[1].url);
    EXPECT_EQ(readBytes(package + "/Audio/stem-eq-2.wav"), "d");
    ASSERT_TRUE(m.settings().stereoStemEQ());
    EXPECT_EQ(m.settings().stereoStemEQ()->sources[0].url.toLocalFile().toStdString(), package + "/Audio/stem-eq-1.wav");
    EXPECT_EQ(m.status(), "Saved session: Stereo (including repairs). 2 stems.");
    EXPECT_FALSE(m.isSessionDirty());
}

TEST_F(SessionSaveTest, TheSmartBaselineIsSavedAndCountsForRecoveryOnly) {
    SessionModel& m = makeWithSong();
    m.markSessionClean();
    const auto sessionBytes = m.currentSessionFingerprintData();
    const auto recovery = m.currentRecoveryFingerprintData();
    EXPECT_FALSE(model::parseJson(m.captureSessionWritePlan().document).contains("smartRecommendationJSON"));

    m.settings().setLimiterPushDB(1.5);
    m.captureSmartRecommendationState();
    m.settings().setLimiterPushDB(0.0);
    clock.runDue();
    ASSERT_TRUE(m.smartRecommendationState());
    m.updateSessionDirtyState();
    EXPECT_FALSE(m.isSessionDirty());
    EXPECT_EQ(m.currentSessionFingerprintData(), sessionBytes);
    EXPECT_NE(m.currentRecoveryFingerprintData(), recovery);

    // The stored text reads back as the baseline the model holds.
    const model::Json document = model::parseJson(m.captureSessionWritePlan().document);
    ASSERT_TRUE(document.contains("smartRecommendationJSON"));
    const auto stored = model::smartRecommendationFromJSON(document.at("smartRecommendationJSON").get<std::string>());
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, *m.smartRecommendationState());
    EXPECT_EQ(stored->limiterPushDB, 1.5);
}

TEST_F(SessionSaveTest, VersionsSaveEachFileOnceUnderAFreshName) {
    SessionModel& m = makeWithSong();
    const std::string repaired = work("velmar_repair_v.wav");
    writeBytes(repaired, "version audio");
    model::MasteringState state = m.currentMasteringState();
    state.repairedSourcePath = repaired;
    const model::MasterSnapshot a{model::Uuid::random(), "A", model::Date::now(), state};
    const model::MasterSnapshot b{model::Uuid::random(), "B", model::Date::now(), state};
    m.setSnapshots({a, b});
    m.setLoadedSnapshotID(b.id);

    const std::string package = sessions("Versions.velmar");
    m.saveSession(package);
    const auto audio = entriesOf(package + "/Audio");
    ASSERT_EQ(audio.size(), 1u);
    const std::string name = *audio.begin();
    EXPECT_EQ(name.size(), std::string("version-").size() + 36 + std::string(".wav").size()) << name;
    EXPECT_EQ(name.rfind("version-", 0), 0u);
    EXPECT_EQ(QString::fromStdString(name.substr(8, 36)).toUpper().toStdString(), name.substr(8, 36));
    EXPECT_EQ(readBytes(package + "/Audio/" + name), "version audio");

    const model::VelmarSession saved = savedDocument(package);
    ASSERT_TRUE(saved.versionSlots);
    ASSERT_EQ(saved.versionSlots->size(), 2u);
    for (const model::SavedMasterVersion& version : *saved.versionSlots) {
        EXPECT_EQ(version.repairedSourceFileName, name);
        EXPECT_FALSE(version.snapshot.state.repairedSourcePath);
    }
    EXPECT_EQ(saved.loadedVersionID, b.id);

    // After the save the versions read the package's copy, not the working file.
    ASSERT_EQ(m.snapshots().size(), 2u);
    EXPECT_EQ(m.snapshots()[0].state.repairedSourcePath, package + "/Audio/" + name);

    // A version whose audio is gone stops the next save, naming it; nothing is written.
    ::unlink(repaired.c_str());
    ::unlink((package + "/Audio/" + name).c_str());
    const std::string before = readBytes(package + "/session.json");
    try {
        m.saveSession(sessions("Other.velmar"));
        ADD_FAILURE() << "saved without the version's audio";
    } catch (const model::SavedVersionError& error) {
        EXPECT_STREQ(error.what(), "Version A uses audio that is no longer available. Restore that audio or delete "
                                   "the version before saving this session.");
    }
    EXPECT_FALSE(std::filesystem::exists(sessions("Other.velmar")));
    EXPECT_EQ(readBytes(package + "/session.json"), before);
}

TEST_F(SessionSaveTest, SavingOverALegacyFileRemovesItsSideFilesOnly) {
    SessionModel& m = makeWithSong();
    writeBytes(sessions("Old.velmar"), "{\"version\":4}");
    std::set<std::string> sides{"Old.repaired.wav", "Old.noise-profile.json"};
    for (int n = 1; n <= 12; ++n) sides.insert("Old.stem" + std::to_string(n) + ".repaired.wav");
    for (const std::string& name : sides) writeBytes(sessions(name), "side");
    writeBytes(sessions("Old.stem13.repaired.wav"), "stays");
    writeBytes(work("target.wav"), "linked");
    ASSERT_EQ(::unlink(sessions("Old.stem1.repaired.wav").c_str()), 0);
    ASSERT_EQ(::symlink(work("target.wav").c_str(), sessions("Old.stem1.repaired.wav").c_str()), 0);
    // Beside a new path and beside a package, files named like side files stay.
    writeBytes(sessions("New.repaired.wav"), "stays");
    writeBytes(sessions("Pack.repaired.wav"), "stays");

    m.saveSession(sessions("Old.velmar"));
    m.saveSession(sessions("New.velmar"));
    m.saveSession(sessions("Pack.velmar"));
    m.saveSession(sessions("Pack.velmar"));
    EXPECT_EQ(m.status(), "Saved session: Pack.");
    EXPECT_EQ(entriesOf(scratch.file("sessions")),
              (std::set<std::string>{"New.repaired.wav", "New.velmar", "Old.stem1.repaired.wav",
                                     "Old.stem13.repaired.wav", "Old.velmar", "Pack.repaired.wav", "Pack.velmar"}));
    EXPECT_EQ(model::readSessionData(QString::fromStdString(sessions("Old.velmar"))).toStdString().rfind("{", 0), 0u);
}

TEST_F(SessionSaveTest, RefusedSavesChangeNothing) {
    SessionModel& m = makeWithSong();
    // A folder that is not a session.
    std::filesystem::create_directories(sessions("Photos.velmar"));
    writeBytes(sessions("Photos.velmar/a.jpg"), "jpeg");
    EXPECT_THROW(m.saveSession(sessions("Photos.velmar")), model::SessionWriteError);
    EXPECT_EQ(entriesOf(sessions("Photos.velmar")), (std::set<std::string>{"a.jpg"}));
    EXPECT_FALSE(m.currentSessionURL());

    // A document that could never be opened again fails before anything is written, and the
    // package saved before still opens.
    m.saveSession(sessions("Song.velmar"));
    const QByteArray good = model::readSessionData(QString::fromStdString(sessions("Song.velmar")));
    m.settings().setDeHumAmt(0.5);
    clock.runDue();
    ASSERT_TRUE(m.isSessionDirty());
    m.setAnalysisRawJSON(std::string(16777216, 'x'));
    try {
        m.saveSession(sessions("Song.velmar"));
        ADD_FAILURE() << "an oversized document saved";
    } catch (const model::SessionWriteError& error) {
        EXPECT_EQ(error.kind(), model::SessionWriteError::Kind::documentTooLarge);
    }
    EXPECT_EQ(model::readSessionData(QString::fromStdString(sessions("Song.velmar"))), good);
    EXPECT_TRUE(m.isSessionDirty());
    EXPECT_EQ(entriesOf(scratch.file("sessions")), (std::set<std::string>{"Photos.velmar", "Song.velmar"}));

    // A learned noise profile whose file is unknown, and no song at all.
    m.setAnalysisRawJSON(std::nullopt);
    m.settings().setDeNoiseProfileLearned(true);
    EXPECT_THROW(m.saveSession(sessions("Other.velmar")), model::SessionWriteError);
    m.setInputURL(std::nullopt);
    try {
        m.saveSession(sessions("Other.velmar"));
        ADD_FAILURE() << "saved without a song";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "There is no song to save.");
    }
    EXPECT_FALSE(std::filesystem::exists(sessions("Other.velmar")));
    EXPECT_EQ(m.currentSessionURL(), sessions("Song.velmar"));
}

}  // namespace session_save_test
}  // namespace velmar::document
