// Settings the repair tools derive from the audio itself: a learned noise profile, which
// De-noise then uses, and the De-clip threshold suggested by a clipping measurement. Each is one
// engine run off the main thread, one at a time, reported on the status line.
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "bridge/engine_runner.h"
#include "bridge/private_temp_folder.h"
#include "document/app_model.h"
#include "text/decimal_rounding.h"

namespace velmar::document {

namespace {

constexpr double CLIP_THRESHOLD_LOW_DB = -6.0;
constexpr double CLIP_THRESHOLD_HIGH_DB = 0.0;
// A suggestion this close to the threshold in force changes nothing and takes no undo step.
constexpr double CLIP_THRESHOLD_SAME_DB = 0.001;
constexpr double CLIP_STATUS_SEC = 3.2;

}  // namespace

std::pair<double, double> RepairJob::noiseClipRegion() const {
    const std::optional<double> a = store_.repairSelectionStart();
    const std::optional<double> b = store_.repairSelectionEnd();
    // 0 to 0 is the whole file to the engine (for learning: its quietest frames).
    if (!a || !b) return {0.0, 0.0};
    return {std::min(*a, *b), std::max(*a, *b)};
}

std::string RepairJob::deClipDetectionSignature() const {
    const auto [start, end] = noiseClipRegion();
    return effectiveInputURL().value_or(std::string()) + "|" + text::fixed_text(start, 4) + "|" +
           text::fixed_text(end, 4);
}

std::optional<model::ClipThresholdSuggestion> RepairJob::currentDeClipDetectionResult() const {
    if (store_.deClipDetectionSignature() != std::optional<std::string>(deClipDetectionSignature())) return std::nullopt;
    return store_.deClipDetectionResult();
}

void RepairJob::learnNoiseProfile() {
    const std::optional<std::string> source = effectiveInputURL();
    if (!engine_ || !source || store_.deNoiseIsLearning()) return;
    store_.setDeNoiseIsLearning(true);
    setStatus("Learning noise profile\u2026");
    const auto [start, end] = noiseClipRegion();
    const std::string path = *source;
    const auto handle = startDiagnosisProcess(WorkProcess::noiseLearnProcess);
    const uint64_t session = sessionGeneration_;
    QPointer<AppModel> guard(&model());
    std::shared_ptr<const bridge::EngineRunner> runner = engine_;
    QThreadPool::globalInstance()->start([guard, runner, path, start, end, handle, session] {
        // The profile file is made new and private (never an entry someone else planted); a
        // failed run removes it again.
        std::optional<std::string> profile;
        try {
            bridge::PrivateTempFile file = runner->tempFolder().createFile("velmar_noise_profile_", ".json");
            file.closeFd();
            runner->learnNoise(path, file.path(), start, end, diagnosisRegistrar(handle));
            profile = file.keep();
        } catch (const std::exception&) {
            profile.reset();
        }
        QMetaObject::invokeMethod(
            QThreadPool::globalInstance(),
            [guard, profile = std::move(profile), handle, session] {
                if (guard) {
                    guard->noiseProfileLearned(profile, handle, session);
                } else if (profile) {
                    std::error_code ignored;
                    std::filesystem::remove(*profile, ignored);
                }
            },
            Qt::QueuedConnection);
    });
}

void RepairJob::noiseProfileLearned(const std::optional<std::string>& profile,
                                    const std::shared_ptr<bridge::RenderProcessHandle>& handle, uint64_t session) {
    if (!diagnosisLanded(WorkProcess::noiseLearnProcess, handle, session)) {
        // The session's work ended: a profile made meanwhile belongs to nobody.
        if (profile) {
            std::error_code ignored;
            std::filesystem::remove(*profile, ignored);
        }
        return;
    }
    store_.setDeNoiseIsLearning(false);
    if (!profile) {
        setStatus("Noise profile learn failed.");
        return;
    }
    checkpoint();
    noiseProfiles_.enter(*profile);
    setDeNoiseProfileURL(profile);
    store_.setDeNoiseProfileLearned(true);
    setStatus("Noise profile learned. Raise DE-NOISE to apply it.");
    updateSessionDirtyState();
    // The profile it replaced lives on in the undo step just taken; any older one may not.
    releaseUnusedNoiseProfiles();
}

void RepairJob::clearNoiseProfile(bool recordUndo) {
    if (!store_.deNoiseProfileLearned() && !deNoiseProfileURL_) return;
    if (recordUndo) checkpoint();
    setDeNoiseProfileURL(std::nullopt);
    store_.setDeNoiseProfileLearned(false);
    releaseUnusedNoiseProfiles();
}

void RepairJob::releaseUnusedNoiseProfiles() {
    std::set<std::string> inUse;
    const auto add = [&inUse](const std::optional<std::string>& path) {
        if (path) inUse.insert(*path);
    };
    const auto addHistory = [&add](const std::vector<model::RepairHistoryEntry>& entries) {
        for (const model::RepairHistoryEntry& entry : entries) {
            if (entry.operation) add(entry.operation->params.noiseProfilePath);
        }
    };
    const auto addState = [&](const model::MasteringState& state) {
        add(state.deNoiseProfilePath);
        addHistory(state.repairHistory);
    };
    add(deNoiseProfileURL_);
    addHistory(repairHistory_);
    const settings::HistoryController& steps = history();
    for (const model::MasteringState& state : steps.undoStack()) addState(state);
    for (const model::MasteringState& state : steps.redoStack()) addState(state);
    for (const model::MasterSnapshot& version : snapshots_) addState(version.state);
    for (const auto& rendering : repairRenderProfiles_) inUse.insert(rendering.second);
    for (const std::string& unused : noiseProfiles_.release(inUse)) {
        std::error_code ignored;
        std::filesystem::remove(unused, ignored);
    }
}

void RepairJob::suggestClipThreshold() {
    const std::optional<std::string> source = effectiveInputURL();
    if (!engine_ || !source || store_.deClipSuggestBusy()) return;
    store_.setDeClipSuggestBusy(true);
    store_.setDeClipDetectionResult(std::nullopt);
    store_.setDeClipDetectionSignature(std::nullopt);
    setStatus("Scanning for clipping\u2026");
    const auto [start, end] = noiseClipRegion();
    const std::string signature = deClipDetectionSignature();
    const std::string scope =
        store_.repairSelectionStart() && store_.repairSelectionEnd() ? "the selection" : "the whole track";
    const std::string path = *source;
    const auto handle = startDiagnosisProcess(WorkProcess::clipDetectProcess);
    const uint64_t session = sessionGeneration_;
    QPointer<AppModel> guard(&model());
    std::shared_ptr<const bridge::EngineRunner> runner = engine_;
    QThreadPool::globalInstance()->start([guard, runner, path, start, end, signature, scope, handle, session] {
        std::optional<model::ClipThresholdSuggestion> found;
        try {
            found = runner->suggestClipThreshold(path, start, end, diagnosisRegistrar(handle));
        } catch (const std::exception&) {
            found.reset();
        }
        QMetaObject::invokeMethod(
            QThreadPool::globalInstance(),
            [guard, found = std::move(found), signature, scope, handle, session] {
                if (guard) guard->clipThresholdSuggested(found, signature, scope, handle, session);
            },
            Qt::QueuedConnection);
    });
}

void RepairJob::clipThresholdSuggested(const std::optional<model::ClipThresholdSuggestion>& found,
                                       const std::string& signature, const std::string& scope,
                                       const std::shared_ptr<bridge::RenderProcessHandle>& handle, uint64_t session) {
    if (!diagnosisLanded(WorkProcess::clipDetectProcess, handle, session)) return;
    store_.setDeClipSuggestBusy(false);
    if (!found) {
        setTransientStatus("Could not analyze clipping.", CLIP_STATUS_SEC);
        return;
    }
    // The source or the selection moved meanwhile: the result belongs to neither.
    if (deClipDetectionSignature() != signature) return;
    store_.setDeClipDetectionResult(found);
    store_.setDeClipDetectionSignature(signature);
    if (!found->clippingDetected) {
        setTransientStatus("No clipping detected in " + scope + ".", CLIP_STATUS_SEC);
        return;
    }
    const double suggested = std::clamp(found->clipThresholdDB, CLIP_THRESHOLD_LOW_DB, CLIP_THRESHOLD_HIGH_DB);
    if (std::abs(suggested - store_.deClipThresholdDB()) > CLIP_THRESHOLD_SAME_DB) {
        checkpoint();
        store_.setDeClipThresholdDB(suggested);
    }
    setTransientStatus("Clipping detected. Suggested De-clip threshold: " + text::fixed_text(suggested, 2) + " dBFS",
                       CLIP_STATUS_SEC);
}

void RepairJob::dismissDeClipDetectionResult() {
    store_.setDeClipDetectionResult(std::nullopt);
    store_.setDeClipDetectionSignature(std::nullopt);
    if (status_.rfind("No clipping detected", 0) == 0 || status_.rfind("Clipping detected", 0) == 0) {
        if (transientReset_) services_.scheduler->cancel(*transientReset_);
        transientReset_.reset();
        setStatus(std::string());
    }
}

}  // namespace velmar::document
