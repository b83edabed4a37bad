#pragma once
// The rules of a repair recipe over plain values: when an amount counts, how it reads, the span
// a tool repairs, the hum harmonics, the spectral band and the level a preview is raised by.
// The model's recipe members (repair/repair_recipe.cpp) apply them to its own settings.
#include <optional>
#include <string>
#include <utility>

#include "model/processing/setting_enums.h"
#include "model/reports/engine_diagnosis.h"
#include "model/reports/master_report.h"
#include "model/source/repair_operation.h"

namespace velmar::document {

// An amount at or below this repairs nothing and cannot be applied or previewed.
constexpr double REPAIR_MIN_AMOUNT = 0.005;
// A repair span must be longer than this, seconds.
constexpr double REPAIR_MIN_REGION_SEC = 0.01;
// The recipe's clip: pre-roll before the repaired span and the longest clip, seconds.
constexpr double REPAIR_CLIP_PREROLL_SEC = 0.75;
constexpr double REPAIR_CLIP_MAX_SEC = 20.0;
// Source loudness assumed for the preview match before the song is analysed, LUFS.
constexpr double REPAIR_UNANALYSED_SOURCE_LUFS = -18.0;

// The rest values of the tool settings that a tool reset restores (besides the default tuning,
// every amount 0, the alignment fix off, no detection, no learned profile and no delta tool).
constexpr double REPAIR_RESET_DE_WARBLE_MAX_CENTS = 35.0;
constexpr double REPAIR_RESET_DE_WARBLE_PRESERVE = 0.72;
constexpr double REPAIR_RESET_TRANSIENT_MAX_LIFT_DB = 3.0;
constexpr double REPAIR_RESET_TRANSIENT_FOCUS_HZ = 120.0;
constexpr double REPAIR_RESET_DE_CLIP_THRESHOLD_DB = -0.13;
constexpr double REPAIR_RESET_DE_HUM_CUSTOM_HZ = 60.0;
constexpr double REPAIR_RESET_DE_HUM_HARMONICS = 8.0;
constexpr double REPAIR_RESET_FREQ_BIAS = 0.5;

// A repair span in seconds, start below end.
using RepairSpan = std::pair<double, double>;

// The amount does something (strictly above REPAIR_MIN_AMOUNT).
bool repairAmountCounts(double amount);
// "0%" below 0.005, one decimal below 0.1 ("7.5%"), else whole percent ("10%").
std::string repairAmountText(double amount);
// The whole-track tools (Uncompress, Alignment) ignore the time selection.
bool repairToolWorksOnWholeTrack(model::RepairTool tool);
// The span `tool` repairs: the whole song (0...duration) for the whole-track tools, else the
// selection in either order; none when either end is missing or the span is not longer than
// REPAIR_MIN_REGION_SEC.
std::optional<RepairSpan> repairSpanFor(model::RepairTool tool, std::optional<double> selectionStart,
                                        std::optional<double> selectionEnd, double duration);
// The selection covers the song: both ends set, a song above 0.01 s, the earlier end within
// 0.02 s of the start and the later within 0.02 s of the end.
bool repairSelectionCoversSong(std::optional<double> selectionStart, std::optional<double> selectionEnd,
                               double duration);
// The number of hum notches the engine gets: 8 for a value that is not finite, else 1...12,
// rounded half away from zero.
int repairHarmonicsFor(double setting);
// Spectral repair needs its upper band edge more than 1 Hz above the lower.
bool repairSpectralBandUsable(const model::RepairTuning& tuning);
// The hum fundamental sent to the engine: 0 (the engine chooses) for adaptive, 50, 60 or the
// custom frequency.
double repairDeHumBaseHz(model::DeHumBaseMode mode, double customHz);
// The stretch of an Uncompress span longer than REPAIR_CLIP_MAX_SEC that its preview renders,
// exactly that long and inside the span. With a current measurement whose level timeline holds
// at least one window of frames, the most dynamic window of the whole song (largest max - min,
// the first of equals) clamped into the span; otherwise from the later of the playhead and the
// first level above the 95th percentile - 20 dB. `report` is the current measurement or null.
RepairSpan repairUncompressPreviewWindow(RepairSpan region, const model::DynamicsReport* report, double playheadSec);
// How much louder the master is than the source, never below 0: the report's gain when there
// is a master report, else target - source (the analysis' loudness, or -18 LUFS without one) -
// input gain.
double repairPreviewMatchGain(const std::optional<model::MasterReport>& report, double targetLUFS,
                              std::optional<double> sourceLUFS, double inputGainDB);

}  // namespace velmar::document
