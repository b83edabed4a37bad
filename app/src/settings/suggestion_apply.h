#pragma once
// The value rules of applying Smart Analysis's suggestion and of choosing a style, pure over the
// live settings: what every control gets from the suggestion, the fixed values and analysis
// figures that fill its gaps, the clamps, and putting back the sections the user barred from
// Smart changes. The model wraps them with its checkpoint, status and baseline.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/documents/mastering_state.h"
#include "model/documents/smart_recommendation_state.h"
#include "model/processing/eq_band.h"
#include "model/processing/live_settings.h"
#include "model/processing/preset.h"
#include "model/reports/analysis.h"
#include "model/reports/suggestion.h"
#include "settings/smart_settings.h"

namespace velmar::settings {


// The eight tonal bands Smart Analysis proposes for a focus and a style when the analysis has no
// tonal plan.
using AdaptiveEQBands = std::function<std::vector<model::EQBandParam>(const model::AnalysisFocus&, const std::string&)>;

// Choosing style `presetID`: it becomes the selected preset; when the engine's list holds it,
// the overall width 100 with the band widths recommended for the style's width and mono bass,
// mono bass 0, and the style's drive, smoothness, de-mud, de-ess, compression and compression
// mode ("glue" without one); in every case the tonal EQ becomes the style's EQ.
void applyPresetSelection(model::LiveSettings& s, const std::string& presetID, const std::vector<model::Preset>& presets,
                          const std::optional<model::AnalysisFocus>& focus);

// Every processing setting from `suggestion`, in order: the style, the built-in "cd" target,
// gain and limiter, compression, low end, stereo widths, colour, analog depth, smoothness, air,
// cleanup, the dynamic EQ with its precision extensions reset, impact, limiter architecture and
// the tonal EQ (the analysis's tonal plan, else `adaptive`, with the tone target's offsets).
void applySuggestionValues(model::LiveSettings& s, const model::Analysis& analysis, const model::Suggestion& suggestion,
                           const std::vector<model::Preset>& presets, const AdaptiveEQBands& adaptive);

// Puts each section the permissions bar back to its values in `prior` (the state before the
// apply), in the order tone, stereo, color, character, dynamics, loudness; returns the sections
// kept, in that order.
std::vector<model::SmartSection> keepBarredSections(SmartSettings& s, const model::MasteringState& prior,
                                                   const model::SmartAnalysisPermissions& permissions);

}  // namespace velmar::settings
