#pragma once
// The two records that only the application adds to an analysis: what the on-device
// mastering advisor contributed (`ai_advisory`) and the sound-class scores of the
// music-context models (`music_context`). This layer only carries them; the advisor and the
// models that fill them live with Smart Analysis.
#include <array>
#include <optional>
#include <string_view>
#include <tuple>

#include "model/records/enum_words.h"
#include "model/records/record.h"

namespace velmar::model {

// The layer that decided a suggestion's final form.
enum class SmartAIAdvisorySource { rulesOnly, onDeviceModel, musicContextModel, localPersonalization };

template <>
struct EnumWords<SmartAIAdvisorySource> {
    static constexpr std::array<std::string_view, 4> words = {
        "rules_only", "on_device_coreml", "music_context_coreml", "local_personalization"};
    static constexpr bool json = true;
};

struct SmartAIAdvisory {
    SmartAIAdvisorySource source = SmartAIAdvisorySource::rulesOnly;
    int featureSchema = 0;
    std::optional<double> confidence;
    bool applied = false;

    static constexpr auto fields() {
        using R = SmartAIAdvisory;
        return FieldList{
            stored("source", &R::source),
            stored("feature_schema", &R::featureSchema),
            stored("confidence", &R::confidence),
            stored("applied", &R::applied),
        };
    }
    VELMAR_RECORD_EQUALITY(SmartAIAdvisory)
};

// Genre-family evidence of the second music-context model, averaged over its excerpts.
struct MusicNNContext {
    double electronicDance = 0.0;
    double acousticFolk = 0.0;
    double jazz = 0.0;
    double classicalOrchestral = 0.0;
    double vocalPop = 0.0;
    double rhythmicContemporary = 0.0;
    double hipHopRNB = 0.0;
    double rockMetal = 0.0;
    double ambientCinematic = 0.0;
    double sectionAgreement = 0.0;  // 0.25..1
    int sectionsAnalyzed = 0;
    double strongestTagScore = 0.0;

    static constexpr auto fields() {
        using R = MusicNNContext;
        return FieldList{
            stored("electronicDance", &R::electronicDance),
            stored("acousticFolk", &R::acousticFolk),
            stored("jazz", &R::jazz),
            stored("classicalOrchestral", &R::classicalOrchestral),
            stored("vocalPop", &R::vocalPop),
            stored("rhythmicContemporary", &R::rhythmicContemporary),
            stored("hipHopRNB", &R::hipHopRNB),
            stored("rockMetal", &R::rockMetal),
            stored("ambientCinematic", &R::ambientCinematic),
            stored("sectionAgreement", &R::sectionAgreement),
            stored("sectionsAnalyzed", &R::sectionsAnalyzed),
            stored("strongestTagScore", &R::strongestTagScore),
        };
    }
    VELMAR_RECORD_EQUALITY(MusicNNContext)
};

// Sound-class scores of the music-context model (camelCase keys, unlike the engine's).
struct MusicContext {
    double music = 0.0;
    double electronic = 0.0;
    double dance = 0.0;
    double acoustic = 0.0;
    double speech = 0.0;
    double noise = 0.0;
    double percussion = 0.0;
    double vocals = 0.0;
    double tonalInstruments = 0.0;
    double sustained = 0.0;
    double jazz = 0.0;
    double classical = 0.0;
    std::optional<double> pop;
    std::optional<double> hipHop;
    std::optional<double> rock;
    std::optional<double> guitar;
    std::optional<double> electricGuitar;
    double sectionAgreement = 0.0;
    int sectionsAnalyzed = 0;
    std::optional<MusicNNContext> musicNN;

    static constexpr auto fields() {
        using R = MusicContext;
        return FieldList{
            stored("music", &R::music),
            stored("electronic", &R::electronic),
            stored("dance", &R::dance),
            stored("acoustic", &R::acoustic),
            stored("speech", &R::speech),
            stored("noise", &R::noise),
            stored("percussion", &R::percussion),
            stored("vocals", &R::vocals),
            stored("tonalInstruments", &R::tonalInstruments),
            stored("sustained", &R::sustained),
            stored("jazz", &R::jazz),
            stored("classical", &R::classical),
            stored("pop", &R::pop),
            stored("hipHop", &R::hipHop),
            stored("rock", &R::rock),
            stored("guitar", &R::guitar),
            stored("electricGuitar", &R::electricGuitar),
            stored("sectionAgreement", &R::sectionAgreement),
            stored("sectionsAnalyzed", &R::sectionsAnalyzed),
            stored("musicNN", &R::musicNN),
        };
    }
    VELMAR_RECORD_EQUALITY(MusicContext)
};

// Codecs compiled once, in report_codecs.cpp.
VELMAR_RECORD_EXTERN(SmartAIAdvisory)
VELMAR_RECORD_EXTERN(MusicNNContext)
VELMAR_RECORD_EXTERN(MusicContext)

}  // namespace velmar::model
