#pragma once
// The stored form of every processing setting of a document: the settings a custom preset
// keeps and a session document holds. 17 fields are required; the others are optional so
// that records written before they existed still read. The record holds no defaults:
// `applyCustomPresetSettings` (custom_preset_apply.h) decides what an absent value means.
// Text fields that name a choice (intent, compression modes, characters, Smoothness words,
// limiter design and release, stem chain order) are plain strings: an unknown word reads
// and is handled where the record is applied. Enumeration fields fail on an unknown word.
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "model/processing/clarity_settings.h"
#include "model/processing/dynamic_eq.h"
#include "model/processing/eq_band.h"
#include "model/processing/precision_settings.h"
#include "model/processing/resonance_notch.h"
#include "model/processing/saturator_band_settings.h"
#include "model/processing/setting_enums.h"
#include "model/records/record.h"

namespace velmar::model {

struct CustomPresetSettings {
    std::string selectedPresetID;
    std::string targetID;
    double intensity = 0.0;
    std::optional<std::string> smartIntent;
    double compression = 0.0;
    std::string compressionMode;
    std::optional<double> compression2;
    std::optional<std::string> compressionMode2;
    double inputGainDB = 0.0;
    double widthPct = 0.0;
    std::optional<double> widthLowPct;
    std::optional<double> widthLowMidPct;
    std::optional<double> widthHighMidPct;
    std::optional<double> widthHighPct;
    double bassMono = 0.0;
    std::optional<double> bassControlAmount;
    std::optional<double> bassControlFreq;
    std::optional<double> bassControlMaxReductionDB;
    std::optional<LowEndResponse> bassControlResponse;
    double drive = 0.0;
    std::optional<std::string> driveCharacter;
    std::optional<bool> colorDrive2x;
    std::optional<double> colorMix;
    std::optional<bool> saturatorMultiband;
    std::optional<std::vector<SaturatorBandSettings>> saturatorBands;
    std::optional<double> saturatorXover1;
    std::optional<double> saturatorXover2;
    std::optional<bool> saturatorLinearPhase;
    std::optional<int> saturatorOversample;
    std::optional<bool> saturatorAutoGain;
    std::optional<double> analogDepth;
    std::optional<bool> analogDepthEnabled;
    std::optional<double> analogWeight;
    std::optional<double> analogDimension;
    std::optional<double> analogMotion;
    std::optional<AnalogDepthEra> analogDepthEra;
    std::optional<bool> analogDepthDrive2x;
    double soothe = 0.0;
    std::optional<std::string> sootheMode;
    std::optional<std::string> sootheResponse;
    std::optional<double> sootheMaxReductionDB;
    std::optional<double> sootheLowHz;
    std::optional<double> sootheHighHz;
    std::optional<double> sootheSelectivity;
    std::optional<bool> sootheMidOnly;
    std::optional<std::string> sootheStereo;
    std::optional<int> processingRevision;
    std::optional<ClaritySettings> clarity;
    std::optional<PrecisionSettings> precision;
    std::optional<double> air;
    std::optional<double> airSelectivity;
    std::optional<double> airMaxReductionDB;
    std::optional<std::string> limiterArchitecture;
    std::optional<std::string> stemChainOrder;
    std::optional<std::vector<ResonanceNotch>> resonanceNotches;
    std::optional<double> deMud;
    std::optional<double> deEss;
    std::optional<bool> dcRemove;
    std::optional<double> subRumble;
    std::optional<double> clickPop;
    std::optional<double> harshness;
    std::optional<bool> truePeakSafetyLock;
    double fadeIn = 0.0;
    double fadeOut = 0.0;
    double fadeInShape = 0.0;
    double fadeOutShape = 0.0;
    double trimStart = 0.0;
    double trimEnd = 0.0;
    std::vector<EQBandParam> eqBands;
    std::optional<VisualQualityMode> visualQuality;
    std::optional<double> dynEqLowAmt;
    std::optional<double> dynEqLowMidAmt;
    std::optional<double> dynEqMidAmt;
    std::optional<double> dynEqPresenceAmt;
    std::optional<double> dynEqHighMidAmt;
    std::optional<double> dynEqHighAmt;
    std::optional<std::vector<double>> dynEqSensitivity;
    std::optional<std::vector<double>> dynEqRangeDB;
    std::optional<std::vector<DynamicEQResponse>> dynEqResponse;
    std::optional<std::vector<double>> dynEqQ;
    std::optional<std::vector<DynamicEQBandType>> dynEqType;
    std::optional<std::vector<double>> dynEqFreq;
    std::optional<std::vector<DynamicEQBandMode>> dynEqMode;
    std::optional<DynamicEQProfile> adaptiveBalancePreviousDynamicEQ;
    std::optional<double> impactLowAttack;
    std::optional<double> impactLowSustain;
    std::optional<double> impactMidAttack;
    std::optional<double> impactMidSustain;
    std::optional<double> impactHighAttack;
    std::optional<double> impactHighSustain;
    std::optional<double> limiterPushDB;
    std::optional<std::string> limiterReleaseStyle;
    std::optional<DitherMode> ditherMode;
    std::optional<ExportSampleRate> exportSampleRate;
    std::optional<bool> toneEnabled;
    std::optional<bool> stereoEnabled;
    std::optional<bool> characterEnabled;
    std::optional<bool> colorEnabled;
    std::optional<bool> dynamicsEnabled;
    std::optional<bool> loudnessEnabled;
    std::optional<bool> cleanupEnabled;
    std::optional<bool> smoothnessEnabled;
    std::optional<bool> staticCutsEnabled;
    std::optional<bool> airEnabled;
    std::optional<bool> compressionEnabled;
    std::optional<bool> lowEndLevelerEnabled;
    std::optional<bool> impactEnabled;

