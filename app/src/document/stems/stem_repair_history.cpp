// A stem's repair history replayed: every enabled pass rendered again, in order, from the file
// the user dropped, so that a pass changed or removed in the middle of the stack takes the later
// ones with it; the two history edits that end in a replay; the repair controls' draft binding.
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

#include "bridge/engine_runner.h"
#include "bridge/render_process_handle.h"
#include "document/app_model.h"

namespace velmar::document {

namespace {

constexpr size_t STEM_REPLAY_MAX_RECORDS = 80;
constexpr const char* STEM_REPLAY_OUTSIDE_MESSAGE = "A repair passage is outside this stem.";

void stemReplayDelete(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

}  // namespace

struct StemsJob::StemReplayRun {
    StemJobClaim claim;
    std::string name;
    std::vector<model::StemRepairRecord> records;
    double duration = 0.0;
    std::shared_ptr<const bridge::EngineRunner> engine;
    StemPassRender render;
    std::string folder;
    size_t next = 0;
    std::string current;                // the file the next record starts from
    std::vector<std::string> undo;      // the file before each record, in record order
    std::vector<std::string> created;   // this replay's outputs
};

void StemsJob::rebuildStemRepairHistory(const model::Stem& stem, const std::vector<model::StemRepairRecord>& records) {
    if (!engine_ || stemRepairBusy_.count(stem.id) != 0 || records.size() > STEM_REPLAY_MAX_RECORDS) return;
    const double duration = stemRepairDuration(stem);
    // Disabled records too: switching one on later must not find a passage the stem lacks.
    for (const model::StemRepairRecord& record : records) {
        if (!record.repair.validated(duration)) {
            modifyStemRepairError([&stem](StemTable<std::string>& e) { e[stem.id] = STEM_REPLAY_OUTSIDE_MESSAGE; });
            return;
        }
    }
    if (stemRepairPreview_ && stemRepairPreview_->stemID == stem.id) stopStemRepairPreview(true);
    auto run = std::make_shared<StemReplayRun>();
    run->claim = {stem.id, claimStemRepairJob(stem.id), stem.url, stem.sourceURL};
    run->name = stem.name;
    run->records = records;
    run->duration = duration;
    run->engine = engine_;
    run->render = stemPassRender();
    run->current = stem.sourceURL.toLocalFile().toStdString();
    try {
        run->folder = stemRepairFolder();
    } catch (const std::exception& error) {
        stemReplayEnd(run, friendlyEngineMessage(error));
        return;
    }
    QPointer<AppModel> guard(&model());
    QMetaObject::invokeMethod(
        QThreadPool::globalInstance(), [guard, run] { if (guard) guard->stemReplayNext(run); }, Qt::QueuedConnection);
}

void StemsJob::stemReplayNext(const std::shared_ptr<StemReplayRun>& run) {
    while (run->next < run->records.size()) {
        if (!stemJobCurrent(run->claim)) return stemReplayEnd(run, std::string());
        const model::StemRepairRecord& record = run->records[run->next++];
        run->undo.push_back(run->current);
        if (!record.enabled.value_or(true) || record.repair.engaged().empty()) continue;
        const std::optional<model::StemRepair> repair = record.repair.validated(run->duration);
        if (!repair) return stemReplayEnd(run, std::string(STEM_REPLAY_OUTSIDE_MESSAGE));
        const std::string output = (std::filesystem::path(run->folder) /
                                    (run->claim.id.text() + "_" + model::Uuid::random().text() + ".wav"))
                                       .string();
        run->created.push_back(output);
        stemRepairWorkingURLs_.insert(output);
        const std::string source = run->current;
        run->current = output;
        QPointer<AppModel> guard(&model());
        const model::StemRepair rendered = *repair;
        QThreadPool::globalInstance()->start([guard, run, source, output, rendered] {
            std::optional<std::string> failure;
            try {
                run->render(*run->engine, source, output, rendered, run->claim.handle);
            } catch (const std::exception& error) {
                failure = friendlyEngineMessage(error);
            }
            QMetaObject::invokeMethod(
                QThreadPool::globalInstance(),
                [guard, run, failure] {
                    if (!guard) return;
                    if (failure) return guard->stemReplayEnd(run, *failure);
                    guard->stemReplayNext(run);
                },
                Qt::QueuedConnection);
        });
        return;
    }
    const std::optional<size_t> position = stemJobCurrent(run->claim) ? stemJobStem(run->claim) : std::nullopt;
    if (!position) return stemReplayEnd(run, std::string());

    checkpoint();
    const size_t at = *position;
    const std::optional<model::StemRepair> baked = [&]() -> std::optional<model::StemRepair> {
        for (auto it = run->records.rbegin(); it != run->records.rend(); ++it) {
            if (it->enabled.value_or(true) && !it->repair.engaged().empty()) return it->repair;
        }
        return std::nullopt;
    }();
    modifyStems([&](std::vector<model::Stem>& stems) {
        stems[at].url = QUrl::fromLocalFile(QString::fromStdString(run->current));
        stems[at].repairHistory = run->records;
        stems[at].bakedRepair = baked;
    });
    stemRepairUndoURLs_[run->claim.id] = boundedStemRepairUndoCache(run->undo);
    const model::Uuid id = run->claim.id;
    if (stemRepairFindings_.count(id) != 0) modifyStemRepairFindings([&](auto& t) { t.erase(id); });
    if (stemRepairSpectrograms_.count(id) != 0) modifyStemRepairSpectrograms([&](auto& t) { t.erase(id); });
    afterStemReload([run](AppModel& model) {
        for (const std::string& file : run->created) model.stemRepairWorkingURLs_.erase(file);
        model.pruneStemRepairCache();
        model.setStatus("Updated " + run->name + "'s repair history and rebuilt later repairs.");
        model.releaseStemRepairJob(run->claim);
    });
}

void StemsJob::stemReplayEnd(const std::shared_ptr<StemReplayRun>& run, const std::optional<std::string>& failure) {
    for (const std::string& file : run->created) {
        stemReplayDelete(file);
        stemRepairWorkingURLs_.erase(file);
    }
    if (stemJobCurrent(run->claim)) {
        // An empty text is a cancellation or a superseded stem: nothing to say.
        const bool cancelled = !failure || failure->empty() || run->claim.handle->cancelled();
        const model::Uuid id = run->claim.id;
        if (cancelled) {
            if (stemRepairError_.count(id) != 0) modifyStemRepairError([&](StemTable<std::string>& e) { e.erase(id); });
        } else {
            modifyStemRepairError([&](StemTable<std::string>& e) { e[id] = *failure; });
        }
    }
    releaseStemRepairJob(run->claim);
}

void StemsJob::updateStemRepairRecord(const model::StemRepairRecord& record, const model::Stem& stem) {
    std::vector<model::StemRepairRecord> records = stem.repairHistory;
    const auto it = std::find_if(records.begin(), records.end(),
                                 [&record](const model::StemRepairRecord& r) { return r.id == record.id; });
    if (it == records.end()) return;
    *it = record;
    rebuildStemRepairHistory(stem, records);
}

void StemsJob::removeStemRepairRecord(const model::StemRepairRecord& record, const model::Stem& stem) {
    std::vector<model::StemRepairRecord> records = stem.repairHistory;
    std::erase_if(records, [&record](const model::StemRepairRecord& r) { return r.id == record.id; });
    rebuildStemRepairHistory(stem, records);
}

StemRepairBinding StemsJob::stemRepairBinding(const model::Stem& stem) {
    const std::weak_ptr<AppModel*> weak = life_;
    StemRepairBinding binding;
    binding.get = [weak, stem]() -> model::StemRepair {
        const auto life = weak.lock();
        return life ? (*life)->stemRepair(stem) : freshStemRepair();
    };
    binding.set = [weak, stem](const model::StemRepair& draft) {
        const auto life = weak.lock();
        if (!life) return;
        AppModel& model = **life;
        if (model.stemRepairBusy_.count(stem.id) != 0) return;
        model.storeStemDraft(stem, draft, true);
        model.scheduleStemPreviewRefresh(stem);
    };
    return binding;
}

}  // namespace velmar::document
