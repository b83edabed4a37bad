// Stem repair passes: the draft's tool amounts, applying a pass onto the stem's current file,
// taking the newest pass back, reverting to the dropped file, cancelling a stem's job, and the
// one rule every stem repair job follows to decide whether it may still finish.
#include "document/core/stem_repair_preview.h"

#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <system_error>

#include "bridge/engine_runner.h"
#include "bridge/render_process_handle.h"
#include "document/app_model.h"

namespace velmar::document {

namespace {

constexpr size_t STEM_REPAIR_MAX_PASSES = 80;
constexpr size_t STEM_REPAIR_UNDO_FILES = 12;
constexpr double STEM_PASS_MIN_SPAN_SEC = 0.02;
constexpr double STEM_PASS_ADOPT_TOLERANCE_SEC = 0.001;
// How often a finished job looks again whether the stems' reload is done.
constexpr double STEM_RELOAD_POLL_SEC = 0.05;
constexpr const char* STEM_PASS_PASSAGE_MESSAGE = "Choose a valid passage for this repair. Spectral Repair needs a selection.";
constexpr const char* STEM_PASS_LIMIT_MESSAGE =
    "This stem has 80 repair passes. Remove an unneeded pass before adding another.";

std::pair<double, double> stemPassSpan(const model::StemRepair& repair) {
    if (repair.regionStart && repair.regionEnd &&
        std::abs(*repair.regionEnd - *repair.regionStart) > STEM_PASS_MIN_SPAN_SEC) {
        return {std::min(*repair.regionStart, *repair.regionEnd), std::max(*repair.regionStart, *repair.regionEnd)};
    }
    return {0.0, 0.0};
}

std::string stemPassPath(const QUrl& url) { return url.toLocalFile().toStdString(); }

void stemPassDelete(const std::string& path) {
    if (path.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

// The repair of the newest enabled record that engages a tool.
std::optional<model::StemRepair> stemPassBaked(const std::vector<model::StemRepairRecord>& history) {
    for (auto it = history.rbegin(); it != history.rend(); ++it) {
        if (it->enabled.value_or(true) && !it->repair.engaged().empty()) return it->repair;
    }
    return std::nullopt;
}

}  // namespace

bool StemsJob::stemJobHandleOwns(const std::shared_ptr<bridge::RenderProcessHandle>& registered,
                                 const std::shared_ptr<bridge::RenderProcessHandle>& handle) {
    return handle && registered.get() == handle.get();
}

std::optional<size_t> StemsJob::stemJobStem(const StemJobClaim& claim) const {
    for (size_t i = 0; i < stems_.size(); ++i) {
        const model::Stem& stem = stems_[i];
        if (stem.id != claim.id || stem.url != claim.url) continue;
        if (claim.sourceURL && stem.sourceURL != *claim.sourceURL) continue;
        return i;
    }
    return std::nullopt;
}

bool StemsJob::stemJobCurrent(const StemJobClaim& claim) const {
    auto& processes = const_cast<WorkRegistry&>(work_).stemRepairProcesses();
    const auto it = processes.find(claim.id);
    return it != processes.end() && stemJobHandleOwns(it->second, claim.handle);
}

double StemsJob::stemRepairDuration(const model::Stem& stem) const {
    const auto measured = stemDurations_.find(stem.id);
    return measured != stemDurations_.end() ? measured->second : player_->duration();
}

std::shared_ptr<bridge::RenderProcessHandle> StemsJob::claimStemRepairJob(const model::Uuid& id) {
    auto handle = std::make_shared<bridge::RenderProcessHandle>();
    auto& processes = work_.stemRepairProcesses();
    if (const auto it = processes.find(id); it != processes.end() && it->second) it->second->terminate();
    processes[id] = handle;
    modifyStemRepairBusy([&id](StemSet& busy) { busy.insert(id); });
    if (stemRepairError_.count(id) != 0) modifyStemRepairError([&id](StemTable<std::string>& e) { e.erase(id); });
    return handle;
}

void StemsJob::releaseStemRepairJob(const StemJobClaim& claim) {
    if (!stemJobCurrent(claim)) return;
    work_.stemRepairProcesses().erase(claim.id);
    if (stemRepairBusy_.count(claim.id) != 0) modifyStemRepairBusy([&claim](StemSet& busy) { busy.erase(claim.id); });
}

void StemsJob::afterStemReload(std::function<void(AppModel&)> then) {
    const uint64_t generation = sessionGeneration_;
    const std::weak_ptr<AppModel*> weak = life_;
    // Shared so the poll can schedule itself again.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [weak, generation, then, poll] {
        const auto life = weak.lock();
        if (!life) return;
        AppModel& model = **life;
        if (model.sessionGeneration_ != generation) return;
        const scheduling::TaskHandle& reload = model.work_.task(WorkTask::stemReloadTask);
        if (reload && !reload->finished()) {
            model.services_.scheduler->schedule(STEM_RELOAD_POLL_SEC, [poll] { (*poll)(); });
            return;
        }
        // The poll holds itself only while it waits.
        const auto done = then;
        *poll = nullptr;
        done(model);
    };
    (*poll)();
}

StemsJob::StemPassRender StemsJob::stemPassRender() const {
    return [](const bridge::EngineRunner& engine, const std::string& source, const std::string& output,
              const model::StemRepair& draft, const std::shared_ptr<bridge::RenderProcessHandle>& handle) {
        renderStemRepair(engine, source, output, draft, handle);
    };
}

void StemsJob::setStemRepair(double amount, model::StemRepairTool tool, const model::Stem& stem) {
    model::StemRepair draft = stemRepair(stem);
    draft.setAmount(tool, amount);
    storeStemDraft(stem, draft, true);
    scheduleStemPreviewRefresh(stem);
}

std::vector<std::string> StemsJob::boundedStemRepairUndoCache(const std::vector<std::string>& paths) {
    if (paths.size() <= STEM_REPAIR_UNDO_FILES) return paths;
    return std::vector<std::string>(paths.end() - static_cast<std::ptrdiff_t>(STEM_REPAIR_UNDO_FILES), paths.end());
}

void StemsJob::applyStemRepair(int index) {
    if (index < 0 || static_cast<size_t>(index) >= stems_.size()) return;
    const model::Stem stem = stems_[static_cast<size_t>(index)];
    const std::optional<model::StemRepair> validated = stemRepair(stem).validated(stemRepairDuration(stem));
    if (!validated) {
        modifyStemRepairError([&stem](StemTable<std::string>& e) { e[stem.id] = STEM_PASS_PASSAGE_MESSAGE; });
        return;
    }
    if (validated->engaged().empty() || !engine_ || stemRepairBusy_.count(stem.id) != 0) return;
    if (stem.repairHistory.size() >= STEM_REPAIR_MAX_PASSES) {
        modifyStemRepairError([&stem](StemTable<std::string>& e) { e[stem.id] = STEM_PASS_LIMIT_MESSAGE; });
        return;
    }
    // The preview already rendered exactly this pass over the same span: its file is the pass.
    std::optional<std::string> adopted;
    if (stemRepairPreview_ && stemRepairPreview_->stemID == stem.id && stemRepairPreview_->repair == *validated) {
        const auto span = stemPassSpan(*validated);
        const StemPreviewRange processed = stemRepairPreview_->processedRange;
        if (std::abs(processed.start - span.first) < STEM_PASS_ADOPT_TOLERANCE_SEC &&
            std::abs(processed.end - span.second) < STEM_PASS_ADOPT_TOLERANCE_SEC) {
            adopted = stemRepairPreview_->url;
        }
    }
    if (adopted) stemRepairWorkingURLs_.insert(*adopted);
    stopStemRepairPreview(!adopted);
    const StemJobClaim claim{stem.id, claimStemRepairJob(stem.id), stem.url, std::nullopt};

    std::string output;
    try {
        output = (std::filesystem::path(stemRepairFolder()) /
                  (stem.id.text() + "_" + model::Uuid::random().text() + ".wav"))
                     .string();
    } catch (const std::exception& error) {
        stemPassDone(claim, *validated, output, adopted, friendlyEngineMessage(error));
        return;
    }
    stemRepairWorkingURLs_.insert(output);
    QPointer<AppModel> guard(&model());
    const model::StemRepair repair = *validated;
    if (adopted) {
        std::error_code moved;
        std::filesystem::rename(*adopted, output, moved);
        const std::optional<std::string> failure =
            moved ? std::optional<std::string>(friendlyEngineMessage(std::system_error(moved))) : std::nullopt;
        QMetaObject::invokeMethod(
            QThreadPool::globalInstance(),
            [guard, claim, repair, output, adopted, failure] {
                if (guard) guard->stemPassDone(claim, repair, output, adopted, failure);
            },
            Qt::QueuedConnection);
        return;
    }
    std::shared_ptr<const bridge::EngineRunner> runner = engine_;
    const StemPassRender render = stemPassRender();
    const std::string source = stemPassPath(stem.url);
    QThreadPool::globalInstance()->start([=] {
        std::optional<std::string> failure;
        try {
            render(*runner, source, output, repair, claim.handle);
        } catch (const std::exception& error) {
            failure = friendlyEngineMessage(error);
        }
        QMetaObject::invokeMethod(
            QThreadPool::globalInstance(),
            [guard, claim, repair, output, failure] {
                if (guard) guard->stemPassDone(claim, repair, output, std::nullopt, failure);
            },
            Qt::QueuedConnection);
    });
}

void StemsJob::stemPassDone(const StemJobClaim& claim, const model::StemRepair& validated, const std::string& output,
                            const std::optional<std::string>& adopted, const std::optional<std::string>& failure) {
    const bool current = stemJobCurrent(claim) && !claim.handle->cancelled();
    const std::optional<size_t> position = current && !failure ? stemJobStem(claim) : std::nullopt;
    const auto finish = [output, adopted](StemsJob& job, bool committed) {
        if (!output.empty()) {
            job.stemRepairWorkingURLs_.erase(output);
            if (!committed) stemPassDelete(output);
        }
        if (adopted) {
            job.stemRepairWorkingURLs_.erase(*adopted);
            // A take-over that failed leaves the preview's file to nobody.
            if (!committed) stemPassDelete(*adopted);
        }
    };
    if (!position) {
        if (failure && current) {
            modifyStemRepairError([&](StemTable<std::string>& e) { e[claim.id] = *failure; });
        }
        finish(*this, false);
        releaseStemRepairJob(claim);
        return;
    }

    checkpoint();
    const size_t at = *position;
    std::vector<std::string>& undo = stemRepairUndoURLs_[claim.id];
    undo.push_back(stemPassPath(claim.url));
    if (undo.size() > STEM_REPAIR_UNDO_FILES) undo = boundedStemRepairUndoCache(undo);
    model::StemRepairRecord record;
    record.id = model::Uuid::random();
    record.repair = validated;
    record.appliedAt = model::Date::now();
    modifyStems([&](std::vector<model::Stem>& stems) {
        model::Stem& stem = stems[at];
        stem.url = QUrl::fromLocalFile(QString::fromStdString(output));
        stem.bakedRepair = validated;
        stem.repairHistory.push_back(record);
    });
    modifyStemRepairDraft([&](StemTable<model::StemRepair>& drafts) { drafts[claim.id] = freshStemRepair(); });
    if (stemRepairFindings_.count(claim.id) != 0) modifyStemRepairFindings([&](auto& t) { t.erase(claim.id); });
    if (stemRepairSpectrograms_.count(claim.id) != 0) modifyStemRepairSpectrograms([&](auto& t) { t.erase(claim.id); });
    // The stem stays busy until the reload that the new file started is done and the folder purged,
    // so the next pass starts from the stem as it plays now.
    afterStemReload([claim, finish](AppModel& model) {
        finish(model, true);
        model.pruneStemRepairCache();
        model.releaseStemRepairJob(claim);
    });
}

void StemsJob::undoLastStemRepair(int index) {
    if (index < 0 || static_cast<size_t>(index) >= stems_.size()) return;
    const model::Stem stem = stems_[static_cast<size_t>(index)];
    if (stem.repairHistory.empty() || stemRepairBusy_.count(stem.id) != 0 || !engine_) return;
    if (stemRepairPreview_ && stemRepairPreview_->stemID == stem.id) stopStemRepairPreview(true);
    storeStemDraft(stem, freshStemRepair(), true);
    std::vector<model::StemRepairRecord> remaining = stem.repairHistory;
    remaining.pop_back();
    std::vector<std::string>& undo = stemRepairUndoURLs_[stem.id];
    std::error_code error;
    if (!undo.empty() && std::filesystem::is_regular_file(undo.back(), error)) {
        const std::string previous = undo.back();
        checkpoint();
        undo.pop_back();
        const size_t at = static_cast<size_t>(index);
        modifyStems([&](std::vector<model::Stem>& stems) {
            stems[at].url = QUrl::fromLocalFile(QString::fromStdString(previous));
            stems[at].repairHistory = remaining;
            stems[at].bakedRepair = stemPassBaked(remaining);
        });
        afterStemReload([](AppModel& model) { model.pruneStemRepairCache(); });
        return;
    }
    rebuildStemRepairHistory(stem, remaining);
}

void StemsJob::revertStemRepair(int index, bool checkpointing) {
    if (index < 0 || static_cast<size_t>(index) >= stems_.size()) return;
    const model::Stem stem = stems_[static_cast<size_t>(index)];
    cancelStemRepair(stem);
    if (stemRepairPreview_ && stemRepairPreview_->stemID == stem.id) stopStemRepairPreview(true);
    storeStemDraft(stem, freshStemRepair(), true);
    if (!stem.bakedRepair && stem.repairHistory.empty()) return;
    if (checkpointing) checkpoint();
    const size_t at = static_cast<size_t>(index);
    modifyStems([&](std::vector<model::Stem>& stems) {
        stems[at].url = stems[at].sourceURL;
        stems[at].bakedRepair.reset();
        stems[at].repairHistory.clear();
    });
    stemRepairUndoURLs_[stem.id].clear();
    afterStemReload([](AppModel& model) { model.pruneStemRepairCache(); });
}

void StemsJob::cancelStemRepair(const model::Stem& stem) {
    if (stemPreviewStemID_ == stem.id) stopStemRepairPreview(true);
    auto& processes = work_.stemRepairProcesses();
    if (const auto it = processes.find(stem.id); it != processes.end()) {
        if (it->second) it->second->terminate();
        processes.erase(it);
    }
    if (stemRepairBusy_.count(stem.id) != 0) modifyStemRepairBusy([&stem](StemSet& busy) { busy.erase(stem.id); });
    if (stemRepairError_.count(stem.id) != 0) modifyStemRepairError([&stem](StemTable<std::string>& e) { e.erase(stem.id); });
}

}  // namespace velmar::document
