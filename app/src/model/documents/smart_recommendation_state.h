#pragma once
// The Smart baseline: every setting Smart Analysis is responsible for, as it stood right after
// the last Smart apply, and the six sections by which it is compared, reverted and permitted.
//
// Declared once in the field list below: members, stored keys, strict decoding and equality
// all come from it. A required key that is missing, null or of the wrong kind fails the record;
// an optional key that is missing or null is absent (records written before a setting was
// tracked still read); keys the record does not know are ignored. Equality is exact, field by
// field: tolerant comparison belongs to change detection.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/processing/clarity_settings.h"
#include "model/processing/dynamic_eq.h"
#include "model/processing/eq_band.h"
#include "model/processing/precision_settings.h"
#include "model/processing/resonance_notch.h"
#include "model/processing/setting_enums.h"
#include "model/records/record.h"

namespace velmar::model {

// The sections of the mastering chain, in iteration order.
enum class SmartSection { tone, stereo, character, color, dynamics, loudness };

inline constexpr std::array<SmartSection, 6> kSmartSections = {
    SmartSection::tone,  SmartSection::stereo,   SmartSection::character,
    SmartSection::color, SmartSection::dynamics, SmartSection::loudness,
};

// The section's name as the user reads it: "Tone", "Stereo", "Character", "Color", "Dynamics",
// "Loudness".
std::string_view smartSectionTitle(SmartSection section);
// The section whose name is exactly `text` (case-sensitive); none for any other text.
std::optional<SmartSection> smartSectionNamed(std::string_view text);

// X(Type, name) for a required field, O(Type, name) for an optional one, in declaration order.
#define VELMAR_SMART_RECOMMENDATION_FIELDS(X, O)                                                  \
    O(PrecisionSettings, precision)                                                               \
    O(std::int64_t, processingRevision)                                                           \
    O(ClaritySettings, clarity)                                                                   \
    X(std::string, selectedPresetID)                                                              \
    X(std::string, targetID)                                                                      \
    X(double, intensity)                                                                          \
    X(double, limiterPushDB)                                                                      \
    X(LimiterReleaseStyle, limiterReleaseStyle)                                                   \
    O(LimiterArchitecture, limiterArchitecture)                                                   \
    X(double, inputGainDB)                                                                        \
    X(double, compression)                                                                        \
    X(std::string, compressionMode)                                                               \
    X(double, compression2)                                                                       \
    X(std::string, compressionMode2)                                                              \
    X(double, bassControlAmount)                                                                  \
    X(double, bassControlFreq)                                                                    \
    X(double, bassControlMaxReductionDB)                                                          \
    X(LowEndResponse, bassControlResponse)                                                        \
    X(double, widthPct)                                                                           \
    X(double, widthLowPct)                                                                        \
    X(double, widthLowMidPct)                                                                     \
    X(double, widthHighMidPct)                                                                    \
    X(double, widthHighPct)                                                                       \
    X(double, bassMono)                                                                           \
    X(double, drive)                                                                              \
    X(std::string, driveCharacter)                                                                \
    O(double, colorMix)                                                                           \
    O(bool, colorDrive2x)                                                                         \
    O(bool, saturatorMultiband)                                                                   \
    O(std::int64_t, saturatorOversample)                                                          \
    O(bool, saturatorAutoGain)                                                                    \
    O(bool, analogDepthEnabled)                                                                   \
    O(double, analogDepth)                                                                        \
    O(double, analogWeight)                                                                       \
    O(double, analogDimension)                                                                    \
    O(double, analogMotion)                                                                       \
    O(AnalogDepthEra, analogDepthEra)                                                             \
    O(bool, analogDepthDrive2x)                                                                   \
    X(double, soothe)                                                                             \
    X(std::string, sootheMode)                                                                    \
    O(std::string, sootheResponse)                                                                \
    O(double, sootheMaxReductionDB)                                                               \
    O(double, sootheLowHz)                                                                        \
    O(double, sootheHighHz)                                                                       \
    O(double, sootheSelectivity)                                                                  \
    O(std::string, sootheStereo)                                                                  \
    O(double, air)                                                                                \
    O(double, airSelectivity)                                                                     \
    O(double, airMaxReductionDB)                                                                  \
    X(double, deMud)                                                                              \
    X(double, deEss)                                                                              \
    X(bool, dcRemove)                                                                             \
    X(double, subRumble)                                                                          \
    X(double, clickPop)                                                                           \
    X(double, harshness)                                                                          \
    X(bool, truePeakSafetyLock)                                                                   \
    X(bool, toneEnabled)                                                                          \
    X(bool, stereoEnabled)                                                                        \
    X(bool, characterEnabled)                                                                     \
    X(bool, colorEnabled)                                                                         \
    X(bool, dynamicsEnabled)                                                                      \
    X(bool, loudnessEnabled)                                                                      \
    X(std::vector<EQBandParam>, eqBands)                                                          \
    X(double, dynEqLowAmt)                                                                        \
    X(double, dynEqLowMidAmt)                                                                     \
    X(double, dynEqMidAmt)                                                                        \
    X(double, dynEqPresenceAmt)                                                                   \
    X(double, dynEqHighMidAmt)                                                                    \
    X(double, dynEqHighAmt)                                                                       \
    X(std::vector<double>, dynEqSensitivity)                                                      \
    X(std::vector<double>, dynEqRangeDB)                                                          \
    X(std::vector<DynamicEQResponse>, dynEqResponse)                                              \
    X(std::vector<double>, dynEqQ)                                                                \
    X(std::vector<DynamicEQBandType>, dynEqType)                                                  \
    X(std::vector<DynamicEQBandMode>, dynEqMode)                                                  \
    X(std::vector<double>, dynEqFreq)                                                             \
    X(double, impactLowAttack)                                                                    \
    X(double, impactLowSustain)                                                                   \
    X(double, impactMidAttack)                                                                    \
    X(double, impactMidSustain)                                                                   \
    X(double, impactHighAttack)                                                                   \
    X(double, impactHighSustain)

struct SmartRecommendationState {
#define VELMAR_SMART_REQUIRED_MEMBER(Type, name) Type name{};
#define VELMAR_SMART_OPTIONAL_MEMBER(Type, name) std::optional<Type> name;
    VELMAR_SMART_RECOMMENDATION_FIELDS(VELMAR_SMART_REQUIRED_MEMBER, VELMAR_SMART_OPTIONAL_MEMBER)
#undef VELMAR_SMART_REQUIRED_MEMBER
#undef VELMAR_SMART_OPTIONAL_MEMBER

    static constexpr auto fields() {
        using R = SmartRecommendationState;
#define VELMAR_SMART_FIELD(Type, name) stored(#name, &R::name),
        return FieldList{VELMAR_SMART_RECOMMENDATION_FIELDS(VELMAR_SMART_FIELD, VELMAR_SMART_FIELD)};
#undef VELMAR_SMART_FIELD
    }
    VELMAR_RECORD_EQUALITY(SmartRecommendationState)
};

// The record as a session stores it: compact JSON in declaration order. None when a value
// cannot be written (a non-finite number).
std::optional<std::string> smartRecommendationJSON(const SmartRecommendationState& state);
// The same with every object's keys sorted and -0 written as 0, so an equal record always gives
// the same bytes (the recovery fingerprint's form). None when a value cannot be written.
std::optional<std::string> smartRecommendationSortedJSON(const SmartRecommendationState& state);
// The record read back from that text; none for empty, unreadable or incomplete text.
std::optional<SmartRecommendationState> smartRecommendationFromJSON(std::string_view text);

// Codecs compiled once, in smart_recommendation_state.cpp.
VELMAR_RECORD_EXTERN(SmartRecommendationState)

}  // namespace velmar::model
