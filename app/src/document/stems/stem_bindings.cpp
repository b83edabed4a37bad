// How the stem views edit a stem: bindings of one value or one EQ band of the stem at a position,
// and the EQ reset that glides to the default bands instead of jumping, so the change is heard
// without a click. Every write goes through the stem list's change reaction, which republishes
// the stem processing live and re-sums once the edits pause.
#include <algorithm>
#include <cmath>

#include "document/app_model.h"
#include "document/stems/stem_session_work.h"

namespace velmar::document {

namespace {

constexpr double STEM_EQ_GLIDE_STEPS_PER_SEC = 60.0;
constexpr double STEM_EQ_GLIDE_STEP_SEC = 0.016;
constexpr int STEM_EQ_GLIDE_MIN_STEPS = 2;
// A bound on the steps a nonsensical duration could ask for (100 s of glide).
constexpr double STEM_EQ_GLIDE_MAX_STEPS = 6000.0;

std::optional<size_t> stemPositionOf(const std::vector<model::Stem>& stems, const model::Uuid& id) {
    const auto it = std::find_if(stems.begin(), stems.end(), [&id](const model::Stem& stem) { return stem.id == id; });
    if (it == stems.end()) return std::nullopt;
    return static_cast<size_t>(it - stems.begin());
}

// The bands `e` of the way from `start` to `target`: gain and frequency move, a Q only when both
// ends have one; everything else stays as it started.
std::vector<model::EQBandParam> stemEQGlideBands(const std::vector<model::EQBandParam>& start,
                                                 const std::vector<model::EQBandParam>& target, double e) {
    std::vector<model::EQBandParam> bands = start;
    for (size_t i = 0; i < bands.size() && i < target.size(); ++i) {
        bands[i].gain = start[i].gain + e * (target[i].gain - start[i].gain);
        bands[i].freq = start[i].freq + e * (target[i].freq - start[i].freq);
        if (start[i].q && target[i].q) bands[i].q = *start[i].q + e * (*target[i].q - *start[i].q);
    }
    return bands;
}

void stemEQGlideStep(const std::weak_ptr<AppModel*>& weak, const std::shared_ptr<StemEQGlide>& glide, int step) {
    const auto life = weak.lock();
    if (!life || glide->task->cancelled()) return;
    AppModel& m = **life;
    const auto ends = [&m, &glide] {
        auto& slot = m.work().task(WorkTask::stemEQResetTask);
        if (slot == glide->task) slot.reset();
        glide->task->cancel();
    };
    // The stem may have moved meanwhile; once it is gone the glide ends.
    const auto position = stemPositionOf(m.stems(), glide->stemID);
    if (!position) return ends();
    if (step > glide->steps) {
        m.modifyStems([&](std::vector<model::Stem>& stems) { stems[*position].eq = glide->target; });
        m.updateSessionDirtyState();
        return ends();
    }
    // Cubic ease-out: fast start, slow finish.
    const double remaining = 1.0 - static_cast<double>(step) / static_cast<double>(glide->steps);
    const double e = 1.0 - remaining * remaining * remaining;
    const std::vector<model::EQBandParam> bands = stemEQGlideBands(glide->start, glide->target, e);
    m.modifyStems([&](std::vector<model::Stem>& stems) { stems[*position].eq = bands; });
    m.scheduler().schedule(STEM_EQ_GLIDE_STEP_SEC, [weak, glide, step] { stemEQGlideStep(weak, glide, step + 1); });
}

}  // namespace

bool StemBindingTarget::read(const std::function<void(const model::Stem&)>& read) const {
    const auto life = model_.lock();
    if (!life) return false;
    const StemsJob& job = **life;
    if (position_ < 0 || static_cast<size_t>(position_) >= job.stems_.size()) return false;
    read(job.stems_[static_cast<size_t>(position_)]);
    return true;
}

void StemBindingTarget::write(const std::function<void(model::Stem&)>& edit) const {
    const auto life = model_.lock();
    if (!life) return;
    StemsJob& job = **life;
    if (position_ < 0 || static_cast<size_t>(position_) >= job.stems_.size()) return;
    const size_t position = static_cast<size_t>(position_);
    // The stem the gesture began on was removed or moved: the write is not for this stem.
    if (*gesture_ && job.stems_[position].id != **gesture_) return;
    job.modifyStems([&edit, position](std::vector<model::Stem>& stems) { edit(stems[position]); });
    // A write on its own changes the session at once; a gesture's writes count when it ends, so a
    // drag compares the session once, not at every step.
    if (!*gesture_) job.updateSessionDirtyState();
}

void StemBindingTarget::beginGesture() const {
    gesture_->reset();
    const auto life = model_.lock();
    if (!life) return;
    const StemsJob& job = **life;
    if (position_ < 0 || static_cast<size_t>(position_) >= job.stems_.size()) return;
    *gesture_ = job.stems_[static_cast<size_t>(position_)].id;
}

void StemBindingTarget::endGesture() const {
    const bool wasOn = gesture_->has_value();
    gesture_->reset();
    if (!wasOn) return;
    if (const auto life = model_.lock()) (**life).updateSessionDirtyState();
}

model::EQBandParam neutralStemEQBand() {
    model::EQBandParam band;
    band.id.clear();
    band.type = model::EQBandType::bell;
    band.freq = 1000.0;
    band.gain = 0.0;
    band.q.reset();
    band.placement.reset();
    band.enabled = false;
    band.scope.reset();
    band.scopeRouting.reset();
    band.linearPhase.reset();
    band.phaseMode.reset();
    return band;
}

double quantisedStemValue(double value, double quantise) { return std::round(value * quantise) / quantise; }

StemBindingTarget StemsJob::stemBindingTarget(int position) const { return StemBindingTarget(life_, position); }

StemBinding<double> StemsJob::stemBinding(int position, double model::Stem::*field, double fallback, double quantise) {
    StemBinding<double> binding = makeStemFieldBinding(stemBindingTarget(position), field, fallback);
    binding.set = [write = binding.set, quantise](const double& value) { write(quantisedStemValue(value, quantise)); };
    return binding;
}

StemBinding<model::EQBandParam> StemsJob::stemEQBandBinding(int position, int band) {
    const StemBindingTarget target = stemBindingTarget(position);
    const auto inRange = [band](const model::Stem& stem) {
        return band >= 0 && static_cast<size_t>(band) < stem.eq.size();
    };
    StemBinding<model::EQBandParam> binding;
    binding.get = [target, band, inRange] {
        model::EQBandParam value = neutralStemEQBand();
        target.read([&](const model::Stem& stem) {
            if (inRange(stem)) value = stem.eq[static_cast<size_t>(band)];
        });
        return value;
    };
    binding.set = [target, band, inRange](const model::EQBandParam& value) {
        // A band past the end writes nothing, so the read tells first.
        bool present = false;
        target.read([&](const model::Stem& stem) { present = inRange(stem); });
        if (!present) return;
        target.write([&](model::Stem& stem) {
            if (inRange(stem)) stem.eq[static_cast<size_t>(band)] = value;
        });
    };
    binding.beginGesture = [target] { target.beginGesture(); };
    binding.endGesture = [target] { target.endGesture(); };
    return binding;
}

void StemsJob::resetStemEQSmoothly(int index, double duration) {
    if (index < 0 || static_cast<size_t>(index) >= stems_.size()) return;
    const size_t position = static_cast<size_t>(index);
    const model::Stem stem = stems_[position];
    std::vector<model::EQBandParam> target = model::Stem::defaultEQ(stem.id);
    if (stem.eq.size() != target.size()) {
        checkpoint();
        modifyStems([&](std::vector<model::Stem>& stems) { stems[position].eq = target; });
        updateSessionDirtyState();
        return;
    }
    auto& slot = work_.task(WorkTask::stemEQResetTask);
    const std::shared_ptr<StemEQGlide> older = std::move(stemWork_->eqGlide);
    const bool olderRuns = older && slot == older->task && !older->task->cancelled();
    if (slot) slot->cancel();
    // An older glide of another stem ends on its default bands rather than half way, before this
    // reset's undo step, which then holds that stem as its own reset left it.
    if (olderRuns && older->stemID != stem.id) {
        if (const auto at = stemPositionOf(stems_, older->stemID)) {
            modifyStems([&](std::vector<model::Stem>& stems) { stems[*at].eq = older->target; });
        }
    }
    checkpoint();
    const double raw = duration * STEM_EQ_GLIDE_STEPS_PER_SEC;
    auto glide = std::make_shared<StemEQGlide>();
    glide->task = std::make_shared<scheduling::TaskControl>();
    glide->stemID = stem.id;
    glide->start = stem.eq;
    glide->target = std::move(target);
    glide->steps = std::isfinite(raw) && raw > STEM_EQ_GLIDE_MIN_STEPS
                       ? static_cast<int>(std::min(raw, STEM_EQ_GLIDE_MAX_STEPS))
                       : STEM_EQ_GLIDE_MIN_STEPS;
    work_.task(WorkTask::stemEQResetTask) = glide->task;
    stemWork_->eqGlide = glide;
    const std::weak_ptr<AppModel*> weak = life_;
    services_.scheduler->schedule(0.0, [weak, glide] { stemEQGlideStep(weak, glide, 1); });
}

}  // namespace velmar::document
