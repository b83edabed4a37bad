#pragma once
// The chain plan: the first part of the master plan, built from the analysis record: the
// engine EQ (the Smart style-target EQ unless the application supplies its own), the
// compression amounts, the source levels, the loudness target and the first plan notes.
// A pure computation on records, any thread.
#include <optional>
#include <string_view>

#include "text/json_text.h"

namespace velmar::master {

// Keys in order: eq, notes, preset, preset_label, comp_amount, comp_amount_2, comp_mode_2,
// source_peak_db, source_rms_db, width, target_lufs, ceiling_db, target_label.
//
// The decision is the analysis record's non-empty `decision_focus`, else the record; it must
// hold `spectral_balance`, `crest_factor_db` and `correlation` (KeyError otherwise).
// `source_peak_db` and `source_rms_db` come from the whole-song record. `compression`, when
// given, is the main compression amount as is (clamped to 0..1); otherwise the amount follows
// the decision's crest factor. `width` is a placeholder slot (1.0) that the master plan fills
// from the width options. `target_id` outside the target table fails with KeyError.
text::Json plan_chain(const text::Json& analysis, std::string_view target_id, double intensity,
                    std::string_view preset_id = "universal", std::optional<double> compression = std::nullopt,
                    double compression_2 = 0.0, std::string_view comp_mode_2 = "punchy",
                    bool skip_corrective_eq = false, const text::Json* style_curve = nullptr);

}  // namespace velmar::master
