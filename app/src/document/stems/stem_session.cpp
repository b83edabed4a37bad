// Opening a stem session: the dropped files are checked (count, duplicates, memory), one stem is
// made per file, the engine sums them into one song that loads like a dropped track, and the
// stems themselves are decoded into the live stem mix. Also the session's name and its teardown.
#include <QPointer>
#include <QString>
#include <QTextBoundaryFinder>
#include <QThreadPool>
#include <QUrl>

#include <algorithm>
#include <array>
#include <exception>
#include <filesystem>
#include <set>
#include <utility>

#include "bridge/engine_error.h"
#include "bridge/engine_runner.h"
#include "bridge/input_file_check.h"
#include "document/stems/stem_session.h"
#include "document/stems/stem_session_work.h"
#include "model/records/file_url.h"
#include "playback/engine/realtime_engine.h"
#include "playback/loading/stem_mix.h"
#include "playback/loading/stem_memory_estimate.h"

namespace velmar::document {

namespace {

constexpr const char* STEM_SESSION_ALERT_TITLE = "Couldn\u2019t Load Stems";
constexpr const char* STEM_SESSION_FALLBACK_NAME = "Stem Session";
constexpr size_t STEM_SESSION_MIN_FILES = 2;
constexpr size_t STEM_SESSION_MAX_FILES = 12;
constexpr double STEM_SESSION_TICK_SEC = 0.04;
constexpr int STEM_SESSION_NAME_LIMIT = 64;

// Folders whose name says nothing about the music in them.
constexpr std::array<const char*, 16> STEM_SESSION_GENERIC_FOLDERS = {
    "desktop", "downloads", "documents", "music", "movies", "audio",    "audio files", "bounces",
    "exports", "stems",     "stem",      "tmp",   "temp",   "untitled", "new folder",  "/"};

std::string stemSessionPath(const QUrl& url) {
    return model::localFilePath(url);
}

// The text cut to its first `limit` user-perceived characters.
QString stemSessionFirstCharacters(const QString& text, int limit) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) {
        if (++count == limit) return text.left(finder.position());
    }
    return text;
}

std::vector<QString> stemSessionCharacters(const QString& text) {
    std::vector<QString> characters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        characters.push_back(text.mid(start, finder.position() - start));
        start = finder.position();
    }
    return characters;
}

bool stemSessionTrimmed(const QString& character) {
    static const QString trimmed = QStringLiteral(" _-.0123456789");
    return character.size() == 1 && trimmed.contains(character.front());
}

// The shared start of the names, without separators and take numbers at its ends; none when
// fewer than two names or when no more than 2 characters are left.
std::optional<QString> stemSessionCommonPrefix(const std::vector<QString>& names) {
    if (names.size() < 2) return std::nullopt;
    std::vector<QString> prefix = stemSessionCharacters(names.front());
    for (size_t i = 1; i < names.size() && !prefix.empty(); ++i) {
        const std::vector<QString> other = stemSessionCharacters(names[i]);
        size_t shared = 0;
        // Characters compare as the same text however they are composed ("é" as one or two code
        // points), as the file system may hand either form.
        while (shared < prefix.size() && shared < other.size() &&
               prefix[shared].normalized(QString::NormalizationForm_C) ==
                   other[shared].normalized(QString::NormalizationForm_C)) {
            ++shared;
        }
        prefix.resize(shared);
    }
    size_t first = 0;
    size_t last = prefix.size();
    while (first < last && stemSessionTrimmed(prefix[first])) ++first;
    while (last > first && stemSessionTrimmed(prefix[last - 1])) --last;
    if (last - first <= 2) return std::nullopt;
    QString joined;
    for (size_t i = first; i < last; ++i) joined += prefix[i];
    return joined;
}

}  // namespace

StemMemoryVerdict stemMemoryVerdict(uint64_t peakBytes, uint64_t availableBytes) {
    const double available = static_cast<double>(availableBytes);
    const double peak = static_cast<double>(peakBytes);
    if (!(available * 0.85 > peak)) return StemMemoryVerdict::refuse;
    return peak > available * 0.55 ? StemMemoryVerdict::warn : StemMemoryVerdict::ample;
}

model::Stem StemsJob::newStem(const std::string& path) {
    model::Stem stem;
    stem.id = model::Uuid::random();
    stem.url = model::fileURL(path);
    stem.sourceURL = stem.url;
    // The name is text the window shows and every document stores: a file name that is not
    // UTF-8 is read as UTF-8, its stray bytes shown as U+FFFD (the file keeps its own bytes).
    stem.name = QString::fromUtf8(std::filesystem::path(path).stem().string()).toStdString();
    stem.eq = model::Stem::defaultEQ(stem.id);
    return stem;
}

