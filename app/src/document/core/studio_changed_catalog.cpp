#include "document/core/studio_changed_catalog.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>

#include "document/app_model.h"

namespace velmar::document {

namespace {

using settings::SettingsStore;
using Getter = std::function<double(const SettingsStore&)>;
using Setter = std::function<void(SettingsStore&, double)>;

constexpr double kMoved = 0.001;

bool moved(double value, double neutral) { return std::isfinite(value) && std::abs(value - neutral) > kMoved; }

std::string fixed(double value, int decimals) {
    char buffer[512];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc{}) return "0";
    return std::string(buffer, result.ptr);
}

std::string capitalized(std::string_view text) {
    std::string out(text);
    bool start = true;
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (c == ' ') {
            start = true;
            continue;
        }
        c = static_cast<char>(start ? std::toupper(u) : std::tolower(u));
        start = false;
    }
    return out;
}

std::string scopeText(const model::EQBandParam& band) {
    if (band.scopeRouting && *band.scopeRouting != model::EQScopeRoutingMode::perBand)
        return std::string(model::word(*band.scopeRouting));
    if (band.scope == model::EQScopeMode::mid) return "mid";
    if (band.scope == model::EQScopeMode::side) return "side";
    return "stereo";
}

struct Rows {
    const SettingsStore& s;
    std::vector<StudioChangedMove> out;

    // One Double property of the store; listed only when moved.
    void scalar(std::string id, std::string title, std::string context, const Getter& get, Setter set,
                double neutral, double lower, double upper, double multiplier, std::string unit, bool squared) {
        const double value = get(s);
        if (!moved(value, neutral)) return;
        StudioChangedMove move;
        move.id = std::move(id);
        move.title = std::move(title);
        move.context = std::move(context);
        move.value = value;
        move.lower = lower;
        move.upper = upper;
        move.multiplier = multiplier;
        move.unit = std::move(unit);
        move.squared = squared;
        move.neutral = neutral;
        move.write = [set](ModelCore& m, double v) { set(m.settings(), v); };
        move.restore = [set, neutral](ModelCore& m) { set(m.settings(), neutral); };
        out.push_back(std::move(move));
    }
    void amount(std::string id, std::string title, std::string context, const Getter& get, Setter set,
                bool squared) {
        scalar(std::move(id), std::move(title), std::move(context), get, std::move(set), 0.0, 0.0, 1.0, 100.0, "%",
               squared);
    }
};

