#pragma once
// The stored form of every processing setting of a document: the settings a custom preset
// keeps and a session document holds. 17 fields are required; the others are optional so
// that records written before they existed still read. The record holds no defaults:
// `applyCustomPresetSettings` (custom_preset_apply.h) decides what an absent value means.
// Text fields that name a choice (intent, compression modes, characters, Smoothness words,
// limiter design and release, stem chain order) are plain strings: an unknown word reads
// and is handled where the record is applied. Enumeration fields fail on an unknown word.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "model/processing/mastering_settings.h"
#include "model/processing/clarity_settings.h"
#include "model/processing/dynamic_eq.h"
#include "model/processing/eq_band.h"
#include "model/processing/precision_settings.h"
#include "model/processing/resonance_notch.h"
#include "model/processing/saturator_band_settings.h"
#include "model/processing/setting_enums.h"
#include "model/records/record.h"

namespace velmar::model {

// The preset's stored keys in the order presets and sessions have always been written; a
// setting added later is written after them.
inline constexpr std::array<std::string_view, 107> kCustomPresetSettingsKeyOrder{
    "selectedPresetID", "targetID", "intensity", "smartIntent", "compression", "compressionMode",
    "compression2", "compressionMode2", "inputGainDB", "widthPct", "widthLowPct", "widthLowMidPct",
    "widthHighMidPct", "widthHighPct", "bassMono", "bassControlAmount", "bassControlFreq",
    "bassControlMaxReductionDB", "bassControlResponse", "drive", "driveCharacter", "colorDrive2x", "colorMix",
    "saturatorMultiband", "saturatorBands", "saturatorXover1", "saturatorXover2", "saturatorLinearPhase",
    "saturatorOversample", "saturatorAutoGain", "analogDepth", "analogDepthEnabled", "analogWeight",
    "analogDimension", "analogMotion", "analogDepthEra", "analogDepthDrive2x", "soothe", "sootheMode",
    "sootheResponse", "sootheMaxReductionDB", "sootheLowHz", "sootheHighHz", "sootheSelectivity",
    "sootheMidOnly", "sootheStereo", "processingRevision", "clarity", "precision", "air", "airSelectivity",
    "airMaxReductionDB", "limiterArchitecture", "stemChainOrder", "resonanceNotches", "deMud", "deEss",
    "dcRemove", "subRumble", "clickPop", "harshness", "truePeakSafetyLock", "fadeIn", "fadeOut", "fadeInShape",
    "fadeOutShape", "trimStart", "trimEnd", "eqBands", "visualQuality", "dynEqLowAmt", "dynEqLowMidAmt",
    "dynEqMidAmt", "dynEqPresenceAmt", "dynEqHighMidAmt", "dynEqHighAmt", "dynEqSensitivity", "dynEqRangeDB",
    "dynEqResponse", "dynEqQ", "dynEqType", "dynEqFreq", "dynEqMode", "adaptiveBalancePreviousDynamicEQ",
    "impactLowAttack", "impactLowSustain", "impactMidAttack", "impactMidSustain", "impactHighAttack",
    "impactHighSustain", "limiterPushDB", "limiterReleaseStyle", "ditherMode", "exportSampleRate",
    "toneEnabled", "stereoEnabled", "characterEnabled", "colorEnabled", "dynamicsEnabled", "loudnessEnabled",
    "cleanupEnabled", "smoothnessEnabled", "staticCutsEnabled", "airEnabled", "compressionEnabled",
    "lowEndLevelerEnabled", "impactEnabled",
};

struct CustomPresetSettings {
    // Every mastering setting, as mastering_settings.h declares it for a preset.
#define VELMAR_PRESET_SETTINGS_MEMBER(name, Type, neutral, live, state, preset, request, engine, option, suggestion, key, apply, lo, hi, ...) \
    VELMAR_SETTING_MEMBER_##preset(name, Type, neutral)
    VELMAR_MASTERING_SETTINGS(VELMAR_PRESET_SETTINGS_MEMBER)
#undef VELMAR_PRESET_SETTINGS_MEMBER

    // The preset's own: its loudness target by id, its Smart intent's word, its view quality.
    std::string targetID;
    std::optional<std::string> smartIntent;
    std::optional<VisualQualityMode> visualQuality;

    // The settings' fields and the preset's own, in any order; `fields` puts them in the preset's key order.
    static constexpr auto storedFields() {
        using R = CustomPresetSettings;
#define VELMAR_PRESET_SETTINGS_FIELD(name, Type, neutral, live, state, preset, request, engine, option, suggestion, key, apply, lo, hi, ...) VELMAR_SETTING_FIELD_##preset(R, name)
        return FieldList{
            VELMAR_MASTERING_SETTINGS(VELMAR_PRESET_SETTINGS_FIELD)
            stored("targetID", &R::targetID),
            stored("visualQuality", &R::visualQuality),
            stored("smartIntent", &R::smartIntent),
        };
#undef VELMAR_PRESET_SETTINGS_FIELD
    }
    static constexpr auto fields() { return fieldsInKeyOrder<CustomPresetSettings, kCustomPresetSettingsKeyOrder>(); }
    VELMAR_RECORD_EQUALITY(CustomPresetSettings)
};

// Codecs compiled once, in record_codecs.cpp.
VELMAR_RECORD_EXTERN(CustomPresetSettings)

}  // namespace velmar::model
