#pragma once
// The release checks: a fixed list of delivery rules judged against the current master, as
// the rows the main window, the Guided delivery summary and the Guided attention line show.
// A pure function of a few model values, computed afresh on every read; nothing is kept.
#include <optional>
#include <string>
#include <vector>

#include "model/processing/setting_enums.h"
#include "model/reports/analysis.h"
#include "model/reports/master_report.h"

namespace velmar::model {

// The model values the rules read.
struct ReleaseCheckInputs {
    std::optional<Analysis> analysis;      // the source song's measurement
    bool isExportCurrent = false;          // the last render matches the current settings
    std::optional<MasterReport> report;    // the last render's report
    double targetLUFS = -14.0;             // the delivery loudness target
    bool truePeakSafetyLock = true;
    bool loudnessEnabled = true;
    bool stereoEnabled = true;
    double widthLowPct = 100.0;            // 100 leaves the low band's width unchanged
    double fadeInSec = 0.0;
    double fadeOutSec = 0.0;
};

// How far the last render fell short of its loudness target and why, when the engine said it
// could not reach it (its note "Loudness reached L LUFS, S LU short of the T LUFS target:
// <reason>"): "Target -7 LUFS missed by 1.5 LU · current -8.5 LUFS: <reason>", the shortfall
// being the target less the delivered loudness. None when the engine reached the target.
std::optional<std::string> loudnessTargetMiss(const MasterReport& report, double targetLUFS);
// The shortfall alone, in LU (target less delivered loudness, one decimal), when the engine noted one.
std::optional<double> loudnessTargetShortfallLU(const MasterReport& report, double targetLUFS);

// The rows in their fixed order: true peak, safety lock, loudness (a warning with the miss when
// the engine could not reach the target), limiter stress, mono
// compatibility, low-end width, dynamics, and "Fades" only when both fades are exactly 0.
// Without any source measurement (no analysis, and no current render to take it from) the
// list is the single warning "No analysis". The master counts as measured only while the
// last render is current; otherwise the rows that need it ask for a verify or an export, and
// correlation and crest factor come from the source. Numbers always use a decimal point.
std::vector<ReleaseCheckItem> releaseChecks(const ReleaseCheckInputs& in);

}  // namespace velmar::model
