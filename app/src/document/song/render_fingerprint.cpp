#include "document/song/render_fingerprint.h"

#include <cmath>
#include <vector>

#include "bridge/engine_runner.h"
#include "document/app_model.h"
#include "model/records/json_io.h"
#include "settings/eq_scope_routing.h"
#include "text/decimal_rounding.h"

namespace velmar::document {

namespace {

using model::Json;

// Collects quantised values; one value that cannot be quantised spoils the whole record.
struct RenderFingerprintQuantiser {
    bool valid = true;
    int64_t operator()(double value, double scale) {
        const auto q = quantiseForFingerprint(value, scale);
        if (!q) valid = false;
        return q.value_or(0);
    }
    Json list(const std::vector<double>& values, double scale) {
        Json out = Json::array();
        for (const double v : values) out.push_back((*this)(v, scale));
        return out;
    }
};

template <class E>
Json renderFingerprintWords(const std::vector<E>& values) {
    Json out = Json::array();
    for (const E v : values) out.push_back(std::string(model::word(v)));
    return out;
}

Json renderFingerprintBand(const model::EQBandParam& band, const std::vector<model::EQBandParam>& all,
                           RenderFingerprintQuantiser& q) {
    Json out = Json::object();
    out["id"] = band.id;
    out["type"] = std::string(model::word(band.type));
    out["freq"] = q(band.freq, 1.0);
    out["gain"] = q(band.gain, 10.0);
    out["q"] = q(band.effectiveQ(), 100.0);
    const bool post = !band.isFilter() && band.placement == model::EQBandPlacement::post;
    out["placement"] = post ? "post" : "pre";
    out["enabled"] = band.enabled;
    const std::string ownScope(model::word(band.scope.value_or(model::EQScopeMode::stereo)));
    if (!band.scopeRouting) {
        out["scope"] = ownScope;
        out["scopeRouting"] = std::string(model::word(settings::inferredEQScopeRouting(all)));
    } else if (*band.scopeRouting == model::EQScopeRoutingMode::perBand) {
        out["scope"] = ownScope;
        out["scopeRouting"] = "perBand";
    } else {
        const std::string routing(model::word(*band.scopeRouting));
        out["scope"] = routing;
        out["scopeRouting"] = routing;
    }
    out["linearPhase"] = band.linearPhase.value_or(false);
    out["phaseMode"] = std::string(model::word(band.phaseMode.value_or(model::inferredEQPhaseMode(all))));
    return out;
}

std::string renderFingerprintFixed(double value, int decimals) { return text::fixed_text(value, decimals); }

}  // namespace

std::optional<int64_t> quantiseForFingerprint(double value, double scale) {
    const double rounded = std::round(value * scale);
    // 2^63 is exactly representable; the range is [-2^63, 2^63).
    if (!std::isfinite(rounded) || rounded < -9223372036854775808.0 || rounded >= 9223372036854775808.0) {
        return std::nullopt;
    }
    return static_cast<int64_t>(rounded);
}

std::string saturatorFingerprint(const model::LiveSettings& s) {
    const std::string depth = std::string("depth:") + (s.analogDepthEnabled ? "on" : "off") + "/" +
                              renderFingerprintFixed(s.analogDepth, 3) + "/" + renderFingerprintFixed(s.analogWeight, 3) +
                              "/" + renderFingerprintFixed(s.analogDimension, 3) + "/" +
                              renderFingerprintFixed(s.analogMotion, 3) + "/" + std::string(model::word(s.analogDepthEra)) +
                              "/" + (s.analogDepthDrive2x ? "2x" : "1x");
    if (!s.saturatorMultiband) {
        return std::string("single:") + (s.colorDrive2x ? "2x" : "1x") + ":os" +
               std::to_string(std::max(s.saturatorOversample, 2)) + ":" + depth;
    }
    std::string bands;
    for (size_t i = 0; i < s.saturatorBands.size(); ++i) {
        const auto& b = s.saturatorBands[i];
        if (i > 0) bands += "|";
        bands += renderFingerprintFixed(b.drive, 3) + "/" + renderFingerprintFixed(b.mix, 3) + "/" + b.character + "/" +
                 renderFingerprintFixed(b.trimDB, 2) + "/" + (b.bypass ? "b" : "-") + "/" + (b.drive2x ? "2x" : "1x");
    }
    return "mb:" + renderFingerprintFixed(s.saturatorXover1, 1) + ":" + renderFingerprintFixed(s.saturatorXover2, 1) + ":" +
           (s.saturatorLinearPhase ? "lin" : "min") + ":" + std::to_string(s.saturatorOversample) + ":" +
           (s.saturatorAutoGain ? "ag" : "-") + ":" + bands + ":" + depth;
}

std::optional<std::string> renderFingerprintData(const RenderFingerprintInputs& inputs) {
    const model::LiveSettings& s = inputs.settings;
    RenderFingerprintQuantiser q;
    Json r = Json::object();
    if (inputs.inputPath) r["inputPath"] = *inputs.inputPath;
    const model::RenderStems* sources = !s.stems.empty() ? &s.stems : nullptr;
    if (!sources && s.stereoStemEQ && !s.stereoStemEQ->empty()) sources = &*s.stereoStemEQ;
    if (sources && sources->engineJSON) r["stemSignature"] = *sources->engineJSON;
    // Every setting whose row in mastering_settings.h gives a fingerprint form, under its own name;
    // the rows marked OWN are written below.
#define RENDER_FINGERPRINT_ROW(name, Type, neutral, live, state, preset, request, engine, option, suggestion, key, \
                               apply, lo, hi, store, Name, flags, fingerprint, ...)                              \
    RENDER_FINGERPRINT_##fingerprint(name)
#define RENDER_FINGERPRINT_PLAIN(name) r[#name] = s.name;
#define RENDER_FINGERPRINT_WORD(name) r[#name] = std::string(model::word(s.name));
#define RENDER_FINGERPRINT_WORDS(name) r[#name] = renderFingerprintWords(s.name);
#define RENDER_FINGERPRINT_Q1(name) r[#name] = q(s.name, 1);
#define RENDER_FINGERPRINT_Q10(name) r[#name] = q(s.name, 10);
#define RENDER_FINGERPRINT_Q20(name) r[#name] = q(s.name, 20);
#define RENDER_FINGERPRINT_Q100(name) r[#name] = q(s.name, 100);
#define RENDER_FINGERPRINT_QLIST1(name) r[#name] = q.list(s.name, 1);
#define RENDER_FINGERPRINT_QLIST20(name) r[#name] = q.list(s.name, 20);
#define RENDER_FINGERPRINT_QLIST100(name) r[#name] = q.list(s.name, 100);
#define RENDER_FINGERPRINT_SANITIZED(name) r[#name] = model::toJson(s.name.sanitized());
#define RENDER_FINGERPRINT_OWN(name)
#define RENDER_FINGERPRINT_NO(name)
    VELMAR_MASTERING_SETTINGS(RENDER_FINGERPRINT_ROW)
#undef RENDER_FINGERPRINT_ROW
#undef RENDER_FINGERPRINT_PLAIN
#undef RENDER_FINGERPRINT_WORD
#undef RENDER_FINGERPRINT_WORDS
#undef RENDER_FINGERPRINT_Q1
#undef RENDER_FINGERPRINT_Q10
#undef RENDER_FINGERPRINT_Q20
#undef RENDER_FINGERPRINT_Q100
#undef RENDER_FINGERPRINT_QLIST1
#undef RENDER_FINGERPRINT_QLIST20
#undef RENDER_FINGERPRINT_QLIST100
#undef RENDER_FINGERPRINT_SANITIZED
#undef RENDER_FINGERPRINT_OWN
#undef RENDER_FINGERPRINT_NO
    // The OWN rows: the target and the style preset by their ids, the colour stage as one text,
    // the mid-only switch as the smoothness stage's stereo mode reads it, the notches only when
    // there are any, the tonal EQ band by band, and the strength, which the live settings do not hold.
    r["targetID"] = s.target.id;
    r["presetID"] = s.selectedPresetID;
    r["saturatorSignature"] = saturatorFingerprint(s);
    r["sootheMidOnly"] = s.sootheStereo == "mid";
    if (!s.resonanceNotches.empty()) {
        Json notches = Json::array();
        for (const auto& notch : s.resonanceNotches) notches.push_back(model::toJson(notch));
        r["resonanceNotches"] = std::move(notches);
    }
    Json bands = Json::array();
    for (const auto& band : s.eqBands) bands.push_back(renderFingerprintBand(band, s.eqBands, q));
    r["eqBands"] = std::move(bands);
    // What a render request carries besides the live settings: a change of only this must not
    // leave an earlier render counted as current.
    r["intensity"] = q(inputs.intensity, 100);
    if (!q.valid) return std::nullopt;
    try {
        return model::writeJson(r, model::WriteOptions{.sortedKeys = true, .escapeSlash = true});
    } catch (const model::EncodeError&) {
        return std::nullopt;
    }
}

// ---- The model's side ----

std::optional<std::string> SongJob::currentRenderFingerprintData() const {
    RenderFingerprintInputs inputs;
    inputs.settings = liveSettings();
    inputs.intensity = store_.intensity();
    inputs.inputPath = effectiveInputURL();
    // In a stem session on its sum the stems stand for the input (the stem signature): each
    // re-sum writes a new sum file, which must not make the master stale.
    if (inputs.inputPath && !stems().empty() && stemSumURL() && *stemSumURL() == *inputs.inputPath) {
        inputs.inputPath.reset();
    }
    return renderFingerprintData(inputs);
}

std::string SongJob::saturatorFingerprint() const { return document::saturatorFingerprint(liveSettings()); }

}  // namespace velmar::document
