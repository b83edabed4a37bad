#pragma once
// The engine's measurement of one piece of audio: the object `velmar-engine analyze` prints,
// also the form of a master report's `before` and `after`.
//
// Read strictly from the engine's snake_case keys: a required key that is missing, null or of
// the wrong kind anywhere fails the whole document; an optional key that is missing or null is
// absent; unknown keys (`rms_db`, the top-level `loudness_range`, the keys beginning with an
// underscore, a suggestion's `style_curve` ...) are dropped. Re-encoding therefore never
// reproduces the engine's text: wherever an analysis is kept, the engine's printed text is kept
// beside it (EngineDocument) and that text is what goes back to the engine.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "model/records/record.h"
#include "model/reports/smart_context.h"
#include "model/reports/suggestion.h"

namespace velmar::model {

// Seven per-band dB values: a measured balance (each band's level relative to the mean of the
// seven), a style curve, a tone target or band dynamics, under the same keys.
struct SpectralBalance {
    double sub = 0.0;       // 20-60 Hz
    double low = 0.0;       // 60-150 Hz
    double lowMid = 0.0;    // 150-400 Hz
    double mid = 0.0;       // 400-1000 Hz
    double highMid = 0.0;   // 1-3 kHz
    double presence = 0.0;  // 3-8 kHz
    double air = 0.0;       // 8-20 kHz

    // The seven values with their display labels, lowest band first:
    // Sub, Low, LoMid, Mid, HiMid, Pres, Air.
    std::array<std::pair<std::string_view, double>, 7> ordered() const;

    static constexpr auto fields() {
        using R = SpectralBalance;
        return FieldList{
            stored("sub", &R::sub),           stored("low", &R::low),
            stored("low_mid", &R::lowMid),    stored("mid", &R::mid),
            stored("high_mid", &R::highMid),  stored("presence", &R::presence),
            stored("air", &R::air),
        };
    }
    VELMAR_RECORD_EQUALITY(SpectralBalance)
};

// Left/right correlation per band (edges 180 Hz, 1 kHz, 5 kHz), -1..1; 1 for mono.
struct BandCorrelations {
    double low = 0.0;
    double lowMid = 0.0;
    double highMid = 0.0;
    double high = 0.0;

    static constexpr auto fields() {
        using R = BandCorrelations;
        return FieldList{
            stored("low", &R::low),
            stored("low_mid", &R::lowMid),
            stored("high_mid", &R::highMid),
            stored("high", &R::high),
        };
    }
    VELMAR_RECORD_EQUALITY(BandCorrelations)
};

// The measurements taken over the decision sections joined end to end.
struct AnalysisFocus {
    int sampleRate = 0;
    double durationSec = 0.0;
    int channels = 0;
    double lufs = 0.0;
    double samplePeakDB = 0.0;
    double truePeakDB = 0.0;
    double crestFactorDB = 0.0;
    double correlation = 0.0;
    std::optional<BandCorrelations> bandCorrelations;
    SpectralBalance spectralBalance;
    std::optional<double> loudnessRange;  // LU, of the whole audio
    std::optional<double> onsetRate;      // onsets per second
    std::optional<SpectralBalance> bandDynamics;
    std::optional<double> lowEndVariationDB;

    static constexpr auto fields() {
        using R = AnalysisFocus;
        return FieldList{
            stored("sample_rate", &R::sampleRate),
            stored("duration_sec", &R::durationSec),
            stored("channels", &R::channels),
            stored("lufs", &R::lufs),
            stored("sample_peak_db", &R::samplePeakDB),
            stored("true_peak_db", &R::truePeakDB),
            stored("crest_factor_db", &R::crestFactorDB),
            stored("correlation", &R::correlation),
            stored("band_correlations", &R::bandCorrelations),
            stored("spectral_balance", &R::spectralBalance),
            stored("loudness_range", &R::loudnessRange),
            stored("onset_rate", &R::onsetRate),
            stored("band_dynamics", &R::bandDynamics),
            stored("low_end_variation_db", &R::lowEndVariationDB),
        };
    }
    VELMAR_RECORD_EQUALITY(AnalysisFocus)
};

// One loud sustained passage chosen for decisions.
struct DecisionSection {
    double startSec = 0.0;
    double durationSec = 0.0;
    double scoreDB = 0.0;  // 0 when the passage is the whole audio
    std::optional<double> lufs;
    std::optional<double> crestFactorDB;
    std::optional<double> correlation;
    std::optional<SpectralBalance> spectralBalance;
    std::optional<BandCorrelations> bandCorrelations;
    std::optional<SpectralBalance> bandDynamics;
    std::optional<double> onsetRate;
    std::optional<double> lowEndVariationDB;

