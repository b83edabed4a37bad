// Capturing and applying a mastering state: identity, the repairs on the way in, the listening
// toggles, the stems and the repaired source through a recording document.
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "settings/eq_scope_routing.h"
#include "settings/history_controller.h"
#include "settings/mastering_state_transfer.h"
#include "settings/settings_store.h"

namespace mastering_state_transfer_test {

using namespace velmar;
using settings::SettingsStore;

struct RecordingDocument final : settings::MasteringStateDocument {
    std::string preset = "universal";
    model::SmartIntent intent = model::SmartIntent::balanced;
    std::optional<std::string> noiseProfile;
    std::optional<model::ReferenceMatchSnapshot> snapshot;
    std::vector<model::Stem> stemList;
    std::optional<std::string> sessionName;
    std::vector<model::Uuid> muted, soloed;
    std::vector<model::RepairHistoryEntry> history;
    std::vector<std::optional<QUrl>> undoStack;
    std::optional<std::string> repaired;
    std::vector<std::string> reloads;
    int stemAssignments = 0;
    std::function<void()> onStems;  // a change hook run by the stems' assignment

    std::string selectedPresetID() const override { return preset; }
    void setSelectedPresetID(const std::string& id) override { preset = id; }
    model::SmartIntent smartIntent() const override { return intent; }
    void setSmartIntent(model::SmartIntent value) override { intent = value; }
    std::optional<std::string> deNoiseProfilePath() const override { return noiseProfile; }
    void setDeNoiseProfilePath(const std::optional<std::string>& path) override { noiseProfile = path; }
    std::optional<model::ReferenceMatchSnapshot> referenceMatchSnapshot() const override { return snapshot; }
    void storeReferenceMatchSnapshot(const std::optional<model::ReferenceMatchSnapshot>& s) override { snapshot = s; }
    std::vector<model::Stem> stems() const override { return stemList; }
    void setStems(const std::vector<model::Stem>& stems) override {
        stemList = stems;
        ++stemAssignments;
        if (onStems) onStems();
    }
    std::optional<std::string> stemSessionName() const override { return sessionName; }
    void setStemSessionName(const std::optional<std::string>& name) override { sessionName = name; }
    void keepMonitoredStems(const std::vector<model::Uuid>& present) override {
        const auto absent = [&](const model::Uuid& id) { return std::find(present.begin(), present.end(), id) == present.end(); };
        std::erase_if(muted, absent);
        std::erase_if(soloed, absent);
    }
    std::vector<model::RepairHistoryEntry> repairHistory() const override { return history; }
    void setRepairHistory(const std::vector<model::RepairHistoryEntry>& h) override { history = h; }
    void setRepairUndoStack(const std::vector<std::optional<QUrl>>& stack) override { undoStack = stack; }
    std::optional<std::string> repairedSourcePath() const override { return repaired; }
    void setRepairedSourcePath(const std::optional<std::string>& path) override { repaired = path; }
    void reloadAfterRepairSourceChange(const std::string& status) override { reloads.push_back(status); }
};

std::string touch(const QTemporaryDir& dir, const char* name) {
    const std::string path = dir.filePath(name).toStdString();
    std::ofstream(path) << "x";
    return path;
}

model::Stem stem(const char* name, const std::string& url, const std::string& source) {
    model::Stem s;
    s.id = model::Uuid::random();
    s.name = name;
    s.url = QUrl::fromLocalFile(QString::fromStdString(url));
    s.sourceURL = QUrl::fromLocalFile(QString::fromStdString(source));
    return s;
}

// A store and document away from their start values in every part of the state.
void edit(SettingsStore& store, RecordingDocument& doc, const QTemporaryDir& dir) {
    store.setDrive(0.4);
    store.setWidthHighPct(130.0);
    store.setSootheStereo("mid");
    store.setProcessingRevision(2);
    model::ClaritySettings clarity = store.clarity();
    clarity.enabled = true;
    clarity.amount = 0.7;
    store.setClarity(clarity);
    store.setDynEqSensitivity({0.1, 0.2, 0.3, 0.4, 0.5, 0.6});
    store.setAlignDelaySamples(17);
    store.setDeNoiseProfileLearned(true);
    store.setRepairSelectionStart(1.5);
    store.setEqBands(settings::normalizedEQScopeRouting(store.eqBands()));
    doc.preset = "warm";
    doc.intent = model::SmartIntent::competitive;
    doc.noiseProfile = touch(dir, "noise-profile.json");
    doc.stemList = {stem("drums", touch(dir, "drums.wav"), touch(dir, "drums.wav"))};
    doc.sessionName = "Band";
    doc.repaired = touch(dir, "repaired.wav");
}

TEST(MasteringStateTransfer, CaptureThenApplyIsIdentity) {
    QTemporaryDir dir;
    SettingsStore store;
    RecordingDocument doc;
    edit(store, doc, dir);
    const model::MasteringState captured = settings::captureMasteringState(store, doc);
    EXPECT_TRUE(captured.sootheMidOnly);
    EXPECT_EQ(captured.processingRevision, 2);
    EXPECT_EQ(captured.smartIntent, model::SmartIntent::competitive);
    EXPECT_EQ(captured.alignDelaySamples, 17.0);
    EXPECT_EQ(captured, settings::captureMasteringState(store, doc));  // deterministic

    // Applied onto fresh settings, it brings every value back.
    SettingsStore other;
    RecordingDocument otherDoc;
    settings::applyMasteringState(captured, other, otherDoc);
    EXPECT_EQ(settings::captureMasteringState(other, otherDoc), captured);

    // Applied onto the settings it came from, nothing notifies and nothing reloads.
    int notified = 0;
    QObject::connect(&store, &SettingsStore::propertyChanged, [&](settings::Prop) { ++notified; });
    settings::applyMasteringState(captured, store, doc);
    EXPECT_EQ(notified, 0);
    EXPECT_TRUE(doc.reloads.empty());
    EXPECT_EQ(doc.stemAssignments, 0);
}

TEST(MasteringStateTransfer, ApplyRepairsWhatAStoredStateGetsWrong) {
    SettingsStore store;
    RecordingDocument doc;
    model::MasteringState state = settings::captureMasteringState(store, doc);
    state.processingRevision.reset();
    state.clarity = model::ClaritySettings{};
    state.clarity->lowHz = 50.0;
    state.smartIntent.reset();
    doc.intent = model::SmartIntent::transparent;
    state.referenceProfileMatched = true;  // but no snapshot
    state.deNoiseProfilePath = std::string();
    state.deNoiseProfileLearned = true;
    settings::applyMasteringState(state, store, doc);
    EXPECT_EQ(store.processingRevision(), 1);
    EXPECT_EQ(store.clarity().lowHz, 300.0);
    EXPECT_EQ(doc.intent, model::SmartIntent::transparent);  // no intent in the state: kept
    EXPECT_FALSE(store.referenceProfileMatched());
    EXPECT_FALSE(store.deNoiseProfileLearned());
    EXPECT_EQ(doc.noiseProfile, std::nullopt);
    state.processingRevision = 7;
    state.clarity.reset();
    settings::applyMasteringState(state, store, doc);
    EXPECT_EQ(store.processingRevision(), 3);
    EXPECT_EQ(store.clarity(), settings::startClarity());
    state.processingRevision = 0;
    settings::applyMasteringState(state, store, doc);
    EXPECT_EQ(store.processingRevision(), 1);
}

TEST(MasteringStateTransfer, ApplyEndsSomeListeningAndKeepsTheRest) {
    SettingsStore store;
    RecordingDocument doc;
    const model::MasteringState state = settings::captureMasteringState(store, doc);
    store.setClarityDeltaListen(true);
    store.setSootheDeltaListen(true);
    store.setSaturatorSoloBand(1);
    store.setResonanceListenID(std::string("n"));
    store.setAirDeltaListen(true);
    store.setDynEqSoloBand(2);
    settings::applyMasteringState(state, store, doc);
    EXPECT_FALSE(store.clarityDeltaListen());
    EXPECT_FALSE(store.sootheDeltaListen());
    EXPECT_FALSE(store.saturatorSoloBand());
    EXPECT_FALSE(store.resonanceListenID());
    EXPECT_TRUE(store.airDeltaListen());
    EXPECT_EQ(store.dynEqSoloBand(), 2);
}

TEST(MasteringStateTransfer, StemsFallBackToTheirSourceWhenTheProcessedCopyIsGone) {
    QTemporaryDir dir;
    SettingsStore store;
    RecordingDocument doc;
    model::MasteringState state = settings::captureMasteringState(store, doc);
    const std::string source = touch(dir, "bass.wav");
    model::Stem gone = stem("bass", dir.filePath("bass-processed.wav").toStdString(), source);
    gone.bakedRepair = model::StemRepair{};
    gone.repairHistory.resize(1);
    model::Stem kept = stem("keys", touch(dir, "keys-processed.wav"), touch(dir, "keys.wav"));
    kept.bakedRepair = model::StemRepair{};
    state.stems = {gone, kept};
    state.stemSessionName = "Session";
    const model::Uuid stale = model::Uuid::random();
    doc.muted = {stale, kept.id};
    doc.soloed = {stale};
    settings::applyMasteringState(state, store, doc);
    ASSERT_EQ(doc.stemList.size(), 2u);
    EXPECT_EQ(doc.stemList[0].url.toLocalFile().toStdString(), source);
    EXPECT_FALSE(doc.stemList[0].bakedRepair);
    EXPECT_TRUE(doc.stemList[0].repairHistory.empty());
    EXPECT_EQ(doc.stemList[1], kept);
    EXPECT_EQ(doc.sessionName, std::optional<std::string>("Session"));
    EXPECT_EQ(doc.muted, std::vector<model::Uuid>{kept.id});
    EXPECT_TRUE(doc.soloed.empty());

    // The same stems with another session name leave the name as it is.
    doc.stemList = state.stems;
    state.stemSessionName = "Renamed";
    settings::applyMasteringState(state, store, doc);
    EXPECT_EQ(doc.sessionName, std::optional<std::string>("Session"));
}

TEST(MasteringStateTransfer, RepairedSourceComesBackOnlyWhileItsFileExists) {
    QTemporaryDir dir;
    SettingsStore store;
    RecordingDocument doc;
    model::MasteringState state = settings::captureMasteringState(store, doc);
    model::RepairHistoryEntry entry;
    entry.previousSourceURL = QUrl::fromLocalFile(dir.filePath("before.wav"));
    state.repairHistory = {entry, model::RepairHistoryEntry{}};
    state.repairedSourcePath = touch(dir, "repaired.wav");
    settings::applyMasteringState(state, store, doc);
    EXPECT_EQ(doc.repaired, state.repairedSourcePath);
    EXPECT_EQ(doc.reloads, std::vector<std::string>{"Restored prior source."});
    EXPECT_EQ(doc.undoStack, (std::vector<std::optional<QUrl>>{entry.previousSourceURL, std::nullopt}));

    settings::applyMasteringState(state, store, doc);  // the same path: no reload
    EXPECT_EQ(doc.reloads.size(), 1u);

    state.repairedSourcePath = dir.filePath("deleted.wav").toStdString();
    settings::applyMasteringState(state, store, doc);
    EXPECT_EQ(doc.repaired, std::nullopt);  // gone: the input file is the source again
    EXPECT_EQ(doc.reloads.size(), 2u);
}

// Applies through the history, as undo and version loads do.
struct HistoryOverTransfer final : settings::HistoryHost {
    SettingsStore& store;
    RecordingDocument& doc;
    HistoryOverTransfer(SettingsStore& s, RecordingDocument& d) : store(s), doc(d) {}
    model::MasteringState currentMasteringState() const override { return settings::captureMasteringState(store, doc); }
    void writeMasteringState(const model::MasteringState& state) override {
        settings::applyMasteringState(state, store, doc);
    }
    bool historyLocked() const override { return false; }
    void setCanUndo(bool) override {}
    void setCanRedo(bool) override {}
    void advanceHistoryRevision() override {}
    void clearLoadedSnapshot() override {}
    void setTransientStatus(const std::string&, double) override {}
};

TEST(MasteringStateTransfer, AHooksCheckpointDuringApplyAddsNothing) {
    QTemporaryDir dir;
    SettingsStore store;
    RecordingDocument doc;
    HistoryOverTransfer host(store, doc);
    settings::HistoryController history(host);
    model::MasteringState state = settings::captureMasteringState(store, doc);
    state.stems = {stem("vox", touch(dir, "vox.wav"), touch(dir, "vox.wav"))};
    doc.onStems = [&] { history.checkpoint(); };
    history.applyMasteringState(state);
    EXPECT_EQ(doc.stemAssignments, 1);
    EXPECT_TRUE(history.undoStack().empty());
    EXPECT_FALSE(history.isRestoringMasteringState());
    history.checkpoint();  // outside the application it records again
    EXPECT_EQ(history.undoStack().size(), 1u);
}

}  // namespace mastering_state_transfer_test
