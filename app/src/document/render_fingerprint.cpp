#include "document/render_fingerprint.h"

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
    r["targetID"] = s.target.id;
    r["presetID"] = s.selectedPresetID;
    r["compression"] = q(s.compression, 100);
    r["compressionMode"] = s.compressionMode;
    r["inputGainDB"] = q(s.inputGainDB, 10);
    r["limiterPushDB"] = q(s.limiterPushDB, 10);
    r["limiterReleaseStyle"] = std::string(model::word(s.limiterReleaseStyle));
    r["widthLowPct"] = q(s.widthLowPct, 1);
    r["widthLowMidPct"] = q(s.widthLowMidPct, 1);
    r["widthHighMidPct"] = q(s.widthHighMidPct, 1);
    r["widthHighPct"] = q(s.widthHighPct, 1);
    r["bassMono"] = q(s.bassMono, 1);
    r["drive"] = q(s.drive, 100);
    r["driveCharacter"] = s.driveCharacter;
    r["colorMix"] = q(s.colorMix, 100);
    r["saturatorSignature"] = saturatorFingerprint(s);
    r["soothe"] = q(s.soothe, 100);
    r["sootheMode"] = s.sootheMode;
    r["sootheResponse"] = s.sootheResponse;
    r["sootheMaxReductionDB"] = q(s.sootheMaxReductionDB, 10);
    r["sootheLowHz"] = q(s.sootheLowHz, 1);
    r["sootheHighHz"] = q(s.sootheHighHz, 1);
    r["sootheSelectivity"] = q(s.sootheSelectivity, 100);
    r["sootheMidOnly"] = s.sootheStereo == "mid";
    r["sootheStereo"] = s.sootheStereo;
    r["processingRevision"] = s.processingRevision;
    r["clarity"] = model::toJson(s.clarity.sanitized());
    r["precision"] = model::toJson(s.precision.sanitized());
    r["air"] = q(s.air, 100);
    r["airSelectivity"] = q(s.airSelectivity, 100);
    r["airMaxReductionDB"] = q(s.airMaxReductionDB, 10);
    r["limiterArchitecture"] = std::string(model::word(s.limiterArchitecture));
    r["stemChainOrder"] = std::string(model::word(s.stemChainOrder));
    if (!s.resonanceNotches.empty()) {
        Json notches = Json::array();
        for (const auto& notch : s.resonanceNotches) notches.push_back(model::toJson(notch));
        r["resonanceNotches"] = std::move(notches);
    }
    r["deMud"] = q(s.deMud, 100);
    r["deEss"] = q(s.deEss, 100);
    r["dynEqLowAmt"] = q(s.dynEqLowAmt, 100);
    r["dynEqLowMidAmt"] = q(s.dynEqLowMidAmt, 100);
    r["dynEqMidAmt"] = q(s.dynEqMidAmt, 100);
    r["dynEqPresenceAmt"] = q(s.dynEqPresenceAmt, 100);
    r["dynEqHighMidAmt"] = q(s.dynEqHighMidAmt, 100);
    r["dynEqHighAmt"] = q(s.dynEqHighAmt, 100);
    r["dynEqSensitivity"] = q.list(s.dynEqSensitivity, 100);
    r["dynEqRangeDB"] = q.list(s.dynEqRangeDB, 20);
    r["dynEqResponse"] = renderFingerprintWords(s.dynEqResponse);
    r["dynEqQ"] = q.list(s.dynEqQ, 100);
    r["dynEqType"] = renderFingerprintWords(s.dynEqType);
    r["dynEqMode"] = renderFingerprintWords(s.dynEqMode);
    r["dynEqFreq"] = q.list(s.dynEqFreq, 1);
    r["impactLowAttack"] = q(s.impactLowAttack, 100);
    r["impactLowSustain"] = q(s.impactLowSustain, 100);
    r["impactMidAttack"] = q(s.impactMidAttack, 100);
    r["impactMidSustain"] = q(s.impactMidSustain, 100);
    r["impactHighAttack"] = q(s.impactHighAttack, 100);
    r["impactHighSustain"] = q(s.impactHighSustain, 100);
    r["dcRemove"] = s.dcRemove;
    r["subRumble"] = q(s.subRumble, 100);
    r["clickPop"] = q(s.clickPop, 100);
    r["harshness"] = q(s.harshness, 100);
    r["truePeakSafetyLock"] = s.truePeakSafetyLock;
    r["toneEnabled"] = s.toneEnabled;
    r["stereoEnabled"] = s.stereoEnabled;
    r["characterEnabled"] = s.characterEnabled;
    r["colorEnabled"] = s.colorEnabled;
    r["dynamicsEnabled"] = s.dynamicsEnabled;
    r["loudnessEnabled"] = s.loudnessEnabled;
    r["cleanupEnabled"] = s.cleanupEnabled;
    r["smoothnessEnabled"] = s.smoothnessEnabled;
    r["staticCutsEnabled"] = s.staticCutsEnabled;
    r["airEnabled"] = s.airEnabled;
    r["compressionEnabled"] = s.compressionEnabled;
    r["lowEndLevelerEnabled"] = s.lowEndLevelerEnabled;
    r["impactEnabled"] = s.impactEnabled;
    r["fadeIn"] = q(s.fadeIn, 20);
    r["fadeOut"] = q(s.fadeOut, 20);
    r["fadeInShape"] = q(s.fadeInShape, 100);
    r["fadeOutShape"] = q(s.fadeOutShape, 100);
    r["trimStart"] = q(s.trimStart, 20);
    r["trimEnd"] = q(s.trimEnd, 20);
    Json bands = Json::array();
    for (const auto& band : s.eqBands) bands.push_back(renderFingerprintBand(band, s.eqBands, q));
    r["eqBands"] = std::move(bands);
    // What a render request carries besides the record above: a change of only these must not
    // leave an earlier render counted as current.
    r["intensity"] = q(inputs.intensity, 100);
    r["compression2"] = q(s.compression2, 100);
    r["compressionMode2"] = s.compressionMode2;
    r["bassControlAmount"] = q(s.bassControlAmount, 100);
    r["bassControlFreq"] = q(s.bassControlFreq, 1);
    r["bassControlMaxReductionDB"] = q(s.bassControlMaxReductionDB, 10);
    r["bassControlResponse"] = std::string(model::word(s.bassControlResponse));
    r["widthPct"] = q(s.widthPct, 1);
    if (!q.valid) return std::nullopt;
    try {
        return model::writeJson(r, model::WriteOptions{.sortedKeys = true, .escapeSlash = true});
    } catch (const model::EncodeError&) {
        return std::nullopt;
    }
}

// ---- The model's side ----

std::optional<std::string> AppModel::currentRenderFingerprintData() const {
    RenderFingerprintInputs inputs;
    inputs.settings = liveSettings();
    inputs.intensity = store_.intensity();
    inputs.inputPath = effectiveInputURL();
    return renderFingerprintData(inputs);
}

std::string AppModel::saturatorFingerprint() const { return document::saturatorFingerprint(liveSettings()); }

}  // namespace velmar::document
