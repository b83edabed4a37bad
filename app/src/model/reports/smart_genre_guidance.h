#pragma once
// The user's sound context for Smart Analysis: a primary genre family, an optional second
// one and how much the primary weighs.
#include <optional>
#include <tuple>

#include "model/records/enum_words.h"
#include "model/records/record.h"

namespace velmar::model {

VELMAR_WORD_ENUM(MusicGenreFamily, true, electronicDance, acousticFolk, jazz, classicalOrchestral, vocalPop,
                 rhythmicContemporary, hipHopRNB, rockMetal, ambientCinematic, unknown);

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
