#include "ui/studio/studio_module_summary.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace velmar::ui::studio {

namespace {

using main::ProcessingTab;

// A setting acts when it is beyond this (strictly).
constexpr double ACTIVE = 0.001;

bool acts(double x) { return x > ACTIVE; }
bool actsEitherWay(double x) { return std::abs(x) > ACTIVE; }

// An EQ band moves the sound when it is on and either a pass filter (whatever its gain) or a gain.
bool bandMoves(const model::EQBandParam& band) { return band.enabled && (band.isFilter() || actsEitherWay(band.gain)); }

StudioModuleSummary describe(const QStringList& items, bool enabled) {
    if (!enabled) {
        return {QStringLiteral("Bypassed"), QStringLiteral("Processing is bypassed. Settings are preserved.")};
    }
    if (items.isEmpty()) {
        return {QStringLiteral("On \u00B7 Neutral"),
                QStringLiteral("Enabled with no nonzero processing moves. This describes settings, not a live audio "
                               "measurement.")};
    }
    const QString value = items.size() == 1 ? items.front()
                                            : items.front() + QStringLiteral(" + ") + QString::number(items.size() - 1);
    return {value, QStringLiteral("Configured: ") + items.join(QStringLiteral(", ")) +
                       QStringLiteral(". Activity depends on the audio.")};
}

// The stem EQ is heard only while it is on and for the parts not bypassed (vocals, drums, bass,
// other, in source order); it counts at its first band that moves.
bool stemEQActive(const std::optional<model::StereoStemEQState>& state) {
    if (!state || !state->enabled) return false;
    static constexpr model::StereoStemTarget order[] = {model::StereoStemTarget::vocals, model::StereoStemTarget::drums,
                                                        model::StereoStemTarget::bass, model::StereoStemTarget::other};
    for (std::size_t i = 0; i < state->sources.size(); ++i) {
        if (i < std::size(order) && state->bypassedTargets.count(order[i]) > 0) continue;
        for (const model::EQBandParam& band : state->sources[i].eq) {
            if (bandMoves(band)) return true;
        }
    }
    return false;
}

// "tape" gives "Tape"; every word's first letter upper case, the rest lower case.
QString titleCase(const std::string& word) {
    QString out = QString::fromStdString(word).toLower();
    bool start = true;
    for (QChar& c : out) {
        if (c.isSpace()) {
            start = true;
        } else if (start) {
            c = c.toUpper();
            start = false;
        }
    }
    return out;
}

bool temporalNeutral(const model::TemporalChannelSettings& channel) {
    // Exact: any change at all counts as a move.
    return channel.bassDB == 0.0 && channel.trebleDB == 0.0 && channel.color == 0.0 && channel.width == 1.0;
}

StudioModuleSummary tone(const StudioSummaryInputs& in) {
    const model::LiveSettings& s = in.settings;
    const bool stemEQ = stemEQActive(in.stereoStemEQ);
    QStringList items;
    if (s.toneEnabled) {
        const auto moves = std::count_if(s.eqBands.begin(), s.eqBands.end(), bandMoves);
        if (moves > 0) {
            items << QString::number(moves) + QStringLiteral(" EQ move") + (moves == 1 ? QString() : QStringLiteral("s"));
        }
        const double amounts[] = {s.dynEqLowAmt, s.dynEqLowMidAmt, s.dynEqMidAmt,
                                  s.dynEqPresenceAmt, s.dynEqHighMidAmt, s.dynEqHighAmt};
        const std::size_t bands = std::min<std::size_t>(std::size(amounts), s.dynEqRangeDB.size());
        bool dynamic = false;
        for (std::size_t i = 0; i < bands; ++i) dynamic = dynamic || (acts(amounts[i]) && acts(s.dynEqRangeDB[i]));
        if (dynamic) items << (in.adaptiveBalanceActive ? QStringLiteral("Adaptive Balance") : QStringLiteral("Dynamic EQ"));
        const auto curve = s.precision.match.curve();
        if (std::any_of(curve.begin(), curve.end(), [](float x) { return actsEitherWay(double(x)); })) {
            items << QStringLiteral("Spectrum Match");
        }
    }
    if (stemEQ) items << QStringLiteral("Stem EQ");
    const bool enabled = s.toneEnabled || (in.stereoStemEQ && in.stereoStemEQ->enabled);
    return describe(items, enabled);
}

StudioModuleSummary stereo(const model::LiveSettings& s) {
    if (!s.stereoEnabled) return describe({}, false);
    const double widths[] = {s.widthPct, s.widthLowPct, s.widthLowMidPct, s.widthHighMidPct, s.widthHighPct};
    QStringList items;
    if (std::any_of(std::begin(widths), std::end(widths), [](double w) { return std::abs(w - 100.0) > ACTIVE; })) {
        items << QStringLiteral("Band width");
    }
    if (std::isfinite(s.bassMono) && s.bassMono >= 20.0) items << QStringLiteral("Mono Bass");
    const model::StereoDetailSettings& detail = s.precision.stereo;
    // Recovery only counts while something is narrowed.
    if (detail.recoverEnabled && acts(detail.recover) &&
        std::any_of(std::begin(widths), std::end(widths), [](double w) { return w < 100.0; })) {
        items << QStringLiteral("Recover Sides");
    }
    if (detail.stereoizeEnabled && acts(detail.stereoize)) items << QStringLiteral("Stereoize");
    return describe(items, true);
}

StudioModuleSummary character(const model::LiveSettings& s) {
    if (!s.characterEnabled) return describe({}, false);
    QStringList items;
    if (s.cleanupEnabled && (s.dcRemove || acts(s.deMud) || acts(s.deEss) || acts(s.subRumble) || acts(s.clickPop) ||
                             acts(s.harshness))) {
        items << QStringLiteral("Cleanup");
    }
    if (s.smoothnessEnabled && acts(s.soothe) && acts(s.sootheMaxReductionDB)) items << QStringLiteral("Smoothness");
    if (s.staticCutsEnabled && std::any_of(s.resonanceNotches.begin(), s.resonanceNotches.end(),
                                           [](const model::ResonanceNotch& n) { return n.enabled && acts(n.depthDB); })) {
        items << QStringLiteral("Resonance cuts");
    }
    if (s.airEnabled && acts(s.air) && acts(s.airMaxReductionDB)) items << QStringLiteral("Air");
    if (s.clarity.enabled && acts(s.clarity.amount) && acts(std::max(s.clarity.maxBoostDB, s.clarity.maxCutDB))) {
        items << QStringLiteral("Clarity");
    }
    const bool enabled =
        s.cleanupEnabled || s.smoothnessEnabled || s.staticCutsEnabled || s.airEnabled || s.clarity.enabled;
    return describe(items, enabled);
}

StudioModuleSummary color(const model::LiveSettings& s) {
    QStringList items;
    if (s.colorEnabled) {
        if (s.saturatorMultiband) {
            if (std::any_of(s.saturatorBands.begin(), s.saturatorBands.end(), [](const model::SaturatorBandSettings& b) {
                    return !b.bypass && ((acts(b.drive) && acts(b.mix)) || actsEitherWay(b.trimDB));
                })) {
                items << QStringLiteral("Multiband color");
            }
        } else if (acts(s.drive) && acts(s.colorMix)) {
            items << titleCase(s.driveCharacter) + QStringLiteral(" color");
        }
    }
    if (s.analogDepthEnabled && acts(s.analogDepth)) items << QStringLiteral("Analog Depth");
    return describe(items, s.colorEnabled || s.analogDepthEnabled);
}

StudioModuleSummary dynamics(const model::LiveSettings& s) {
    if (!s.dynamicsEnabled) return describe({}, false);
    QStringList items;
    if (s.compressionEnabled && acts(std::max(s.compression, s.compression2))) items << QStringLiteral("Compression");
    if (s.lowEndLevelerEnabled && acts(s.bassControlAmount) && acts(s.bassControlMaxReductionDB)) {
        items << QStringLiteral("Low-End Leveler");
    }
    const double impact[] = {s.impactLowAttack, s.impactLowSustain, s.impactMidAttack,
                             s.impactMidSustain, s.impactHighAttack, s.impactHighSustain};
    if (s.impactEnabled && std::any_of(std::begin(impact), std::end(impact), actsEitherWay)) {
        items << QStringLiteral("Impact");
    }
    const model::TemporalSettings& temporal = s.precision.temporal;
    if (temporal.enabled && !(temporalNeutral(temporal.transient) && temporalNeutral(temporal.sustain))) {
        items << QStringLiteral("Transient / Sustain");
    }
    const bool enabled = temporal.enabled || s.compressionEnabled || s.lowEndLevelerEnabled || s.impactEnabled;
    return describe(items, enabled);
}

}  // namespace

StudioModuleSummary StudioModuleSummary::make(ProcessingTab tab, const StudioSummaryInputs& inputs) {
    const model::LiveSettings& s = inputs.settings;
    switch (tab) {
    case ProcessingTab::stems: return {QString::number(inputs.stemCount) + QStringLiteral(" stems"), QString()};
    case ProcessingTab::direction:
        switch (inputs.smartIntent) {
        case model::SmartIntent::transparent: return {QStringLiteral("Gentle"), QString()};
        case model::SmartIntent::balanced: return {QStringLiteral("Balanced"), QString()};
        case model::SmartIntent::competitive: return {QStringLiteral("Bold"), QString()};
        }
        return {QStringLiteral("Balanced"), QString()};
    case ProcessingTab::tone: return tone(inputs);
    case ProcessingTab::stereo: return stereo(s);
    case ProcessingTab::character: return character(s);
    case ProcessingTab::color: return color(s);
    case ProcessingTab::dynamics: return dynamics(s);
    case ProcessingTab::loudness:
        if (!s.loudnessEnabled) return describe({}, false);
        return {QString::fromStdString(s.target.label), QString()};
    }
    return {};
}

}  // namespace velmar::ui::studio
