#include "ui/studio/stems/stem_repair_rules.h"

#include <algorithm>
#include <cmath>

#include "document/core/stem_repair_preview.h"
#include "ui/kit/number_text.h"

namespace velmar::ui::studio::stems {

bool stemDraftHasPassage(const model::StemRepair& draft) {
    // The preview's and the pass's own test, so the label never promises another scope.
    return document::StemRepairPreview::hasValidRegion(draft);
}

bool stemMainsRowShown(const model::StemRepair& draft) { return draft.deHum > STEM_REPAIR_ACTIVE_ABOVE; }

bool stemRepaired(const model::Stem& stem) { return stem.bakedRepair.has_value() || !stem.repairHistory.empty(); }

StemRepairLook stemRepairLook(const StemRepairFacts& f) {
    StemRepairLook look;
    look.stateSymbol = f.busy       ? QStringLiteral("hourglass")
                       : f.repaired ? QStringLiteral("checkmark.seal.fill")
                                    : QStringLiteral("bandage.fill");
    look.stateAccent = f.repaired && !f.busy;
    look.borderAlpha = f.previewing ? 0.45 : f.repaired ? 0.28 : 0.0;

    if (f.busy) {
        look.previewLabel = QStringLiteral("Rendering…");
        look.previewTooltip = QStringLiteral("Rendering the repair. This runs the engine, so it takes a few seconds.");
    } else if (f.previewing) {
        look.previewLabel = QStringLiteral("Stop");
        look.previewSymbol = QStringLiteral("stop.fill");
        look.previewTooltip = QStringLiteral("Stop auditioning and put %1's own audio back.").arg(f.name);
    } else {
        look.previewLabel = QStringLiteral("Preview");
        look.previewSymbol = QStringLiteral("headphones");
        look.previewTooltip =
            QStringLiteral("Hear these repairs on %1 in the mix, without committing them. Playback starts automatically.")
                .arg(f.name);
    }
    look.previewEnabled = !f.busy && f.engaged;
    look.previewOpacity = look.previewEnabled ? 1.0 : 0.6;

    look.cancelShown = f.stoppable;
    look.undoShown = f.repaired && !f.busy;
    look.undoTooltip = QStringLiteral("Undo only the most recent repair on %1.").arg(f.name);
    look.revertShown = f.repaired && !f.busy;

    look.applyLabel = f.busy      ? QStringLiteral("Working…")
                      : f.passage ? QStringLiteral("Apply to Selection")
                                  : QStringLiteral("Apply to Whole Stem");
    if (f.busy) {
        look.applyReason = QStringLiteral("A repair pass is already applying on this stem.");
    } else if (!f.engaged) {
        look.applyReason = QStringLiteral("Change a repair amount before applying.");
    } else if (!f.canApply) {
        look.applyReason = QStringLiteral("Repair passes are not available yet.");
    }
    look.applyEnabled = look.applyReason.isEmpty();
    look.applyOpacity = look.applyEnabled ? 1.0 : 0.35;
    look.applyTooltip = !look.applyReason.isEmpty()
                            ? look.applyReason
                            : QStringLiteral("Append these settings as a new repair pass on %1.")
                                  .arg(f.passage ? QStringLiteral("the selected passage") : QStringLiteral("the whole stem"));
    look.passageOpacity = f.busy ? 0.55 : 1.0;
    return look;
}

namespace {

QString minutesSeconds(double seconds) {
    const long whole = long(std::max(0.0, seconds));
    return kit::printfText("%ld:%02ld", whole / 60, whole % 60);
}

}  // namespace

QString stemMainsCaption(const model::StemRepair& draft) {
    if (draft.humBaseHz < 1.0) {
        return QStringLiteral("Auto struggles when the source has content at the mains frequency. Name it instead.");
    }
    const int harmonics = draft.options ? draft.options->humHarmonics : 8;
    return QStringLiteral("Notching ") + QString::number(int(draft.humBaseHz)) + QStringLiteral(" Hz with ") +
           QString::number(harmonics) + QStringLiteral(" harmonics.");
}

QString stemPreviewScopeLabel(double startSec, double endSec) {
    if (!(endSec > 0.0)) return QStringLiteral("the whole stem");
    return minutesSeconds(startSec) + QStringLiteral("–") + minutesSeconds(endSec);
}

bool stemPreviewRemovesSomething(double removedDB, double removedBelowStemDB) {
    return removedDB > -90.0 && removedBelowStemDB < 80.0;
}

QString stemPreviewLevelLine(double removedDB, double removedBelowStemDB, const QString& stemName) {
    if (!stemPreviewRemovesSomething(removedDB, removedBelowStemDB)) {
        return QStringLiteral("These settings remove nothing from ") + stemName;
    }
    return kit::printfText("Removing %.1f dBFS  ·  %.0f dB below the stem", removedDB, removedBelowStemDB);
}

QString stemPreviewDetailLine(bool busy, bool removesSomething, bool monitoringRemoved, const QString& scopeLabel) {
    if (busy) return QStringLiteral("Re-rendering with the change you just made…");
    if (!removesSomething) {
        return QStringLiteral("Raise the amounts, or set MAINS to 50/60 Hz if you are chasing hum under music.");
    }
    if (monitoringRemoved) {
        return QStringLiteral("Everything the repairs are taking out. Music here means the amounts are too high.");
    }
    return QStringLiteral("Looping ") + scopeLabel +
           QStringLiteral(". Move a control and this updates itself. Nothing is written until you Apply.");
}

StemRepairStatusTexts stemRepairStatusTexts(const StemRepairFacts& facts,
                                            const std::vector<model::StemRepairTool>& engaged,
                                            const QString& summary, int appliedCount) {
    StemRepairStatusTexts out;
    const QString count = QString::number(appliedCount);
    if (facts.busy && !facts.previewing) {
        out.headline = QStringLiteral("Rendering ") + facts.name + QStringLiteral("…");
        out.subline = QStringLiteral("Running the repair on a copy. The file you dropped is left untouched.");
    } else if (facts.busy) {
        out.headline = QStringLiteral("Updating the preview…");
        out.subline = QStringLiteral(
            "The complete scope is rendered so Preview matches Apply. The loop remains focused on this passage.");
    } else if (!engaged.empty()) {
        out.headline = QStringLiteral("Ready to apply  ·  ") + summary;
    } else if (facts.repaired) {
        out.headline = QStringLiteral("Ready for another repair  ·  ") + count + QStringLiteral(" applied");
    } else {
        out.headline = QStringLiteral("Nothing dialled in");
    }
    if (!facts.busy) {
        if (facts.repaired && !engaged.empty()) {
            out.subline = QStringLiteral("This becomes a new pass after the ") + count + QStringLiteral(" already applied.");
        } else if (facts.repaired) {
            out.subline = QStringLiteral("Choose another passage or tool. Earlier repairs remain in the history below.");
        } else {
            out.subline = QStringLiteral("Repair is rendered onto the stem rather than heard live, so it takes a moment.");
        }
    }
    if (!engaged.empty()) {
        // Broadband tools work best over the whole stem; the rest aim at events in a passage.
        const model::StemRepairTool first = engaged.front();
        const bool whole = first == model::StemRepairTool::deHum || first == model::StemRepairTool::deNoise ||
                           first == model::StemRepairTool::deReverb;
        out.scopeHint = (facts.passage ? QStringLiteral("Selection") : QStringLiteral("Whole stem")) +
                        QStringLiteral("  ·  ") +
                        (whole ? QStringLiteral("Whole stem is often best") : QStringLiteral("Selection recommended"));
    }
    return out;
}

}  // namespace velmar::ui::studio::stems
