#pragma once
// The engine's account of one finished master render: the single object a `master` run
// prints, and the reply line of the render worker (which adds `id`). `sample_rate` and `id`
// are not kept. A worker reply counts as a report exactly when it reads as one: the worker's
// error reply (`id`, `error`, `trace`) lacks the required keys and fails.
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "model/records/record.h"
#include "model/reports/analysis.h"
#include "model/reports/master_plan.h"
#include "model/reports/stem_report.h"

namespace velmar::model {

struct MasterReport {
    std::string input;    // the file the engine rendered (a decoded temporary WAV for other formats)
    std::string output;   // the rendered file
    std::string target;   // MasterTarget id of the render
    std::string preset;   // style preset id of the render
    double intensity = 0.0;
    Analysis before;      // the input as measured (or the analysis passed with the render)
    Analysis after;       // the rendered output: base metrics and spectral balance only
    MasterPlan plan;
    double limiterGainReductionDB = 0.0;
    double makeupGainDB = 0.0;
    // Per Dynamic EQ band (low, low-mid, mid, presence, high-mid, high), kept as it arrives.
    std::optional<std::vector<double>> dyneqGainReductionDB;
    std::optional<double> bassControlGainReductionDB;
    std::optional<StemReport> stems;  // a stem render only; the engine writes null otherwise

    static constexpr auto fields() {
        using R = MasterReport;
        return FieldList{
            stored("input", &R::input),
            stored("output", &R::output),
            stored("target", &R::target),
            stored("preset", &R::preset),
            stored("intensity", &R::intensity),
            stored("before", &R::before),
            stored("after", &R::after),
            stored("plan", &R::plan),
            stored("limiter_gain_reduction_db", &R::limiterGainReductionDB),
            stored("makeup_gain_db", &R::makeupGainDB),
            stored("dyneq_gain_reduction_db", &R::dyneqGainReductionDB),
            stored("bass_control_gain_reduction_db", &R::bassControlGainReductionDB),
            stored("stems", &R::stems),
        };
    }
};

// Codecs compiled once, in report_codecs.cpp.
VELMAR_RECORD_EXTERN(MasterReport)

}  // namespace velmar::model