void StemsJob::loadStems(const std::vector<std::string>& urls, bool performSmartAnalysis) {
    std::vector<std::string> files;
    for (const std::string& url : urls) {
        if (std::find(files.begin(), files.end(), url) == files.end()) files.push_back(url);
    }
    if (files.size() < STEM_SESSION_MIN_FILES) {
        showStemError("Stem mastering needs at least 2 files. Drop a single file to master it as a normal track.");
        return;
    }
    if (files.size() > STEM_SESSION_MAX_FILES) {
        showStemError("Velmar masters up to 12 stems at once. You dropped " + std::to_string(files.size()) + ".");
        return;
    }
    // No reader is handed a file that is not a non-empty regular one (a FIFO would hold it).
    for (const std::string& file : files) {
        if (const auto problem = bridge::inputFileProblemText(file)) {
            showStemError(*problem);
            return;
        }
    }
    if (!affordsStemSet(files)) return;
    std::vector<model::Stem> stems;
    stems.reserve(files.size());
    for (const std::string& file : files) stems.push_back(newStem(file));
    beginStemSession(std::move(stems), std::nullopt, std::nullopt, std::nullopt, performSmartAnalysis);
}

void StemsJob::beginStemSession(std::vector<model::Stem> stems, const std::optional<std::string>& named,
                                const std::optional<model::CustomPresetSettings>& restoring,
                                const std::optional<std::string>& reference, bool performSmartAnalysis,
                                std::function<void()> then) {
    // A re-sum in flight belongs to the old session.
    if (auto& reload = work_.task(WorkTask::stemReloadTask)) reload->cancel(), reload.reset();
    player_->abandonStemReload();
    setSessionGeneration(sessionGeneration_ + 1);
    const uint64_t generation = sessionGeneration_;
    if (named) {
        setStemSessionName(*named);
    } else {
        std::vector<std::string> sources;
        for (const model::Stem& stem : stems) sources.push_back(stemSessionPath(stem.sourceURL));
        setStemSessionName(inferStemSessionName(sources));
    }
    beginSummingPhase(stems);
    stopStemRepairPreview(true);
    setStemRepairDraft({});
    setStemRepairFindings({});
    setStemRepairScanSources({});
    setStemRepairSpectrograms({});
    stemRepairUndoURLs_.clear();
    setStemRepairError({});
    setDismissedStemWarnings({});
    setMutedStems({});
    setSoloedStems({});

    const bool smart = performSmartAnalysis && !restoring;
    summariseStems(stems, [generation, stems, restoring, reference, smart,
                           then = std::move(then)](AppModel& m, std::shared_ptr<StemSum> sum) {
        if (!sum->report || !sum->url) {
            if (generation != m.sessionGeneration_) return;
            m.endSummingPhase();
            m.showStemError(sum->error);
            return;
        }
        if (generation != m.sessionGeneration_) {
            m.deleteTempRender(sum->url);
            return;
        }
        const std::string url = *sum->url;
        m.stemWork_->installingStemSession = true;
        m.setStems(stems);
        m.stemWork_->installingStemSession = false;
        m.setStemReport(sum->report);
        m.stemSumURL_ = url;
        m.stemHeadroomDB_ = sum->report->headroomTrimDB;
        // The load cancels session work, which raises the generation and ends the summing display.
        m.load(url, restoring, reference, smart);
        const uint64_t loaded = m.sessionGeneration_;
        const uint64_t audio = m.player_->audioLoadGeneration();
        QPointer<AppModel> guard(&m);
        m.player_->loadStemsIntoEngine(
            m.stemPaths(stems), m.liveStemGainsDB(), sum->report->headroomTrimDB, audio, false,
            [guard, loaded, audio, url, stems, then](bool installed) {
                if (!guard) return;
                AppModel& model = *guard;
                if (loaded != model.sessionGeneration_ || audio != model.player_->audioLoadGeneration() ||
                    model.inputURL_ != url || !stemSourcesMatch(model.stems_, stems)) {
                    return;
                }
                if (!installed) {
                    const std::string message = model.player_->liveEngineError().value_or(
                        "Could not load stem audio for live monitoring.");
                    model.player_->releaseSessionAudio();
                    model.endSummingPhase();
                    model.showStemError(message);
                    return;
                }
                model.publishStemMonitorControls();
                model.endSummingPhase();
                if (then) then();
            });
    });
}

