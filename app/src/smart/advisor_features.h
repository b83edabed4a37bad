#pragma once
// The fixed 35-value description of an analysed song that both on-device learning paths share:
// the input of the mastering advisor and, scaled, the signature under which the personalization
// store keeps and finds examples. Order and count are a stored format (the advisor was trained on
// it and the personalization file holds it); `SCHEMA` names this layout.
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "model/reports/analysis.h"
#include "model/reports/smart_context.h"
#include "model/reports/smart_genre_guidance.h"

namespace velmar::smart {

struct SmartAIAnalysisFeatures {
    static constexpr int SCHEMA = 2;
    static constexpr std::size_t COUNT = 35;

    // Raw measurement values, unscaled; 35 entries when built from a focus. In order: lufs,
    // sample peak, true peak, crest factor, correlation; the seven spectral-balance bands; the
    // four band correlations (each the overall correlation when absent); loudness range and onset
    // rate (0 when absent); the seven band dynamics (all 0 when absent); the ten genre-family
    // probabilities in declaration order. `low_end_variation_db` is not part of it.
    std::vector<double> values;

    SmartAIAnalysisFeatures() = default;
    explicit SmartAIAnalysisFeatures(std::vector<double> values) : values(std::move(values)) {}

    // The genre probabilities come from the music context with this focus and Sound Context; without
    // a context they are {unknown: 1}. Pure; never fails.
    SmartAIAnalysisFeatures(const model::AnalysisFocus& focus, const std::optional<model::MusicContext>& musicContext,
                            const model::SmartGenreGuidance& genreGuidance);
};

}  // namespace velmar::smart
