#include "bridge/master_render_request.h"

#include "model/processing/eq_export_json.h"

namespace velmar::bridge {

// How a setting reaches the request from the live settings: MASTER_RENDER_REQUEST_COPY_<live>_<request>.
#define MASTER_RENDER_REQUEST_COPY_REQ_REQ(name) r.name = s.name;
#define MASTER_RENDER_REQUEST_COPY_REQ_I64(name) r.name = s.name;
#define MASTER_RENDER_REQUEST_COPY_REQ_TEXT(name) r.name = std::string(model::word(s.name));
#define MASTER_RENDER_REQUEST_COPY_REQ_NO(name)
#define MASTER_RENDER_REQUEST_COPY_NO_REQ(name)
#define MASTER_RENDER_REQUEST_COPY_NO_I64(name)
#define MASTER_RENDER_REQUEST_COPY_NO_TEXT(name)
#define MASTER_RENDER_REQUEST_COPY_NO_NO(name)

MasterRenderRequest MasterRenderRequest::albumNeutral(const std::string& input, const std::string& output,
                                                      const std::string& target, const std::string& preset) {
    MasterRenderRequest r;
    r.input = input;
    r.output = output;
    r.target = target;
    r.preset = preset;
    // Every other field keeps its declared neutral value, the Dynamic EQ band layouts included.
    return r;
}

MasterRenderRequest makeMasterRenderRequest(const model::LiveSettings& s, const std::string& input,
                                            const std::string& output, std::int64_t outputSampleRate,
                                            double targetLUFSOverride,
                                            const std::optional<std::string>& processedStemsDirectory) {
    const bool compressionOn = s.dynamicsEnabled && s.compressionEnabled;
    const bool levelerOn = s.dynamicsEnabled && s.lowEndLevelerEnabled;
    const bool impactOn = s.dynamicsEnabled && s.impactEnabled;
    const bool smoothnessOn = s.characterEnabled && s.smoothnessEnabled;
    const bool airOn = s.characterEnabled && s.airEnabled;
    const bool staticCutsOn = s.characterEnabled && s.staticCutsEnabled;
    const bool cleanupOn = s.characterEnabled && s.cleanupEnabled;
    const auto gated = [](bool on, double value) { return on ? value : 0.0; };

    MasterRenderRequest r;
    r.input = input;
    r.output = output;
    r.target = s.target.id;
    r.preset = s.selectedPresetID;
    // Every setting both hold is copied as it is; the switches then gate what they silence.
#define VELMAR_RENDER_REQUEST_COPY(name, Type, neutral, live, state, preset, request, engine, option, suggestion, key, apply, lo, hi, ...) \
    MASTER_RENDER_REQUEST_COPY_##live##_##request(name)
    VELMAR_MASTERING_SETTINGS(VELMAR_RENDER_REQUEST_COPY)
#undef VELMAR_RENDER_REQUEST_COPY
    r.intensity = 1.0;
    r.compression = gated(compressionOn, s.compression);
    r.compression2 = gated(compressionOn, s.compression2);
    r.bassControlAmount = gated(levelerOn, s.bassControlAmount);
    r.analogDepth = gated(s.analogDepthEnabled, s.analogDepth);
    r.soothe = gated(smoothnessOn, s.soothe);
    r.sootheMidOnly = s.sootheStereo == "mid";
    r.clarity = s.clarity.sanitized();
    r.precision = s.precision.sanitized();
    r.air = gated(airOn, s.air);
    r.resonanceNotches = staticCutsOn ? s.resonanceNotches : std::vector<model::ResonanceNotch>{};
    r.deMud = gated(cleanupOn, s.deMud);
    r.deEss = gated(cleanupOn, s.deEss);
    r.impactLowAttack = gated(impactOn, s.impactLowAttack);
    r.impactLowSustain = gated(impactOn, s.impactLowSustain);
    r.impactMidAttack = gated(impactOn, s.impactMidAttack);
    r.impactMidSustain = gated(impactOn, s.impactMidSustain);
    r.impactHighAttack = gated(impactOn, s.impactHighAttack);
    r.impactHighSustain = gated(impactOn, s.impactHighSustain);
    r.dcRemove = cleanupOn && s.dcRemove;
    r.subRumble = gated(cleanupOn, s.subRumble);
    r.clickPop = gated(cleanupOn, s.clickPop);
    r.harshness = gated(cleanupOn, s.harshness);
    r.eqJSON = model::exportEQJSON(s.eqBands);
    r.analysisJSON = s.analysisRawJSON.value_or(std::string());
    r.outputSampleRate = outputSampleRate;
    r.targetLUFSOverride = targetLUFSOverride;
    // A stem session wins over a stereo stem EQ that is still prepared.
    if (!s.stems.empty()) {
        r.stems = s.stems;
    } else if (s.stereoStemEQ) {
        r.stems = *s.stereoStemEQ;
    }
    r.stereoStemEQ = s.stereoStemEQ.has_value() && s.stems.empty();
    r.processedStemsDirectory = processedStemsDirectory;
    return r;
}

}  // namespace velmar::bridge