void StemsJob::summariseStems(const std::vector<model::Stem>& stems,
                              std::function<void(AppModel&, std::shared_ptr<StemSum>)> done) {
    auto sum = std::make_shared<StemSum>();
    QPointer<AppModel> guard(&model());
    // A sum that cannot start fails like one that ran, on a later turn.
    const auto failLater = [this, guard, sum, &done](std::string error) {
        sum->error = std::move(error);
        QMetaObject::invokeMethod(
            &model(), [guard, sum, done = std::move(done)] {
                if (guard) done(*guard, sum);
            },
            Qt::QueuedConnection);
    };
    if (!engine_) return failLater(bridge::EngineError::engineNotFound("engine unavailable").what());
    const std::string slug = model().filenameSlug(stemSessionName_.value_or("stems"));
    std::string output;
    try {
        // Made here, exclusively and private to the user, for the engine to fill.
        output = engine_->tempFolder().createFile("velmar_stemsum_" + slug + "_", ".wav").keep();
    } catch (const std::exception& error) {
        return failLater(error.what());
    }
    // No process handle is kept: a running sum cannot be stopped, only its result dropped.
    QThreadPool::globalInstance()->start([guard, runner = engine_, stems, output, sum, done = std::move(done)] {
        try {
            sum->report = runner->stemSum(stems, output);
            sum->url = output;
        } catch (const std::exception& error) {
            sum->error = error.what();
        }
        QMetaObject::invokeMethod(
            QThreadPool::globalInstance(),
            [guard, output, sum, done] {
                if (!guard) return;
                // A failed sum leaves no half-written file behind.
                if (!sum->url) guard->deleteTempRender(output);
                done(*guard, sum);
            },
            Qt::QueuedConnection);
    });
}

void StemsJob::beginSummingPhase(const std::vector<model::Stem>& stems) {
    setIsSummingStems(true);
    setSummingProgress(0.02);
    const size_t count = stems.size();
    std::string label = count == 1 ? std::string("1 stem") : std::to_string(count) + " stems";
    if (stemSessionName_ && !stemSessionName_->empty()) label += "  \u00B7  " + *stemSessionName_;
    setSummingLabel(label);
    setStatus(summingStatus(count));
    // The sum takes about 2 ms per second of audio after a fixed start-up; unreadable files are
    // left out of the estimate (the engine reports them).
    double seconds = 0.0;
    for (const model::Stem& stem : stems) {
        const auto facts = playback::audioFileFacts(stemSessionPath(stem.url));
        if (facts.sampleRate > 0.0) seconds += static_cast<double>(facts.frames) / facts.sampleRate;
    }
    stemWork_->summingExpectedSec = seconds * 0.002046 + 4.2;
    if (auto& timer = work_.timer(WorkTimer::summingTimer)) services_.scheduler->cancel(*timer), timer.reset();
    stemWork_->summingTicks = 0;
    summingTick(++stemWork_->summingRun);
}

std::string StemsJob::summingStatus(size_t count) { return "Summing " + std::to_string(count) + " stems\u2026"; }

void StemsJob::summingTick(uint64_t run) {
    std::weak_ptr<AppModel*> weak = life_;
    work_.timer(WorkTimer::summingTimer) = services_.scheduler->schedule(STEM_SESSION_TICK_SEC, [weak, run] {
        const auto life = weak.lock();
        if (!life) return;
        AppModel& m = **life;
        if (run != m.stemWork_->summingRun) return;
        ++m.stemWork_->summingTicks;
        if (m.isSummingStems_) {
            const double elapsed = static_cast<double>(m.stemWork_->summingTicks) * STEM_SESSION_TICK_SEC;
            m.setSummingProgress(std::min(elapsed / m.stemWork_->summingExpectedSec, 0.95));
        }
        m.summingTick(run);
    });
}

void StemsJob::endSummingPhase() {
    if (auto& timer = work_.timer(WorkTimer::summingTimer)) services_.scheduler->cancel(*timer), timer.reset();
    ++stemWork_->summingRun;
    // Work cancelled with nothing summing leaves the display as it is.
    if (!isSummingStems_) return;
    setSummingProgress(1.0);
    setIsSummingStems(false);
}

void StemsJob::showStemRefusal(const std::string& title, const std::string& detail, const std::string& shortText) {
    setStatus(shortText);
    if (services_.prompter) services_.prompter->alert(title, detail);
}

void StemsJob::showStemError(const std::string& message) {
    setStatus(message);
    setErrorMessage(message);
    if (!services_.prompter) return;
    later([message](AppModel& m) {
        if (m.services_.prompter) m.services_.prompter->alert(STEM_SESSION_ALERT_TITLE, message);
    });
}

