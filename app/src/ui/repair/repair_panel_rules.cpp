#include "ui/repair/repair_panel_rules.h"

#include "document/repair/repair_recipe.h"
#include "text/decimal_rounding.h"

#include <algorithm>
#include <cmath>

namespace velmar::ui::repair {

using model::RepairTab;
using model::RepairTool;
using kit::AdaptiveColor;
using kit::Theme;

bool repairAmountIsSet(double amount) { return document::repairAmountCounts(amount); }

AdaptiveColor repairFaded(const AdaptiveColor& color, double alpha) {
    return {color.dark.withAlpha(alpha), color.light.withAlpha(alpha)};
}

AdaptiveColor repairFixed(const kit::Rgba& color) { return {color, color}; }

AdaptiveColor repairBlend(const AdaptiveColor& from, const AdaptiveColor& to, double t) {
    // The ends exactly, so a finished animation rests on the token itself.
    if (t <= 0) return from;
    if (t >= 1) return to;
    const auto mix = [t](const kit::Rgba& a, const kit::Rgba& b) {
        return kit::Rgba{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
    };
    return {mix(from.dark, to.dark), mix(from.light, to.light)};
}

AdaptiveColor repairToolAccent(RepairTool tool) {
    switch (tool) {
    case RepairTool::deCrackle: return repairFixed({0.95, 0.55, 0.35, 1});
    case RepairTool::deClick:
    case RepairTool::mouthClick: return repairFixed({1.0, 0.42, 0.48, 1});
    case RepairTool::deHum: return repairFixed({0.55, 0.55, 1.0, 1});
    case RepairTool::deClip:
    case RepairTool::spectral: return repairFixed(Theme::accent);
    case RepairTool::deNoise:
    case RepairTool::deReverb: return Theme::positive;
    case RepairTool::dropout: return repairFixed(Theme::meterWarn);
    case RepairTool::deWarble: return repairFixed({0.98, 0.34, 0.66, 1});
    case RepairTool::transientReconstruct: return repairFixed({0.98, 0.72, 0.24, 1});
    case RepairTool::unCompress: return repairFixed({0.45, 0.85, 0.8, 1});
    case RepairTool::alignment: return repairFixed({0.98, 0.76, 0.36, 1});
    }
    return repairFixed(Theme::accent);
}

// ---- The panel ----

QString repairTabLabel(RepairTab tab) {
    switch (tab) {
    case RepairTab::restore: return QStringLiteral("Restore");
    case RepairTab::artifacts: return QStringLiteral("Artifacts");
    case RepairTab::uncompress: return QStringLiteral("Uncompress");
    case RepairTab::source: return QStringLiteral("Diagnose");
    }
    return {};
}

QString repairTabSymbol(RepairTab tab) {
    switch (tab) {
    case RepairTab::restore: return QStringLiteral("bandage");
    case RepairTab::artifacts: return QStringLiteral("waveform.badge.magnifyingglass");
    case RepairTab::uncompress: return QStringLiteral("rectangle.expand.vertical");
    case RepairTab::source: return QStringLiteral("stethoscope");
    }
    return {};
}

QString repairTabTooltip(RepairTab tab) {
    switch (tab) {
    case RepairTab::restore:
        return QStringLiteral(
            "Restore clicks, crackle, hum, clipping, noise, mouth ticks, short dropouts and excess reverb. The "
            "Workbench adds spectral repair and a reviewable problem scan.");
    case RepairTab::artifacts:
        return QStringLiteral(
            "Map repairable flutter, softened transients, resonance, granular texture, clipping, and stereo "
            "instability across the track.");
    case RepairTab::uncompress:
        return QStringLiteral(
            "Restore section-to-section movement on an over-compressed mix. Whole-track, no region needed.");
    case RepairTab::source:
        return QStringLiteral("Report what the file actually is, and find polarity or channel-timing faults.");
    }
    return {};
}

QStringList repairInfoLines() {
    return {
        QStringLiteral("Select a region, or Whole Track, then Preview or Apply that tool only. Drag the selection "
                       "middle to move it and either edge to resize it. Starting Preview stops competing playback. "
                       "Amount, Preview, and Apply stay visible. The shared scope selector sits above the tools; the "
                       "sliders button opens advanced detector settings."),
        QStringLiteral("Repair is for defects in a finished mix, preserving its musical balance. Start with the "
                       "smallest passage and Amount that resolves the fault. Restore removes source faults. "
                       "Artifacts maps synthetic or codec-style texture. Uncompress restores dynamics. Diagnose "
                       "checks file integrity."),
        QStringLiteral("Scan for Problems suggests passages to review. Select an issue in the list to highlight its "
                       "region; the adjacent inspector keeps Preview, Apply repair, and Skip in one place. Findings "
                       "are advisory and never apply repairs automatically."),
        QStringLiteral("Spectral Selection opens the spectrogram for time-and-frequency patches. Attenuate reduces a "
                       "selected sound; Reconstruct uses nearby sound for patches up to 0.5 seconds. Longer areas use "
                       "attenuation. Review Original, Repaired, and Removed before Apply."),
        QStringLiteral("Session Repairs keeps editable settings and Bypass for each new operation. Changing an "
                       "earlier step rebuilds later repairs in order; the working audio changes only after the "
                       "rebuild succeeds. Cancel keeps it intact, and saved sessions retain the recipes and learned "
                       "noise profiles."),
        QStringLiteral("New De-Noise settings start with a 6 dB reduction ceiling and strong music preservation. "
                       "Specialist restoration keeps Mouth De-click and De-reverb separate; use them only on exposed "
                       "local defects, not for reshaping vocals or removing intentional mix ambience."),
        QStringLiteral("Preview uses the same repair scope as Apply, then auditions up to 20 seconds. Shared A/B gain "
                       "protects peaks without clipping. At zero Amount you hear untreated audio, or silence in "
                       "Removed. De-Clip retains reconstructed headroom for the mastering chain."),
        QStringLiteral("Dimmed Preview or Apply names the missing prerequisite. De-Clip's no clipping found is a "
                       "successful no-op, not a failure. Changes solos the residual. Undo steps back one bake; Revert "
                       "All clears every repair."),
    };
}

bool repairTabIsActive(RepairTab tab, const RepairTabActivityInputs& in) {
    switch (tab) {
    case RepairTab::restore: {
        const std::vector<RepairTool> region = model::regionTools();
        return std::any_of(in.amounts.begin(), in.amounts.end(), [&region](const auto& entry) {
            return std::find(region.begin(), region.end(), entry.first) != region.end() &&
                   repairAmountIsSet(entry.second);
        });
    }
    case RepairTab::artifacts: return in.artifactAnalysisCurrent;
    case RepairTab::uncompress: return repairAmountIsSet(in.unCompressAmount);
    case RepairTab::source:
        return in.hasSourceCheckReport || in.alignFlipPolarity || std::abs(in.alignDelaySamples) >= 0.01;
    }
    return false;
}

bool repairTabShowsDot(RepairTab tab, RepairTab selected, const RepairTabActivityInputs& in) {
    return tab != selected && repairTabIsActive(tab, in);
}

QStringList repairStatusItems(bool previewActive, bool hasAppliedRepairs, bool canUndoRepair) {
    QStringList items;
    if (previewActive) items << QStringLiteral("PREVIEW");
    if (hasAppliedRepairs) items << QStringLiteral("REPAIRED");
    if (canUndoRepair) items << QStringLiteral("Undo");
    if (hasAppliedRepairs) items << QStringLiteral("Revert All");
    return items;
}

QString repairUnavailableExplanation(bool playingReference) {
    const QString subject = playingReference ? QStringLiteral("the Reference") : QStringLiteral("the Original");
    return QStringLiteral("You\u2019re auditioning ") + subject +
           QStringLiteral(". Switch to Mastered to restore a passage. Applied repairs stay baked in.");
}

// ---- The Restore steps ----

RepairStepLabel repairStepLabel(bool hasSelection, std::optional<RepairTool> previewTool) {
    if (!hasSelection) {
        return {QStringLiteral("Choose a waveform selection or Whole Track first."), QStringLiteral("scope"),
                RepairStepTone::dim};
    }
    if (!previewTool) {
        return {QStringLiteral("1 \u00B7 Region ready \u2014 choose a tool and preview"),
                QStringLiteral("checkmark.circle.fill"), RepairStepTone::ready};
    }
    const std::string_view title = model::title(*previewTool);
    return {QStringLiteral("Previewing ") + QString::fromUtf8(title.data(), qsizetype(title.size())),
            QStringLiteral("hourglass"), RepairStepTone::previewing};
}

std::vector<RepairTool> repairMainTools() {
    return {RepairTool::deCrackle, RepairTool::deClick, RepairTool::deHum,
            RepairTool::deClip,    RepairTool::deNoise, RepairTool::dropout};
}

std::vector<RepairTool> repairSpecialistTools() { return {RepairTool::mouthClick, RepairTool::deReverb}; }

bool repairShowsSparseNote(RepairTool tool) {
    return tool == RepairTool::mouthClick || tool == RepairTool::deReverb;
}

RepairRowMark repairRowMark(bool previewPlayingThis, double amount) {
    if (previewPlayingThis) return RepairRowMark::speaker;
    return repairAmountIsSet(amount) ? RepairRowMark::dot : RepairRowMark::none;
}

// ---- The tool card ----

bool repairToolIsWholeSong(RepairTool tool) { return tool == RepairTool::unCompress || tool == RepairTool::alignment; }

bool repairToolHasAdvancedControls(RepairTool tool) {
    switch (tool) {
    case RepairTool::deCrackle:
    case RepairTool::deClick:
    case RepairTool::deHum:
    case RepairTool::deClip:
    case RepairTool::deNoise:
    case RepairTool::mouthClick: return true;
    default: return false;
    }
}

QString repairScopeHint(RepairTool tool) {
    switch (tool) {
    case RepairTool::deHum:
    case RepairTool::deNoise:
    case RepairTool::deWarble: return QStringLiteral("Whole track is often best");
    case RepairTool::unCompress:
    case RepairTool::alignment: return QStringLiteral("Whole track");
    default: return QStringLiteral("Selection recommended");
    }
}

bool repairCardWholeTrack(const RepairCardInputs& in) {
    return repairToolIsWholeSong(in.tool) || in.selectionIsWholeTrack;
}

QString repairScopeWord(const RepairCardInputs& in) {
    return repairCardWholeTrack(in) ? QStringLiteral("whole track") : QStringLiteral("selection");
}

std::optional<QString> repairDisabledReason(const RepairCardInputs& in) {
    if (in.anyRepairRunning) return QStringLiteral("A repair is applying. Wait or Cancel.");
    if (in.rendering && !in.playing) return QStringLiteral("Preview is rendering.");
    if (!repairCardWholeTrack(in) && !in.selectionComplete) {
        return QStringLiteral("Choose a waveform selection or Whole Track first.");
    }
    if (!repairAmountIsSet(in.amount)) return QStringLiteral("Raise the amount above zero.");
    return std::nullopt;
}

bool repairPreviewEnabled(const RepairCardInputs& in) {
    if (!in.playing && !in.usable) return false;
    if (in.anyRepairRunning) return false;
    return !(in.rendering && !in.playing);
}

bool repairApplyEnabled(const RepairCardInputs& in) {
    return in.usable && !in.anyRepairRunning && !in.anyPreviewRendering;
}

RepairPreviewLabel repairPreviewLabel(const RepairCardInputs& in) {
    if (in.rendering) return {true, {}, QStringLiteral("Rendering\u2026")};
    if (in.playing && in.liveUpdating) return {true, {}, QStringLiteral("Updating\u2026")};
    if (in.playing) return {false, QStringLiteral("stop.fill"), QStringLiteral("Stop")};
    if (in.changesOn) return {false, QStringLiteral("ear"), QStringLiteral("Hear changes")};
    return {false, QStringLiteral("play.fill"), QStringLiteral("Preview")};
}

QString repairPreviewTooltip(const RepairCardInputs& in) {
    return repairDisabledReason(in).value_or(REPAIR_PREVIEW_TIP);
}

QString repairApplyTooltip(const RepairCardInputs& in) {
    return repairDisabledReason(in).value_or(QStringLiteral("Apply only this tool to the ") + repairScopeWord(in) +
                                             QStringLiteral("."));
}

QString repairApplyAccessibleName(const RepairCardInputs& in) {
    const std::string_view title = model::title(in.tool);
    return QStringLiteral("Apply ") + QString::fromUtf8(title.data(), qsizetype(title.size())) +
           QStringLiteral(" to ") + repairScopeWord(in);
}

RepairMonitorLine repairMonitorLine(const RepairCardInputs& in) {
    if (in.playing) return RepairMonitorLine::segments;
    if (in.removedDB) return RepairMonitorLine::removedLevel;
    return RepairMonitorLine::nothing;
}

QString repairFigure(double value, int decimals, const QString& suffix, bool withSign) {
    return QString::fromStdString(text::fixed_text(value, decimals, withSign)) + suffix;
}

QString repairRemovedLevelText(double removedDB) {
    if (removedDB <= -119.0) return QStringLiteral("No change detected");
    return QStringLiteral("Removed ") + repairFigure(removedDB, 0, QStringLiteral(" dB"));
}

std::optional<QString> repairLevelMatchedText(const RepairCardInputs& in) {
    if (!in.playing || in.tool != RepairTool::unCompress || !in.loudnessMatchDB) return std::nullopt;
    return QStringLiteral("Level matched ") + repairFigure(*in.loudnessMatchDB, 1, QStringLiteral(" dB"), true);
}

bool repairMonitorSegmentActive(RepairMonitorSegment segment, const RepairCardInputs& in) {
    switch (segment) {
    case RepairMonitorSegment::original: return in.showingOriginal;
    case RepairMonitorSegment::repaired: return !in.showingOriginal && !in.changesOn;
    case RepairMonitorSegment::changes: return in.changesOn && !in.showingOriginal;
    }
    return false;
}

AdaptiveColor repairCardBorder(const RepairCardInputs& in) {
    const AdaptiveColor accent = repairToolAccent(in.tool);
    if (in.playing) return repairFaded(accent, 0.65);
    if (in.changesOn) return repairFaded(accent, 0.55);
    if (!repairAmountIsSet(in.amount)) return Theme::stroke;
    return repairFaded(accent, 0.25);
}

AdaptiveColor repairCardDot(const RepairCardInputs& in) {
    if (repairAmountIsSet(in.amount) || in.changesOn || in.playing) return repairToolAccent(in.tool);
    return {Theme::textDim.dark.withAlpha(Theme::textDim.dark.a * 0.45),
            Theme::textDim.light.withAlpha(Theme::textDim.light.a * 0.45)};
}

// ---- The advanced controls ----

QString repairFreqBiasLabel(RepairTool tool, double bias) {
    const bool crackle = tool == RepairTool::deCrackle;
    if (bias < 0.33) return crackle ? QStringLiteral("High-only") : QStringLiteral("Protect low-end");
    if (bias <= 0.66) return QStringLiteral("Balanced");
    return crackle ? QStringLiteral("Wider band") : QStringLiteral("Full-band");
}

QString repairFreqBiasTooltip(RepairTool tool) {
    if (tool == RepairTool::deCrackle) {
        return QStringLiteral(
            "Low bias raises the crackle isolation cutoff (safer on low-end); high includes more mid-high energy.");
    }
    return QStringLiteral(
        "Low bias high-passes the detector residual so kick/snare attacks are less likely to be blunted.");
}

QString repairHarmonicsHeader(int count) {
    return QStringLiteral("HARMONICS  \u00B7  ") + QString::number(count);
}

QString repairClipDetectedExplanation(double thresholdDB) {
    const double shown = std::isfinite(thresholdDB) ? std::clamp(thresholdDB, -6.0, 0.0) : 0.0;
    // A clamped −0 would print as "-0.00".
    return QStringLiteral("Threshold set to ") + repairFigure(shown == 0.0 ? 0.0 : shown, 2) +
           QStringLiteral(" dBFS for this scope.");
}

RepairMeasureLook repairMeasureLook(RepairMeasureButton button, bool hasAudio, bool busy) {
    const bool noise = button == RepairMeasureButton::learnNoise;
    RepairMeasureLook look;
    look.enabled = hasAudio && !busy;
    look.title = busy ? (noise ? QStringLiteral("Learning\u2026") : QStringLiteral("Measuring\u2026"))
                      : (noise ? QStringLiteral("Learn Noise") : QStringLiteral("Detect"));
    const QString missing = noise ? QStringLiteral("Load an audio file before learning a noise profile.")
                                  : QStringLiteral("Load an audio file before detecting clipping.");
    const QString running = noise ? QStringLiteral("Learning a noise profile from the current scope.")
                                  : QStringLiteral("Measuring clipping in this scope.");
    if (!hasAudio) {
        look.tooltip = missing;
        look.reason = missing;
    } else if (busy) {
        look.tooltip = running;
        look.reason = running;
    } else {
        look.tooltip = noise ? QStringLiteral(
                                   "Capture a noise-only gap or lead-in without musical decay. Then use a modest "
                                   "DE-NOISE amount and check Removed for cymbals and ambience.")
                             : QStringLiteral(
                                   "Detect measures the selection (or whole file) for flat-topped peaks and sets "
                                   "Threshold to match.");
    }
    return look;
}

}  // namespace velmar::ui::repair
