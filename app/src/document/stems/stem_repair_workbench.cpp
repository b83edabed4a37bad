// The stem repair workbench: a scan of the stem for repair candidates, reviewing or skipping one,
// learning a noise floor, detecting a clipping threshold and a spectrogram of the passage being
// edited. None of them changes the stem's audio; each engine question is one job on the stem
// under the same ownership rule as a pass.
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "bridge/engine_error.h"
#include "bridge/engine_runner.h"
#include "bridge/render_process_handle.h"
#include "document/app_model.h"
#include "model/documents/secure_file_read.h"

namespace velmar::document {

namespace {

constexpr double STEM_BENCH_MIN_PASSAGE_SEC = 0.02;
constexpr double STEM_FINDING_MARGIN_SEC = 0.03;
constexpr double STEM_SPECTRUM_MARGIN_SEC = 0.15;
constexpr double STEM_SPECTRUM_MAX_SEC = 20.0;
constexpr int STEM_SPECTRUM_FREQ_BINS = 140;
constexpr int STEM_SPECTRUM_TIME_BINS = 320;
// The engine reads no larger profile.
constexpr std::int64_t STEM_NOISE_PROFILE_MAX_BYTES = 200000;
constexpr const char* STEM_NOISE_PASSAGE_MESSAGE = "Select a noise-only passage before learning the noise floor.";
constexpr const char* STEM_NO_CLIPPING_MESSAGE = "No confident flat-topped clipping detected in this passage.";
// What a reader says of a file whose contents are not what it should hold.
constexpr const char* STEM_CORRUPT_FILE_MESSAGE =
    "The file couldn't be opened because it isn't in the correct format.";

std::optional<std::pair<double, double>> stemBenchPassage(const model::StemRepair& draft) {
    if (!draft.regionStart || !draft.regionEnd ||
        !(std::abs(*draft.regionEnd - *draft.regionStart) > STEM_BENCH_MIN_PASSAGE_SEC)) {
        return std::nullopt;
    }
    return std::pair{std::min(*draft.regionStart, *draft.regionEnd), std::max(*draft.regionStart, *draft.regionEnd)};
}

std::string stemBenchPath(const QUrl& url) { return url.toLocalFile().toStdString(); }

// A stem spectrogram as the view draws it; absent when the grid has no cells.
struct StemSpectrogramResult {
    std::optional<model::RepairSpectrogram> spectrogram;
};

}  // namespace

template <class T>
void StemsJob::inspectStemRepair(const model::Stem& stem,
                                 std::function<T(const bridge::EngineRunner&, const std::string&,
                                                 const std::shared_ptr<bridge::RenderProcessHandle>&)> work,
                                 std::function<void(AppModel&, const model::Stem&, const T&)> install) {
    if (!engine_ || stemRepairBusy_.count(stem.id) != 0) return;
    if (stemRepairPreview_ && stemRepairPreview_->stemID == stem.id) stopStemRepairPreview(true);
    const StemJobClaim claim{stem.id, claimStemRepairJob(stem.id), stem.url, std::nullopt};
    QPointer<AppModel> guard(&model());
    std::shared_ptr<const bridge::EngineRunner> runner = engine_;
    const std::string input = stemBenchPath(stem.url);
    QThreadPool::globalInstance()->start([guard, claim, runner, input, work, install] {
        std::optional<T> result;
        std::string failure;
        try {
            result = work(*runner, input, claim.handle);
        } catch (const std::exception& error) {
            failure = friendlyEngineMessage(error);
        }
        QMetaObject::invokeMethod(
            QThreadPool::globalInstance(),
            [guard, claim, install, result = std::move(result), failure] {
                if (!guard) return;
                AppModel& model = *guard;
                if (model.stemJobCurrent(claim)) {
                    if (result) {
                        if (const std::optional<size_t> at = model.stemJobStem(claim)) {
                            const model::Stem stem = model.stems_[*at];
                            install(model, stem, *result);
                        }
                    } else if (!claim.handle->cancelled()) {
                        model.modifyStemRepairError([&](StemTable<std::string>& e) { e[claim.id] = failure; });
                    }
                }
                model.releaseStemRepairJob(claim);
            },
            Qt::QueuedConnection);
    });
}

std::optional<model::StemRepairTool> StemsJob::stemTool(model::RepairTool tool) {
    using R = model::RepairTool;
    using S = model::StemRepairTool;
    switch (tool) {
    case R::deCrackle: return S::deCrackle;
    case R::deClick: return S::deClick;
    case R::deHum: return S::deHum;
    case R::deClip: return S::deClip;
    case R::deNoise: return S::deNoise;
    case R::spectral: return S::spectral;
    case R::dropout: return S::dropout;
    case R::mouthClick: return S::deClick;
    case R::deReverb: return S::deReverb;
    default: return std::nullopt;
    }
}

std::vector<model::RepairFinding> StemsJob::usableStemFindings(const model::RepairScanReport& report) {
    std::vector<model::RepairFinding> kept;
    for (const model::RepairFinding& event : report.events) {
        if (!stemTool(event.tool)) continue;
        if (!std::isfinite(event.start) || !std::isfinite(event.end) || !std::isfinite(event.confidence) ||
            !std::isfinite(event.amount)) {
            continue;
        }
        if (event.confidence < 0.0 || event.confidence > 1.0) continue;
        if (!(event.start >= 0.0 && event.start < event.end && event.end <= report.duration)) continue;
        kept.push_back(event);
    }
    return kept;
}

void StemsJob::scanStemRepairs(const model::Stem& stem) {
    inspectStemRepair<model::RepairScanReport>(
        stem,
        [](const bridge::EngineRunner& engine, const std::string& input,
           const std::shared_ptr<bridge::RenderProcessHandle>& handle) {
            return engine.scanRepairs(input, [handle](const auto& process) { handle->set(process); });
        },
        [](AppModel& model, const model::Stem& stem, const model::RepairScanReport& report) {
            const std::vector<model::RepairFinding> kept = usableStemFindings(report);
            model.modifyStemRepairFindings([&](auto& t) { t[stem.id] = kept; });
            model.modifyStemRepairScanSources([&](auto& t) { t[stem.id] = stemBenchPath(stem.url); });
            // The count is the report's: candidates this stem cannot act on were still found.
            model.setStatus(report.events.empty()
                                ? "No confident repair candidates on " + stem.name + "."
                                : "Review the repair candidates on " + stem.name + ". Nothing has been applied.");
        });
}

void StemsJob::reviewStemFinding(const model::RepairFinding& finding, const model::Stem& stem, bool preview) {
    const auto source = stemRepairScanSources_.find(stem.id);
    if (source == stemRepairScanSources_.end() || source->second != stemBenchPath(stem.url)) return;
    const std::optional<model::StemRepairTool> tool = stemTool(finding.tool);
    if (!tool || stemRepairBusy_.count(stem.id) != 0) return;
    const double duration = stemRepairDuration(stem);
    model::StemRepair draft = freshStemRepair();
    draft.regionStart = std::max(finding.start - STEM_FINDING_MARGIN_SEC, 0.0);
    draft.regionEnd = std::min(finding.end + STEM_FINDING_MARGIN_SEC, duration);
    draft.setAmount(*tool, finding.amount);
    modifyStemRepairDraft([&](StemTable<model::StemRepair>& drafts) { drafts[stem.id] = draft; });
    if (!preview) return;
    for (size_t i = 0; i < stems_.size(); ++i) {
        if (stems_[i].id == stem.id) return previewStemRepair(static_cast<int>(i));
    }
}

void StemsJob::skipStemFinding(const model::RepairFinding& finding, const model::Stem& stem) {
    if (stemRepairFindings_.count(stem.id) == 0) return;
    // A finding is known by its tool and its times.
    modifyStemRepairFindings([&](auto& t) {
        std::erase_if(t[stem.id], [&finding](const model::RepairFinding& f) {
            return f.tool == finding.tool && f.start == finding.start && f.end == finding.end;
        });
    });
}

void StemsJob::learnStemNoise(const model::Stem& stem) {
    const std::optional<std::pair<double, double>> passage = stemBenchPassage(stemRepair(stem));
    if (!passage || !(passage->second > 0.0)) {
        modifyStemRepairError([&stem](StemTable<std::string>& e) { e[stem.id] = STEM_NOISE_PASSAGE_MESSAGE; });
        return;
    }
    const auto [start, end] = *passage;
    inspectStemRepair<QByteArray>(
        stem,
        [start, end](const bridge::EngineRunner& engine, const std::string& input,
                     const std::shared_ptr<bridge::RenderProcessHandle>& handle) {
            // Made anew in this copy's private folder and removed however the job ends.
            bridge::PrivateTempFile profile = engine.tempFolder().createFile("velmar_stem_noise_", ".json");
            profile.closeFd();
            engine.learnNoise(input, profile.path(), start, end, [handle](const auto& process) { handle->set(process); });
            const QByteArray bytes = model::SecureFileRead::read(profile.path(), STEM_NOISE_PROFILE_MAX_BYTES);
            if (!model::StemRepairOptions::validProfile(bytes)) throw std::runtime_error(STEM_CORRUPT_FILE_MESSAGE);
            return bytes;
        },
        [](AppModel& model, const model::Stem& stem, const QByteArray& bytes) {
            model::StemRepair draft = model.stemRepair(stem);
            if (!draft.options) draft.options = model::StemRepairOptions{};
            draft.options->noiseProfile = bytes;
            model.modifyStemRepairDraft([&](StemTable<model::StemRepair>& drafts) { drafts[stem.id] = draft; });
            model.setStatus("Noise floor learned for " + stem.name + ". Choose the passage to repair next.");
        });
}

void StemsJob::detectStemClipping(const model::Stem& stem) {
    const auto passage = stemBenchPassage(stemRepair(stem)).value_or(std::pair{0.0, 0.0});
    inspectStemRepair<model::ClipThresholdSuggestion>(
        stem,
        [passage](const bridge::EngineRunner& engine, const std::string& input,
                  const std::shared_ptr<bridge::RenderProcessHandle>& handle) {
            return engine.suggestClipThreshold(input, passage.first, passage.second,
                                               [handle](const auto& process) { handle->set(process); });
        },
        [](AppModel& model, const model::Stem& stem, const model::ClipThresholdSuggestion& suggestion) {
            if (!suggestion.clippingDetected) {
                model.modifyStemRepairError([&stem](StemTable<std::string>& e) { e[stem.id] = STEM_NO_CLIPPING_MESSAGE; });
                return;
            }
            model::StemRepair draft = model.stemRepair(stem);
            if (!draft.options) draft.options = model::StemRepairOptions{};
            draft.options->clipThresholdDB = suggestion.clipThresholdDB;
            model.modifyStemRepairDraft([&](StemTable<model::StemRepair>& drafts) { drafts[stem.id] = draft; });
            model.setStatus("Detected clipping threshold on " + stem.name + ". Preview before applying.");
        });
}

std::pair<double, double> StemsJob::stemSpectrogramWindow(const model::StemRepair& draft, double duration) {
    double start = 0.0;
    double far = STEM_SPECTRUM_MAX_SEC;
    if (const auto passage = stemBenchPassage(draft)) {
        start = std::max(passage->first - STEM_SPECTRUM_MARGIN_SEC, 0.0);
        far = passage->second > 0.0 ? passage->second + STEM_SPECTRUM_MARGIN_SEC : start + STEM_SPECTRUM_MAX_SEC;
    }
    return {start, std::min({far, start + STEM_SPECTRUM_MAX_SEC, duration})};
}

void StemsJob::loadStemRepairSpectrogram(const model::Stem& stem) {
    const double duration = stemRepairDuration(stem);
    if (!(duration > 0.0)) return;
    const auto [start, end] = stemSpectrogramWindow(stemRepair(stem), duration);
    inspectStemRepair<StemSpectrogramResult>(
        stem,
        [start, end](const bridge::EngineRunner& engine, const std::string& input,
                     const std::shared_ptr<bridge::RenderProcessHandle>& handle) {
            const std::optional<bridge::EngineRunner::SpectrogramData> grid =
                engine.repairSpectrogram(input, start, end, STEM_SPECTRUM_FREQ_BINS, STEM_SPECTRUM_TIME_BINS,
                                         [handle](const auto& process) { handle->set(process); });
            if (!grid) throw std::runtime_error(STEM_CORRUPT_FILE_MESSAGE);
            StemSpectrogramResult result;
            if (std::optional<model::RepairSpectrogram::Image> image =
                    model::RepairSpectrogram::makeImage(grid->nFreq, grid->nTime, grid->cells)) {
                // The requested window, not the engine's echo of it: the view lines it up with the passage.
                result.spectrogram = model::RepairSpectrogram{std::move(*image), grid->fMin, grid->fMax, grid->minDB,
                                                              grid->maxDB,       start,       end};
            }
            return result;
        },
        [](AppModel& model, const model::Stem& stem, const StemSpectrogramResult& result) {
            model.modifyStemRepairSpectrograms([&](auto& t) {
                if (result.spectrogram) {
                    t[stem.id] = *result.spectrogram;
                } else {
                    t.erase(stem.id);
                }
            });
        });
}

}  // namespace velmar::document
