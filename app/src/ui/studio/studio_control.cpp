#include "ui/studio/studio_control.h"

#include <algorithm>
#include <cmath>

#include "settings/settings_store.h"
#include "ui/kit/number_text.h"

namespace velmar::ui::studio {

namespace {

using model::SmartSection;

struct ControlRange {
    double lower;
    double upper;
};

ControlRange rangeOf(StudioControl control) {
    switch (control) {
    case StudioControl::monoBass: return {0.0, 500.0};
    case StudioControl::width: return {0.0, 200.0};
    case StudioControl::limiterDrive: return {0.0, 6.0};
    case StudioControl::inputGain: return {-18.0, 18.0};
    default: return {0.0, 1.0};
    }
}

// What the value text shows: the scale's ends, its unit and decimals.
struct ControlScale {
    double lower;
    double upper;
    const char* unit;
    int decimals;
};

ControlScale scaleOf(StudioControl control) {
    switch (control) {
    case StudioControl::monoBass: return {0.0, 500.0, "Hz", 0};
    case StudioControl::width: return {0.0, 200.0, "%", 0};
    case StudioControl::limiterDrive: return {0.0, 6.0, "dB", 1};
    case StudioControl::inputGain: return {-18.0, 18.0, "dB", 1};
    default: return {0.0, 100.0, "%", 0};
    }
}

double clampedToUnit(double value) { return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0); }

}  // namespace

QString studioControlID(StudioControl control) {
    switch (control) {
    case StudioControl::monoBass: return QStringLiteral("monoBass");
    case StudioControl::width: return QStringLiteral("width");
    case StudioControl::compression: return QStringLiteral("compression");
    case StudioControl::compression2: return QStringLiteral("compression2");
    case StudioControl::lowEnd: return QStringLiteral("lowEnd");
    case StudioControl::color: return QStringLiteral("color");
    case StudioControl::depth: return QStringLiteral("depth");
    case StudioControl::smoothness: return QStringLiteral("smoothness");
    case StudioControl::air: return QStringLiteral("air");
    case StudioControl::clarity: return QStringLiteral("clarity");
    case StudioControl::limiterDrive: return QStringLiteral("limiterDrive");
    case StudioControl::inputGain: return QStringLiteral("inputGain");
    }
    return {};
}

std::optional<StudioControl> studioControlNamed(QStringView text) {
    for (StudioControl control : kStudioControls)
        if (text == studioControlID(control)) return control;
    return std::nullopt;
}

QString studioControlTitle(StudioControl control) {
    switch (control) {
    case StudioControl::monoBass: return QStringLiteral("Mono Bass");
    case StudioControl::width: return QStringLiteral("Stereo Width");
    case StudioControl::compression: return QStringLiteral("Compression 1");
    case StudioControl::compression2: return QStringLiteral("Compression 2");
    case StudioControl::lowEnd: return QStringLiteral("Low-End Leveler");
    case StudioControl::color: return QStringLiteral("Color");
    case StudioControl::depth: return QStringLiteral("Analog Depth");
    case StudioControl::smoothness: return QStringLiteral("Smoothness");
    case StudioControl::air: return QStringLiteral("Air");
    case StudioControl::clarity: return QStringLiteral("Clarity");
    case StudioControl::limiterDrive: return QStringLiteral("Limiter Drive");
    case StudioControl::inputGain: return QStringLiteral("Input Gain");
    }
    return {};
}

QString studioControlGuidance(StudioControl control) {
    switch (control) {
    case StudioControl::monoBass:
        return QStringLiteral("Gradually center bass below this cutoff. Zero turns Mono Bass off.");
    case StudioControl::width:
        return QStringLiteral("ControlScale the stereo width across bands; 100% keeps the current band settings.");
    case StudioControl::compression:
    case StudioControl::compression2:
        return QString::fromUtf8("Control this compressor\u2019s amount. Compare with Gain Match to judge movement.");
    case StudioControl::lowEnd:
        return QStringLiteral("Even above-average low-frequency movement below the Leveler crossover.");
    case StudioControl::color:
        return QStringLiteral("Add single-band harmonic density. Multiband uses its own band controls.");
    case StudioControl::depth:
        return QStringLiteral("Set the overall Analog Depth amount, independently of Saturation.");
    case StudioControl::smoothness:
        return QStringLiteral("Soften moving resonances within the selected focus range.");
    case StudioControl::air: return QStringLiteral("Reduce fluttering roughness in the top octave.");
    case StudioControl::clarity:
        return QString::fromUtf8("Redistribute spectral detail within Clarity\u2019s boost and cut limits.");
    case StudioControl::limiterDrive:
        return QStringLiteral("Drive extra level into the limiter; more can reduce transient contrast.");
    case StudioControl::inputGain: return QStringLiteral("Trim the signal before the mastering chain.");
    }
    return {};
}

