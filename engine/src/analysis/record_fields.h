#pragma once
// The measures of analysis, focus and section records that several readers derive the same
// way. Single fields are read with the readers of text/json_fields.h.
#include <optional>
#include <string_view>

#include "text/json_text.h"

namespace velmar::master {

// The seven perceptual band levels of a spectral balance, dB relative to their mean.
struct BandLevels {
    double sub = 0.0;
    double low = 0.0;
    double low_mid = 0.0;
    double mid = 0.0;
    double high_mid = 0.0;
    double presence = 0.0;
    double air = 0.0;
};

// Band levels of a `spectral_balance` object; a band that is missing or not a number reads
// 0 dB, and so does every band of a value that is not an object.
BandLevels band_levels(const text::Json& balance);

// Band levels of the record's required `spectral_balance` (KeyError when missing, TypeError
// when it is not an object).
BandLevels required_band_levels(const text::Json& record);

// Levels derived from a balance the same way by every reader, dB.
struct DerivedLevels {
    double bass = 0.0;         // (sub + low) / 2
    double treble = 0.0;       // (presence + air) / 2
    double brightness = 0.0;   // treble - bass
    double mud = 0.0;          // low_mid - (high_mid + presence) / 2
    double vocal_focus = 0.0;  // (mid + high_mid + presence) / 3 - (sub + air) / 2
};

DerivedLevels derived_levels(const BandLevels& bands);

// The measures every recommendation step starts from, read from a focus record in one order:
// `spectral_balance` (required object), then `crest_factor_db`, `correlation` and `lufs`
// (required numbers); the first that is missing or of the wrong type fails.
struct FocusMeasures {
    BandLevels bands;
    DerivedLevels levels;
    double crest_factor_db = 0.0;
    double correlation = 0.0;
    double lufs = 0.0;
};

FocusMeasures required_focus_measures(const text::Json& record);

// The record the decisions are made on: the analysis record's `decision_focus` when that is a
// non-empty object, else the analysis record itself.
const text::Json& decision_focus_of(const text::Json& analysis);

// Intermittency of a band from a record's `band_dynamics` (short-term crest, dB):
// clamp01((crest - 10) / 18); 0 when the record, its `band_dynamics` or the band has no
// numeric value.
double band_intermittency(const text::Json& record, std::string_view band);

// Intermittency of all seven bands (each as `band_intermittency`) and of the two band pairs that
// are judged together.
struct BandIntermittency {
    BandLevels bands;
    double top = 0.0;      // max(presence, air)
    double low_end = 0.0;  // max(sub, low)
};

BandIntermittency band_intermittencies(const text::Json& record);

// Stereo correlation of the low band: `band_correlations` `low` when that is a number, else the
// record's `correlation` when that is one, else absent.
std::optional<double> low_band_correlation(const text::Json& record);

}  // namespace velmar::master
