#pragma once
// The user's sound context for Smart Analysis: a primary genre family, an optional second
// one and how much the primary weighs.
#include <array>
#include <optional>
#include <string_view>
#include <tuple>

#include "model/records/enum_words.h"
#include "model/records/record.h"

namespace velmar::model {

// The broad genre families Smart Analysis reasons about; `unknown` is "no clear family". Stored
// under snake-case words, as sessions and probability maps have always written them.
enum class MusicGenreFamily {
    electronicDance,
    acousticFolk,
    jazz,
    classicalOrchestral,
    vocalPop,
    rhythmicContemporary,
    hipHopRNB,
    rockMetal,
    ambientCinematic,
    unknown,
};

template <>
struct EnumWords<MusicGenreFamily> {
    static constexpr std::array<std::string_view, 10> words = {
        "electronic_dance", "acoustic_folk", "jazz",        "classical_orchestral", "vocal_pop",
        "rhythmic_contemporary", "hip_hop_rnb", "rock_metal", "ambient_cinematic",   "unknown"};
    static constexpr bool json = true;
};

struct SmartGenreGuidance {
    static constexpr double DEFAULT_PRIMARY_WEIGHT = 0.5;
    static constexpr double MIN_PRIMARY_WEIGHT = 0.2;
    static constexpr double MAX_PRIMARY_WEIGHT = 0.8;

    std::optional<MusicGenreFamily> primary;
    std::optional<MusicGenreFamily> secondary;
    double primaryWeight = DEFAULT_PRIMARY_WEIGHT;

    static constexpr auto fields() {
        return FieldList{
            stored("primary", &SmartGenreGuidance::primary),
            stored("secondary", &SmartGenreGuidance::secondary),
            stored("primaryWeight", &SmartGenreGuidance::primaryWeight),
        };
    }
    VELMAR_RECORD_EQUALITY(SmartGenreGuidance)
};

// Codecs compiled once, in report_codecs.cpp.
VELMAR_RECORD_EXTERN(SmartGenreGuidance)

}  // namespace velmar::model