bool studioControlSquared(StudioControl control) {
    switch (control) {
    case StudioControl::compression:
    case StudioControl::compression2:
    case StudioControl::color:
    case StudioControl::depth:
    case StudioControl::smoothness:
    case StudioControl::air: return true;
    default: return false;
    }
}

SmartSection studioControlSection(StudioControl control) {
    switch (control) {
    case StudioControl::monoBass:
    case StudioControl::width: return SmartSection::stereo;
    case StudioControl::compression:
    case StudioControl::compression2:
    case StudioControl::lowEnd: return SmartSection::dynamics;
    case StudioControl::color:
    case StudioControl::depth: return SmartSection::color;
    case StudioControl::smoothness:
    case StudioControl::air:
    case StudioControl::clarity: return SmartSection::character;
    case StudioControl::limiterDrive:
    case StudioControl::inputGain: return SmartSection::loudness;
    }
    return SmartSection::loudness;
}

double studioControlNormalized(StudioControl control, double raw) {
    const ControlRange range = rangeOf(control);
    const double t = clampedToUnit((raw - range.lower) / (range.upper - range.lower));
    return studioControlSquared(control) ? std::sqrt(t) : t;
}

double studioControlRaw(StudioControl control, double position) {
    double p = clampedToUnit(position);
    if (studioControlSquared(control)) p *= p;
    const ControlRange range = rangeOf(control);
    if (control == StudioControl::monoBass) {
        const double hertz = range.upper * p;
        // Below 20 Hz Mono Bass would do nothing audible: the low end of the slider switches it off.
        return hertz < 20.0 ? 0.0 : std::round(hertz);
    }
    return range.lower + p * (range.upper - range.lower);
}

QString studioControlDisplay(StudioControl control, double raw) {
    if (control == StudioControl::monoBass && !(raw >= 20.0)) return QStringLiteral("Off");
    const ControlScale scale = scaleOf(control);
    const double p = studioControlNormalized(control, raw);
    const double shown = studioControlSquared(control) ? p * p * 100.0 : scale.lower + p * (scale.upper - scale.lower);
    // printf's rounding (exact ties to even), in the C locale whatever the user's locale.
    const QString number = kit::printfText("%.*f", scale.decimals, shown);
    const QString unit = QString::fromLatin1(scale.unit);
    return unit == QLatin1String("%") ? number + unit : number + QLatin1Char(' ') + unit;
}

double studioControlValue(StudioControl control, const model::LiveSettings& s) {
    switch (control) {
    case StudioControl::monoBass: return s.bassMono;
    case StudioControl::width: return s.widthPct;
    case StudioControl::compression: return s.compression;
    case StudioControl::compression2: return s.compression2;
    case StudioControl::lowEnd: return s.bassControlAmount;
    case StudioControl::color: return s.drive;
    case StudioControl::depth: return s.analogDepth;
    case StudioControl::smoothness: return s.soothe;
    case StudioControl::air: return s.air;
    case StudioControl::clarity: return s.clarity.amount;
    case StudioControl::limiterDrive: return s.limiterPushDB;
    case StudioControl::inputGain: return s.inputGainDB;
    }
    return 0.0;
}

void writeStudioControl(StudioControl control, settings::SettingsStore& store, double raw) {
    switch (control) {
    case StudioControl::monoBass: store.setBassMono(raw); return;
    case StudioControl::width: store.setWidthPct(raw); return;
    case StudioControl::compression: store.setCompression(raw); return;
    case StudioControl::compression2: store.setCompression2(raw); return;
    case StudioControl::lowEnd: store.setBassControlAmount(raw); return;
    case StudioControl::color: store.setDrive(raw); return;
    case StudioControl::depth: store.setAnalogDepth(raw); return;
    case StudioControl::smoothness: store.setSoothe(raw); return;
    case StudioControl::air: store.setAir(raw); return;
    case StudioControl::clarity: {
        model::ClaritySettings clarity = store.clarity();
        clarity.amount = raw;
        store.setClarity(clarity);
        return;
    }
    case StudioControl::limiterDrive: store.setLimiterPushDB(raw); return;
    case StudioControl::inputGain: store.setInputGainDB(raw); return;
    }
}

