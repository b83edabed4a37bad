#include "ui/studio/direction/direction_texts.h"

#include <algorithm>
#include <cmath>

#include "smart/genre_families.h"
#include "text/decimal_rounding.h"

namespace velmar::ui::studio::direction {

namespace {

const QString NOT_A_NUMBER = QStringLiteral("—");

// The bands that count as tone moves: enabled bells and shelves moved by at least 0.25 dB.
std::vector<model::EQBandParam> toneMoves(const model::LiveSettings& settings) {
    std::vector<model::EQBandParam> moves;
    for (const auto& band : settings.eqBands) {
        if (band.enabled && !band.isFilter() && std::abs(band.gain) >= 0.25) moves.push_back(band);
    }
    return moves;
}

QString capitalisedWords(const QString& text) {
    QStringList words = text.split(QLatin1Char(' '));
    for (QString& word : words) {
        if (word.isEmpty()) continue;
        word = word.left(1).toUpper() + word.mid(1).toLower();
    }
    return words.join(QLatin1Char(' '));
}

// A percent value as a whole number with "%"; "—" alone when not finite.
QString percentText(double percent) {
    return std::isfinite(percent) ? wholeNumber(percent) + QStringLiteral("%") : NOT_A_NUMBER;
}

}  // namespace

ConfidenceLevel confidenceLevel(double confidence) {
    if (confidence >= 0.72) return ConfidenceLevel::high;
    if (confidence >= 0.46) return ConfidenceLevel::moderate;
    return ConfidenceLevel::exploratory;
}

QString confidenceWord(ConfidenceLevel level) {
    switch (level) {
    case ConfidenceLevel::high: return QStringLiteral("High");
    case ConfidenceLevel::moderate: return QStringLiteral("Moderate");
    case ConfidenceLevel::exploratory: break;
    }
    return QStringLiteral("Exploratory");
}

int probabilityPercent(double probability) {
    if (!std::isfinite(probability)) return 0;
    return static_cast<int>(std::round(std::clamp(probability, 0.0, 1.0) * 100.0));
}

double probabilityBarFraction(double probability) {
    return std::isfinite(probability) ? std::clamp(probability, 0.0, 1.0) : 0.0;
}

QString wholeNumber(double value) {
    if (!std::isfinite(value)) return NOT_A_NUMBER;
    const double rounded = std::round(value);
    return QString::number(static_cast<long long>(rounded == 0.0 ? 0.0 : rounded));
}

QString fixed(double value, int decimals, bool forceSign) {
    if (!std::isfinite(value)) return NOT_A_NUMBER;
    // printf's rounding of the exact binary value, without the process locale's separator.
    return QString::fromStdString(text::fixed_text(value, decimals, forceSign));
}

QString toneSummary(const model::LiveSettings& settings, bool analysed) {
    if (!analysed) return QStringLiteral("Pending");
    const auto moves = toneMoves(settings);
    if (moves.empty()) return QStringLiteral("Flat EQ");
    const model::EQBandParam* largest = &moves.front();
    for (const auto& band : moves) {
        if (std::abs(band.gain) > std::abs(largest->gain)) largest = &band;
    }
    const QString count = QString::number(moves.size()) + (moves.size() == 1 ? QStringLiteral(" move") : QStringLiteral(" moves"));
    return count + QStringLiteral(" · ") + QString::fromStdString(largest->label()) + QLatin1Char(' ') +
           (largest->gain >= 0 ? QStringLiteral("+") : QString()) + fixed(largest->gain, 1);
}

QString toneDetail(const model::LiveSettings& settings, bool analysed) {
    if (!analysed) return QStringLiteral("EQ + cleanup");
    QStringList parts;
    for (const auto& band : settings.eqBands) {
        if (!band.enabled) continue;
        if (band.id == "hp") {
            parts << QStringLiteral("HP ") + wholeNumber(band.freq) + QStringLiteral(" Hz");
        } else if (band.id == "lp") {
            parts << QStringLiteral("LP ") +
                         (band.freq >= 19950.0 ? QStringLiteral("20k") : fixed(band.freq / 1000.0, 1) + QStringLiteral("k"));
        }
    }
    return parts.isEmpty() ? QStringLiteral("No filters") : parts.join(QStringLiteral(" · "));
}

std::optional<double> stereoCorrelation(const std::optional<model::Analysis>& analysis) {
    if (!analysis) return std::nullopt;
    return analysis->decisionFocus ? analysis->decisionFocus->correlation : analysis->correlation;
}

QString stereoSummary(const model::LiveSettings& settings, std::optional<double> correlation) {
    if (!correlation) return QStringLiteral("Pending");
    if (*correlation < 0.18) return QStringLiteral("Stabilized");
    if (*correlation > 0.86) return QStringLiteral("Opened");
    const bool lowNarrowed = settings.widthLowPct < 98.0 || settings.widthLowMidPct < 98.0;
    const bool highsWidened = settings.widthHighPct > 104.0 || settings.widthHighMidPct > 104.0;
    if (lowNarrowed && highsWidened) return QStringLiteral("Band-shaped");
    if (lowNarrowed) return QStringLiteral("Tighter lows");
    if (highsWidened) return QStringLiteral("Wider highs");
    return QStringLiteral("Natural");
}

QStringList dynamicsActiveNames(const model::LiveSettings& settings) {
    QStringList names;
    if (!settings.dynamicsEnabled) return names;
    if (settings.compressionEnabled && (settings.compression > 0.01 || settings.compression2 > 0.01))
        names << QStringLiteral("Compression");
    if (settings.lowEndLevelerEnabled && settings.bassControlAmount > 0.01) names << QStringLiteral("Leveler");
    const double impacts[] = {settings.impactLowAttack, settings.impactLowSustain,  settings.impactMidAttack,
                              settings.impactMidSustain, settings.impactHighAttack, settings.impactHighSustain};
    if (settings.impactEnabled && std::any_of(std::begin(impacts), std::end(impacts), [](double amount) {
            return std::abs(amount) > 0.01;
        }))
        names << QStringLiteral("Impact");
    return names;
}

QString dynamicsSummary(const model::LiveSettings& settings) {
    const QStringList names = dynamicsActiveNames(settings);
    if (names.isEmpty()) return QStringLiteral("Off");
    if (names.size() == 1) return names.front();
    return QString::number(names.size()) + QStringLiteral(" processors");
}

QString dynamicsDetail(const model::LiveSettings& settings) {
    const QStringList names = dynamicsActiveNames(settings);
    return names.isEmpty() ? QStringLiteral("No dynamics moves") : names.join(QStringLiteral(" · "));
}

QString loudnessDetail(double inputGainDB, const QString& inputStateLabel) {
    return fixed(inputGainDB, 1, true) + QStringLiteral(" dB in · ") + capitalisedWords(inputStateLabel);
}

SettingReadout settingReadout(model::SmartSection section, const model::LiveSettings& settings) {
    SettingReadout readout;
    switch (section) {
    case model::SmartSection::tone: {
        readout.title = QStringLiteral("EQ BAND GAINS");
        std::vector<model::EQBandParam> bands;
        for (const auto& band : settings.eqBands) {
            if (band.enabled && !band.isFilter()) bands.push_back(band);
        }
        std::stable_sort(bands.begin(), bands.end(), [](const auto& a, const auto& b) {
            return std::abs(a.gain) > std::abs(b.gain);
        });
        if (bands.size() > 4) bands.resize(4);
        std::stable_sort(bands.begin(), bands.end(), [](const auto& a, const auto& b) { return a.freq < b.freq; });
        for (const auto& band : bands) {
            readout.facts.push_back({QString::fromStdString(band.label()), fixed(band.gain, 1, true) + QStringLiteral(" dB")});
        }
        break;
    }
    case model::SmartSection::stereo:
        readout.title = QStringLiteral("WIDTH BY BAND");
        readout.facts = {{QStringLiteral("Low"), percentText(settings.widthLowPct)},
                         {QStringLiteral("Low-mid"), percentText(settings.widthLowMidPct)},
                         {QStringLiteral("High-mid"), percentText(settings.widthHighMidPct)},
                         {QStringLiteral("High"), percentText(settings.widthHighPct)}};
        break;
    case model::SmartSection::dynamics: {
        readout.title = QStringLiteral("DYNAMICS MOVES");
        readout.facts = {
            {QStringLiteral("Compression 1 / 2"), percentText(settings.compression * 100.0) + QStringLiteral(" / ") +
                                                      percentText(settings.compression2 * 100.0)},
            {QStringLiteral("Low-End Leveler"), percentText(settings.bassControlAmount * 100.0)},
            {QStringLiteral("Low attack"), fixed(settings.impactLowAttack * 100.0, 0, true) + QStringLiteral("%")},
            {QStringLiteral("Low body"), fixed(settings.impactLowSustain * 100.0, 0, true) + QStringLiteral("%")}};
        break;
    }
    case model::SmartSection::loudness: {
        readout.title = QStringLiteral("DELIVERY VALUES");
        const double lufs = settings.target.lufs;
        readout.facts = {
            {QStringLiteral("Target"), std::isfinite(lufs) ? QString::number(static_cast<long long>(std::trunc(lufs))) +
                                                                  QStringLiteral(" LUFS")
                                                            : NOT_A_NUMBER},
            {QStringLiteral("Ceiling"), fixed(settings.target.ceilingDBTP, 1) + QStringLiteral(" dBTP")},
            {QStringLiteral("Input"), fixed(settings.inputGainDB, 1, true) + QStringLiteral(" dB")}};
        break;
    }
    case model::SmartSection::character:
    case model::SmartSection::color: break;
    }
    return readout;
}

TileGridShape tileGridShape(bool wideWindow) {
    return wideWindow ? TileGridShape{2, true} : TileGridShape{4, false};
}

HeroState heroState(const HeroInputs& inputs) {
    HeroState state;
    const bool busy = inputs.analyzing || inputs.initialProcessing;
    state.subtitle = !inputs.analysed          ? QStringLiteral("Choose a strength, then analyze")
                     : inputs.hasSmartChanges ? QStringLiteral("Your adjustments · Smart starting point")
                                              : QStringLiteral("Smart settings applied");
    state.showsRevert = inputs.hasSmartChanges;
    state.analyseTitle = inputs.analysed ? QStringLiteral("Recheck Analysis") : QStringLiteral("Perform Smart Analysis");
    state.analyseSymbol = inputs.analysed ? QStringLiteral("arrow.clockwise") : QStringLiteral("wand.and.stars");
    state.analyseIsPrimary = !inputs.analysed;
    state.analyseEnabled = !busy;
    state.analyseTip = busy ? ANALYSIS_RUNNING
                       : !inputs.analysed
                           ? QStringLiteral("Run Smart Analysis now to measure the track and set input, tone, stereo, "
                                            "character, dynamics, and loudness automatically.")
                           : QStringLiteral("Re-run audio analysis to refresh measurements and re-apply the smart "
                                            "recommended settings.");
    state.intentsEnabled = !busy;
    return state;
}

QString intentLabel(model::SmartIntent intent) {
    switch (intent) {
    case model::SmartIntent::transparent: return QStringLiteral("Gentle");
    case model::SmartIntent::competitive: return QStringLiteral("Bold");
    case model::SmartIntent::balanced: break;
    }
    return QStringLiteral("Balanced");
}

QString intentTip(model::SmartIntent intent, bool locked) {
    if (locked) return INTENT_LOCKED;
    switch (intent) {
    case model::SmartIntent::transparent: return QStringLiteral("Preserve dynamics; lighter processing");
    case model::SmartIntent::competitive: return QStringLiteral("Denser when the mix can take it");
    case model::SmartIntent::balanced: break;
    }
    return QStringLiteral("Measured all-purpose master");
}

bool allowAllEnabled(const model::SmartAnalysisPermissions& permissions) {
    return !(permissions == model::SmartAnalysisPermissions::all());
}

model::SmartGenreGuidance guidanceAfterTapping(const model::SmartGenreGuidance& current,
                                               model::MusicGenreFamily family) {
    const auto& p = current.primary;
    const auto& s = current.secondary;
    const double defaultWeight = model::SmartGenreGuidance::DEFAULT_PRIMARY_WEIGHT;
    model::SmartGenreGuidance next;
    if (p && *p == family) {
        next.primary = s;
        next.primaryWeight = defaultWeight;
    } else if (s && *s == family) {
        next.primary = p;
        next.primaryWeight = defaultWeight;
    } else if (!p) {
        next.primary = family;
        next.secondary = s;
        next.primaryWeight = current.primaryWeight;
    } else if (!s) {
        next.primary = p;
        next.secondary = family;
        next.primaryWeight = defaultWeight;
    } else {
        next.primary = p;
        next.secondary = family;
        next.primaryWeight = current.primaryWeight;
    }
    return next;
}

ContextApplyState contextApplyState(bool hasInput, bool busy, bool analysed) {
    ContextApplyState state;
    state.title = analysed ? QStringLiteral("Apply & Recheck") : QStringLiteral("Analyze with Context");
    if (!hasInput) {
        state.enabled = false;
        state.tip = state.disabledReason = QStringLiteral("Load an audio file before analyzing.");
    } else if (busy) {
        state.enabled = false;
        state.tip = state.disabledReason = ANALYSIS_RUNNING;
    } else {
        state.tip = analysed ? QStringLiteral("Apply this Sound Context and recheck analysis.")
                             : QStringLiteral("Run Smart Analysis with the selected Sound Context.");
    }
    return state;
}

QString suggestedCustomPresetName(const std::optional<model::CustomPreset>& active,
                                  const std::vector<model::Preset>& presets, const std::string& selectedPresetID) {
    if (active) return QString::fromStdString(active->name);
    for (const auto& preset : presets) {
        if (preset.id == selectedPresetID) return QString::fromStdString(preset.label) + QStringLiteral(" Preset");
    }
    return QStringLiteral("Mastering Preset");
}

}  // namespace velmar::ui::studio::direction