#define VELMAR_STORE_PROP(name, Name)                                    \
    [](const SettingsStore& st) { return static_cast<double>(st.name()); }, \
        [](SettingsStore& st, double v) { st.set##Name(v); }

#define VELMAR_PRECISION_PROP(path)                                                    \
    [](const SettingsStore& st) { return st.precision().path; },                      \
        [](SettingsStore& st, double v) { st.editPrecision([v](model::PrecisionSettings& p) { p.path = v; }); }

void toneRows(Rows& r, const ModelCore& model) {
    const SettingsStore& s = r.s;
    if (!s.toneEnabled()) return;
    for (const model::EQBandParam& band : s.eqBands()) {
        if (!band.enabled) continue;
        const std::string bandID = band.id;
        if (band.isFilter()) {
            const bool high = band.type == model::EQBandType::highpass;
            StudioChangedMove move;
            move.id = "eq-" + bandID;
            move.title = high ? "High-pass filter" : "Low-pass filter";
            move.context = "Tonal EQ \u00b7 " + scopeText(band);
            move.value = band.freq;
            move.lower = high ? 20.0 : 1000.0;
            move.upper = high ? 600.0 : 22000.0;
            move.unit = "Hz";
            move.logarithmic = true;
            move.resetLabel = "Bypass";
            move.write = [bandID](ModelCore& m, double v) {
                auto bands = m.settings().eqBands();
                for (auto& b : bands)
                    if (b.id == bandID) {
                        b.freq = v;
                        m.settings().setEqBands(bands);
                        return;
                    }
            };
            move.restore = [bandID](ModelCore& m) {
                auto bands = m.settings().eqBands();
                for (auto& b : bands)
                    if (b.id == bandID) {
                        b.enabled = false;
                        m.settings().setEqBands(bands);
                        return;
                    }
            };
            r.out.push_back(std::move(move));
            continue;
        }
        if (!(std::abs(band.gain) > kMoved)) continue;
        StudioChangedMove move;
        move.id = "eq-" + bandID;
        move.title = band.label() + " EQ";
        move.context = fixed(band.freq, 0) + " Hz \u00b7 " + scopeText(band);
        move.value = band.gain;
        move.lower = -24.0;
        move.upper = 24.0;
        move.unit = "dB";
        auto setGain = [bandID](ModelCore& m, double v) {
            auto bands = m.settings().eqBands();
            for (auto& b : bands)
                if (b.id == bandID) {
                    b.gain = v;
                    m.settings().setEqBands(bands);
                    return;
                }
        };
        move.write = setGain;
        move.restore = [setGain](ModelCore& m) { setGain(m, 0.0); };
        r.out.push_back(std::move(move));
    }

    const std::vector<double> ranges = s.dynEqRangeDB();
    const std::vector<double> freqs = s.dynEqFreq();
    const std::string dynamicSource = model.isAdaptiveBalanceActive() ? "Adaptive Balance" : "Dynamic EQ";
    const std::array<std::pair<Getter, Setter>, 6> bands{{
        {VELMAR_STORE_PROP(dynEqLowAmt, DynEqLowAmt)},
        {VELMAR_STORE_PROP(dynEqLowMidAmt, DynEqLowMidAmt)},
        {VELMAR_STORE_PROP(dynEqMidAmt, DynEqMidAmt)},
        {VELMAR_STORE_PROP(dynEqPresenceAmt, DynEqPresenceAmt)},
        {VELMAR_STORE_PROP(dynEqHighMidAmt, DynEqHighMidAmt)},
        {VELMAR_STORE_PROP(dynEqHighAmt, DynEqHighAmt)},
    }};
    for (std::size_t i = 0; i < bands.size(); ++i) {
        if (i >= ranges.size() || !(ranges[i] > kMoved)) continue;
        const double freq = i < freqs.size() ? freqs[i] : 0.0;
        r.amount("dynamic-" + std::to_string(i), "Dynamic EQ " + std::to_string(i + 1),
                 fixed(freq, 0) + " Hz \u00b7 " + dynamicSource, bands[i].first, bands[i].second, false);
    }

    const auto curve = s.precision().match.curve();
    if (std::any_of(curve.begin(), curve.end(), [](float c) { return std::abs(c) > kMoved; }))
        r.amount("match", "Spectrum Match", "Reference spectrum", VELMAR_PRECISION_PROP(match.amount), false);
}

void stereoRows(Rows& r) {
    const SettingsStore& s = r.s;
    if (!s.stereoEnabled()) return;
    r.scalar("width", "Overall width", "All four bands", VELMAR_STORE_PROP(widthPct, WidthPct), 100.0, 0.0, 200.0, 1.0,
             "%", false);
    r.scalar("width-0", "Low width", "Band imaging", VELMAR_STORE_PROP(widthLowPct, WidthLowPct), 100.0, 0.0, 200.0,
             1.0, "%", false);
    r.scalar("width-1", "Low-mid width", "Band imaging", VELMAR_STORE_PROP(widthLowMidPct, WidthLowMidPct), 100.0,
             0.0, 200.0, 1.0, "%", false);
    r.scalar("width-2", "High-mid width", "Band imaging", VELMAR_STORE_PROP(widthHighMidPct, WidthHighMidPct), 100.0,
             0.0, 200.0, 1.0, "%", false);
    r.scalar("width-3", "High width", "Band imaging", VELMAR_STORE_PROP(widthHighPct, WidthHighPct), 100.0, 0.0,
             200.0, 1.0, "%", false);

    const double mono = s.bassMono();
    if (std::isfinite(mono) && mono >= 20.0) {
        StudioChangedMove move;
        move.id = "mono-bass";
        move.title = "Mono Bass";
        move.context = "Center bass below the cutoff";
        move.value = mono;
        move.upper = 500.0;
        move.unit = "Hz";
        // Below 20 Hz mono bass is off; otherwise whole hertz (std::round takes halves away from zero).
        move.write = [](ModelCore& m, double v) { m.settings().setBassMono(v < 20.0 ? 0.0 : std::round(v)); };
        move.restore = [](ModelCore& m) { m.settings().setBassMono(0.0); };
        r.out.push_back(std::move(move));
    }

    const model::StereoDetailSettings detail = s.precision().stereo;
    const bool narrowed = s.widthPct() < 100.0 || s.widthLowPct() < 100.0 || s.widthLowMidPct() < 100.0 ||
                          s.widthHighMidPct() < 100.0 || s.widthHighPct() < 100.0;
    if (detail.recoverEnabled && narrowed)
        r.scalar("recover", "Recover Sides", "Re-center detail removed by narrowing",
                 VELMAR_PRECISION_PROP(stereo.recover), 0.0, 0.0, 0.5, 100.0, "%", false);
    if (detail.stereoizeEnabled)
        r.scalar("stereoize", "Stereoize", "Added space above 250 Hz", VELMAR_PRECISION_PROP(stereo.stereoize), 0.0,
                 0.0, 0.5, 100.0, "%", false);
}

void characterRows(Rows& r) {
    const SettingsStore& s = r.s;
    if (!s.characterEnabled()) return;
    if (s.cleanupEnabled()) {
        if (s.dcRemove()) {
            StudioChangedMove move;
            move.id = "dc";
            move.title = "DC removal";
            move.context = "Cleanup";
            move.multiplier = 100.0;
            move.unit = "%";
            move.resetLabel = "Bypass";
            move.restore = [](ModelCore& m) { m.settings().setDcRemove(false); };
            r.out.push_back(std::move(move));
        }
        r.amount("cleanup-0", "De-mud", "Cleanup", VELMAR_STORE_PROP(deMud, DeMud), true);
        r.amount("cleanup-1", "De-ess", "Cleanup", VELMAR_STORE_PROP(deEss, DeEss), true);
        r.amount("cleanup-2", "De-rumble", "Cleanup", VELMAR_STORE_PROP(subRumble, SubRumble), true);
        r.amount("cleanup-3", "De-spike", "Cleanup", VELMAR_STORE_PROP(clickPop, ClickPop), true);
        r.amount("cleanup-4", "De-harsh", "Cleanup", VELMAR_STORE_PROP(harshness, Harshness), true);
    }
    if (s.smoothnessEnabled() && s.sootheMaxReductionDB() > kMoved)
        r.amount("smoothness", "Smoothness", capitalized(s.sootheMode()) + " \u00b7 " + capitalized(s.sootheResponse()),
                 VELMAR_STORE_PROP(soothe, Soothe), true);
    if (s.airEnabled() && s.airMaxReductionDB() > kMoved)
        r.amount("air", "Air", "Top-octave smoothing", VELMAR_STORE_PROP(air, Air), true);
    const model::ClaritySettings clarity = s.clarity();
    if (clarity.enabled && std::max(clarity.maxBoostDB, clarity.maxCutDB) > kMoved)
        r.amount(
            "clarity", "Clarity", "Spectral shaping", [](const SettingsStore& st) { return st.clarity().amount; },
            [](SettingsStore& st, double v) {
                auto c = st.clarity();
                c.amount = v;
                st.setClarity(c);
            },
            false);
    if (!s.staticCutsEnabled()) return;
    for (const model::ResonanceNotch& notch : s.resonanceNotches()) {
        if (!notch.enabled || !(notch.depthDB > kMoved)) continue;
        const std::string notchID = notch.id;
        StudioChangedMove move;
        move.id = "notch-" + notchID;
        move.title = "Resonance cut";
        move.context = fixed(notch.freqHz, 0) + " Hz \u00b7 Fixed cut";
        // Shown and edited as a negative gain; stored as a positive depth.
        move.value = -notch.depthDB;
        move.lower = -12.0;
        move.upper = 0.0;
        move.unit = "dB";
        move.write = [notchID](ModelCore& m, double v) {
            auto notches = m.settings().resonanceNotches();
            for (auto& n : notches)
                if (n.id == notchID) {
                    n.depthDB = -v;
                    m.settings().setResonanceNotches(notches);
                    return;
                }
        };
        move.restore = [notchID](ModelCore& m) {
            auto notches = m.settings().resonanceNotches();
            for (auto& n : notches)
                if (n.id == notchID) {
                    n.enabled = false;
                    m.settings().setResonanceNotches(notches);
                    return;
                }
        };
        r.out.push_back(std::move(move));
    }
}

std::string slotName(model::SaturatorBandSettings::Slot slot) {
    switch (slot) {
    case model::SaturatorBandSettings::Slot::low: return "Low";
    case model::SaturatorBandSettings::Slot::mid: return "Mid";
    case model::SaturatorBandSettings::Slot::high: return "High";
    }
    return "Low";
}

void editSaturatorBand(ModelCore& m, model::SaturatorBandSettings::Slot slot,
                       const std::function<void(model::SaturatorBandSettings&)>& edit) {
    auto bands = m.settings().saturatorBands();
    for (auto& b : bands)
        if (b.slot == slot) {
            edit(b);
            m.settings().setSaturatorBands(bands);
            return;
        }
}

void colorRows(Rows& r) {
    const SettingsStore& s = r.s;
    if (s.colorEnabled() && s.saturatorMultiband()) {
        for (const model::SaturatorBandSettings& band : s.saturatorBands()) {
            if (band.bypass) continue;
            const auto slot = band.slot;
            const std::string index = std::to_string(static_cast<int>(slot));
            if (band.drive > kMoved && band.mix > kMoved) {
                StudioChangedMove move;
                move.id = "saturation-" + index;
                move.title = slotName(slot) + " saturation";
                move.context = capitalized(band.character) + " \u00b7 " + fixed(band.mix * 100.0, 0) + "% mix";
                move.value = band.drive;
                move.multiplier = 100.0;
                move.unit = "%";
                move.squared = true;
                move.write = [slot](ModelCore& m, double v) {
                    editSaturatorBand(m, slot, [v](model::SaturatorBandSettings& b) { b.drive = v; });
                };
                move.restore = [slot](ModelCore& m) {
                    editSaturatorBand(m, slot, [](model::SaturatorBandSettings& b) { b.drive = 0.0; });
                };
                r.out.push_back(std::move(move));
            }
            if (std::abs(band.trimDB) > kMoved) {
                StudioChangedMove move;
                move.id = "saturation-trim-" + index;
                move.title = slotName(slot) + " trim";
                move.context = "Multiband saturation";
                move.value = band.trimDB;
                move.lower = -12.0;
                move.upper = 12.0;
                move.unit = "dB";
                move.write = [slot](ModelCore& m, double v) {
                    editSaturatorBand(m, slot, [v](model::SaturatorBandSettings& b) { b.trimDB = v; });
                };
                move.restore = [slot](ModelCore& m) {
                    editSaturatorBand(m, slot, [](model::SaturatorBandSettings& b) { b.trimDB = 0.0; });
                };
                r.out.push_back(std::move(move));
            }
        }
    }
    if (s.colorEnabled() && !s.saturatorMultiband() && s.colorMix() > kMoved)
        r.amount("color", "Saturation",
                 capitalized(s.driveCharacter()) + " \u00b7 " + fixed(s.colorMix() * 100.0, 0) + "% mix",
                 VELMAR_STORE_PROP(drive, Drive), true);
    if (s.analogDepthEnabled())
        r.amount("depth", "Analog Depth", capitalized(model::word(s.analogDepthEra())),
                 VELMAR_STORE_PROP(analogDepth, AnalogDepth), true);
}

void channelRows(Rows& r, const std::string& name, model::TemporalChannelSettings model::TemporalSettings::*channel) {
    auto get = [channel](double model::TemporalChannelSettings::*field) {
        return [channel, field](const SettingsStore& st) { return (st.precision().temporal.*channel).*field; };
    };
    auto set = [channel](double model::TemporalChannelSettings::*field) {
        return [channel, field](SettingsStore& st, double v) {
            st.editPrecision([&](model::PrecisionSettings& p) { (p.temporal.*channel).*field = v; });
        };
    };
    using C = model::TemporalChannelSettings;
    const std::string context = "Transient / Sustain";
    r.scalar(name + "-bass", name + " bass", context, get(&C::bassDB), set(&C::bassDB), 0.0, -3.0, 3.0, 1.0, "dB",
             false);
    r.scalar(name + "-treble", name + " treble", context, get(&C::trebleDB), set(&C::trebleDB), 0.0, -3.0, 3.0, 1.0,
             "dB", false);
    r.scalar(name + "-color", name + " color", context, get(&C::color), set(&C::color), 0.0, 0.0, 0.5, 100.0, "%",
             false);
    r.scalar(name + "-width", name + " width", context, get(&C::width), set(&C::width), 1.0, 0.5, 1.5, 100.0, "%",
             false);
}

void dynamicsRows(Rows& r) {
    const SettingsStore& s = r.s;
    if (!s.dynamicsEnabled()) return;
    if (s.compressionEnabled()) {
        r.amount("compression", "Compression 1", capitalized(s.compressionMode()),
                 VELMAR_STORE_PROP(compression, Compression), true);
        r.amount("compression2", "Compression 2", capitalized(s.compressionMode2()),
                 VELMAR_STORE_PROP(compression2, Compression2), true);
    }
    if (s.lowEndLevelerEnabled() && s.bassControlMaxReductionDB() > kMoved)
        r.amount("leveler", "Low-End Leveler",
                 "Below " + fixed(s.bassControlFreq(), 0) + " Hz \u00b7 " + fixed(s.bassControlMaxReductionDB(), 1) +
                     " dB maximum",
                 VELMAR_STORE_PROP(bassControlAmount, BassControlAmount), false);
    if (s.impactEnabled()) {
        const std::array<std::tuple<const char*, Getter, Setter>, 6> impact{{
            {"Low attack", VELMAR_STORE_PROP(impactLowAttack, ImpactLowAttack)},
            {"Low body", VELMAR_STORE_PROP(impactLowSustain, ImpactLowSustain)},
            {"Mid attack", VELMAR_STORE_PROP(impactMidAttack, ImpactMidAttack)},
            {"Mid body", VELMAR_STORE_PROP(impactMidSustain, ImpactMidSustain)},
            {"High attack", VELMAR_STORE_PROP(impactHighAttack, ImpactHighAttack)},
            {"High body", VELMAR_STORE_PROP(impactHighSustain, ImpactHighSustain)},
        }};
        for (std::size_t i = 0; i < impact.size(); ++i)
            r.scalar("impact-" + std::to_string(i), std::get<0>(impact[i]), "Impact", std::get<1>(impact[i]),
                     std::get<2>(impact[i]), 0.0, -1.0, 1.0, 100.0, "%", false);
    }
    if (s.precision().temporal.enabled) {
        channelRows(r, "Transient", &model::TemporalSettings::transient);
        channelRows(r, "Sustain", &model::TemporalSettings::sustain);
    }
}

void loudnessRows(Rows& r) {
    const SettingsStore& s = r.s;
    r.scalar("input", "Input gain", "Before the mastering chain", VELMAR_STORE_PROP(inputGainDB, InputGainDB), 0.0,
             -18.0, 18.0, 1.0, "dB", false);
    if (!s.loudnessEnabled()) return;
    const model::MasterTarget target = s.target();
    StudioChangedMove delivery;
    delivery.id = "delivery";
    delivery.title = "Delivery loudness";
    delivery.context = fixed(target.lufs, 1) + " LUFS \u00b7 " + fixed(target.ceilingDBTP, 1) + " dBTP ceiling";
    delivery.multiplier = 100.0;
    delivery.unit = "%";
    delivery.status = target.label;
    delivery.resetLabel = "Bypass";
    delivery.restore = [](ModelCore& m) { m.settings().setLoudnessEnabled(false); };
    r.out.push_back(std::move(delivery));
    r.scalar("limiter", "Limiter drive", "Extra level into the limiter",
             VELMAR_STORE_PROP(limiterPushDB, LimiterPushDB), 0.0, 0.0, 6.0, 1.0, "dB", false);
}

#undef VELMAR_STORE_PROP
#undef VELMAR_PRECISION_PROP

}  // namespace