std::string StemsJob::inferStemSessionName(const std::vector<std::string>& sourcePaths) {
    std::vector<QString> names;
    names.reserve(sourcePaths.size());
    for (const std::string& path : sourcePaths) {
        names.push_back(QString::fromStdString(std::filesystem::path(path).stem().string()));
    }
    if (const auto prefix = stemSessionCommonPrefix(names)) return prefix->toStdString();
    std::optional<std::filesystem::path> folder;
    bool oneFolder = !sourcePaths.empty();
    for (const std::string& path : sourcePaths) {
        const std::filesystem::path parent = std::filesystem::path(path).lexically_normal().parent_path();
        if (folder && *folder != parent) oneFolder = false;
        folder = parent;
    }
    if (oneFolder && folder) {
        const QString last = QString::fromStdString(folder->filename().string());
        const std::string lower = last.toLower().toStdString();
        const bool generic = std::any_of(STEM_SESSION_GENERIC_FOLDERS.begin(), STEM_SESSION_GENERIC_FOLDERS.end(),
                                         [&lower](const char* name) { return lower == name; });
        if (!last.isEmpty() && !generic) return last.toStdString();
    }
    return STEM_SESSION_FALLBACK_NAME;
}

void StemsJob::renameStemSession(const std::string& text) {
    if (stems_.empty()) return;
    QString name = QString::fromStdString(text).trimmed();
    std::string chosen;
    if (name.isEmpty()) {
        std::vector<std::string> sources;
        for (const model::Stem& stem : stems_) sources.push_back(stemSessionPath(stem.sourceURL));
        chosen = inferStemSessionName(sources);
    } else {
        chosen = stemSessionFirstCharacters(name, STEM_SESSION_NAME_LIMIT).toStdString();
    }
    if (stemSessionName_ && *stemSessionName_ == chosen) return;
    checkpoint();
    setStemSessionName(chosen);
    updateSessionDirtyState();
}

void StemsJob::clearStemSession() {
    if (auto& reload = work_.task(WorkTask::stemReloadTask)) reload->cancel(), reload.reset();
    player_->abandonStemReload();
    endSummingPhase();
    if (auto& reset = work_.task(WorkTask::stemEQResetTask)) reset->cancel(), reset.reset();
    if (stems_.empty() && !stemReport_) return;
    stopStemRepairPreview(true);
    player_->clearStemMix();
    setStems({});
    setStemReport(std::nullopt);
    // The summed file stays: it may still be the document's song until the next load.
    stemSumURL_.reset();
    stemHeadroomDB_ = 0.0;
    setStemRepairDraft({});
    setStemRepairFindings({});
    setStemRepairScanSources({});
    setStemRepairSpectrograms({});
    stemRepairUndoURLs_.clear();
    setStemRepairError({});
    setStemRepairBusy({});
    setStemWaves({});
    setStemDurations({});
    stemWaveSource_.clear();
    setMutedStems({});
    setSoloedStems({});
    setDismissedStemWarnings({});
    setPendingStemMemoryWarning(std::nullopt);
    setListeningStems({});
    setStemSessionName(std::nullopt);
    setAnalyzedStemSignature(std::nullopt);
}

uint64_t StemsJob::stemSessionHeldBytes() const {
    uint64_t bytes = 0;
    std::set<const void*> counted;
    const auto countAudio = [&](const playback::AudioDataPtr& audio) {
        if (!audio) return;
        for (const auto* storage : {audio->leftStorage().get(), audio->rightStorage().get()}) {
            if (storage != nullptr && counted.insert(storage).second) bytes += storage->capacity() * sizeof(float);
        }
    };
    const auto countMix = [&](const std::shared_ptr<const playback::StemMix>& mix) {
        if (!mix) return;
        for (const playback::AudioDataPtr& box : mix->boxes()) countAudio(box);
    };
    countMix(player_->stemMix());
    for (int slot = 0; slot < 3; ++slot) countMix(player_->retainedStemMixSlot(slot));
    for (const playback::AudioDataPtr& box : player_->stemBoxesRetained()) countAudio(box);
    for (const auto& [id, wave] : stemWaves())
        bytes += (wave.left.capacity() + wave.right.capacity()) * sizeof(float);
    for (const auto& [id, findings] : stemRepairFindings()) bytes += findings.capacity() * sizeof(model::RepairFinding);
    for (const auto& [id, spectrogram] : stemRepairSpectrograms()) bytes += spectrogram.image.rgba.capacity();
    for (const auto& [id, source] : stemRepairScanSources()) bytes += source.capacity();
    for (const auto& [id, urls] : stemRepairUndoURLs_)
        for (const std::string& url : urls) bytes += url.capacity();
    return bytes;
}

std::vector<std::string> StemsJob::stemPaths(const std::vector<model::Stem>& stems) const {
    std::vector<std::string> paths;
    paths.reserve(stems.size());
    for (const model::Stem& stem : stems) paths.push_back(stemSessionPath(stem.url));
    return paths;
}

bool StemsJob::installingStemSession() const { return stemWork_->installingStemSession; }

void OwnedPartDeleter::operator()(StemSessionWork* part) const { delete part; }

OwnedPart<StemSessionWork> makeStemSessionWork() { return OwnedPart<StemSessionWork>(new StemSessionWork); }

}  // namespace velmar::document
