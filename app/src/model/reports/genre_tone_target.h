#pragma once
// The genre tone target: the music-context model's genre probabilities turned into a target
// offset for the seven spectral-balance bands, and such an offset turned into gain offsets for
// the five tonal EQ bands. Pure rules over values; the model that produces the probabilities
// and its confidence lives with Smart Analysis.
#include <map>
#include <optional>
#include <string>

#include "model/reports/analysis.h"
#include "model/reports/smart_genre_guidance.h"

namespace velmar::model {

// What the target reads of the music-context model for one analysis and Sound Context.
struct GenreEvidence {
    double contextConfidence = 0.0;  // trust in the sound-class scores, 0..1
    double genreConfidence = 0.0;    // how decisive the genre estimate is, 0..1
    bool guidanceHasPrimary = false; // the user named a primary family
    std::map<MusicGenreFamily, double> probabilities;  // may hold unknown, may lack families
};

struct GenreToneTarget {
    // Absent when no genre target applies (low confidence, or no family evidence).
    static std::optional<SpectralBalance> offset(const GenreEvidence& evidence);
    // "ls", "lm", "m", "hm", "hs" gain offsets in dB.
    static std::map<std::string, double> eqGainOffsets(const SpectralBalance& balance);
};

}  // namespace velmar::model
