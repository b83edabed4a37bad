#include "ui/studio/stems/stem_editor_rules.h"

#include <algorithm>
#include <cmath>

#include "ui/kit/number_text.h"
#include "ui/studio/stems/stems_rules.h"

namespace velmar::ui::studio::stems {

using main::StemEditorTab;

namespace {

bool editorMoved(double value, double preset) { return std::abs(value - preset) > STEM_RESET_TOLERANCE; }

}  // namespace

// ---- Frame ----

bool stemTabEngaged(const model::Stem& stem, StemEditorTab tab) {
    switch (tab) {
    case StemEditorTab::eq: return !stem.activeEQ().empty();
    case StemEditorTab::compression: return stem.compression > STEM_COMPRESSION_ACTIVE;
    case StemEditorTab::resonance: return stem.resonance > STEM_GROUP_ACTIVE;
    case StemEditorTab::saturation: return stem.saturation > STEM_GROUP_ACTIVE;
    case StemEditorTab::repair: return stem.bakedRepair.has_value();
    }
    return false;
}

bool stemSectionCanReset(const model::Stem& stem, StemEditorTab tab, bool listening, bool repairDraftEdited) {
    switch (tab) {
    case StemEditorTab::eq: return stem.eq != model::Stem::defaultEQ(stem.id);
    case StemEditorTab::compression:
        return stem.compression > STEM_COMPRESSION_RESET_FROM || stem.compressionMode != "punchy" ||
               editorMoved(stem.compressionMix, 1.0);
    case StemEditorTab::resonance: {
        const bool moved = stem.resonance > STEM_GROUP_ACTIVE || stem.resonanceMode != "balanced" ||
                           editorMoved(stem.resonanceMaxReductionDB, 3.0) || editorMoved(stem.resonanceFocus, 0.2) ||
                           stem.resonanceResponse != "natural" || stem.resonanceLowHz != 200.0 ||
                           stem.resonanceHighHz != 8000.0;
        // Listening is a state of its own that the reset ends, so it is worth offering even at
        // the defaults.
        return moved || listening;
    }
    case StemEditorTab::saturation:
        return stem.saturation > STEM_GROUP_ACTIVE || stem.saturationCharacter != "tape" ||
               editorMoved(stem.saturationMix, 1.0) || std::abs(stem.saturationTrimDB) > STEM_RESET_TOLERANCE ||
               !stem.saturationAutoGain || stem.saturationDrive2x;
    case StemEditorTab::repair: return repairDraftEdited;
    }
    return false;
}

void resetStemSection(model::Stem& stem, StemEditorTab tab) {
    switch (tab) {
    case StemEditorTab::compression:
        stem.compression = 0.0;
        stem.compressionMode = "punchy";
        stem.compressionMix = 1.0;
        break;
    case StemEditorTab::resonance:
        stem.resonance = 0.0;
        stem.resonanceMode = "balanced";
        stem.resonanceMaxReductionDB = 3.0;
        stem.resonanceFocus = 0.2;
        stem.resonanceResponse = "natural";
        stem.resonanceLowHz = 200.0;
        stem.resonanceHighHz = 8000.0;
        break;
    case StemEditorTab::saturation:
        stem.saturation = 0.0;
        stem.saturationCharacter = "tape";
        stem.saturationMix = 1.0;
        stem.saturationTrimDB = 0.0;
        stem.saturationAutoGain = true;
        stem.saturationDrive2x = false;
        break;
    case StemEditorTab::eq:
    case StemEditorTab::repair: break;
    }
}

QString stemResetChipTooltip(StemEditorTab tab) {
    return QStringLiteral("Reset only the controls visible in the ") + stemEditorTabLabel(tab) +
           QStringLiteral(" section. Velmar will ask before changing them.");
}

QString stemResetTitle(StemEditorTab tab) { return QStringLiteral("Reset ") + stemEditorTabLabel(tab) + QStringLiteral("?"); }

QString stemResetWarning(const QString& name, StemEditorTab tab) {
    if (tab == StemEditorTab::repair)
        return QStringLiteral("This clears the visible Repair controls for ") + name +
               QStringLiteral(". Applied repair history and the repaired audio are preserved. Other tabs are not changed.");
    return QStringLiteral("This returns every visible ") + stemEditorTabLabel(tab) + QStringLiteral(" control for ") + name +
           QStringLiteral(" to its default. Settings in the other tabs are not changed.");
}

QString stemResetButton(StemEditorTab tab) { return QStringLiteral("Reset ") + stemEditorTabLabel(tab); }

QString stemRevertMessage(const QString& name) {
    return QStringLiteral("This removes every applied repair pass from ") + name +
           QStringLiteral(" and restores the file you originally added. EQ, Compression, and Resonance settings are not "
                          "changed.");
}

QStringList stemEditorHelpLines(const QString& name) {
    return {
        QStringLiteral("Everything here acts on ") + name +
            QStringLiteral(" alone, before it joins the sum. That is the move a summed 2-track cannot make: pull 300 Hz "
                           "out of the guitars without touching the kick that shares it, or compress the drums without "
                           "the sustained bass triggering the detector."),
        QStringLiteral("EQ: drag a node to move it, ⌥-drag it vertically to widen or narrow the band, double-click to "
                       "flatten. High Pass and Low Pass sit at the ends and are off until switched on."),
        QStringLiteral("The spectrum behind the curve is this stem's own signal, not the mix. Open several stem editors "
                       "and each keeps its own live trace. Analyzer On/Off is independent for every stem and changes "
                       "only the display, never its EQ or sound."),
        QStringLiteral("Compression: the same two characters as the bus compressor, on this source only. Amount sets the "
                       "work, Mix provides phase-consistent parallel compression, and the gain-reduction meter shows the "
                       "audible blended result."),
        QStringLiteral("Repair: source-specific tools for defects on one stem: a hummy DI, a clipped bounce, a noisy room "
                       "mic, a singer too close to the microphone. Choose Selection and drag its waveform to mark a "
                       "passage, or choose Whole Stem. Drag the selection middle to move it and its edges to resize it; "
                       "click the waveform to move playback without disturbing that passage."),
        QStringLiteral("Preview stops other playback, processes the same scope as Apply, and loops the passage in the "
                       "mix. Original/Repaired/Removed helps check what changed. Options expose detection, "
                       "reconstruction and musical protection; Scan suggests passages without applying them."),
        QStringLiteral("EQ, compression, resonance and saturation are heard live as you work and carried into the "
                       "exported master. Stem EQ parameters glide during playback, so small moves stay smooth. Repair "
                       "preserves the original. Edit, bypass or remove a history pass to rebuild later repairs; learned "
                       "noise profiles travel with saved sessions. Spectral Selection targets a time/frequency patch, "
                       "with reconstruction limited to 0.5 seconds."),
    };
}

// ---- EQ ----

QString stemAnalyzerTooltip(bool on) {
    // The analyzer's cost is named without the graphics interface behind it.
    return on ? QStringLiteral("Hide this stem's captured spectrum and stop its analysis. Its EQ curve and audio "
                               "processing stay active.")
              : QStringLiteral("Show this stem's captured spectrum again. Its EQ has remained active while the "
                               "analyzer was hidden.");
}

QString stemAnalyzerAccessibleLabel(const QString& name) { return name + QStringLiteral(" spectrum analyzer"); }

QString stemNoSignalExplanation(const QString& name) {
    return name + QStringLiteral(" is silenced in the monitor, so there is nothing for the analyzer to read.");
}

int firstStemBand(const std::vector<model::EQBandParam>& bands, model::EQBandType type) {
    const auto found = std::find_if(bands.begin(), bands.end(), [type](const auto& band) { return band.type == type; });
    return found == bands.end() ? -1 : int(found - bands.begin());
}

// ---- Shared readouts ----

QString stemWholePercent(double fraction) {
    // std::round takes halves away from zero.
    return QString::number(static_cast<long long>(std::round(fraction * 100.0))) + QStringLiteral("%");
}

// ---- Saturation ----

bool stemSaturationActive(double saturation) { return saturation > STEM_GROUP_ACTIVE; }

QString saturationDriveText(double saturation) {
    return stemSaturationActive(saturation) ? stemWholePercent(saturation) : QStringLiteral("OFF");
}

QString saturationBadgeText(double saturation) {
    return stemSaturationActive(saturation) ? QStringLiteral("ACTIVE") : QStringLiteral("OFF");
}

double saturationTrimPosition(double trimDB) {
    return (trimDB + STEM_SATURATION_TRIM_RANGE_DB) / (2.0 * STEM_SATURATION_TRIM_RANGE_DB);
}

double saturationTrimFromPosition(double position) {
    return 2.0 * STEM_SATURATION_TRIM_RANGE_DB * position - STEM_SATURATION_TRIM_RANGE_DB;
}

QString saturationTrimText(double trimDB) { return kit::printfText("%+.1f dB", trimDB); }

const std::vector<std::pair<std::string, QString>>& saturationCharacters() {
    static const std::vector<std::pair<std::string, QString>> options = {
        {"tape", QStringLiteral("Tape")},
        {"tube", QStringLiteral("Tube")},
        {"transformer", QStringLiteral("Transformer")},
        {"warm", QStringLiteral("Warm")},
        {"hot", QStringLiteral("Hot")},
    };
    return options;
}

QString saturationCharacterTooltip(const std::string& character) {
    if (character == "tube") return QStringLiteral("Richer, with more even-order harmonics; flattering on vocals and keys.");
    if (character == "transformer")
        return QStringLiteral("Low-weighted iron warmth with a slight top-end roll; good on bass and drums.");
    if (character == "warm") return QStringLiteral("Quick-decaying even harmonics only; smooth density without added edge.");
    if (character == "hot") return QStringLiteral("Deliberately aggressive - obvious grit rather than subtle density.");
    return QStringLiteral("Broad and warm, the safe default for any source.");
}

QString saturationCharacterSummary(const std::string& character) {
    if (character == "tube") return QStringLiteral("Even-order richness · vocals and keys");
    if (character == "transformer") return QStringLiteral("Iron warmth · bass and drums");
    if (character == "warm") return QStringLiteral("Even-only warmth · soft density");
    if (character == "hot") return QStringLiteral("Aggressive · obvious grit");
    return QStringLiteral("Broad and warm · safe on any source");
}

QStringList saturationHelpLines(const QString& name) {
    return {
        QStringLiteral("Adds harmonic density to ") + name +
            QStringLiteral(" alone, before it joins the sum - the move a summed 2-track cannot make: drive the drums "
                           "without the vocal following them into the same circuit."),
        QStringLiteral("DRIVE sets how hard the circuit is pushed. CHARACTER picks the harmonic model: Tape is broad and "
                       "warm, Tube is richer with more even harmonics, Transformer adds low-weighted iron warmth and "
                       "rolls the top slightly, Warm adds only quick-decaying even harmonics, and Hot is deliberately "
                       "aggressive."),
        QStringLiteral("MIX blends the shaped signal against the dry one, so you can add density without committing the "
                       "whole source to it. TRIM matches the level afterwards, because saturation changes loudness as "
                       "well as tone."),
        QStringLiteral("It runs after this stem's compressor, so you are colouring a controlled signal rather than "
                       "feeding the compressor something it has to chase. Oversampled, and identical in playback and "
                       "export."),
    };
}

// ---- Compression ----

bool stemCompressionActive(const model::Stem& stem) {
    return stem.compression > STEM_COMPRESSION_ACTIVE && stem.compressionMix > STEM_COMPRESSION_MIX_ACTIVE;
}

QString compressionAmountText(double compression) {
    return compression > STEM_COMPRESSION_ACTIVE ? stemWholePercent(compression) : QStringLiteral("OFF");
}

const std::vector<std::pair<std::string, QString>>& compressionModes() {
    static const std::vector<std::pair<std::string, QString>> modes = {
        {"punchy", QStringLiteral("Punchy")},
        {"glue", QStringLiteral("Glue")},
    };
    return modes;
}

QString compressionModeTooltip(const std::string& mode) {
    return mode == "punchy" ? QStringLiteral("Peak detector and a tight knee. Holds transients forward.")
                            : QStringLiteral("RMS detector and a wide knee. Even, unobtrusive levelling.");
}

QString compressionModeCaption(const std::string& mode) {
    return mode == "punchy" ? QStringLiteral("Fast peak detection, 3 dB knee. Keeps hits in front.")
                            : QStringLiteral("RMS detection, 9 dB knee. Levels without drawing attention.");
}

QString compressionAmountTooltip(const QString& name) {
    return QStringLiteral("How hard ") + name +
           QStringLiteral(" is compressed, before it joins the sum. Double-click to switch it off.");
}

double stemGainReduction(const std::vector<float>& meters, int index) {
    if (index < 0 || size_t(index) >= meters.size()) return 0.0;
    return double(meters[size_t(index)]);
}

kit::MeterState compressionGRReading(bool active, bool playing, double reductionDB) {
    if (!active) return kit::MeterState::off();
    if (!playing) return kit::MeterState::none();
    if (reductionDB < STEM_GR_ZERO_BELOW_DB) return kit::MeterState::zero();
    return kit::MeterState::value(kit::printfText("\u2212%.1f", reductionDB));
}

GRTone compressionGRTone(bool active, double reductionDB) {
    if (!active) return GRTone::dim;
    if (reductionDB > STEM_GR_DANGER_ABOVE_DB) return GRTone::danger;
    if (reductionDB > STEM_GR_WARN_ABOVE_DB) return GRTone::warn;
    return GRTone::accent;
}

double compressionGRFraction(bool active, double reductionDB) {
    if (!active) return 0.0;
    return std::clamp(reductionDB / STEM_GR_RANGE_DB, 0.0, 1.0);
}

QString compressionGRCaption(const model::Stem& stem) {
    if (stemCompressionActive(stem))
        return QStringLiteral("Live reduction on ") + QString::fromStdString(stem.name) +
               QStringLiteral(" only. Play to see it move.");
    if (stem.compression <= STEM_COMPRESSION_ACTIVE) return QStringLiteral("Raise Amount above zero to compress this stem.");
    return QStringLiteral("Raise Mix above zero to blend in the compressed signal.");
}

}  // namespace velmar::ui::studio::stems