double StudioChangedMove::normalized() const {
    if (!value || !std::isfinite(*value)) return 0.0;
    if (logarithmic) {
        const double p = std::log(std::max(*value, lower) / lower) / std::log(upper / lower);
        return std::clamp(p, 0.0, 1.0);
    }
    const double t = std::clamp((*value - lower) / (upper - lower), 0.0, 1.0);
    return squared ? std::sqrt(t) : t;
}

double StudioChangedMove::decoded(double position) const {
    if (logarithmic) return lower * std::pow(upper / lower, position);
    if (squared) return position * position * 100.0;
    return lower * multiplier + position * (upper - lower) * multiplier;
}

int StudioChangedMove::decimals() const {
    if (logarithmic || squared) return 0;
    return unit == "dB" ? 1 : 0;
}

std::string StudioChangedMove::number() const {
    return fixed(decoded(std::clamp(normalized(), 0.0, 1.0)), decimals());
}

std::string StudioChangedMove::readout() const {
    if (!value) return status;
    return number() + (unit == "%" ? unit : " " + unit);
}

void StudioChangedMove::setNormalized(double position, ModelCore& model) const {
    if (!std::isfinite(position) || !value) return;
    const double p = std::clamp(position, 0.0, 1.0);
    const double v = logarithmic ? lower * std::pow(upper / lower, p) : lower + p * (squared ? p : 1.0) * (upper - lower);
    write(model, v);
}

std::vector<StudioChangedMove> StudioChangedCatalog::moves(model::StudioProcessor processor, const ModelCore& model) {
    Rows rows{model.settings(), {}};
    switch (processor) {
    case model::StudioProcessor::tone: toneRows(rows, model); break;
    case model::StudioProcessor::stereo: stereoRows(rows); break;
    case model::StudioProcessor::character: characterRows(rows); break;
    case model::StudioProcessor::color: colorRows(rows); break;
    case model::StudioProcessor::dynamics: dynamicsRows(rows); break;
    case model::StudioProcessor::loudness: loudnessRows(rows); break;
    }
    return std::move(rows.out);
}

}  // namespace velmar::document
