// Changing which stems an open session holds: adding files, giving a stem a new file, removing a
// stem, with the memory check that guards adding and replacing. Each operation checks first,
// records one undo step and then writes the stem list once; that write re-sums and reloads.
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <exception>

#include "bridge/engine_runner.h"
#include "bridge/input_file_check.h"
#include "document/app_model.h"
#include "document/stems/stem_session.h"
#include "document/stems/stem_session_work.h"
#include "model/records/file_url.h"

namespace velmar::document {

namespace {

constexpr size_t STEM_EDIT_MAX_STEMS = 12;
constexpr size_t STEM_EDIT_MIN_STEMS = 2;

// The file's name without its extension, as a new stem is named.
std::string stemEditFileName(const QUrl& url) {
    return QFileInfo(QString::fromStdString(model::localFilePath(url))).completeBaseName().toStdString();
}

}  // namespace

std::vector<playback::AudioFileFacts> StemsJob::stemMemoryFacts(const std::vector<std::string>& paths) const {
    std::vector<playback::AudioFileFacts> facts;
    facts.reserve(paths.size());
    for (const std::string& path : paths) {
        playback::AudioFileFacts file = playback::audioFileFacts(path);
        if (!file.readable && engine_ && !bridge::inputFileProblem(path)) {
            // M4A, AAC and the like: the engine's decoded copy is what the loader reads too, and
            // it stays cached for the sum that follows.
            try {
                const std::string decoded =
                    engine_->decodeCache().resolvedPath(path, bridge::EngineRunner::nativeExtensions());
                if (decoded != path) {
                    playback::AudioFileFacts measured = playback::audioFileFacts(decoded);
                    measured.name = file.name;
                    file = measured;
                }
            } catch (const std::exception&) {
                // No decoder reads it either: it stays unreadable.
            }
        }
        facts.push_back(std::move(file));
    }
    return facts;
}

bool StemsJob::affordsStemSet(const std::vector<std::string>& paths) {
    const double device = player_->outputSampleRate();
    const double rate = device > 8000.0 ? device : 48000.0;
    const playback::SystemMemory memory =
        services_.playerOptions.systemMemory ? services_.playerOptions.systemMemory() : playback::SystemMemory::read();
    const auto estimate = playback::StemMemoryEstimate::estimate(stemMemoryFacts(paths), rate, memory);
    switch (stemMemoryVerdict(estimate.peakBytes, estimate.availableBytes)) {
    case StemMemoryVerdict::refuse:
        showStemRefusal("Not enough memory for these stems", estimate.refusalMessage(),
                        playback::StemMemoryEstimate::refusalSummary(estimate.peakBytes, estimate.availableBytes));
        return false;
    case StemMemoryVerdict::warn:
        setPendingStemMemoryWarning(
            playback::StemMemoryEstimate::pressureWarning(estimate.residentBytes, estimate.availableBytes));
        return true;
    case StemMemoryVerdict::ample:
        setPendingStemMemoryWarning(std::nullopt);
        return true;
    }
    return true;
}

bool StemsJob::affordsStems(const std::vector<std::string>& urls) {
    std::vector<std::string> paths = stemPaths(stems_);
    paths.insert(paths.end(), urls.begin(), urls.end());
    return affordsStemSet(paths);
}

std::optional<std::string> StemsJob::addStemsBlockedReason() const {
    if (!stems_.empty() && stems_.size() >= STEM_EDIT_MAX_STEMS) return std::string("A session holds up to 12 stems.");
    return std::nullopt;
}

void StemsJob::addStems(const std::vector<std::string>& urls) {
    if (stems_.empty()) return;
    std::vector<std::string> fresh;
    for (const std::string& url : urls) {
        const QUrl candidate = model::fileURL(url);
        const bool known = std::any_of(stems_.begin(), stems_.end(),
                                       [&candidate](const model::Stem& stem) { return stem.sourceURL == candidate; });
        if (!known) fresh.push_back(url);
    }
    if (fresh.empty()) {
        showStemError("Those stems are already in this session.");
        return;
    }
    if (stems_.size() >= STEM_EDIT_MAX_STEMS) {
        showStemError("This session already holds the maximum of 12 stems.");
        return;
    }
    const size_t free = STEM_EDIT_MAX_STEMS - stems_.size();
    if (fresh.size() > free) {
        const std::string n = std::to_string(free);
        showStemError("Only " + n + (free == 1 ? " more stem fits" : " more stems fit") +
                      " in this session, so the first " + n + " were added.");
        fresh.resize(free);
    }
    if (!affordsStems(fresh)) return;
    checkpoint();
    std::vector<model::Stem> added;
    added.reserve(fresh.size());
    for (const std::string& url : fresh) added.push_back(newStem(url));
    modifyStems([&added](std::vector<model::Stem>& stems) { stems.insert(stems.end(), added.begin(), added.end()); });
    updateSessionDirtyState();
}

void StemsJob::replaceStem(size_t index, const std::string& url) {
    if (index >= stems_.size()) return;
    const model::Stem old = stems_[index];
    const QUrl file = model::fileURL(url);
    if (file == old.sourceURL) return;
    std::vector<std::string> paths = stemPaths(stems_);
    paths[index] = url;
    if (!affordsStemSet(paths)) return;
    const bool previewing = (stemRepairPreview_ && stemRepairPreview_->stemID == old.id) ||
                            (stemPreviewStemID_ && *stemPreviewStemID_ == old.id);
    if (previewing) stopStemRepairPreview(true);
    checkpoint();

    model::Stem stem = newStem(url);
    // A name the user typed stays; one still taken from the old file follows the new file.
    if (old.name != stemEditFileName(old.sourceURL)) stem.name = old.name;
    stem.gainDB = old.gainDB;
    const std::vector<model::EQBandParam> ids = stem.eq;
    stem.eq = old.eq;
    for (size_t i = 0; i < stem.eq.size() && i < ids.size(); ++i) stem.eq[i].id = ids[i].id;
    stem.compression = old.compression;
    stem.compressionMode = old.compressionMode;
    stem.compressionMix = old.compressionMix;

    forgetStem(old);
    modifyStems([index, &stem](std::vector<model::Stem>& stems) { stems[index] = stem; });
    updateSessionDirtyState();
    // The old stem's repaired copy stays while the undo step just recorded refers to it.
    pruneStemRepairCache();
}

void StemsJob::removeStem(size_t index) {
    if (index >= stems_.size() || stems_.size() <= STEM_EDIT_MIN_STEMS) return;
    const model::Stem stem = stems_[index];
    const bool previewing = (stemRepairPreview_ && stemRepairPreview_->stemID == stem.id) ||
                            (stemPreviewStemID_ && *stemPreviewStemID_ == stem.id);
    if (previewing) stopStemRepairPreview(true);
    checkpoint();
    forgetStem(stem);
    modifyStems([index](std::vector<model::Stem>& stems) { stems.erase(stems.begin() + static_cast<std::ptrdiff_t>(index)); });
    updateSessionDirtyState();
    pruneStemRepairCache();
}

void StemsJob::forgetStem(const model::Stem& stem) {
    const model::Uuid id = stem.id;
    // Its preview and any repair job still running for it.
    if ((stemRepairPreview_ && stemRepairPreview_->stemID == id) || (stemPreviewStemID_ && *stemPreviewStemID_ == id)) {
        stopStemRepairPreview(true);
    }
    // Its smooth EQ reset has nothing left to glide.
    if (stemWork_->eqGlide && stemWork_->eqGlide->stemID == id) {
        auto& reset = work_.task(WorkTask::stemEQResetTask);
        if (reset == stemWork_->eqGlide->task) reset->cancel(), reset.reset();
        stemWork_->eqGlide.reset();
    }
    auto& processes = work_.stemRepairProcesses();
    if (const auto it = processes.find(id); it != processes.end()) {
        if (it->second) it->second->terminate();
        processes.erase(it);
    }
    if (stemRepairFindings_.count(id) != 0) modifyStemRepairFindings([&id](auto& table) { table.erase(id); });
    if (stemRepairScanSources_.count(id) != 0) modifyStemRepairScanSources([&id](auto& table) { table.erase(id); });
    if (stemRepairSpectrograms_.count(id) != 0) modifyStemRepairSpectrograms([&id](auto& table) { table.erase(id); });
    // Every write of the mute and solo sets re-sends the monitor gains, also when the id was absent.
    modifyMutedStems([&id](std::vector<model::Uuid>& muted) { std::erase(muted, id); });
    modifySoloedStems([&id](std::vector<model::Uuid>& soloed) { std::erase(soloed, id); });
    if (stemRepairDraft_.count(id) != 0) modifyStemRepairDraft([&id](auto& table) { table.erase(id); });
    stemRepairUndoURLs_.erase(id);
    if (stemRepairError_.count(id) != 0) modifyStemRepairError([&id](auto& table) { table.erase(id); });
    if (stemRepairBusy_.count(id) != 0) modifyStemRepairBusy([&id](StemSet& busy) { busy.erase(id); });
    if (stemWaves_.count(id) != 0) modifyStemWaves([&id](auto& table) { table.erase(id); });
    if (stemDurations_.count(id) != 0) modifyStemDurations([&id](auto& table) { table.erase(id); });
    stemWaveSource_.erase(id);
}

}  // namespace velmar::document
