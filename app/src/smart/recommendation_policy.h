#pragma once
// How the on-device refinements may move the engine's suggestion: the advisor model's bounded
// nudges, counted only when the model is confident, and the music-context rules driven by what
// kind of music the song is. Every changed value is clamped to a fixed range, so no refinement
// moves a control far from the engine's recommendation. Pure functions of values; fields these
// rules do not name pass through unchanged.
#include <optional>
#include <vector>

#include "model/processing/dynamic_eq.h"
#include "model/reports/analysis.h"
#include "model/reports/smart_context.h"
#include "model/reports/smart_genre_guidance.h"
#include "model/reports/suggestion.h"

namespace velmar::smart {

// The advisor model's outputs. Deltas the model does not give are 0.
struct SmartAIAdjustment {
    double confidence = 0.0;  // as the model gave it, not clamped
    double smoothnessDelta = 0.0;
    double colorDelta = 0.0;
    double lowWidthDelta = 0.0;
    double lowMidWidthDelta = 0.0;
    double highMidWidthDelta = 0.0;
    double highWidthDelta = 0.0;
    double bassMonoDelta = 0.0;
};

// A refined suggestion and whether the refinement changed anything.
struct SmartAIMerge {
    model::Suggestion suggestion;
    bool applied = false;
};

class SmartAIRecommendationPolicy {
public:
    // The confidence from which the model's nudges count.
    static constexpr double MODEL_GATE = 0.65;
    // The music-context confidence from which its rules run.
    static constexpr double MUSIC_GATE = 0.35;

    // Writes `ai_confidence` (the confidence limited to 0...1) always; at or above the gate, moves
    // smoothing, drive, width and a non-zero mono-bass frequency and writes the four band-width
    // deltas, each scaled by how far the confidence lies above the gate.
    static SmartAIMerge merge(const model::Suggestion& suggestion, const SmartAIAdjustment& adjustment);

    // The music-context rules over the focus' measurements and the genre probabilities with the
    // Sound Context. Below the gate the suggestion comes back unchanged; from it on, `air` and the
    // colour and limiter fields are written even when no rule fires (applied stays false then).
    static SmartAIMerge merge(const model::Suggestion& suggestion, const model::MusicContext& musicContext,
                              const model::AnalysisFocus& analysis, const model::SmartGenreGuidance& genreGuidance);

    // `refined` held against the engine's own suggestion: each low-band impact value the engine
    // gave keeps the engine's sign and never exceeds it in size (and is then always present); a
    // Leveler amount the engine set below 0.05 ends at 0, whatever raised it since.
    static model::Suggestion guarded(model::Suggestion refined, const model::Suggestion& incoming);

    // Exactly four responses: the first four given (none counts as empty), padded with balanced.
    static std::vector<model::DynamicEQResponse> normalizedResponses(
        const std::optional<std::vector<model::DynamicEQResponse>>& responses);
};

}  // namespace velmar::smart
