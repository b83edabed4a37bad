#pragma once
// The EQ card's pure rules: the texts of frequencies, gains and widths; the knob positions of the
// tonal band editor (frequency on a logarithmic axis over the band type's range, gain linear over
// ±24 dB, width logarithmic over 0.3…100) and of the cut filter sliders; which band the editor
// and the rows edit; the scope cycle of a filter row; the Dynamic EQ band of a tonal node; and the
// texts of the plot toolbar. No widgets.
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/processing/eq_band.h"
#include "playback/monitoring/monitoring_controls.h"

namespace velmar::ui::tone {

// "%.1f kHz" of hz / 1000 from 1000 Hz up, "%.0f Hz" below (999.6 reads "1000 Hz").
QString formatFreq(double hz);
// "%+.1f dB".
QString formatGain(double db);
// "%.2f" below 10, "%.0f" from 10 up (9.996 reads "10.00").
QString formatQ(double q);

// The FREQ knob's range of a bell or shelf type (none for the pass filters) and its header name.
std::optional<std::pair<double, double>> tonalFreqRange(model::EQBandType type);
QString tonalTypeName(model::EQBandType type);

// Knob positions: frequency (clamped both ways), gain (not clamped), width (clamped both ways).
double tonalFreqPosition(model::EQBandType type, double hz);
double tonalFreqFromPosition(model::EQBandType type, double position);
double tonalGainPosition(double db);
double tonalGainFromPosition(double position);
double tonalQPosition(double q);
double tonalQFromPosition(double position);
// The position a double-click on FREQ writes: the default frequency of the band's id (among the
// factory bands) on its range, else the position of its own frequency.
double tonalFreqResetPosition(const model::EQBandParam& band);
// The position a double-click on Q / WIDTH writes: the type's default width.
double tonalQResetPosition(model::EQBandType type);

// The Smart markers of the editor's knobs: the first Smart band with the same id gives the value;
// none without one, or when the position is not finite or outside 0…1 (the gain marker).
std::optional<double> tonalFreqMarker(const model::EQBandParam& band,
                                      const std::optional<std::vector<model::EQBandParam>>& smart);
std::optional<double> tonalGainMarker(const model::EQBandParam& band,
                                      const std::optional<std::vector<model::EQBandParam>>& smart);
std::optional<double> tonalQMarker(const model::EQBandParam& band,
                                   const std::optional<std::vector<model::EQBandParam>>& smart);

// The index of the band the editor edits: the first with the id that is neither pass filter.
std::optional<std::size_t> tonalEditorIndex(const std::vector<model::EQBandParam>& bands, std::string_view id);
// The index of the first band with the id ("hp", "lp" for the filter rows).
std::optional<std::size_t> firstBandIndex(const std::vector<model::EQBandParam>& bands, std::string_view id);

// A filter row's slider: position of a frequency on lo…hi (clamped) and back.
double filterSliderPosition(double hz, double lo, double hi);
double filterFreqFromPosition(double position, double lo, double hi);
// stereo → mid → side → stereo (an unset scope counts as stereo).
model::EQScopeMode nextFilterScope(std::optional<model::EQScopeMode> scope);
// "ST", "M", "S".
QString filterScopeBadge(std::optional<model::EQScopeMode> scope);
QString filterScopeTooltip(std::optional<model::EQScopeMode> scope);

// The plot toolbar's options and the tooltips of their current values.
std::vector<std::pair<model::EQScopeRoutingMode, QString>> routingOptions();
std::vector<std::pair<model::EQPhaseMode, QString>> phaseOptions();
std::vector<std::pair<playback::EQAnalyzerMode, QString>> analyzerModeOptions();
QString routingTooltip(model::EQScopeRoutingMode mode);
QString phaseTooltip(model::EQPhaseMode mode);
QString analyzerModeTooltip(playback::EQAnalyzerMode mode);
QString analyzerSwitchTooltip(bool on);
inline const QString ANALYZER_MODE_DISABLED_REASON = QStringLiteral("Turn the analyzer on to choose Pre, Post, or Both.");

// The five help lines of the card's "TONAL EQ" info dot.
QStringList tonalEQHelpLines();

}  // namespace velmar::ui::tone