    static constexpr auto fields() {
        using R = DecisionSection;
        return FieldList{
            stored("start_sec", &R::startSec),
            stored("duration_sec", &R::durationSec),
            stored("score_db", &R::scoreDB),
            stored("lufs", &R::lufs),
            stored("crest_factor_db", &R::crestFactorDB),
            stored("correlation", &R::correlation),
            stored("spectral_balance", &R::spectralBalance),
            stored("band_correlations", &R::bandCorrelations),
            stored("band_dynamics", &R::bandDynamics),
            stored("onset_rate", &R::onsetRate),
            stored("low_end_variation_db", &R::lowEndVariationDB),
        };
    }
    VELMAR_RECORD_EQUALITY(DecisionSection)
};

// One proposed tonal EQ band; the texts are the stored words of the EQ enumerations, read as
// any text and interpreted when the plan is applied.
struct TonalPlanBand {
    std::string id;    // replaces the tonal EQ band with the same id
    std::string type;  // "highpass", "lowShelf", "bell", "highShelf", "lowpass"
    double freq = 0.0;  // Hz
    double gain = 0.0;  // dB
    std::optional<double> q;
    bool enabled = false;
    std::optional<std::string> scope;
    std::optional<std::string> placement;
    std::optional<bool> linearPhase;
    std::optional<std::string> scopeRouting;
    std::optional<std::string> phaseMode;

    static constexpr auto fields() {
        using R = TonalPlanBand;
        return FieldList{
            stored("id", &R::id),
            stored("type", &R::type),
            stored("freq", &R::freq),
            stored("gain", &R::gain),
            stored("q", &R::q),
            stored("enabled", &R::enabled),
            stored("scope", &R::scope),
            stored("placement", &R::placement),
            stored("linear_phase", &R::linearPhase),
            stored("scope_routing", &R::scopeRouting),
            stored("phase_mode", &R::phaseMode),
        };
    }
    VELMAR_RECORD_EQUALITY(TonalPlanBand)
};

// The tonal EQ plan: bands that move the song toward a style's curve.
struct TonalPlan {
    int schema = 0;      // the engine writes 1
    std::string preset;  // style whose curve the plan corrects toward
    std::optional<SpectralBalance> styleCurve;
    std::vector<TonalPlanBand> bands;
    std::optional<std::vector<std::string>> notes;

    static constexpr auto fields() {
        using R = TonalPlan;
        return FieldList{
            stored("schema", &R::schema),
            stored("preset", &R::preset),
            stored("style_curve", &R::styleCurve),
            stored("bands", &R::bands),
            stored("notes", &R::notes),
        };
    }
    VELMAR_RECORD_EQUALITY(TonalPlan)
};

struct Analysis {
    int sampleRate = 0;         // Hz
    double durationSec = 0.0;   // after the requested trims
    int channels = 0;           // 1 or 2
    double lufs = 0.0;          // integrated loudness; -70 when it cannot be measured
    double samplePeakDB = 0.0;
    double truePeakDB = 0.0;
    double crestFactorDB = 0.0;
    double correlation = 0.0;   // -1..1, 1 for mono
    std::optional<BandCorrelations> bandCorrelations;
    SpectralBalance spectralBalance;
    std::optional<AnalysisFocus> decisionFocus;
    std::optional<std::vector<DecisionSection>> decisionSections;
    std::optional<Suggestion> suggestion;
    std::optional<SmartAIAdvisory> aiAdvisory;   // never written by the engine
    std::optional<MusicContext> musicContext;    // never written by the engine
    std::optional<TonalPlan> tonalPlan;
    std::optional<SpectralBalance> toneTarget;   // per-band offsets set by Smart Analysis

    static constexpr auto fields() {
        using R = Analysis;
        return FieldList{
            stored("sample_rate", &R::sampleRate),
            stored("duration_sec", &R::durationSec),
            stored("channels", &R::channels),
            stored("lufs", &R::lufs),
            stored("sample_peak_db", &R::samplePeakDB),
            stored("true_peak_db", &R::truePeakDB),
            stored("crest_factor_db", &R::crestFactorDB),
            stored("correlation", &R::correlation),
            stored("band_correlations", &R::bandCorrelations),
            stored("spectral_balance", &R::spectralBalance),
            stored("decision_focus", &R::decisionFocus),
            stored("decision_sections", &R::decisionSections),
            stored("suggestion", &R::suggestion),
            stored("ai_advisory", &R::aiAdvisory),
            stored("music_context", &R::musicContext),
            stored("tonal_plan", &R::tonalPlan),
            stored("tone_target", &R::toneTarget),
        };
    }
    VELMAR_RECORD_EQUALITY(Analysis)
};

// Codecs compiled once, in analysis.cpp.
VELMAR_RECORD_EXTERN(SpectralBalance)
VELMAR_RECORD_EXTERN(BandCorrelations)
VELMAR_RECORD_EXTERN(AnalysisFocus)
VELMAR_RECORD_EXTERN(DecisionSection)
VELMAR_RECORD_EXTERN(TonalPlanBand)
VELMAR_RECORD_EXTERN(TonalPlan)
VELMAR_RECORD_EXTERN(Analysis)

// The focus decisions read: the analysis' decision focus when present, else one made of its own
// whole-song measurements with loudness range, onset rate, band dynamics and low-end variation
// absent.
AnalysisFocus analysisFocus(const Analysis& analysis);

}  // namespace velmar::model
