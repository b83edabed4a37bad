#pragma once
// The stem repair views' rules as plain values: the tool grid's columns, the dial's text, entry
// scale and the steps it stores, the option readouts, the history editor's amount text, bypass
// words, start tool, whole-stem switch and update check, the workbench's finding line, and the
// map between the spectrogram's area and time and frequency. No widgets; main thread or any.
#include <QLocale>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

#include "model/source/repair_scan_report.h"
#include "model/source/repair_spectrogram.h"
#include "model/source/stem.h"
#include "model/source/stem_repair.h"
#include "ui/kit/knob_value_scale.h"

namespace velmar::ui::stems {

// ---- Tool grid and dial ----
// 5 columns from 650 points, 2 from 280, else 1.
int stemRepairGridColumns(double widthPt);
// The width the grid lays out for until it is first measured.
inline constexpr double STEM_REPAIR_GRID_START_WIDTH = 700.0;
// A tool acts above this amount.
inline constexpr double STEM_REPAIR_ENGAGED = 0.005;
// The knob's title: the tool's title in upper case ("DE-CLICK").
QString stemRepairKnobTitle(model::StemRepairTool tool);
// "OFF" at 0.005 or less, else the whole percentage, halves away from zero ("37%", "1%").
QString stemRepairKnobText(double amount);
// What a knob position stores: steps of 0.01, halves away from zero (0.375 → 0.38).
double stemRepairStoredAmount(double position);
// Typed entry: 0…100 "%" with no decimals ("45" and "45%" both give 0.45; "." is the point in any locale).
kit::KnobValueScale stemRepairEntryScale();
// "De-Click amount", "De-Click options".
QString stemRepairAmountAccessibleName(model::StemRepairTool tool);
QString stemRepairOptionsAccessibleName(model::StemRepairTool tool);

// ---- Advanced options ----
// A slider's readout: exactly one fraction digit in `locale` (5200 → "5,200.0" in US English).
QString stemRepairOptionValueText(double value, const QLocale& locale);
// The option set the controls show and edit: the repair's own, else the defaults.
model::StemRepairOptions stemRepairShownOptions(const model::StemRepair& repair);
// `repair` with `options` written through the sanitizer (a complete set from the first write).
model::StemRepair withStemRepairOptions(model::StemRepair repair, const model::StemRepairOptions& options);
// "Harmonics: 8".
QString stemRepairHarmonicsLabel(int harmonics);

// ---- History actions and editor ----
// Absent or true counts as enabled.
bool stemRepairRecordEnabled(const model::StemRepairRecord& record);
// "Bypass" for an enabled record, "Enable" for a bypassed one.
QString stemRepairBypassTitle(const model::StemRepairRecord& record);
// The record with `enabled` flipped (absent counts as true).
model::StemRepairRecord stemRepairToggledRecord(model::StemRepairRecord record);
// The first engaged tool, else De-Click.
model::StemRepairTool stemRepairEditorStartTool(const model::StemRepair& repair);
// The editor's amount text: amount × 100 truncated toward zero ("28%" for 0.29).
QString stemRepairEditorPercentText(double amount);
// Both ends of the passage absent.
bool stemRepairWholeStem(const model::StemRepair& repair);
// On: both ends removed; off: 0 … min(duration, 1 s).
void setStemRepairWholeStem(model::StemRepair& repair, bool whole, double durationSec);
// "Update Repair" is enabled: the settings validate against the stem and the stem is not busy.
bool stemRepairUpdateAllowed(const model::StemRepair& repair, double durationSec, bool busy);
// A passage end typed in `locale`; none when the text is not a plain finite number.
std::optional<double> stemRepairSecondsEntry(const QString& text, const QLocale& locale);
QString stemRepairSecondsText(double seconds, const QLocale& locale);
// "Edit Repair · Vocals".
QString stemRepairEditorTitle(const QString& stemName);

// ---- Workbench ----
// "De-Click · 3.10 s · 87% confidence": start with two decimals in `locale`, confidence truncated.
QString stemFindingLine(const model::RepairFinding& finding, const QLocale& locale);
// "Repair candidates · 3".
QString stemFindingsTitle(size_t count);
inline const QString NO_STEM_FINDINGS_TEXT = QStringLiteral("No confident repair candidates found.");
// "Spectral Selection" while the spectrum is hidden, "Hide Spectrum" while shown.
QString stemSpectrumToggleTitle(bool shown);

// The overlay's area of `width` × `height` points over a spectrogram: time runs left to right
// over its seconds (at least 1 ms), frequency bottom to top on a log scale from max(fMin, 1 Hz)
// to max(fMax, that + 1 Hz).
struct StemSpectralMap {
    double width = 0.0;
    double height = 0.0;
    double start = 0.0;  // seconds at the left edge
    double span = 0.001;
    double fLo = 1.0;    // Hz at the bottom edge
    double fHi = 2.0;    // Hz at the top edge

    static StemSpectralMap of(const model::RepairSpectrogram& spectrum, double width, double height);
    double xOf(double seconds) const;
    double timeAt(double x) const;
    double yOf(double hz) const;
    double frequencyAt(double y) const;
};

// The draft after a drag from `from` to `to` (either direction, each edge clamped to the area):
// its passage and spectral band set, a complete option set when it had none, and the spectral
// amount 0.5 when it was off. None on an area of zero width or height.
std::optional<model::StemRepair> stemSpectralDragged(const model::StemRepair& draft, const StemSpectralMap& map,
                                                      QPointF from, QPointF to);
// The rectangle drawn for the draft's selection (at least 1 point each way), none without a passage.
std::optional<QRectF> stemSpectralSelectionRect(const model::StemRepair& draft, const StemSpectralMap& map);

// ---- Shared pieces of the stem editor ----
// "%.0f Hz" below 1000 Hz, else the kHz with "%.1f kHz" ("1000 Hz" for 999.6, "1.0 kHz", "12.3 kHz").
QString resonanceHzLabel(double hz);

}  // namespace velmar::ui::stems
