#pragma once
// The loudness bookkeeping around renders: the source loudness the live gain starts from, what
// the last render's chain added beyond that estimate, and the measured offset of the rendered
// master for loudness-matched comparison. Pure functions; the model stores their results.
#include <optional>

#include "model/processing/master_target.h"
#include "model/reports/analysis.h"
#include "model/reports/master_report.h"

namespace velmar::settings {

// The analysis loudness, else the loudness of the report's input analysis, else -18 LUFS.
double sourceLoudnessLUFS(const std::optional<model::Analysis>& analysis,
                          const std::optional<model::MasterReport>& report);

// The render's make-up gain less the live estimate for the same target, input gain and source
// loudness (the analysis, else the report's own input), held to -12..+12 dB. 0 with loudness
// off, and when the make-up sat at the engine's limits (-12 or +18 dB) or is not a number.
double chainLoudnessDelta(const model::MasterReport& report, double inputGainDB, bool loudnessEnabled,
                          const model::MasterTarget& target, const std::optional<model::Analysis>& analysis);

// What the render lowered its master by after its limiter, in dB (<= 0), read from its note
// "Limited master lowered by X dB onto the T LUFS target." (or the resampled master's): the live
// chain, driven as the render was, lowers its own by as much. 0 without such a note, with
// loudness off, or when the figure does not read as a number (held to -12 dB).
double renderLoweringAfterLimiterDB(const model::MasterReport& report, bool loudnessEnabled);

// The rendered master's loudness less the source's, while the render is current and both
// figures are finite (and the difference is finite in single precision); none otherwise.
std::optional<float> measuredLoudnessOffsetDB(bool isExportCurrent, const std::optional<model::MasterReport>& report);

}  // namespace velmar::settings
