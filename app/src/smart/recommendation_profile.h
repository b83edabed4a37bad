#pragma once
// Explaining a Smart recommendation: the genre intent of a song (its most likely families, how
// decisive that ranking is and a few production traits) and one explanation line per
// recommendation section with what was measured, what Smart did and how sure it is, raised or
// capped by the background Smart check when its report is at hand. Pure functions of their
// inputs: they read the analysis and change no setting. Numbers in the texts are written with a
// decimal point whatever the process locale.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/documents/smart_recommendation_state.h"
#include "model/reports/analysis.h"
#include "model/reports/smart_genre_guidance.h"
#include "model/reports/smart_verification_report.h"
#include "smart/genre_families.h"

namespace velmar::smart {

// One ranked family; identified by the family's stored word (e.g. "rock_metal").
struct GenreProfileEntry {
    MusicGenreFamily family = MusicGenreFamily::unknown;
    double probability = 0.0;

    std::string id() const;
    friend bool operator==(const GenreProfileEntry&, const GenreProfileEntry&) = default;
};

struct GenreIntentProfile {
    std::vector<GenreProfileEntry> families;  // at most three, most probable first
    double confidence = 0.0;                  // 0...1, how decisive the ranking is
    std::vector<std::string> traits;          // at most three production traits, in finding order
    bool usesGuidance = false;                // the Sound Context names a primary family

    // "Hybrid / Other" without families; "Hybrid / uncertain" when the top is below 0.24 or the
    // second lies within 0.05 of it; the top family's label + " hybrid" within 0.1; else the label.
    std::string headline() const;
    friend bool operator==(const GenreIntentProfile&, const GenreIntentProfile&) = default;
};

// One explanation line; identified by its section's name ("Tone", "Stereo", ...), the same key
// under which the Smart check reports a section's measured confidence.
struct SmartRecommendationInsight {
    model::SmartSection section = model::SmartSection::tone;
    double confidence = 0.0;  // 0...1
    std::string evidence;
    std::string recommendation;

    std::string id() const;
    friend bool operator==(const SmartRecommendationInsight&, const SmartRecommendationInsight&) = default;
};

class SmartRecommendationProfiler {
public:
    // Nothing without a music context or when no family but `unknown` reaches 0.06.
    static std::optional<GenreIntentProfile> genreIntent(const model::Analysis& analysis,
                                                         const model::SmartGenreGuidance& guidance);

    // Five lines (tone, stereo, dynamics, character, loudness), most confident first, equal
    // confidences in that order; none without a suggestion. `targetLUFS` overrides the loudness of
    // the suggestion's target.
    static std::vector<SmartRecommendationInsight> insights(const model::Analysis& analysis,
                                                            std::optional<double> targetLUFS,
                                                            const model::SmartVerificationReport* verification);

    // The integrated loudness of the built-in target `id`; -9 LUFS for any other identifier.
    static double nearestTargetLUFS(std::string_view id);
};

// The confidence the Smart check measured for a section (its name, e.g. "Tone"): the reported
// value limited to 0...0.65 for one checked passage, 0...0.85 for more; nothing unless the report
// is "checked" with at least one passage, at least two tested candidates, exactly one patch entry
// and a finite value for the section.
std::optional<double> measuredConfidence(const model::SmartVerificationReport& report, std::string_view section);

}  // namespace velmar::smart
