#pragma once
// The stem editor's rules as plain values: when a tab shows its activity dot, when its Reset chip
// is offered and what a confirmed reset writes, the confirmations' texts, the EQ analyzer chip's
// texts, and the readouts of the Saturation and Compression sections (percentages, trim, character
// summaries, the gain-reduction reading, its colour and caption). No widgets and no model: the
// sections and their tests read them alike.
#include <QString>
#include <QStringList>

#include <string>
#include <utility>
#include <vector>

#include "model/source/stem.h"
#include "ui/kit/meter_chrome.h"
#include "ui/main/workspace_enums.h"

namespace velmar::ui::studio::stems {

// A processing group acts above this share of its amount (resonance, saturation).
inline constexpr double STEM_GROUP_ACTIVE = 0.005;
// The compressor acts above this amount, with a mix above STEM_COMPRESSION_MIX_ACTIVE.
inline constexpr double STEM_COMPRESSION_ACTIVE = 0.01;
inline constexpr double STEM_COMPRESSION_MIX_ACTIVE = 0.001;
// A value counts as moved from its default beyond this (amounts, mixes, trim).
inline constexpr double STEM_RESET_TOLERANCE = 0.01;
// The compression amount that offers a reset: lower than the one that lights the dot.
inline constexpr double STEM_COMPRESSION_RESET_FROM = 0.005;
// The gain-reduction meter: reading zero below this, colour steps above these, full at the range.
inline constexpr double STEM_GR_ZERO_BELOW_DB = 0.05;
inline constexpr double STEM_GR_WARN_ABOVE_DB = 3.0;
inline constexpr double STEM_GR_DANGER_ABOVE_DB = 6.0;
inline constexpr double STEM_GR_RANGE_DB = 12.0;
// The trim knob's travel, dB either way.
inline constexpr double STEM_SATURATION_TRIM_RANGE_DB = 12.0;
// The stem EQ curve's fallback analysis rate while the engine has none.
inline constexpr double STEM_EQ_FALLBACK_RATE_HZ = 48000.0;

// ---- Frame ----

// The tab's activity dot.
bool stemTabEngaged(const model::Stem& stem, main::StemEditorTab tab);
// Whether the tab's Reset chip is offered. `listening`: the stem's resonance listening is on;
// `repairDraftEdited`: its repair draft differs from a new one.
bool stemSectionCanReset(const model::Stem& stem, main::StemEditorTab tab, bool listening, bool repairDraftEdited);
// What a confirmed Compression, Resonance or Saturation reset writes into the stem (every other
// field kept); EQ and Repair reset through the model and leave the stem here unchanged.
void resetStemSection(model::Stem& stem, main::StemEditorTab tab);
// "Reset only the controls visible in the EQ section. Velmar will ask before changing them."
QString stemResetChipTooltip(main::StemEditorTab tab);
// "Reset EQ?", its message and the destructive button "Reset EQ".
QString stemResetTitle(main::StemEditorTab tab);
QString stemResetWarning(const QString& name, main::StemEditorTab tab);
QString stemResetButton(main::StemEditorTab tab);
// The "Revert All Repairs?" confirmation's message.
QString stemRevertMessage(const QString& name);
// The header's info paragraphs, in order.
QStringList stemEditorHelpLines(const QString& name);

// ---- EQ ----

QString stemAnalyzerTooltip(bool on);
QString stemAnalyzerAccessibleLabel(const QString& name);
QString stemNoSignalExplanation(const QString& name);
// The first band of that type, or -1.
int firstStemBand(const std::vector<model::EQBandParam>& bands, model::EQBandType type);

// ---- Shared readouts ----

// round(fraction × 100), halves away from zero, then "%".
QString stemWholePercent(double fraction);

// ---- Saturation ----

bool stemSaturationActive(double saturation);
// The DRIVE readout: the percentage while active, else "OFF".
QString saturationDriveText(double saturation);
// "ACTIVE" or "OFF".
QString saturationBadgeText(double saturation);
// The TRIM knob: position (0…1) ↔ dB (−12…+12), and "%+.1f dB".
double saturationTrimPosition(double trimDB);
double saturationTrimFromPosition(double position);
QString saturationTrimText(double trimDB);
// The character options as (value, label), in display order.
const std::vector<std::pair<std::string, QString>>& saturationCharacters();
// The option's tooltip and the line under the selector; an unknown text reads as Tape.
QString saturationCharacterTooltip(const std::string& character);
QString saturationCharacterSummary(const std::string& character);
QStringList saturationHelpLines(const QString& name);

// ---- Compression ----

bool stemCompressionActive(const model::Stem& stem);
// "OFF" at and below 0.01, else the percentage.
QString compressionAmountText(double compression);
const std::vector<std::pair<std::string, QString>>& compressionModes();
QString compressionModeTooltip(const std::string& mode);
QString compressionModeCaption(const std::string& mode);
QString compressionAmountTooltip(const QString& name);
// The stem's live gain reduction from the engine's list, 0 without an entry.
double stemGainReduction(const std::vector<float>& meters, int index);
// The meter's reading: off while not active, none while stopped, zero below 0.05 dB, else "−4.2".
kit::MeterState compressionGRReading(bool active, bool playing, double reductionDB);
enum class GRTone { dim, accent, warn, danger };
GRTone compressionGRTone(bool active, double reductionDB);
// The bar's fill: G / 12 limited to 0…1, none while not active.
double compressionGRFraction(bool active, double reductionDB);
QString compressionGRCaption(const model::Stem& stem);

}  // namespace velmar::ui::studio::stems
