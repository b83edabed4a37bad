#pragma once
// Every setting of one Studio section as one value: what a section's A/B slot holds and what the
// comparison lists read. Monitoring states (solos, delta listening, an audition), meters and
// analysis results belong to no section's settings.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/processing/clarity_settings.h"
#include "model/processing/dynamic_eq.h"
#include "model/processing/eq_band.h"
#include "model/processing/master_target.h"
#include "model/processing/precision_settings.h"
#include "model/processing/resonance_notch.h"
#include "model/processing/saturator_band_settings.h"
#include "model/processing/setting_enums.h"

namespace velmar::model {

// The six processing sections of the Studio, in the order they are listed.
enum class StudioProcessor { tone, stereo, character, color, dynamics, loudness };

inline constexpr std::array<StudioProcessor, 6> kStudioProcessors{
    StudioProcessor::tone,  StudioProcessor::stereo,   StudioProcessor::character,
    StudioProcessor::color, StudioProcessor::dynamics, StudioProcessor::loudness,
};

// "Tone", "Stereo", "Character", "Color", "Dynamics", "Loudness".
std::string_view studioProcessorRawValue(StudioProcessor processor);
// The section of that name; none for any other text.
std::optional<StudioProcessor> studioProcessorFromRawValue(std::string_view text);

// Each section's first field is its own on/off switch. Equality is field by field: numbers by
// value (0 equals -0), texts exactly, lists element by element, nested records by their own.
struct ToneSettings {
    bool toneEnabled = true;
    std::vector<EQBandParam> eqBands;
    double dynEqLowAmt = 0.0;
    double dynEqLowMidAmt = 0.0;
    double dynEqMidAmt = 0.0;
    double dynEqPresenceAmt = 0.0;
    double dynEqHighMidAmt = 0.0;
    double dynEqHighAmt = 0.0;
    std::vector<double> dynEqSensitivity;
    std::vector<double> dynEqRangeDB;
    std::vector<DynamicEQResponse> dynEqResponse;
    std::vector<double> dynEqQ;
    std::vector<DynamicEQBandType> dynEqType;
    std::vector<double> dynEqFreq;
    std::vector<DynamicEQBandMode> dynEqMode;
    std::optional<DynamicEQProfile> adaptiveBalancePreviousDynamicEQ;
    std::vector<DynamicEQDirection> directions;
    std::vector<DynamicEQRouting> routing;
    SpectrumMatchSettings match;
    bool operator==(const ToneSettings&) const = default;
};

struct StereoSettings {
    bool stereoEnabled = true;
    double widthPct = 100.0;
    double widthLowPct = 100.0;
    double widthLowMidPct = 100.0;
    double widthHighMidPct = 100.0;
    double widthHighPct = 100.0;
    double bassMono = 0.0;
    StereoDetailSettings detail;
    bool operator==(const StereoSettings&) const = default;
};

struct CharacterSettings {
    bool characterEnabled = true;
    bool cleanupEnabled = true;
    bool smoothnessEnabled = true;
    bool staticCutsEnabled = true;
    bool airEnabled = true;
    std::vector<ResonanceNotch> resonanceNotches;
    double soothe = 0.0;
    std::string sootheMode;
    std::string sootheResponse;
    double sootheMaxReductionDB = 0.0;
    double sootheLowHz = 0.0;
    double sootheHighHz = 0.0;
    double sootheSelectivity = 0.0;
    std::string sootheStereo;
    double air = 0.0;
    double airSelectivity = 0.0;
    double airMaxReductionDB = 0.0;
    double deMud = 0.0;
    double deEss = 0.0;
    bool dcRemove = false;
    double subRumble = 0.0;
    double clickPop = 0.0;
    double harshness = 0.0;
    ClaritySettings clarity;
    bool operator==(const CharacterSettings&) const = default;
};

struct ColorSettings {
    bool colorEnabled = true;
    double colorMix = 0.0;
    bool saturatorMultiband = false;
    std::vector<SaturatorBandSettings> saturatorBands;
    double saturatorXover1 = 0.0;
    double saturatorXover2 = 0.0;
    bool saturatorLinearPhase = false;
    int saturatorOversample = 1;
    bool saturatorAutoGain = false;
    double drive = 0.0;
    std::string driveCharacter;
    bool colorDrive2x = false;
    bool analogDepthEnabled = false;
    double analogDepth = 0.0;
    double analogWeight = 0.0;
    double analogDimension = 0.0;
    double analogMotion = 0.0;
    AnalogDepthEra analogDepthEra{};
    bool analogDepthDrive2x = false;
    bool operator==(const ColorSettings&) const = default;
};

struct DynamicsSettings {
    bool dynamicsEnabled = true;
    bool compressionEnabled = true;
    bool lowEndLevelerEnabled = true;
    bool impactEnabled = true;
    double compression = 0.0;
    std::string compressionMode;
    double compression2 = 0.0;
    std::string compressionMode2;
    double bassControlAmount = 0.0;
    double bassControlFreq = 0.0;
    double bassControlMaxReductionDB = 0.0;
    LowEndResponse bassControlResponse{};
    double impactLowAttack = 0.0;
    double impactLowSustain = 0.0;
    double impactMidAttack = 0.0;
    double impactMidSustain = 0.0;
    double impactHighAttack = 0.0;
    double impactHighSustain = 0.0;
    TemporalSettings temporal;
    bool operator==(const DynamicsSettings&) const = default;
};

struct LoudnessSettings {
    bool loudnessEnabled = true;
    MasterTarget target;
    double intensity = 0.0;
    double inputGainDB = 0.0;
    double limiterPushDB = 0.0;
    LimiterReleaseStyle limiterReleaseStyle{};
    LimiterArchitecture limiterArchitecture{};
    bool truePeakSafetyLock = false;
    bool operator==(const LoudnessSettings&) const = default;
};

// One section's settings, tagged with its section. Equal when the section and every field match.
struct StudioProcessorSettings {
    std::variant<ToneSettings, StereoSettings, CharacterSettings, ColorSettings, DynamicsSettings, LoudnessSettings>
        payload;

    StudioProcessor processor() const { return static_cast<StudioProcessor>(payload.index()); }
    bool operator==(const StudioProcessorSettings&) const = default;
};

}  // namespace velmar::model
