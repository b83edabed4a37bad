#include "settings/mastering_state_transfer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "settings/eq_scope_routing.h"

namespace velmar::settings {

// The mastering settings a state holds exactly as the store does (store form REQ or OPT in
// mastering_settings.h) move as they are, in the table's order; the OWN rows and the state's own
// members are moved by hand below.
#define VELMAR_STATE_TRANSFER_ROW(X, name, Type, neutral, live, state, preset, request, engine, option, suggestion, \
                                  key, apply, lo, hi, store, Name, ...)                                           \
    VELMAR_STATE_TRANSFER_##store(X, name, Name)
#define VELMAR_STATE_TRANSFER_REQ(X, name, Name) X(name, Name)
#define VELMAR_STATE_TRANSFER_OPT(X, name, Name) X(name, Name)
#define VELMAR_STATE_TRANSFER_OWN(X, name, Name)
#define VELMAR_STATE_TRANSFER_NO(X, name, Name)

bool MasteringStateDocument::fileExists(const std::string& path) const {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

namespace {

// The alignment delay may be a fraction of a sample (the repair corrects it as such); a value
// that is not finite counts as none.
double masteringStateDelaySamples(double samples) { return std::isfinite(samples) ? samples : 0.0; }

bool masteringStateSamePath(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    return a.has_value() == b.has_value() && (!a || *a == *b);
}

}  // namespace

model::MasteringState captureMasteringState(const SettingsStore& store, const MasteringStateDocument& document) {
    model::MasteringState st;
    st.selectedPresetID = document.selectedPresetID();
#define VELMAR_STATE_CAPTURE(name, Name) st.name = store.name();
    VELMAR_MASTERING_SETTINGS_WITH(VELMAR_STATE_TRANSFER_ROW, VELMAR_STATE_CAPTURE)
#undef VELMAR_STATE_CAPTURE
    st.sootheMidOnly = store.sootheStereo() == "mid";
    st.processingRevision = store.processingRevision();
    st.clarity = store.clarity().sanitized();
    st.precision = store.precision().sanitized();
    st.alignDelaySamples = store.alignDelaySamples();
    st.eqBands = store.eqBands();
    st.deNoiseProfilePath = document.deNoiseProfilePath();
    st.referenceMatchProfile = store.referenceMatchProfile();
    st.eqBandsBeforeReferenceMatch = store.eqBandsBeforeReferenceMatch();
    st.referenceMatchSnapshot = document.referenceMatchSnapshot();
    st.referenceProfileMatched = store.referenceProfileMatched();
    st.repairedSourcePath = document.repairedSourcePath();
    st.repairTuning = store.repairTuning();
    st.repairHistory = document.repairHistory();
    st.repairHistoryNeedsReplay = store.repairHistoryNeedsReplay();
    st.repairSelectionStart = store.repairSelectionStart();
    st.repairSelectionEnd = store.repairSelectionEnd();
    st.stems = document.stems();
    st.stemSessionName = document.stemSessionName();
    st.stereoStemEQ = store.stereoStemEQ();
    st.smartIntent = document.smartIntent();
    return st;
}

void applyMasteringState(const model::MasteringState& st, SettingsStore& store, MasteringStateDocument& document) {
    const std::optional<std::string> oldRepairedPath = document.repairedSourcePath();
    document.setSelectedPresetID(st.selectedPresetID);
    if (st.smartIntent) document.setSmartIntent(*st.smartIntent);
#define VELMAR_STATE_APPLY(name, Name) store.set##Name(st.name);
    VELMAR_MASTERING_SETTINGS_WITH(VELMAR_STATE_TRANSFER_ROW, VELMAR_STATE_APPLY)
#undef VELMAR_STATE_APPLY
    store.setProcessingRevision(st.processingRevision ? static_cast<int>(std::clamp<int64_t>(*st.processingRevision, 1, 3))
                                                      : 1);
    store.setClarity(st.clarity.value_or(startClarity()).sanitized());
    store.setPrecision(st.precision.value_or(model::PrecisionSettings{}).sanitized());
    store.setClarityDeltaListen(false);
    store.setSootheDeltaListen(false);
    store.setResonanceListenID(std::nullopt);
    store.setSaturatorSoloBand(std::nullopt);

    store.setEqBandsBeforeReferenceMatch(st.eqBandsBeforeReferenceMatch);
    document.storeReferenceMatchSnapshot(st.referenceMatchSnapshot);
    store.setReferenceProfileMatched(st.referenceProfileMatched && st.referenceMatchSnapshot.has_value());
    store.setReferenceMatchProfile(st.referenceMatchProfile);

    store.setAlignDelaySamples(masteringStateDelaySamples(st.alignDelaySamples));
    store.setEqBands(normalizedEQScopeRouting(st.eqBands));
    if (st.deNoiseProfilePath && !st.deNoiseProfilePath->empty()) {
        document.setDeNoiseProfilePath(st.deNoiseProfilePath);
    } else {
        document.setDeNoiseProfilePath(std::nullopt);
        store.setDeNoiseProfileLearned(false);
    }
    store.setRepairSelectionStart(st.repairSelectionStart);
    store.setRepairSelectionEnd(st.repairSelectionEnd);

    // Stems and the repaired source: the document's own steps, in this order.
    store.setStereoStemEQ(st.stereoStemEQ);
    if (!(document.stems() == st.stems)) {
        std::vector<model::Stem> stems = st.stems;
        std::vector<model::Uuid> present;
        for (model::Stem& stem : stems) {
            present.push_back(stem.id);
            if (stem.url == stem.sourceURL) continue;
            const QString local = stem.url.toLocalFile();
            if (!local.isEmpty() && document.fileExists(local.toStdString())) continue;
            // Its processed copy is gone: the stem plays its source again, unrepaired.
            stem.url = stem.sourceURL;
            stem.bakedRepair.reset();
            stem.repairHistory.clear();
        }
        document.setStems(stems);
        document.setStemSessionName(st.stemSessionName);
        document.keepMonitoredStems(present);
    }
    store.setRepairTuning(st.repairTuning.sanitized());
    document.setRepairHistory(st.repairHistory);
    store.setRepairHistoryNeedsReplay(st.repairHistoryNeedsReplay);
    std::vector<std::optional<QUrl>> undoStack;
    for (const model::RepairHistoryEntry& entry : st.repairHistory) undoStack.push_back(entry.previousSourceURL);
    document.setRepairUndoStack(undoStack);

    if (!masteringStateSamePath(st.repairedSourcePath, oldRepairedPath)) {
        const bool exists = st.repairedSourcePath && !st.repairedSourcePath->empty() &&
                            document.fileExists(*st.repairedSourcePath);
        document.setRepairedSourcePath(exists ? st.repairedSourcePath : std::nullopt);
        document.reloadAfterRepairSourceChange(RESTORED_PRIOR_SOURCE_STATUS);
    }
}

#undef VELMAR_STATE_TRANSFER_ROW
#undef VELMAR_STATE_TRANSFER_REQ
#undef VELMAR_STATE_TRANSFER_OPT
#undef VELMAR_STATE_TRANSFER_OWN
#undef VELMAR_STATE_TRANSFER_NO

}  // namespace velmar::settings
