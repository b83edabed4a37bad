// Preparing the stem EQ of a stereo song on the model: the checks that come before any process
// (song, memory), the separation on a worker thread, and bringing its result in only while it
// still belongs to this session and this song.
#include <QPointer>
#include <QThreadPool>

#include <filesystem>
#include <memory>

#include "document/app_model.h"
#include "model/source/stereo_stem_eq.h"
#include "playback/loading/stereo_stem_eq_memory_estimate.h"

namespace velmar::document {

namespace {

constexpr const char* STEREO_STEM_EQ_READY = "Stem EQ ready. Choose a target and compare small edits in the mix.";

// The preparation's leftovers go; a link inside is removed, never followed.
void removePreparationFolder(const std::string& folder) {
    if (folder.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace

bool StemsJob::stereoStemEQRuntimeInstalled() const {
    const bridge::StemEqRuntimeLocator locator = stereoStemEQPlaces_.locate();
    return locator.runtime && locator.helper;
}

bool StemsJob::canPrepareStereoStemEQ() const {
    if (!inputURL() || !stems_.empty() || isPreparingStereoStemEQ() || isWorking()) return false;
    return stereoStemEQRuntimeInstalled();
}

void StemsJob::prepareStereoStemEQ() {
    if (!canPrepareStereoStemEQ()) return;
    const std::optional<std::string> source = effectiveInputURL();
    if (!source) return;
    const double device = player_->outputSampleRate();
    const double rate = device > 8000.0 ? device : 48000.0;
    const auto memory = services_.playerOptions.systemMemory;
    try {
        const auto estimate = playback::StereoStemEQMemoryEstimate::estimate(
            *source, rate, memory ? memory() : playback::SystemMemory::read());
        if (!estimate.allowsPreparation()) {
            setStereoStemEQError(estimate.refusalMessage());
            return;
        }
    } catch (const std::exception& error) {
        setStereoStemEQError(std::string(error.what()));
        return;
    }
    const uint64_t generation = sessionGeneration_;
    auto handle = std::make_shared<bridge::RenderProcessHandle>();
    work_.process(WorkProcess::stereoStemEQProcess) = handle;
    setIsPreparingStereoStemEQ(true);
    setStereoStemEQError(std::nullopt);
    const std::string folder = stereoStemEQPlaces_.newFolder();
    const bridge::StemEqRuntimeLocator locator = stereoStemEQPlaces_.locate();
    auto task = std::make_shared<scheduling::TaskControl>();
    work_.task(WorkTask::stereoStemEQTask) = task;
    QPointer<AppModel> guard(&model());
    const std::string song = *source;
    QThreadPool::globalInstance()->start([guard, task, generation, song, folder, locator, handle] {
        std::optional<model::StereoStemEQState> state;
        std::optional<std::string> failure;
        try {
            state = bridge::StereoStemEQPreparation::prepare(song, folder, *handle, locator);
        } catch (const bridge::StereoStemEQCancelled&) {
            failure = std::string();
        } catch (const std::exception& error) {
            failure = std::string(error.what());
        }
        if (!state) removePreparationFolder(folder);
        QMetaObject::invokeMethod(
            QThreadPool::globalInstance(),
            [guard, task, generation, song, folder, state, failure] {
                if (!guard) {
                    removePreparationFolder(folder);
                    return;
                }
                guard->stereoStemEQPrepared(task, generation, song, folder, state, failure);
            },
            Qt::QueuedConnection);
    });
}

void StemsJob::stereoStemEQPrepared(const scheduling::TaskHandle& task, uint64_t generation, const std::string& source,
                                    const std::string& folder, const std::optional<model::StereoStemEQState>& state,
                                    const std::optional<std::string>& failure) {
    const bool current = !task->cancelled() && generation == sessionGeneration_;
    if (current && work_.task(WorkTask::stereoStemEQTask) == task) work_.task(WorkTask::stereoStemEQTask).reset();
    if (state) {
        if (!current || effectiveInputURL() != source) {
            removePreparationFolder(folder);
            return;
        }
        checkpoint();
        store_.setStereoStemEQ(state);
        setIsPreparingStereoStemEQ(false);
        work_.process(WorkProcess::stereoStemEQProcess).reset();
        setStatus(std::string(STEREO_STEM_EQ_READY));
        return;
    }
    // A cancelled preparation says nothing.
    if (!current) return;
    setIsPreparingStereoStemEQ(false);
    work_.process(WorkProcess::stereoStemEQProcess).reset();
    if (failure && !failure->empty()) setStereoStemEQError(*failure);
}

}  // namespace velmar::document
