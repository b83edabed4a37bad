#include "model/reports/release_checks.h"

#include <cmath>
#include <string>
#include <string_view>

#include "text/decimal_rounding.h"

namespace velmar::model {

namespace {

using Severity = ReleaseCheckSeverity;

// printf's "%.Nf" in the C locale, whatever locale the process runs under.
std::string releaseCheckFigure(double value, int decimals) { return text::fixed_text(value, decimals); }

ReleaseCheckItem releaseCheckRow(Severity severity, const char* title, std::string message) {
    return ReleaseCheckItem{severity, title, std::move(message)};
}

// The engine's note of a target it could not reach starts with this.
constexpr std::string_view SHORTFALL_NOTE_LEAD = "Loudness reached ";
constexpr std::string_view SHORTFALL_REASON_LEAD = " target: ";

// The reason of the engine's shortfall note, if the render carries one.
std::optional<std::string> shortfallReason(const MasterReport& report) {
    for (const std::string& note : report.plan.notes) {
        if (note.rfind(SHORTFALL_NOTE_LEAD, 0) != 0) continue;
        const std::size_t at = note.find(SHORTFALL_REASON_LEAD);
        if (at == std::string::npos) return std::string();
        return note.substr(at + SHORTFALL_REASON_LEAD.size());
    }
    return std::nullopt;
}

}  // namespace

std::optional<double> loudnessTargetShortfallLU(const MasterReport& report, double targetLUFS) {
    if (!shortfallReason(report)) return std::nullopt;
    return text::round_decimals(targetLUFS - report.after.lufs, 1);
}

std::optional<std::string> loudnessTargetMiss(const MasterReport& report, double targetLUFS) {
    const std::optional<std::string> reason = shortfallReason(report);
    if (!reason) return std::nullopt;
    std::string text = "Target " + releaseCheckFigure(targetLUFS, 0) + " LUFS missed by " +
                       releaseCheckFigure(targetLUFS - report.after.lufs, 1) + " LU \u00b7 current " +
                       releaseCheckFigure(report.after.lufs, 1) + " LUFS";
    return reason->empty() ? text + "." : text + ": " + *reason;
}

std::vector<ReleaseCheckItem> releaseChecks(const ReleaseCheckInputs& in) {
    const MasterReport* measured = in.isExportCurrent && in.report ? &*in.report : nullptr;
    const Analysis* source = in.analysis ? &*in.analysis : (measured ? &measured->before : nullptr);
    if (source == nullptr) {
        return {releaseCheckRow(Severity::warn, "No analysis", "Load a track and run Smart Analysis first.")};
    }

    std::vector<ReleaseCheckItem> rows;
    rows.reserve(8);

    if (!measured) {
        rows.push_back(releaseCheckRow(Severity::warn, "True peak", "Verify or export to measure the current true peak."));
    } else {
        const double tp = measured->after.truePeakDB;
        if (tp > -0.1) {
            rows.push_back(releaseCheckRow(Severity::fail, "True peak", "Peak is too close to clipping."));
        } else {
            rows.push_back(releaseCheckRow(tp > -0.5 ? Severity::warn : Severity::pass, "True peak",
                                           "Final peak " + releaseCheckFigure(tp, 1) + " dBTP."));
        }
    }

    rows.push_back(in.truePeakSafetyLock
                       ? releaseCheckRow(Severity::pass, "Safety lock", "Final true-peak safety pass is enabled.")
                       : releaseCheckRow(Severity::warn, "Safety lock", "True Peak Safety Lock is off; export carefully."));

    if (!measured) {
        rows.push_back(
            releaseCheckRow(Severity::warn, "Loudness", "Verify or export to measure loudness; the target is a setting."));
    } else if (!in.loudnessEnabled) {
        rows.push_back(releaseCheckRow(Severity::warn, "Loudness",
                                       "Loudness processing is bypassed; the delivery target is not applied."));
    } else if (std::optional<std::string> miss = loudnessTargetMiss(*measured, in.targetLUFS)) {
        rows.push_back(releaseCheckRow(Severity::warn, "Loudness", std::move(*miss)));
    } else {
        const double lufs = measured->after.lufs;
        rows.push_back(releaseCheckRow(std::fabs(lufs - in.targetLUFS) <= 1.0 ? Severity::pass : Severity::warn,
                                       "Loudness",
                                       "Target " + releaseCheckFigure(in.targetLUFS, 0) + " LUFS \u00b7 current " +
                                           releaseCheckFigure(lufs, 1) + " LUFS."));
    }

    if (!measured) {
        rows.push_back(releaseCheckRow(Severity::warn, "Limiter stress", "Verify or export to measure limiter activity."));
    } else {
        const double reduction = measured->limiterGainReductionDB;
        const Severity severity = reduction > 6.0 ? Severity::fail : reduction > 3.0 ? Severity::warn : Severity::pass;
        rows.push_back(
            releaseCheckRow(severity, "Limiter stress", releaseCheckFigure(reduction, 1) + " dB limiter reduction."));
    }

    {
        const double c = measured ? measured->after.correlation : source->correlation;
        const Severity severity = c < 0.0 ? Severity::fail : c < 0.25 ? Severity::warn : Severity::pass;
        std::string message;
        if (!measured) {
            message = "Source stereo correlation is " + releaseCheckFigure(c, 2) + "; check the master in mono.";
        } else {
            message = c < 0.25 ? "Stereo correlation is low; check mono." : "Stereo image is mono-safe.";
        }
        rows.push_back(releaseCheckRow(severity, "Mono compatibility", std::move(message)));
    }

    if (!in.stereoEnabled) {
        rows.push_back(releaseCheckRow(Severity::pass, "Low-end width", "Stereo imaging is bypassed."));
    } else if (in.widthLowPct > 115.0) {
        rows.push_back(releaseCheckRow(Severity::warn, "Low-end width", "Low-end band is very wide; check mono playback."));
    } else {
        rows.push_back(releaseCheckRow(Severity::pass, "Low-end width", "Low-end stereo is controlled."));
    }

    {
        const double k = measured ? measured->after.crestFactorDB : source->crestFactorDB;
        const std::string figure = releaseCheckFigure(k, 1);
        rows.push_back(releaseCheckRow(k < 6.0 ? Severity::warn : Severity::pass, "Dynamics",
                                       measured ? "Crest factor " + figure + " dB."
                                                : "Source crest factor " + figure + " dB; verify the master."));
    }

    if (in.fadeInSec == 0.0 && in.fadeOutSec == 0.0) {
        rows.push_back(
            releaseCheckRow(Severity::warn, "Fades", "No fades set. Add fades if the file starts/ends abruptly."));
    }
    return rows;
}

}  // namespace velmar::model
