// Saved versions A–D: capturing, loading, renaming and deleting versions of the mastering
// controls, the labels every view shows, and rebuilding versions from a session package (each
// file a version names is found again in the package's media folder, never at a stored path).
#include <sys/stat.h>

#include <QString>
#include <QUrl>

#include <array>
#include <cmath>
#include <map>

#include "document/app_model.h"
#include "document/session/session_open.h"
#include "model/records/file_url.h"
#include "model/records/json_io.h"
#include "model/records/record.h"
#include "model/records/value_rules.h"
#include "model/source/stereo_stem_eq.h"

namespace velmar::document {

namespace {

constexpr std::size_t SESSION_VERSIONS_CAP = 4;
constexpr std::array<const char*, 4> SESSION_VERSIONS_LETTERS{"A", "B", "C", "D"};
constexpr double SESSION_VERSIONS_PLAUSIBLE_LIMIT = 100000.0;
constexpr std::size_t SESSION_VERSIONS_NAME_LIMIT = 80;
constexpr double SESSION_VERSIONS_STATUS_SECONDS = 3.2;

bool sessionVersionsExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

std::string sessionVersionsTrimmed(const std::string& text) {
    return QString::fromStdString(text).trimmed().toStdString();
}

// Every floating-point number of a written value: finite and at most 100,000 either way.
bool sessionVersionsJsonPlausible(const model::Json& value) {
    if (value.is_number_float()) {
        const double number = value.get<double>();
        return std::isfinite(number) && std::abs(number) <= SESSION_VERSIONS_PLAUSIBLE_LIMIT;
    }
    if (value.is_array() || value.is_object()) {
        for (const auto& child : value) {
            if (!sessionVersionsJsonPlausible(child)) return false;
        }
    }
    return true;
}

bool sessionVersionsWithinLimits(const model::MasteringState& s) {
    const auto six = [](std::size_t n) { return n == 6; };
    if (s.eqBands.size() > 8) return false;
    if (s.eqBandsBeforeReferenceMatch && s.eqBandsBeforeReferenceMatch->size() > 8) return false;
    if (s.referenceMatchSnapshot && s.referenceMatchSnapshot->eqBands.size() > 8) return false;
    if (s.saturatorBands.size() != 3) return false;
    if (!six(s.dynEqSensitivity.size()) || !six(s.dynEqRangeDB.size()) || !six(s.dynEqResponse.size()) ||
        !six(s.dynEqQ.size()) || !six(s.dynEqType.size()) || !six(s.dynEqFreq.size()) || !six(s.dynEqMode.size())) {
        return false;
    }
    if (s.stems.size() > 12) return false;
    for (const model::Stem& stem : s.stems) {
        if (stem.eq.size() > 7) return false;
    }
    if (s.repairHistory.size() > 64) return false;
    if (s.resonanceNotches.size() > 4) return false;
    return model::MasterTarget::withID(s.target.id).has_value();
}

bool sessionVersionsIndexFits(int index, std::size_t count) {
    return index >= 0 && static_cast<std::size_t>(index) < count;
}

QUrl sessionVersionsFileURL(const std::string& path) {
    return model::fileURL(path);
}

}  // namespace

bool SessionJob::savedVersionNumbersArePlausible(const model::MasteringState& state) {
    try {
        return sessionVersionsJsonPlausible(model::toJson(state));
    } catch (const std::exception&) {
        // A value the record cannot write (NaN, infinity) is not plausible.
        return false;
    }
}

std::optional<model::MasterSnapshot> SessionJob::restoredVersion(const model::SavedMasterVersion& saved,
                                                               const std::string& folder,
                                                               const model::MissingFileResolver& resolve) {
    model::MasterSnapshot snapshot = saved.snapshot;
    model::MasteringState& state = snapshot.state;
    if (!sessionVersionsWithinLimits(state) || !savedVersionNumbersArePlausible(state)) return std::nullopt;
    state.target = *model::MasterTarget::withID(state.target.id);

    // Stored paths are never trusted: every file comes from the package by name.
    state.repairedSourcePath.reset();
    state.deNoiseProfilePath.reset();
    for (model::RepairHistoryEntry& entry : state.repairHistory) {
        entry.previousSourceURL.reset();
        if (entry.operation) entry.operation->params.noiseProfilePath.reset();
    }
    if (saved.repairedSourceFileName) {
        const auto found = existingSessionSidecarURL(folder, *saved.repairedSourceFileName);
        if (!found) return std::nullopt;
        state.repairedSourcePath = *found;
    }
    if (saved.noiseProfileFileName) {
        const auto found = existingSessionSidecarURL(folder, *saved.noiseProfileFileName);
        if (!found) return std::nullopt;
        state.deNoiseProfilePath = *found;
    }
    if (state.deNoiseProfileLearned && !saved.noiseProfileFileName) return std::nullopt;
    for (const auto& [index, name] : saved.repairHistorySourceFileNames) {
        if (!sessionVersionsIndexFits(index, state.repairHistory.size())) return std::nullopt;
        const auto found = existingSessionSidecarURL(folder, name);
        if (!found) return std::nullopt;
        state.repairHistory[static_cast<std::size_t>(index)].previousSourceURL = sessionVersionsFileURL(*found);
    }
    for (const auto& [index, name] : saved.repairHistoryNoiseProfileFileNames) {
        if (!sessionVersionsIndexFits(index, state.repairHistory.size())) return std::nullopt;
        const auto found = existingSessionSidecarURL(folder, name);
        auto& operation = state.repairHistory[static_cast<std::size_t>(index)].operation;
        if (!found || !operation) return std::nullopt;
        operation->params.noiseProfilePath = *found;
    }
    for (std::size_t j = 0; j < state.stems.size(); ++j) {
        model::Stem& stem = state.stems[j];
        if (!sessionVersionsExists(model::localFilePath(stem.sourceURL))) {
            const model::MissingFileResolution answer = resolve(model::SessionFileRole::stem, stem.sourceURL.toLocalFile());
            if (answer.kind != model::MissingFileResolution::Kind::relocated) return std::nullopt;
            stem.sourceURL = answer.url;
        }
        stem.url = stem.sourceURL;
        if (const auto named = saved.stemRepairedFileNames.find(static_cast<int>(j));
            named != saved.stemRepairedFileNames.end()) {
            const auto found = existingSessionSidecarURL(folder, named->second);
            if (!found) return std::nullopt;
            stem.url = sessionVersionsFileURL(*found);
        } else if (stem.bakedRepair || !stem.repairHistory.empty()) {
            return std::nullopt;  // its repaired audio is gone
        }
    }
    if (state.stereoStemEQ) {
        try {
            state.stereoStemEQ = state.stereoStemEQ->validated();
        } catch (const model::StereoStemEQError&) {
            return std::nullopt;
        }
        for (model::Stem& source : state.stereoStemEQ->sources) {
            const auto found = existingSessionSidecarURL(folder, source.url.fileName().toStdString());
            if (!found) return std::nullopt;
            source.url = sessionVersionsFileURL(*found);
            source.sourceURL = source.url;
        }
    }
    return snapshot;
}

std::vector<model::MasterSnapshot> SessionJob::restoredVersionSlots(const std::vector<model::SavedMasterVersion>& saved,
                                                                  const std::string& sessionURL,
                                                                  const model::MissingFileResolver& resolve) const {
    const std::string folder = sessionMediaFolder(sessionURL);
    std::vector<model::MasterSnapshot> out;
    const std::size_t count = std::min(saved.size(), SESSION_VERSIONS_CAP);
    for (std::size_t i = 0; i < count; ++i) {
        if (auto snapshot = restoredVersion(saved[i], folder, resolve)) out.push_back(std::move(*snapshot));
    }
    return out;
}

int SessionJob::installSessionVersions(const model::VelmarSession& session, const std::string& sessionURL,
                                     const model::MissingFileResolver& resolve) {
    const std::vector<model::SavedMasterVersion> saved =
        session.versionSlots.value_or(std::vector<model::SavedMasterVersion>{});
    std::vector<model::MasterSnapshot> restored = restoredVersionSlots(saved, sessionURL, resolve);
    std::optional<model::Uuid> loaded;
    if (session.loadedVersionID) {
        for (const model::MasterSnapshot& snapshot : restored) {
            if (snapshot.id == *session.loadedVersionID) loaded = snapshot.id;
        }
    }
    const int lost = static_cast<int>(std::min(saved.size(), SESSION_VERSIONS_CAP) - restored.size());
    setSnapshots(std::move(restored));
    setLoadedSnapshotID(loaded);
    return lost;
}

void SessionJob::reinstallSessionVersions(const model::VelmarSession& saved, const std::string& packageURL) {
    // Right after a save every file is in the package; a stem that is not found is not asked for.
    installSessionVersions(saved, packageURL, [](model::SessionFileRole, const QString&) {
        return model::MissingFileResolution::skip();
    });
}

// ---- Versions A–D ----

bool SessionJob::isAutomaticSnapshotName(const std::string& name) {
    for (const char* letter : SESSION_VERSIONS_LETTERS) {
        if (name == letter) return true;
    }
    const QString text = QString::fromStdString(name);
    const QString prefix = QStringLiteral("Version ");
    if (!text.startsWith(prefix)) return false;
    for (const QChar c : text.mid(prefix.size())) {
        if (!c.isNumber()) return false;
    }
    return true;
}

std::string SessionJob::snapshotSlotLabel(const model::MasterSnapshot& snapshot) const {
    for (std::size_t i = 0; i < snapshots_.size() && i < SESSION_VERSIONS_CAP; ++i) {
        if (snapshots_[i].id == snapshot.id) return SESSION_VERSIONS_LETTERS[i];
    }
    return snapshot.name;
}

std::optional<std::string> SessionJob::snapshotCustomName(const model::MasterSnapshot& snapshot) {
    const std::string trimmed = sessionVersionsTrimmed(snapshot.name);
    if (trimmed.empty() || isAutomaticSnapshotName(trimmed)) return std::nullopt;
    return trimmed;
}

bool SessionJob::isSnapshotCurrent(const model::MasterSnapshot& snapshot) const {
    return loadedSnapshotID_ == snapshot.id;
}

std::string SessionJob::snapshotDigest(const model::MasterSnapshot& snapshot) {
    const model::MasteringState& s = snapshot.state;
    const auto percent = [](double value) { return std::to_string(model::truncatedPercent(value)); };
    std::vector<std::string> parts{std::to_string(static_cast<long long>(std::trunc(s.target.lufs))) + " LUFS"};
    if (s.soothe > 0.01) parts.push_back("Smooth " + percent(s.soothe) + "%");
    if (s.drive > 0.01) parts.push_back("Color " + percent(s.drive) + "%");
    if (s.compression > 0.01) parts.push_back("Comp " + percent(s.compression) + "%");
    if (!s.resonanceNotches.empty()) parts.push_back("Cuts " + std::to_string(s.resonanceNotches.size()));
    std::string out;
    for (const std::string& part : parts) out += (out.empty() ? "" : " \u00B7 ") + part;
    return out;
}

void SessionJob::reindexSnapshotNames() {
    std::vector<model::MasterSnapshot> list = snapshots_;
    while (list.size() > SESSION_VERSIONS_CAP) {
        if (loadedSnapshotID_ == list.front().id) setLoadedSnapshotID(std::nullopt);
        list.erase(list.begin());
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (isAutomaticSnapshotName(list[i].name)) list[i].name = SESSION_VERSIONS_LETTERS[i];
    }
    setSnapshots(list);
}

void SessionJob::saveSnapshot(const std::optional<std::string>& named) {
    const std::string trimmed = named ? sessionVersionsTrimmed(*named) : std::string();
    model::MasterSnapshot snapshot;
    snapshot.id = model::Uuid::random();
    snapshot.name = !trimmed.empty() ? trimmed : SESSION_VERSIONS_LETTERS[std::min<std::size_t>(snapshots_.size(), 3)];
    snapshot.createdAt = model::Date::now();
    snapshot.state = currentMasteringState();
    std::vector<model::MasterSnapshot> list = snapshots_;
    list.push_back(std::move(snapshot));
    if (list.size() <= SESSION_VERSIONS_CAP) {
        setSnapshots(list);
        reindexSnapshotNames();
        setTransientStatus("Saved snapshot: " + snapshotSlotLabel(snapshots_.back()) + ".", SESSION_VERSIONS_STATUS_SECONDS);
    } else {
        if (loadedSnapshotID_ == list.front().id) setLoadedSnapshotID(std::nullopt);
        list.erase(list.begin());
        setSnapshots(list);
        reindexSnapshotNames();
        setTransientStatus("Saved " + snapshotSlotLabel(snapshots_.back()) + ". Versions are capped at " +
                               std::to_string(SESSION_VERSIONS_CAP) + ". Removed the oldest.",
                           SESSION_VERSIONS_STATUS_SECONDS);
    }
    updateSessionDirtyState();
}

void SessionJob::loadSnapshot(const model::MasterSnapshot& snapshot) {
    checkpoint();
    applyMasteringState(snapshot.state);
    setLoadedSnapshotID(snapshot.id);
    if (player_->playingReference() || player_->playingMastered()) player_->switchTo(false);
    updateSessionDirtyState();
    setTransientStatus("Loaded snapshot: " + snapshot.name + ".", SESSION_VERSIONS_STATUS_SECONDS);
}

void SessionJob::renameSnapshot(const model::MasterSnapshot& snapshot, const std::string& text) {
    std::vector<model::MasterSnapshot> list = snapshots_;
    const auto found = std::find_if(list.begin(), list.end(), [&](const auto& s) { return s.id == snapshot.id; });
    if (found == list.end()) return;
    const std::u32string codePoints = QString::fromStdString(text).trimmed().toStdU32String();
    std::string name = QString::fromStdU32String(codePoints.substr(0, SESSION_VERSIONS_NAME_LIMIT)).toStdString();
    if (name.empty()) name = snapshotSlotLabel(*found);
    found->name = name;
    setSnapshots(list);
    updateSessionDirtyState();
}

void SessionJob::deleteSnapshot(const model::MasterSnapshot& snapshot) {
    const std::string label = snapshotSlotLabel(snapshot);
    std::vector<model::MasterSnapshot> list = snapshots_;
    std::erase_if(list, [&](const auto& s) { return s.id == snapshot.id; });
    if (loadedSnapshotID_ == snapshot.id) setLoadedSnapshotID(std::nullopt);
    setSnapshots(list);
    reindexSnapshotNames();
    setTransientStatus("Deleted snapshot: " + label + ".", SESSION_VERSIONS_STATUS_SECONDS);
    updateSessionDirtyState();
}

}  // namespace velmar::document
