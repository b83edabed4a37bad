#include "smart/advisor_features.h"

#include <utility>

#include "smart/genre_probabilities.h"

namespace velmar::smart {

SmartAIAnalysisFeatures::SmartAIAnalysisFeatures(const model::AnalysisFocus& focus,
                                                 const std::optional<model::MusicContext>& musicContext,
                                                 const model::SmartGenreGuidance& genreGuidance) {
    values.reserve(COUNT);
    values.insert(values.end(),
                  {focus.lufs, focus.samplePeakDB, focus.truePeakDB, focus.crestFactorDB, focus.correlation});
    for (const auto& [name, value] : focus.spectralBalance.ordered()) values.push_back(value);
    if (focus.bandCorrelations) {
        const model::BandCorrelations& bands = *focus.bandCorrelations;
        values.insert(values.end(), {bands.low, bands.lowMid, bands.highMid, bands.high});
    } else {
        values.insert(values.end(), 4, focus.correlation);
    }
    values.push_back(focus.loudnessRange.value_or(0.0));
    values.push_back(focus.onsetRate.value_or(0.0));
    if (focus.bandDynamics) {
        for (const auto& [name, value] : focus.bandDynamics->ordered()) values.push_back(value);
    } else {
        values.insert(values.end(), 7, 0.0);
    }
    const GenreProbabilities genres = musicContext ? genreProbabilities(*musicContext, &focus, genreGuidance)
                                                   : GenreProbabilities{{model::MusicGenreFamily::unknown, 1.0}};
    for (model::MusicGenreFamily family : ALL_FAMILIES) {
        const auto it = genres.find(family);
        values.push_back(it == genres.end() ? 0.0 : it->second);
    }
}

}  // namespace velmar::smart
