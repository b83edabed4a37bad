#pragma once
// The Smart tonal EQ: the eight static bands Smart Analysis proposes for a song. A small share of
// the chosen style's curve plus corrections from the song's measured tonal balance; the song's
// band dynamics choose how narrow a cut is, its band correlations whether a band works on the mid
// or side channel, and its overall correlation and crest factor whether the EQ may run with linear
// phase. A pure function of its arguments.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/processing/eq_band.h"
#include "model/reports/analysis.h"

namespace velmar::smart {

// A style's starting tonal EQ as the Smart EQ reads it: gains by band id (dB) and the optional
// pass filters (Hz).
struct SmartStyleEQ {
    std::map<std::string, double> gains;
    std::optional<double> hpFreq;
    std::optional<double> lpFreq;
};

// x held to lo..hi; a value that is not a number becomes lo.
double smartEQClamp(double x, double lo, double hi);

// A proposed gain as the EQ takes it: held to -4.8..4.8 dB, anything under 0.25 dB either way
// dropped to 0, else rounded to 0.1 dB (halves away from zero).
double smartEQQuantizedGain(double gainDB);

// The eight bands of model::defaultEQBands() in their order, shaped for `focus` and the style
// `styleID` whose EQ is `style`.
std::vector<model::EQBandParam> smartAdaptiveEQBands(const model::AnalysisFocus& focus, const SmartStyleEQ& style,
                                                     std::string_view styleID);

}  // namespace velmar::smart
