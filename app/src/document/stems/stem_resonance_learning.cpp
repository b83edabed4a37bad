// Setting a stem's resonance suppressor from the stem's own audio: the decoded audio the live
// engine holds is measured off the main thread and the profile becomes the stem's seven resonance
// controls in one undoable edit. A measurement cannot be stopped or fail; its result is dropped
// when its stem has left the session meanwhile.
#include <QPointer>
#include <QThreadPool>

#include <algorithm>

#include "document/app_model.h"

namespace velmar::document {

namespace {

constexpr double STEM_LEARN_STATUS_SEC = 3.2;

void stemLearnApply(model::Stem& stem, const playback::ResonanceLearnResult& result) {
    stem.resonance = result.sensitivity;
    stem.resonanceMode = result.character;
    stem.resonanceMaxReductionDB = result.maxReductionDB;
    stem.resonanceFocus = result.focus;
    stem.resonanceResponse = result.response;
    stem.resonanceLowHz = result.lowHz;
    stem.resonanceHighHz = result.highHz;
}

}  // namespace

StemsJob::StemResonanceLearner StemsJob::stemResonanceLearner() const {
    return [](const playback::AudioData& audio) { return playback::RealtimeEngine::learnResonanceProfile(audio); };
}

void StemsJob::learnStemResonance(int index) {
    if (index < 0 || static_cast<size_t>(index) >= stems_.size()) return;
    const model::Stem stem = stems_[static_cast<size_t>(index)];
    // The live engine's stems, in session order; fewer while they are not loaded or reloading.
    const std::vector<playback::AudioDataPtr>& loaded = player_->stemBoxesRetained();
    if (loaded.size() <= static_cast<size_t>(index) || !loaded[static_cast<size_t>(index)]) return;
    if (learningResonanceStems_.count(stem.id) != 0) return;
    const playback::AudioDataPtr audio = loaded[static_cast<size_t>(index)];
    modifyLearningResonanceStems([&stem](StemSet& learning) { learning.insert(stem.id); });

    QPointer<AppModel> guard(&model());
    const StemResonanceLearner learn = stemResonanceLearner();
    const model::Uuid id = stem.id;
    // The status names the stem as it was called when the user asked.
    const std::string name = stem.name;
    QThreadPool::globalInstance()->start([guard, learn, audio, id, name] {
        const playback::ResonanceLearnResult result = learn(*audio);
        QMetaObject::invokeMethod(
            QThreadPool::globalInstance(),
            [guard, result, id, name] {
                if (!guard) return;
                AppModel& m = *guard;
                m.modifyLearningResonanceStems([&id](StemSet& learning) { learning.erase(id); });
                const std::vector<model::Stem> stems = m.stems();
                const auto it = std::find_if(stems.begin(), stems.end(),
                                             [&id](const model::Stem& stem) { return stem.id == id; });
                if (it == stems.end()) return;
                const size_t position = static_cast<size_t>(it - stems.begin());
                m.checkpoint();
                m.modifyStems([position, &result](std::vector<model::Stem>& all) { stemLearnApply(all[position], result); });
                m.updateSessionDirtyState();
                m.setTransientStatus("Detected resonance settings for " + name + ".", STEM_LEARN_STATUS_SEC);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace velmar::document
