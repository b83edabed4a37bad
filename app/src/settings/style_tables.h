#pragma once
// The engine's styles turned into concrete controls: the style's starting tonal EQ, the four
// stereo band widths recommended for an overall width, a mono-bass frequency, an analysis focus
// and a style, and the engine's tonal plan as the eight tonal EQ bands. Pure functions over
// values; the tables are built once and shared.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/documents/custom_preset_apply.h"
#include "model/processing/eq_band.h"
#include "model/reports/analysis.h"

namespace velmar::settings {

// A style's starting tonal EQ: the gains of the bands that move (by tonal band id, dB) and the
// optional pass filters, Hz.
struct PresetEQ {
    std::map<std::string, double> gains;
    std::optional<double> hpFreq;
    std::optional<double> lpFreq;

    friend bool operator==(const PresetEQ&, const PresetEQ&) = default;
};

// The style's EQ: gains from its tilt curve, rounded to 0.1 dB and held to -3..3 dB, the
// smaller than 0.15 dB dropped; an id the engine does not know gives no gains and no filters.
PresetEQ presetEQ(std::string_view styleID);

// The default eight bands shaped by a style's EQ: each band with a gain takes it; "hp" sits at
// hpFreq (30 Hz without one) and is on exactly when there is one, "lp" likewise (20000 Hz).
std::vector<model::EQBandParam> presetEQBands(const PresetEQ& eq);

// The side width of the four stereo bands, whole percent in 50..150, for an overall width in
// percent (100 unchanged), a mono-bass frequency in Hz (0 off), the analysis focus when known
// and a style id.
model::StereoBandWidths recommendedStereoBands(double widthPct, double bassMono,
                                               const std::optional<model::AnalysisFocus>& focus,
                                               std::string_view presetID);

// The engine's tonal plan as the eight tonal bands, in the order of the defaults: a plan band
// replaces the default band with its id (type by its word, else the default's; frequency held
// to 10..22000 Hz, gain to -4.8..4.8 dB, Q to 0.1..100 when given); a default band the plan
// does not name stays as it is, a plan band with another id is ignored. When the plan names an
// id twice the last of them counts.
std::vector<model::EQBandParam> eqBandsFromTonalPlan(const model::TonalPlan& plan);

}  // namespace velmar::settings
