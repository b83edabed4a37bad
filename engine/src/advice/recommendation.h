#pragma once
// The recommendation: from the analysis record of a song to the suggestion record, the style
// that fits best, how strongly to process, the input trim, a tonal target curve, a starting
// value for every control and plain-language observations explaining the choice.
// Pure computation on in-memory records; any thread.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/json_text.h"

namespace velmar::master {

// Loudness target every suggestion names.
inline constexpr std::string_view SUGGESTION_TARGET = "cd";
// Limiter push of the `cd` target before the song's evidence and the intent scale it, dB.
inline constexpr double BASE_LIMITER_PUSH_DB = 0.18;
inline constexpr double MAX_LIMITER_PUSH_DB = 0.8;

// The style score of every preset, in preset table order, for a decision focus record and an
// intent text (normalised first). Reads `spectral_balance`, `crest_factor_db`, `correlation`
// and `lufs` (required; KeyError / TypeError otherwise).
std::vector<std::pair<std::string, double>> style_scores(const text::Json& decision, std::string_view intent);

// The suggestion record of an analysis record. Reads `decision_focus` (the record itself when
// absent or empty), `decision_sections` (none when absent) and the whole-song `true_peak_db`
// (required). Keys, in order: preset, preset_label, target, intent, intent_label, intensity,
// brightness, confidence, alternative, input_gain_db, style_curve, the 47 control keys,
// limiter_push_db, observations, and blend_with / blend_weight only when two styles were
// blended. An intent text naming no intent counts as `balanced`.
text::Json recommend(const text::Json& analysis, std::string_view intent = "balanced");

}  // namespace velmar::master
