// The stem mix and the stem-EQ snapshot on the main thread: gain and audition updates build new
// immutable mixes, the delayed release lets go of mixes no slot can hand out any more (and hands
// the freed memory back to the system), and the stereo stem-EQ sources follow a change of output
// rate.
#include <QPointer>

#include <malloc.h>

#include <cmath>
#include <exception>

#include "playback/engine/realtime_engine.h"
#include "playback/engine/stem_eq_snapshot.h"
#include "playback/loading/sample_rate_converter.h"

namespace velmar::playback {

namespace {

// How long a withdrawn mix stays retained before the slots let it go.
constexpr double STEM_MIX_RELEASE_DELAY_SEC = 0.05;

float linearOfDB(double dB) { return static_cast<float>(std::pow(10.0, dB / 20.0)); }

}  // namespace

void RealtimeEngine::installStemBoxes(std::vector<AudioDataPtr> boxes, const std::vector<float>& gainsDB,
                                      double headroomDB, bool stereoEQ) {
    if (boxes.size() > StemMix::MAX_STEMS) boxes.resize(StemMix::MAX_STEMS);
    std::vector<float> gains;
    for (size_t k = 0; k < boxes.size() && k < gainsDB.size(); ++k) {
        gains.push_back(static_cast<float>(std::pow(10.0f, gainsDB[k] / 20.0f)));
    }
    stemBoxesRetained_ = boxes;
    publishStemMix(std::make_shared<StemMix>(std::move(boxes), gains, std::pow(10.0, headroomDB / 20.0), stereoEQ));
}

void RealtimeEngine::adoptStemMix(const std::shared_ptr<const StemMix>& mix, const std::vector<double>& gainsDB,
                                  std::optional<double> headroomDB) {
    if (!mix) {
        if (stemMix_) publishStemMix(nullptr);
        return;
    }
    std::vector<float> gains;
    gains.reserve(gainsDB.size());
    for (double dB : gainsDB) gains.push_back(linearOfDB(dB));
    const double headroom = headroomDB ? static_cast<double>(linearOfDB(*headroomDB)) : mix->headroom();
    publishStemMix(std::shared_ptr<const StemMix>(new StemMix(*mix, gains, headroom, StemMix::AUDITION_MIX)));
}

void RealtimeEngine::updateStemGains(const std::vector<double>& gainsDB, double headroomDB) {
    if (!stemMix_) return;
    if (gainsDB.size() != static_cast<size_t>(stemMix_->count())) return;
    std::vector<float> gains;
    gains.reserve(gainsDB.size());
    for (double dB : gainsDB) gains.push_back(linearOfDB(dB));
    publishStemMix(std::shared_ptr<const StemMix>(
        new StemMix(*stemMix_, gains, static_cast<double>(linearOfDB(headroomDB)), std::nullopt)));
}

bool RealtimeEngine::replaceStemAudio(int index, std::vector<float> left, std::vector<float> right) {
    if (!stemMix_ || index < 0 || index >= stemMix_->count()) return false;
    publishStemMix(std::make_shared<const StemMix>(stemMix_->replacing(index, std::move(left), std::move(right))));
    return true;
}

void RealtimeEngine::updateStereoStemEQAudition(std::optional<int> solo, bool delta) {
    if (!stemMix_ || !stemMix_->stereoEQ()) return;
    std::vector<float> gains(static_cast<size_t>(stemMix_->count()), 0.0f);
    for (int i = 0; i < stemMix_->count(); ++i) {
        if (!solo || *solo == i) gains[static_cast<size_t>(i)] = 1.0f;
    }
    const int mode = delta ? StemMix::AUDITION_DELTA : (solo ? StemMix::AUDITION_SOLO : StemMix::AUDITION_MIX);
    publishStemMix(std::shared_ptr<const StemMix>(new StemMix(*stemMix_, gains, stemMix_->headroom(), mode)));
}

// The sanitizer's runtime entry, present only in a program linked with AddressSanitizer.
extern "C" void __asan_init() __attribute__((weak));

namespace {

// Hands what the allocator keeps for reuse back to the system. A program under AddressSanitizer
// allocates from the sanitizer's own heap, not glibc's: there is nothing to hand back, and glibc's
// trim of its never-used arenas crashes there. Asked of the program as it runs, not of this file's
// build: the sanitized suites link this file uninstrumented into instrumented programs.
void releaseFreedMemoryToTheSystem() {
    if (__asan_init != nullptr) return;
    ::malloc_trim(0);
}

}  // namespace

void RealtimeEngine::clearStemMix() {
    publishStemMix(nullptr);
    QPointer<RealtimeEngine> self(this);
    clock_->schedule(STEM_MIX_RELEASE_DELAY_SEC, [self] {
        if (!self || self->stemMix_) return;
        RealtimeState* const state = self->realtimeState_;
        const int32_t published = velmar_realtime_stem_mix_published_slot(state);
        const int32_t held = velmar_realtime_stem_mix_held_slot(state);
        for (int32_t slot = 0; slot < 3; ++slot) {
            // The published slot already hands out nothing; a held slot stays until reused.
            if (slot == published || slot == held) continue;
            self->retainedStemMixSlots_[static_cast<size_t>(slot)].reset();
        }
        // The allocator keeps what the mixes (and the session audio released with them) freed
        // for reuse: it goes back to the system, off the main thread, on one of the engine's own
        // workers, which the engine joins (a pool thread outliving the engine is joined by Qt
        // only at exit).
        self->startWorker([](std::stop_token) { releaseFreedMemoryToTheSystem(); }, std::stop_source{});
    });
    stemBoxesRetained_.clear();
    setRenderAnalyzedStemMask(0);
    monitoring_->setAnalyzedStems({});
}

bool RealtimeEngine::reconfigureStereoStemEQSampleRate(double sampleRate) {
    if (!stemMix_ || !stemMix_->stereoEQ()) return true;
    std::vector<AudioDataPtr> resampled;
    resampled.reserve(stemBoxesRetained_.size());
    try {
        for (const AudioDataPtr& box : stemBoxesRetained_) resampled.push_back(resample(box, sampleRate));
    } catch (const std::exception&) {
        return false;
    }
    stemBoxesRetained_ = resampled;
    const std::shared_ptr<const StemMix> old = stemMix_;
    const StemMix fresh(std::move(resampled), old->gains(), old->headroom(), true);
    publishStemMix(std::shared_ptr<const StemMix>(
        new StemMix(fresh, old->gains(), fresh.headroom(), old->auditionMode())));
    const std::vector<model::Stem> controls = stereoStemEQControls_;
    updateStemEQ(controls, sampleRate, {}, {}, true);
    return true;
}

void RealtimeEngine::updateStemEQ(const std::vector<model::Stem>& stems, double sampleRate,
                                  const std::vector<double>& stemReferenceDB, const std::set<model::Uuid>& listening,
                                  bool stableSlots) {
    const VelmarStemEQSnapshot snapshot =
        buildStemEQSnapshot(stems, sampleRate, stemReferenceDB, listening, stableSlots);
    velmar_realtime_publish_stem_eq(realtimeState_, &snapshot);
    if (stableSlots) stereoStemEQControls_ = stems;
}

}  // namespace velmar::playback
