// A saved session opens with exactly the settings it saved: every mastering setting moved off
// the value a freshly loaded song has, saved, opened in a fresh model and compared setting by
// setting; and the same for a generated song saved through the engine built in this tree.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <QUrl>

#include <gtest/gtest.h>

#include "document/app_model.h"
#include "model/source/stereo_stem_eq.h"
#include "unit/document/stereo_stem_eq_fixture.h"
#include "unit/document/workflow_fixture.h"
#include "model/processing/mastering_settings.h"
#include "model/documents/session_recovery_candidate.h"
#include "model/records/json_io.h"
#include "model/records/record.h"
#include "model/reports/master_report.h"
#include "model/source/stereo_stem_eq.h"
#include "settings/eq_scope_routing.h"

namespace velmar::document {
namespace session_round_trip_test {

using workflow_fixture::WorkflowTest;
using workflow_fixture::writeSong;

class RoundTripModel final : public AppModel {
public:
    explicit RoundTripModel(AppModelServices services) : AppModel(std::move(services)) {}
    using AppModel::normalizedStemAnalysisSignature;
};

// Every mastering setting away from what a freshly loaded song holds, each inside the range in
// which it takes effect (so no rule on the way back has a reason to change it), and consistent
// where two settings depend on each other (the Smoothness band edges, the mid-only flag and its
// stereo mode, a balance band and the profile it replaced).
model::MasteringState everySettingMoved(model::MasteringState s) {
    s.toneEnabled = false;
    s.stereoEnabled = false;
    s.characterEnabled = false;
    s.colorEnabled = false;
    s.dynamicsEnabled = false;
    s.loudnessEnabled = false;
    s.compressionEnabled = false;
    s.lowEndLevelerEnabled = false;
    s.impactEnabled = false;
    s.smoothnessEnabled = false;
    s.airEnabled = false;
    s.staticCutsEnabled = false;
    s.cleanupEnabled = false;
    s.analogDepthEnabled = !s.analogDepthEnabled;
    s.target = *model::MasterTarget::withID("club");
    s.selectedPresetID = "warm";
    s.compression = 0.62;
    s.compressionMode = "punchy";
    s.compression2 = 0.25;
    s.compressionMode2 = s.compressionMode2 == "glue" ? "punchy" : "glue";
    s.bassControlAmount = 0.4;
    s.bassControlFreq = 90.0;
    s.bassControlMaxReductionDB = 5.5;
    s.bassControlResponse = model::LowEndResponse::tight;
    s.inputGainDB = -3.5;
    s.limiterPushDB = 2.25;
    s.limiterReleaseStyle = model::LimiterReleaseStyle::punchy;
    s.limiterArchitecture = model::LimiterArchitecture::adaptive;
    s.widthPct = 112.0;
    s.widthLowPct = 80.0;
    s.widthLowMidPct = 95.0;
    s.widthHighMidPct = 110.0;
    s.widthHighPct = 125.0;
    s.bassMono = 150.0;
    s.drive = 0.45;
    s.driveCharacter = "tube";
    s.colorDrive2x = true;
    s.colorMix = 0.7;
    s.saturatorMultiband = true;
    for (std::size_t i = 0; i < s.saturatorBands.size(); ++i) {
        model::SaturatorBandSettings& band = s.saturatorBands[i];
        band.drive = 0.2 * static_cast<double>(i + 1);
        band.mix = 0.8;
        band.character = "warm";
        band.trimDB = -1.5;
        band.bypass = i == 1;
        band.drive2x = i == 2;
    }
    s.saturatorXover1 = 250.0;
    s.saturatorXover2 = 4000.0;
    s.saturatorLinearPhase = true;
    s.saturatorOversample = 4;
    s.saturatorAutoGain = false;
    s.analogDepth = 0.6;
    s.analogWeight = 0.3;
    s.analogDimension = 0.5;
    s.analogMotion = 0.25;
    s.analogDepthEra = model::AnalogDepthEra::tape;
    s.analogDepthDrive2x = true;
    s.soothe = 0.4;
    s.sootheMode = "gentle";
    s.sootheResponse = "fast";
    s.sootheMaxReductionDB = 6.0;
    s.sootheLowHz = 3000.0;
    s.sootheHighHz = 15000.0;
    s.sootheSelectivity = 0.7;
    s.sootheStereo = "mid";
    s.sootheMidOnly = true;
    s.processingRevision = 2;
    model::ClaritySettings clarity;
    clarity.enabled = true;
    clarity.amount = 0.5;
    clarity.tilt = -0.25;
    clarity.maxBoostDB = 2.0;
    clarity.maxCutDB = 4.0;
    clarity.lowHz = 500.0;
    clarity.highHz = 12000.0;
    s.clarity = clarity;
    model::PrecisionSettings precision;
    precision.temporal.enabled = true;
    precision.temporal.sensitivity = 0.75;
    precision.stereo.recoverEnabled = true;
    precision.stereo.recover = 0.3;
    precision.match.enabled = true;
    precision.match.amount = 0.6;
    s.precision = precision;
    s.air = 0.3;
    s.airSelectivity = 0.6;
    s.airMaxReductionDB = 4.0;
    model::ResonanceNotch notch;
    notch.id = "2B9F0C55-6E1A-4F3B-9C2D-7A8E5F4B3C21";
    notch.freqHz = 3150.0;
    notch.q = 8.0;
    notch.depthDB = 4.0;
    s.resonanceNotches = {notch};
    s.deMud = 0.2;
    s.deEss = 0.3;
    s.dynEqLowAmt = 0.1;
    s.dynEqLowMidAmt = 0.2;
    s.dynEqMidAmt = 0.3;
    s.dynEqPresenceAmt = 0.4;
    s.dynEqHighMidAmt = 0.5;
    s.dynEqHighAmt = 0.6;
    s.dynEqSensitivity = {0.1, 0.2, 0.3, 0.4, 0.6, 0.7};
    s.dynEqRangeDB = {2.0, 3.0, 5.0, 6.0, 7.0, 8.0};
    s.dynEqResponse = std::vector<model::DynamicEQResponse>(6, model::DynamicEQResponse::fast);
    s.dynEqQ = {1.0, 1.5, 2.0, 2.5, 3.0, 3.5};
    s.dynEqType = std::vector<model::DynamicEQBandType>(6, model::DynamicEQBandType::bell);
    s.dynEqFreq = {80.0, 250.0, 1000.0, 2500.0, 6000.0, 12000.0};
    s.dynEqMode = {model::DynamicEQBandMode::balance, model::DynamicEQBandMode::fixed, model::DynamicEQBandMode::dynamic,
                   model::DynamicEQBandMode::dynamic, model::DynamicEQBandMode::dynamic,
                   model::DynamicEQBandMode::dynamic};
    model::DynamicEQProfile previous;
    previous.amounts = std::vector<double>(6, 0.25);
    previous.sensitivity = std::vector<double>(6, 0.5);
    previous.rangesDB = std::vector<double>(6, 4.0);
    previous.response = std::vector<model::DynamicEQResponse>(6, model::DynamicEQResponse::balanced);
    previous.q = std::vector<double>(6, 0.7);
    previous.types = std::vector<model::DynamicEQBandType>(6, model::DynamicEQBandType::bell);
    previous.modes = std::vector<model::DynamicEQBandMode>(6, model::DynamicEQBandMode::dynamic);
    previous.frequencies = {100.0, 300.0, 1500.0, 3000.0, 5000.0, 10000.0};
    s.adaptiveBalancePreviousDynamicEQ = previous;
    s.impactLowAttack = 0.3;
    s.impactLowSustain = -0.2;
    s.impactMidAttack = 0.4;
    s.impactMidSustain = -0.3;
    s.impactHighAttack = 0.5;
    s.impactHighSustain = -0.4;
    s.dcRemove = !s.dcRemove;
    s.subRumble = 0.2;
    s.clickPop = 0.3;
    s.harshness = 0.25;
    s.truePeakSafetyLock = !s.truePeakSafetyLock;
    s.fadeIn = 0.2;
    s.fadeOut = 0.3;
    s.fadeInShape = -0.5;
    s.fadeOutShape = 0.4;
    s.trimStart = 0.01;
    s.trimEnd = 0.02;
    model::EQBandParam bell;
    bell.id = "band-2";
    bell.type = model::EQBandType::bell;
    bell.freq = 2500.0;
    bell.gain = -2.5;
    bell.q = 1.4;
    s.eqBands = settings::normalizedEQScopeRouting({bell});
    s.stemChainOrder = s.stemChainOrder == model::StemChainOrder::suppressorBeforeCompressor
                           ? model::StemChainOrder::suppressorAfterCompressor
                           : model::StemChainOrder::suppressorBeforeCompressor;
    s.intensity = 0.8;
    s.ditherMode = model::DitherMode::shaped;
    s.exportSampleRate = model::ExportSampleRate::hz96000;
    s.resonanceScanLength = model::ResonanceScanLength::track;
    s.resonanceScanHearing = model::ResonanceScanHearing::afterTone;
    s.deClickAmt = 0.1;
    s.deCrackleAmt = 0.15;
    s.deHumAmt = 0.2;
    s.deClipAmt = 0.25;
    s.deNoiseAmt = 0.3;
    s.unCompressAmt = 0.35;
    s.deClipThresholdDB = -1.0;
    s.deHumBaseMode = model::DeHumBaseMode::custom;
    s.deHumCustomHz = 55.0;
    s.deHumHarmonics = 5.0;
    s.deClickFreqBias = 0.3;
    s.deCrackleFreqBias = 0.7;
    s.deWarbleAmt = 0.4;
    s.transientReconstructAmt = 0.45;
    s.deNoiseProfileLearned = true;
    s.deWarbleMaxCents = 20.0;
    s.deWarblePreserve = 0.5;
    s.transientMaxLiftDB = 2.0;
    s.transientFocusHz = 200.0;
    s.alignFlipPolarity = true;
    s.artifactRepairDepth = model::ArtifactRepairDepth::deep;
    return s;
}

class SessionRoundTripTest : public WorkflowTest {
protected:
    void SetUp() override {
        WorkflowTest::SetUp();
        std::filesystem::create_directories(scratch.file("sessions"));
    }
    void TearDown() override {
        opened.reset();
        saver.reset();
        WorkflowTest::TearDown();
    }
    RoundTripModel& fresh(std::unique_ptr<RoundTripModel>& slot, const std::string& engine) {
        slot = std::make_unique<RoundTripModel>(services(engine));
        return *slot;
    }
    std::unique_ptr<RoundTripModel> saver;
    std::unique_ptr<RoundTripModel> opened;
};

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each mastering setting of `actual` against `expected`, named when it differs.
void expectEverySettingEqual(const model::MasteringState& actual, const model::MasteringState& expected) {
#define SESSION_ROUND_TRIP_SAME(name, ...) EXPECT_TRUE(actual.name == expected.name) << #name;
    VELMAR_MASTERING_SETTINGS(SESSION_ROUND_TRIP_SAME)
#undef SESSION_ROUND_TRIP_SAME
}

TEST_F(SessionRoundTripTest, EverySettingOffItsDefaultOpensAsSaved) {
    const std::string song = scratch.file("Song.wav");
    writeSong(song, 0.3, 48000);
    const std::string profile = scratch.file("profile.json");
    std::ofstream(profile) << "{\"bins\":[1,2]}";

    RoundTripModel& m = fresh(saver, bridge::test::fakeEnginePath());
    m.load(song, std::nullopt, std::nullopt, false);
    settle();
    const model::MasteringState loaded = m.currentMasteringState();
    m.applyMasteringState(everySettingMoved(loaded));
    m.setDeNoiseProfileURL(profile);  // a learned profile is saved only with its file
    m.settings().setDeNoiseProfileLearned(true);
    clock.runDue();
    const model::MasteringState saved = m.currentMasteringState();
    // The test covers every setting: each one the model holds now differs from a fresh load.
#define SESSION_ROUND_TRIP_MOVED(name, ...) EXPECT_FALSE(saved.name == loaded.name) << #name << " was not moved";
    VELMAR_MASTERING_SETTINGS(SESSION_ROUND_TRIP_MOVED)
#undef SESSION_ROUND_TRIP_MOVED
    const std::string package = scratch.file("sessions/Every Setting.velmar");
    m.saveSession(package);

    RoundTripModel& o = fresh(opened, bridge::test::fakeEnginePath());
    o.loadSession(package, [](model::SessionFileRole, const QString&) { return model::MissingFileResolution::cancel(); });
    settle();
    expectEverySettingEqual(o.currentMasteringState(), saved);
    EXPECT_EQ(model::encode(o.currentCustomPresetSettings()), model::encode(m.currentCustomPresetSettings()));
    EXPECT_FALSE(o.isSessionDirty());
}

TEST_F(SessionRoundTripTest, AGeneratedSongSavedWithTheRealEngineOpensAndMastersTheSame) {
    const std::string song = scratch.file("Demo.wav");
    bridge::test::makeDemoSong(song, 2);
    RoundTripModel& m = fresh(saver, bridge::test::enginePath());
    m.load(song, std::nullopt, std::nullopt, false);
    ASSERT_TRUE(waitUntil([&] { return m.realtimePlayer().hasData(); }));
    // Settings a preset would put elsewhere: the overall width and an off group switch.
    m.settings().setWidthPct(118.0);
    m.settings().setDynamicsEnabled(false);
    m.settings().setDrive(0.3);
    m.settings().setTarget(*model::MasterTarget::withID("apple"));
    m.verifyMaster();
    ASSERT_TRUE(waitUntil([&] { return !m.isWorking(); }, 60000));
    ASSERT_TRUE(m.report()) << m.status() << " " << m.errorMessage().value_or("");
    const std::string package = scratch.file("sessions/Demo.velmar");
    m.saveSession(package);
    EXPECT_FALSE(m.isSessionDirty());

    RoundTripModel& o = fresh(opened, bridge::test::enginePath());
    o.loadSession(package, [](model::SessionFileRole, const QString&) { return model::MissingFileResolution::cancel(); });
    ASSERT_TRUE(waitUntil([&] { return o.realtimePlayer().hasData(); }));
    EXPECT_EQ(o.status(), "Opened session: Demo.");
    // A band without its scope fields is the stereo, minimum-phase band the live chain makes of it.
    model::MasteringState reopened = o.currentMasteringState();
    model::MasteringState saved = m.currentMasteringState();
    reopened.eqBands = settings::normalizedEQScopeRouting(reopened.eqBands);
    saved.eqBands = settings::normalizedEQScopeRouting(saved.eqBands);
    expectEverySettingEqual(reopened, saved);
    EXPECT_EQ(o.settings().widthPct(), 118.0);
    EXPECT_FALSE(o.settings().dynamicsEnabled());
    EXPECT_FALSE(o.isSessionDirty());
    o.verifyMaster();
    ASSERT_TRUE(waitUntil([&] { return !o.isWorking(); }, 60000));
    ASSERT_TRUE(o.report()) << o.status() << " " << o.errorMessage().value_or("");
    // The engine's results are bit-identical run to run: the same settings master to the same report.
    // Copies: the report is read by value, and a reference into the read would dangle.
    const model::MasterReport first = *m.report();
    const model::MasterReport again = *o.report();
    EXPECT_EQ(again.target, "apple");
    EXPECT_EQ(again.target, first.target);
    EXPECT_EQ(again.preset, first.preset);
    EXPECT_EQ(again.intensity, first.intensity);
    EXPECT_TRUE(again.before == first.before);
    EXPECT_TRUE(again.after == first.after);
    EXPECT_EQ(again.limiterGainReductionDB, first.limiterGainReductionDB);
    EXPECT_EQ(again.makeupGainDB, first.makeupGainDB);
}

// The exclusive whole-file lock of a recovery copy's lease, on its own open file description.
bool lockWholeFile(int fd) {
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &whole) == 0;
}

// Whether another holder could take the exclusive lock on `path` now.
bool lockIsFree(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    const bool free = lockWholeFile(fd);
    ::close(fd);
    return free;
}

TEST_F(SessionRoundTripTest, AClaimedRecoveryCopyOpensDirtyAndStaysLockedWhileItsCandidateLives) {
    const std::string song = scratch.file("Song.wav");
    writeSong(song, 0.3);
    RoundTripModel& m = fresh(saver, bridge::test::fakeEnginePath());
    m.load(song, std::nullopt, std::nullopt, false);
    settle();
    std::filesystem::create_directories(scratch.file("copy"));
    const std::string package = scratch.file("copy/Session.velmar");
    m.saveSession(package);
    const std::string lockFile = scratch.file("copy/owner.lock");
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(lockWholeFile(fd));

    std::optional<model::SessionRecoveryCandidate> candidate = model::SessionRecoveryCandidate{
        {model::Uuid::random(), model::Uuid::random(), "Song", model::Date::now(), std::nullopt},
        package,
        std::make_shared<const model::SessionRecoveryLease>(scratch.file("copy"), fd)};
    RoundTripModel& o = fresh(opened, bridge::test::fakeEnginePath());
    o.loadSession(package, [](model::SessionFileRole, const QString&) { return model::MissingFileResolution::cancel(); },
                  candidate);
    EXPECT_TRUE(o.isSessionDirty());
    EXPECT_FALSE(o.currentSessionURL());
    // Named as the copy's record names the work, not by its package ("Session.velmar").
    EXPECT_EQ(o.status(), "Recovered Song. Save Session to keep this recovered work.");
    EXPECT_FALSE(lockIsFree(lockFile));
    candidate.reset();
    EXPECT_TRUE(lockIsFree(lockFile));
}

TEST(SessionRecoveryRecord, WritesItsKeysInOrderAndLeavesOutAnAbsentOriginal) {
    model::SessionRecoveryRecord record;
    record.id = *model::Uuid::parse("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
    record.documentID = *model::Uuid::parse("1A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
    record.name = "My Song";
    record.savedAt = model::Date{12.5};
    EXPECT_EQ(model::encode(record), R"({"id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D",)"
                                     R"("documentID":"1A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","name":"My Song",)"
                                     R"("savedAt":12.5})");
    record.originalSessionPath = "/music/My Song.velmar";
    const model::SessionRecoveryRecord back = model::decode<model::SessionRecoveryRecord>(model::encode(record));
    EXPECT_EQ(back.originalSessionPath, record.originalSessionPath);
    EXPECT_EQ(back.savedAt.secondsSinceReferenceDate, 12.5);
}

TEST(StemAnalysisSignature, StoredTokensKeepTheirFirstThreeParts) {
    const std::vector<std::string> stored = {"/m/a.wav|deClick 40%>deHum|-1.5|extra|more", "/m/b.wav|none|0.0",
                                             "/m/c.wav|x", "", "a||b|c"};
    const std::vector<std::string> expected = {"/m/a.wav|deClick 40%>deHum|-1.5", "/m/b.wav|none|0.0", "/m/c.wav|x",
                                               "", "a||b"};
    EXPECT_EQ(RoundTripModel::normalizedStemAnalysisSignature(stored), expected);
}

TEST_F(SessionRoundTripTest, AStoredStemEQThatDoesNotFitTheSongIsRefused) {
    const std::string song = scratch.file("Song.wav");
    writeSong(song, 0.3);
    RoundTripModel& m = fresh(saver, bridge::test::fakeEnginePath());
    m.load(song, std::nullopt, std::nullopt, false);
    settle();
    const std::string package = scratch.file("sessions/Stereo.velmar");
    m.saveSession(package);
    // Two parts where a prepared stem EQ has four: the files exist, the state still does not fit.
    model::StereoStemEQState state;
    state.model = "htdemucs";
    for (const char* name : {"Vocals", "Drums"}) {
        model::Stem stem;
        stem.name = name;
        stem.url = QUrl::fromLocalFile(QString::fromStdString(package + "/Audio/" + name + ".wav"));
        stem.sourceURL = stem.url;
        stem.eq = std::vector<model::EQBandParam>(7);
        std::ofstream(package + "/Audio/" + name + ".wav") << "audio";
        state.sources.push_back(stem);
    }
    model::Json doc = model::parseJson(readText(package + "/session.json"));
    doc["stereoStemEQ"] = model::toJson(state);
    std::ofstream(package + "/session.json", std::ios::trunc) << doc.dump();

    RoundTripModel& o = fresh(opened, bridge::test::fakeEnginePath());
    EXPECT_THROW(o.loadSession(package, [](model::SessionFileRole, const QString&) {
        return model::MissingFileResolution::cancel();
    }),
                 model::StereoStemEQError);
    EXPECT_FALSE(o.settings().stereoStemEQ());
}

// The four copies a saved session keeps of a stem EQ's targets.
std::vector<std::string> stemEQCopies(const std::string& folder) {
    std::vector<std::string> paths;
    for (int i = 1; i <= 4; ++i) paths.push_back(folder + "/stem-eq-" + std::to_string(i) + ".wav");
    return paths;
}

TEST_F(SessionRoundTripTest, AStemEQReopensOnTheSessionsOwnCopiesOrFailsTheOpenUntouched) {
    const std::string song = scratch.file("Song.wav");
    writeSong(song, 0.4);
    RoundTripModel& m = fresh(saver, bridge::test::fakeEnginePath());
    m.load(song, std::nullopt, std::nullopt, false);
    ASSERT_TRUE(waitUntil([&] { return m.realtimePlayer().hasData(); }));
    const std::string prepared = scratch.file("prepared");
    std::filesystem::create_directories(prepared);
    m.settings().setStereoStemEQ(
        stereo_stem_eq_fixture::preparedState(stereo_stem_eq_fixture::writeTargets(prepared, "target-", 0.4)));
    const std::string package = scratch.file("sessions/Stereo.velmar");
    m.saveSession(package);
    // After the save the live state plays the package's copies.
    const std::vector<std::string> copies = stemEQCopies(package + "/Audio");
    ASSERT_TRUE(m.settings().stereoStemEQ());
    EXPECT_EQ(stereo_stem_eq_fixture::localPaths(*m.settings().stereoStemEQ()), copies);

    const auto cancel = [](model::SessionFileRole, const QString&) { return model::MissingFileResolution::cancel(); };
    RoundTripModel& o = fresh(opened, bridge::test::fakeEnginePath());
    o.loadSession(package, cancel);
    ASSERT_TRUE(o.settings().stereoStemEQ());
    EXPECT_EQ(stereo_stem_eq_fixture::localPaths(*o.settings().stereoStemEQ()), copies);
    EXPECT_EQ(o.settings().stereoStemEQ()->model, "htdemucs");

    // A legacy single-file session finds the copies beside it.
    const std::string legacyFolder = scratch.file("legacy");
    std::filesystem::create_directories(legacyFolder);
    std::filesystem::copy_file(package + "/session.json", legacyFolder + "/Stereo.velmarsession");
    for (int i = 1; i <= 4; ++i) {
        const std::string name = "stem-eq-" + std::to_string(i) + ".wav";
        std::filesystem::copy_file(package + "/Audio/" + name, legacyFolder + "/" + name);
    }
    RoundTripModel& l = fresh(opened, bridge::test::fakeEnginePath());
    l.loadSession(legacyFolder + "/Stereo.velmarsession", cancel);
    ASSERT_TRUE(l.settings().stereoStemEQ());
    EXPECT_EQ(stereo_stem_eq_fixture::localPaths(*l.settings().stereoStemEQ()), stemEQCopies(legacyFolder));

    // The package without the third target's copy: the open fails and leaves the open document
    // (the legacy session's song and stem EQ) as it was.
    std::filesystem::remove(package + "/Audio/stem-eq-3.wav");
    const auto stateBefore = l.settings().stereoStemEQ();
    const auto songBefore = l.inputURL();
    try {
        l.loadSession(package, cancel);
        ADD_FAILURE() << "the open succeeded";
    } catch (const model::StereoStemEQError& error) {
        EXPECT_EQ(error.kind(), model::StereoStemEQError::Kind::invalidPreparation);
    }
    EXPECT_EQ(l.settings().stereoStemEQ(), stateBefore);
    EXPECT_EQ(l.inputURL(), songBefore);
}

// Every sample of an audio file, interleaved; empty when it cannot be read.
std::vector<float> stemEQSamples(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return {};
    std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
    const sf_count_t read = sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    samples.resize(static_cast<std::size_t>(read * info.channels));
    return samples;
}

double stemEQLargestDifference(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size() || a.empty()) return std::numeric_limits<double>::infinity();
    double largest = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::abs(double(a[i]) - double(b[i])));
    return largest;
}

TEST_F(SessionRoundTripTest, RealEngineMastersTheStemEQDifferenceAndReopensToTheSameReport) {
    // One second of a sine, and four targets that are a quarter of it each.
    const std::string song = scratch.file("Sine.wav");
    writeSong(song, 0.4, 48000);
    const std::string prepared = scratch.file("prepared");
    std::filesystem::create_directories(prepared);
    const auto targets = stereo_stem_eq_fixture::writeTargets(prepared, "target-", 0.4, 48000);
    RoundTripModel& m = fresh(saver, bridge::test::enginePath());
    m.load(song, std::nullopt, std::nullopt, false);
    ASSERT_TRUE(waitUntil([&] { return m.realtimePlayer().hasData(); }));
    const auto master = [&](RoundTripModel& model) {
        model.verifyMaster();
        EXPECT_TRUE(waitUntil([&] { return !model.isWorking(); }, 60000));
        EXPECT_TRUE(model.report()) << model.status() << " " << model.errorMessage().value_or("");
        return model.report().value_or(model::MasterReport{});
    };
    // The master's samples, read before the next render replaces its file.
    const auto masteredSamples = [&] { return stemEQSamples(m.masteredURL().value_or("")); };
    const model::MasterReport plain = master(m);
    const std::vector<float> plainAudio = masteredSamples();
    ASSERT_FALSE(plainAudio.empty());

    // Flat curves add nothing: the plain master.
    m.settings().setStereoStemEQ(stereo_stem_eq_fixture::preparedState(targets));
    const model::MasterReport flat = master(m);
    EXPECT_LE(stemEQLargestDifference(masteredSamples(), plainAudio), 1e-6);
    EXPECT_NEAR(flat.makeupGainDB, plain.makeupGainDB, 1e-6);
    EXPECT_NEAR(flat.after.lufs, plain.after.lufs, 1e-6);
    EXPECT_NEAR(flat.after.truePeakDB, plain.after.truePeakDB, 1e-6);

    // +6 dB at the sine's frequency on the vocals (a quarter of the song): the song the chain
    // masters is 1.25 times as loud there, about 1.9 dB less make-up gain.
    StereoStemBandsBinding vocals = m.stereoStemBands(model::StereoStemTarget::vocals);
    std::vector<model::EQBandParam> bands = vocals.get();
    bands[3].freq = 440.0;
    bands[3].gain = 6.0;
    vocals.set(bands);
    const model::MasterReport lifted = master(m);
    EXPECT_GT(stemEQLargestDifference(masteredSamples(), plainAudio), 1e-3);
    EXPECT_GT(plain.makeupGainDB - lifted.makeupGainDB, 1.0);

    m.saveSnapshot(std::nullopt);
    const std::string package = scratch.file("sessions/Sine.velmar");
    m.saveSession(package);
    RoundTripModel& o = fresh(opened, bridge::test::enginePath());
    o.loadSession(package, [](model::SessionFileRole, const QString&) { return model::MissingFileResolution::cancel(); });
    ASSERT_TRUE(waitUntil([&] { return o.realtimePlayer().hasData(); }));
    ASSERT_TRUE(o.settings().stereoStemEQ());
    EXPECT_EQ(o.snapshots().size(), 1u);
    const model::MasterReport again = master(o);
    EXPECT_TRUE(again.before == lifted.before);
    EXPECT_TRUE(again.after == lifted.after);
    EXPECT_EQ(again.makeupGainDB, lifted.makeupGainDB);
    EXPECT_EQ(again.limiterGainReductionDB, lifted.limiterGainReductionDB);
}

}  // namespace session_round_trip_test
}  // namespace velmar::document
