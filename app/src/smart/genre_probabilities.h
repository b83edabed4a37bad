#pragma once
// Genre-family probabilities of a song: rule evidence from the music-context model's sound-class
// scores and the measured focus, a share for "no clear family" (`unknown`) that grows with
// ambiguity and disagreement between excerpts, the second music-context model blended in when it
// is reliable, and finally the user's Sound Context. Pure functions of values; they compute
// probabilities only and change no setting.
#include <array>
#include <map>

#include "model/reports/analysis.h"
#include "model/reports/smart_context.h"
#include "smart/genre_families.h"

namespace velmar::smart {

// Probability per family. The probability operations return all ten families, or `unknown`
// alone when there is no evidence at all; the values sum to 1.
using GenreProbabilities = std::map<MusicGenreFamily, double>;

// The trust in the sound-class scores as a music judgement, 0...1: an excerpt term
// min(0.72 + 0.1 (sections - 1), 1), an agreement term 0.55 + 0.45 agreement and a music term
// music (1 - min(speech + noise, 0.8)), multiplied.
double contextConfidence(const model::MusicContext& context);

// The rule evidence of the nine chosen families (every family but `unknown`, in declaration
// order), each 0...1, from the sound-class scores and, when `focus` is given, its low-end and
// presence energy and its onset rate (all 0 without a focus). Absent optional scores count as 0.
std::array<double, 9> genreEvidence(const model::MusicContext& context, const model::AnalysisFocus* focus);

// The probability map without the user's guidance; the second model (`musicNN`) is blended in
// when its reliability reaches 0.12. Total: a degenerate evidence sum gives {unknown: 1}.
GenreProbabilities genreProbabilities(const model::MusicContext& context, const model::AnalysisFocus* focus);

// The same map with the Sound Context blended in (its normalised form); Auto Detect leaves the
// map unchanged. A guided map holds all ten families.
GenreProbabilities genreProbabilities(const model::MusicContext& context, const model::AnalysisFocus* focus,
                                      const SmartGenreGuidance& guidance);

// How decisive the unguided family judgement is, 0...1.
double genreConfidence(const model::MusicContext& context, const model::AnalysisFocus* focus);

// The second model's own probability map: its averaged family evidence with an `unknown` share of
// 0.1...0.5; {unknown: 1} when it holds no evidence.
GenreProbabilities genreProbabilities(const model::MusicNNContext& context);

}  // namespace velmar::smart