bool studioControlEnabled(StudioControl control, const model::LiveSettings& s) {
    switch (control) {
    case StudioControl::monoBass:
    case StudioControl::width: return s.stereoEnabled;
    case StudioControl::compression:
    case StudioControl::compression2: return s.dynamicsEnabled && s.compressionEnabled;
    case StudioControl::lowEnd: return s.dynamicsEnabled && s.lowEndLevelerEnabled;
    case StudioControl::color: return s.colorEnabled && !s.saturatorMultiband;
    case StudioControl::depth: return s.analogDepthEnabled;
    case StudioControl::smoothness: return s.characterEnabled && s.smoothnessEnabled;
    case StudioControl::air: return s.characterEnabled && s.airEnabled;
    case StudioControl::clarity: return s.characterEnabled && s.clarity.enabled;
    case StudioControl::limiterDrive: return s.loudnessEnabled;
    case StudioControl::inputGain: return true;
    }
    return true;
}

std::optional<double> studioControlSmartRaw(StudioControl control,
                                            const std::optional<model::SmartRecommendationState>& recommendation,
                                            const settings::SmartSections& blocked) {
    if (blocked.contains(studioControlSection(control)) || !recommendation) return std::nullopt;
    const model::SmartRecommendationState& r = *recommendation;
    switch (control) {
    case StudioControl::monoBass: return r.bassMono;
    case StudioControl::width: return r.widthPct;
    case StudioControl::compression: return r.compression;
    case StudioControl::compression2: return r.compression2;
    case StudioControl::lowEnd: return r.bassControlAmount;
    case StudioControl::color: return r.drive;
    case StudioControl::depth: return r.analogDepth;
    case StudioControl::smoothness: return r.soothe;
    case StudioControl::air: return r.air;
    case StudioControl::clarity:
        if (!r.clarity) return std::nullopt;
        return r.clarity->amount;
    case StudioControl::limiterDrive: return r.limiterPushDB;
    case StudioControl::inputGain: return r.inputGainDB;
    }
    return std::nullopt;
}

std::vector<StudioControl> StudioQuickSelection::decode(const QString& text) {
    std::vector<StudioControl> controls;
    // Exact pieces only: a stored text with spaces keeps just the names that match as they stand.
    for (const QStringView piece : QStringView(text).split(u',', Qt::SkipEmptyParts)) {
        const std::optional<StudioControl> control = studioControlNamed(piece);
        if (!control || std::find(controls.begin(), controls.end(), *control) != controls.end()) continue;
        controls.push_back(*control);
        if (int(controls.size()) == MAXIMUM) break;
    }
    return controls;
}

QString StudioQuickSelection::toggled(StudioControl control, const QString& text) {
    std::vector<StudioControl> controls = decode(text);
    const auto found = std::find(controls.begin(), controls.end(), control);
    if (found != controls.end())
        controls.erase(found);
    else if (int(controls.size()) < MAXIMUM)
        controls.push_back(control);
    QStringList ids;
    for (StudioControl pinned : controls) ids.push_back(studioControlID(pinned));
    return ids.join(QLatin1Char(','));
}

std::optional<double> studioImpactReference(int band, bool sustain,
                                            const std::optional<model::SmartRecommendationState>& recommendation,
                                            const settings::SmartSections& blocked) {
    if (blocked.contains(SmartSection::dynamics) || !recommendation) return std::nullopt;
    const model::SmartRecommendationState& r = *recommendation;
    double value = 0.0;
    switch (band) {
    case 0: value = sustain ? r.impactLowSustain : r.impactLowAttack; break;
    case 1: value = sustain ? r.impactMidSustain : r.impactMidAttack; break;
    case 2: value = sustain ? r.impactHighSustain : r.impactHighAttack; break;
    default: return std::nullopt;
    }
    // The Impact range −1…1 onto the knob's 0…1, unclamped, as the knob draws its own marker.
    const double position = (value + 1.0) * 0.5;
    if (!std::isfinite(position)) return std::nullopt;
    return position;
}

}  // namespace velmar::ui::studio
