// A Studio section's settings captured from and written back to the store, for its A/B slots.
#include "document/app_model.h"

namespace velmar::document {

using model::StudioProcessor;
using model::StudioProcessorSettings;

StudioProcessorSettings ModelCore::studioSettings(StudioProcessor processor) const {
    const settings::SettingsStore& s = store_;
    const model::PrecisionSettings precision = s.precision();
    switch (processor) {
    case StudioProcessor::tone:
        return {model::ToneSettings{
            s.toneEnabled(), s.eqBands(), s.dynEqLowAmt(), s.dynEqLowMidAmt(), s.dynEqMidAmt(), s.dynEqPresenceAmt(),
            s.dynEqHighMidAmt(), s.dynEqHighAmt(), s.dynEqSensitivity(), s.dynEqRangeDB(), s.dynEqResponse(),
            s.dynEqQ(), s.dynEqType(), s.dynEqFreq(), s.dynEqMode(), s.adaptiveBalancePreviousDynamicEQ(),
            precision.directions, precision.routing, precision.match}};
    case StudioProcessor::stereo:
        return {model::StereoSettings{s.stereoEnabled(), s.widthPct(), s.widthLowPct(), s.widthLowMidPct(),
                                      s.widthHighMidPct(), s.widthHighPct(), s.bassMono(), precision.stereo}};
    case StudioProcessor::character:
        return {model::CharacterSettings{
            s.characterEnabled(), s.cleanupEnabled(), s.smoothnessEnabled(), s.staticCutsEnabled(), s.airEnabled(),
            s.resonanceNotches(), s.soothe(), s.sootheMode(), s.sootheResponse(), s.sootheMaxReductionDB(),
            s.sootheLowHz(), s.sootheHighHz(), s.sootheSelectivity(), s.sootheStereo(), s.air(), s.airSelectivity(),
            s.airMaxReductionDB(), s.deMud(), s.deEss(), s.dcRemove(), s.subRumble(), s.clickPop(), s.harshness(),
            s.clarity()}};
    case StudioProcessor::color:
        return {model::ColorSettings{
            s.colorEnabled(), s.colorMix(), s.saturatorMultiband(), s.saturatorBands(), s.saturatorXover1(),
            s.saturatorXover2(), s.saturatorLinearPhase(), s.saturatorOversample(), s.saturatorAutoGain(), s.drive(),
            s.driveCharacter(), s.colorDrive2x(), s.analogDepthEnabled(), s.analogDepth(), s.analogWeight(),
            s.analogDimension(), s.analogMotion(), s.analogDepthEra(), s.analogDepthDrive2x()}};
    case StudioProcessor::dynamics:
        return {model::DynamicsSettings{
            s.dynamicsEnabled(), s.compressionEnabled(), s.lowEndLevelerEnabled(), s.impactEnabled(), s.compression(),
            s.compressionMode(), s.compression2(), s.compressionMode2(), s.bassControlAmount(), s.bassControlFreq(),
            s.bassControlMaxReductionDB(), s.bassControlResponse(), s.impactLowAttack(), s.impactLowSustain(),
            s.impactMidAttack(), s.impactMidSustain(), s.impactHighAttack(), s.impactHighSustain(),
            precision.temporal}};
    case StudioProcessor::loudness:
        return {model::LoudnessSettings{s.loudnessEnabled(), s.target(), s.intensity(), s.inputGainDB(),
                                        s.limiterPushDB(), s.limiterReleaseStyle(), s.limiterArchitecture(),
                                        s.truePeakSafetyLock()}};
    }
    return {};
}

void ModelCore::applyStudioSettings(const StudioProcessorSettings& value) {
    settings::SettingsStore& s = store_;
    // Each write notifies only when it changes the stored value; a precision member is an edit,
    // which always notifies. The live-settings tracking then schedules one settings sync.
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, model::ToneSettings>) {
                s.setToneEnabled(v.toneEnabled);
                s.setEqBands(v.eqBands);
                s.setDynEqLowAmt(v.dynEqLowAmt);
                s.setDynEqLowMidAmt(v.dynEqLowMidAmt);
                s.setDynEqMidAmt(v.dynEqMidAmt);
                s.setDynEqPresenceAmt(v.dynEqPresenceAmt);
                s.setDynEqHighMidAmt(v.dynEqHighMidAmt);
                s.setDynEqHighAmt(v.dynEqHighAmt);
                s.setDynEqSensitivity(v.dynEqSensitivity);
                s.setDynEqRangeDB(v.dynEqRangeDB);
                s.setDynEqResponse(v.dynEqResponse);
                s.setDynEqQ(v.dynEqQ);
                s.setDynEqType(v.dynEqType);
                s.setDynEqFreq(v.dynEqFreq);
                s.setDynEqMode(v.dynEqMode);
                s.setAdaptiveBalancePreviousDynamicEQ(v.adaptiveBalancePreviousDynamicEQ);
                s.editPrecision([&](model::PrecisionSettings& p) { p.directions = v.directions; });
                s.editPrecision([&](model::PrecisionSettings& p) { p.routing = v.routing; });
                s.editPrecision([&](model::PrecisionSettings& p) { p.match = v.match; });
                s.setDynEqSoloBand(std::nullopt);
                s.setDynEqDeltaListen(false);
                clearReferenceMatchSnapshot();
            } else if constexpr (std::is_same_v<T, model::StereoSettings>) {
                s.setStereoEnabled(v.stereoEnabled);
                s.setWidthPct(v.widthPct);
                s.setWidthLowPct(v.widthLowPct);
                s.setWidthLowMidPct(v.widthLowMidPct);
                s.setWidthHighMidPct(v.widthHighMidPct);
                s.setWidthHighPct(v.widthHighPct);
                s.setBassMono(v.bassMono);
                s.editPrecision([&](model::PrecisionSettings& p) { p.stereo = v.detail; });
            } else if constexpr (std::is_same_v<T, model::CharacterSettings>) {
                s.setCharacterEnabled(v.characterEnabled);
                s.setCleanupEnabled(v.cleanupEnabled);
                s.setSmoothnessEnabled(v.smoothnessEnabled);
                s.setStaticCutsEnabled(v.staticCutsEnabled);
                s.setAirEnabled(v.airEnabled);
                s.setResonanceNotches(v.resonanceNotches);
                s.setSoothe(v.soothe);
                s.setSootheMode(v.sootheMode);
                s.setSootheResponse(v.sootheResponse);
                s.setSootheMaxReductionDB(v.sootheMaxReductionDB);
                s.setSootheLowHz(v.sootheLowHz);
                s.setSootheHighHz(v.sootheHighHz);
                s.setSootheSelectivity(v.sootheSelectivity);
                s.setSootheStereo(v.sootheStereo);
                s.setAir(v.air);
                s.setAirSelectivity(v.airSelectivity);
                s.setAirMaxReductionDB(v.airMaxReductionDB);
                s.setDeMud(v.deMud);
                s.setDeEss(v.deEss);
                s.setDcRemove(v.dcRemove);
                s.setSubRumble(v.subRumble);
                s.setClickPop(v.clickPop);
                s.setHarshness(v.harshness);
                s.setClarity(v.clarity);
                s.setResonanceListenID(std::nullopt);
                s.setSootheSoloBand(std::nullopt);
            } else if constexpr (std::is_same_v<T, model::ColorSettings>) {
                s.setColorEnabled(v.colorEnabled);
                s.setColorMix(v.colorMix);
                s.setSaturatorMultiband(v.saturatorMultiband);
                s.setSaturatorBands(v.saturatorBands);
                s.setSaturatorXover1(v.saturatorXover1);
                s.setSaturatorXover2(v.saturatorXover2);
                s.setSaturatorLinearPhase(v.saturatorLinearPhase);
                s.setSaturatorOversample(v.saturatorOversample);
                s.setSaturatorAutoGain(v.saturatorAutoGain);
                s.setDrive(v.drive);
                s.setDriveCharacter(v.driveCharacter);
                s.setColorDrive2x(v.colorDrive2x);
                s.setAnalogDepthEnabled(v.analogDepthEnabled);
                s.setAnalogDepth(v.analogDepth);
                s.setAnalogWeight(v.analogWeight);
                s.setAnalogDimension(v.analogDimension);
                s.setAnalogMotion(v.analogMotion);
                s.setAnalogDepthEra(v.analogDepthEra);
                s.setAnalogDepthDrive2x(v.analogDepthDrive2x);
                s.setSaturatorSoloBand(std::nullopt);
            } else if constexpr (std::is_same_v<T, model::DynamicsSettings>) {
                s.setDynamicsEnabled(v.dynamicsEnabled);
                s.setCompressionEnabled(v.compressionEnabled);
                s.setLowEndLevelerEnabled(v.lowEndLevelerEnabled);
                s.setImpactEnabled(v.impactEnabled);
                s.setCompression(v.compression);
                s.setCompressionMode(v.compressionMode);
                s.setCompression2(v.compression2);
                s.setCompressionMode2(v.compressionMode2);
                s.setBassControlAmount(v.bassControlAmount);
                s.setBassControlFreq(v.bassControlFreq);
                s.setBassControlMaxReductionDB(v.bassControlMaxReductionDB);
                s.setBassControlResponse(v.bassControlResponse);
                s.setImpactLowAttack(v.impactLowAttack);
                s.setImpactLowSustain(v.impactLowSustain);
                s.setImpactMidAttack(v.impactMidAttack);
                s.setImpactMidSustain(v.impactMidSustain);
                s.setImpactHighAttack(v.impactHighAttack);
                s.setImpactHighSustain(v.impactHighSustain);
                s.editPrecision([&](model::PrecisionSettings& p) { p.temporal = v.temporal; });
            } else if constexpr (std::is_same_v<T, model::LoudnessSettings>) {
                s.setLoudnessEnabled(v.loudnessEnabled);
                s.setTarget(v.target);
                s.setIntensity(v.intensity);
                s.setInputGainDB(v.inputGainDB);
                s.setLimiterPushDB(v.limiterPushDB);
                s.setLimiterReleaseStyle(v.limiterReleaseStyle);
                s.setLimiterArchitecture(v.limiterArchitecture);
                s.setTruePeakSafetyLock(v.truePeakSafetyLock);
            }
        },
        value.payload);
}

void ModelCore::clearReferenceMatchSnapshot() {
    store_.setEqBandsBeforeReferenceMatch(std::nullopt);
    setReferenceMatchSnapshot(std::nullopt);
    store_.setReferenceProfileMatched(false);
}

}  // namespace velmar::document
