// The export's progress value: a creep on elapsed time while the engine renders (it never
// reaches the value of the next stage) and a short eased glide between two stage values. Both
// run on the model's scheduler and never move the value backwards.
#include <algorithm>
#include <cmath>
#include <utility>

#include "document/app_model.h"

namespace velmar::document {

namespace {

constexpr double EXPORT_CREEP_TICK_SEC = 0.12;
constexpr double EXPORT_CREEP_TIME_CONSTANT_SEC = 18.0;
constexpr double EXPORT_CREEP_START = 0.18;
constexpr double EXPORT_CREEP_SPAN = 0.48;
constexpr double EXPORT_CREEP_LIMIT = 0.66;
constexpr double EXPORT_GLIDE_TICK_SEC = 0.04;
constexpr int EXPORT_GLIDE_TICK_MS = 40;
constexpr double EXPORT_GLIDE_LIMIT = 0.99;
constexpr double EXPORT_GLIDE_MIN_RISE = 0.002;

}  // namespace

void ExportJob::startExportRenderProgress() {
    auto& slot = work_.task(WorkTask::exportProgressTask);
    if (slot) slot->cancel();
    auto token = std::make_shared<scheduling::TaskControl>();
    slot = token;
    exportCreepTick(std::move(token), 1);
}

void ExportJob::exportCreepTick(scheduling::TaskHandle token, int tick) {
    std::weak_ptr<AppModel*> weak = life_;
    services_.scheduler->schedule(EXPORT_CREEP_TICK_SEC, [weak, token, tick] {
        const auto life = weak.lock();
        if (!life || token->cancelled()) return;
        AppModel& m = **life;
        if (!m.isExporting_) return;
        // Elapsed time counted in ticks, so the value follows the model's clock.
        const double t = EXPORT_CREEP_TICK_SEC * tick;
        const double value = std::min(
            EXPORT_CREEP_START + (1.0 - std::exp(-t / EXPORT_CREEP_TIME_CONSTANT_SEC)) * EXPORT_CREEP_SPAN,
            EXPORT_CREEP_LIMIT);
        m.setExportProgress(std::max(m.exportProgress_, value));
        m.exportCreepTick(token, tick + 1);
    });
}

void ExportJob::glideExportProgress(double target, int durationMs, scheduling::TaskHandle control,
                                   std::function<void(AppModel&, bool)> then) {
    const double start = exportProgress_;
    const double end = std::min(std::max(target, start), EXPORT_GLIDE_LIMIT);
    if (end <= start + EXPORT_GLIDE_MIN_RISE) {
        then(model(), true);
        return;
    }
    const int steps = durationMs >= EXPORT_GLIDE_TICK_MS ? durationMs / EXPORT_GLIDE_TICK_MS : 1;
    exportGlideStep(start, end, 1, steps, std::move(control), std::move(then));
}

void ExportJob::exportGlideStep(double start, double end, int step, int steps, scheduling::TaskHandle control,
                               std::function<void(AppModel&, bool)> then) {
    if (control && control->cancelled()) {
        then(model(), false);
        return;
    }
    std::weak_ptr<AppModel*> weak = life_;
    services_.scheduler->schedule(EXPORT_GLIDE_TICK_SEC, [weak, start, end, step, steps, control,
                                                          then = std::move(then)]() mutable {
        const auto life = weak.lock();
        if (!life) return;
        AppModel& m = **life;
        if ((control && control->cancelled()) || !m.isExporting_) {
            then(m, false);
            return;
        }
        const double c = 1.0 - static_cast<double>(step) / static_cast<double>(steps);
        m.setExportProgress(step == steps ? end : start + (end - start) * (1.0 - c * c));
        if (step == steps) {
            then(m, true);
            return;
        }
        m.exportGlideStep(start, end, step + 1, steps, std::move(control), std::move(then));
    });
}

}  // namespace velmar::document