    static constexpr auto fields() {
        using R = CustomPresetSettings;
        return FieldList{
            stored("selectedPresetID", &R::selectedPresetID),
            stored("targetID", &R::targetID),
            stored("intensity", &R::intensity),
            stored("smartIntent", &R::smartIntent),
            stored("compression", &R::compression),
            stored("compressionMode", &R::compressionMode),
            stored("compression2", &R::compression2),
            stored("compressionMode2", &R::compressionMode2),
            stored("inputGainDB", &R::inputGainDB),
            stored("widthPct", &R::widthPct),
            stored("widthLowPct", &R::widthLowPct),
            stored("widthLowMidPct", &R::widthLowMidPct),
            stored("widthHighMidPct", &R::widthHighMidPct),
            stored("widthHighPct", &R::widthHighPct),
            stored("bassMono", &R::bassMono),
            stored("bassControlAmount", &R::bassControlAmount),
            stored("bassControlFreq", &R::bassControlFreq),
            stored("bassControlMaxReductionDB", &R::bassControlMaxReductionDB),
            stored("bassControlResponse", &R::bassControlResponse),
            stored("drive", &R::drive),
            stored("driveCharacter", &R::driveCharacter),
            stored("colorDrive2x", &R::colorDrive2x),
            stored("colorMix", &R::colorMix),
            stored("saturatorMultiband", &R::saturatorMultiband),
            stored("saturatorBands", &R::saturatorBands),
            stored("saturatorXover1", &R::saturatorXover1),
            stored("saturatorXover2", &R::saturatorXover2),
            stored("saturatorLinearPhase", &R::saturatorLinearPhase),
            stored("saturatorOversample", &R::saturatorOversample),
            stored("saturatorAutoGain", &R::saturatorAutoGain),
            stored("analogDepth", &R::analogDepth),
            stored("analogDepthEnabled", &R::analogDepthEnabled),
            stored("analogWeight", &R::analogWeight),
            stored("analogDimension", &R::analogDimension),
            stored("analogMotion", &R::analogMotion),
            stored("analogDepthEra", &R::analogDepthEra),
            stored("analogDepthDrive2x", &R::analogDepthDrive2x),
            stored("soothe", &R::soothe),
            stored("sootheMode", &R::sootheMode),
            stored("sootheResponse", &R::sootheResponse),
            stored("sootheMaxReductionDB", &R::sootheMaxReductionDB),
            stored("sootheLowHz", &R::sootheLowHz),
            stored("sootheHighHz", &R::sootheHighHz),
            stored("sootheSelectivity", &R::sootheSelectivity),
            stored("sootheMidOnly", &R::sootheMidOnly),
            stored("sootheStereo", &R::sootheStereo),
            stored("processingRevision", &R::processingRevision),
            stored("clarity", &R::clarity),
            stored("precision", &R::precision),
            stored("air", &R::air),
            stored("airSelectivity", &R::airSelectivity),
            stored("airMaxReductionDB", &R::airMaxReductionDB),
            stored("limiterArchitecture", &R::limiterArchitecture),
            stored("stemChainOrder", &R::stemChainOrder),
            stored("resonanceNotches", &R::resonanceNotches),
            stored("deMud", &R::deMud),
            stored("deEss", &R::deEss),
            stored("dcRemove", &R::dcRemove),
            stored("subRumble", &R::subRumble),
            stored("clickPop", &R::clickPop),
            stored("harshness", &R::harshness),
            stored("truePeakSafetyLock", &R::truePeakSafetyLock),
            stored("fadeIn", &R::fadeIn),
            stored("fadeOut", &R::fadeOut),
            stored("fadeInShape", &R::fadeInShape),
            stored("fadeOutShape", &R::fadeOutShape),
            stored("trimStart", &R::trimStart),
            stored("trimEnd", &R::trimEnd),
            stored("eqBands", &R::eqBands),
            stored("visualQuality", &R::visualQuality),
            stored("dynEqLowAmt", &R::dynEqLowAmt),
            stored("dynEqLowMidAmt", &R::dynEqLowMidAmt),
            stored("dynEqMidAmt", &R::dynEqMidAmt),
            stored("dynEqPresenceAmt", &R::dynEqPresenceAmt),
            stored("dynEqHighMidAmt", &R::dynEqHighMidAmt),
            stored("dynEqHighAmt", &R::dynEqHighAmt),
            stored("dynEqSensitivity", &R::dynEqSensitivity),
            stored("dynEqRangeDB", &R::dynEqRangeDB),
            stored("dynEqResponse", &R::dynEqResponse),
            stored("dynEqQ", &R::dynEqQ),
            stored("dynEqType", &R::dynEqType),
            stored("dynEqFreq", &R::dynEqFreq),
            stored("dynEqMode", &R::dynEqMode),
            stored("adaptiveBalancePreviousDynamicEQ", &R::adaptiveBalancePreviousDynamicEQ),
            stored("impactLowAttack", &R::impactLowAttack),
            stored("impactLowSustain", &R::impactLowSustain),
            stored("impactMidAttack", &R::impactMidAttack),
            stored("impactMidSustain", &R::impactMidSustain),
            stored("impactHighAttack", &R::impactHighAttack),
            stored("impactHighSustain", &R::impactHighSustain),
            stored("limiterPushDB", &R::limiterPushDB),
            stored("limiterReleaseStyle", &R::limiterReleaseStyle),
            stored("ditherMode", &R::ditherMode),
            stored("exportSampleRate", &R::exportSampleRate),
            stored("toneEnabled", &R::toneEnabled),
            stored("stereoEnabled", &R::stereoEnabled),
            stored("characterEnabled", &R::characterEnabled),
            stored("colorEnabled", &R::colorEnabled),
            stored("dynamicsEnabled", &R::dynamicsEnabled),
            stored("loudnessEnabled", &R::loudnessEnabled),
            stored("cleanupEnabled", &R::cleanupEnabled),
            stored("smoothnessEnabled", &R::smoothnessEnabled),
            stored("staticCutsEnabled", &R::staticCutsEnabled),
            stored("airEnabled", &R::airEnabled),
            stored("compressionEnabled", &R::compressionEnabled),
            stored("lowEndLevelerEnabled", &R::lowEndLevelerEnabled),
            stored("impactEnabled", &R::impactEnabled),

        };
    }
    VELMAR_RECORD_EQUALITY(CustomPresetSettings)
};

// Codecs compiled once, in record_codecs.cpp.
VELMAR_RECORD_EXTERN(CustomPresetSettings)

}  // namespace velmar::model
