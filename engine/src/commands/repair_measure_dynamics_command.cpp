#include "commands/repair_measure_dynamics_command.h"

#include "analysis/source_analysis.h"
#include "commands/restore_input.h"
#include "restore/dynamics_measurement.h"
#include "restore/uncompress.h"

namespace velmar::master {

text::Json dynamics_report(const AudioBuffer& audio, int rate) {
    const restore::DynamicsMeasurement dynamics = restore::measure_dynamics(audio, rate);
    text::Json report = text::Json::object();
    report["short_term_sd_db"] = dynamics.short_term_sd_db;
    report["short_term_spread_db"] = dynamics.short_term_spread_db;
    if (dynamics.measured) {
        report["p10_db"] = dynamics.p10_db;
        report["p95_db"] = dynamics.p95_db;
        report["timeline"] = dynamics.timeline;
        report["timeline_hop_sec"] = dynamics.timeline_hop_sec;
    }
    const double lra = loudness_range(audio, rate);
    const double threshold_db = restore::uncompress_threshold_db(audio, rate);
    report["loudness_range"] = lra;
    report["threshold_db"] = threshold_db;
    report["verdict"] = restore::dynamics_verdict(lra);
    double amount = 0.0;
    if (lra < restore::HEALTHY_LRA) {
        const double full_pass_lra = loudness_range(restore::uncompress(audio, rate, 1.0, threshold_db), rate);
        amount = restore::calibrated_uncompress_amount(lra, full_pass_lra);
    }
    report["suggested_amount"] = amount;
    return report;
}

text::Json run_repair_measure_dynamics(const text::Json& record) {
    const io::LoadedAudio loaded = load_restore_input(input_path(record));
    return dynamics_report(loaded.audio, loaded.sample_rate);
}

}  // namespace velmar::master
